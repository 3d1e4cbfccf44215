/* ODBC scalar function escapes with a marker in each argument: the driver rewrites each into the
 * server's form without moving or repeating a marker, so that SQLNumParams gives the markers the
 * application wrote and each value goes to the argument it was bound for. On both roads (the
 * server's prepared statement, and values written in place of the markers with ForceNoPrepare=1)
 * every statement answers what the same statement with the values written as literals answers,
 * and what ODBC says the function returns. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"

enum
{
    MAX_MARKERS = 4
};

struct Value
{
    SQLSMALLINT m_type;
    const char* m_text; /* NULL for a NULL value */
    const char* m_literal;
};

struct Case
{
    const char* m_select; /* the select list, a "?" for each value */
    const char* m_expected;
    struct Value m_values[MAX_MARKERS];
};

/* clang-format off */
#define TEXT(t) {SQL_VARCHAR, t, "'" t "'"}
#define NUMBER(n) {SQL_INTEGER, #n, #n}
#define DATE(d) {SQL_TYPE_DATE, d, "DATE '" d "'"}
#define STAMP(s) {SQL_TYPE_TIMESTAMP, s, "TIMESTAMP '" s "'"}
#define NULL_TEXT {SQL_VARCHAR, NULL, "NULL"}
/* clang-format on */

static const struct Case CASES[] = {
    {"{fn CHAR(?)}", "A", {NUMBER(65)}},
    {"{fn LCASE(?)}", "abc", {TEXT("AbC")}},
    {"{fn UCASE(?)}", "ABC", {TEXT("AbC")}},
    {"{fn SUBSTRING(?, ?, ?)}", "bcd", {TEXT("abcdef"), NUMBER(2), NUMBER(3)}},
    {"{fn LOG(?)}", "0", {{SQL_DOUBLE, "1", "DOUBLE '1'"}}},
    {"{fn DAYOFMONTH(?)}", "7", {DATE("2024-01-07")}},
    {"{fn DAYOFYEAR(?)}", "32", {DATE("2024-02-01")}},
    /* ODBC's week starts on Sunday, 1; Saturday is 7. */
    {"{fn DAYOFWEEK(?)}, {fn DAYOFWEEK(?)}", "1|7", {DATE("2024-01-07"), DATE("2024-01-06")}},
    {"{fn LENGTH(?)}", "2", {TEXT("ab  ")}},
    {"{fn LEFT(?, ?)}", "ab", {TEXT("abcdef"), NUMBER(2)}},
    {"{fn RIGHT(?, ?)}", "ef", {TEXT("abcdef"), NUMBER(2)}},
    {"{fn LOCATE(?, ?)}", "2", {TEXT("b"), TEXT("abc")}},
    {"{fn LOCATE(?, ?, ?)}, {fn LOCATE(?, 'abcabc', 6)}", "5|0", {TEXT("b"), TEXT("abcabc"), NUMBER(3), TEXT("b")}},
    {"{fn IFNULL(?, 'd')}", "d", {NULL_TEXT}},
    {"{fn IFNULL(?, ?)}", "x", {TEXT("x"), TEXT("d")}},
    {"{fn CONVERT(?, SQL_INTEGER)} + 1", "43", {TEXT("42")}},
    {"{fn TIMESTAMPADD(SQL_TSI_DAY, ?, ?)}", "2024-02-03 10:00:00", {NUMBER(3), STAMP("2024-01-31 10:00:00")}},
    {"{fn TIMESTAMPDIFF(SQL_TSI_DAY, ?, ?)}", "3", {STAMP("2024-01-31 10:00:00"), STAMP("2024-02-03 10:00:00")}},
    /* Escapes inside escapes, and markers around them, keep their order. */
    {"?, {fn LOCATE(?, {fn IFNULL(?, {fn UCASE(?)})})}", "first|3", {TEXT("first"), TEXT("C"), NULL_TEXT, TEXT("abc")}},
};

/* The first row of the statement's result, its columns as text joined by "|"; false when a step
 * fails. */
static int ReadRow(SQLHSTMT in_stmt, const char* in_sql, char* out_row, size_t in_size)
{
    SQLSMALLINT columns = 0;
    out_row[0] = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(in_stmt, &columns)) || !SQL_SUCCEEDED(SQLFetch(in_stmt)))
    {
        FailStatement(in_stmt, "SQLFetch", in_sql);
        return 0;
    }
    size_t used = 0;
    for (SQLSMALLINT c = 1; c <= columns && used < in_size; ++c)
    {
        char cell[256] = "";
        SQLLEN length = 0;
        SQLGetData(in_stmt, (SQLUSMALLINT)c, SQL_C_CHAR, cell, sizeof(cell), &length);
        used += (size_t)snprintf(out_row + used, in_size - used, "%s%s", c > 1 ? "|" : "",
                                 SQL_NULL_DATA == length ? "<null>" : cell);
    }
    return 1;
}

static size_t MarkerCount(const char* in_text)
{
    size_t count = 0;
    for (; *in_text; ++in_text)
        count += '?' == *in_text;
    return count;
}

/* The case with its markers bound, and the same statement with the literals in their place. */
static void RunCase(SQLHDBC in_dbc, const char* in_road, const struct Case* in_case)
{
    char sql[1024];
    char literalSql[1024];
    snprintf(sql, sizeof(sql), "SELECT %s", in_case->m_select);
    size_t used = 0;
    size_t marker = 0;
    for (const char* p = sql; *p && used + 64 < sizeof(literalSql); ++p)
        if ('?' == *p)
            used += (size_t)snprintf(literalSql + used, sizeof(literalSql) - used, "%s",
                                     in_case->m_values[marker++].m_literal);
        else
            literalSql[used++] = *p;
    literalSql[used] = 0;

    char bound[512] = "";
    char literal[512] = "";
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    SQLSMALLINT markers = -1;
    SQLLEN lengths[MAX_MARKERS];
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS)) || !SQL_SUCCEEDED(SQLNumParams(stmt, &markers)))
        FailStatement(stmt, "SQLPrepare", sql);
    else if ((size_t)markers != MarkerCount(sql))
        CHECK(0, "%s: SQLNumParams of [%s] gives %d", in_road, sql, markers);
    else
    {
        for (SQLSMALLINT i = 0; i < markers; ++i)
        {
            const struct Value* value = &in_case->m_values[i];
            const SQLULEN size = value->m_text ? strlen(value->m_text) : 1;
            lengths[i] = value->m_text ? (SQLLEN)size : SQL_NULL_DATA;
            SQLBindParameter(stmt, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, value->m_type, size, 0,
                             (SQLPOINTER)value->m_text, lengths[i] > 0 ? lengths[i] : 0, &lengths[i]);
        }
        if (!SQL_SUCCEEDED(SQLExecute(stmt)))
            FailStatement(stmt, "SQLExecute", sql);
        else
            ReadRow(stmt, sql, bound, sizeof(bound));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)literalSql, SQL_NTS)))
        FailStatement(stmt, "SQLExecDirect", literalSql);
    else
        ReadRow(stmt, literalSql, literal, sizeof(literal));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    CHECK(0 == strcmp(bound, literal), "%s: [%s] answers [%s] where [%s] answers [%s]", in_road, sql, bound, literalSql,
          literal);
    CHECK(0 == strcmp(literal, in_case->m_expected), "%s: [%s] answers [%s], not [%s]", in_road, literalSql, literal,
          in_case->m_expected);
}

int main(void)
{
    StartWatchdog(300);
    static const char* const ROADS[] = {";UID=odbc_escape_markers", ";UID=odbc_escape_markers;ForceNoPrepare=1"};
    for (size_t road = 0; road < sizeof(ROADS) / sizeof(ROADS[0]); ++road)
    {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!ConnectTestDsn(ROADS[road], &env, &dbc))
            return 1;
        for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i)
            RunCase(dbc, ROADS[road] + 1, &CASES[i]);
        DisconnectTestDsn(env, dbc);
    }
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("escape markers: all checks passed\n");
    return 0;
}
