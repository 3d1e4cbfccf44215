/* Threads of an application that share one connection, through the driver manager and straight into
 * the driver: whatever the interleaving, nothing crashes, nothing hangs and the connection stays
 * usable.
 *   connection_threads CASE
 * runs one case (the table at the end) twice, once per road, each in a child process (a crash is
 * the child's signal) under a watchdog that fails a hang. Every case repeats its pair of calls often
 * enough that the interleaving it guards against comes up within a run. */
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "odbc_calls.h"
#include "odbc_check.h"

enum
{
    CASE_SECONDS = 120
};

/* Several pages, read to the end in well under a second. */
static const char* PAGES =
    "SELECT a.x * 10000 + b.y FROM UNNEST(sequence(1, 40)) a(x) CROSS JOIN UNNEST(sequence(1, 10000)) b(y)";
/* A few pages: a cursor closed early still has a page left on the server. */
static const char* FEW_PAGES =
    "SELECT a.x * 10000 + b.y FROM UNNEST(sequence(1, 12)) a(x) CROSS JOIN UNNEST(sequence(1, 10000)) b(y)";
/* A hundred million rows, cheap to produce: it runs until read or ended. */
static const char* ROWS =
    "SELECT a.x, b.y FROM UNNEST(sequence(1, 10000)) a(x) CROSS JOIN UNNEST(sequence(1, 10000)) b(y)";
/* Never ends on its own (a million million rows), in little memory. */
#define ENDLESS                                                                                                        \
    "SELECT count(*) /* %s */ FROM UNNEST(sequence(1, 10000)) a(x) CROSS JOIN UNNEST(sequence(1, 10000)) b(y) "        \
    "CROSS JOIN UNNEST(sequence(1, 10000)) c(z)"

/* The road of this child. */
static struct OdbcCalls O;
static int straight = 0;

/* An environment of the ODBC version and a connection handle of it, not connected. */
static void AllocateVersion(SQLINTEGER in_version, SQLHENV* out_env, SQLHDBC* out_dbc)
{
    O.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, out_env);
    O.SetEnvAttr(*out_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(intptr_t)in_version, 0);
    O.AllocHandle(SQL_HANDLE_DBC, *out_env, out_dbc);
}

static void Allocate(SQLHENV* out_env, SQLHDBC* out_dbc)
{
    AllocateVersion(SQL_OV_ODBC3, out_env, out_dbc);
}

static SQLRETURN DriverConnect(SQLHDBC in_dbc)
{
    char connection[256];
    snprintf(connection, sizeof(connection), "DSN=%s",
             getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino");
    return O.DriverConnect(in_dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
}

static void ConnectVersion(SQLINTEGER in_version, SQLHENV* out_env, SQLHDBC* out_dbc)
{
    AllocateVersion(in_version, out_env, out_dbc);
    const SQLRETURN rc = DriverConnect(*out_dbc);
    if (!SQL_SUCCEEDED(rc))
    {
        fprintf(stderr, "FAIL: cannot connect %s (rc %d)\n", O.m_road, (int)rc);
        exit(1);
    }
}

static void Connect(SQLHENV* out_env, SQLHDBC* out_dbc)
{
    ConnectVersion(SQL_OV_ODBC3, out_env, out_dbc);
}

static void Disconnect(SQLHENV in_env, SQLHDBC in_dbc)
{
    O.Disconnect(in_dbc);
    O.FreeHandle(SQL_HANDLE_DBC, in_dbc);
    O.FreeHandle(SQL_HANDLE_ENV, in_env);
}

/* The handle's first record: its SQLSTATE ("none" without one) and its text. */
static void FirstRecord(SQLSMALLINT in_type, SQLHANDLE in_handle, char* out_state, char* out_text, size_t in_size)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    strcpy(out_state, "none");
    out_text[0] = '\0';
    O.GetDiagRec(in_type, in_handle, 1, (SQLCHAR*)out_state, &native, (SQLCHAR*)out_text, (SQLSMALLINT)in_size,
                 &length);
}

/* SELECT 1 on the statement, read and closed; its SQLSTATE and text when it fails. */
static int SelectOne(SQLHSTMT in_stmt, char* out_state, char* out_text, size_t in_size)
{
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    SQLRETURN rc = O.ExecDirect(in_stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = O.Fetch(in_stmt);
    if (SQL_SUCCEEDED(rc))
        rc = O.GetData(in_stmt, 1, SQL_C_SLONG, &value, 0, &length);
    if (!SQL_SUCCEEDED(rc))
        FirstRecord(SQL_HANDLE_STMT, in_stmt, out_state, out_text, in_size);
    O.FreeStmt(in_stmt, SQL_CLOSE);
    return SQL_SUCCEEDED(rc) && (1 == value);
}

/* The connection works and its transaction state agrees with the server's: a rollback, a query, a
 * commit and another query all succeed. */
static void UsableAfterwards(SQLHDBC in_dbc, const char* in_what)
{
    char state[6], text[512];
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = O.EndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK);
    FirstRecord(SQL_HANDLE_DBC, in_dbc, state, text, sizeof(text));
    CHECK(SQL_SUCCEEDED(rc), "%s %s: the rollback afterwards, rc %d (%s %s)", in_what, O.m_road, (int)rc, state, text);
    O.AllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    for (int round = 0; round < 2; ++round)
    {
        CHECK(SelectOne(stmt, state, text, sizeof(text)), "%s %s: a query afterwards (%s %s)", in_what, O.m_road, state,
              text);
        rc = O.EndTran(SQL_HANDLE_DBC, in_dbc, SQL_COMMIT);
        FirstRecord(SQL_HANDLE_DBC, in_dbc, state, text, sizeof(text));
        CHECK(SQL_SUCCEEDED(rc), "%s %s: a commit afterwards, rc %d (%s %s)", in_what, O.m_road, (int)rc, state, text);
    }
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
}

static int IsSet(const volatile int* in_flag)
{
    return __atomic_load_n(in_flag, __ATOMIC_SEQ_CST);
}

static void Set(volatile int* io_flag, int in_value)
{
    __atomic_store_n(io_flag, in_value, __ATOMIC_SEQ_CST);
}

/* ---- Statements freed while the connection commits ------------------------------------------------ */

enum
{
    FREEING_THREADS = 4,
    FREEING_ROUNDS = 12
};

struct Committer
{
    SQLHDBC m_dbc;
    volatile int m_stop;
    pthread_t m_thread;
};

static void* Commit(void* io_committer)
{
    struct Committer* committer = io_committer;
    for (int round = 0; !IsSet(&committer->m_stop); ++round)
        O.EndTran(SQL_HANDLE_DBC, committer->m_dbc, (0 == round % 4) ? SQL_ROLLBACK : SQL_COMMIT);
    return NULL;
}

static void StartCommitter(struct Committer* out_committer, SQLHDBC in_dbc)
{
    out_committer->m_dbc = in_dbc;
    out_committer->m_stop = 0;
    pthread_create(&out_committer->m_thread, NULL, Commit, out_committer);
}

static void StopCommitter(struct Committer* io_committer)
{
    Set(&io_committer->m_stop, 1);
    pthread_join(io_committer->m_thread, NULL);
}

static void* AllocateReadAndFree(void* in_dbc)
{
    for (int round = 0; round < FREEING_ROUNDS; ++round)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        O.AllocHandle(SQL_HANDLE_STMT, (SQLHDBC)in_dbc, &stmt);
        /* A commit beside it may end the query or close its cursor: only the free matters here. */
        if (SQL_SUCCEEDED(O.ExecDirect(stmt, (SQLCHAR*)FEW_PAGES, SQL_NTS)))
            O.Fetch(stmt);
        CHECK(SQL_SUCCEEDED(O.FreeHandle(SQL_HANDLE_STMT, stmt)), "freeing a statement %s", O.m_road);
    }
    return NULL;
}

static void FreedDuringCommit(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    struct Committer committer;
    StartCommitter(&committer, dbc);
    pthread_t threads[FREEING_THREADS];
    for (int i = 0; i < FREEING_THREADS; ++i)
        pthread_create(&threads[i], NULL, AllocateReadAndFree, dbc);
    for (int i = 0; i < FREEING_THREADS; ++i)
        pthread_join(threads[i], NULL);
    StopCommitter(&committer);
    UsableAfterwards(dbc, "statements freed during commits");
    Disconnect(env, dbc);
}

/* ---- Cursors closed early beside a commit or beside another statement's queries -------------------- */

enum
{
    CLOSING_ROUNDS = 30
};

struct Closer
{
    SQLHDBC m_dbc;
    int m_failed;
    volatile int m_done;
    pthread_t m_thread;
};

/* Reads one row of a query of several pages and closes the cursor: the driver ends the query and
 * begins the transaction again. A commit beside it may close the cursor first (24000 or HY010 on
 * the fetch); nothing else may fail. */
static void* ReadOneRowAndClose(void* io_closer)
{
    struct Closer* closer = io_closer;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    O.AllocHandle(SQL_HANDLE_STMT, closer->m_dbc, &stmt);
    for (int round = 0; round < CLOSING_ROUNDS; ++round)
    {
        char state[6], text[512];
        SQLRETURN rc = O.ExecDirect(stmt, (SQLCHAR*)PAGES, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            O.Fetch(stmt);
        else if (0 == closer->m_failed++)
        {
            FirstRecord(SQL_HANDLE_STMT, stmt, state, text, sizeof(text));
            CHECK(0, "a query of the closing statement %s, rc %d (%s %s)", O.m_road, (int)rc, state, text);
        }
        /* A commit may have closed the cursor already: SQLFreeStmt closes whatever is left. */
        rc = O.FreeStmt(stmt, SQL_CLOSE);
        CHECK(SQL_SUCCEEDED(rc), "closing the cursor %s, rc %d", O.m_road, (int)rc);
    }
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    CHECK(0 == closer->m_failed, "%d queries of the closing statement failed %s", closer->m_failed, O.m_road);
    Set(&closer->m_done, 1);
    return NULL;
}

static void StartCloser(struct Closer* out_closer, SQLHDBC in_dbc)
{
    out_closer->m_dbc = in_dbc;
    out_closer->m_failed = 0;
    out_closer->m_done = 0;
    pthread_create(&out_closer->m_thread, NULL, ReadOneRowAndClose, out_closer);
}

static void ClosedDuringCommit(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    struct Committer committer;
    StartCommitter(&committer, dbc);
    struct Closer closer;
    StartCloser(&closer, dbc);
    pthread_join(closer.m_thread, NULL);
    StopCommitter(&committer);
    UsableAfterwards(dbc, "cursors closed early during commits");
    Disconnect(env, dbc);
}

/* Another statement's queries in the same transaction all succeed while the cursor is closed early
 * again and again: they never run in the transaction that the close rolls back. */
static void ClosedBesideQueries(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    struct Closer closer;
    StartCloser(&closer, dbc);
    int failed = 0;
    while (!IsSet(&closer.m_done))
    {
        char state[6], text[512];
        if (!SelectOne(stmt, state, text, sizeof(text)) && (failed++ < 3))
            CHECK(0, "a query beside the early closes %s (%s %s)", O.m_road, state, text);
        /* A pause with no query of this statement open, in which a close can choose to begin the
         * transaction again; the next query then starts while it does. */
        usleep(5 * 1000);
    }
    pthread_join(closer.m_thread, NULL);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    UsableAfterwards(dbc, "cursors closed early beside queries");
    Disconnect(env, dbc);
}

/* ---- Statement attributes set on the connection beside cursor names ------------------------------- */

enum
{
    ATTRIBUTE_ROUNDS = 20000
};

struct Named
{
    SQLHSTMT m_stmt[2];
    volatile int m_done;
};

static void* NameCursors(void* io_named)
{
    struct Named* named = io_named;
    for (int round = 0; round < ATTRIBUTE_ROUNDS; ++round)
    {
        for (int i = 0; i < 2; ++i)
        {
            char name[32];
            snprintf(name, sizeof(name), "cursor_%d_%d", i, round);
            CHECK(SQL_SUCCEEDED(O.SetCursorName(named->m_stmt[i], (SQLCHAR*)name, SQL_NTS)), "cursor name %s %s", name,
                  O.m_road);
        }
    }
    Set(&named->m_done, 1);
    return NULL;
}

static void AttributesBesideCursorNames(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    struct Named named;
    named.m_done = 0;
    for (int i = 0; i < 2; ++i)
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &named.m_stmt[i]);
    pthread_t thread;
    pthread_create(&thread, NULL, NameCursors, &named);
    for (uintptr_t round = 0; !IsSet(&named.m_done); ++round)
    {
        CHECK(SQL_SUCCEEDED(O.SetConnectAttr(dbc, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(round % 3), 0)),
              "query timeout on the connection %s", O.m_road);
        CHECK(SQL_SUCCEEDED(O.SetConnectAttr(dbc, SQL_ATTR_METADATA_ID, (SQLPOINTER)(round % 2), 0)),
              "metadata id on the connection %s", O.m_road);
    }
    pthread_join(thread, NULL);
    for (int i = 0; i < 2; ++i)
        O.FreeHandle(SQL_HANDLE_STMT, named.m_stmt[i]);
    Disconnect(env, dbc);
}

/* ---- An explicit row descriptor freed during a fetch ------------------------------------------------ */

enum
{
    DESCRIPTOR_ROUNDS = 20,
    ROWSET = 1000,
    FETCHES_BEFORE_FREE = 2,
    FETCHES_AFTER_FREE = 20
};

struct Fetcher
{
    SQLHSTMT m_stmt;
    volatile int m_fetches;
    volatile int m_freed;
    volatile int m_rc;
};

static void* FetchUntilPastTheFree(void* io_fetcher)
{
    struct Fetcher* fetcher = io_fetcher;
    int after = 0;
    SQLRETURN rc = SQL_SUCCESS;
    while (SQL_SUCCEEDED(rc = O.Fetch(fetcher->m_stmt)))
    {
        __atomic_add_fetch(&fetcher->m_fetches, 1, __ATOMIC_SEQ_CST);
        if (IsSet(&fetcher->m_freed) && (++after >= FETCHES_AFTER_FREE))
            break;
    }
    Set(&fetcher->m_rc, rc);
    return NULL;
}

/* Row arrays bound in an explicit row descriptor; the descriptor is freed while another thread
 * fetches through it, and the fetches go on into the statement's own descriptor. */
static void DescriptorFreedDuringFetch(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    static SQLBIGINT values[2][ROWSET];
    static SQLLEN lengths[2][ROWSET];
    for (int round = 0; round < DESCRIPTOR_ROUNDS; ++round)
    {
        SQLHDESC ard = SQL_NULL_HDESC;
        O.AllocHandle(SQL_HANDLE_DESC, dbc, &ard);
        CHECK(SQL_SUCCEEDED(O.SetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, ard, 0)), "the explicit row descriptor %s",
              O.m_road);
        O.SetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)ROWSET, 0);
        for (int column = 0; column < 2; ++column)
            O.BindCol(stmt, (SQLUSMALLINT)(column + 1), SQL_C_SBIGINT, values[column], 0, lengths[column]);
        CHECK(SQL_SUCCEEDED(O.ExecDirect(stmt, (SQLCHAR*)ROWS, SQL_NTS)), "the query %s", O.m_road);
        struct Fetcher fetcher = {stmt, 0, 0, SQL_SUCCESS};
        pthread_t thread;
        pthread_create(&thread, NULL, FetchUntilPastTheFree, &fetcher);
        while ((__atomic_load_n(&fetcher.m_fetches, __ATOMIC_SEQ_CST) < FETCHES_BEFORE_FREE) &&
               SQL_SUCCEEDED(IsSet(&fetcher.m_rc)))
            usleep(100);
        CHECK(SQL_SUCCEEDED(O.FreeHandle(SQL_HANDLE_DESC, ard)), "freeing the descriptor during the fetch %s",
              O.m_road);
        Set(&fetcher.m_freed, 1);
        pthread_join(thread, NULL);
        CHECK(SQL_SUCCEEDED(fetcher.m_rc), "the fetch beside the free %s, rc %d", O.m_road, (int)fetcher.m_rc);
        O.FreeStmt(stmt, SQL_CLOSE);
        O.FreeStmt(stmt, SQL_UNBIND);
    }
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(env, dbc);
}

/* ---- An explicit row descriptor shared by statements that fetch ---------------------------------- */

enum
{
    SHARING_SECONDS = 4,
    SHARED_ROWSET = 100,
    SHARING_ROUNDS = 8,
    FETCHES_BEFORE_SHARED_FREE = 20
};

/* Fetches in a loop until stopped, timing the slowest fetch; a failed fetch ends the loop. */
struct LoopingFetcher
{
    SQLHSTMT m_stmt;
    volatile int m_stop;
    volatile int m_fetches;
    volatile int m_rc;
    double m_slowest;
    pthread_t m_thread;
};

static void* FetchInLoop(void* io_fetcher)
{
    struct LoopingFetcher* fetcher = io_fetcher;
    SQLRETURN rc = SQL_SUCCESS;
    while (!IsSet(&fetcher->m_stop))
    {
        const double start = Now();
        rc = O.Fetch(fetcher->m_stmt);
        const double took = Now() - start;
        if (!SQL_SUCCEEDED(rc))
            break;
        if (took > fetcher->m_slowest)
            fetcher->m_slowest = took;
        __atomic_add_fetch(&fetcher->m_fetches, 1, __ATOMIC_SEQ_CST);
    }
    Set(&fetcher->m_rc, rc);
    return NULL;
}

static void StartLoopingFetcher(struct LoopingFetcher* out_fetcher, SQLHSTMT in_stmt)
{
    memset(out_fetcher, 0, sizeof(*out_fetcher));
    out_fetcher->m_stmt = in_stmt;
    pthread_create(&out_fetcher->m_thread, NULL, FetchInLoop, out_fetcher);
}

static void StopLoopingFetcher(struct LoopingFetcher* io_fetcher, const char* in_what)
{
    Set(&io_fetcher->m_stop, 1);
    pthread_join(io_fetcher->m_thread, NULL);
    CHECK(SQL_SUCCEEDED(io_fetcher->m_rc), "the fetches %s %s, rc %d", in_what, O.m_road, (int)io_fetcher->m_rc);
}

/* The header and the records of an explicit row descriptor change, through the descriptor and through
 * another statement that uses it, while a statement fetches rowsets through it: every fetch reads
 * them whole (the ThreadSanitizer build reports a read beside the writes). */
static void DescriptorChangedDuringFetch(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    SQLHSTMT stmt[2] = {SQL_NULL_HSTMT, SQL_NULL_HSTMT};
    SQLHDESC ard = SQL_NULL_HDESC;
    O.AllocHandle(SQL_HANDLE_DESC, dbc, &ard);
    static SQLBIGINT values[2][SHARED_ROWSET];
    static SQLLEN lengths[2][SHARED_ROWSET];
    for (int i = 0; i < 2; ++i)
    {
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt[i]);
        CHECK(SQL_SUCCEEDED(O.SetStmtAttr(stmt[i], SQL_ATTR_APP_ROW_DESC, ard, 0)), "the shared row descriptor %s",
              O.m_road);
    }
    O.SetStmtAttr(stmt[0], SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)SHARED_ROWSET, 0);
    for (int column = 0; column < 2; ++column)
        O.BindCol(stmt[0], (SQLUSMALLINT)(column + 1), SQL_C_SBIGINT, values[column], 0, lengths[column]);
    CHECK(SQL_SUCCEEDED(O.ExecDirect(stmt[0], (SQLCHAR*)ROWS, SQL_NTS)), "the query %s", O.m_road);
    struct LoopingFetcher fetcher;
    StartLoopingFetcher(&fetcher, stmt[0]);
    const double end = Now() + SHARING_SECONDS;
    for (int round = 0; Now() < end; ++round)
    {
        const SQLULEN size = (round % 2) ? SHARED_ROWSET : SHARED_ROWSET / 2;
        O.SetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, (SQLPOINTER)size, 0);
        O.SetStmtAttr(stmt[1], SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)size, 0);
        O.SetDescField(ard, 0, SQL_DESC_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0);
        O.BindCol(stmt[1], 2, SQL_C_SBIGINT, values[1], 0, lengths[1]);
        O.SetDescField(ard, 1, SQL_DESC_DATA_PTR, values[0], 0);
    }
    StopLoopingFetcher(&fetcher, "beside the descriptor's changes");
    for (int i = 0; i < 2; ++i)
        O.FreeHandle(SQL_HANDLE_STMT, stmt[i]);
    O.FreeHandle(SQL_HANDLE_DESC, ard);
    Disconnect(env, dbc);
}

/* An explicit row descriptor shared by two statements, each fetching rowsets in a tight loop on its
 * own thread, is freed: the free waits for the fetches in progress (one of each statement at the
 * most), never for the loops, which take the statement's lock again at once. */
static void SharedDescriptorFreedDuringFetches(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    SQLHSTMT stmt[2] = {SQL_NULL_HSTMT, SQL_NULL_HSTMT};
    for (int i = 0; i < 2; ++i)
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt[i]);
    static SQLBIGINT values[ROWSET];
    static SQLLEN lengths[ROWSET];
    double slowestFree = 0;
    for (int round = 0; round < SHARING_ROUNDS; ++round)
    {
        SQLHDESC ard = SQL_NULL_HDESC;
        O.AllocHandle(SQL_HANDLE_DESC, dbc, &ard);
        O.SetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, (SQLPOINTER)ROWSET, 0);
        struct LoopingFetcher fetchers[2];
        for (int i = 0; i < 2; ++i)
        {
            CHECK(SQL_SUCCEEDED(O.SetStmtAttr(stmt[i], SQL_ATTR_APP_ROW_DESC, ard, 0)), "the shared row descriptor %s",
                  O.m_road);
            O.BindCol(stmt[i], 1, SQL_C_SBIGINT, values, 0, lengths);
            CHECK(SQL_SUCCEEDED(O.ExecDirect(stmt[i], (SQLCHAR*)ROWS, SQL_NTS)), "the query %s", O.m_road);
        }
        for (int i = 0; i < 2; ++i)
            StartLoopingFetcher(&fetchers[i], stmt[i]);
        for (int i = 0; i < 2; ++i)
            while ((IsSet(&fetchers[i].m_fetches) < FETCHES_BEFORE_SHARED_FREE) &&
                   SQL_SUCCEEDED(IsSet(&fetchers[i].m_rc)))
                usleep(100);
        const double start = Now();
        CHECK(SQL_SUCCEEDED(O.FreeHandle(SQL_HANDLE_DESC, ard)), "freeing the shared descriptor %s", O.m_road);
        const double took = Now() - start;
        /* Past the free, and a few fetches more on the statements' own descriptors. */
        int after[2];
        for (int i = 0; i < 2; ++i)
            after[i] = IsSet(&fetchers[i].m_fetches) + FETCHES_BEFORE_SHARED_FREE;
        for (int i = 0; i < 2; ++i)
            while ((IsSet(&fetchers[i].m_fetches) < after[i]) && SQL_SUCCEEDED(IsSet(&fetchers[i].m_rc)))
                usleep(100);
        for (int i = 0; i < 2; ++i)
            StopLoopingFetcher(&fetchers[i], "beside the free");
        /* It waits for at most one fetch of each statement; the slowest fetch of the round waited for
         * a page of the server. */
        const double slowestFetch =
            (fetchers[0].m_slowest > fetchers[1].m_slowest) ? fetchers[0].m_slowest : fetchers[1].m_slowest;
        CHECK(took <= 1.0 + 4 * slowestFetch,
              "the free of a descriptor shared by fetching statements took %.3f s, "
              "the slowest fetch %.3f s %s",
              took, slowestFetch, O.m_road);
        if (took > slowestFree)
            slowestFree = took;
        for (int i = 0; i < 2; ++i)
        {
            O.FreeStmt(stmt[i], SQL_CLOSE);
            O.FreeStmt(stmt[i], SQL_UNBIND);
        }
    }
    fprintf(stderr, "  the slowest free %s: %.3f s\n", O.m_road, slowestFree);
    for (int i = 0; i < 2; ++i)
        O.FreeHandle(SQL_HANDLE_STMT, stmt[i]);
    Disconnect(env, dbc);
}

/* ---- Cancels and SQLGetData beside a statement's fetches ------------------------------------------- */

enum
{
    CANCELLING_SECONDS = 4
};

struct CancelledReads
{
    SQLHSTMT m_stmt;
    volatile int m_stop;
    /* Through the driver manager the calls and the cancels take turns: unixODBC 2.3.11 frees its
     * own records in SQLCancel under another thread's call on the statement. */
    pthread_mutex_t* m_turns;
    /* Calls that read a row the statement did not have; each thread counts its own. */
    int m_phantomRows;
    int m_calls;
};

/* A failure that reads a row the cursor does not have (the result's "Invalid column number"). */
static int IsPhantomRow(SQLHSTMT in_stmt, const char* in_call)
{
    char state[6], text[512];
    FirstRecord(SQL_HANDLE_STMT, in_stmt, state, text, sizeof(text));
    if (NULL == strstr(text, "Invalid column number"))
        return 0;
    fprintf(stderr, "  %s %s answered %s %s\n", in_call, O.m_road, state, text);
    return 1;
}

/* SQLFetch or SQLGetData (in_column) until it no longer runs asynchronously. */
static SQLRETURN FetchOrGetData(struct CancelledReads* io_reads, SQLUSMALLINT in_column)
{
    SQLRETURN rc = SQL_STILL_EXECUTING;
    while (SQL_STILL_EXECUTING == rc)
    {
        SQLBIGINT value = 0;
        SQLLEN length = 0;
        if (io_reads->m_turns)
            pthread_mutex_lock(io_reads->m_turns);
        rc = (0 == in_column) ? O.Fetch(io_reads->m_stmt)
                              : O.GetData(io_reads->m_stmt, in_column, SQL_C_SBIGINT, &value, 0, &length);
        if ((SQL_ERROR == rc) && IsPhantomRow(io_reads->m_stmt, (0 == in_column) ? "SQLFetch" : "SQLGetData"))
            ++io_reads->m_phantomRows;
        if (io_reads->m_turns)
            pthread_mutex_unlock(io_reads->m_turns);
    }
    ++io_reads->m_calls;
    return rc;
}

/* Fetches and reads the row; after a failure (a cancel) closes the cursor and runs the query again. */
static void* FetchReadAndRunAgain(void* io_reads)
{
    struct CancelledReads* reads = io_reads;
    while (!IsSet(&reads->m_stop))
    {
        const SQLRETURN rc = FetchOrGetData(reads, 0);
        /* Also after a failed fetch: the row is gone, and SQLGetData must say so. */
        FetchOrGetData(reads, 1);
        if (SQL_SUCCEEDED(rc))
            continue;
        if (reads->m_turns)
            pthread_mutex_lock(reads->m_turns);
        O.FreeStmt(reads->m_stmt, SQL_CLOSE);
        /* A cancel may end the new query too. */
        SQLRETURN executed = SQL_STILL_EXECUTING;
        while (SQL_STILL_EXECUTING == executed)
            executed = O.ExecDirect(reads->m_stmt, (SQLCHAR*)PAGES, SQL_NTS);
        if (reads->m_turns)
            pthread_mutex_unlock(reads->m_turns);
    }
    return NULL;
}

static void* CancelNow(void* io_reads)
{
    struct CancelledReads* reads = io_reads;
    for (unsigned seed = 1; !IsSet(&reads->m_stop);)
    {
        if (reads->m_turns)
            pthread_mutex_lock(reads->m_turns);
        O.Cancel(reads->m_stmt);
        if (reads->m_turns)
            pthread_mutex_unlock(reads->m_turns);
        usleep(rand_r(&seed) % 3000);
    }
    return NULL;
}

/* One thread fetches and reads each row, another cancels at random moments, synchronously and with
 * the calls run asynchronously (a cancel then tells the pending fetch); straight into the driver the
 * main thread reads the current row with SQLGetData too. A call may fail (HY008 after a cancel,
 * 24000 without a row, HY010), but none reads a row that the statement does not have. */
static void CancelBesideGetData(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    const int straight = (0 == strcmp(O.m_road, "straight into the driver"));
    pthread_mutex_t turns = PTHREAD_MUTEX_INITIALIZER;
    for (int async = 0; async < 2; ++async)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        if (async)
            O.SetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
        SQLRETURN rc = SQL_STILL_EXECUTING;
        while (SQL_STILL_EXECUTING == rc)
            rc = O.ExecDirect(stmt, (SQLCHAR*)PAGES, SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "the query %s", O.m_road);
        struct CancelledReads reads = {stmt, 0, straight ? NULL : &turns, 0, 0};
        struct CancelledReads fetches = reads;
        pthread_t fetcher, canceller;
        pthread_create(&fetcher, NULL, FetchReadAndRunAgain, &fetches);
        pthread_create(&canceller, NULL, CancelNow, &reads);
        const double end = Now() + CANCELLING_SECONDS;
        while (Now() < end)
        {
            if (straight)
                FetchOrGetData(&reads, 1);
            else
                usleep(10 * 1000);
        }
        Set(&reads.m_stop, 1);
        Set(&fetches.m_stop, 1);
        pthread_join(canceller, NULL);
        pthread_join(fetcher, NULL);
        CHECK(0 == reads.m_phantomRows + fetches.m_phantomRows,
              "%d of %d SQLGetData and fetches read a row the statement did not have %s%s",
              reads.m_phantomRows + fetches.m_phantomRows, reads.m_calls + fetches.m_calls, O.m_road,
              async ? ", asynchronously" : "");
        O.FreeHandle(SQL_HANDLE_STMT, stmt);
    }
    Disconnect(env, dbc);
}

/* ---- Read-only connection functions beside a long query --------------------------------------------- */

struct Reader
{
    SQLHDBC m_dbc;
    volatile int m_stop;
    volatile int m_calls;
    pthread_t m_thread;
};

static void* ReadConnection(void* io_reader)
{
    struct Reader* reader = io_reader;
    while (!IsSet(&reader->m_stop))
    {
        char text[256];
        SQLSMALLINT shortLength = 0;
        SQLINTEGER length = 0;
        SQLUINTEGER number = 0;
        SQLUSMALLINT supported = 0;
        SQLUSMALLINT maximum = 0;
        CHECK(SQL_SUCCEEDED(O.GetInfo(reader->m_dbc, SQL_DBMS_NAME, text, sizeof(text), &shortLength)), "SQLGetInfo %s",
              O.m_road);
        CHECK(SQL_SUCCEEDED(O.GetInfo(reader->m_dbc, SQL_MAX_COLUMN_NAME_LEN, &maximum, 0, NULL)), "SQLGetInfo %s",
              O.m_road);
        CHECK(SQL_SUCCEEDED(O.GetInfo(reader->m_dbc, SQL_DATA_SOURCE_NAME, text, sizeof(text), &shortLength)),
              "SQLGetInfo %s", O.m_road);
        CHECK(SQL_SUCCEEDED(O.GetConnectAttr(reader->m_dbc, SQL_ATTR_AUTOCOMMIT, &number, 0, NULL)),
              "SQLGetConnectAttr %s", O.m_road);
        CHECK(SQL_SUCCEEDED(O.GetConnectAttr(reader->m_dbc, SQL_ATTR_CURRENT_CATALOG, text, sizeof(text), &length)),
              "SQLGetConnectAttr %s", O.m_road);
        CHECK(SQL_SUCCEEDED(O.GetFunctions(reader->m_dbc, SQL_API_SQLFETCH, &supported)) && supported,
              "SQLGetFunctions %s", O.m_road);
        CHECK(SQL_SUCCEEDED(O.NativeSql(reader->m_dbc, (SQLCHAR*)"SELECT {fn UCASE('a')}", SQL_NTS, (SQLCHAR*)text,
                                        sizeof(text), &length)),
              "SQLNativeSql %s", O.m_road);
        __atomic_add_fetch(&reader->m_calls, 1, __ATOMIC_SEQ_CST);
    }
    return NULL;
}

struct LongQuery
{
    SQLHSTMT m_stmt;
    char m_text[256];
    SQLRETURN m_rc;
    volatile int m_done;
    pthread_t m_thread;
};

static void* RunLongQuery(void* io_query)
{
    struct LongQuery* query = io_query;
    query->m_rc = O.ExecDirect(query->m_stmt, (SQLCHAR*)query->m_text, SQL_NTS);
    Set(&query->m_done, 1);
    return NULL;
}

/* The state of the query with the marker on the server, read through the observer. */
static void ServerState(SQLHDBC in_observer, const char* in_marker, char* out_state, size_t in_size)
{
    char sql[512];
    snprintf(sql, sizeof(sql),
             "SELECT state FROM system.runtime.queries WHERE query LIKE '%%%s%%' AND query NOT LIKE "
             "'%%system.runtime%%'",
             in_marker);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLLEN length = 0;
    out_state[0] = '\0';
    O.AllocHandle(SQL_HANDLE_STMT, in_observer, &stmt);
    if (SQL_SUCCEEDED(O.ExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)) && SQL_SUCCEEDED(O.Fetch(stmt)))
        O.GetData(stmt, 1, SQL_C_CHAR, out_state, (SQLLEN)in_size, &length);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
}

static void ReadOnlyBesideLongQuery(void)
{
    SQLHENV env, observerEnv;
    SQLHDBC dbc, observer;
    Connect(&env, &dbc);
    Connect(&observerEnv, &observer);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    struct LongQuery query;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &query.m_stmt);
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    char marker[64];
    snprintf(marker, sizeof(marker), "connection_threads_%d_%ld", (int)getpid(), (long)time(NULL));
    snprintf(query.m_text, sizeof(query.m_text), ENDLESS, marker);
    query.m_done = 0;
    pthread_create(&query.m_thread, NULL, RunLongQuery, &query);
    char state[64] = "";
    while (!IsSet(&query.m_done) && (0 != strcmp(state, "RUNNING")))
    {
        ServerState(observer, marker, state, sizeof(state));
        usleep(50 * 1000);
    }
    CHECK(!IsSet(&query.m_done), "the long query ended by itself %s, rc %d", O.m_road, (int)query.m_rc);

    /* The reader runs on and on; queries issued meanwhile do not queue behind it. */
    struct Reader reader = {dbc, 0, 0};
    pthread_create(&reader.m_thread, NULL, ReadConnection, &reader);
    while (__atomic_load_n(&reader.m_calls, __ATOMIC_SEQ_CST) < 50)
        usleep(1000);
    for (int round = 0; round < 5; ++round)
    {
        char failure[6], text[512];
        CHECK(SelectOne(stmt, failure, text, sizeof(text)), "SELECT 1 beside the reader %s (%s %s)", O.m_road, failure,
              text);
    }
    /* Freeing an explicit descriptor that the long query does not use waits for nothing. */
    SQLHDESC unused = SQL_NULL_HDESC;
    CHECK(SQL_SUCCEEDED(O.AllocHandle(SQL_HANDLE_DESC, dbc, &unused)) &&
              SQL_SUCCEEDED(O.FreeHandle(SQL_HANDLE_DESC, unused)),
          "an explicit descriptor beside the long query %s", O.m_road);
    Set(&reader.m_stop, 1);
    pthread_join(reader.m_thread, NULL);
    CHECK(!IsSet(&query.m_done), "the long query ended before the reads and the queries beside it %s", O.m_road);
    ServerState(observer, marker, state, sizeof(state));
    CHECK(0 == strcmp(state, "RUNNING"), "the long query is %s on the server after the reads %s", state, O.m_road);

    while (!IsSet(&query.m_done))
    {
        O.Cancel(query.m_stmt);
        usleep(20 * 1000);
    }
    pthread_join(query.m_thread, NULL);
    O.FreeHandle(SQL_HANDLE_STMT, query.m_stmt);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(observerEnv, observer);
    Disconnect(env, dbc);
}

/* ---- An idle cancel of a partly read cursor in manual-commit mode ------------------------------------ */

static void* CancelStatement(void* in_stmt)
{
    CHECK(SQL_SUCCEEDED(O.Cancel((SQLHSTMT)in_stmt)), "SQLCancel of the idle statement %s", O.m_road);
    return NULL;
}

static void IdleCancelKeepsTransaction(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLHSTMT cursor = SQL_NULL_HSTMT;
    SQLHSTMT other = SQL_NULL_HSTMT;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &cursor);
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &other);
    /* On the application's own thread, and from another thread while the application waits. */
    for (int fromThread = 0; fromThread < 2; ++fromThread)
    {
        const char* how = fromThread ? "from another thread" : "on the same thread";
        char state[6], text[512];
        SQLRETURN rc = O.ExecDirect(cursor, (SQLCHAR*)ROWS, SQL_NTS);
        for (int row = 0; (row < 10) && SQL_SUCCEEDED(rc); ++row)
            rc = O.Fetch(cursor);
        CHECK(SQL_SUCCEEDED(rc), "the first rows %s %s, rc %d", how, O.m_road, (int)rc);
        if (fromThread)
        {
            pthread_t thread;
            pthread_create(&thread, NULL, CancelStatement, cursor);
            pthread_join(thread, NULL);
        }
        else
            CancelStatement(cursor);
        CHECK(SelectOne(other, state, text, sizeof(text)), "a query of the transaction after a cancel %s %s (%s %s)",
              how, O.m_road, state, text);
        CHECK(SelectOne(cursor, state, text, sizeof(text)), "the cancelled statement's next query %s %s (%s %s)", how,
              O.m_road, state, text);
        rc = O.EndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        FirstRecord(SQL_HANDLE_DBC, dbc, state, text, sizeof(text));
        CHECK(SQL_SUCCEEDED(rc), "the commit after a cancel %s %s, rc %d (%s %s)", how, O.m_road, (int)rc, state, text);
    }
    O.FreeHandle(SQL_HANDLE_STMT, cursor);
    O.FreeHandle(SQL_HANDLE_STMT, other);
    Disconnect(env, dbc);
}

/* ---- SQLGetData beside another thread's fetches on the same statement ---------------------------- */

enum
{
    GET_DATA_CALLS = 200000
};

struct Fetching
{
    SQLHSTMT m_stmt;
    volatile int m_stop;
    SQLRETURN m_rc;
};

static void* FetchUntilStopped(void* io_fetching)
{
    struct Fetching* fetching = io_fetching;
    while (!IsSet(&fetching->m_stop) && SQL_SUCCEEDED(fetching->m_rc = O.Fetch(fetching->m_stmt)))
    {}
    return NULL;
}

static void GetDataWaits(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    CHECK(SQL_SUCCEEDED(O.ExecDirect(stmt, (SQLCHAR*)ROWS, SQL_NTS)) && SQL_SUCCEEDED(O.Fetch(stmt)), "the query %s",
          O.m_road);
    struct Fetching fetching = {stmt, 0, SQL_SUCCESS};
    pthread_t thread;
    pthread_create(&thread, NULL, FetchUntilStopped, &fetching);
    /* Another thread's call on the statement clears its records: a failure's state is shown as it
     * is found, and any failure counts. */
    int failed = 0;
    for (int call = 0; call < GET_DATA_CALLS; ++call)
    {
        SQLBIGINT value = 0;
        SQLLEN length = 0;
        const SQLRETURN rc = O.GetData(stmt, 1 + call % 2, SQL_C_SBIGINT, &value, 0, &length);
        if (SQL_SUCCEEDED(rc))
        {
            CHECK((value >= 1) && (value <= 10000), "SQLGetData read %lld %s", (long long)value, O.m_road);
            continue;
        }
        char state[6], text[512];
        FirstRecord(SQL_HANDLE_STMT, stmt, state, text, sizeof(text));
        if (0 == failed++)
            fprintf(stderr, "  the first failed SQLGetData beside the fetches: rc %d (%s %s)\n", (int)rc, state, text);
    }
    Set(&fetching.m_stop, 1);
    pthread_join(thread, NULL);
    CHECK(SQL_SUCCEEDED(fetching.m_rc), "the fetches beside SQLGetData %s, rc %d", O.m_road, (int)fetching.m_rc);
    CHECK(0 == failed, "%d of %d SQLGetData calls failed beside the fetches %s", failed, GET_DATA_CALLS, O.m_road);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(env, dbc);
}

/* ---- A statement's diagnostics stay when its connection pushes an attribute to it -------------------- */

static void DiagnosticsKept(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const struct
    {
        SQLINTEGER m_attribute;
        SQLPOINTER m_value;
        const char* m_name;
    } attributes[] = {
        {SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, "SQL_ATTR_METADATA_ID"},
        {SQL_ATTR_MAX_LENGTH, (SQLPOINTER)0, "SQL_ATTR_MAX_LENGTH"},
        {SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)30, "SQL_ATTR_QUERY_TIMEOUT"},
    };
    for (size_t i = 0; i < sizeof(attributes) / sizeof(attributes[0]); ++i)
    {
        char before[6], after[6], text[512], textAfter[512];
        CHECK(SQL_ERROR == O.ExecDirect(stmt, (SQLCHAR*)"SELECT * FROM no_such_table", SQL_NTS), "the failing query %s",
              O.m_road);
        FirstRecord(SQL_HANDLE_STMT, stmt, before, text, sizeof(text));
        CHECK(SQL_SUCCEEDED(O.SetConnectAttr(dbc, attributes[i].m_attribute, attributes[i].m_value, 0)),
              "%s on the connection %s", attributes[i].m_name, O.m_road);
        FirstRecord(SQL_HANDLE_STMT, stmt, after, textAfter, sizeof(textAfter));
        CHECK((0 != strcmp(before, "none")) && (0 == strcmp(before, after)) && (0 == strcmp(text, textAfter)),
              "the statement's record after %s on the connection %s: %s %s, before it %s %s", attributes[i].m_name,
              O.m_road, after, textAfter, before, text);
    }
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(env, dbc);
}

/* ---- Connects beside other threads' read-only calls on the same handle ------------------------------- */

enum
{
    CONNECT_ROUNDS = 100,
    READ_ONLY_CALLERS = 2
};

/* The calls are made while the connection connects (straight into the driver: the driver manager
 * answers for a connection that is not connected itself) and while it is connected, never beside a
 * disconnect: through the driver manager a disconnect frees the driver's connection, and a call
 * that began while connected would go on into the next connect. */
struct ReadOnlyCaller
{
    SQLHDBC m_dbc;
    int m_nativeSql;
    volatile int* m_allowed;
    volatile int m_inside;
    volatile int m_stop;
    pthread_t m_thread;
};

/* SQLNativeSql or SQLGetFunctions again and again; a call on a connection not yet connected fails
 * with its own record, which must not fail the connect beside it. */
static void* CallReadOnly(void* io_caller)
{
    struct ReadOnlyCaller* caller = io_caller;
    while (!IsSet(&caller->m_stop))
    {
        Set(&caller->m_inside, 1);
        if (!IsSet(caller->m_allowed))
        {
            Set(&caller->m_inside, 0);
            sched_yield();
            continue;
        }
        char text[256];
        SQLINTEGER length = 0;
        SQLUSMALLINT supported = 0;
        if (caller->m_nativeSql)
            O.NativeSql(caller->m_dbc, (SQLCHAR*)"SELECT {fn UCASE('a')}", SQL_NTS, (SQLCHAR*)text, sizeof(text),
                        &length);
        else
            O.GetFunctions(caller->m_dbc, SQL_API_SQLFETCH, &supported);
        Set(&caller->m_inside, 0);
    }
    return NULL;
}

static void ConnectsBesideReadOnlyCalls(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Allocate(&env, &dbc);
    const int duringConnects = (0 != strcmp(O.m_road, "through the driver manager"));
    volatile int allowed = 0;
    struct ReadOnlyCaller callers[READ_ONLY_CALLERS];
    for (int i = 0; i < READ_ONLY_CALLERS; ++i)
    {
        struct ReadOnlyCaller* caller = &callers[i];
        caller->m_dbc = dbc;
        caller->m_nativeSql = (0 == i % 2);
        caller->m_allowed = &allowed;
        caller->m_inside = 0;
        caller->m_stop = 0;
        pthread_create(&caller->m_thread, NULL, CallReadOnly, caller);
    }
    int failed = 0;
    for (int round = 0; round < CONNECT_ROUNDS; ++round)
    {
        Set(&allowed, duringConnects);
        const SQLRETURN rc = DriverConnect(dbc);
        if (!SQL_SUCCEEDED(rc))
        {
            char state[6], text[512];
            FirstRecord(SQL_HANDLE_DBC, dbc, state, text, sizeof(text));
            if (0 == failed++)
                fprintf(stderr, "  the first failed connect, round %d: rc %d (%s %s)\n", round, (int)rc, state, text);
            continue;
        }
        Set(&allowed, 1);
        usleep(2 * 1000);
        Set(&allowed, 0);
        for (int i = 0; i < READ_ONLY_CALLERS; ++i)
            while (IsSet(&callers[i].m_inside))
                sched_yield();
        CHECK(SQL_SUCCEEDED(O.Disconnect(dbc)), "the disconnect of round %d %s", round, O.m_road);
    }
    for (int i = 0; i < READ_ONLY_CALLERS; ++i)
    {
        Set(&callers[i].m_stop, 1);
        pthread_join(callers[i].m_thread, NULL);
    }
    CHECK(0 == failed, "%d of %d connects failed beside read-only calls on the same handle %s", failed, CONNECT_ROUNDS,
          O.m_road);
    O.FreeHandle(SQL_HANDLE_DBC, dbc);
    O.FreeHandle(SQL_HANDLE_ENV, env);
}

/* ---- A failed connection function keeps its record beside the statements' executions ---------------- */

enum
{
    END_TRAN_CALLS = 40,
    TOGGLE_ROUNDS = 25,
    /* An attribute that no driver knows. */
    NO_SUCH_ATTRIBUTE = 1999999,
    EXECUTING_THREADS = 3
};

struct Executor
{
    SQLHDBC m_dbc;
    volatile int m_stop;
    volatile int m_executions;
    pthread_t m_thread;
};

/* SELECT 1 on a statement of its own until stopped; a commit or a change of the commit mode beside it
 * may end its transaction and fail a query: only the connection's records matter here. */
static void* ExecuteUntilStopped(void* io_executor)
{
    struct Executor* executor = io_executor;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    O.AllocHandle(SQL_HANDLE_STMT, executor->m_dbc, &stmt);
    while (!IsSet(&executor->m_stop))
    {
        char state[6], text[512];
        SelectOne(stmt, state, text, sizeof(text));
        __atomic_add_fetch(&executor->m_executions, 1, __ATOMIC_SEQ_CST);
    }
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    return NULL;
}

static void StartExecutors(struct Executor* out_executors, SQLHDBC in_dbc)
{
    for (int i = 0; i < EXECUTING_THREADS; ++i)
    {
        out_executors[i].m_dbc = in_dbc;
        out_executors[i].m_stop = 0;
        out_executors[i].m_executions = 0;
        pthread_create(&out_executors[i].m_thread, NULL, ExecuteUntilStopped, &out_executors[i]);
    }
    /* Their statements are allocated (a call on the connection's handle) before the connection's calls
     * begin. */
    for (int i = 0; i < EXECUTING_THREADS; ++i)
        while (0 == __atomic_load_n(&out_executors[i].m_executions, __ATOMIC_SEQ_CST))
            usleep(1000);
}

static void StopExecutors(struct Executor* io_executors)
{
    for (int i = 0; i < EXECUTING_THREADS; ++i)
        Set(&io_executors[i].m_stop, 1);
    for (int i = 0; i < EXECUTING_THREADS; ++i)
        pthread_join(io_executors[i].m_thread, NULL);
}

/* Until every executor has run a whole query that began after the call. */
static void WaitForExecutions(struct Executor* in_executors)
{
    int before[EXECUTING_THREADS];
    for (int i = 0; i < EXECUTING_THREADS; ++i)
        before[i] = __atomic_load_n(&in_executors[i].m_executions, __ATOMIC_SEQ_CST);
    for (int i = 0; i < EXECUTING_THREADS; ++i)
        while (__atomic_load_n(&in_executors[i].m_executions, __ATOMIC_SEQ_CST) < before[i] + 2)
            usleep(1000);
}

/* A connection function that failed keeps its record until the next call on the connection, whatever
 * its statements run meanwhile: read once every executor has run another query. in_expected is the
 * state it must have, or NULL for any. Counts the calls that had none. */
static int RecordOfFailure(SQLHDBC in_dbc, struct Executor* in_executors, const char* in_what, SQLRETURN in_rc,
                           const char* in_expected)
{
    WaitForExecutions(in_executors);
    char state[6], text[512];
    FirstRecord(SQL_HANDLE_DBC, in_dbc, state, text, sizeof(text));
    if ((0 != strcmp(state, "none")) && ((NULL == in_expected) || (0 == strcmp(state, in_expected))))
        return 0;
    static int reported = 0;
    if (reported++ < 3)
        fprintf(stderr, "  %s %s: rc %d, its first record %s %s\n", in_what, O.m_road, (int)in_rc, state, text);
    return 1;
}

/* SQLEndTran with a completion type that is neither commit nor rollback, beside executions, in a
 * transaction that a first query opened. */
static void EndTranRecordKept(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    char state[6], text[512];
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    CHECK(SelectOne(stmt, state, text, sizeof(text)), "the first query %s (%s %s)", O.m_road, state, text);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    struct Executor executors[EXECUTING_THREADS];
    StartExecutors(executors, dbc);
    int succeeded = 0, missing = 0;
    for (int call = 0; call < END_TRAN_CALLS; ++call)
    {
        const SQLRETURN rc = O.EndTran(SQL_HANDLE_DBC, dbc, 99);
        if (SQL_SUCCEEDED(rc))
            ++succeeded;
        else
            missing += RecordOfFailure(dbc, executors, "SQLEndTran(99)", rc, "HY012");
    }
    StopExecutors(executors);
    CHECK(0 == succeeded, "%d of %d SQLEndTran(99) calls succeeded %s", succeeded, END_TRAN_CALLS, O.m_road);
    CHECK(0 == missing, "%d of %d failed SQLEndTran(99) calls had no HY012 record %s", missing, END_TRAN_CALLS,
          O.m_road);
    Disconnect(env, dbc);
}

/* Autocommit toggled, an attribute refused and the transaction committed beside executions: whatever
 * fails has a record. */
static void ToggleRecordsKept(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    struct Executor executors[EXECUTING_THREADS];
    StartExecutors(executors, dbc);
    int failed = 0, missing = 0;
    for (int round = 0; round < TOGGLE_ROUNDS; ++round)
    {
        const uintptr_t mode = (0 == round % 2) ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON;
        SQLRETURN rc = O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)mode, 0);
        if (!SQL_SUCCEEDED(rc))
        {
            ++failed;
            missing += RecordOfFailure(dbc, executors, "SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT)", rc, NULL);
        }
        rc = O.SetConnectAttr(dbc, NO_SUCH_ATTRIBUTE, (SQLPOINTER)1, 0);
        CHECK(!SQL_SUCCEEDED(rc), "an unknown connection attribute was set %s", O.m_road);
        ++failed;
        missing += RecordOfFailure(dbc, executors, "SQLSetConnectAttr(unknown)", rc, "HY092");
        rc = O.EndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        if (!SQL_SUCCEEDED(rc))
        {
            ++failed;
            missing += RecordOfFailure(dbc, executors, "SQLEndTran(SQL_COMMIT)", rc, NULL);
        }
    }
    StopExecutors(executors);
    CHECK(0 == missing, "%d of %d failed connection calls had no record %s", missing, failed, O.m_road);
    Disconnect(env, dbc);
}


/* ---- A disconnect beside a running execution -------------------------------------------------------- */

enum
{
    DISCONNECT_ROUNDS = 6
};

/* Some seconds of counting before the first (and only) row. */
static const char* SECONDS_TO_FIRST_ROW =
    "SELECT count(*) FROM UNNEST(sequence(1, 10000)) a(x) CROSS JOIN UNNEST(sequence(1, 10000)) b(y)";

/* The SQLSTATE of the connection's first record ("none" without one). */
static void ConnectionState(SQLHDBC in_dbc, char* out_state)
{
    char text[512];
    FirstRecord(SQL_HANDLE_DBC, in_dbc, out_state, text, sizeof(text));
}

/* Cancels the long query until its call has returned. */
static void CancelUntilDone(struct LongQuery* io_query)
{
    while (!IsSet(&io_query->m_done))
    {
        O.Cancel(io_query->m_stmt);
        usleep(20 * 1000);
    }
}

/* SQLDisconnect 50-350 ms into another thread's execution cancels it, waits for it to leave and
 * succeeds; the execution answers SQL_ERROR, or SQL_INVALID_HANDLE when it comes back after the
 * disconnect freed its statement. Freeing the connected connection stays HY010. */
static void DisconnectBesideExecution(void)
{
    srand((unsigned)getpid());
    for (int round = 0; round < DISCONNECT_ROUNDS; ++round)
    {
        SQLHENV env;
        SQLHDBC dbc;
        char state[6];
        Connect(&env, &dbc);
        struct LongQuery query;
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &query.m_stmt);
        snprintf(query.m_text, sizeof(query.m_text), "%s", SECONDS_TO_FIRST_ROW);
        query.m_done = 0;
        pthread_create(&query.m_thread, NULL, RunLongQuery, &query);
        usleep((useconds_t)(50 + rand() % 300) * 1000);
        SQLRETURN rc = O.FreeHandle(SQL_HANDLE_DBC, dbc);
        ConnectionState(dbc, state);
        CHECK((SQL_ERROR == rc) && (0 == strcmp(state, "HY010")), "freeing the connected connection %s: rc %d (%s)",
              O.m_road, (int)rc, state);
        const int endedBefore = IsSet(&query.m_done);
        rc = O.Disconnect(dbc);
        strcpy(state, "none");
        if (!SQL_SUCCEEDED(rc))
            ConnectionState(dbc, state);
        CHECK(SQL_SUCCEEDED(rc), "SQLDisconnect beside the execution %s: rc %d (%s)", O.m_road, (int)rc, state);
        if (!SQL_SUCCEEDED(rc))
        {
            /* Refused: the case ends the query itself and disconnects again. */
            CancelUntilDone(&query);
            O.Disconnect(dbc);
        }
        pthread_join(query.m_thread, NULL);
        CHECK(endedBefore || (SQL_ERROR == query.m_rc) || (SQL_INVALID_HANDLE == query.m_rc),
              "the execution beside the disconnect %s answered %d", O.m_road, (int)query.m_rc);
        O.FreeHandle(SQL_HANDLE_DBC, dbc);
        O.FreeHandle(SQL_HANDLE_ENV, env);
    }
}

/* ---- Statement calls beside disconnects of their connection ----------------------------------------- */

enum
{
    STATEMENT_THREADS = 2,
    STATEMENT_RECONNECTS = 40,
    ATTRIBUTE_CALLS = 20
};

struct AttributeCaller
{
    SQLHDBC m_dbc;
    volatile int m_stop;
    volatile int m_statements;
    int m_unexpected;
    pthread_t m_thread;
};

/* What a call may answer beside a disconnect: success, an error (08003 when it finds the connection
 * closed), or SQL_INVALID_HANDLE when it comes once the disconnect has freed its handle. Counts the
 * other answers and prints the first. */
static void ExpectBesideDisconnect(int* io_unexpected, const char* in_function, SQLRETURN in_rc)
{
    if (SQL_SUCCEEDED(in_rc) || (SQL_ERROR == in_rc) || (SQL_INVALID_HANDLE == in_rc))
        return;
    if (0 == (*io_unexpected)++)
        fprintf(stderr, "  %s beside the disconnects %s: rc %d\n", in_function, O.m_road, (int)in_rc);
}

/* Allocates a statement, sets and reads one of its attributes and frees it, again and again. */
static void* AllocateAndSetAttributes(void* io_caller)
{
    struct AttributeCaller* caller = io_caller;
    while (!IsSet(&caller->m_stop))
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        const SQLRETURN rc = O.AllocHandle(SQL_HANDLE_STMT, caller->m_dbc, &stmt);
        ExpectBesideDisconnect(&caller->m_unexpected, "SQLAllocHandle(SQL_HANDLE_STMT)", rc);
        if (!SQL_SUCCEEDED(rc))
        {
            usleep(100);
            continue;
        }
        for (uintptr_t call = 0; call < ATTRIBUTE_CALLS; ++call)
        {
            SQLULEN timeout = 0;
            ExpectBesideDisconnect(&caller->m_unexpected, "SQLSetStmtAttr",
                                   O.SetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(call % 5), 0));
            ExpectBesideDisconnect(&caller->m_unexpected, "SQLGetStmtAttr",
                                   O.GetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, NULL));
        }
        ExpectBesideDisconnect(&caller->m_unexpected, "SQLFreeHandle(SQL_HANDLE_STMT)",
                               O.FreeHandle(SQL_HANDLE_STMT, stmt));
        __atomic_add_fetch(&caller->m_statements, 1, __ATOMIC_SEQ_CST);
    }
    return NULL;
}

/* Threads allocate statements and call them while the connection disconnects (which frees them) and
 * connects again: each disconnect succeeds, and each call answers as above. */
static void StatementCallsBesideDisconnects(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    srand((unsigned)getpid());
    struct AttributeCaller callers[STATEMENT_THREADS];
    for (int i = 0; i < STATEMENT_THREADS; ++i)
    {
        callers[i].m_dbc = dbc;
        callers[i].m_stop = 0;
        callers[i].m_statements = 0;
        callers[i].m_unexpected = 0;
        pthread_create(&callers[i].m_thread, NULL, AllocateAndSetAttributes, &callers[i]);
    }
    for (int round = 0; round < STATEMENT_RECONNECTS; ++round)
    {
        for (int i = 0; i < STATEMENT_THREADS; ++i)
            while (0 == __atomic_load_n(&callers[i].m_statements, __ATOMIC_SEQ_CST))
                usleep(100);
        usleep((useconds_t)(rand() % 3000));
        SQLRETURN rc = O.Disconnect(dbc);
        char state[6] = "none";
        if (!SQL_SUCCEEDED(rc))
            ConnectionState(dbc, state);
        CHECK(SQL_SUCCEEDED(rc), "SQLDisconnect %d beside the statements' calls %s: rc %d (%s)", round, O.m_road,
              (int)rc, state);
        /* Refused (the calls inside were not ended): tried again until they have left. */
        for (int attempt = 0; (attempt < 1000) && !SQL_SUCCEEDED(rc); ++attempt)
        {
            usleep(10 * 1000);
            rc = O.Disconnect(dbc);
        }
        for (int i = 0; i < STATEMENT_THREADS; ++i)
            Set(&callers[i].m_statements, 0);
        rc = DriverConnect(dbc);
        CHECK(SQL_SUCCEEDED(rc), "connect %d beside the statements' calls %s, rc %d", round, O.m_road, (int)rc);
        if (!SQL_SUCCEEDED(rc))
            break;
    }
    for (int i = 0; i < STATEMENT_THREADS; ++i)
    {
        Set(&callers[i].m_stop, 1);
        pthread_join(callers[i].m_thread, NULL);
        CHECK(0 == callers[i].m_unexpected, "%d statement calls beside the disconnects answered otherwise %s",
              callers[i].m_unexpected, O.m_road);
    }
    UsableAfterwards(dbc, "statement calls beside disconnects");
    Disconnect(env, dbc);
}

/* ---- A statement freed while its execution waits behind a commit ----------------------------------- */

enum
{
    QUEUED_ROUNDS = 2,
    /* Long enough for a call started on another thread to reach its wait. */
    SETTLE_MILLISECONDS = 300
};

struct WaitingCall
{
    SQLHANDLE m_handle;
    SQLRETURN m_rc;
    volatile int m_done;
    pthread_t m_thread;
};

static void* CommitBehindQuery(void* io_call)
{
    struct WaitingCall* call = io_call;
    call->m_rc = O.EndTran(SQL_HANDLE_DBC, call->m_handle, SQL_COMMIT);
    Set(&call->m_done, 1);
    return NULL;
}

static void* ExecuteBehindCommit(void* io_call)
{
    struct WaitingCall* call = io_call;
    call->m_rc = O.ExecDirect(call->m_handle, (SQLCHAR*)"SELECT 1", SQL_NTS);
    Set(&call->m_done, 1);
    return NULL;
}

static void StartWaitingCall(struct WaitingCall* out_call, SQLHANDLE in_handle, void* (*in_run)(void*))
{
    out_call->m_handle = in_handle;
    out_call->m_rc = SQL_SUCCESS;
    out_call->m_done = 0;
    pthread_create(&out_call->m_thread, NULL, in_run, out_call);
    usleep(SETTLE_MILLISECONDS * 1000);
}

/* The query until the server runs it. */
static void StartLongQuery(struct LongQuery* io_query, SQLHDBC in_observer, const char* in_marker)
{
    snprintf(io_query->m_text, sizeof(io_query->m_text), ENDLESS, in_marker);
    io_query->m_done = 0;
    pthread_create(&io_query->m_thread, NULL, RunLongQuery, io_query);
    char state[64] = "";
    while (!IsSet(&io_query->m_done) && (0 != strcmp(state, "RUNNING")))
    {
        ServerState(in_observer, in_marker, state, sizeof(state));
        usleep(50 * 1000);
    }
}

/* In manual-commit mode a long query on statement A holds the connection, a commit waits for sole use
 * of it, and an execution on statement S waits behind the commit. Freeing S ends that execution
 * (SQL_ERROR, HY008; or SQL_INVALID_HANDLE when it comes back after the free) and succeeds, while A
 * runs on. */
static void FreeBesideQueuedExecution(void)
{
    SQLHENV env, observerEnv;
    SQLHDBC dbc, observer;
    Connect(&env, &dbc);
    Connect(&observerEnv, &observer);
    O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    for (int round = 0; round < QUEUED_ROUNDS; ++round)
    {
        struct LongQuery query;
        SQLHSTMT freed = SQL_NULL_HSTMT;
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &query.m_stmt);
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &freed);
        char marker[64];
        snprintf(marker, sizeof(marker), "queued_free_%d_%ld_%d", (int)getpid(), (long)time(NULL), round);
        StartLongQuery(&query, observer, marker);
        struct WaitingCall commit, execution;
        StartWaitingCall(&commit, dbc, CommitBehindQuery);
        StartWaitingCall(&execution, freed, ExecuteBehindCommit);
        CHECK(!IsSet(&commit.m_done) && !IsSet(&execution.m_done),
              "the commit (%s, rc %d) or the execution behind it (%s, rc %d) did not wait for the long query %s",
              IsSet(&commit.m_done) ? "returned" : "waits", (int)commit.m_rc,
              IsSet(&execution.m_done) ? "returned" : "waits", (int)execution.m_rc, O.m_road);
        const SQLRETURN rc = O.FreeHandle(SQL_HANDLE_STMT, freed);
        CHECK(SQL_SUCCEEDED(rc), "freeing the statement whose execution waits %s, rc %d", O.m_road, (int)rc);
        /* The watchdog fails a free that leaves the execution waiting. */
        pthread_join(execution.m_thread, NULL);
        CHECK((SQL_ERROR == execution.m_rc) || (SQL_INVALID_HANDLE == execution.m_rc),
              "the execution whose statement was freed %s answered %d", O.m_road, (int)execution.m_rc);
        CHECK(!IsSet(&query.m_done), "the long query ended beside the free %s, rc %d", O.m_road, (int)query.m_rc);
        CancelUntilDone(&query);
        pthread_join(query.m_thread, NULL);
        pthread_join(commit.m_thread, NULL);
        O.FreeHandle(SQL_HANDLE_STMT, query.m_stmt);
    }
    UsableAfterwards(dbc, "a statement freed while its execution waits");
    Disconnect(observerEnv, observer);
    Disconnect(env, dbc);
}

/* ---- A connection closed beside its running query, as pyodbc closes it ------------------------------ */

enum
{
    CLOSE_ROUNDS = 5,
    /* pyodbc's close() 0.7 s into the query. */
    CLOSE_AFTER_MILLISECONDS = 700,
    /* Seconds the server may take to list a cancelled query as ended. */
    SERVER_END_SECONDS = 10
};

/* The socket descriptors the process holds. */
static int OpenSockets(void)
{
    char path[64], target[64];
    int sockets = 0;
    for (int fd = 0; fd < 4096; ++fd)
    {
        snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(path, target, sizeof(target) - 1);
        if ((length > 7) && (0 == strncmp(target, "socket:", 7)))
            ++sockets;
    }
    return sockets;
}

/* The queries with the marker that the server has not ended. */
static int QueriesLeft(SQLHDBC in_observer, const char* in_marker)
{
    char sql[512], count[32];
    snprintf(sql, sizeof(sql),
             "SELECT count(*) FROM system.runtime.queries WHERE state NOT IN ('FINISHED', 'FAILED') AND query LIKE "
             "'%%%s%%' AND query NOT LIKE '%%system.runtime%%'",
             in_marker);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLLEN length = 0;
    strcpy(count, "-1");
    O.AllocHandle(SQL_HANDLE_STMT, in_observer, &stmt);
    if (SQL_SUCCEEDED(O.ExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)) && SQL_SUCCEEDED(O.Fetch(stmt)))
        O.GetData(stmt, 1, SQL_C_CHAR, count, sizeof(count), &length);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    return atoi(count);
}

/* The driver's own functions, for the calls that a case makes as unixODBC makes them from within
 * its functions. */
static struct OdbcCalls driverCalls;

/* The long query on the driver's own statement of in_stmt (through the driver manager), as unixODBC's
 * SQLExecDirect runs it: unixODBC 2.3.11 itself crashes when its SQLExecDirect returns after another
 * thread's SQLDisconnect freed the statement (libodbc's SQLExecDirect, no driver code on the stack). */
static void* RunLongQueryInDriver(void* io_query)
{
    struct LongQuery* query = io_query;
    query->m_rc = driverCalls.ExecDirect(query->m_stmt, (SQLCHAR*)query->m_text, SQL_NTS);
    Set(&query->m_done, 1);
    return NULL;
}

/* Seconds from SQLCancel of the running query to the return of its call: what a close beside it may
 * take, several times over. */
static double CancelSeconds(SQLHENV in_env, const char* in_marker)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    O.AllocHandle(SQL_HANDLE_DBC, in_env, &dbc);
    DriverConnect(dbc);
    struct LongQuery query;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &query.m_stmt);
    snprintf(query.m_text, sizeof(query.m_text), ENDLESS, in_marker);
    query.m_done = 0;
    pthread_create(&query.m_thread, NULL, RunLongQuery, &query);
    usleep(CLOSE_AFTER_MILLISECONDS * 1000);
    const double start = Now();
    CHECK(SQL_SUCCEEDED(O.Cancel(query.m_stmt)), "SQLCancel of the running query %s", O.m_road);
    pthread_join(query.m_thread, NULL);
    const double took = Now() - start;
    char state[6], text[512];
    FirstRecord(SQL_HANDLE_STMT, query.m_stmt, state, text, sizeof(text));
    CHECK((SQL_ERROR == query.m_rc) && (0 == strcmp(state, "HY008")), "the cancelled query %s: rc %d (%s %s)", O.m_road,
          (int)query.m_rc, state, text);
    O.FreeHandle(SQL_HANDLE_STMT, query.m_stmt);
    O.Disconnect(dbc);
    O.FreeHandle(SQL_HANDLE_DBC, dbc);
    return took;
}

/* Closes the connection as pyodbc's close() does (a rollback in manual-commit mode, SQLDisconnect,
 * SQLFreeHandle), optionally after SQLCancel of the running statement; whether every call
 * succeeded. */
static int CloseAsPyodbc(SQLHDBC in_dbc, SQLHSTMT in_running, int in_manualCommit, int in_cancelFirst,
                         const char* in_what)
{
    char state[6] = "none";
    int closed = 1;
    if (in_cancelFirst)
    {
        const SQLRETURN rc = O.Cancel(in_running);
        CHECK(SQL_SUCCEEDED(rc), "%s %s: SQLCancel, rc %d", in_what, O.m_road, (int)rc);
    }
    if (in_manualCommit)
    {
        const SQLRETURN rc = O.EndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK);
        if (!SQL_SUCCEEDED(rc))
            ConnectionState(in_dbc, state);
        CHECK(SQL_SUCCEEDED(rc), "%s %s: the rollback, rc %d (%s)", in_what, O.m_road, (int)rc, state);
    }
    SQLRETURN rc = O.Disconnect(in_dbc);
    if (!SQL_SUCCEEDED(rc))
        ConnectionState(in_dbc, state);
    CHECK(SQL_SUCCEEDED(rc), "%s %s: SQLDisconnect, rc %d (%s)", in_what, O.m_road, (int)rc, state);
    closed = SQL_SUCCEEDED(rc);
    rc = O.FreeHandle(SQL_HANDLE_DBC, in_dbc);
    if (!SQL_SUCCEEDED(rc))
        ConnectionState(in_dbc, state);
    CHECK(SQL_SUCCEEDED(rc), "%s %s: SQLFreeHandle(SQL_HANDLE_DBC), rc %d (%s)", in_what, O.m_road, (int)rc, state);
    return closed && SQL_SUCCEEDED(rc);
}

/* pyodbc's close() while another thread's execute() runs: with a plain close (autocommit on) and
 * after SQLCancel of the running statement (autocommit on and off: in manual-commit mode pyodbc's
 * close rolls back first, and a rollback waits for the query it would end, as a commit does),
 * CLOSE_ROUNDS each (through the driver manager the
 * execution runs on the driver's statement, see RunLongQueryInDriver). Every close succeeds within a
 * small multiple of a cancel's own time, the running call ends (SQL_ERROR, or SQL_INVALID_HANDLE when
 * it comes back after the close freed its statement), the server runs none of the queries
 * afterwards, and the process holds no more sockets than before. */
static void CloseBesideQuery(void)
{
    static const struct
    {
        const char* m_name;
        int m_manualCommit;
        int m_cancelFirst;
    } CLOSES[] = {
        {"a close beside a query", 0, 0},
        {"SQLCancel and a close beside a query", 0, 1},
        {"SQLCancel and a close beside a query in manual-commit mode", 1, 1},
    };
    const int socketsBefore = OpenSockets();
    SQLHENV env, observerEnv;
    SQLHDBC observer;
    Connect(&observerEnv, &observer);
    if (!straight && !LoadDriverCalls(&driverCalls))
        exit(1);
    O.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    O.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    char marker[64];
    snprintf(marker, sizeof(marker), "close_beside_query_%d_%ld", (int)getpid(), (long)time(NULL));
    const double cancel = CancelSeconds(env, marker);
    const double bound = (10 * cancel > 10) ? 10 * cancel : 10;
    for (size_t c = 0; c < sizeof(CLOSES) / sizeof(CLOSES[0]); ++c)
    {
        double longest = 0;
        for (int round = 0; round < CLOSE_ROUNDS; ++round)
        {
            SQLHDBC dbc = SQL_NULL_HDBC;
            O.AllocHandle(SQL_HANDLE_DBC, env, &dbc);
            DriverConnect(dbc);
            if (CLOSES[c].m_manualCommit)
                O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
            struct LongQuery query;
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
            query.m_stmt = stmt;
            if (!straight)
                O.GetInfo(dbc, SQL_DRIVER_HSTMT, &query.m_stmt, sizeof(query.m_stmt), NULL);
            snprintf(query.m_text, sizeof(query.m_text), ENDLESS, marker);
            query.m_done = 0;
            pthread_create(&query.m_thread, NULL, straight ? RunLongQuery : RunLongQueryInDriver, &query);
            usleep(CLOSE_AFTER_MILLISECONDS * 1000);
            const double start = Now();
            const int closed =
                CloseAsPyodbc(dbc, stmt, CLOSES[c].m_manualCommit, CLOSES[c].m_cancelFirst, CLOSES[c].m_name);
            const double took = Now() - start;
            CHECK(took <= bound, "%s %s took %.1f s, a cancel %.2f s", CLOSES[c].m_name, O.m_road, took, cancel);
            longest = (took > longest) ? took : longest;
            /* As pyodbc does, a connection whose close failed is left behind; its query is ended here
             * (it would run for ever). The watchdog fails a close that leaves the call running. */
            if (!closed)
            {
                query.m_stmt = stmt;
                CancelUntilDone(&query);
            }
            pthread_join(query.m_thread, NULL);
            CHECK((SQL_ERROR == query.m_rc) || (SQL_INVALID_HANDLE == query.m_rc),
                  "%s %s: the running call answered %d", CLOSES[c].m_name, O.m_road, (int)query.m_rc);
        }
        printf("  %s %s: the longest of %d took %.2f s, a cancel %.2f s\n", CLOSES[c].m_name, O.m_road, CLOSE_ROUNDS,
               longest, cancel);
        fflush(stdout);
    }
    int left = QueriesLeft(observer, marker);
    for (const double until = Now() + SERVER_END_SECONDS; (0 != left) && (Now() < until); usleep(200 * 1000))
        left = QueriesLeft(observer, marker);
    CHECK(0 == left, "%d queries beside the closes %s still run on the server", left, O.m_road);
    O.FreeHandle(SQL_HANDLE_ENV, env);
    Disconnect(observerEnv, observer);
    const int socketsAfter = OpenSockets();
    CHECK(socketsAfter <= socketsBefore, "the closes %s left %d sockets open, %d before", O.m_road, socketsAfter,
          socketsBefore);
}

/* ---- Errors the C interface posts, beside another thread's ------------------------------------------ */

enum
{
    REFUSED_ATTRIBUTE_CALLS = 50000
};

struct AttributeRefuser
{
    SQLHDBC m_dbc;
    SQLINTEGER m_attribute;
    int m_mixed;
    pthread_t m_thread;
};

/* Each failed call leaves exactly one record, its own or that of the other thread's call that ended
 * after it: never both, never none. */
static void* RefuseAttributes(void* io_refuser)
{
    struct AttributeRefuser* refuser = io_refuser;
    for (int call = 0; call < REFUSED_ATTRIBUTE_CALLS; ++call)
    {
        char value[64];
        SQLINTEGER length = 0;
        const SQLRETURN rc = O.GetConnectAttr(refuser->m_dbc, refuser->m_attribute, value, sizeof(value), &length);
        SQLCHAR state[6] = "", text[256];
        SQLINTEGER native = 0;
        SQLSMALLINT textLength = 0;
        const SQLRETURN first =
            O.GetDiagRec(SQL_HANDLE_DBC, refuser->m_dbc, 1, state, &native, text, sizeof(text), &textLength);
        const SQLRETURN second =
            O.GetDiagRec(SQL_HANDLE_DBC, refuser->m_dbc, 2, state, &native, text, sizeof(text), &textLength);
        if ((SQL_ERROR != rc) || !SQL_SUCCEEDED(first) || (SQL_NO_DATA != second))
        {
            if (0 == refuser->m_mixed++)
                fprintf(stderr, "  SQLGetConnectAttr(%d) %s: rc %d, record 1 rc %d, record 2 rc %d\n",
                        (int)refuser->m_attribute, O.m_road, (int)rc, (int)first, (int)second);
        }
    }
    return NULL;
}

/* Two threads refused an unknown attribute by the ANSI SQLGetConnectAttr, whose refusal the C
 * interface posts before the connection's entry: each failure replaces the connection's records
 * whole. */
static void BoundaryRecordsKept(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    struct AttributeRefuser refusers[2];
    for (int i = 0; i < 2; ++i)
    {
        refusers[i] = (struct AttributeRefuser){dbc, 99001 + i, 0, 0};
        pthread_create(&refusers[i].m_thread, NULL, RefuseAttributes, &refusers[i]);
    }
    for (int i = 0; i < 2; ++i)
    {
        pthread_join(refusers[i].m_thread, NULL);
        CHECK(0 == refusers[i].m_mixed, "%d of %d refused attributes left other than one record %s",
              refusers[i].m_mixed, REFUSED_ATTRIBUTE_CALLS, O.m_road);
    }
    Disconnect(env, dbc);
}

/* ---- Read-only connection functions beside connects and disconnects ------------------------------- */

enum
{
    RECONNECT_ROUNDS = 100,
    READING_THREADS = 3
};

struct Prober
{
    /* The calls and the handle the prober uses; the handle is read before each call. */
    struct OdbcCalls* m_calls;
    SQLHDBC volatile* m_dbc;
    int m_function;
    volatile int m_stop;
    int m_unexpected;
    pthread_t m_thread;
};

/* What a read-only call may answer beside a connect or a disconnect (its record is not read here,
 * beside other threads' calls on the handle). */
static void ExpectReadOnly(struct Prober* io_prober, const char* in_function, SQLRETURN in_rc)
{
    ExpectBesideDisconnect(&io_prober->m_unexpected, in_function, in_rc);
}

/* Each prober calls one function of the table. */
static void* ProbeConnection(void* io_prober)
{
    struct Prober* prober = io_prober;
    struct OdbcCalls* calls = prober->m_calls;
    while (!IsSet(&prober->m_stop))
    {
        char text[256];
        SQLINTEGER length = 0;
        SQLSMALLINT shortLength = 0;
        SQLUSMALLINT supported = 0;
        SQLHDBC dbc = __atomic_load_n(prober->m_dbc, __ATOMIC_SEQ_CST);
        if (SQL_NULL_HDBC == dbc)
            continue;
        switch (prober->m_function)
        {
            case 0:
                ExpectReadOnly(prober, "SQLNativeSql",
                               calls->NativeSql(dbc, (SQLCHAR*)"SELECT {fn UCASE('a')}", SQL_NTS, (SQLCHAR*)text,
                                                sizeof(text), &length));
                break;
            case 1:
                ExpectReadOnly(prober, "SQLGetInfo",
                               calls->GetInfo(dbc, SQL_DBMS_NAME, text, sizeof(text), &shortLength));
                break;
            default:
                ExpectReadOnly(prober, "SQLGetFunctions", calls->GetFunctions(dbc, SQL_API_SQLFETCH, &supported));
                break;
        }
    }
    return NULL;
}

/* Handle validation on: a call that comes once its connection is freed finds the handle gone. */
static void ValidateHandles(void)
{
    static char path[256];
    char line[512];
    snprintf(path, sizeof(path), "/tmp/connection_threads_%d.ini", (int)getpid());
    FILE* from = getenv("NIMBUSWAYINI") ? fopen(getenv("NIMBUSWAYINI"), "r") : NULL;
    FILE* to = fopen(path, "w");
    fputs("[Driver]\nEnableODBCHandleValidation=1\n", to);
    while (from && fgets(line, sizeof(line), from))
        if (0 != strncmp(line, "[Driver]", 8))
            fputs(line, to);
    if (from)
        fclose(from);
    fclose(to);
    setenv("NIMBUSWAYINI", path, 1);
}

/* Read-only calls on other threads while the connection connects and disconnects again and again.
 * The driver manager frees the driver's connection within SQLDisconnect: its probers call the
 * driver on the driver's own handle, as the driver manager does inside its functions (whose own
 * handling of another thread's disconnect is not safe), and the calls inside return before the
 * connection goes. Straight into the driver they meet the disconnect and answer 08003. */
static void ReadOnlyBesideDisconnects(void)
{
    static struct OdbcCalls D;
    char connection[256];
    snprintf(connection, sizeof(connection), "DSN=%s",
             getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino");
    ValidateHandles();
    /* Another connection keeps the driver loaded between the rounds. */
    SQLHENV env, keeperEnv;
    SQLHDBC dbc, keeper;
    SQLHDBC volatile probed = SQL_NULL_HDBC;
    Connect(&keeperEnv, &keeper);
    if (!straight && !LoadDriverCalls(&D))
        exit(1);
    O.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    O.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    O.AllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (straight)
        probed = dbc;
    struct Prober probers[READING_THREADS];
    for (int i = 0; i < READING_THREADS; ++i)
    {
        probers[i].m_calls = straight ? &O : &D;
        probers[i].m_dbc = &probed;
        probers[i].m_function = i;
        probers[i].m_stop = 0;
        probers[i].m_unexpected = 0;
        pthread_create(&probers[i].m_thread, NULL, ProbeConnection, &probers[i]);
    }
    for (int round = 0; round < RECONNECT_ROUNDS; ++round)
    {
        /* What a connect answers beside calls that fail is not this case's concern: it is tried
         * again (after a disconnect, in case it did connect) until it succeeds. */
        SQLRETURN rc = SQL_ERROR;
        for (int attempt = 0; (attempt < 20) && !SQL_SUCCEEDED(rc); ++attempt)
        {
            if (0 != attempt)
                O.Disconnect(dbc);
            rc = O.DriverConnect(dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
        }
        CHECK(SQL_SUCCEEDED(rc), "connect %d beside the read-only calls %s, rc %d", round, O.m_road, (int)rc);
        if (!straight)
        {
            SQLHDBC driverDbc = SQL_NULL_HDBC;
            O.GetInfo(dbc, SQL_DRIVER_HDBC, &driverDbc, sizeof(driverDbc), NULL);
            __atomic_store_n(&probed, driverDbc, __ATOMIC_SEQ_CST);
        }
        usleep((useconds_t)(rand() % 20) * 1000);
        CHECK(SQL_SUCCEEDED(O.Disconnect(dbc)), "disconnect %d beside the read-only calls %s", round, O.m_road);
    }
    for (int i = 0; i < READING_THREADS; ++i)
    {
        Set(&probers[i].m_stop, 1);
        pthread_join(probers[i].m_thread, NULL);
        CHECK(0 == probers[i].m_unexpected, "%d read-only calls beside the disconnects answered otherwise %s",
              probers[i].m_unexpected, O.m_road);
    }
    /* Once disconnected, the read-only calls answer 08003. */
    char text[256], state[6];
    SQLINTEGER length = 0;
    const SQLRETURN rc = O.NativeSql(dbc, (SQLCHAR*)"SELECT 1", SQL_NTS, (SQLCHAR*)text, sizeof(text), &length);
    ConnectionState(dbc, state);
    CHECK((SQL_ERROR == rc) && (0 == strcmp(state, "08003")), "SQLNativeSql after the disconnects %s: rc %d (%s)",
          O.m_road, (int)rc, state);
    O.FreeHandle(SQL_HANDLE_DBC, dbc);
    O.FreeHandle(SQL_HANDLE_ENV, env);
    Disconnect(keeperEnv, keeper);
    unlink(getenv("NIMBUSWAYINI"));
}

/* ---- A commit and a connection attribute beside threads that prepare ------------------------------ */

enum
{
    TIMED_CALLS = 5
};

struct Preparer
{
    SQLHSTMT m_stmt;
    volatile int m_stop;
    volatile int m_prepared;
    pthread_t m_thread;
};

static void* PrepareAgainAndAgain(void* io_preparer)
{
    struct Preparer* preparer = io_preparer;
    while (!IsSet(&preparer->m_stop))
    {
        O.Prepare(preparer->m_stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
        __atomic_add_fetch(&preparer->m_prepared, 1, __ATOMIC_SEQ_CST);
    }
    return NULL;
}

static double Seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* The longest of TIMED_CALLS rounds of a commit (in_which 0) or a connection attribute (1). */
static double LongestConnectionCall(SQLHDBC in_dbc, int in_which)
{
    double longest = 0;
    for (int call = 0; call < TIMED_CALLS; ++call)
    {
        const double start = Seconds();
        const SQLRETURN rc = in_which
                                 ? O.SetConnectAttr(in_dbc, SQL_ATTR_METADATA_ID, (SQLPOINTER)(uintptr_t)(call % 2), 0)
                                 : O.EndTran(SQL_HANDLE_DBC, in_dbc, SQL_COMMIT);
        const double took = Seconds() - start;
        CHECK(SQL_SUCCEEDED(rc), "%s %s, rc %d", in_which ? "SQLSetConnectAttr" : "SQLEndTran", O.m_road, (int)rc);
        longest = (took > longest) ? took : longest;
    }
    return longest;
}

/* SQLEndTran and SQLSetConnectAttr beside 2, 4 and 8 threads that prepare without pause (each
 * prepare a round trip to the server, their uses of the connection overlapping) return within a
 * small multiple of their time alone, with a floor for a loaded machine. */
static void CommitBesidePrepares(void)
{
    static const int THREADS[] = {2, 4, 8};
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    struct Preparer preparers[8];
    for (int i = 0; i < 8; ++i)
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &preparers[i].m_stmt);
    for (size_t t = 0; t < sizeof(THREADS) / sizeof(THREADS[0]); ++t)
    {
        for (int which = 0; which < 2; ++which)
        {
            const char* name = which ? "SQLSetConnectAttr" : "SQLEndTran";
            const double alone = LongestConnectionCall(dbc, which);
            for (int i = 0; i < THREADS[t]; ++i)
            {
                preparers[i].m_stop = 0;
                preparers[i].m_prepared = 0;
                pthread_create(&preparers[i].m_thread, NULL, PrepareAgainAndAgain, &preparers[i]);
            }
            for (int i = 0; i < THREADS[t]; ++i)
                while (__atomic_load_n(&preparers[i].m_prepared, __ATOMIC_SEQ_CST) < 3)
                    usleep(1000);
            const double beside = LongestConnectionCall(dbc, which);
            for (int i = 0; i < THREADS[t]; ++i)
            {
                Set(&preparers[i].m_stop, 1);
                pthread_join(preparers[i].m_thread, NULL);
            }
            const double bound = 20 * alone + 5;
            CHECK(beside <= bound, "%s beside %d threads preparing %s took %.3f s, alone %.3f s", name, THREADS[t],
                  O.m_road, beside, alone);
        }
    }
    for (int i = 0; i < 8; ++i)
        O.FreeHandle(SQL_HANDLE_STMT, preparers[i].m_stmt);
    Disconnect(env, dbc);
}

/* ---- The row descriptor describes what the statement has now ---------------------------------------- */

enum
{
    IRD_SECONDS = 6,
    /* SQL_DESC_COUNT fails with HY007: the statement is neither prepared nor executed. */
    UNDESCRIBED = -1
};

enum IrdStep
{
    STEP_NONE,
    PREPARE_TWO,
    PREPARE_DIVISION,
    PREPARE_FAILING,
    EXEC_DIRECT_ONE,
    EXEC_DIRECT_THREE,
    EXEC_DIRECT_FAILING,
    EXECUTE,
    EXECUTE_DIVISION_BY_ZERO,
    FETCH,
    CLOSE,
    MORE_RESULTS,
    TABLES
};

/* Types that are C types too: an explicit descriptor takes a copy of their records. */
static const char* TWO_COLUMNS = "SELECT 1 AS a, 2e0 AS b";
static const char* FAILING_QUERY = "SELECT * FROM no_such_table";

/* One step on the statement; a failure it was not meant to have counts. */
static void RunIrdStep(SQLHSTMT in_stmt, enum IrdStep in_step, SQLINTEGER* io_divisor, const char* in_sequence)
{
    SQLRETURN rc = SQL_SUCCESS;
    SQLRETURN expected = SQL_SUCCESS;
    switch (in_step)
    {
        case STEP_NONE:
            return;
        case PREPARE_TWO:
            rc = O.Prepare(in_stmt, (SQLCHAR*)TWO_COLUMNS, SQL_NTS);
            break;
        case PREPARE_DIVISION:
            rc = O.Prepare(in_stmt, (SQLCHAR*)"SELECT 10 / ? AS q, 2e0 AS b", SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = O.BindParameter(in_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, io_divisor, 0, NULL);
            break;
        case PREPARE_FAILING:
            rc = O.Prepare(in_stmt, (SQLCHAR*)FAILING_QUERY, SQL_NTS);
            expected = SQL_ERROR;
            break;
        case EXEC_DIRECT_ONE:
            rc = O.ExecDirect(in_stmt, (SQLCHAR*)"SELECT 1 AS solo", SQL_NTS);
            break;
        case EXEC_DIRECT_THREE:
            rc = O.ExecDirect(in_stmt, (SQLCHAR*)"SELECT 1 AS c1, 2 AS c2, 3 AS c3", SQL_NTS);
            break;
        case EXEC_DIRECT_FAILING:
            rc = O.ExecDirect(in_stmt, (SQLCHAR*)FAILING_QUERY, SQL_NTS);
            expected = SQL_ERROR;
            break;
        case EXECUTE:
            *io_divisor = 2;
            rc = O.Execute(in_stmt);
            break;
        case EXECUTE_DIVISION_BY_ZERO:
            /* The server fails the query when it runs it: at the execution or at the first fetch. */
            *io_divisor = 0;
            rc = O.Execute(in_stmt);
            if (SQL_SUCCEEDED(rc))
                rc = O.Fetch(in_stmt);
            expected = SQL_ERROR;
            break;
        case FETCH:
            rc = O.Fetch(in_stmt);
            break;
        case CLOSE:
            rc = O.FreeStmt(in_stmt, SQL_CLOSE);
            break;
        case MORE_RESULTS:
            rc = O.MoreResults(in_stmt);
            expected = SQL_NO_DATA;
            break;
        case TABLES:
            rc = O.Tables(in_stmt, (SQLCHAR*)"tpch", SQL_NTS, (SQLCHAR*)"tiny", SQL_NTS, (SQLCHAR*)"nation", SQL_NTS,
                          NULL, 0);
            break;
    }
    const int asExpected = (SQL_SUCCESS == expected) ? SQL_SUCCEEDED(rc) : (expected == rc);
    if (!asExpected)
    {
        char state[6], text[512];
        FirstRecord(SQL_HANDLE_STMT, in_stmt, state, text, sizeof(text));
        CHECK(0, "%s %s: step %d answered %d (%s %s), not %d", in_sequence, O.m_road, (int)in_step, (int)rc, state,
              text, (int)expected);
    }
}

/* A descriptor function's answer: its SQLSTATE ("none" when it succeeded) and whether it read a
 * column that the statement does not have (the result's "Invalid column number"). */
static SQLRETURN DescriptorAnswer(SQLRETURN in_rc, SQLHDESC in_desc, char* out_state, int* io_phantoms)
{
    char text[512];
    strcpy(out_state, "none");
    if (SQL_ERROR == in_rc)
    {
        FirstRecord(SQL_HANDLE_DESC, in_desc, out_state, text, sizeof(text));
        if (NULL != strstr(text, "Invalid column number"))
        {
            fprintf(stderr, "  a descriptor function %s answered %s %s\n", O.m_road, out_state, text);
            ++*io_phantoms;
        }
    }
    return in_rc;
}

/* The IRD's count, its last record's name and SQLCopyDesc from it agree with in_count. With
 * in_mayHaveNoColumns the IRD may also be described without columns. */
static void CheckIrd(SQLHSTMT in_stmt, SQLHDESC in_target, const char* in_sequence, int in_count,
                     const char* in_lastName, int in_mayHaveNoColumns)
{
    SQLHDESC ird = SQL_NULL_HDESC;
    O.GetStmtAttr(in_stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, NULL);
    char state[6];
    int phantoms = 0;
    SQLSMALLINT count = -1;
    SQLRETURN rc = DescriptorAnswer(O.GetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, NULL), ird, state, &phantoms);
    if (in_mayHaveNoColumns && (SQL_NO_DATA == rc))
    {
        fprintf(stderr, "  %s %s: described without columns\n", in_sequence, O.m_road);
        CHECK(0 == phantoms, "%s %s: the IRD read columns of a result the statement no longer has", in_sequence,
              O.m_road);
        return;
    }
    if (UNDESCRIBED == in_count)
        CHECK((SQL_ERROR == rc) && (0 == strcmp(state, "HY007")),
              "%s %s: the IRD's count answered %d (%s), count %d; the statement is not prepared", in_sequence, O.m_road,
              (int)rc, state, (int)count);
    else
        CHECK(SQL_SUCCEEDED(rc) && (count == in_count), "%s %s: the IRD's count answered %d (%s), count %d, not %d",
              in_sequence, O.m_road, (int)rc, state, (int)count, in_count);
    char name[128] = "";
    SQLINTEGER length = 0;
    const SQLSMALLINT last = (UNDESCRIBED == in_count) ? 2 : (SQLSMALLINT)in_count;
    rc = DescriptorAnswer(O.GetDescField(ird, last, SQL_DESC_NAME, name, sizeof(name), &length), ird, state, &phantoms);
    if (UNDESCRIBED == in_count)
        CHECK(SQL_ERROR == rc, "%s %s: the IRD's record %d answered %d (%s) \"%s\"", in_sequence, O.m_road, (int)last,
              (int)rc, state, name);
    else
        CHECK(SQL_SUCCEEDED(rc) && (0 == strcmp(name, in_lastName)),
              "%s %s: the IRD's record %d answered %d (%s) \"%s\", not \"%s\"", in_sequence, O.m_road, (int)last,
              (int)rc, state, name, in_lastName);
    rc = DescriptorAnswer(O.CopyDesc(ird, in_target), in_target, state, &phantoms);
    count = -1;
    if (SQL_SUCCEEDED(rc))
        O.GetDescField(in_target, 0, SQL_DESC_COUNT, &count, 0, NULL);
    if (UNDESCRIBED == in_count)
        CHECK((SQL_ERROR == rc) && (0 == strcmp(state, "HY007")), "%s %s: SQLCopyDesc from the IRD answered %d (%s)",
              in_sequence, O.m_road, (int)rc, state);
    else
        CHECK(SQL_SUCCEEDED(rc) && (count == in_count), "%s %s: SQLCopyDesc from the IRD answered %d (%s), count %d",
              in_sequence, O.m_road, (int)rc, state, (int)count);
    CHECK(0 == phantoms, "%s %s: the IRD read columns of a result the statement no longer has", in_sequence, O.m_road);
}

struct IrdReader
{
    SQLHDESC m_ird;
    SQLHDESC m_target;
    volatile int m_stop;
    int m_reads;
    int m_phantoms;
    int m_wrong;
    pthread_t m_thread;
};

/* SQLCopyDesc and SQLGetDescField from the IRD until stopped. The statement beside it has two
 * columns (a, b), one (solo) or none: any other count or name is a column of no result it has. */
static void* ReadIrdInLoop(void* io_reader)
{
    struct IrdReader* reader = io_reader;
    while (!IsSet(&reader->m_stop))
    {
        char state[6];
        SQLSMALLINT count = 0;
        DescriptorAnswer(O.CopyDesc(reader->m_ird, reader->m_target), reader->m_target, state, &reader->m_phantoms);
        if (SQL_SUCCEEDED(DescriptorAnswer(O.GetDescField(reader->m_ird, 0, SQL_DESC_COUNT, &count, 0, NULL),
                                           reader->m_ird, state, &reader->m_phantoms)) &&
            ((count < 1) || (count > 2)) && (0 == reader->m_wrong++))
            fprintf(stderr, "  the IRD's count beside the executions %s: %d\n", O.m_road, (int)count);
        for (SQLSMALLINT record = 1; record <= 2; ++record)
        {
            char name[128] = "";
            SQLINTEGER length = 0;
            if (SQL_SUCCEEDED(
                    DescriptorAnswer(O.GetDescField(reader->m_ird, record, SQL_DESC_NAME, name, sizeof(name), &length),
                                     reader->m_ird, state, &reader->m_phantoms)) &&
                (0 != strcmp(name, (1 == record) ? "a" : "b")) && (0 != strcmp(name, (1 == record) ? "solo" : "b")) &&
                (0 == reader->m_wrong++))
                fprintf(stderr, "  the IRD's record %d beside the executions %s: \"%s\"\n", (int)record, O.m_road,
                        name);
        }
        ++reader->m_reads;
    }
    return NULL;
}

/* The IRD never outlives the result or the prepared statement it describes: after each sequence of
 * calls it describes exactly what the statement has (the results of a failed SQLExecDirect or
 * prepare, and of a closed cursor of an executed statement, are gone). Then another thread copies
 * and reads the IRD while the statement prepares and fails executions again and again. */
static void IrdFollowsStatement(void)
{
    static const struct
    {
        const char* m_name;
        enum IrdStep m_steps[5];
        int m_count;
        const char* m_lastName;
        /* The server describes a prepared statement anew at each execution: one that fails before
         * its first page leaves it without columns. */
        int m_mayHaveNoColumns;
    } SEQUENCES[] = {
        {"a prepare, then a failed SQLExecDirect", {PREPARE_TWO, EXEC_DIRECT_FAILING}, UNDESCRIBED, NULL},
        {"a prepare, then a failed prepare", {PREPARE_TWO, PREPARE_FAILING}, UNDESCRIBED, NULL},
        {"one result after another", {EXEC_DIRECT_THREE, CLOSE, EXEC_DIRECT_ONE}, 1, "solo"},
        {"a prepared statement", {PREPARE_TWO}, 2, "b"},
        {"a prepared statement executed, fetched and closed", {PREPARE_TWO, EXECUTE, FETCH, CLOSE}, 2, "b"},
        {"a prepared statement past its last result", {PREPARE_TWO, EXECUTE, MORE_RESULTS}, 2, "b"},
        {"a prepared statement whose second execution fails",
         {PREPARE_DIVISION, EXECUTE, FETCH, CLOSE, EXECUTE_DIVISION_BY_ZERO},
         2,
         "b",
         1},
        {"an executed statement closed", {EXEC_DIRECT_THREE, FETCH, CLOSE}, UNDESCRIBED, NULL},
        {"an executed statement past its last result", {EXEC_DIRECT_THREE, MORE_RESULTS}, UNDESCRIBED, NULL},
        {"a catalog function after a prepare", {PREPARE_TWO, TABLES}, 5, "REMARKS"},
        {"a catalog function's result closed", {PREPARE_TWO, TABLES, CLOSE}, UNDESCRIBED, NULL},
    };
    SQLHENV env;
    SQLHDBC dbc;
    Connect(&env, &dbc);
    /* Another statement's IPD takes a copy of columns of every type. */
    SQLHSTMT other = SQL_NULL_HSTMT;
    SQLHDESC ipd = SQL_NULL_HDESC;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &other);
    O.GetStmtAttr(other, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
    for (size_t i = 0; i < sizeof(SEQUENCES) / sizeof(SEQUENCES[0]); ++i)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLINTEGER divisor = 2;
        O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        for (size_t step = 0; step < sizeof(SEQUENCES[i].m_steps) / sizeof(SEQUENCES[i].m_steps[0]); ++step)
            RunIrdStep(stmt, SEQUENCES[i].m_steps[step], &divisor, SEQUENCES[i].m_name);
        CheckIrd(stmt, ipd, SEQUENCES[i].m_name, SEQUENCES[i].m_count, SEQUENCES[i].m_lastName,
                 SEQUENCES[i].m_mayHaveNoColumns);
        O.FreeHandle(SQL_HANDLE_STMT, stmt);
    }
    O.FreeHandle(SQL_HANDLE_STMT, other);

    /* The reader copies into an explicit descriptor. */
    SQLHDESC target = SQL_NULL_HDESC;
    O.AllocHandle(SQL_HANDLE_DESC, dbc, &target);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    struct IrdReader reader;
    memset(&reader, 0, sizeof(reader));
    O.GetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &reader.m_ird, 0, NULL);
    reader.m_target = target;
    pthread_create(&reader.m_thread, NULL, ReadIrdInLoop, &reader);
    static const enum IrdStep LOOP[] = {PREPARE_TWO,    EXEC_DIRECT_FAILING, PREPARE_TWO, EXECUTE,
                                        CLOSE,          EXEC_DIRECT_ONE,     CLOSE,       PREPARE_TWO,
                                        PREPARE_FAILING};
    SQLINTEGER divisor = 2;
    int rounds = 0;
    for (const double end = Now() + IRD_SECONDS; Now() < end; ++rounds)
        for (size_t step = 0; step < sizeof(LOOP) / sizeof(LOOP[0]); ++step)
            RunIrdStep(stmt, LOOP[step], &divisor, "the executions beside the IRD's reader");
    Set(&reader.m_stop, 1);
    pthread_join(reader.m_thread, NULL);
    fprintf(stderr, "  %d rounds of executions beside %d reads of the IRD %s\n", rounds, reader.m_reads, O.m_road);
    CHECK(0 == reader.m_phantoms + reader.m_wrong,
          "%d reads of the IRD beside the executions read a column of a result the statement did not have, %d "
          "another count or name %s",
          reader.m_phantoms, reader.m_wrong, O.m_road);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    O.FreeHandle(SQL_HANDLE_DESC, target);
    Disconnect(env, dbc);
}

/* ---- Asynchronous calls: whose mode, and a fetch cancelled before it begins -------------------------- */

enum
{
    ASYNC_CANCEL_SECONDS = 8
};

/* The statement's function until it no longer answers SQL_STILL_EXECUTING. */
#define UNTIL_DONE(rc, call)                                                                                           \
    do                                                                                                                 \
        (rc) = (call);                                                                                                 \
    while (SQL_STILL_EXECUTING == (rc))

/* A statement's asynchronous mode as SQLGetStmtAttr reports it (-1 when it fails). */
static long AsyncMode(SQLHSTMT in_stmt)
{
    SQLULEN mode = 0;
    return SQL_SUCCEEDED(O.GetStmtAttr(in_stmt, SQL_ATTR_ASYNC_ENABLE, &mode, 0, NULL)) ? (long)mode : -1;
}

/* Asynchronous connection functions leave a new statement's functions synchronous; asynchronous
 * statements set on the connection make it asynchronous. Then a fetch run asynchronously is
 * cancelled at once, mostly before its task begins: a fetch that failed leaves no row behind, so
 * SQLGetData answers HY008 or 24000, never with the row before. */
static void AsyncEdges(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    /* Asynchronous connection functions are an ODBC 3.80 attribute. */
    ConnectVersion(SQL_OV_ODBC3_80, &env, &dbc);
    char state[6], text[512];
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = O.SetConnectAttr(dbc, SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, (SQLPOINTER)SQL_ASYNC_DBC_ENABLE_ON, 0);
    FirstRecord(SQL_HANDLE_DBC, dbc, state, text, sizeof(text));
    CHECK(SQL_SUCCEEDED(rc), "asynchronous connection functions %s, rc %d (%s %s)", O.m_road, (int)rc, state, text);
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    CHECK(SQL_ASYNC_ENABLE_OFF == AsyncMode(stmt),
          "a new statement's SQL_ATTR_ASYNC_ENABLE beside asynchronous connection functions %s: %ld", O.m_road,
          AsyncMode(stmt));
    rc = O.ExecDirect(stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "SQLExecDirect of a new statement beside asynchronous connection functions %s: rc %d",
          O.m_road, (int)rc);
    while (SQL_STILL_EXECUTING == rc)
        rc = O.ExecDirect(stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    O.SetConnectAttr(dbc, SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, (SQLPOINTER)SQL_ASYNC_DBC_ENABLE_OFF, 0);

    rc = O.SetConnectAttr(dbc, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
    CHECK(SQL_SUCCEEDED(rc), "SQL_ATTR_ASYNC_ENABLE on the connection %s, rc %d", O.m_road, (int)rc);
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    CHECK(SQL_ASYNC_ENABLE_ON == AsyncMode(stmt),
          "a new statement's SQL_ATTR_ASYNC_ENABLE after SQL_ATTR_ASYNC_ENABLE on the connection %s: %ld", O.m_road,
          AsyncMode(stmt));
    O.SetConnectAttr(dbc, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_OFF, 0);
    if (!straight)
    {
        /* unixODBC 2.3.11 keeps a statement whose asynchronous call a cancel failed in its
         * cancelled state (S12) and answers every later call on it but that function with HY010
         * itself: the road straight into the driver carries the cancelled fetches. */
        O.FreeHandle(SQL_HANDLE_STMT, stmt);
        Disconnect(env, dbc);
        return;
    }
    O.SetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);

    int open = 0, fetched = 0, cancelled = 0, stale = 0, otherAnswers = 0;
    SQLBIGINT previous = -1;
    for (const double end = Now() + ASYNC_CANCEL_SECONDS; Now() < end;)
    {
        SQLBIGINT value = -1;
        SQLLEN length = 0;
        if (!open)
        {
            UNTIL_DONE(rc, O.ExecDirect(stmt, (SQLCHAR*)PAGES, SQL_NTS));
            if (SQL_SUCCEEDED(rc))
                UNTIL_DONE(rc, O.Fetch(stmt));
            if (SQL_SUCCEEDED(rc))
                UNTIL_DONE(rc, O.GetData(stmt, 1, SQL_C_SBIGINT, &previous, 0, &length));
            FirstRecord(SQL_HANDLE_STMT, stmt, state, text, sizeof(text));
            CHECK(SQL_SUCCEEDED(rc), "the query and its first row %s, rc %d (%s %s)", O.m_road, (int)rc, state, text);
            if (!SQL_SUCCEEDED(rc))
                break;
            open = 1;
        }
        rc = O.Fetch(stmt);
        O.Cancel(stmt);
        while (SQL_STILL_EXECUTING == rc)
            rc = O.Fetch(stmt);
        const SQLRETURN fetchRc = rc;
        char fetchState[6];
        FirstRecord(SQL_HANDLE_STMT, stmt, fetchState, text, sizeof(text));
        UNTIL_DONE(rc, O.GetData(stmt, 1, SQL_C_SBIGINT, &value, 0, &length));
        FirstRecord(SQL_HANDLE_STMT, stmt, state, text, sizeof(text));
        if (SQL_SUCCEEDED(fetchRc))
        {
            ++fetched;
            CHECK(SQL_SUCCEEDED(rc) && (value != previous),
                  "SQLGetData after a fetch the cancel let through %s: rc %d (%s %s), %lld after %lld", O.m_road,
                  (int)rc, state, text, (long long)value, (long long)previous);
            previous = value;
            continue;
        }
        if (SQL_NO_DATA != fetchRc)
        {
            ++cancelled;
            /* SQL_NO_DATA too: the previous row's column, read to its end already. */
            if (SQL_ERROR != rc)
                ++stale;
            else if ((SQL_ERROR != rc) || ((0 != strcmp(state, "HY008")) && (0 != strcmp(state, "24000"))) ||
                     (0 != strcmp(fetchState, "HY008")))
            {
                if (0 == otherAnswers++)
                    fprintf(stderr, "  a cancelled fetch %s answered %d (%s), SQLGetData then %d (%s %s)\n", O.m_road,
                            (int)fetchRc, fetchState, (int)rc, state, text);
            }
        }
        O.FreeStmt(stmt, SQL_CLOSE);
        open = 0;
    }
    fprintf(stderr, "  %d fetches went through, %d were cancelled %s\n", fetched, cancelled, O.m_road);
    CHECK(0 == stale, "SQLGetData read the previous row after %d of %d cancelled fetches %s", stale, cancelled,
          O.m_road);
    CHECK(0 == otherAnswers, "%d cancelled fetches or the SQLGetData after them answered otherwise %s", otherAnswers,
          O.m_road);
    O.FreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(env, dbc);
}

/* ---- The environment's commit beside its other connections -------------------------------------- */

static void* CommitEnvironment(void* io_call)
{
    struct WaitingCall* call = io_call;
    call->m_rc = O.EndTran(SQL_HANDLE_ENV, call->m_handle, SQL_COMMIT);
    Set(&call->m_done, 1);
    return NULL;
}

/* SQLEndTran on the environment waits for a query that runs in a manual-commit transaction of one of
 * its connections; meanwhile the environment's other connections are allocated, connected, used,
 * disconnected and freed (they waited for the query's end before). Cancelled, the query ends, and
 * so does the commit. */
static void EnvironmentCommitBesideConnections(void)
{
    SQLHENV env, observerEnv;
    SQLHDBC dbc, observer;
    Connect(&env, &dbc);
    Connect(&observerEnv, &observer);
    O.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    struct LongQuery query;
    O.AllocHandle(SQL_HANDLE_STMT, dbc, &query.m_stmt);
    char marker[64];
    snprintf(marker, sizeof(marker), "environment_commit_%d_%ld", (int)getpid(), (long)time(NULL));
    StartLongQuery(&query, observer, marker);
    struct WaitingCall commit;
    StartWaitingCall(&commit, env, CommitEnvironment);
    for (int round = 0; round < 3; ++round)
    {
        SQLHDBC other = SQL_NULL_HDBC;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        char state[6] = "", text[512] = "";
        CHECK(SQL_SUCCEEDED(O.AllocHandle(SQL_HANDLE_DBC, env, &other)) && SQL_SUCCEEDED(DriverConnect(other)) &&
                  SQL_SUCCEEDED(O.AllocHandle(SQL_HANDLE_STMT, other, &stmt)) &&
                  SelectOne(stmt, state, text, sizeof(text)),
              "another connection of the environment beside its commit %s (%s %s)", O.m_road, state, text);
        O.FreeHandle(SQL_HANDLE_STMT, stmt);
        CHECK(SQL_SUCCEEDED(O.Disconnect(other)) && SQL_SUCCEEDED(O.FreeHandle(SQL_HANDLE_DBC, other)),
              "the end of another connection of the environment beside its commit %s", O.m_road);
    }
    CHECK(!IsSet(&commit.m_done), "the environment's commit (rc %d) did not wait for the query %s", (int)commit.m_rc,
          O.m_road);
    while (!IsSet(&query.m_done))
    {
        O.Cancel(query.m_stmt);
        usleep(20 * 1000);
    }
    pthread_join(query.m_thread, NULL);
    pthread_join(commit.m_thread, NULL);
    O.FreeHandle(SQL_HANDLE_STMT, query.m_stmt);
    O.EndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    Disconnect(observerEnv, observer);
    Disconnect(env, dbc);
}

/* The environment's commit with a connection whose commit fails (its transaction was aborted by a
 * failed query) before one whose commit succeeds: as ODBC says, every connection is tried, the call
 * answers SQL_ERROR with 25S01 on the environment, and the failed connection has its own error. */
static void EnvironmentCommitTriesEveryConnection(void)
{
    SQLHENV env;
    SQLHDBC failing, healthy;
    Connect(&env, &failing);
    O.AllocHandle(SQL_HANDLE_DBC, env, &healthy);
    CHECK(SQL_SUCCEEDED(DriverConnect(healthy)), "a second connection %s", O.m_road);
    SQLHSTMT stmt[2] = {SQL_NULL_HSTMT, SQL_NULL_HSTMT};
    const SQLHDBC connections[2] = {failing, healthy};
    for (int i = 0; i < 2; ++i)
    {
        O.SetConnectAttr(connections[i], SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        O.AllocHandle(SQL_HANDLE_STMT, connections[i], &stmt[i]);
    }
    CHECK(!SQL_SUCCEEDED(O.ExecDirect(stmt[0], (SQLCHAR*)"SELECT 1 / 0", SQL_NTS)), "1 / 0 succeeded %s", O.m_road);
    char state[6] = "", text[512] = "";
    CHECK(SelectOne(stmt[1], state, text, sizeof(text)), "a query in the second transaction %s (%s %s)", O.m_road,
          state, text);
    const SQLRETURN rc = O.EndTran(SQL_HANDLE_ENV, env, SQL_COMMIT);
    SQLCHAR envState[6] = "", failedState[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    O.GetDiagRec(SQL_HANDLE_ENV, env, 1, envState, &native, message, sizeof(message), &length);
    CHECK((SQL_ERROR == rc) && (0 == strcmp((const char*)envState, "25S01")),
          "the environment's commit with a failing connection answers %d, %s %s %s", (int)rc, envState, message,
          O.m_road);
    message[0] = '\0';
    O.GetDiagRec(SQL_HANDLE_DBC, failing, 1, failedState, &native, message, sizeof(message), &length);
    CHECK(NULL != strstr((const char*)message, "aborted"), "the failed connection's record: %s %s %s", failedState,
          message, O.m_road);
    for (int i = 0; i < 2; ++i)
        O.FreeHandle(SQL_HANDLE_STMT, stmt[i]);
    /* The commit ended both transactions (the second committed, the failed one rolled back): a
     * connection in an open one refuses to disconnect (25000). */
    CHECK(SQL_SUCCEEDED(O.Disconnect(healthy)), "the connection after the failing one is still in its transaction %s",
          O.m_road);
    O.FreeHandle(SQL_HANDLE_DBC, healthy);
    Disconnect(env, failing);
}

/* ---- The cases, each run on both roads in a child process ------------------------------------------ */

static const struct
{
    const char* m_name;
    void (*m_run)(void);
    /* The driver manager answers the case's calls itself: only the road straight into the driver
     * reaches the driver with them. */
    int m_straightOnly;
} CASES[] = {
    {"freed_during_commit", FreedDuringCommit},
    {"closed_during_commit", ClosedDuringCommit},
    {"closed_beside_queries", ClosedBesideQueries},
    {"attributes_beside_cursor_names", AttributesBesideCursorNames},
    {"descriptor_freed_during_fetch", DescriptorFreedDuringFetch},
    {"descriptor_changed_during_fetch", DescriptorChangedDuringFetch},
    {"shared_descriptor_freed_during_fetches", SharedDescriptorFreedDuringFetches},
    {"cancel_beside_get_data", CancelBesideGetData},
    {"read_only_beside_long_query", ReadOnlyBesideLongQuery},
    {"idle_cancel_keeps_transaction", IdleCancelKeepsTransaction},
    {"get_data_waits", GetDataWaits},
    {"diagnostics_kept", DiagnosticsKept},
    {"connects_beside_read_only", ConnectsBesideReadOnlyCalls},
    /* The driver manager refuses the completion type itself. */
    {"end_tran_record_kept", EndTranRecordKept, 1},
    {"toggle_records_kept", ToggleRecordsKept},
    /* unixODBC 2.3.11 keeps one list of a connection's records that each failed call frees and
     * fills, without a lock: two threads failing on one connection crash it there (a double free
     * in libodbc's SQLGetConnectAttr, no driver code on the stack). */
    {"boundary_records_kept", BoundaryRecordsKept, 1},
    {"disconnect_beside_execution", DisconnectBesideExecution},
    /* unixODBC 2.3.11 crashes by itself there: a double free in libodbc's SQLAllocHandle and
     * SQLFreeHandle of statements beside its SQLDisconnect of their connection (one list of the
     * connection's records that each failed call frees and fills, statements it frees beside the calls
     * on them), no driver code on the stack. */
    {"statement_calls_beside_disconnects", StatementCallsBesideDisconnects, 1},
    {"free_beside_queued_execution", FreeBesideQueuedExecution},
    {"close_beside_query", CloseBesideQuery},
    {"read_only_beside_disconnects", ReadOnlyBesideDisconnects},
    {"commit_beside_prepares", CommitBesidePrepares},
    {"ird_follows_statement", IrdFollowsStatement},
    {"async_edges", AsyncEdges},
    /* unixODBC 2.3.11 holds a lock of its own on the environment across its SQLEndTran of it, so an
     * allocation on that environment waits for the commit in libodbc, before the driver. */
    {"environment_commit_beside_connections", EnvironmentCommitBesideConnections, 1},
    /* The driver manager ends each connection's transaction itself. */
    {"environment_commit_tries_every_connection", EnvironmentCommitTriesEveryConnection, 1},
};

static void RunOnRoad(const char* in_case, void (*in_run)(void), int in_straight)
{
    const pid_t child = fork();
    if (0 == child)
    {
        StartWatchdog(CASE_SECONDS);
        straight = in_straight;
        failures = 0;
        if (in_straight ? !LoadDriverCalls(&O) : (LoadDriverManagerCalls(&O), 0))
            _exit(1);
        in_run();
        fflush(NULL);
        _exit(failures ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const char* road = in_straight ? "straight into the driver" : "through the driver manager";
    if (WIFSIGNALED(status))
        CHECK(0, "%s %s: the process died of signal %d (%s)", in_case, road, WTERMSIG(status),
              strsignal(WTERMSIG(status)));
    else if (WIFEXITED(status) && (3 == WEXITSTATUS(status)))
        CHECK(0, "%s %s: hung", in_case, road);
    else
        CHECK(WIFEXITED(status) && (0 == WEXITSTATUS(status)), "%s %s: failed (status %d)", in_case, road,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

static void ParentWatchdog(int in_signal)
{
    static const char message[] = "WATCHDOG: the cases did not end in time\n";
    (void)in_signal;
    (void)!write(STDERR_FILENO, message, sizeof(message) - 1);
    _exit(3);
}

int main(int argc, char** argv)
{
    /* A signal, not a thread: the parent forks its children single-threaded (the ThreadSanitizer
     * build refuses threads in a child of a threaded parent). */
    signal(SIGALRM, ParentWatchdog);
    alarm(3 * CASE_SECONDS);
    for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i)
    {
        if ((argc > 1) && (0 != strcmp(argv[1], CASES[i].m_name)))
            continue;
        for (int straight = CASES[i].m_straightOnly; straight < 2; ++straight)
            RunOnRoad(CASES[i].m_name, CASES[i].m_run, straight);
    }
    printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
