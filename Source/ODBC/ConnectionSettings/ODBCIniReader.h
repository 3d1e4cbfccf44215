// Reads one section of an ODBC profile (a data source of odbc.ini, a driver of odbcinst.ini) into
// a key/value map through the ODBC installer library: first the section's key names, then each
// key's value.
#pragma once

#include <functional>

#include "ConfigurationMap.h"
#include "ILogger.h"
#include "corvo_wstring.h"

namespace Corvo::ODBC {
using Corvo::Support::corvo_wstring;

enum OdbcIniFile : int32_t
{
    ODBC_INI = 0,
    ODBCINST_INI = 1,
};

class ODBCIniReader
{
public:
    // The installer's SQLGetPrivateProfileString (section, key or null, default, buffer, size,
    // file), narrow UTF-8.
    using ProfileFunction = std::function<int(const char*, const char*, const char*, char*, int, const char*)>;

    // Every key of the section with its value: an entry with an equal key (under the map's
    // comparison) takes the value read, other entries stay. A missing or empty section, or no
    // installer library, leaves the map as it was.
    static void GetKeyValuePairs(OdbcIniFile in_file, const corvo_wstring& in_section,
                                 Corvo::Support::ConfigurationMap& io_settings, Corvo::Support::ILogger* in_log);

    // The same through another profile function (tests).
    static void GetKeyValuePairsT(const ProfileFunction& in_function, const corvo_wstring& in_section,
                                  const char* in_fileName, Corvo::Support::ConfigurationMap& io_settings,
                                  Corvo::Support::ILogger* in_log);
};
} // namespace Corvo::ODBC
