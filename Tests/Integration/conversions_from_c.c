/* Parameter values from the application's C types through the driver manager: each case binds one
 * C value as the parameter of SELECT CAST(? AS <type>), executes, and reads the value back as text,
 * or expects the SQLSTATE of the refused value. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "odbc_connect.h"

static int failures = 0;
static SQLHDBC g_dbc;

/* The last diagnostic's text, for the failure report. */
static char g_message[512];

/* Copies the SQLSTATE of the first diagnostic record into out, which must hold six bytes (five
   characters and the terminator), and that record's text into g_message for Report. g_message is
   cleared first so that text from an earlier call is not shown. When there is no record, out
   becomes "none" and the message stays empty. */
static void State(SQLSMALLINT type, SQLHANDLE handle, char* out)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    out[0] = 0;
    g_message[0] = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(type, handle, 1, (SQLCHAR*)out, &native, (SQLCHAR*)g_message, sizeof(g_message), &length)))
        strcpy(out, "none");
}

/* One row of the table: the CAST target type, the C type and SQL type with the column size and
   decimal digits handed to SQLBindParameter, the value and its length or indicator, and the
   expected SQLSTATE with the text the value should read back as. */
struct Case
{
    const char* name;
    const char* sqlType; /* the type of the CAST */
    SQLSMALLINT cType;
    SQLSMALLINT parameterType;
    SQLULEN columnSize;
    SQLSMALLINT decimalDigits;
    /* NULL only in the WCHAR row, where RunCase binds its own wide buffer instead. */
    const void* value;
    /* SQL_NTS for the char strings, the byte count 5 for the binary rows, SQL_NULL_DATA for the
       NULL row, and 0 for the other fixed-size C types. */
    SQLLEN length;
    const char* state; /* "" for SQL_SUCCESS, "01S07" and the like for a warning, else the error */
    const char* text;  /* the value read back as text when the execution succeeds */
};

/* The values are static so that their addresses, stored in CASES, stay valid for the whole run. */
static const SQLINTEGER SLONG_VALUE = -1234567;
static const SQLSMALLINT SSHORT_VALUE = -32768;
/* One more than 2^53, which a double cannot hold exactly, so the expected text ending in 3 holds
   only if no step rounds the value through a double. */
static const SQLBIGINT SBIGINT_VALUE = 9007199254740993LL;
static const SQLSCHAR STINYINT_VALUE = -128;
static const unsigned char BIT_VALUE = 1;
static const double DOUBLE_VALUE = 123.456;
static const float FLOAT_VALUE = 0.5f;
static const SQL_DATE_STRUCT DATE_VALUE = {2024, 2, 29};
static const SQL_TIME_STRUCT TIME_VALUE = {13, 14, 15};
static const SQL_TIMESTAMP_STRUCT TIMESTAMP_VALUE = {2024, 1, 2, 3, 4, 5, 123000000};
static const SQL_TIMESTAMP_STRUCT NANOS_VALUE = {2024, 1, 2, 3, 4, 5, 123456789};
/* Positive infinity under IEEE floating-point division; the REAL row expects it back as the text
   INFINITY. */
static const double INFINITY_VALUE = 1.0 / 0.0;
/* Above the largest single-precision value (about 3.4e38), so binding it as SQL_REAL expects 22003
   rather than infinity. */
static const double HUGE_VALUE = 1e39;
static const SQLINTEGER FIVE_VALUE = 5;
/* The GUID-as-text row expects these fields as uppercase hex in Data1-Data2-Data3-Data4 order. */
static const SQLGUID GUID_VALUE = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
/* Five bytes: the VARBINARY(4) row expects 22001, and the VARBINARY(5) row expects them back as
   DEADBEEF01 through ReadBack's hex rendering. */
static const unsigned char BYTES[5] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};

/* Worked examples: SLONG -1234567 is eight characters, so VARCHAR(5) expects 22001 while column
   size 0 takes it whole. DOUBLE 123.456 into DECIMAL(5,1) keeps 123.4 and warns 01S07. CHAR "1
   25:00:00" carries the 25 hours into the days, giving "2 01:00:00.000". The 07006 rows must be
   refused by SQLBindParameter itself, never at execution. */
static struct Case CASES[] = {
    {"CHAR 42", "INTEGER", SQL_C_CHAR, SQL_INTEGER, 0, 0, "42", SQL_NTS, "", "42"},
    {"CHAR blanks 42", "INTEGER", SQL_C_CHAR, SQL_INTEGER, 0, 0, " 42 ", SQL_NTS, "", "42"},
    {"CHAR 4.5", "INTEGER", SQL_C_CHAR, SQL_INTEGER, 0, 0, "4.5", SQL_NTS, "22001", ""},
    {"CHAR not a number", "INTEGER", SQL_C_CHAR, SQL_INTEGER, 0, 0, "4x", SQL_NTS, "22018", ""},
    {"CHAR date escape", "DATE", SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, "{d '2024-02-29'}", SQL_NTS, "", "2024-02-29"},
    {"CHAR decimal", "DECIMAL(10,2)", SQL_C_CHAR, SQL_DECIMAL, 10, 2, "1.5", SQL_NTS, "", "1.50"},
    {"CHAR text", "VARCHAR", SQL_C_CHAR, SQL_VARCHAR, 0, 0, "it's", SQL_NTS, "", "it's"},
    {"CHAR too long", "VARCHAR", SQL_C_CHAR, SQL_VARCHAR, 3, 0, "abcd", SQL_NTS, "22001", ""},
    {"WCHAR text", "VARCHAR", SQL_C_WCHAR, SQL_WVARCHAR, 0, 0, NULL, 0, "", "wide"},
    {"SLONG in VARCHAR(5)", "VARCHAR", SQL_C_SLONG, SQL_VARCHAR, 5, 0, &SLONG_VALUE, 0, "22001", ""},
    {"SLONG in VARCHAR(0)", "VARCHAR", SQL_C_SLONG, SQL_VARCHAR, 0, 0, &SLONG_VALUE, 0, "", "-1234567"},
    {"SLONG", "INTEGER", SQL_C_SLONG, SQL_INTEGER, 0, 0, &SLONG_VALUE, 0, "", "-1234567"},
    {"SSHORT", "SMALLINT", SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &SSHORT_VALUE, 0, "", "-32768"},
    {"SBIGINT", "BIGINT", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &SBIGINT_VALUE, 0, "", "9007199254740993"},
    {"STINYINT", "TINYINT", SQL_C_STINYINT, SQL_TINYINT, 0, 0, &STINYINT_VALUE, 0, "", "-128"},
    {"STINYINT too small", "TINYINT", SQL_C_SLONG, SQL_TINYINT, 0, 0, &SLONG_VALUE, 0, "22003", ""},
    {"BIT", "BOOLEAN", SQL_C_BIT, SQL_BIT, 0, 0, &BIT_VALUE, 0, "", "1"},
    /* A number is never stored cut short in text: 123.4 would be another value. */
    {"DOUBLE in VARCHAR(5)", "VARCHAR", SQL_C_DOUBLE, SQL_VARCHAR, 5, 0, &DOUBLE_VALUE, 0, "22001", ""},
    {"DOUBLE", "DOUBLE", SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &DOUBLE_VALUE, 0, "", "123.456"},
    /* Into an exact type the fraction is cut, as ODBC's numeric table says. */
    {"DOUBLE into INTEGER", "INTEGER", SQL_C_DOUBLE, SQL_INTEGER, 0, 0, &DOUBLE_VALUE, 0, "", "123"},
    {"DOUBLE into DECIMAL(5,1)", "DECIMAL(5,1)", SQL_C_DOUBLE, SQL_DECIMAL, 5, 1, &DOUBLE_VALUE, 0, "01S07", "123.4"},
    {"DOUBLE as SQL_FLOAT", "DOUBLE", SQL_C_DOUBLE, SQL_FLOAT, 15, 0, &DOUBLE_VALUE, 0, "", "123.456"},
    {"DOUBLE infinity into REAL", "REAL", SQL_C_DOUBLE, SQL_REAL, 0, 0, &INFINITY_VALUE, 0, "", "INFINITY"},
    {"DOUBLE 1e39 into REAL", "REAL", SQL_C_DOUBLE, SQL_REAL, 0, 0, &HUGE_VALUE, 0, "22003", ""},
    {"CHAR 1e400 into REAL", "REAL", SQL_C_CHAR, SQL_REAL, 0, 0, "1e400", SQL_NTS, "22003", ""},
    {"CHAR 1.230 into BIT", "BOOLEAN", SQL_C_CHAR, SQL_BIT, 0, 0, "1.230", SQL_NTS, "22001", ""},
    {"SLONG as INTERVAL DAY", "INTERVAL DAY TO SECOND", SQL_C_SLONG, SQL_INTERVAL_DAY, 5, 0, &FIVE_VALUE, 0, "",
     "5 00:00:00.000"},
    {"SLONG as INTERVAL MONTH", "INTERVAL YEAR TO MONTH", SQL_C_SLONG, SQL_INTERVAL_MONTH, 5, 0, &FIVE_VALUE, 0, "",
     "0-05"},
    {"CHAR as INTERVAL SECOND", "INTERVAL DAY TO SECOND", SQL_C_CHAR, SQL_INTERVAL_SECOND, 5, 3, "5.25", SQL_NTS, "",
     "0 00:00:05.250"},
    {"CHAR 25 hours carry", "INTERVAL DAY TO SECOND", SQL_C_CHAR, SQL_INTERVAL_DAY_TO_SECOND, 2, 3, "1 25:00:00",
     SQL_NTS, "", "2 01:00:00.000"},
    /* The server reads a zero-padded interval fraction and a time's fraction. */
    {"CHAR interval fraction", "INTERVAL DAY TO SECOND", SQL_C_CHAR, SQL_INTERVAL_DAY_TO_SECOND, 2, 3, "0 00:00:04.005",
     SQL_NTS, "", "0 00:00:04.005"},
    {"CHAR time fraction", "TIME(3)", SQL_C_CHAR, SQL_TYPE_TIME, 12, 3, "10:20:30.5", SQL_NTS, "", "10:20:30.500"},
    {"CHAR timestamp as TIME", "TIME", SQL_C_CHAR, SQL_TYPE_TIME, 8, 0, "2024-01-02 10:20:30", SQL_NTS, "", "10:20:30"},
    {"CHAR ts escape", "TIMESTAMP(0)", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, 0, "{ts '2024-01-02 10:20:30'}", SQL_NTS, "",
     "2024-01-02 10:20:30"},
    {"CHAR d escape as TIMESTAMP", "TIMESTAMP(0)", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, 0, "{d '2024-01-02'}", SQL_NTS,
     "", "2024-01-02 00:00:00"},
    {"TIMESTAMP fraction beyond TIMESTAMP(3)", "TIMESTAMP(3)", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
     &NANOS_VALUE, 0, "22008", ""},
    {"TIMESTAMP in VARCHAR(19)", "VARCHAR", SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR, 19, 0, &TIMESTAMP_VALUE, 0, "22001", ""},
    {"DATE in VARCHAR(9)", "VARCHAR", SQL_C_TYPE_DATE, SQL_VARCHAR, 9, 0, &DATE_VALUE, 0, "22001", ""},
    {"FLOAT", "REAL", SQL_C_FLOAT, SQL_REAL, 0, 0, &FLOAT_VALUE, 0, "", "0.5"},
    {"DATE", "DATE", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &DATE_VALUE, 0, "", "2024-02-29"},
    {"TIME", "TIME", SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, &TIME_VALUE, 0, "", "13:14:15"},
    {"TIMESTAMP", "TIMESTAMP(3)", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &TIMESTAMP_VALUE, 0, "",
     "2024-01-02 03:04:05.123"},
    {"TIMESTAMP as text", "VARCHAR", SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR, 0, 0, &TIMESTAMP_VALUE, 0, "",
     "2024-01-02 03:04:05.123"},
    {"GUID as text", "VARCHAR", SQL_C_GUID, SQL_VARCHAR, 36, 0, &GUID_VALUE, 0, "",
     "01234567-89AB-CDEF-0123-456789ABCDEF"},
    {"BINARY into VARBINARY(4)", "VARBINARY", SQL_C_BINARY, SQL_VARBINARY, 4, 0, BYTES, 5, "22001", ""},
    {"BINARY", "VARBINARY", SQL_C_BINARY, SQL_VARBINARY, 5, 0, BYTES, 5, "", "DEADBEEF01"},
    {"DEFAULT as INTEGER", "INTEGER", SQL_C_DEFAULT, SQL_INTEGER, 0, 0, &SLONG_VALUE, 0, "", "-1234567"},
    /* A pair without conversion is refused at the bind, a NULL value as well. */
    {"BIT into VARBINARY", "VARBINARY", SQL_C_BIT, SQL_VARBINARY, 4, 0, &BIT_VALUE, 0, "07006", ""},
    {"DATE into TIME", "TIME", SQL_C_TYPE_DATE, SQL_TYPE_TIME, 8, 0, &DATE_VALUE, 0, "07006", ""},
    {"NULL DATE into INTEGER", "INTEGER", SQL_C_TYPE_DATE, SQL_INTEGER, 0, 0, &DATE_VALUE, SQL_NULL_DATA, "07006", ""},
};

/* Counts the failure and prints the case name, the expected value or step, what came back, and the
   text left in g_message by the last State call. */
static void Report(const struct Case* c, const char* what, const char* got)
{
    fprintf(stderr, "FAIL %s: %s (got %s) %s\n", c->name, what, got, g_message);
    ++failures;
}

/* Executes one bound parameter; returns the state of the execution ("" for SQL_SUCCESS). */
static int Execute(SQLHSTMT stmt, const char* sql, char* state)
{
    /* state stays empty only for SQL_SUCCESS, which is what an empty expected state means in the
       table. SQL_SUCCESS_WITH_INFO also fetches its state but still returns true, so warning rows
       such as 01S07 go on to read the value back. */
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    state[0] = 0;
    if (SQL_SUCCESS != rc)
        State(SQL_HANDLE_STMT, stmt, state);
    return SQL_SUCCEEDED(rc);
}

/* Fetches the single row and reads column 1 as text, choosing the C type from the column's SQL
   type, then compares that text with the case's expected text. */
static void ReadBack(const struct Case* c, SQLHSTMT stmt)
{
    char text[256] = {0};
    SQLLEN length = 0;
    if (!SQL_SUCCEEDED(SQLFetch(stmt)))
        return Report(c, "no row", "");
    SQLSMALLINT type = 0;
    SQLDescribeCol(stmt, 1, NULL, 0, NULL, &type, NULL, NULL, NULL);
    /* Binary columns are read as bytes and written as two uppercase hex digits per byte. The
       60-byte cap keeps the text within the 256-byte buffer and the bytes within their 64-byte
       buffer. For example, DE AD BE EF 01 becomes DEADBEEF01. */
    if (SQL_BINARY == type || SQL_VARBINARY == type || SQL_LONGVARBINARY == type)
    {
        unsigned char bytes[64];
        SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof(bytes), &length);
        for (SQLLEN i = 0; i < length && i < 60; ++i)
            sprintf(text + 2 * i, "%02X", bytes[i]);
    }
    else
        SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof(text), &length);
    if (0 != strcmp(c->text, text))
        Report(c, c->text, text);
}

/* Runs one row in this order: build the SQL, allocate a statement, bind, then execute and read
   back only if the bind succeeded. A refused bind passes only with the expected SQLSTATE. An
   accepted bind fails every row that expects 07006. */
static void RunCase(const struct Case* c)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    char sql[128];
    /* A five-character SQLSTATE plus its terminator. */
    char state[6];
    /* The wide value bound in the WCHAR row. Its length is forced to SQL_NTS, so the driver reads
       up to the zero unit. */
    SQLWCHAR wide[8] = {'w', 'i', 'd', 'e', 0};
    const void* value = c->value ? c->value : wide;
    /* The bound indicator pointer is used again at SQLExecDirect. length lives until then because
       both calls are in this function. */
    SQLLEN length = c->cType == SQL_C_WCHAR ? SQL_NTS : c->length;
    /* For example, "SELECT CAST(? AS DECIMAL(10,2))"; the table's type names fit in 128 bytes. */
    snprintf(sql, sizeof(sql), "SELECT CAST(? AS %s)", c->sqlType);
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c->cType, c->parameterType, c->columnSize,
                                        c->decimalDigits, (SQLPOINTER)value, 0, &length)))
    {
        State(SQL_HANDLE_STMT, stmt, state);
        if (0 != strcmp(c->state, state))
            Report(c, "bind", state);
    }
    else if (0 == strcmp(c->state, "07006"))
        Report(c, "07006 at the bind", "bind accepted");
    else
    {
        /* A state mismatch is reported with "success" standing for an empty state on either side.
           The read-back happens only when the states match and execution succeeded, so error rows
           end here. */
        const int ok = Execute(stmt, sql, state);
        if (0 != strcmp(c->state, state))
            Report(c, c->state[0] ? c->state : "success", state[0] ? state : "success");
        else if (ok)
            ReadBack(c, stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* SQL_C_NUMERIC takes its precision and scale from the application's descriptor: 123.45 into the
 * parameter's DECIMAL(precision, scale). */
static void NumericFromDescriptor(const char* in_sql, SQLULEN in_precision, SQLSMALLINT in_scale, const char* in_state,
                                  const char* in_text)
{
    /* Used only to name the case in Report and to carry the expected text to ReadBack. The SQL
       comes from in_sql, so sqlType stays empty. */
    const struct Case c = {"NUMERIC struct", "",     SQL_C_NUMERIC, SQL_DECIMAL, in_precision, in_scale, NULL, 0,
                           in_state,         in_text};
    SQL_NUMERIC_STRUCT numeric;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLHDESC apd = SQL_NULL_HDESC;
    SQLLEN length = sizeof(numeric);
    char state[6];
    memset(&numeric, 0, sizeof(numeric));
    /* Precision 5, scale 2 and sign 1 (positive), with the little-endian magnitude below, give the
       value 123.45. */
    numeric.precision = 5;
    numeric.scale = 2;
    numeric.sign = 1;
    numeric.val[0] = 0x39; /* 12345 */
    numeric.val[1] = 0x30;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_DECIMAL, in_precision, in_scale, &numeric, 0,
                     &length);
    /* The binding above creates the descriptor record that these calls adjust. The data pointer is
       set after precision and scale, so the buffer is bound again once the record is complete. */
    SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, NULL);
    SQLSetDescField(apd, 1, SQL_DESC_PRECISION, (SQLPOINTER)5, 0);
    SQLSetDescField(apd, 1, SQL_DESC_SCALE, (SQLPOINTER)2, 0);
    SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, &numeric, 0);
    /* Fails on a failed execution or on any state other than in_state, including a missing
       warning. */
    if (!Execute(stmt, in_sql, state) || 0 != strcmp(state, in_state))
        Report(&c, "execute", state);
    else
        ReadBack(&c, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Interval structures into Trino's two interval types. */
static void Intervals(void)
{
    /* These cases only name the reports and carry the expected text. The size and digits they hold
       are repeated as literals in the bind calls below. */
    static const struct Case c = {"INTERVAL DAY TO SECOND",
                                  "INTERVAL DAY TO SECOND",
                                  SQL_C_INTERVAL_DAY_TO_SECOND,
                                  SQL_INTERVAL_DAY_TO_SECOND,
                                  2,
                                  3,
                                  NULL,
                                  0,
                                  "",
                                  "1 02:03:04.500"};
    static const struct Case m = {"INTERVAL YEAR TO MONTH",
                                  "INTERVAL YEAR TO MONTH",
                                  SQL_C_INTERVAL_YEAR_TO_MONTH,
                                  SQL_INTERVAL_YEAR_TO_MONTH,
                                  2,
                                  0,
                                  NULL,
                                  0,
                                  "",
                                  "1-11"};
    SQL_INTERVAL_STRUCT interval;
    SQLLEN length = sizeof(interval);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    char state[6];
    memset(&interval, 0, sizeof(interval));
    interval.interval_type = SQL_IS_DAY_TO_SECOND;
    interval.intval.day_second.day = 1;
    interval.intval.day_second.hour = 2;
    interval.intval.day_second.minute = 3;
    interval.intval.day_second.second = 4;
    interval.intval.day_second.fraction = 500000; /* six digits: the C type's default precision */
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.cType, c.parameterType, 2, 3, &interval, 0, &length);
    /* Any warning counts as a failure here, since state[0] is set for SQL_SUCCESS_WITH_INFO. */
    if (!Execute(stmt, "SELECT CAST(? AS INTERVAL DAY TO SECOND)", state) || state[0])
        Report(&c, "execute", state);
    else
        ReadBack(&c, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Cleared again so that no bytes of the day-second member remain in the union under the
       year-month fields. */
    memset(&interval, 0, sizeof(interval));
    interval.interval_type = SQL_IS_YEAR_TO_MONTH;
    interval.intval.year_month.year = 1;
    interval.intval.year_month.month = 11;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, m.cType, m.parameterType, 2, 0, &interval, 0, &length);
    if (!Execute(stmt, "SELECT CAST(? AS INTERVAL YEAR TO MONTH)", state) || state[0])
        Report(&m, "execute", state);
    else
        ReadBack(&m, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Connects once through ConnectTestDsn, runs the table, the two numeric cases and the interval
   cases on that connection, then frees the handles. It returns 1 if the connection fails or any
   case failed. */
int main(void)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!ConnectTestDsn(NULL, &env, &g_dbc))
        return 1;
    for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i)
        RunCase(&CASES[i]);
    NumericFromDescriptor("SELECT CAST(? AS DECIMAL(10,2))", 10, 2, "", "123.45");
    /* A fraction beyond the parameter's scale is cut (01S07), never refused. */
    NumericFromDescriptor("SELECT CAST(? AS DECIMAL(4,1))", 4, 1, "01S07", "123.4");
    Intervals();
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("OK\n");
    return 0;
}
