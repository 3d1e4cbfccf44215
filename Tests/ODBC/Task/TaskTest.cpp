// Task objects on a statement of the test driver, run where a pool thread would run them: their own
// copies of the arguments, the capture of failures as the statement's one record, and the hand-over
// of held outputs to the call that collects the result.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Driver/Driver.h"
#include "ODBC/CInterface/ConnectedStatement.h"
#include "Statement/Statement.h"
#include "Task/TaskInstance.h"

using namespace Corvo::ODBC;

namespace {
class TaskTest : public CorvoTest::ConnectedStatement
{
public:
    Statement* GetStatement() { return Driver::GetInstanceUnlocked()->GetStatement(m_stmt); }
};

std::u16string WideText(const char16_t* in_text)
{
    return std::u16string(in_text);
}
} // namespace

TEST_F(TaskTest, WideTextIsCopiedWhenTheTaskIsMade)
{
    std::u16string text = WideText(u"SELECT everything");
    TaskInstance<SQLExecDirectTask<1>> task(GetStatement(), {reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS});
    // The application may reuse its buffer as soon as the export has returned.
    std::fill(text.begin(), text.end(), u'X');
    EXPECT_FALSE(task.IsDone());
    EXPECT_EQ(SQL_STILL_EXECUTING, task.GetResult());
    task.Run();
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(SQL_SUCCESS, task.GetResult());
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(m_stmt, &columns));
    EXPECT_EQ(3, columns);
}

TEST_F(TaskTest, FailureOnThePoolBecomesTheStatementsOnlyRecord)
{
    // A warning of an earlier call is replaced by the failure.
    SQLCHAR native[64];
    SQLINTEGER length = 0;
    SQLCHAR in[] = "SELECT 1";
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSql(m_dbc, in, SQL_NTS, native, 3, &length));

    std::u16string text = WideText(u"FAIL");
    TaskInstance<SQLExecDirectTask<1>> task(GetStatement(), {reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS});
    task.Run();
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(SQL_ERROR, task.GetResult());
    std::string state, message;
    ASSERT_TRUE(Record(SQL_HANDLE_STMT, m_stmt, 1, state, message));
    EXPECT_EQ("HY000", state);
    EXPECT_FALSE(Record(SQL_HANDLE_STMT, m_stmt, 2, state, message));
}

TEST_F(TaskTest, CollectingCallGetsTheHeldOutputsAndACutOfItsSmallerBuffer)
{
    SQLCHAR text[] = "SELECT everything";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(m_stmt, text, SQL_NTS)));
    Statement* statement = GetStatement();

    // The starting call had room for the whole name; the polling call has less.
    SQLWCHAR startName[64];
    SQLSMALLINT ignored = 0;
    auto task = std::make_unique<TaskInstance<SQLDescribeColTask<1>>>(
        statement,
        SQLDescribeColTask<1>::TaskParameters{2, startName, 64, &ignored, nullptr, nullptr, nullptr, nullptr});
    task->Run();
    ASSERT_EQ(SQL_SUCCESS, task->GetResult());
    {
        Corvo::Support::CriticalSectionLock lock(statement->GetTaskLock());
        statement->SetTask(std::move(task));
    }
    SQLWCHAR name[3];
    std::memset(name, 0x55, sizeof(name));
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = -7;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              SQLDescribeColW(m_stmt, 2, name, 3, &nameLength, &type, &size, &digits, &nullable));
    EXPECT_EQ(12, type);
    EXPECT_GT(nameLength, 2);
    EXPECT_EQ(0, name[2]);
    std::string state, message;
    ASSERT_TRUE(Record(SQL_HANDLE_STMT, m_stmt, 1, state, message));
    EXPECT_EQ("01004", state);
    // Collected: the next call runs afresh.
    Corvo::Support::CriticalSectionLock lock(statement->GetTaskLock());
    EXPECT_EQ(nullptr, statement->GetTask());
}
