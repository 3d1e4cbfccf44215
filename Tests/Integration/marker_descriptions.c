/* A marker is described as a column of its type is: SQLDescribeParam of a marker compared with a
 * value of type t gives the type, ColumnSize and DecimalDigits that SQLDescribeCol gives for a
 * column of type t, but for a type without a length of its own (varchar, an array, varbinary): a
 * column's size is a default (MaxDefaultVarCharLength), a marker's 0, since it takes a value of any
 * length. So does a marker the server leaves unknown (every one of INSERT ... VALUES (?)): an
 * application that binds text as described (PHP's odbc and PDO_ODBC do) stores and finds it
 * whole, however long. Such a marker, and one without a description, has 12 decimal digits.
 * The IPD that SQLPrepare fills (SQL_ATTR_ENABLE_AUTO_IPD) gives the same description. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "odbc_check.h"
#include "odbc_connect.h"

/* Every kind of type the server types a marker with; time and timestamp up to the nine digits a
 * column reads (a marker of more is described with all of them, see datetime_parameters.c). */
static const struct
{
    const char* m_name;
    int m_hasNoLength;
} TYPES[] = {
    {"boolean", 0},
    {"tinyint", 0},
    {"smallint", 0},
    {"integer", 0},
    {"bigint", 0},
    {"real", 0},
    {"double", 0},
    {"decimal(10,3)", 0},
    {"decimal(38,0)", 0},
    {"varchar(7)", 0},
    {"varchar", 1},
    {"char(4)", 0},
    {"varbinary", 1},
    {"date", 0},
    {"time(0)", 0},
    {"time(3)", 0},
    {"timestamp(6)", 0},
    {"timestamp(9)", 0},
    {"timestamp(3) with time zone", 0},
    {"interval day to second", 0},
    {"interval year to month", 0},
    {"array(integer)", 1},
    {"uuid", 0},
};

struct Description
{
    SQLSMALLINT m_type;
    SQLULEN m_size;
    SQLSMALLINT m_digits;
};

/* Prepares in_sql with the IPD filled and describes its first marker into out_described. */
static int PrepareAndDescribe(SQLHSTMT in_stmt, const char* in_sql, struct Description* out_described)
{
    return SQL_SUCCEEDED(SQLSetStmtAttr(in_stmt, SQL_ATTR_ENABLE_AUTO_IPD, (SQLPOINTER)SQL_TRUE, 0)) &&
           SQL_SUCCEEDED(SQLPrepare(in_stmt, (SQLCHAR*)in_sql, SQL_NTS)) &&
           SQL_SUCCEEDED(SQLDescribeParam(in_stmt, 1, &out_described->m_type, &out_described->m_size,
                                          &out_described->m_digits, NULL));
}

/* The first record of the IPD SQLPrepare filled describes the marker as SQLDescribeParam did: its
 * type, and the digits in SQL_DESC_PRECISION for a time or timestamp, else in SQL_DESC_SCALE (as
 * SQLGetDescField and SQLGetDescRec read them). Without a description of its own (in_mayLack) the
 * IPD may hold no record: then it says nothing. */
static void IpdAgrees(SQLHSTMT in_stmt, const char* in_sql, const char* in_road, const struct Description* in_described,
                      int in_mayLack)
{
    SQLHDESC ipd = SQL_NULL_HDESC;
    SQLSMALLINT count = -1;
    if (!SQL_SUCCEEDED(SQLGetStmtAttr(in_stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL)) ||
        !SQL_SUCCEEDED(SQLGetDescField(ipd, 0, SQL_DESC_COUNT, &count, 0, NULL)))
    {
        FailWithStatementDiagnostic(in_stmt, in_sql);
        return;
    }
    if (count < 1)
    {
        CHECK(in_mayLack, "%s [%s]: the IPD holds %d records", in_road, in_sql, count);
        return;
    }
    const int isDatetime = SQL_TYPE_TIME == in_described->m_type || SQL_TYPE_TIMESTAMP == in_described->m_type;
    SQLSMALLINT type = 0;
    SQLSMALLINT digits = -1;
    SQLSMALLINT precision = -1;
    SQLSMALLINT scale = -1;
    if (!SQL_SUCCEEDED(SQLGetDescField(ipd, 1, SQL_DESC_CONCISE_TYPE, &type, 0, NULL)) ||
        !SQL_SUCCEEDED(SQLGetDescField(ipd, 1, isDatetime ? SQL_DESC_PRECISION : SQL_DESC_SCALE, &digits, 0, NULL)) ||
        !SQL_SUCCEEDED(SQLGetDescRec(ipd, 1, NULL, 0, NULL, NULL, NULL, NULL, &precision, &scale, NULL)))
    {
        CHECK(0, "%s [%s]: the IPD's first record cannot be read", in_road, in_sql);
        return;
    }
    const SQLSMALLINT fromRecord = isDatetime ? precision : scale;
    CHECK(in_described->m_type == type && in_described->m_digits == digits && in_described->m_digits == fromRecord,
          "%s [%s]: SQLDescribeParam gives type %d, digits %d; the IPD type %d, digits %d (SQLGetDescRec %d)", in_road,
          in_sql, in_described->m_type, in_described->m_digits, type, digits, fromRecord);
}

static void MarkerIsDescribedAsItsColumn(SQLHDBC in_dbc, const char* in_type, int in_hasNoLength)
{
    char column[256];
    char marker[256];
    /* The server types a marker by what it is compared with (a CAST leaves it unknown). */
    snprintf(column, sizeof(column), "SELECT x FROM (VALUES CAST(NULL AS %s)) AS v(x)", in_type);
    snprintf(marker, sizeof(marker), "SELECT 1 FROM (VALUES CAST(NULL AS %s)) AS v(x) WHERE x = ?", in_type);
    struct Description asColumn = {0, 0, -1};
    struct Description asMarker = {0, 0, -1};
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)column, SQL_NTS)) ||
        !SQL_SUCCEEDED(
            SQLDescribeCol(stmt, 1, NULL, 0, NULL, &asColumn.m_type, &asColumn.m_size, &asColumn.m_digits, NULL)))
        FailWithStatementDiagnostic(stmt, column);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    if (!PrepareAndDescribe(stmt, marker, &asMarker))
        FailWithStatementDiagnostic(stmt, marker);
    else
        IpdAgrees(stmt, marker, "prepared", &asMarker, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    CHECK(0 != asColumn.m_type, "%s: no column type", in_type);
    if (in_hasNoLength)
    {
        CHECK(0 != asColumn.m_size, "%s: a column of size 0", in_type);
        asColumn.m_size = 0;
    }
    CHECK(asColumn.m_type == asMarker.m_type && asColumn.m_size == asMarker.m_size &&
              asColumn.m_digits == asMarker.m_digits,
          "%s: a marker is described as type %d, size %lu, digits %d; a column as %d, %lu, %d", in_type,
          asMarker.m_type, (unsigned long)asMarker.m_size, asMarker.m_digits, asColumn.m_type,
          (unsigned long)asColumn.m_size, asColumn.m_digits);
}

static SQLRETURN Run(SQLHDBC in_dbc, const char* in_sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* in_sql, its one marker (expected of type in_type and size 0) bound as SQLDescribeParam describes it
 * with the in_length bytes of in_value as in_cType; the first column of its first row (if it has a
 * result) read whole into out_first. */
static int RunAsDescribed(SQLHDBC in_dbc, const char* in_sql, SQLSMALLINT in_type, SQLSMALLINT in_cType,
                          const char* in_value, SQLLEN in_length, char* out_first, size_t in_size)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    SQLSMALLINT type = 0;
    SQLULEN size = 1;
    SQLSMALLINT digits = -1;
    SQLLEN length = in_length;
    int ok = SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS)) &&
             SQL_SUCCEEDED(SQLDescribeParam(stmt, 1, &type, &size, &digits, NULL));
    CHECK(!ok || (in_type == type && 0 == size), "[%s]: its marker is described as type %d, size %lu", in_sql, type,
          (unsigned long)size);
    ok = ok &&
         SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, in_cType, type, size, digits, (SQLPOINTER)in_value,
                                        length, &length)) &&
         SQL_SUCCEEDED(SQLExecute(stmt));
    if (ok && out_first)
    {
        SQLLEN read = 0;
        ok = SQL_SUCCEEDED(SQLFetch(stmt)) &&
             SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, out_first, (SQLLEN)in_size, &read));
    }
    if (!ok)
        FailWithStatementDiagnostic(stmt, in_sql);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

static void LongValuesThroughDescribedMarkers(SQLHDBC in_dbc)
{
    enum
    {
        LENGTH = 70001
    };
    static char text[LENGTH + 1];
    static char read[LENGTH + 16];
    for (size_t i = 0; i < LENGTH; ++i)
        text[i] = (char)('a' + i % 26);
    /* A table of this process's own, beside other runs of the test. */
    char table[64], sql[256];
    snprintf(table, sizeof(table), "memory.default.odbc_long_text_%d", (int)getpid());
    snprintf(sql, sizeof(sql), "CREATE TABLE %s (v varchar)", table);
    CHECK(SQL_SUCCEEDED(Run(in_dbc, sql)), "no table %s", table);
    /* An unknown marker, then one of type varchar. */
    snprintf(sql, sizeof(sql), "INSERT INTO %s VALUES (?)", table);
    RunAsDescribed(in_dbc, sql, SQL_WVARCHAR, SQL_C_CHAR, text, LENGTH, NULL, 0);
    snprintf(sql, sizeof(sql), "SELECT v FROM %s WHERE v = ?", table);
    if (RunAsDescribed(in_dbc, sql, SQL_WVARCHAR, SQL_C_CHAR, text, LENGTH, read, sizeof(read)))
        CHECK(0 == strcmp(read, text), "the text read back is %zu characters, not the %d stored", strlen(read), LENGTH);
    snprintf(sql, sizeof(sql), "DROP TABLE IF EXISTS %s", table);
    Run(in_dbc, sql);
    /* Bytes as long through a marker of type varbinary. */
    if (RunAsDescribed(in_dbc, "SELECT count(*) FROM (VALUES X'00') AS v(b) WHERE b <> ?", SQL_VARBINARY, SQL_C_BINARY,
                       text, LENGTH, read, sizeof(read)))
        CHECK(0 == strcmp(read, "1"), "the comparison with %d bytes counts %s rows, not 1", LENGTH, read);
}

/* A marker whose type the driver does not know (one the server leaves unknown, every one without a
 * description, as with ForceNoPrepare) is text of any length with the finest fraction the server
 * takes: clients that cut a value's fraction to the digits described (pyodbc's fast_executemany)
 * lose none. */
static void UnknownMarkersTakeEveryFractionDigit(SQLHDBC in_dbc, const char* in_sql, const char* in_road)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    struct Description described = {0, 1, -1};
    if (!PrepareAndDescribe(stmt, in_sql, &described))
        FailWithStatementDiagnostic(stmt, in_sql);
    else
    {
        CHECK((SQL_WVARCHAR == described.m_type || SQL_VARCHAR == described.m_type) && 0 == described.m_size &&
                  12 == described.m_digits,
              "%s [%s]: its marker is described as type %d, size %lu, digits %d", in_road, in_sql, described.m_type,
              (unsigned long)described.m_size, described.m_digits);
        IpdAgrees(stmt, in_sql, in_road, &described, 0 != strcmp(in_road, "prepared"));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(void)
{
    StartWatchdog(300);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(";UID=odbc_marker_descriptions", &env, &dbc))
        return 1;
    for (size_t i = 0; i < sizeof(TYPES) / sizeof(TYPES[0]); ++i)
        MarkerIsDescribedAsItsColumn(dbc, TYPES[i].m_name, TYPES[i].m_hasNoLength);
    LongValuesThroughDescribedMarkers(dbc);
    UnknownMarkersTakeEveryFractionDigit(dbc, "SELECT CAST(? AS double)", "prepared");
    UnknownMarkersTakeEveryFractionDigit(dbc, "SELECT CAST(? AS timestamp(6))", "prepared");
    DisconnectTestDsn(env, dbc);
    if (!ConnectTestDsn(";UID=odbc_marker_descriptions;ForceNoPrepare=1", &env, &dbc))
        return 1;
    UnknownMarkersTakeEveryFractionDigit(dbc, "SELECT CAST(? AS timestamp(6))", "unprepared");
    UnknownMarkersTakeEveryFractionDigit(dbc, "SELECT ? = 1", "unprepared");
    DisconnectTestDsn(env, dbc);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("marker descriptions: all checks passed\n");
    return 0;
}
