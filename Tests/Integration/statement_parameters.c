/* Parameters through the driver manager: markers counted and described by the server, a prepared
 * statement run twice and released when freed, parameter arrays with ignored and failing sets, and
 * data sent at execution time in pieces. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"

static SQLHDBC g_dbc;

static void State(SQLSMALLINT type, SQLHANDLE handle, char* out, char* message, size_t size)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    out[0] = 0;
    message[0] = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(type, handle, 1, (SQLCHAR*)out, &native, (SQLCHAR*)message, (SQLSMALLINT)size, &length)))
    {
        strcpy(out, "none");
    }
}

static int HasState(SQLHSTMT stmt, const char* expected)
{
    char state[6];
    char message[512];
    State(SQL_HANDLE_STMT, stmt, state, message, sizeof(message));
    if (strcmp(state, expected) != 0)
    {
        fprintf(stderr, "  state %s (%s), expected %s\n", state, message, expected);
        return 0;
    }
    return 1;
}

static int Succeeded(SQLHSTMT stmt, SQLRETURN rc, const char* what)
{
    if (SQL_SUCCEEDED(rc))
    {
        return 1;
    }
    char state[6];
    char message[512];
    State(SQL_HANDLE_STMT, stmt, state, message, sizeof(message));
    fprintf(stderr, "  %s returned %d: %s %s\n", what, rc, state, message);
    return 0;
}

static SQLHSTMT NewStatement(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    return stmt;
}

static void Run(const char* sql)
{
    SQLHSTMT stmt = NewStatement();
    CHECK(Succeeded(stmt, SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), sql), "%s", sql);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static long long Count(const char* sql)
{
    SQLHSTMT stmt = NewStatement();
    SQLBIGINT value = -1;
    if (Succeeded(stmt, SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), sql) && SQL_SUCCEEDED(SQLFetch(stmt)))
    {
        SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, 0, NULL);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return (long long)value;
}

static void DescribeMarkers(void)
{
    SQLHSTMT stmt = NewStatement();
    SQLSMALLINT count = -1;
    CHECK(Succeeded(stmt,
                    SQLPrepare(stmt,
                               (SQLCHAR*)"SELECT name FROM tpch.tiny.nation WHERE nationkey = ? AND name <> ? "
                                         "AND '?' <> 'x' -- ?",
                               SQL_NTS),
                    "prepare"),
          "prepare with two markers");
    CHECK(SQL_SUCCEEDED(SQLNumParams(stmt, &count)) && 2 == count, "SQLNumParams gives %d", count);
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = -1;
    SQLSMALLINT nullable = -1;
    CHECK(SQL_SUCCEEDED(SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable)) && SQL_BIGINT == type,
          "parameter 1 described as %d", type);
    CHECK(SQL_SUCCEEDED(SQLDescribeParam(stmt, 2, &type, &size, &digits, &nullable)) &&
              (SQL_VARCHAR == type || SQL_WVARCHAR == type) && 25 == size,
          "parameter 2 described as %d (%lu)", type, (unsigned long)size);
    CHECK(SQLDescribeParam(stmt, 3, &type, &size, &digits, &nullable) == SQL_ERROR && HasState(stmt, "07009"),
          "parameter 3 does not exist");

    // With automatic population the IPD holds the same descriptions after SQLPrepare.
    SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, (SQLPOINTER)SQL_TRUE, 0);
    CHECK(Succeeded(stmt,
                    SQLPrepare(stmt, (SQLCHAR*)"SELECT 1 FROM tpch.tiny.orders WHERE totalprice = ? AND orderkey = ?",
                               SQL_NTS),
                    "prepare"),
          "prepare with automatic population");
    SQLHDESC ipd = SQL_NULL_HDESC;
    SQLSMALLINT ipdType = 0;
    SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
    CHECK(SQL_SUCCEEDED(SQLGetDescField(ipd, 1, SQL_DESC_CONCISE_TYPE, &ipdType, 0, NULL)) && SQL_DOUBLE == ipdType,
          "IPD record 1 is %d", ipdType);
    CHECK(SQL_SUCCEEDED(SQLGetDescField(ipd, 2, SQL_DESC_CONCISE_TYPE, &ipdType, 0, NULL)) && SQL_BIGINT == ipdType,
          "IPD record 2 is %d", ipdType);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void PreparedTwiceAndReleased(void)
{
    SQLHSTMT stmt = NewStatement();
    SQLINTEGER key = 0;
    SQLCHAR name[32];
    SQLLEN length = 0;
    CHECK(Succeeded(stmt, SQLPrepare(stmt, (SQLCHAR*)"SELECT name FROM tpch.tiny.nation WHERE nationkey = ?", SQL_NTS),
                    "prepare"),
          "prepare");
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, NULL);
    const char* expected[] = {"ALGERIA", "BRAZIL"};
    for (int i = 0; i < 2; ++i)
    {
        key = (i == 0) ? 0 : 2;
        CHECK(Succeeded(stmt, SQLExecute(stmt), "execute") && SQL_SUCCEEDED(SQLFetch(stmt)) &&
                  SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof(name), &length)) &&
                  0 == strcmp((char*)name, expected[i]),
              "execution %d", i + 1);
        SQLCloseCursor(stmt);
    }
    const long long before =
        Count("SELECT count(*) FROM system.runtime.queries WHERE query LIKE 'DEALLOCATE PREPARE %' AND \"user\" = "
              "'odbc_parameters'");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    const long long after =
        Count("SELECT count(*) FROM system.runtime.queries WHERE query LIKE 'DEALLOCATE PREPARE %' AND \"user\" = "
              "'odbc_parameters'");
    CHECK(after == before + 1, "DEALLOCATE PREPARE when freed: %lld before, %lld after", before, after);
}

static void ParameterArrays(void)
{
    Run("DROP TABLE IF EXISTS memory.default.odbc_parameter_arrays");
    Run("CREATE TABLE memory.default.odbc_parameter_arrays (n integer)");
    SQLHSTMT stmt = NewStatement();
    SQLINTEGER values[3] = {1, 2, 3};
    SQLUSMALLINT operations[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
    SQLUSMALLINT statuses[3] = {99, 99, 99};
    SQLULEN processed = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, NULL);
    CHECK(
        Succeeded(stmt,
                  SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO memory.default.odbc_parameter_arrays VALUES (?)", SQL_NTS),
                  "insert"),
        "insert with an ignored set");
    CHECK(statuses[0] == SQL_PARAM_SUCCESS && statuses[1] == SQL_PARAM_UNUSED && statuses[2] == SQL_PARAM_SUCCESS,
          "statuses {%d, %d, %d}", statuses[0], statuses[1], statuses[2]);
    CHECK(processed == 3, "%lu processed", (unsigned long)processed);
    CHECK(Count("SELECT sum(n) * 10 + count(*) FROM memory.default.odbc_parameter_arrays") == 42,
          "rows 1 and 3 inserted, once each");

    // The second set divides by zero: it alone fails.
    values[1] = 0;
    operations[1] = SQL_PARAM_PROCEED;
    SQLRETURN rc =
        SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO memory.default.odbc_parameter_arrays SELECT 60 / ?", SQL_NTS);
    CHECK(rc == SQL_SUCCESS_WITH_INFO, "a failing set gives %d", rc);
    CHECK(statuses[0] == SQL_PARAM_SUCCESS && statuses[1] == SQL_PARAM_ERROR && statuses[2] == SQL_PARAM_SUCCESS,
          "statuses {%d, %d, %d}", statuses[0], statuses[1], statuses[2]);
    CHECK(processed == 3, "%lu processed", (unsigned long)processed);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Run("DROP TABLE memory.default.odbc_parameter_arrays");
}

static void DataAtExecution(void)
{
    enum
    {
        PIECE = 100000
    };
    SQLHSTMT stmt = NewStatement();
    SQLLEN atExec = SQL_LEN_DATA_AT_EXEC(3 * PIECE);
    char* piece = malloc(PIECE);
    CHECK(Succeeded(stmt, SQLPrepare(stmt, (SQLCHAR*)"SELECT ?", SQL_NTS), "prepare"), "prepare");
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3 * PIECE, 0, (SQLPOINTER)1, 0, &atExec);
    SQLRETURN rc = SQLExecute(stmt);
    CHECK(rc == SQL_NEED_DATA, "execute gives %d", rc);
    SQLPOINTER token = NULL;
    rc = SQLParamData(stmt, &token);
    CHECK(rc == SQL_NEED_DATA && token == (SQLPOINTER)1, "SQLParamData gives %d and token %p", rc, token);
    for (int i = 0; i < 3; ++i)
    {
        memset(piece, "abc"[i], PIECE);
        piece[0] = '\'';
        CHECK(SQL_SUCCEEDED(SQLPutData(stmt, piece, PIECE)), "piece %d", i);
    }
    rc = SQLParamData(stmt, &token);
    CHECK(Succeeded(stmt, rc, "SQLParamData") && SQL_SUCCEEDED(SQLFetch(stmt)), "the statement runs: %d", rc);
    char* back = malloc(3 * PIECE + 1);
    SQLLEN total = 0;
    SQLLEN length = 0;
    while (total < 3 * PIECE)
    {
        rc = SQLGetData(stmt, 1, SQL_C_CHAR, back + total, 3 * PIECE + 1 - total, &length);
        if (!SQL_SUCCEEDED(rc))
        {
            break;
        }
        total += (length == SQL_NO_TOTAL || length > 3 * PIECE - total) ? 3 * PIECE - total : length;
    }
    int same = total == 3 * PIECE;
    for (int i = 0; same && i < 3; ++i)
    {
        same = back[i * PIECE] == '\'' && back[i * PIECE + 1] == "abc"[i] && back[i * PIECE + PIECE - 1] == "abc"[i];
    }
    CHECK(same, "300 KB value round-trips (%ld bytes back)", (long)total);
    SQLCloseCursor(stmt);

    // A second piece of an integer: HY019; data after a NULL piece: HY020.
    SQLINTEGER number = 5;
    SQLLEN numberAtExec = SQL_DATA_AT_EXEC;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, (SQLPOINTER)2, 0, &numberAtExec);
    CHECK(SQLExecute(stmt) == SQL_NEED_DATA && SQLParamData(stmt, &token) == SQL_NEED_DATA, "integer at execution");
    CHECK(SQL_SUCCEEDED(SQLPutData(stmt, &number, 0)), "one integer");
    CHECK(SQLPutData(stmt, &number, 0) == SQL_ERROR && HasState(stmt, "HY019"), "a second integer piece");
    CHECK(SQL_SUCCEEDED(SQLCancel(stmt)), "cancel the exchange");
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, (SQLPOINTER)3, 0, &atExec);
    CHECK(SQLExecute(stmt) == SQL_NEED_DATA && SQLParamData(stmt, &token) == SQL_NEED_DATA, "text at execution");
    CHECK(SQL_SUCCEEDED(SQLPutData(stmt, NULL, SQL_NULL_DATA)), "NULL piece");
    CHECK(SQLPutData(stmt, "x", 1) == SQL_ERROR && HasState(stmt, "HY020"), "data after NULL");
    // The failed piece ended the exchange; a new execution asks again.
    CHECK(SQLExecute(stmt) == SQL_NEED_DATA && SQLParamData(stmt, &token) == SQL_NEED_DATA, "text at execution again");
    CHECK(SQL_SUCCEEDED(SQLPutData(stmt, NULL, SQL_NULL_DATA)), "NULL piece");
    SQLINTEGER isNull = 0;
    SQLLEN indicator = 0;
    CHECK(Succeeded(stmt, SQLParamData(stmt, &token), "SQLParamData") && Succeeded(stmt, SQLFetch(stmt), "fetch") &&
              Succeeded(stmt, SQLGetData(stmt, 1, SQL_C_SLONG, &isNull, 0, &indicator), "SQLGetData") &&
              indicator == SQL_NULL_DATA,
          "the NULL value runs");
    free(piece);
    free(back);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// Without server-side preparation, every execution of a prepared statement runs it again.
static void UnpreparedRunsAtEachExecution(const char* in_dsn)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHENV env = SQL_NULL_HENV;
    char connection[256];
    snprintf(connection, sizeof(connection), "DSN=%s;ForceNoPrepare=1", in_dsn);
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    CHECK(SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)),
          "connect with ForceNoPrepare");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLINTEGER key = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, NULL);
    const char* statements[] = {"SELECT x FROM UNNEST(sequence(1, 3)) AS t(x)",
                                "SELECT x FROM UNNEST(sequence(1, 3)) AS t(x) WHERE x <> ?"};
    for (int i = 0; i < 2; ++i)
    {
        const char* sql = statements[i];
        CHECK(Succeeded(stmt, SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS), "prepare"), "prepare %s", sql);
        for (int run = 0; run < 2; ++run)
        {
            key = 2 + run;
            int rows = 0;
            CHECK(Succeeded(stmt, SQLExecute(stmt), "execute"), "execution %d of %s", run + 1, sql);
            while (SQL_SUCCEEDED(SQLFetch(stmt)))
            {
                ++rows;
            }
            SQLCloseCursor(stmt);
            const int expected = (NULL != strchr(sql, '?')) ? 2 : 3;
            CHECK(rows == expected, "execution %d of %s gave %d rows", run + 1, sql, rows);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

int main(void)
{
    SQLHENV env = SQL_NULL_HENV;
    // A user of its own: other tests prepare and release statements on the same server at the same time.
    if (!ConnectTestDsn(";UID=odbc_parameters", &env, &g_dbc))
        return 1;
    DescribeMarkers();
    PreparedTwiceAndReleased();
    ParameterArrays();
    DataAtExecution();
    UnpreparedRunsAtEachExecution(TestDsnName());
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("parameters: all checks passed\n");
    return 0;
}
