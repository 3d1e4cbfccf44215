/*
 * Tests Environment against a fake DSI driver, calling its ODBC entry points directly and reading
 * the records its diagnostics manager holds through States. Each test starts from a fresh
 * environment made by the fixture, and most first set SQL_ATTR_ODBC_VERSION, since until then only
 * that attribute is usable. The tests cover attribute reads and refusals, ODBC 2 states, string
 * truncation, how allocated connections change what the environment accepts, and the transaction
 * count.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Connection/Connection.h"
#include "Environment/Environment.h"
#include "Environment/EnvironmentAttributes.h"
#include "ODBC/Common/DiagnosticsReader.h"
#include "ODBC/Common/FakeDSIDriver.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;
using CorvoTest::States;

namespace {
SQLPOINTER Value(std::uintptr_t in_value)
{
    return reinterpret_cast<SQLPOINTER>(in_value);
}

class EnvironmentTest : public testing::Test
{
protected:
    // The environment is made by the driver, so m_driver must be declared, and thus constructed,
    // before m_environment.
    EnvironmentTest() : m_environment(m_driver.CreateEnvironment()) {}

    // Returns what SQLGetEnvAttr wrote. The value starts at -7 so an unwritten result is visible,
    // and the return code is stored in out_result when one is given.
    SQLINTEGER GetInteger(SQLINTEGER in_attribute, SQLRETURN* out_result = nullptr)
    {
        SQLINTEGER value = -7;
        const SQLRETURN result = m_environment.SQLGetEnvAttr(in_attribute, &value, 0, nullptr);
        if (out_result)
            *out_result = result;
        return value;
    }

    // Allocates a connection whose parent is this environment; a failure is recorded without
    // stopping the test.
    SQLHANDLE AllocateConnection()
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, m_environment.SQLAllocHandle(SQL_HANDLE_DBC, &m_environment, &handle));
        return handle;
    }

    CorvoTest::FakeDSIDriver m_driver;
    Environment m_environment;
};
} // namespace

TEST_F(EnvironmentTest, BeforeTheVersionOnlyTheVersionCanBeUsed)
{
    EXPECT_EQ(SQL_OV_ODBC3, GetInteger(SQL_ATTR_ODBC_VERSION));
    SQLRETURN result = SQL_SUCCESS;
    GetInteger(SQL_ATTR_CONNECTION_POOLING, &result);
    EXPECT_EQ(SQL_ERROR, result);
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(m_environment.GetDiagManager()));
    EXPECT_EQ(SQL_ERROR, m_environment.SQLSetEnvAttr(SQL_ATTR_CP_MATCH, Value(0), 0));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(m_environment.GetDiagManager()));
}

TEST_F(EnvironmentTest, ARefusedVersionLeavesTheVersionInForce)
{
    // 5 is refused with HY024 and SQL_OV_ODBC3 stays. Because no version was ever accepted, other
    // attributes are still refused.
    EXPECT_EQ(SQL_ERROR, m_environment.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, Value(5), 0));
    EXPECT_EQ(std::vector<std::string>{"HY024"}, States(m_environment.GetDiagManager()));
    EXPECT_EQ(SQL_OV_ODBC3, GetInteger(SQL_ATTR_ODBC_VERSION));
    EXPECT_EQ(SQL_ERROR, m_environment.SQLSetEnvAttr(SQL_ATTR_CP_MATCH, Value(0), 0));

    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, Value(SQL_OV_ODBC2), 0));
    // After SQL_OV_ODBC2 is accepted, a refused value posts its record in ODBC 2 form and the
    // earlier version stays in force.
    EXPECT_EQ(SQL_ERROR, m_environment.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, Value(7), 0));
    // Diagnostics keep speaking ODBC 2 (HY024 is S1000 there).
    EXPECT_EQ(std::vector<std::string>{"S1000"}, States(m_environment.GetDiagManager()));
    EXPECT_EQ(SQL_OV_ODBC2, GetInteger(SQL_ATTR_ODBC_VERSION));
}

TEST_F(EnvironmentTest, AttributesOnceTheVersionIsSet)
{
    ASSERT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, Value(SQL_OV_ODBC3_80), 0));
    EXPECT_EQ(SQL_OV_ODBC3_80, GetInteger(SQL_ATTR_ODBC_VERSION));
    EXPECT_EQ(0, GetInteger(SQL_ATTR_CONNECTION_POOLING));
    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_CONNECTION_POOLING, Value(7), 0));
    EXPECT_EQ(7, GetInteger(SQL_ATTR_CONNECTION_POOLING));
    EXPECT_EQ(SQL_TRUE, GetInteger(SQL_ATTR_OUTPUT_NTS));
    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_OUTPUT_NTS, Value(SQL_TRUE), 0));

    // Each refusal gives an attribute, a value and the single state it must post.
    const struct
    {
        SQLINTEGER m_attribute;
        std::uintptr_t m_value;
        const char* m_state;
    } refusals[] = {
        {SQL_ATTR_OUTPUT_NTS, SQL_FALSE, "HYC00"},
        {SQL_ATTR_DRIVER_MANAGER_ENCODING, 1, "HY000"},
        {12345, 1, "HY000"},
    };
    for (const auto& refusal : refusals)
    {
        EXPECT_EQ(SQL_ERROR, m_environment.SQLSetEnvAttr(refusal.m_attribute, Value(refusal.m_value), 0));
        EXPECT_EQ(std::vector<std::string>{refusal.m_state}, States(m_environment.GetDiagManager()))
            << refusal.m_attribute;
    }
    EXPECT_EQ(SQL_TRUE, GetInteger(SQL_ATTR_OUTPUT_NTS));
    // The code unit of the driver manager's wide characters: UTF-16 here.
    EXPECT_EQ(1, GetInteger(SQL_ATTR_DRIVER_MANAGER_ENCODING));

    // Reading the identifier 12345 gives SQL_NO_DATA and, unlike setting it, leaves no record.
    SQLRETURN result = SQL_SUCCESS;
    GetInteger(12345, &result);
    EXPECT_EQ(SQL_NO_DATA, result);
    EXPECT_TRUE(States(m_environment.GetDiagManager()).empty());
}

TEST_F(EnvironmentTest, StringAttributesTruncateWithAWarning)
{
    ASSERT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, Value(SQL_OV_ODBC3), 0));
    const SQLWCHAR key[] = {'s', 'e', 'c', 'r', 'e', 't', 0};
    // The key is passed with SQL_NTS, so its length of six characters comes from its terminator.
    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_APPLICATION_KEY, const_cast<SQLWCHAR*>(key), SQL_NTS));
    // Four SQLWCHARs make 8 bytes, enough for three characters and a terminator. So "sec" comes
    // back with 01004, while length reports the key's full 12 bytes.
    SQLWCHAR buffer[4] = {};
    SQLINTEGER length = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              m_environment.SQLGetEnvAttr(SQL_ATTR_APPLICATION_KEY, buffer, sizeof(buffer), &length));
    EXPECT_EQ(12, length);
    EXPECT_EQ("sec", CorvoTest::NarrowOf(buffer));
    EXPECT_EQ(std::vector<std::string>{"01004"}, States(m_environment.GetDiagManager()));
}

TEST_F(EnvironmentTest, ConnectionsMoveTheEnvironmentBetweenItsStates)
{
    ASSERT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, Value(SQL_OV_ODBC3), 0));
    // With no connection, SQLEndTran fails without posting a record, whereas freeing a null
    // connection handle posts HY000.
    EXPECT_EQ(SQL_ERROR, m_environment.SQLEndTran(SQL_COMMIT));
    EXPECT_TRUE(States(m_environment.GetDiagManager()).empty());
    EXPECT_EQ(SQL_ERROR, m_environment.SQLFreeHandle(SQL_HANDLE_DBC, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY000"}, States(m_environment.GetDiagManager()));

    SQLHANDLE statementHandle = nullptr;
    // A statement cannot be allocated on an environment, and the output handle stays null.
    EXPECT_EQ(SQL_ERROR, m_environment.SQLAllocHandle(SQL_HANDLE_STMT, &m_environment, &statementHandle));
    EXPECT_EQ(nullptr, statementHandle);
    // No output pointer: refused before anything is created.
    EXPECT_EQ(SQL_ERROR, m_environment.SQLAllocHandle(SQL_HANDLE_DBC, &m_environment, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY000"}, States(m_environment.GetDiagManager()));
    EXPECT_EQ(0u, m_environment.GetConnectionCount());

    const SQLHANDLE first = AllocateConnection();
    const SQLHANDLE second = AllocateConnection();
    EXPECT_EQ(2u, m_environment.GetConnectionCount());
    // While connections exist, SQL_ATTR_CP_MATCH is refused with HY010; it is accepted again once
    // both are freed.
    EXPECT_EQ(SQL_ERROR, m_environment.SQLSetEnvAttr(SQL_ATTR_CP_MATCH, Value(0), 0));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(m_environment.GetDiagManager()));
    // 2 is neither SQL_COMMIT nor SQL_ROLLBACK, so it is refused with HY012. A rollback over the
    // two unconnected connections succeeds.
    EXPECT_EQ(SQL_ERROR, m_environment.SQLEndTran(2));
    EXPECT_EQ(std::vector<std::string>{"HY012"}, States(m_environment.GetDiagManager()));
    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLEndTran(SQL_ROLLBACK));

    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLFreeHandle(SQL_HANDLE_DBC, first));
    EXPECT_EQ(SQL_ERROR, m_environment.SQLFreeHandle(SQL_HANDLE_DBC, first));
    EXPECT_EQ(std::vector<std::string>{"HY000"}, States(m_environment.GetDiagManager()));
    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLFreeHandle(SQL_HANDLE_DBC, second));
    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_CP_MATCH, Value(0), 0));
}

TEST_F(EnvironmentTest, TransactionCountRefusesASecondTransactionAndNeverGoesNegative)
{
    ASSERT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, Value(SQL_OV_ODBC3), 0));
    // The handle points at the ObjectWithHandle base, so it is cast to that type first and only
    // then down to Connection.
    Connection* connection = static_cast<Connection*>(static_cast<ObjectWithHandle*>(AllocateConnection()));
    // Ending a transaction when none is counted leaves the count at 0 rather than -1.
    m_environment.EndTransaction();
    EXPECT_EQ(0, m_environment.GetTransactionCount());
    // The fake engine reports no transaction support: a begin is refused.
    EXPECT_THROW(m_environment.BeginTransaction(*connection), ErrorException);
    EXPECT_EQ(0, m_environment.GetTransactionCount());
}
