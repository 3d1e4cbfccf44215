// Authentication of the requests against the stub server: bearer and basic credentials, the
// answers 401 and 403, and the OpenID Connect browser sign-in: the pages it opens are recorded in
// the process, and one test starts a real "browser" program and waits for it.
#include "Common/ErrorKey.h"
#include "Common/TempFolder.h"
#include "Common/Watchdog.h"
#include "TrinoDriver/Common/StubServer.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "PRSessionState.h"
#include "PrestoAPI.h"
#include "RESTAction.h"
#include "RESTInterrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Corvo::Presto;
using CorvoTest::StubServer;
using CorvoTest::ThrownKey;
using CorvoTest::ThrownKeyAndParameter;

namespace {
TEST(RESTActionSignInUrls, ChallengesAreReadAsHeaderValues)
{
    const std::string both = R"(Bearer x_redirect_server="https://s/r", x_token_server="https://s/t")";
    const struct
    {
        std::vector<std::string> m_values;
        const char* m_signIn; // null: no sign-in found
        const char* m_token;
    } cases[] = {
        {{both}, "https://s/r", "https://s/t"},
        {{R"(Bearer x_token_server="https://s/t",x_redirect_server="https://s/r")"}, "https://s/r", "https://s/t"},
        {{R"(Basic realm="Trino")", both}, "https://s/r", "https://s/t"},
        {{R"(Basic realm="a, b", )" + both}, "https://s/r", "https://s/t"},
        {{R"(Negotiate YWJj==, bearer X_Redirect_Server = "https://s/r" , X_TOKEN_SERVER="https://s/t")"},
         "https://s/r",
         "https://s/t"},
        {{R"(Bearer x_redirect_server="https://s/r?a=\"1\"", x_token_server=https://s/t)"},
         R"(https://s/r?a="1")",
         "https://s/t"},
        // Without both, or with the two split over two challenges, there is no sign-in.
        {{R"(Bearer x_redirect_server="https://s/r")"}, nullptr, nullptr},
        {{R"(Bearer x_token_server="https://s/t")"}, nullptr, nullptr},
        {{R"(Bearer x_redirect_server="https://s/r", Basic x_token_server="https://s/t")"}, nullptr, nullptr},
        {{R"(Bearer realm="Trino", token_type="JWT")"}, nullptr, nullptr},
        {{R"(Bearer x_redirect_server="https://s/r", x_token_server="https://s/t)"}, nullptr, nullptr},
        {{R"(Bearer x_redirect_server="", x_token_server="https://s/t")"}, nullptr, nullptr},
        {{"x_redirect_server="}, nullptr, nullptr},
        {{""}, nullptr, nullptr},
        {{}, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        std::string signIn = "unchanged";
        std::string token = "unchanged";
        const bool found = RESTAction::ExtractSignInUrls(c.m_values, signIn, token);
        const std::string shown = c.m_values.empty() ? std::string("<none>") : c.m_values.back();
        EXPECT_EQ(nullptr != c.m_signIn, found) << shown;
        EXPECT_EQ((nullptr != c.m_signIn) ? c.m_signIn : "unchanged", signIn) << shown;
        EXPECT_EQ((nullptr != c.m_token) ? c.m_token : "unchanged", token) << shown;
    }
}

class RESTActionSignInTest : public CorvoTest::StubServerTest
{
protected:
    void SetUp() override
    {
        StubServerTest::SetUp();
        m_settings.m_hostAndPort = s_stub->HostAndPort();
        m_settings.m_authType = AUTH_OIDC;
        m_settings.m_transport.m_retryDeadlineSeconds = 1;
        m_settings.m_transport.m_signInTimeoutSeconds = 30;
        m_session.Reset(m_settings);
    }

    void TearDown() override { ::unsetenv("BROWSER"); }

    // The program the real launcher starts; its path.
    std::string UseBrowser(const std::string& in_script)
    {
        const std::string path = m_folder.Write("browser-" + std::to_string(++m_browsers), in_script);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        ::setenv("BROWSER", path.c_str(), 1);
        return path;
    }

    std::string Url(const std::string& in_path) const { return s_stub->Url(in_path); }

    // A 401 of the statement path that names the stub's sign-in page and token server.
    std::string Challenge(const std::string& in_signIn, const std::string& in_tokenServer,
                          const std::string& in_body = "refused") const
    {
        return R"({"path": "/v1/statement", "status": 401, "body": ")" + in_body +
               R"(", "headers": [["WWW-Authenticate", "Bearer x_redirect_server=\")" + in_signIn +
               R"(\", x_token_server=\")" + in_tokenServer + R"(\""]]})";
    }

    std::vector<std::string> Paths()
    {
        std::vector<std::string> paths;
        const rapidjson::Document requests = s_stub->Requests();
        for (const auto& request : requests.GetArray())
        {
            paths.push_back(request["path"].GetString());
        }
        return paths;
    }

    // The launcher of a client's sign-ins: records the page, starts nothing.
    void Record(RESTAction& io_action)
    {
        io_action.SetBrowserLauncher([this](const std::string& in_url) {
            m_opened.push_back(in_url);
            if (m_onOpen)
            {
                m_onOpen();
            }
            return pid_t{-1};
        });
    }

    // The key of what a statement throws ("" for none).
    std::string Run(std::string* out_body = nullptr, const RESTInterrupt* in_interrupt = nullptr)
    {
        std::string body;
        PrestoAPI client(&m_log, &m_settings, &m_session, &m_auth);
        if (m_record)
        {
            Record(client.GetRESTAction());
        }
        const std::string key = ThrownKey([&] { client.Execute(std::string("SELECT 1"), body, in_interrupt); });
        if (nullptr != out_body)
        {
            *out_body = body;
        }
        return key;
    }

    // The same as "Key(first parameter)".
    std::string RunWithParameter()
    {
        std::string body;
        PrestoAPI client(&m_log, &m_settings, &m_session, &m_auth);
        Record(client.GetRESTAction());
        return ThrownKeyAndParameter([&] { client.Execute(std::string("SELECT 1"), body); });
    }

    Corvo::Test::TempFolder m_folder;
    int m_browsers = 0;
    // Run's clients record the pages they open (else they start the real browser program).
    bool m_record = true;
    std::vector<std::string> m_opened;
    std::function<void()> m_onOpen;
    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_TRACE};
    PRConnectionSettings m_settings;
    PRSessionState m_session;
    RESTAuthState m_auth;
};

TEST_F(RESTActionSignInTest, TokenFromTheTokenServerIsSentWithTheRepeatedRequest)
{
    const std::string token = Url("/oauth2/token/1");
    m_settings.m_cacheAccessToken = true;
    s_stub->Script("[" + Challenge(Url("/oauth2/sign-in/1"), token, "<html>refused</html>") +
                   R"(, {"path": "/oauth2/token/1", "body": "{\"nextUri\": \")" + token + R"(\"}"},
                   {"path": "/oauth2/token/1", "body": "{\"token\": \"eyJ\\\\hb.c\\\\d-SECRET\"}"}])");
    std::string body;
    EXPECT_EQ("", Run(&body));

    EXPECT_EQ(std::vector<std::string>{Url("/oauth2/sign-in/1")}, m_opened);
    EXPECT_EQ((std::vector<std::string>{"/v1/statement", "/oauth2/token/1", "/oauth2/token/1", "/v1/statement"}),
              Paths());
    const rapidjson::Document requests = s_stub->Requests();
    EXPECT_EQ("<absent>", StubServer::Header(requests[0], "Authorization"));
    EXPECT_EQ("<absent>", StubServer::Header(requests[1], "Authorization"));
    EXPECT_EQ("Bearer eyJhb.cd-SECRET", StubServer::Header(requests[3], "Authorization"));
    EXPECT_EQ("eyJhb.cd-SECRET", m_auth.GetAccessToken());
    // The refused answer's body is gone; the signed-in token may go to the cache.
    EXPECT_EQ(std::string::npos, body.find("refused"));
    EXPECT_TRUE(m_auth.TakeTokenStoreRequest());
    // Neither the token server's answers nor the token reach the most detailed log.
    EXPECT_EQ(std::string::npos, m_log.All().find("SECRET"));
    EXPECT_NE(std::string::npos, m_log.All().find("Byte size"));
}

TEST_F(RESTActionSignInTest, TokenServerErrorEndsTheSignIn)
{
    m_auth.SetAccessToken("old");
    s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) + R"(, {"path": "/t", "body": "{\"error\": \"x denied\"}"}])");
    EXPECT_EQ("PRAuthErrorWithDetail(x denied)", RunWithParameter());
    EXPECT_EQ(std::vector<std::string>{Url("/s")}, m_opened);
    EXPECT_FALSE(m_auth.TakeTokenStoreRequest());
    EXPECT_EQ("", m_auth.GetAccessToken());

    // Answers that give no token end it too, each clearly.
    const std::pair<std::string, const char*> answers[] = {
        {R"({"path": "/t", "body": "{}"})", "PRSignInNoToken"},
        {R"({"path": "/t", "body": ""})", "PRSignInNoToken"},
        {R"({"path": "/t", "body": "<html>"})", "PRJSONParseError"},
        {R"({"path": "/t", "body": "{\"token\": 5}"})", "PRJSONParseError"},
        // Nesting deep enough to exhaust a recursive parser's stack.
        {R"({"path": "/t", "body": ")" + std::string(500000, '[') + R"("})", "PRJSONParseError"},
    };
    for (const auto& [answer, key] : answers)
    {
        s_stub->Reset();
        s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) + ", " + answer + "]");
        EXPECT_EQ(key, Run()) << answer;
    }
    EXPECT_EQ(1 + std::size(answers), m_opened.size());
}

TEST_F(RESTActionSignInTest, PollingPausesAndEndsAtTheTimeLimit)
{
    m_settings.m_transport.m_signInTimeoutSeconds = 3;
    s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) +
                   R"(, {"path": "/t", "repeat": -1, "body": "{\"nextUri\": \")" + Url("/t") + R"(\"}"}])");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ("PRSignInTimeout(3)", RunWithParameter());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    // A pause between polls: a handful of requests in the time limit, not thousands (a busy
    // machine only makes them fewer).
    const std::vector<std::string> paths = Paths();
    const auto polls = std::count(paths.begin(), paths.end(), "/t");
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, 5);

    // The login timeout ends it as well, whichever comes first.
    s_stub->Reset();
    s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) +
                   R"(, {"path": "/t", "repeat": -1, "body": "{\"nextUri\": \")" + Url("/t") + R"(\"}"}])");
    m_settings.m_transport.m_signInTimeoutSeconds = 300;
    RESTInterrupt login;
    login.SetDeadline(1, RESTInterrupt::LOGIN_TIMEOUT);
    EXPECT_EQ("PRLoginTimeout", Run(nullptr, &login));
}

TEST_F(RESTActionSignInTest, CancelEndsTheSignIn)
{
    // The cancel comes from another thread once the token server has been polled, so that it
    // meets the sign-in between polls or within one; its own time limit is far away.
    m_settings.m_transport.m_signInTimeoutSeconds = 3600;
    s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) +
                   R"(, {"path": "/t", "repeat": -1, "body": "{\"nextUri\": \")" + Url("/t") + R"(\"}"}])");
    RESTInterrupt interrupt;
    std::atomic<bool> ended{false};
    std::thread canceler([&] {
        while (!ended)
        {
            const std::vector<std::string> paths = Paths();
            if (std::count(paths.begin(), paths.end(), "/t") > 0)
            {
                interrupt.Cancel();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    {
        CorvoTest::Watchdog watchdog(std::chrono::minutes(5), "a cancelled sign-in");
        EXPECT_EQ("OperationCanceledError", Run(nullptr, &interrupt));
    }
    ended = true;
    canceler.join();
}

TEST_F(RESTActionSignInTest, OneRefusalStartsOneSignIn)
{
    // The token just handed out is refused as well: no second page opens.
    s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) + ", " + Challenge(Url("/s"), Url("/t")) +
                   R"(, {"path": "/t", "body": "{\"token\": \"t1\"}"}])");
    EXPECT_EQ("PRInvalidAccessToken", Run());
    EXPECT_EQ(std::vector<std::string>{Url("/s")}, m_opened);

    // A refused cancel opens no page either.
    s_stub->Reset();
    s_stub->Script(R"([{"path": "/v1/query/q1", "method": "DELETE", "status": 401, "headers": [["WWW-Authenticate",
                   "Bearer x_redirect_server=\"http://127.0.0.1/s2\", x_token_server=\"http://127.0.0.1/t\""]]}])");
    RESTAction action(m_settings.m_transport, &m_settings, &m_auth, &m_log);
    Record(action);
    RESTRequest cancel;
    cancel.m_url = Url("/v1/query/q1");
    EXPECT_EQ("PRInvalidAccessToken", ThrownKey([&] { action.Delete(cancel); }));
    EXPECT_EQ(std::vector<std::string>{Url("/s")}, m_opened);

    // A 403 of a connection without a challenge cannot sign in.
    s_stub->Reset();
    s_stub->Script(R"([{"path": "/v1/statement", "status": 403}])");
    EXPECT_EQ("PRAuthenticationHeaderError", Run());
    s_stub->Script(
        R"([{"path": "/v1/statement", "status": 401, "headers": [["WWW-Authenticate", "Bearer realm=\"Trino\""]]}])");
    EXPECT_EQ("PRAuthenticationHeaderError", Run());
    EXPECT_EQ(1u, m_opened.size());
}

TEST_F(RESTActionSignInTest, OnlyWebPagesAreOpened)
{
    const std::string pages[] = {"file:///etc/passwd", "javascript:alert(1)", "-version", "ftp://127.0.0.1/x"};
    for (const std::string& page : pages)
    {
        s_stub->Reset();
        s_stub->Script("[" + Challenge(page, Url("/t")) + "]");
        EXPECT_EQ("PRSignInUrlNotAllowed", Run()) << page;
    }
    s_stub->Reset();
    s_stub->Script("[" + Challenge(Url("/s"), "file:///tmp/token") + "]");
    EXPECT_EQ("PRSignInUrlNotAllowed", Run());
    EXPECT_EQ(std::vector<std::string>{}, m_opened);
}

TEST_F(RESTActionSignInTest, BrowserThatCannotOpenThePageIsReported)
{
    const auto run = [&] {
        s_stub->Reset();
        s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) +
                       R"(, {"path": "/t", "repeat": -1, "body": "{\"nextUri\": \")" + Url("/t") + R"(\"}"}])");
        return Run();
    };
    // The real launcher. An opener that fails (xdg-open without a desktop) ends the wait, long
    // before the time limit.
    m_record = false;
    UseBrowser("#!/bin/sh\nexit 3\n");
    EXPECT_EQ("PRBrowserLaunchError", run());
    ::setenv("BROWSER", (m_folder.Path() + "no-such-browser").c_str(), 1);
    EXPECT_EQ("PRBrowserLaunchError", run());
}

// The real launcher, waited for until its program ended: the program gets the page as its one
// argument and none of the application's descriptors (a file and a socket opened without
// close-on-exec, the connection's own sockets). The shell keeps only its script open (it lists
// its descriptors from a subshell, whose redirection it does not hold itself).
TEST_F(RESTActionSignInTest, BrowserProgramGetsThePageAndNoDescriptorOfTheApplication)
{
    const std::string page = m_folder.Path() + "page";
    const std::string fds = m_folder.Path() + "fds";
    const std::string script =
        UseBrowser("#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + page + "'\n(ls -l /proc/$$/fd) > '" + fds + "'\n");
    const int file = ::open(m_folder.Write("application-file", "").c_str(), O_RDONLY);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_LE(0, file);
    ASSERT_LE(0, socket);
    s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) + R"(, {"path": "/t", "body": "{\"token\": \"t1\"}"}])");
    pid_t browser = -1;
    {
        std::string body;
        PrestoAPI client(&m_log, &m_settings, &m_session, &m_auth);
        client.GetRESTAction().SetBrowserLauncher([&](const std::string& in_url) {
            browser = RESTAction::SpawnBrowser(in_url, &m_log);
            return browser;
        });
        EXPECT_EQ("", ThrownKey([&] { client.Execute(std::string("SELECT 1"), body); }));
    }
    ::close(file);
    ::close(socket);
    ASSERT_LT(0, browser);
    {
        CorvoTest::Watchdog watchdog(std::chrono::minutes(5), "the browser program");
        int status = 0;
        // The sign-in may have collected it already, once it had ended.
        const pid_t waited = ::waitpid(browser, &status, 0);
        EXPECT_TRUE((browser == waited) || ((waited < 0) && (ECHILD == errno)));
    }
    EXPECT_EQ(Url("/s") + "\n", Corvo::Test::TempFolder::Read(page));
    // "lr-x------ 1 u g 64 Jun  5 10:00 10 -> /path": the descriptors above 2 that are not the script.
    std::vector<std::string> inherited;
    std::istringstream lines(Corvo::Test::TempFolder::Read(fds));
    int listed = 0;
    for (std::string line; std::getline(lines, line);)
    {
        const std::size_t arrow = line.find(" -> ");
        if (std::string::npos == arrow)
        {
            continue;
        }
        ++listed;
        const std::string fd = line.substr(line.rfind(' ', arrow - 1) + 1, arrow - line.rfind(' ', arrow - 1) - 1);
        if ((std::stoi(fd) > 2) && (line.substr(arrow + 4) != script))
        {
            inherited.push_back(fd + " -> " + line.substr(arrow + 4));
        }
    }
    EXPECT_LE(3, listed);
    EXPECT_EQ(std::vector<std::string>{}, inherited);
}

TEST_F(RESTActionSignInTest, CredentialsOfEachType)
{
    // JWT: the token as it is; none when there is none; a refusal is the token's.
    m_settings.m_authType = AUTH_JWT;
    m_auth.SetAccessToken("j.w.t");
    EXPECT_EQ("", Run());
    EXPECT_EQ("Bearer j.w.t", StubServer::Header(s_stub->Requests()[0], "Authorization"));
    s_stub->Reset();
    m_auth.SetAccessToken("");
    s_stub->Script(R"([{"path": "/v1/statement", "status": 401}])");
    EXPECT_EQ("PRInvalidAccessToken", Run());
    EXPECT_EQ("<absent>", StubServer::Header(s_stub->Requests()[0], "Authorization"));
    // A token that would end the header line is never sent.
    m_auth.SetAccessToken("a\r\nX-Evil: 1");
    EXPECT_EQ("PRInvalidHeaderValue", Run());

    // LDAP: HTTP basic login; a refusal names the status, and no browser opens.
    s_stub->Reset();
    m_settings.m_authType = AUTH_LDAP;
    m_settings.m_uid = "amy";
    m_settings.m_pwd = "pw:1";
    EXPECT_EQ("", Run());
    EXPECT_EQ("Basic YW15OnB3OjE=", StubServer::Header(s_stub->Requests()[0], "Authorization"));
    s_stub->Script("[" + Challenge(Url("/s"), Url("/t")) + "]");
    EXPECT_EQ("PRAuthError", Run());
    EXPECT_EQ(std::vector<std::string>{}, m_opened);
}

TEST_F(RESTActionSignInTest, CredentialsStayWithTheServer)
{
    // A redirect to another origin (the same stub by another name) carries no credentials.
    m_settings.m_transport.m_allowRedirects = true;
    const std::string elsewhere = "http://localhost:" + std::to_string(s_stub->Port()) + "/v1/statement";
    for (const std::int32_t type : {AUTH_JWT, AUTH_LDAP})
    {
        s_stub->Reset();
        m_settings.m_authType = type;
        m_auth.SetAccessToken("j.w.t");
        m_settings.m_uid = "amy";
        m_settings.m_pwd = "pw";
        s_stub->Script(R"([{"path": "/v1/statement", "status": 307, "headers": [["Location", ")" + elsewhere +
                       R"("]]}])");
        std::string body;
        PrestoAPI client(&m_log, &m_settings, &m_session, &m_auth);
        ThrownKey([&] { client.Execute(std::string("SELECT 1"), body); });
        const rapidjson::Document requests = s_stub->Requests();
        ASSERT_GE(requests.Size(), 2u);
        EXPECT_NE("<absent>", StubServer::Header(requests[0], "Authorization")) << type;
        EXPECT_EQ("<absent>", StubServer::Header(requests[1], "Authorization")) << type;
    }
}
} // namespace
