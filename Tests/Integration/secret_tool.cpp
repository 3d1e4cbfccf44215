// Test helper: the stored forms the DSN set-up writes, for the integration tests.
//   secret_tool encrypt <value> [all]                  the stored form of a password (EncryptedPWD)
//   secret_tool seal-product <pass phrase> <in> <out>  a product file sealed with the pass phrase
#include "Dialogs/DSEncryptedConfiguration.h"
#include "ErrorException.h"
#include "Security/DSEncryptionUtils.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

// Exit status 0 means the stored form was printed or the sealed file was written, 1 means an
// ErrorException was thrown and its text went to stderr, and 2 means an unknown command or the
// wrong argument count, with the usage printed.
int main(int argc, char** argv)
{
    try
    {
        const std::string command = (argc > 1) ? argv[1] : "";
        // The value is the only required argument. A fourth argument other than "all" is ignored,
        // so the password gets the current user's stored form.
        if (("encrypt" == command) && (argc >= 3))
        {
            DSDSNSettingsMap settings;
            // The value goes in under PWD, as if typed into the dialog. FinalizeBeforeSave must
            // leave the stored form under EncryptedPWD in this same map, because that entry is
            // what gets printed.
            settings[corvo_wstring(u"PWD")] = corvo_wstring::CreateFromUTF8(argv[2]);
            DSEncryptedConfigKeys keys;
            keys.m_plainKey = corvo_wstring(u"PWD");
            keys.m_encryptedKey = corvo_wstring(u"EncryptedPWD");
            DSEncryptedConfiguration configuration(settings, nullptr, DS_CONFIG_ADD_DSN, keys);
            configuration.SetEncryptForAllUsers((argc > 3) && (std::string("all") == argv[3]));
            configuration.FinalizeBeforeSave();
            std::cout << settings.at(corvo_wstring(u"EncryptedPWD")).GetAsUTF8() << "\n";
            return 0;
        }
        // Exactly four arguments. An input file that cannot be opened reads as empty text, and the
        // whole input is read as raw bytes.
        if (("seal-product" == command) && (argc == 5))
        {
            std::ifstream in(argv[3], std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string passPhrase = argv[2];
            // The pass phrase is handed over as raw bytes with its length, and the sealed result
            // is written to the output file with no newline after it.
            std::ofstream(argv[4], std::ios::binary)
                << DSEncryptionUtils::OpenSSLEncrypt(text, reinterpret_cast<const unsigned char*>(passPhrase.data()),
                                                     nullptr, static_cast<std::uint16_t>(passPhrase.size()), false);
            return 0;
        }
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        std::cerr << e.ToUnformattedString().GetAsUTF8() << "\n";
        return 1;
    }
    std::cerr << "usage: secret_tool encrypt <value> [all] | seal-product <pass phrase> <in> <out>\n";
    return 2;
}
