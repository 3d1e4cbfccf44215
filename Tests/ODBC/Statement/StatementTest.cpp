/*
 * Tests drive a Statement directly through its wide-character ODBC entry points and check return
 * codes, SQLSTATEs, state-table states, descriptor contents and the counters of its collaborators.
 * The fixture builds each Statement over a FakeParent, which counts open cursors and carries the
 * application's ODBC version, and a FakeDSIStatement configured by EngineSettings. Tests change
 * m_settings (row count, text per row, failing or waiting executions) after the statement is built
 * and before executing, and expect the change to take effect; m_settings also counts executions,
 * closes and cancels. Helpers widen ASCII SQL text to UTF-16 and read the first diagnostic
 * record's SQLSTATE.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Common/Watchdog.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "ODBC/Common/FakeEngine.h"
#include "Statement/Statement.h"

using namespace Corvo::ODBC;
using CorvoTest::EngineSettings;

namespace {
// Each byte becomes one char16_t code unit, with no UTF-8 decoding, so the SQL texts and cursor
// names passed in are plain ASCII.
std::u16string Wide(const char* in_text)
{
    return std::u16string(in_text, in_text + std::char_traits<char>::length(in_text));
}

class StatementTest : public testing::Test
{
protected:
    // The initializer uses m_parent and m_settings, which are declared before m_statement and so
    // are already constructed; destruction runs in reverse, so the statement goes before the
    // objects it was given.
    StatementTest()
        : m_statement(std::make_unique<Statement>(&m_parent, std::make_unique<CorvoTest::FakeDSIStatement>(m_settings)))
    {}

    // The local UTF-16 string lives for the whole call and ends in a terminator, which SQL_NTS
    // relies on; the cast assumes SQLWCHAR is a 16-bit unit, as char16_t is.
    SQLRETURN Exec(const char* in_text)
    {
        std::u16string text = Wide(in_text);
        return m_statement->SQLExecDirectW(reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
    }

    SQLRETURN Prepare(const char* in_text)
    {
        std::u16string text = Wide(in_text);
        return m_statement->SQLPrepareW(reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
    }

    // The SQLSTATE of the first record, or "" when there is none.
    std::string State(DiagManager& io_diag)
    {
        // A SQLSTATE is five characters, so six units leave room for the terminator.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[512] = {};
        SQLSMALLINT length = 0;
        // When there is no record the call does not succeed, so a call that left no diagnostics
        // yields "".
        if (!SQL_SUCCEEDED(io_diag.SQLGetDiagRecW(1, state, &native, message, 512, &length)))
        {
            return "";
        }
        // Only the five SQLSTATE units are kept, each narrowed to one char.
        return std::string(state, state + 5);
    }
    // The statement's own records; descriptors have their own managers and are read through the
    // other overload.
    std::string State() { return State(m_statement->GetDiagManager()); }

    // ODBC passes integer attribute values in the pointer argument itself. SQL_SUCCESS_WITH_INFO
    // also passes, and a failed ASSERT_TRUE ends only this helper, as gtest does for void
    // functions.
    void SetAttr(SQLINTEGER in_attribute, SQLULEN in_value)
    {
        ASSERT_TRUE(SQL_SUCCEEDED(
            m_statement->SQLSetStmtAttrW(in_attribute, reinterpret_cast<SQLPOINTER>(in_value), SQL_IS_UINTEGER)));
    }

    // The fake engine's knobs and counters, shared by every Statement a test builds.
    EngineSettings m_settings;
    // Gives the statement its open-cursor count and ODBC version.
    CorvoTest::FakeParent m_parent;
    // Rebuilt inside some tests so that each sequence starts from a new statement in S1.
    std::unique_ptr<Statement> m_statement;
};
} // namespace

// A new statement is in S1: each call is answered from the state table alone, and the state does
// not move.
TEST_F(StatementTest, NewStatementAnswersByTheStateTable)
{
    EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
    EXPECT_EQ("HY010", State());
    EXPECT_EQ(SQL_ERROR, m_statement->SQLCloseCursor());
    EXPECT_EQ("24000", State());
    EXPECT_EQ(SQL_NO_DATA, m_statement->SQLMoreResults());
    // The SQL_NO_DATA call left no record, so the HY010 and 24000 records of earlier calls are
    // gone: each call clears the records of the one before.
    EXPECT_EQ("", State());
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQL_ERROR, m_statement->SQLNumResultCols(&count));
    EXPECT_EQ("HY010", State());
    SQLULEN row = 0;
    // SQL_ATTR_ROW_NUMBER needs a cursor, so it is refused with 24000 rather than answered with
    // zero.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr));
    EXPECT_EQ("24000", State());
    std::u16string text = u"SELECT";
    // A length of 0 is neither positive nor SQL_NTS, so it is refused with HY090 before the text
    // is looked at.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLExecDirectW(reinterpret_cast<SQLWCHAR*>(text.data()), 0));
    EXPECT_EQ("HY090", State());
    EXPECT_EQ(StatementStateId::S1, m_statement->GetState());
}

TEST_F(StatementTest, SelectFromExecutionToTheLastRow)
{
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
    // Execution opens the cursor (S5) without positioning it; the parent counts one open cursor
    // until it is closed.
    EXPECT_EQ(StatementStateId::S5, m_statement->GetState());
    EXPECT_EQ(1, m_parent.m_openCursors);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
    EXPECT_EQ(2, count);
    SQLWCHAR name[16] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLDescribeColW(2, name, 16, &nameLength, &type, &size, &digits, &nullable));
    EXPECT_EQ(u"text", std::u16string(reinterpret_cast<char16_t*>(name)));
    // The name length is in characters (4 for "text"), not bytes.
    EXPECT_EQ(4, nameLength);
    EXPECT_EQ(SQL_VARCHAR, type);
    EXPECT_EQ(SQL_NULLABLE, nullable);

    // Before the first fetch there is no row to read.
    SQLINTEGER id = 0;
    // In S5 there is no current row, so the state table gives 24000 here, not HY010.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(1, SQL_C_SLONG, &id, 0, nullptr));
    EXPECT_EQ("24000", State());
    for (int row = 1; row <= 3; ++row)
    {
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        SQLWCHAR text[16] = {};
        SQLLEN length = 0;
        // Columns in any order.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(2, SQL_C_WCHAR, text, sizeof(text), &length));
        // Row n of the fake result has id n and text "rown", so rows 1 to 3 read "row1" to "row3".
        EXPECT_EQ(u"row" + std::u16string(1, static_cast<char16_t>(u'0' + row)),
                  std::u16string(reinterpret_cast<char16_t*>(text)));
        // A wide length is in bytes without the terminator: 4 characters times 2 bytes gives 8.
        EXPECT_EQ(static_cast<SQLLEN>(4 * sizeof(SQLWCHAR)), length);
        // A fixed-size C type ignores the buffer length, and with no indicator pointer the value
        // is written alone.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(1, SQL_C_SLONG, &id, 0, nullptr));
        EXPECT_EQ(row, id);
    }
    // After SQL_NO_DATA the cursor stays open, so the next execution still meets it.
    EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
    // A new statement needs the cursor closed first.
    EXPECT_EQ(SQL_ERROR, Exec("SELECT again"));
    EXPECT_EQ("24000", State());
    // Closing returns a directly executed statement to S1, since nothing prepared remains, and the
    // parent's count drops back to 0.
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
    EXPECT_EQ(StatementStateId::S1, m_statement->GetState());
    EXPECT_EQ(0, m_parent.m_openCursors);
}

TEST_F(StatementTest, PreparedStatementIsDescribedAndRunsTwice)
{
    // The IRD answers only once something is prepared; its fields are read-only.
    ImplRowDescriptor* ird = m_statement->GetIrd();
    SQLSMALLINT count = 0;
    // With nothing prepared or executed the IRD holds no description, so even its count is refused
    // with HY007.
    EXPECT_EQ(SQL_ERROR, ird->SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ("HY007", State(ird->GetDiagManager()));
    // Any write to the IRD is refused with HY016, whatever the field or value.
    EXPECT_EQ(SQL_ERROR, ird->SQLSetDescFieldW(1, SQL_DESC_NAME, nullptr, SQL_NTS));
    EXPECT_EQ("HY016", State(ird->GetDiagManager()));

    ASSERT_EQ(SQL_SUCCESS, Prepare("SELECT id, text"));
    // S3 is "prepared with a result set"; the columns are described without executing.
    EXPECT_EQ(StatementStateId::S3, m_statement->GetState());
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLNumResultCols(&count));
    EXPECT_EQ(2, count);
    SQLSMALLINT type = 0;
    // Null output pointers are accepted; only the type is asked for.
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLDescribeColW(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr));
    EXPECT_EQ(SQL_INTEGER, type);
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLExecute());
        int rows = 0;
        while (SQL_SUCCESS == m_statement->SQLFetch())
        {
            ++rows;
        }
        EXPECT_EQ(3, rows);
        // Closing the cursor of a prepared statement goes back to S3, not S1, so SQLExecute can
        // run it again without a new prepare.
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        EXPECT_EQ(StatementStateId::S3, m_statement->GetState());
    }
    // Only the two SQLExecute calls count as executions; preparing does not.
    EXPECT_EQ(2, m_settings.m_executions.load());

    // A statement without a result set cannot open a cursor.
    ASSERT_EQ(SQL_SUCCESS, Prepare("INSERT"));
    // S2 is "prepared without a result set", where the state table answers SQLDescribeCol with
    // 07005.
    EXPECT_EQ(StatementStateId::S2, m_statement->GetState());
    EXPECT_EQ(SQL_ERROR, m_statement->SQLDescribeColW(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr));
    EXPECT_EQ("07005", State());
}

// The IRD describes exactly what the statement has after each sequence: the prepared statement,
// the current result, or nothing (HY007) once neither is left. The engine lets the previous
// results go when an execution starts, as the server's does, so a column read from them is a read
// of freed memory (the sanitized build reports it).
TEST_F(StatementTest, TheIrdDescribesWhatTheStatementHasNow)
{
    enum Step
    {
        PREPARE,
        PREPARE_FAILING,
        EXEC,
        EXEC_FAILING,
        EXECUTE,
        EXECUTE_FAILING,
        FETCH,
        CLOSE,
        MORE_RESULTS
    };
    // Sentinel for sequences after which the IRD must answer HY007 instead of giving a count.
    constexpr int UNDESCRIBED = -1;
    const struct
    {
        const char* m_name;
        std::vector<Step> m_steps;
        int m_count;
    } cases[] = {
        {"a prepare, then a failed SQLExecDirect", {PREPARE, EXEC_FAILING}, UNDESCRIBED},
        {"a prepare, then a failed prepare", {PREPARE, PREPARE_FAILING}, UNDESCRIBED},
        {"a prepared statement executed, fetched and closed", {PREPARE, EXECUTE, FETCH, CLOSE}, 2},
        {"a prepared statement past its last result", {PREPARE, EXECUTE, MORE_RESULTS}, 2},
        {"a prepared statement whose second execution fails", {PREPARE, EXECUTE, FETCH, EXECUTE_FAILING}, 2},
        {"an executed statement closed", {EXEC, FETCH, CLOSE}, UNDESCRIBED},
        {"an executed statement past its last result", {EXEC, MORE_RESULTS}, UNDESCRIBED},
    };
    for (const auto& sequence : cases)
    {
        SCOPED_TRACE(sequence.m_name);
        // A fresh statement per sequence, so nothing prepared or executed by an earlier sequence
        // can describe the IRD.
        m_statement = std::make_unique<Statement>(&m_parent, std::make_unique<CorvoTest::FakeDSIStatement>(m_settings));
        for (const Step step : sequence.m_steps)
        {
            // Only the step meant to fail makes the engine fail; the flag is cleared again right
            // after the call, so later steps and sequences execute normally.
            m_settings.m_failExecutions = (EXEC_FAILING == step) || (EXECUTE_FAILING == step);
            // A failing prepare fails on its text ("BAD") rather than on the flag. Example:
            // {PREPARE, EXECUTE, MORE_RESULTS} expects SUCCESS, SUCCESS, SQL_NO_DATA, since the
            // result has one set, and the IRD still counts 2 because the prepared statement
            // remains.
            const SQLRETURN expected = (PREPARE_FAILING == step) || m_settings.m_failExecutions ? SQL_ERROR
                                       : (MORE_RESULTS == step)                                 ? SQL_NO_DATA
                                                                                                : SQL_SUCCESS;
            // The initial value is only a placeholder; every Step value has its case in the switch
            // below.
            SQLRETURN rc = SQL_ERROR;
            switch (step)
            {
                case PREPARE:
                    rc = Prepare("SELECT id, text");
                    break;
                case PREPARE_FAILING:
                    rc = Prepare("BAD");
                    break;
                case EXEC:
                case EXEC_FAILING:
                    rc = Exec("SELECT id, text");
                    break;
                case EXECUTE:
                case EXECUTE_FAILING:
                    rc = m_statement->SQLExecute();
                    break;
                case FETCH:
                    rc = m_statement->SQLFetch();
                    break;
                case CLOSE:
                    rc = m_statement->SQLFreeStmt(SQL_CLOSE);
                    break;
                case MORE_RESULTS:
                    rc = m_statement->SQLMoreResults();
                    break;
            }
            m_settings.m_failExecutions = false;
            ASSERT_EQ(expected, rc) << "step " << step;
        }
        ImplRowDescriptor* ird = m_statement->GetIrd();
        SQLSMALLINT count = -1;
        const SQLRETURN counted = ird->SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr);
        // The IPD takes the columns of every SQL type.
        const SQLRETURN copied = m_statement->GetIpd()->SQLCopyDesc(ird);
        // Both a failed prepare and a failed SQLExecDirect after a prepare leave nothing
        // described, and a closed or finished direct execution leaves nothing either.
        if (UNDESCRIBED == sequence.m_count)
        {
            EXPECT_EQ(SQL_ERROR, counted) << count;
            EXPECT_EQ("HY007", State(ird->GetDiagManager()));
            EXPECT_EQ(SQL_ERROR, copied);
            // The copy's HY007 is recorded on the target IPD's manager, not on the IRD it was
            // copied from.
            EXPECT_EQ("HY007", State(m_statement->GetIpd()->GetDiagManager()));
            continue;
        }
        EXPECT_EQ(SQL_SUCCESS, counted);
        EXPECT_EQ(sequence.m_count, count);
        EXPECT_EQ(SQL_SUCCESS, copied);
        SQLWCHAR name[16] = {};
        SQLINTEGER length = 0;
        // Descriptor string fields take the buffer length in bytes, so sizeof(name) is 32 here.
        EXPECT_EQ(SQL_SUCCESS, ird->SQLGetDescFieldW(2, SQL_DESC_NAME, name, sizeof(name), &length));
        EXPECT_EQ(u"text", std::u16string(reinterpret_cast<char16_t*>(name)));
    }
}

TEST_F(StatementTest, RowCountsAndNoData)
{
    ASSERT_EQ(SQL_SUCCESS, Exec("INSERT"));
    // S4 is "executed without a cursor"; the row count is available there.
    EXPECT_EQ(StatementStateId::S4, m_statement->GetState());
    SQLLEN rows = 0;
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLRowCount(&rows));
    EXPECT_EQ(1, rows);
    // Without a cursor there is nothing to fetch, so the answer is 24000, not HY010.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
    EXPECT_EQ("24000", State());
    // A searched statement that touched no row.
    EXPECT_EQ(SQL_NO_DATA, Exec("DELETE"));
    EXPECT_EQ(StatementStateId::S4, m_statement->GetState());
}

TEST_F(StatementTest, RowArraysWithStatusesAndLimits)
{
    // With 250 rows and an array size of 100 the rowsets hold 100, 100 and 50 rows, as listed in
    // expected.
    m_settings.m_rows = 250;
    SQLINTEGER ids[100];
    SQLLEN indicators[100];
    SQLUSMALLINT statuses[100];
    SQLULEN fetched = 0;
    SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, 100);
    ASSERT_TRUE(SQL_SUCCEEDED(m_statement->SQLSetStmtAttrW(SQL_ATTR_ROW_STATUS_PTR, statuses, 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(m_statement->SQLSetStmtAttrW(SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(1, SQL_C_SLONG, ids, 0, indicators));
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id"));
    const SQLULEN expected[] = {100, 100, 50};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch()) << i;
        EXPECT_EQ(expected[i], fetched);
        // Ids start at 1, so rowset i begins with id 1 + 100 * i; the last check of the third
        // rowset reads ids[49] == 50 + 200 = 250.
        EXPECT_EQ(1 + 100 * i, ids[0]);
        EXPECT_EQ(static_cast<SQLINTEGER>(expected[i] + 100 * i), ids[expected[i] - 1]);
        EXPECT_EQ(SQL_ROW_SUCCESS, statuses[expected[i] - 1]);
    }
    // In the short last rowset the array slots past the 50 fetched rows are marked SQL_ROW_NOROW.
    EXPECT_EQ(SQL_ROW_NOROW, statuses[50]);
    // The rowset has several rows: SQLGetData cannot tell which.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(1, SQL_C_SLONG, ids, 0, nullptr));
    EXPECT_EQ("HY109", State());
    // A fetch past the end sets the fetched count to 0, not leaving the 50 from before.
    EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
    EXPECT_EQ(0u, fetched);
    // The cursor is forward-only, so fetching backwards is refused with HY106.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLFetchScroll(SQL_FETCH_PRIOR, 0));
    EXPECT_EQ("HY106", State());
}

TEST_F(StatementTest, MaxRowsShortensTheLastRowset)
{
    m_settings.m_rows = 100;
    SQLINTEGER ids[4];
    SQLULEN fetched = 0;
    // SQL_ATTR_MAX_ROWS caps the result at 10 rows, so rowsets of 4 come out as 4, 4 and 2, and
    // the fourth fetch finds no data.
    SetAttr(SQL_ATTR_MAX_ROWS, 10);
    SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, 4);
    ASSERT_TRUE(SQL_SUCCEEDED(m_statement->SQLSetStmtAttrW(SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(1, SQL_C_SLONG, ids, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id"));
    for (SQLULEN rows : {4u, 4u, 2u})
    {
        ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
        EXPECT_EQ(rows, fetched);
    }
    EXPECT_EQ(SQL_NO_DATA, m_statement->SQLFetch());
}

TEST_F(StatementTest, RowWiseBindingWithOffsetAndTruncatedCells)
{
    // Each row of the binding is one Row; the column and length addresses of rows[0] are the base,
    // and SQL_ATTR_ROW_BIND_TYPE gives the stride.
    struct Row
    {
        SQLINTEGER m_id;
        SQLLEN m_idIndicator;
        char m_text[5];
        SQLLEN m_textLength;
    };
    // Row 2's text is longer than the 5-byte buffer can hold; every other row fits.
    m_settings.m_text = [](uint64_t r) -> std::optional<std::string> {
        return (2 == r) ? std::optional<std::string>("longer") : std::optional<std::string>("abc");
    };
    // One more Row than the array size, because the bind offset moves every bound address down by
    // one whole Row.
    Row rows[4] = {};
    // With the offset of one Row, the three fetched rows land in rows[1] to rows[3] and rows[0] is
    // never written, which is why rows[0].m_id stays 0.
    SQLLEN offset = sizeof(Row);
    SQLUSMALLINT statuses[3] = {};
    SetAttr(SQL_ATTR_ROW_BIND_TYPE, sizeof(Row));
    SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, 3);
    ASSERT_TRUE(SQL_SUCCEEDED(m_statement->SQLSetStmtAttrW(SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(m_statement->SQLSetStmtAttrW(SQL_ATTR_ROW_STATUS_PTR, statuses, 0)));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(1, SQL_C_SLONG, &rows[0].m_id, 0, &rows[0].m_idIndicator));
    ASSERT_EQ(SQL_SUCCESS,
              m_statement->SQLBindCol(2, SQL_C_CHAR, rows[0].m_text, sizeof(rows[0].m_text), &rows[0].m_textLength));
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
    // One truncated cell makes the whole fetch SQL_SUCCESS_WITH_INFO with 01004, while the other
    // rows' statuses stay SQL_ROW_SUCCESS.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_statement->SQLFetch());
    EXPECT_EQ("01004", State());
    EXPECT_EQ(0, rows[0].m_id);
    EXPECT_EQ(1, rows[1].m_id);
    EXPECT_EQ(3, rows[3].m_id);
    EXPECT_STREQ("abc", rows[1].m_text);
    // Five bytes hold four characters and the terminator; the length still reports all 6
    // characters of "longer".
    EXPECT_STREQ("long", rows[2].m_text);
    EXPECT_EQ(6, rows[2].m_textLength);
    EXPECT_EQ(SQL_ROW_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, statuses[1]);
    EXPECT_EQ(SQL_ROW_SUCCESS, statuses[2]);
}

TEST_F(StatementTest, GetDataInPiecesAndItsErrors)
{
    // Row 1 carries 10000 characters and rows 2 and later are NULL.
    m_settings.m_text = [](uint64_t r) -> std::optional<std::string> {
        if (r >= 2)
        {
            return std::nullopt;
        }
        return std::string(10000, 'x');
    };
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
    std::string joined;
    char piece[256];
    SQLLEN length = 0;
    int cut = 0;
    SQLRETURN rc = SQL_SUCCESS;
    // Each call continues where the last piece ended, until SQL_NO_DATA says the cell is used up.
    while (SQL_NO_DATA != (rc = m_statement->SQLGetData(2, SQL_C_CHAR, piece, sizeof(piece), &length)))
    {
        ASSERT_TRUE(SQL_SUCCEEDED(rc));
        if (SQL_SUCCESS_WITH_INFO == rc)
        {
            ++cut;
            EXPECT_EQ("01004", State());
        }
        joined += piece;
    }
    EXPECT_EQ(std::string(10000, 'x'), joined);
    // A 256-byte buffer takes 255 characters and a terminator: 39 full pieces give 9945 characters
    // and warn 01004, and the 40th piece of 55 returns SQL_SUCCESS.
    EXPECT_EQ(39, cut);
    SQLINTEGER id = 0;
    // The result has two columns, so column 3 is refused with 07009.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(3, SQL_C_SLONG, &id, 0, nullptr));
    EXPECT_EQ("07009", State());
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
    // Row 2 is NULL and no indicator pointer was given, so the NULL cannot be reported and the
    // call fails with 22002.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLGetData(2, SQL_C_CHAR, piece, sizeof(piece), nullptr));
    EXPECT_EQ("22002", State());
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
    SQLLEN indicator = 0;
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(2, SQL_C_CHAR, piece, sizeof(piece), &indicator));
    // With an indicator the NULL cell succeeds and the indicator is set to SQL_NULL_DATA.
    EXPECT_EQ(SQL_NULL_DATA, indicator);
}

TEST_F(StatementTest, GetDataAfterReturningToSingleRows)
{
    m_settings.m_rows = 10;
    SQLINTEGER ids[4];
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(1, SQL_C_SLONG, ids, 0, nullptr));
    // The array size is set after binding, and a first fetch with an array of 4 reads rows 1 to 4.
    SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, 4);
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
    // A smaller array size set with the cursor open applies from the next fetch, which continues
    // at row 5 rather than starting over.
    SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, 1);
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
    EXPECT_EQ(5, ids[0]);
    char text[16] = {};
    // With one row in the rowset SQLGetData works again (a larger rowset gives HY109).
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(2, SQL_C_CHAR, text, sizeof(text), nullptr)) << State();
    EXPECT_STREQ("row5", text);
}

TEST_F(StatementTest, AttributesAndCursorNames)
{
    // What the cursor cannot be is substituted with 01S02, never refused.
    const std::tuple<SQLINTEGER, SQLULEN, SQLULEN> substituted[] = {
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_CURSOR_FORWARD_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES, SQL_CONCUR_READ_ONLY},
    };
    // Each asked value the cursor cannot honour is replaced by the kept one, and SQLGetStmtAttr
    // then reports the kept value.
    for (const auto& [attribute, asked, kept] : substituted)
    {
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
                  m_statement->SQLSetStmtAttrW(attribute, reinterpret_cast<SQLPOINTER>(asked), 0));
        EXPECT_EQ("01S02", State()) << attribute;
        SQLULEN value = 99;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetStmtAttrW(attribute, &value, 0, nullptr));
        EXPECT_EQ(kept, value) << attribute;
    }
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLSetStmtAttrW(SQL_ATTR_CURSOR_SENSITIVITY,
                                                        reinterpret_cast<SQLPOINTER>(SQL_UNSPECIFIED), 0));
    // Attribute 8 is refused with HY092.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLSetStmtAttrW(8, nullptr, 0));
    EXPECT_EQ("HY092", State());
    SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, 10);
    // The row array size is held in the ARD header, so setting the statement attribute is seen
    // there.
    EXPECT_EQ(10u, m_statement->GetArd()->GetHeader().m_arraySize);
    // An array size of zero is refused with HY024 and leaves the earlier size of 10 in place.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLSetStmtAttrW(SQL_ATTR_ROW_ARRAY_SIZE, nullptr, 0));
    EXPECT_EQ("HY024", State());
    EXPECT_EQ(10u, m_statement->GetArd()->GetHeader().m_arraySize);

    // Names that begin with SQL_CUR or SQLCUR are refused with 34000.
    for (const char* refused : {"SQL_CUR1", "SQLCURX"})
    {
        std::u16string name = Wide(refused);
        EXPECT_EQ(SQL_ERROR, m_statement->SQLSetCursorNameW(reinterpret_cast<SQLWCHAR*>(name.data()), SQL_NTS));
        EXPECT_EQ("34000", State());
    }
    // This name contains SQL_CUR but not at its start, so it is accepted: only the beginning of
    // the name is checked.
    std::u16string accepted = u"MYSQL_CUR";
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLSetCursorNameW(reinterpret_cast<SQLWCHAR*>(accepted.data()), SQL_NTS));
    SQLWCHAR buffer[32] = {};
    SQLSMALLINT length = 0;
    // The name comes back as it was set; the buffer length here is in characters.
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetCursorNameW(buffer, 32, &length));
    EXPECT_EQ(accepted, std::u16string(reinterpret_cast<char16_t*>(buffer)));
}

TEST_F(StatementTest, CancelFromAnotherThreadEndsTheExecution)
{
    // An idle cancel is harmless.
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
    // The statement is in S4 with no cursor before the canceled execution starts.
    ASSERT_EQ(SQL_SUCCESS, Exec("INSERT"));

    // The fake execution then blocks until it is canceled.
    m_settings.m_waitForCancel = true;
    // Bounds the test in time if the cancel never ends the execution.
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "the canceled execution");
    std::thread canceller([this] {
        // The running call holds the statement lock; SQLCancel must not wait for it.
        while (!m_statement->IsExecuting())
        {
            // Polling until IsExecuting turns true makes sure SQLCancel meets a running execution
            // and not an idle statement.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
    });
    // The canceled execution fails with HY008 and leaves the statement in S1: nothing of the
    // earlier INSERT or of this statement remains.
    EXPECT_EQ(SQL_ERROR, Exec("SELECT slowly"));
    canceller.join();
    EXPECT_EQ("HY008", State());
    EXPECT_EQ(StatementStateId::S1, m_statement->GetState());
}

// unixODBC and iODBC take a successful SQLCancel of a statement that runs nothing for a close of
// its cursor, whatever the application's ODBC version, and let the next execution through.
TEST_F(StatementTest, CancelOfAnIdleCursorEndsItsQueryAndTheNextExecutionClosesIt)
{
    const struct
    {
        // Each application ODBC version maps to its own cancel answer and its own SQLSTATE for a
        // canceled query.
        int32_t m_version;
        SQLRETURN m_cancel;
        const char* m_state;
        const char* m_canceled;
    } versions[] = {{SQL_OV_ODBC3_80, SQL_SUCCESS, "", "HY008"},
                    {SQL_OV_ODBC2, SQL_SUCCESS_WITH_INFO, "01S05", "S1008"}};
    // What the application does after the cancel, which an open cursor would refuse with 24000.
    const std::function<SQLRETURN()> nextCalls[] = {
        [this] { return Exec("SELECT again"); },
        [this] {
            EXPECT_EQ(SQL_SUCCESS, Prepare("SELECT prepared"));
            return m_statement->SQLExecute();
        },
        [this] {
            return m_statement->SQLSetStmtAttrW(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC),
                                                SQL_IS_UINTEGER);
        },
    };
    for (const auto& version : versions)
    {
        m_parent.m_odbcVersion = version.m_version;
        // Rebuilt after the version is set, so each version starts from S1 with no open cursor.
        m_statement = std::make_unique<Statement>(&m_parent, std::make_unique<CorvoTest::FakeDSIStatement>(m_settings));
        for (std::size_t call = 0; call < std::size(nextCalls); ++call)
        {
            SCOPED_TRACE(testing::Message() << "ODBC " << version.m_version << ", next call " << call);
            ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
            // Counters read before the cancel so that only its own effect on them is checked.
            const int cancels = m_settings.m_cancels;
            const int closes = m_settings.m_closes;
            EXPECT_EQ(version.m_cancel, m_statement->SQLCancel());
            EXPECT_EQ(version.m_state, State());
            // The query ends at once, not when (if ever) the application closes the cursor, and as
            // a close ends it: nothing ran, so nothing is cancelled (a cancel aborts a transaction).
            EXPECT_EQ(closes + 1, m_settings.m_closes);
            EXPECT_EQ(cancels, m_settings.m_cancels);
            // A fetch that still reaches the driver finds the query ended.
            EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
            EXPECT_EQ(version.m_canceled, State());
            EXPECT_TRUE(SQL_SUCCEEDED(nextCalls[call]())) << State();
            // The first two next calls open a new cursor, so the parent counts one; setting the
            // cursor type opens none.
            EXPECT_EQ((call < 2) ? 1 : 0, m_parent.m_openCursors);
            // Closes the cursor left by the next call, so that the next round's SQLExecDirect is
            // not refused with 24000.
            m_statement->SQLFreeStmt(SQL_CLOSE);
        }
        // A cursor whose query was cancelled still closes as usual.
        ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
        // Canceled before any fetch, the cursor is still closed by SQLCloseCursor, and the count
        // returns to 0.
        EXPECT_EQ(version.m_cancel, m_statement->SQLCancel());
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        EXPECT_EQ(0, m_parent.m_openCursors);
    }
}

// A cancel, from another thread say, leaves the records of the statement's last call to be read,
// and its own answer says nothing of them.
TEST_F(StatementTest, CancelKeepsTheRecordsOfTheLastCall)
{
    // A refused fetch.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLFetch());
    // Cancel adds no record of its own and clears none, so HY010 from the fetch is still the first
    // record.
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
    EXPECT_EQ("HY010", State());

    // A truncated value on an open cursor.
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
    // Two bytes hold one character and its terminator, so the text value is cut and warns 01004.
    char text[2] = {};
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, m_statement->SQLGetData(2, SQL_C_CHAR, text, sizeof(text), &length));
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLCancel());
    EXPECT_EQ("01004", State());
}

TEST_F(StatementTest, ColumnAttributes)
{
    // A prepared INSERT leaves the statement in S2, without a result set.
    ASSERT_EQ(SQL_SUCCESS, Prepare("INSERT"));
    SQLLEN number = -1;
    SQLSMALLINT length = 0;
    // Without a result set only the count is known.
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, &length, &number));
    // Without a result set the column count is 0; the string length output is written too (8
    // here), though the field is numeric.
    EXPECT_EQ(0, number);
    EXPECT_EQ(8, length);
    // Any field other than the count needs a result set and is refused with 07005.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_TYPE, nullptr, 0, nullptr, &number));
    EXPECT_EQ("07005", State());

    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
    const struct
    {
        SQLUSMALLINT m_column;
        SQLUSMALLINT m_field;
        SQLLEN m_expected;
    } numbers[] = {
        {1, SQL_DESC_COUNT, 2},
        {1, SQL_DESC_CONCISE_TYPE, SQL_INTEGER},
        {2, SQL_DESC_TYPE, SQL_VARCHAR},
        {2, SQL_DESC_LENGTH, 20000},
        // UTF-8 text takes up to four bytes a character.
        {2, SQL_DESC_OCTET_LENGTH, 80000},
        {2, SQL_DESC_NULLABLE, SQL_NULLABLE},
        {1, SQL_DESC_UNNAMED, SQL_NAMED},
    };
    // Numeric fields are returned through the last argument; the character buffer is null and
    // ignored.
    for (const auto& c : numbers)
    {
        number = -1;
        EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(c.m_column, c.m_field, nullptr, 0, nullptr, &number))
            << c.m_field;
        EXPECT_EQ(c.m_expected, number) << c.m_field;
    }
    SQLWCHAR name[8] = {};
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLColAttributeW(2, SQL_DESC_NAME, name, sizeof(name), &length, nullptr));
    EXPECT_EQ(u"text", std::u16string(reinterpret_cast<char16_t*>(name)));
    // The name's length comes in bytes: 4 UTF-16 units times 2 gives 8.
    EXPECT_EQ(static_cast<SQLSMALLINT>(4 * sizeof(SQLWCHAR)), length);
    // A name cut to the buffer warns.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_statement->SQLColAttributeW(2, SQL_DESC_NAME, name, 6, &length, nullptr));
    EXPECT_EQ("01004", State());
    // SQL_DESC_ALLOC_TYPE is not a field SQLColAttribute answers, so it is refused with HY091.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(1, SQL_DESC_ALLOC_TYPE, nullptr, 0, nullptr, &number));
    EXPECT_EQ("HY091", State());
    // Column 3 is past the two result columns, so the answer is 07009.
    EXPECT_EQ(SQL_ERROR, m_statement->SQLColAttributeW(3, SQL_DESC_TYPE, nullptr, 0, nullptr, &number));
    EXPECT_EQ("07009", State());
}

TEST_F(StatementTest, MaxLengthCutsTextSilently)
{
    // Each value (UTF-8 from the engine) is read once into a bound buffer and once by SQLGetData;
    // narrow results are ASCII and compared code unit by code unit.
    const struct
    {
        SQLULEN m_maxLength;
        SQLSMALLINT m_cType;
        const char* m_source;
        SQLLEN m_bufferLength;
        SQLRETURN m_rc;
        std::u16string m_expected;
        SQLLEN m_length;
    } cases[] = {
        {0, SQL_C_WCHAR, "abcdef", 64, SQL_SUCCESS, u"abcdef", 12},
        {8, SQL_C_WCHAR, "abcdef", 64, SQL_SUCCESS, u"abcd", 8},
        // An odd limit ends on a whole code unit, and a surrogate pair is never split.
        {5, SQL_C_WCHAR, "abcdef", 64, SQL_SUCCESS, u"ab", 4},
        {4, SQL_C_WCHAR, "a\xF0\x9F\x98\x80z", 64, SQL_SUCCESS, u"a", 2},
        {6, SQL_C_WCHAR, "a\xF0\x9F\x98\x80z", 64, SQL_SUCCESS, u"a\U0001F600", 6},
        {8, SQL_C_WCHAR, "ab", 64, SQL_SUCCESS, u"ab", 4},
        // A buffer smaller than the cut value still truncates, reporting the cut length.
        {8, SQL_C_WCHAR, "abcdef", 6, SQL_SUCCESS_WITH_INFO, u"ab", 8},
        {3, SQL_C_BINARY, "abcdef", 64, SQL_SUCCESS, u"abc", 3},
        {3, SQL_C_CHAR, "abcdef", 64, SQL_SUCCESS, u"abc", 3},
        {2, SQL_C_CHAR, "a\xC3\xA9z", 64, SQL_SUCCESS, u"a", 1},
    };
    // SQL_ATTR_MAX_LENGTH counts bytes of the C value. Example: a limit of 8 on wide "abcdef"
    // keeps four 2-byte units, "abcd", with length 8; a limit of 5 rounds down to 4 bytes, "ab".
    // For the four escaped bytes, which the expected value shows as one character becoming a
    // surrogate pair, a limit of 4 cannot fit 2 + 4 bytes, so only "a" is left, while 6 keeps the
    // pair whole.
    for (const auto& c : cases)
    {
        const std::string source = c.m_source;
        // Every row of the result carries the case's text.
        m_settings.m_text = [source](uint64_t) -> std::optional<std::string> { return source; };
        for (const bool bound : {true, false})
        {
            const std::string label = std::to_string(c.m_maxLength) + " " + source + (bound ? " bound" : " SQLGetData");
            // Clears the binding of the previous pass, so the SQLGetData pass reads column 2 with
            // nothing bound.
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFreeStmt(SQL_UNBIND));
            // Set before the execution, so it applies to every fetch of the cursor.
            SetAttr(SQL_ATTR_MAX_LENGTH, c.m_maxLength);
            std::vector<uint8_t> buffer(64, 0);
            // A sentinel that shows whether the length was written.
            SQLLEN length = -99;
            if (bound)
            {
                ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(2, c.m_cType, buffer.data(), c.m_bufferLength, &length));
            }
            ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text")) << label;
            // When bound, the fetch itself fills the buffer, so its return code carries any
            // truncation warning.
            SQLRETURN rc = m_statement->SQLFetch();
            if (!bound)
            {
                ASSERT_EQ(SQL_SUCCESS, rc) << label;
                rc = m_statement->SQLGetData(2, c.m_cType, buffer.data(), c.m_bufferLength, &length);
            }
            EXPECT_EQ(c.m_rc, rc) << label;
            // With the 6-byte buffer the reported length is 8, the length of the value after the
            // limit cut, not the 12 bytes of the source.
            EXPECT_EQ(c.m_length, length) << label;
            std::u16string got;
            if (SQL_C_WCHAR == c.m_cType)
            {
                // The buffer starts zeroed and holds 64 bytes, so a terminator always follows the
                // wide text read.
                got = std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
            }
            else
            {
                // Narrow bytes are copied up to the first zero, one code unit per byte, to compare
                // with the same u16string.
                got.assign(buffer.begin(), std::find(buffer.begin(), buffer.end(), uint8_t{0}));
            }
            EXPECT_EQ(c.m_expected, got) << label;
            // Closes the cursor so that the next Exec is not refused with 24000.
            ASSERT_EQ(SQL_SUCCESS, m_statement->SQLCloseCursor());
        }
    }
}

TEST_F(StatementTest, RetrieveDataOffPositionsWithoutFillingBuffers)
{
    SQLINTEGER id = -1;
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindCol(1, SQL_C_SLONG, &id, 0, nullptr));
    // With SQL_RD_OFF a fetch moves the cursor but fills no bound buffer, so id keeps its -1.
    SetAttr(SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF);
    ASSERT_EQ(SQL_SUCCESS, Exec("SELECT id, text"));
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
    EXPECT_EQ(-1, id);
    SQLULEN row = 0;
    // The cursor stands on row 1 even though nothing was written.
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr));
    EXPECT_EQ(1u, row);
    // SQLGetData still reads the row the cursor stands on.
    char text[16] = {};
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(2, SQL_C_CHAR, text, sizeof(text), nullptr)) << State();
    EXPECT_STREQ("row1", text);
    // Both attributes apply from the next fetch on, with the cursor open.
    SetAttr(SQL_ATTR_RETRIEVE_DATA, SQL_RD_ON);
    // Both changes are made with the cursor open and take effect at the next fetch: id is filled
    // with 2, and the read of the text is cut to 2 bytes.
    SetAttr(SQL_ATTR_MAX_LENGTH, 2);
    ASSERT_EQ(SQL_SUCCESS, m_statement->SQLFetch());
    EXPECT_EQ(2, id);
    EXPECT_EQ(SQL_SUCCESS, m_statement->SQLGetData(2, SQL_C_CHAR, text, sizeof(text), nullptr)) << State();
    EXPECT_STREQ("ro", text);
}

TEST_F(StatementTest, BindParameterRefusesUnconvertiblePairsAtBind)
{
    struct Case
    {
        SQLSMALLINT m_cType;
        SQLSMALLINT m_sqlType;
        SQLLEN m_indicator;
        bool m_withBuffer;
        const char* m_state;
    };
    // The C and SQL type pair is checked when binding, not at execution; SQL_C_DEFAULT pairs with
    // each of the listed SQL types.
    const Case cases[] = {
        {SQL_C_SLONG, SQL_INTEGER, 0, true, ""},
        {SQL_C_CHAR, SQL_TYPE_DATE, SQL_NTS, true, ""},
        {SQL_C_DOUBLE, SQL_VARCHAR, 0, true, ""},
        {SQL_C_DEFAULT, SQL_INTEGER, 0, true, ""},
        {SQL_C_DEFAULT, SQL_TYPE_DATE, 0, true, ""},
        {SQL_C_DEFAULT, SQL_INTERVAL_DAY_TO_SECOND, 0, true, ""},
        {SQL_C_TYPE_DATE, SQL_INTEGER, 0, true, "07006"},
        {SQL_C_SLONG, SQL_TYPE_DATE, 0, true, "07006"},
        {SQL_C_GUID, SQL_DOUBLE, 0, true, "07006"},
        // A NULL or data-at-execution value is refused by its type as well.
        {SQL_C_TYPE_DATE, SQL_INTEGER, SQL_NULL_DATA, false, "07006"},
        {SQL_C_SLONG, SQL_TYPE_DATE, SQL_DATA_AT_EXEC, true, "07006"},
        // An unknown C type is reported as such before any pair is looked at.
        {12345, SQL_INTEGER, 0, true, "HY003"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_cType << " -> " << c.m_sqlType);
        // The buffer is zeroed and large enough for a 20-character parameter, so only the type
        // pair decides the outcome.
        char buffer[64] = {};
        SQLLEN indicator = c.m_indicator;
        const SQLRETURN rc =
            m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, c.m_cType, c.m_sqlType, 20, 0,
                                          c.m_withBuffer ? buffer : nullptr, sizeof(buffer), &indicator);
        // An empty expected SQLSTATE stands for success with no record.
        EXPECT_EQ(std::string(c.m_state).empty() ? SQL_SUCCESS : SQL_ERROR, rc);
        EXPECT_EQ(c.m_state, State());
        // Clears the parameter bindings between cases so that no binding is carried into the next
        // case.
        m_statement->SQLFreeStmt(SQL_RESET_PARAMS);
    }
}

TEST_F(StatementTest, RefusedBindLeavesTheEarlierBinding)
{
    SQLINTEGER value = 7;
    ASSERT_EQ(SQL_SUCCESS,
              m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, nullptr));
    SQL_DATE_STRUCT date = {2024, 2, 29};
    // A refused rebinding of parameter 1 changes nothing about its earlier binding.
    EXPECT_EQ(SQL_ERROR,
              m_statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_INTEGER, 0, 0, &date, 0, nullptr));
    EXPECT_EQ("07006", State());
    AppDescriptor* apd = m_statement->GetApd();
    EXPECT_EQ(1, apd->GetHeader().m_count);
    EXPECT_EQ(SQL_C_SLONG, apd->GetRecord(1).GetConciseType());
    // The APD record keeps both the earlier C type and the address of value.
    EXPECT_EQ(&value, apd->GetRecord(1).GetDataPtr());
    // A refused new parameter adds no record.
    EXPECT_EQ(SQL_ERROR,
              m_statement->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_INTEGER, 0, 0, &date, 0, nullptr));
    // The refused parameter 2 is added to neither the APD nor the IPD, so both counts stay 1.
    EXPECT_EQ(1, apd->GetHeader().m_count);
    EXPECT_EQ(1, m_statement->GetIpd()->GetHeader().m_count);
}
