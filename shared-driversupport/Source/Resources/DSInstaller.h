// The ODBC installer functions the set-up calls (SQLWriteDSNToIni and its kin), from the driver
// manager's installer library (unixODBC's libodbcinst.so.2), loaded on first use and kept loaded:
// the installer that called ConfigDSN has it loaded already, so its configuration mode and its
// error list are the ones the set-up reads and posts to. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvo::DriverSupport {
class DSInstaller
{
public:
    // odbc.ini and odbcinst.ini as the installer names them.
    static constexpr const char* ODBC_INI = "ODBC.INI";
    static constexpr const char* ODBCINST_INI = "ODBCINST.INI";
    // unixODBC reads a line of its files whole only up to this many bytes (its line end not
    // counted): the rest of a longer "key=value" line is read as a key of its own, on every read.
    static constexpr std::size_t MAX_LINE_BYTES = 999;

    // Whether the line "key=value" reads back whole.
    static bool FitsOneLine(const std::string& in_key, const std::string& in_value)
    {
        return in_key.size() + 1 + in_value.size() <= MAX_LINE_BYTES;
    }

    // Whether the installer library could be loaded.
    static bool IsAvailable();

    static bool ValidDSN(const std::string& in_name);
    static bool WriteDSNToIni(const std::string& in_name, const std::string& in_driver);
    static bool RemoveDSNFromIni(const std::string& in_name);
    // The keys of a section in file order (empty for a missing section).
    static std::vector<std::string> GetKeys(const std::string& in_section, const char* in_file);
    // The value of a key, or in_default.
    static std::string GetValue(const std::string& in_section, const std::string& in_key, const std::string& in_default,
                                const char* in_file);
    // A null value removes the key; a null key removes the section.
    static bool WriteValue(const std::string& in_section, const char* in_key, const char* in_value,
                           const char* in_file);
    // The installer's configuration mode: 0 user and system DSNs, 1 user, 2 system. False when it
    // cannot be read.
    static bool GetConfigMode(std::uint16_t& out_mode);
    static void PostError(std::int32_t in_code, const std::string& in_message);
    // The first error on the installer's list as "text (code n)", empty when there is none.
    static std::string GetLastError();
};
} // namespace Corvo::DriverSupport
