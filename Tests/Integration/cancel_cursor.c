/* SQLCancel of a statement whose cursor is open, through the driver manager against the test
 * server. unixODBC takes a successful SQLCancel that finds nothing running for a close of the
 * cursor (for ODBC 3 applications too) and answers the next fetch itself with HY010, and it takes a
 * fetch that a cancel failed for a close as well. So each cancelled query must end on the server
 * while its statement stays as it is (its state in system.runtime.queries becomes FAILED, polled
 * within a generous bound), and then the same statement must execute a new query without the
 * application closing anything.
 *   - Between fetches, on the application's thread: ODBC 3 and ODBC 2, direct and prepared.
 *   - Between fetches, calling the driver's own exports without the driver manager (which answers
 *     the next fetch itself): the cancel must reach the query, and the next fetch fails with HY008.
 *   - From another thread, again and again, while the application fetches row by row: the loop ends
 *     with HY008 (the cancel reached a fetch) or HY010 (it came between two), long before the
 *     hundred million rows are read. A watchdog fails a loop that never ends. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include "odbc_check.h"
#include "odbc_connect.h"

enum
{
    BOUND_SECONDS = 60,
    WATCHDOG_SECONDS = 300,
    ROUNDS = 4
};

/* A query of a hundred million rows, cheap to produce: it runs until read or ended. */
static const char* ROWS =
    "SELECT a.x, b.y FROM UNNEST(sequence(1, 10000)) a(x) CROSS JOIN UNNEST(sequence(1, 10000)) b(y)";

/* The connection that looks at the server's queries. */
static SQLHDBC g_monitor;

/* A connection whose queries the server lists with a source of their own (a prepared statement's
 * EXECUTE does not hold the statement's text), in an environment of the ODBC version. */
static SQLHDBC Connect(intptr_t in_version, SQLHENV* out_env, char* out_source)
{
    static int s_count = 0;
    snprintf(out_source, 32, "ccq%d_%d_%ld", s_count++, (int)getpid(), (long)time(NULL));
    char connection[256];
    snprintf(connection, sizeof(connection), "DSN=%s;ApplicationName=%s", TestDsnName(), out_source);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, out_env);
    SQLSetEnvAttr(*out_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)in_version, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, *out_env, &dbc);
    CHECK(SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)),
          "connect %s", out_source);
    return dbc;
}

static void Disconnect(SQLHENV in_env, SQLHDBC in_dbc)
{
    SQLDisconnect(in_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, in_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, in_env);
}

/* The same statement runs a new query and returns its row: nothing of the cancelled one is left.
 * With in_mayBeOpen the driver manager may still hold the cursor open (a fetch that the cancel
 * reached returned its rows before the next one failed): the application closes it first, and the
 * driver must agree that it was open. */
static void RunsAgain(SQLHSTMT in_statement, int in_mayBeOpen, const char* in_what)
{
    char state[6];
    SQLRETURN rc = SQLExecDirect(in_statement, (SQLCHAR*)"SELECT 6 * 7", SQL_NTS);
    if (in_mayBeOpen && (SQL_ERROR == rc) && FirstState(in_statement, state) && (0 == strcmp(state, "24000")))
    {
        CHECK(SQL_SUCCEEDED(SQLCloseCursor(in_statement)), "%s: the cursor the driver manager holds open", in_what);
        rc = SQLExecDirect(in_statement, (SQLCHAR*)"SELECT 6 * 7", SQL_NTS);
    }
    FirstState(in_statement, state);
    CHECK(SQL_SUCCEEDED(rc), "%s: a new query, rc %d (%s)", in_what, (int)rc, state);
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    rc = SQLFetch(in_statement);
    if (SQL_SUCCEEDED(rc))
        SQLGetData(in_statement, 1, SQL_C_SLONG, &value, 0, &length);
    CHECK(42 == value, "%s: the new query gave %d (fetch rc %d)", in_what, (int)value, (int)rc);
    SQLFreeStmt(in_statement, SQL_CLOSE);
}

/* Whether the server holds the queries of ROWS of the source (run directly or as a prepared
 * statement's EXECUTE) as ended (FAILED), waited for within a generous bound: left alone, Trino
 * ends an abandoned query only after minutes. */
static int QueriesEnd(const char* in_source)
{
    char sql[256];
    snprintf(sql, sizeof(sql),
             "SELECT count(*), count_if(state = 'FAILED') FROM system.runtime.queries WHERE source = '%s' AND "
             "(query LIKE 'EXECUTE %%' OR query LIKE 'SELECT %%UNNEST%%')",
             in_source);
    const time_t deadline = time(NULL) + BOUND_SECONDS;
    SQLINTEGER queries = 0, ended = 0;
    do
    {
        SQLHSTMT statement;
        SQLLEN length = 0;
        SQLAllocHandle(SQL_HANDLE_STMT, g_monitor, &statement);
        if (SQL_SUCCEEDED(SQLExecDirect(statement, (SQLCHAR*)sql, SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(statement)))
        {
            SQLGetData(statement, 1, SQL_C_SLONG, &queries, 0, &length);
            SQLGetData(statement, 2, SQL_C_SLONG, &ended, 0, &length);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        if ((queries > 0) && (ended == queries))
            return 1;
        usleep(250 * 1000);
    } while (time(NULL) < deadline);
    fprintf(stderr, "  %d of the %d queries of %s ended within %d s\n", (int)ended, (int)queries, in_source,
            BOUND_SECONDS);
    return 0;
}

static void BetweenFetches(intptr_t in_version, int in_prepared, const char* in_what)
{
    SQLHENV env;
    char source[32];
    SQLHDBC dbc = Connect(in_version, &env, source);
    SQLHSTMT statement;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
    SQLRETURN rc = in_prepared ? SQLPrepare(statement, (SQLCHAR*)ROWS, SQL_NTS) : SQL_SUCCESS;
    if (SQL_SUCCEEDED(rc))
        rc = in_prepared ? SQLExecute(statement) : SQLExecDirect(statement, (SQLCHAR*)ROWS, SQL_NTS);
    for (int row = 0; (row < 10) && SQL_SUCCEEDED(rc); ++row)
        rc = SQLFetch(statement);
    CHECK(SQL_SUCCEEDED(rc), "%s: the first rows, rc %d", in_what, (int)rc);
    CHECK(SQL_SUCCEEDED(SQLCancel(statement)), "%s: SQLCancel", in_what);
    rc = SQLFetch(statement);
    CHECK(SQL_ERROR == rc, "%s: a fetch after the cancel, rc %d", in_what, (int)rc);
    CHECK(QueriesEnd(source), "%s: the query did not end on the server", in_what);
    if (in_prepared)
    {
        /* The prepared statement runs again; its new query is closed as usual. */
        char state[6];
        rc = SQLExecute(statement);
        FirstState(statement, state);
        CHECK(SQL_SUCCEEDED(rc), "%s: executed again, rc %d (%s)", in_what, (int)rc, state);
        CHECK(SQL_SUCCEEDED(SQLFetch(statement)), "%s: a row of the new execution", in_what);
        SQLFreeStmt(statement, SQL_CLOSE);
    }
    RunsAgain(statement, 0, in_what);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    Disconnect(env, dbc);
}

/* The same, straight into the driver ($CORVO_DRIVER_LIBRARY, opened as a driver manager would). */
static void DirectlyBetweenFetches(void)
{
    const char* what = "straight into the driver, between fetches";
    void* library = dlopen(getenv("CORVO_DRIVER_LIBRARY"), RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        CHECK(0, "%s: %s", what, dlerror());
        return;
    }
#define DRIVER(name) ((__typeof__(&name))dlsym(library, #name))
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    char source[32], connection[256];
    snprintf(source, sizeof(source), "ccqd_%d_%ld", (int)getpid(), (long)time(NULL));
    snprintf(connection, sizeof(connection), "DSN=%s;ApplicationName=%s", TestDsnName(), source);
    DRIVER(SQLAllocHandle)(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    DRIVER(SQLSetEnvAttr)(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    DRIVER(SQLAllocHandle)(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc =
        DRIVER(SQLDriverConnect)(dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "%s: connect, rc %d", what, (int)rc);
    DRIVER(SQLAllocHandle)(SQL_HANDLE_STMT, dbc, &statement);
    rc = DRIVER(SQLExecDirect)(statement, (SQLCHAR*)ROWS, SQL_NTS);
    for (int row = 0; (row < 10) && SQL_SUCCEEDED(rc); ++row)
        rc = DRIVER(SQLFetch)(statement);
    CHECK(SQL_SUCCEEDED(rc), "%s: the first rows, rc %d", what, (int)rc);
    CHECK(SQL_SUCCESS == DRIVER(SQLCancel)(statement), "%s: SQLCancel", what);
    rc = DRIVER(SQLFetch)(statement);
    SQLCHAR state[6] = "none";
    SQLINTEGER native = 0;
    SQLCHAR text[256];
    SQLSMALLINT length = 0;
    DRIVER(SQLGetDiagRec)(SQL_HANDLE_STMT, statement, 1, state, &native, text, sizeof(text), &length);
    CHECK((SQL_ERROR == rc) && (0 == strcmp((const char*)state, "HY008")), "%s: the next fetch, rc %d (%s)", what,
          (int)rc, (const char*)state);
    CHECK(QueriesEnd(source), "%s: the query did not end on the server", what);
    rc = DRIVER(SQLExecDirect)(statement, (SQLCHAR*)"SELECT 6 * 7", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(DRIVER(SQLFetch)(statement)), "%s: a new query, rc %d", what, (int)rc);
    DRIVER(SQLFreeHandle)(SQL_HANDLE_STMT, statement);
    DRIVER(SQLDisconnect)(dbc);
    DRIVER(SQLFreeHandle)(SQL_HANDLE_DBC, dbc);
    DRIVER(SQLFreeHandle)(SQL_HANDLE_ENV, env);
#undef DRIVER
}

static void FromAnotherThread(int in_round)
{
    char what[64];
    snprintf(what, sizeof(what), "cancels from another thread, round %d", in_round);
    SQLHENV env;
    char source[32];
    SQLHDBC dbc = Connect(SQL_OV_ODBC3, &env, source);
    SQLHSTMT statement;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
    SQLRETURN rc = SQLExecDirect(statement, (SQLCHAR*)ROWS, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: SQLExecDirect %d", what, (int)rc);

    struct Canceller canceller;
    StartCanceller(&canceller, statement, 200, 200);
    long rows = 0;
    while (SQL_SUCCEEDED(rc = SQLFetch(statement)))
        ++rows;
    StopCanceller(&canceller);
    char state[6];
    FirstState(statement, state);
    CHECK((SQL_ERROR == rc) && ((0 == strcmp(state, "HY008")) || (0 == strcmp(state, "HY010"))),
          "%s: the loop ended with rc %d (%s)", what, (int)rc, state);
    printf("%s: %ld rows, then %s\n", what, rows, state);
    CHECK(QueriesEnd(source), "%s: the query did not end on the server", what);
    RunsAgain(statement, 1, what);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    Disconnect(env, dbc);
}

int main(void)
{
    StartWatchdog(WATCHDOG_SECONDS);
    SQLHENV env;
    if (!ConnectTestDsn(NULL, &env, &g_monitor))
        return 1;
    const struct
    {
        intptr_t m_version;
        int m_prepared;
        const char* m_what;
    } cases[] = {
        {SQL_OV_ODBC3, 0, "ODBC 3, between fetches"},
        {SQL_OV_ODBC3, 1, "ODBC 3, prepared, between fetches"},
        {SQL_OV_ODBC2, 0, "ODBC 2, between fetches"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        BetweenFetches(cases[i].m_version, cases[i].m_prepared, cases[i].m_what);
    DirectlyBetweenFetches();
    for (int round = 0; round < ROUNDS; ++round)
        FromAnotherThread(round);
    Disconnect(env, g_monitor);
    if (0 == failures)
        printf("OK\n");
    return 0 == failures ? 0 : 1;
}
