// Calls through the C functions on a connected statement of the test driver: what reaches the
// boundary becomes one diagnostic record, strings of the ANSI forms are converted and cut with a
// warning, and a statement that another call is using is refused with a record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <sql.h>
#include <sqlext.h>

#include "Common/Watchdog.h"
#include "ODBC/CInterface/ConnectedStatement.h"
#include "Driver/Driver.h"
#include "Statement/Statement.h"
#include "Task/ODBCTaskContainer.h"

namespace {
using BoundaryTest = CorvoTest::ConnectedStatement;
} // namespace

TEST_F(BoundaryTest, ExceptionsReachingTheBoundaryBecomeOneRecord)
{
    struct Case
    {
        const char* m_text;
        const char* m_state;
        const char* m_messagePart;
    } cases[] = {{"BAD_ALLOC", "HY001", ""}, {"RUNTIME_ERROR", "HY000", "runtime failure"}};
    for (const Case& c : cases)
    {
        SQLCHAR out[64];
        SQLINTEGER outLength = 0;
        EXPECT_EQ(SQL_ERROR, SQLNativeSql(m_dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(c.m_text)), SQL_NTS, out,
                                          sizeof(out), &outLength))
            << c.m_text;
        std::string state, message;
        ASSERT_TRUE(Record(SQL_HANDLE_DBC, m_dbc, 1, state, message)) << c.m_text;
        EXPECT_EQ(c.m_state, state) << c.m_text;
        EXPECT_NE(std::string::npos, message.find(c.m_messagePart)) << message;
        EXPECT_FALSE(Record(SQL_HANDLE_DBC, m_dbc, 2, state, message)) << c.m_text;
    }
}

TEST_F(BoundaryTest, AnsiOutputIsCutWithAWarningAndTheFullLength)
{
    // Seven characters into a buffer of five bytes: four and a terminator.
    SQLCHAR out[16];
    std::memset(out, 'x', sizeof(out));
    SQLINTEGER length = 0;
    SQLCHAR in[] = "SELECT 1";
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSql(m_dbc, in, SQL_NTS, out, 5, &length));
    EXPECT_STREQ("SELE", reinterpret_cast<char*>(out));
    EXPECT_EQ('x', out[5]);
    EXPECT_EQ(8, length);
    std::string state, message;
    ASSERT_TRUE(Record(SQL_HANDLE_DBC, m_dbc, 1, state, message));
    EXPECT_EQ("01004", state);

    // A short message buffer of SQLGetDiagRec cuts the text without adding a record.
    SQLCHAR stateBuffer[6];
    SQLCHAR shortMessage[4];
    SQLINTEGER native = 0;
    SQLSMALLINT textLength = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetDiagRec(SQL_HANDLE_DBC, m_dbc, 1, stateBuffer, &native, shortMessage,
                                                   sizeof(shortMessage), &textLength));
    EXPECT_EQ(3u, std::strlen(reinterpret_cast<char*>(shortMessage)));
    EXPECT_GT(textLength, 3);
    EXPECT_FALSE(Record(SQL_HANDLE_DBC, m_dbc, 2, state, message));
}

TEST_F(BoundaryTest, UnknownAttributesOfTheAnsiFormsAreRefusedWithTheirNumber)
{
    SQLCHAR value[16];
    SQLINTEGER length = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetStmtAttr(m_stmt, 987654, value, sizeof(value), &length));
    std::string state, message;
    ASSERT_TRUE(Record(SQL_HANDLE_STMT, m_stmt, 1, state, message));
    EXPECT_EQ("HY092", state);
    EXPECT_NE(std::string::npos, message.find("987654")) << message;
}

TEST_F(BoundaryTest, StatementAttributesSetOnTheConnectionThroughTheAnsiForm)
{
    // ODBC lets an application set a statement attribute on the connection for its statements.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(m_dbc, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(7), 0));
    SQLHSTMT statement = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statement));
    SQLULEN timeout = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, nullptr));
    EXPECT_EQ(7u, timeout);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

TEST_F(BoundaryTest, StatementFailureIsPostedOnTheStatement)
{
    SQLCHAR text[] = "FAIL";
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(m_stmt, text, SQL_NTS));
    std::string state, message;
    ASSERT_TRUE(Record(SQL_HANDLE_STMT, m_stmt, 1, state, message));
    EXPECT_EQ("HY000", state);
    EXPECT_NE(std::string::npos, message.find("FAIL")) << message;
}

// A function clears and posts only the records of the handle it was called with: an execution and
// the refused free of a statement's own descriptor, which pass through the connection, leave the
// connection's record of its own failed call.
TEST_F(BoundaryTest, StatementAndDescriptorCallsLeaveTheConnectionsRecords)
{
    EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(m_dbc, 987654, nullptr, 0));
    SQLCHAR text[] = "FAIL";
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(m_stmt, text, SQL_NTS));
    SQLHDESC ard = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_DESC, ard));
    std::string state, message;
    ASSERT_TRUE(Record(SQL_HANDLE_DESC, ard, 1, state, message));
    EXPECT_EQ("HY017", state);
    ASSERT_TRUE(Record(SQL_HANDLE_DBC, m_dbc, 1, state, message));
    EXPECT_EQ("HY092", state);
    EXPECT_FALSE(Record(SQL_HANDLE_DBC, m_dbc, 2, state, message));
}

TEST_F(BoundaryTest, QueryRoadThroughTheAnsiAndWideForms)
{
    SQLCHAR text[] = "SELECT everything";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(m_stmt, text, SQL_NTS)));
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(m_stmt, &columns));
    EXPECT_EQ(3, columns);
    SQLCHAR name[3];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0, nullable = 0;
    // A column name cut to the buffer: a warning, the full length.
    const SQLRETURN described =
        SQLDescribeCol(m_stmt, 2, name, sizeof(name), &nameLength, &type, &size, &digits, &nullable);
    EXPECT_TRUE(SQL_SUCCEEDED(described));
    EXPECT_EQ(12, type);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(m_stmt));
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 1, SQL_C_SLONG, &id, 0, &indicator));
    EXPECT_EQ(1, id);
    char value[32];
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 2, SQL_C_CHAR, value, sizeof(value), &indicator));
    EXPECT_STREQ("alpha", value);
}

TEST_F(BoundaryTest, CallsWaitForTheSynchronousCallOnTheirStatement)
{
    SQLCHAR text[] = "SELECT everything";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(m_stmt, text, SQL_NTS)));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(m_stmt));
    Corvo::ODBC::Statement* statement = Corvo::ODBC::Driver::GetInstanceUnlocked()->GetStatement(m_stmt);
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "the calls' wait");
    // A dispatched call, and SQLGetData, which claims nothing on an idle statement.
    const std::function<SQLRETURN()> calls[] = {
        [&] {
            SQLSMALLINT columns = 0;
            return SQLNumResultCols(m_stmt, &columns);
        },
        [&] {
            SQLINTEGER id = 0;
            SQLLEN indicator = 0;
            return SQLGetData(m_stmt, 1, SQL_C_SLONG, &id, 0, &indicator);
        },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
    {
        SCOPED_TRACE(i);
        std::atomic<bool> released{false};
        std::atomic<bool> finishedBeforeRelease{false};
        SQLRETURN rc = SQL_ERROR;
        std::thread other;
        {
            // A synchronous call in progress, as another thread's would be.
            ASSERT_TRUE(statement->TryBeginSynchronous());
            Corvo::ODBC::SynchronousOperationGuard busy(*statement);
            other = std::thread([&] {
                rc = calls[i]();
                finishedBeforeRelease = !released.load();
            });
            // Released only once the other call waits.
            for (;;)
            {
                {
                    Corvo::Support::CriticalSectionLock lock(statement->GetTaskLock());
                    if (statement->GetTaskLock().GetWaiterCount() > 0)
                    {
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            released = true;
        }
        other.join();
        EXPECT_EQ(SQL_SUCCESS, rc);
        EXPECT_FALSE(finishedBeforeRelease.load());
    }
}
