// The data engine through the DSI interfaces against the test server: driver, environment,
// connection and statement of the Trino driver, then Prepare, Execute and the results.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <thread>
#include <unistd.h>

#include "Common/ErrorKey.h"
#include "Common/Watchdog.h"
#include "DSIResultSetColumns.h"
#include "IColumn.h"
#include "DSIDriverProperties.h"
#include "DSIDriverSingleton.h"
#include "DriverFactory.h"
#include "IDriver.h"
#include "SharedSingletonManager.h"
#include "IConnection.h"
#include "IEnvironment.h"
#include "Variant.h"
#include "IStatement.h"
#include "PRConnection.h"
#include "PRDataEngine.h"
#include "PRQueryExecutor.h"
#include "PRDriver.h"
#include "PRStatement.h"
#include "TypedDataWrapper/SqlData.h"

using namespace Corvo::DSI;
using namespace Corvo::Presto;
using Corvo::Support::corvo_wstring;
using Corvo::Support::SqlData;
using Clock = std::chrono::steady_clock;

namespace {
// Returns the text after the last ':' of the TRINO_URL line in trino.env, the server's port; ""
// when the file or line is missing.
std::string ServerPort()
{
    const char* state = std::getenv("TRINO_STATE_DIR");
    std::ifstream env(std::string(state ? state : ".") + "/trino.env");
    std::string line;
    while (std::getline(env, line))
    {
        if (line.rfind("TRINO_URL=", 0) == 0)
            return line.substr(line.rfind(':') + 1);
    }
    return "";
}

// Turns UTF-8 key and value pairs into the wide-string keyed map that Connect takes; assignment by
// key means a later pair overrides an earlier one with the same key, which is how ConnectWith's
// extra settings replace the defaults.
DSIConnSettingRequestMap Settings(const std::vector<std::pair<std::string, std::string>>& in_entries)
{
    DSIConnSettingRequestMap settings;
    for (const auto& [key, value] : in_entries)
        settings[corvo_wstring::CreateFromUTF8(key)] = Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(value));
    return settings;
}

class PRDataEngineIntegrationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The statement finds the data engine through a weak hook; a reference to the engine's
        // own code links it into this program as it is linked into the driver.
        EXPECT_EQ("SHOW SCHEMAS FROM \"a-b\"",
                  QuoteShowSchemasCatalog(corvo_wstring("show schemas from a-b")).GetAsUTF8());
        // As the ODBC layer starts the driver: the platform, the type singletons and the driver
        // from the driver factory.
        // The Trino driver's factory, linked in as the driver links it.
        volatile auto factory = &Corvo::Presto::DriverFactory;
        (void)factory;
        // The singleton manager is set up once for the suite; every test's environment comes from
        // the driver it yields.
        SharedSingletonManager::Initialize(false);
        s_driver = DSIDriverSingleton::GetDSIDriver();
    }
    static void TearDownTestSuite()
    {
        // Uninitialized only when a driver was obtained in SetUpTestSuite.
        if (nullptr != s_driver)
            SharedSingletonManager::Uninitialize();
    }

    void SetUp() override { ConnectWith({}); }

    void ConnectWith(std::vector<std::pair<std::string, std::string>> in_extra)
    {
        const std::string port = ServerPort();
        ASSERT_FALSE(port.empty()) << "no test server in TRINO_STATE_DIR";
        // Releases whatever a previous call connected, since SetUp already connects and some tests
        // reconnect with extra settings.
        TearDown();
        m_environment = s_driver->CreateEnvironment();
        // What the ODBC layer's environment sets: an ODBC 3 application.
        m_environment->SetProperty(DSI_ENV_ODBC_VERSION, Corvo::Support::AttributeData::MakeNewInt32AttributeData(3));
        m_environment->SetProperty(DSI_ENV_CLIENT_INTERFACE,
                                   Corvo::Support::AttributeData::MakeNewInt32AttributeData(0));
        m_connection = m_environment->CreateConnection();
        std::vector<std::pair<std::string, std::string>> settings = {
            {"Host", "127.0.0.1"}, {"Port", port}, {"UID", "tester"}, {"Catalog", "tpch"}, {"Schema", "tiny"}};
        settings.insert(settings.end(), in_extra.begin(), in_extra.end());
        m_connection->Connect(Settings(settings));
        m_statement = m_connection->CreateStatement();
    }

    void TearDown() override
    {
        // Released child first: the engine was made from the statement and the statement from the
        // connection, which is disconnected before it and the environment are freed.
        m_engine.reset();
        m_statement.reset();
        if (m_connection)
            m_connection->Disconnect();
        m_connection.reset();
        m_environment.reset();
    }

    std::unique_ptr<IQueryExecutor> Prepare(const std::string& in_sql, bool in_direct)
    {
        // Each call replaces m_engine, destroying the previous engine; the executor returned
        // belongs to the caller.
        m_engine = m_statement->CreateDataEngine();
        if (in_direct)
            m_engine->SetDirectExecute();
        return m_engine->Prepare(corvo_wstring::CreateFromUTF8(in_sql), false);
    }

    static IResult* Run(IQueryExecutor& io_executor)
    {
        // Runs without parameters; Reset then puts the results back at their first result, which
        // is returned.
        io_executor.Execute(nullptr, nullptr, nullptr, nullptr);
        io_executor.GetResults()->Reset();
        return io_executor.GetResults()->GetCurrentResult();
    }

    // Every cell of every row as text (NULL for null values).
    std::vector<std::vector<std::string>> ReadAll(IResult& io_result)
    {
        IColumns* columns = io_result.GetSelectColumns();
        std::vector<std::unique_ptr<SqlData>> cells;
        for (uint16_t c = 0; c < columns->GetColumnCount(); ++c)
            cells.push_back(m_connection->GetSqlDataFactory()->CreateNewSqlData(columns->GetColumn(c)->GetMetadata()));
        std::vector<std::vector<std::string>> rows;
        while (io_result.Move(DSI_DIR_NEXT, 0))
        {
            std::vector<std::string> row;
            for (uint16_t c = 0; c < columns->GetColumnCount(); ++c)
            {
                SqlData* cell = cells[c].get();
                // Offset 0 and RETRIEVE_ALL_DATA fetch each value whole in a single call, long or
                // binary values included.
                io_result.RetrieveData(c, cell, uint64_t{0}, RETRIEVE_ALL_DATA);
                row.push_back(Text(*cell));
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The server's state of the query whose text holds in_marker ("" while it lists none), read
    // through another statement of the connection.
    std::string ServerState(const std::string& in_marker)
    {
        // A separate statement and engine, so the statement running the watched query is left
        // alone.
        std::unique_ptr<IStatement> statement = m_connection->CreateStatement();
        std::unique_ptr<IDataEngine> engine = statement->CreateDataEngine();
        engine->SetDirectExecute();
        auto executor = engine->Prepare(
            corvo_wstring::CreateFromUTF8("SELECT state FROM system.runtime.queries WHERE query LIKE '%" + in_marker +
                                          "%' AND query NOT LIKE '%system.runtime%'"),
            false);
        const auto rows = ReadAll(*Run(*executor));
        return rows.empty() ? std::string() : rows[0][0];
    }

    static std::string Text(SqlData& in_cell)
    {
        if (in_cell.IsNull())
            return "NULL";
        switch (in_cell.GetMetadata()->GetSqlType())
        {
            case SQL_BIGINT:
                return std::to_string(*static_cast<int64_t*>(in_cell.GetBuffer()));
            case SQL_INTEGER:
                return std::to_string(*static_cast<int32_t*>(in_cell.GetBuffer()));
            case SQL_VARCHAR:
            case SQL_WVARCHAR:
            case SQL_CHAR:
            case SQL_WCHAR:
            case SQL_VARBINARY:
                // Character and binary cells are copied as GetLength raw bytes, so NUL bytes
                // inside a value survive; types not listed read "?", and the tests compare only
                // columns of listed types.
                return std::string(static_cast<const char*>(in_cell.GetBuffer()), in_cell.GetLength());
            default:
                return "?";
        }
    }

    static IDriver* s_driver;
    std::unique_ptr<IEnvironment> m_environment;
    std::unique_ptr<IConnection> m_connection;
    std::unique_ptr<IStatement> m_statement;
    std::unique_ptr<IDataEngine> m_engine;
};
IDriver* PRDataEngineIntegrationTest::s_driver = nullptr;
} // namespace

TEST_F(PRDataEngineIntegrationTest, DirectSelectOfNation)
{
    auto executor = Prepare("SELECT * FROM tpch.tiny.nation", true);
    IResult* result = Run(*executor);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(RESULT_SET, result->GetResultType());
    // A result set carries rows, not a row count.
    EXPECT_FALSE(result->HasRowCount());
    const auto rows = ReadAll(*result);
    ASSERT_EQ(25u, rows.size());
    IColumns* columns = result->GetSelectColumns();
    ASSERT_EQ(4, columns->GetColumnCount());
    EXPECT_EQ("name", columns->GetColumn(1)->GetName().GetAsUTF8());
    EXPECT_EQ(SQL_WVARCHAR, columns->GetColumn(1)->GetMetadata()->GetSqlType());
    EXPECT_EQ(SQL_BIGINT, columns->GetColumn(0)->GetMetadata()->GetSqlType());
    EXPECT_EQ("0", rows[0][0]);
    EXPECT_EQ("ALGERIA", rows[0][1]);
    // Read to its end, then closed: nothing more.
    result->CloseCursor();
}

TEST_F(PRDataEngineIntegrationTest, PreparedSelectLearnsItsColumnsBeforeItRuns)
{
    auto executor =
        Prepare("SELECT nationkey, name, count(*) OVER () AS rows FROM tpch.tiny.nation WHERE regionkey = 1", false);
    // DESCRIBE OUTPUT of the prepared statement, before any execution; a column named rows
    // of type bigint is a column like any other.
    IColumns* prepared = executor->GetPrepareMetadata();
    ASSERT_NE(nullptr, prepared);
    ASSERT_EQ(3, prepared->GetColumnCount());
    EXPECT_EQ("rows", prepared->GetColumn(2)->GetName().GetAsUTF8());
    EXPECT_EQ("nation", prepared->GetColumn(0)->GetTableName().GetAsUTF8());

    // The same executor runs twice; regionkey 1 holds five nations, so the window count is 5 on
    // every row.
    for (int execution = 0; execution < 2; ++execution)
    {
        IResult* result = Run(*executor);
        const auto rows = ReadAll(*result);
        ASSERT_EQ(5u, rows.size());
        EXPECT_EQ("5", rows[0][2]);
        result->CloseCursor();
    }
}

TEST_F(PRDataEngineIntegrationTest, RowCountsOfStatementsWithoutRows)
{
    // The process id keeps concurrent runs from sharing the table.
    const std::string table = "memory.default.i16_dsi_" + std::to_string(getpid());
    struct Case
    {
        std::string m_sql;
        bool m_direct;
        bool m_known;
        uint64_t m_count;
    };
    // The cases run in order on one table: create, a prepared insert, a direct insert written in
    // lower case after blanks, then the drop, which has no row count.
    const Case cases[] = {
        {"CREATE TABLE " + table + " AS SELECT * FROM tpch.tiny.nation", true, true, 25},
        {"INSERT INTO " + table + " SELECT * FROM tpch.tiny.nation WHERE regionkey = 1", false, true, 5},
        {"  insert into " + table + " values (99, 'ATLANTIS', 0, 'sunk')", true, true, 1},
        {"DROP TABLE " + table, true, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_sql);
        auto executor = Prepare(c.m_sql, c.m_direct);
        IResult* result = Run(*executor);
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(ROW_COUNT, result->GetResultType());
        EXPECT_EQ(c.m_known, result->HasRowCount());
        // A value no case expects; it is only compared when the count is reported as known.
        uint64_t count = 12345;
        EXPECT_EQ(c.m_known, result->GetRowCount(count));
        if (c.m_known)
        {
            EXPECT_EQ(c.m_count, count);
        }
    }
}

TEST_F(PRDataEngineIntegrationTest, ServerErrorsLeaveTheStatementUsable)
{
    for (const char* sql : {"SELECT * FROM tpch.tiny.missing", "SELEC 1"})
    {
        SCOPED_TRACE(sql);
        // The error may come from Prepare or from Run; either way it carries the PRQueryError key.
        EXPECT_EQ("PRQueryError", CorvoTest::ThrownKey([&] {
                      auto executor = Prepare(sql, true);
                      Run(*executor);
                  }));
        // The same statement must then run a new query normally.
        auto executor = Prepare("SELECT 7", true);
        const auto rows = ReadAll(*Run(*executor));
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ("7", rows[0][0]);
    }
}

TEST_F(PRDataEngineIntegrationTest, CancelExecuteEndsALongQuery)
{
    // The process's own marker, closed by the comment's end, finds the query on the server.
    const std::string marker = "pr_cancel_execute_" + std::to_string(getpid()) + " */";
    auto executor =
        Prepare("SELECT count(*) /* " + marker + " FROM tpch.sf100.lineitem a CROSS JOIN tpch.sf100.lineitem b", true);
    std::string key;
    {
        CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "a cancelled execution");
        // The runner thread records the key of the error Run throws; it is read only after join.
        std::thread runner([&] { key = CorvoTest::ThrownKey([&] { Run(*executor); }); });
        // Whenever the cancel comes (it stays until cleared), the query, which would run for
        // hours, ends; it comes once the server runs the query, so that it ends a running one.
        for (std::string state = ServerState(marker);
             (state != "RUNNING") && (state != "FAILED") && (state != "FINISHED"); state = ServerState(marker))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Called from the main thread while the runner thread is inside Run.
        executor->CancelExecute();
        runner.join();
    }
    EXPECT_EQ("OperationCanceledError", key);

    // Cleared (as the ODBC layer does at the statement's next call), the statement runs again.
    m_statement->ClearCancel();
    executor = Prepare("SELECT 1", true);
    EXPECT_EQ(1u, ReadAll(*Run(*executor)).size());
}

TEST_F(PRDataEngineIntegrationTest, EveryTypeReachesItsCellValue)
{
    for (const char* unicode : {"1", "0"})
    {
        SCOPED_TRACE(unicode);
        // Reconnects with the setting, so the narrow and wide character types are each checked on
        // a fresh connection.
        ConnectWith({{"UseUnicodeSqlCharacterTypes", unicode}});
        auto executor =
            Prepare("SELECT true, TINYINT '-7', SMALLINT '300', 70000, BIGINT '-5', REAL '1.5', DOUBLE '2.5', "
                    "nan(), DECIMAL '-12.30', DATE '2024-02-29', TIME '10:11:12.123', "
                    "TIMESTAMP '2024-01-02 03:04:05.123456789012', INTERVAL '3' MONTH, "
                    "INTERVAL '2 03:04:05.500' DAY TO SECOND, X'000102', ARRAY[1, 2], 'a' || chr(0) || 'b', "
                    "CAST('xy' AS CHAR(3)), TIMESTAMP '2024-01-02 03:04:05 UTC', CAST(NULL AS DATE)",
                    true);
        IResult* result = Run(*executor);
        const auto rows = ReadAll(*result);
        ASSERT_EQ(1u, rows.size());
        IColumns* columns = result->GetSelectColumns();
        ASSERT_EQ(20, columns->GetColumnCount());
        const bool wide = std::string(unicode) == "1";
        EXPECT_EQ(wide ? SQL_WVARCHAR : SQL_VARCHAR, columns->GetColumn(16)->GetMetadata()->GetSqlType());
        EXPECT_EQ(wide ? SQL_WCHAR : SQL_CHAR, columns->GetColumn(17)->GetMetadata()->GetSqlType());
        // Column 11 is timestamp(12); its reported precision is 9 digits.
        EXPECT_EQ(9, columns->GetColumn(11)->GetMetadata()->GetPrecision());
        // Column 14 is the varbinary X'000102', three bytes with a leading NUL.
        EXPECT_EQ(std::string("\x00\x01\x02", 3), rows[0][14]);
        EXPECT_EQ("[1,2]", rows[0][15]);
        // A narrow VARCHAR value with a NUL in it comes whole.
        EXPECT_EQ(std::string("a\0b", 3), rows[0][16]);
        EXPECT_EQ("xy ", rows[0][17]);
        EXPECT_EQ("2024-01-02 03:04:05 UTC", rows[0][18]);
        EXPECT_EQ("NULL", rows[0][19]);
    }
}

TEST_F(PRDataEngineIntegrationTest, PreparedWithoutTheServerRunsAgainOnEachExecution)
{
    // With this setting the executor runs the statement text again at each execution; regionkey 2
    // holds five nations.
    ConnectWith({{"ForceNoPrepare", "1"}});
    auto executor = Prepare("SELECT name FROM tpch.tiny.nation WHERE regionkey = 2", false);
    for (int execution = 0; execution < 3; ++execution)
    {
        SCOPED_TRACE(execution);
        IResult* result = Run(*executor);
        EXPECT_EQ(5u, ReadAll(*result).size());
        result->CloseCursor();
    }
}

TEST_F(PRDataEngineIntegrationTest, FailedDescriptionReleasesThePreparedStatement)
{
    // PREPARE only parses: the missing table shows when the output is described.
    EXPECT_EQ("PRQueryError",
              CorvoTest::ThrownKey([&] { Prepare("SELECT * FROM tpch.tiny.missing WHERE 1 = 1", false); }));
    auto executor = Prepare("SELECT 1", false);
    auto* prepared = dynamic_cast<PRQueryExecutor*>(executor.get());
    ASSERT_NE(nullptr, prepared);
    const std::string name = prepared->GetPreparedName().GetAsUTF8();
    ASSERT_EQ(0u, name.rfind("stmt", 0));
    // Names are "stmt" and a number; the check expects the failed Prepare to have taken the number
    // just before, so "stmt7" gives "stmt6".
    const std::string failed = "stmt" + std::to_string(std::stoll(name.substr(4)) - 1);
    PRSessionState& session = static_cast<PRConnection*>(m_connection.get())->GetSessionState();
    EXPECT_TRUE(session.HasPreparedStatement(name));
    EXPECT_FALSE(session.HasPreparedStatement(failed)) << failed;
    // Destroying the executor removes its prepared statement from the connection's session.
    executor.reset();
    EXPECT_FALSE(session.HasPreparedStatement(name));
}
