/* The server's error positions ("line L:C:") count from the application's text on both roads: a
 * statement prepared on the server, and one whose values the driver writes into its text
 * (ForceNoPrepare=1): not from the values written in, nor from the server's own copy of a prepared
 * statement, nor without the blank lines the driver cuts before a statement. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"

#define LONG_VALUE 70000

static char g_longValue[LONG_VALUE + 1];
static const char g_lines[] = "a\nb\nc";

struct Value
{
    SQLSMALLINT m_cType;
    SQLSMALLINT m_sqlType;
    SQLULEN m_size;
    const void* m_data;
};

struct Case
{
    const char* m_statement;
    struct Value m_values[2];
    int m_count;
    const char* m_position; /* as the error message must start */
};

static const SQLINTEGER ONE = 1;
static const unsigned char TRUE_BIT = 1;

static void ErrorIsAtThePosition(const char* in_keys, const struct Case* in_case)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(in_keys, &env, &dbc))
    {
        CHECK(0, "connect with [%s]", in_keys);
        return;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLLEN lengths[2] = {SQL_NTS, SQL_NTS};
    for (int i = 0; i < in_case->m_count; ++i)
    {
        const struct Value* value = &in_case->m_values[i];
        if (SQL_C_CHAR != value->m_cType)
            lengths[i] = 0;
        SQLBindParameter(stmt, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, value->m_cType, value->m_sqlType, value->m_size,
                         0, (SQLPOINTER)value->m_data, 0, &lengths[i]);
    }
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)in_case->m_statement, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecute(stmt);
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR message[2048] = "";
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof(message), &length);
    /* The driver's own words come before the server's: "[...] Query failed (#...): line 1:9: ...". */
    const char* at = strstr((const char*)message, "line ");
    CHECK(SQL_ERROR == rc && NULL != at && 0 == strncmp(at, in_case->m_position, strlen(in_case->m_position)),
          "[%s] with [%s]: %d %s %.300s; expected %s", in_case->m_statement, in_keys, rc, (const char*)state,
          (const char*)message, in_case->m_position);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    DisconnectTestDsn(env, dbc);
}

int main(void)
{
    StartWatchdog(300);
    memset(g_longValue, 'x', LONG_VALUE);
    const struct Case cases[] = {
        /* The operator after a long value. */
        {"SELECT ?,'?'||?",
         {{SQL_C_CHAR, SQL_VARCHAR, LONG_VALUE, g_longValue}, {SQL_C_SLONG, SQL_INTEGER, 0, &ONE}},
         2,
         "line 1:13:"},
        /* The server's copy of a prepared statement reads "SELECT (1 - ?)". */
        {"SELECT 1-?", {{SQL_C_BIT, SQL_BIT, 0, &TRUE_BIT}}, 1, "line 1:9:"},
        /* Lines: a blank line the driver cuts, and a value of three lines before the fault. */
        {"\nSELECT ?,\n  1 - ?",
         {{SQL_C_CHAR, SQL_VARCHAR, sizeof(g_lines), g_lines}, {SQL_C_BIT, SQL_BIT, 0, &TRUE_BIT}},
         2,
         "line 3:5:"},
        /* After an escape, in the application's text: the escape's own words are not there. */
        {"SELECT {fn UCASE('a')}, nosuch", {{0}}, 0, "line 1:25:"},
        {"SELECT {fn\nUCASE('a')}, nosuch", {{0}}, 0, "line 2:14:"},
        {"SELECT {fn UCASE('a')}, 1-?", {{SQL_C_BIT, SQL_BIT, 0, &TRUE_BIT}}, 1, "line 1:26:"},
        /* A fault in the words an escape became lies at the escape. */
        {"SELECT {fn UCASE('a')}, {fn LEFT('abc', 'x')}", {{0}}, 0, "line 1:25:"},
        /* The end of a text whose escapes grew. */
        {"SELECT {fn LOCATE(?, 'b')} +", {{SQL_C_CHAR, SQL_VARCHAR, 1, "a"}}, 1, "line 1:29:"},
    };
    const char* roads[] = {";UID=odbc_error_positions", ";UID=odbc_error_positions;ForceNoPrepare=1"};
    for (size_t r = 0; r < sizeof(roads) / sizeof(roads[0]); ++r)
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
            ErrorIsAtThePosition(roads[r], &cases[i]);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("error positions: all checks passed\n");
    return 0;
}
