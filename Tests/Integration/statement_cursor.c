/* Cursors through the driver manager: row arrays, row-wise binding, row limits, SQLGetData in parts
 * (text in pieces of every size), one descriptor in two roles,
 * the statement state rules, the attributes that refuse or replace values, and SQLCancel of a running
 * query from another thread once the server runs it (a watchdog bounds every wait). */
#include <pthread.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "odbc_check.h"
#include "odbc_connect.h"

/* Reads the SQLSTATE of the handle's first diagnostic record into out, five characters and a
   terminator, so out needs at least six bytes; when there is no record or the call fails, out
   holds "none". */
static void State(SQLSMALLINT type, SQLHANDLE handle, char* out)
{
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    out[0] = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, (SQLCHAR*)out, &native, text, sizeof(text), &length)))
    {
        strcpy(out, "none");
    }
}

/* Compares the first diagnostic record's SQLSTATE with expected and prints both on a mismatch; the
   checks call it right after the call under test, before anything else can replace that record. */
static int HasState(SQLSMALLINT type, SQLHANDLE handle, const char* expected)
{
    char state[6];
    State(type, handle, state);
    if (strcmp(state, expected) != 0)
    {
        fprintf(stderr, "  state %s, expected %s\n", state, expected);
        return 0;
    }
    return 1;
}

/* The connection main opens; every test statement and the descriptor in DescriptorInTwoRoles are
   allocated on it. */
static SQLHDBC g_dbc;

static SQLHSTMT NewStatement(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    return stmt;
}

static void RowArrays(void)
{
    SQLHSTMT stmt = NewStatement();
    SQLINTEGER values[100];
    SQLLEN indicators[100];
    SQLUSMALLINT statuses[100];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)100, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    CHECK(SQL_SUCCEEDED(
              SQLExecDirect(stmt, (SQLCHAR*)"SELECT x FROM UNNEST(sequence(1, 250)) AS t(x) ORDER BY x", SQL_NTS)),
          "execute 250 rows");
    SQLBindCol(stmt, 1, SQL_C_SLONG, values, 0, indicators);
    const SQLULEN expected[] = {100, 100, 50};
    for (int i = 0; i < 3; ++i)
    {
        SQLRETURN rc = SQLFetch(stmt);
        CHECK(SQL_SUCCEEDED(rc), "fetch %d returned %d", i, rc);
        CHECK(fetched == expected[i], "rowset %d has %lu rows", i, (unsigned long)fetched);
        CHECK(values[0] == 1 + 100 * i, "first value of rowset %d is %d", i, (int)values[0]);
        CHECK(statuses[0] == SQL_ROW_SUCCESS, "status of the first row %d", statuses[0]);
        if (2 == i)
        {
            CHECK(statuses[49] == SQL_ROW_SUCCESS && statuses[50] == SQL_ROW_NOROW, "statuses after the end");
        }
    }
    CHECK(SQLFetch(stmt) == SQL_NO_DATA, "fetch after the end");
    CHECK(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0) == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, "HY106"),
          "prior fetch on a forward-only cursor");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Layout for row-wise binding: with SQL_ATTR_ROW_BIND_TYPE set to sizeof(struct Row), row k of
   each bound column lies k * sizeof(struct Row) bytes past the address given to SQLBindCol. m_name
   holds six characters and the terminator. */
struct Row
{
    SQLINTEGER m_id;
    SQLLEN m_idIndicator;
    SQLCHAR m_name[7];
    SQLLEN m_nameIndicator;
};

static void RowWiseWithOffset(void)
{
    SQLHSTMT stmt = NewStatement();
    struct Row rows[2 + 3];
    /* Every bound address is shifted by two whole rows, so the three fetched rows land in rows[2]
       to rows[4] and rows[0] and rows[1] stay zero from the memset. */
    SQLLEN offset = 2 * sizeof(struct Row);
    SQLULEN fetched = 0;
    SQLUSMALLINT statuses[3];
    memset(rows, 0, sizeof(rows));
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(struct Row), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].m_id, 0, &rows[0].m_idIndicator);
    SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].m_name, sizeof(rows[0].m_name), &rows[0].m_nameIndicator);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT regionkey, name FROM tpch.tiny.region ORDER BY regionkey",
                                      SQL_NTS)),
          "execute regions");
    SQLRETURN rc = SQLFetch(stmt);
    /* AFRICA has six characters and fits m_name; AMERICA has seven and is cut, so the rowset as a
       whole returns SQL_SUCCESS_WITH_INFO. */
    CHECK(rc == SQL_SUCCESS_WITH_INFO, "a truncated name gives SQL_SUCCESS_WITH_INFO, got %d", rc);
    CHECK(fetched == 3, "3 rows fetched, got %lu", (unsigned long)fetched);
    CHECK(rows[0].m_id == 0 && rows[1].m_id == 0, "the offset leaves the first rows alone");
    CHECK(rows[2].m_id == 0 && rows[3].m_id == 1 && rows[4].m_id == 2, "ids %d %d %d", (int)rows[2].m_id,
          (int)rows[3].m_id, (int)rows[4].m_id);
    CHECK(strcmp((char*)rows[2].m_name, "AFRICA") == 0, "name %s", rows[2].m_name);
    CHECK(statuses[0] == SQL_ROW_SUCCESS, "AFRICA fits");
    /* The indicator gives the full length, 7, not the 6 characters stored, and only that row's
       status carries the warning. */
    CHECK(statuses[1] == SQL_ROW_SUCCESS_WITH_INFO && rows[3].m_nameIndicator == 7, "AMERICA is cut (%d, %ld)",
          statuses[1], (long)rows[3].m_nameIndicator);
    CHECK(HasState(SQL_HANDLE_STMT, stmt, "01004"), "truncation warning");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void MaxRows(void)
{
    SQLHSTMT stmt = NewStatement();
    SQLINTEGER values[4];
    SQLULEN fetched = 0;
    /* The limit of 10 rows spans three rowsets of 4: 4 + 4 + 2, after which SQLFetch gives
       SQL_NO_DATA. */
    SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)10, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)4, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLExecDirect(stmt, (SQLCHAR*)"SELECT x FROM UNNEST(sequence(1, 100)) AS t(x)", SQL_NTS);
    SQLBindCol(stmt, 1, SQL_C_SLONG, values, 0, NULL);
    const SQLULEN expected[] = {4, 4, 2};
    for (int i = 0; i < 3; ++i)
    {
        CHECK(SQL_SUCCEEDED(SQLFetch(stmt)), "fetch %d", i);
        CHECK(fetched == expected[i], "rowset %d has %lu rows", i, (unsigned long)fetched);
    }
    CHECK(SQLFetch(stmt) == SQL_NO_DATA, "the limit ends the result");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void GetDataInParts(void)
{
    SQLHSTMT stmt = NewStatement();
    CHECK(
        SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT 7, rpad('', 10000, 'x'), CAST(NULL AS integer)", SQL_NTS)),
        "execute long text");
    /* Before any fetch there is no current row, so SQLGetData fails with 24000 and writes nothing,
       which is why a NULL buffer is passed. */
    CHECK(SQLGetData(stmt, 1, SQL_C_SLONG, NULL, 0, NULL) == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, "24000"),
          "SQLGetData before SQLFetch");
    CHECK(SQL_SUCCEEDED(SQLFetch(stmt)), "fetch");
    char piece[256];
    SQLLEN length = 0;
    size_t total = 0;
    SQLRETURN rc;
    int withInfo = 0;
    /* Each call returns the next piece of column 2 until SQL_NO_DATA; a 256-byte buffer holds 255
       characters and the terminator. */
    while ((rc = SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof(piece), &length)) != SQL_NO_DATA)
    {
        CHECK(SQL_SUCCEEDED(rc), "piece returned %d", rc);
        if (rc == SQL_SUCCESS_WITH_INFO)
        {
            ++withInfo;
            CHECK(HasState(SQL_HANDLE_STMT, stmt, "01004"), "01004 on a cut piece");
        }
        total += strlen(piece);
        if (rc == SQL_ERROR)
        {
            break;
        }
    }
    CHECK(total == 10000, "the pieces hold %zu characters", total);
    /* 10000 characters in pieces of 255: 39 full pieces (9945 characters) are cut and each warns
       with 01004, and the 40th piece of 55 characters returns SQL_SUCCESS. */
    CHECK(withInfo == 39, "%d pieces were cut", withInfo);
    SQLINTEGER value = 0;
    CHECK(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL) == SQL_SUCCESS && value == 7, "columns in any order");
    /* Column 3 is NULL and no indicator is given to report it, so the call fails with 22002. */
    CHECK(SQLGetData(stmt, 3, SQL_C_SLONG, &value, 0, NULL) == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, "22002"),
          "NULL without an indicator");
    CHECK(SQLGetData(stmt, 4, SQL_C_SLONG, &value, 0, NULL) == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, "07009"),
          "column beyond the result");
    /* The result's cursor is still open after the reads, so a new SQLExecDirect on the same
       statement fails with 24000. */
    CHECK(SQLExecDirect(stmt, (SQLCHAR*)"SELECT 1", SQL_NTS) == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, "24000"),
          "SQLExecDirect with a cursor open");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void StatesAndAttributes(void)
{
    SQLHSTMT stmt = NewStatement();
    SQLHDESC ird = SQL_NULL_HDESC;
    SQLSMALLINT count = 0;
    /* The implicit row descriptor is read from the statement before anything is prepared, so it
       describes no result yet. */
    SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, NULL);
    /* With no prepared or executed statement the IRD has nothing to report, and reading its count
       fails with 07, HY007. */
    CHECK(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, NULL) == SQL_ERROR &&
              HasState(SQL_HANDLE_DESC, ird, "HY007"),
          "IRD count before a prepare");
    /* The implementation row descriptor is read-only for the application: any SQLSetDescField on
       it fails with HY016. */
    CHECK(SQLSetDescField(ird, 1, SQL_DESC_NAME, (SQLPOINTER) "x", SQL_NTS) == SQL_ERROR &&
              HasState(SQL_HANDLE_DESC, ird, "HY016"),
          "setting an IRD field");
    /* A static cursor is not kept: the set succeeds with 01S02, meaning another value was put in
       its place. */
    CHECK(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0) == SQL_SUCCESS_WITH_INFO &&
              HasState(SQL_HANDLE_STMT, stmt, "01S02"),
          "static cursor replaced");
    CHECK(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, (SQLPOINTER)SQL_UNSPECIFIED, 0) == SQL_SUCCESS,
          "SQL_UNSPECIFIED sensitivity accepted");
    /* Cursor names starting with SQL_CUR are reserved, so this one is refused with 34000. */
    CHECK(SQLSetCursorName(stmt, (SQLCHAR*)"SQL_CUR7", SQL_NTS) == SQL_ERROR &&
              HasState(SQL_HANDLE_STMT, stmt, "34000"),
          "reserved cursor name");
    CHECK(SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)"SELECT nationkey, name FROM tpch.tiny.nation", SQL_NTS)),
          "prepare");
    /* The column count and descriptions are checked after SQLPrepare alone, before any execution. */
    CHECK(SQLNumResultCols(stmt, &count) == SQL_SUCCESS && count == 2, "columns after prepare: %d", count);
    SQLCHAR name[64];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    CHECK(SQLDescribeCol(stmt, 2, name, sizeof(name), &nameLength, &type, &size, &digits, &nullable) == SQL_SUCCESS &&
              strcmp((char*)name, "name") == 0,
          "describe after prepare: %s", name);
    /* The prepared statement runs twice; SQLCloseCursor between runs closes the first result, else
       the second SQLExecute would meet an open cursor, the 24000 case that GetDataInParts checks. */
    for (int run = 0; run < 2; ++run)
    {
        CHECK(SQL_SUCCEEDED(SQLExecute(stmt)), "execute %d", run);
        int rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt)))
        {
            ++rows;
        }
        CHECK(rows == 25, "run %d gave %d rows", run, rows);
        SQLCloseCursor(stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void Description(void)
{
    SQLHSTMT stmt = NewStatement();
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT 1, 'a', CAST(NULL AS varchar)", SQL_NTS)), "execute");
    /* Both text columns are reported as wide varchar; the expected sizes are 10 for the integer, 1
       for the one-character literal and 2048 for the varchar cast with no length. */
    const SQLSMALLINT types[] = {SQL_INTEGER, SQL_WVARCHAR, SQL_WVARCHAR};
    const SQLULEN sizes[] = {10, 1, 2048};
    for (SQLUSMALLINT column = 1; column <= 3; ++column)
    {
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        /* NULL output pointers skip the name, digits and nullability; only type and size are read. */
        SQLDescribeCol(stmt, column, NULL, 0, NULL, &type, &size, NULL, NULL);
        CHECK(type == types[column - 1] && size == sizes[column - 1], "column %d is type %d size %lu", column, type,
              (unsigned long)size);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void Asynchronous(void)
{
    SQLHSTMT stmt = NewStatement();
    CHECK(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0)),
          "asynchronous mode");
    const SQLCHAR* text = (const SQLCHAR*)"SELECT nationkey FROM tpch.tiny.nation";
    SQLRETURN rc;
    /* In asynchronous mode the same call is repeated with the same arguments, every millisecond,
       until it stops returning SQL_STILL_EXECUTING; the watchdog started in main bounds the wait. */
    while ((rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS)) == SQL_STILL_EXECUTING)
    {
        usleep(1000);
    }
    CHECK(SQL_SUCCEEDED(rc), "asynchronous execution returned %d", rc);
    int rows = 0;
    for (;;)
    {
        /* Each fetch is polled the same way; the loop ends on the first result that does not
           succeed, which is expected to be SQL_NO_DATA after 25 rows. */
        while ((rc = SQLFetch(stmt)) == SQL_STILL_EXECUTING)
        {
            usleep(1000);
        }
        if (!SQL_SUCCEEDED(rc))
        {
            break;
        }
        ++rows;
    }
    CHECK(rc == SQL_NO_DATA && rows == 25, "asynchronous fetches: %d rows, last %d", rows, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Shared between Cancel and the canceller thread: m_done is written by Cancel and read by the
   thread, both with sequentially consistent atomics; the other fields do not change while the
   thread runs. */
struct RunningCanceller
{
    SQLHSTMT m_stmt;
    SQLHDBC m_observer;
    const char* m_marker;
    int m_done;
};

/* Once the server runs the query, cancels the statement until its call ends: a cancel that comes
 * between two calls of the statement is dropped. */
static void* CancelOnceRunning(void* io_canceller)
{
    struct RunningCanceller* canceller = (struct RunningCanceller*)io_canceller;
    char state[64] = "";
    /* Polls the observer connection every 50 ms for the state of the query whose text holds
       m_marker, and stops once it reads RUNNING or Cancel sets m_done. */
    while (!__atomic_load_n(&canceller->m_done, __ATOMIC_SEQ_CST) && strcmp(state, "RUNNING") != 0)
    {
        ServerQueryValue(canceller->m_observer, canceller->m_marker, "state", state, sizeof(state));
        usleep(50 * 1000);
    }
    /* Repeats SQLCancel every 20 ms until Cancel sets m_done after its SQLExecDirect or SQLFetch
       loop ends. */
    while (!__atomic_load_n(&canceller->m_done, __ATOMIC_SEQ_CST))
    {
        SQLCancel(canceller->m_stmt);
        usleep(20 * 1000);
    }
    return NULL;
}

static void Cancel(void)
{
    /* It never ends on its own. The marker holds the process id and ends with the comment's close,
     * so that the server's list shows this run's query and no earlier run's, nor one of a process
     * whose id starts with this one's. */
    char marker[64];
    char longQuery[256];
    snprintf(marker, sizeof(marker), "statement_cursor_cancel_%d */", (int)getpid());
    snprintf(longQuery, sizeof(longQuery),
             "SELECT count(*) /* %s FROM tpch.sf100.lineitem a CROSS JOIN tpch.sf100.lineitem b", marker);
    SQLHENV observerEnv = SQL_NULL_HENV;
    SQLHDBC observer = SQL_NULL_HDBC;
    /* A second connection, so the server can be asked about the query while stmt's connection is
       busy running it. */
    if (!ConnectTestDsn(NULL, &observerEnv, &observer))
    {
        ++failures;
        return;
    }
    SQLHSTMT stmt = NewStatement();
    /* With nothing running, SQLCancel has nothing to stop and is expected to return SQL_SUCCESS. */
    CHECK(SQLCancel(stmt) == SQL_SUCCESS, "an idle cancel");
    struct RunningCanceller canceller = {stmt, observer, marker, 0};
    pthread_t thread;
    pthread_create(&thread, NULL, CancelOnceRunning, &canceller);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)longQuery, SQL_NTS);
    /* The loop keeps fetching until a call does not succeed; a canceled query is expected to end
       it with SQL_ERROR and HY008. */
    while (rc != SQL_ERROR && SQL_SUCCEEDED(rc))
    {
        rc = SQLFetch(stmt);
    }
    /* m_done is set before the join, so both of the thread's loops end and pthread_join returns. */
    __atomic_store_n(&canceller.m_done, 1, __ATOMIC_SEQ_CST);
    pthread_join(thread, NULL);
    CHECK(rc == SQL_ERROR && HasState(SQL_HANDLE_STMT, stmt, "HY008"), "canceled query, rc %d", rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* The server knows the query was canceled by its user (once it has ended it). */
    char code[64] = "";
    /* Polls every 200 ms until the server reports USER_CANCELED for the marked query; there is no
       count limit here, only the watchdog. */
    for (;;)
    {
        ServerQueryValue(observer, marker, "error_code", code, sizeof(code));
        if (strcmp(code, "USER_CANCELED") == 0)
            break;
        usleep(200 * 1000);
    }
    SQLDisconnect(observer);
    SQLFreeHandle(SQL_HANDLE_DBC, observer);
    SQLFreeHandle(SQL_HANDLE_ENV, observerEnv);
}

/* A value read in pieces of every buffer size, as text in the application's encoding and as wide
 * text: every cut piece fills its buffer to the terminator, in whole code units, even where that
 * splits a surrogate pair or a multi-byte character, and the pieces put together are the value.
 * Row k of the result is read with the k-th buffer size. Bound columns and row arrays cut alike. */
static void TextPiecesOfEverySize(void)
{
    /* a, e acute, a CJK character, a face (a surrogate pair), z, a face. */
    static const char VALUE[] = "'a' || U&'\\00E9\\4E2D\\+01F600' || 'z' || U&'\\+01F600'";
    /* m_unit is the size of one code unit in bytes: 1 for SQL_C_CHAR, sizeof(SQLWCHAR) for
       SQL_C_WCHAR. */
    const struct
    {
        SQLSMALLINT m_cType;
        size_t m_unit;
    } targets[] = {{SQL_C_CHAR, 1}, {SQL_C_WCHAR, sizeof(SQLWCHAR)}};
    for (size_t t = 0; t < sizeof(targets) / sizeof(targets[0]); ++t)
    {
        const SQLSMALLINT cType = targets[t].m_cType;
        const size_t unit = targets[t].m_unit;
        char sql[256];
        /* 64 identical rows: row 1 gives the whole value, and every later row is read with the
           next buffer size, so the sizes tried are bounded by the rows left. */
        snprintf(sql, sizeof(sql), "SELECT %s FROM UNNEST(sequence(1, 64))", VALUE);
        SQLHSTMT stmt = NewStatement();
        CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)), "execute %s", sql);
        unsigned char whole[256];
        SQLLEN total = 0;
        /* The whole value must fit the 256-byte buffer in one call with SQL_SUCCESS; total is its
           length in bytes without the terminator. */
        CHECK(SQL_SUCCEEDED(SQLFetch(stmt)) &&
                  SQLGetData(stmt, 1, cType, whole, sizeof(whole), &total) == SQL_SUCCESS && total > 0,
              "the whole value (C type %d)", cType);
        /* From a buffer of one code unit and the terminator up to one that holds it all. */
        for (size_t size = 2 * unit; (size <= (size_t)total + unit) && SQL_SUCCEEDED(SQLFetch(stmt)); size += unit)
        {
            unsigned char joined[256];
            size_t length = 0;
            int pieces = 0;
            SQLRETURN rc;
            unsigned char buffer[256];
            SQLLEN indicator = 0;
            while ((pieces < 300) && SQL_SUCCEEDED(rc = SQLGetData(stmt, 1, cType, buffer, (SQLLEN)size, &indicator)))
            {
                ++pieces;
                /* One code unit of every buffer is kept for the terminator, so a piece carries at
                   most size - unit bytes. */
                const size_t room = size - unit;
                /* A cut piece fills its room completely; the last piece holds exactly the bytes
                   the indicator says remain. */
                const size_t got = (SQL_SUCCESS_WITH_INFO == rc) ? room : (size_t)indicator;
                CHECK((SQL_SUCCESS == rc) || (indicator > (SQLLEN)room),
                      "C type %d, buffer %zu: a piece of %ld bytes that fit was cut", cType, size, (long)indicator);
                /* Bytes beyond joined are not copied, but length still grows, so an overlong total
                   makes the length check below fail. */
                if (length + got <= sizeof(joined))
                    memcpy(joined + length, buffer, got);
                length += got;
                /* The terminator is one zero code unit right after the piece's data. */
                CHECK(0 == memcmp(buffer + got, "\0\0\0\0", unit), "C type %d, buffer %zu: terminated", cType, size);
            }
            /* The 300-piece cap ends a read that never reaches SQL_NO_DATA, and this check reports
               it. */
            CHECK(pieces < 300, "C type %d, buffer %zu: no end", cType, size);
            CHECK(length == (size_t)total && 0 == memcmp(joined, whole, length),
                  "C type %d, buffer %zu: the pieces make %zu bytes, not the value's %ld", cType, size, length,
                  (long)total);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    /* Five faces in a char(5) bound as wide text of five code units and the terminator, row by row
     * and as a row array: two faces and the first half of the third. */
    SQLHSTMT stmt = NewStatement();
    /* Each cell holds five code units and a terminator; a char(5) of five faces needs ten UTF-16
       code units, so each row is cut. */
    SQLWCHAR cells[2][6];
    SQLLEN lengths[2] = {0, 0};
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(
              stmt, (SQLCHAR*)"SELECT CAST(array_join(repeat(U&'\\+01F600', 5), '') AS char(5)) FROM (VALUES 1, 2)",
              SQL_NTS)),
          "five faces");
    SQLBindCol(stmt, 1, SQL_C_WCHAR, cells, sizeof(cells[0]), lengths);
    CHECK(SQLFetch(stmt) == SQL_SUCCESS_WITH_INFO && fetched == 2, "a row array of cut faces");
    for (int row = 0; row < 2; ++row)
        CHECK(lengths[row] == (SQLLEN)(10 * sizeof(SQLWCHAR)) &&
                  (2 != sizeof(SQLWCHAR) || (cells[row][4] == 0xD83D && cells[row][5] == 0)),
              "row %d: %ld bytes, unit 4 %x", row, (long)lengths[row], (unsigned)cells[row][4]);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* One descriptor as a statement's row and parameter descriptor: giving one role back leaves it the
 * other, and its free gives the statement its own descriptor back in that one, in either order. */
static void DescriptorInTwoRoles(void)
{
    const SQLINTEGER roles[2] = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC};
    for (int first = 0; first < 2; ++first)
    {
        SQLHSTMT stmt = NewStatement();
        SQLHDESC own[2] = {SQL_NULL_HDESC, SQL_NULL_HDESC};
        /* The statement's implicit descriptors for both roles are saved, to compare against after
           the explicit descriptor is freed. */
        for (int r = 0; r < 2; ++r)
            SQLGetStmtAttr(stmt, roles[r], &own[r], 0, NULL);
        SQLHDESC descriptor = SQL_NULL_HDESC;
        SQLAllocHandle(SQL_HANDLE_DESC, g_dbc, &descriptor);
        for (int r = 0; r < 2; ++r)
            CHECK(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, roles[r], descriptor, 0)), "role %d taken", r);
        /* Setting SQL_NULL_HDESC gives role first back to the statement's implicit descriptor; the
           other role keeps the explicit one. */
        CHECK(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, roles[first], SQL_NULL_HDESC, 0)), "role %d given back", first);
        /* The other role still binds into the descriptor (asked of the descriptor: unixODBC 2.3.11
         * answers SQLGetStmtAttr here from a record of its own that names the roles the wrong way
         * round). */
        SQLINTEGER bound = 0;
        SQLPOINTER data = NULL;
        if (SQL_ATTR_APP_PARAM_DESC == roles[1 - first])
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &bound, 0, NULL);
        else
            SQLBindCol(stmt, 1, SQL_C_SLONG, &bound, 0, NULL);
        /* Record 1's data pointer is read from the explicit descriptor itself; it equals &bound
           only if the bind in the remaining role went into that descriptor. */
        SQLGetDescField(descriptor, 1, SQL_DESC_DATA_PTR, &data, 0, NULL);
        CHECK(data == &bound, "order %d: the other role keeps the descriptor", first);
        /* Freeing the explicit descriptor while a statement still uses it in one role must return
           that role to the statement's implicit descriptor. */
        CHECK(SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_DESC, descriptor)), "free the descriptor");
        SQLHDESC now = SQL_NULL_HDESC;
        for (int r = 0; r < 2; ++r)
        {
            SQLGetStmtAttr(stmt, roles[r], &now, 0, NULL);
            CHECK(now == own[r], "order %d: role %d has %p after the free, not its own %p", first, r, now, own[r]);
        }
        /* 41 bound as the parameter and read back through column 1 gives 42 only if both implicit
           descriptors take bindings again. */
        SQLINTEGER value = 41, back = 0;
        CHECK(SQL_SUCCEEDED(
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, NULL)) &&
                  SQL_SUCCEEDED(SQLBindCol(stmt, 1, SQL_C_SLONG, &back, 0, NULL)) &&
                  SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT ? + 1", SQL_NTS)) &&
                  SQL_SUCCEEDED(SQLFetch(stmt)) && back == 42,
              "order %d: binding after the free", first);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

int main(void)
{
    SQLHENV env = SQL_NULL_HENV;
    /* The waits below have no limit of their own. */
    StartWatchdog(300);
    if (!ConnectTestDsn(NULL, &env, &g_dbc))
        return 1;
    /* Every test uses statements from g_dbc; Cancel runs last and opens and closes an observer
       connection of its own. */
    Description();
    RowArrays();
    RowWiseWithOffset();
    MaxRows();
    GetDataInParts();
    TextPiecesOfEverySize();
    DescriptorInTwoRoles();
    StatesAndAttributes();
    Asynchronous();
    Cancel();
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    /* failures counts the failed checks of every test; any failure makes the exit status 1. */
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("OK\n");
    return 0;
}
