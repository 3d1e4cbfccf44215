// The one user odbc.ini of the ODBC layer's tests: unixODBC's installer library keeps what it read
// for the rest of the process, so every test of a process sees this file.
#pragma once

#include <cstdlib>
#include <string>

#include "Common/TempFolder.h"

namespace CorvoTest {
inline void UseOdbcIni()
{
    static const bool written = [] {
        static const Corvo::Test::TempFolder folder;
        const std::string path = folder.Write("odbc.ini", "[ODBC]\n"
                                                          "Trace=No\n"
                                                          "[TestDSN]\n"
                                                          "Driver=Nimbusway\n"
                                                          "Host=dsn-host\n"
                                                          "Port=8080\n"
                                                          "PWD=dsn-secret\n"
                                                          "Catalog=tpch\n"
                                                          "[Empty]\n");
        setenv("ODBCINI", path.c_str(), 1);
        setenv("ODBCSYSINI", folder.Path().c_str(), 1);
        return true;
    }();
    (void)written;
}
} // namespace CorvoTest
