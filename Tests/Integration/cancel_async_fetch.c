/* An asynchronous fetch that waits for a page the server is slow to make, through the driver
 * manager against the test server. Left alone, Trino ends a query nobody reads only after minutes,
 * so every case checks that the query leaves the server's running states (polled in
 * system.runtime.queries within a bound, failing at its end):
 *   - SQLCancel of the pending fetch: the fetch polls HY008 and the query ends; the cursor stays
 *     open as ODBC's state table has it, so the next fetch fails with HY008 too, SQLCloseCursor
 *     closes it and the statement runs a new query (straight into the driver; unixODBC refuses the
 *     close itself).
 *   - A program (a child process) that returns from main right after SQLCancel of the pending
 *     fetch, and one that returns with the fetch still pending: their queries end as well.
 * Queries left running are killed at the end, so that a failing run does not fill the server. */
#include <signal.h>
#include <sys/wait.h>

#include "odbc_check.h"
#include "odbc_connect.h"

enum
{
    BOUND_SECONDS = 30,
    CHILD_SECONDS = 60,
    WATCHDOG_SECONDS = 400
};

/* Its first row comes at once, its second never: the fetch after the first row waits for a page. */
static const char* const SLOW = "SELECT 1 AS slow_page UNION ALL SELECT count(*) FROM UNNEST(sequence(1, 10000)) a(x) "
                                "CROSS JOIN UNNEST(sequence(1, 10000)) b(y) CROSS JOIN UNNEST(sequence(1, 10000)) c(z)";

/* The server lists each connection's queries with its application name as their source. */
static char g_sourcePrefix[48];
static SQLHDBC g_monitor;

/* Repeats a call while it answers SQL_STILL_EXECUTING; the watchdog ends a hang. */
#define POLL(rc, call)                                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        while (SQL_STILL_EXECUTING == ((rc) = (call)))                                                                 \
            usleep(2000);                                                                                              \
    } while (0)

static void SourceOf(const char* in_case, char* out_source, size_t in_size)
{
    snprintf(out_source, in_size, "%s_%s", g_sourcePrefix, in_case);
}

static SQLHDBC Connect(const char* in_source, SQLHENV* out_env)
{
    char keys[128];
    snprintf(keys, sizeof(keys), ";ApplicationName=%s", in_source);
    SQLHDBC dbc = SQL_NULL_HDBC;
    return ConnectTestDsn(keys, out_env, &dbc) ? dbc : SQL_NULL_HDBC;
}

/* The count of the source's queries that meet in_condition. */
static int CountQueries(const char* in_source, const char* in_condition)
{
    char sql[512], text[32];
    snprintf(sql, sizeof(sql),
             "SELECT count(*) FROM system.runtime.queries WHERE source = '%s' AND query LIKE '%%slow_page%%' AND %s",
             in_source, in_condition);
    FirstCellText(g_monitor, sql, text, sizeof(text));
    return ('\0' == text[0]) ? -1 : atoi(text);
}

static const char* const NOT_ENDED = "state NOT IN ('FINISHED', 'FAILED')";

/* Whether the source's query reaches the server's running state within the bound. */
static int QueryRuns(const char* in_source)
{
    const double deadline = Now() + BOUND_SECONDS;
    while (Now() < deadline)
    {
        if (CountQueries(in_source, "state = 'RUNNING'") > 0)
            return 1;
        usleep(100 * 1000);
    }
    return 0;
}

/* Whether the source's query, which the server lists, has ended there within the bound. */
static int QueryEnds(const char* in_source)
{
    const double deadline = Now() + BOUND_SECONDS;
    while (Now() < deadline)
    {
        if ((CountQueries(in_source, "true") > 0) && (0 == CountQueries(in_source, NOT_ENDED)))
            return 1;
        usleep(100 * 1000);
    }
    return 0;
}

static void State(SQLHSTMT in_stmt, char* out_state)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLCHAR text[256];
    strcpy(out_state, "none");
    SQLGetDiagRec(SQL_HANDLE_STMT, in_stmt, 1, (SQLCHAR*)out_state, &native, text, sizeof(text), &length);
}

/* An asynchronous statement on in_dbc that has read SLOW's first row; null on failure (reported). */
static SQLHSTMT FirstRowRead(SQLHDBC in_dbc, const char* in_what)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
    SQLRETURN rc;
    char state[6];
    POLL(rc, SQLExecDirect(stmt, (SQLCHAR*)SLOW, SQL_NTS));
    if (SQL_SUCCEEDED(rc))
        POLL(rc, SQLFetch(stmt));
    State(stmt, state);
    CHECK(SQL_SUCCEEDED(rc), "%s: the first row: rc %d (%s)", in_what, (int)rc, state);
    if (SQL_SUCCEEDED(rc))
        return stmt;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return SQL_NULL_HSTMT;
}

/* Starts the fetch of the second row, which waits for its page: whether it pends. */
static int FetchPends(SQLHSTMT in_stmt, const char* in_what)
{
    char state[6];
    const SQLRETURN rc = SQLFetch(in_stmt);
    State(in_stmt, state);
    CHECK(SQL_STILL_EXECUTING == rc, "%s: the fetch of the second row returned %d (%s), not SQL_STILL_EXECUTING",
          in_what, (int)rc, state);
    return SQL_STILL_EXECUTING == rc;
}

static void CancelledFetch(void)
{
    const char* what = "a cancelled asynchronous fetch";
    char source[64];
    SourceOf("cancel", source, sizeof(source));
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = Connect(source, &env);
    SQLHSTMT stmt = dbc ? FirstRowRead(dbc, what) : SQL_NULL_HSTMT;
    if (SQL_NULL_HSTMT == stmt)
        return;
    CHECK(QueryRuns(source), "%s: the query does not run on the server", what);
    /* At once: the fetch has mostly not begun on the driver's thread when the cancel comes. */
    if (!FetchPends(stmt, what))
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        DisconnectTestDsn(env, dbc);
        return;
    }
    CHECK(SQL_SUCCESS == SQLCancel(stmt), "%s: SQLCancel", what);
    SQLRETURN rc;
    char state[6];
    POLL(rc, SQLFetch(stmt));
    State(stmt, state);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "HY008"), "%s: the fetch polled after the cancel: rc %d (%s)", what,
          (int)rc, state);
    CHECK(QueryEnds(source), "%s: the query is still running on the server %d s after the cancel", what, BOUND_SECONDS);
    /* The cursor is open, its query ended: the next fetch fails as the cancelled one did. */
    POLL(rc, SQLFetch(stmt));
    State(stmt, state);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "HY008"), "%s: the next fetch: rc %d (%s)", what, (int)rc, state);
    /* unixODBC (2.3.11) keeps a statement whose asynchronous fetch failed in its asynchronous
     * state, where it refuses SQLCloseCursor itself: there the application can only free it. */
    POLL(rc, SQLCloseCursor(stmt));
    const int refusedByManager = (SQL_ERROR == rc) && FirstState(stmt, state) && 0 == strcmp(state, "HY010");
    CHECK(SQL_SUCCEEDED(rc) || refusedByManager, "%s: SQLCloseCursor: rc %d (%s)", what, (int)rc, state);
    if (SQL_SUCCEEDED(rc))
    {
        SQLINTEGER value = 0;
        SQLLEN length = 0;
        POLL(rc, SQLExecDirect(stmt, (SQLCHAR*)"SELECT 6 * 7", SQL_NTS));
        if (SQL_SUCCEEDED(rc))
            POLL(rc, SQLFetch(stmt));
        if (SQL_SUCCEEDED(rc))
            POLL(rc, SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length));
        State(stmt, state);
        CHECK(42 == value, "%s: a new query gave %d (rc %d, %s)", what, (int)value, (int)rc, state);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    DisconnectTestDsn(env, dbc);
}

/* The child: connects with the source, leaves the fetch pending (cancelled or not) and returns
 * from main. */
static int Child(const char* in_source, int in_cancels)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = Connect(in_source, &env);
    SQLHSTMT stmt = dbc ? FirstRowRead(dbc, in_source) : SQL_NULL_HSTMT;
    if (SQL_NULL_HSTMT == stmt || !FetchPends(stmt, in_source))
        return 2;
    if (in_cancels && SQL_SUCCESS != SQLCancel(stmt))
        return 2;
    return 0;
}

static void ExitingProgram(const char* in_program, const char* in_case)
{
    char source[64];
    SourceOf(in_case, source, sizeof(source));
    const pid_t child = fork();
    if (0 == child)
    {
        execl("/proc/self/exe", in_program, "child", source, in_case, (char*)NULL);
        _exit(127);
    }
    int status = 0;
    if (!WaitForChild(child, CHILD_SECONDS, &status))
    {
        CHECK(0, "%s: the program did not end within %d s", in_case, CHILD_SECONDS);
        return;
    }
    CHECK(WIFEXITED(status) && 0 == WEXITSTATUS(status), "%s: the program ended with %s %d", in_case,
          WIFEXITED(status) ? "exit code" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    CHECK(QueryEnds(source), "%s: the query is still running on the server %d s after the program ended", in_case,
          BOUND_SECONDS);
}

/* Kills this run's queries that are still running. */
static void KillLeftQueries(void)
{
    char condition[128];
    snprintf(condition, sizeof(condition), "source LIKE '%s%%'", g_sourcePrefix);
    KillQueriesWhere(g_monitor, condition);
}

int main(int argc, char** argv)
{
    if (argc > 3 && 0 == strcmp(argv[1], "child"))
        return Child(argv[2], 0 == strcmp(argv[3], "exit_after_cancel"));
    StartWatchdog(WATCHDOG_SECONDS);
#ifdef CORVO_STRAIGHT_INTO_DRIVER
    const char* road = "straight";
#else
    const char* road = "dm";
#endif
    snprintf(g_sourcePrefix, sizeof(g_sourcePrefix), "caf_%s_%d_%ld", road, (int)getpid(), (long)time(NULL));
    SQLHENV env = SQL_NULL_HENV;
    if (!ConnectTestDsn(";ApplicationName=cancel_async_fetch_monitor", &env, &g_monitor))
        return 1;
    CancelledFetch();
    ExitingProgram(argv[0], "exit_after_cancel");
    ExitingProgram(argv[0], "exit_while_pending");
    KillLeftQueries();
    DisconnectTestDsn(env, g_monitor);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("cancel of an asynchronous fetch: all checks passed\n");
    return 0;
}
