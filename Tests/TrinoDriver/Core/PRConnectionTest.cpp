// The Trino connection through the DSI interfaces: driver, environment, connection, statement.
#include "Common/ErrorKey.h"
#include "DSIConnProperties.h"
#include "DSIDriverProperties.h"
#include "IDataEngine.h"
#include "KSCredentialFactory.h"
#include "KSLocalCredentials.h"
#include "PRConnection.h"
#include "PRDriver.h"
#include "PRStatement.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include <unistd.h>

using namespace Corvo::Presto;
using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;
using CorvoTest::StubServer;
using CorvoTest::ThrownKey;

namespace {
DSIConnSettingRequestMap Settings(const std::vector<std::pair<std::string, std::string>>& in_entries)
{
    DSIConnSettingRequestMap settings;
    for (const auto& [key, value] : in_entries)
    {
        settings[corvo_wstring::CreateFromUTF8(key)] = Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(value));
    }
    return settings;
}

class PRConnectionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_stub = new StubServer();
        RegisterProductInfo();
        s_driver = new PRDriver();
    }
    static void TearDownTestSuite()
    {
        delete s_driver;
        delete s_stub;
    }
    void SetUp() override
    {
        s_stub->Reset();
        m_environment = s_driver->CreateEnvironment();
        // As the ODBC layer stores it in every new environment; the data engine reads it.
        m_environment->SetProperty(DSI_ENV_CLIENT_INTERFACE,
                                   Corvo::Support::AttributeData::MakeNewInt32AttributeData(0));
        m_connection.reset(static_cast<PRConnection*>(m_environment->CreateConnection().release()));
    }

    std::vector<std::pair<std::string, std::string>> Base() const
    {
        return {{"Host", "127.0.0.1"}, {"Port", std::to_string(s_stub->Port())}, {"UID", "carol"}};
    }

    std::string Text(int32_t in_key) { return m_connection->GetProperty(in_key)->GetWStringValue().GetAsUTF8(); }

    // Runs SQL of the application's on the statement, the server answering with the script, and
    // hands the statement the update type of the answer.
    static void RunAsApplication(PRStatement& io_statement, const std::string& in_sql, const std::string& in_script,
                                 const char* in_answer)
    {
        s_stub->Script(in_script);
        std::string body;
        io_statement.GetPrestoAPI().Execute(in_sql, body);
        rapidjson::Document document;
        document.Parse(in_answer);
        io_statement.ProcessUpdateType(document);
    }

    // Runs SQL of the application's through the statement's data engine, as SQLExecDirect does.
    static void ExecuteDirect(IStatement& io_statement, const std::string& in_sql)
    {
        const std::unique_ptr<IDataEngine> engine = io_statement.CreateDataEngine();
        engine->SetDirectExecute();
        engine->Prepare(corvo_wstring::CreateFromUTF8(in_sql), false)->Execute(nullptr, nullptr, nullptr, nullptr);
    }

    static StubServer* s_stub;
    static PRDriver* s_driver;
    std::unique_ptr<IEnvironment> m_environment;
    std::unique_ptr<PRConnection> m_connection;
};
StubServer* PRConnectionTest::s_stub = nullptr;
PRDriver* PRConnectionTest::s_driver = nullptr;

TEST_F(PRConnectionTest, ConnectFillsTheInfoProperties)
{
    auto settings = Base();
    settings.push_back({"Catalog", "tpch"});
    m_connection->Connect(Settings(settings));
    EXPECT_EQ("476", Text(DSI_CONN_DBMS_VER));
    EXPECT_EQ("PRESTO", Text(DSI_CONN_DBMS_NAME));
    EXPECT_EQ("carol", Text(DSI_CONN_USER_NAME));
    EXPECT_EQ("tpch", Text(DSI_CONN_CURRENT_CATALOG));
    EXPECT_EQ(0x7FEF7Fu, m_connection->GetProperty(DSI_CONN_NUMERIC_FUNCTIONS)->GetUInt32Value());
    EXPECT_EQ(0x5F7Du, m_connection->GetProperty(DSI_CONN_STRING_FUNCTIONS)->GetUInt32Value());
    EXPECT_EQ(0xE7FFFu, m_connection->GetProperty(DSI_CONN_TIMEDATE_FUNCTIONS)->GetUInt32Value());
    EXPECT_EQ(2u, m_connection->GetProperty(DSI_CONN_TXN_CAPABLE)->GetUInt16Value());

    // A USE answered by the server shows in the current catalog, and a reset restores the connect's.
    s_stub->Script(R"([{"path": "/v1/statement", "body": "{}", "headers": [["X-Trino-Set-Catalog", "memory"]]}])");
    auto statement = m_connection->CreateStatement();
    std::string body;
    static_cast<PRStatement*>(statement.get())->GetPrestoAPI().Execute(std::string("USE memory.default"), body);
    EXPECT_EQ("memory", Text(DSI_CONN_CURRENT_CATALOG));
    m_connection->Reset();
    EXPECT_EQ("tpch", Text(DSI_CONN_CURRENT_CATALOG));
    EXPECT_EQ("476", Text(DSI_CONN_DBMS_VER));
}

TEST_F(PRConnectionTest, ConfigValToTestNeverShowsASecret)
{
    const std::pair<std::string, const char*> cases[] = {
        {"Catalog", "DSConfigValTest"},
        {"PWD", "DSSensitiveConfigUsedInTestError"},
        {"ExtraCredentials", "DSSensitiveConfigUsedInTestError"},
        {"AccessToken", "DSSensitiveConfigUsedInTestError"},
        {"Missing", "DSTestConfigNotPassedInError"},
    };
    for (const auto& [name, key] : cases)
    {
        auto settings = Base();
        settings.insert(settings.end(), {{"Catalog", "c"},
                                         {"PWD", "pw"},
                                         {"ExtraCredentials", "a:b"},
                                         {"AccessToken", "t"},
                                         {"ConfigValToTest", name}});
        auto connection = m_environment->CreateConnection();
        EXPECT_EQ(key, ThrownKey([&] { connection->Connect(Settings(settings)); })) << name;
    }
}

TEST_F(PRConnectionTest, IdentifierLengthsAndTransactions)
{
    auto settings = Base();
    settings.insert(settings.end(), {{"MaxCatalogNameLen", "70000"}, {"MaxTableNameLen", "128"}});
    m_connection->Connect(Settings(settings));
    EXPECT_EQ(128u, m_connection->GetProperty(DSI_CONN_MAX_TABLE_NAME_LEN)->GetUInt16Value());
    m_connection->Reset();
    EXPECT_EQ(128u, m_connection->GetProperty(DSI_CONN_MAX_TABLE_NAME_LEN)->GetUInt16Value());

    s_stub->Reset();
    s_stub->Script(
        R"([{"path": "/v1/statement", "body": "{}", "headers": [["X-Trino-Started-Transaction-Id", "tx9"]]}])");
    m_connection->BeginTransaction();
    const rapidjson::Document requests = s_stub->Requests();
    EXPECT_STREQ("START TRANSACTION ISOLATION LEVEL READ UNCOMMITTED, READ WRITE", requests[0]["body"].GetString());
    EXPECT_TRUE(m_connection->GetSessionState().IsInTransaction());
    s_stub->Script(
        R"([{"path": "/v1/statement", "body": "{}", "headers": [["X-Trino-Clear-Transaction-Id", "true"]]}])");
    m_connection->Commit();
    EXPECT_FALSE(m_connection->GetSessionState().IsInTransaction());
}

// Hears what the connection tells the ODBC layer about transactions.
struct Listener : ITransactionStateListener
{
    std::string m_heard;
    void NotifyBegin() override { m_heard += "begin;"; }
    void NotifyCommit(bool in_byApplication) override { m_heard += in_byApplication ? "commit;" : "commit(driver);"; }
    void NotifyRollback(bool in_byApplication) override
    {
        m_heard += in_byApplication ? "rollback;" : "rollback(driver);";
    }
};

TEST_F(PRConnectionTest, TransactionsTheApplicationRunsAsSql)
{
    Listener listener;
    m_connection->SetTransactionStateListener(&listener);
    m_connection->Connect(Settings(Base()));
    auto statement = m_connection->CreateStatement();
    PRStatement& prStatement = *static_cast<PRStatement*>(statement.get());
    const auto run = [&](const char* in_sql, const char* in_script, const char* in_answer) {
        RunAsApplication(prStatement, in_sql, in_script, in_answer);
    };
    run("START TRANSACTION",
        R"([{"path": "/v1/statement", "body": "{}", "headers": [["X-Trino-Started-Transaction-Id", "t1"]]}])",
        R"({"updateType": "start transaction"})");
    EXPECT_EQ(0u, m_connection->GetProperty(DSI_CONN_AUTOCOMMIT)->GetUInt32Value());
    EXPECT_EQ("t1", m_connection->GetSessionState().GetTransactionId());
    // Without the server's clear header the transaction stays open.
    run("COMMIT", R"([{"path": "/v1/statement", "body": "{}"}])", R"({"updateType": "COMMIT"})");
    EXPECT_EQ("begin;", listener.m_heard);
    run("COMMIT", R"([{"path": "/v1/statement", "body": "{}", "headers": [["X-Trino-Clear-Transaction-Id", "true"]]}])",
        R"({"updateType": "COMMIT"})");
    EXPECT_EQ("begin;commit;", listener.m_heard);
    EXPECT_EQ(1u, m_connection->GetProperty(DSI_CONN_AUTOCOMMIT)->GetUInt32Value());
    EXPECT_FALSE(m_connection->GetSessionState().IsInTransaction());
    EXPECT_EQ(0, prStatement.GetNextStatementId());
    EXPECT_EQ(1, prStatement.GetNextStatementId());
}

TEST_F(PRConnectionTest, FileDsnSuppliesTheNamedKeys)
{
    const std::string path = ::testing::TempDir() + "prconnection_" + std::to_string(getpid()) + ".dsn";
    {
        std::ofstream file(path);
        file << "[ODBC]\nHost=127.0.0.1\nPort=" << s_stub->Port() << "\nCatalog=fromfile\n";
    }
    m_connection->Connect(Settings({{"Host", "nowhere.invalid"},
                                    {"Port", "1"},
                                    {"Catalog", "tpch"},
                                    {"ConfigsFromFileDSN", " Host , Port "},
                                    {"FILEDSN", path}}));
    // Host and Port came from the file; Catalog, not named, from the connection string.
    EXPECT_EQ("tpch", Text(DSI_CONN_CURRENT_CATALOG));
    EXPECT_EQ("476", Text(DSI_CONN_DBMS_VER));
    std::remove(path.c_str());
}

} // namespace

namespace {
// Stub answers of the statement endpoint: a bare success, one that names a transaction, one that
// clears it, and a failure.
std::string Answer(const char* in_header = nullptr, const char* in_value = nullptr)
{
    std::string answer = R"({"path": "/v1/statement", "body": "{}")";
    if (nullptr != in_header)
        answer += std::string(R"(, "headers": [[")") + in_header + R"(", ")" + in_value + R"("]])";
    return answer + "}";
}
const std::string FAILED =
    R"({"path": "/v1/statement", "body": "{\"id\": \"q\", \"error\": {\"message\": \"aborted\", \"errorCode\": 22}}"})";
} // namespace

TEST_F(PRConnectionTest, QueriesLeftEarlyKeepTheApplicationsTransaction)
{
    const RESTInterrupt running;
    m_connection->Connect(Settings(Base()));
    EXPECT_EQ("", m_connection->QueryStarting(running));
    s_stub->Script("[" + Answer("X-Trino-Started-Transaction-Id", "tx1") + "]");
    m_connection->BeginTransaction();

    const std::string id = m_connection->QueryStarting(running);
    EXPECT_EQ("tx1", id);
    // Another query still reads in it: the rest is read instead.
    EXPECT_EQ("tx1", m_connection->QueryStarting(running));
    EXPECT_EQ(PRQueryEnding::READ_TO_END, m_connection->ChooseEnding(id));
    m_connection->QueryEnded(id);
    // A query of an ended transaction is only cancelled.
    EXPECT_EQ(PRQueryEnding::CANCEL, m_connection->ChooseEnding("tx0"));
    // A transaction that has only read is rolled back and begun again. Until it is, a query that
    // starts waits for the new transaction, and its cancel ends the wait.
    m_connection->NoteUpdateType("SET SESSION");
    EXPECT_EQ(PRQueryEnding::CANCEL_AND_RENEW, m_connection->ChooseEnding(id));
    RESTInterrupt canceled;
    canceled.Cancel();
    EXPECT_EQ("OperationCanceledError", ThrownKey([&] { m_connection->QueryStarting(canceled); }));

    s_stub->Reset();
    s_stub->Script("[" + Answer("X-Trino-Clear-Transaction-Id", "true") + "," +
                   Answer("X-Trino-Started-Transaction-Id", "tx2") + "]");
    m_connection->RenewTransaction(id);
    rapidjson::Document requests = s_stub->Requests();
    ASSERT_EQ(2u, requests.Size());
    EXPECT_STREQ("ROLLBACK", requests[0]["body"].GetString());
    EXPECT_STREQ("START TRANSACTION ISOLATION LEVEL READ UNCOMMITTED, READ WRITE", requests[1]["body"].GetString());
    EXPECT_EQ("tx2", m_connection->GetSessionState().GetTransactionId());
    // The new transaction has no writes.
    EXPECT_EQ("tx2", m_connection->QueryStarting(running));
    EXPECT_EQ(PRQueryEnding::CANCEL_AND_RENEW, m_connection->ChooseEnding("tx2"));

    // Without a new transaction the statements keep naming the ended one (refused by the server),
    // never running in auto-commit while the application believes in its transaction.
    s_stub->Script("[" + Answer("X-Trino-Clear-Transaction-Id", "true") + "," + FAILED + "]");
    m_connection->RenewTransaction("tx2");
    EXPECT_EQ("tx2", m_connection->GetSessionState().GetTransactionId());
    // A write must never be rolled back behind the application's back.
    EXPECT_EQ("tx2", m_connection->QueryStarting(running));
    m_connection->NoteUpdateType("insert");
    EXPECT_EQ(PRQueryEnding::READ_TO_END, m_connection->ChooseEnding("tx2"));
}

TEST_F(PRConnectionTest, FailedCommitOrRollbackEndsTheTransaction)
{
    Listener listener;
    m_connection->SetTransactionStateListener(&listener);
    m_connection->Connect(Settings(Base()));
    for (const bool commit : {true, false})
    {
        s_stub->Reset();
        // The server refuses the end and keeps naming the transaction until a ROLLBACK clears it.
        s_stub->Script("[" + Answer("X-Trino-Started-Transaction-Id", "tx7") + "," + FAILED + "," +
                       Answer("X-Trino-Clear-Transaction-Id", "true") + "]");
        m_connection->BeginTransaction();
        listener.m_heard.clear();
        EXPECT_EQ("PRQueryError", ThrownKey([&] { commit ? m_connection->Commit() : m_connection->Rollback(); }));
        EXPECT_FALSE(m_connection->GetSessionState().IsInTransaction());
        EXPECT_EQ("rollback(driver);", listener.m_heard);
        const rapidjson::Document requests = s_stub->Requests();
        ASSERT_EQ(3u, requests.Size());
        EXPECT_STREQ(commit ? "COMMIT" : "ROLLBACK", requests[1]["body"].GetString());
        EXPECT_STREQ("ROLLBACK", requests[2]["body"].GetString());
        // Whatever reads the transaction state sees none: the next one is begun anew.
        EXPECT_EQ("", m_connection->QueryStarting(RESTInterrupt()));
    }
}

// The application's COMMIT or ROLLBACK sent as SQL ends the transaction as SQLEndTran's does when
// the server refuses it, in its own transaction of an auto-commit connection and in the driver's.
TEST_F(PRConnectionTest, FailedCommitOrRollbackOfTheApplicationsSqlEndsTheTransaction)
{
    Listener listener;
    m_connection->SetTransactionStateListener(&listener);
    m_connection->Connect(Settings(Base()));
    auto statement = m_connection->CreateStatement();
    PRStatement& prStatement = *static_cast<PRStatement*>(statement.get());
    for (const char* end : {"COMMIT", "rollback work"})
    {
        for (const bool own : {true, false})
        {
            SCOPED_TRACE(std::string(end) + (own ? ", the application's own transaction" : ", the driver's"));
            s_stub->Reset();
            if (own)
            {
                RunAsApplication(prStatement, "START TRANSACTION",
                                 "[" + Answer("X-Trino-Started-Transaction-Id", "t1") + "]",
                                 R"({"updateType": "START TRANSACTION"})");
            }
            else
            {
                s_stub->Script("[" + Answer("X-Trino-Started-Transaction-Id", "t1") + "]");
                m_connection->BeginTransaction();
            }
            listener.m_heard.clear();
            // The server refuses the end; the driver's ROLLBACK after it finds nothing to end.
            s_stub->Script("[" + FAILED + "," + FAILED + "]");
            EXPECT_EQ("PRQueryError", ThrownKey([&] { ExecuteDirect(*statement, end); }));
            EXPECT_EQ("rollback(driver);", listener.m_heard);
            EXPECT_FALSE(m_connection->GetSessionState().IsInTransaction());
            EXPECT_EQ("", m_connection->QueryStarting(RESTInterrupt()));
            if (own)
            {
                EXPECT_EQ(1u, m_connection->GetProperty(DSI_CONN_AUTOCOMMIT)->GetUInt32Value());
            }
            const rapidjson::Document requests = s_stub->Requests();
            ASSERT_EQ(3u, requests.Size());
            EXPECT_STREQ(end, requests[1]["body"].GetString());
            EXPECT_STREQ("ROLLBACK", requests[2]["body"].GetString());
            EXPECT_EQ("t1", StubServer::Header(requests[2], "X-Trino-Transaction-Id"));
        }
    }
}

// SQL_ATTR_AUTOCOMMIT set off inside the application's own transaction puts the connection in
// manual-commit mode, which every end of the transaction leaves in force.
TEST_F(PRConnectionTest, AutoCommitOffInsideTheApplicationsTransactionLastsPastItsEnd)
{
    Listener listener;
    m_connection->SetTransactionStateListener(&listener);
    m_connection->Connect(Settings(Base()));
    auto statement = m_connection->CreateStatement();
    PRStatement& prStatement = *static_cast<PRStatement*>(statement.get());
    const std::string cleared = Answer("X-Trino-Clear-Transaction-Id", "true");
    const struct
    {
        const char* m_name;
        std::function<void()> m_end;
    } ends[] = {
        {"SQLEndTran commit", [&] { m_connection->Commit(); }},
        {"SQLEndTran rollback", [&] { m_connection->Rollback(); }},
        {"failed SQLEndTran", [&] { ThrownKey([&] { m_connection->Commit(); }); }},
        {"COMMIT as SQL",
         [&] { RunAsApplication(prStatement, "COMMIT", "[" + cleared + "]", R"({"updateType": "COMMIT"})"); }},
        {"failed COMMIT as SQL", [&] { ThrownKey([&] { ExecuteDirect(*statement, "COMMIT"); }); }},
    };
    for (const auto& end : ends)
    {
        for (const bool off : {true, false})
        {
            SCOPED_TRACE(std::string(end.m_name) + (off ? ", set off" : ", nothing set"));
            s_stub->Reset();
            RunAsApplication(prStatement, "START TRANSACTION",
                             "[" + Answer("X-Trino-Started-Transaction-Id", "t1") + "]",
                             R"({"updateType": "START TRANSACTION"})");
            if (off)
            {
                m_connection->SetProperty(DSI_CONN_AUTOCOMMIT,
                                          Corvo::Support::AttributeData::MakeNewUInt32AttributeData(0));
            }
            const bool failed = (std::string(end.m_name).rfind("failed", 0) == 0);
            s_stub->Script("[" + (failed ? FAILED : cleared) + "," + cleared + "]");
            end.m_end();
            EXPECT_FALSE(m_connection->GetSessionState().IsInTransaction());
            EXPECT_EQ(off ? 0u : 1u, m_connection->GetProperty(DSI_CONN_AUTOCOMMIT)->GetUInt32Value());
            m_connection->SetProperty(DSI_CONN_AUTOCOMMIT,
                                      Corvo::Support::AttributeData::MakeNewUInt32AttributeData(1));
        }
    }
}

TEST_F(PRConnectionTest, AutoCommitSettingEndsTheApplicationsTransactionAtEveryEnd)
{
    Listener listener;
    m_connection->SetTransactionStateListener(&listener);
    auto settings = Base();
    settings.emplace_back("AutoCommit", "1");
    m_connection->Connect(Settings(settings));
    auto statement = m_connection->CreateStatement();
    PRStatement& prStatement = *static_cast<PRStatement*>(statement.get());
    const struct
    {
        const char* m_name;
        bool m_commit;
        std::string m_answer;
        const char* m_thrown;
        const char* m_heard;
    } ends[] = {
        {"commit", true, Answer("X-Trino-Clear-Transaction-Id", "true"), "", "begin;"},
        {"rollback", false, Answer("X-Trino-Clear-Transaction-Id", "true"), "", "begin;"},
        // The server keeps no transaction after a failed end: the ODBC layer hears of a rollback.
        {"failed commit", true, FAILED, "PRQueryError", "begin;rollback(driver);"},
        {"failed rollback", false, FAILED, "PRQueryError", "begin;rollback(driver);"},
    };
    for (const auto& end : ends)
    {
        s_stub->Reset();
        listener.m_heard.clear();
        RunAsApplication(prStatement, "START TRANSACTION", "[" + Answer("X-Trino-Started-Transaction-Id", "t1") + "]",
                         R"({"updateType": "START TRANSACTION"})");
        EXPECT_EQ(0u, m_connection->GetProperty(DSI_CONN_AUTOCOMMIT)->GetUInt32Value()) << end.m_name;
        s_stub->Script("[" + end.m_answer + "," + Answer("X-Trino-Clear-Transaction-Id", "true") + "]");
        EXPECT_EQ(end.m_thrown, ThrownKey([&] { end.m_commit ? m_connection->Commit() : m_connection->Rollback(); }))
            << end.m_name;
        EXPECT_EQ(end.m_heard, listener.m_heard) << end.m_name;
        EXPECT_EQ(1u, m_connection->GetProperty(DSI_CONN_AUTOCOMMIT)->GetUInt32Value()) << end.m_name;
        EXPECT_FALSE(m_connection->GetSessionState().IsInTransaction()) << end.m_name;
        // The statement after it commits at once.
        EXPECT_EQ("", m_connection->QueryStarting(RESTInterrupt())) << end.m_name;
    }

    // Manual-commit mode is replaced by auto-commit, which ODBC reports as an option value changed.
    const Corvo::Support::AttributeData off(std::uint32_t{0});
    EXPECT_FALSE(m_connection->IsValueSupported(DSI_CONN_AUTOCOMMIT, off));
    const std::unique_ptr<Corvo::Support::AttributeData> closest(
        m_connection->GetClosestSupportedValue(DSI_CONN_AUTOCOMMIT, off));
    ASSERT_TRUE(closest);
    EXPECT_EQ(1u, closest->GetUInt32Value());

    // Once disconnected, the next connect decides again.
    m_connection->Disconnect();
    EXPECT_TRUE(m_connection->IsValueSupported(DSI_CONN_AUTOCOMMIT, off));
}

TEST_F(PRConnectionTest, NativeSqlRewritesTheEscapesOfEveryStatement)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"INSERT INTO t VALUES (1, {ts '2024-01-31 10:00:00'});",
         u"INSERT INTO t VALUES (1, TIMESTAMP '2024-01-31 10:00:00')"},
        {u"  update t set d = {d '2024-01-01'}", u"  update t set d = DATE '2024-01-01'"},
        {u"SELECT TOP 2 a FROM t ;  ", u"SELECT a FROM t LIMIT 2 "},
        {u"INSERT INTO t SELECT TOP 2 a FROM u", u"INSERT INTO t SELECT TOP 2 a FROM u"},
        // A TOP that cannot be placed leaves the statement as the application wrote it.
        {u"SELECT (SELECT TOP 3 a FROM t", u"SELECT (SELECT TOP 3 a FROM t"},
    };
    for (const auto& [in, out] : cases)
    {
        corvo_wstring native;
        m_connection->ToNativeSql(corvo_wstring(in), native);
        EXPECT_EQ(corvo_wstring(out).GetAsUTF8(), native.GetAsUTF8());
    }
}

TEST_F(PRConnectionTest, TheCredentialsOfAConnectionUseTheKerberosClientsGssapi)
{
    // The machine has MIT Kerberos: the factory is the GSSAPI one, and its credentials acquire
    // nothing until a connection asks for a token.
    std::unique_ptr<Corvo::Support::ICredentialFactory> factory = s_driver->CreateCredentialFactory();
    ASSERT_NE(nullptr, dynamic_cast<Corvo::KerberosSupport::KSCredentialFactory*>(factory.get()));
    std::unique_ptr<Corvo::Support::ICredentials> credentials = factory->GetLocalCredentials();
    factory.reset();
    EXPECT_NE(nullptr, dynamic_cast<Corvo::KerberosSupport::KSLocalCredentials*>(credentials.get()));
}
