// Reads a handle's diagnostic records as "SQLSTATE|message" texts.
#pragma once

#include <string>
#include <vector>

#include "ODBCDiagnostics/DiagManager.h"

namespace CorvoTest {
// Narrows each code unit by a plain cast, so only ASCII text comes through intact. in_text must be
// non-null and terminated by a zero code unit.
inline std::string NarrowOf(const SQLWCHAR* in_text)
{
    std::string out;
    for (; *in_text; ++in_text)
        out += static_cast<char>(*in_text);
    return out;
}

// Reads records 1, 2, 3 and so on, stopping at the first number where SQLGetDiagRecW does not
// succeed, such as the one past the last record. A message longer than the 1024-unit buffer comes
// back cut short.
inline std::vector<std::string> ReadDiagnostics(Corvo::ODBC::DiagManager& io_diagnostics)
{
    std::vector<std::string> records;
    for (SQLSMALLINT number = 1;; ++number)
    {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(io_diagnostics.SQLGetDiagRecW(number, state, &native, message, 1024, &length)))
            break;
        records.push_back(NarrowOf(state) + "|" + NarrowOf(message));
    }
    return records;
}

// The SQLSTATEs alone, in report order.
inline std::vector<std::string> States(Corvo::ODBC::DiagManager& io_diagnostics)
{
    // The first five characters of each record are its SQLSTATE, the part before the '|'.
    std::vector<std::string> states;
    for (const std::string& record : ReadDiagnostics(io_diagnostics))
        states.push_back(record.substr(0, 5));
    return states;
}
} // namespace CorvoTest
