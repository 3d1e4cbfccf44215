// PrestoAPI and RESTAction against the fault-injecting stub server.
#include "Common/ErrorKey.h"
#include "Common/FileOwner.h"
#include "Common/TempFolder.h"
#include "Common/Watchdog.h"
#include "TrinoDriver/Common/StubServer.h"
#include "PRConnectionSettings.h"
#include "PRSessionState.h"
#include "PrestoAPI.h"
#include "RESTCleanup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Corvo::Presto;
using CorvoTest::StubServer;
using CorvoTest::ThrownKey;

namespace {
// Waits, within a generous bound, until the stub has received a request of that method and path
// after its first in_after requests.
bool Received(StubServer& in_stub, const std::string& in_method, const std::string& in_path,
              rapidjson::SizeType in_after = 0)
{
    // Polls up to 2400 times at 50 ms intervals, about 120 seconds in all. Only requests at index
    // in_after and later are scanned, so a caller can ignore requests made before a point it
    // recorded.
    for (int i = 0; i < 2400; ++i)
    {
        const rapidjson::Document requests = in_stub.Requests();
        for (rapidjson::SizeType j = in_after; j < requests.Size(); ++j)
        {
            const auto& request = requests[j];
            if ((in_method == request["method"].GetString()) && (in_path == request["path"].GetString()))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Every test gets a client aimed at the shared stub, a fixed user and a one-second retry deadline
// that keeps the retry tests short. The session is reset from these settings; a test that changes
// the settings later calls Reset again itself.
class PrestoAPITest : public CorvoTest::StubServerTest
{
protected:
    void SetUp() override
    {
        StubServerTest::SetUp();
        m_settings.m_hostAndPort = s_stub->HostAndPort();
        m_settings.m_xPrestoUser = "alice";
        m_settings.m_transport.m_retryDeadlineSeconds = 1;
        m_session.Reset(m_settings);
    }

    std::unique_ptr<PrestoAPI> Client()
    {
        // Builds a new PrestoAPI over the fixture's log, settings, session and auth state, so
        // settings changed before the call take effect in that client.
        return std::make_unique<PrestoAPI>(&m_log, &m_settings, &m_session, &m_auth);
    }

    template <typename Body>
    static std::string Thrown(Body in_body)
    {
        // Gives the key with its first parameter in brackets, as in "PRHttpErr(504)".
        return CorvoTest::ThrownKeyAndParameter(in_body);
    }

    // The debug-level logger keeps the text that the tests search for connect results and clean-up
    // messages.
    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_DEBUG};
    PRConnectionSettings m_settings;
    PRSessionState m_session;
    RESTAuthState m_auth;
};

// Two 503 answers are retried, and the third request gets the 200 body, giving three requests in
// all. On a page, 502 and 504 are retried too, until the stub's unscripted answer, which holds
// FINISHED.
TEST_F(PrestoAPITest, OverloadedServerIsRetriedUntilItAnswers)
{
    s_stub->Script(R"([{"path": "/v1/statement", "status": 503, "body": "busy"},
                       {"path": "/v1/statement", "status": 503, "body": "busy"},
                       {"path": "/v1/statement", "status": 200, "body": "{\"id\": \"q9\"}"}])");
    std::string body;
    Client()->Execute(std::string("SELECT 1"), body);
    EXPECT_EQ("{\"id\": \"q9\"}", body);
    EXPECT_EQ(3u, s_stub->Requests().GetArray().Size());

    s_stub->Reset();
    s_stub->Script(R"([{"path": "/v1/statement/executing/q1/1", "status": 502},
                       {"path": "/v1/statement/executing/q1/1", "status": 504}])");
    Client()->GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body);
    EXPECT_NE(std::string::npos, body.find("FINISHED"));
}

// With "repeat": -1 the stub answers every request this way. The submission keeps retrying 503
// until the one-second deadline and then throws PRHttpErr, and the page request ends with status
// 504 as its parameter.
TEST_F(PrestoAPITest, RetryDeadlinePassedIsAnErrorWithTheStatus)
{
    s_stub->Script(R"([{"path": "/v1/statement", "status": 503, "repeat": -1, "body": "{\"stats\": {}}"},
                       {"path": "/v1/statement/executing/q1/1", "status": 504, "repeat": -1}])");
    std::string body;
    auto client = Client();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ("PRHttpErr", ThrownKey([&] { client->Execute(std::string("SELECT 1"), body); }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ("PRHttpErr(504)", Thrown([&] { client->GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body); }));
    // A failure is not a connect success.
    EXPECT_EQ(std::string::npos, m_log.All().find("result=success"));
}

// The one-hour deadline means only the cancel can end the call. The canceller waits until the
// first POST has arrived, so the cancel lands while the retries are in progress.
TEST_F(PrestoAPITest, CancelEndsTheRetriesAtOnce)
{
    // The retries would go on for an hour: the cancel, once they are under way, ends them.
    m_settings.m_transport.m_retryDeadlineSeconds = 3600;
    s_stub->Script(R"([{"path": "/v1/statement", "status": 503, "repeat": -1}])");
    RESTInterrupt abort;
    std::thread canceller([&] {
        Received(*s_stub, "POST", "/v1/statement");
        abort.Cancel();
    });
    std::string body;
    auto client = Client();
    {
        // The watchdog caps the wait at two minutes, in case the cancel is never seen.
        CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "cancelled retries");
        EXPECT_EQ("OperationCanceledError", ThrownKey([&] { client->Execute(std::string("SELECT 1"), body, &abort); }));
    }
    canceller.join();
}

// Only one request may be sent: a 502 on the submission is given up at once, unlike the 503 that
// is retried above.
TEST_F(PrestoAPITest, SubmissionIsNotRepeatedOnGatewayErrors)
{
    // A 502 or 504 may come after the server registered the query: sending it again could run it twice.
    s_stub->Script(R"([{"path": "/v1/statement", "status": 502, "repeat": -1}])");
    std::string body;
    EXPECT_EQ("PRHttpErr(502)", Thrown([&] { Client()->Execute(std::string("INSERT INTO t VALUES 1"), body); }));
    EXPECT_EQ(1u, s_stub->Requests().GetArray().Size());
}

// Each case uses a fresh script and client. A 404 or 500 on a page throws PRHttpErr with the
// status. A 401 with an HTML login page on a page request throws PRAuthError(401), without the
// detail that a submission gets below.
TEST_F(PrestoAPITest, FailedAnswersGiveTheirErrors)
{
    struct Case
    {
        const char* m_script;
        const char* m_thrown;
    };
    const Case cases[] = {
        {R"([{"path": "/v1/statement/executing/q1/1", "status": 404, "body": "gone"}])", "PRHttpErr(404)"},
        {R"([{"path": "/v1/statement/executing/q1/1", "status": 500, "body": "oops"}])", "PRHttpErr(500)"},
        {R"([{"path": "/v1/statement/executing/q1/1", "status": 401, "content_type": "text/html",
              "body": "<html><body><pre>javax.naming.AuthenticationException: Invalid credentials [LDAP: error code 49 - bad password]</pre></body></html>"}])",
         "PRAuthError(401)"},
    };
    for (const Case& c : cases)
    {
        s_stub->Reset();
        s_stub->Script(c.m_script);
        std::string body;
        auto client = Client();
        const auto call = [&] { client->GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body); };
        EXPECT_EQ(c.m_thrown, Thrown(call)) << c.m_script;
    }
}

// The <pre> text is split: msg is the text before "[" (keeping its trailing blank), and more_info
// is the text between "- " and "]". The connect-result line is logged with result=failure.
TEST_F(PrestoAPITest, HtmlLoginPageGivesTheReason)
{
    s_stub->Script(R"([{"path": "/v1/statement", "status": 401, "content_type": "text/html; charset=utf-8",
        "body": "<html><body><pre>javax.naming.AuthenticationException: Invalid credentials [LDAP: error code 49 - bad password]\nat x</pre></body></html>"}])");
    std::string body;
    auto client = Client();
    const auto call = [&] { client->Execute(std::string("SELECT 1"), body); };
    EXPECT_EQ("PRAuthErrorWithDetail(msg=Invalid credentials |more_info=bad password)", Thrown(call));
    EXPECT_NE(std::string::npos, m_log.All().find("result=failure|msg=Invalid credentials"));
}

// ExecuteTestQuery returns true for a running query and ignores the word "state" inside the data.
// For a failed query it returns false, with the error text made as "errorName : errorType :
// message".
TEST_F(PrestoAPITest, ProbeReadsTheStateFromTheDocument)
{
    struct Case
    {
        const char* m_body;
        const char* m_expected;
    };
    // The first answer mentions "state" inside a text before the statistics: only stats.state counts.
    const Case cases[] = {
        {R"({"id": "q", "columns": [{"name": "state", "type": "varchar"}], "data": [["\"state\":\"FAILED\""]],
            "stats": {"state": "RUNNING"}})",
         "ok"},
        {R"({"id": "q", "stats": {"state": "FAILED"}, "error": {"message": "line 1:1: bad", "errorName": "SYNTAX_ERROR",
            "errorType": "USER_ERROR", "failureInfo": {"stack": []}}})",
         "SYNTAX_ERROR : USER_ERROR : line 1:1: bad"},
    };
    for (const Case& c : cases)
    {
        s_stub->Reset();
        rapidjson::Document answer;
        rapidjson::Value body(c.m_body, answer.GetAllocator());
        // The body is embedded in the script as a JSON string: each '"' and '\\' is escaped, and
        // each newline of the multi-line literal becomes a blank.
        std::string script = std::string(R"([{"path": "/v1/statement", "body": )") + "\"";
        for (const char* p = c.m_body; '\0' != *p; ++p)
        {
            script += (('"' == *p) || ('\\' == *p)) ? std::string("\\") + *p
                                                    : ('\n' == *p ? std::string(" ") : std::string(1, *p));
        }
        script += "\"}]";
        s_stub->Script(script);
        std::string error;
        const bool ok = Client()->ExecuteTestQuery(Corvo::Support::corvo_wstring(u"SELECT version()"), error);
        EXPECT_EQ(c.m_expected, ok ? std::string("ok") : error);
    }

    s_stub->Reset();
    // An HTML answer to the test query is not JSON, so the call throws rather than returning false
    // with an error text.
    s_stub->Script(R"([{"path": "/v1/statement", "body": "<html>not json</html>", "content_type": "text/html"}])");
    std::string error;
    EXPECT_EQ("PRJSONParseError", ThrownKey([&] {
                  Client()->ExecuteTestQuery(Corvo::Support::corvo_wstring(u"SELECT version()"), error);
              }));
}

// m_sessionUser takes the place of the login user in X-Trino-User, and prefix and name are joined
// with "-" as the source. Credential values are percent-encoded ("x=1,2" becomes "x%3D1%2C2"), and
// roles pass as given; both are joined with newlines. Session pieces are trimmed, an empty value
// is kept ("c:" becomes "c="), and they go out sorted by name and encoded ("a b" becomes "a%20b").
// With no transaction open, its header says NONE.
TEST_F(PrestoAPITest, RequestsCarryTheIdentityAndTheSession)
{
    m_settings.m_sessionUser = "bob";
    m_settings.m_catalog = "tpch";
    m_settings.m_schema = "tiny";
    m_settings.m_timezoneID = "Europe/Paris";
    m_settings.m_applicationNamePrefix = "pre";
    m_settings.m_applicationName = "app";
    m_settings.m_clientTags = "t1,t2";
    m_settings.m_extraCredentials = {{"a", "x=1,2"}, {"b", "y"}};
    m_settings.m_roles = {{"hive", "ROLE%7Badmin%7D"}, {"system", "ALL"}};
    m_session.Reset(m_settings);
    // Pieces are split at "," and each at ":"; blanks around names and values are dropped.
    m_session.ParseSessionProperties("query_max_run_time : 1h , join_distribution_type:BROADCAST,x:a b,c:");
    // A piece without a value cannot be sent.
    EXPECT_EQ("PRInvalidSessionPropertiesError(y)", Thrown([&] { PRSessionState().ParseSessionProperties("x:1,y"); }));

    std::string body;
    Client()->Execute(std::string("SELECT 'é', \"x\""), body);
    rapidjson::Document requests = s_stub->Requests();
    ASSERT_EQ(1u, requests.GetArray().Size());
    const rapidjson::Value& request = requests[0];
    EXPECT_STREQ("POST", request["method"].GetString());
    EXPECT_STREQ("/v1/statement", request["path"].GetString());
    // The statement goes as its own UTF-8 text, not wrapped in a document.
    EXPECT_STREQ("SELECT 'é', \"x\"", request["body"].GetString());
    EXPECT_EQ("bob", StubServer::Header(request, "X-Trino-User"));
    EXPECT_EQ("pre-app", StubServer::Header(request, "X-Trino-Source"));
    EXPECT_EQ("tpch", StubServer::Header(request, "X-Trino-Catalog"));
    EXPECT_EQ("tiny", StubServer::Header(request, "X-Trino-Schema"));
    EXPECT_EQ("Europe/Paris", StubServer::Header(request, "X-Trino-Time-Zone"));
    EXPECT_EQ("NONE", StubServer::Header(request, "X-Trino-Transaction-Id"));
    EXPECT_EQ("t1,t2", StubServer::Header(request, "X-Trino-Client-Tags"));
    EXPECT_EQ("PARAMETRIC_DATETIME", StubServer::Header(request, "X-Trino-Client-Capabilities"));
    EXPECT_EQ("a=x%3D1%2C2\nb=y", StubServer::Header(request, "X-Trino-Extra-Credential"));
    EXPECT_EQ("hive=ROLE%7Badmin%7D\nsystem=ALL", StubServer::Header(request, "X-Trino-Role"));
    EXPECT_EQ("c=,join_distribution_type=BROADCAST,query_max_run_time=1h,x=a%20b",
              StubServer::Header(request, "X-Trino-Session"));
    EXPECT_EQ("<absent>", StubServer::Header(request, "X-Trino-Prepared-Statement-In-Body"));
}

// A header whose setting is empty is left out altogether. A prefix without an application name is
// not sent: the source falls back to the fixed default.
TEST_F(PrestoAPITest, EmptySettingsSendNoHeader)
{
    m_settings.m_applicationNamePrefix = "pre";
    std::string body;
    Client()->Execute(std::string("SELECT 1"), body);
    const rapidjson::Document requests = s_stub->Requests();
    const rapidjson::Value& request = requests[0];
    for (const char* name : {"X-Trino-Catalog", "X-Trino-Schema", "X-Trino-Time-Zone", "X-Trino-Client-Tags",
                             "X-Trino-Session", "X-Trino-Role", "X-Trino-Path"})
    {
        EXPECT_EQ("<absent>", StubServer::Header(request, name)) << name;
    }
    EXPECT_EQ("nimbusway-odbc", StubServer::Header(request, "X-Trino-Source"));
}

TEST_F(PrestoAPITest, HeaderInjectionIsRefused)
{
    struct Case
    {
        // A pointer to a string member of the settings, so each case can plant its value in a
        // different field of a copied settings object.
        std::string PRConnectionSettings::*m_member;
        const char* m_value;
    };
    const Case cases[] = {
        {&PRConnectionSettings::m_clientTags, "a\r\nX-Evil: 1"},
        {&PRConnectionSettings::m_xPrestoUser, "bob\nX-Trino-User: root"},
        {&PRConnectionSettings::m_timezoneID, "UTC\x01"},
        {&PRConnectionSettings::m_applicationName, "app\r"},
    };
    // Each case copies the fixture's settings and corrupts one field with a CR, an LF or a control
    // character. The client built on that copy refuses to send the request.
    for (const Case& c : cases)
    {
        PRConnectionSettings settings = m_settings;
        settings.*(c.m_member) = c.m_value;
        PrestoAPI client(&m_log, &settings, &m_session, &m_auth);
        std::string body;
        EXPECT_EQ("PRInvalidHeaderValue", ThrownKey([&] { client.Execute(std::string("SELECT 1"), body); }))
            << c.m_value;
    }
    // A catalog set by the connection can hold anything the user typed.
    m_session.SetCatalog("tpch\r\nX-Evil: 1");
    std::string body;
    EXPECT_EQ("PRInvalidHeaderValue", ThrownKey([&] { Client()->Execute(std::string("SELECT 1"), body); }));
    // Session and credential values are encoded instead, so no text ends their header.
    m_session.SetCatalog("tpch");
    // A session value and a credential value hold CR LF too, but are percent-encoded:
    // "v\r\nX-Evil: 1" goes out as "v%0D%0AX-Evil%3A%201", and no X-Evil header reaches the stub.
    m_session.SetSessionProperty("p", "v\r\nX-Evil: 1");
    m_settings.m_extraCredentials = {{"k", "v\nX-Evil: 2"}};
    Client()->Execute(std::string("SELECT 1"), body);
    const rapidjson::Document requests = s_stub->Requests();
    ASSERT_EQ(1u, requests.GetArray().Size());
    EXPECT_EQ("<absent>", StubServer::Header(requests[0], "X-Evil"));
    EXPECT_EQ("p=v%0D%0AX-Evil%3A%201", StubServer::Header(requests[0], "X-Trino-Session"));
}

// The server's Set/Started/Added headers update m_session, and the next request sends them back. A
// session value is stored decoded ("b c") and re-encoded when sent ("b%20c"). The prepared
// statement is sent back as the server gave it.
TEST_F(PrestoAPITest, SessionChangesOfTheServerLast)
{
    s_stub->Script(R"([{"path": "/v1/statement", "body": "{}", "headers": [
        ["X-Trino-Set-Catalog", "memory"], ["X-Trino-Set-Schema", "default"], ["X-Trino-Set-Path", "memory.default"],
        ["X-Trino-Set-Session", "a=b%20c"], ["X-Trino-Set-Session", "d=e"],
        ["X-Trino-Started-Transaction-Id", "tx-1"],
        ["X-Trino-Added-Prepare", "s1=SELECT+%3F"], ["X-Trino-Set-Role", "hive=ROLE%7Br%7D"]]}])");
    std::string body;
    auto client = Client();
    client->Execute(std::string("USE memory.default"), body);
    EXPECT_EQ("memory", m_session.GetCatalog());
    EXPECT_EQ("b c", m_session.GetSessionProperties()["a"]);
    EXPECT_TRUE(m_session.IsInTransaction());

    client->Execute(std::string("  EXECUTE s1 USING 5"), body);
    rapidjson::Document requests = s_stub->Requests();
    ASSERT_EQ(2u, requests.GetArray().Size());
    const rapidjson::Value& second = requests[1];
    EXPECT_EQ("memory", StubServer::Header(second, "X-Trino-Catalog"));
    EXPECT_EQ("default", StubServer::Header(second, "X-Trino-Schema"));
    EXPECT_EQ("memory.default", StubServer::Header(second, "X-Trino-Path"));
    EXPECT_EQ("a=b%20c,d=e", StubServer::Header(second, "X-Trino-Session"));
    EXPECT_EQ("tx-1", StubServer::Header(second, "X-Trino-Transaction-Id"));
    EXPECT_EQ("hive=ROLE%7Br%7D", StubServer::Header(second, "X-Trino-Role"));
    EXPECT_EQ("s1=SELECT+%3F", StubServer::Header(second, "X-Trino-Prepared-Statement"));

    s_stub->Reset();
    // The Clear and Deallocated headers undo these changes. After that, EXECUTE s1 throws
    // PreparedStatementNotFoundError before any request goes out; the reset makes the single
    // request counted the COMMIT.
    s_stub->Script(R"([{"path": "/v1/statement", "body": "{}", "headers": [
        ["X-Trino-Clear-Session", "a"], ["X-Trino-Clear-Transaction-Id", "true"], ["X-Trino-Deallocated-Prepare", "s1"]]}])");
    client->Execute(std::string("COMMIT"), body);
    EXPECT_FALSE(m_session.IsInTransaction());
    EXPECT_EQ(0u, m_session.GetSessionProperties().count("a"));
    EXPECT_EQ("PreparedStatementNotFoundError", ThrownKey([&] { client->Execute(std::string("EXECUTE s1"), body); }));
    // Nothing is sent for a statement that names an unknown prepared statement.
    EXPECT_EQ(1u, s_stub->Requests().GetArray().Size());
}

// When the capability says prepared statements go in the body, the request becomes a JSON document
// with the query and the map of its statements. The marker header is "true", and the
// prepared-statement header is absent.
TEST_F(PrestoAPITest, PreparedStatementsInTheBodyForServersThatReadThem)
{
    m_settings.m_capabilities.SetPrepareDetectedAndInBody(true);
    m_session.AddPreparedStatement("s1", "SELECT ?");
    std::string body;
    Client()->Execute(std::string("EXECUTE s1 USING 5"), body);
    const rapidjson::Document requests = s_stub->Requests();
    EXPECT_STREQ(R"({"query":"EXECUTE s1 USING 5","preparedStatements":{"s1":"SELECT ?"}})",
                 requests[0]["body"].GetString());
    EXPECT_EQ("true", StubServer::Header(requests[0], "X-Trino-Prepared-Statement-In-Body"));
    EXPECT_EQ("<absent>", StubServer::Header(requests[0], "X-Trino-Prepared-Statement"));
}

TEST_F(PrestoAPITest, CancelServerInfoAndAbort)
{
    auto client = Client();
    // Cancel sends the DELETE by id; the GET of the query's state with ?pruned=true follows in the
    // background, so the test waits until RESTCleanup is idle before counting requests.
    client->Cancel("20250101_000000_00001_abcde");
    // The clean-up then asks for the query's state (the stub does not know it).
    ASSERT_TRUE(RESTCleanup::WaitUntilIdle(std::chrono::minutes(2)));
    rapidjson::Document requests = s_stub->Requests();
    ASSERT_EQ(2u, requests.GetArray().Size());
    EXPECT_STREQ("DELETE", requests[0]["method"].GetString());
    EXPECT_STREQ("/v1/query/20250101_000000_00001_abcde", requests[0]["path"].GetString());
    EXPECT_STREQ("GET", requests[1]["method"].GetString());
    EXPECT_STREQ("/v1/query/20250101_000000_00001_abcde?pruned=true", requests[1]["path"].GetString());
    EXPECT_NE(std::string::npos, m_log.All().find("Successfully cancelled query 20250101_000000_00001_abcde."));

    // A query the server no longer knows: logged, not thrown.
    s_stub->Script(R"([{"path": "/v1/query/gone", "method": "DELETE", "status": 404}])");
    client->Cancel("gone");
    EXPECT_NE(std::string::npos, m_log.All().find("Error occurred while trying to cancel query gone."));

    std::string version;
    // The stub's /v1/info gives "476". A nodeVersion object without a version returns false and
    // logs why.
    EXPECT_TRUE(client->RetrieveServerInfo(version));
    EXPECT_EQ("476", version);
    s_stub->Script(R"([{"path": "/v1/info", "body": "{\"nodeVersion\": {}}"}])");
    EXPECT_FALSE(client->RetrieveServerInfo(version));
    EXPECT_NE(std::string::npos, m_log.All().find("Expected version document not found."));

    // An interrupt already cancelled before the call makes GetNext throw OperationCanceledError.
    RESTInterrupt canceled;
    canceled.Cancel();
    std::string body;
    EXPECT_EQ("OperationCanceledError",
              ThrownKey([&] { client->GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body, &canceled); }));
}

// Trace logging writes the request headers. Authorization and the extra credential appear only as
// asterisks, and none of the password, the credential or the cookie value appears anywhere in the
// log.
TEST_F(PrestoAPITest, TraceLogShowsNoSecret)
{
    CorvoTest::KeepingLogger trace(Corvo::Support::LOG_TRACE);
    m_settings.m_authType = AUTH_LDAP;
    m_settings.m_uid = "alice";
    m_settings.m_pwd = "pw-SECRET-1";
    m_settings.m_extraCredentials = {{"token", "cred-SECRET-2"}};
    s_stub->Script(R"([{"path": "/v1/statement", "body": "{}", "headers": [["Set-Cookie", "sid=cookie-SECRET-3"]]}])");
    PrestoAPI client(&trace, &m_settings, &m_session, &m_auth);
    std::string body;
    client.Execute(std::string("SELECT 1"), body);
    client.Execute(std::string("SELECT 2"), body);
    const std::string log = trace.All();
    EXPECT_NE(std::string::npos, log.find("Authorization: **********"));
    EXPECT_NE(std::string::npos, log.find("X-Trino-Extra-Credential: **********"));
    EXPECT_EQ(std::string::npos, log.find("SECRET")) << log;
    // The stub did get the credentials.
    const rapidjson::Document requests = s_stub->Requests();
    // The stub received the real Basic value built from m_uid and m_pwd; only the log hides it.
    EXPECT_EQ("Basic YWxpY2U6cHctU0VDUkVULTE=", StubServer::Header(requests[0], "Authorization"));
    // The cookie the server set goes back with the next request.
    EXPECT_EQ("sid=cookie-SECRET-3", StubServer::Header(requests[1], "Cookie"));
}

// The cookie jar holds the session's cookies for this user alone: written 0600 when the client
// ends, in place of an old jar of this user; never through a link or into a file that another
// user put at its name in a shared folder: those stay as they are, and the log says why.
TEST_F(PrestoAPITest, TheCookieJarIsThisUsersAlone)
{
    // "mine" holds "precious", so a write through the planted link would show up as changed
    // content.
    const CorvoTest::SharedFolder shared;
    const std::string mine = shared.Path() + "mine";
    {
        std::ofstream(mine) << "precious";
    }
    // O_EXCL makes the open fail if the name already exists, so a planted file is always new, and
    // it always holds "old".
    const auto plantFile = [](const std::string& in_path) {
        const int fd = ::open(in_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return (fd >= 0) && (3 == ::write(fd, "old", 3)) && (0 == ::close(fd));
    };
    // Four cases: no file yet, an old jar of this user, a file planted by another user, and
    // another user's symlink to "mine".
    const struct
    {
        const char* m_name;
        std::function<bool(const std::string&)> m_plant; // by another user; null: none
        bool m_ownOldJar;
    } cases[] = {
        {"fresh", nullptr, false},
        {"old", nullptr, true},
        {"theirs", plantFile, false},
        {"link", [&](const std::string& in_path) { return 0 == ::symlink(mine.c_str(), in_path.c_str()); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        const std::string jar = shared.Path() + c.m_name;
        if (c.m_ownOldJar)
        {
            ASSERT_TRUE(plantFile(jar));
        }
        // Planting as another user needs root. Without it the test skips, and the remaining cases
        // are skipped with it.
        if (c.m_plant && !CorvoTest::AsAnotherUser([&] { return c.m_plant(jar); }))
        {
            GTEST_SKIP() << "planting files as another user (uid " << CorvoTest::ANOTHER_USER << ") needs root";
        }
        m_settings.m_transport.m_cookieJar = jar;
        s_stub->Script(R"([{"path": "/v1/statement", "body": "{}", "headers": [["Set-Cookie", "sid=cookie-1"]]}])");
        {
            std::string body;
            Client()->Execute(std::string("SELECT 1"), body);
        }
        const std::string refused = "The cookie jar \"" + jar + "\" is not written: the file belongs to another user";
        if (!c.m_plant)
        {
            // A jar this user may own ends up mode 0600, owned by the effective uid, with the
            // Netscape header line and a tab-separated line for the cookie. No refusal is logged.
            EXPECT_EQ(0600, CorvoTest::Permissions(jar));
            EXPECT_EQ(static_cast<long>(::geteuid()), CorvoTest::Owner(jar));
            const std::string text = Corvo::Test::TempFolder::Read(jar);
            EXPECT_EQ(0u, text.find("# Netscape HTTP Cookie File\n")) << text;
            EXPECT_NE(std::string::npos, text.find("\tsid\tcookie-1\n")) << text;
            EXPECT_EQ(std::string::npos, m_log.All().find(refused));
            continue;
        }
        // A planted file keeps its other owner, and the log names the jar it refused to write.
        EXPECT_EQ(static_cast<long>(CorvoTest::ANOTHER_USER), CorvoTest::Owner(jar));
        EXPECT_NE(std::string::npos, m_log.All().find(refused)) << m_log.All();
    }
    // The link's target, and the other user's file with its content and mode, are unchanged after
    // all the cases.
    EXPECT_EQ("precious", Corvo::Test::TempFolder::Read(mine));
    EXPECT_EQ("old", Corvo::Test::TempFolder::Read(shared.Path() + "theirs"));
    EXPECT_EQ(0666, CorvoTest::Permissions(shared.Path() + "theirs"));
}
} // namespace

namespace {
// The Location names the same stub as localhost, which counts as another host. Without
// m_allowRedirects the 307 is an error.
TEST_F(PrestoAPITest, CredentialsStayWithTheirHostAcrossRedirects)
{
    m_settings.m_extraCredentials = {{"k", "secret"}};
    const std::string port = std::to_string(s_stub->Port());
    const std::string script =
        R"([{"path": "/v1/statement", "status": 307, "repeat": 2, "headers": [["Location", "http://localhost:)" + port +
        R"(/v1/moved"]]},
        {"path": "/v1/moved", "repeat": 2, "body": "{}"}])";
    s_stub->Script(script);
    std::string body;
    EXPECT_EQ("PRHttpErr(307)", Thrown([&] { Client()->Execute(std::string("SELECT 1"), body); }));

    // With redirects allowed, the POST is repeated at /v1/moved. The user goes along, but the
    // extra credential is dropped for the other host.
    m_settings.m_transport.m_allowRedirects = true;
    Client()->Execute(std::string("SELECT 1"), body);
    EXPECT_EQ("{}", body);
    rapidjson::Document requests = s_stub->Requests();
    const rapidjson::Value& moved = requests[requests.GetArray().Size() - 1];
    EXPECT_STREQ("/v1/moved", moved["path"].GetString());
    EXPECT_STREQ("POST", moved["method"].GetString());
    EXPECT_EQ("alice", StubServer::Header(moved, "X-Trino-User"));
    EXPECT_EQ("<absent>", StubServer::Header(moved, "X-Trino-Extra-Credential"));

    // The same host keeps them.
    s_stub->Script(R"([{"path": "/v1/statement", "status": 308, "headers": [["Location", "/v1/moved"]]},
                       {"path": "/v1/moved", "body": "{}"}])");
    Client()->Execute(std::string("SELECT 1"), body);
    requests = s_stub->Requests();
    EXPECT_EQ("k=secret", StubServer::Header(requests[requests.GetArray().Size() - 1], "X-Trino-Extra-Credential"));
}
} // namespace

namespace {
// The key and SQLSTATE of what a call throws, as "Key SQLSTATE".
template <typename Body>
std::string KeyAndState(Body in_body)
{
    // Returns the key and the SQLSTATE of the thrown error, preferring the exception's custom
    // state over the one from its diag state. "<nothing thrown>" means the body returned normally.
    try
    {
        in_body();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        const Corvo::Support::SQLState state =
            e.HasCustomState() ? e.GetCustomState() : Corvo::Support::SQLState(e.GetDiagState());
        return e.GetMessageKey().GetAsUTF8() + " " + state.GetChars();
    }
    return "<nothing thrown>";
}

TEST_F(PrestoAPITest, EveryWaitOnAStalledServerEnds)
{
    // A server that accepts and never answers: each limit ends the wait with its own error.
    s_stub->Script(R"([{"path": "/v1/statement/executing/q1/1", "delay": 3600, "repeat": -1}])");
    // Each page request gets an answer delayed by an hour, so only a limit or a cancel can end the
    // wait.
    const std::string page = s_stub->Url("/v1/statement/executing/q1/1");
    struct Case
    {
        const char* m_what;
        std::function<void(PRConnectionSettings&, RESTInterrupt&)> m_arrange;
        const char* m_expected;
    };
    // Each case sets one limit to one second. The stall and connection limits give HYT01, and the
    // query and login deadlines give HYT00, each under its own key.
    const Case cases[] = {
        {"stall limit",
         [](PRConnectionSettings& io_settings, RESTInterrupt&) { io_settings.m_transport.m_stallTimeoutSeconds = 1; },
         "PRTransferStalled HYT01"},
        {"connection timeout",
         [](PRConnectionSettings& io_settings, RESTInterrupt&) { io_settings.m_transport.m_connectionTimeout.Set(1); },
         "PRConnectionTimeout HYT01"},
        {"query timeout",
         [](PRConnectionSettings&, RESTInterrupt& io_stop) { io_stop.SetDeadline(1, RESTInterrupt::QUERY_TIMEOUT); },
         "PRQueryTimeout HYT00"},
        {"login timeout",
         [](PRConnectionSettings&, RESTInterrupt& io_stop) { io_stop.SetDeadline(1, RESTInterrupt::LOGIN_TIMEOUT); },
         "PRLoginTimeout HYT00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        // The settings are shared across cases, so both limits are put back before each case and
        // only that case's limit applies.
        m_settings.m_transport.m_stallTimeoutSeconds = 600;
        m_settings.m_transport.m_connectionTimeout.Set(0);
        RESTInterrupt stop;
        c.m_arrange(m_settings, stop);
        auto client = Client();
        std::string body;
        CorvoTest::Watchdog watchdog(std::chrono::seconds(20), c.m_what);
        EXPECT_EQ(c.m_expected, KeyAndState([&] { client->GetNext(page, body, &stop); }));
    }

    // A cancel from another thread, once the request waits on the server.
    CorvoTest::Watchdog watchdog(std::chrono::seconds(20), "a cancel");
    RESTInterrupt stop;
    auto client = Client();
    // Requests from the earlier cases are skipped, so the cancel waits for this client's own GET
    // to arrive.
    const rapidjson::SizeType before = s_stub->Requests().Size();
    std::thread canceller([&] {
        Received(*s_stub, "GET", "/v1/statement/executing/q1/1", before);
        stop.Cancel();
    });
    std::string body;
    EXPECT_EQ("OperationCanceledError HY008", KeyAndState([&] { client->GetNext(page, body, &stop); }));
    canceller.join();
}

// The stub holds the submission's answer until Release, so the caller gives up first. The answer
// that arrives later names q7, and the background clean-up then sends DELETE /v1/query/q7.
TEST_F(PrestoAPITest, StoppedSubmissionHasItsQueryCancelledInTheBackground)
{
    CorvoTest::KeepingLogger cleanupLog(Corvo::Support::LOG_DEBUG);
    // The clean-up logs to its own logger, which is detached again before it goes out of scope.
    RESTCleanup::SetLog(&cleanupLog);
    // The answer comes only after the caller gave up (the cancel follows the submission's
    // arrival, the answer the caller's return); it names the query, which is then cancelled.
    s_stub->Script(R"([{"path": "/v1/statement", "hold": "answer",
                        "body": "{\"id\": \"q7\", \"nextUri\": \"http://127.0.0.1:1/v1/statement/q7/1\"}"}])");
    RESTInterrupt stop;
    auto client = Client();
    std::thread canceller([&] {
        Received(*s_stub, "POST", "/v1/statement");
        stop.Cancel();
    });
    std::string body;
    {
        CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "a cancelled submission");
        EXPECT_EQ("OperationCanceledError HY008",
                  KeyAndState([&] { client->Execute(std::string("INSERT INTO t VALUES 1"), body, &stop); }));
    }
    canceller.join();
    s_stub->Release("answer");
    EXPECT_TRUE(Received(*s_stub, "DELETE", "/v1/query/q7"));
    EXPECT_TRUE(RESTCleanup::WaitUntilIdle(std::chrono::minutes(2)));
    EXPECT_NE(std::string::npos, m_log.All().find("awaited in the background"));
    EXPECT_NE(std::string::npos, cleanupLog.All().find("started query q7; cancelling it"));

    // A submission that never answers: the caller's prompt return wins, and the clean-up is
    // given up (here at the driver's unload), saying so.
    s_stub->Script(R"([{"path": "/v1/statement", "delay": 3600}])");
    // The interrupt is still cancelled from the first part, so the cancel is cleared before the
    // one-second query deadline is set.
    stop.ClearCancel();
    stop.SetDeadline(1, RESTInterrupt::QUERY_TIMEOUT);
    {
        CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "a timed-out submission");
        EXPECT_EQ("PRQueryTimeout HYT00", KeyAndState([&] { client->Execute(std::string("SELECT 1"), body, &stop); }));
    }
    // A zero wait at shutdown gives up the clean-up still pending for the delayed submission, and
    // logs that it did.
    RESTCleanup::Shutdown(std::chrono::milliseconds(0));
    EXPECT_NE(std::string::npos, cleanupLog.All().find("A stopped submission: given up at driver shutdown."));
    RESTCleanup::SetLog(nullptr);

    // Stopped before anything went out: nothing to cancel, no request at all.
    s_stub->Reset();
    // Cancelled before the call, so Execute throws without sending a request; after the reset the
    // stub has none.
    RESTInterrupt canceled;
    canceled.Cancel();
    EXPECT_EQ("OperationCanceledError HY008",
              KeyAndState([&] { client->Execute(std::string("SELECT 1"), body, &canceled); }));
    EXPECT_EQ(0u, s_stub->Requests().GetArray().Size());
}

TEST_F(PrestoAPITest, HugeAndDeepAnswersAreRefused)
{
    // The 1 MiB cap (1,048,576 bytes) is below the page's roughly 2,000,000-byte body, which gives
    // PRResponseTooLarge.
    m_settings.m_transport.m_maxResponseBytes = 1 << 20;
    s_stub->Script(
        R"([{"path": "/v1/statement/executing/q1/1", "body_parts": [["{\"x\": \"", 1], ["a", 2000000], ["\"}", 1]]},
                       {"path": "/v1/statement", "body_parts": [["{\"id\": ", 1], ["[", 200000], ["]", 200000], ["}", 1]]},
                       {"path": "/v1/info", "body_parts": [["{\"nodeVersion\": ", 1], ["[", 200000], ["]", 200000], ["}", 1]]}])");
    auto client = Client();
    std::string body;
    EXPECT_EQ("PRResponseTooLarge HY000",
              KeyAndState([&] { client->GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body); }));
    // At 16 MiB the submission's body of about 400,000 bytes fits, so its 200,000 nested brackets
    // are refused for depth, not size.
    m_settings.m_transport.m_maxResponseBytes = 16 << 20;
    client = Client();
    std::string errorText;
    EXPECT_EQ("PRJSONTooDeep HY000",
              KeyAndState([&] { client->ExecuteTestQuery(Corvo::Support::corvo_wstring("SELECT 1"), errorText); }));
    std::string version;
    // Server info with too deep a document returns false rather than throwing. ExtractNextUri on
    // such text throws PRJSONParseError.
    EXPECT_FALSE(client->RetrieveServerInfo(version));
    std::string nextUri;
    const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_EQ("PRJSONParseError", ThrownKey([&] { RESTAction::ExtractNextUri(deep, nextUri); }));
}

// The dropped page is requested again, and the second request gets the unscripted FINISHED answer,
// giving two requests. A dropped submission throws after its single request.
TEST_F(PrestoAPITest, BrokenTransferOfAPageIsTriedAgain)
{
    // A GET of "nextUri" is safe to repeat; a submission is not (it may have started a query).
    s_stub->Script(R"([{"path": "/v1/statement/executing/q1/1", "drop": true},
                       {"path": "/v1/statement", "drop": true}])");
    auto client = Client();
    std::string body;
    client->GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body);
    EXPECT_NE(std::string::npos, body.find("FINISHED"));
    EXPECT_EQ(2u, s_stub->Requests().GetArray().Size());
    s_stub->Reset();
    s_stub->Script(R"([{"path": "/v1/statement", "drop": true}])");
    EXPECT_NE("<nothing thrown>", KeyAndState([&] { client->Execute(std::string("INSERT INTO t VALUES 1"), body); }));
    EXPECT_EQ(1u, s_stub->Requests().GetArray().Size());
}

TEST_F(PrestoAPITest, ConnectionsNotMadeOrLostGiveConnectionStates)
{
    // A port nobody listens on: 08001, naming the host and the port but no URL.
    m_settings.m_hostAndPort = "127.0.0.1:1";
    std::string body;
    try
    {
        Client()->Execute(std::string("SELECT 1"), body);
        ADD_FAILURE() << "no error";
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        // The caught exception is thrown again inside KeyAndState, so the same "key state" form
        // can be checked.
        EXPECT_EQ("PRConnectFailed 08001", KeyAndState([&] { throw e; }));
        ASSERT_EQ(2u, e.GetMessageParameters().size());
        EXPECT_EQ("127.0.0.1:1", e.GetMessageParameters()[0].GetAsUTF8());
        EXPECT_EQ(std::string::npos, e.GetMessageParameters()[1].GetAsUTF8().find("://"));
    }
    m_settings.m_hostAndPort = s_stub->HostAndPort();

    struct Case
    {
        const char* m_name;
        const char* m_script;
        // A submission (else a page), on a connection that served a request before.
        bool m_submission;
        bool m_reused;
        const char* m_expected;
    };
    // A submission lost before its answer gives PRConnectionLostBeforeAnswer on a fresh connection
    // and on a reused one alike. A page dropped on every attempt is retried until the one-second
    // deadline and then gives PRConnectionLost.
    const Case cases[] = {
        {"submission without answer", R"([{"path": "/v1/statement", "drop": true}])", true, false,
         "PRConnectionLostBeforeAnswer 08S01"},
        {"submission without answer, connection reused", R"([{"path": "/v1/statement", "drop": true}])", true, true,
         "PRConnectionLostBeforeAnswer 08S01"},
        // The page is asked for again until the retry deadline, then given up.
        {"page lost on every attempt", R"([{"path": "/v1/statement/executing/q1/1", "drop": true, "repeat": -1}])",
         false, true, "PRConnectionLost 08S01"},
    };
    for (const Case& c : cases)
    {
        s_stub->Reset();
        auto client = Client();
        // The first request runs before the script is loaded, so it is answered normally and the
        // connection has served one request.
        if (c.m_reused)
            client->Execute(std::string("SELECT 1"), body);
        s_stub->Script(c.m_script);
        EXPECT_EQ(c.m_expected, KeyAndState([&] {
                      if (c.m_submission)
                          client->Execute(std::string("INSERT INTO t VALUES 1"), body);
                      else
                          client->GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body);
                  }))
            << c.m_name;
    }
}

// q9's DELETE is dropped once and answered 503 once, and both are retried; the 204 ends it, making
// three DELETEs. The 404 for gone ends its tries at one.
TEST_F(PrestoAPITest, ACancelThatFailsIsTriedAgainInTheBackground)
{
    // A dropped connection and an overloaded server are tried again; the server's own answer,
    // whatever it is, ends the tries.
    s_stub->Script(R"([{"path": "/v1/query/q9", "method": "DELETE", "drop": true},
                       {"path": "/v1/query/q9", "method": "DELETE", "status": 503},
                       {"path": "/v1/query/q9", "method": "DELETE", "status": 204},
                       {"path": "/v1/query/gone", "method": "DELETE", "status": 404}])");
    auto client = Client();
    client->Cancel("q9");
    client->Cancel("gone");
    ASSERT_TRUE(RESTCleanup::WaitUntilIdle(std::chrono::seconds(20)));
    int q9 = 0;
    int gone = 0;
    const rapidjson::Document requests = s_stub->Requests();
    for (const auto& request : requests.GetArray())
    {
        // Only exact paths are counted, so the state GETs, whose paths end in ?pruned=true, are
        // left out of both counts.
        q9 += (std::string("/v1/query/q9") == request["path"].GetString()) ? 1 : 0;
        gone += (std::string("/v1/query/gone") == request["path"].GetString()) ? 1 : 0;
    }
    EXPECT_EQ(3, q9);
    EXPECT_EQ(1, gone);
}

// A cancel ends the query in every state the server may be in: the DELETE by id, the DELETE of
// the submission's link (which the server holds for a query it is still creating, when the DELETE
// by id changes nothing), then the query's state until the server shows it ended, cancelling it
// again while it runs on.
TEST_F(PrestoAPITest, ACancelLooksAtTheQueryUntilItEnded)
{
    struct Case
    {
        const char* m_name;
        bool m_withLink;
        // Scripted answers besides the DELETE by id (204 by default).
        const char* m_script;
        // The requests of the query's id, in order ("?" marks the GETs of its state).
        std::vector<std::string> m_queryRequests;
    };
    // First case: RUNNING after the cancel leads to a second DELETE, and FAILED ends it, giving
    // DELETE, GET?, DELETE, GET?. When the link's DELETE was answered, a 410 ends the check at
    // once. When that DELETE got 500, 410s are looked at again until FINISHED. Without a link, a
    // 410 also ends it.
    const Case cases[] = {
        {"runs on after its cancel: cancelled again until it ended", true,
         R"([{"path": "/v1/query/q5", "method": "GET", "body": "{\"state\": \"RUNNING\"}"},
             {"path": "/v1/query/q5", "method": "GET", "body": "{\"state\": \"FAILED\"}"}])",
         {"DELETE", "GET?", "DELETE", "GET?"}},
        {"not created yet, the link's DELETE answered: its cancel holds", true,
         R"([{"path": "/v1/query/q5", "method": "GET", "status": 410}])", {"DELETE", "GET?"}},
        {"not created yet, the link's DELETE refused: looked at until it shows", true,
         R"([{"path": "/v1/statement/queued/q5/x/1", "method": "DELETE", "status": 500},
             {"path": "/v1/query/q5", "method": "GET", "status": 410},
             {"path": "/v1/query/q5", "method": "GET", "status": 410},
             {"path": "/v1/query/q5", "method": "GET", "body": "{\"state\": \"FINISHED\"}"}])",
         {"DELETE", "GET?", "GET?", "GET?"}},
        {"without a link, a query the server does not know has ended", false,
         R"([{"path": "/v1/query/q5", "method": "GET", "status": 410}])", {"DELETE", "GET?"}},
    };
    // One client serves every case, and the stub is reset before each one, so the counted requests
    // belong to that case alone.
    auto client = Client();
    for (const Case& c : cases)
    {
        s_stub->Reset();
        s_stub->Script(c.m_script);
        // An empty string passes no link, so no DELETE of a submission link is expected.
        client->Cancel("q5", c.m_withLink ? s_stub->Url("/v1/statement/queued/q5/x/1") : std::string());
        ASSERT_TRUE(RESTCleanup::WaitUntilIdle(std::chrono::minutes(2))) << c.m_name;
        std::vector<std::string> queryRequests;
        bool isLinkDeleted = false;
        const rapidjson::Document requests = s_stub->Requests();
        for (const auto& request : requests.GetArray())
        {
            const std::string method = request["method"].GetString();
            const std::string path = request["path"].GetString();
            if ("/v1/query/q5" == path)
                queryRequests.push_back(method);
            else if ("/v1/query/q5?pruned=true" == path)
                queryRequests.push_back(method + "?");
            else if ("/v1/statement/queued/q5/x/1" == path)
                isLinkDeleted = isLinkDeleted || ("DELETE" == method);
        }
        EXPECT_EQ(c.m_queryRequests, queryRequests) << c.m_name;
        EXPECT_EQ(c.m_withLink, isLinkDeleted) << c.m_name;
    }
}

// Only the submission carries the session and the extra credential. Pages carry the user alone,
// and Authorization only to the origin of the submission, not to the same server reached under
// another name.
TEST_F(PrestoAPITest, SessionAndCredentialsGoWithTheSubmissionOnly)
{
    m_settings.m_authType = AUTH_LDAP;
    m_settings.m_uid = "alice";
    m_settings.m_pwd = "pw";
    m_settings.m_extraCredentials = {{"k", "secret"}};
    m_session.SetSessionProperty("query_max_run_time", "1h");
    auto client = Client();
    std::string body;
    client->Execute(std::string("SELECT 1"), body);
    client->GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body);
    // The same server under another name is another origin.
    client->GetNext("http://localhost:" + std::to_string(s_stub->Port()) + "/v1/statement/executing/q1/1", body);
    const rapidjson::Document requests = s_stub->Requests();
    ASSERT_EQ(3u, requests.GetArray().Size());
    EXPECT_EQ("k=secret", StubServer::Header(requests[0], "X-Trino-Extra-Credential"));
    EXPECT_EQ("query_max_run_time=1h", StubServer::Header(requests[0], "X-Trino-Session"));
    for (const rapidjson::Value& page : {std::cref(requests[1]), std::cref(requests[2])})
    {
        EXPECT_EQ("alice", StubServer::Header(page, "X-Trino-User"));
        for (const char* name : {"X-Trino-Extra-Credential", "X-Trino-Session", "X-Trino-Catalog", "X-Trino-Source"})
            EXPECT_EQ("<absent>", StubServer::Header(page, name)) << name;
    }
    EXPECT_NE("<absent>", StubServer::Header(requests[1], "Authorization"));
    EXPECT_EQ("<absent>", StubServer::Header(requests[2], "Authorization"));
}

TEST_F(PrestoAPITest, ExecuteImmediateGoesAsWritten)
{
    std::string name;
    // "EXECUTE IMMEDIATE" with its text is not a prepared statement, even when the quote follows
    // the word directly. "IMMEDIATELY" is an ordinary name.
    EXPECT_FALSE(PrestoAPI::FindPreparedStatementName("EXECUTE IMMEDIATE 'SELECT 1'", name));
    EXPECT_FALSE(PrestoAPI::FindPreparedStatementName("execute\timmediate'SELECT ?' USING 1", name));
    EXPECT_TRUE(PrestoAPI::FindPreparedStatementName("EXECUTE IMMEDIATELY USING 1", name));
    EXPECT_EQ("IMMEDIATELY", name);
    std::string body;
    // The statement goes out as written, with no prepared-statement header.
    Client()->Execute(std::string("EXECUTE IMMEDIATE 'SELECT ?' USING 1"), body);
    const rapidjson::Document requests = s_stub->Requests();
    EXPECT_STREQ("EXECUTE IMMEDIATE 'SELECT ?' USING 1", requests[0]["body"].GetString());
    EXPECT_EQ("<absent>", StubServer::Header(requests[0], "X-Trino-Prepared-Statement"));
}
} // namespace
