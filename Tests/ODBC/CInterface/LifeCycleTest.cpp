// The driver's life cycle through its C functions, each case in a child process: the life-state,
// the Driver and the handle maps are process-wide.
#include <gtest/gtest.h>

#include <fenv.h>
#include <thread>

#include <sql.h>
#include <sqlext.h>

#include "DSI/TestDriver/TestDriver.h"
#include "Common/ChildProcess.h"
#include "CorvoSettingReader.h"
#include "CInterface/EntryFrame.h"
#include "Driver/Driver.h"

namespace {
// Gives the handle's bits as an integer, so a case can compare a handle with small numbers such as
// 1, 2 and 3, or check that the 0x1234 placed in an output before a call is still there
// afterwards.
uintptr_t Value(SQLHANDLE in_handle)
{
    return reinterpret_cast<uintptr_t>(in_handle);
}
} // namespace

// SQL_HANDLE_DBC is asked for before any environment exists, so no Driver is running: the call
// fails with SQL_ERROR, and the child is expected to report "Driver not yet initialized!" from
// SQLAllocHandle.
TEST(LifeCycleTest, ConnectionBeforeAnyEnvironmentIsRefusedWithOutputUntouched)
{
    // The output is filled with 0x1234 before the call, so a call that wrote nothing leaves that
    // value readable afterwards.
    CORVO_IN_CHILD("SQLAllocHandle:[0-9]+: Driver not yet initialized!", {
        SQLHANDLE output = reinterpret_cast<SQLHANDLE>(uintptr_t{0x1234});
        EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_DBC, nullptr, &output));
        EXPECT_EQ(0x1234u, Value(output));
    });
}

// The driver counter is read before the first allocation and compared against that value. Two
// environments make one driver (before + 1), freeing one of them keeps it, and freeing the other
// ends it. The next environment builds a new one (before + 2).
TEST(LifeCycleTest, FreeingTheLastEnvironmentEndsTheDriverAndANewOneRebuildsIt)
{
    // The expected report comes from the SQLAllocHandle(SQL_HANDLE_DBC) made on the freed
    // environment, after the driver has ended.
    CORVO_IN_CHILD("SQLAllocHandle:[0-9]+: Driver not yet initialized!", {
        const int before = Corvo::DSI::Test::TestDriverCounters::s_createdDrivers.load();
        SQLHANDLE first = nullptr;
        SQLHANDLE second = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &first));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &second));
        EXPECT_EQ(before + 1, Corvo::DSI::Test::TestDriverCounters::s_createdDrivers.load());
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, first));
        EXPECT_TRUE(Corvo::ODBC::Driver::HasInstance());
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, second));
        EXPECT_FALSE(Corvo::ODBC::Driver::HasInstance());
        // The driver is down: a call on the old handle is refused.
        SQLHANDLE connection = nullptr;
        EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_DBC, second, &connection));
        SQLHANDLE again = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &again));
        EXPECT_EQ(before + 2, Corvo::DSI::Test::TestDriverCounters::s_createdDrivers.load());
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, again));
    });
}

// ODBC's state table: an environment with a connection allocated on it is not freed (HY010, its
// only record), and the connection stays usable; freed after its connection, it goes.
TEST(LifeCycleTest, EnvironmentWithAConnectionIsNotFreed)
{
    // SQL_ATTR_ODBC_VERSION is set before the connection is allocated, because ODBC refuses a
    // connection on an environment with no version. SQLGetDiagRec is given no message buffer, so
    // only the five-character state and its terminator are read. The closing HasInstance check
    // shows that freeing the last environment ends the driver here as well.
    CORVO_IN_CHILD("", {
        SQLHANDLE environment = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        SQLHANDLE connection = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection));
        EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_ENV, environment));
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetDiagRec(SQL_HANDLE_ENV, environment, 1, state, &native, nullptr, 0, &length));
        EXPECT_STREQ("HY010", reinterpret_cast<const char*>(state));
        SQLUINTEGER timeout = 7;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, &timeout, 0, nullptr)));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, connection));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, environment));
        EXPECT_FALSE(Corvo::ODBC::Driver::HasInstance());
    });
}

// Both threads race to allocate the first environment. Each thread must get its own handle, yet
// the counter may rise by exactly one.
TEST(LifeCycleTest, TwoThreadsAllocatingTheFirstEnvironmentMakeOneDriver)
{
    // The results start as SQL_ERROR, so a thread that never stored its result fails the check
    // instead of passing by default.
    CORVO_IN_CHILD("", {
        const int before = Corvo::DSI::Test::TestDriverCounters::s_createdDrivers.load();
        SQLHANDLE handles[2] = {nullptr, nullptr};
        SQLRETURN results[2] = {SQL_ERROR, SQL_ERROR};
        std::thread one([&] { results[0] = SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &handles[0]); });
        std::thread two([&] { results[1] = SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &handles[1]); });
        one.join();
        two.join();
        EXPECT_EQ(SQL_SUCCESS, results[0]);
        EXPECT_EQ(SQL_SUCCESS, results[1]);
        EXPECT_NE(handles[0], handles[1]);
        EXPECT_EQ(before + 1, Corvo::DSI::Test::TestDriverCounters::s_createdDrivers.load());
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, handles[0]));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, handles[1]));
    });
}

// With validation on, handles are sequential small numbers shared across handle types:
// environments 1 and 2, then the connection 3. SQLGetFunctions on an environment handle is
// refused, and it writes 0 over the 7 placed in its output. A freed handle is refused as an
// attribute target and when freed a second time.
TEST(LifeCycleTest, ValidatedHandlesAreSmallAndFreedOnesAreInvalid)
{
    // The setting is stored before the first environment is allocated, so the Driver built by that
    // allocation is the one that reads it.
    CORVO_IN_CHILD("", {
        Corvo::Support::CorvoSettingReader::SetSetting("EnableODBCHandleValidation", "1");
        SQLHANDLE first = nullptr;
        SQLHANDLE second = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &first));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &second));
        EXPECT_EQ(1u, Value(first));
        EXPECT_EQ(2u, Value(second));
        SQLHANDLE connection = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, first, &connection));
        EXPECT_EQ(3u, Value(connection));
        // An environment handle is not a connection.
        SQLUSMALLINT supported = 7;
        EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetFunctions(first, SQL_API_SQLFETCH, &supported));
        EXPECT_EQ(0, supported);

        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, second));
        SQLINTEGER version = 0;
        EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetEnvAttr(second, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr));
        EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(SQL_HANDLE_ENV, second));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, connection));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, first));
        // A new Driver reads its settings again (the setting is only cached in memory here) and starts
        // its handles at 1 again.
        Corvo::Support::CorvoSettingReader::SetSetting("EnableODBCHandleValidation", "1");
        SQLHANDLE fresh = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &fresh));
        EXPECT_EQ(1u, Value(fresh));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, fresh));
    });
}

// The child enables the FE_DIVBYZERO trap, so a division by zero while the driver builds its
// environment would raise a signal if the entry frame did not mask it. After the call the trap is
// still enabled and the flag is not pending, so it cannot fire later.
TEST(LifeCycleTest, TrappingCallerGetsNoSignalFromTheDriverAndKeepsItsTraps)
{
    // Pending flags are cleared first, so the fetestexcept check later in the case sees only what
    // the call left behind.
    CORVO_IN_CHILD("", {
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_DIVBYZERO);
        SQLHANDLE environment = nullptr;
        // The test driver's environment divides by zero while it is built.
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment));
        EXPECT_EQ(FE_DIVBYZERO, fegetexcept());
        EXPECT_EQ(0, fetestexcept(FE_DIVBYZERO));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, environment));
        fedisableexcept(FE_ALL_EXCEPT);
    });
}

// A non-null input handle for a new environment is refused with SQL_INVALID_HANDLE, and the output
// is set to null, unlike the refused connection case, which leaves it untouched. No driver is
// started. The unknown handle type 77 gives SQL_ERROR on both allocation and freeing, and the
// environment can still be freed normally afterwards.
TEST(LifeCycleTest, EnvironmentWithAnInputHandleOrAnUnknownTypeIsRefused)
{
    CORVO_IN_CHILD("", {
        SQLHANDLE output = reinterpret_cast<SQLHANDLE>(uintptr_t{0x1234});
        SQLHANDLE bogus = reinterpret_cast<SQLHANDLE>(uintptr_t{0x99});
        EXPECT_EQ(SQL_INVALID_HANDLE, SQLAllocHandle(SQL_HANDLE_ENV, bogus, &output));
        EXPECT_EQ(nullptr, output);
        EXPECT_FALSE(Corvo::ODBC::Driver::HasInstance());
        SQLHANDLE environment = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment));
        EXPECT_EQ(SQL_ERROR, SQLAllocHandle(77, environment, &output));
        EXPECT_EQ(SQL_ERROR, SQLFreeHandle(77, environment));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, environment));
    });
}

// MarkDriverDestroyed puts the process into the state the exit hook leaves. In the strict child, a
// new environment is refused too, so a fresh allocation does not bring the driver back. In the
// relaxed child, the quiet successes hold even for null handles, and the SQLGetEnvAttr refusal is
// the report the child is expected to make.
TEST(LifeCycleTest, AfterTheExitHookEveryCallIsRefusedUnlessRelaxedCleanUpAnswersQuietly)
{
    // Strict: the freeing calls of a process being unloaded are refused like any other.
    CORVO_IN_CHILD("SQLFreeHandle_IMPL:[0-9]+: Driver already destroyed!", {
        SQLHANDLE environment = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment));
        Corvo::ODBC::CInterface::MarkDriverDestroyed();
        EXPECT_EQ(SQL_ERROR, SQLFreeHandle(SQL_HANDLE_ENV, environment));
        SQLHANDLE another = nullptr;
        EXPECT_EQ(SQL_ERROR, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &another));
    });
    // Relaxed: SQLFreeHandle, SQLFreeStmt with SQL_DROP and SQLDisconnect succeed without a word;
    // everything else is still refused.
    CORVO_IN_CHILD("SQLGetEnvAttr:[0-9]+: Driver already destroyed!", {
        Corvo::Support::CorvoSettingReader::SetSetting("RelaxedErrorReportingDuringUnload", "1");
        SQLHANDLE environment = nullptr;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment));
        Corvo::ODBC::CInterface::MarkDriverDestroyed();
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, environment));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(nullptr, SQL_DROP));
        EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(nullptr));
        SQLINTEGER version = 0;
        EXPECT_EQ(SQL_ERROR, SQLGetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr));
    });
}
