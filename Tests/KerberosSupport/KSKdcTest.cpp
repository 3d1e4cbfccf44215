// Kinit and GSSAPI exchanges against the MIT KDC of the integration fixture (kdc-server.sh): real
// tickets from a password and from a keytab, each in a cache of its own, tokens that the service's
// keytab accepts as the user who made them. Skipped without the fixture (KDC_STATE_DIR).
#include <gtest/gtest.h>

#include "KSGSSAPIWrapper.h"
#include "KSKinitSupport.h"
#include "KSUtilities.h"
#include "KerberosTestEnvironment.h"
#include "ODBC/Common/RecordingLogger.h"
#include "Support/PlatformAbstraction/ThrownError.h"
#include "SupportException.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

using namespace Corvo::KerberosSupport;
using namespace Corvo::Support;
using CorvoTest::KerberosTestEnvironment;

namespace {
// The values of the fixture's kdc.env; empty without the fixture.
std::map<std::string, std::string> ReadKdcEnvironment()
{
    // Returns an empty map when KDC_STATE_DIR is unset or the file cannot be opened, and SetUp
    // then skips the test.
    std::map<std::string, std::string> values;
    const char* state = std::getenv("KDC_STATE_DIR");
    if (nullptr == state)
    {
        return values;
    }
    std::ifstream file(std::string(state) + "/kdc.env");
    std::string line;
    while (std::getline(file, line))
    {
        // Splitting at the first '=' lets a value contain '='; lines without one are ignored, and
        // a later duplicate key replaces an earlier one.
        const auto equals = line.find('=');
        if (std::string::npos != equals)
        {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

std::string ErrorOf(const std::function<void()>& in_action)
{
    try
    {
        in_action();
    }
    catch (const SupportException& e)
    {
        // The message key followed by each parameter, separated by spaces, so a test can search
        // the library's text inside the parameters.
        std::string text = e.GetMessageKey().GetAsUTF8();
        for (const auto& parameter : e.GetMessageParameters())
        {
            text += " " + parameter.GetAsUTF8();
        }
        return text;
    }
    // Reached when no SupportException was thrown, which runs the action a second time under
    // ErrorText.
    return ErrorText(in_action);
}

class KSKdcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (m_kdc.empty())
        {
            GTEST_SKIP() << "no test KDC (KDC_STATE_DIR)";
        }
        // The environment uses the fixture's krb5.conf for the length of the test.
        m_kerberos = std::make_unique<KerberosTestEnvironment>(m_kdc["KDC_KRB5_CONFIG"]);
        // The service side of the exchanges finds its keys in the default keytab.
        m_kerberos->Environment().Set("KRB5_KTNAME", "FILE:" + m_kdc["KDC_SERVICE_KEYTAB"]);
        // The default cache starts out holding the keeper principal, so a test can later show that
        // a kinit left it untouched.
        KerberosTestEnvironment::InitializeCache(Principal("keeper"));
    }

    // Adds the fixture's realm, e.g. keeper becomes keeper@ followed by KDC_REALM.
    std::string Principal(const std::string& in_user) { return in_user + "@" + m_kdc["KDC_REALM"]; }

    // The name under which the service accepts a token of the credentials.
    std::string AcceptedName(ICredentials& in_credentials)
    {
        // The token is accepted in one step with the service keytab from KRB5_KTNAME; if the
        // exchange would need more steps, the result is "(not established)" instead of a name.
        auto context = in_credentials.GetSecurityContext(corvo_wstring(u"HTTP/localhost"));
        SecurityToken token = context->GetToken();
        EXPECT_FALSE(token.empty());
        auto factory = KSUtilities::CreateCredentialFactory(KSGSSAPIWrapper::GetInstance(), &m_log);
        SecurityToken reply;
        auto client = factory->GetAuthenticatedCredentials(std::move(token), reply);
        return client ? client->GetName().GetAsUTF8() : std::string("(not established)");
    }

    std::map<std::string, std::string> m_kdc = ReadKdcEnvironment();
    std::unique_ptr<KerberosTestEnvironment> m_kerberos;
    CorvoTest::RecordingLogger m_log;
};
} // namespace

TEST_F(KSKdcTest, EachKinitFillsItsOwnCacheAndTheServiceAcceptsItsUser)
{
    // A map file that sends the alias "batch" to the keytab user and that user's keytab; the third
    // case passes the file's path and the alias to Kinit.
    const std::string map =
        m_kerberos->Folder().Write("map.json", R"({"batch":{"principal":")" + m_kdc["KDC_KEYTAB_USER"] +
                                                   R"(","keytab":")" + m_kdc["KDC_USER_KEYTAB"] + R"("}})");
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> kinit;
        std::string user;
    };
    const std::string password = m_kdc["KDC_PASSWORD"];
    // Three ways to get tickets: by password, by keytab, and through the map file. Each writes
    // into the cache named by its argument.
    const Case cases[] = {
        {"password",
         [&](const std::string& c) {
             KSUtilities::Kinit(&m_log, m_kdc["KDC_PASSWORD_USER"], password.c_str(), false, c);
         },
         m_kdc["KDC_PASSWORD_USER"]},
        {"keytab",
         [&](const std::string& c) {
             KSUtilities::Kinit(&m_log, "", m_kdc["KDC_KEYTAB_USER"], m_kdc["KDC_USER_KEYTAB"], true, c);
         },
         m_kdc["KDC_KEYTAB_USER"]},
        {"map file", [&](const std::string& c) { KSUtilities::Kinit(&m_log, map, "batch", "", false, c); },
         m_kdc["KDC_KEYTAB_USER"]},
    };
    // Every cache and its credentials stay alive together: none sees another's tickets.
    std::vector<std::unique_ptr<KSCredentialsCache>> caches;
    std::vector<std::unique_ptr<ICredentials>> credentials;
    for (const Case& c : cases)
    {
        // A new cache for each case; it is kept in caches, so it stays alive until the end of the
        // test.
        caches.push_back(std::make_unique<KSCredentialsCache>(&m_log));
        c.kinit(caches.back()->GetName());
        EXPECT_EQ(Principal(c.user), KerberosTestEnvironment::CachePrincipal(caches.back()->GetName())) << c.name;
        credentials.push_back(KSUtilities::CreateCacheCredentials(&m_log, caches.back()->GetName()));
        EXPECT_EQ(Principal(c.user), credentials.back()->GetName().GetAsUTF8()) << c.name;
    }
    // Acceptance is checked only once every cache exists, so each set of credentials is tested
    // while the others' tickets are also present.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(Principal(cases[i].user), AcceptedName(*credentials[i])) << cases[i].name;
    }
    EXPECT_EQ(Principal("keeper"), KerberosTestEnvironment::CachePrincipal(m_kerberos->DefaultCache()));
    // The password must never appear in anything that was logged.
    EXPECT_EQ(std::string::npos, m_log.All().find(password));

    // Without a cache name a kinit replaces the default cache, as the kinit command does.
    KSUtilities::Kinit(&m_log, m_kdc["KDC_PASSWORD_USER"], password.c_str(), false);
    // Reading the principal from the default cache shows that the kinit without a cache name wrote
    // there.
    EXPECT_EQ(Principal(m_kdc["KDC_PASSWORD_USER"]), KSUtilities::GetPrincipalName(&m_log));
    auto defaults = KSUtilities::CreateCredentialFactory(KSGSSAPIWrapper::GetInstance(), &m_log)->GetLocalCredentials();
    EXPECT_EQ(Principal(m_kdc["KDC_PASSWORD_USER"]), AcceptedName(*defaults));
}

TEST_F(KSKdcTest, RefusedKinitsLeaveEveryCacheAsItWas)
{
    KSCredentialsCache own(&m_log);
    // This cache holds the keytab user, and every refused kinit below must leave that unchanged.
    KSUtilities::Kinit(&m_log, "", m_kdc["KDC_KEYTAB_USER"], m_kdc["KDC_USER_KEYTAB"], false, own.GetName());
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> kinit;
        const char* message; // a part of the library's text
    };
    const Case cases[] = {
        {"wrong password",
         [&](const std::string& c) {
             KSUtilities::Kinit(&m_log, m_kdc["KDC_PASSWORD_USER"], "wrong-SECRET", false, c);
         },
         "Preauthentication failed"},
        {"unknown user", [&](const std::string& c) { KSUtilities::Kinit(&m_log, "nobody", "wrong-SECRET", false, c); },
         "not found in Kerberos database"},
        {"keytab of another user",
         [&](const std::string& c) {
             KSUtilities::Kinit(&m_log, "", m_kdc["KDC_PASSWORD_USER"], m_kdc["KDC_USER_KEYTAB"], false, c);
         },
         "Keytab contains no suitable keys"},
    };
    for (const Case& c : cases)
    {
        // An empty cache name is the default cache, so each refused kinit is tried against both
        // caches.
        for (const std::string& cache : {std::string(), own.GetName()})
        {
            const std::string error = ErrorText([&] { c.kinit(cache); });
            EXPECT_EQ(0u, error.rfind("KSKrbError ", 0)) << c.name << ": " << error;
            EXPECT_NE(std::string::npos, error.find(c.message)) << c.name << ": " << error;
        }
        // After both attempts, each cache still holds the principal it had before.
        EXPECT_EQ(Principal("keeper"), KerberosTestEnvironment::CachePrincipal(m_kerberos->DefaultCache())) << c.name;
        EXPECT_EQ(Principal(m_kdc["KDC_KEYTAB_USER"]), KerberosTestEnvironment::CachePrincipal(own.GetName()))
            << c.name;
    }
    EXPECT_EQ(std::string::npos, m_log.All().find("wrong-SECRET"));
}

TEST_F(KSKdcTest, TicketsAreForwardableOnlyWhenAsked)
{
    // The realm's krb5.conf makes tickets non-forwardable by default; klist -f shows the flags.
    for (const bool forwardable : {false, true})
    {
        // A separate file for each case, so the flags read back belong to that kinit only.
        const std::string cache = "FILE:" + m_kerberos->Folder().Path() + (forwardable ? "f.cc" : "n.cc");
        KSUtilities::Kinit(&m_log, "", m_kdc["KDC_KEYTAB_USER"], m_kdc["KDC_USER_KEYTAB"], forwardable, cache);
        std::string flags;
        // substr(5) removes the "FILE:" prefix, because klist is given a plain path.
        const std::string command = "klist -f -c '" + cache.substr(5) + "' 2>&1";
        if (FILE* klist = ::popen(command.c_str(), "r"))
        {
            std::array<char, 256> buffer{};
            while (nullptr != std::fgets(buffer.data(), buffer.size(), klist))
            {
                const std::string line = buffer.data();
                // klist -f prints the flags on a line that starts with a tab and "Flags: ", which
                // is eight characters that substr(8) strips.
                if (0 == line.find("\tFlags: "))
                {
                    flags = line.substr(8);
                }
            }
            ::pclose(klist);
        }
        EXPECT_EQ(forwardable, std::string::npos != flags.find('F')) << flags;
    }
}

TEST_F(KSKdcTest, MutualAuthenticationAndTheServiceFailures)
{
    KSCredentialsCache cache(&m_log);
    KSUtilities::Kinit(&m_log, "", m_kdc["KDC_KEYTAB_USER"], m_kdc["KDC_USER_KEYTAB"], false, cache.GetName());
    auto credentials = KSUtilities::CreateCacheCredentials(&m_log, cache.GetName());

    // Mutual authentication: the service answers with a token that establishes the client's context.
    auto context = credentials->GetSecurityContext(corvo_wstring(u"HTTP/localhost"));
    // Set before the first GetToken, since the flags are fixed once the library holds a context.
    context->SetRequestMutualAuthentication(true);
    SecurityToken reply;
    auto factory = KSUtilities::CreateCredentialFactory(KSGSSAPIWrapper::GetInstance(), &m_log);
    auto client = factory->GetAuthenticatedCredentials(context->GetToken(), reply);
    ASSERT_TRUE(client);
    EXPECT_EQ(Principal(m_kdc["KDC_KEYTAB_USER"]), client->GetName().GetAsUTF8());
    ASSERT_FALSE(reply.empty());
    // The service's reply completes the client's context, so that step produces no further token.
    EXPECT_TRUE(context->UpdateToken(std::move(reply)).empty());

    // A service the KDC does not know; a service whose keys the acceptor lacks.
    const std::string unknown =
        ErrorOf([&] { credentials->GetSecurityContext(corvo_wstring(u"HTTP/nowhere.invalid"))->GetToken(); });
    // The KDC refuses a ticket for a service it does not know, and the library's text is carried
    // in the exception parameters.
    EXPECT_NE(std::string::npos, unknown.find("not found in Kerberos database")) << unknown;
    const corvo_wstring other = corvo_wstring::CreateFromUTF8(m_kdc["KDC_OTHER_SERVICE_PRINCIPAL"]);
    const std::string refused = ErrorOf(
        [&] { factory->GetAuthenticatedCredentials(credentials->GetSecurityContext(other)->GetToken(), reply); });
    // The KDC issues a token for the other service, but the acceptor's keytab lacks its keys, so
    // accepting fails.
    EXPECT_EQ(0u, refused.rfind("IntegratedSecurityAuthFailed ", 0)) << refused;

    // A cache without tickets gives no credentials.
    KSCredentialsCache empty(&m_log);
    // The cache is initialized with a principal but holds no tickets.
    KerberosTestEnvironment::InitializeCache(Principal("keeper"), empty.GetName());
    const std::string none = ErrorOf([&] {
        KSUtilities::CreateCacheCredentials(&m_log, empty.GetName())
            ->GetSecurityContext(corvo_wstring(u"HTTP/localhost"));
    });
    EXPECT_FALSE(none.empty());
}
