// The driver's DSN keys: defaults of a new DSN, the port check, the TLS and proxy groups, and
// secrets that stay stored (encrypted) through a connection prompt.
#include "Common/ErrorKey.h"
#include "Common/SecretKeyFolders.h"
#include "PRDSNConfiguration.h"
#include "PRDriver.h"
#include "PRSettingKeys.h"
#include "Product/DSProductHelper.h"
#include "Security/DSEncryptionUtils.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

using namespace Corvo::DriverSupport;
using namespace Corvo::Presto;
using Corvo::Support::corvo_wstring;
using Corvo::Support::Variant;

namespace {
std::string Get(const PRDSNConfiguration& in_configuration, const char16_t* in_key)
{
    return in_configuration.HasSetting(corvo_wstring(in_key))
               ? in_configuration.GetSetting(corvo_wstring(in_key)).GetAsUTF8()
               : "<absent>";
}

Corvo::DSI::DSIConnSettingRequestMap Settings(const std::vector<std::pair<const char16_t*, std::string>>& in_entries)
{
    Corvo::DSI::DSIConnSettingRequestMap settings(0);
    for (const auto& [key, value] : in_entries)
    {
        settings[corvo_wstring(key)] = Variant(corvo_wstring::CreateFromUTF8(value));
    }
    return settings;
}

class PRDSNConfigurationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterProductInfo(); }

    CorvoTest::SecretKeyFolders m_keys;
    CorvoTest::KeepingLogger m_log;
};

TEST_F(PRDSNConfigurationTest, ANewDSNHoldsTheDriverDefaults)
{
    PRDSNConfiguration configuration(corvo_wstring(u"Nimbusway Trino"), &m_log, DS_CONFIG_ADD_DSN, true);
    configuration.Load(Settings({}), false);
    const std::pair<const char16_t*, const char*> defaults[] = {{u"AuthenticationType", "No Authentication"},
                                                                {u"Port", "8080"},
                                                                {u"MaxSchemaNameLen", "256"},
                                                                {u"MaxCatalogNameLen", "0"},
                                                                {u"MaxTableNameLen", "0"},
                                                                {u"MaxColumnNameLen", "0"},
                                                                {u"MaxComplexTypeColumnLength", "2048"},
                                                                {u"MaxDefaultVarCharLength", "2048"},
                                                                {u"MaxPreparedQuerySize", "7000"},
                                                                {u"AutoIPD", "1"},
                                                                {u"UseUnicodeSqlCharacterTypes", "1"},
                                                                {u"AllowMetadataFromMultipleCatalogs", "1"},
                                                                {u"RemoveTypeNameParameters", "0"},
                                                                {u"MuteServerWarnings", "0"},
                                                                {u"UseProxy", "0"},
                                                                {u"SSL", "0"},
                                                                {u"TwoWaySSL", "0"},
                                                                {u"CheckCertRevocation", "1"},
                                                                {u"UseSystemTrustStore", "0"},
                                                                {u"Min_TLS", "1.2"}};
    for (const auto& [key, value] : defaults)
    {
        EXPECT_EQ(value, Get(configuration, key)) << corvo_wstring(key).GetAsUTF8();
    }
    EXPECT_NE(std::string::npos, Get(configuration, u"TrustedCerts").find("cacerts.pem"));
    for (const char16_t* absent : {u"AcceptUndeterminedRevocation", u"ClientCert", u"ClientPrivateKeyPWD", u"Host"})
    {
        EXPECT_EQ("<absent>", Get(configuration, absent));
    }
}

TEST_F(PRDSNConfigurationTest, PortIsASixteenBitNumber)
{
    const struct
    {
        const char16_t* m_port;
        bool m_accepted;
    } cases[] = {{u"65535", true}, {u"+8080", true}, {u"0", true},    {u"65536", false},
                 {u"-1", false},   {u"", false},     {u"80a", false}, {u" 80", false}};
    for (const auto& test : cases)
    {
        PRDSNConfiguration configuration(corvo_wstring(u""), &m_log, DS_CONFIG_ADD_DSN, true);
        configuration.SetPort(corvo_wstring(u"1"));
        const std::string key = CorvoTest::ThrownKey([&] { configuration.SetPort(corvo_wstring(test.m_port)); });
        const std::string port = corvo_wstring(test.m_port).GetAsUTF8();
        EXPECT_EQ(test.m_accepted ? "" : "PRInvalidPort", key) << port;
        EXPECT_EQ(test.m_accepted ? port : "1", configuration.GetPort().GetAsUTF8()) << port;
    }
}

TEST_F(PRDSNConfigurationTest, AuthenticationDecidesTheStoredSecretsAndTheTLSSwitch)
{
    const struct
    {
        const char* m_type;
        bool m_storesPassword;
        const char* m_ssl;
    } cases[] = {{"ldap authentication", true, "1"},
                 {"Kerberos Authentication", false, "1"},
                 {"JWT Authentication", false, "0"},
                 {"No Authentication", false, "0"}};
    for (const auto& test : cases)
    {
        PRDSNConfiguration configuration(corvo_wstring(u"Nimbusway Trino"), &m_log, DS_CONFIG_ADD_DSN, true);
        configuration.Load(Settings({{u"AuthenticationType", test.m_type}, {u"SSL", "0"}, {u"PWD", "s3cret"}}), false);
        EXPECT_EQ(test.m_ssl, Get(configuration, u"SSL")) << test.m_type;
        Corvo::DSI::DSIConnSettingRequestMap saved(0);
        configuration.FillConnectionSettings(saved);
        EXPECT_EQ(saved.end(), saved.find(corvo_wstring(u"PWD"))) << test.m_type;
        EXPECT_EQ(test.m_storesPassword, saved.end() != saved.find(corvo_wstring(u"EncryptedPWD"))) << test.m_type;
        // The configuration itself keeps the password the user typed.
        EXPECT_EQ("s3cret", configuration.GetUidPwdConfiguration().GetPwd().GetAsUTF8()) << test.m_type;
    }
}

TEST_F(PRDSNConfigurationTest, APromptKeepsTheStoredCredentialsOfTheConnection)
{
    std::string stored;
    DSEncryptionUtils::Encrypt("role:admin", stored, GetUidPwdSettingKeys().m_cipherSettings, false);
    PRDSNConfiguration configuration(corvo_wstring(u""), &m_log, DS_CONFIG_CONNECTION_DIALOG, true);
    Corvo::DSI::DSIConnSettingRequestMap settings = Settings({{u"Host", "h"}, {u"EncryptedExtraCredentials", stored}});
    configuration.Load(settings, true);
    EXPECT_EQ("role:admin", Get(configuration, u"ExtraCredentials"));
    configuration.FillConnectionSettings(settings);
    std::string handedBack;
    DSEncryptionUtils::Decrypt(settings[corvo_wstring(u"EncryptedExtraCredentials")].GetWStringValue().GetAsUTF8(),
                               handedBack, GetUidPwdSettingKeys().m_cipherSettings);
    EXPECT_EQ("role:admin", handedBack) << "the prompt lost the stored credentials";
}

TEST_F(PRDSNConfigurationTest, ASecretUnderAnAliasIsStoredLikeItsKey)
{
    PRDSNConfiguration configuration(corvo_wstring(u"Nimbusway Trino"), &m_log, DS_CONFIG_ADD_DSN, true);
    configuration.Load(
        Settings({{u"UseProxy", "1"}, {u"ProxyUsername", "u"}, {u"ProxyPassword", "pr0xy"}, {u"Host", "h"}}), false);
    Corvo::DSI::DSIConnSettingRequestMap saved(0);
    configuration.FillConnectionSettings(saved);
    for (const char16_t* absent : {u"ProxyPassword", u"ProxyPWD", u"ProxyUsername"})
    {
        EXPECT_EQ(saved.end(), saved.find(corvo_wstring(absent))) << corvo_wstring(absent).GetAsUTF8();
    }
    EXPECT_EQ("u", saved[corvo_wstring(u"ProxyUID")].GetWStringValue().GetAsUTF8());
    std::string password;
    DSEncryptionUtils::Decrypt(saved[corvo_wstring(u"ProxyEncryptedPWD")].GetWStringValue().GetAsUTF8(), password,
                               GetProxySettingKeys().m_cipherSettings);
    EXPECT_EQ("pr0xy", password);
}

TEST_F(PRDSNConfigurationTest, OnlyStoredFormsAndTheDriversOwnKeysAreWrittenUnderASecretName)
{
    const struct
    {
        const char16_t* m_key;
        const char16_t* m_value;
        const char* m_thrown;
    } cases[] = {{u"Password", u"x", "DSSecretSettingInClear"},
                 {u"token", u"x", "DSSecretSettingInClear"},
                 {u"EncryptedSecret", u"_00", "DSSecretSettingInClear"},
                 {u"Password", u"", ""},
                 {u"EncryptedPWD", u"_00", ""},
                 {u"ProxyEncryptedPWD", u"_00", ""},
                 {u"EncryptedClientPrivateKeyPWD", u"_00", ""},
                 {u"EncryptedKerberosPassword", u"_00", ""},
                 {u"cacheAccessToken", u"1", ""},
                 {u"AccessTokenCacheLocation", u"/t", ""},
                 {u"Host", u"h", ""},
                 // A secret inside the value of a key that holds none by name.
                 {u"ProxyHost", u"http://bob:S3cretInHost@127.0.0.1", "DSAddressUserInfoInSettingValue"},
                 {u"ProxyHost", u"bob:S3cret@p", "DSAddressUserInfoInSettingValue"},
                 {u"ProxyHost", u"https://p", ""},
                 {u"UID", u"u;PWD=S3cretM", "DSSecretPairInSettingValue"},
                 {u"Description", u"x; AccessToken=t", "DSSecretPairInSettingValue"},
                 {u"SessionProperties", u"a=b;c=d", ""}};
    PRDSNConfiguration configuration(corvo_wstring(u"Nimbusway Trino"), &m_log, DS_CONFIG_ADD_DSN, true);
    for (const auto& test : cases)
    {
        const corvo_wstring key(test.m_key);
        const std::string thrown = CorvoTest::ThrownKey(
            [&] { configuration.CheckNotInClear(key, corvo_wstring(test.m_value)); });
        EXPECT_EQ(test.m_thrown, thrown) << key.GetAsUTF8();
    }
}

TEST_F(PRDSNConfigurationTest, DriverWideProxyIsInheritedUntilChanged)
{
    Corvo::Support::ConfigurationMap wide(0);
    wide[corvo_wstring(u"UseProxy")] = Variant(corvo_wstring(u"1"));
    wide[corvo_wstring(u"ProxyHost")] = Variant(corvo_wstring(u"proxy.example"));
    wide[corvo_wstring(u"ProxyPort")] = Variant(corvo_wstring(u"3128"));
    DSDriverWideSettings::SetForTesting(wide);
    PRDSNConfiguration configuration(corvo_wstring(u"Nimbusway Trino"), &m_log, DS_CONFIG_CONFIGURE_DSN, true);
    // A DSN entry without UseProxy (the default of a new one comes from the driver-wide settings).
    configuration.Load(corvo_wstring());
    configuration.RemoveSetting(corvo_wstring(u"UseProxy"));
    configuration.GetProxyConfiguration().InitializeFromDsnEntry();
    EXPECT_TRUE(configuration.GetProxyConfiguration().IsInheritedFromDriver());
    EXPECT_EQ("proxy.example", Get(configuration, u"ProxyHost"));
    configuration.RemoveInheritedProxySettings();
    EXPECT_EQ("<absent>", Get(configuration, u"UseProxy"));
    EXPECT_EQ("<absent>", Get(configuration, u"ProxyHost"));
    DSDriverWideSettings::SetForTesting(Corvo::Support::ConfigurationMap(0));
}
} // namespace
