// The GSSAPI credentials, contexts and factory over a scripted GSSAPI: what reaches the library,
// what comes back, and what is released on every path.
#include <gtest/gtest.h>

#include "FakeGssapi.h"
#include "KSAuthenticatedCredentials.h"
#include "KSCredentialFactory.h"
#include "KSLocalCredentials.h"
#include "KSSecurityContext.h"
#include "ODBC/Common/RecordingLogger.h"
#include "Support/PlatformAbstraction/ThrownError.h"

using namespace Corvo::KerberosSupport;
using namespace Corvo::Support;

namespace {
// SetUp resets the shared fake before each test, so handle numbers and counters start fresh; m_gss
// routes every library call of the classes under test into FakeGss.
class KSGSSAPIClassesTest : public ::testing::Test
{
protected:
    void SetUp() override { FakeGss::Reset(); }

    // Every name, buffer and handle the library made has been released.
    void ExpectNothingLeft()
    {
        EXPECT_TRUE(FakeGss::S().names.empty());
        EXPECT_TRUE(FakeGss::S().credentials.empty());
        // Buffers are compared by count only, because the fake does not track which buffer came
        // back.
        EXPECT_EQ(FakeGss::S().buffersAllocated, FakeGss::S().buffersReleased);
        EXPECT_EQ(FakeGss::S().contextsMade, FakeGss::S().contextsDeleted);
    }

    // Tests search m_log.All() to check what the classes logged, and what they left out.
    CorvoTest::RecordingLogger m_log;
    KSGSSAPIWrapper m_gss{FakeGss::Functions()};
};

// Counts its calls, so a test can show that ExecuteAs ran the functor once, or that a refused call
// never ran it.
class ReturnSeven : public IExecuteAsFunctor
{
public:
    std::intptr_t operator()() override
    {
        ++m_calls;
        return 7;
    }
    int m_calls = 0;
};
} // namespace

// Each of the four cases resets the fake and keeps the context in an inner scope, so the context
// is destroyed before the checks and ExpectNothingLeft sees its releases.
TEST_F(KSGSSAPIClassesTest, ContextRequestsExactlyTheFlagsAskedFor)
{
    struct Case
    {
        bool mutual;
        bool delegation;
        OM_uint32 flags;
    };
    // The library receives exactly the requested bits and nothing else: neither flag gives 0, and
    // mutual authentication alone gives only GSS_C_MUTUAL_FLAG.
    for (const Case& c : {Case{false, false, 0u}, Case{false, true, GSS_C_DELEG_FLAG},
                          Case{true, false, GSS_C_MUTUAL_FLAG}, Case{true, true, GSS_C_MUTUAL_FLAG | GSS_C_DELEG_FLAG}})
    {
        FakeGss::Reset();
        {
            KSSecurityContext context(&m_log, &m_gss, GSS_C_NO_CREDENTIAL, corvo_wstring(u"HTTP/trino.example.org"));
            EXPECT_FALSE(context.GetRequestMutualAuthentication());
            EXPECT_FALSE(context.GetRequestDelegation());
            context.SetRequestMutualAuthentication(c.mutual);
            context.SetRequestDelegation(c.delegation);
            // These are the three bytes of the fake's default initOutput, returned as the first
            // token.
            EXPECT_EQ((SecurityToken{0x60, 0x01, 0x02}), context.GetToken());
        }
        ASSERT_EQ(1u, FakeGss::S().initFlags.size());
        EXPECT_EQ(c.flags, FakeGss::S().initFlags[0]);
        EXPECT_EQ("HTTP/trino.example.org", FakeGss::S().initTargets[0]);
        // The target is imported with no name type, which leaves its interpretation to the
        // library.
        EXPECT_TRUE(FakeGss::S().importedWithoutType[0]);
        ExpectNothingLeft();
    }
}

TEST_F(KSGSSAPIClassesTest, FlagsAreFixedOnceTheLibraryHoldsAContext)
{
    KSSecurityContext context(&m_log, &m_gss, GSS_C_NO_CREDENTIAL, corvo_wstring(u"HTTP/h"));
    // This step leaves a context in the fake, so both setters that follow throw and the flags keep
    // their earlier false values.
    context.GetToken();
    EXPECT_EQ("SecurityContextInProgress", ErrorText([&] { context.SetRequestDelegation(true); }));
    EXPECT_EQ("SecurityContextInProgress", ErrorText([&] { context.SetRequestMutualAuthentication(true); }));
    EXPECT_FALSE(context.GetRequestDelegation());
    EXPECT_FALSE(context.GetRequestMutualAuthentication());

    // A first step that failed but left a context fixes them too; one that left none does not.
    FakeGss::S().initMajor = GSS_S_FAILURE;
    KSSecurityContext failed(&m_log, &m_gss, GSS_C_NO_CREDENTIAL, corvo_wstring(u"HTTP/h"));
    EXPECT_NE("", ErrorText([&] { failed.GetToken(); }));
    EXPECT_EQ("SecurityContextInProgress", ErrorText([&] { failed.SetRequestDelegation(true); }));
    // With no context made by the failed step, the setter is accepted and its value reads back.
    FakeGss::S().initMakesContext = false;
    KSSecurityContext unstarted(&m_log, &m_gss, GSS_C_NO_CREDENTIAL, corvo_wstring(u"HTTP/h"));
    EXPECT_NE("", ErrorText([&] { unstarted.GetToken(); }));
    unstarted.SetRequestDelegation(true);
    EXPECT_TRUE(unstarted.GetRequestDelegation());
}

TEST_F(KSGSSAPIClassesTest, ExchangeStepsPassTokensAndReportEstablishment)
{
    {
        KSSecurityContext context(&m_log, &m_gss, GSS_C_NO_CREDENTIAL, corvo_wstring(u"HTTP/h"));
        // The first step passes no input token and returns the three default bytes; clearing
        // initOutput makes every later step return an empty token.
        EXPECT_EQ(3u, context.UpdateToken(SecurityToken()).size());
        FakeGss::S().initOutput.clear();
        EXPECT_TRUE(context.UpdateToken(SecurityToken{9, 8}).empty());
        EXPECT_TRUE(context.UpdateToken(SecurityToken()).empty());
    }
    const auto& inputs = FakeGss::S().initInputs;
    ASSERT_EQ(3u, inputs.size());
    // An empty first token is recorded as empty whether it was passed as GSS_C_NO_BUFFER or as a
    // zero-length buffer.
    EXPECT_TRUE(inputs[0].empty());
    EXPECT_EQ((std::vector<uint8_t>{9, 8}), inputs[1]);
    // The exchange goes on on the same context: one context was made.
    EXPECT_EQ(1, FakeGss::S().contextsMade);
    EXPECT_NE(std::string::npos, m_log.All().find("Output token size: 3"));
    EXPECT_NE(std::string::npos, m_log.All().find("Security context has been established."));
    ExpectNothingLeft();
}

TEST_F(KSGSSAPIClassesTest, FailuresCarryTheStatusTextAndReleaseEverything)
{
    FakeGss::S().initMajor = GSS_S_FAILURE;
    {
        KSSecurityContext context(&m_log, &m_gss, GSS_C_NO_CREDENTIAL, corvo_wstring(u"HTTP/h"));
        // Both texts come from display_status: the major status is GSS_S_FAILURE printed in
        // decimal, and the minor status is the 5 that init_sec_context sets when it fails.
        EXPECT_EQ("IntegratedSecurityAuthFailed Routine Error: \ngss text 851968\nMechanism Info: \nmech text "
                  "5\nMajor: 851968 Minor: 5",
                  ErrorText([&] { context.GetToken(); }));
    }
    EXPECT_NE(std::string::npos,
              m_log.All().find("LogError|UpdateToken|Failed to initialize security context: Routine"));

    // The failure comes from the constructor itself, because the target name is imported there;
    // rfind with position 0 checks the prefix.
    FakeGss::S().importMajor = GSS_S_BAD_NAME;
    EXPECT_EQ(0u, ErrorText([&] {
                      KSSecurityContext(&m_log, &m_gss, GSS_C_NO_CREDENTIAL, corvo_wstring(u"x"));
                  }).rfind("IntegratedSecurityAuthFailed Routine Error: ", 0));
    ExpectNothingLeft();
}

TEST_F(KSGSSAPIClassesTest, NamesTravelAsUtf8Bytes)
{
    // "José/hôst" is 11 bytes in UTF-8 for 9 characters; no terminating NUL goes along.
    KSSecurityContext context(&m_log, &m_gss, GSS_C_NO_CREDENTIAL, corvo_wstring(u"Jos\u00e9/h\u00f4st"));
    EXPECT_EQ("Jos\xc3\xa9/h\xc3\xb4st", FakeGss::S().importedNames[0]);
    EXPECT_EQ(11u, FakeGss::S().importedLengths[0]);

    FakeGss::S().acquiredPrincipal = "\xc3\xa9mile@EXAMPLE.ORG";
    // The principal's UTF-8 bytes from display_name come back as the matching wide string.
    KSLocalCredentials credentials(&m_log, &m_gss, false);
    EXPECT_EQ(corvo_wstring(u"\u00e9mile@EXAMPLE.ORG"), credentials.GetName());
}

TEST_F(KSGSSAPIClassesTest, HandlesAreAcquiredOncePerPrincipalWithoutRegardToCase)
{
    {
        KSLocalCredentials credentials(&m_log, &m_gss, false);
        // Asked by name: recorded under the name asked for, whatever principal the library chose.
        FakeGss::S().acquiredPrincipal = "Alice@EXAMPLE.ORG";
        // The fake reports a principal with a different case, but the handle is stored under the
        // requested name, and the upper-case request that follows finds it without a second
        // acquisition.
        void* named = credentials.GetCredentialHandle(corvo_wstring(u"alice@example.org"));
        EXPECT_EQ(named, credentials.GetCredentialHandle(corvo_wstring(u"ALICE@EXAMPLE.ORG")));
        EXPECT_EQ(1, FakeGss::S().acquireCalls);
        EXPECT_EQ(GSS_C_INITIATE, FakeGss::S().lastUsage);
        // The default credentials turn out to be that principal: the new handle goes, the old serves.
        EXPECT_EQ(named, credentials.GetCredentialHandle());
        EXPECT_EQ(2, FakeGss::S().acquireCalls);
        EXPECT_EQ(1, FakeGss::S().credentialsReleased);
        EXPECT_EQ(named, credentials.GetCredentialHandle());
        EXPECT_EQ(2, FakeGss::S().acquireCalls);

        // A failed acquisition records nothing: asking again asks the library again.
        FakeGss::S().acquireMajor = GSS_S_NO_CRED;
        EXPECT_EQ(0u, ErrorText([&] {
                          credentials.GetCredentialHandle(corvo_wstring(u"carol"));
                      }).rfind("FailedToAcquireCredentials Routine Error: ", 0));
        EXPECT_NE("", ErrorText([&] { credentials.GetCredentialHandle(corvo_wstring(u"carol")); }));
        // Four calls: the two successful ones above plus both failed attempts for the same name.
        EXPECT_EQ(4, FakeGss::S().acquireCalls);
        EXPECT_NE(std::string::npos, m_log.All().find("Failed to acquire credentials: Routine Error: "));
    }
    ExpectNothingLeft();
}

TEST_F(KSGSSAPIClassesTest, DefaultCredentialsWhoseNameCannotBeReadAreReleased)
{
    KSLocalCredentials credentials(&m_log, &m_gss, false);
    FakeGss::S().inquireCredMajor = GSS_S_NO_CRED;
    // Both failures happen after an acquisition, so ExpectNothingLeft shows that the unreadable
    // handle and any name made along the way were released.
    EXPECT_EQ(0u, ErrorText([&] { credentials.GetCredentialHandle(); }).rfind("FailedToGetUsername ", 0));
    FakeGss::S().inquireCredMajor = GSS_S_COMPLETE;
    FakeGss::S().displayMajor = GSS_S_BAD_NAME;
    EXPECT_EQ(0u, ErrorText([&] { credentials.GetName(); }).rfind("FailedToGetUsername ", 0));
    EXPECT_NE(std::string::npos, m_log.All().find("Failed to get display name: "));
    ExpectNothingLeft();
}

TEST_F(KSGSSAPIClassesTest, CacheBoundCredentialsAcquireFromTheirCache)
{
    {
        KSLocalCredentials bound(&m_log, &m_gss, false, "MEMORY:abc");
        auto context = bound.GetSecurityContext(corvo_wstring(u"HTTP/h"));
        context->GetToken();
        EXPECT_EQ(0, FakeGss::S().acquireCalls);
        // A cache name sends acquisition through acquire_cred_from only, with a single "ccache"
        // element naming that cache.
        EXPECT_EQ(1, FakeGss::S().acquireFromCalls);
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"ccache", "MEMORY:abc"}}),
                  FakeGss::S().credentialStore);
        // The context works on the handle the credentials hold.
        EXPECT_EQ(bound.GetCredentialHandle(), static_cast<void*>(FakeGss::S().initCredentials[0]));
    }
    ExpectNothingLeft();
}

TEST_F(KSGSSAPIClassesTest, CredentialsOutliveTheirFactory)
{
    std::unique_ptr<ICredentials> credentials;
    {
        KSCredentialFactory factory(&m_log, &m_gss);
        credentials = factory.GetLocalCredentials();
    }
    // Creating the credentials acquired nothing yet; they still work after their factory is gone,
    // down to their name and ExecuteAs.
    EXPECT_EQ(0, FakeGss::S().acquireCalls);
    EXPECT_EQ(corvo_wstring(u"alice@EXAMPLE.ORG"), credentials->GetName());
    ReturnSeven functor;
    EXPECT_EQ(7, credentials->ExecuteAs(functor));
    credentials.reset();
    ExpectNothingLeft();
}

TEST_F(KSGSSAPIClassesTest, AcceptingGoesStepByStepAndHandsTheContextOver)
{
    {
        KSCredentialFactory factory(&m_log, &m_gss);
        FakeGss::S().acceptMajors = {GSS_S_CONTINUE_NEEDED};
        FakeGss::S().acceptOutput = {4, 2};
        SecurityToken output{1};
        // GSS_S_CONTINUE_NEEDED gives no credentials yet, and the caller's token is overwritten
        // with the fake's reply.
        EXPECT_EQ(nullptr, factory.GetAuthenticatedCredentials(SecurityToken{7}, output));
        EXPECT_EQ((SecurityToken{4, 2}), output);
        EXPECT_EQ(GSS_C_ACCEPT, FakeGss::S().lastUsage);

        // The final step without an output token empties the caller's token.
        FakeGss::S().acceptOutput.clear();
        // With the scripted majors used up, the next step returns GSS_S_COMPLETE on the same
        // context, and credentials for the fake's client name are returned.
        std::unique_ptr<ICredentials> client = factory.GetAuthenticatedCredentials(SecurityToken{8}, output);
        ASSERT_NE(nullptr, client);
        EXPECT_TRUE(output.empty());
        EXPECT_EQ(1, FakeGss::S().contextsMade);
        EXPECT_EQ(corvo_wstring(u"bob@EXAMPLE.ORG"), client->GetName());

        // Authenticated credentials offer nothing but their name.
        ReturnSeven functor;
        for (const std::function<void()>& refused : std::vector<std::function<void()>>{
                 [&] { client->GetSecurityContext(corvo_wstring(u"HTTP/h")); },
                 [&] { client->GetSecurityContext(corvo_wstring(u"p"), corvo_wstring(u"HTTP/h")); },
                 [&] { client->ExecuteAs(functor); },
                 [&] { static_cast<IHandleCredentials&>(*client).GetCredentialHandle(); },
                 [&] { static_cast<IHandleCredentials&>(*client).GetCredentialHandle(corvo_wstring(u"p")); }})
        {
            // Every call in the list must throw InvalidOperation, and none may run the functor.
            EXPECT_EQ(0u, ErrorText(refused).rfind("InvalidOperation KSAuthenticatedCredentials::", 0));
        }
        EXPECT_EQ(0, functor.m_calls);

        // The next call begins a new exchange, with the acceptor credentials of the first.
        EXPECT_NE(nullptr, factory.GetAuthenticatedCredentials(SecurityToken{9}, output));
        EXPECT_EQ(2, FakeGss::S().contextsMade);
        // Entries 0 and 2 are the first and third accept calls; being equal shows the acceptor
        // handle is kept across exchanges instead of being acquired again.
        EXPECT_EQ(FakeGss::S().acceptCredentials[0], FakeGss::S().acceptCredentials[2]);
    }
    ExpectNothingLeft();
}
