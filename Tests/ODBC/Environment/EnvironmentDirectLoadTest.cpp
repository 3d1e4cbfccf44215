// The environment's attributes and diagnostics through the built library, where the driver manager
// would answer for the driver.
#include <gtest/gtest.h>

#include <string>

#include "Common/ChildProcess.h"
#include "ODBC/CInterface/DirectLoad.h"

using CorvoTest::DriverLibrary;

namespace {
// Reads one record through the loaded library's SQLGetDiagRec and returns its SQLSTATE. When the
// call does not succeed, it returns "rc" followed by the return code instead: "rc-1" is SQL_ERROR,
// as record 0 gives, and "rc100" is SQL_NO_DATA, as a record number past the last one gives.
std::string StateOf(DriverLibrary& io_library, SQLSMALLINT in_type, SQLHANDLE in_handle, SQLSMALLINT in_record = 1)
{
    // Five SQLSTATE characters plus the terminator, zeroed so the string is terminated even before
    // the call writes to it.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[256] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        CORVO_DL(io_library, SQLGetDiagRec)(in_type, in_handle, in_record, state, &native, text, sizeof(text), &length);
    // SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO, so a record whose message was cut still
    // yields its state.
    return SQL_SUCCEEDED(rc) ? std::string(reinterpret_cast<char*>(state)) : "rc" + std::to_string(rc);
}

// Carries an integer attribute value in the pointer argument, since SQLSetEnvAttr takes integer
// values that way.
SQLPOINTER Value(uintptr_t in_value)
{
    return reinterpret_cast<SQLPOINTER>(in_value);
}
} // namespace

// Drives the environment through the library's exported entry points, as the driver manager would.
// Before any version is set, reading SQL_ATTR_ODBC_VERSION gives SQL_OV_ODBC3 while other
// attributes are refused with HY010, and that refusal leaves exactly one record. A refused version
// value posts HY024. Reading the identifier 12345 gives SQL_NO_DATA and leaves no record; setting
// it posts HY000.
TEST(EnvironmentDirectLoadTest, AttributesAndTheirRefusals)
{
    // The steps depend on their order: SQL_ATTR_CP_MATCH is refused while a connection is
    // allocated and accepted once it is freed. SQLGetFunctions on a connection that was never
    // connected is refused with HY010.
    CORVO_IN_CHILD("", {
        DriverLibrary library;
        ASSERT_TRUE(library.IsLoaded());
        auto getAttr = CORVO_DL(library, SQLGetEnvAttr);
        auto setAttr = CORVO_DL(library, SQLSetEnvAttr);
        SQLHANDLE env = nullptr;
        ASSERT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLAllocHandle)(SQL_HANDLE_ENV, nullptr, &env));

        SQLINTEGER value = 0;
        EXPECT_EQ(SQL_SUCCESS, getAttr(env, SQL_ATTR_ODBC_VERSION, &value, 0, nullptr));
        EXPECT_EQ(SQL_OV_ODBC3, value);
        EXPECT_EQ(SQL_ERROR, getAttr(env, SQL_ATTR_CONNECTION_POOLING, &value, 0, nullptr));
        EXPECT_EQ("HY010", StateOf(library, SQL_HANDLE_ENV, env));
        EXPECT_EQ("rc-1", StateOf(library, SQL_HANDLE_ENV, env, 0));
        EXPECT_EQ("rc100", StateOf(library, SQL_HANDLE_ENV, env, 2));

        EXPECT_EQ(SQL_ERROR, setAttr(env, SQL_ATTR_ODBC_VERSION, Value(4), 0));
        EXPECT_EQ("HY024", StateOf(library, SQL_HANDLE_ENV, env));
        // A short ANSI message buffer cuts the text with a warning and adds no record.
        SQLCHAR state[6] = {};
        SQLCHAR text[8] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, CORVO_DL(library, SQLGetDiagRec)(SQL_HANDLE_ENV, env, 1, state, &native, text,
                                                                          sizeof(text), &length));
        EXPECT_EQ(7u, std::string(reinterpret_cast<char*>(text)).size());
        EXPECT_LT(7, length);
        SQLINTEGER count = 0;
        EXPECT_EQ(SQL_SUCCESS,
                  CORVO_DL(library, SQLGetDiagField)(SQL_HANDLE_ENV, env, 0, SQL_DIAG_NUMBER, &count, 0, nullptr));
        EXPECT_EQ(1, count);
        EXPECT_EQ(SQL_SUCCESS, setAttr(env, SQL_ATTR_ODBC_VERSION, Value(SQL_OV_ODBC3), 0));
        EXPECT_EQ(SQL_ERROR, setAttr(env, SQL_ATTR_OUTPUT_NTS, Value(SQL_FALSE), 0));
        EXPECT_EQ("HYC00", StateOf(library, SQL_HANDLE_ENV, env));
        EXPECT_EQ(SQL_NO_DATA, getAttr(env, 12345, &value, 0, nullptr));
        EXPECT_EQ("rc100", StateOf(library, SQL_HANDLE_ENV, env));
        EXPECT_EQ(SQL_ERROR, setAttr(env, 12345, Value(1), 0));
        EXPECT_EQ("HY000", StateOf(library, SQL_HANDLE_ENV, env));

        SQLHANDLE dbc = nullptr;
        ASSERT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLAllocHandle)(SQL_HANDLE_DBC, env, &dbc));
        EXPECT_EQ(SQL_ERROR, setAttr(env, SQL_ATTR_CP_MATCH, Value(0), 0));
        EXPECT_EQ("HY010", StateOf(library, SQL_HANDLE_ENV, env));
        SQLUSMALLINT supported = 0;
        EXPECT_EQ(SQL_ERROR, CORVO_DL(library, SQLGetFunctions)(dbc, SQL_API_SQLEXECUTE, &supported));
        EXPECT_EQ("HY010", StateOf(library, SQL_HANDLE_DBC, dbc));
        EXPECT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLFreeHandle)(SQL_HANDLE_DBC, dbc));
        EXPECT_EQ(SQL_SUCCESS, setAttr(env, SQL_ATTR_CP_MATCH, Value(0), 0));
        EXPECT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLFreeHandle)(SQL_HANDLE_ENV, env));
    });
}

// An environment set to SQL_OV_ODBC2 before its connection is allocated makes the connection
// report ODBC 2 states: S1092 where ODBC 3 says HY092, and S1010 where it says HY010.
TEST(EnvironmentDirectLoadTest, AnOdbc2ApplicationGetsOdbc2States)
{
    // functions has the 100 entries that the ODBC 2 form of SQL_API_ALL_FUNCTIONS uses; the call
    // is still refused on this never-connected connection.
    CORVO_IN_CHILD("", {
        DriverLibrary library;
        ASSERT_TRUE(library.IsLoaded());
        SQLHANDLE env = nullptr;
        ASSERT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLAllocHandle)(SQL_HANDLE_ENV, nullptr, &env));
        ASSERT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLSetEnvAttr)(env, SQL_ATTR_ODBC_VERSION, Value(SQL_OV_ODBC2), 0));
        SQLHANDLE dbc = nullptr;
        ASSERT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLAllocHandle)(SQL_HANDLE_DBC, env, &dbc));
        EXPECT_EQ(SQL_ERROR, CORVO_DL(library, SQLSetConnectAttr)(dbc, SQL_ATTR_AUTO_IPD, Value(1), 0));
        EXPECT_EQ("S1092", StateOf(library, SQL_HANDLE_DBC, dbc));
        SQLUSMALLINT functions[100] = {};
        EXPECT_EQ(SQL_ERROR, CORVO_DL(library, SQLGetFunctions)(dbc, SQL_API_ALL_FUNCTIONS, functions));
        EXPECT_EQ("S1010", StateOf(library, SQL_HANDLE_DBC, dbc));
        EXPECT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLFreeHandle)(SQL_HANDLE_DBC, dbc));
        EXPECT_EQ(SQL_SUCCESS, CORVO_DL(library, SQLFreeHandle)(SQL_HANDLE_ENV, env));
    });
}
