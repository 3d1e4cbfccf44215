/* A program that ends while the driver's threads still run its calls: main returns right after
 * SQLCancel of an asynchronous fetch (a program that quits on Ctrl-C does this), or with several
 * asynchronous executions and fetches still pending. The process's exit destroys the static objects
 * of the driver and of the libraries it uses, and no thread of the driver may touch them then.
 * Nor may a thread of the application inside a call whose server does not answer (an execution, a
 * fetch, a connect): exit() comes from main or from another thread, and the call must never return
 * into the ending process. And a child that a program forks while the driver's threads read a result
 * ends at once when it calls exit(): it has none of those threads to wait for.
 * Each case runs in a child process of its own, many times, with the driver logging every call to a
 * folder of the test's own and beside busy loops on every core, so that the driver's threads are
 * slow to end; a child that crashes, that a sanitizer reports on, or whose call returns fails the
 * test. The silent servers are the stub server (trino_stub.py), which holds the answers it is told
 * to, and a listener that accepts and never answers. */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdatomic.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "odbc_check.h"
#include "odbc_connect.h"
#include "stub_server.h"

enum
{
    RUNS = 12,
    PENDING_STATEMENTS = 4,
    CHILD_SECONDS = 120,
    /* How long a child waits for its silent server to see the call. */
    SEEN_SECONDS = 60,
    /* The children forked beside the reading thread, in rounds of FORKS at once. */
    FORK_ROUNDS = 3,
    FORKS = 20
};
/* A forked child's exit that waits this long waits for threads it does not have (the exit would
 * wait 5 s for them, or for good on a lock one of them held); one that is well is done in
 * milliseconds, and the margin is for a loaded machine with twenty of them exiting at once. */
static const double FORKED_EXIT_SECONDS = 4.0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
/* The plain build only: the allocators of GCC's sanitizers hold none of their locks across fork(),
 * so a child forked while another thread allocates waits for good at its own first free, whatever
 * the driver does (seen in both, at the first free of the child's exit). */
enum
{
    FORK_CASE_RUNS = 0
};
#else
enum
{
    FORK_CASE_RUNS = 1
};
#endif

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

/* ---- Calls the server does not answer ------------------------------------------------------------ */

/* Waits until the stub has seen a request that holds in_needle: the call that sends it is then
 * inside the driver, waiting for the answer the stub holds. */
static int WaitForRequest(int in_port, const char* in_needle)
{
    const double deadline = Now() + SEEN_SECONDS;
    while (!StubRequest(in_port, "GET", "/__requests", "", in_needle))
    {
        if (Now() >= deadline)
            return 0;
        usleep(2000);
    }
    return 1;
}

/* A call that the exit must hold where it is returned into the ending process. */
static void CallReturned(const char* in_call, SQLRETURN in_rc)
{
    fprintf(stderr, "child: %s returned %d while its server held the answer\n", in_call, in_rc);
    fflush(NULL);
    _exit(4);
}

static int ConnectToStub(int in_port, SQLHENV* out_env, SQLHDBC* out_dbc)
{
    char keys[128];
    snprintf(keys, sizeof(keys), ";UID=" TEST_USER ";Host=127.0.0.1;Port=%d", in_port);
    return StubRequest(in_port, "POST", "/__reset", "{}", NULL) && ConnectTestDsn(keys, out_env, out_dbc);
}

static const char* const HELD_QUERY = "SELECT 'held' AS exit_marker";

/* The execution's submission is held: the call waits for its answer. */
static void* ExecuteHeld(void* in_dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, (SQLHDBC)in_dbc, &stmt);
    CallReturned("SQLExecDirect", SQLExecDirect(stmt, (SQLCHAR*)HELD_QUERY, SQL_NTS));
    return NULL;
}

/* The first page has a row and the link to a second page, which is held: the second fetch waits. */
static void* FetchHeld(void* in_dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, (SQLHDBC)in_dbc, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)HELD_QUERY, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (!SQL_SUCCEEDED(rc))
    {
        FailStatement(stmt, "the first page", HELD_QUERY);
        _exit(2);
    }
    CallReturned("SQLFetch", SQLFetch(stmt));
    return NULL;
}

struct Listener
{
    int m_socket;
    int m_port;
};

/* A loopback listener that accepts and never answers. */
static int Listen(struct Listener* out_listener)
{
    out_listener->m_socket = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (out_listener->m_socket < 0 || 0 != bind(out_listener->m_socket, (struct sockaddr*)&address, length) ||
        0 != listen(out_listener->m_socket, 8) ||
        0 != getsockname(out_listener->m_socket, (struct sockaddr*)&address, &length))
        return 0;
    out_listener->m_port = ntohs(address.sin_port);
    return 1;
}

static int s_listenerPort = 0;

static void* ConnectHeld(void* in_unused)
{
    (void)in_unused;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char connection[256];
    snprintf(connection, sizeof(connection), "DSN=%s;UID=" TEST_USER ";Host=127.0.0.1;Port=%d", TestDsnName(),
             s_listenerPort);
    CallReturned("SQLDriverConnect",
                 SQLDriverConnect(dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT));
    return NULL;
}

/* Waits until the driver's connection reaches the listener, and takes it. */
static int AcceptConnection(int in_listener)
{
    const double deadline = Now() + SEEN_SECONDS;
    struct pollfd ready = {in_listener, POLLIN, 0};
    while (Now() < deadline)
    {
        if (1 == poll(&ready, 1, 100))
            return accept(in_listener, NULL, NULL) >= 0;
    }
    return 0;
}

static int s_stubPort = 0;

/* Registered before the driver is loaded, so it runs after the driver's exit hook: a call that the
 * exit woke returns within a step of its transfer (a tenth of a second), and shows it here. */
static void GiveWokenCallTime(void)
{
    usleep(500 * 1000);
}

static void* ExitOnceSeen(void* in_unused)
{
    (void)in_unused;
    if (!WaitForRequest(s_stubPort, "exit_marker"))
    {
        fprintf(stderr, "child: the stub never saw the execution\n");
        _exit(2);
    }
    exit(0);
    return NULL;
}

/* exit() from main or from another thread while a call of the application waits for its server. */
static int HeldCall(const char* in_case, int in_port)
{
    atexit(GiveWokenCallTime);
    s_stubPort = in_port;
    pthread_t thread;
    if (0 == strcmp(in_case, "connecting"))
    {
        struct Listener listener;
        if (!Listen(&listener))
        {
            fprintf(stderr, "child: no listener: %s\n", strerror(errno));
            return 2;
        }
        s_listenerPort = listener.m_port;
        pthread_create(&thread, NULL, ConnectHeld, NULL);
        if (!AcceptConnection(listener.m_socket))
        {
            fprintf(stderr, "child: the connect never reached the listener\n");
            return 2;
        }
        exit(0);
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectToStub(in_port, &env, &dbc))
        return 2;
    const int fetch = (0 == strcmp(in_case, "waiting_fetch"));
    char script[1024];
    if (fetch)
        snprintf(script, sizeof(script),
                 "{\"responses\":[{\"path\":\"/v1/statement\",\"method\":\"POST\",\"body\":\"{\\\"id\\\":\\\"q1\\\","
                 "\\\"nextUri\\\":\\\"http://127.0.0.1:%d/v1/statement/executing/q1/2\\\",\\\"columns\\\":[{"
                 "\\\"name\\\":\\\"exit_marker\\\",\\\"type\\\":\\\"varchar\\\",\\\"typeSignature\\\":{"
                 "\\\"rawType\\\":\\\"varchar\\\",\\\"arguments\\\":[]}}],\\\"data\\\":[[\\\"held\\\"]],"
                 "\\\"stats\\\":{\\\"state\\\":\\\"RUNNING\\\"}}\"},"
                 "{\"path\":\"/v1/statement/executing/q1/2\",\"method\":\"GET\",\"hold\":\"never\",\"repeat\":-1}]}",
                 in_port);
    else
        snprintf(script, sizeof(script),
                 "{\"responses\":[{\"path\":\"/v1/statement\",\"method\":\"POST\",\"hold\":\"never\","
                 "\"repeat\":-1}]}");
    if (!StubRequest(in_port, "POST", "/__script", script, NULL))
    {
        fprintf(stderr, "child: the stub did not take its script\n");
        return 2;
    }
    if (0 == strcmp(in_case, "exit_beside_call"))
    {
        pthread_create(&thread, NULL, ExitOnceSeen, NULL);
        ExecuteHeld(dbc);
    }
    pthread_create(&thread, NULL, fetch ? FetchHeld : ExecuteHeld, dbc);
    if (!WaitForRequest(in_port, fetch ? "/v1/statement/executing/q1/2" : "exit_marker"))
    {
        fprintf(stderr, "child: the stub never saw the call\n");
        return 2;
    }
    exit(0);
}

/* ---- A child forked while the driver's threads read ----------------------------------------------- */

static atomic_long s_rowsetsRead = 0;
static atomic_int s_stopReading = 0;

/* Reads a long result asynchronously, in rowsets of many rows with nothing bound: the pool's worker
 * and the fetch worker wait for the server's pages most of the time. */
static void* ReadLong(void* in_dbc)
{
    static const char* const QUERY = "SELECT * FROM tpch.sf1.lineitem";
    SQLHSTMT stmt = AsyncStatement((SQLHDBC)in_dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1000, 0);
    SQLRETURN rc = Poll(SQLExecDirect(stmt, (SQLCHAR*)QUERY, SQL_NTS), stmt, QUERY);
    while (SQL_SUCCEEDED(rc) && !atomic_load(&s_stopReading))
    {
        while (SQL_STILL_EXECUTING == (rc = SQLFetch(stmt)))
            usleep(100);
        if (SQL_SUCCEEDED(rc))
            atomic_fetch_add(&s_rowsetsRead, 1);
    }
    if (SQL_SUCCEEDED(rc) || SQL_NO_DATA == rc)
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    else
    {
        FailStatement(stmt, "the long read", QUERY);
        atomic_store(&s_rowsetsRead, -1);
    }
    return NULL;
}

static int ForkAtWork(void)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(";UID=" TEST_USER, &env, &dbc))
        return 2;
    pthread_t reader;
    pthread_create(&reader, NULL, ReadLong, dbc);
    const double started = Now();
    while (atomic_load(&s_rowsetsRead) >= 0 && atomic_load(&s_rowsetsRead) < 2 && Now() < started + SEEN_SECONDS)
        usleep(1000);
    if (atomic_load(&s_rowsetsRead) < 2)
    {
        fprintf(stderr, "child: the long read did not begin\n");
        return 2;
    }
    int slow = 0;
    for (int round = 0; round < FORK_ROUNDS; ++round)
    {
        pid_t children[FORKS];
        double forked[FORKS];
        for (int i = 0; i < FORKS; ++i)
        {
            forked[i] = Now();
            children[i] = fork();
            if (0 == children[i])
            {
                exit(0);
            }
        }
        for (int i = 0; i < FORKS; ++i)
        {
            int status = 0;
            pid_t ended = 0;
            while (0 == (ended = waitpid(children[i], &status, WNOHANG)) && Now() < forked[i] + FORKED_EXIT_SECONDS)
                usleep(1000);
            if (0 == ended)
            {
                kill(children[i], SIGKILL);
                waitpid(children[i], &status, 0);
                fprintf(stderr, "child: a forked child was still in its exit after %.1f s\n", FORKED_EXIT_SECONDS);
                ++slow;
            }
            else if (!WIFEXITED(status) || 0 != WEXITSTATUS(status))
            {
                fprintf(stderr, "child: a forked child ended with %s %d\n", WIFEXITED(status) ? "exit code" : "signal",
                        WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
                ++slow;
            }
        }
    }
    atomic_store(&s_stopReading, 1);
    pthread_join(reader, NULL);
    DisconnectTestDsn(env, dbc);
    /* The children own none of the parent's queries: their exits leave its read alone. */
    if (atomic_load(&s_rowsetsRead) < 0)
    {
        fprintf(stderr, "child: the long read failed beside the forked children\n");
        return 5;
    }
    return 0 == slow ? 0 : 5;
}

static int Child(const char* in_case, int in_port)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (0 == strcmp(in_case, "fork_at_work"))
        return ForkAtWork();
    if (0 != strcmp(in_case, "cancelled_fetch") && 0 != strcmp(in_case, "pending_calls"))
        return HeldCall(in_case, in_port);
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
    KillQueriesWhere(dbc, "\"user\" = '" TEST_USER "'");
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
    if (argc > 3 && 0 == strcmp(argv[1], "child"))
        return Child(argv[2], atoi(argv[3]));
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
    pid_t stub = 0;
    int stubInput = -1;
    const int stubPort = StartStub(&stub, &stubInput);
    CHECK(stubPort > 0, "the stub server starts");
    char port[16];
    snprintf(port, sizeof(port), "%d", stubPort);
    /* Each forks its own children many times. */
    static const struct
    {
        const char* name;
        int runs;
    } cases[] = {
        {"cancelled_fetch", RUNS}, {"pending_calls", RUNS},    {"waiting_execute", RUNS}, {"waiting_fetch", RUNS},
        {"connecting", RUNS},      {"exit_beside_call", RUNS}, {"fork_at_work", FORK_CASE_RUNS},
    };
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c)
    {
        for (int run = 0; run < cases[c].runs; ++run)
        {
            const pid_t child = fork();
            if (0 == child)
            {
                execl("/proc/self/exe", argv[0], "child", cases[c].name, port, (char*)NULL);
                _exit(127);
            }
            /* An exit that hangs fails the run, not the whole test. */
            int status = 0;
            if (!WaitForChild(child, CHILD_SECONDS, &status))
            {
                CHECK(0, "%s, run %d: the child did not end within %d s", cases[c].name, run + 1, CHILD_SECONDS);
                continue;
            }
            CHECK(WIFEXITED(status) && 0 == WEXITSTATUS(status), "%s, run %d: the child ended with %s %d",
                  cases[c].name, run + 1, WIFEXITED(status) ? "exit code" : "signal",
                  WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        }
    }
    atomic_store(&s_spinning, 0);
    for (long i = 0; i < spinning; ++i)
        pthread_join(spinners[i], NULL);
    close(stubInput);
    waitpid(stub, NULL, 0);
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
