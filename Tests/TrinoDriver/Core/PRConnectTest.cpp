// The connect of the Trino connection: keys read into the settings, the server probed; against
// the stub server, and against the real test server when one runs (TRINO_STATE_DIR).
#include "Common/ErrorKey.h"
#include "Common/SecretKeyFolders.h"
#include "Security/DSEncryptionUtils.h"
#include "Common/Watchdog.h"
#include "PRConnect.h"
#include "PrestoAPI.h"
#include "TrinoDriver/Common/StubServer.h"

#include "Product/DSProductHelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace Corvo::Presto;
using Corvo::DriverSupport::DSSSLSettings;
using Corvo::DSI::DSIConnSettingRequestMap;
using Corvo::Support::corvo_wstring;
using CorvoTest::StubServer;
using CorvoTest::ThrownKey;

namespace {
using Entries = std::vector<std::pair<std::string, std::string>>;

// Turns UTF-8 pairs into the driver's request map of wide-string Variants. A key given twice keeps
// its later value, since operator[] overwrites.
DSIConnSettingRequestMap Settings(const Entries& in_entries)
{
    DSIConnSettingRequestMap settings;
    for (const auto& [key, value] : in_entries)
    {
        settings[corvo_wstring::CreateFromUTF8(key)] = Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(value));
    }
    return settings;
}

class PRConnectTest : public ::testing::Test
{
protected:
    // One server serves the whole suite, and every test starts from Reset. Scripts and recorded
    // requests from one test therefore do not reach the next.
    static void SetUpTestSuite() { s_stub = new StubServer(); }
    static void TearDownTestSuite()
    {
        delete s_stub;
        s_stub = nullptr;
    }
    void SetUp() override { s_stub->Reset(); }

    Entries Base() const { return {{"Host", "127.0.0.1"}, {"Port", std::to_string(s_stub->Port())}}; }

    // Runs the two connect steps in their required order: ReadConnectionKeys fills the settings,
    // session and auth state, and ProbeServer then uses them with the same key map.
    void Connect(const Entries& in_entries)
    {
        const DSIConnSettingRequestMap settings = Settings(in_entries);
        PRConnect::ReadConnectionKeys(settings, m_settings, m_session, m_auth, &m_log, nullptr);
        PRConnect::ProbeServer(settings, m_settings, m_session, m_auth, &m_log);
    }

    static StubServer* s_stub;
    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_DEBUG};
    PRConnectionSettings m_settings;
    PRSessionState m_session;
    RESTAuthState m_auth;
};
StubServer* PRConnectTest::s_stub = nullptr;

TEST_F(PRConnectTest, ProbeCarriesTheIdentityTheKeysAskFor)
{
    Entries entries = Base();
    entries.insert(entries.end(), {{"UID", "alice"},
                                   {"Catalog", "tpch"},
                                   {"Schema", "tiny"},
                                   {"TimeZoneID", " Asia/Tokyo "},
                                   {"ApplicationName", "report"},
                                   {"SessionProperties", "query_max_run_time:1h,optimize_hash_generation:true"},
                                   {"ClientTags", "a,b"},
                                   {"ExtraCredentials", "k1:v1,k2:v=2"},
                                   {"Roles", "system=all;hive=ad min"},
                                   {"PWD", "never-sent"}});
    // Connects using the identity keys given in the entries above.
    Connect(entries);
    // The version and its major number come from the server's answer to the probe.
    EXPECT_EQ("476", m_settings.m_serverVersion);
    EXPECT_EQ(476u, m_settings.m_serverMajorVersion);
    const rapidjson::Document requests = s_stub->Requests();
    // The probe is expected to be the first request and the /v1/info query the last, so at least
    // two requests are required.
    ASSERT_LE(2u, requests.GetArray().Size());
    const rapidjson::Value& probe = requests[0];
    EXPECT_STREQ("SELECT version()", probe["body"].GetString());
    EXPECT_EQ("alice", StubServer::Header(probe, "X-Trino-User"));
    EXPECT_EQ("tpch", StubServer::Header(probe, "X-Trino-Catalog"));
    EXPECT_EQ("tiny", StubServer::Header(probe, "X-Trino-Schema"));
    // The time zone is trimmed of its surrounding spaces.
    EXPECT_EQ("Asia/Tokyo", StubServer::Header(probe, "X-Trino-Time-Zone"));
    EXPECT_EQ("report", StubServer::Header(probe, "X-Trino-Source"));
    // Session properties are sorted by name, and each ':' becomes '='.
    EXPECT_EQ("optimize_hash_generation=true,query_max_run_time=1h", StubServer::Header(probe, "X-Trino-Session"));
    EXPECT_EQ("a,b", StubServer::Header(probe, "X-Trino-Client-Tags"));
    // Extra credentials are joined by newlines, ':' becomes '=', and an '=' inside a value is
    // percent-encoded as %3D.
    EXPECT_EQ("k1=v1\nk2=v%3D2", StubServer::Header(probe, "X-Trino-Extra-Credential"));
    // Roles are sorted by catalog. "all" becomes ALL, while any other role is wrapped as ROLE{...}
    // and percent-encoded, so the space in "ad min" becomes %20.
    EXPECT_EQ("hive=ROLE%7Bad%20min%7D\nsystem=ALL", StubServer::Header(probe, "X-Trino-Role"));
    EXPECT_STREQ("/v1/info", requests[requests.GetArray().Size() - 1]["path"].GetString());
    // The PWD key is read, but its value appears nowhere in the log.
    EXPECT_EQ(std::string::npos, m_log.All().find("never-sent"));
}

TEST_F(PRConnectTest, DefaultsWithoutOptionalKeys)
{
    // A Schema without a Catalog is dropped: m_schema stays empty and no schema header goes out.
    Connect({{"Host", "127.0.0.1"}, {"Port", std::to_string(s_stub->Port())}, {"Schema", "ignored"}});
    EXPECT_EQ(PRConnect::DEFAULT_USER, m_settings.m_xPrestoUser);
    EXPECT_EQ("", m_settings.m_schema);
    // A time zone is filled in even when no TimeZoneID is given.
    EXPECT_FALSE(m_settings.m_timezoneID.empty());
    const rapidjson::Document requests = s_stub->Requests();
    EXPECT_EQ("<absent>", StubServer::Header(requests[0], "X-Trino-Schema"));
}

TEST_F(PRConnectTest, BadKeysAreRefusedClearly)
{
    // Each case pairs its keys with the message key ReadConnectionKeys must throw. An empty key
    // means the read must succeed. Ports outside 0..65535 or non-numeric are refused. Roles need
    // exactly one '=' per entry, and extra credentials exactly one ':' and no empty trailing
    // entry.
    const std::pair<Entries, const char*> cases[] = {
        {{{"Host", "h"}, {"Port", "70000"}}, "DSInvalidPortError"},
        {{{"Host", "h"}, {"Port", "abc"}}, "DSInvalidPortError"},
        {{{"Host", "h"}, {"Port", "-1"}}, "DSInvalidPortError"},
        {{{"Port", "8080"}}, "DSIReqSettingNotFound"},
        {{{"Host", "h/x?y"}}, "PRInvalidHostError"},
        {{{"Host", "user@h"}}, "PRInvalidHostError"},
        {{{"Host", "h"}, {"Roles", "hive"}}, "PRInvalidRolesError"},
        {{{"Host", "h"}, {"Roles", "a=b=c"}}, "PRInvalidRolesError"},
        {{{"Host", "h"}, {"ExtraCredentials", "a:b,"}}, "PRInvalidExtraCredentialError"},
        {{{"Host", "h"}, {"ExtraCredentials", "a:b:c"}}, "PRInvalidExtraCredentialError"},
        {{{"Host", "h"}, {"SessionProperties", "a:1,b"}}, "PRInvalidSessionPropertiesError"},
        {{{"Host", "h"}, {"SSL", "1"}}, ""},
        // A proxy asked for must be named; its port goes in ProxyPort alone.
        {{{"Host", "h"}, {"UseProxy", "true"}}, "DSIReqSettingNotFound"},
        {{{"Host", "h"}, {"UseProxy", "1"}, {"ProxyHost", ""}, {"ProxyPort", "3128"}}, "DSIReqSettingNotFound"},
        {{{"Host", "h"}, {"UseProxy", "1"}, {"ProxyHost", "p:3128"}, {"ProxyPort", "3128"}}, "DSProxyHostPortError"},
        {{{"Host", "h"}, {"UseProxy", "1"}, {"ProxyHost", "socks5://p"}, {"ProxyPort", "1"}},
         "UnsupportedUriSchemeErr"},
        {{{"Host", "h"}, {"UseProxy", "1"}, {"ProxyHost", "http://"}, {"ProxyPort", "1"}},
         "UriParseExceptionErrWithReason"},
        {{{"Host", "h"},
          {"UseProxy", "1"},
          {"ProxyHost", "p"},
          {"ProxyPort", "1"},
          {"ProxyUid", "u"},
          {"ProxyEncryptedPWD", "00AB"}},
         "DSOpenSSLDecryptKeyMissingErr"},
        // The keys behind a switch are checked, so a wrong one is named.
        {{{"Host", "h"}, {"SSL", "true"}, {"TwoWaySSL", "1"}, {"ClientPrivateKey", "k.pem"}}, "DSIReqSettingNotFound"},
        {{{"Host", "h"},
          {"SSL", "1"},
          {"TwoWaySSL", "1"},
          {"ClientCert", "c.pem"},
          {"ClientPrivateKey", "k.pem"},
          {"EncryptedClientPrivateKeyPWD", "_00AB"}},
         "DSDecryptError"},
        {{{"Host", "h"}, {"UseProxy", "1"}, {"ProxyHost", "p"}, {"ProxyPort", "70000"}}, "DSInvalidPortError"},
        {{{"Host", "h"}, {"UseProxy", "1"}, {"ProxyHost", "p"}}, "DSIReqSettingNotFound"},
        {{{"Host", "h"}, {"UseProxy", "1"}, {"ProxyHost", "p"}, {"ProxyPort", "3128"}, {"ProxyUid", "u"}},
         "DSIReqSettingNotFound"},
        {{{"Host", "h"}, {"UseProxy", "1"}, {"ProxyHost", "p"}, {"ProxyPort", "3128"}}, ""},
        // With the switch off, the keys behind it are not looked at.
        {{{"Host", "h"}, {"SSL", "0"}, {"TwoWaySSL", "1"}, {"Port", "x"}}, "DSInvalidPortError"},
        // Kerberos reads its own keys later; LDAP wants its user and password, and a user without a
        // colon, which would end the user name of the basic login.
        {{{"Host", "h"}, {"AuthenticationType", "kerberos authentication"}}, ""},
        {{{"Host", "h"}, {"AuthenticationType", "ldap authentication"}}, "DSIReqSettingNotFound"},
        {{{"Host", "h"}, {"AuthenticationType", "LDAP Authentication"}, {"UID", "a"}}, "DSIReqSettingNotFound"},
        {{{"Host", "h"}, {"AuthenticationType", "LDAP Authentication"}, {"PWD", "p"}, {"UID", "a:b"}},
         "PRIllegalCharacterError"},
        {{{"Host", "h"}, {"AuthenticationType", "OIDC Authentication"}, {"SignInTimeout", "0"}}, "PRSettingOutOfRange"},
        {{{"Host", "h"}, {"AuthenticationType", "OIDC Authentication"}, {"SignInTimeout", "86401"}},
         "PRSettingOutOfRange"},
        {{{"Host", "h"}, {"EncryptedExtraCredentials", "_00AB"}}, "DSDecryptError"},
    };
    for (const auto& [entries, key] : cases)
    {
        PRConnectionSettings settings;
        PRSessionState session;
        RESTAuthState auth;
        EXPECT_EQ(key, ThrownKey([&] {
                      // Each case gets fresh settings, session and auth objects, so a half-read
                      // earlier case cannot affect the next.
                      PRConnect::ReadConnectionKeys(Settings(entries), settings, session, auth, &m_log, nullptr);
                  }))
            << entries.back().first << "=" << entries.back().second;
    }
}

// A host written with user info is refused without it: the message shows the host as logs mask it.
TEST_F(PRConnectTest, RefusedHostShowsNoUserInfo)
{
    // The user info is replaced by "***", including passwords that contain a space or a quote, and
    // any scheme in front is kept.
    const std::pair<const char*, const char*> cases[] = {{"http://u:sek rit@h", "http://***@h"},
                                                         {"u:sek'rit@h", "***@h"}};
    for (const auto& [host, shown] : cases)
    {
        PRConnectionSettings settings;
        PRSessionState session;
        RESTAuthState auth;
        EXPECT_EQ(
            std::string("PRInvalidHostError(") + shown + ")", CorvoTest::ThrownKeyAndParameter([&] {
                PRConnect::ReadConnectionKeys(Settings({{"Host", host}}), settings, session, auth, &m_log, nullptr);
            }));
    }
    // No part of either password reaches the log, not even the shared prefix.
    EXPECT_EQ(std::string::npos, m_log.All().find("sek"));
}

TEST_F(PRConnectTest, StoredSecretsAreDecryptedIntoTheSettings)
{
    CorvoTest::SecretKeyFolders keyFolders;
    // Encrypts a value the way the driver stores it. The flag picks the form for all users or for
    // the current user alone, and the Kerberos and access-token values below use both forms.
    const auto stored = [](const std::string& in_value, bool in_forAllUsers) {
        std::string text;
        Corvo::DriverSupport::DSEncryptionUtils::Encrypt(
            in_value, text, Corvo::DriverSupport::DSEncryptionSettings::GetStandardSettings(), in_forAllUsers);
        return text;
    };
    // Stored secrets of other authentication types or switches no longer refuse the connect.
    Entries entries = Base();
    entries.insert(entries.end(), {{"EncryptedPWD", stored("pw-SECRET", false)},
                                   {"EncryptedAccessToken", stored("token-SECRET", false)},
                                   {"EncryptedKerberosPassword", stored("krb-SECRET", true)},
                                   {"ProxyEncryptedPWD", stored("proxy-SECRET", false)},
                                   {"EncryptedExtraCredentials", stored("name:extra-SECRET", false)}});
    // No authentication type is named. Stored secrets for other types are still carried without
    // refusing the connect.
    Connect(entries);
    // Extra credentials are decrypted into the settings, since they travel with every type and are
    // sent on the probe.
    EXPECT_EQ("extra-SECRET", m_settings.m_extraCredentials.at("name"));
    const rapidjson::Document requests = s_stub->Requests();
    EXPECT_EQ("name=extra-SECRET", StubServer::Header(requests[0], "X-Trino-Extra-Credential"));
    EXPECT_EQ(std::string::npos, m_log.All().find("SECRET"));

    // The credentials of each type, from their stored forms.
    const DSIConnSettingRequestMap keys = Settings({{"UID", "amy"},
                                                    {"EncryptedPWD", stored("pw-SECRET", false)},
                                                    {"EncryptedAccessToken", stored("token-SECRET", true)}});
    PRConnectionSettings ldap;
    ldap.m_authType = AUTH_LDAP;
    // Under LDAP, UID and the decrypted EncryptedPWD become the basic-login user and password.
    PRConnect::ReadCredentials(keys, ldap, &m_log);
    EXPECT_EQ("amy", ldap.m_uid);
    EXPECT_EQ("pw-SECRET", ldap.m_pwd);
    PRConnectionSettings jwt;
    jwt.m_authType = AUTH_JWT;
    // Under JWT, UID goes to m_tokenUid instead, and no password is taken.
    PRConnect::ReadCredentials(keys, jwt, &m_log);
    RESTAuthState jwtAuth;
    // The token itself is decrypted into the auth state. The settings keep only its encrypted
    // text, as the next check compares.
    PRConnect::ReadAccessToken(keys, jwt, jwtAuth, &m_log);
    EXPECT_EQ("amy", jwt.m_tokenUid);
    EXPECT_EQ("", jwt.m_pwd);
    EXPECT_EQ("token-SECRET", jwtAuth.GetAccessToken());
    EXPECT_EQ(keys.at(corvo_wstring(u"EncryptedAccessToken")).GetWStringValue().GetAsUTF8(),
              jwt.m_encryptedAccessToken);

    // Another user's stored value ends the connect with an error that shows no secret.
    keyFolders.SwitchUser("bob");
    PRConnectionSettings other;
    other.m_authType = AUTH_LDAP;
    try
    {
        PRConnect::ReadCredentials(keys, other, &m_log);
        // Reached only if ReadCredentials did not throw.
        ADD_FAILURE() << "decrypted with another user's key";
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        EXPECT_EQ("DSSecretKeyReadError", e.GetMessageKey().GetAsUTF8());
        EXPECT_EQ(std::string::npos, e.ToUnformattedString().GetAsUTF8().find("SECRET"));
    }
    // A failed decryption leaves the password empty rather than partly set.
    EXPECT_EQ("", other.m_pwd);
}

// The authentication type, the user the requests carry and TLS, forced by any credential.
TEST_F(PRConnectTest, AuthenticationChoosesTheUserAndForcesTls)
{
    // Each case gives its keys after Host, the type expected in m_authType, the user sent in
    // requests, and whether TLS ends up on. LDAP, JWT and OIDC turn TLS on even when SSL is "0".
    // The type text is matched without regard to case, but a bare "LDAP" is not a type name.
    const struct
    {
        Entries m_entries;
        std::int32_t m_type;
        const char* m_user;
        bool m_tls;
    } cases[] = {
        {{}, AUTH_NONE, PRConnect::DEFAULT_USER, false},
        {{{"UID", "amy"}}, AUTH_NONE, "amy", false},
        {{{"AuthenticationType", "No Authentication"}, {"SSL", "1"}}, AUTH_NONE, PRConnect::DEFAULT_USER, true},
        // A text that names no type is no authentication, and "SSL" decides.
        {{{"AuthenticationType", "LDAP"}, {"UID", "amy"}}, AUTH_NONE, "amy", false},
        {{{"AuthenticationType", "ldap authentication"}, {"UID", "amy"}, {"PWD", "pw"}, {"SSL", "0"}},
         AUTH_LDAP,
         "amy",
         true},
        {{{"AuthenticationType", "JWT Authentication"}, {"AccessToken", "t"}}, AUTH_JWT, "", true},
        {{{"AuthenticationType", "JWT Authentication"}, {"UID", "tina"}, {"SSL", "0"}}, AUTH_JWT, "tina", true},
        {{{"AuthenticationType", "OIDC Authentication"}}, AUTH_OIDC, "", true},
        // A session user travels in place of either.
        {{{"AuthenticationType", "OIDC Authentication"}, {"sessionUser", "sam"}}, AUTH_OIDC, "", true},
    };
    for (const auto& c : cases)
    {
        Entries entries = {{"Host", "h"}};
        entries.insert(entries.end(), c.m_entries.begin(), c.m_entries.end());
        PRConnectionSettings settings;
        PRSessionState session;
        RESTAuthState auth;
        PRConnect::ReadConnectionKeys(Settings(entries), settings, session, auth, &m_log, nullptr);
        const std::string shown = c.m_entries.empty() ? std::string("<none>") : c.m_entries[0].second;
        EXPECT_EQ(c.m_type, settings.m_authType) << shown;
        EXPECT_EQ(c.m_user, settings.m_xPrestoUser) << shown;
        EXPECT_EQ(c.m_tls, settings.m_transport.m_sslSettings.m_isSSLEnabled) << shown;
    }
}

// The connection's TLS presets and adjustments around the TLS keys.
TEST_F(PRConnectTest, TlsPresetsAndRevocationRules)
{
    // Reads each key set into fresh objects and returns only the TLS settings, so no case sees
    // another's.
    const auto read = [&](const Entries& in_entries) {
        PRConnectionSettings settings;
        PRSessionState session;
        RESTAuthState auth;
        PRConnect::ReadConnectionKeys(Settings(in_entries), settings, session, auth, &m_log, nullptr);
        return settings.m_transport.m_sslSettings;
    };
    // The TrustedCerts path is stored without checking that the file exists.
    const DSSSLSettings plain = read({{"Host", "h"}, {"SSL", "1"}, {"TrustedCerts", "/nonexistent.pem"}});
    EXPECT_FALSE(plain.m_useWincrypt);
    EXPECT_TRUE(plain.m_allowSSlNewErrorMessage);
    EXPECT_EQ("/nonexistent.pem", plain.m_trustedCerts);
    // Without TrustedCerts and without cacerts.pem beside the driver: the system trust store.
    EXPECT_EQ("", read({{"Host", "h"}, {"SSL", "1"}}).m_trustedCerts);

    // Revocation has no effect with a certificates file: asking for it is warned about.
    m_log.Clear();
    read({{"Host", "h"}, {"SSL", "1"}, {"TrustedCerts", "t.pem"}, {"CheckCertRevocation", "1"}});
    EXPECT_NE(std::string::npos, m_log.All().find("CheckCertRevocation has no effect"));
    m_log.Clear();
    // Revocation checking with the system trust store draws no warning.
    read({{"Host", "h"}, {"SSL", "1"}, {"UseSystemTrustStore", "1"}, {"CheckCertRevocation", "1"}});
    EXPECT_EQ(std::string::npos, m_log.All().find("CheckCertRevocation has no effect"));

    // The product's non-binary rule: "2" checks and accepts the undetermined, any text accepts.
    Corvo::DriverSupport::DSProductHelper::SetProductInfoValuesForTesting(
        {{"disable-nonbinary-setccr-allowundeterminedrevoke", "1"}});
    const DSSSLSettings two = read({{"Host", "h"}, {"SSL", "1"}, {"CheckCertRevocation", "2"}});
    const DSSSLSettings zero = read({{"Host", "h"}, {"SSL", "1"}, {"CheckCertRevocation", "0"}});
    // The product value is cleared before any assertion, so a failed check cannot leave it set for
    // later tests.
    Corvo::DriverSupport::DSProductHelper::SetProductInfoValuesForTesting({});
    EXPECT_TRUE(two.m_checkCertRevocation);
    // Under the rule, "2" both checks revocation and accepts an undetermined result.
    EXPECT_TRUE(two.m_acceptUndeterminedRevocation);
    EXPECT_FALSE(zero.m_checkCertRevocation);
    // Under the rule, "0" skips the check but still marks undetermined revocation as accepted.
    EXPECT_TRUE(zero.m_acceptUndeterminedRevocation);
    // Without the rule "2" is not a true text.
    EXPECT_FALSE(read({{"Host", "h"}, {"SSL", "1"}, {"CheckCertRevocation", "2"}}).m_checkCertRevocation);
}

TEST_F(PRConnectTest, FailedProbeEndsTheConnect)
{
    // The scripted reply reports the probe query as FAILED, and the connect turns that into
    // PRConnectionError.
    s_stub->Script(
        R"([{"path": "/v1/statement", "body": "{\"stats\": {\"state\": \"FAILED\"}, \"error\": {\"message\": \"Access Denied: bob\", \"errorName\": \"PERMISSION_DENIED\", \"errorType\": \"USER_ERROR\", \"failureInfo\": {}}}"}])");
    EXPECT_EQ("PRConnectionError", ThrownKey([&] { Connect(Base()); }));
    // The server answers 503 on every request. The one-second retry deadline set next ends the
    // retries, and the connect then fails with PRHttpErr.
    s_stub->Script(R"([{"path": "/v1/statement", "status": 503, "repeat": -1}])");
    m_settings.m_transport.m_retryDeadlineSeconds = 1;
    EXPECT_EQ("PRHttpErr", ThrownKey([&] { Connect(Base()); }));
}

TEST_F(PRConnectTest, ServerVersionAndDistroKeys)
{
    Entries entries = Base();
    // These keys replace what the probe would detect; RealSupported "0" turns the REAL type off.
    entries.insert(entries.end(),
                   {{"ServerVersion", "0.208-e"}, {"ServerDistro", "nimbusway"}, {"RealSupported", "0"}});
    Connect(entries);
    EXPECT_EQ("0.208-e", m_settings.m_serverVersion);
    EXPECT_EQ(DISTRO_NIMBUSWAY, m_settings.m_distro);
    EXPECT_FALSE(m_settings.m_capabilities.IsRealSupported());
    // A Nimbusway distribution named by the keys sends prepared statements in the request body.
    EXPECT_TRUE(m_settings.m_capabilities.IsPreparedStatementInBody());
}

TEST_F(PRConnectTest, PrepareSupportedNeverSendsDocumentsToTrino)
{
    Entries entries = Base();
    entries.push_back({"PrepareSupported", "1"});
    Connect(entries);
    // PrepareSupported does not change the distribution, so statements still go as SQL text.
    EXPECT_EQ(DISTRO_FOUNDATION, m_settings.m_distro);
    EXPECT_FALSE(m_settings.m_capabilities.IsPreparedStatementInBody());
    EXPECT_TRUE(m_settings.m_capabilities.IsPrepareSupportDetected());
}

TEST_F(PRConnectTest, StatementDocumentOnlyForAServerKnownToReadIt)
{
    // The product's own guess (a Nimbusway server) is no knowledge: without the test, or when
    // /v1/info does not answer, statements go as SQL text, which every server reads.
    struct Case
    {
        const char* m_what;
        Entries m_keys;
        const char* m_script;
        bool m_inBody;
    };
    // Each case has a label, extra keys, a server script, and whether statements go in the body.
    // Only the keys naming Nimbusway turn the body form on.
    const Case cases[] = {
        {"no connection test", {{"ConnectionTest", "0"}}, "[]", false},
        {"server information fails", {}, R"([{"path": "/v1/info", "status": 500}])", false},
        {"server information names Trino", {}, "[]", false},
        {"keys name the distribution", {{"ConnectionTest", "0"}, {"ServerDistro", "Nimbusway"}}, "[]", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        s_stub->Reset();
        s_stub->Script(c.m_script);
        Entries entries = Base();
        entries.insert(entries.end(), c.m_keys.begin(), c.m_keys.end());
        // The settings are reset so capabilities from the previous case are not carried over.
        m_settings = PRConnectionSettings();
        Connect(entries);
        EXPECT_EQ(c.m_inBody, m_settings.m_capabilities.IsPreparedStatementInBody());
        // So do the probes, unless the server is known to read the document.
        const rapidjson::Document requests = s_stub->Requests();
        // The probe is sent as the plain SQL text exactly when the body form is off.
        EXPECT_EQ(!c.m_inBody, std::string("SELECT version()") == requests[0]["body"].GetString());
    }
}

TEST_F(PRConnectTest, LimitKeysAndTheLoginTimeout)
{
    Entries entries = Base();
    entries.insert(entries.end(), {{"StallTimeout", "7"}, {"MaxResponseSizeMB", "3"}});
    Connect(entries);
    EXPECT_EQ(7u, m_settings.m_transport.m_stallTimeoutSeconds);
    // The MB value is shifted left by 20 bits into bytes: 3 gives 3145728.
    EXPECT_EQ(3u << 20, m_settings.m_transport.m_maxResponseBytes);
    // Zero, non-numeric and oversized values are each refused with PRSettingOutOfRange.
    for (const auto& [key, value] : Entries{{"StallTimeout", "0"},
                                            {"StallTimeout", "x"},
                                            {"MaxResponseSizeMB", "0"},
                                            {"MaxResponseSizeMB", "99999999999"}})
    {
        PRConnectionSettings settings;
        EXPECT_EQ("PRSettingOutOfRange", ThrownKey([&] {
                      PRConnect::ReadConnectionKeys(Settings({{"Host", "h"}, {key, value}}), settings, m_session,
                                                    m_auth, &m_log, nullptr);
                  }))
            << key << "=" << value;
    }

    // A server that accepts the probe and never answers: the login timeout ends the connect.
    s_stub->Script(R"([{"path": "/v1/statement", "delay": 3600}])");
    RESTInterrupt login;
    // The one-second login deadline is passed to ProbeServer as its optional last argument.
    login.SetDeadline(1, RESTInterrupt::LOGIN_TIMEOUT);
    const DSIConnSettingRequestMap settings = Settings(Base());
    PRConnect::ReadConnectionKeys(settings, m_settings, m_session, m_auth, &m_log, nullptr);
    // The watchdog bounds the test at 20 seconds in case the deadline does not end the probe.
    CorvoTest::Watchdog watchdog(std::chrono::seconds(20), "a connect to a stalled server");
    EXPECT_EQ("PRLoginTimeout",
              ThrownKey([&] { PRConnect::ProbeServer(settings, m_settings, m_session, m_auth, &m_log, &login); }));
}

// A value of the real server of the integration fixture (trino.env); empty without one.
std::string TrinoValue(const std::string& in_name)
{
    // Returns "" when TRINO_STATE_DIR is unset, when trino.env cannot be opened, or when no line
    // starts with the name.
    const char* state = std::getenv("TRINO_STATE_DIR");
    if (nullptr == state)
    {
        return std::string();
    }
    std::ifstream env(std::string(state) + "/trino.env");
    std::string line;
    while (std::getline(env, line))
    {
        // rfind at position 0 is a prefix test. The '=' is included so that a name does not match
        // a longer name it begins.
        if (0 == line.rfind(in_name + "=", 0))
        {
            return line.substr(in_name.size() + 1);
        }
    }
    return std::string();
}

std::string TrinoPort()
{
    return TrinoValue("TRINO_PORT");
}

TEST(TrinoServerTest, ConnectsAndUseLasts)
{
    // The real-server tests run only when the fixture exposes a port and are skipped otherwise.
    const std::string port = TrinoPort();
    if (port.empty())
    {
        GTEST_SKIP() << "no test server (TRINO_STATE_DIR)";
    }
    CorvoTest::KeepingLogger log(Corvo::Support::LOG_TRACE);
    PRConnectionSettings settings;
    PRSessionState session;
    RESTAuthState auth;
    const DSIConnSettingRequestMap keys = Settings({{"Host", "127.0.0.1"},
                                                    {"Port", port},
                                                    {"UID", "tester"},
                                                    {"Catalog", "tpch"},
                                                    {"Schema", "tiny"},
                                                    {"ExtraCredentials", "token:cred-SECRET"}});
    PRConnect::ReadConnectionKeys(keys, settings, session, auth, &log, nullptr);
    PRConnect::ProbeServer(keys, settings, session, auth, &log);
    EXPECT_FALSE(settings.m_serverVersion.empty());
    EXPECT_NE(0u, settings.m_serverMajorVersion);

    std::string value;
    ASSERT_TRUE(PRConnect::QueryFirstCell(settings, session, auth, &log, "SELECT CAST(count(*) AS varchar) FROM nation",
                                          value));
    // The count arrives as a single varchar cell, so the whole result can be compared as text.
    EXPECT_EQ("25", value);
    // USE changes the session for every later request.
    PRConnect::QueryFirstCell(settings, session, auth, &log, "USE system.runtime", value);
    EXPECT_EQ("system", session.GetCatalog());
    EXPECT_EQ("runtime", session.GetSchema());
    ASSERT_TRUE(PRConnect::QueryFirstCell(settings, session, auth, &log, "SELECT current_schema", value));
    EXPECT_EQ("runtime", value);
    // A session property set by SQL is sent back afterwards.
    PRConnect::QueryFirstCell(settings, session, auth, &log, "SET SESSION query_max_run_time = '1h'", value);
    EXPECT_EQ("1h", session.GetSessionProperties()["query_max_run_time"]);
    // A prepared statement announced in a header runs by name.
    PRConnect::QueryFirstCell(settings, session, auth, &log, "PREPARE s1 FROM SELECT CAST(? + 1 AS varchar)", value);
    ASSERT_TRUE(PRConnect::QueryFirstCell(settings, session, auth, &log, "EXECUTE s1 USING 41", value));
    EXPECT_EQ("42", value);
    // Query errors carry the server's text.
    EXPECT_EQ("PRQueryError", ThrownKey([&] {
                  PRConnect::QueryFirstCell(settings, session, auth, &log, "SELECT * FROM nosuchtable", value);
              }));
    // A running query is cancelled by its id: the server accepts the DELETE.
    PrestoAPI client(&log, &settings, &session, &auth);
    std::string body;
    client.Execute(std::string("SELECT count(*) FROM tpch.sf1000.lineitem"), body);
    rapidjson::Document first;
    first.Parse(body.c_str());
    ASSERT_TRUE(first.HasMember("id"));
    client.Cancel(first["id"].GetString());
    EXPECT_NE(std::string::npos, log.All().find("Successfully cancelled query"));
    // The extra credential is sent to the server but never logged.
    EXPECT_EQ(std::string::npos, log.All().find("cred-SECRET"));
}

TEST(TrinoServerTest, ClosedPortNamesHostAndPort)
{
    if (TrinoPort().empty())
    {
        GTEST_SKIP() << "no test server (TRINO_STATE_DIR)";
    }
    CorvoTest::KeepingLogger log(Corvo::Support::LOG_OFF);
    PRConnectionSettings settings;
    PRSessionState session;
    RESTAuthState auth;
    // Nothing listens on port 1 of the local host, so the probe must fail to connect.
    const DSIConnSettingRequestMap keys = Settings({{"Host", "127.0.0.1"}, {"Port", "1"}});
    PRConnect::ReadConnectionKeys(keys, settings, session, auth, &log, nullptr);
    try
    {
        PRConnect::ProbeServer(keys, settings, session, auth, &log);
        ADD_FAILURE() << "connected to a closed port";
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        EXPECT_EQ("PRConnectFailed", e.GetMessageKey().GetAsUTF8());
        // The error names the host and port it tried.
        EXPECT_EQ("127.0.0.1:1", e.GetMessageParameters().at(0).GetAsUTF8());
    }
}

// A failed handshake records its verification error in its own HTTP handle: the statements of a
// connection share the connection's TLS settings, never one another's errors.
TEST(TrinoServerTest, VerificationErrorsStayWithTheirHandle)
{
    const std::string port = TrinoValue("TRINO_HTTPS_PORT");
    if (port.empty())
    {
        GTEST_SKIP() << "no test server (TRINO_STATE_DIR)";
    }
    const std::string ca = TrinoValue("TRINO_CA");
    CorvoTest::KeepingLogger log(Corvo::Support::LOG_OFF);
    // The system's bundle knows nothing of the test CA: a connect failure carrying the TLS error.
    const std::string system = "/etc/ssl/certs/ca-certificates.crt";
    // Trusting the system bundle must fail with PRConnectFailed. Trusting the fixture's CA must
    // succeed, so its expected key is empty.
    for (const auto& [trusted, error] :
         {std::make_pair(system, std::string("PRConnectFailed")), std::make_pair(ca, std::string())})
    {
        PRConnectionSettings settings;
        PRSessionState session;
        RESTAuthState auth;
        const DSIConnSettingRequestMap keys =
            Settings({{"Host", "localhost"}, {"Port", port}, {"SSL", "1"}, {"TrustedCerts", trusted}});
        PRConnect::ReadConnectionKeys(keys, settings, session, auth, &log, nullptr);
        EXPECT_EQ(error, ThrownKey([&] { PRConnect::ProbeServer(keys, settings, session, auth, &log); })) << trusted;
        // Whether the handshake fails or succeeds, the connection's shared TLS settings keep a
        // verification error of 0.
        EXPECT_EQ(0u, settings.m_transport.m_sslSettings.m_lastVerificationError) << trusted;
    }
}
} // namespace
