/* One connection runs query after query, on fresh statements and on one statement used again: the
 * process's heap stays flat. The bytes in use (every malloc arena) are measured after a warm-up and
 * again after the soak; their growth per query must stay far below one leaked block per request. */
#include <malloc.h>

#include "odbc_check.h"
#include "odbc_connect.h"

enum
{
    WARM_UP = 200,
    SOAK = 400,
    /* A generous bound: what settles in the heap (caches, the allocator's own lists) stays far
     * below it, while one block of about 64 bytes leaked per request, with a query making
     * several requests, goes well beyond. */
    BOUND_PER_QUERY = 150
};

static size_t HeapInUse(void)
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks;
}

static void RunQueries(SQLHDBC in_dbc, SQLHSTMT in_reused, int in_count)
{
    for (int i = 0; i < in_count; ++i)
    {
        SQLHSTMT statement = in_reused;
        if (0 == i % 2)
            SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &statement);
        SQLRETURN rc = SQLExecDirect(statement, (SQLCHAR*)"SELECT 1", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "query %d: SQLExecDirect %d", i, (int)rc);
        while (SQL_SUCCEEDED(rc = SQLFetch(statement)))
        {}
        CHECK(SQL_NO_DATA == rc, "query %d: SQLFetch %d", i, (int)rc);
        SQLFreeStmt(statement, SQL_CLOSE);
        if (statement != in_reused)
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }
}

int main(void)
{
    /* Started before the warm-up: its thread's few allocations are not counted as growth. */
    StartWatchdog(300);
    SQLHENV env;
    SQLHDBC dbc;
    if (!ConnectTestDsn(NULL, &env, &dbc))
        return 1;
    SQLHSTMT reused;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &reused);
    RunQueries(dbc, reused, WARM_UP);
    const size_t before = HeapInUse();
    RunQueries(dbc, reused, SOAK);
    const size_t after = HeapInUse();
    const long growth = (long)after - (long)before;
    printf("heap in use: %zu bytes after the warm-up, %zu after %d more queries (%.1f bytes per query)\n", before,
           after, SOAK, (double)growth / SOAK);
    CHECK(growth < (long)SOAK * BOUND_PER_QUERY, "the heap grew by %ld bytes over %d queries", growth, SOAK);
    SQLFreeHandle(SQL_HANDLE_STMT, reused);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (0 == failures)
        printf("OK\n");
    return 0 == failures ? 0 : 1;
}
