// SQLGetFunctions' answers: fixed tables of the functions the driver supports, independent of the
// server and the connection.
#pragma once

#include <sql.h>
#include <sqlext.h>

namespace Corvo::ODBC {
class ODBCFunctionsHelper
{
public:
    // SQL_API_ALL_FUNCTIONS: 100 entries of SQL_TRUE or SQL_FALSE.
    static void GetFunctionsODBC2(SQLUSMALLINT* out_supported);
    // SQL_API_ODBC3_ALL_FUNCTIONS: the SQL_API_ODBC3_ALL_FUNCTIONS_SIZE words SQL_FUNC_EXISTS reads.
    static void GetFunctionsODBC3(SQLUSMALLINT* out_supported);
    // One function; ODBC 2 functions count as supported under ODBC 2, otherwise through the
    // ODBC 3 function that replaced them.
    static void GetFunction(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported, SQLINTEGER in_odbcVersion);
};
} // namespace Corvo::ODBC
