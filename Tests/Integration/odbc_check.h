/* What the C test programs that run through the driver manager share: a CHECK that counts failures
 * and goes on, so that one run reports every broken case, and the closing verdict. */
#pragma once

#include <pthread.h>
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int failures = 0;

#define CHECK(condition, ...)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            ++failures;                                                                                                \
            fprintf(stderr, "FAIL line %d: ", __LINE__);                                                               \
            fprintf(stderr, __VA_ARGS__);                                                                              \
            fputc('\n', stderr);                                                                                       \
        }                                                                                                              \
    } while (0)

/* The port of the test server, from the fixture's $TRINO_STATE_DIR/trino.env; 0 when unknown. */
static inline int ReadTrinoPort(void)
{
    const char* folder = getenv("TRINO_STATE_DIR");
    char path[1024];
    snprintf(path, sizeof(path), "%s/trino.env", folder ? folder : ".");
    FILE* file = fopen(path, "r");
    int port = 0;
    char line[256];
    while (file && fgets(line, sizeof(line), file))
        if (1 == sscanf(line, "TRINO_PORT=%d", &port))
            break;
    if (file)
        fclose(file);
    return port;
}

/* Seconds on the monotonic clock. */
static inline double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void* WatchdogThread(void* in_seconds)
{
    sleep((unsigned)(uintptr_t)in_seconds);
    fprintf(stderr, "WATCHDOG: the test did not end within %u s\n", (unsigned)(uintptr_t)in_seconds);
    fflush(NULL);
    _exit(3);
    return NULL;
}

/* Fails the test when the program has not ended within in_seconds: the waits of a test have no
 * limit of their own. */
static inline void StartWatchdog(unsigned in_seconds)
{
    pthread_t watchdog;
    pthread_create(&watchdog, NULL, WatchdogThread, (void*)(uintptr_t)in_seconds);
}

/* A thread that cancels a statement in_firstMilliseconds after its start and then every
 * in_everyMilliseconds until StopCanceller: SQLCancel from another thread while the application
 * fetches, landing wherever the fetch loop happens to be. */
struct Canceller
{
    SQLHSTMT m_statement;
    unsigned m_firstMilliseconds;
    unsigned m_everyMilliseconds;
    pthread_mutex_t m_lock;
    pthread_cond_t m_done;
    int m_isDone;
    pthread_t m_thread;
};

/* Waits in_milliseconds or until the canceller is stopped; true when it is. */
static inline int WaitCancellerStopped(struct Canceller* io_canceller, unsigned in_milliseconds)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += (long)in_milliseconds * 1000000L;
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
    pthread_mutex_lock(&io_canceller->m_lock);
    while (!io_canceller->m_isDone &&
           (0 == pthread_cond_timedwait(&io_canceller->m_done, &io_canceller->m_lock, &until)))
    {}
    const int done = io_canceller->m_isDone;
    pthread_mutex_unlock(&io_canceller->m_lock);
    return done;
}

static void* CancellerThread(void* in_canceller)
{
    struct Canceller* canceller = in_canceller;
    for (unsigned wait = canceller->m_firstMilliseconds; !WaitCancellerStopped(canceller, wait);
         wait = canceller->m_everyMilliseconds)
        SQLCancel(canceller->m_statement);
    return NULL;
}

static inline void StartCanceller(struct Canceller* out_canceller, SQLHSTMT in_statement, unsigned in_firstMilliseconds,
                                  unsigned in_everyMilliseconds)
{
    out_canceller->m_statement = in_statement;
    out_canceller->m_firstMilliseconds = in_firstMilliseconds;
    out_canceller->m_everyMilliseconds = in_everyMilliseconds;
    pthread_mutex_init(&out_canceller->m_lock, NULL);
    pthread_cond_init(&out_canceller->m_done, NULL);
    out_canceller->m_isDone = 0;
    pthread_create(&out_canceller->m_thread, NULL, CancellerThread, out_canceller);
}

static inline void StopCanceller(struct Canceller* io_canceller)
{
    pthread_mutex_lock(&io_canceller->m_lock);
    io_canceller->m_isDone = 1;
    pthread_cond_signal(&io_canceller->m_done);
    pthread_mutex_unlock(&io_canceller->m_lock);
    pthread_join(io_canceller->m_thread, NULL);
    pthread_cond_destroy(&io_canceller->m_done);
    pthread_mutex_destroy(&io_canceller->m_lock);
}

/* Counts a failed call on the statement, reported with its first diagnostic and the SQL text. */
static inline void FailStatement(SQLHSTMT in_stmt, const char* in_what, const char* in_sql)
{
    SQLCHAR state[6] = "none";
    SQLINTEGER native = 0;
    SQLCHAR text[512] = "";
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, in_stmt, 1, state, &native, text, sizeof(text), &length);
    CHECK(0, "%s of [%s]: %s %s", in_what, in_sql, (const char*)state, (const char*)text);
}

/* Whether one of the handle's records has the SQLSTATE; the others are printed. */
static inline int HasDiagState(SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_state)
{
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1;
         SQL_SUCCEEDED(SQLGetDiagRec(in_type, in_handle, record, state, &native, text, sizeof(text), &length));
         ++record)
    {
        if (0 == strcmp((const char*)state, in_state))
            return 1;
        fprintf(stderr, "  diagnostic %s: %s\n", (const char*)state, (const char*)text);
    }
    return 0;
}

/* A failed check that names what failed and the statement's first record. */
static inline void FailWithStatementDiagnostic(SQLHSTMT in_statement, const char* in_what)
{
    SQLCHAR state[6] = "none";
    SQLINTEGER native = 0;
    SQLCHAR text[512] = "";
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, in_statement, 1, state, &native, text, sizeof(text), &length);
    CHECK(0, "%s: %s %s", in_what, (const char*)state, (const char*)text);
}

/* The SQLSTATE of the statement's first record ("none" without one); whether the driver manager
 * posted it. */
static inline int FirstState(SQLHSTMT in_statement, char* out_state)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    char text[256] = "";
    strcpy(out_state, "none");
    SQLGetDiagRec(SQL_HANDLE_STMT, in_statement, 1, (SQLCHAR*)out_state, &native, (SQLCHAR*)text, sizeof(text),
                  &length);
    return NULL != strstr(text, "[Driver Manager]");
}

/* The first cell of the first row of the statement's result as text, read through in_dbc; "" when
 * there is none. */
static inline void FirstCellText(SQLHDBC in_dbc, const char* in_sql, char* out_text, size_t in_size)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLLEN length = 0;
    out_text[0] = '\0';
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt)))
        SQLGetData(stmt, 1, SQL_C_CHAR, out_text, (SQLLEN)in_size, &length);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A column of the server's row for the query whose text holds in_marker ("" while the server lists
 * none); the queries that read the list are left out. */
static inline void ServerQueryValue(SQLHDBC in_dbc, const char* in_marker, const char* in_column, char* out_value,
                                    size_t in_size)
{
    char sql[512];
    snprintf(sql, sizeof(sql),
             "SELECT %s FROM system.runtime.queries WHERE query LIKE '%%%s%%' AND query NOT LIKE "
             "'%%system.runtime%%'",
             in_column, in_marker);
    FirstCellText(in_dbc, sql, out_value, in_size);
}

/* Waits at most in_seconds for the child process to end, and kills it when it has not: true when it
 * ended by itself, with its status in out_status. */
static inline int WaitForChild(pid_t in_child, int in_seconds, int* out_status)
{
    const double deadline = Now() + in_seconds;
    pid_t ended = 0;
    while (0 == (ended = waitpid(in_child, out_status, WNOHANG)) && Now() < deadline)
        usleep(10000);
    if (0 != ended)
        return ended == in_child;
    kill(in_child, SIGKILL);
    waitpid(in_child, out_status, 0);
    return 0;
}

/* A test's clean-up: kills the server's queries that have not ended among those in_condition (a
 * condition on system.runtime.queries) selects, at most 256. */
static inline void KillQueriesWhere(SQLHDBC in_dbc, const char* in_condition)
{
    char sql[1024];
    snprintf(sql, sizeof(sql),
             "SELECT query_id FROM system.runtime.queries WHERE state NOT IN ('FINISHED', 'FAILED') AND (%s)",
             in_condition);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt)))
        return;
    char ids[256][64];
    int count = 0;
    SQLCHAR id[64];
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)))
        while (count < 256 && SQL_SUCCEEDED(SQLFetch(stmt)) &&
               SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, id, sizeof(id), &length)))
            snprintf(ids[count++], sizeof(ids[0]), "%s", (const char*)id);
    SQLCloseCursor(stmt);
    for (int i = 0; i < count; ++i)
    {
        snprintf(sql, sizeof(sql), "CALL system.runtime.kill_query(query_id => '%.63s', message => 'test clean-up')",
                 ids[i]);
        SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        SQLCloseCursor(stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}
