/*
 * Tests the guard that deallocates a named prepared statement against a stub server. SetUp points
 * the connection settings at the stub and records "probe" in the session state. Deallocate builds
 * the API and the guard in one scope, so the request goes out when the guard is destroyed. The
 * tests show that an error returned by the server and a failed request are both only logged and
 * never thrown; the name is dropped from the session only after the server has answered.
 */
#include <gtest/gtest.h>

#include "PRConnectionSettings.h"
#include "PRPreparedStmtAutoDeallocate.h"
#include "PRSessionState.h"
#include "PrestoAPI.h"
#include "TrinoDriver/Common/StubServer.h"

using namespace Corvo::Presto;
using CorvoTest::StubServer;

namespace {
class PRPreparedStmtAutoDeallocateTest : public CorvoTest::StubServerTest
{
protected:
    void SetUp() override
    {
        StubServerTest::SetUp();
        m_settings.m_hostAndPort = s_stub->HostAndPort();
        m_settings.m_xPrestoUser = "alice";
        m_settings.m_transport.m_retryDeadlineSeconds = 1;
        m_session.Reset(m_settings);
        m_session.AddPreparedStatement("probe", "SELECT 1");
    }

    void Deallocate()
    {
        PrestoAPI api(&m_log, &m_settings, &m_session, &m_auth);
        // Nothing else happens in this method, so the deallocation is sent from the guard's
        // destructor when the method returns.
        PRPreparedStmtAutoDeallocate guard("probe", api, &m_log, m_session);
    }

    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_DEBUG};
    PRConnectionSettings m_settings;
    PRSessionState m_session;
    RESTAuthState m_auth;
};
} // namespace

TEST_F(PRPreparedStmtAutoDeallocateTest, RefusedDeallocationIsLoggedAndTheNameIsForgotten)
{
    // The server answers with HTTP 200 but carries an error in the body, so the request completes
    // and the statement is refused.
    s_stub->Script(R"([{"path": "/v1/statement", "status": 200,
                        "body": "{\"id\": \"q2\", \"error\": {\"message\": \"no such statement\", \"errorCode\": 5}}"}])");
    EXPECT_NO_THROW(Deallocate());
    EXPECT_FALSE(m_session.HasPreparedStatement("probe"));
    const std::string log = m_log.All();
    EXPECT_NE(std::string::npos, log.find("Deallocating prepared statement: probe")) << log;
    EXPECT_NE(std::string::npos, log.find("Error occurred while deallocating prepared statement.")) << log;
    EXPECT_NE(std::string::npos, log.find("no such statement")) << log;
    const rapidjson::Document requests = s_stub->Requests();
    ASSERT_TRUE(requests.IsArray() && requests.Size() >= 1);
    // The first request the stub records must be the DEALLOCATE statement naming the guarded
    // statement.
    EXPECT_EQ("DEALLOCATE PREPARE probe", std::string(requests[0]["body"].GetString()));
}

TEST_F(PRPreparedStmtAutoDeallocateTest, FailedRequestKeepsTheNameAndIsOnlyLogged)
{
    // The settings are changed after SetUp, so the guard connects to this port instead of the stub
    // and the request fails.
    m_settings.m_hostAndPort = "127.0.0.1:1";
    EXPECT_NO_THROW(Deallocate());
    EXPECT_TRUE(m_session.HasPreparedStatement("probe"));
    EXPECT_NE(std::string::npos, m_log.All().find("Error occurred while deallocating prepared statement. "))
        << m_log.All();
}
