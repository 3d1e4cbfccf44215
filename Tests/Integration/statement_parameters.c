/* Parameters through the driver manager: markers counted and described by the server, a prepared
 * statement run twice and released when freed, parameter arrays with ignored and failing sets, data
 * sent at execution time in pieces and in parameter arrays, bytes bound as text, and the statements
 * the server cannot prepare. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"

/* A user and tables of its own: other tests prepare and release statements on the same server at the
 * same time, and the program runs twice, through the driver manager and straight into the driver. */
#ifdef CORVO_STRAIGHT_INTO_DRIVER
#define TEST_USER "odbc_parameters_straight"
#else
#define TEST_USER "odbc_parameters"
#endif
// Builds table names by literal concatenation, so TABLE("arrays") becomes
// "memory.default.odbc_parameters_arrays" through the driver manager and
// "memory.default.odbc_parameters_straight_arrays" straight into the driver.
#define TABLE(name) "memory.default." TEST_USER "_" name

// The connection main opens as TEST_USER; NewStatement, Run and Count use it, and so do the first
// five tests, while the later tests open connections of their own.
static SQLHDBC g_dbc;

// Copies the first diagnostic record of the handle: out needs six bytes for the five-character
// SQLSTATE and its terminator, and message takes at most size bytes. When there is no record, or
// the read fails, out becomes "none" and message stays empty.
static void State(SQLSMALLINT type, SQLHANDLE handle, char* out, char* message, size_t size)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Both buffers start empty so that a failed read still leaves terminated strings for the
    // caller to print.
    out[0] = 0;
    message[0] = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(type, handle, 1, (SQLCHAR*)out, &native, (SQLCHAR*)message, (SQLSMALLINT)size, &length)))
    {
        strcpy(out, "none");
    }
}

// Returns 1 when the first record's SQLSTATE equals expected, so it can sit inside a CHECK
// condition. It must run right after the call under test, because the next call on the statement
// replaces its diagnostics.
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

// Passes rc through SQL_SUCCEEDED, so only SQL_SUCCESS and SQL_SUCCESS_WITH_INFO count.
// SQL_NEED_DATA and SQL_NO_DATA count as failures here and are printed with the first diagnostic
// record.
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

// Allocates a statement on the shared connection; each caller frees the statement it gets.
static SQLHSTMT NewStatement(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    return stmt;
}

// Runs one statement, such as the DDL that sets up or drops a test table, checks it and frees the
// handle at once.
static void Run(const char* sql)
{
    SQLHSTMT stmt = NewStatement();
    CHECK(Succeeded(stmt, SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), sql), "%s", sql);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// Reads the first column of the first row as a 64-bit integer. It returns -1 when the statement
// fails or gives no row, and also for a NULL result, because no indicator is passed to SQLGetData.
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

// Only the two bare markers count: the '?' inside the string literal and the one after the --
// comment are not parameters. The markers take their types from the columns they are compared
// with: nationkey gives SQL_BIGINT, and name gives a character type of size 25.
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
    // count starts at -1, so a failed SQLNumParams shows up as -1 in the message.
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
    // Asking for a marker past the count must fail with 07009, the invalid descriptor index.
    CHECK(SQLDescribeParam(stmt, 3, &type, &size, &digits, &nullable) == SQL_ERROR && HasState(stmt, "07009"),
          "parameter 3 does not exist");

    // With automatic population the IPD holds the same descriptions after SQLPrepare.
    SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, (SQLPOINTER)SQL_TRUE, 0);
    // Preparing again on the same handle replaces the first statement. With
    // SQL_ATTR_ENABLE_AUTO_IPD set, this prepare also fills the implementation parameter
    // descriptor: totalprice gives SQL_DOUBLE and orderkey gives SQL_BIGINT.
    CHECK(Succeeded(stmt,
                    SQLPrepare(stmt, (SQLCHAR*)"SELECT 1 FROM tpch.tiny.orders WHERE totalprice = ? AND orderkey = ?",
                               SQL_NTS),
                    "prepare"),
          "prepare with automatic population");
    SQLHDESC ipd = SQL_NULL_HDESC;
    SQLSMALLINT ipdType = 0;
    // The IPD handle is the statement's own implicit descriptor; its records are numbered from 1,
    // in marker order.
    SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
    CHECK(SQL_SUCCEEDED(SQLGetDescField(ipd, 1, SQL_DESC_CONCISE_TYPE, &ipdType, 0, NULL)) && SQL_DOUBLE == ipdType,
          "IPD record 1 is %d", ipdType);
    CHECK(SQL_SUCCEEDED(SQLGetDescField(ipd, 2, SQL_DESC_CONCISE_TYPE, &ipdType, 0, NULL)) && SQL_BIGINT == ipdType,
          "IPD record 2 is %d", ipdType);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// SQLBindParameter binds the address of key, so the loop only rewrites key before each SQLExecute.
// Key 0 must give ALGERIA and key 2 must give BRAZIL from the one prepared statement.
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
        // The cursor has to be closed before the next SQLExecute; a statement with an open cursor
        // refuses to execute again.
        SQLCloseCursor(stmt);
    }
    // The first count is taken while the statement is still allocated, so that freeing it is the
    // only step between the two counts. Count runs on another statement of the same connection.
    const long long before =
        Count("SELECT count(*) FROM system.runtime.queries WHERE query LIKE 'DEALLOCATE PREPARE %' AND \"user\" = "
              "'" TEST_USER "'");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    const long long after =
        Count("SELECT count(*) FROM system.runtime.queries WHERE query LIKE 'DEALLOCATE PREPARE %' AND \"user\" = "
              "'" TEST_USER "'");
    CHECK(after == before + 1, "DEALLOCATE PREPARE when freed: %lld before, %lld after", before, after);
}

// The values are bound column-wise, the default bind type. The operation, status and processed
// pointers stay set on the statement across executions, so each case only rewrites the arrays they
// point to.
static void ParameterArrays(void)
{
    Run("DROP TABLE IF EXISTS " TABLE("arrays"));
    Run("CREATE TABLE " TABLE("arrays") " (n integer)");
    SQLHSTMT stmt = NewStatement();
    SQLINTEGER values[3] = {1, 2, 3};
    SQLUSMALLINT operations[3];
    SQLUSMALLINT statuses[3];
    SQLULEN processed = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, NULL);
    /* Every ignored set reads SQL_PARAM_UNUSED wherever it stands, never what the array held; the
     * execution goes through the whole array, so all three count as processed. */
    static const struct
    {
        SQLUSMALLINT ignored[3];
        // Worked example: {0, 0, 1} inserts 1 and 2, which gives 3 * 10 + 2 = 32; {1, 0, 1}
        // inserts 2, which gives 21; {0, 1, 0} inserts 1 and 3, which gives 42. The encoding stays
        // unambiguous because there are never more than 3 rows, fewer than 10.
        long long sum; /* of the values inserted, times 10, plus their count */
    } cases[] = {
        {{0, 0, 1}, 32},
        {{1, 0, 1}, 21},
        {{0, 1, 0}, 42},
    };
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c)
    {
        // Rows from earlier cases stay in the table, so each case measures only its own change
        // against this starting value.
        const long long before = Count("SELECT coalesce(sum(n), 0) * 10 + count(*) FROM " TABLE("arrays"));
        for (int i = 0; i < 3; ++i)
        {
            operations[i] = cases[c].ignored[i] ? SQL_PARAM_IGNORE : SQL_PARAM_PROCEED;
            // SQL_PARAM_* values are small, so 99 marks any status or count that the driver left
            // unwritten.
            statuses[i] = 99;
        }
        processed = 99;
        CHECK(Succeeded(stmt, SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO " TABLE("arrays") " VALUES (?)", SQL_NTS),
                        "insert"),
              "case %zu: insert with ignored sets", c);
        for (int i = 0; i < 3; ++i)
        {
            const int expected = cases[c].ignored[i] ? SQL_PARAM_UNUSED : SQL_PARAM_SUCCESS;
            CHECK(statuses[i] == expected, "case %zu: set %d reads %d, expected %d", c, i + 1, statuses[i], expected);
        }
        CHECK(processed == 3, "case %zu: %lu processed", c, (unsigned long)processed);
        const long long sum = Count("SELECT coalesce(sum(n), 0) * 10 + count(*) FROM " TABLE("arrays")) - before;
        CHECK(sum == cases[c].sum, "case %zu: the sets that ran inserted once each (%lld)", c, sum);
    }

    // The second set divides by zero: it alone fails.
    values[1] = 0;
    // The last case left set 2 ignored; every set has to run again so that the division reaches
    // the zero.
    for (int i = 0; i < 3; ++i)
    {
        operations[i] = SQL_PARAM_PROCEED;
    }
    // The same handle and bindings are reused with new text: the INSERT above opened no cursor, so
    // no close is needed first.
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO " TABLE("arrays") " SELECT 60 / ?", SQL_NTS);
    // The call as a whole must fail while the sets on either side still report success and all
    // three are counted as processed.
    CHECK(rc == SQL_ERROR, "a failing set gives %d", rc);
    CHECK(statuses[0] == SQL_PARAM_SUCCESS && statuses[1] == SQL_PARAM_ERROR && statuses[2] == SQL_PARAM_SUCCESS,
          "statuses {%d, %d, %d}", statuses[0], statuses[1], statuses[2]);
    CHECK(processed == 3, "%lu processed", (unsigned long)processed);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Run("DROP TABLE " TABLE("arrays"));
}

// PIECE is 100000 bytes, so the value sent in three pieces is 300000 bytes long.
static void DataAtExecution(void)
{
    enum
    {
        PIECE = 100000
    };
    SQLHSTMT stmt = NewStatement();
    // sqlext.h defines the macro as -(length) plus SQL_LEN_DATA_AT_EXEC_OFFSET (-100), so the
    // indicator is -300100: the value is sent at execution, and its full length is stated.
    SQLLEN atExec = SQL_LEN_DATA_AT_EXEC(3 * PIECE);
    char* piece = malloc(PIECE);
    CHECK(Succeeded(stmt, SQLPrepare(stmt, (SQLCHAR*)"SELECT ?", SQL_NTS), "prepare"), "prepare");
    // The value pointer is not a buffer but the token that SQLParamData hands back, here 1, so it
    // is never read for data.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3 * PIECE, 0, (SQLPOINTER)1, 0, &atExec);
    SQLRETURN rc = SQLExecute(stmt);
    CHECK(rc == SQL_NEED_DATA, "execute gives %d", rc);
    SQLPOINTER token = NULL;
    // The first SQLParamData names the parameter that needs data; the second, after the pieces,
    // runs the statement.
    rc = SQLParamData(stmt, &token);
    CHECK(rc == SQL_NEED_DATA && token == (SQLPOINTER)1, "SQLParamData gives %d and token %p", rc, token);
    for (int i = 0; i < 3; ++i)
    {
        // Each piece is filled with 'a', 'b' or 'c' and starts with a quote. The read-back checks
        // that quote, so the driver must carry a quote in the middle of the value unchanged.
        memset(piece, "abc"[i], PIECE);
        piece[0] = '\'';
        CHECK(SQL_SUCCEEDED(SQLPutData(stmt, piece, PIECE)), "piece %d", i);
    }
    rc = SQLParamData(stmt, &token);
    CHECK(Succeeded(stmt, rc, "SQLParamData") && SQL_SUCCEEDED(SQLFetch(stmt)), "the statement runs: %d", rc);
    char* back = malloc(3 * PIECE + 1);
    SQLLEN total = 0;
    SQLLEN length = 0;
    // Reads the value in chunks until all 300000 bytes are in. Each call gets the space left plus
    // one byte for the terminator.
    while (total < 3 * PIECE)
    {
        rc = SQLGetData(stmt, 1, SQL_C_CHAR, back + total, 3 * PIECE + 1 - total, &length);
        if (!SQL_SUCCEEDED(rc))
        {
            break;
        }
        // When the value is truncated, the driver fills all the space given except the terminator,
        // which is exactly 3 * PIECE - total bytes. A length of SQL_NO_TOTAL or one larger than
        // that amount therefore advances by the remainder.
        total += (length == SQL_NO_TOTAL || length > 3 * PIECE - total) ? 3 * PIECE - total : length;
    }
    // Checks the first, second and last byte of each piece, at offsets 0, 100000 and 200000.
    int same = total == 3 * PIECE;
    for (int i = 0; same && i < 3; ++i)
    {
        same = back[i * PIECE] == '\'' && back[i * PIECE + 1] == "abc"[i] && back[i * PIECE + PIECE - 1] == "abc"[i];
    }
    CHECK(same, "300 KB value round-trips (%ld bytes back)", (long)total);
    // The cursor is closed before the handle is rebound and executed again.
    SQLCloseCursor(stmt);

    // A second piece of an integer: HY019; data after a NULL piece: HY020.
    SQLINTEGER number = 5;
    // A fixed-length C type ignores the length given to SQLPutData, so 0 sends the whole integer.
    // A second piece is not allowed for such a type, so it fails with HY019.
    SQLLEN numberAtExec = SQL_DATA_AT_EXEC;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, (SQLPOINTER)2, 0, &numberAtExec);
    CHECK(SQLExecute(stmt) == SQL_NEED_DATA && SQLParamData(stmt, &token) == SQL_NEED_DATA, "integer at execution");
    CHECK(SQL_SUCCEEDED(SQLPutData(stmt, &number, 0)), "one integer");
    CHECK(SQLPutData(stmt, &number, 0) == SQL_ERROR && HasState(stmt, "HY019"), "a second integer piece");
    // SQLCancel ends the exchange that is still waiting for data, so the statement can be executed
    // again.
    CHECK(SQL_SUCCEEDED(SQLCancel(stmt)), "cancel the exchange");
    // Rebinds the marker as text with token 3 and the same data-at-execution indicator.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, (SQLPOINTER)3, 0, &atExec);
    CHECK(SQLExecute(stmt) == SQL_NEED_DATA && SQLParamData(stmt, &token) == SQL_NEED_DATA, "text at execution");
    // After a NULL piece, any further data is refused with HY020.
    CHECK(SQL_SUCCEEDED(SQLPutData(stmt, NULL, SQL_NULL_DATA)), "NULL piece");
    CHECK(SQLPutData(stmt, "x", 1) == SQL_ERROR && HasState(stmt, "HY020"), "data after NULL");
    // The failed piece ended the exchange; a new execution asks again.
    CHECK(SQLExecute(stmt) == SQL_NEED_DATA && SQLParamData(stmt, &token) == SQL_NEED_DATA, "text at execution again");
    // A single NULL piece runs the statement as SELECT NULL, which must read back with the
    // SQL_NULL_DATA indicator.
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
    // Uses its own environment and connection, with ForceNoPrepare=1 added to the DSN. Parameter 1
    // is bound before either prepare, and the binding survives both.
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
    // The first statement has no marker, so its bound key goes unused and it gives 3 rows. The
    // second drops one of 1, 2, 3 on each run: key 2, then key 3, so 2 rows each time.
    for (int i = 0; i < 2; ++i)
    {
        const char* sql = statements[i];
        CHECK(Succeeded(stmt, SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS), "prepare"), "prepare %s", sql);
        for (int run = 0; run < 2; ++run)
        {
            // The key changes between runs, so the second execution only gives the right rows if
            // the statement runs again with the new value.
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
    // Frees in reverse order of creation: the statement, the session, the connection, then the
    // environment.
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

/* A connection of its own to the test DSN with extra keys; 0 when it cannot be made. */
static SQLHDBC ConnectRoad(const char* in_keys, SQLHENV* out_env)
{
    // ConnectTestDsn returns nonzero on success, as main relies on too; on failure the caller gets
    // SQL_NULL_HDBC and skips its test.
    SQLHDBC dbc = SQL_NULL_HDBC;
    return ConnectTestDsn(in_keys, out_env, &dbc) ? dbc : SQL_NULL_HDBC;
}

// The two key strings each test runs with, both as TEST_USER; the second adds ForceNoPrepare=1.
// main counts the first string as the prepared one.
static const char* const ROADS[] = {";UID=" TEST_USER, ";UID=" TEST_USER ";ForceNoPrepare=1"};

/* Data at execution in a row-wise parameter array moved by a bind offset (pyodbc's
 * fast_executemany): SQLParamData names each row's own element, the rows in order, and each row
 * gets its own value. */
static void DataAtExecutionInArrays(const char* in_keys)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = ConnectRoad(in_keys, &env);
    if (SQL_NULL_HDBC == dbc)
    {
        // A missing connection counts as one failure, and the test is skipped.
        ++failures;
        return;
    }
    struct Row
    {
        SQLINTEGER m_id;
        SQLLEN m_idLength;
        char m_cell[16];
        SQLLEN m_cellLength;
    } rows[5];
    memset(rows, 0, sizeof(rows));
    // With row-wise binding, the driver adds this offset to every bound address. Set 1 therefore
    // reads rows[2], set 2 reads rows[3] and set 3 reads rows[4], giving ids 2, 3 and 4; rows[0]
    // and rows[1] are never read.
    const SQLLEN offset = (SQLLEN)(2 * sizeof(struct Row));
    for (int i = 0; i < 5; ++i)
    {
        rows[i].m_id = i;
        rows[i].m_idLength = sizeof(SQLINTEGER);
        // Every cell is marked for data at execution, so each of the three sets asks for its text
        // in turn.
        rows[i].m_cellLength = SQL_LEN_DATA_AT_EXEC(0);
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    // Unchecked, since the table may not exist yet.
    SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE IF EXISTS " TABLE("pieces"), SQL_NTS);
    CHECK(SQL_SUCCEEDED(
              SQLExecDirect(stmt, (SQLCHAR*)"CREATE TABLE " TABLE("pieces") " (id integer, v varchar)", SQL_NTS)),
          "%s: create", in_keys);
    // The bind type is the struct size, which is the stride from one set's elements to the next.
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(struct Row), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, (SQLPOINTER)&offset, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].m_id, 0, &rows[0].m_idLength);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, rows[0].m_cell, sizeof(rows[0].m_cell),
                     &rows[0].m_cellLength);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO " TABLE("pieces") " VALUES (?, ?)", SQL_NTS);
    CHECK(rc == SQL_NEED_DATA, "%s: execute gives %d", in_keys, rc);
    // Three calls each return SQL_NEED_DATA for a row, and a fourth runs the statement, so at most
    // four rounds are needed. The rc test stops early if the driver asks for fewer.
    for (int row = 0; (rc == SQL_NEED_DATA) && (row < 4); ++row)
    {
        SQLPOINTER token = NULL;
        rc = SQLParamData(stmt, &token);
        if (rc != SQL_NEED_DATA)
            break;
        CHECK(token == rows[2 + row].m_cell, "%s: SQLParamData names %p for row %d, not its element %p", in_keys, token,
              row + 1, (void*)rows[2 + row].m_cell);
        char value[32];
        snprintf(value, sizeof(value), "row %d '", row + 1);
        SQLPutData(stmt, value, SQL_NTS);
    }
    CHECK(SQL_SUCCEEDED(rc), "%s: the rows run (%d)", in_keys, rc);
    // The statement is freed and allocated again, so the query below runs with a parameter set
    // size of 1 and no offset.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    char back[128] = "";
    SQLLEN length = 0;
    // All rows are joined in id order into one string, so a single comparison checks the ids,
    // their order and each row's own text.
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt,
                                      (SQLCHAR*)"SELECT array_join(array_agg(CAST(id AS varchar) || ':' || v ORDER BY "
                                                "id), ',') FROM " TABLE("pieces"),
                                      SQL_NTS)) &&
              SQL_SUCCEEDED(SQLFetch(stmt)) &&
              SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, back, sizeof(back), &length)) &&
              0 == strcmp(back, "2:row 1 ',3:row 2 ',4:row 3 '"),
          "%s: the rows read back as [%s]", in_keys, back);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE " TABLE("pieces"), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    DisconnectTestDsn(env, dbc);
}

/* In a query's array the first failing set ends the execution (SQL_ERROR): the statuses say which
 * sets ran, which failed and which did not run, processed counts through the failed row, and the one
 * error record names the application's row. */
static void FailingQuerySets(const char* in_keys)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = ConnectRoad(in_keys, &env);
    if (SQL_NULL_HDBC == dbc)
    {
        ++failures;
        return;
    }
    for (int prepared = 0; prepared < 2; ++prepared)
    {
        // The values are rebuilt for each pass. A tinyint holds -128 to 127, so "1000" fails in
        // set 3, set 1 is ignored and set 4 never runs.
        char values[4][8] = {"1", "5", "1000", "7"};
        SQLUSMALLINT operations[4] = {SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
        SQLUSMALLINT statuses[4] = {99, 99, 99, 99};
        SQLULEN processed = 99;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)4, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        // No indicator array is given, so each value is read as a terminated string. The buffer
        // length of 8 is the stride between column-wise elements.
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, values, sizeof(values[0]), NULL);
        SQLCHAR* const sql = (SQLCHAR*)"SELECT CAST(CAST(? AS integer) AS tinyint)";
        // Pass 0 runs the array with SQLExecDirect; pass 1 prepares it and then runs SQLExecute.
        SQLRETURN rc = prepared ? SQLPrepare(stmt, sql, SQL_NTS) : SQLExecDirect(stmt, sql, SQL_NTS);
        if (prepared && SQL_SUCCEEDED(rc))
            rc = SQLExecute(stmt);
        CHECK(SQL_ERROR == rc, "%s %d: the query's array gives %d", in_keys, prepared, rc);
        const SQLUSMALLINT expected[4] = {SQL_PARAM_UNUSED, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED};
        for (int row = 0; row < 4; ++row)
            CHECK(statuses[row] == expected[row], "%s %d: row %d reads %d, expected %d", in_keys, prepared, row + 1,
                  statuses[row], expected[row]);
        CHECK(3 == processed, "%s %d: %lu processed", in_keys, prepared, (unsigned long)processed);
        // SQL_DIAG_ROW_NUMBER counts the ignored first row, so the failing set is the
        // application's row 3.
        SQLLEN rowNumber = 0;
        CHECK(SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, NULL)) &&
                  3 == rowNumber,
              "%s %d: the record names row %ld", in_keys, prepared, (long)rowNumber);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    DisconnectTestDsn(env, dbc);
}

/* A failing set fails the call (SQL_ERROR), whichever call runs the array: the other sets still run
 * and stay stored, the statuses tell which set failed, its one error record names the application's
 * row (ignored rows counted), and no cursor or server query is left. The second value is text for
 * an integer: "1000" converts, and the server refuses it for a tinyint; "x" fails the driver's own
 * conversion. */
static void FailingSets(const char* in_keys)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = ConnectRoad(in_keys, &env);
    if (SQL_NULL_HDBC == dbc)
    {
        ++failures;
        return;
    }
    enum
    {
        DIRECT,
        PREPARED,
        AT_EXECUTION
    };
    static const struct
    {
        int m_how;
        SQLULEN m_rows;
        int m_ignoresFirst;
        const char* m_values[5];
        // Matched against SQL_DIAG_ROW_NUMBER and the SQL_PARAM_ERROR status.
        SQLLEN m_failing;    /* the application's row */
        const char* m_state; /* of the failure, when it is the driver's */
        // Case 0 stores ids 1 and 3, which join to 13. Case 3 ignores row 1 and fails row 3, so
        // rows 2, 4 and 5 join to 245.
        long long m_stored;  /* the ids of the rows stored, as digits */
    } cases[] = {
        {DIRECT, 3, 0, {"5", "1000", "7"}, 2, NULL, 13},
        {PREPARED, 3, 0, {"5", "1000", "7"}, 2, NULL, 13},
        {AT_EXECUTION, 3, 0, {"5", "1000", "7"}, 2, NULL, 13},
        {DIRECT, 5, 1, {"1", "2", "1000", "4", "5"}, 3, NULL, 245},
        {PREPARED, 5, 1, {"1", "2", "x", "4", "5"}, 3, "22018", 245},
        {AT_EXECUTION, 5, 1, {"1", "2", "x", "4", "5"}, 3, "22018", 245},
    };
    Run("DROP TABLE IF EXISTS " TABLE("failing"));
    Run("CREATE TABLE " TABLE("failing") " (c integer, i integer, b tinyint)");
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c)
    {
        // The ids equal the application's row numbers, so the digits in m_stored name the stored
        // rows directly.
        SQLINTEGER ids[5] = {1, 2, 3, 4, 5};
        char values[5][8];
        SQLLEN lengths[5];
        SQLUSMALLINT operations[5];
        SQLUSMALLINT statuses[5];
        SQLULEN processed = 99;
        for (SQLULEN row = 0; row < cases[c].m_rows; ++row)
        {
            strcpy(values[row], cases[c].m_values[row]);
            // With SQL_DATA_AT_EXEC, each row's text goes through SQLParamData and SQLPutData
            // instead of being read from the buffer.
            lengths[row] = (AT_EXECUTION == cases[c].m_how) ? SQL_DATA_AT_EXEC : SQL_NTS;
            operations[row] = (0 == row && cases[c].m_ignoresFirst) ? SQL_PARAM_IGNORE : SQL_PARAM_PROCEED;
            statuses[row] = 99;
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)cases[c].m_rows, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, NULL);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, values, sizeof(values[0]), lengths);
        char sql[256];
        // The case index is written into column c, which keeps each case's rows apart in the
        // shared table and makes each statement's text distinct.
        snprintf(sql, sizeof(sql),
                 "INSERT INTO " TABLE("failing") " SELECT %zu, CAST(? AS integer), CAST(? AS tinyint)", c);
        SQLRETURN rc = SQL_ERROR;
        if (PREPARED == cases[c].m_how)
        {
            rc = SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = SQLExecute(stmt);
        }
        else
            rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        while (SQL_NEED_DATA == rc)
        {
            /* The token is the row's own element of the bound array. */
            SQLPOINTER token = NULL;
            rc = SQLParamData(stmt, &token);
            if (SQL_NEED_DATA == rc)
                SQLPutData(stmt, token, SQL_NTS);
        }
        CHECK(rc == SQL_ERROR, "%s case %zu: the array gives %d", in_keys, c, rc);
        for (SQLULEN row = 1; row <= cases[c].m_rows; ++row)
        {
            // Unlike a query's array, the sets after the failing one still run, so they must read
            // SQL_PARAM_SUCCESS. Only the ignored first row reads SQL_PARAM_UNUSED.
            const int expected = (1 == row && cases[c].m_ignoresFirst) ? SQL_PARAM_UNUSED
                                 : ((SQLLEN)row == cases[c].m_failing) ? SQL_PARAM_ERROR
                                                                       : SQL_PARAM_SUCCESS;
            CHECK(statuses[row - 1] == expected, "%s case %zu: row %lu reads %d, expected %d", in_keys, c,
                  (unsigned long)row, statuses[row - 1], expected);
        }
        CHECK(processed == cases[c].m_rows, "%s case %zu: %lu processed", in_keys, c, (unsigned long)processed);
        int errors = 0;
        // Walks the records until SQLGetDiagRec stops succeeding. Class 01 warnings are skipped,
        // and exactly one error must remain; it must name the failing row and, when the driver did
        // the conversion, carry m_state.
        for (SQLSMALLINT record = 1;; ++record)
        {
            SQLCHAR state[6];
            SQLINTEGER native = 0;
            SQLCHAR message[512];
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(
                    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, &native, message, sizeof(message), &length)))
                break;
            if (0 == strncmp((char*)state, "01", 2))
                continue;
            ++errors;
            SQLLEN row = -1;
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_ROW_NUMBER, &row, 0, NULL);
            CHECK(row == cases[c].m_failing, "%s case %zu: %s %s names row %ld, not %ld", in_keys, c, state, message,
                  (long)row, (long)cases[c].m_failing);
            CHECK(NULL == cases[c].m_state || 0 == strcmp((char*)state, cases[c].m_state),
                  "%s case %zu: the failure is %s %s", in_keys, c, state, message);
        }
        CHECK(1 == errors, "%s case %zu: %d error records", in_keys, c, errors);
        // HY010 from SQLFetch shows that the failed call left no open cursor.
        CHECK(SQLFetch(stmt) == SQL_ERROR && HasState(stmt, "HY010"), "%s case %zu: a cursor is left", in_keys, c);
        // The count excludes its own query, whose text matches system.runtime.queries, so that
        // only queries of the array still running can be counted.
        const long long running = Count("SELECT count(*) FROM system.runtime.queries WHERE \"user\" = '" TEST_USER
                                        "' AND state NOT IN ('FINISHED', 'FAILED') AND query NOT LIKE "
                                        "'%system.runtime.queries%'");
        CHECK(0 == running, "%s case %zu: %lld queries of the array still run", in_keys, c, running);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        char count[160];
        // The ids stored by this case are joined in order and read as a number: rows 2, 4 and 5
        // give 245.
        snprintf(
            count, sizeof(count),
            "SELECT CAST(array_join(array_agg(i ORDER BY i), '') AS bigint) FROM " TABLE("failing") " WHERE c = %zu",
            c);
        const long long stored = Count(count);
        CHECK(stored == cases[c].m_stored, "%s case %zu: rows %lld stored, not %lld", in_keys, c, stored,
              cases[c].m_stored);
    }
    Run("DROP TABLE " TABLE("failing"));
    DisconnectTestDsn(env, dbc);
}

/* Bytes bound as SQL_C_BINARY to a character type (Go's and node's packages bind bytes with the
 * type the driver describes, text for a marker the server leaves "unknown") are never changed: as
 * the varbinary they are where the type is the driver's guess, refused (22018) where the server
 * wants text; bytes that are text go as text. */
static void BytesBoundAsText(const char* in_keys, int in_isPrepared)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = ConnectRoad(in_keys, &env);
    if (SQL_NULL_HDBC == dbc)
    {
        ++failures;
        return;
    }
    // On each case the SQL type the marker is bound with is varied, first SQL_VARCHAR and then
    // SQL_WVARCHAR, while the bytes stay SQL_C_BINARY.
    const struct
    {
        const char* m_sql;
        const char* m_bytes;
        // The byte count is given explicitly because a value can hold a zero byte, as "\x00\x80"
        // does, so the bytes cannot be measured as a string.
        SQLLEN m_length;
        // Compared with the text read back on success, or with the SQLSTATE that State writes into
        // the same buffer on failure.
        const char* m_expected; /* the answer, or the SQLSTATE of the failure */
    } cases[] = {
        {"SELECT to_hex(CAST(? AS varbinary))", "A\xFF\x10", 3, "41FF10"},
        {"SELECT to_hex(CAST(? AS varbinary))", "\x00\x80", 2, "0080"},
        {"SELECT to_hex(CAST(? AS varbinary))", "abc", 3, "616263"},
        {"SELECT ? || 'x'", "\xC3\xA9", 2, "\xC3\xA9x"},
        /* A marker Trino types as bytes takes them as they are. */
        {"SELECT to_hex(?)", "A\xFF\x10", 3, "41FF10"},
        /* Where the server wants text: refused when it said so, else its own type error. */
        {"SELECT to_utf8(?)", "A\xFF", 2, in_isPrepared ? "22018" : "HY000"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        static const SQLSMALLINT TYPES[] = {SQL_VARCHAR, SQL_WVARCHAR};
        for (size_t t = 0; t < 2; ++t)
        {
            const SQLSMALLINT type = TYPES[t];
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
            // Serves as both the buffer length and the indicator; it stays alive until the
            // statement is freed, after execution has read it.
            SQLLEN length = cases[i].m_length;
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, type, 0, 0, (SQLPOINTER)cases[i].m_bytes, length,
                             &length);
            char got[64] = "";
            SQLLEN gotLength = 0;
            SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)cases[i].m_sql, SQL_NTS);
            // On failure, got receives the five-character SQLSTATE from the first diagnostic
            // record, which is what m_expected holds for a failing case.
            if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt)))
                SQLGetData(stmt, 1, SQL_C_CHAR, got, sizeof(got), &gotLength);
            else
            {
                char message[512];
                State(SQL_HANDLE_STMT, stmt, got, message, sizeof(message));
            }
            CHECK(0 == strcmp(got, cases[i].m_expected), "%s: %s with bytes of SQL type %d gives [%s], not [%s]",
                  in_keys, cases[i].m_sql, type, got, cases[i].m_expected);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
    DisconnectTestDsn(env, dbc);
}

/* The statements the server cannot prepare (USE, SET ROLE, SET PATH, the grants of roles) run
 * through SQLPrepare and SQLExecute as they do through SQLExecDirect, and a prepared USE lasts for
 * the connection. */
static void UnpreparableStatements(void)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = ConnectRoad(ROADS[0], &env);
    if (SQL_NULL_HDBC == dbc)
    {
        ++failures;
        return;
    }
    static const char* const STATEMENTS[] = {"USE memory.information_schema", "SET ROLE ALL", "SET PATH tpch.tiny",
                                             "GRANT odbc_no_role TO USER " TEST_USER,
                                             "REVOKE odbc_no_role FROM USER " TEST_USER};
    for (size_t i = 0; i < sizeof(STATEMENTS) / sizeof(STATEMENTS[0]); ++i)
    {
        // The first entry is the direct run and the second is the prepared one. Each is "success "
        // or "failure " followed by the message, so failures must match down to their text.
        char outcome[2][600];
        for (int prepared = 0; prepared < 2; ++prepared)
        {
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)STATEMENTS[i], SQL_NTS)
                                    : SQLExecDirect(stmt, (SQLCHAR*)STATEMENTS[i], SQL_NTS);
            // When SQLPrepare fails, that failure is the outcome compared with the direct run.
            if (prepared && SQL_SUCCEEDED(rc))
                rc = SQLExecute(stmt);
            char state[6], message[512];
            State(SQL_HANDLE_STMT, stmt, state, message, sizeof(message));
            snprintf(outcome[prepared], sizeof(outcome[prepared]), "%s %s", SQL_SUCCEEDED(rc) ? "success" : "failure",
                     SQL_SUCCEEDED(rc) ? "" : message);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        CHECK(0 == strcmp(outcome[0], outcome[1]), "%s: directly [%s], prepared [%s]", STATEMENTS[i], outcome[0],
              outcome[1]);
        // After the USE, the connection's catalog and schema are read back in a separate statement
        // on the same connection.
        if (0 == i)
        {
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
            char where[128] = "";
            SQLLEN length = 0;
            CHECK(SQL_SUCCEEDED(
                      SQLExecDirect(stmt, (SQLCHAR*)"SELECT current_catalog || '.' || current_schema", SQL_NTS)) &&
                      SQL_SUCCEEDED(SQLFetch(stmt)) &&
                      SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, where, sizeof(where), &length)) &&
                      0 == strcmp(where, "memory.information_schema"),
                  "after a prepared USE the connection is in [%s]", where);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
    DisconnectTestDsn(env, dbc);
}

// Opens the shared connection as TEST_USER, or exits with 1 when it cannot be made. The first five
// tests use that connection; the loop then runs four tests once for each key string in ROADS.
int main(void)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!ConnectTestDsn(";UID=" TEST_USER, &env, &g_dbc))
        return 1;
    DescribeMarkers();
    PreparedTwiceAndReleased();
    ParameterArrays();
    DataAtExecution();
    // TestDsnName supplies the DSN name, from which the test builds its own connection string.
    UnpreparedRunsAtEachExecution(TestDsnName());
    for (int road = 0; road < 2; ++road)
    {
        DataAtExecutionInArrays(ROADS[road]);
        FailingSets(ROADS[road]);
        FailingQuerySets(ROADS[road]);
        // Road 0 is the one without ForceNoPrepare, and it is passed as the prepared road.
        BytesBoundAsText(ROADS[road], 0 == road);
    }
    UnpreparableStatements();
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    // The failure count decides the exit status: 1 when any check failed, 0 otherwise.
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("parameters: all checks passed\n");
    return 0;
}
