/* A program that ends while the driver's threads still run its calls: main returns right after
 * SQLCancel of an asynchronous fetch (a program that quits on Ctrl-C does this), or with several
 * asynchronous executions and fetches still pending. The process's exit destroys the static objects
 * of the driver and of the libraries it uses, and no thread of the driver may touch them then.
 * Each case runs in a child process of its own, many times, with the driver logging every call to a
 * folder of the test's own and beside busy loops on every core, so that the driver's threads are
 * slow to end; a child that crashes or that a sanitizer reports on fails the test. */
#include <errno.h>
#include <signal.h>
#include <stdatomic.h>
#include <sys/wait.h>

#include "odbc_check.h"
#include "odbc_connect.h"

enum
{
    RUNS = 12,
    PENDING_STATEMENTS = 4,
    CHILD_SECONDS = 120
};

/* Small, so that the queries the children leave behind cost the test server little; an asynchronous
 * call is pending on the driver's pool whatever its query. */
static const char* const LONG_QUERY = "SELECT * FROM tpch.tiny.customer";
#define TEST_USER "odbc_exit_with_pending_calls"

static SQLRETURN Poll(SQLRETURN in_rc, SQLHSTMT in_stmt, const char* in_sql)
{
    SQLRETURN rc = in_rc;
    while (SQL_STILL_EXECUTING == rc)
    {
        usleep(1000);
        rc = SQLExecDirect(in_stmt, (SQLCHAR*)in_sql, SQL_NTS);
    }
    return rc;
}

static SQLHSTMT AsyncStatement(SQLHDBC in_dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
    return stmt;
}

/* The executed query's fetch is pending on the pool when the cancel comes; the free is refused
 * (HY010, the fetch was never polled again) and main returns. */
static int CancelledFetch(SQLHDBC in_dbc)
{
    SQLHSTMT stmt = AsyncStatement(in_dbc);
    SQLRETURN rc = Poll(SQLExecDirect(stmt, (SQLCHAR*)LONG_QUERY, SQL_NTS), stmt, LONG_QUERY);
    if (!SQL_SUCCEEDED(rc))
    {
        fprintf(stderr, "child: the query returned %d\n", rc);
        return 2;
    }
    /* Rows at hand come at once: the fetch that waits for the next page is the one to cancel. */
    for (int i = 0; i < 100000 && SQL_SUCCEEDED(rc = SQLFetch(stmt)); ++i)
    {}
    if (SQL_STILL_EXECUTING != rc)
    {
        fprintf(stderr, "child: the fetch returned %d, not SQL_STILL_EXECUTING\n", rc);
        return 2;
    }
    SQLCancel(stmt);
    rc = SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (SQL_ERROR != rc)
        fprintf(stderr, "child: the free beside the pending fetch returned %d\n", rc);
    return 0;
}

/* Executions on the pool, and a fetch waiting for its page, all pending at the end. */
static int PendingCalls(SQLHDBC in_dbc)
{
    for (int i = 0; i < PENDING_STATEMENTS; ++i)
    {
        SQLHSTMT stmt = AsyncStatement(in_dbc);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)LONG_QUERY, SQL_NTS);
        if (0 == i)
        {
            rc = Poll(rc, stmt, LONG_QUERY);
            while (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
        }
        if (SQL_STILL_EXECUTING != rc)
        {
            fprintf(stderr, "child: statement %d returned %d, not SQL_STILL_EXECUTING\n", i, rc);
            return 2;
        }
    }
    return 0;
}

static int Child(const char* in_case)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(";UID=" TEST_USER, &env, &dbc))
        return 2;
    return (0 == strcmp(in_case, "cancelled_fetch")) ? CancelledFetch(dbc) : PendingCalls(dbc);
}

/* The queries the children left open (a program that ends without closing its cursors leaves them
 * to the server's timeout) end now, so that repeated runs do not fill the test server. */
static void KillLeftQueries(void)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(";UID=" TEST_USER "_cleanup", &env, &dbc))
        return;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    char ids[256][64];
    int count = 0;
    SQLCHAR id[64];
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt,
                                    (SQLCHAR*)"SELECT query_id FROM system.runtime.queries WHERE \"user\" = '" TEST_USER
                                              "' AND state NOT IN ('FINISHED', 'FAILED')",
                                    SQL_NTS)))
    {
        while (count < 256 && SQL_SUCCEEDED(SQLFetch(stmt)) &&
               SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, id, sizeof(id), &length)))
            snprintf(ids[count++], sizeof(ids[0]), "%s", (const char*)id);
    }
    SQLCloseCursor(stmt);
    for (int i = 0; i < count; ++i)
    {
        char sql[256];
        snprintf(sql, sizeof(sql), "CALL system.runtime.kill_query(query_id => '%.63s', message => 'test clean-up')",
                 ids[i]);
        SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        SQLCloseCursor(stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    DisconnectTestDsn(env, dbc);
}

static atomic_int s_spinning = 1;

static void* Spin(void* in_unused)
{
    (void)in_unused;
    volatile unsigned long counter = 0;
    while (atomic_load_explicit(&s_spinning, memory_order_relaxed))
        ++counter;
    return NULL;
}

/* The driver's settings: every call logged into a folder of this run's own. */
static void WriteSettings(const char* in_folder)
{
    char path[512];
    snprintf(path, sizeof(path), "%s/nimbuswayodbc.ini", in_folder);
    FILE* file = fopen(path, "w");
    if (NULL == file)
    {
        fprintf(stderr, "FAIL: cannot write %s\n", path);
        exit(1);
    }
    fprintf(file, "[Driver]\nLogLevel=6\nLogPath=%s\n", in_folder);
    fclose(file);
    setenv("NIMBUSWAYINI", path, 1);
}

int main(int argc, char** argv)
{
    if (argc > 2 && 0 == strcmp(argv[1], "child"))
        return Child(argv[2]);
    StartWatchdog(600);
    char folder[] = "/tmp/odbc_exit_XXXXXX";
    if (NULL == mkdtemp(folder))
    {
        fprintf(stderr, "FAIL: no folder: %s\n", strerror(errno));
        return 1;
    }
    WriteSettings(folder);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    pthread_t spinners[64];
    const long spinning = cores < 1 ? 1 : (cores > 64 ? 64 : cores);
    for (long i = 0; i < spinning; ++i)
        pthread_create(&spinners[i], NULL, Spin, NULL);
    const char* cases[] = {"cancelled_fetch", "pending_calls"};
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c)
    {
        for (int run = 0; run < RUNS; ++run)
        {
            const pid_t child = fork();
            if (0 == child)
            {
                execl("/proc/self/exe", argv[0], "child", cases[c], (char*)NULL);
                _exit(127);
            }
            /* An exit that hangs fails the run, not the whole test. */
            int status = 0;
            const double deadline = Now() + CHILD_SECONDS;
            while (0 == waitpid(child, &status, WNOHANG) && Now() < deadline)
                usleep(10000);
            if (Now() >= deadline && 0 == waitpid(child, &status, WNOHANG))
            {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                CHECK(0, "%s, run %d: the child did not end within %d s", cases[c], run + 1, CHILD_SECONDS);
                continue;
            }
            CHECK(WIFEXITED(status) && 0 == WEXITSTATUS(status), "%s, run %d: the child ended with %s %d", cases[c],
                  run + 1, WIFEXITED(status) ? "exit code" : "signal",
                  WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        }
    }
    atomic_store(&s_spinning, 0);
    for (long i = 0; i < spinning; ++i)
        pthread_join(spinners[i], NULL);
    KillLeftQueries();
    char command[600];
    snprintf(command, sizeof(command), "rm -rf '%s'", folder);
    if (0 != system(command))
        fprintf(stderr, "the folder %s stays\n", folder);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("exit with pending calls: all checks passed\n");
    return 0;
}
