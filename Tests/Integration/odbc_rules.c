/* ODBC's rules as applications rely on them, through the driver manager: escapes in every statement
 * (a DBD::ODBC-style INSERT with {ts} literals) and SQL_ATTR_NOSCAN, ODBC 2's SQLSetConnectOption
 * with a statement option, the SQLSTATEs ODBC lists, the metadata the driver reports, and failed
 * COMMITs, through SQLEndTran and as SQL, that leave the connection as its attributes say. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "odbc_check.h"
#include "odbc_connect.h"

/* The SQLSTATE of the handle's first diagnostic record, or "none" when there is none. The result
   lives in one static buffer that every call overwrites, so it must be used before the next call;
   inside a CHECK the condition's call is compared before the message's call runs. */
static const char* State(SQLSMALLINT in_type, SQLHANDLE in_handle)
{
    static SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    strcpy((char*)state, "none");
    SQLGetDiagRec(in_type, in_handle, 1, state, &native, text, sizeof(text), &length);
    return (const char*)state;
}

/* Executes the text once on a statement handle of its own, freed before returning, so no cursor or
   attribute outlives the call. On failure the SQLSTATE is printed before the handle goes; the
   caller gets only the return code. */
static SQLRETURN Run(SQLHDBC in_dbc, const char* in_sql)
{
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc))
        fprintf(stderr, "%s: %s\n", in_sql, State(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* The first column of the first row as a number; -1 when the query fails. */
static long Number(SQLHDBC in_dbc, const char* in_sql)
{
    /* Read as a signed 64-bit integer; value keeps -1 when the execution or the fetch fails, since
       SQLGetData is then skipped. */
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    SQLBIGINT value = -1;
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt)))
        SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, 0, &indicator);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return (long)value;
}

static void Escapes(SQLHDBC dbc)
{
    char table[64];
    /* The process id in the name keeps concurrent runs of the program from sharing a table in the
       memory catalog. */
    snprintf(table, sizeof(table), "memory.default.perl_dbd_test_%d", (int)getpid());
    char sql[512];
    snprintf(sql, sizeof(sql), "CREATE TABLE %s (col_a smallint, col_b varchar(10), col_c varchar, col_d timestamp(3))",
             table);
    CHECK(SQL_SUCCEEDED(Run(dbc, sql)), "create the table");
    /* As DBD::ODBC's t/02simple.t inserts its rows: timestamp escapes, directly and with markers. */
    snprintf(
        sql, sizeof(sql),
        "INSERT INTO %s (col_a, col_b, col_c, col_d) VALUES (1, 'foo', 'foo varchar', {ts '1998-05-13 00:01:00'}), "
        "(2, 'bar', 'bar varchar', {ts '1998-05-13 00:01:00.123'})",
        table);
    /* Rows 1 and 2, with timestamps 1998-05-13 00:01:00 and 00:01:00.123, the second escape
       carrying a fractional part. */
    CHECK(SQL_SUCCEEDED(Run(dbc, sql)), "INSERT with {ts} literals");
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    snprintf(sql, sizeof(sql), "INSERT INTO %s VALUES (?, ?, {fn UCASE('baz varchar')}, {ts '1998-05-14 00:00:00'})",
             table);
    SQLSMALLINT a = 3;
    /* Indicator 0 goes with the fixed-size smallint; SQL_NTS tells the driver the character
       parameter ends at its terminator. */
    SQLLEN indicators[2] = {0, SQL_NTS};
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &a, 0, &indicators[0]);
    /* Column size 10 matches col_b's varchar(10); buffer length 4 is "baz" and its terminator. */
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, "baz", 4, &indicators[1]);
    /* Bound markers and escapes in one text, run by SQLExecDirect without a separate SQLPrepare;
       this is row 3, its col_c produced by the UCASE escape. */
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "INSERT with markers and escapes: %d %s", rc, State(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    /* Every row qualifies: row 1 equals the lower bound 00:01:00, row 2 is 0.123 s later and row 3
       falls on 1998-05-14, so the count must be 3. */
    snprintf(sql, sizeof(sql), "SELECT count(*) FROM %s WHERE col_d >= {ts '1998-05-13 00:01:00'} AND col_c <> 'x'",
             table);
    /* CHECK evaluates its message only on failure, so the second Number call runs the query again
       only then. */
    CHECK(Number(dbc, sql) == 3, "rows read back: %ld", Number(dbc, sql));
    /* The memory catalog has no UPDATE or DELETE: a CREATE TABLE AS and an EXPLAIN stand for the other
     * statements. */
    snprintf(sql, sizeof(sql), "CREATE TABLE %s_copy AS SELECT * FROM %s WHERE col_d < {ts '1998-05-14 00:00:00'}",
             table, table);
    /* Only rows 1 and 2 fall before 1998-05-14 00:00:00, hence the 2 copied rows checked next. */
    CHECK(SQL_SUCCEEDED(Run(dbc, sql)), "CREATE TABLE AS with {ts}");
    snprintf(sql, sizeof(sql), "SELECT count(*) FROM %s_copy", table);
    CHECK(Number(dbc, sql) == 2, "rows copied: %ld", Number(dbc, sql));
    snprintf(sql, sizeof(sql), "DROP TABLE %s_copy", table);
    Run(dbc, sql);
    snprintf(sql, sizeof(sql), "EXPLAIN SELECT * FROM %s WHERE col_d = {ts '1998-05-14 00:00:00'}", table);
    CHECK(SQL_SUCCEEDED(Run(dbc, sql)), "EXPLAIN with {ts}");

    /* ODBC's LENGTH leaves out trailing blanks. */
    CHECK(Number(dbc, "SELECT {fn LENGTH('ab  ')}") == 2, "LENGTH: %ld", Number(dbc, "SELECT {fn LENGTH('ab  ')}"));

    /* SQL_ATTR_NOSCAN: the text reaches the server as written, braces and all. */
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* With scanning off the driver leaves escape sequences as written, so the server receives the
       braces and must refuse the statement: SQL_ERROR is the expected result. */
    SQLSetStmtAttr(stmt, SQL_ATTR_NOSCAN, (SQLPOINTER)SQL_NOSCAN_ON, 0);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT {d '2024-01-01'}", SQL_NTS);
    CHECK(rc == SQL_ERROR, "with SQL_NOSCAN_ON the escape reached the server rewritten: %d", rc);
    /* SQL_CLOSE closes the cursor but keeps the handle and its SQL_ATTR_NOSCAN setting for the
       second statement. */
    SQLFreeStmt(stmt, SQL_CLOSE);
    /* With scanning still off, a trailing semicolon must not make the plain DATE literal fail. */
    rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT DATE '2024-01-01';", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "with SQL_NOSCAN_ON a final ';' still goes: %d %s", rc, State(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    SQLCHAR native[256] = "";
    SQLINTEGER length = 0;
    /* SQLNativeSql only translates and runs nothing, so table t need not exist; the {d} escape
       must become a DATE literal and the rest stay as written. */
    SQLNativeSql(dbc, (SQLCHAR*)"DELETE FROM t WHERE d = {d '2024-01-01'}", SQL_NTS, native, sizeof(native), &length);
    CHECK(strcmp((char*)native, "DELETE FROM t WHERE d = DATE '2024-01-01'") == 0, "SQLNativeSql: %s", native);

    snprintf(sql, sizeof(sql), "DROP TABLE %s", table);
    /* Dropped after every check that reads it; the result is not checked. */
    Run(dbc, sql);
}

static void StatementOptionOnTheConnection(SQLHDBC dbc)
{
    /* ODBC 2: the narrow SQLSetConnectOption with a statement option, for the statements to come. */
    SQLRETURN rc = SQLSetConnectOption(dbc, SQL_MAX_ROWS, 2);
    /* Only plain SQL_SUCCESS passes: a SQL_SUCCESS_WITH_INFO, such as for a changed value, fails
       the check. */
    CHECK(rc == SQL_SUCCESS, "SQLSetConnectOption(SQL_MAX_ROWS): %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* Allocated after the option is set, so the statement must inherit the cap of 2; the loop
       counts rows until SQLFetch stops succeeding. */
    SQLExecDirect(stmt, (SQLCHAR*)"SELECT nationkey FROM tpch.tiny.nation", SQL_NTS);
    int rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt)))
        ++rows;
    CHECK(rows == 2, "rows with SQL_MAX_ROWS 2: %d", rows);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    /* Zero means no row limit, so later statements on this connection are not capped; the ODBC 3
       attribute undoes what the ODBC 2 call set. */
    SQLSetConnectAttr(dbc, SQL_ATTR_MAX_ROWS, (SQLPOINTER)0, 0);
}

static void States(SQLHDBC dbc)
{
    char buffer[64];
    SQLSMALLINT length = 0;
    /* An information type the check expects the driver not to know: SQL_ERROR with HY096, for both
       the narrow and the wide call. */
    SQLRETURN rc = SQLGetInfo(dbc, 9999, buffer, sizeof(buffer), &length);
    CHECK(rc == SQL_ERROR && strcmp(State(SQL_HANDLE_DBC, dbc), "HY096") == 0, "SQLGetInfo(9999): %d %s", rc,
          State(SQL_HANDLE_DBC, dbc));
    rc = SQLGetInfoW(dbc, 9999, buffer, sizeof(buffer), &length);
    CHECK(rc == SQL_ERROR && strcmp(State(SQL_HANDLE_DBC, dbc), "HY096") == 0, "SQLGetInfoW(9999): %d %s", rc,
          State(SQL_HANDLE_DBC, dbc));

    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLINTEGER value = 1;
    SQLLEN indicator = 0;
    /* A negative BufferLength for an integer parameter must be refused with HY090. */
    rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, -5, &indicator);
    CHECK(rc == SQL_ERROR && strcmp(State(SQL_HANDLE_STMT, stmt), "HY090") == 0,
          "negative BufferLength of an integer parameter: %d %s", rc, State(SQL_HANDLE_STMT, stmt));
    /* The driver must substitute a value for the lock and say so with SQL_SUCCESS_WITH_INFO and
       01S02; the next check reads that the value in force is read-only. */
    rc = SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && strcmp(State(SQL_HANDLE_STMT, stmt), "01S02") == 0, "SQL_CONCUR_LOCK: %d %s",
          rc, State(SQL_HANDLE_STMT, stmt));
    SQLULEN concurrency = 0;
    SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, NULL);
    CHECK(concurrency == SQL_CONCUR_READ_ONLY, "the concurrency in force: %lu", (unsigned long)concurrency);
    /* 99 is only a starting value; whatever sensitivity the driver reports, setting it back must
       succeed without info. */
    SQLULEN sensitivity = 99;
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, &sensitivity, 0, NULL);
    rc = SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, (SQLPOINTER)sensitivity, 0);
    CHECK(rc == SQL_SUCCESS, "the reported cursor sensitivity %lu set back: %d %s", (unsigned long)sensitivity, rc,
          State(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void Metadata(SQLHDBC dbc)
{
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* Four columns in order: varbinary, varchar, char(3) and integer, matched by expected below. */
    SQLRETURN rc =
        SQLExecDirect(stmt, (SQLCHAR*)"SELECT X'0102' AS b, 'Ab' AS v, CAST('a' AS char(3)) AS c, 1 AS n", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "the described query: %d", rc);
    char prefix[16] = "";
    char suffix[16] = "";
    SQLSMALLINT length = 0;
    /* Column 1 is the varbinary, whose literals are written X'...'. */
    SQLColAttribute(stmt, 1, SQL_DESC_LITERAL_PREFIX, prefix, sizeof(prefix), &length, NULL);
    SQLColAttribute(stmt, 1, SQL_DESC_LITERAL_SUFFIX, suffix, sizeof(suffix), &length, NULL);
    CHECK(strcmp(prefix, "X'") == 0 && strcmp(suffix, "'") == 0, "VARBINARY literal: %s...%s", prefix, suffix);
    /* Only the character columns 2 and 3 are case-sensitive; the binary and the integer columns
       are not. */
    const SQLLEN expected[] = {SQL_FALSE, SQL_TRUE, SQL_TRUE, SQL_FALSE};
    for (SQLUSMALLINT column = 1; column <= 4; ++column)
    {
        SQLLEN sensitive = -1;
        /* A numeric attribute comes back through the last argument; sensitive starts at -1 so a
           call that writes nothing fails the check. */
        SQLColAttribute(stmt, column, SQL_DESC_CASE_SENSITIVE, NULL, 0, NULL, &sensitive);
        CHECK(sensitive == expected[column - 1], "SQL_DESC_CASE_SENSITIVE of column %d: %ld", column, (long)sensitive);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    SQLUINTEGER mask = 0;
    /* A forward-only cursor must at least fetch the next row. */
    SQLGetInfo(dbc, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, &mask, 0, NULL);
    CHECK((mask & SQL_CA1_NEXT) != 0, "SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1 %#x", (unsigned)mask);
    /* Starting at SQL_TRUE, the check below passes when SQLGetFunctions writes nothing; otherwise
       SQL_GD_BLOCK may be reported only when SQLSetPos is supported. */
    SQLUSMALLINT supported = SQL_TRUE;
    SQLGetFunctions(dbc, SQL_API_SQLSETPOS, &supported);
    mask = 0;
    SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &mask, 0, NULL);
    CHECK(supported || (mask & SQL_GD_BLOCK) == 0, "SQL_GETDATA_EXTENSIONS %#x without SQLSetPos", (unsigned)mask);
}

static void FailedCommit(SQLHDBC dbc, SQLHDBC monitor)
{
    char table[64];
    char sql[256];
    snprintf(table, sizeof(table), "memory.default.failed_commit_%d", (int)getpid());
    snprintf(sql, sizeof(sql), "CREATE TABLE %s (a integer)", table);
    /* Created and dropped through the monitor connection, outside dbc's manual-commit transaction. */
    CHECK(SQL_SUCCEEDED(Run(monitor, sql)), "create the table");

    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, SQL_IS_UINTEGER);
    /* The division by zero fails on the server and aborts the transaction that manual-commit mode
       opened. */
    CHECK(!SQL_SUCCEEDED(Run(dbc, "SELECT 1 / 0")), "the failing query");
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    /* Committing the aborted transaction must fail, yet the connection must stay in manual-commit
       mode, as the next check reads. */
    CHECK(rc == SQL_ERROR, "COMMIT of an aborted transaction: %d", rc);
    SQLUINTEGER autocommit = 99;
    SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, NULL);
    CHECK(autocommit == SQL_AUTOCOMMIT_OFF, "SQL_ATTR_AUTOCOMMIT after the failed COMMIT: %u", (unsigned)autocommit);
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, SQL_IS_UINTEGER);
    /* Switching back on must be plain SQL_SUCCESS. */
    CHECK(rc == SQL_SUCCESS, "auto-commit on: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, NULL);
    CHECK(autocommit == SQL_AUTOCOMMIT_ON, "SQL_ATTR_AUTOCOMMIT: %u", (unsigned)autocommit);
    snprintf(sql, sizeof(sql), "INSERT INTO %s VALUES (1)", table);
    CHECK(SQL_SUCCEEDED(Run(dbc, sql)), "INSERT in auto-commit");
    snprintf(sql, sizeof(sql), "SELECT count(*) FROM %s", table);
    /* Read through the other connection: a count of 1 shows the INSERT was committed on its own. */
    CHECK(Number(monitor, sql) == 1, "the committed row seen by another connection: %ld", Number(monitor, sql));
    snprintf(sql, sizeof(sql), "DROP TABLE %s", table);
    Run(monitor, sql);
}

/* AutoCommit=1: manual-commit mode is replaced by auto-commit (01S02), SQL_ATTR_AUTOCOMMIT reads what
 * is in force, off only inside the application's own transaction, and on again after SQLEndTran. */
static void AutoCommitSetting(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    /* AutoCommit=1 in the connection string, on a connection of its own so the other cases keep
       their settings. */
    if (!ConnectTestDsn(";AutoCommit=1", &env, &dbc))
    {
        ++failures;
        return;
    }
    SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, SQL_IS_UINTEGER);
    /* The key keeps auto-commit on: turning it off is answered with 01S02, and the value stays on,
       as the loop's first read checks. */
    CHECK(rc == SQL_SUCCESS_WITH_INFO && strcmp(State(SQL_HANDLE_DBC, dbc), "01S02") == 0, "auto-commit off: %d %s", rc,
          State(SQL_HANDLE_DBC, dbc));
    /* One round ends the application's transaction with a commit, the other with a rollback. */
    const SQLSMALLINT ends[] = {SQL_COMMIT, SQL_ROLLBACK};
    for (size_t i = 0; i < sizeof(ends) / sizeof(ends[0]); ++i)
    {
        SQLUINTEGER autocommit = 99;
        SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, NULL);
        CHECK(autocommit == SQL_AUTOCOMMIT_ON, "SQL_ATTR_AUTOCOMMIT before the transaction: %u", (unsigned)autocommit);
        /* The application's own START TRANSACTION must make the attribute read off while the
           transaction lasts. */
        CHECK(SQL_SUCCEEDED(Run(dbc, "START TRANSACTION")), "the application's START TRANSACTION");
        SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, NULL);
        CHECK(autocommit == SQL_AUTOCOMMIT_OFF, "SQL_ATTR_AUTOCOMMIT in the transaction: %u", (unsigned)autocommit);
        rc = SQLEndTran(SQL_HANDLE_DBC, dbc, ends[i]);
        CHECK(rc == SQL_SUCCESS, "SQLEndTran %d: %d %s", ends[i], rc, State(SQL_HANDLE_DBC, dbc));
        SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, NULL);
        CHECK(autocommit == SQL_AUTOCOMMIT_ON, "SQL_ATTR_AUTOCOMMIT after SQLEndTran %d: %u", ends[i],
              (unsigned)autocommit);
    }
    DisconnectTestDsn(env, dbc);
}

/* Runs the statement with SQLExecDirect, or with SQLPrepare and SQLExecute; the first record's
 * message goes into out_message. */
static SQLRETURN RunAs(SQLHDBC in_dbc, const char* in_sql, int in_prepared, char* out_message, size_t in_size)
{
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
    /* When the prepare fails, execution is skipped and the prepare's code returned; unprepared, rc
       starts as SQL_SUCCESS so SQLExecDirect runs. */
    SQLRETURN rc = in_prepared ? SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS) : SQL_SUCCESS;
    if (SQL_SUCCEEDED(rc))
        rc = in_prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    out_message[0] = '\0';
    /* Read whether or not the statement succeeded, so a warning's text also comes back;
       out_message stays empty without a record, and the state is discarded. */
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, (SQLCHAR*)out_message, (SQLSMALLINT)in_size, &length);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

/* SQL_ATTR_AUTOCOMMIT as the server has it: on, the next statement runs outside a transaction, and
 * a START TRANSACTION after it is taken; off, it begins one, and the START TRANSACTION is refused as
 * nested. Returns the attribute and leaves the connection outside a transaction. */
static SQLUINTEGER AutoCommitInForce(SQLHDBC dbc, const char* in_case)
{
    SQLUINTEGER autocommit = 99;
    /* The attribute is read before the probes, which then show what the server actually does. */
    SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, NULL);
    /* In manual-commit mode this statement opens a transaction, which makes the START TRANSACTION
       below nested. */
    CHECK(Number(dbc, "SELECT 1") == 1, "%s: the next statement failed", in_case);
    char message[512];
    /* START TRANSACTION is taken only outside a transaction, so it succeeds exactly when
       auto-commit is in force. */
    const int begun = SQL_SUCCEEDED(RunAs(dbc, "START TRANSACTION", 0, message, sizeof(message)));
    CHECK(begun == (autocommit == SQL_AUTOCOMMIT_ON), "%s: SQL_ATTR_AUTOCOMMIT reads %u, but a transaction was %s: %s",
          in_case, (unsigned)autocommit, begun ? "not open" : "open", message);
    /* The rollback leaves the connection outside a transaction either way and must succeed without
       info. */
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    CHECK(rc == SQL_SUCCESS, "%s: SQLEndTran after it: %d %s", in_case, rc, State(SQL_HANDLE_DBC, dbc));
    return autocommit;
}

/* The application's COMMIT sent as SQL in an aborted transaction: the server refuses it and keeps no
 * transaction, and the connection follows, with its own START TRANSACTION in auto-commit mode and in
 * manual-commit mode. The statement runs directly or prepared (the server refuses to prepare
 * anything in an aborted transaction but its end). */
static void FailedCommitAsSql(SQLHDBC dbc, const char* in_road)
{
    /* Four runs per connection: direct and prepared, each with the application's own transaction
       in auto-commit and in manual-commit mode. For example prepared 1, manual 0 on the "" road
       names the case "COMMIT prepared, its own START TRANSACTION". */
    for (int prepared = 0; prepared < 2; ++prepared)
    {
        for (int manual = 0; manual < 2; ++manual)
        {
            char name[128];
            snprintf(name, sizeof(name), "COMMIT%s%s, %s", in_road, prepared ? " prepared" : "",
                     manual ? "manual commit" : "its own START TRANSACTION");
            SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              (SQLPOINTER)(SQLULEN)(manual ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
            /* In manual-commit mode no START TRANSACTION is sent: the failing query runs in the
               transaction the mode opens. */
            if (!manual)
                CHECK(SQL_SUCCEEDED(Run(dbc, "START TRANSACTION")), "%s: START TRANSACTION", name);
            CHECK(!SQL_SUCCEEDED(Run(dbc, "SELECT nosuch")), "%s: the failing query", name);
            char message[512];
            const SQLRETURN rc = RunAs(dbc, "COMMIT", prepared, message, sizeof(message));
            /* The refusal must be an error whose message holds "already been aborted". */
            CHECK(rc == SQL_ERROR && strstr(message, "already been aborted"), "%s: %d %s", name, rc, message);
            /* The commit mode must be the one set before the case: a failed COMMIT changes neither
               mode. */
            CHECK(AutoCommitInForce(dbc, name) == (manual ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON),
                  "%s: the commit mode changed", name);
        }
    }
}

/* SQL_ATTR_AUTOCOMMIT set off inside the application's own transaction puts the connection in
 * manual-commit mode, which lasts past the transaction's end, whatever ends it. */
static void AutoCommitOffInsideOwnTransaction(SQLHDBC dbc, const char* in_road)
{
    static const char* const ends[] = {"SQLEndTran commit", "SQLEndTran rollback", "COMMIT", "ROLLBACK",
                                       "failed COMMIT"};
    for (size_t end = 0; end < sizeof(ends) / sizeof(ends[0]); ++end)
    {
        char name[128];
        snprintf(name, sizeof(name), "off, then %s%s", ends[end], in_road);
        /* Each case starts from auto-commit, whatever the previous one left. */
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, SQL_IS_UINTEGER);
        CHECK(SQL_SUCCEEDED(Run(dbc, "START TRANSACTION")), "%s: START TRANSACTION", name);
        /* Switching off inside an open transaction must succeed without info. */
        SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, SQL_IS_UINTEGER);
        CHECK(rc == SQL_SUCCESS, "%s: auto-commit off: %d %s", name, rc, State(SQL_HANDLE_DBC, dbc));
        /* 10 is the length of "SQLEndTran": the first two cases end through the API, the others
           send SQL. */
        if (0 == strncmp(ends[end], "SQLEndTran", 10))
        {
            /* Only "SQLEndTran commit" holds the lower-case "commit"; "SQLEndTran rollback" rolls
               back. */
            rc = SQLEndTran(SQL_HANDLE_DBC, dbc, strstr(ends[end], "commit") ? SQL_COMMIT : SQL_ROLLBACK);
            CHECK(rc == SQL_SUCCESS, "%s: %d %s", name, rc, State(SQL_HANDLE_DBC, dbc));
        }
        else
        {
            /* 7 is the length of "failed ": for "failed COMMIT" a query fails first, aborting the
               transaction, and ends[end] + 7 sends "COMMIT". */
            const int fails = (0 == strncmp(ends[end], "failed ", 7));
            if (fails)
                Run(dbc, "SELECT nosuch");
            char message[512];
            rc = RunAs(dbc, fails ? ends[end] + 7 : ends[end], 0, message, sizeof(message));
            /* The plain COMMIT and ROLLBACK must succeed and the failed COMMIT must not. */
            CHECK(SQL_SUCCEEDED(rc) != fails, "%s: %d %s", name, rc, message);
        }
        /* Whatever ended the transaction, manual-commit mode must remain. */
        CHECK(AutoCommitInForce(dbc, name) == SQL_AUTOCOMMIT_OFF, "%s: auto-commit came back", name);
    }
}

/* Runs the case on a connection of its own with server-side prepare and with ForceNoPrepare=1. */
static void OnBothRoads(void (*in_case)(SQLHDBC, const char*))
{
    /* The empty road uses server-side prepare; the string is also appended to each case's names. */
    const char* roads[] = {"", ";ForceNoPrepare=1"};
    for (size_t road = 0; road < sizeof(roads) / sizeof(roads[0]); ++road)
    {
        SQLHENV env;
        SQLHDBC dbc;
        if (!ConnectTestDsn(roads[road], &env, &dbc))
        {
            ++failures;
            /* A failed connect counts as one failure and the other road still runs. */
            continue;
        }
        in_case(dbc, roads[road]);
        /* Switching auto-commit on commits any transaction a case left open, per ODBC, before the
           disconnect. */
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, SQL_IS_UINTEGER);
        DisconnectTestDsn(env, dbc);
    }
}

int main(void)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLHENV monitorEnv;
    SQLHDBC monitor;
    /* The second connection sees dbc's effects from outside its transactions; if the first connect
       fails, the second is not tried. */
    if (!ConnectTestDsn(NULL, &env, &dbc) || !ConnectTestDsn(NULL, &monitorEnv, &monitor))
        return 1;
    Escapes(dbc);
    StatementOptionOnTheConnection(dbc);
    States(dbc);
    Metadata(dbc);
    FailedCommit(dbc, monitor);
    /* Makes and ends its own connection with AutoCommit=1. */
    AutoCommitSetting();
    OnBothRoads(FailedCommitAsSql);
    OnBothRoads(AutoCommitOffInsideOwnTransaction);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    SQLDisconnect(monitor);
    SQLFreeHandle(SQL_HANDLE_DBC, monitor);
    SQLFreeHandle(SQL_HANDLE_ENV, monitorEnv);
    /* failures counts every failed CHECK and every failed connect of the cases. */
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("OK\n");
    return 0;
}
