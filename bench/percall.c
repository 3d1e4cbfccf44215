/* The cost of one call on the per-cell road: SQLFetch of one row, SQLGetData of a fixed-width cell
 * (BIGINT into SQL_C_SBIGINT) and of a text cell (VARCHAR into SQL_C_CHAR, and into SQL_C_WCHAR as
 * pyodbc reads it), each timed alone.
 *   percall LIBRARY CONNSTR ROWS [THREADS]
 * LIBRARY is the driver manager (libodbc.so.2) or the driver itself, whose exports are then called
 * directly. Prints the median nanoseconds of each call over ROWS calls, less the median cost of
 * reading the clock, which is printed too. With THREADS (default 1), as many threads do the same
 * at once, each on a connection of its own, and the medians are those of all their calls: what
 * calls on unrelated handles cost one another. */
#include <dlfcn.h>
#include <pthread.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* These entry points are filled by Resolve from whichever library dlopen loaded. The same code
   then calls either the driver manager or the driver directly. */
static SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
static SQLRETURN (*SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
static SQLRETURN (*DriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                  SQLUSMALLINT);
static SQLRETURN (*ExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
static SQLRETURN (*Fetch)(SQLHSTMT);
static SQLRETURN (*GetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
static SQLRETURN (*GetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                               SQLSMALLINT*);

/* Looks up an export by name. A missing one ends the program with status 1, so callers never see
   NULL. */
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

/* With a null handle, as in the environment allocation, no diagnostics are read and only the
   return code is printed. */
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

/* Combines the monotonic clock into one nanosecond count: 2 s and 5 ns give 2,000,000,005. */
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
    /* Yields -1, 0 or 1 by comparison rather than subtraction, so large samples cannot overflow
       the result. */
    return (a > b) - (a < b);
}

/* Sorts in place and takes the upper middle element: for 10, 20, 30, 40 index 2 gives 30. */
static int Median(int* io_values, long in_count)
{
    qsort(io_values, (size_t)in_count, sizeof(int), Compare);
    return io_values[in_count / 2];
}

/* What is timed: the calls, and the clock alone. */
enum
{
    FETCH,
    FIXED,
    TEXT,
    WIDE,
    CLOCK,
    /* KINDS counts the kinds above it and sizes m_samples; any new kind belongs before it. */
    KINDS
};

/* Per-thread record. main fills in the connection string and row count; Measure writes the rows
   read, the checksum and the samples, which main reads after joining. */
struct Measurement
{
    const char* m_connection;
    long m_rows;
    long m_count;
    long long m_checksum;
    /* One array per kind, each holding m_rows ints allocated by Measure, of which the first
       m_count are filled. */
    int* m_samples[KINDS];
};

/* Allocated in main before any thread starts; each thread allocates its own connection from it. */
static SQLHENV s_env = NULL;
/* Initialised with the thread count, so no worker starts timing until all of them have executed
   their query. */
static pthread_barrier_t s_start;

static void* Measure(void* io_measurement)
{
    struct Measurement* m = io_measurement;
    const long rows = m->m_rows;
    SQLHDBC dbc = NULL;
    SQLHSTMT stmt = NULL;
    Check(AllocHandle(SQL_HANDLE_DBC, s_env, &dbc), SQL_HANDLE_ENV, s_env, "connection");
    Check(DriverConnect(dbc, NULL, (SQLCHAR*)m->m_connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "connect");
    Check(AllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "statement");
    char sql[256];
    /* comment is selected twice so the narrow and the wide read each get a column not yet read in
       this row. */
    snprintf(sql, sizeof(sql), "SELECT orderkey, comment, comment FROM tpch.sf1.lineitem LIMIT %ld", rows);
    Check(ExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, stmt, "execute");

    /* Sample arrays are allocated before the barrier so that malloc falls outside every timed
       call. */
    for (int kind = 0; kind < KINDS; ++kind)
        m->m_samples[kind] = malloc(sizeof(int) * (size_t)rows);
    int* fetch = m->m_samples[FETCH];
    int* fixed = m->m_samples[FIXED];
    int* text = m->m_samples[TEXT];
    int* wide = m->m_samples[WIDE];
    int* clock = m->m_samples[CLOCK];
    long count = 0;
    long long checksum = 0;
    char buffer[256];
    SQLWCHAR wideBuffer[256];
    /* The threads' calls overlap from their first row. */
    pthread_barrier_wait(&s_start);
    for (; count < rows; ++count)
    {
        long long start = Now();
        const SQLRETURN rc = Fetch(stmt);
        long long end = Now();
        /* A result shorter than ROWS stops here, leaving count at the number of rows actually
           read. */
        if (SQL_NO_DATA == rc)
            break;
        Check(rc, SQL_HANDLE_STMT, stmt, "fetch");
        fetch[count] = (int)(end - start);

        SQLBIGINT key = 0;
        SQLLEN length = 0;
        start = Now();
        /* For a fixed-width C type the buffer length is ignored, so 0 is passed. */
        Check(GetData(stmt, 1, SQL_C_SBIGINT, &key, 0, &length), SQL_HANDLE_STMT, stmt, "fixed-width cell");
        end = Now();
        fixed[count] = (int)(end - start);

        start = Now();
        /* Text longer than 255 bytes is truncated, which returns SQL_SUCCESS_WITH_INFO and so
           passes Check; length receives the full length. */
        Check(GetData(stmt, 2, SQL_C_CHAR, buffer, sizeof(buffer), &length), SQL_HANDLE_STMT, stmt, "text cell");
        end = Now();
        text[count] = (int)(end - start);

        SQLLEN wideLength = 0;
        start = Now();
        /* The buffer length is in bytes: 256 SQLWCHAR units. */
        Check(GetData(stmt, 3, SQL_C_WCHAR, wideBuffer, sizeof(wideBuffer), &wideLength), SQL_HANDLE_STMT, stmt,
              "wide text cell");
        end = Now();
        wide[count] = (int)(end - start);

        /* Two back-to-back clock reads give the clock's own cost, which main subtracts from every
           median. */
        start = Now();
        end = Now();
        clock[count] = (int)(end - start);
        /* The key and the text length feed the checksum, so each read's result is used in the
           output. */
        checksum += key + length;
    }
    m->m_count = count;
    m->m_checksum = checksum;
    return NULL;
}

/* The samples of every thread in one array. */
static int PooledMedian(const struct Measurement* in_measurements, int in_threads, int in_kind, long in_count)
{
    /* in_count is the sum of every thread's m_count, which sizes the array exactly for the copies
       below. */
    int* all = malloc(sizeof(int) * (size_t)in_count);
    long used = 0;
    for (int i = 0; i < in_threads; ++i)
    {
        memcpy(all + used, in_measurements[i].m_samples[in_kind], sizeof(int) * (size_t)in_measurements[i].m_count);
        used += in_measurements[i].m_count;
    }
    /* Taken over the pooled samples, so each thread weighs in by the number of calls it made. */
    const int median = Median(all, in_count);
    free(all);
    return median;
}

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        fprintf(stderr, "usage: percall LIBRARY CONNSTR ROWS [THREADS]\n");
        return 2;
    }
    /* RTLD_NOW resolves every symbol at load, so a library with unresolved dependencies fails here
       rather than mid-run. */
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
    const int threads = argc == 5 ? atoi(argv[4]) : 1;
    /* The 256 cap matches the fixed measurements and workers arrays below. */
    if (rows < 1 || threads < 1 || threads > 256)
    {
        fprintf(stderr, "percall: ROWS from 1, THREADS from 1 to 256\n");
        return 2;
    }

    Check(AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s_env), 0, NULL, "environment");
    SetEnvAttr(s_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    struct Measurement measurements[256];
    pthread_t workers[256];
    pthread_barrier_init(&s_start, NULL, (unsigned)threads);
    for (int i = 0; i < threads; ++i)
    {
        /* The compound literal zeroes the count, checksum and sample pointers for each thread. */
        measurements[i] = (struct Measurement){.m_connection = argv[2], .m_rows = rows};
        pthread_create(&workers[i], NULL, Measure, &measurements[i]);
    }
    long count = 0;
    long long checksum = 0;
    for (int i = 0; i < threads; ++i)
    {
        pthread_join(workers[i], NULL);
        count += measurements[i].m_count;
        checksum += measurements[i].m_checksum;
    }
    if (count == 0)
    {
        fprintf(stderr, "percall: no rows\n");
        return 1;
    }
    int medians[KINDS];
    for (int kind = 0; kind < KINDS; ++kind)
        medians[kind] = PooledMedian(measurements, threads, kind, count);
    /* Each printed call cost is its median minus the clock's median. */
    const int overhead = medians[CLOCK];
    printf("calls %ld clock %d fetch %d getdata_fixed %d getdata_text %d getdata_wtext %d checksum %lld\n", count,
           overhead, medians[FETCH] - overhead, medians[FIXED] - overhead, medians[TEXT] - overhead,
           medians[WIDE] - overhead, checksum);
    return 0;
}
