/* Values that reach the server as the application bound them, or not at all, on the road the argument
 * names: "prepared" on the server (the default), or "unprepared" (ForceNoPrepare, the values written
 * into the text).
 * - A C double or float bound as text (SQL_CHAR, SQL_VARCHAR, SQL_WVARCHAR) to a marker the server
 *   leaves untyped reads back as the same double or float: its text carries every digit that tells it
 *   apart, not the 15 or 7 of its display.
 * - Wide text with an unpaired surrogate is no text: refused with 22018 wherever it is bound, never
 *   stored with U+FFFD in place of the surrogate; a pair goes as its character. */
#include <float.h>
#include <math.h>

#include "odbc_check.h"
#include "odbc_connect.h"

/* Tables of its own for each run: the program runs through the driver manager and straight into the
 * driver, on both roads, at the same time. */
#ifdef CORVO_STRAIGHT_INTO_DRIVER
#define TEST_USER "odbc_parameter_values_straight"
#else
#define TEST_USER "odbc_parameter_values"
#endif

static SQLHDBC g_dbc;
static const char* g_road = "prepared";

static void Diagnostic(SQLHSTMT in_stmt, char* out_state, char* out_message, size_t in_size)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    strcpy(out_state, "none");
    out_message[0] = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, in_stmt, 1, (SQLCHAR*)out_state, &native, (SQLCHAR*)out_message,
                  (SQLSMALLINT)in_size, &length);
}

/* Prepares and executes in_sql on the prepared road, runs it directly on the other; its return code. */
static SQLRETURN Execute(SQLHSTMT in_stmt, const char* in_sql)
{
    if (0 == strcmp(g_road, "prepared"))
    {
        const SQLRETURN prepared = SQLPrepare(in_stmt, (SQLCHAR*)in_sql, SQL_NTS);
        return SQL_SUCCEEDED(prepared) ? SQLExecute(in_stmt) : prepared;
    }
    return SQLExecDirect(in_stmt, (SQLCHAR*)in_sql, SQL_NTS);
}

static long long Count(const char* in_sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLBIGINT value = -1;
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(stmt)) ||
        !SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, 0, NULL)))
        CHECK(0, "%s: no count", in_sql);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return (long long)value;
}

static void Run(const char* in_sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || SQL_NO_DATA == rc, "%s returned %d", in_sql, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static const SQLSMALLINT TEXT_TYPES[] = {SQL_CHAR, SQL_VARCHAR, SQL_WVARCHAR};

static void DoublesAsText(void)
{
    const double doubles[] = {1.0 / 3, 0.1 + 0.2, sqrt(2.0), 1e300 / 3, 4.9406564584124654e-324,
                              DBL_MAX, -DBL_MAX,  123.456,   1e-5,      -2147483647.25};
    const float floats[] = {FLT_MAX, FLT_MIN, 16777217.0f / 3, 1.0f / 3, 0.1f};
    for (size_t t = 0; t < sizeof(TEXT_TYPES) / sizeof(TEXT_TYPES[0]); ++t)
    {
        for (size_t i = 0; i < sizeof(doubles) / sizeof(doubles[0]) + sizeof(floats) / sizeof(floats[0]); ++i)
        {
            const int single = i >= sizeof(doubles) / sizeof(doubles[0]);
            double value = single ? 0 : doubles[i];
            float singleValue = single ? floats[i - sizeof(doubles) / sizeof(doubles[0])] : 0;
            double readDouble = 0;
            float readFloat = 0;
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, single ? SQL_C_FLOAT : SQL_C_DOUBLE, TEXT_TYPES[t],
                             SQL_CHAR == TEXT_TYPES[t] ? 30 : 0, 0, single ? (SQLPOINTER)&singleValue : &value, 0,
                             NULL);
            const SQLRETURN rc = Execute(stmt, single ? "SELECT CAST(? AS real)" : "SELECT CAST(? AS double)");
            const int read = SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt)) &&
                             SQL_SUCCEEDED(single ? SQLGetData(stmt, 1, SQL_C_FLOAT, &readFloat, 0, NULL)
                                                  : SQLGetData(stmt, 1, SQL_C_DOUBLE, &readDouble, 0, NULL));
            char state[6], message[512];
            Diagnostic(stmt, state, message, sizeof(message));
            if (single)
                CHECK(read && 0 == memcmp(&readFloat, &singleValue, sizeof(float)),
                      "%s: float %.9g as SQL type %d reads back as %.9g (%s %s)", g_road, singleValue, TEXT_TYPES[t],
                      readFloat, state, message);
            else
                CHECK(read && 0 == memcmp(&readDouble, &value, sizeof(double)),
                      "%s: double %.17g as SQL type %d reads back as %.17g (%s %s)", g_road, value, TEXT_TYPES[t],
                      readDouble, state, message);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
}

/* in_text (in_units UTF-16 code units) bound as SQL_C_WCHAR to in_sqlType in in_sql: 22018 when
 * in_refused, else the bytes the server received, as hexadecimal, equal to in_hex. */
static void WideText(const char* in_sql, const SQLWCHAR* in_text, SQLLEN in_units, SQLSMALLINT in_sqlType,
                     int in_refused, const char* in_hex, const char* in_case)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLLEN length = in_units * (SQLLEN)sizeof(SQLWCHAR);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, in_sqlType, 0, 0, (SQLPOINTER)in_text, length, &length);
    const SQLRETURN rc = Execute(stmt, in_sql);
    char state[6], message[512];
    Diagnostic(stmt, state, message, sizeof(message));
    if (in_refused)
        CHECK(SQL_ERROR == rc && 0 == strcmp(state, "22018"), "%s: %s as SQL type %d in [%s] gives %d %s %s", g_road,
              in_case, in_sqlType, in_sql, rc, state, message);
    else
    {
        char hex[64] = "";
        SQLLEN read = 0;
        const int ok = SQL_SUCCEEDED(rc) &&
                       (NULL == in_hex || (SQL_SUCCEEDED(SQLFetch(stmt)) &&
                                           SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, hex, sizeof(hex), &read))));
        CHECK(ok && (NULL == in_hex || 0 == strcmp(hex, in_hex)), "%s: %s as SQL type %d in [%s] gives %d %s %s '%s'",
              g_road, in_case, in_sqlType, in_sql, rc, state, message, hex);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void LoneSurrogates(void)
{
    static const struct
    {
        const char* m_name;
        SQLWCHAR m_units[3];
    } cases[] = {
        {"a high surrogate first", {0xD800, 'a', 'b'}},        {"a high surrogate between", {'a', 0xD800, 'b'}},
        {"a high surrogate last", {'a', 'b', 0xDBFF}},         {"a low surrogate first", {0xDC00, 'a', 'b'}},
        {"a low surrogate between", {'a', 0xDFFF, 'b'}},       {"a low surrogate last", {'a', 'b', 0xDC00}},
        {"a pair the wrong way round", {0xDC00, 0xD800, 'a'}},
    };
    char table[128];
    snprintf(table, sizeof(table), "memory.default.%s_%s", TEST_USER, g_road);
    char sql[256];
    snprintf(sql, sizeof(sql), "DROP TABLE IF EXISTS %s", table);
    Run(sql);
    snprintf(sql, sizeof(sql), "CREATE TABLE %s (v varchar)", table);
    Run(sql);
    char insert[256];
    snprintf(insert, sizeof(insert), "INSERT INTO %s VALUES (?)", table);
    const char* statements[] = {"SELECT to_hex(to_utf8(?))", "SELECT CAST(? AS varchar)", "SELECT ? || ''", insert};
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c)
        for (size_t s = 0; s < sizeof(statements) / sizeof(statements[0]); ++s)
            for (int wide = 0; wide < 2; ++wide)
                WideText(statements[s], cases[c].m_units, 3, wide ? SQL_WVARCHAR : SQL_VARCHAR, 1, NULL,
                         cases[c].m_name);
    snprintf(sql, sizeof(sql), "SELECT count(*) FROM %s", table);
    CHECK(0 == Count(sql), "%s: refused values were stored", g_road);
    /* A pair is its character; text around it goes as it is. */
    static const SQLWCHAR pair[] = {'a', 0xD83D, 0xDE00, 'b'};
    WideText("SELECT to_hex(to_utf8(?))", pair, 4, SQL_WVARCHAR, 0, "61F09F988062", "a surrogate pair");
    WideText("SELECT to_hex(to_utf8(?))", pair, 4, SQL_VARCHAR, 0, "61F09F988062", "a surrogate pair");
    snprintf(sql, sizeof(sql), "DROP TABLE %s", table);
    Run(sql);
}

int main(int argc, char** argv)
{
    StartWatchdog(300);
    if (argc > 1)
        g_road = argv[1];
    SQLHENV env = SQL_NULL_HENV;
    if (!ConnectTestDsn(0 == strcmp(g_road, "prepared") ? ";UID=" TEST_USER : ";UID=" TEST_USER ";ForceNoPrepare=1",
                        &env, &g_dbc))
        return 1;
    DoublesAsText();
    LoneSurrogates();
    DisconnectTestDsn(env, g_dbc);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("parameter values (%s): all checks passed\n", g_road);
    return 0;
}
