// Stored secrets: sealed for the current user or the machine, refused when altered or sealed
// under another key, key files kept private and never replaced; the pass-phrase cipher.
#include "Common/ErrorKey.h"
#include "Common/SecretKeyFolders.h"
#include "Common/Watchdog.h"
#include "ErrorException.h"
#include "Security/DSEncryptionUtils.h"
#include "Security/DSSecretKeyStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Corvo::DriverSupport;
using CorvoTest::ThrownKey;

namespace {
// Gives the standard settings, which seal under a per-user or machine key file kept in the folders
// that m_keys provides.
const DSEncryptionSettings& Standard()
{
    return DSEncryptionSettings::GetStandardSettings();
}

// Returns the sealed text; true selects the machine key over the current user's.
std::string Encrypt(const std::string& in_value, bool in_forAllUsers)
{
    std::string text;
    DSEncryptionUtils::Encrypt(in_value, text, Standard(), in_forAllUsers);
    return text;
}

// Decrypt returns the scope read from the text, true for the machine key. The optional
// out-parameter passes that scope on.
std::string Decrypt(const std::string& in_text, bool* out_forAllUsers = nullptr)
{
    std::string value;
    const bool forAllUsers = DSEncryptionUtils::Decrypt(in_text, value, Standard());
    if (nullptr != out_forAllUsers)
    {
        *out_forAllUsers = forAllUsers;
    }
    return value;
}

// Keeps only the nine permission bits. A failed stat is recorded as a test failure and returns 0.
mode_t ModeOf(const std::string& in_path)
{
    struct stat status = {};
    EXPECT_EQ(0, ::stat(in_path.c_str(), &status)) << in_path;
    return status.st_mode & 0777;
}

// Returns the unformatted message of a thrown ErrorException, which carries the error key and its
// parameters such as the key file path. Returns empty when nothing is thrown.
std::string MessageOf(const std::function<void()>& in_body)
{
    try
    {
        in_body();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        return e.ToUnformattedString().GetAsUTF8();
    }
    return "";
}

class DSEncryptionUtilsTest : public ::testing::Test
{
protected:
    // Provides the per-test key folders and the current user, which SwitchUser changes.
    CorvoTest::SecretKeyFolders m_keys;
};

TEST_F(DSEncryptionUtilsTest, ValuesRoundTripInTheirScope)
{
    // The secret holds a colon, a comma and a two-byte UTF-8 character, so the format must keep
    // arbitrary bytes.
    const std::string secret = "pa:ss,w\xc3\xb6rd";
    for (const bool forAllUsers : {false, true})
    {
        const std::string text = Encrypt(secret, forAllUsers);
        // The format is a leading underscore, upper-case hex, and a trailing underscore only for
        // the machine scope. The hex body is the text without those markers.
        ASSERT_EQ('_', text.front());
        EXPECT_EQ(forAllUsers, '_' == text.back()) << text;
        const std::string hex = text.substr(1, text.size() - (forAllUsers ? 2 : 1));
        EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789ABCDEF")) << text;
        // The flag starts at the opposite of the expected scope, so a Decrypt that never set it
        // would fail.
        bool readForAllUsers = !forAllUsers;
        EXPECT_EQ(secret, Decrypt(text, &readForAllUsers));
        EXPECT_EQ(forAllUsers, readForAllUsers);
        // Lower-case digits read as well; the same value seals differently every time.
        std::string lower = text;
        for (char& c : lower)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(secret, Decrypt(lower));
        EXPECT_NE(text, Encrypt(secret, forAllUsers));
    }
    // An empty value seals to empty. An empty text decrypts to empty and reports the user scope.
    EXPECT_EQ("", Encrypt("", true));
    bool flag = true;
    EXPECT_EQ("", Decrypt("", &flag));
    EXPECT_FALSE(flag);

    // The user's key is the user's alone, in a private folder; the machine key is readable by all.
    EXPECT_EQ(0600u, ModeOf(m_keys.UserKeyPath("alice")));
    EXPECT_EQ(0700u, ModeOf(std::filesystem::path(m_keys.UserKeyPath("alice")).parent_path().string()));
    EXPECT_EQ(0644u, ModeOf(m_keys.MachineKeyPath()));
}

TEST_F(DSEncryptionUtilsTest, AlteredValuesAndOtherKeysAreRefused)
{
    // The same value is sealed once under the current user's key and once under the machine key.
    const std::string text = Encrypt("s3cret-value", false);
    const std::string machineText = Encrypt("s3cret-value", true);
    // Every kind of byte: the scope, the nonce, the cipher text and the tag.
    for (const std::size_t digit :
         {std::size_t{1}, std::size_t{2}, std::size_t{10}, std::size_t{30}, std::size_t{40}, text.size() - 1})
    {
        std::string altered = text;
        altered[digit] = ('0' == altered[digit]) ? '1' : '0';
        const std::string key = ThrownKey([&] { Decrypt(altered); });
        EXPECT_TRUE(("DSDecryptError" == key)) << digit << ": " << key;
    }
    // Appending an underscore claims the machine scope, and dropping the machine text's last one
    // claims the user scope; both fail to decrypt. Dropping one digit leaves an odd length.
    // Keeping 21 characters is too short. G is not hex. Without the leading underscore the text
    // fails with the key-missing error. A lone underscore cannot be decrypted.
    const std::pair<std::string, const char*> cases[] = {
        {text + "_", "DSDecryptError"},
        {machineText.substr(0, machineText.size() - 1), "DSDecryptError"},
        {text.substr(0, text.size() - 1), "DSIHexToBinaryConversionOddLengthError"},
        {text.substr(0, 21), "DSDecryptError"},
        {"_G0", "DSIHexToBinaryConversionInvalidCharacterError"},
        {text.substr(1), "DSOpenSSLDecryptKeyMissingErr"},
        {"_", "DSDecryptError"},
    };
    for (const auto& [input, key] : cases)
    {
        EXPECT_EQ(key, ThrownKey([&] { Decrypt(input); })) << input;
    }

    // Another user without a key: decrypting makes none and names the file it looked for.
    m_keys.SwitchUser("bob");
    std::string message = MessageOf([&] { Decrypt(text); });
    // The message gives both the key and the path of the file that was not found.
    EXPECT_NE(std::string::npos, message.find("DSSecretKeyReadError")) << message;
    EXPECT_NE(std::string::npos, message.find(m_keys.UserKeyPath("bob"))) << message;
    EXPECT_FALSE(std::filesystem::exists(m_keys.UserKeyPath("bob")));
    // With a key of his own, the value still does not open.
    EXPECT_EQ("bob's", Decrypt(Encrypt("bob's", false)));
    message = MessageOf([&] { Decrypt(text); });
    EXPECT_NE(std::string::npos, message.find("DSDecryptError")) << message;
    EXPECT_NE(std::string::npos, message.find(m_keys.UserKeyPath("bob"))) << message;
    // The failure names the other user's key file but never any part of the secret.
    EXPECT_EQ(std::string::npos, message.find("s3cret")) << message;
    // The machine's values stay readable by every user.
    EXPECT_EQ("s3cret-value", Decrypt(machineText));
}

TEST_F(DSEncryptionUtilsTest, KeyFilesOthersCouldUseAreRefused)
{
    const std::string text = Encrypt("s3cret", false);
    // Points to the same file that restore rewrites under the user's folder.
    const std::string userKey = m_keys.UserKeyPath("alice");
    struct Case
    {
        const char* name;
        std::function<void()> spoil;
        const char* key;
    };
    // The original key bytes are kept so every case can put the working key back.
    const std::string saved = Corvo::Test::TempFolder::Read(userKey);
    // Removes whatever is at the key path, writes the saved bytes again and sets mode 0600.
    const auto restore = [&] {
        std::filesystem::remove(userKey);
        m_keys.Folder().Write("alice/corvo/nimbuswayodbc/secret.key", saved);
        ::chmod(userKey.c_str(), 0600);
    };
    // A group or world read bit gives a permission error, and short content is invalid. A link is
    // refused even when its target has the right bytes and mode. A directory or FIFO at the path
    // is invalid.
    const Case cases[] = {
        {"group-readable", [&] { ::chmod(userKey.c_str(), 0640); }, "DSSecretKeyPermissionError"},
        {"world-readable", [&] { ::chmod(userKey.c_str(), 0604); }, "DSSecretKeyPermissionError"},
        {"short", [&] { m_keys.Folder().Write("alice/corvo/nimbuswayodbc/secret.key", "short"); },
         "DSSecretKeyInvalidError"},
        {"a link",
         [&] {
             std::filesystem::remove(userKey);
             const std::string target = m_keys.Folder().Write("elsewhere.key", saved);
             ::chmod(target.c_str(), 0600);
             std::filesystem::create_symlink(target, userKey);
         },
         "DSSecretKeyReadError"},
        {"a folder",
         [&] {
             std::filesystem::remove(userKey);
             std::filesystem::create_directory(userKey);
         },
         "DSSecretKeyInvalidError"},
        // Never waited on: a FIFO holds no connect.
        {"a FIFO",
         [&] {
             std::filesystem::remove(userKey);
             ::mkfifo(userKey.c_str(), 0600);
         },
         "DSSecretKeyInvalidError"},
    };
    // Bounds the loop at 60 seconds, so a read that blocked, as opening a FIFO can, fails the test
    // instead of hanging it.
    const CorvoTest::Watchdog watchdog(std::chrono::seconds(60), "reading the refused key files");
    for (const Case& c : cases)
    {
        c.spoil();
        EXPECT_EQ(c.key, ThrownKey([&] { Decrypt(text); })) << c.name;
        // Encrypting never replaces a key file that exists, even a refused one.
        EXPECT_EQ(c.key, ThrownKey([&] { Encrypt("other", false); })) << c.name;
        // remove_all clears a directory, FIFO or link alike before restore writes the file again.
        std::filesystem::remove_all(userKey);
        restore();
        // Each case ends with the original key readable, so no case can fail because of the one
        // before.
        EXPECT_EQ("s3cret", Decrypt(text)) << c.name;
    }
    const std::string message = MessageOf([&] {
        ::chmod(userKey.c_str(), 0644);
        Decrypt(text);
    });
    // A 0644 key is refused, and the message gives its path and its mode in octal digits.
    EXPECT_NE(std::string::npos, message.find(userKey)) << message;
    EXPECT_NE(std::string::npos, message.find("644")) << message;

    // A machine key others may change is refused; one others may read is its purpose.
    Encrypt("x", true);
    ::chmod(m_keys.MachineKeyPath().c_str(), 0666);
    // A machine key that others can write is refused even though one others can read is accepted.
    EXPECT_EQ("DSSecretKeyPermissionError", ThrownKey([&] { Encrypt("x", true); }));
}

TEST_F(DSEncryptionUtilsTest, ProcessesRacingToCreateTheKeyShareOne)
{
    Corvo::Test::TempFolder results;
    std::vector<pid_t> children;
    // Six children start with no user key yet, and each seals a value, so they race to create it.
    for (int i = 0; i < 6; ++i)
    {
        const pid_t child = ::fork();
        if (0 == child)
        {
            int code = 0;
            try
            {
                results.Write("value" + std::to_string(i), Encrypt("secret" + std::to_string(i), false));
            }
            catch (...)
            {
                code = 1;
            }
            // _Exit ends the child without running the exit handlers or test teardown it inherited
            // from the parent.
            std::_Exit(code);
        }
        children.push_back(child);
    }
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        // Every child must exit with code 0, meaning none of the Encrypt calls threw.
        EXPECT_TRUE(WIFEXITED(status) && (0 == WEXITSTATUS(status)));
    }
    // The parent decrypts all six values with one key, which works only if every child used the
    // same key.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ("secret" + std::to_string(i),
                  Decrypt(Corvo::Test::TempFolder::Read(results.Path() + "value" + std::to_string(i))));
    }
    // Only the key is left in the folder: the temporary files were linked and removed.
    const auto folder = std::filesystem::path(m_keys.UserKeyPath("alice")).parent_path();
    // The folder must hold exactly one entry, the key file itself.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST(DSEncryptionPassPhraseTest, SealedWithAFreshSaltAndNonceAndAuthenticated)
{
    // The phrase is 32 bytes, matching the length argument, and the salt is 8.
    static const unsigned char PHRASE[] = "correct horse battery staple 123";
    static const unsigned char SALT[] = "8 bytes!";
    const DSEncryptionSettings settings(PHRASE, SALT, DS_METHOD_PASS_PHRASE, "", "_", true, "$", 32, true);
    std::string first;
    std::string second;
    DSEncryptionUtils::Encrypt("the same value", first, settings, false);
    DSEncryptionUtils::Encrypt("the same value", second, settings, false);
    // A key stream used once: equal values never seal to equal texts.
    EXPECT_NE(first, second);
    EXPECT_EQ('$', first.front());
    std::string value;
    // Decrypt returns false here, and the value is written.
    EXPECT_FALSE(DSEncryptionUtils::Decrypt(first, value, settings));
    EXPECT_EQ("the same value", value);

    std::string altered = first;
    // The last digit is flipped. The failure must leave the output as it was, so a value is
    // written only on success.
    altered.back() = ('0' == altered.back()) ? '1' : '0';
    value = "untouched";
    EXPECT_EQ("DSOpenSSLError", ThrownKey([&] { DSEncryptionUtils::Decrypt(altered, value, settings); }));
    EXPECT_EQ("untouched", value);
    static const unsigned char OTHER[] = "another pass phrase of 32 chars!";
    const DSEncryptionSettings other(OTHER, SALT, DS_METHOD_PASS_PHRASE, "", "_", true, "$", 32, true);
    // A different phrase with the same salt is refused.
    EXPECT_EQ("DSOpenSSLError", ThrownKey([&] { DSEncryptionUtils::Decrypt(first, value, other); }));

    // A text without the required marker is plain hex.
    EXPECT_FALSE(DSEncryptionUtils::Decrypt("414243", value, settings));
    EXPECT_EQ("ABC", value);

    // A null phrase gives the key-missing error. A phrase with a required salt that is null gives
    // the salt-missing error.
    const std::pair<DSEncryptionSettings, const char*> missing[] = {
        {DSEncryptionSettings(nullptr, nullptr, DS_METHOD_PASS_PHRASE, "", "_", false, "_", 32, true),
         "DSOpenSSLEncryptKeyMissingErr"},
        {DSEncryptionSettings(PHRASE, nullptr, DS_METHOD_PASS_PHRASE, "", "_", false, "_", 32, true),
         "DSOpenSSLEncryptSaltMissingErr"},
    };
    for (const auto& [broken, key] : missing)
    {
        EXPECT_EQ(key, ThrownKey([&, &broken = broken] { DSEncryptionUtils::Encrypt("v", value, broken, false); }));
    }
    // A null phrase records a length of 0, whatever length was passed.
    EXPECT_EQ(0, missing[0].first.m_passPhraseLength);
    // Without a required salt the cipher runs on the pass phrase alone.
    const DSEncryptionSettings unsalted(PHRASE, nullptr, DS_METHOD_PASS_PHRASE, "", "_", false, "_", 32, false);
    DSEncryptionUtils::Encrypt("v", first, unsalted, false);
    EXPECT_FALSE(DSEncryptionUtils::Decrypt(first, value, unsalted));
    EXPECT_EQ("v", value);
}

TEST(DSEncryptionHelpersTest, Base64AndDigests)
{
    // The inputs cover zero, one and two padding characters.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : cases)
    {
        EXPECT_EQ(coded,
                  DSEncryptionUtils::Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()));
        const std::vector<unsigned char> decoded = DSEncryptionUtils::Base64Decode(coded);
        EXPECT_EQ(plain, std::string(decoded.begin(), decoded.end()));
        // Decoding without padding adds it back. The result this test expects ends with one extra
        // zero byte, even for empty input.
        const std::vector<unsigned char> padded =
            DSEncryptionUtils::Base64DecodeAddingPadding(coded.substr(0, coded.find('=')));
        EXPECT_EQ(plain + std::string(1, '\0'), std::string(padded.begin(), padded.end()));
    }
    // Five characters leave a remainder of one in four, which no padding can complete.
    EXPECT_EQ("DSInvalidBase64EncodedStringLenError",
              ThrownKey([] { DSEncryptionUtils::Base64DecodeAddingPadding("Zm9vY"); }));

    unsigned char digest[32] = {};
    DSEncryptionUtils::ComputeSHA256("abc", 3, digest);
    // The first and last bytes of the SHA-256 digest of "abc" are checked. ComputeDigest by name
    // must give the same 32 bytes.
    EXPECT_EQ(0xba, digest[0]);
    EXPECT_EQ(0xad, digest[31]);
    std::vector<unsigned char> generic;
    EXPECT_EQ(1, DSEncryptionUtils::ComputeDigest("SHA256", "abc", 3, generic));
    EXPECT_EQ(std::vector<unsigned char>(digest, digest + 32), generic);
    // RFC 4231, test case 2.
    const std::string jefe = "Jefe";
    // The HMAC call returns the digest length, 32, and fills the same buffer.
    EXPECT_EQ(32u, DSEncryptionUtils::ComputeHMACSHA256(std::vector<unsigned char>(jefe.begin(), jefe.end()),
                                                        "what do ya want for nothing?", digest));
    EXPECT_EQ(0x5b, digest[0]);
    EXPECT_EQ(0x43, digest[31]);
    unsigned char random[16] = {};
    // Only the success result is checked; the random bytes themselves are not.
    EXPECT_EQ(1, DSEncryptionUtils::GenerateRandomBytes(random, sizeof(random)));
}
} // namespace
