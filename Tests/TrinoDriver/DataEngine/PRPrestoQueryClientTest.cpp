// The data engine's client over the REST client, against the stub server.
#include "TrinoDriver/Common/StubServer.h"
#include "PRConnectionSettings.h"
#include "PRPrestoQueryClient.h"
#include "PRSessionState.h"
#include "PrestoAPI.h"
#include "RESTCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace Corvo::Presto;

namespace {
class PRPrestoQueryClientTest : public CorvoTest::StubServerTest
{
protected:
    void SetUp() override
    {
        StubServerTest::SetUp();
        m_settings.m_hostAndPort = s_stub->HostAndPort();
        m_settings.m_xPrestoUser = "alice";
        m_session.Reset(m_settings);
    }

    // The DELETEs the stub received, by path.
    static std::vector<std::string> Deletes()
    {
        std::vector<std::string> paths;
        const rapidjson::Document requests = s_stub->Requests();
        for (const auto& request : requests.GetArray())
        {
            if (std::string("DELETE") == request["method"].GetString())
                paths.push_back(request["path"].GetString());
        }
        return paths;
    }

    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_DEBUG};
    PRConnectionSettings m_settings;
    PRSessionState m_session;
    RESTAuthState m_auth;
};
} // namespace

// The cancel of the query a submission named DELETEs the link of the submission's answer too: until
// the server has created the query, a DELETE by its id changes nothing. A query of another
// submission has no link to it.
TEST_F(PRPrestoQueryClientTest, TheCancelOfASubmittedQueryDeletesItsFirstLink)
{
    const std::string link = s_stub->Url("/v1/statement/queued/q3/y1/1");
    s_stub->Script(R"([{"path": "/v1/statement", "body": "{\"id\": \"q3\", \"nextUri\": \")" + link + R"(\"}"}])");
    PrestoAPI api(&m_log, &m_settings, &m_session, &m_auth);
    PrestoAPI cancelApi(&m_log, &m_settings, &m_session, &m_auth);
    PRPrestoQueryClient client(&api, &cancelApi);
    std::string body;
    client.Execute("SELECT 1", body, nullptr);

    client.StartCancel("q3");
    client.Cancel("q2");
    ASSERT_TRUE(RESTCleanup::WaitUntilIdle(std::chrono::minutes(2)));
    std::vector<std::string> deletes = Deletes();
    std::sort(deletes.begin(), deletes.end());
    EXPECT_EQ((std::vector<std::string>{"/v1/query/q2", "/v1/query/q3", "/v1/statement/queued/q3/y1/1"}), deletes);
}
