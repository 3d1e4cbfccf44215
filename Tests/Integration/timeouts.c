/* Time limits against the real test server, through the driver manager: SQL_ATTR_QUERY_TIMEOUT
 * inherited from the connection ends a CPU-heavy query with HYT00 and the server shows the query
 * cancelled, and ends a fetch that waits for rows; the connection's time limits read back as set; a connect without the connection test
 * still runs statements; EXECUTE IMMEDIATE goes to the server as written. Waits are bounded by a
 * watchdog, never measured: the time taken is only printed. */
#include <pthread.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include "odbc_check.h"
#include "odbc_connect.h"

static void QueryTimeoutCancelsOnTheServer(SQLHDBC in_dbc)
{
    /* Set on the connection, inherited by a statement allocated afterwards. */
    CHECK(SQL_SUCCEEDED(SQLSetConnectAttr(in_dbc, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0)), "connection timeout");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    SQLULEN timeout = 0;
    SQLGetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, NULL);
    CHECK(timeout == 1, "inherited query timeout %lu", (unsigned long)timeout);

    /* The process's own marker, closed by the comment's end: a query of an earlier or parallel run,
     * or one whose process id starts with this one's, is not taken for this one. */
    char marker[64];
    snprintf(marker, sizeof(marker), "odbc_query_timeout_%d */", (int)getpid());
    char sql[256];
    snprintf(sql, sizeof(sql), "SELECT count(*) /* %s FROM tpch.sf100.lineitem a CROSS JOIN tpch.sf100.lineitem b",
             marker);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    while (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    clock_gettime(CLOCK_MONOTONIC, &end);
    CHECK(rc == SQL_ERROR && HasDiagState(SQL_HANDLE_STMT, stmt, "HYT00"), "query timeout, rc %d", rc);
    printf("the query timeout of 1 s returned after %.2f s\n",
           (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLSetConnectAttr(in_dbc, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)0, 0);

    /* The server holds the query as cancelled by its user (waited for under the watchdog). */
    char state[64] = "";
    for (;;)
    {
        ServerQueryValue(in_dbc, marker, "state || ' ' || coalesce(error_code, '')", state, sizeof(state));
        if (0 == strcmp(state, "FAILED USER_CANCELED"))
            break;
        usleep(100 * 1000);
    }
}

/* A fetch waiting for rows that do not come ends at the timeout, although the server keeps sending
 * pages without rows all the while (each of them used to start the timeout afresh). */
static void QueryTimeoutEndsAFetchBetweenRows(SQLHDBC in_dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)2, 0);
    SQLRETURN rc =
        SQLExecDirect(stmt,
                      (SQLCHAR*)"SELECT 1 UNION ALL SELECT count(*) FROM UNNEST(sequence(1, 10000)) a(x) "
                                "CROSS JOIN UNNEST(sequence(1, 10000)) b(y) CROSS JOIN UNNEST(sequence(1, 10000)) c(z)",
                      SQL_NTS);
    int rows = 0;
    while (SQL_SUCCEEDED(rc) && (SQL_SUCCEEDED(rc = SQLFetch(stmt))))
        ++rows;
    CHECK(rc == SQL_ERROR && HasDiagState(SQL_HANDLE_STMT, stmt, "HYT00"), "fetch after %d rows, rc %d", rows, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void ConnectionLimitsReadBack(SQLHDBC in_dbc)
{
    SQLUINTEGER value = 99;
    CHECK(SQL_SUCCEEDED(SQLSetConnectAttr(in_dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)30, 0)), "set");
    SQLGetConnectAttr(in_dbc, SQL_ATTR_CONNECTION_TIMEOUT, &value, 0, NULL);
    CHECK(value == 30, "connection timeout %u", (unsigned)value);
    /* Within the limit, requests go on as ever. */
    char text[64];
    FirstCellText(in_dbc, "SELECT 6 * 7", text, sizeof(text));
    CHECK(0 == strcmp(text, "42"), "a query within the connection timeout gives '%s'", text);
    SQLSetConnectAttr(in_dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)0, 0);
}

int main(void)
{
    StartWatchdog(120);

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ConnectTestDsn(NULL, &env, &dbc))
        return 1;
    QueryTimeoutCancelsOnTheServer(dbc);
    QueryTimeoutEndsAFetchBetweenRows(dbc);
    ConnectionLimitsReadBack(dbc);

    char text[64];
    FirstCellText(dbc, "EXECUTE IMMEDIATE 'SELECT 40 + ?' USING 2", text, sizeof(text));
    CHECK(0 == strcmp(text, "42"), "EXECUTE IMMEDIATE gives '%s'", text);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);

    /* Without the connection test the server is not known to read the statement document. */
    SQLHENV env2 = SQL_NULL_HENV;
    SQLHDBC dbc2 = SQL_NULL_HDBC;
    if (ConnectTestDsn(";ConnectionTest=0", &env2, &dbc2))
    {
        FirstCellText(dbc2, "SELECT 40 + 2", text, sizeof(text));
        CHECK(0 == strcmp(text, "42"), "ConnectionTest=0 gives '%s'", text);
        SQLDisconnect(dbc2);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc2);
    }
    else
        CHECK(0, "connect with ConnectionTest=0");
    SQLFreeHandle(SQL_HANDLE_ENV, env2);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (0 == failures)
        printf("OK\n");
    return failures ? 1 : 0;
}
