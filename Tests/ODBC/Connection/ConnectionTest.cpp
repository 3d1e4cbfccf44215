/*
 * Drives Connection's ODBC entry points against a fake DSI driver: driver connect with and without
 * a prompt or dialog, browse connect, attribute and info requests, disconnect and transaction
 * ends, cancel, and masking of secrets in the log. The fixture builds an environment from the fake
 * driver, sets ODBC 3 and allocates one connection. The fake engine behind that connection
 * requires HOST, UID and PWD and reports full transaction support with a single active
 * transaction. Each test checks a return code and then the SQLSTATEs posted, which States reads
 * from the handle's diagnostics.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Connection/Connection.h"
#include "Connection/ConnectionAttributes.h"
#include "DSIConnProperties.h"
#include "Environment/Environment.h"
#include "ODBC/Common/DiagnosticsReader.h"
#include "ODBC/Common/FakeDSIDriver.h"
#include "ODBC/ODBCIniFile.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;
using CorvoTest::States;

namespace {
// Integer attribute values travel in the pointer argument, as ODBC passes them.
SQLPOINTER Value(std::uintptr_t in_value)
{
    return reinterpret_cast<SQLPOINTER>(in_value);
}

// Widens one byte to one character, so it gives the right text only for ASCII input.
std::u16string Wide(const std::string& in_text)
{
    return std::u16string(in_text.begin(), in_text.end());
}

// Points into io_text's own buffer, so the pointer is valid only while that string lives and is
// not resized.
SQLWCHAR* Text(std::u16string& io_text)
{
    return reinterpret_cast<SQLWCHAR*>(io_text.data());
}

class ConnectionTest : public testing::Test
{
protected:
    // m_environment is built from m_driver, which works only because m_driver is declared before
    // it among the members.
    ConnectionTest() : m_environment(m_driver.CreateEnvironment())
    {
        CorvoTest::UseOdbcIni();
        // Runs for each fake connection the driver creates, including the ones later tests
        // allocate themselves, so it must be set before the first Allocate. Browse output later
        // shows HOST under the label "Server".
        m_driver.m_onNewConnection = [this](CorvoTest::FakeDSIConnection& io_connection) {
            io_connection.m_wanted = {{"HOST", "Server", {}, true}, {"UID", "", {}, true}, {"PWD", "", {}, true}};
            SetEngineInfo(io_connection, SQL_TXN_CAPABLE, std::make_unique<AttributeData>(uint16_t{SQL_TC_ALL}));
            SetEngineInfo(io_connection, SQL_CURSOR_COMMIT_BEHAVIOR,
                          std::make_unique<AttributeData>(uint16_t{SQL_CB_PRESERVE}));
            SetEngineInfo(io_connection, SQL_MULTIPLE_ACTIVE_TXN, std::make_unique<AttributeData>(corvo_wstring(u"N")));
        };
        // ODBC requires the version to be set before a connection handle can be allocated.
        EXPECT_EQ(SQL_SUCCESS, m_environment.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, Value(SQL_OV_ODBC3), 0));
        m_connection = Allocate();
        // Allocate has just made the driver create a fake connection, which is the last one in its
        // list.
        m_engine = m_driver.m_connections.back();
    }

    // ASSERT_TRUE in a void helper returns only from the helper, so a failed key lookup marks the
    // test failed but lets it go on.
    static void SetEngineInfo(CorvoTest::FakeDSIConnection& io_connection, SQLUSMALLINT in_infoType,
                              std::unique_ptr<AttributeData> in_value)
    {
        int32_t key = 0;
        // Info types are kept in the fake engine's property map under a key, not under the ODBC
        // number itself.
        ASSERT_TRUE(Corvo::DSI::DSIConnProperties::LookupInfoTypeKey(in_infoType, key));
        io_connection.m_properties[key] = std::move(in_value);
    }

    Connection* Allocate()
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, m_environment.SQLAllocHandle(SQL_HANDLE_DBC, &m_environment, &handle));
        // The handle points to the ObjectWithHandle base, so it is cast through that type to reach
        // Connection.
        return static_cast<Connection*>(static_cast<ObjectWithHandle*>(handle));
    }

    // No window handle is passed, so this path can never show a dialog. out holds 512 characters,
    // but only in_bufferLength is reported to the driver; the truncation test relies on this by
    // passing 8.
    SQLRETURN DriverConnect(Connection* io_connection, const std::string& in_text, SQLUSMALLINT in_completion,
                            std::string* out_text = nullptr, SQLSMALLINT in_bufferLength = 256)
    {
        std::u16string text = Wide(in_text);
        SQLWCHAR out[512] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN result = io_connection->SQLDriverConnectW(nullptr, Text(text), SQL_NTS, out, in_bufferLength,
                                                                  &length, in_completion);
        if (out_text)
            *out_text = CorvoTest::NarrowOf(out);
        return result;
    }

    SQLRETURN Connect(const std::string& in_text = "DRIVER=X;HOST=h;UID=u;PWD=p")
    {
        return DriverConnect(m_connection, in_text, SQL_DRIVER_NOPROMPT);
    }

    CorvoTest::FakeDSIDriver m_driver;
    Environment m_environment;
    Connection* m_connection = nullptr;
    CorvoTest::FakeDSIConnection* m_engine = nullptr;
};
} // namespace

TEST_F(ConnectionTest, DriverConnectWithoutPromptNamesWhatIsMissing)
{
    EXPECT_EQ(SQL_ERROR, DriverConnect(m_connection, "DRIVER=X;HOST=h", SQL_DRIVER_NOPROMPT));
    // Diagnostic records read as "state|locale|number|message key|arguments". The missing keys are
    // listed in sorted order.
    const std::vector<std::string> records = CorvoTest::ReadDiagnostics(m_connection->GetDiagManager());
    ASSERT_EQ(2u, records.size());
    // The credential record is posted first and the connection failure second.
    EXPECT_EQ("08001|en-US|1|UnableToEstConn|{[PWD] [UID]}", records[1]);
    EXPECT_EQ("28000|en-US|1|CredentialMissing|{[PWD] [UID]}", records[0]);
    EXPECT_FALSE(m_connection->IsConnected());
    EXPECT_EQ(0, m_engine->m_connects);

    // A driver that cannot show a dialog: a complete string connects, an incomplete one ends in IM008.
    EXPECT_EQ(SQL_ERROR, DriverConnect(m_connection, "DRIVER=X;HOST=h", SQL_DRIVER_PROMPT));
    // A failed call clears the earlier records, so exactly these three states remain: the two from
    // the missing keys, then IM008 for the prompt that cannot happen.
    EXPECT_EQ((std::vector<std::string>{"28000", "08001", "IM008"}), States(m_connection->GetDiagManager()));
    // Nor can one without a parent window, whatever the engine says.
    m_engine->m_canPrompt = true;
    // A completion mode that may prompt still fails without a parent window, even though
    // m_canPrompt is now true.
    EXPECT_EQ(SQL_ERROR, DriverConnect(m_connection, "DRIVER=X;HOST=h", SQL_DRIVER_COMPLETE_REQUIRED));
    EXPECT_EQ((std::vector<std::string>{"28000", "08001", "IM008"}), States(m_connection->GetDiagManager()));
    // Nothing is missing here, so a completion mode that may prompt connects without asking for
    // anything.
    EXPECT_EQ(SQL_SUCCESS, DriverConnect(m_connection, "DRIVER=X;HOST=h;UID=u;PWD=p", SQL_DRIVER_COMPLETE));
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_EQ("p", m_engine->m_connectedWith.at("PWD"));
}

TEST_F(ConnectionTest, ADialogCompletesTheSettingsOrCancelsTheConnect)
{
    m_engine->m_canPrompt = true;
    // Only its address is used, to give the call a non-null parent window.
    int window = 0;
    std::u16string text = Wide("DRIVER=X;UID=u");
    SQLWCHAR out[256] = {};
    SQLSMALLINT length = 0;
    // The user cancels: nothing is connected and nothing posted.
    EXPECT_EQ(SQL_NO_DATA,
              m_connection->SQLDriverConnectW(&window, Text(text), SQL_NTS, out, 256, &length, SQL_DRIVER_COMPLETE));
    EXPECT_TRUE(States(m_connection->GetDiagManager()).empty());
    EXPECT_FALSE(m_connection->IsConnected());

    m_engine->m_dialogInput = {{"HOST", "h"}, {"PWD", "secret"}};
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLDriverConnectW(&window, Text(text), SQL_NTS, out, 256, &length, SQL_DRIVER_PROMPT));
    EXPECT_TRUE(m_connection->IsConnected());
    // Two dialogs: the cancelled one and this one.
    EXPECT_EQ(2, m_engine->m_dialogs);
    EXPECT_EQ("h", m_engine->m_connectedWith.at("HOST"));
    // What the user entered comes back in the output string.
    EXPECT_EQ("DRIVER=X;HOST=h;PWD=secret;UID=u;", CorvoTest::NarrowOf(out));
}

TEST_F(ConnectionTest, ATruncatedOutputStringStillConnects)
{
    std::string out;
    // A buffer of 8 characters holds 7 plus the terminator, so the output is "DRIVER=" and 01004
    // reports the truncation, yet the connect itself succeeds.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              DriverConnect(m_connection, "UID=u;DRIVER={X};HOST=h;PWD=p", SQL_DRIVER_NOPROMPT, &out, 8));
    EXPECT_EQ("DRIVER=", out);
    EXPECT_EQ(std::vector<std::string>{"01004"}, States(m_connection->GetDiagManager()));
    EXPECT_TRUE(m_connection->IsConnected());
    // Connecting an already connected handle is refused with 08002.
    EXPECT_EQ(SQL_ERROR, Connect());
    EXPECT_EQ(std::vector<std::string>{"08002"}, States(m_connection->GetDiagManager()));
}

TEST_F(ConnectionTest, BrowseConnectAsksUntilTheSettingsAreComplete)
{
    std::u16string first = Wide("DRIVER=X;UID=u");
    SQLWCHAR out[256] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_NEED_DATA, m_connection->SQLBrowseConnectW(Text(first), SQL_NTS, out, 256, &length));
    // Only the required keys still missing are asked for. UID was given, so it is absent from the
    // request.
    EXPECT_EQ("HOST:Server=?;PWD=?;", CorvoTest::NarrowOf(out));
    // During a browse connect the connection is in C3.
    SQLUSMALLINT supported = 0;
    // HY010 shows that the function is refused while the browse is unfinished.
    EXPECT_EQ(SQL_ERROR, m_connection->SQLGetFunctions(SQL_API_SQLEXECUTE, &supported));
    EXPECT_EQ(std::vector<std::string>{"HY010"}, States(m_connection->GetDiagManager()));

    std::u16string wrong = Wide("HOST=h");
    // Supplying HOST alone still gets SQL_NEED_DATA with the same request, HOST included.
    EXPECT_EQ(SQL_NEED_DATA, m_connection->SQLBrowseConnectW(Text(wrong), SQL_NTS, out, 256, &length));
    EXPECT_EQ("HOST:Server=?;PWD=?;", CorvoTest::NarrowOf(out));

    // The braces let the value contain ';'. The engine receives p;w without braces, and the output
    // string puts the braces back.
    std::u16string second = Wide("HOST=h;PWD={p;w}");
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLBrowseConnectW(Text(second), SQL_NTS, out, 256, &length));
    EXPECT_EQ("DRIVER=X;HOST=h;PWD={p;w};UID=u;", CorvoTest::NarrowOf(out));
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_EQ("p;w", m_engine->m_connectedWith.at("PWD"));
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetFunctions(SQL_API_SQLEXECUTE, &supported));
    EXPECT_EQ(SQL_TRUE, supported);
}

TEST_F(ConnectionTest, ABrowseConnectRefusedForItsCredentialsAsksForThemAgain)
{
    int refusals = 1;
    // Throws on the first connect attempt only; the counter then drops below one and later
    // attempts pass.
    m_engine->m_onConnect = [&refusals](const Corvo::DSI::ConnectionSettingsRequest&) {
        if (refusals-- > 0)
            throw ErrorException(static_cast<DiagState>(47), DSI_ERROR, "InvalidCredentials");
    };
    std::u16string first = Wide("DRIVER=X;HOST=h;UID=u;PWD=wrong");
    SQLWCHAR out[256] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_NEED_DATA, m_connection->SQLBrowseConnectW(Text(first), SQL_NTS, out, 256, &length));
    EXPECT_EQ(std::vector<std::string>{"28000"}, States(m_connection->GetDiagManager()));
    // After the credentials are refused, UID and PWD are asked for again and HOST is not.
    EXPECT_EQ("PWD=?;UID=?;", CorvoTest::NarrowOf(out));
    EXPECT_FALSE(m_connection->IsConnected());

    std::u16string second = Wide("UID=u;PWD=right");
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLBrowseConnectW(Text(second), SQL_NTS, out, 256, &length));
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_EQ("right", m_engine->m_connectedWith.at("PWD"));
}

TEST_F(ConnectionTest, AutoCommitOffAskedBeforeTheServerIsKnownAppliesOnEveryConnect)
{
    // Before connecting the engine cannot say whether it has transactions.
    SetEngineInfo(*m_engine, SQL_TXN_CAPABLE, std::make_unique<AttributeData>(uint16_t{SQL_TC_NONE}));
    EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, Value(SQL_AUTOCOMMIT_OFF), 0));
    EXPECT_EQ(std::vector<std::string>{"HYC00"}, States(m_connection->GetDiagManager()));
    SetEngineInfo(*m_engine, SQL_TXN_CAPABLE, std::make_unique<AttributeData>(uint16_t{SQL_TC_ALL}));
    // The request refused earlier is remembered and applied on each of two connects, once the
    // engine reports transaction support.
    for (int connect = 0; connect < 2; ++connect)
    {
        ASSERT_EQ(SQL_SUCCESS, Connect());
        EXPECT_FALSE(m_connection->IsAutoCommit()) << connect;
        ASSERT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
    }
    // Turning auto-commit on again ends the delayed request.
    ASSERT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, Value(SQL_AUTOCOMMIT_ON), 0));
    ASSERT_EQ(SQL_SUCCESS, Connect());
    EXPECT_TRUE(m_connection->IsAutoCommit());
}

// Each case sets one attribute and expects SQL_ERROR with exactly the listed state.
TEST_F(ConnectionTest, AttributeRefusalsOfTheStatesAndTheAttributes)
{
    const struct
    {
        bool m_connected;
        SQLINTEGER m_attribute;
        std::uintptr_t m_value;
        const char* m_state;
    } cases[] = {
        {false, SQL_ATTR_AUTO_IPD, 1, "HY092"},           {false, SQL_ATTR_CONNECTION_DEAD, 1, "HY092"},
        {false, SQL_ATTR_TRANSLATE_LIB, 0, "08003"},      {false, SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, 1, "HY092"},
        {false, SQL_ATTR_ENLIST_IN_DTC, 1, "HYC00"},      {false, SQL_ATTR_ODBC_CURSORS, 1, "HY092"},
        {false, SQL_ATTR_APP_ROW_DESC, 1, "HY092"},       {false, SQL_ATTR_ROW_NUMBER, 1, "HY092"},
        {false, SQL_ATTR_IMP_ROW_DESC, 1, "HY092"},       {false, SQL_ATTR_ASYNC_ENABLE, 2, "HY024"},
        {false, SQL_ATTR_METADATA_ID, 2, "HY024"},        {false, SQL_ATTR_RESET_CONNECTION, 2, "HY024"},
        {false, SQL_ATTR_CURSOR_SENSITIVITY, 2, "HY024"}, {true, SQL_ATTR_PACKET_SIZE, 4096, "HY011"},
        {true, SQL_ATTR_TRANSLATE_OPTION, 1, "HY092"},    {true, SQL_ATTR_ENLIST_IN_XA, 1, "HYC00"},
    };
    for (const auto& c : cases)
    {
        // Cases needing a connection come last in the table. The first of them connects, and the
        // connection stays open for the rest.
        if (c.m_connected && !m_connection->IsConnected())
        {
            ASSERT_EQ(SQL_SUCCESS, Connect());
        }
        EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(c.m_attribute, Value(c.m_value), 0)) << c.m_attribute;
        EXPECT_EQ(std::vector<std::string>{c.m_state}, States(m_connection->GetDiagManager())) << c.m_attribute;
    }
    SQLINTEGER value = 0;
    EXPECT_EQ(SQL_ERROR, m_connection->SQLGetConnectAttr(SQL_ATTR_ANSI_APP, &value, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY092"}, States(m_connection->GetDiagManager()));
    EXPECT_EQ(SQL_ERROR, m_connection->SQLGetConnectAttr(SQL_ATTR_RESET_CONNECTION, &value, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY092"}, States(m_connection->GetDiagManager()));

    // A cursor type the statements cannot have is replaced, with a warning.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              m_connection->SQLSetConnectAttr(SQL_ATTR_CURSOR_TYPE, Value(SQL_CURSOR_STATIC), 0));
    EXPECT_EQ(std::vector<std::string>{"01S02"}, States(m_connection->GetDiagManager()));
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_METADATA_ID, Value(1), 0));
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetConnectAttr(SQL_ATTR_METADATA_ID, &value, 0, nullptr));
    EXPECT_EQ(1, value);
}

TEST_F(ConnectionTest, InformationTheConnectionAnswersItself)
{
    // Starting at 7 shows that the 0 read afterwards was written by the call.
    SQLUINTEGER number = 7;
    SQLSMALLINT length = 0;
    // An info type given only by number; the connection answers it with a 4-byte zero.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(10025, &number, 4, &length));
    EXPECT_EQ(0u, number);
    EXPECT_EQ(4, length);
    EXPECT_EQ(SQL_ERROR, m_connection->SQLGetInfoW(SQL_DTC_TRANSITION_COST, &number, 4, &length));
    EXPECT_EQ(std::vector<std::string>{"HYC00"}, States(m_connection->GetDiagManager()));
    SQLWCHAR text[8] = {};
    // The buffer length is in bytes: sizeof(text) is 16, room for 8 SQLWCHARs.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_NEED_LONG_DATA_LEN, text, sizeof(text), &length));
    EXPECT_EQ("N", CorvoTest::NarrowOf(text));
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_SCROLL_OPTIONS, &number, 4, &length));
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_SO_FORWARD_ONLY), number);
    // Held wider than the SQLUINTEGER it is answered as, as the engine's defaults hold it.
    SetEngineInfo(*m_engine, SQL_CURSOR_SENSITIVITY, std::make_unique<AttributeData>(uint64_t{SQL_INSENSITIVE}));
    number = 7;
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_CURSOR_SENSITIVITY, &number, 4, &length));
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_INSENSITIVE), number);
    EXPECT_EQ(4, length);
    // The name cannot be read before connecting; it is read from the engine once connected.
    EXPECT_EQ(SQL_ERROR, m_connection->SQLGetInfoW(SQL_DATA_SOURCE_NAME, text, sizeof(text), &length));
    EXPECT_EQ(std::vector<std::string>{"HY096"}, States(m_connection->GetDiagManager()));
    m_engine->m_dataSourceName = corvo_wstring(u"dsn");
    ASSERT_EQ(SQL_SUCCESS, Connect());
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_DATA_SOURCE_NAME, text, sizeof(text), &length));
    EXPECT_EQ("dsn", CorvoTest::NarrowOf(text));
}

TEST_F(ConnectionTest, DisconnectStatesAndEndingTransactions)
{
    EXPECT_EQ(SQL_ERROR, m_connection->SQLDisconnect());
    EXPECT_EQ(std::vector<std::string>{"08003"}, States(m_connection->GetDiagManager()));
    ASSERT_EQ(SQL_SUCCESS, Connect());
    // Committing with no transaction open succeeds without reaching the engine, so m_commits stays
    // 0.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
    EXPECT_EQ(0, m_engine->m_commits);
    // An unknown completion type is refused outside a transaction too.
    EXPECT_EQ(SQL_ERROR, m_connection->SQLEndTran(SQL_HANDLE_DBC, 99));
    EXPECT_EQ(std::vector<std::string>{"HY012"}, States(m_connection->GetDiagManager()));

    // A transaction whose end failed is suspended: disconnecting rolls it back and the environment
    // forgets it.
    ASSERT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, Value(SQL_AUTOCOMMIT_OFF), 0));
    // Auto-commit must be off first; the open transaction is then counted by the environment.
    ASSERT_TRUE(m_connection->BeginTransaction(nullptr));
    EXPECT_EQ(1, m_environment.GetTransactionCount());
    // Disconnecting inside a transaction is refused with 25000, and the connection stays open.
    EXPECT_EQ(SQL_ERROR, m_connection->SQLDisconnect());
    EXPECT_EQ(std::vector<std::string>{"25000"}, States(m_connection->GetDiagManager()));
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_EQ(SQL_ERROR, m_connection->SQLEndTran(SQL_HANDLE_DBC, 7));
    EXPECT_EQ(std::vector<std::string>{"HY012"}, States(m_connection->GetDiagManager()));
    // The second disconnect succeeds after the failed SQLEndTran: it rolls back once, disconnects
    // once, and the environment's count returns to 0.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
    EXPECT_FALSE(m_connection->IsConnected());
    EXPECT_EQ(0, m_environment.GetTransactionCount());
    EXPECT_EQ(1, m_engine->m_rollbacks);
    EXPECT_EQ(1, m_engine->m_disconnects);
}

TEST_F(ConnectionTest, TheEnvironmentCommitsEveryConnectionInATransaction)
{
    ASSERT_EQ(SQL_SUCCESS, Connect());
    ASSERT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, Value(SQL_AUTOCOMMIT_OFF), 0));
    ASSERT_TRUE(m_connection->BeginTransaction(nullptr));
    // This connection also gets the fixture's engine settings, including the single active
    // transaction that makes BeginTransaction fail here with HY000.
    Connection* other = Allocate();
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(other, "DRIVER=X;HOST=h;UID=u;PWD=p", SQL_DRIVER_NOPROMPT));
    ASSERT_EQ(SQL_SUCCESS, other->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, Value(SQL_AUTOCOMMIT_OFF), 0));
    // The engine cannot run two transactions in one environment.
    EXPECT_FALSE(other->BeginTransaction(nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY000"}, States(other->GetDiagManager()));

    // Ending the transaction through the environment commits the one open connection exactly once
    // and clears its transaction state.
    EXPECT_EQ(SQL_SUCCESS, m_environment.SQLEndTran(SQL_COMMIT));
    EXPECT_EQ(1, m_engine->m_commits);
    EXPECT_EQ(0, m_environment.GetTransactionCount());
    EXPECT_FALSE(m_connection->IsInTransaction());
}

TEST_F(ConnectionTest, ACancelReachesTheRunningConnectFunction)
{
    // The cancel is issued from inside the engine's connect, on the same thread, so it reaches a
    // function that is still running.
    m_engine->m_onConnect = [this](const Corvo::DSI::ConnectionSettingsRequest&) {
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLCancelHandle());
    };
    ASSERT_EQ(SQL_SUCCESS, Connect());
    EXPECT_EQ(1, m_engine->m_cancels);
    // The next clearing function consumes the request.
    EXPECT_EQ(0, m_engine->m_clearCancels);
    SQLUSMALLINT supported = 0;
    // Its return is ignored; the call is made only because it consumes the pending cancel.
    m_connection->SQLSetConnectAttr(SQL_ATTR_METADATA_ID, Value(0), 0);
    EXPECT_EQ(1, m_engine->m_clearCancels);
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetFunctions(SQL_API_SQLCANCEL, &supported));
    // Nothing runs now: the cancel stays a request.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLCancelHandle());
    EXPECT_EQ(1, m_engine->m_cancels);
}

TEST_F(ConnectionTest, TheMostDetailedLogShowsNoSecret)
{
    // m_log is the driver's RecordingLogger. At trace level every message reaches it, which makes
    // the absence checks below meaningful.
    m_driver.m_log.m_level = LOG_TRACE;
    // An optional key that accepts only "x" or "y", so "s3cret-value" below is refused and logged.
    m_engine->m_wanted.push_back({"AccessToken", "", {"x", "y"}, false});
    std::u16string first = Wide("DRIVER=X;UID=u;PWD=pa55word");
    SQLWCHAR out[256] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_NEED_DATA, m_connection->SQLBrowseConnectW(Text(first), SQL_NTS, out, 256, &length));
    // A refused browse value is logged masked too.
    std::u16string refused = Wide("HOST=h;AccessToken=s3cret-value");
    EXPECT_EQ(SQL_NEED_DATA, m_connection->SQLBrowseConnectW(Text(refused), SQL_NTS, out, 256, &length));
    std::u16string token = Wide("HOST=h;AccessToken=x;ClientSecret=t0ken-value");
    // ClientSecret is not a key the engine wants, so this step fails while its value still passes
    // through the log.
    EXPECT_EQ(SQL_ERROR, m_connection->SQLBrowseConnectW(Text(token), SQL_NTS, out, 256, &length));
    std::u16string second = Wide("HOST=h;AccessToken=x");
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLBrowseConnectW(Text(second), SQL_NTS, out, 256, &length));
    EXPECT_TRUE(m_connection->IsConnected());

    std::u16string user = Wide("TestDSN");
    std::u16string uid = Wide("u");
    std::u16string pwd = Wide("another-pa55");
    Connection* other = Allocate();
    // Its return is ignored; only what this connect writes to the log matters.
    other->SQLConnectW(Text(user), SQL_NTS, Text(uid), SQL_NTS, Text(pwd), SQL_NTS);

    const std::string log = m_driver.m_log.All();
    // The log must show the settings and a masked mismatch, so the absence checks cannot pass on
    // an empty log.
    EXPECT_NE(std::string::npos, log.find("ConnString setting"));
    EXPECT_NE(std::string::npos, log.find("Could not find match for \"***\""));
    for (const char* secret : {"pa55word", "t0ken-value", "s3cret-value", "another-pa55", "dsn-secret"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
}
