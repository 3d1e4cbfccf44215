/* Statements of one connection on several threads, through the driver manager: while statement A
 * runs a long query, statement B's SELECT 1 completes; while a commit of the connection waits for A,
 * B waits behind it, and its query timeout (HYT00) and SQLCancel (HY008) end that wait. Every wait
 * is bounded by a watchdog that fails the test; durations are only printed. */
#include <pthread.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include "odbc_check.h"
#include "odbc_connect.h"

/* Never ends on its own: only a cancel stops it. Each run carries its own marker, so that the server's
 * row of a cancelled one, or of another process's, is not taken for it. */
#define LONG_QUERY "SELECT count(*) /* %s FROM tpch.sf100.lineitem a CROSS JOIN tpch.sf100.lineitem b"

/* One statement's SQLExecDirect on its own thread. */
struct Call
{
    SQLHSTMT m_stmt;
    const char* m_sql;
    char m_marker[64];
    char m_text[256];
    SQLRETURN m_rc;
    volatile int m_done;
    pthread_t m_thread;
};

static void* RunCall(void* io_call)
{
    struct Call* call = (struct Call*)io_call;
    call->m_rc = SQLExecDirect(call->m_stmt, (SQLCHAR*)call->m_sql, SQL_NTS);
    __atomic_store_n(&call->m_done, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

static void Start(struct Call* io_call, SQLHSTMT in_stmt, const char* in_sql)
{
    io_call->m_stmt = in_stmt;
    io_call->m_sql = in_sql;
    io_call->m_rc = SQL_ERROR;
    io_call->m_done = 0;
    pthread_create(&io_call->m_thread, NULL, RunCall, io_call);
}

static int IsDone(const struct Call* in_call)
{
    return __atomic_load_n(&in_call->m_done, __ATOMIC_SEQ_CST);
}

/* Starts the long query on A and returns once the server runs it, so that A is inside its call. */
static void StartLongQuery(struct Call* io_call, SQLHSTMT in_stmt, SQLHDBC in_observer)
{
    static int s_count = 0;
    /* The marker ends with the comment's close, so that one marker is no other's prefix. */
    snprintf(io_call->m_marker, sizeof(io_call->m_marker), "shared_connection_long_%d_%d */", (int)getpid(), s_count++);
    snprintf(io_call->m_text, sizeof(io_call->m_text), LONG_QUERY, io_call->m_marker);
    Start(io_call, in_stmt, io_call->m_text);
    char state[64] = "";
    while (!IsDone(io_call) && (0 != strcmp(state, "RUNNING")))
    {
        ServerQueryValue(in_observer, io_call->m_marker, "state", state, sizeof(state));
        usleep(50 * 1000);
    }
    CHECK(!IsDone(io_call), "the long query ended by itself (rc %d)", io_call->m_rc);
}

static void CancelLongQuery(struct Call* io_call)
{
    while (!IsDone(io_call))
    {
        SQLCancel(io_call->m_stmt);
        usleep(20 * 1000);
    }
    pthread_join(io_call->m_thread, NULL);
    CHECK(SQL_ERROR == io_call->m_rc && HasDiagState(SQL_HANDLE_STMT, io_call->m_stmt, "HY008"),
          "the long query's end, rc %d", io_call->m_rc);
    SQLFreeStmt(io_call->m_stmt, SQL_CLOSE);
}

/* Statements A and B of the connection. */
static void TwoStatements(SQLHDBC in_dbc, SQLHSTMT* out_a, SQLHSTMT* out_b)
{
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, out_a);
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, out_b);
}

static SQLRETURN SelectOne(SQLHSTMT in_stmt)
{
    SQLRETURN rc = SQLExecDirect(in_stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
    {
        SQLINTEGER value = 0;
        SQLLEN length = 0;
        rc = SQLFetch(in_stmt);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(in_stmt, 1, SQL_C_SLONG, &value, 0, &length);
        CHECK(SQL_SUCCEEDED(rc) && 1 == value, "SELECT 1 read %d (rc %d)", (int)value, rc);
        SQLFreeStmt(in_stmt, SQL_CLOSE);
    }
    return rc;
}

/* B's short query does not wait for A's long one. */
static void ShortQueryBesideLongOne(SQLHDBC in_dbc, SQLHDBC in_observer)
{
    SQLHSTMT a = SQL_NULL_HSTMT;
    SQLHSTMT b = SQL_NULL_HSTMT;
    TwoStatements(in_dbc, &a, &b);
    struct Call longQuery;
    StartLongQuery(&longQuery, a, in_observer);
    const double start = Now();
    CHECK(SQL_SUCCEEDED(SelectOne(b)), "SELECT 1 beside the long query");
    printf("SELECT 1 beside the long query took %.2f s\n", Now() - start);
    CHECK(!IsDone(&longQuery), "the long query ended before SELECT 1 returned");
    CancelLongQuery(&longQuery);
    SQLFreeHandle(SQL_HANDLE_STMT, a);
    SQLFreeHandle(SQL_HANDLE_STMT, b);
}

struct Commit
{
    SQLHDBC m_dbc;
    SQLRETURN m_rc;
    volatile int m_done;
};

static void* RunCommit(void* io_commit)
{
    struct Commit* commit = (struct Commit*)io_commit;
    commit->m_rc = SQLEndTran(SQL_HANDLE_DBC, commit->m_dbc, SQL_COMMIT);
    __atomic_store_n(&commit->m_done, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

/* A commit requested while A runs waits for A, and B's statement, issued after the commit, waits
 * behind it: the commit must not end the transaction under B's query. B's own limits end that
 * wait. Until the commit is queued B's query may still run beside A, so the query timeout is tried
 * until it finds the commit queued. */
static void WaitBehindCommitEndsByTimeoutAndCancel(SQLHDBC in_dbc, SQLHDBC in_observer)
{
    SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLHSTMT a = SQL_NULL_HSTMT;
    SQLHSTMT b = SQL_NULL_HSTMT;
    TwoStatements(in_dbc, &a, &b);
    struct Call longQuery;
    StartLongQuery(&longQuery, a, in_observer);
    struct Commit commit = {in_dbc, SQL_ERROR, 0};
    pthread_t committer;
    pthread_create(&committer, NULL, RunCommit, &commit);

    /* The query timeout. */
    SQLSetStmtAttr(b, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0);
    SQLRETURN rc = SQL_SUCCESS;
    double took = 0;
    while (SQL_SUCCEEDED(rc) && !IsDone(&longQuery))
    {
        const double start = Now();
        rc = SelectOne(b);
        took = Now() - start;
    }
    CHECK(SQL_ERROR == rc && HasDiagState(SQL_HANDLE_STMT, b, "HYT00"), "B's query timeout behind the commit, rc %d",
          rc);
    printf("the query timeout of 1 s behind the commit returned after %.2f s\n", took);
    CHECK(took < 60, "the query timeout of 1 s returned after %.2f s", took);
    CHECK(!IsDone(&longQuery) && !__atomic_load_n(&commit.m_done, __ATOMIC_SEQ_CST),
          "the long query or the commit ended early");

    /* SQLCancel: repeated until B's call ends, since a cancel that comes before B's call begins is
     * not B's call's to see. */
    SQLSetStmtAttr(b, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)0, 0);
    struct Call waiting;
    do
    {
        Start(&waiting, b, "SELECT 1");
        while (!IsDone(&waiting))
        {
            SQLCancel(b);
            usleep(20 * 1000);
        }
        pthread_join(waiting.m_thread, NULL);
        if (SQL_SUCCEEDED(waiting.m_rc))
            SQLFreeStmt(b, SQL_CLOSE);
    } while (SQL_SUCCEEDED(waiting.m_rc) && !IsDone(&longQuery));
    CHECK(SQL_ERROR == waiting.m_rc && HasDiagState(SQL_HANDLE_STMT, b, "HY008"), "B's cancel behind the commit, rc %d",
          waiting.m_rc);
    CHECK(!IsDone(&longQuery) && !__atomic_load_n(&commit.m_done, __ATOMIC_SEQ_CST),
          "the long query or the commit ended early");

    /* A's end lets the commit run (the server rolled the cancelled query's transaction back, so the
     * commit may fail), and then B runs. */
    CancelLongQuery(&longQuery);
    pthread_join(committer, NULL);
    printf("the commit returned %d\n", commit.m_rc);
    SQLEndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    CHECK(SQL_SUCCEEDED(SelectOne(b)), "SELECT 1 after the commit");
    SQLFreeHandle(SQL_HANDLE_STMT, a);
    SQLFreeHandle(SQL_HANDLE_STMT, b);
}

int main(void)
{
    StartWatchdog(300);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHENV observerEnv = SQL_NULL_HENV;
    SQLHDBC observer = SQL_NULL_HDBC;
    if (!ConnectTestDsn(NULL, &env, &dbc) || !ConnectTestDsn(NULL, &observerEnv, &observer))
        return 1;
    ShortQueryBesideLongOne(dbc, observer);
    WaitBehindCommitEndsByTimeoutAndCancel(dbc, observer);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    SQLDisconnect(observer);
    SQLFreeHandle(SQL_HANDLE_DBC, observer);
    SQLFreeHandle(SQL_HANDLE_ENV, observerEnv);
    printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
