/* The driver through unixODBC, as a C application reads a result.
 *   odbc_client CONNSTR MODE SQL [REPEAT]   MODE: native | char | getdata
 *   odbc_client CONNSTR connect N           N times connect and disconnect (W4)
 * native: bound row arrays of 1,000 rows, each column in its native C type (from SQLDescribeCol);
 * char: the same arrays with every column as SQL_C_CHAR; getdata: SQLFetch and SQLGetData per cell
 * into a native C value (text into one 64 KB buffer). Prints the rows read and a checksum. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* BENCH_PROGRAM has to be defined before the include, because fail in odbc_check.h prints it as
   the program name. */
#define BENCH_PROGRAM "odbc_client"
#include "odbc_check.h"

/* This is the row-array size of the bound modes: each SQLFetch fills up to 1,000 elements of every
   column's buffer. */
#define ROWS 1000
/* Byte size of each SQL_C_CHAR element, terminator included. Under ODBC rules, longer text is
   truncated, and the call still succeeds with info. */
#define CHAR_WIDTH 200

/* One entry per result column. ctype and width come from SQLDescribeCol. In the bound modes, data
   holds width * ROWS bytes and ind holds ROWS lengths or SQL_NULL_DATA. */
struct column
{
    SQLSMALLINT ctype;
    SQLLEN width;
    char* data;
    SQLLEN* ind;
};

/* The C type an application reading natively asks for, and its element size. */
static SQLSMALLINT native_type(SQLSMALLINT sqltype, SQLLEN* width)
{
    switch (sqltype)
    {
        case SQL_BIGINT:
            *width = 8;
            return SQL_C_SBIGINT;
        case SQL_INTEGER:
            *width = 4;
            return SQL_C_SLONG;
        case SQL_SMALLINT:
            *width = 2;
            return SQL_C_SSHORT;
        case SQL_TINYINT:
            *width = 1;
            return SQL_C_STINYINT;
        case SQL_DOUBLE:
        case SQL_FLOAT:
            *width = 8;
            return SQL_C_DOUBLE;
        case SQL_REAL:
            *width = 4;
            return SQL_C_FLOAT;
        case SQL_BIT:
            *width = 1;
            return SQL_C_BIT;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            *width = sizeof(SQL_NUMERIC_STRUCT);
            return SQL_C_NUMERIC;
        case SQL_TYPE_DATE:
            *width = sizeof(SQL_DATE_STRUCT);
            return SQL_C_TYPE_DATE;
        case SQL_TYPE_TIMESTAMP:
            *width = sizeof(SQL_TIMESTAMP_STRUCT);
            return SQL_C_TYPE_TIMESTAMP;
        /* Every SQL type not listed above, such as VARCHAR or a time, is read as text into
           CHAR_WIDTH bytes. */
        default:
            *width = CHAR_WIDTH;
            return SQL_C_CHAR;
    }
}

static unsigned long long run(SQLHDBC dbc, const char* mode, const char* sql, unsigned long long* sum)
{
    SQLHSTMT st;
    CHECK(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    CHECK(SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, st, "SQLExecDirect");
    SQLSMALLINT ncols;
    CHECK(SQLNumResultCols(st, &ncols), SQL_HANDLE_STMT, st, "SQLNumResultCols");
    struct column* cols = calloc(ncols, sizeof *cols);
    int getdata = 0 == strcmp(mode, "getdata");
    for (SQLSMALLINT c = 0; c < ncols; ++c)
    {
        SQLCHAR name[256];
        SQLSMALLINT nlen, type, digits, nullable;
        SQLULEN size;
        CHECK(SQLDescribeCol(st, c + 1, name, sizeof name, &nlen, &type, &size, &digits, &nullable), SQL_HANDLE_STMT,
              st, "SQLDescribeCol");
        /* native_type runs in every mode so that width is always set. Char mode then replaces both
           the type and the width. */
        cols[c].ctype = native_type(type, &cols[c].width);
        if (0 == strcmp(mode, "char"))
        {
            cols[c].ctype = SQL_C_CHAR;
            cols[c].width = CHAR_WIDTH;
        }
    }
    unsigned long long rows = 0;
    if (getdata)
    {
        /* One 64 KB buffer is reused for every cell. A fixed-width type passes its element width
           as the buffer length, and text passes the whole buffer. */
        char* buf = malloc(65536);
        SQLLEN ind;
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(st)))
        {
            for (SQLSMALLINT c = 0; c < ncols; ++c)
            {
                SQLLEN cap = cols[c].ctype == SQL_C_CHAR ? 65536 : cols[c].width;
                /* The checksum adds the value's first byte and the indicator. That way both
                   content and length are read, and a NULL adds SQL_NULL_DATA converted to
                   unsigned. */
                CHECK(SQLGetData(st, c + 1, cols[c].ctype, buf, cap, &ind), SQL_HANDLE_STMT, st, "SQLGetData");
                *sum += (unsigned char)buf[0] + (unsigned long long)ind;
            }
            ++rows;
        }
        /* The fetch loop should end on SQL_NO_DATA after the last row; any other failing return
           ends the program. */
        if (rc != SQL_NO_DATA)
            fail(SQL_HANDLE_STMT, st, "SQLFetch");
        free(buf);
    }
    else
    {
        SQLULEN fetched = 0;
        /* Both attributes are set before the first fetch. Each SQLFetch then returns up to ROWS
           rows and stores the count in fetched: 2,500 rows take fetches of 1,000, 1,000 and 500. */
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)ROWS, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        for (SQLSMALLINT c = 0; c < ncols; ++c)
        {
            /* Each column gets a contiguous array of ROWS elements of its width, which is the
               column-wise binding layout that SQLBindCol expects. */
            cols[c].data = malloc(cols[c].width * ROWS);
            cols[c].ind = malloc(sizeof(SQLLEN) * ROWS);
            CHECK(SQLBindCol(st, c + 1, cols[c].ctype, cols[c].data, cols[c].width, cols[c].ind), SQL_HANDLE_STMT, st,
                  "SQLBindCol");
        }
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(st)))
        {
            /* Every row counts toward the total, but only row 0 of each block feeds the checksum. */
            rows += fetched;
            for (SQLSMALLINT c = 0; c < ncols; ++c)
                *sum += (unsigned char)cols[c].data[0] + (unsigned long long)cols[c].ind[0];
        }
        if (rc != SQL_NO_DATA)
            fail(SQL_HANDLE_STMT, st, "SQLFetch");
        for (SQLSMALLINT c = 0; c < ncols; ++c)
        {
            free(cols[c].data);
            free(cols[c].ind);
        }
    }
    free(cols);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
}

int main(int argc, char** argv)
{
    if (argc < 4)
        return fprintf(stderr, "usage: odbc_client CONNSTR native|char|getdata SQL [REPEAT] | CONNSTR connect N\n"), 2;
    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    unsigned long long rows = 0, sum = 0;
    int connectOnly = 0 == strcmp(argv[2], "connect");
    /* In connect mode argv[3] is the count N. Otherwise argv[3] is the SQL and argv[4] the
       optional repeat count, defaulting to 1. */
    int repeat = connectOnly ? atoi(argv[3]) : argc > 4 ? atoi(argv[4]) : 1;
    SQLHDBC dbc = SQL_NULL_HANDLE;
    for (int i = 0; i < repeat; ++i)
    {
        /* Query mode connects on the first pass only and reuses that connection for every repeat.
           Connect mode connects and disconnects on each pass, so only connection setup is
           measured. */
        if (connectOnly || i == 0)
        {
            SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
            CHECK(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
        }
        if (!connectOnly)
            rows += run(dbc, argv[2], argv[3], &sum);
        /* The disconnect follows the last run, so every statement handle has already been freed
           inside run. */
        if (connectOnly || i + 1 == repeat)
        {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("rows %llu checksum %llu\n", rows, sum);
    return 0;
}
