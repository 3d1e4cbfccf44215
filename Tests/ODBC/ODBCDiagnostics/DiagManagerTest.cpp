/*
 * Tests DiagManager, which holds a handle's diagnostic records, along with the ODBC 3 to ODBC 2
 * state mapping, state origins and DataWarningOrError results. The fixture builds a manager over a
 * fake message source and reads records back through SQLGetDiagRecW and SQLGetDiagFieldW, as an
 * application would. The tests cover record numbering and its limits, ordering by row and rank,
 * version rules, truncation and the header kept across Clear. They also cover CallScope, which
 * gives a running call its own records and hands them to the handle when the call ends, including
 * from two threads at once.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Common/Watchdog.h"

#include "ODBCDiagnostics/DataWarningOrError.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "ODBCDiagnostics/ODBCStateMapping.h"
#include "Support/FakeMessageSource.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
// Narrows each wide code unit by truncation, which is enough for the ASCII text these tests
// compare.
std::string FromWide(const SQLWCHAR* in_text)
{
    std::string out;
    for (; *in_text; ++in_text)
        out += static_cast<char>(*in_text);
    return out;
}

// Takes exactly the five SQLSTATE characters, without relying on a terminator.
std::string StateOf(const SQLState& in_state)
{
    return std::string(in_state.GetChars(), 5);
}

class DiagManagerTest : public testing::Test
{
protected:
    // The fake source builds message text that includes the message key, as the record-count test
    // shows with "StrRightTruncWarn".
    DiagManagerTest() : m_diag(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource())) {}

    struct Record
    {
        std::string m_state;
        std::string m_message;
        SQLRETURN m_rc;
    };

    // in_bufferLength counts characters: with 5, four characters and the terminator fit, which is
    // what the truncation test compares.
    Record Get(SQLSMALLINT in_number, SQLSMALLINT in_bufferLength = 256)
    {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[256] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        Record record;
        record.m_rc = m_diag.SQLGetDiagRecW(in_number, state, &native, message, in_bufferLength, &length);
        record.m_state = FromWide(state);
        record.m_message = FromWide(message);
        return record;
    }

    // Passes the buffer's size in bytes; the call must succeed.
    std::string StringField(SQLSMALLINT in_number, SQLSMALLINT in_identifier)
    {
        SQLWCHAR buffer[64] = {};
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, m_diag.SQLGetDiagFieldW(in_number, in_identifier, buffer, sizeof(buffer), &length));
        return FromWide(buffer);
    }

    DiagManager m_diag;
};
} // namespace

TEST(ODBCStateMappingTest, MapsThreeToTwo)
{
    const struct
    {
        const char* m_odbc3;
        const char* m_odbc2;
    } cases[] = {{"HY000", "S1000"}, {"42S02", "S0002"}, {"07009", "S1002"}, {"HY093", "S1093"},
                 {"01004", "01004"}, {"42S23", "42S23"}, {"HY002", "HY002"}, {"HY092", "S1092"},
                 {"22018", "22005"}, {"01S07", "01000"}, {"HYC00", "S1C00"}, {"42000", "37000"}};
    // Each case narrows an ODBC 3 state; some states map to themselves, such as 01004 and HY002.
    for (const auto& c : cases)
        EXPECT_EQ(c.m_odbc2, StateOf(MapToODBC2SQLState(SQLState(std::string(c.m_odbc3))))) << c.m_odbc3;
}

TEST(ODBCStateMappingTest, Origins)
{
    EXPECT_STREQ("ODBC 3.0", GetClassOrigin(SQLState(std::string("IM008"))));
    EXPECT_STREQ("ISO 9075", GetClassOrigin(SQLState(std::string("HY000"))));
    EXPECT_STREQ("ISO 9075", GetClassOrigin(SQLState(std::string("S1000"))));
    EXPECT_STREQ("ISO 9075", GetClassOrigin(SQLState(std::string("I0000"))));
    EXPECT_STREQ("ODBC 3.0", GetSubclassOrigin(static_cast<DiagState>(9)));   // 01S02
    EXPECT_STREQ("ISO 9075", GetSubclassOrigin(static_cast<DiagState>(4)));   // 01004
    EXPECT_STREQ("ISO 9075", GetSubclassOrigin(static_cast<DiagState>(106))); // IM009
    EXPECT_FALSE(IsODBCDefinedSubclass(static_cast<DiagState>(107)));
}

TEST(ODBCStateMappingTest, ConversionResults)
{
    DataWarningOrError truncation(TDW_CONV_STRING_TRUNCATION, "StrRightTruncWarn", 1, 2);
    EXPECT_FALSE(truncation.IsError());
    EXPECT_EQ("01004", StateOf(SQLState(truncation.GetDiagState())));
    DataWarningOrError memory(TDW_CONV_OUT_OF_MEMORY, "MemAllocErr", 1, 2);
    EXPECT_TRUE(memory.IsError());
    EXPECT_EQ("HY001", StateOf(SQLState(memory.GetDiagState())));
    // Constructing a DataWarningOrError from TDW_CONV_SUCCESS aborts the process with that message
    // instead of making a record.
    EXPECT_DEATH(DataWarningOrError(TDW_CONV_SUCCESS, "GenErr", 1, 2), "TDW_CONV_SUCCESS was passed in");
}

TEST_F(DiagManagerTest, RecordNumbersOutOfRange)
{
    m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr", -1, -1);
    // Record 0 and negative numbers are errors for SQLGetDiagRec, while numbers past the last
    // record give SQL_NO_DATA.
    EXPECT_EQ(SQL_ERROR, Get(0).m_rc);
    EXPECT_EQ(SQL_ERROR, Get(-1).m_rc);
    EXPECT_EQ(SQL_SUCCESS, Get(1).m_rc);
    EXPECT_EQ(SQL_NO_DATA, Get(2).m_rc);
    EXPECT_EQ(SQL_NO_DATA, Get(3).m_rc);

    SQLINTEGER code = 0;
    // Record fields follow the same split: record 0 is refused, and record 2 of a single record is
    // SQL_NO_DATA.
    EXPECT_EQ(SQL_ERROR, m_diag.SQLGetDiagFieldW(0, SQL_DIAG_NATIVE, &code, 0, nullptr));
    EXPECT_EQ(SQL_NO_DATA, m_diag.SQLGetDiagFieldW(2, SQL_DIAG_NATIVE, &code, 0, nullptr));
    // SQL_DIAG_RETURNCODE is the driver manager's own field.
    EXPECT_EQ(SQL_ERROR, m_diag.SQLGetDiagFieldW(1, SQL_DIAG_RETURNCODE, &code, 0, nullptr));
}

TEST_F(DiagManagerTest, NumberOfAnEmptyManagerIsZeroForAnyRecordNumber)
{
    // On an empty manager, SQL_DIAG_NUMBER reads 0 whatever record number is passed, 0 included.
    for (SQLSMALLINT number : {0, 1, 5})
    {
        SQLINTEGER count = -1;
        EXPECT_EQ(SQL_SUCCESS, m_diag.SQLGetDiagFieldW(number, SQL_DIAG_NUMBER, &count, 0, nullptr));
        EXPECT_EQ(0, count);
    }
}

TEST_F(DiagManagerTest, ODBC2ApplicationsGetTwoStatesAndOriginsFollowTheStoredState)
{
    m_diag.PostError(static_cast<DiagState>(85), ODBC_ERROR, "InvalidAttrIdent", -1, -1);
    EXPECT_EQ("HY092", Get(1).m_state);
    EXPECT_EQ("ISO 9075", StringField(1, SQL_DIAG_CLASS_ORIGIN));
    EXPECT_EQ("ISO 9075", StringField(1, SQL_DIAG_SUBCLASS_ORIGIN));

    m_diag.Clear();
    // Setting SQL_OV_ODBC2 changes how states are reported, not what is stored. The records read
    // as S1092 and S1000, yet HasSQLState still finds HY092, and the class origin follows the
    // stored HY000.
    m_diag.SetODBCVersion(SQL_OV_ODBC2);
    m_diag.PostError(static_cast<DiagState>(85), ODBC_ERROR, "InvalidAttrIdent", -1, -1);
    m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr", -1, -1);
    EXPECT_EQ("S1092", Get(1).m_state);
    EXPECT_EQ("S1000", Get(2).m_state);
    EXPECT_EQ("ISO 9075", StringField(2, SQL_DIAG_CLASS_ORIGIN));
    EXPECT_TRUE(m_diag.HasSQLState(SQLState(std::string("HY092"))));

    m_diag.Clear();
    // A record whose stored state is ODBC-defined reports ODBC 3.0 for both origins.
    m_diag.PostError(static_cast<DiagState>(105), ODBC_ERROR, "UnableToOpenPromptDialog", -1, -1);
    EXPECT_EQ("ODBC 3.0", StringField(1, SQL_DIAG_CLASS_ORIGIN));
    EXPECT_EQ("ODBC 3.0", StringField(1, SQL_DIAG_SUBCLASS_ORIGIN));
}

TEST_F(DiagManagerTest, ShortMessageBufferTruncatesWithoutANewRecord)
{
    m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr", -1, -1);
    const Record full = Get(1);
    // A five-character buffer holds four characters and the terminator. The cut text matches the
    // first four characters of the full one, and reading it adds no truncation record.
    const Record cut = Get(1, 5);
    EXPECT_EQ(SQL_SUCCESS, full.m_rc);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, cut.m_rc);
    EXPECT_EQ(full.m_message.substr(0, 4), cut.m_message);
    EXPECT_EQ(1u, m_diag.GetRecordCount());

    SQLWCHAR buffer[8];
    // A negative buffer length, here -2, is refused for a string field.
    EXPECT_EQ(SQL_ERROR, m_diag.SQLGetDiagFieldW(1, SQL_DIAG_MESSAGE_TEXT, buffer, -2, nullptr));
}

TEST_F(DiagManagerTest, RecordsAreOrderedByRowThenRank)
{
    m_diag.PostWarning(static_cast<DiagState>(4), ODBC_ERROR, "Other", 1, -1);        // 01004
    m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr", 1, -1);                // HY000
    m_diag.PostError(SQLState(std::string("02000")), ODBC_ERROR, "NoData", 1, -1);    // 02000
    m_diag.PostError(static_cast<DiagState>(52), ODBC_ERROR, "Serialization", 1, -1); // 40001
    m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "RowThree", 3, -1);
    m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "NoRow", -1, -1);
    // Records with no row (-1) come first, then rows in ascending order. Within row 1 the order is
    // 40001, HY000, 02000 and then the warning 01004, whatever order they were posted in.
    const char* expected[] = {"HY000", "40001", "HY000", "02000", "01004", "HY000"};
    const corvo_int64 rows[] = {-1, 1, 1, 1, 1, 3};
    for (SQLSMALLINT i = 0; i < 6; ++i)
    {
        EXPECT_EQ(expected[i], Get(i + 1).m_state) << i;
        SQLLEN row = 0;
        EXPECT_EQ(SQL_SUCCESS, m_diag.SQLGetDiagFieldW(i + 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr));
        EXPECT_EQ(rows[i], row);
    }
}

TEST_F(DiagManagerTest, ClearKeepsTheHeaderAndRecountsRecords)
{
    // This header survives Clear, which empties only the records; its last argument is what
    // SQL_DIAG_ROW_COUNT then reports.
    m_diag.SetResultHeader(4, "SELECT", true, true, 7);
    m_diag.PostWarning(static_cast<DiagState>(9), ODBC_ERROR, "OptAttrValChangedWarn", -1, -1);
    EXPECT_TRUE(m_diag.HasWarning());
    m_diag.Clear();
    EXPECT_FALSE(m_diag.HasWarning());
    EXPECT_EQ(0u, m_diag.GetRecordCount());
    m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr", -1, -1);
    EXPECT_TRUE(m_diag.HasError());
    SQLINTEGER count = 0;
    SQLLEN rowCount = 0;
    EXPECT_EQ(SQL_SUCCESS, m_diag.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr));
    EXPECT_EQ(SQL_SUCCESS, m_diag.SQLGetDiagFieldW(0, SQL_DIAG_ROW_COUNT, &rowCount, 0, nullptr));
    EXPECT_EQ(1, count);
    EXPECT_EQ(7, rowCount);
    EXPECT_EQ("SELECT", StringField(0, SQL_DIAG_DYNAMIC_FUNCTION));

    // An all-ones 64-bit count reads back as -1 through SQL_DIAG_CURSOR_ROW_COUNT.
    m_diag.SetResultHeader(4, "SELECT", false, true, ~0ull);
    EXPECT_EQ(SQL_SUCCESS, m_diag.SQLGetDiagFieldW(0, SQL_DIAG_CURSOR_ROW_COUNT, &rowCount, 0, nullptr));
    EXPECT_EQ(-1, rowCount);
}

TEST_F(DiagManagerTest, ManyRecordsReportAtMost32766)
{
    // 40000 truncation warnings are posted, but SQL_DIAG_NUMBER stops at 32766, and that last
    // record is still readable.
    std::vector<TruncatedCell> cells(40000, TruncatedCell{1, 1});
    m_diag.PostTruncationWarnings(cells.data(), cells.size());
    SQLINTEGER count = 0;
    EXPECT_EQ(SQL_SUCCESS, m_diag.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr));
    EXPECT_EQ(32766, count);
    EXPECT_EQ("01004", Get(32766).m_state);
    EXPECT_EQ("en-US|1|StrRightTruncWarn", Get(1).m_message);
}

TEST_F(DiagManagerTest, VersionRules)
{
    // A manager with no version set counts as at least SQL_OV_ODBC3_80; once SQL_OV_ODBC3 is set,
    // it no longer does.
    EXPECT_TRUE(m_diag.IsODBCVersionAtLeast(SQL_OV_ODBC3_80));
    m_diag.SetODBCVersion(SQL_OV_ODBC3);
    EXPECT_TRUE(m_diag.IsODBCVersionAtLeast(SQL_OV_ODBC2));
    EXPECT_TRUE(m_diag.IsODBCVersionAtLeast(SQL_OV_ODBC3));
    EXPECT_FALSE(m_diag.IsODBCVersionAtLeast(SQL_OV_ODBC3_80));
    EXPECT_FALSE(m_diag.IsODBCVersionAtLeast(5));
    // An unknown version throws and leaves SQL_OV_ODBC3 in force.
    EXPECT_THROW(m_diag.SetODBCVersion(5), ErrorException);
    EXPECT_TRUE(m_diag.IsODBCVersion(SQL_OV_ODBC3));
}

TEST_F(DiagManagerTest, DataWarningsAndErrorsFollowTheirKind)
{
    m_diag.PostDataWarningOrError(DataWarningOrError(TDW_CONV_STRING_TRUNCATION, "StrRightTruncWarn", 2, 3));
    EXPECT_TRUE(m_diag.HasWarning());
    EXPECT_FALSE(m_diag.HasError());
    // The error, posted second, reads as record 1: errors come before the earlier warning.
    m_diag.PostDataWarningOrError(DataWarningOrError(true, static_cast<DiagState>(31), "NullIndPtrNotSupplied", 2, 3));
    EXPECT_TRUE(m_diag.HasError());
    EXPECT_EQ("22002", Get(1).m_state);
    EXPECT_EQ("01004", Get(2).m_state);
}

// A call's records stay its own while it runs and become the handle's, whole, when it ends.
TEST_F(DiagManagerTest, ACallCollectsItsOwnRecordsAndHandsThemOverAtItsEnd)
{
    m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr", -1, -1);
    {
        // Opening a call hides the record posted before it from HasError, and the call's own
        // warning is the only record the call counts.
        DiagManager::CallScope call(m_diag);
        EXPECT_FALSE(m_diag.HasError());
        m_diag.PostWarning(static_cast<DiagState>(9), ODBC_ERROR, "OptAttrValChangedWarn", -1, -1);
        EXPECT_TRUE(m_diag.HasWarning());
        EXPECT_EQ(1u, m_diag.GetRecordCount());
        {
            // An entry inside the entry: the outer call collects.
            DiagManager::CallScope inner(m_diag);
            m_diag.PostError(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, "InvalidAttrIdent", -1, -1);
        }
        // The inner scope's error stays with the outer call after the inner scope closes.
        EXPECT_TRUE(m_diag.HasError());
        // SQLGetDiagRec still reads the records of the call before.
        EXPECT_EQ("HY000", Get(1).m_state);
        EXPECT_EQ(SQL_NO_DATA, Get(2).m_rc);
    }
    // When the call ends, its two records replace the earlier one, with the error first.
    EXPECT_TRUE(m_diag.HasError());
    EXPECT_EQ(2u, m_diag.GetRecordCount());
    EXPECT_EQ("HY092", Get(1).m_state);
    EXPECT_EQ("01S02", Get(2).m_state);

    // A call that posts nothing leaves no record behind; Clear inside a call empties only its own.
    {
        DiagManager::CallScope call(m_diag);
        m_diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr", -1, -1);
        m_diag.Clear();
        EXPECT_FALSE(m_diag.HasError());
        EXPECT_EQ("HY092", Get(1).m_state);
    }
    EXPECT_FALSE(m_diag.HasError());
    EXPECT_EQ(SQL_NO_DATA, Get(1).m_rc);
}

// A pool task's call: what calls refused meanwhile posted stays beside the task's own records.
TEST_F(DiagManagerTest, ACallInsideKeepRecordsJoinsTheRecordsThere)
{
    m_diag.PostError(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr", -1, -1);
    {
        // With KeepRecordsScope open, the ending call adds its warning to the earlier error,
        // giving two records, though the call cannot see that error while it runs.
        DiagManager::KeepRecordsScope keep;
        DiagManager::CallScope call(m_diag);
        EXPECT_FALSE(m_diag.HasError());
        m_diag.PostWarning(static_cast<DiagState>(9), ODBC_ERROR, "OptAttrValChangedWarn", -1, -1);
    }
    EXPECT_TRUE(m_diag.HasError());
    EXPECT_TRUE(m_diag.HasWarning());
    EXPECT_EQ(2u, m_diag.GetRecordCount());
}

// Two calls on one handle at once: neither clears nor sees the other's records, each return code
// comes from its own, and the handle ends with the records of the call that ended last, intact.
TEST_F(DiagManagerTest, CallsOnTwoThreadsKeepTheirOwnOutcome)
{
    // The watchdog bounds the test to 30 seconds, in case one thread waits forever on the other.
    CorvoTest::Watchdog watchdog(std::chrono::seconds(30), "two calls on one handle");
    std::promise<void> failed;
    std::promise<void> otherEnded;
    // The first thread posts its error, signals, and then waits until the main thread's call has
    // ended before checking that it still sees only its own record.
    std::thread first([&] {
        DiagManager::CallScope call(m_diag);
        m_diag.PostError(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, "InvalidAttrIdent", -1, -1);
        failed.set_value();
        otherEnded.get_future().wait();
        EXPECT_TRUE(m_diag.HasError());
        EXPECT_FALSE(m_diag.HasWarning());
        EXPECT_EQ(1u, m_diag.GetRecordCount());
    });
    failed.get_future().wait();
    {
        DiagManager::CallScope call(m_diag);
        // This Clear and the warning act on the main thread's call alone; the first thread's error
        // is untouched.
        m_diag.Clear();
        m_diag.PostWarning(static_cast<DiagState>(9), ODBC_ERROR, "OptAttrValChangedWarn", -1, -1);
        EXPECT_FALSE(m_diag.HasError());
        EXPECT_TRUE(m_diag.HasWarning());
    }
    // The main call ended first, so the handle holds its warning until the first thread's call
    // ends and replaces it with the single HY092.
    EXPECT_EQ("01S02", Get(1).m_state);
    otherEnded.set_value();
    first.join();
    EXPECT_EQ("HY092", Get(1).m_state);
    EXPECT_EQ(SQL_NO_DATA, Get(2).m_rc);
}
