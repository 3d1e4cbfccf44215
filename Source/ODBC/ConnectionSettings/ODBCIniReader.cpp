/*
 * Reads every key and value of one profile section into a settings map. The reader asks the
 * profile function twice over. With a null key it gets the section's key names as NUL-terminated
 * strings, one after another. With each name it then gets that key's value. GrowingCall repeats
 * each request with a doubled buffer until the answer fits, and a negative answer from either step
 * throws ODBCInternalException. GetKeyValuePairs only maps the file enum to a file name and passes
 * the installer's function to GetKeyValuePairsT.
 */
#include "ConnectionSettings/ODBCIniReader.h"

#include <climits>
#include <string>
#include <vector>

#include "Corvo.h"
#include "Exceptions/ODBCInternalException.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "OdbcInstaller.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
// Starting size of both the key-list buffer and the value buffer; either grows only when an answer
// fills it.
constexpr int INITIAL_BUFFER_SIZE = 4096;

// Calls the profile function, doubling the buffer while the answer may have been cut. A negative
// answer is passed on; an answer that does not fit the largest buffer gives -1.
int GrowingCall(const ODBCIniReader::ProfileFunction& in_function, const char* in_section, const char* in_key,
                const char* in_fileName, std::vector<char>& io_buffer, ILogger* in_log)
{
    // Each pass asks again from the start with the whole buffer, so nothing from a shorter attempt
    // is kept.
    for (;;)
    {
        const int size = static_cast<int>(io_buffer.size());
        const int result = in_function(in_section, in_key, "", io_buffer.data(), size, in_fileName);
        // An answer of size - 1 characters may have been cut to fit, so only a shorter one counts
        // as complete. For example, 4095 from a 4096-byte buffer leads to a retry with 8192 bytes.
        if (result < size - 1)
            return result;
        // A buffer of INT_MAX bytes cannot grow further, because the size is passed to the profile
        // function as an int.
        if (size > INT_MAX - 1)
        {
            CORVO_LOG_ERROR(in_log, "<ANONYMOUS NAMESPACE>", "ODBCIniReader", "GetKeyValuePairsT", "%s",
                            "SQLGetPrivateProfileString result too large.");
            return -1;
        }
        // Doubling is capped at INT_MAX. For example, 1,500,000,000 is above INT_MAX / 2, so the
        // next size is INT_MAX rather than 3,000,000,000.
        const std::size_t grown =
            (size > INT_MAX / 2) ? static_cast<std::size_t>(INT_MAX) : static_cast<std::size_t>(size) * 2;
        // A fresh zero-filled vector replaces the old one rather than resizing it, since the next
        // call rewrites the buffer anyway.
        std::vector<char>(grown, '\0').swap(io_buffer);
    }
}
} // namespace

void ODBCIniReader::GetKeyValuePairs(OdbcIniFile in_file, const corvo_wstring& in_section,
                                     ConfigurationMap& io_settings, ILogger* in_log)
{
    const char* fileName = nullptr;
    switch (in_file)
    {
        case ODBC_INI:
            fileName = "odbc.ini";
            break;
        case ODBCINST_INI:
            fileName = "odbcinst.ini";
            break;
        default:
            // Only the two enum values name a file; any other value stops the process here.
            CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_file));
    }
    GetKeyValuePairsT(&OdbcInstallerGetPrivateProfileString, in_section, fileName, io_settings, in_log);
}

void ODBCIniReader::GetKeyValuePairsT(const ProfileFunction& in_function, const corvo_wstring& in_section,
                                      const char* in_fileName, ConfigurationMap& io_settings, ILogger* in_log)
{
    const std::string section = in_section.GetAsUTF8();
    std::vector<char> keyBuffer(INITIAL_BUFFER_SIZE, '\0');
    // A null key asks for the list of the section's key names. The result is the list's length in
    // characters, and a negative result means the list could not be read.
    const int keyLength = GrowingCall(in_function, section.c_str(), nullptr, in_fileName, keyBuffer, in_log);
    if (keyLength < 0)
    {
        CORVO_THROW(ODBCInternalException(
            LocalizableDiagnostic(ODBC_ERROR, "SQLGetPrivateProfileStringGetKeysFailed",
                                  std::vector<corvo_wstring>{in_section, corvo_wstring(in_fileName)})));
    }
    std::vector<char> valueBuffer(INITIAL_BUFFER_SIZE, '\0');
    std::size_t start = 0;
    const std::size_t end = static_cast<std::size_t>(keyLength);
    while (start < end)
    {
        // The name runs up to its own NUL. An empty name means two NULs in a row, which ends the
        // list even if keyLength reaches further.
        const std::string key(keyBuffer.data() + start);
        if (key.empty())
            break;
        // Steps past the name and its NUL. For example, with "a\0bc\0" and a length of 5, the loop
        // reads "a" at 0 and "bc" at 2, then stops at 5.
        start += key.size() + 1;
        // The one value buffer is shared by all keys, so a buffer grown for a long value stays
        // large for the keys after it.
        const int valueLength =
            GrowingCall(in_function, section.c_str(), key.c_str(), in_fileName, valueBuffer, in_log);
        if (valueLength < 0)
        {
            CORVO_THROW(ODBCInternalException(
                LocalizableDiagnostic(ODBC_ERROR, "SQLGetPrivateProfileStringGetValueFailed",
                                      std::vector<corvo_wstring>{corvo_wstring::CreateFromUTF8(key), in_section,
                                                                 corvo_wstring(in_fileName)})));
        }
        // The value is taken by the returned length, not up to a NUL, so only what this call wrote
        // is kept. An existing entry for the key is overwritten.
        io_settings[corvo_wstring::CreateFromUTF8(key)] = Variant(
            corvo_wstring::CreateFromUTF8(std::string(valueBuffer.data(), static_cast<std::size_t>(valueLength))));
    }
}
} // namespace Corvo::ODBC
