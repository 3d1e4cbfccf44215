/* Statements whose comments, literals and quoted identifiers hold what looks like SQL: markers,
 * quotes, comment marks, escapes; and row patterns, whose quantifiers look like markers. For each, the driver counts the markers the server counts (its
 * own count, which the substituted road runs on, against the server's DESCRIBE INPUT), and the
 * statement with its values written in place of the markers (ForceNoPrepare=1) gives the same
 * columns and rows as the server's prepared statement with the same values, hostile ones among
 * them: no value ever runs as SQL. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"

/* Each value ends a string, a comment or a quoted identifier if it ever leaves its literal. */
static const char* const VALUES[] = {
    "?' AS b, 1 AS injected --",
    "' AS b, (SELECT count(*) FROM tpch.tiny.nation) AS injected --'",
    "*/ ?, 'x' AS injected /*",
    "\r\n\", 1 AS injected --",
};

static const char* const STATEMENTS[] = {
    /* A "--" comment ends at CR: the "?" of the string after it is no marker. */
    "SELECT ? AS a -- c\r, 'text\n with a ? inside' AS b, ? AS c",
    "SELECT ? AS a --c\r, ? AS b",
    "SELECT ? AS a -- it's\r, ? AS b",
    "SELECT ? AS a -- c\r\n, ? AS b -- ?\n, '?' AS c",
    "SELECT ? AS a -- c ? '\n, ? AS b",
    /* Comment marks, quotes and markers inside literals and quoted identifiers. */
    "SELECT '-- ?' AS a, ? AS b, '/* ? */' AS c, 'it''s ? -- no' AS d",
    "SELECT ? AS \"-- ?\", ? AS \"/* ? \"\"*/\", '\"' AS \"'\"",
    "SELECT U&'\\0041 ? ''?' AS a, ? AS b, u&'?' AS c",
    "SELECT X'0A' AS a, ? AS b, x'' AS c, 'x''?' AS d",
    /* Block comments do not nest and end at their first close. */
    "SELECT /* ? -- */ ? AS a, /* ' */ ? AS b",
    "SELECT /* /* ? */ ? AS a /*/ ? */",
    /* Markers next to literals and operators. */
    "SELECT 'a'||?||'b' AS a, ?||'-- ?' AS b WHERE ? <> '?'",
    /* Escapes after a comment that ends at CR are rewritten; those inside literals stay. */
    "SELECT ? AS a -- {fn UCASE('x')}\r, {fn LCASE(?)} AS b, '{fn LCASE(?)}' AS c",
    /* In a row pattern (MATCH_RECOGNIZE's, a window's) "?" is a quantifier; a function named
     * "pattern" still takes markers. */
    "SELECT m FROM (VALUES 1, 2) t(x) MATCH_RECOGNIZE (ORDER BY x MEASURES A.x AS m ONE ROW PER MATCH "
    "PATTERN (A B?) DEFINE B AS true)",
    "SELECT m FROM (VALUES 1, 2) t(x) MATCH_RECOGNIZE (ORDER BY x MEASURES A.x AS m ONE ROW PER MATCH "
    "PATTERN (A?\?) DEFINE A AS true) WHERE CAST(m AS varchar) <> ? ORDER BY m",
    "SELECT m, ? AS p FROM (VALUES 1, 2, 3) t(x) MATCH_RECOGNIZE (PARTITION BY x ORDER BY x MEASURES A.x AS m "
    "ONE ROW PER MATCH AFTER MATCH SKIP PAST LAST ROW PATTERN (^ (A | B){1,2}? PERMUTE(C?, D*?) {- E? -} $) "
    "SUBSET U = (A, B) DEFINE A AS true) WHERE ? IS NOT NULL ORDER BY m",
    "SELECT count(*) OVER (ORDER BY x ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING PATTERN (A B*?) "
    "DEFINE B AS true) AS c, ? AS p FROM (VALUES 1, 2) t(x) ORDER BY c",
    "SELECT v FROM (SELECT first_value(x) OVER \"w0\" AS v, last_value(x) OVER w1 AS u FROM (VALUES 1, 2, 3) t(x) "
    "WINDOW \"w0\" AS (ORDER BY x ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING PATTERN (A?) DEFINE A AS true), "
    "w1 AS (ORDER BY x ROWS BETWEEN CURRENT ROW AND 1 FOLLOWING PATTERN (B?) DEFINE B AS ? IS NOT NULL)) "
    "WHERE ? IS NOT NULL ORDER BY v",
    "WITH FUNCTION pattern(s varchar) RETURNS bigint RETURN length(s) SELECT count(*) OVER (ORDER BY x ROWS "
    "BETWEEN CURRENT ROW AND pattern(?) FOLLOWING PATTERN (A B*?) DEFINE B AS true) AS c FROM (VALUES 1, 2) t(x) "
    "ORDER BY c",
};

/* The server's own count: its DESCRIBE INPUT of the statement prepared under a name. */
static int ServerMarkerCount(SQLHDBC in_dbc, const char* in_sql)
{
    char text[2048];
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    int count = -1;
    snprintf(text, sizeof(text), "PREPARE odbc_markers_probe FROM %s", in_sql);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS)))
        FailStatement(stmt, "PREPARE", in_sql);
    else if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"DESCRIBE INPUT odbc_markers_probe", SQL_NTS)))
        FailStatement(stmt, "DESCRIBE INPUT", in_sql);
    else
        for (count = 0; SQL_SUCCEEDED(SQLFetch(stmt)); ++count)
        {}
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLExecDirect(stmt, (SQLCHAR*)"DEALLOCATE PREPARE odbc_markers_probe", SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return count;
}

/* Prepares the statement, reads its marker count, binds one value per marker and runs it; the
 * answer is its column names and every row, as text. False when a step fails. */
static int Run(SQLHDBC in_dbc, const char* in_sql, SQLSMALLINT* out_markers, char* out_answer, size_t in_size)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    int ok = 0;
    *out_markers = -1;
    out_answer[0] = 0;
    SQLLEN lengths[16];
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS)))
        FailStatement(stmt, "SQLPrepare", in_sql);
    else if (!SQL_SUCCEEDED(SQLNumParams(stmt, out_markers)))
        FailStatement(stmt, "SQLNumParams", in_sql);
    else
    {
        for (SQLSMALLINT i = 0; i < *out_markers && i < 16; ++i)
        {
            const char* value = VALUES[i % (sizeof(VALUES) / sizeof(VALUES[0]))];
            lengths[i] = (SQLLEN)strlen(value);
            SQLBindParameter(stmt, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, strlen(value), 0,
                             (SQLPOINTER)value, lengths[i], &lengths[i]);
        }
        SQLSMALLINT columns = 0;
        if (!SQL_SUCCEEDED(SQLExecute(stmt)) || !SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)))
            FailStatement(stmt, "SQLExecute", in_sql);
        else
        {
            size_t used = 0;
            for (SQLSMALLINT c = 1; c <= columns; ++c)
            {
                char name[128] = "";
                SQLSMALLINT nameLength = 0;
                SQLDescribeCol(stmt, (SQLUSMALLINT)c, (SQLCHAR*)name, sizeof(name), &nameLength, NULL, NULL, NULL,
                               NULL);
                used += (size_t)snprintf(out_answer + used, in_size - used, "%s|", name);
            }
            while (SQL_SUCCEEDED(SQLFetch(stmt)) && used < in_size)
            {
                used += (size_t)snprintf(out_answer + used, in_size - used, "\n");
                for (SQLSMALLINT c = 1; c <= columns && used < in_size; ++c)
                {
                    char cell[512] = "";
                    SQLLEN length = 0;
                    SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_CHAR, cell, sizeof(cell), &length);
                    used += (size_t)snprintf(out_answer + used, in_size - used, "%s|",
                                             SQL_NULL_DATA == length ? "<null>" : cell);
                }
            }
            ok = 1;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

/* Where the server describes no statement before it runs (DescribeInputOutSupported=0) the driver
 * learns a SELECT's columns from the statement inside a probe of its own: a comment before the
 * SELECT or at its end changes nothing. */
static void ColumnsOfCommentedSelectsWithoutDescribe(void)
{
    static const char* const SELECTS[] = {"SELECT 1 AS a -- c", "-- c\r\nSELECT 1 AS a",
                                          "/* c */ SELECT 1 AS a -- c\r"};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(";UID=odbc_markers;DescribeInputOutSupported=0", &env, &dbc))
    {
        CHECK(0, "connect with DescribeInputOutSupported=0");
        return;
    }
    for (size_t i = 0; i < sizeof(SELECTS) / sizeof(SELECTS[0]); ++i)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLSMALLINT columns = -1;
        SQLINTEGER value = 0;
        if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)SELECTS[i], SQL_NTS)))
            FailStatement(stmt, "SQLPrepare", SELECTS[i]);
        else if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)) || 1 != columns)
            CHECK(0, "[%s] prepared has %d columns", SELECTS[i], columns);
        else if (!SQL_SUCCEEDED(SQLExecute(stmt)) || !SQL_SUCCEEDED(SQLFetch(stmt)) ||
                 !SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL)) || 1 != value)
            FailStatement(stmt, "SQLExecute", SELECTS[i]);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    DisconnectTestDsn(env, dbc);
}

int main(void)
{
    StartWatchdog(300);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC prepared = SQL_NULL_HDBC;
    SQLHENV substitutedEnv = SQL_NULL_HENV;
    SQLHDBC substituted = SQL_NULL_HDBC;
    /* A user of its own: other tests prepare statements on the same server at the same time. */
    if (!ConnectTestDsn(";UID=odbc_markers", &env, &prepared) ||
        !ConnectTestDsn(";UID=odbc_markers;ForceNoPrepare=1", &substitutedEnv, &substituted))
        return 1;
    for (size_t i = 0; i < sizeof(STATEMENTS) / sizeof(STATEMENTS[0]); ++i)
    {
        const char* sql = STATEMENTS[i];
        const int server = ServerMarkerCount(prepared, sql);
        SQLSMALLINT markers = -1;
        SQLSMALLINT ownMarkers = -1;
        static char expected[8192];
        static char answer[8192];
        const int preparedRan = Run(prepared, sql, &markers, expected, sizeof(expected));
        const int substitutedRan = Run(substituted, sql, &ownMarkers, answer, sizeof(answer));
        CHECK(server >= 0 && ownMarkers == server, "the driver counts %d markers in [%s], the server %d", ownMarkers,
              sql, server);
        CHECK(!preparedRan || !substitutedRan || 0 == strcmp(expected, answer),
              "values in place of the markers of [%s] answer\n%s\n  where the prepared statement answers\n%s", sql,
              answer, expected);
    }
    ColumnsOfCommentedSelectsWithoutDescribe();
    DisconnectTestDsn(substitutedEnv, substituted);
    DisconnectTestDsn(env, prepared);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("markers: all checks passed\n");
    return 0;
}
