/*
 * Drives the DSConnectionUtils readers over setting maps built by Settings. Each test calls one
 * reader, for booleans, ports, numbers, TLS, proxy, user and secret, user agent, delegation user,
 * sizes, prefixed keys or locale, and checks either the value written out, the error key ThrownKey
 * reports, or the entries declared in a browse-connect response. Encrypted secrets are produced
 * with DSEncryptionUtils under SecretKeyFolders and must read back, while error texts and logs
 * must never contain the plain secret. DSLogger, the driver-wide settings and DriverLocale are set
 * up and reset inside their own tests.
 */
#include "Common/ErrorKey.h"
#include "Core/DSConnectionUtils.h"
#include "Core/DSLogger.h"
#include "Core/DSProxy.h"
#include "CorvoSettingReader.h"
#include "ErrorException.h"
#include "Common/SecretKeyFolders.h"
#include "Product/DSProductHelper.h"
#include "Security/DSEncryptionUtils.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

using namespace Corvo::DriverSupport;
using Corvo::DSI::DSIConnSettingRequestMap;
using Corvo::Support::corvo_wstring;
using CorvoTest::ThrownKey;

namespace {
// A key given twice keeps its last value. Keys are stored as given, and the tests rely on the
// readers matching them without regard to case, such as "FLAG" for "flag".
DSIConnSettingRequestMap Settings(std::initializer_list<std::pair<corvo_wstring, corvo_wstring>> in_entries)
{
    DSIConnSettingRequestMap settings;
    for (const auto& [key, value] : in_entries)
    {
        settings[key] = Corvo::Support::Variant(value);
    }
    return settings;
}

// "UID" and "PWD" (or "EncryptedPWD"), both required.
DSEncryptedSettingKeys UidPwdKeys()
{
    DSEncryptedSettingKeys keys;
    keys.m_userKey = corvo_wstring(u"UID");
    keys.m_secretKey = corvo_wstring(u"PWD");
    keys.m_encryptedSecretKey = corvo_wstring(u"EncryptedPWD");
    keys.m_isUserRequired = true;
    keys.m_isSecretRequired = true;
    return keys;
}

TEST(DSConnectionUtilsTest, BooleansAndTexts)
{
    const DSConnectionSettingProperties options;
    // Only "true" in any case and "1" read as true; "yes", "on", a leading space and the empty
    // text read as false. Each of them still counts as found, so the call returns true.
    const std::pair<const char16_t*, bool> cases[] = {{u"TrUe", true}, {u"1", true},   {u"yes", false},
                                                      {u"on", false},  {u" 1", false}, {u"", false}};
    for (const auto& [text, expected] : cases)
    {
        // value starts as the opposite of the expected result, so an output left untouched would
        // fail.
        bool value = !expected;
        EXPECT_TRUE(DSConnectionUtils::ReadBooleanSetting(corvo_wstring(u"flag"),
                                                          Settings({{corvo_wstring(u"FLAG"), corvo_wstring(text)}}),
                                                          value, false, nullptr, options));
        EXPECT_EQ(expected, value) << corvo_wstring(text).GetAsUTF8();
    }
    bool untouched = true;
    // A missing optional setting returns false and leaves the output as it was.
    EXPECT_FALSE(DSConnectionUtils::ReadBooleanSetting(corvo_wstring(u"flag"), Settings({}), untouched, false, nullptr,
                                                       options));
    EXPECT_TRUE(untouched);
    std::string text = "default";
    // With the required flag set, a missing key throws DSIReqSettingNotFound before the output is
    // changed.
    EXPECT_EQ("DSIReqSettingNotFound", ThrownKey([&] {
                  DSConnectionUtils::ReadUTF8StringSetting(corvo_wstring(u"Host"), Settings({}), text, true, nullptr,
                                                           options);
              }));
    EXPECT_EQ("default", text);
}

TEST(DSConnectionUtilsTest, PortsAndNumbers)
{
    const DSConnectionSettingProperties options;
    // Valid ports run from 0 to 65535. Anything above, negative, with trailing letters or empty is
    // marked -1, meaning DSInvalidPortError is thrown and port keeps 7.
    const std::pair<const char16_t*, int> cases[] = {{u"65535", 65535}, {u"0", 0},      {u"8080", 8080},
                                                     {u"65536", -1},    {u"70000", -1}, {u"-1", -1},
                                                     {u"80a", -1},      {u"abc", -1},   {u"", -1}};
    for (const auto& [text, expected] : cases)
    {
        std::uint16_t port = 7;
        const auto call = [&] {
            DSConnectionUtils::ReadPort(Settings({{corvo_wstring(u"Port"), corvo_wstring(text)}}), port, true, nullptr,
                                        options);
        };
        EXPECT_EQ((expected < 0) ? "DSInvalidPortError" : "", ThrownKey(call)) << corvo_wstring(text).GetAsUTF8();
        EXPECT_EQ((expected < 0) ? 7 : expected, port);
        // With ThrowIfInvalidPort set to "0", the same invalid texts are reported by a false
        // return instead of a throw.
        std::uint16_t kept = 7;
        EXPECT_EQ(expected >= 0,
                  DSConnectionUtils::ReadPort(Settings({{corvo_wstring(u"Port"), corvo_wstring(text)},
                                                        {corvo_wstring(u"ThrowIfInvalidPort"), corvo_wstring(u"0")}}),
                                              kept, true, nullptr, options));
    }
    std::uint32_t number = 5;
    // A number that does not convert returns false and keeps 5, unless m_rethrowConversionErrors
    // asks for the conversion error to be thrown.
    EXPECT_FALSE(DSConnectionUtils::ReadNumberSetting(corvo_wstring(u"n"), Settings({{u"n", u"abc"}}), number, false,
                                                      nullptr, options));
    EXPECT_EQ(5u, number);
    DSConnectionSettingProperties rethrow;
    rethrow.m_rethrowConversionErrors = true;
    EXPECT_NE("", ThrownKey([&] {
                  DSConnectionUtils::ReadNumberSetting(corvo_wstring(u"n"), Settings({{u"n", u"abc"}}), number, false,
                                                       nullptr, rethrow);
              }));
}

TEST(DSConnectionUtilsTest, SslKeysReadWithTheirDefaults)
{
    DSSSLSettingKeys keys;
    keys.m_clientPrivateKeyKey = corvo_wstring(u"ClientPrivateKey");
    keys.m_clientPrivateKeyPasswordKey = corvo_wstring(u"ClientPrivateKeyPWD");
    keys.m_isTwoWaySSLSupported = true;
    using Entries = std::initializer_list<std::pair<corvo_wstring, corvo_wstring>>;
    struct Case
    {
        const char* name;
        Entries entries;
        std::function<void(const DSSSLSettings&)> check;
        const char* error = "";
    };
    const Case cases[] = {
        {"off: nothing else is read",
         {{u"SSL", u"yes"}, {u"TrustedCerts", u"t.pem"}, {u"Min_TLS", u"1.3"}},
         [](const DSSSLSettings& s) {
             EXPECT_FALSE(s.m_isSSLEnabled);
             EXPECT_EQ("", s.m_trustedCerts);
             EXPECT_EQ(DS_TLS_1_2, s.m_minTls);
         }},
        {"on: defaults",
         {{u"ssl", u"TRUE"}},
         [](const DSSSLSettings& s) {
             EXPECT_TRUE(s.m_isSSLEnabled);
             EXPECT_TRUE(s.m_trustedCerts.ends_with("cacerts.pem")) << s.m_trustedCerts;
             EXPECT_EQ(DS_TLS_1_2, s.m_minTls);
             EXPECT_FALSE(s.m_isTwoWaySSL);
             EXPECT_TRUE(s.m_enableErrorMessageStandardization);
             // The product's defaults: revocation checked, no system store.
             EXPECT_TRUE(s.m_checkCertRevocation);
             EXPECT_FALSE(s.m_useSystemTrustStore);
         }},
        {"on: values, revocation and system store rules",
         {{u"SSL", u"1"},
          {u"Min_TLS", u"1.3"},
          {u"TrustedCerts", u"t.pem"},
          {u"CheckCertRevocation", u"0"},
          {u"AcceptUndeterminedRevocation", u"1"},
          {u"IsSystemTrustStoreAlwaysAllowSelfSigned", u"1"},
          {u"AllowHostNameCNMismatch", u"true"}},
         [](const DSSSLSettings& s) {
             EXPECT_EQ(DS_TLS_1_3, s.m_minTls);
             EXPECT_EQ("t.pem", s.m_trustedCerts);
             EXPECT_FALSE(s.m_acceptUndeterminedRevocation); // only with CheckCertRevocation
             EXPECT_FALSE(s.m_allowSelfSignedServerCert);    // only with the system store
             EXPECT_TRUE(s.m_allowHostNameCNMismatch);
         }},
        {"on: system store",
         {{u"SSL", u"1"},
          {u"UseSystemTrustStore", u"1"},
          {u"IsSystemTrustStoreAlwaysAllowSelfSigned", u"1"},
          {u"TrustedCerts", u"t.pem"},
          {u"CheckCertRevocation", u"1"},
          {u"AcceptUndeterminedRevocation", u"1"},
          {u"Min_TLS", u"1.5"}},
         [](const DSSSLSettings& s) {
             EXPECT_EQ("", s.m_trustedCerts);
             EXPECT_TRUE(s.m_allowSelfSignedServerCert);
             EXPECT_TRUE(s.m_acceptUndeterminedRevocation);
             EXPECT_EQ(DS_TLS_1_2, s.m_minTls); // an unknown text keeps the value
         }},
        {"two-way",
         {{u"SSL", u"1"},
          {u"TwoWaySSL", u"1"},
          {u"ClientCert", u"c.pem"},
          {u"ClientPrivateKey", u"k.pem"},
          {u"Min_TLS", u"unrestricted"}},
         [](const DSSSLSettings& s) {
             EXPECT_EQ("c.pem", s.m_clientCert);
             EXPECT_EQ("k.pem", s.m_clientPrivateKey);
             EXPECT_EQ("", s.m_clientPrivateKeyPassword);
             EXPECT_EQ(DS_TLS_UNRESTRICTED, s.m_minTls);
         }},
        {"two-way without a client key",
         {{u"SSL", u"1"}, {u"TwoWaySSL", u"1"}, {u"ClientCert", u"c.pem"}},
         nullptr,
         "DSIReqSettingNotFound"},
        {"two-way without a certificate",
         {{u"SSL", u"1"}, {u"TwoWaySSL", u"1"}, {u"ClientPrivateKey", u"k.pem"}},
         nullptr,
         "DSIReqSettingNotFound"},
    };
    for (const Case& c : cases)
    {
        DSSSLSettings ssl;
        EXPECT_EQ(c.error, ThrownKey([&] {
                      DSConnectionUtils::ReadSslConnectionSettings(Settings(c.entries), ssl, nullptr, keys, false,
                                                                   DSConnectionSettingProperties());
                  }))
            << c.name;
        // Rows with no check only expect their error key, and their settings are not inspected.
        if (c.check)
        {
            c.check(ssl);
        }
    }
    DSSSLSettings ssl;
    // Here the keys name no private-key setting and the fifth argument is true; two-way TLS then
    // fails with DSClientPrivateKeyPropsNeededError even though "SSL" is not given.
    EXPECT_EQ("DSClientPrivateKeyPropsNeededError", ThrownKey([&] {
                  DSConnectionUtils::ReadSslConnectionSettings(
                      Settings({{u"TwoWaySSL", u"1"}, {u"ClientCert", u"c.pem"}}), ssl, nullptr,
                      DSSSLSettingKeys{.m_isTwoWaySSLSupported = true}, true, DSConnectionSettingProperties());
              }));
}

TEST(DSConnectionUtilsTest, ProxyKeys)
{
    // Without ProxyHost no proxy is created, even when a port is given.
    EXPECT_EQ(nullptr, Proxy::ReadProxyConnectionSettings(Settings({{u"ProxyPort", u"1"}}), nullptr));
    const auto proxy = Proxy::ReadProxyConnectionSettings(Settings({{u"ProxyHost", u"p.example"},
                                                                    {u"ProxyPort", u"3128"},
                                                                    {u"ProxyUsername", u"bob"},
                                                                    {u"ProxyPassword", u"s3cret"},
                                                                    {u"ProxyIgnoreList", u"localhost,.corp"}}),
                                                          nullptr);
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ("p.example", proxy->GetHost());
    EXPECT_EQ(3128, proxy->GetPort());
    EXPECT_TRUE(proxy->HasCredentials());
    EXPECT_EQ("s3cret", proxy->GetPassword());
    EXPECT_EQ("localhost,.corp", proxy->GetNonProxyHosts());
    // For this reader ThrowIfInvalidPort "0" has no effect: a bad proxy port still throws.
    EXPECT_EQ("DSInvalidPortError", ThrownKey([] {
                  Proxy::ReadProxyConnectionSettings(
                      Settings({{u"ProxyHost", u"p"}, {u"ProxyPort", u"x"}, {u"ThrowIfInvalidPort", u"0"}}), nullptr);
              }));
    // An invalid port names the key and never echoes a secret.
    try
    {
        Proxy::ReadProxyConnectionSettings(
            Settings({{u"ProxyHost", u"p"}, {u"ProxyPort", u"99999"}, {u"ProxyPwd", u"s3cret"}}), nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        EXPECT_EQ("DSInvalidPortError", e.GetMessageKey().GetAsUTF8());
        // The first message parameter is the key name, not the rejected value 99999.
        EXPECT_EQ("ProxyPort", e.GetMessageParameters()[0].GetAsUTF8());
        EXPECT_EQ(std::string::npos, e.ToUnformattedString().GetAsUTF8().find("s3cret"));
    }
}

TEST(DSConnectionUtilsTest, UserAndSecretPairs)
{
    CorvoTest::SecretKeyFolders keyFolders;
    std::string stored;
    // Encrypted with the standard settings inside SecretKeyFolders, so the reader below can
    // decrypt it within this test.
    DSEncryptionUtils::Encrypt("st0red", stored, DSEncryptionSettings::GetStandardSettings(), false);
    const corvo_wstring storedText = corvo_wstring::CreateFromUTF8(stored);
    DSEncryptedSettingKeys fallback;
    fallback.m_userKey = corvo_wstring(u"User");
    fallback.m_secretKey = corvo_wstring(u"Password");
    DSEncryptedSettingKeys keys = UidPwdKeys();
    // Keys missing under UID or PWD are looked up under the fallback names User and Password, as
    // the last row shows with User.
    keys.m_fallback = &fallback;
    struct Case
    {
        std::initializer_list<std::pair<corvo_wstring, corvo_wstring>> entries;
        const char* error;
        const char* errorKey;
        const char* user;
        const char* secret;
    };
    const Case cases[] = {
        // The plain key wins and nothing is decrypted (the stored text would not decrypt).
        {{{u"UID", u"bob"}, {u"PWD", u"s3cret"}, {u"EncryptedPWD", u"_00AB"}}, "", "", "bob", "s3cret"},
        {{{u"UID", u"bob"}, {u"EncryptedPWD", storedText}}, "", "", "bob", "st0red"},
        {{{u"UID", u"bob"}, {u"EncryptedPWD", u"_00AB"}}, "DSDecryptError", nullptr, "bob", ""},
        {{{u"UID", u"bob"}}, "DSIReqSettingNotFound", "PWD", "bob", ""},
        {{{u"PWD", u"s3cret"}}, "DSIReqSettingNotFound", "UID", "", ""},
        {{{u"User", u"amy"}, {u"PWD", u"s3cret"}}, "", "", "amy", "s3cret"},
    };
    // An empty error means success is expected. Otherwise the error key, and its first parameter
    // where one is given, must match. The user is read before the secret, so a secret error leaves
    // the user filled, while a missing UID leaves both empty.
    for (const Case& c : cases)
    {
        DSUidPwdSettings read;
        try
        {
            DSConnectionUtils::ReadUidPwdConnectionSettings(Settings(c.entries), read, nullptr, keys,
                                                            DSConnectionSettingProperties());
            EXPECT_STREQ("", c.error);
        }
        catch (const Corvo::Support::ErrorException& e)
        {
            EXPECT_EQ(c.error, e.GetMessageKey().GetAsUTF8());
            if (nullptr != c.errorKey)
            {
                EXPECT_EQ(c.errorKey, e.GetMessageParameters().at(0).GetAsUTF8());
            }
            EXPECT_EQ(std::string::npos, e.ToUnformattedString().GetAsUTF8().find("s3cret"));
        }
        EXPECT_EQ(c.user, read.m_user);
        EXPECT_EQ(c.secret, read.m_secret);
    }
    // The form with the caller's pass phrase and salt reads values of the pass-phrase cipher.
    static const unsigned char PHRASE[] = "0123456789abcdef0123456789abcdef";
    static const unsigned char SALT[] = "saltsalt";
    // PHRASE holds 32 characters and SALT 8. The same PHRASE and SALT must reach the reader for
    // the value to come back.
    const DSEncryptionSettings cipher(PHRASE, SALT, DS_METHOD_PASS_PHRASE, "", "_", false, "_", 32, true);
    DSEncryptionUtils::Encrypt("ph-s3cret", stored, cipher, false);
    DSUidPwdSettings read;
    // This overload takes the phrase and salt directly instead of a key set and properties.
    DSConnectionUtils::ReadUidPwdConnectionSettings(
        Settings({{u"UID", u"cy"}, {u"EncryptedPWD", corvo_wstring::CreateFromUTF8(stored)}}), nullptr, read, nullptr,
        PHRASE, SALT);
    EXPECT_EQ("ph-s3cret", read.m_secret);
}

TEST(DSConnectionUtilsTest, PairsInTheBrowseConnectResponse)
{
    DSEncryptedSettingKeys keys = UidPwdKeys();
    struct Case
    {
        std::initializer_list<std::pair<corvo_wstring, corvo_wstring>> entries;
        // What the response asks for: "*" required, "" optional, absent not asked.
        std::map<std::string, std::string> asked;
    };
    // With no settings, both keys are required. A stored secret alone makes PWD optional while UID
    // stays required. With both present, nothing is asked.
    const Case cases[] = {
        {{}, {{"UID", "*"}, {"PWD", "*"}}},
        {{{u"EncryptedPWD", u"_00"}}, {{"UID", "*"}, {"PWD", ""}}},
        {{{u"UID", u"bob"}, {u"PWD", u"x"}}, {}},
    };
    for (const Case& c : cases)
    {
        Corvo::DSI::DSIConnSettingResponseMap response;
        DSConnectionUtils::UpdateUidPwdConnectionSettings(Settings(c.entries), response, keys, nullptr,
                                                          DSConnectionSettingProperties());
        Corvo::DSI::DSIConnSettingResponseMap plainForm;
        // The shorter overload must declare as many entries as the keyed one.
        DSConnectionUtils::UpdateUidPwdConnectionSettings(Settings(c.entries), plainForm, nullptr);
        EXPECT_EQ(response.size(), plainForm.size());
        std::map<std::string, std::string> asked;
        for (const auto& [key, setting] : response)
        {
            asked[key.GetAsUTF8()] = setting->IsRequired() ? "*" : "";
        }
        EXPECT_EQ(c.asked, asked);
    }
}

TEST(DSConnectionUtilsTest, ProxyFromAKeySet)
{
    CorvoTest::SecretKeyFolders keyFolders;
    std::string stored;
    DSEncryptionUtils::Encrypt("pr0xy", stored, DSEncryptionSettings::GetStandardSettings(), true);
    DSHttpProxySettingKeys keys;
    keys.m_userKey = corvo_wstring(u"ProxyUID");
    keys.m_secretKey = corvo_wstring(u"ProxyPWD");
    keys.m_encryptedSecretKey = corvo_wstring(u"ProxyEncryptedPWD");
    keys.m_useProxyKey = corvo_wstring(u"UseProxy");
    keys.m_hostKey = corvo_wstring(u"ProxyHost");
    keys.m_portKey = corvo_wstring(u"ProxyPort");
    keys.m_ignoreListKey = corvo_wstring(u"ProxyIgnoreList");
    const DSConnectionSettingProperties options;
    // Without UseProxy no proxy is returned, and the bad port does not throw.
    EXPECT_EQ(nullptr, DSConnectionUtils::ReadHttpProxyConnectionSettings(
                           Settings({{u"ProxyHost", u"p"}, {u"ProxyPort", u"bad"}}), nullptr, keys, options));
    const auto proxy = DSConnectionUtils::ReadHttpProxyConnectionSettings(
        Settings({{u"UseProxy", u"1"},
                  {u"ProxyHost", u"proxy.example"},
                  {u"ProxyPort", u"3128"},
                  {u"ProxyUID", u"pat"},
                  {u"ProxyEncryptedPWD", corvo_wstring::CreateFromUTF8(stored)},
                  {u"ProxyIgnoreList", u"localhost"}}),
        nullptr, keys, options);
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ("proxy.example", proxy->GetHost());
    EXPECT_EQ(3128, proxy->GetPort());
    EXPECT_EQ("pat", proxy->GetUsername());
    EXPECT_EQ("pr0xy", proxy->GetPassword());
    EXPECT_EQ("localhost", proxy->GetNonProxyHosts());
    // "true" also switches the proxy on, and host and port then become required.
    EXPECT_EQ("DSIReqSettingNotFound", ThrownKey([&] {
                  DSConnectionUtils::ReadHttpProxyConnectionSettings(Settings({{u"UseProxy", u"true"}}), nullptr, keys,
                                                                     options);
              }));

    Corvo::DSI::DSIConnSettingResponseMap response;
    // With the proxy off, the response asks only for UseProxy.
    DSConnectionUtils::UpdateHttpProxyConnectionSettings(Settings({}), response, nullptr, keys, options);
    ASSERT_EQ(1u, response.size());
    EXPECT_EQ(1u, response.count(corvo_wstring(u"UseProxy")));
    response.clear();
    // Once the proxy is on, host and port are required, while the user and secret stay optional.
    DSConnectionUtils::UpdateHttpProxyConnectionSettings(Settings({{u"UseProxy", u"1"}}), response, nullptr, keys,
                                                         options);
    EXPECT_TRUE(response.at(corvo_wstring(u"ProxyHost"))->IsRequired());
    EXPECT_TRUE(response.at(corvo_wstring(u"ProxyPort"))->IsRequired());
    EXPECT_FALSE(response.at(corvo_wstring(u"ProxyUID"))->IsRequired());
    EXPECT_FALSE(response.at(corvo_wstring(u"ProxyPWD"))->IsRequired());
}

TEST(DSConnectionUtilsTest, DelegationUserIdCase)
{
    const DSConnectionSettingProperties options;
    struct Case
    {
        std::initializer_list<std::pair<corvo_wstring, corvo_wstring>> entries;
        const char* expected;
    };
    // DelegationUserIDCase is trimmed and matched in any case. "Title", or no case at all, keeps
    // the name as typed. Without DelegationUID the result is a null string rather than an empty
    // one. Under US English rules "i" uppercases to a plain "I", giving "MIXED.I".
    const Case cases[] = {
        {{}, nullptr},
        {{{u"DelegationUID", u"Mixed.i"}}, "Mixed.i"},
        {{{u"DelegationUID", u"Mixed.i"}, {u"DelegationUserIDCase", u" uPPer "}}, "MIXED.I"},
        {{{u"DelegationUID", u"Mixed.I"}, {u"DelegationUserIDCase", u"LOWER"}}, "mixed.i"},
        {{{u"DelegationUID", u"Mixed.i"}, {u"DelegationUserIDCase", u"Title"}}, "Mixed.i"},
    };
    // US English rules unless "DelegationUserIDLocale" says otherwise.
    for (const Case& c : cases)
    {
        const corvo_wstring user = DSConnectionUtils::GetDelegationUID(nullptr, Settings(c.entries), options, 0);
        if (nullptr == c.expected)
        {
            EXPECT_TRUE(user.IsNull());
        }
        else
        {
            EXPECT_EQ(c.expected, user.GetAsUTF8());
        }
    }
}

TEST(DSConnectionUtilsTest, UserAgentEntries)
{
    // An entry is a product name, an optional "/version", then parenthesised comments. The error
    // key names the part that fails: a trailing or leading "/" leaves the version or the name
    // empty, a "(" is left open, ';' appears in the name, a non-ASCII letter appears in the
    // version, a "(" is nested, or text sits between comments. A non-ASCII letter inside a comment
    // is accepted.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"Tool", ""},
        {u"  Tool/1.0 ", ""},
        {u"Tool/1.0 (Windows; x64) (ü)", ""},
        {u"Tool/", "UserAgentEmptyProductVer"},
        {u"/1.0", "UserAgentEmptyProductName"},
        {u"Tool/1.0 (x64", "UserAgentCommentNotEnclosedInParen"},
        {u"To;ol", "InvalidCharacterInUserAgentProductName"},
        {u"T;", "InvalidCharacterInUserAgentProductName"},
        {u"Tool/1\u00e9", "InvalidCharacterInUserAgentProductVer"},
        {u"Tool (a(b))", "InvalidCharacterInUserAgentComment"},
        {u"Tool (a) x (b)", "InvalidCharacterInUserAgentComment"},
    };
    for (const auto& [text, error] : cases)
    {
        std::string agent = "kept";
        EXPECT_EQ(error, ThrownKey([&] {
                      DSConnectionUtils::ReadUserAgentSettings(
                          Settings({{corvo_wstring(u"UserAgentEntry"), corvo_wstring(text)}}), agent, false, nullptr,
                          DSConnectionSettingProperties());
                  }))
            << corvo_wstring(text).GetAsUTF8();
        // On success the stored agent is the trimmed text, so "  Tool/1.0 " becomes "Tool/1.0"; on
        // any error agent keeps "kept".
        EXPECT_EQ(std::string(error).empty() ? corvo_wstring(text).Trim().GetAsUTF8() : "kept", agent);
    }
}

TEST(DSConnectionUtilsTest, SettingsLogMasksSecrets)
{
    CorvoTest::KeepingLogger log(Corvo::Support::LOG_DEBUG);
    // Secret keys are recognized in any case ("pWd"), and their values are logged as "*****". The
    // checks below search for ": " followed by each secret, the form a value takes right after its
    // key.
    DSConnectionUtils::LogConnectionSettings(&log,
                                             Settings({{u"pWd", u"s1"},
                                                       {u"password", u"s2"},
                                                       {u"AccessToken", u"s3"},
                                                       {u"ExtraCredentials", u"a:s4"},
                                                       {u"KerberosPassword", u"s5"},
                                                       {u"Host", u"h"}}),
                                             nullptr, 0, true);
    const std::string all = log.All();
    EXPECT_NE(std::string::npos, all.find("pWd: *****"));
    EXPECT_NE(std::string::npos, all.find("Host: h"));
    EXPECT_NE(std::string::npos, all.find("OpenSSL Version: "));
    for (const char* secret : {"s1", "s2", "s3", "s4", "s5"})
    {
        EXPECT_EQ(std::string::npos, all.find(std::string(": ") + secret)) << secret;
    }
}

TEST(DSStringUtilsTest, SizeStrings)
{
    // K, M, G, KB, MB and B, in any case and with spaces around, are powers of 1024: "1.5M" is 1.5
    // × 1048576 = 1572864. Text that does not parse, or is negative, returns the default 99, while
    // "0" is a real 0. "20000000000G" exceeds 64 bits and gives the largest uint64_t value.
    const std::pair<const char*, std::uint64_t> cases[] = {{"20971520", 20971520},
                                                           {"20M", 20971520},
                                                           {"20mb", 20971520},
                                                           {"20MB ", 20971520},
                                                           {"20 MB", 20971520},
                                                           {"1K", 1024},
                                                           {"1KB", 1024},
                                                           {"1B", 1},
                                                           {"1G", 1073741824},
                                                           {"1.5M", 1572864},
                                                           {"", 99},
                                                           {"   ", 99},
                                                           {"-5M", 99},
                                                           {"abc", 99},
                                                           {"MB", 99},
                                                           {"M20", 99},
                                                           {"0", 0},
                                                           {"20000000000G", 18446744073709551615ULL}};
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(expected, DSStringUtils::ConvertSizeStringToBytes(text, 99)) << text;
    }
}

TEST(DSLoggerTest, ConnectionKeysChooseTheFile)
{
    // The process id keeps concurrent test runs from sharing one folder.
    const std::string folder = ::testing::TempDir() + "dslogger_" + std::to_string(getpid());
    DSLogger logger(corvo_wstring(u"conn_0.log"));
    // LogPath alone does not move the log: without LogLevel the file name stays outside folder.
    logger.SetUpConnectionLog(Settings({{u"LogPath", corvo_wstring::CreateFromUTF8(folder)}, {u"LogFileSize", u"1M"}}));
    EXPECT_EQ(std::string::npos, logger.GetFileName().GetAsUTF8().find(folder)) << "LogPath without LogLevel";
    // The folder is created only before the call that is expected to use it.
    std::filesystem::create_directories(folder);
    logger.SetUpConnectionLog(
        Settings({{u"LogLevel", u"Debug"}, {u"LogPath", corvo_wstring::CreateFromUTF8(folder + "/")}}));
    // The trailing "/" on LogPath is not doubled when the file name is appended.
    EXPECT_EQ(folder + "/conn_0.log", logger.GetFileName().GetAsUTF8());
    EXPECT_EQ(Corvo::Support::LOG_DEBUG, logger.GetLogLevel());
    logger.LogDebug("Corvo::Test", "C", "F", "%s", "hello");
    std::ifstream file(folder + "/conn_0.log");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("hello"));
    std::filesystem::remove_all(folder);
}
} // namespace

namespace {
// "key:R" or "key:O" for each entry of a browse-connect response, in key order.
std::string Declared(const Corvo::DSI::DSIConnSettingResponseMap& in_response)
{
    std::string text;
    for (const auto& [key, setting] : in_response)
    {
        text += key.GetAsUTF8() + (setting->IsRequired() ? ":R " : ":O ");
    }
    return text;
}
} // namespace

TEST(DSConnectionUtilsTest, BrowseConnectDeclaresTlsAndProxyKeys)
{
    DSSSLSettingKeys sslKeys;
    sslKeys.m_clientPrivateKeyKey = corvo_wstring(u"ClientPrivateKey");
    sslKeys.m_isTwoWaySSLSupported = true;
    DSHttpProxySettingKeys proxyKeys;
    proxyKeys.m_userKey = corvo_wstring(u"ProxyUID");
    proxyKeys.m_secretKey = corvo_wstring(u"ProxyPWD");
    proxyKeys.m_encryptedSecretKey = corvo_wstring(u"ProxyEncryptedPWD");
    proxyKeys.m_useProxyKey = corvo_wstring(u"UseProxy");
    proxyKeys.m_hostKey = corvo_wstring(u"ProxyHost");
    proxyKeys.m_portKey = corvo_wstring(u"ProxyPort");
    // With SSL on, the TLS options and UseProxy are declared optional. Turning on TwoWaySSL with a
    // certificate makes ClientPrivateKey required, and turning on UseProxy makes host and port
    // required, while TwoWaySSL and UseProxy are no longer listed. The expected strings show that
    // the map orders keys without regard to case: ProxyPort comes before ProxyPWD.
    const struct
    {
        DSIConnSettingRequestMap settings;
        std::string declared;
    } cases[] = {
        {Settings({{u"SSL", u"1"}}),
         "AllowHostNameCNMismatch:O AllowSelfSignedServerCert:O CheckCertRevocation:O TrustedCerts:O TwoWaySSL:O "
         "UseProxy:O UseSystemTrustStore:O "},
        {Settings({{u"SSL", u"1"}, {u"TwoWaySSL", u"1"}, {u"ClientCert", u"c"}, {u"UseProxy", u"1"}}),
         "AllowHostNameCNMismatch:O AllowSelfSignedServerCert:O CheckCertRevocation:O ClientPrivateKey:R "
         "ClientPrivateKeyPWD:O ProxyHost:R ProxyPort:R ProxyPWD:O ProxyUID:O TrustedCerts:O UseSystemTrustStore:O "},
    };
    for (const auto& c : cases)
    {
        Corvo::DSI::DSIConnSettingResponseMap response;
        // Both calls write into the same response, so one string covers the proxy and TLS entries
        // together.
        DSConnectionUtils::UpdateHttpProxyConnectionSettings(c.settings, response, nullptr, proxyKeys,
                                                             DSConnectionSettingProperties());
        DSConnectionUtils::UpdateSslConnectionSettings(c.settings, response, nullptr, sslKeys,
                                                       DSConnectionSettingProperties());
        EXPECT_EQ(c.declared, Declared(response));
    }
    // A required secret is optional once its stored form is present.
    DSEncryptedSettingKeys pair;
    pair.m_userKey = corvo_wstring(u"UID");
    pair.m_secretKey = corvo_wstring(u"PWD");
    pair.m_encryptedSecretKey = corvo_wstring(u"EncryptedPWD");
    pair.m_isUserRequired = pair.m_isSecretRequired = true;
    for (const auto& [settings, declared] :
         {std::make_pair(Settings({}), std::string("PWD:R UID:R ")),
          std::make_pair(Settings({{u"EncryptedPWD", u"00"}}), std::string("PWD:O UID:R "))})
    {
        Corvo::DSI::DSIConnSettingResponseMap response;
        DSConnectionUtils::UpdateUidPwdConnectionSettings(settings, response, pair, nullptr,
                                                          DSConnectionSettingProperties());
        EXPECT_EQ(declared, Declared(response));
    }
}

TEST(DSConnectionUtilsTest, SettingUtilities)
{
    std::map<corvo_wstring, std::vector<corvo_wstring>> aliases;
    aliases[corvo_wstring(u"Host")] = {corvo_wstring(u"a"), corvo_wstring(u"b")};
    // Each Add call sets its key to exactly one alias, so the two names stored under Host
    // beforehand are replaced, not extended.
    DSConnectionUtils::AddHostAliases(aliases);
    DSConnectionUtils::AddSchemaAliases(aliases);
    DSConnectionUtils::AddDelegationUserIdAliases(aliases);
    EXPECT_EQ(std::vector<corvo_wstring>{corvo_wstring(u"Server")}, aliases[corvo_wstring(u"Host")]);
    EXPECT_EQ(std::vector<corvo_wstring>{corvo_wstring(u"Database")}, aliases[corvo_wstring(u"Schema")]);
    EXPECT_EQ(std::vector<corvo_wstring>{corvo_wstring(u"DelegationUIDLocale")},
              aliases[corvo_wstring(u"DelegationUserIDLocale")]);

    Corvo::Support::ConfigurationMap driverWide;
    driverWide[corvo_wstring(u"EXTRA.Size")] = Corvo::Support::Variant(corvo_wstring(u"wide"));
    driverWide[corvo_wstring(u"DriverConfigTakePrecedence")] = Corvo::Support::Variant(corvo_wstring(u"1"));
    DSDriverWideSettings::SetForTesting(driverWide);
    const DSIConnSettingRequestMap settings =
        Settings({{u"EXTRA.Color", u"red"}, {u"Extra.Size", u"conn"}, {u"Extra.", u"skipped"}, {u"Other", u"x"}});
    std::map<std::string, std::string> collected;
    // In this call the prefix matches regardless of case and is stripped, and the key "Extra."
    // with nothing after it is skipped. With driver precedence on, the driver-wide "wide" replaces
    // the connection's "conn" for Size.
    DSConnectionUtils::CollectPrefixedSettings(settings, corvo_wstring(u"Extra."), collected, true, false, false, true);
    EXPECT_EQ((std::map<std::string, std::string>{{"Color", "red"}, {"Size", "wide"}}), collected);
    collected.clear();
    // With these flags the prefix is kept, names come out lowercased, and the connection's own
    // Size value is used.
    DSConnectionUtils::CollectPrefixedSettings(settings, corvo_wstring(u"extra."), collected, false, true, false,
                                               false);
    EXPECT_EQ((std::map<std::string, std::string>{{"extra.color", "red"}, {"extra.size", "conn"}}), collected);

    // Only "1" counts; the connection's value is read first.
    EXPECT_TRUE(DSConnectionUtils::IsDriverConfigTakePrecedence(nullptr, DSConnectionSettingProperties(), nullptr));
    // "true" is not "1", and the connection's value is read before the driver-wide "1", so the
    // result is false.
    const DSIConnSettingRequestMap word = Settings({{u"DriverConfigTakePrecedence", u"true"}});
    EXPECT_FALSE(DSConnectionUtils::IsDriverConfigTakePrecedence(nullptr, DSConnectionSettingProperties(), &word));
    // Cleared so later tests see no driver-wide settings.
    DSDriverWideSettings::SetForTesting(Corvo::Support::ConfigurationMap());

    std::string locale;
    std::string heard;
    const std::function<void(const std::string&)> sink = [&](const std::string& in_locale) { heard = in_locale; };
    // Without a LOCALE setting the call returns false.
    EXPECT_FALSE(DSConnectionUtils::ApplyLocaleSetting(Settings({}), nullptr, sink, locale));
    // The key is matched in any case, and the value reaches the output, the sink and the global
    // DriverLocale setting.
    EXPECT_TRUE(DSConnectionUtils::ApplyLocaleSetting(Settings({{u"LOCALE", u"de-DE"}}), nullptr, sink, locale));
    EXPECT_EQ("de-DE", locale);
    EXPECT_EQ("de-DE", heard);
    EXPECT_EQ("de-DE", Corvo::Support::CorvoSettingReader::ReadSetting("DriverLocale"));
    // DriverLocale is set to en-US afterwards so that de-DE does not carry into later tests.
    Corvo::Support::CorvoSettingReader::SetSetting("DriverLocale", "en-US");
}
