/* Asynchronous execution through the driver manager: calls polled from SQL_STILL_EXECUTING to their
 * result (a long query, fetches, a catalog function, an ANSI column description that is cut), a
 * failing query, SQLCancel of a pending query, all while the application traps division by zero.
 * With the argument "disabled" the driver runs with DisableOdbcAsyncExecution=1 and refuses the
 * asynchronous mode. */
#define _GNU_SOURCE
#include <fenv.h>
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "odbc_check.h"

/* The connection opened in main and used by every test here. It must still be connected when main
   ends, so DisconnectWhileRunning expects its own disconnect and free of this handle to be
   refused. */
static SQLHDBC g_dbc;
/* Polls that answered SQL_STILL_EXECUTING, over the whole run. */
static int g_stillExecuting = 0;

/* Repeats a call while it answers SQL_STILL_EXECUTING; the watchdog ends a hang. */
#define POLL(rc, call)                                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        while (((rc) = (call)) == SQL_STILL_EXECUTING)                                                                 \
        {                                                                                                              \
            ++g_stillExecuting;                                                                                        \
            usleep(2000);                                                                                              \
        }                                                                                                              \
    } while (0)

/* The state of the server's query whose text holds in_marker followed by " FROM" ("" while it has none). */
static void ServerState(const char* in_marker, const char* in_column, char* out_value, size_t in_size)
{
    char marker[128];
    /* The trailing " FROM" keeps a marker from matching another marker it is a prefix of. For pid
       12, "async_cancel_probe_12 FROM" is not found in a query holding "async_cancel_probe_123
       FROM". */
    snprintf(marker, sizeof(marker), "%s FROM", in_marker);
    ServerQueryValue(g_dbc, marker, in_column, out_value, in_size);
}

/* Asks for records 1, 2, 3 and so on until SQLGetDiagRec fails, and returns how many there were.
   It copies the first record's SQLSTATE into out_first, which needs 6 bytes. With no record,
   out_first stays empty, so a caller comparing it to a state fails its check. */
static int Records(SQLHSTMT stmt, char* out_first)
{
    int count = 0;
    out_first[0] = 0;
    for (;;)
    {
        SQLCHAR state[6];
        SQLCHAR text[512];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, (SQLSMALLINT)(count + 1), state, &native, text,
                                         sizeof(text), &length)))
        {
            return count;
        }
        if (count == 0)
        {
            strcpy(out_first, (char*)state);
        }
        ++count;
    }
}

/* Allocates a statement on g_dbc and turns on asynchronous mode. Any answer other than SQL_SUCCESS
   is a failure, SQL_SUCCESS_WITH_INFO included. The statement is returned either way, so the test
   goes on. */
static SQLHSTMT AsyncStatement(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
    CHECK(rc == SQL_SUCCESS, "asynchronous mode: %d", rc);
    return stmt;
}

static void LongQuery(void)
{
    SQLHSTMT stmt = AsyncStatement();
    SQLCHAR* text = (SQLCHAR*)"SELECT count(*) FROM tpch.sf1.lineitem";
    SQLRETURN rc = SQLExecDirect(stmt, text, SQL_NTS);
    /* The first call must not finish, so that the polls below really see SQL_STILL_EXECUTING.
       Repeating the call with the same text is how the pending query is polled. */
    CHECK(rc == SQL_STILL_EXECUTING, "the first call hands the query to the pool: %d", rc);
    POLL(rc, SQLExecDirect(stmt, text, SQL_NTS));
    CHECK(rc == SQL_SUCCESS, "the long query: %d", rc);
    POLL(rc, SQLFetch(stmt));
    SQLBIGINT count = 0;
    SQLLEN indicator = 0;
    CHECK(rc == SQL_SUCCESS, "its row: %d", rc);
    /* SQLGetData is polled like the other calls. The check expects 6001215, the row count of
       lineitem at scale factor 1. */
    POLL(rc, SQLGetData(stmt, 1, SQL_C_SBIGINT, &count, 0, &indicator));
    CHECK(SQL_SUCCEEDED(rc) && count == 6001215, "count %lld, rc %d", (long long)count, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void Fetches(void)
{
    SQLHSTMT stmt = AsyncStatement();
    SQLCHAR* text = (SQLCHAR*)"SELECT nationkey FROM tpch.tiny.nation ORDER BY nationkey";
    SQLRETURN rc;
    POLL(rc, SQLExecDirect(stmt, text, SQL_NTS));
    CHECK(rc == SQL_SUCCESS, "nations: %d", rc);
    SQLINTEGER key = -1;
    SQLLEN indicator = 0;
    SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, &indicator);
    int rows = 0;
    int inOrder = 1;
    for (;;)
    {
        POLL(rc, SQLFetch(stmt));
        if (!SQL_SUCCEEDED(rc))
        {
            break;
        }
        /* rows is the zero-based position of the current row, so inOrder stays 1 only while row k
           holds key k. With the ORDER BY, the 25 nations hold keys 0 to 24. */
        inOrder = inOrder && (key == rows);
        ++rows;
    }
    /* The loop stops at the first fetch that does not succeed, whatever it returned. Only
       SQL_NO_DATA after exactly 25 rows passes. */
    CHECK(rc == SQL_NO_DATA && rows == 25 && inOrder, "asynchronous fetches: %d rows, in order %d, last %d", rows,
          inOrder, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void Tables(void)
{
    SQLHSTMT stmt = AsyncStatement();
    SQLRETURN rc;
    POLL(rc,
         SQLTables(stmt, (SQLCHAR*)"tpch", SQL_NTS, (SQLCHAR*)"tiny", SQL_NTS, (SQLCHAR*)"nation", SQL_NTS, NULL, 0));
    CHECK(rc == SQL_SUCCESS, "SQLTables: %d", rc);
    char name[64] = "";
    SQLLEN length = 0;
    int rows = 0;
    for (;;)
    {
        POLL(rc, SQLFetch(stmt));
        if (!SQL_SUCCEEDED(rc))
        {
            break;
        }
        ++rows;
        /* name keeps the table name of the last row read. Since exactly one row is expected, that
           is the row for nation. */
        SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof(name), &length);
    }
    CHECK(rows == 1 && strcmp(name, "nation") == 0, "tables: %d rows, last '%s'", rows, name);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void DescribeCut(void)
{
    SQLHSTMT stmt = AsyncStatement();
    SQLCHAR* text = (SQLCHAR*)"SELECT nationkey AS a_rather_long_column_name FROM tpch.tiny.nation";
    SQLRETURN rc;
    POLL(rc, SQLExecDirect(stmt, text, SQL_NTS));
    CHECK(rc == SQL_SUCCESS, "query to describe: %d", rc);
    SQLCHAR name[8];
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    /* The 8-byte buffer holds 7 characters and the terminator. The 25-character alias
       "a_rather_long_column_name" comes back as "a_rathe", with length 25 (the full length) and
       SQL_SUCCESS_WITH_INFO carrying 01004. */
    rc = SQLDescribeCol(stmt, 1, name, sizeof(name), &length, &type, &size, &digits, &nullable);
    CHECK(rc == SQL_STILL_EXECUTING, "the first SQLDescribeCol goes to the pool: %d", rc);
    POLL(rc, SQLDescribeCol(stmt, 1, name, sizeof(name), &length, &type, &size, &digits, &nullable));
    char state[6];
    /* Once the poll has ended, the diagnostics read here are those of the completed
       SQLDescribeCol. */
    Records(stmt, state);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && strcmp(state, "01004") == 0, "cut name: rc %d, state %s", rc, state);
    CHECK(length == 25 && strcmp((char*)name, "a_rathe") == 0 && type == SQL_BIGINT, "name '%s' (%d), type %d",
          (char*)name, length, type);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void FailingQuery(void)
{
    SQLHSTMT stmt = AsyncStatement();
    SQLCHAR* text = (SQLCHAR*)"SELECT * FROM tpch.tiny.no_such_table";
    SQLRETURN rc;
    POLL(rc, SQLExecDirect(stmt, text, SQL_NTS));
    char state[6];
    /* Exactly one diagnostic record is required. Its SQLSTATE only appears in the message. */
    const int records = Records(stmt, state);
    CHECK(rc == SQL_ERROR && records == 1, "failing query: rc %d, %d records, first %s", rc, records, state);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void Cancel(void)
{
    SQLHSTMT stmt = AsyncStatement();
    /* The process's own marker: a query of an earlier or parallel run is not taken for this one. */
    char marker[64];
    snprintf(marker, sizeof(marker), "async_cancel_probe_%d", (int)getpid());
    char sql[256];
    /* The alias carries the marker, so the server's record of this query can be found by its text.
       The query must still be executing when SQLCancel comes, as the check after the wait loop
       requires. */
    snprintf(sql, sizeof(sql), "SELECT count(*) AS %s FROM tpch.sf100.lineitem a CROSS JOIN tpch.sf100.lineitem b",
             marker);
    SQLCHAR* text = (SQLCHAR*)sql;
    SQLRETURN rc = SQLExecDirect(stmt, text, SQL_NTS);
    CHECK(rc == SQL_STILL_EXECUTING, "the query to cancel: %d", rc);
    /* Canceled once the server runs it. */
    char state[64] = "";
    /* Each turn polls the pending call once, then asks the server for the query's state. The loop
       ends when the server reports RUNNING or when the call stops executing; in the second case
       the check below fails. */
    while (rc == SQL_STILL_EXECUTING && strcmp(state, "RUNNING") != 0)
    {
        usleep(20000);
        rc = SQLExecDirect(stmt, text, SQL_NTS);
        ServerState(marker, "state", state, sizeof(state));
    }
    CHECK(rc == SQL_STILL_EXECUTING, "still running before the cancel: %d", rc);
    rc = SQLCancel(stmt);
    CHECK(rc == SQL_SUCCESS, "SQLCancel: %d", rc);
    /* After SQLCancel, the pending call is polled to its end, which must be SQL_ERROR with HY008.
       The 64-byte state buffer is reused to receive that SQLSTATE. */
    POLL(rc, SQLExecDirect(stmt, text, SQL_NTS));
    Records(stmt, state);
    CHECK(rc == SQL_ERROR && strcmp(state, "HY008") == 0, "canceled: rc %d, state %s", rc, state);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* The server knows the query was canceled by its user. */
    char code[64] = "";
    /* This loop has no bound of its own. It waits in steps of 0.2 s until the server records
       USER_CANCELED for the marked query, leaving a hang to the watchdog started in main. */
    for (;;)
    {
        ServerState(marker, "error_code", code, sizeof(code));
        if (strcmp(code, "USER_CANCELED") == 0)
            break;
        usleep(200000);
    }
}

/* Reads the SQLSTATE of the connection's first diagnostic record into out_state, which needs 6
   bytes. If there is no record, "none" stays, so the HY010 comparisons fail instead of reading
   leftover text. */
static void FirstConnectionState(char* out_state)
{
    SQLCHAR text[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    strcpy(out_state, "none");
    SQLGetDiagRec(SQL_HANDLE_DBC, g_dbc, 1, (SQLCHAR*)out_state, &native, text, sizeof(text), &length);
}

/* The SIGALRM handler. It uses only write and _exit, which are async-signal-safe, so it can report
   and end the process while a driver call is blocked. */
static void Hung(int in_signal)
{
    (void)in_signal;
    static const char message[] = "FAIL: a connection function waited for the running statement\n";
    write(2, message, sizeof(message) - 1);
    _exit(1);
}

/* While a statement runs on the pool, the connection functions that would wait for it answer HY010
 * at once: SQLDisconnect, SQLSetConnectAttr, SQLFreeHandle of the connection. */
static void DisconnectWhileRunning(void)
{
    SQLHSTMT stmt = AsyncStatement();
    SQLCHAR* text = (SQLCHAR*)"SELECT count(*) FROM tpch.sf100.lineitem a CROSS JOIN tpch.sf100.lineitem b";
    SQLRETURN rc = SQLExecDirect(stmt, text, SQL_NTS);
    CHECK(rc == SQL_STILL_EXECUTING, "the running query: %d", rc);
    /* A refusal that waited for the query would block for the query's whole run. The 30-second
       alarm turns such a wait into a failure through Hung. */
    signal(SIGALRM, Hung);
    alarm(30);
    const double start = Now();
    char state[6];
    rc = SQLDisconnect(g_dbc);
    FirstConnectionState(state);
    CHECK(rc == SQL_ERROR && strcmp(state, "HY010") == 0, "SQLDisconnect: rc %d, state %s", rc, state);
    rc = SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, SQL_IS_UINTEGER);
    FirstConnectionState(state);
    CHECK(rc == SQL_ERROR && strcmp(state, "HY010") == 0, "SQLSetConnectAttr: rc %d, state %s", rc, state);
    /* The free must fail, because main still disconnects and frees g_dbc at its end. */
    rc = SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    CHECK(rc == SQL_ERROR, "SQLFreeHandle of the connection: %d", rc);
    printf("the refusals took %.3f s\n", Now() - start);
    /* The alarm is cleared before the cancel, so the polls that follow are not bound by it. */
    alarm(0);
    rc = SQLCancel(stmt);
    POLL(rc, SQLExecDirect(stmt, text, SQL_NTS));
    CHECK(rc == SQL_ERROR, "the canceled query: %d", rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Connection functions on the pool: the connect completes at once (the driver manager does not poll
 * it), the functions after it are polled to their results. */
static void AsyncConnection(SQLHENV env)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    /* The attribute is set before SQLDriverConnect, so the connection functions that follow run in
       asynchronous mode. */
    SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, (SQLPOINTER)SQL_ASYNC_DBC_ENABLE_ON,
                                     SQL_IS_UINTEGER);
    CHECK(rc == SQL_SUCCESS, "asynchronous connection functions: %d", rc);
    char connection[256];
    snprintf(connection, sizeof(connection), "DSN=%s",
             getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino");
    signal(SIGALRM, Hung);
    /* One 60-second alarm covers the connect and every polled call after it. It is cleared only
       after SQLDisconnect completes. */
    alarm(60);
    rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(rc == SQL_SUCCESS, "the connect completes at once: %d", rc);
    SQLUINTEGER capable = 0;
    SQLGetInfo(dbc, SQL_ASYNC_DBC_FUNCTIONS, &capable, 0, NULL);
    CHECK(capable == SQL_ASYNC_DBC_CAPABLE, "SQL_ASYNC_DBC_FUNCTIONS %u", (unsigned)capable);
    /* Unlike the connect, these calls are polled until they stop answering SQL_STILL_EXECUTING. */
    POLL(rc, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, SQL_IS_UINTEGER));
    CHECK(rc == SQL_SUCCESS, "manual commit: %d", rc);
    POLL(rc, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    CHECK(rc == SQL_SUCCESS, "SQLEndTran: %d", rc);
    POLL(rc, SQLDisconnect(dbc));
    CHECK(rc == SQL_SUCCESS, "SQLDisconnect: %d", rc);
    alarm(0);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* With DisableOdbcAsyncExecution=1 neither the statement nor the connection attribute is accepted
 * and calls run at once. */
static void Disabled(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
    char state[6];
    Records(stmt, state);
    CHECK(rc == SQL_ERROR && strcmp(state, "HYC00") == 0, "statement attribute refused: rc %d, state %s", rc, state);
    /* The mode starts at 99, which is not SQL_ASYNC_ENABLE_OFF, so the check fails if
       SQLGetStmtAttr writes nothing. */
    SQLULEN mode = 99;
    SQLGetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, &mode, 0, NULL);
    CHECK(mode == SQL_ASYNC_ENABLE_OFF, "the mode stays off: %lu", (unsigned long)mode);
    /* With the attribute refused, the call must complete within itself and return SQL_SUCCESS
       rather than SQL_STILL_EXECUTING. */
    rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
    CHECK(rc == SQL_SUCCESS, "a call runs at once: %d", rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    rc = SQLSetConnectAttr(g_dbc, SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, (SQLPOINTER)SQL_ASYNC_DBC_ENABLE_ON,
                           SQL_IS_UINTEGER);
    CHECK(rc == SQL_ERROR, "connection attribute refused: %d", rc);
}

/* A copy of the driver's settings file with DisableOdbcAsyncExecution=1, read when the driver loads. */
static void DisableDriverWide(void)
{
    const char* original = getenv("NIMBUSWAYINI");
    static char path[256];
    /* The process id in the name keeps parallel runs from writing the same file. */
    snprintf(path, sizeof(path), "/tmp/nimbusway-async-disabled-%d.ini", (int)getpid());
    FILE* out = fopen(path, "w");
    if (out == NULL)
    {
        fprintf(stderr, "FAIL: cannot write %s\n", path);
        exit(1);
    }
    /* If the variable is unset or the file cannot be opened, in is NULL and nothing is copied. */
    FILE* in = original ? fopen(original, "r") : NULL;
    char line[1024];
    int copied = 0;
    while (in && fgets(line, sizeof(line), in))
    {
        fputs(line, out);
        copied = 1;
    }
    if (in)
    {
        fclose(in);
    }
    /* With nothing copied, a "[Driver]" header is written so that the key appended below falls in
       a section. */
    if (!copied)
    {
        fputs("[Driver]\n", out);
    }
    /* The leading newline ends a last copied line that lacks one, so the key stands on its own
       line. */
    fputs("\nDisableOdbcAsyncExecution=1\n", out);
    fclose(out);
    /* The third argument replaces any earlier value. This must happen before the first connect,
       because the file is read when the driver loads. */
    setenv("NIMBUSWAYINI", path, 1);
}

int main(int argc, char** argv)
{
    /* Only an exact "disabled" as the first argument selects the refusal test; any other argument
       runs the asynchronous tests. */
    const int disabled = (argc > 1) && (strcmp(argv[1], "disabled") == 0);
    if (disabled)
    {
        /* Runs before any handle is allocated, so that the driver loads with the copied settings. */
        DisableDriverWide();
    }
    StartWatchdog(500);
    /* The application traps division by zero; no pool thread may raise it. */
    feenableexcept(FE_DIVBYZERO);

    SQLHENV env = SQL_NULL_HENV;
    char connection[256];
    snprintf(connection, sizeof(connection), "DSN=%s",
             getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino");
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    /* ODBC 3.80 is the version that defines asynchronous connection functions, which
       AsyncConnection uses. The version is set before the connection handle is allocated. */
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3_80, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &g_dbc);
    if (!SQL_SUCCEEDED(
            SQLDriverConnect(g_dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
    {
        fprintf(stderr, "FAIL: cannot connect\n");
        return 1;
    }
    if (disabled)
    {
        Disabled();
    }
    else
    {
        LongQuery();
        Fetches();
        Tables();
        DescribeCut();
        FailingQuery();
        Cancel();
        DisconnectWhileRunning();
        AsyncConnection(env);
        CHECK(g_stillExecuting > 0, "no poll saw SQL_STILL_EXECUTING");
    }
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    /* fegetexcept must return exactly FE_DIVBYZERO. The driver calls must neither have cleared
       this trap nor enabled another one in this thread. */
    CHECK(fegetexcept() == FE_DIVBYZERO, "the application's traps changed: %#x", fegetexcept());
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("OK\n");
    return 0;
}
