/* What a held result costs: one SELECT over a parameter array of N sets gives N one-row results,
 * all held by the statement until SQLMoreResults walks them.
 *   held_results CONNSTR N
 * Measures the process's resident memory before and after the execution (after one execution of
 * the same statement over one set, so that what the first execution sets up once is not counted),
 * then reads every result to check it. Prints "results N rss_before B rss_after A per_result P"
 * (bytes). */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define BENCH_PROGRAM "held_results"
#include "odbc_check.h"

static long long resident(void)
{
    long long pages = 0, size = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f || 2 != fscanf(f, "%lld %lld", &size, &pages))
        exit(1);
    fclose(f);
    return pages * sysconf(_SC_PAGESIZE);
}

/* Executes the statement over the first in_sets values, the RSS taken right before and after, then
 * reads every result: its one row must hold the set's value. */
static void run(SQLHSTMT st, SQLINTEGER* values, SQLLEN* ind, SQLULEN in_sets, long long* out_before,
                long long* out_after)
{
    CHECK(SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)in_sets, 0), SQL_HANDLE_STMT, st, "PARAMSET_SIZE");
    CHECK(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, ind), SQL_HANDLE_STMT, st,
          "SQLBindParameter");
    *out_before = resident();
    CHECK(SQLExecDirect(st, (SQLCHAR*)"SELECT ?", SQL_NTS), SQL_HANDLE_STMT, st, "SQLExecDirect");
    *out_after = resident();
    SQLULEN results = 0;
    SQLRETURN rc;
    do
    {
        SQLINTEGER value = -1;
        SQLLEN length = 0;
        CHECK(SQLFetch(st), SQL_HANDLE_STMT, st, "SQLFetch");
        CHECK(SQLGetData(st, 1, SQL_C_SLONG, &value, 0, &length), SQL_HANDLE_STMT, st, "SQLGetData");
        if (value != values[results])
        {
            fprintf(stderr, "held_results: result %llu holds %d\n", (unsigned long long)results, (int)value);
            exit(1);
        }
        ++results;
    } while (SQL_SUCCEEDED(rc = SQLMoreResults(st)));
    if (rc != SQL_NO_DATA)
        fail(SQL_HANDLE_STMT, st, "SQLMoreResults");
    if (results != in_sets)
    {
        fprintf(stderr, "held_results: %llu results of %llu sets\n", (unsigned long long)results,
                (unsigned long long)in_sets);
        exit(1);
    }
    SQLFreeStmt(st, SQL_CLOSE);
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return fprintf(stderr, "usage: held_results CONNSTR N\n"), 2;
    const SQLULEN sets = strtoull(argv[2], NULL, 10);
    SQLINTEGER* values = malloc(sets * sizeof *values);
    SQLLEN* ind = malloc(sets * sizeof *ind);
    for (SQLULEN i = 0; i < sets; ++i)
    {
        values[i] = (SQLINTEGER)(i * 7 + 1);
        ind[i] = 0;
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    CHECK(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT), SQL_HANDLE_DBC,
          dbc, "SQLDriverConnect");
    CHECK(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    long long before, after;
    run(st, values, ind, 1, &before, &after);
    run(st, values, ind, sets, &before, &after);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("results %llu rss_before %lld rss_after %lld per_result %lld\n", (unsigned long long)sets, before, after,
           (after - before) / (long long)sets);
    free(values);
    free(ind);
    return 0;
}
