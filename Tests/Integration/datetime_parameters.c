/* Time and timestamp markers as applications that bind what the driver describes use them (PHP's
 * odbc_execute, Ruby's ODBC binding): SQLDescribeParam gives the type of the server's DESCRIBE
 * INPUT with its fraction digits as DecimalDigits and the size of its text as ColumnSize, the IPD
 * holds the same with SQL_ATTR_ENABLE_AUTO_IPD, and a value bound with exactly those finds the rows
 * the same query finds with the value written as a literal. A digit count no time or timestamp
 * holds is HY104 at bind time. Text with up to twelve fraction digits reaches the server whole. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"

static SQLHDBC g_dbc;

struct Case
{
    const char* m_type; /* the literal's type keyword */
    const char* m_rows[2];
    const char* m_value; /* the value bound, as text; it equals m_rows[0] */
    SQL_TIMESTAMP_STRUCT m_stamp; /* the same as a C timestamp (timestamps only) */
    SQLSMALLINT m_sqlType;
    SQLULEN m_size;
    SQLSMALLINT m_digits;
};

static const struct Case CASES[] = {
    {"TIMESTAMP", {"2024-05-06 07:08:09", "2024-05-06 07:08:10"}, "2024-05-06 07:08:09", {2024, 5, 6, 7, 8, 9, 0},
     SQL_TYPE_TIMESTAMP, 19, 0},
    {"TIMESTAMP", {"2024-05-06 07:08:09.123", "2024-05-06 07:08:09.124"}, "2024-05-06 07:08:09.123",
     {2024, 5, 6, 7, 8, 9, 123000000}, SQL_TYPE_TIMESTAMP, 23, 3},
    {"TIMESTAMP", {"2024-05-06 07:08:09.123456", "2024-05-06 07:08:09.123457"}, "2024-05-06 07:08:09.123456",
     {2024, 5, 6, 7, 8, 9, 123456000}, SQL_TYPE_TIMESTAMP, 26, 6},
    /* The server's finest timestamp: a value fills nine of its twelve digits. */
    {"TIMESTAMP", {"2024-05-06 07:08:09.123456789000", "2024-05-06 07:08:09.123456789001"},
     "2024-05-06 07:08:09.123456789", {2024, 5, 6, 7, 8, 9, 123456789}, SQL_TYPE_TIMESTAMP, 32, 12},
    {"TIME", {"07:08:09", "07:08:10"}, "07:08:09", {0}, SQL_TYPE_TIME, 8, 0},
    {"TIME", {"07:08:09.123", "07:08:09.124"}, "07:08:09.123", {0}, SQL_TYPE_TIME, 12, 3},
};

/* The count of the prepared statement's single row after SQLExecute; -1 when it fails. */
static long long ExecuteCount(SQLHSTMT in_stmt, const char* in_what)
{
    SQLBIGINT count = -1;
    if (!SQL_SUCCEEDED(SQLExecute(in_stmt)) || !SQL_SUCCEEDED(SQLFetch(in_stmt)) ||
        !SQL_SUCCEEDED(SQLGetData(in_stmt, 1, SQL_C_SBIGINT, &count, 0, NULL)))
    {
        FailWithStatementDiagnostic(in_stmt, in_what);
        count = -1;
    }
    SQLFreeStmt(in_stmt, SQL_CLOSE);
    return (long long)count;
}

static void DescribedValuesFindTheLiteralsRows(const struct Case* in_case)
{
    char query[512];
    char literal[512];
    snprintf(query, sizeof(query), "SELECT count(*) FROM (VALUES %s '%s', %s '%s') AS t(x) WHERE x = ?",
             in_case->m_type, in_case->m_rows[0], in_case->m_type, in_case->m_rows[1]);
    snprintf(literal, sizeof(literal), "SELECT count(*) FROM (VALUES %s '%s', %s '%s') AS t(x) WHERE x = %s '%s'",
             in_case->m_type, in_case->m_rows[0], in_case->m_type, in_case->m_rows[1], in_case->m_type,
             in_case->m_value);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLPrepare(stmt, (SQLCHAR*)literal, SQL_NTS);
    const long long expected = ExecuteCount(stmt, literal);
    CHECK(1 == expected, "the literal form [%s] counts %lld", literal, expected);

    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = -1;
    SQLSMALLINT nullable = 0;
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable)))
        FailWithStatementDiagnostic(stmt, query);
    CHECK(in_case->m_sqlType == type && in_case->m_size == size && in_case->m_digits == digits,
          "[%s] describes its marker as type %d, size %lu, digits %d; expected %d, %lu, %d", query, type,
          (unsigned long)size, digits, in_case->m_sqlType, (unsigned long)in_case->m_size, in_case->m_digits);

    /* As PHP binds: the value as text, with the described type, size and digits. */
    SQLLEN length = SQL_NTS;
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, digits,
                                    (SQLPOINTER)in_case->m_value, 0, &length);
    if (!SQL_SUCCEEDED(rc))
        FailWithStatementDiagnostic(stmt, "binding the described values to text");
    else
    {
        const long long count = ExecuteCount(stmt, query);
        CHECK(expected == count, "[%s] with the text %s counts %lld, its literal form %lld", query, in_case->m_value,
              count, expected);
    }
    if (SQL_TYPE_TIMESTAMP == in_case->m_sqlType)
    {
        SQL_TIMESTAMP_STRUCT stamp = in_case->m_stamp;
        SQLLEN stampLength = sizeof(stamp);
        rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, type, size, digits, &stamp, 0,
                              &stampLength);
        if (!SQL_SUCCEEDED(rc))
            FailWithStatementDiagnostic(stmt, "binding the described values to a C timestamp");
        else
        {
            const long long count = ExecuteCount(stmt, query);
            CHECK(expected == count, "[%s] with a C timestamp of %s counts %lld, its literal form %lld", query,
                  in_case->m_value, count, expected);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* With automatic population the IPD holds the same description after SQLPrepare. */
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, (SQLPOINTER)SQL_TRUE, 0);
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS)))
        FailWithStatementDiagnostic(stmt, "prepare with automatic population");
    SQLHDESC ipd = SQL_NULL_HDESC;
    SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
    SQLSMALLINT ipdType = 0;
    SQLSMALLINT ipdPrecision = -1;
    SQLULEN ipdLength = 0;
    SQLGetDescField(ipd, 1, SQL_DESC_CONCISE_TYPE, &ipdType, 0, NULL);
    SQLGetDescField(ipd, 1, SQL_DESC_PRECISION, &ipdPrecision, 0, NULL);
    SQLGetDescField(ipd, 1, SQL_DESC_LENGTH, &ipdLength, 0, NULL);
    CHECK(in_case->m_sqlType == ipdType && in_case->m_digits == ipdPrecision && in_case->m_size == ipdLength,
          "the IPD of [%s] holds type %d, precision %d, length %lu", query, ipdType, ipdPrecision,
          (unsigned long)ipdLength);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* No time or timestamp holds more than the server's twelve fraction digits, nor fewer than none. */
static void DigitsNoTypeHoldsAreRefusedAtBind(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQL_TIMESTAMP_STRUCT stamp = {2024, 5, 6, 7, 8, 9, 0};
    SQLLEN length = sizeof(stamp);
    const SQLSMALLINT types[] = {SQL_TYPE_TIMESTAMP, SQL_TYPE_TIME};
    const SQLSMALLINT digits[] = {13, -1};
    for (size_t t = 0; t < 2; ++t)
        for (size_t d = 0; d < 2; ++d)
        {
            const SQLRETURN rc =
                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, types[t], 32, digits[d], &stamp, 0,
                                 &length);
            CHECK(SQL_ERROR == rc && HasDiagState(SQL_HANDLE_STMT, stmt, "HY104"),
                  "type %d with %d fraction digits bound: %d", types[t], digits[d], rc);
        }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Without the server's description (ForceNoPrepare=1) SQLDescribeParam gives what the application
 * bound: a timestamp's fraction digits too, and the values written into the text find the row. */
static void BoundDescriptionWithoutTheServers(void)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(";UID=odbc_datetime_parameters;ForceNoPrepare=1", &env, &dbc))
    {
        CHECK(0, "connect with ForceNoPrepare");
        return;
    }
    const struct Case* stamp = &CASES[1];
    char query[512];
    snprintf(query, sizeof(query), "SELECT count(*) FROM (VALUES %s '%s', %s '%s') AS t(x) WHERE x = ?",
             stamp->m_type, stamp->m_rows[0], stamp->m_type, stamp->m_rows[1]);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQL_TIMESTAMP_STRUCT value = stamp->m_stamp;
    SQLLEN length = sizeof(value);
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = -1;
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, stamp->m_sqlType,
                                        stamp->m_size, stamp->m_digits, &value, 0, &length)) ||
        !SQL_SUCCEEDED(SQLDescribeParam(stmt, 1, &type, &size, &digits, NULL)))
        FailWithStatementDiagnostic(stmt, "describing a bound timestamp");
    CHECK(stamp->m_sqlType == type && stamp->m_digits == digits,
          "the bound timestamp is described as %d with %d digits", type, digits);
    const long long count = ExecuteCount(stmt, query);
    CHECK(1 == count, "[%s] with its value written in counts %lld", query, count);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    DisconnectTestDsn(env, dbc);
}

/* Text of ten to twelve fraction digits, bound with the digits a data source's type holds, reaches
 * the server with all of them, prepared or written into the statement (the literal may add zeros). */
static void FinerDigitsReachTheServer(const char* in_keys)
{
    static const struct
    {
        SQLSMALLINT m_sqlType;
        SQLULEN m_size;
        SQLSMALLINT m_digits;
        const char* m_value;
    } cases[] = {
        {SQL_TYPE_TIMESTAMP, 32, 12, "2024-01-02 03:04:05.123456789012"},
        {SQL_TYPE_TIMESTAMP, 30, 10, "2024-01-02 03:04:05.1234567891"},
        {SQL_TYPE_TIME, 21, 12, "03:04:05.123456789012"},
        {SQL_TYPE_TIME, 21, 12, "03:04:05.000000000001"},
    };
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(in_keys, &env, &dbc))
    {
        CHECK(0, "connect with [%s]", in_keys);
        return;
    }
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLLEN length = SQL_NTS;
        char text[64] = "";
        SQLLEN textLength = 0;
        if (!SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, cases[i].m_sqlType, cases[i].m_size,
                                            cases[i].m_digits, (SQLPOINTER)cases[i].m_value, 0, &length)) ||
            !SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT CAST(? AS varchar)", SQL_NTS)) ||
            !SQL_SUCCEEDED(SQLFetch(stmt)) ||
            !SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof(text), &textLength)))
            FailWithStatementDiagnostic(stmt, cases[i].m_value);
        const size_t given = strlen(cases[i].m_value);
        CHECK(0 == strncmp(text, cases[i].m_value, given) && strspn(text + given, "0") == strlen(text + given),
              "[%s] %s with %d digits reads back as %s", in_keys, cases[i].m_value, cases[i].m_digits, text);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    DisconnectTestDsn(env, dbc);
}

int main(void)
{
    StartWatchdog(300);
    SQLHENV env = SQL_NULL_HENV;
    if (!ConnectTestDsn(";UID=odbc_datetime_parameters", &env, &g_dbc))
        return 1;
    for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i)
        DescribedValuesFindTheLiteralsRows(&CASES[i]);
    DigitsNoTypeHoldsAreRefusedAtBind();
    BoundDescriptionWithoutTheServers();
    FinerDigitsReachTheServer(";UID=odbc_datetime_parameters");
    FinerDigitsReachTheServer(";UID=odbc_datetime_parameters;ForceNoPrepare=1");
    DisconnectTestDsn(env, g_dbc);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("datetime parameters: all checks passed\n");
    return 0;
}
