#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "CorvoSettingReader.h"

namespace CorvoTest {
// An environment, a connection to the test driver and a statement on it, for tests through the C
// functions; the records' texts come from the repository's message files.
class ConnectedStatement : public testing::Test
{
public:
    void SetUp() override
    {
        // The records' texts come from the repository's message files.
        Corvo::Support::CorvoSettingReader::SetSetting("ERRORMESSAGESPATH",
                                                       std::string(CORVO_SOURCE_ROOT) + "/Messages");
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &m_env));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc));
        SQLCHAR in[] = "DRIVER={Test};Host=localhost";
        const SQLRETURN connected =
            SQLDriverConnect(m_dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        std::string state, message;
        ASSERT_TRUE(SQL_SUCCEEDED(connected))
            << connected << " " << (Record(SQL_HANDLE_DBC, m_dbc, 1, state, message) ? state + message : "no record");
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt));
    }

    void TearDown() override
    {
        if (nullptr != m_stmt)
        {
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, m_stmt));
        }
        if (nullptr != m_dbc)
        {
            EXPECT_TRUE(SQL_SUCCEEDED(SQLDisconnect(m_dbc)));
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, m_dbc));
        }
        if (nullptr != m_env)
        {
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, m_env));
        }
    }

    // The SQLSTATE and message of record n, and whether there is one.
    static bool Record(SQLSMALLINT in_type, SQLHANDLE in_handle, SQLSMALLINT in_record, std::string& out_state,
                       std::string& out_message)
    {
        SQLCHAR state[6] = {};
        SQLCHAR message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            SQLGetDiagRec(in_type, in_handle, in_record, state, &native, message, sizeof(message), &length);
        out_state = reinterpret_cast<char*>(state);
        out_message = reinterpret_cast<char*>(message);
        return SQL_SUCCEEDED(rc);
    }

    // The statement's records, each as "SQLSTATE row R col C message".
    std::vector<std::string> StatementRecords()
    {
        std::vector<std::string> records;
        for (SQLSMALLINT i = 1;; ++i)
        {
            std::string state, message;
            if (!Record(SQL_HANDLE_STMT, m_stmt, i, state, message))
            {
                break;
            }
            SQLLEN row = 0;
            SQLINTEGER column = 0;
            SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, i, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
            SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, i, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
            records.push_back(state + " row " + std::to_string(row) + " col " + std::to_string(column) + " " + message);
        }
        return records;
    }

    SQLHANDLE m_env = nullptr;
    SQLHANDLE m_dbc = nullptr;
    SQLHANDLE m_stmt = nullptr;
};
} // namespace CorvoTest
