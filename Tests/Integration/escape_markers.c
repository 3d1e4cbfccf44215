/* Every ODBC scalar function the driver claims, answering as ODBC defines it. The claims are read
 * through SQLGetInfo (the string, numeric, time and date and system function masks, the interval
 * masks of TIMESTAMPADD and TIMESTAMPDIFF, SQL_CONVERT_FUNCTIONS and every SQL_CONVERT_* mask):
 * a claimed bit without a row of the table fails. Each row runs twice on both roads (the server's
 * prepared statement, and values written in place of the markers with ForceNoPrepare=1): with a
 * marker for each value, and with the values written as literals. Both answer what ODBC says the
 * function returns, so that a rewriting that moves, repeats or drops a marker shows too; SQLNumParams
 * gives the markers the application wrote. An escape whose text the driver does not read as one
 * function call fails (never a statement that runs with its markers moved). */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"

enum
{
    MAX_MARKERS = 6
};

struct Value
{
    SQLSMALLINT m_type;
    SQLSMALLINT m_digits;
    const char* m_text; /* bound as SQL_C_CHAR; NULL for a NULL value */
    const char* m_literal;
};

struct Case
{
    SQLUSMALLINT m_info; /* the SQLGetInfo mask that claims the row's function, 0 for none */
    SQLUINTEGER m_bit;
    const char* m_select; /* the select list, a "?" for each value */
    /* The first row, its columns as text joined by "|"; "*" for any value that is not NULL. NULL:
     * the statement fails. */
    const char* m_expected;
    struct Value m_values[MAX_MARKERS];
    SQLSMALLINT m_firstColumnType; /* 0: not checked */
};

/* clang-format off */
#define TEXT(t) {SQL_VARCHAR, 0, t, "'" t "'"}
#define WTEXT(t) {SQL_WVARCHAR, 0, t, "'" t "'"}
#define WCHARS(t) {SQL_WCHAR, 0, t, "CHAR '" t "'"}
#define NULL_TEXT {SQL_VARCHAR, 0, NULL, "NULL"}
/* A NULL of a declared type; its literal is the server's typed NULL. */
#define NULL_OF(type, digits, literal) {type, digits, NULL, literal}
#define STAMP12(s) {SQL_TYPE_TIMESTAMP, 12, s, "TIMESTAMP '" s "'"}
#define NUMBER(n) {SQL_INTEGER, 0, #n, #n}
#define TINY(n) {SQL_TINYINT, 0, #n, "TINYINT '" #n "'"}
#define SMALL(n) {SQL_SMALLINT, 0, #n, "SMALLINT '" #n "'"}
#define BIG(n) {SQL_BIGINT, 0, #n, "BIGINT '" #n "'"}
#define DEC(n, digits) {SQL_DECIMAL, digits, #n, "DECIMAL '" #n "'"}
#define NUMERIC(n, digits) {SQL_NUMERIC, digits, #n, "DECIMAL '" #n "'"}
#define REAL(x) {SQL_REAL, 0, #x, "REAL '" #x "'"}
#define DBL(x) {SQL_DOUBLE, 0, #x, "DOUBLE '" #x "'"}
#define TRUE_BIT {SQL_BIT, 0, "1", "true"}
#define BINARY(hex) {SQL_VARBINARY, 0, hex, "X'" hex "'"}
#define DATE(d) {SQL_TYPE_DATE, 0, d, "DATE '" d "'"}
#define TIME(t) {SQL_TYPE_TIME, 0, t, "TIME '" t "'"}
#define STAMP(s) {SQL_TYPE_TIMESTAMP, 0, s, "TIMESTAMP '" s "'"}
#define YEARS(i) {SQL_INTERVAL_YEAR_TO_MONTH, 0, i, "INTERVAL '" i "' YEAR TO MONTH"}
#define DAYS(i) {SQL_INTERVAL_DAY_TO_SECOND, 0, i, "INTERVAL '" i "' DAY TO SECOND"}

#define STR(bit) SQL_STRING_FUNCTIONS, SQL_FN_STR_##bit
#define NUM(bit) SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_##bit
#define TD(bit) SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_##bit
#define SYS(bit) SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_##bit
#define DL(bit) SQL_DATETIME_LITERALS, SQL_DL_SQL92_##bit
#define ADD(unit) SQL_TIMEDATE_ADD_INTERVALS, SQL_FN_TSI_##unit
#define DIFF(unit) SQL_TIMEDATE_DIFF_INTERVALS, SQL_FN_TSI_##unit
/* TIMESTAMPADD and TIMESTAMPDIFF in a unit. */
#define TSADD(unit, expected, ...) {ADD(unit), "{fn TIMESTAMPADD(SQL_TSI_" #unit ", ?, ?)}", expected, {__VA_ARGS__}}
#define TSDIFF(unit, expected, ...) {DIFF(unit), "{fn TIMESTAMPDIFF(SQL_TSI_" #unit ", ?, ?)}", expected, {__VA_ARGS__}}
/* CONVERT of a value of the source type to the target type. */
#define CVT(from, to, expected, ...) {SQL_CONVERT_##from, SQL_CVT_##to, "{fn CONVERT(?, SQL_" #to ")}", expected, {__VA_ARGS__}}
/* clang-format on */

static const struct Case CASES[] = {
    /* String functions; ODBC's blanks are spaces only. */
    {STR(CONCAT), "{fn CONCAT(?, ?)}", "abcd", {TEXT("ab"), TEXT("cd")}},
    {STR(LEFT), "{fn LEFT(?, ?)}, {fn LEFT(?, ?)}", "ab|abc", {TEXT("abcdef"), NUMBER(2), TEXT("abc"), NUMBER(5)}},
    {STR(LTRIM), "{fn LTRIM(?)}", "\tab ", {TEXT("  \tab ")}},
    {STR(LENGTH), "{fn LENGTH(?)}", "3", {TEXT(" ab  ")}},
    {STR(LOCATE),
     "{fn LOCATE(?, ?)}, {fn LOCATE(?, ?, ?)}, {fn LOCATE(?, 'abcabc', 6)}",
     "2|5|0",
     {TEXT("b"), TEXT("abcabc"), TEXT("b"), TEXT("abcabc"), NUMBER(3), TEXT("b")}},
    {STR(LCASE), "{fn LCASE(?)}", "abc", {TEXT("AbC")}},
    {STR(REPLACE), "{fn REPLACE(?, ?, ?)}", "axxcaxxc", {TEXT("abcabc"), TEXT("b"), TEXT("xx")}},
    /* The rightmost characters: all of them when there are fewer. */
    {STR(RIGHT), "{fn RIGHT(?, ?)}, {fn RIGHT(?, ?)}", "ef|abc", {TEXT("abcdef"), NUMBER(2), TEXT("abc"), NUMBER(5)}},
    {STR(RTRIM), "{fn RTRIM(?)}", " ab\t", {TEXT(" ab\t  ")}},
    {STR(SUBSTRING), "{fn SUBSTRING(?, ?, ?)}", "bcd", {TEXT("abcdef"), NUMBER(2), NUMBER(3)}},
    {STR(UCASE), "{fn UCASE(?)}", "ABC", {TEXT("AbC")}},
    {STR(CHAR), "{fn CHAR(?)}", "A", {NUMBER(65)}},

    /* Numeric functions. ATAN2 takes the x coordinate first. */
    {NUM(ABS), "{fn ABS(?)}", "5", {NUMBER(-5)}},
    {NUM(ACOS), "{fn ACOS(?)}", "0", {DBL(1)}},
    {NUM(ASIN), "{fn ASIN(?)}", "1.5707963267949", {DBL(1)}},
    {NUM(ATAN), "{fn ATAN(?)}", "0.785398163397448", {DBL(1)}},
    {NUM(ATAN2), "{fn ATAN2(?, ?)}, {fn ATAN2(?, ?)}", "0|1.5707963267949", {DBL(1), DBL(0), DBL(0), DBL(2)}},
    {NUM(CEILING), "{fn CEILING(?)}", "2", {DBL(1.5)}},
    {NUM(COS), "{fn COS(?)}", "1", {DBL(0)}},
    {NUM(EXP), "{fn EXP(?)}", "2.71828182845905", {DBL(1)}},
    {NUM(FLOOR), "{fn FLOOR(?)}", "-2", {DBL(-1.5)}},
    {NUM(LOG), "{fn LOG(?)}", "4.60517018598809", {DBL(100)}},
    {NUM(MOD), "{fn MOD(?, ?)}", "1", {NUMBER(7), NUMBER(3)}},
    {NUM(SIN), "{fn SIN(?)}", "1", {DBL(1.5707963267948966)}},
    {NUM(SQRT), "{fn SQRT(?)}", "1.4142135623731", {DBL(2)}},
    {NUM(TAN), "{fn TAN(?)}", "1.5574077246549", {DBL(1)}},
    {NUM(PI), "{fn PI()}", "3.14159265358979", {{0}}},
    /* A float from 0 to 1; the same seed gives the same value. */
    {NUM(RAND), "{fn RAND()}", "*", {{0}}, SQL_DOUBLE},
    {NUM(RAND),
     "{fn RAND(?)} = {fn RAND(?)}, {fn RAND(?)} >= 0 AND {fn RAND(?)} < 1, {fn RAND()} >= 0 AND {fn RAND()} < 1",
     "1|1|1",
     {NUMBER(7), NUMBER(7), NUMBER(9), NUMBER(9)},
     SQL_BIT},
    {NUM(RAND), "{fn RAND(?)}", "*", {NUMBER(7)}, SQL_DOUBLE},
    {NUM(DEGREES), "{fn DEGREES(?)}", "180", {DBL(3.141592653589793)}},
    {NUM(LOG10), "{fn LOG10(?)}", "2", {DBL(100)}},
    {NUM(POWER), "{fn POWER(?, ?)}", "1024", {DBL(2), NUMBER(10)}},
    {NUM(RADIANS), "{fn RADIANS(?)}", "3.14159265358979", {DBL(180)}},
    {NUM(ROUND),
     "{fn ROUND(?, ?)}, {fn ROUND(?, ?)}",
     "1234.57|1200",
     {DBL(1234.5678), NUMBER(2), NUMBER(1234), NUMBER(-2)}},

    /* Time and date functions: the current ones in the session's time zone, without a zone; a
     * date_exp or time_exp may also be text. */
    {TD(NOW), "{fn NOW()}, {fn NOW()} = CAST(CURRENT_TIMESTAMP AS timestamp(3))", "*|1", {{0}}, SQL_TYPE_TIMESTAMP},
    {TD(CURDATE), "{fn CURDATE()}, {fn CURDATE()} = CURRENT_DATE", "*|1", {{0}}, SQL_TYPE_DATE},
    {TD(DAYOFMONTH), "{fn DAYOFMONTH(?)}, {fn DAYOFMONTH(?)}", "7|8", {DATE("2024-01-07"), TEXT("2024-01-08")}},
    /* ODBC's week starts on Sunday, 1; Saturday is 7. */
    {TD(DAYOFWEEK), "{fn DAYOFWEEK(?)}, {fn DAYOFWEEK(?)}", "1|7", {DATE("2024-01-07"), STAMP("2024-01-06 10:00:00")}},
    {TD(DAYOFYEAR), "{fn DAYOFYEAR(?)}", "32", {DATE("2024-02-01")}},
    {TD(MONTH), "{fn MONTH(?)}", "2", {STAMP("2024-02-01 10:00:00")}},
    {TD(QUARTER), "{fn QUARTER(?)}", "2", {DATE("2024-04-01")}},
    /* Weeks of the year from 1 to 53: January 1 is in the first, December 31 in the last. */
    {TD(WEEK),
     "{fn WEEK(?)}, {fn WEEK(?)}, {fn WEEK(?)}, {fn WEEK(?)}",
     "1|2|53|53",
     {DATE("2021-01-01"), DATE("2021-01-08"), DATE("2021-12-31"), DATE("2024-12-31")}},
    {TD(YEAR), "{fn YEAR(?)}", "2024", {TEXT("2024-02-01")}},
    {TD(CURTIME), "{fn CURTIME()}, {fn CURTIME()} = CAST(CURRENT_TIME AS time(3))", "*|1", {{0}}, SQL_TYPE_TIME},
    {TD(HOUR),
     "{fn HOUR(?)}, {fn HOUR(?)}, {fn HOUR(?)}",
     "10|11|9",
     {TIME("10:11:12"), STAMP("2024-01-02 11:12:13"), TEXT("09:00:00")}},
    {TD(MINUTE), "{fn MINUTE(?)}", "11", {TIME("10:11:12")}},
    {TD(SECOND), "{fn SECOND(?)}", "12", {STAMP("2024-01-02 10:11:12")}},
    {TD(TIMESTAMPADD),
     "{fn TIMESTAMPADD(SQL_TSI_DAY, ?, ?)}",
     "2024-01-18 10:00:00",
     {NUMBER(3), STAMP("2024-01-15 10:00:00")},
     SQL_TYPE_TIMESTAMP},
    {TD(TIMESTAMPDIFF),
     "{fn TIMESTAMPDIFF(SQL_TSI_DAY, ?, ?)}",
     "3",
     {STAMP("2024-01-31 10:00:00"), STAMP("2024-02-03 10:00:00")}},
    {TD(CURRENT_DATE), "{fn CURRENT_DATE()}, {fn CURRENT_DATE()} = CURRENT_DATE", "*|1", {{0}}, SQL_TYPE_DATE},
    {TD(CURRENT_TIME),
     "{fn CURRENT_TIME(0)}, {fn CURRENT_TIME()} = CAST(CURRENT_TIME AS time(3))",
     "*|1",
     {{0}},
     SQL_TYPE_TIME},
    {TD(CURRENT_TIMESTAMP),
     "{fn CURRENT_TIMESTAMP(6)}, {fn CURRENT_TIMESTAMP()} = CAST(CURRENT_TIMESTAMP AS timestamp(3))",
     "*|1",
     {{0}},
     SQL_TYPE_TIMESTAMP},

    /* TIMESTAMPADD over a date, text, a timestamp of up to 9 digits, date and timestamp columns and a
     * marker answers without a warning (no value loses a digit). */
    {TD(TIMESTAMPADD),
     "{fn TIMESTAMPADD(SQL_TSI_DAY, 1, {d '2024-01-01'})}, {fn TIMESTAMPADD(SQL_TSI_HOUR, 1, '2024-01-01 10:00:00')}, "
     "{fn TIMESTAMPADD(SQL_TSI_DAY, 1, {ts '2024-01-01 10:00:00.123456789'})}, {fn TIMESTAMPADD(SQL_TSI_DAY, 1, ?)}, "
     "(SELECT {fn TIMESTAMPADD(SQL_TSI_DAY, 1, orderdate)} FROM tpch.tiny.orders WHERE orderkey = 1), "
     "(SELECT {fn TIMESTAMPADD(SQL_TSI_SECOND, 1, ts)} FROM (VALUES TIMESTAMP '2024-01-01 10:00:00.123456') t(ts))",
     "2024-01-02 00:00:00|2024-01-01 11:00:00|2024-01-02 10:00:00.123456789|2024-01-16 10:00:00|1996-01-03 00:00:00|"
     "2024-01-01 10:00:01.123456000",
     {STAMP("2024-01-15 10:00:00")},
     SQL_TYPE_TIMESTAMP},
    /* TIMESTAMPADD keeps every fraction digit of its timestamp; TIMESTAMPDIFF takes such timestamps
     * too (the server's date_diff counts to the millisecond). */
    {TD(TIMESTAMPADD),
     "CAST({fn TIMESTAMPADD(SQL_TSI_SECOND, ?, ?)} AS varchar), CAST({fn TIMESTAMPADD(SQL_TSI_DAY, ?, ?)} AS varchar)",
     "2024-01-01 00:00:01.999999999999|2024-02-29 23:59:59.999999999900",
     {NUMBER(1),
      STAMP12("2024-01-01 00:00:00.999999999999"),
      NUMBER(1),
      {SQL_TYPE_TIMESTAMP, 10, "2024-02-28 23:59:59.9999999999", "TIMESTAMP '2024-02-28 23:59:59.9999999999'"}}},
    {TD(TIMESTAMPDIFF),
     "{fn TIMESTAMPDIFF(SQL_TSI_SECOND, ?, ?)}, {fn TIMESTAMPDIFF(SQL_TSI_DAY, ?, ?)}",
     "1|1",
     {STAMP12("2024-01-01 00:00:00.999999999999"),
      STAMP12("2024-01-01 00:00:02.000000000000"),
      {SQL_TYPE_TIMESTAMP, 10, "2024-02-28 23:59:59.9999999999", "TIMESTAMP '2024-02-28 23:59:59.9999999999'"},
      STAMP("2024-03-01 00:00:00")}},

    /* TIMESTAMPADD and TIMESTAMPDIFF in each unit. A date has no time (its time is 0); a time
     * taken with days or longer units is on the current date. */
    TSADD(SECOND, "2024-01-15 10:00:02", NUMBER(2), STAMP("2024-01-15 10:00:00")),
    TSADD(MINUTE, "2024-01-15 00:02:00", NUMBER(2), DATE("2024-01-15")),
    TSADD(HOUR, "2024-01-15 02:00:00", NUMBER(2), DATE("2024-01-15")),
    {ADD(DAY),
     "{fn TIMESTAMPADD(SQL_TSI_DAY, ?, ?)}, {fn TIMESTAMPADD(SQL_TSI_DAY, ?, ?)} = "
     "CAST(CURRENT_DATE AS timestamp) + INTERVAL '1 10:00:00' DAY TO SECOND",
     "2024-01-17 10:00:00|1",
     {NUMBER(2), STAMP("2024-01-15 10:00:00"), NUMBER(1), TIME("10:00:00")}},
    TSADD(WEEK, "2024-01-29 10:00:00", NUMBER(2), STAMP("2024-01-15 10:00:00")),
    TSADD(MONTH, "2024-03-15 10:00:00", NUMBER(2), STAMP("2024-01-15 10:00:00")),
    TSADD(QUARTER, "2024-04-15 10:00:00", NUMBER(1), TEXT("2024-01-15 10:00:00")),
    TSADD(YEAR, "2026-01-15 10:00:00", NUMBER(2), STAMP("2024-01-15 10:00:00")),
    TSDIFF(SECOND, "90", STAMP("2024-01-15 10:00:00"), STAMP("2024-01-15 10:01:30")),
    TSDIFF(MINUTE, "-61", STAMP("2024-01-15 10:01:30"), STAMP("2024-01-15 09:00:00")),
    TSDIFF(HOUR, "10", DATE("2024-01-15"), STAMP("2024-01-15 10:30:00")),
    TSDIFF(DAY, "3", DATE("2024-01-15"), TEXT("2024-01-18 09:00:00")),
    TSDIFF(WEEK, "2", DATE("2024-01-01"), DATE("2024-01-16")),
    TSDIFF(MONTH, "2", DATE("2024-01-15"), DATE("2024-04-14")),
    TSDIFF(QUARTER, "2", DATE("2024-01-15"), DATE("2024-07-15")),
    TSDIFF(YEAR, "1", DATE("2022-01-15"), DATE("2024-01-14")),

    /* System functions: the user the server knows, the connection's catalog. */
    {SYS(USERNAME), "{fn USER()}", "odbc_escape_markers", {{0}}},
    {SYS(DBNAME), "{fn DATABASE()}", "tpch", {{0}}},
    {SYS(IFNULL), "{fn IFNULL(?, ?)}, {fn IFNULL(?, ?)}", "d|x", {NULL_TEXT, TEXT("d"), TEXT("x"), TEXT("d")}},

    {SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CAST, "CAST(? AS INTEGER) + 1", "43", {TEXT("42")}},
    {SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CONVERT, "{fn CONVERT(?, SQL_INTEGER)} + 1", "43", {TEXT("42")}},
    /* Conversions to character types without a length keep every character. */
    {0, 0, "{fn CONVERT(?, SQL_CHAR)}, {fn CONVERT(?, SQL_CHAR)}", "abc|123", {TEXT("abc"), NUMBER(123)}},
    {0, 0, "{fn CONVERT(?, SQL_FLOAT)}, {fn CONVERT(?, SQL_NUMERIC)}", "1.5|2", {TEXT("1.5"), TEXT("2")}},

    /* CONVERT from each source type to each target type claimed. */
    CVT(BIT, BIT, "1", TRUE_BIT),
    CVT(BIT, TINYINT, "1", TRUE_BIT),
    CVT(BIT, SMALLINT, "1", TRUE_BIT),
    CVT(BIT, INTEGER, "1", TRUE_BIT),
    CVT(BIT, BIGINT, "1", TRUE_BIT),
    CVT(BIT, DECIMAL, "1", TRUE_BIT),
    CVT(BIT, DOUBLE, "1", TRUE_BIT),
#define INTEGERS(from, text, ...)                                                                                      \
    CVT(from, BIT, "1", __VA_ARGS__), CVT(from, TINYINT, "2", __VA_ARGS__), CVT(from, SMALLINT, "2", __VA_ARGS__),     \
        CVT(from, INTEGER, "2", __VA_ARGS__), CVT(from, BIGINT, "2", __VA_ARGS__),                                     \
        CVT(from, DECIMAL, "2", __VA_ARGS__), CVT(from, DOUBLE, "2", __VA_ARGS__),                                     \
        CVT(from, WVARCHAR, text, __VA_ARGS__)
    INTEGERS(TINYINT, "2", TINY(2)),
    INTEGERS(SMALLINT, "2", SMALL(2)),
    INTEGERS(INTEGER, "2", NUMBER(2)),
    INTEGERS(DECIMAL, "2.0", DEC(2.0, 1)),
    INTEGERS(NUMERIC, "2.0", NUMERIC(2.0, 1)),
    INTEGERS(DOUBLE, "2.0E0", DBL(2)),
    CVT(DOUBLE, REAL, "2", DBL(2)),
    CVT(BIGINT, BIT, "1", BIG(2)),
    CVT(BIGINT, INTEGER, "2", BIG(2)),
    CVT(BIGINT, BIGINT, "2", BIG(2)),
    CVT(BIGINT, DECIMAL, "2", BIG(2)),
    CVT(BIGINT, DOUBLE, "2", BIG(2)),
    CVT(BIGINT, WVARCHAR, "2", BIG(2)),
    CVT(REAL, BIT, "1", REAL(2)),
    CVT(REAL, INTEGER, "2", REAL(2)),
    CVT(REAL, BIGINT, "2", REAL(2)),
    CVT(REAL, REAL, "2", REAL(2)),
    CVT(REAL, DOUBLE, "2", REAL(2)),
    CVT(REAL, WVARCHAR, "2.0E0", REAL(2)),
    CVT(WVARCHAR, BIT, "1", WTEXT("1")),
    CVT(WVARCHAR, TINYINT, "42", WTEXT("42")),
    CVT(WVARCHAR, SMALLINT, "42", WTEXT("42")),
    CVT(WVARCHAR, INTEGER, "42", WTEXT("42")),
    CVT(WVARCHAR, BIGINT, "42", WTEXT("42")),
    CVT(WVARCHAR, DECIMAL, "42", WTEXT("42")),
    CVT(WVARCHAR, REAL, "1.5", WTEXT("1.5")),
    CVT(WVARCHAR, DOUBLE, "1.5", WTEXT("1.5")),
    CVT(WVARCHAR, VARBINARY, "616263", WTEXT("abc")),
    CVT(WVARCHAR, DATE, "2024-01-02", WTEXT("2024-01-02")),
    CVT(WVARCHAR, TIME, "10:11:12", WTEXT("10:11:12")),
    CVT(WVARCHAR, TIMESTAMP, "2024-01-02 10:11:12.123456000", WTEXT("2024-01-02 10:11:12.123456")),
    CVT(WVARCHAR, WCHAR, "abc", WTEXT("abc")),
    CVT(WVARCHAR, WVARCHAR, "abc", WTEXT("abc")),
    CVT(WCHAR, DATE, "2024-01-02", WCHARS("2024-01-02")),
    CVT(WCHAR, TIME, "10:11:12", WCHARS("10:11:12")),
    CVT(WCHAR, TIMESTAMP, "2024-01-02 10:11:12", WCHARS("2024-01-02 10:11:12")),
    CVT(WCHAR, WCHAR, "abc", WCHARS("abc")),
    CVT(WCHAR, WVARCHAR, "abc", WCHARS("abc")),
    CVT(VARBINARY, VARBINARY, "616263", BINARY("616263")),
    CVT(DATE, DATE, "2024-01-02", DATE("2024-01-02")),
    CVT(DATE, TIMESTAMP, "2024-01-02 00:00:00", DATE("2024-01-02")),
    CVT(DATE, WVARCHAR, "2024-01-02", DATE("2024-01-02")),
    CVT(TIME, TIME, "10:11:12", TIME("10:11:12")),
    {SQL_CONVERT_TIME,
     SQL_CVT_TIMESTAMP,
     "{fn CONVERT(?, SQL_TIMESTAMP)} = CAST(CURRENT_DATE AS timestamp) + INTERVAL '10:11:12' HOUR TO SECOND",
     "1",
     {TIME("10:11:12")}},
    CVT(TIME, WVARCHAR, "10:11:12", TIME("10:11:12")),
    CVT(TIMESTAMP, DATE, "2024-01-02", STAMP("2024-01-02 10:11:12")),
    CVT(TIMESTAMP, TIME, "10:11:12", STAMP("2024-01-02 10:11:12")),
    CVT(TIMESTAMP, TIMESTAMP, "2024-01-02 10:11:12", STAMP("2024-01-02 10:11:12")),
    CVT(TIMESTAMP, WVARCHAR, "2024-01-02 10:11:12", STAMP("2024-01-02 10:11:12")),
    CVT(INTERVAL_YEAR_MONTH, WVARCHAR, "1-2", YEARS("1-2")),
    CVT(INTERVAL_DAY_TIME, WVARCHAR, "1 02:03:04.000", DAYS("1 02:03:04")),

    /* NULL arguments, bound or written, answer NULL: a NULL written where ODBC takes a string is a
     * string, so that the server can choose the function, and a NULL marker there goes as one too. */
    {STR(LEFT),
     "{fn LEFT(?, ?)}, {fn LEFT(?, ?)}",
     "<null>|<null>",
     {NULL_TEXT, NUMBER(2), TEXT("abc"), NULL_OF(SQL_INTEGER, 0, "NULL")}},
    {STR(RIGHT), "{fn RIGHT(?, ?)}", "<null>", {NULL_TEXT, NUMBER(2)}},
    {STR(SUBSTRING), "{fn SUBSTRING(?, ?, ?)}", "<null>", {NULL_TEXT, NUMBER(1), NUMBER(2)}},
    {STR(CONCAT), "{fn CONCAT(?, ?)}", "<null>", {NULL_TEXT, NULL_TEXT}},
    {STR(LOCATE), "{fn LOCATE(?, ?, ?)}", "<null>", {TEXT("b"), NULL_TEXT, NUMBER(2)}},
    {STR(LCASE), "{fn LCASE(?)}", "<null>", {NULL_OF(SQL_INTEGER, 0, "NULL")}},

    /* ODBC's date, time, timestamp and interval literals, each interval kind with its sign; a
     * leading precision (which the server does not take) changes nothing. */
    {DL(DATE), "{d '2024-01-02'}", "2024-01-02", {{0}}, SQL_TYPE_DATE},
    {DL(TIME), "{t '10:11:12'}", "10:11:12", {{0}}, SQL_TYPE_TIME},
    {DL(TIMESTAMP), "{ts '2024-01-02 10:11:12'}", "2024-01-02 10:11:12", {{0}}, SQL_TYPE_TIMESTAMP},
    {DL(INTERVAL_YEAR),
     "{INTERVAL '5' YEAR(3)}, {INTERVAL -'5' YEAR}",
     "5-00|-5-00",
     {{0}},
     SQL_INTERVAL_YEAR_TO_MONTH},
    {DL(INTERVAL_MONTH),
     "{INTERVAL '14' MONTH}, {INTERVAL '-14' MONTH(2)}",
     "1-02|-1-02",
     {{0}},
     SQL_INTERVAL_YEAR_TO_MONTH},
    {DL(INTERVAL_DAY),
     "{INTERVAL '3' DAY(1)}, {INTERVAL - '3' DAY}",
     "3 00:00:00.000|-3 00:00:00.000",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_HOUR),
     "{INTERVAL '163' HOUR(3)}, {INTERVAL -'1' HOUR}",
     "6 19:00:00.000|-0 01:00:00.000",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_MINUTE),
     "{INTERVAL '90' MINUTE}, {INTERVAL +'5' MINUTE(4)}",
     "0 01:30:00.000|0 00:05:00.000",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_SECOND),
     "{INTERVAL '4.5' SECOND(2, 1)}, {INTERVAL -'61' SECOND}",
     "0 00:00:04.500|-0 00:01:01.000",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_YEAR_TO_MONTH),
     "{INTERVAL '1-2' YEAR(4) TO MONTH}, {INTERVAL -'1-2' YEAR TO MONTH}",
     "1-02|-1-02",
     {{0}},
     SQL_INTERVAL_YEAR_TO_MONTH},
    {DL(INTERVAL_DAY_TO_HOUR),
     "{INTERVAL '1 02' DAY TO HOUR}, {INTERVAL '-1 02' DAY(2) TO HOUR}",
     "1 02:00:00.000|-1 02:00:00.000",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_DAY_TO_MINUTE),
     "{INTERVAL '1 02:03' DAY TO MINUTE}",
     "1 02:03:00.000",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_DAY_TO_SECOND),
     "{INTERVAL '-16 23:39:56.23' DAY(2) TO SECOND(2)}",
     "-16 23:39:56.230",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_HOUR_TO_MINUTE),
     "{INTERVAL '02:03' HOUR TO MINUTE}",
     "0 02:03:00.000",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_HOUR_TO_SECOND),
     "{INTERVAL '02:03:04.25' HOUR(2) TO SECOND}",
     "0 02:03:04.250",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},
    {DL(INTERVAL_MINUTE_TO_SECOND),
     "{INTERVAL '03:04.5' MINUTE TO SECOND(1)}",
     "0 00:03:04.500",
     {{0}},
     SQL_INTERVAL_DAY_TO_SECOND},

    /* Text after the function, or arguments not closed, is no ODBC function call: the escape
     * fails rather than run with its markers moved or dropped. */
    {0,
     0,
     "? AS a, {fn CURRENT_TIMESTAMP(3) AT TIME ZONE ?} AS b, ? AS c",
     NULL,
     {TEXT("first"), TEXT("UTC"), TEXT("third")}},
    {0, 0, "{fn CURDATE() + ?}", NULL, {NUMBER(1)}},
    {0, 0, "{fn CURDATE(?}", NULL, {NUMBER(1)}},
    {0, 0, "{fn DAYOFWEEK(?) + (?)}", NULL, {DATE("2024-01-07"), NUMBER(1)}},
    {0, 0, "{fn LOCATE(?, ?) + LOCATE(?, ?)}", NULL, {TEXT("b"), TEXT("abc"), TEXT("c"), TEXT("abc")}},
    /* Escapes inside escapes, and markers around them, keep their order. */
    {0,
     0,
     "?, {fn LOCATE(?, {fn IFNULL(?, {fn UCASE(?)})})}",
     "first|3",
     {TEXT("first"), TEXT("C"), NULL_TEXT, TEXT("abc")}},
};

/* The masks whose bits each claim a function or a conversion. */
static const struct
{
    SQLUSMALLINT m_info;
    const char* m_name;
} MASKS[] = {
    {SQL_STRING_FUNCTIONS, "SQL_STRING_FUNCTIONS"},
    {SQL_NUMERIC_FUNCTIONS, "SQL_NUMERIC_FUNCTIONS"},
    {SQL_TIMEDATE_FUNCTIONS, "SQL_TIMEDATE_FUNCTIONS"},
    {SQL_SYSTEM_FUNCTIONS, "SQL_SYSTEM_FUNCTIONS"},
    {SQL_TIMEDATE_ADD_INTERVALS, "SQL_TIMEDATE_ADD_INTERVALS"},
    {SQL_TIMEDATE_DIFF_INTERVALS, "SQL_TIMEDATE_DIFF_INTERVALS"},
    {SQL_CONVERT_FUNCTIONS, "SQL_CONVERT_FUNCTIONS"},
    {SQL_DATETIME_LITERALS, "SQL_DATETIME_LITERALS"},
    {SQL_CONVERT_BIGINT, "SQL_CONVERT_BIGINT"},
    {SQL_CONVERT_BINARY, "SQL_CONVERT_BINARY"},
    {SQL_CONVERT_BIT, "SQL_CONVERT_BIT"},
    {SQL_CONVERT_CHAR, "SQL_CONVERT_CHAR"},
    {SQL_CONVERT_DATE, "SQL_CONVERT_DATE"},
    {SQL_CONVERT_DECIMAL, "SQL_CONVERT_DECIMAL"},
    {SQL_CONVERT_DOUBLE, "SQL_CONVERT_DOUBLE"},
    {SQL_CONVERT_FLOAT, "SQL_CONVERT_FLOAT"},
    {SQL_CONVERT_INTEGER, "SQL_CONVERT_INTEGER"},
    {SQL_CONVERT_LONGVARCHAR, "SQL_CONVERT_LONGVARCHAR"},
    {SQL_CONVERT_NUMERIC, "SQL_CONVERT_NUMERIC"},
    {SQL_CONVERT_REAL, "SQL_CONVERT_REAL"},
    {SQL_CONVERT_SMALLINT, "SQL_CONVERT_SMALLINT"},
    {SQL_CONVERT_TIME, "SQL_CONVERT_TIME"},
    {SQL_CONVERT_TIMESTAMP, "SQL_CONVERT_TIMESTAMP"},
    {SQL_CONVERT_TINYINT, "SQL_CONVERT_TINYINT"},
    {SQL_CONVERT_VARBINARY, "SQL_CONVERT_VARBINARY"},
    {SQL_CONVERT_VARCHAR, "SQL_CONVERT_VARCHAR"},
    {SQL_CONVERT_LONGVARBINARY, "SQL_CONVERT_LONGVARBINARY"},
    {SQL_CONVERT_WCHAR, "SQL_CONVERT_WCHAR"},
    {SQL_CONVERT_INTERVAL_DAY_TIME, "SQL_CONVERT_INTERVAL_DAY_TIME"},
    {SQL_CONVERT_INTERVAL_YEAR_MONTH, "SQL_CONVERT_INTERVAL_YEAR_MONTH"},
    {SQL_CONVERT_WLONGVARCHAR, "SQL_CONVERT_WLONGVARCHAR"},
    {SQL_CONVERT_WVARCHAR, "SQL_CONVERT_WVARCHAR"},
    {SQL_CONVERT_GUID, "SQL_CONVERT_GUID"},
};
enum
{
    MASK_COUNT = sizeof(MASKS) / sizeof(MASKS[0])
};

static SQLUINTEGER g_claims[MASK_COUNT];

static int IsClaimed(SQLUSMALLINT in_info, SQLUINTEGER in_bit)
{
    for (size_t m = 0; m < MASK_COUNT; ++m)
        if (MASKS[m].m_info == in_info)
            return 0 != (g_claims[m] & in_bit);
    return 0;
}

/* Reads every mask; each bit it claims needs a row. */
static void EveryClaimHasARow(SQLHDBC in_dbc)
{
    for (size_t m = 0; m < MASK_COUNT; ++m)
    {
        if (!SQL_SUCCEEDED(SQLGetInfo(in_dbc, MASKS[m].m_info, &g_claims[m], sizeof(g_claims[m]), NULL)))
        {
            CHECK(0, "SQLGetInfo(%s) failed", MASKS[m].m_name);
            continue;
        }
        for (SQLUINTEGER bit = 1; bit; bit <<= 1)
        {
            if (!(g_claims[m] & bit))
                continue;
            int found = 0;
            for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]) && !found; ++i)
                found = (CASES[i].m_info == MASKS[m].m_info) && (CASES[i].m_bit == bit);
            CHECK(found, "%s claims 0x%lx, which no row shows", MASKS[m].m_name, (unsigned long)bit);
        }
    }
}

/* The first row of the statement's result, its columns as text joined by "|", and the SQL type of
 * its first column; false when a step fails. */
static int ReadRow(SQLHSTMT in_stmt, const char* in_sql, char* out_row, size_t in_size, SQLSMALLINT* out_type)
{
    SQLSMALLINT columns = 0;
    out_row[0] = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(in_stmt, &columns)) || !SQL_SUCCEEDED(SQLFetch(in_stmt)))
    {
        FailStatement(in_stmt, "SQLFetch", in_sql);
        return 0;
    }
    SQLLEN type = 0;
    SQLColAttribute(in_stmt, 1, SQL_DESC_CONCISE_TYPE, NULL, 0, NULL, &type);
    *out_type = (SQLSMALLINT)type;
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

/* The row as the case expects it: "*" stands for any column that is not NULL. */
static int RowMatches(const char* in_row, const char* in_expected)
{
    while (*in_expected)
    {
        const size_t rowLength = strcspn(in_row, "|");
        const size_t expectedLength = strcspn(in_expected, "|");
        const int any = (1 == expectedLength) && ('*' == *in_expected) && (0 != strncmp(in_row, "<null>", rowLength));
        if (!any && ((rowLength != expectedLength) || (0 != strncmp(in_row, in_expected, rowLength))))
            return 0;
        in_row += rowLength + ('|' == in_row[rowLength]);
        in_expected += expectedLength + ('|' == in_expected[expectedLength]);
    }
    return 0 == *in_row;
}

/* Runs in_sql, with the case's values bound to its markers when in_bind; the outcome checked
 * against the case. */
static void RunForm(SQLHDBC in_dbc, const char* in_road, const struct Case* in_case, const char* in_sql, int in_bind)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    SQLSMALLINT markers = -1;
    SQLLEN lengths[MAX_MARKERS];
    char row[512] = "";
    SQLSMALLINT type = 0;
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc) && in_bind)
    {
        /* Each "?" the application wrote is a marker, whatever the escapes around it. */
        SQLNumParams(stmt, &markers);
        CHECK((size_t)markers == MarkerCount(in_sql), "%s: SQLNumParams of [%s] gives %d", in_road, in_sql, markers);
        for (SQLSMALLINT i = 0; i < markers && i < MAX_MARKERS; ++i)
        {
            const struct Value* value = &in_case->m_values[i];
            const SQLULEN size = value->m_text ? strlen(value->m_text) : 1;
            lengths[i] = value->m_text ? (SQLLEN)size : SQL_NULL_DATA;
            SQLBindParameter(stmt, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, value->m_type, size,
                             value->m_digits, (SQLPOINTER)value->m_text, lengths[i] > 0 ? lengths[i] : 0, &lengths[i]);
        }
    }
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecute(stmt);
    /* No escape warns where no value loses anything: a TIMESTAMPADD is a timestamp(12), whose
     * values are read whole or report a loss of their own. */
    if (in_case->m_expected && SQL_SUCCEEDED(rc) && (SQL_SUCCESS != rc))
        FailStatement(stmt, "SQLExecute warned", in_sql);
    if (!in_case->m_expected)
        CHECK(!SQL_SUCCEEDED(rc), "%s: [%s] runs (%d), where it should fail", in_road, in_sql, rc);
    else if (!SQL_SUCCEEDED(rc))
        FailStatement(stmt, "SQLExecute", in_sql);
    else if (ReadRow(stmt, in_sql, row, sizeof(row), &type))
    {
        CHECK(RowMatches(row, in_case->m_expected), "%s: [%s] answers [%s], not [%s]", in_road, in_sql, row,
              in_case->m_expected);
        CHECK(!in_case->m_firstColumnType || (type == in_case->m_firstColumnType),
              "%s: [%s] answers a column of SQL type %d, not %d", in_road, in_sql, type, in_case->m_firstColumnType);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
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

    if (marker > 0)
        RunForm(in_dbc, in_road, in_case, sql, 1);
    RunForm(in_dbc, in_road, in_case, literalSql, 0);
}

int main(void)
{
    StartWatchdog(600);
    static const char* const ROADS[] = {";UID=odbc_escape_markers", ";UID=odbc_escape_markers;ForceNoPrepare=1"};
    for (size_t road = 0; road < sizeof(ROADS) / sizeof(ROADS[0]); ++road)
    {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!ConnectTestDsn(ROADS[road], &env, &dbc))
            return 1;
        if (0 == road)
            EveryClaimHasARow(dbc);
        for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i)
            if (!CASES[i].m_info || IsClaimed(CASES[i].m_info, CASES[i].m_bit))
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
