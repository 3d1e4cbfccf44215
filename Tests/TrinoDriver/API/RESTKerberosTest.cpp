// The driver-built Kerberos token of the requests (UseGSSAPI), over credentials that record what
// they were asked for, against the stub server; and the connect's first probe without the token.
#include "Common/ErrorKey.h"
#include "ICredentialFactory.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "PRKerberos.h"
#include "PRSessionState.h"
#include "PrestoAPI.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Corvo::Presto;
using Corvo::Support::corvo_wstring;
using Corvo::Support::ICredentials;
using Corvo::Support::ISecurityContext;
using Corvo::Support::SecurityToken;
using CorvoTest::StubServer;
using CorvoTest::ThrownKey;

namespace {
// Credentials whose every context gives the same token and reports the target and delegation.
class RecordingCredentials : public ICredentials
{
public:
    // One record per GetSecurityContext call: the target as UTF-8 and whatever delegation the
    // driver asked for on that context.
    struct Exchange
    {
        std::string target;
        bool delegation = false;
    };

    // The two-argument overload drops its first argument and records exactly as the one-argument
    // overload does, so either driver path counts as one exchange.
    std::unique_ptr<ISecurityContext> GetSecurityContext(const corvo_wstring&, const corvo_wstring& in_target) override
    {
        return GetSecurityContext(in_target);
    }
    std::unique_ptr<ISecurityContext> GetSecurityContext(const corvo_wstring& in_target) override
    {
        // Each call appends a record with delegation false, so the vector's size is the number of
        // contexts (fresh tokens) the driver asked for.
        m_exchanges.push_back({in_target.GetAsUTF8(), false});
        // The context keeps a reference to the record just appended and writes the delegation
        // request back into it.
        return std::make_unique<Context>(m_exchanges.back());
    }
    corvo_wstring GetName() override { return corvo_wstring(u"alice@EXAMPLE.ORG"); }
    // Runs the functor directly, under the current identity.
    std::intptr_t ExecuteAs(Corvo::Support::IExecuteAsFunctor& in_functor) override { return in_functor(); }

    std::vector<Exchange> m_exchanges;

private:
    class Context : public ISecurityContext
    {
    public:
        explicit Context(Exchange& io_exchange) : m_exchange(io_exchange) {}
        // GetToken forwards to UpdateToken, so every token from every context is the same fixed
        // bytes whatever the input token.
        SecurityToken GetToken() override { return UpdateToken(SecurityToken()); }
        // Bytes whose base64 form uses "+", "/" and padding.
        SecurityToken UpdateToken(SecurityToken) override { return SecurityToken{0xFB, 0xFF, 0x60, 0x01}; }
        void SetRequestMutualAuthentication(bool) override {}
        bool GetRequestMutualAuthentication() override { return false; }
        // Stores the request in the shared record so the test can read what the driver asked for.
        void SetRequestDelegation(bool in_request) override { m_exchange.delegation = in_request; }
        bool GetRequestDelegation() override { return m_exchange.delegation; }

    private:
        Exchange& m_exchange;
    };
};

class RESTKerberosTest : public ::testing::Test
{
protected:
    // One stub process serves the whole suite; SetUp resets it before each test.
    static void SetUpTestSuite() { s_stub = new StubServer(); }
    static void TearDownTestSuite()
    {
        delete s_stub;
        s_stub = nullptr;
    }

    void SetUp() override
    {
        // A port of 0 means the stub failed to start or to print its port, so the test stops here.
        ASSERT_NE(0, s_stub->Port());
        s_stub->Reset();
        m_settings.m_hostAndPort = s_stub->HostAndPort();
        m_settings.m_host = "trino.example.org";
        m_settings.m_authType = AUTH_KERBEROS;
        m_settings.m_useGSSAPI = true;
        // The auth state starts out sending the token, so every request carries one unless the
        // first probe turns it off.
        m_auth.SetSendGSSAPIToken(true);
        m_settings.m_credentials = &m_credentials;
        m_settings.m_transport.m_retryDeadlineSeconds = 1;
        // The session is reset only after the settings are filled in, so it starts from these
        // values.
        m_session.Reset(m_settings);
    }

    // The Authorization header of each request the stub received.
    std::vector<std::string> Authorizations()
    {
        std::vector<std::string> result;
        const rapidjson::Document requests = s_stub->Requests();
        for (const auto& request : requests.GetArray())
        {
            // Header yields "<absent>" for a missing header, so the result has one entry per
            // recorded request, in the stub's order.
            result.push_back(StubServer::Header(request, "Authorization"));
        }
        return result;
    }

    static StubServer* s_stub;
    // Debug level, so the last check in the first test also covers debug lines.
    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_DEBUG};
    RecordingCredentials m_credentials;
    PRConnectionSettings m_settings;
    PRSessionState m_session;
    RESTAuthState m_auth;
};
StubServer* RESTKerberosTest::s_stub = nullptr;
} // namespace

// Runs each case through two requests, one Execute and one GetNext, and checks that every request
// made its own security context for the expected target, set the expected delegation flag and sent
// the token.
TEST_F(RESTKerberosTest, EveryRequestCarriesAFreshTokenForTheServicePrincipal)
{
    struct Case
    {
        const char* serverSPN;
        const char* serviceName;
        bool delegate;
        const char* target;
    };
    // The expected target is derived from the settings. With an empty SPN and service name it is
    // "HTTP/" plus m_host. A service name replaces "HTTP": "presto" gives
    // "presto/trino.example.org". An explicit SPN is used as is and the service name is ignored.
    // Each target uses m_host, never the stub's loopback address.
    const Case cases[] = {
        {"", "", false, "HTTP/trino.example.org"},
        {"", "presto", true, "presto/trino.example.org"},
        {"HTTP/h@EXAMPLE.ORG", "presto", false, "HTTP/h@EXAMPLE.ORG"},
    };
    for (const Case& c : cases)
    {
        s_stub->Reset();
        // Both the stub and the record are cleared for each case, so the counts and headers below
        // come only from this case.
        m_credentials.m_exchanges.clear();
        m_settings.m_serverSPN = corvo_wstring::CreateFromUTF8(c.serverSPN);
        m_settings.m_krbServiceName = c.serviceName;
        m_settings.m_delegateKrbCreds = c.delegate;
        std::string body;
        PrestoAPI client(&m_log, &m_settings, &m_session, &m_auth);
        client.Execute(std::string("SELECT 1"), body);
        client.GetNext(s_stub->Url("/v1/statement/executing/q1/1"), body);
        ASSERT_EQ(2u, m_credentials.m_exchanges.size()) << c.target;
        for (const auto& exchange : m_credentials.m_exchanges)
        {
            EXPECT_EQ(c.target, exchange.target);
            EXPECT_EQ(c.delegate, exchange.delegation) << c.target;
        }
        for (const std::string& header : Authorizations())
        {
            // Every header must be identical, because every context returns the same bytes.
            EXPECT_EQ("Negotiate +/9gAQ==", header) << c.target;
        }
    }
    // The encoded token must never reach the log.
    EXPECT_EQ(std::string::npos, m_log.All().find("+/9gAQ=="));
}

TEST_F(RESTKerberosTest, WithoutCredentialsNothingIsSent)
{
    m_settings.m_credentials = nullptr;
    std::string body;
    try
    {
        // With no credentials, Execute must throw before any request is sent.
        PrestoAPI(&m_log, &m_settings, &m_session, &m_auth).Execute(std::string("SELECT 1"), body);
        ADD_FAILURE() << "no error";
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        EXPECT_EQ("PRCredentialsNotAvailableError", e.GetMessageKey().GetAsUTF8());
        EXPECT_EQ(PR_DIAG_AUTHORIZATION, e.GetDiagState());
    }
    // Nothing reached the stub, not even a request without the token.
    EXPECT_TRUE(Authorizations().empty());
}

TEST_F(RESTKerberosTest, TheFirstProbeGoesWithoutTheToken)
{
    // Builds a new client on each call, but all of them share m_auth, so a state that
    // RunFirstProbe sets carries over to later probes.
    const auto probe = [&] {
        std::string body;
        PrestoAPI(&m_log, &m_settings, &m_session, &m_auth).Execute(std::string("SELECT version()"), body);
    };
    // A server that answers without a token does not use Kerberos: no token from then on.
    PRKerberosLogin::RunFirstProbe(m_settings, m_auth, &m_log, probe);
    // The unscripted stub accepts the tokenless probe, so the check becomes SERVER_IGNORES and
    // sending stops. The following probe is also tokenless, which gives the two "<absent>"
    // entries.
    EXPECT_EQ(RESTAuthState::KerberosCheck::SERVER_IGNORES, m_auth.GetKerberosCheck());
    EXPECT_FALSE(m_auth.IsSendingGSSAPIToken());
    probe();
    EXPECT_EQ((std::vector<std::string>{"<absent>", "<absent>"}), Authorizations());
    CorvoTest::KeepingLogger warnings;
    // With the check at SERVER_IGNORES, the warning is logged and the check moves to WARNED.
    PRKerberosLogin::WarnWhenServerIgnoresKerberos(m_settings, m_auth, &warnings, nullptr);
    EXPECT_EQ(RESTAuthState::KerberosCheck::WARNED, m_auth.GetKerberosCheck());
    EXPECT_NE(std::string::npos, warnings.All().find("but server not using Kerberos!"));

    // A server that refuses without a token gets the probe again with one.
    s_stub->Reset();
    m_auth.SetSendGSSAPIToken(true);
    // Restores the starting state so the next probe begins with the token enabled and the check
    // unknown.
    m_auth.SetKerberosCheck(RESTAuthState::KerberosCheck::NOT_KNOWN);
    // One scripted 401 that asks for Negotiate. The tokenless probe is refused, and the retry with
    // the token gives the two headers below and SETTLED.
    s_stub->Script(R"([{"path": "/v1/statement", "status": 401, "headers": [["WWW-Authenticate", "Negotiate"]]}])");
    PRKerberosLogin::RunFirstProbe(m_settings, m_auth, &m_log, probe);
    EXPECT_EQ(RESTAuthState::KerberosCheck::SETTLED, m_auth.GetKerberosCheck());
    EXPECT_TRUE(m_auth.IsSendingGSSAPIToken());
    EXPECT_EQ((std::vector<std::string>{"<absent>", "Negotiate +/9gAQ=="}), Authorizations());

    // Other failures end the connect as they are.
    s_stub->Reset();
    m_auth.SetKerberosCheck(RESTAuthState::KerberosCheck::NOT_KNOWN);
    s_stub->Script(R"([{"path": "/v1/statement", "status": 500}])");
    // A 500 is not a Kerberos refusal: its error goes to the caller unchanged, sending stays on,
    // and the probe is not retried, so the stub sees one request.
    EXPECT_EQ("PRHttpErr", ThrownKey([&] { PRKerberosLogin::RunFirstProbe(m_settings, m_auth, &m_log, probe); }));
    EXPECT_TRUE(m_auth.IsSendingGSSAPIToken());
    EXPECT_EQ(1u, Authorizations().size());
}
