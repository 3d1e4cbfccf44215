/* SQLCancel from another thread right after a query was submitted, through the driver manager
 * against the test server. The query's dispatch takes the server a moment (a long NOT IN list to
 * parse), so most cancels come while the server has named the query but not yet created it: a
 * cancel of the query by its id is then answered with success and changes nothing. Four
 * connections each execute the query again and again, another thread cancels each execution a
 * few milliseconds after it began, and the statement closes its cursor (if the execution came
 * back with one). Afterwards no query of the test is left queued or running on the server
 * (system.runtime.queries, polled within a bound; the queries carry this process's id in their
 * source). A watchdog fails a test that hangs; queries left over are killed before the test ends,
 * so that they burden no later test. */
#include <pthread.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include "odbc_check.h"
#include "odbc_connect.h"

enum
{
    CONNECTIONS = 4,
    EXECUTIONS = 40,
    /* Values in the NOT IN list: enough for a dispatch of some tens of milliseconds. */
    LIST_VALUES = 5000,
    /* The cancel comes this many milliseconds (at random, from 0) after the execution began. */
    CANCEL_SPREAD_MS = 40,
    BOUND_SECONDS = 20,
    WATCHDOG_SECONDS = 300
};

static char g_source[32];
static char* g_sql;
static SQLHENV g_env;

struct Connection
{
    int m_number;
    SQLHDBC m_dbc;
    SQLHSTMT m_statement;
    pthread_mutex_t m_lock;
    pthread_cond_t m_changed;
    /* The delay of the next cancel, set by the executing thread; -1 once the cancel was made. */
    int m_cancelIn;
    int m_isDone;
    int m_canceled;
};

static struct Connection g_connections[CONNECTIONS];

/* Cancels each execution of its connection once, at the delay the executing thread chose. */
static void* Canceller(void* in_connection)
{
    struct Connection* connection = in_connection;
    pthread_mutex_lock(&connection->m_lock);
    for (;;)
    {
        while (!connection->m_isDone && (connection->m_cancelIn < 0))
            pthread_cond_wait(&connection->m_changed, &connection->m_lock);
        if (connection->m_isDone)
            break;
        const int delay = connection->m_cancelIn;
        pthread_mutex_unlock(&connection->m_lock);
        usleep((useconds_t)delay * 1000u);
        SQLCancel(connection->m_statement);
        pthread_mutex_lock(&connection->m_lock);
        connection->m_cancelIn = -1;
        pthread_cond_broadcast(&connection->m_changed);
    }
    pthread_mutex_unlock(&connection->m_lock);
    return NULL;
}

static void* Execute(void* in_connection)
{
    struct Connection* connection = in_connection;
    unsigned seed = (unsigned)connection->m_number * 7919u + (unsigned)getpid();
    pthread_t canceller;
    pthread_create(&canceller, NULL, Canceller, connection);
    for (int i = 0; i < EXECUTIONS; ++i)
    {
        pthread_mutex_lock(&connection->m_lock);
        connection->m_cancelIn = (int)(rand_r(&seed) % CANCEL_SPREAD_MS);
        pthread_cond_broadcast(&connection->m_changed);
        pthread_mutex_unlock(&connection->m_lock);
        const SQLRETURN rc = SQLExecDirect(connection->m_statement, (SQLCHAR*)g_sql, SQL_NTS);
        char state[6] = "none";
        if (!SQL_SUCCEEDED(rc))
            FirstState(connection->m_statement, state);
        CHECK(SQL_SUCCEEDED(rc) || (0 == strcmp(state, "HY008")), "connection %d, execution %d: SQLExecDirect %d (%s)",
              connection->m_number, i, (int)rc, state);
        connection->m_canceled += !SQL_SUCCEEDED(rc);
        /* The cancel of this execution is made before the next one begins. */
        pthread_mutex_lock(&connection->m_lock);
        while (connection->m_cancelIn >= 0)
            pthread_cond_wait(&connection->m_changed, &connection->m_lock);
        pthread_mutex_unlock(&connection->m_lock);
        SQLFreeStmt(connection->m_statement, SQL_CLOSE);
    }
    pthread_mutex_lock(&connection->m_lock);
    connection->m_isDone = 1;
    pthread_cond_broadcast(&connection->m_changed);
    pthread_mutex_unlock(&connection->m_lock);
    pthread_join(canceller, NULL);
    return NULL;
}

/* The queries of the test the server shows queued or running, printed with in_verbose; with
 * in_kill they are killed. */
static int CountLeft(SQLHDBC in_monitor, int in_verbose, int in_kill)
{
    char sql[256];
    snprintf(sql, sizeof(sql),
             "SELECT query_id, state, source FROM system.runtime.queries WHERE strpos(source, '%s') = 1 AND state "
             "NOT IN ('FINISHED', 'FAILED')",
             g_source);
    SQLHSTMT statement;
    SQLAllocHandle(SQL_HANDLE_STMT, in_monitor, &statement);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(statement, (SQLCHAR*)sql, SQL_NTS)), "the list of the server's queries");
    char ids[EXECUTIONS * CONNECTIONS][64];
    int left = 0;
    char id[64];
    char state[32];
    char source[64];
    SQLLEN length = 0;
    while (SQL_SUCCEEDED(SQLFetch(statement)))
    {
        SQLGetData(statement, 1, SQL_C_CHAR, id, sizeof(id), &length);
        SQLGetData(statement, 2, SQL_C_CHAR, state, sizeof(state), &length);
        SQLGetData(statement, 3, SQL_C_CHAR, source, sizeof(source), &length);
        if (in_verbose)
            fprintf(stderr, "  query %s of %s is still %s\n", id, source, state);
        if (left < EXECUTIONS * CONNECTIONS)
            strcpy(ids[left], id);
        ++left;
    }
    SQLFreeStmt(statement, SQL_CLOSE);
    for (int i = 0; in_kill && (i < left) && (i < EXECUTIONS * CONNECTIONS); ++i)
    {
        snprintf(sql, sizeof(sql), "CALL system.runtime.kill_query(query_id => '%.63s', message => 'left over')",
                 ids[i]);
        SQLExecDirect(statement, (SQLCHAR*)sql, SQL_NTS);
        SQLFreeStmt(statement, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return left;
}

int main(void)
{
    StartWatchdog(WATCHDOG_SECONDS);
    snprintf(g_source, sizeof(g_source), "cas%d_", (int)getpid());
    /* Once computed, the count waits for its reader: a query nobody reads or ends stays RUNNING. */
    static const char HEAD[] = "SELECT count(*) FROM UNNEST(sequence(1, 3000)) a(x) CROSS JOIN "
                               "UNNEST(sequence(1, 3000)) b(y) WHERE a.x NOT IN (0";
    g_sql = malloc(sizeof(HEAD) + (size_t)LIST_VALUES * 8 + 2);
    char* end = g_sql + sprintf(g_sql, "%s", HEAD);
    for (int i = 1; i <= LIST_VALUES; ++i)
        end += sprintf(end, ",-%d", i);
    strcpy(end, ")");

    SQLHDBC monitor;
    if (!ConnectTestDsn(NULL, &g_env, &monitor))
        return 1;
    for (int i = 0; i < CONNECTIONS; ++i)
    {
        struct Connection* connection = &g_connections[i];
        connection->m_number = i;
        connection->m_cancelIn = -1;
        pthread_mutex_init(&connection->m_lock, NULL);
        pthread_cond_init(&connection->m_changed, NULL);
        char keys[256];
        snprintf(keys, sizeof(keys), "DSN=%s;ApplicationName=%s%d", TestDsnName(), g_source, i);
        SQLAllocHandle(SQL_HANDLE_DBC, g_env, &connection->m_dbc);
        CHECK(SQL_SUCCEEDED(SQLDriverConnect(connection->m_dbc, NULL, (SQLCHAR*)keys, SQL_NTS, NULL, 0, NULL,
                                             SQL_DRIVER_NOPROMPT)),
              "connection %d", i);
        SQLAllocHandle(SQL_HANDLE_STMT, connection->m_dbc, &connection->m_statement);
    }
    pthread_t threads[CONNECTIONS];
    for (int i = 0; i < CONNECTIONS; ++i)
        pthread_create(&threads[i], NULL, Execute, &g_connections[i]);
    int canceled = 0;
    for (int i = 0; i < CONNECTIONS; ++i)
    {
        pthread_join(threads[i], NULL);
        canceled += g_connections[i].m_canceled;
    }
    printf("%d of %d executions ended with HY008\n", canceled, CONNECTIONS * EXECUTIONS);
    CHECK(canceled > 0, "no cancel reached an execution");

    /* The cancels and closes end their queries in the background, within its bound. */
    const time_t deadline = time(NULL) + BOUND_SECONDS;
    int left = CountLeft(monitor, 0, 0);
    while ((left > 0) && (time(NULL) < deadline))
    {
        usleep(250 * 1000);
        left = CountLeft(monitor, 0, 0);
    }
    if (left > 0)
        CountLeft(monitor, 1, 1);
    CHECK(0 == left, "%d queries of the test still queued or running on the server %d s after their cancel", left,
          BOUND_SECONDS);

    for (int i = 0; i < CONNECTIONS; ++i)
    {
        SQLFreeHandle(SQL_HANDLE_STMT, g_connections[i].m_statement);
        SQLDisconnect(g_connections[i].m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, g_connections[i].m_dbc);
        pthread_cond_destroy(&g_connections[i].m_changed);
        pthread_mutex_destroy(&g_connections[i].m_lock);
    }
    SQLDisconnect(monitor);
    SQLFreeHandle(SQL_HANDLE_DBC, monitor);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    free(g_sql);
    if (0 == failures)
        printf("OK\n");
    return 0 == failures ? 0 : 1;
}
