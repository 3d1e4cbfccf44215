// What the driver manager hides, through the built library itself.
#include <gtest/gtest.h>

#include <fenv.h>

#include "Common/ChildProcess.h"
#include "ODBC/CInterface/DirectLoad.h"

using CorvoTest::DriverLibrary;

// Each case loads the library in a fresh child process, so no environment exists yet when the
// first call is made.
TEST(DirectLoadTest, CallsBeforeAnEnvironmentAreRefused)
{
    // A connection allocated with no parent environment fails, and the output handle keeps its
    // 0x1234 sentinel.
    CORVO_IN_CHILD("SQLAllocHandle:[0-9]+: Driver not yet initialized!", {
        DriverLibrary library;
        ASSERT_TRUE(library.IsLoaded());
        SQLHANDLE output = reinterpret_cast<SQLHANDLE>(uintptr_t{0x1234});
        EXPECT_EQ(SQL_ERROR, CORVO_DL(library, SQLAllocHandle)(SQL_HANDLE_DBC, nullptr, &output));
        EXPECT_EQ(reinterpret_cast<SQLHANDLE>(uintptr_t{0x1234}), output);
    });
    // SQLFreeStmt with SQL_DROP is refused through the same free path, so the expected text names
    // SQLFreeHandle_IMPL.
    CORVO_IN_CHILD("SQLFreeHandle_IMPL:[0-9]+: Driver not yet initialized!", {
        DriverLibrary library;
        EXPECT_EQ(SQL_ERROR, CORVO_DL(library, SQLFreeStmt)(nullptr, SQL_DROP));
    });
}

// Enables the divide-by-zero and invalid traps before the environment's life cycle and checks that
// exactly these are enabled after the handles are freed. The traps are disabled again at the end.
TEST(DirectLoadTest, EnvironmentLifeCycleKeepsTheCallersFloatingPointTraps)
{
    CORVO_IN_CHILD("", {
        DriverLibrary library;
        ASSERT_TRUE(library.IsLoaded());
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_DIVBYZERO | FE_INVALID);
        SQLHANDLE environment = nullptr;
        ASSERT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLAllocHandle)(SQL_HANDLE_ENV, nullptr, &environment));
        EXPECT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLSetEnvAttr)(environment, SQL_ATTR_ODBC_VERSION,
                                                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        SQLHANDLE connection = nullptr;
        EXPECT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLAllocHandle)(SQL_HANDLE_DBC, environment, &connection));
        EXPECT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLFreeHandle)(SQL_HANDLE_DBC, connection));
        EXPECT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLFreeHandle)(SQL_HANDLE_ENV, environment));
        EXPECT_EQ(FE_DIVBYZERO | FE_INVALID, fegetexcept());
        fedisableexcept(FE_ALL_EXCEPT);
    });
}
