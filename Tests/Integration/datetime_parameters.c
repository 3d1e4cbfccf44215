/* Time and timestamp markers as applications that bind what the driver describes use them (PHP's
 * odbc_execute, Ruby's ODBC binding): SQLDescribeParam gives the type of the server's DESCRIBE
 * INPUT with its fraction digits as DecimalDigits and the size of its text as ColumnSize, the IPD
 * holds the same with SQL_ATTR_ENABLE_AUTO_IPD, and a value bound with exactly those finds the rows
 * the same query finds with the value written as a literal. A digit count no time or timestamp
 * holds is HY104 at bind time. A value reaches the server with exactly its declared fraction
 * digits, so of the declared type; text may write up to twelve. */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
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

/* The two text columns of a statement's single row, after it ran; 0 (with the SQLSTATE in out_state)
 * when it failed. */
static int FetchTwoTexts(SQLHSTMT in_stmt, SQLRETURN in_executed, char* out_first, char* out_second, size_t in_size,
                         char out_state[6])
{
    SQLLEN length = 0;
    out_state[0] = '\0';
    const int ok = SQL_SUCCEEDED(in_executed) && SQL_SUCCEEDED(SQLFetch(in_stmt)) &&
                   SQL_SUCCEEDED(SQLGetData(in_stmt, 1, SQL_C_CHAR, out_first, (SQLLEN)in_size, &length)) &&
                   SQL_SUCCEEDED(SQLGetData(in_stmt, 2, SQL_C_CHAR, out_second, (SQLLEN)in_size, &length));
    if (!ok)
        FirstState(in_stmt, out_state);
    SQLFreeStmt(in_stmt, SQL_CLOSE);
    return ok;
}

/* Binds the value to both markers of a statement: with SQLBindParameter and in_digits as its
 * DecimalDigits, or for in_digits -1 through the descriptors, which leave the IPD's precision at its
 * default for the type. */
static int BindToBothMarkers(SQLHSTMT in_stmt, SQLSMALLINT in_cType, SQLSMALLINT in_sqlType, SQLSMALLINT in_digits,
                             const void* in_value, SQLLEN* in_length)
{
    const SQLULEN size = (SQL_TYPE_TIME == in_sqlType ? 8 : 19) + (in_digits > 0 ? in_digits + 1 : 0);
    SQLHDESC apd = SQL_NULL_HDESC;
    SQLHDESC ipd = SQL_NULL_HDESC;
    SQLGetStmtAttr(in_stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, NULL);
    SQLGetStmtAttr(in_stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
    for (SQLUSMALLINT marker = 1; marker <= 2; ++marker)
    {
        if (in_digits >= 0)
        {
            if (!SQL_SUCCEEDED(SQLBindParameter(in_stmt, marker, SQL_PARAM_INPUT, in_cType, in_sqlType, size, in_digits,
                                                (SQLPOINTER)in_value, 0, in_length)))
                return 0;
            continue;
        }
        if (!SQL_SUCCEEDED(SQLSetDescField(ipd, marker, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)(intptr_t)in_sqlType, 0)) ||
            !SQL_SUCCEEDED(SQLSetDescField(apd, marker, SQL_DESC_CONCISE_TYPE, (SQLPOINTER)(intptr_t)in_cType, 0)) ||
            !SQL_SUCCEEDED(SQLSetDescField(apd, marker, SQL_DESC_OCTET_LENGTH_PTR, in_length, 0)) ||
            !SQL_SUCCEEDED(SQLSetDescField(apd, marker, SQL_DESC_INDICATOR_PTR, in_length, 0)) ||
            !SQL_SUCCEEDED(SQLSetDescField(apd, marker, SQL_DESC_DATA_PTR, (SQLPOINTER)in_value, 0)))
            return 0;
    }
    return 1;
}

/* A time or timestamp parameter reaches the server with exactly its declared fraction digits, of
 * the type time(p) or timestamp(p), whatever the C type and whatever digits the value itself has:
 * typeof(?) and date_add('millisecond', 1, ?) answer what they answer for the literal of that
 * type (with no digits the millisecond is lost, as for the literal). Bound without DecimalDigits,
 * through the descriptors, a timestamp has ODBC's default of 6 digits and a time none. */
static void DeclaredDigitsMakeTheType(SQLHDBC in_dbc, const char* in_keys)
{
    static const SQL_TIMESTAMP_STRUCT stamp = {2024, 5, 6, 13, 14, 15, 0};
    static const SQL_TIMESTAMP_STRUCT halfStamp = {2024, 5, 6, 13, 14, 15, 500000000};
    static const SQL_DATE_STRUCT date = {2024, 5, 6};
    static const SQL_TIME_STRUCT time = {13, 14, 15};
    static const struct
    {
        SQLSMALLINT m_sqlType;
        SQLSMALLINT m_cType;
        const void* m_value;
        SQLLEN m_length;
        const char* m_whole;    /* the value to the second, as its literal writes it */
        const char* m_fraction; /* its fraction digits */
    } values[] = {
        {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof(stamp), "2024-05-06 13:14:15", ""},
        {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, &halfStamp, sizeof(halfStamp), "2024-05-06 13:14:15", "5"},
        {SQL_TYPE_TIMESTAMP, SQL_C_CHAR, "2024-05-06 13:14:15", SQL_NTS, "2024-05-06 13:14:15", ""},
        {SQL_TYPE_TIMESTAMP, SQL_C_CHAR, "2024-05-06 13:14:15.5", SQL_NTS, "2024-05-06 13:14:15", "5"},
        {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_DATE, &date, sizeof(date), "2024-05-06 00:00:00", ""},
        {SQL_TYPE_TIME, SQL_C_TYPE_TIME, &time, sizeof(time), "13:14:15", ""},
        {SQL_TYPE_TIME, SQL_C_CHAR, "13:14:15.5", SQL_NTS, "13:14:15", "5"},
        {SQL_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, &halfStamp, sizeof(halfStamp), "13:14:15", "5"},
    };
    static const SQLSMALLINT digits[] = {0, 3, 6, 9, 12, -1};
    static const char* query = "SELECT typeof(?), CAST(date_add('millisecond', 1, ?) AS varchar)";
    for (size_t v = 0; v < sizeof(values) / sizeof(values[0]); ++v)
        for (size_t d = 0; d < sizeof(digits) / sizeof(digits[0]); ++d)
        {
            const int isTime = SQL_TYPE_TIME == values[v].m_sqlType;
            const int declared = (digits[d] >= 0) ? digits[d] : (isTime ? 0 : 6);
            char literal[128];
            int at = snprintf(literal, sizeof(literal), "%s '%s", isTime ? "TIME" : "TIMESTAMP", values[v].m_whole);
            for (int i = 0; i < declared; ++i)
            {
                const size_t given = strlen(values[v].m_fraction);
                at += snprintf(literal + at, sizeof(literal) - (size_t)at, "%s%c", (0 == i) ? "." : "",
                               ((size_t)i < given) ? values[v].m_fraction[i] : '0');
            }
            snprintf(literal + at, sizeof(literal) - (size_t)at, "'");
            char type[64];
            snprintf(type, sizeof(type), "%s(%d)", isTime ? "time" : "timestamp", declared);

            SQLHSTMT stmt = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
            char literalQuery[512];
            snprintf(literalQuery, sizeof(literalQuery),
                     "SELECT typeof(%s), CAST(date_add('millisecond', 1, %s) AS varchar)", literal, literal);
            char expectedType[64] = "";
            char expectedSum[64] = "";
            char gotType[64] = "";
            char gotSum[64] = "";
            char state[6];
            if (!FetchTwoTexts(stmt, SQLExecDirect(stmt, (SQLCHAR*)literalQuery, SQL_NTS), expectedType, expectedSum,
                               sizeof(expectedType), state))
                FailWithStatementDiagnostic(stmt, literalQuery);
            CHECK(0 == strcmp(type, expectedType), "[%s] the literal %s has type %s", in_keys, literal, expectedType);

            SQLLEN length = values[v].m_length;
            if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS)) ||
                !BindToBothMarkers(stmt, values[v].m_cType, values[v].m_sqlType, digits[d], values[v].m_value, &length))
                FailWithStatementDiagnostic(stmt, "binding a value with its digits");
            const int ran = FetchTwoTexts(stmt, SQLExecute(stmt), gotType, gotSum, sizeof(gotType), state);
            if ((int)strlen(values[v].m_fraction) > declared)
                /* A value with more digits than declared is refused, never cut. */
                CHECK(!ran && 0 == strcmp("22008", state), "[%s] value %zu with %d digits: %s", in_keys, v, digits[d],
                      ran ? "ran" : state);
            else
                CHECK(ran && 0 == strcmp(expectedType, gotType) && 0 == strcmp(expectedSum, gotSum),
                      "[%s] value %zu bound with %d digits is %s, plus 1 ms %s; its literal %s is %s, %s (%s)", in_keys,
                      v, digits[d], gotType, gotSum, literal, expectedType, expectedSum, state);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
}

/* Text of up to twelve fraction digits reaches the server with exactly the declared digits,
 * prepared or written into the statement: those a data source's finer type holds are all kept,
 * zeros beyond the declared ones are dropped, and any other digit beyond them is 22008. */
static void TextFractionDigits(SQLHDBC in_dbc, const char* in_keys)
{
    static const struct
    {
        SQLSMALLINT m_sqlType;
        SQLSMALLINT m_digits;
        const char* m_text;
        const char* m_type;  /* NULL: refused with 22008 */
        const char* m_value; /* as the server writes it back */
    } cases[] = {
        {SQL_TYPE_TIMESTAMP, 12, "2024-01-02 03:04:05.123456789012", "timestamp(12)",
         "2024-01-02 03:04:05.123456789012"},
        {SQL_TYPE_TIMESTAMP, 10, "2024-01-02 03:04:05.1234567891", "timestamp(10)", "2024-01-02 03:04:05.1234567891"},
        {SQL_TYPE_TIME, 12, "03:04:05.123456789012", "time(12)", "03:04:05.123456789012"},
        {SQL_TYPE_TIME, 12, "03:04:05.000000000001", "time(12)", "03:04:05.000000000001"},
        {SQL_TYPE_TIMESTAMP, 3, "2024-05-06 13:14:15.123000000000", "timestamp(3)", "2024-05-06 13:14:15.123"},
        {SQL_TYPE_TIMESTAMP, 3, "2024-05-06 13:14:15.1230", "timestamp(3)", "2024-05-06 13:14:15.123"},
        {SQL_TYPE_TIMESTAMP, 0, "2024-05-06 13:14:15.0000000000", "timestamp(0)", "2024-05-06 13:14:15"},
        {SQL_TYPE_TIMESTAMP, 9, "2024-05-06 13:14:15.123456789000", "timestamp(9)", "2024-05-06 13:14:15.123456789"},
        {SQL_TYPE_TIMESTAMP, 3, "2024-05-06 13:14:15.123000000001", NULL, NULL},
        {SQL_TYPE_TIMESTAMP, 9, "2024-05-06 13:14:15.1234567891", NULL, NULL},
        {SQL_TYPE_TIMESTAMP, 3, "2024-05-06 13:14:15.1231", NULL, NULL},
        {SQL_TYPE_TIME, 3, "13:14:15.123000000000", "time(3)", "13:14:15.123"},
        {SQL_TYPE_TIME, 6, "13:14:15.123456000001", NULL, NULL},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
        SQLLEN length = SQL_NTS;
        char type[64] = "";
        char value[64] = "";
        char state[6];
        if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)"SELECT typeof(?), CAST(? AS varchar)", SQL_NTS)) ||
            !BindToBothMarkers(stmt, SQL_C_CHAR, cases[i].m_sqlType, cases[i].m_digits, cases[i].m_text, &length))
            FailWithStatementDiagnostic(stmt, cases[i].m_text);
        const int ran = FetchTwoTexts(stmt, SQLExecute(stmt), type, value, sizeof(type), state);
        if (NULL == cases[i].m_type)
            CHECK(!ran && 0 == strcmp("22008", state), "[%s] %s with %d digits: %s", in_keys, cases[i].m_text,
                  cases[i].m_digits, ran ? "accepted" : state);
        else
            CHECK(ran && 0 == strcmp(cases[i].m_type, type) && 0 == strcmp(cases[i].m_value, value),
                  "[%s] %s with %d digits is %s %s (%s)", in_keys, cases[i].m_text, cases[i].m_digits, type, value,
                  state);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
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
    /* Prepared on the server, and written into the statement. */
    static const char* roads[] = {";UID=odbc_datetime_parameters", ";UID=odbc_datetime_parameters;ForceNoPrepare=1"};
    for (size_t r = 0; r < sizeof(roads) / sizeof(roads[0]); ++r)
    {
        SQLHENV roadEnv = SQL_NULL_HENV;
        SQLHDBC road = SQL_NULL_HDBC;
        if (!ConnectTestDsn(roads[r], &roadEnv, &road))
        {
            CHECK(0, "connect with [%s]", roads[r]);
            continue;
        }
        DeclaredDigitsMakeTheType(road, roads[r]);
        TextFractionDigits(road, roads[r]);
        DisconnectTestDsn(roadEnv, road);
    }
    DisconnectTestDsn(env, g_dbc);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("datetime parameters: all checks passed\n");
    return 0;
}
