/* The cost of one call on the per-cell road: SQLFetch of one row, SQLGetData of a fixed-width cell
 * (BIGINT into SQL_C_SBIGINT) and of a text cell (VARCHAR into SQL_C_CHAR, and into SQL_C_WCHAR as
 * pyodbc reads it), each timed alone.
 *   percall LIBRARY CONNSTR ROWS
 * LIBRARY is the driver manager (libodbc.so.2) or the driver itself, whose exports are then called
 * directly. Prints the median nanoseconds of each call over ROWS calls, less the median cost of
 * reading the clock, which is printed too. */
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
static SQLRETURN (*SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
static SQLRETURN (*DriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                  SQLUSMALLINT);
static SQLRETURN (*ExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
static SQLRETURN (*Fetch)(SQLHSTMT);
static SQLRETURN (*GetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
static SQLRETURN (*GetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                               SQLSMALLINT*);

static void* Resolve(void* in_library, const char* in_name)
{
    void* symbol = dlsym(in_library, in_name);
    if (!symbol)
    {
        fprintf(stderr, "percall: %s is missing\n", in_name);
        exit(1);
    }
    return symbol;
}

static void Check(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_what)
{
    if (SQL_SUCCEEDED(in_rc))
        return;
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (in_handle)
        GetDiagRec(in_type, in_handle, 1, state, &native, text, sizeof(text), &length);
    fprintf(stderr, "percall: %s failed (%d): %s %s\n", in_what, in_rc, state, text);
    exit(1);
}

static long long Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static int Compare(const void* in_a, const void* in_b)
{
    const int a = *(const int*)in_a;
    const int b = *(const int*)in_b;
    return (a > b) - (a < b);
}

static int Median(int* io_values, long in_count)
{
    qsort(io_values, (size_t)in_count, sizeof(int), Compare);
    return io_values[in_count / 2];
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: percall LIBRARY CONNSTR ROWS\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        fprintf(stderr, "percall: %s\n", dlerror());
        return 1;
    }
    AllocHandle = Resolve(library, "SQLAllocHandle");
    SetEnvAttr = Resolve(library, "SQLSetEnvAttr");
    DriverConnect = Resolve(library, "SQLDriverConnect");
    ExecDirect = Resolve(library, "SQLExecDirect");
    Fetch = Resolve(library, "SQLFetch");
    GetData = Resolve(library, "SQLGetData");
    GetDiagRec = Resolve(library, "SQLGetDiagRec");
    const long rows = atol(argv[3]);

    SQLHENV env = NULL;
    SQLHDBC dbc = NULL;
    SQLHSTMT stmt = NULL;
    Check(AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), 0, NULL, "environment");
    SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    Check(AllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "connection");
    Check(DriverConnect(dbc, NULL, (SQLCHAR*)argv[2], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT), SQL_HANDLE_DBC, dbc,
          "connect");
    Check(AllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "statement");
    char sql[256];
    snprintf(sql, sizeof(sql), "SELECT orderkey, comment, comment FROM tpch.sf1.lineitem LIMIT %ld", rows);
    Check(ExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, stmt, "execute");

    int* fetch = malloc(sizeof(int) * (size_t)rows);
    int* fixed = malloc(sizeof(int) * (size_t)rows);
    int* text = malloc(sizeof(int) * (size_t)rows);
    int* wide = malloc(sizeof(int) * (size_t)rows);
    int* clock = malloc(sizeof(int) * (size_t)rows);
    long count = 0;
    long long checksum = 0;
    char buffer[256];
    SQLWCHAR wideBuffer[256];
    for (; count < rows; ++count)
    {
        long long start = Now();
        const SQLRETURN rc = Fetch(stmt);
        long long end = Now();
        if (SQL_NO_DATA == rc)
            break;
        Check(rc, SQL_HANDLE_STMT, stmt, "fetch");
        fetch[count] = (int)(end - start);

        SQLBIGINT key = 0;
        SQLLEN length = 0;
        start = Now();
        Check(GetData(stmt, 1, SQL_C_SBIGINT, &key, 0, &length), SQL_HANDLE_STMT, stmt, "fixed-width cell");
        end = Now();
        fixed[count] = (int)(end - start);

        start = Now();
        Check(GetData(stmt, 2, SQL_C_CHAR, buffer, sizeof(buffer), &length), SQL_HANDLE_STMT, stmt, "text cell");
        end = Now();
        text[count] = (int)(end - start);

        SQLLEN wideLength = 0;
        start = Now();
        Check(GetData(stmt, 3, SQL_C_WCHAR, wideBuffer, sizeof(wideBuffer), &wideLength), SQL_HANDLE_STMT, stmt,
              "wide text cell");
        end = Now();
        wide[count] = (int)(end - start);

        start = Now();
        end = Now();
        clock[count] = (int)(end - start);
        checksum += key + length;
    }
    if (count == 0)
    {
        fprintf(stderr, "percall: no rows\n");
        return 1;
    }
    const int overhead = Median(clock, count);
    printf("calls %ld clock %d fetch %d getdata_fixed %d getdata_text %d getdata_wtext %d checksum %lld\n", count,
           overhead, Median(fetch, count) - overhead, Median(fixed, count) - overhead, Median(text, count) - overhead,
           Median(wide, count) - overhead, checksum);
    return 0;
}
