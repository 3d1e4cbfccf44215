/* A NULL parameter goes wherever NULL written in its place goes, whatever SQL type the application
 * declared for it (pyodbc's None takes the VARCHAR the driver describes, or the driver's own guess
 * without a server description): into columns of every type, in comparisons and expressions, in the
 * string arguments of ODBC escapes. Each statement runs first with NULL written in place of its
 * markers; where that runs, it must run with a NULL of each declared type bound to every marker and
 * give the same first value, on the road the argument names: "prepared" on the server (the
 * default), or "unprepared" (ForceNoPrepare, the values written into the text). Prints every case
 * that does not, and with NULL_PARAMETERS_VERBOSE set every case's outcome (to compare two builds
 * of the driver). */
#include "odbc_check.h"
#include "odbc_connect.h"


static const char* const STATEMENTS[] = {
    "INSERT INTO %s (i) VALUES (?)",
    "INSERT INTO %s (b) VALUES (?)",
    "INSERT INTO %s (v) VALUES (?)",
    "INSERT INTO %s (f) VALUES (?)",
    "INSERT INTO %s (d) VALUES (?)",
    "INSERT INTO %s (ts) VALUES (?)",
    "INSERT INTO %s (t) VALUES (?)",
    "INSERT INTO %s (n) VALUES (?)",
    "INSERT INTO %s (x) VALUES (?)",
    "INSERT INTO %s (y) VALUES (?)",
    "INSERT INTO %s (i, v, d) VALUES (?, ?, ?)",
    "INSERT INTO %s (i, d) SELECT ?, ?",
    "SELECT count(*) FROM %s WHERE i = ?",
    "SELECT count(*) FROM %s WHERE v = ?",
    "SELECT count(*) FROM %s WHERE f = ?",
    "SELECT count(*) FROM %s WHERE d = ?",
    "SELECT count(*) FROM %s WHERE ts < ?",
    "SELECT count(*) FROM %s WHERE n > ? OR y = ?",
    "SELECT count(*) FROM %s WHERE i IN (?, 2)",
    "SELECT COALESCE(?, 1)",
    "SELECT COALESCE(?, DATE '2024-02-29')",
    "SELECT COALESCE(?, 'text')",
    "SELECT ? + 1",
    "SELECT ? IS NULL",
    "SELECT ?",
    "SELECT typeof(?)",
    "SELECT CAST(? AS date)",
    "SELECT substr(?, 1, 2)",
    "SELECT {fn LEFT(?, 2)}",
    "SELECT {fn RIGHT(?, 2)}",
    "SELECT {fn SUBSTRING(?, 1, 2)}",
    "SELECT {fn CONCAT(?, ?)}",
    "SELECT {fn LOCATE('b', ?, 2)}",
    "SELECT {fn LCASE(?)}",
    "SELECT {fn LENGTH(?)}",
    "SELECT {fn IFNULL(?, 5)}",
};
enum
{
    STATEMENT_COUNT = sizeof(STATEMENTS) / sizeof(STATEMENTS[0])
};

static const struct
{
    const char* m_name;
    SQLSMALLINT m_type;
    SQLULEN m_size;
    SQLSMALLINT m_digits;
} DECLARED[] = {
    {"VARCHAR", SQL_VARCHAR, 10, 0},
    {"WVARCHAR", SQL_WVARCHAR, 10, 0},
    {"CHAR", SQL_CHAR, 5, 0},
    {"WLONGVARCHAR", SQL_WLONGVARCHAR, 0, 0},
    {"BIT", SQL_BIT, 1, 0},
    {"TINYINT", SQL_TINYINT, 3, 0},
    {"SMALLINT", SQL_SMALLINT, 5, 0},
    {"INTEGER", SQL_INTEGER, 10, 0},
    {"BIGINT", SQL_BIGINT, 19, 0},
    {"DECIMAL", SQL_DECIMAL, 10, 2},
    {"REAL", SQL_REAL, 7, 0},
    {"DOUBLE", SQL_DOUBLE, 15, 0},
    {"DATE", SQL_TYPE_DATE, 10, 0},
    {"TIME", SQL_TYPE_TIME, 12, 3},
    {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 23, 3},
    {"VARBINARY", SQL_VARBINARY, 10, 0},
    {"GUID", SQL_GUID, 36, 0},
    {"INTERVAL DAY TO SECOND", SQL_INTERVAL_DAY_TO_SECOND, 20, 3},
    {"INTERVAL YEAR TO MONTH", SQL_INTERVAL_YEAR_TO_MONTH, 10, 0},
};
enum
{
    DECLARED_COUNT = sizeof(DECLARED) / sizeof(DECLARED[0])
};

static int g_verbose = 0;

/* The first record of a handle, for a report. */
static void Record(SQLSMALLINT in_type, SQLHANDLE in_handle, char* out_text, size_t in_size)
{
    SQLCHAR state[6] = "";
    SQLCHAR message[300] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(in_type, in_handle, 1, state, &native, message, sizeof(message), &length);
    snprintf(out_text, in_size, "%s %.200s", (const char*)state, (const char*)message);
}

/* The first value of the first row as text ("NULL", "none" without a row), after a successful
 * execution. */
static void FirstValue(SQLHSTMT in_stmt, char* out_value, size_t in_size)
{
    SQLSMALLINT columns = 0;
    SQLNumResultCols(in_stmt, &columns);
    snprintf(out_value, in_size, "none");
    if (0 == columns)
        return;
    if (SQL_SUCCEEDED(SQLFetch(in_stmt)))
    {
        SQLLEN indicator = 0;
        char value[128] = "";
        if (SQL_SUCCEEDED(SQLGetData(in_stmt, 1, SQL_C_CHAR, value, sizeof(value), &indicator)))
            snprintf(out_value, in_size, "%s", (SQL_NULL_DATA == indicator) ? "NULL" : value);
    }
    SQLCloseCursor(in_stmt);
}

/* The statement with NULL written in place of each marker. */
static void WithNulls(const char* in_sql, char* out_text, size_t in_size)
{
    size_t o = 0;
    for (const char* c = in_sql; *c && (o + 5 < in_size); ++c)
    {
        if ('?' == *c)
        {
            memcpy(out_text + o, "NULL", 4);
            o += 4;
        }
        else
            out_text[o++] = *c;
    }
    out_text[o] = 0;
}

static SQLSMALLINT CountMarkers(const char* in_sql)
{
    SQLSMALLINT count = 0;
    for (const char* c = in_sql; *c; ++c)
        count = (SQLSMALLINT)(count + ('?' == *c));
    return count;
}

static void Run(SQLHDBC in_dbc, const char* in_sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    char record[400];
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc))
        Record(SQL_HANDLE_STMT, stmt, record, sizeof(record));
    CHECK(SQL_SUCCEEDED(rc), "%s: %s", in_sql, record);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Each statement whose NULL-written form runs, prepared once on the road's connection and executed
 * with a NULL of each declared type. */
static void NullsOnRoad(SQLHDBC in_dbc, const char* in_road, char in_statements[][512], char in_expected[][64],
                        const int* in_runs)
{
    for (int s = 0; s < STATEMENT_COUNT; ++s)
    {
        if (!in_runs[s] && !g_verbose)
            continue;
        const char* sql = in_statements[s];
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
        char record[400] = "";
        const SQLRETURN prepared = SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
        if (!SQL_SUCCEEDED(prepared))
            Record(SQL_HANDLE_STMT, stmt, record, sizeof(record));
        CHECK(SQL_SUCCEEDED(prepared) || !in_runs[s], "%s: prepare of %s: %s", in_road, sql, record);
        static char buffer[64] = "x";
        static SQLLEN indicator = SQL_NULL_DATA;
        for (int d = 0; SQL_SUCCEEDED(prepared) && (d < DECLARED_COUNT); ++d)
        {
            for (SQLUSMALLINT marker = 1; marker <= (SQLUSMALLINT)CountMarkers(sql); ++marker)
                SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, SQL_C_CHAR, DECLARED[d].m_type, DECLARED[d].m_size,
                                 DECLARED[d].m_digits, buffer, sizeof(buffer), &indicator);
            const SQLRETURN rc = SQLExecute(stmt);
            char value[64] = "";
            if (SQL_SUCCEEDED(rc))
                FirstValue(stmt, value, sizeof(value));
            else
                Record(SQL_HANDLE_STMT, stmt, record, sizeof(record));
            const int same = SQL_SUCCEEDED(rc) && (0 == strcmp(value, in_expected[s]));
            if (g_verbose)
                printf("%-10s %-24s %-4s %s\n", in_road, DECLARED[d].m_name, same ? "ok" : "FAIL", sql);
            CHECK(same || !in_runs[s], "%s: a %s NULL in %s: %s (with NULL written: %s)", in_road, DECLARED[d].m_name,
                  sql, SQL_SUCCEEDED(rc) ? value : record, in_expected[s]);
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* Where NULL itself has no type the server can take (a function's overloads, substr(NULL, 1, 2)),
 * the server cannot type the prepared statement either, and the declared type decides. */
static void DeclaredTypeWhereNullHasNone(SQLHDBC in_dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    static char buffer[8] = "x";
    static SQLLEN indicator = SQL_NULL_DATA;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer, sizeof(buffer), &indicator);
    char value[400] = "";
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT substr(?, 1, 2)", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        FirstValue(stmt, value, sizeof(value));
    else
        Record(SQL_HANDLE_STMT, stmt, value, sizeof(value));
    CHECK(SQL_SUCCEEDED(rc) && (0 == strcmp(value, "NULL")), "a VARCHAR NULL in substr(?, 1, 2): %s", value);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    StartWatchdog(540);
    g_verbose = NULL != getenv("NULL_PARAMETERS_VERBOSE");
    const int isPrepared = (argc < 2) || (0 == strcmp(argv[1], "prepared"));
    const char* road = isPrepared ? "prepared" : "unprepared";
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(isPrepared ? "" : ";ForceNoPrepare=1", &env, &dbc))
        return 1;
    /* A table of the road's own: both roads run at the same time. */
    char table[128];
    snprintf(table, sizeof(table), "memory.default.odbc_null_parameters_%s", road);
    static char statements[STATEMENT_COUNT][512];
    for (int s = 0; s < STATEMENT_COUNT; ++s)
        snprintf(statements[s], sizeof(statements[s]), STATEMENTS[s], table);
    char sql[512];
    snprintf(sql, sizeof(sql), "DROP TABLE IF EXISTS %s", table);
    Run(dbc, sql);
    snprintf(sql, sizeof(sql),
             "CREATE TABLE %s (i integer, b bigint, v varchar, f boolean, d date, ts timestamp(3), t time(3), "
             "n decimal(10, 2), x double, y varbinary)",
             table);
    Run(dbc, sql);
    snprintf(sql, sizeof(sql), "INSERT INTO %s (i, v, d) VALUES (1, 'a', DATE '2024-01-01')", table);
    Run(dbc, sql);

    /* What each statement gives with NULL written in it, where it runs. */
    static char expected[STATEMENT_COUNT][64];
    int runs[STATEMENT_COUNT];
    for (int s = 0; s < STATEMENT_COUNT; ++s)
    {
        WithNulls(statements[s], sql, sizeof(sql));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        runs[s] = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS));
        if (runs[s])
            FirstValue(stmt, expected[s], sizeof(expected[s]));
        if (g_verbose)
            printf("%-10s %-24s %-4s %s -> %s\n", "written", "NULL", runs[s] ? "ok" : "no", sql,
                   runs[s] ? expected[s] : "");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    /* The cases that must run: a statement the server cannot type with NULL in it, as substr(NULL,
     * 1, 2), is no case of this test. */
    CHECK(runs[0] && runs[20] && runs[28] && !runs[27], "NULL written runs where expected");

    NullsOnRoad(dbc, road, statements, expected, runs);
    if (isPrepared)
        DeclaredTypeWhereNullHasNone(dbc);

    snprintf(sql, sizeof(sql), "DROP TABLE %s", table);
    Run(dbc, sql);
    DisconnectTestDsn(env, dbc);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("NULL parameters (%s): all checks passed\n", road);
    return 0;
}
