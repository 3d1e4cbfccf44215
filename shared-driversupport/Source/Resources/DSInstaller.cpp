/*
 * Loads the driver manager's installer library once per process and forwards DSInstaller's calls
 * to the eight installer functions it finds there by name. Installer() holds the function table.
 * Every public method first checks that the table was filled; if it was not, the method answers
 * false, empty or the given default and calls nothing. Profile reads go through Query, which grows
 * its buffer until the answer fits. GetKeys splits the NUL-separated key list that a null key asks
 * for, and PostError rebuilds the installer's error list so that the request's own error comes
 * first.
 */
#include "Resources/DSInstaller.h"

#include "tools/trace.h"

#include <climits>
#include <dlfcn.h>
#include <mutex>

namespace Corvo::DriverSupport {
namespace {
using BOOL = int;
using WORD = unsigned short;
using DWORD = unsigned int;

// Pointers to the installer functions, declared with the installer's BOOL, WORD and DWORD types so
// that calls through them use the library's argument widths.
struct InstallerFunctions
{
    BOOL (*m_validDSN)(const char*) = nullptr;
    BOOL (*m_writeDSNToIni)(const char*, const char*) = nullptr;
    BOOL (*m_removeDSNFromIni)(const char*) = nullptr;
    int (*m_getPrivateProfileString)(const char*, const char*, const char*, char*, int, const char*) = nullptr;
    BOOL (*m_writePrivateProfileString)(const char*, const char*, const char*, const char*) = nullptr;
    BOOL (*m_getConfigMode)(WORD*) = nullptr;
    int (*m_postInstallerError)(DWORD, const char*) = nullptr;
    int (*m_installerError)(WORD, DWORD*, char*, WORD, WORD*) = nullptr;
    // True only when all eight pointers resolved. The table is copied in whole, so a false flag
    // always comes with every pointer still null.
    bool m_loaded = false;
};

template <typename Function>
bool Resolve(void* in_library, const char* in_name, Function& out_function)
{
    // A missing symbol leaves the pointer null, and Resolve then answers false.
    out_function = reinterpret_cast<Function>(dlsym(in_library, in_name));
    return nullptr != out_function;
}

const InstallerFunctions& Installer()
{
    static InstallerFunctions functions;
    static std::once_flag once;
    // call_once makes concurrent first callers wait for one load. A failed load is never retried
    // for the life of the process.
    std::call_once(once, [] {
        // Never closed: unloading the installer library drops its cached files, even at exit.
        void* library = nullptr;
        // The names are tried in this order, and the first one that opens is used.
        for (const char* name : {"libodbcinst.so.2", "libodbcinst.so.1", "libodbcinst.so"})
        {
            library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (nullptr != library)
            {
                break;
            }
        }
        if (nullptr == library)
        {
            CORVO_TRACE(1, "%s", "No ODBC installer library could be loaded.");
            return;
        }
        // The table is filled in a local first, so the shared table is set only when the && chain,
        // which stops at the first missing symbol, has found all eight.
        InstallerFunctions loaded;
        loaded.m_loaded = Resolve(library, "SQLValidDSN", loaded.m_validDSN) &&
                          Resolve(library, "SQLWriteDSNToIni", loaded.m_writeDSNToIni) &&
                          Resolve(library, "SQLRemoveDSNFromIni", loaded.m_removeDSNFromIni) &&
                          Resolve(library, "SQLGetPrivateProfileString", loaded.m_getPrivateProfileString) &&
                          Resolve(library, "SQLWritePrivateProfileString", loaded.m_writePrivateProfileString) &&
                          Resolve(library, "SQLGetConfigMode", loaded.m_getConfigMode) &&
                          Resolve(library, "SQLPostInstallerError", loaded.m_postInstallerError) &&
                          Resolve(library, "SQLInstallerError", loaded.m_installerError);
        if (loaded.m_loaded)
        {
            functions = loaded;
        }
        else
        {
            CORVO_TRACE(1, "%s", "The ODBC installer library lacks a function of the set-up.");
        }
    });
    return functions;
}

// The answer of SQLGetPrivateProfileString, grown until it fits with room to spare.
std::string Query(const char* in_section, const char* in_key, const char* in_default, const char* in_file)
{
    const InstallerFunctions& installer = Installer();
    if (!installer.m_loaded)
    {
        return in_default;
    }
    // Starts at 4096 bytes and doubles. An answer of 4093 bytes returns at once, while one of 4094
    // is taken as possibly cut short and read again into 8192 bytes. Once the size passes INT_MAX
    // / 2, the answer is returned as it stands, so the doubling never overflows int.
    for (int size = 4096;; size *= 2)
    {
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const int length =
            installer.m_getPrivateProfileString(in_section, in_key, in_default, buffer.data(), size, in_file);
        if (length < 0)
        {
            // A negative length is treated as a failed read and gives an empty string, not the
            // default.
            return std::string();
        }
        if ((length < size - 2) || (size > INT_MAX / 2))
        {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
    }
}
} // namespace

bool DSInstaller::IsAvailable()
{
    return Installer().m_loaded;
}

bool DSInstaller::ValidDSN(const std::string& in_name)
{
    return IsAvailable() && (0 != Installer().m_validDSN(in_name.c_str()));
}

bool DSInstaller::WriteDSNToIni(const std::string& in_name, const std::string& in_driver)
{
    return IsAvailable() && (0 != Installer().m_writeDSNToIni(in_name.c_str(), in_driver.c_str()));
}

bool DSInstaller::RemoveDSNFromIni(const std::string& in_name)
{
    return IsAvailable() && (0 != Installer().m_removeDSNFromIni(in_name.c_str()));
}

std::vector<std::string> DSInstaller::GetKeys(const std::string& in_section, const char* in_file)
{
    std::vector<std::string> keys;
    // A null key asks for the section's key names, each ended by NUL.
    const std::string list = Query(in_section.c_str(), nullptr, "", in_file);
    for (std::size_t start = 0; start < list.size();)
    {
        std::size_t end = list.find('\0', start);
        if (std::string::npos == end)
        {
            end = list.size();
        }
        // Empty pieces, such as the list's final terminator, are skipped: "a\0b\0\0" gives the
        // keys a and b.
        if (end > start)
        {
            keys.emplace_back(list, start, end - start);
        }
        start = end + 1;
    }
    return keys;
}

std::string DSInstaller::GetValue(const std::string& in_section, const std::string& in_key,
                                  const std::string& in_default, const char* in_file)
{
    return Query(in_section.c_str(), in_key.c_str(), in_default.c_str(), in_file);
}

bool DSInstaller::WriteValue(const std::string& in_section, const char* in_key, const char* in_value,
                             const char* in_file)
{
    return IsAvailable() &&
           (0 != Installer().m_writePrivateProfileString(in_section.c_str(), in_key, in_value, in_file));
}

bool DSInstaller::GetConfigMode(std::uint16_t& out_mode)
{
    WORD mode = 0;
    // out_mode is written only on success; on failure it keeps whatever it held.
    if (!IsAvailable() || (0 == Installer().m_getConfigMode(&mode)))
    {
        return false;
    }
    out_mode = mode;
    return true;
}

void DSInstaller::PostError(std::int32_t in_code, const std::string& in_message)
{
    if (!IsAvailable())
    {
        return;
    }
    // The request's error comes first; the installer's own records (a refused write names no
    // cause the user can act on) follow it.
    const InstallerFunctions& installer = Installer();
    std::vector<std::pair<DWORD, std::string>> earlier;
    // Keeps at most eight records, each read into a 1024-byte buffer. A result of 0 or 1 (success,
    // or success with information) means the record exists; anything else ends the list.
    for (WORD record = 1; record <= 8; ++record)
    {
        DWORD code = 0;
        char text[1024] = {};
        WORD length = 0;
        const int result = installer.m_installerError(record, &code, text, sizeof(text), &length);
        if ((0 != result) && (1 != result))
        {
            break;
        }
        earlier.emplace_back(code, text);
    }
    // Several installer calls empty the list, some only in part: a name check empties it whole.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        DWORD code = 0;
        char text[16] = {};
        WORD length = 0;
        const int result = installer.m_installerError(1, &code, text, sizeof(text), &length);
        if ((0 != result) && (1 != result))
        {
            break;
        }
        installer.m_validDSN("Nimbusway");
    }
    // Posting in this order makes the request's error record 1, the one GetLastError reads, with
    // the saved records after it in their old order.
    installer.m_postInstallerError(static_cast<DWORD>(in_code), in_message.c_str());
    for (const auto& [code, text] : earlier)
    {
        installer.m_postInstallerError(code, text.c_str());
    }
}

std::string DSInstaller::GetLastError()
{
    if (!IsAvailable())
    {
        return std::string();
    }
    DWORD code = 0;
    char text[1024] = {};
    WORD length = 0;
    const int result = Installer().m_installerError(1, &code, text, sizeof(text), &length);
    if ((0 != result) && (1 != result))
    {
        return std::string();
    }
    // Example: code 7 with the text "x" gives "x (code 7)".
    return std::string(text) + " (code " + std::to_string(code) + ")";
}
} // namespace Corvo::DriverSupport
