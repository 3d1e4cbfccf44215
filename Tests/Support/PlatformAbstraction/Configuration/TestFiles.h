// Files of the configuration tests, in one private folder per test process (tests run in parallel).
#pragma once

#include <cstdlib>
#include <string>

#include "Common/TempFolder.h"

inline const Corvo::Test::TempFolder& Folder()
{
    static const Corvo::Test::TempFolder folder;
    return folder;
}

inline std::string TempPath(const std::string& in_name)
{
    return Folder().Path() + in_name;
}

inline std::string WriteFile(const std::string& in_name, const std::string& in_text)
{
    return Folder().Write(in_name, in_text);
}

// Points unixODBC's installer library at the one odbcinst.ini of these tests. The library keeps what
// it read for the rest of the process, so tests that run in one process must share the file.
inline void UseOdbcinstIni()
{
    WriteFile("odbcinst/odbcinst.ini", "[NimbuswayTest]\n"
                                       "Driver=/opt/nimbusway/libnimbuswayodbc.so\n"
                                       "LogLevel=3\n"
                                       "DRIVERMANAGERENCODING=UTF-32\n"
                                       "[Other Driver]\n"
                                       "LogPath=/elsewhere\n"
                                       "[Nimbus]\n"
                                       "Driver=/lib/x.so\n"
                                       "logLevel=4\n"
                                       "AccessToken=t0k\n");
    setenv("ODBCSYSINI", TempPath("odbcinst").c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
}
