// Kinit without a reachable KDC, the kinit map file, the default keytab, the default cache's
// principal, the connection's own credentials cache, and a KDC that never answers, over the
// installed krb5 library.
#include <gtest/gtest.h>

#include "Common/Watchdog.h"
#include "KSKinitSupport.h"
#include "KSKrb5API.h"
#include "KSUtilities.h"
#include "KerberosTestEnvironment.h"
#include "ODBC/Common/RecordingLogger.h"
#include "Support/PlatformAbstraction/ThrownError.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Corvo::KerberosSupport;
using namespace Corvo::Support;
using CorvoTest::KerberosTestEnvironment;

namespace {
class KSKinitSupportTest : public ::testing::Test
{
protected:
    void SetUp() override { KerberosTestEnvironment::InitializeCache("keeper@EXAMPLE.ORG"); }

    // The principal and keytab a map file gives user "u", starting from "start" and "/start.keytab".
    std::pair<std::string, std::string> Lookup(const std::string& in_content)
    {
        std::string principal = "start";
        std::string keytab = "/start.keytab";
        LookupKinitInfo(m_kerberos.Folder().Write("map.json", in_content), "u", principal, keytab, &m_log);
        return {principal, keytab};
    }

    KerberosTestEnvironment m_kerberos;
    CorvoTest::RecordingLogger m_log;
};

// A KDC on a loopback port that takes connections and never answers, until it hangs up.
class SilentKdc
{
public:
    SilentKdc()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if ((0 > m_listener) || (0 != ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address))) ||
            (0 != ::listen(m_listener, 8)) ||
            (0 != ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length)))
        {
            throw std::runtime_error("no loopback listener");
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentKdc() { HangUp(); }
    SilentKdc(const SilentKdc&) = delete;
    SilentKdc& operator=(const SilentKdc&) = delete;

    int Port() const { return m_port; }

    // Takes the next request's connection, waiting at most in_limit; false when none came.
    bool Hold(std::chrono::milliseconds in_limit)
    {
        pollfd ready{m_listener, POLLIN, 0};
        if (1 != ::poll(&ready, 1, static_cast<int>(in_limit.count())))
        {
            return false;
        }
        m_held = ::accept(m_listener, nullptr, nullptr);
        return 0 <= m_held;
    }

    // Closes the held connection and the listener: the client sees the KDC go away.
    void HangUp()
    {
        for (int* fd : {&m_held, &m_listener})
        {
            if (0 <= *fd)
            {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

private:
    int m_listener = -1;
    int m_held = -1;
    int m_port = 0;
};
} // namespace

TEST_F(KSKinitSupportTest, AFailedKinitLeavesTheCacheItWasToFillAsItWas)
{
    const std::string memory = KSCredentialsCache(&m_log).GetName();
    KSCredentialsCache own(&m_log);
    KerberosTestEnvironment::InitializeCache("mine@EXAMPLE.ORG", own.GetName());
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> kinit;
        const char* message; // a part of the library's text
    };
    // The library asks the KDC before it looks into the keytab.
    const std::string keytab = m_kerberos.Folder().Path() + "absent.keytab";
    const Case cases[] = {
        {"keytab", [&](const std::string& c) { KSUtilities::Kinit(&m_log, "", "alice", keytab, false, c); }, "KDC"},
        {"default keytab", [&](const std::string& c) { KSUtilities::Kinit(&m_log, "", "alice", "", true, c); }, "KDC"},
        {"KDC unreachable", [&](const std::string& c) { KSUtilities::Kinit(&m_log, "alice", "pw-SECRET-1", false, c); },
         "KDC"},
        {"malformed principal",
         [&](const std::string& c) { KSUtilities::Kinit(&m_log, "a@B@C", "pw-SECRET-1", true, c); }, "Malformed"},
    };
    for (const Case& c : cases)
    {
        for (const std::string& cache : {std::string(), own.GetName()})
        {
            m_log.Clear();
            const std::string error = ErrorText([&] { c.kinit(cache); });
            EXPECT_EQ(0u, error.rfind("KSKrbError ", 0)) << c.name << ": " << error;
            EXPECT_NE(std::string::npos, error.find(c.message)) << c.name << ": " << error;
            EXPECT_NE(std::string::npos, m_log.All().find("Error message from Kerberos library: ")) << c.name;
            EXPECT_EQ(std::string::npos, m_log.All().find("pw-SECRET-1")) << c.name;
        }
        EXPECT_EQ("keeper@EXAMPLE.ORG", KerberosTestEnvironment::CachePrincipal(m_kerberos.DefaultCache())) << c.name;
        EXPECT_EQ("mine@EXAMPLE.ORG", KerberosTestEnvironment::CachePrincipal(own.GetName())) << c.name;
    }
    // The keytab form without a keytab says that it tries the default one.
    m_log.Clear();
    ErrorText([&] { KSUtilities::Kinit(&m_log, "", "alice", "", false); });
    EXPECT_NE(std::string::npos, m_log.All().find("LogInfo|Kinit|User principal is: alice."));
    EXPECT_NE(std::string::npos, m_log.All().find("LogInfo|Kinit|Trying the default keytab."));
    // A cache that is gone cannot be resolved by its name any more.
    EXPECT_EQ("", KerberosTestEnvironment::CachePrincipal(memory));
}

TEST_F(KSKinitSupportTest, EachCredentialsCacheIsItsOwnAndGoesWithItsObject)
{
    std::string name;
    {
        KSCredentialsCache first(&m_log);
        KSCredentialsCache second(&m_log);
        name = first.GetName();
        EXPECT_EQ(0u, name.rfind("MEMORY:", 0)) << name;
        EXPECT_NE(name, second.GetName());
        KerberosTestEnvironment::InitializeCache("one@EXAMPLE.ORG", first.GetName());
        KerberosTestEnvironment::InitializeCache("two@EXAMPLE.ORG", second.GetName());
        EXPECT_EQ("one@EXAMPLE.ORG", KerberosTestEnvironment::CachePrincipal(first.GetName()));
        EXPECT_EQ("two@EXAMPLE.ORG", KerberosTestEnvironment::CachePrincipal(second.GetName()));
    }
    EXPECT_EQ("", KerberosTestEnvironment::CachePrincipal(name));
    EXPECT_EQ("keeper@EXAMPLE.ORG", KerberosTestEnvironment::CachePrincipal(m_kerberos.DefaultCache()));
}

TEST_F(KSKinitSupportTest, ThePrincipalOfTheDefaultCache)
{
    EXPECT_EQ("keeper@EXAMPLE.ORG", KSUtilities::GetPrincipalName(&m_log));
    // Only the first component of a service principal.
    KerberosTestEnvironment::InitializeCache("svc/host.example.org@EXAMPLE.ORG");
    EXPECT_EQ("svc@EXAMPLE.ORG", KSUtilities::GetPrincipalName(&m_log));

    m_kerberos.Environment().Set("KRB5CCNAME", "FILE:" + m_kerberos.Folder().Path() + "none.cc");
    m_log.Clear();
    EXPECT_EQ("", KSUtilities::GetPrincipalName(&m_log));
    EXPECT_NE(std::string::npos, m_log.All().find("LogInfo|GetDefaultUpnFromCredentialsCache|"));
}

TEST_F(KSKinitSupportTest, TheDefaultKeytabOfAnyLength)
{
    auto& api = KSKrb5API::GetInstance();
    krb5_context context = nullptr;
    ASSERT_EQ(0, api.krb5_init_context(&context));
    std::string keytab;
    GetDefaultKeytab(&m_log, api, context, keytab);
    EXPECT_EQ("FILE:" + m_kerberos.Folder().Path() + "missing.keytab", keytab);

    // Longer than the first buffer: the buffer grows until the name fits.
    const std::string longName = "FILE:/" + std::string(5000, 'k');
    m_kerberos.Environment().Set("KRB5_KTNAME", longName);
    GetDefaultKeytab(&m_log, api, context, keytab);
    EXPECT_EQ(longName, keytab);

    // A name beyond any sensible size is refused, with the library's text behind the fixed prefix.
    m_kerberos.Environment().Set("KRB5_KTNAME", "FILE:/" + std::string(2 << 20, 'k'));
    const std::string error = ErrorText([&] { GetDefaultKeytab(&m_log, api, context, keytab); });
    const std::string prefix =
        "Not able to kinit because custom keytab has not been specified and error occurred while getting default "
        "keytab: ";
    EXPECT_EQ(0u, error.rfind("KSKrbError " + prefix, 0)) << error;
    EXPECT_GT(error.size(), prefix.size() + 11);
    api.krb5_free_context(context);
}

TEST_F(KSKinitSupportTest, TheMapFileGivesPrincipalAndKeytab)
{
    struct Case
    {
        const char* content;
        const char* principal;
        const char* keytab;
        const char* logged; // a line the lookup wrote, or ""
    };
    const Case cases[] = {
        {R"({"u":{"principal":"p@R","keytab":"/k1","keytabfile":"/k2"}})", "p@R", "/k1",
         "The keytab file from map file is /k1"},
        {R"({"u":{"keytab":"","keytabfile":"/k2"}})", "start", "/k2", "The keytab file from map file is /k2"},
        {R"({"u":{"principal":"p@R"}})", "p@R", "/start.keytab", "The user principal from map file is p@R"},
        {R"({"u":{"principal":""}})", "start", "/start.keytab", ""},
        {"{\"u\":{\"principal\":\"p@R\"}}\nnotes: kept by the admin, without a brace", "p@R", "/start.keytab", ""},
        {R"({"u":{"principal":"first"},"u":{"principal":"second"}})", "first", "/start.keytab", ""},
        {R"({"other":{"principal":"p"}})", "start", "/start.keytab", "The UID u is not available in the mapping file."},
        {R"({"U":{"principal":"p"}})", "start", "/start.keytab", "The UID u is not available in the mapping file."},
        {R"({"u":{"principal":7,"keytab":["/k"],"keytabfile":"/k3"},"x":1})", "start", "/k3", ""},
        {R"({"u":"p@R"})", "start", "/start.keytab", "The UID u is not available in the mapping file."},
        {R"(["u"])", "start", "/start.keytab", "The UID u is not available in the mapping file."},
        {"", "start", "/start.keytab", "The JSON file parsing error: DSkParseErrorDocumentEmpty"},
        // The JSON reader skips a byte-order mark.
        {"\xEF\xBB\xBF{\"u\":{\"principal\":\"p\"}}", "p", "/start.keytab", ""},
        {R"({"u":{"principal":"p",}})", "start", "/start.keytab", "The JSON file parsing error: DSkParseError"},
        {R"({"u":{"principal":"p"}} /* note */)", "p", "/start.keytab", ""},
    };
    for (const Case& c : cases)
    {
        m_log.Clear();
        EXPECT_EQ(std::make_pair(std::string(c.principal), std::string(c.keytab)), Lookup(c.content)) << c.content;
        EXPECT_NE(std::string::npos, m_log.All().find(c.logged)) << c.content << "\n" << m_log.All();
    }
}

TEST_F(KSKinitSupportTest, AHostileMapFileNeverExhaustsTheStack)
{
    // Nested a million deep: read without recursion, and not a map.
    EXPECT_EQ(std::make_pair(std::string("start"), std::string("/start.keytab")),
              Lookup(std::string(1000000, '[') + std::string(1000000, ']')));
    // Too large to be a map file: not read at all.
    m_log.Clear();
    EXPECT_EQ(std::make_pair(std::string("start"), std::string("/start.keytab")),
              Lookup("{\"u\":{\"principal\":\"p\"}}" + std::string(2 << 20, ' ')));
    EXPECT_NE(std::string::npos, m_log.All().find("is not read"));
}

TEST_F(KSKinitSupportTest, TheMapFileSteersTheKeytabKinit)
{
    const std::string map =
        m_kerberos.Folder().Write("map.json", R"({"alice":{"principal":"alice/batch@EXAMPLE.ORG","keytab":")" +
                                                  m_kerberos.Folder().Path() + R"(mapped.keytab"}})");
    const std::string error = ErrorText([&] { KSUtilities::Kinit(&m_log, map, "alice", "/given.keytab", false); });
    EXPECT_EQ(0u, error.rfind("KSKrbError ", 0)) << error;
    EXPECT_NE(std::string::npos, m_log.All().find("User principal is: alice/batch@EXAMPLE.ORG."));
    EXPECT_NE(std::string::npos, m_log.All().find("The keytab file from map file is /"));

    EXPECT_EQ(0u, ErrorText([&] {
                      KSUtilities::Kinit(&m_log, m_kerberos.Folder().Path() + "no-map.json", "alice", "", false);
                  }).rfind("CannotOpenFile", 0));
    EXPECT_EQ("keeper@EXAMPLE.ORG", KerberosTestEnvironment::CachePrincipal(m_kerberos.DefaultCache()));
}

TEST_F(KSKinitSupportTest, AKdcThatNeverAnswersHoldsUpOnlyTheKinitWaitingForIt)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(3), "Kerberos work beside a kinit that waits for its KDC");
    // The library gives up on a KDC that never answers only after about 25 s: the stalled kinit
    // still waits when the other work is done, unless that work had to wait for it.
    std::atomic<bool> stalledEnded{false};
    std::string stalledError;
    CorvoTest::RecordingLogger stalledLog;
    KSCredentialsCache stalledCache(&m_log);
    std::jthread stalled;
    SilentKdc kdc;
    // The realm of the set-up, whose KDC refuses at once, and a realm whose KDC is the silent one.
    const std::string conf = "[libdefaults]\n  default_realm = EXAMPLE.ORG\n  dns_lookup_kdc = false\n"
                             "  dns_lookup_realm = false\n  udp_preference_limit = 1\n"
                             "[realms]\n  EXAMPLE.ORG = {\n    kdc = 127.0.0.1:1\n  }\n"
                             "  STALLED.ORG = {\n    kdc = 127.0.0.1:" +
                             std::to_string(kdc.Port()) + "\n  }\n";
    m_kerberos.Environment().Set("KRB5_CONFIG", m_kerberos.Folder().Write("krb5-stalled.conf", conf));
    stalled = std::jthread([&] {
        stalledError = ErrorText([&] {
            KSUtilities::Kinit(&stalledLog, "alice@STALLED.ORG", "pw-SECRET-2", false, stalledCache.GetName());
        });
        stalledEnded = true;
    });
    ASSERT_TRUE(kdc.Hold(std::chrono::seconds(60))) << "the kinit never asked its KDC";

    // Another connection's work meanwhile: its own cache made, filled, read and destroyed, a kinit
    // into it that fails at once, and the default cache's principal.
    {
        KSCredentialsCache own(&m_log);
        KerberosTestEnvironment::InitializeCache("bob@EXAMPLE.ORG", own.GetName());
        EXPECT_EQ("bob@EXAMPLE.ORG", KerberosTestEnvironment::CachePrincipal(own.GetName()));
        const std::string refused =
            ErrorText([&] { KSUtilities::Kinit(&m_log, "bob", "pw-SECRET-3", false, own.GetName()); });
        EXPECT_NE(std::string::npos, refused.find("Cannot contact any KDC")) << refused;
    }
    EXPECT_EQ("keeper@EXAMPLE.ORG", KSUtilities::GetPrincipalName(&m_log));
    EXPECT_FALSE(stalledEnded) << "the work above waited for the stalled kinit: " << stalledError;

    kdc.HangUp();
    stalled.join();
    EXPECT_EQ(0u, stalledError.rfind("KSKrbError ", 0)) << stalledError;
    EXPECT_EQ("keeper@EXAMPLE.ORG", KerberosTestEnvironment::CachePrincipal(m_kerberos.DefaultCache()));
}
