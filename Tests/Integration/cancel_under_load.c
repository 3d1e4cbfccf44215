/* Cancels under load, through the driver manager against the test server: sixteen connections each
 * run queries of a hundred million rows, fetch them with bound columns, and another thread cancels
 * each query while it is being fetched. Every cancelled query must end on the server (its state in
 * system.runtime.queries becomes FAILED within a generous bound, polled), although the statements
 * stay open: a cancel that lands in a fetch returning rows at hand, or between two fetches, must end
 * the query too. A watchdog fails a test that hangs. */
#include <pthread.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include "odbc_check.h"
#include "odbc_connect.h"

enum
{
    CONNECTIONS = 16,
    ROUNDS = 10,
    QUERIES = CONNECTIONS * ROUNDS,
    ROWSET = 1000,
    BOUND_SECONDS = 60,
    WATCHDOG_SECONDS = 300
};

struct Query
{
    char m_tag[32];
    char m_state[6];
    SQLHSTMT m_statement;
};

static struct Query g_queries[QUERIES];
static SQLHENV g_env;
static SQLHDBC g_connections[CONNECTIONS];

static void* Load(void* in_number)
{
    const int number = (int)(intptr_t)in_number;
    unsigned seed = (unsigned)number * 7919u + (unsigned)time(NULL);
    for (int round = 0; round < ROUNDS; ++round)
    {
        struct Query* query = &g_queries[number * ROUNDS + round];
        snprintf(query->m_tag, sizeof(query->m_tag), "cul%d_%d_%d_%ld", number, round, (int)getpid(), (long)time(NULL));
        char sql[256];
        snprintf(sql, sizeof(sql),
                 "SELECT a.x, b.y FROM UNNEST(sequence(1, 10000)) a(x) CROSS JOIN UNNEST(sequence(1, 10000)) b(y) "
                 "/* %s */",
                 query->m_tag);
        SQLAllocHandle(SQL_HANDLE_STMT, g_connections[number], &query->m_statement);
        SQLHSTMT statement = query->m_statement;
        SQLRETURN rc = SQLExecDirect(statement, (SQLCHAR*)sql, SQL_NTS);
        if (!SQL_SUCCEEDED(rc))
            FailWithStatementDiagnostic(statement, query->m_tag);
        /* Rowsets of bound columns, as bulk readers fetch: a fetch spends its time in the driver. */
        static _Thread_local SQLBIGINT x[ROWSET], y[ROWSET];
        static _Thread_local SQLLEN xLength[ROWSET], yLength[ROWSET];
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)ROWSET, 0);
        SQLBindCol(statement, 1, SQL_C_SBIGINT, x, 0, xLength);
        SQLBindCol(statement, 2, SQL_C_SBIGINT, y, 0, yLength);

        /* Cancels come a while apart, never at once (a second would end by itself the fetch it
         * finds). */
        struct Canceller canceller;
        StartCanceller(&canceller, statement, 50 + rand_r(&seed) % 350, 2000);
        while (SQL_SUCCEEDED(rc))
            rc = SQLFetch(statement);
        StopCanceller(&canceller);
        FirstState(statement, query->m_state);
        CHECK(SQL_NO_DATA != rc, "%s: the rows ended despite the cancel", query->m_tag);
        /* unixODBC takes a cancel that came between two fetches for a close of the cursor and
         * refuses the next fetch (HY010): that cancel must end the query too. Every statement
         * stays open. */
    }
    return NULL;
}

/* How many tagged queries the server does not show as FAILED yet; their tags and states printed
 * with in_verbose. */
static int CountNotEnded(SQLHDBC in_monitor, int in_verbose)
{
    SQLHSTMT statement;
    SQLAllocHandle(SQL_HANDLE_STMT, in_monitor, &statement);
    /* The pattern is built so that this query's own text holds no tag. */
    SQLExecDirect(statement,
                  (SQLCHAR*)"SELECT query, state FROM system.runtime.queries WHERE strpos(query, '/* c' || 'ul') > 0",
                  SQL_NTS);
    char text[1024];
    char state[32];
    SQLLEN length = 0;
    int ended[QUERIES] = {0};
    while (SQL_SUCCEEDED(SQLFetch(statement)))
    {
        SQLGetData(statement, 1, SQL_C_CHAR, text, sizeof(text), &length);
        SQLGetData(statement, 2, SQL_C_CHAR, state, sizeof(state), &length);
        for (int i = 0; i < QUERIES; ++i)
        {
            char mark[48];
            snprintf(mark, sizeof(mark), "/* %.31s */", g_queries[i].m_tag);
            if (strstr(text, mark) && (0 == strcmp(state, "FAILED")))
                ended[i] = 1;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    int left = 0;
    for (int i = 0; i < QUERIES; ++i)
    {
        left += !ended[i];
        if (in_verbose && !ended[i])
            fprintf(stderr, "  %s (fetch ended with %s) has not ended on the server\n", g_queries[i].m_tag,
                    g_queries[i].m_state);
    }
    return left;
}

int main(void)
{
    StartWatchdog(WATCHDOG_SECONDS);
    SQLHDBC monitor;
    if (!ConnectTestDsn(NULL, &g_env, &monitor))
        return 1;
    for (int i = 0; i < CONNECTIONS; ++i)
    {
        SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_connections[i]);
        char connection[256];
        snprintf(connection, sizeof(connection), "DSN=%s", TestDsnName());
        CHECK(SQL_SUCCEEDED(SQLDriverConnect(g_connections[i], NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL,
                                             SQL_DRIVER_NOPROMPT)),
              "connection %d", i);
    }
    pthread_t threads[CONNECTIONS];
    for (int i = 0; i < CONNECTIONS; ++i)
        pthread_create(&threads[i], NULL, Load, (void*)(intptr_t)i);
    for (int i = 0; i < CONNECTIONS; ++i)
        pthread_join(threads[i], NULL);

    int cancelled = 0;
    for (int i = 0; i < QUERIES; ++i)
        cancelled += (0 == strcmp(g_queries[i].m_state, "HY008"));
    printf("%d of %d fetches ended with HY008\n", cancelled, QUERIES);
    CHECK(cancelled > 0, "no cancel reached a fetch");

    const time_t deadline = time(NULL) + BOUND_SECONDS;
    int left = CountNotEnded(monitor, 0);
    while ((left > 0) && (time(NULL) < deadline))
    {
        usleep(250 * 1000);
        left = CountNotEnded(monitor, 0);
    }
    if (left > 0)
        CountNotEnded(monitor, 1);
    CHECK(0 == left, "%d of %d cancelled queries still not ended on the server after %d s", left, QUERIES,
          BOUND_SECONDS);

    for (int i = 0; i < QUERIES; ++i)
        SQLFreeHandle(SQL_HANDLE_STMT, g_queries[i].m_statement);
    for (int i = 0; i < CONNECTIONS; ++i)
    {
        SQLDisconnect(g_connections[i]);
        SQLFreeHandle(SQL_HANDLE_DBC, g_connections[i]);
    }
    SQLDisconnect(monitor);
    SQLFreeHandle(SQL_HANDLE_DBC, monitor);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    if (0 == failures)
        printf("OK\n");
    return 0 == failures ? 0 : 1;
}
