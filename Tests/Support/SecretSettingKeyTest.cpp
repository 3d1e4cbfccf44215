#include <gtest/gtest.h>

#include "Common/TestLocale.h"
#include "SecretSettingKey.h"

using namespace Corvo::Support;

TEST(SecretSettingKey, MasksEverySecretKind)
{
    struct
    {
        const char* key;
        const char* shown;
    } cases[] = {{"PWD", "*****"},
                 {"pwd", "*****"},
                 {"LDAPPassword", "*****"},
                 {"ClientPrivateKeyPassword", "*****"},
                 {"ProxyPwd", "*****"},
                 {"EncryptedPWD", "*****"},
                 {"AccessToken", "***"},
                 {"refresh_token", "***"},
                 {"ClientSecret", "***"},
                 {"EncryptedAccessKey", "***"},
                 {"ExtraCredentials", "***"},
                 {"UID", "v"},
                 {"Host", "v"},
                 {"LogLevel", "v"},
                 {"DSN", "v"},
                 {"", "v"}};
    for (auto& c : cases)
    {
        EXPECT_EQ(c.shown, MaskSettingValue(c.key, "v")) << c.key;
        EXPECT_EQ(std::string(c.shown) != "v", IsSecretSettingKey(c.key)) << c.key;
    }
}

// Under a Turkish locale the C library upper-cases 'i' to itself: "Credential" must still match.
TEST(SecretSettingKey, MatchesUnderTurkishLocale)
{
    Corvo::Test::ScopedLocale turkish("tr_TR.UTF-8");
    ASSERT_TRUE(turkish.Switched());
    for (const char* key : {"ExtraCredential", "ClientSecret", "id_token", "Encryptedpassword", "ProxyPwd"})
    {
        EXPECT_TRUE(IsSecretSettingKey(key)) << key;
        EXPECT_NE("v", MaskSettingValue(key, "v")) << key;
    }
    EXPECT_FALSE(IsSecretSettingKey("ClientId"));
}

// Text of lines (libcurl's, a message): an address with a scheme gives up everything from its "://"
// to the last "@" of its line, whatever lies between; one without a scheme, a word or quoted text
// whose part before its last "@" holds a ":".
TEST(SecretSettingKey, AddressesInTextLoseTheirUserInfo)
{
    const std::pair<const char*, const char*> texts[] = {
        {"Uses proxy env variable http_proxy == 'http://u:pw-SECRET@127.0.0.1:9'",
         "Uses proxy env variable http_proxy == 'http://***@127.0.0.1:9'"},
        // A blank, a quote, "#", "/", "?" or "@" in the password.
        {"Unsupported proxy syntax in 'http://u:a b'c@d@h:1': Bad hostname",
         "Unsupported proxy syntax in 'http://***@h:1': Bad hostname"},
        {"proxy http://alice:sek ritB@h.example refused", "proxy http://***@h.example refused"},
        {"proxy http://u:sek\"rit@h refused", "proxy http://***@h refused"},
        {"proxy https://u:p#?/@p:1 refused\nhttp://x@y z", "proxy https://***@p:1 refused\nhttp://***@y z"},
        // From the first "://" of the line: what lies between may be a password.
        {"CRL download from http://h/c.crl failed: https://u:p@p:1", "CRL download from http://***@p:1"},
        {"Connected to proxy.corp (10.0.0.1) port 3128 (#0)", "Connected to proxy.corp (10.0.0.1) port 3128 (#0)"},
        {"GET http://h:8080/v1/statement HTTP/1.1\r\nX-Trino-User: bob@corp",
         "GET http://h:8080/v1/statement HTTP/1.1\r\nX-Trino-User: bob@corp"},
        {"mail user@example.com", "mail user@example.com"},
        // A proxy written without a scheme, as libcurl quotes it.
        {"Uses proxy env variable http_proxy == 'u:pw-SECRET@127.0.0.1:9'",
         "Uses proxy env variable http_proxy == '***@127.0.0.1:9'"},
        {"Unsupported proxy syntax in 'u:SECRET pw@127.0.0.1:9': Bad hostname",
         "Unsupported proxy syntax in '***@127.0.0.1:9': Bad hostname"},
        {"u:s3cret@proxy.corp:3128", "***@proxy.corp:3128"},
        {"at 12:30 from desk@home", "at 12:30 from desk@home"},
    };
    for (const auto& [text, masked] : texts)
        EXPECT_EQ(masked, MaskUrlCredentials(text)) << text;
}

// A value holds a secret of its own: an address's user info, or a secret key's pair (a connection
// string given as one value). A value is read whole, and a value in braces as its content: an
// address's user info runs from its "://", or from the start when a ":" comes before the "@", to
// the value's last "@", whatever it holds. The predicate, the mask and the value saved without
// user info agree.
TEST(SecretSettingKey, ValuesHoldSecretsOfTheirOwn)
{
    const struct
    {
        const char* key;
        const char* value;
        SettingSecret secret;
        const char* pairKey;
        const char* shown;
        const char* withoutUserInfo;
    } cases[] = {
        {"ProxyHost", "http://bob:S3cretInHost@127.0.0.1", SettingSecret::ADDRESS_USER_INFO, "", "http://***@127.0.0.1",
         "http://127.0.0.1"},
        {"ProxyHost", "bob:S3cret@proxy", SettingSecret::ADDRESS_USER_INFO, "", "***@proxy", "proxy"},
        {"ProxyHost", "https://bob@[::1]/x", SettingSecret::ADDRESS_USER_INFO, "", "https://***@[::1]/x",
         "https://[::1]/x"},
        // User info holding blanks, quotes, "#", "/", "?" or "@", in braces or not.
        {"ProxyHost", "{http://alice:sek ritB@h.example}", SettingSecret::ADDRESS_USER_INFO, "",
         "{http://***@h.example}", "{http://h.example}"},
        {"ProxyHost", "http://u:sek\"rit@h", SettingSecret::ADDRESS_USER_INFO, "", "http://***@h", "http://h"},
        {"ProxyHost", "{http://u:sek'rit@h}", SettingSecret::ADDRESS_USER_INFO, "", "{http://***@h}", "{http://h}"},
        {"ProxyHost", "{u:sek rit@h}", SettingSecret::ADDRESS_USER_INFO, "", "{***@h}", "{h}"},
        {"ProxyHost", "u:sek rit@h", SettingSecret::ADDRESS_USER_INFO, "", "***@h", "h"},
        {"ProxyHost", "'u:sek' rit'@h", SettingSecret::ADDRESS_USER_INFO, "", "***@h", "h"},
        {"ProxyHost", "http://alice:8841#pw@127.0.0.1", SettingSecret::ADDRESS_USER_INFO, "", "http://***@127.0.0.1",
         "http://127.0.0.1"},
        {"Host", "https://u:p/x?y@z@h:1/p", SettingSecret::ADDRESS_USER_INFO, "", "https://***@h:1/p", "https://h:1/p"},
        {"Description", "proxy at http://u:p w@h, ask", SettingSecret::ADDRESS_USER_INFO, "",
         "proxy at http://***@h, ask", "proxy at http://h, ask"},
        // Without a scheme, user info with blanks is stored so only from a setting that holds a host;
        // in other text it is one word, and a mail address after a ":" is stored as written. Shown
        // text masks it whatever the key.
        {"Description", "Contact: bob@example.com", SettingSecret::NONE, "", "***@example.com",
         "Contact: bob@example.com"},
        {"Description", "at 10:30, bob@example.com", SettingSecret::NONE, "", "***@example.com",
         "at 10:30, bob@example.com"},
        {"BackupProxy", "{u:sek rit@h}", SettingSecret::NONE, "", "{***@h}", "{u:sek rit@h}"},
        {"Description", "{u:sekrit@h}", SettingSecret::ADDRESS_USER_INFO, "", "{***@h}", "{h}"},
        {"Server", "{u:sek rit@h}", SettingSecret::ADDRESS_USER_INFO, "", "{***@h}", "{h}"},
        {"UID", "u;PWD=S3cretM", SettingSecret::SECRET_PAIR, "PWD", "u;PWD=*****", "u;PWD=S3cretM"},
        // Everything after a pair's "=" goes: the password may hold ";".
        {"DSN", "x; AccessToken = t;k;Host=h", SettingSecret::SECRET_PAIR, "AccessToken", "x; AccessToken =***",
         "x; AccessToken = t;k;Host=h"},
        {"UID", "PWD=", SettingSecret::SECRET_PAIR, "PWD", "PWD=*****", "PWD="},
        {"ProxyHost", "u:p@h;ProxyPWD=x", SettingSecret::SECRET_PAIR, "ProxyPWD", "***@h;ProxyPWD=*****",
         "h;ProxyPWD=x"},
        // A pair in braces, the value's own or a nested value's.
        {"Description", "{PROXYPWD=sekritA}", SettingSecret::SECRET_PAIR, "PROXYPWD", "{PROXYPWD=*****",
         "{PROXYPWD=sekritA}"},
        {"Description", "{a; Token=t}", SettingSecret::SECRET_PAIR, "Token", "{a; Token=***", "{a; Token=t}"},
        {"UID", "u;X={PWD=p;q}", SettingSecret::SECRET_PAIR, "PWD", "u;X={PWD=*****", "u;X={PWD=p;q}"},
        // A pair inside user info: the address's mask hides it first.
        {"ProxyHost", "http://u:p;PWD=x@h", SettingSecret::SECRET_PAIR, "PWD", "http://***@h", "http://h"},
        {"PWD", "http://u:p@h", SettingSecret::KEY, "", "*****", "http://h"},
        {"SessionProperties", "a=b;c=d", SettingSecret::NONE, "", "a=b;c=d", "a=b;c=d"},
        {"SessionProperties", "{a:b@c}", SettingSecret::ADDRESS_USER_INFO, "", "{***@c}", "{c}"},
        {"TokenEndpoint", "https://h/t?x=1", SettingSecret::KEY, "", "***", "https://h/t?x=1"},
        {"Url", "https://h/cb?token=abc", SettingSecret::NONE, "", "https://h/cb?token=abc", "https://h/cb?token=abc"},
        // A mail address, a Kerberos principal: no ":" before the "@", no scheme.
        {"Description", "mail user@example.com, 12:30", SettingSecret::NONE, "", "mail user@example.com, 12:30",
         "mail user@example.com, 12:30"},
        {"Description", "{user@example.com}", SettingSecret::NONE, "", "{user@example.com}", "{user@example.com}"},
        {"ServerSPN", "HTTP/trino.example.com@EXAMPLE.COM", SettingSecret::NONE, "",
         "HTTP/trino.example.com@EXAMPLE.COM", "HTTP/trino.example.com@EXAMPLE.COM"},
        {"ProxyHost", "http://@h", SettingSecret::NONE, "", "http://@h", "http://@h"},
        {"Description", "{}", SettingSecret::NONE, "", "{}", "{}"},
    };
    for (const auto& c : cases)
    {
        std::string pairKey;
        EXPECT_EQ(c.secret, FindSettingSecret(c.key, c.value, &pairKey)) << c.value;
        EXPECT_EQ(c.pairKey, pairKey) << c.value;
        EXPECT_EQ(c.shown, MaskSettingValue(c.key, c.value)) << c.value;
        EXPECT_EQ(c.withoutUserInfo, RemoveUrlCredentials(c.key, c.value)) << c.value;
    }
}
