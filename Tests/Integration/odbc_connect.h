/* How the C test programs reach the test server: an ODBC 3 environment and a connection to the
 * DSN the fixture registered (CORVO_TEST_DSN), with optional extra keys. On failure it says why
 * (the first record's SQLSTATE) and returns 0. DisconnectTestDsn ends both. */
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* TestDsnName(void)
{
    return getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino";
}

static int ConnectTestDsn(const char* in_extraKeys, SQLHENV* out_env, SQLHDBC* out_dbc)
{
    char connection[512];
    snprintf(connection, sizeof(connection), "DSN=%s%s", TestDsnName(), in_extraKeys ? in_extraKeys : "");
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, out_env);
    SQLSetEnvAttr(*out_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, *out_env, out_dbc);
    if (SQL_SUCCEEDED(
            SQLDriverConnect(*out_dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
        return 1;
    SQLCHAR state[6] = "none";
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, *out_dbc, 1, state, &native, text, sizeof(text), &length);
    fprintf(stderr, "FAIL: cannot connect (%s %.*s)\n", (const char*)state, (int)length, (const char*)text);
    return 0;
}

static inline void DisconnectTestDsn(SQLHENV io_env, SQLHDBC io_dbc)
{
    SQLDisconnect(io_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, io_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, io_env);
}
