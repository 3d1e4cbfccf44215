/* A marker is described as a column of its type is: SQLDescribeParam of a marker compared with a
 * value of type t gives the type, ColumnSize and DecimalDigits that SQLDescribeCol gives for a
 * column of type t. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"

/* Every kind of type the server types a marker with; time and timestamp up to the nine digits a
 * column reads (a marker of more is described with all of them, see datetime_parameters.c). */
static const char* const TYPES[] = {
    "boolean",
    "tinyint",
    "smallint",
    "integer",
    "bigint",
    "real",
    "double",
    "decimal(10,3)",
    "decimal(38,0)",
    "varchar(7)",
    "varchar",
    "char(4)",
    "varbinary",
    "date",
    "time(0)",
    "time(3)",
    "timestamp(6)",
    "timestamp(9)",
    "timestamp(3) with time zone",
    "interval day to second",
    "interval year to month",
    "array(integer)",
    "uuid",
};

struct Description
{
    SQLSMALLINT m_type;
    SQLULEN m_size;
    SQLSMALLINT m_digits;
};

static void MarkerIsDescribedAsItsColumn(SQLHDBC in_dbc, const char* in_type)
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
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)marker, SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLDescribeParam(stmt, 1, &asMarker.m_type, &asMarker.m_size, &asMarker.m_digits, NULL)))
        FailWithStatementDiagnostic(stmt, marker);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    CHECK(0 != asColumn.m_type, "%s: no column type", in_type);
    CHECK(asColumn.m_type == asMarker.m_type && asColumn.m_size == asMarker.m_size &&
              asColumn.m_digits == asMarker.m_digits,
          "%s: a marker is described as type %d, size %lu, digits %d; a column as %d, %lu, %d", in_type,
          asMarker.m_type, (unsigned long)asMarker.m_size, asMarker.m_digits, asColumn.m_type,
          (unsigned long)asColumn.m_size, asColumn.m_digits);
}

int main(void)
{
    StartWatchdog(300);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(";UID=odbc_marker_descriptions", &env, &dbc))
        return 1;
    for (size_t i = 0; i < sizeof(TYPES) / sizeof(TYPES[0]); ++i)
        MarkerIsDescribedAsItsColumn(dbc, TYPES[i]);
    DisconnectTestDsn(env, dbc);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("marker descriptions: all checks passed\n");
    return 0;
}
