// Dispatched calls on a statement in asynchronous mode, through the C functions against the test
// driver: pool tasks polled to their result, the sequence check while a task is pending, SQLCancel
// of a pending task, a pool that refuses the task, and freeing a statement whose task still runs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Driver/Driver.h"
#include "Common/Watchdog.h"
#include "ODBC/CInterface/ConnectedStatement.h"
#include "SingletonWrapperT.h"
#include "Statement/Statement.h"
#include "Task/HandleAccess.h"
#include "Task/ODBCTaskContainer.h"
#include "ThreadPool.h"

using namespace Corvo::ODBC;

namespace {
class AsyncDispatchTest : public CorvoTest::ConnectedStatement
{
public:
    void SetUp() override
    {
        ConnectedStatement::SetUp();
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ASYNC_ENABLE,
                                              reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON), SQL_IS_UINTEGER));
    }

    // Repeats the call while it answers SQL_STILL_EXECUTING; the fixture's watchdog ends a hang.
    template <typename Call>
    static SQLRETURN Poll(Call&& in_call)
    {
        SQLRETURN rc = in_call();
        while (SQL_STILL_EXECUTING == rc)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rc = in_call();
        }
        return rc;
    }

    // Until the condition holds; the fixture's watchdog ends a hang.
    template <typename Condition>
    static void WaitUntil(Condition&& in_condition)
    {
        while (!in_condition())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Statement* GetStatement() { return Driver::GetInstanceUnlocked()->GetStatement(m_stmt); }

private:
    CorvoTest::Watchdog m_watchdog{std::chrono::minutes(5), "AsyncDispatchTest"};

public:
    SQLRETURN ExecDirect(const char* in_text)
    {
        return SQLExecDirect(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in_text)), SQL_NTS);
    }

    int RecordCount(SQLSMALLINT in_type, SQLHANDLE in_handle)
    {
        std::string state, message;
        int count = 0;
        while (Record(in_type, in_handle, static_cast<SQLSMALLINT>(count + 1), state, message))
        {
            ++count;
        }
        return count;
    }

    bool HasState(SQLSMALLINT in_type, SQLHANDLE in_handle, const std::string& in_state)
    {
        std::string state, message;
        for (SQLSMALLINT n = 1; Record(in_type, in_handle, n, state, message); ++n)
        {
            if (in_state == state)
            {
                return true;
            }
        }
        return false;
    }

    std::string FirstState(SQLSMALLINT in_type, SQLHANDLE in_handle)
    {
        std::string state, message;
        return Record(in_type, in_handle, 1, state, message) ? state : "";
    }
};
} // namespace

TEST_F(AsyncDispatchTest, ExecutionIsPolledToItsResultAndTheNextCallStartsAnew)
{
    // The first call hands the statement to a pool thread.
    ASSERT_EQ(SQL_STILL_EXECUTING, ExecDirect("SELECT everything"));
    ASSERT_EQ(SQL_SUCCESS, Poll([&] { return ExecDirect("SELECT everything"); }));
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(m_stmt, &columns));
    EXPECT_EQ(3, columns);
    int rows = 0;
    SQLRETURN rc = SQL_SUCCESS;
    while (SQL_SUCCEEDED(rc = Poll([&] { return SQLFetch(m_stmt); })))
    {
        ++rows;
    }
    EXPECT_EQ(SQL_NO_DATA, rc);
    EXPECT_GT(rows, 0);
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(m_stmt, SQL_CLOSE));
    // Collected: the same function starts a new task.
    EXPECT_EQ(SQL_STILL_EXECUTING, ExecDirect("INSERT 3"));
    EXPECT_EQ(SQL_SUCCESS, Poll([&] { return ExecDirect("INSERT 3"); }));
    SQLLEN count = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(m_stmt, &count));
    EXPECT_EQ(3, count);
}

TEST_F(AsyncDispatchTest, FailedTaskEndsWithExactlyOneRecord)
{
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, Poll([&] { return ExecDirect("POST WARNING"); }));
    ASSERT_EQ(SQL_ERROR, Poll([&] { return ExecDirect("FAIL"); }));
    EXPECT_EQ(1, RecordCount(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ("HY000", FirstState(SQL_HANDLE_STMT, m_stmt));
}

TEST_F(AsyncDispatchTest, OtherFunctionWhileATaskIsPendingIsASequenceErrorAndCancelEndsTheTask)
{
    // Cancel at once (the task may not have reached its call) and once the call runs.
    for (const bool callRuns : {false, true})
    {
        ASSERT_EQ(SQL_STILL_EXECUTING, ExecDirect("WAIT"));
        EXPECT_EQ(SQL_ERROR, SQLFetch(m_stmt));
        EXPECT_EQ("HY010", FirstState(SQL_HANDLE_STMT, m_stmt));
        SQLINTEGER value = 0;
        SQLLEN indicator = 0;
        EXPECT_EQ(SQL_ERROR, SQLGetData(m_stmt, 1, SQL_C_SLONG, &value, 0, &indicator));
        EXPECT_EQ("HY010", FirstState(SQL_HANDLE_STMT, m_stmt));
        EXPECT_EQ(SQL_ERROR, SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1")), SQL_NTS));
        EXPECT_EQ("HY010", FirstState(SQL_HANDLE_STMT, m_stmt));

        if (callRuns)
        {
            WaitUntil([&] { return GetStatement()->IsExecuting(); });
        }
        EXPECT_EQ(SQL_SUCCESS, SQLCancel(m_stmt));
        EXPECT_EQ(SQL_ERROR, Poll([&] { return ExecDirect("WAIT"); })) << callRuns;
        // The records of the refused calls stay beside the task's own.
        EXPECT_TRUE(HasState(SQL_HANDLE_STMT, m_stmt, "HY008")) << callRuns;
    }
    // Nothing of the cancels is left over for the next execution.
    EXPECT_EQ(SQL_SUCCESS, Poll([&] { return ExecDirect("INSERT 1"); }));
}

TEST_F(AsyncDispatchTest, TaskThePoolRefusesIsTakenOffTheStatement)
{
    using Pool = Corvo::Support::SingletonWrapperT<Corvo::Support::ThreadPool>;
    ASSERT_TRUE(Pool::HasInstance());
    Corvo::Support::ThreadPool* pool = Pool::GetInstance();
    pool->Stop();
    if (!pool->IsStopped())
    {
        pool->Start();
        GTEST_SKIP() << "the pool has other owners";
    }
    const SQLRETURN refused = ExecDirect("INSERT 1");
    pool->Start();
    EXPECT_EQ(SQL_ERROR, refused);
    std::string state, message;
    ASSERT_TRUE(Record(SQL_HANDLE_STMT, m_stmt, 1, state, message));
    EXPECT_EQ("HY000", state);
    EXPECT_NE(std::string::npos, message.find("thread pool")) << message;
    // No task was left behind: another function runs, and the same one starts afresh.
    SQLSMALLINT columns = -1;
    EXPECT_NE(SQL_STILL_EXECUTING, SQLNumResultCols(m_stmt, &columns));
    EXPECT_EQ(SQL_SUCCESS, Poll([&] { return ExecDirect("INSERT 1"); }));
}

TEST_F(AsyncDispatchTest, StatementWithARunningTaskIsNotFreed)
{
    ASSERT_EQ(SQL_STILL_EXECUTING, ExecDirect("WAIT"));
    EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ("HY010", FirstState(SQL_HANDLE_STMT, m_stmt));
    EXPECT_EQ(SQL_ERROR, SQLFreeStmt(m_stmt, SQL_DROP));
    EXPECT_EQ(SQL_SUCCESS, SQLCancel(m_stmt));
    EXPECT_EQ(SQL_ERROR, Poll([&] { return ExecDirect("WAIT"); }));
    // A finished task, collected or not, does not hold the statement.
    ASSERT_EQ(SQL_STILL_EXECUTING, ExecDirect("INSERT 1"));
    Statement* statement = GetStatement();
    WaitUntil([&] { return !GetTaskContainerOf(statement).HasRunningTask(); });
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, m_stmt));
    m_stmt = nullptr;
}

TEST_F(AsyncDispatchTest, FunctionsTheConfigurationKeepsSynchronousNeverAnswerStillExecuting)
{
    SQLSMALLINT count = -1;
    ASSERT_EQ(SQL_SUCCESS, Poll([&] { return ExecDirect("SELECT everything"); }));
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(m_stmt, &count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(SQL_SUCCESS, SQLNumParams(m_stmt, &count));
    EXPECT_EQ(0, count);
}
