#include "Common/ErrorKey.h"
#include "Common/SecretKeyFolders.h"
#include "Core/DSProxy.h"
#include "Security/DSEncryptionUtils.h"
#include "Variant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using Corvo::DriverSupport::Proxy;
using Corvo::DriverSupport::Uri;
using Corvo::DSI::DSIConnSettingRequestMap;
using Corvo::Support::corvo_wstring;
using CorvoTest::ThrownKey;

namespace {
DSIConnSettingRequestMap Settings(std::initializer_list<std::pair<const char*, const char*>> in_entries)
{
    DSIConnSettingRequestMap settings;
    for (const auto& [key, value] : in_entries)
    {
        settings[corvo_wstring::CreateFromUTF8(key)] = Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(value));
    }
    return settings;
}

// The environment variable set for one scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* in_name, const char* in_value) : m_name(in_name)
    {
        if (const char* old = std::getenv(in_name))
        {
            m_old = old;
            m_had = true;
        }
        setenv(in_name, in_value, 1);
    }
    ~ScopedVariable()
    {
        if (m_had)
        {
            setenv(m_name, m_old.c_str(), 1);
        }
        else
        {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

void UnsetProxyVariables()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    {
        unsetenv(name);
    }
}
} // namespace

TEST(DSProxyTest, SchemesAndConstructors)
{
    EXPECT_TRUE(Proxy::IsSupportedProxyScheme("http:"));
    EXPECT_TRUE(Proxy::IsSupportedProxyScheme("https://"));
    EXPECT_FALSE(Proxy::IsSupportedProxyScheme("HTTP"));
    EXPECT_FALSE(Proxy::IsSupportedProxyScheme("socks5://"));
    EXPECT_EQ("UnsupportedUriSchemeErr", ThrownKey([] {
                  try
                  {
                      Proxy("socks5", "h", 1);
                  }
                  catch (const Uri::UnsupportedSchemeError& e)
                  {
                      e.RaiseTranslated();
                  }
              }));

    // A host text may carry user info and a port; the arguments win.
    const Proxy fromText("https", "u:p@h:9", 3128);
    EXPECT_EQ(Uri::SCHEME_HTTPS, fromText.GetProxyType());
    EXPECT_EQ("h", fromText.GetHost());
    EXPECT_EQ(3128u, fromText.GetPort());
    EXPECT_EQ("u", fromText.GetUsername());
    EXPECT_TRUE(fromText.HasCredentials());
    EXPECT_EQ("https://u:p@h:3128", fromText.GetProxyUrl(true));
    EXPECT_EQ("https://h:3128", fromText.GetProxyUrl(false));
    const Proxy argumentsWin("h", 1, "user", "pw");
    EXPECT_EQ("http://user:pw@h:1", argumentsWin.GetProxyUrl(true));

    // A password without a user name is no credential.
    Proxy proxy(Uri::SCHEME_HTTP, "h", 8080);
    proxy.SetPassword("pw");
    EXPECT_FALSE(proxy.HasCredentials());
    EXPECT_EQ("http://h:8080", proxy.GetProxyUrl(true));
    proxy.SetUsername("u");
    EXPECT_TRUE(proxy.HasCredentials());
    proxy.SetScheme("ftp"); // ignored
    EXPECT_EQ(Uri::SCHEME_HTTP, proxy.GetProxyType());
    EXPECT_EQ("scheme", ThrownKey([] {
                  try
                  {
                      Proxy("h:3128", 3128);
                  }
                  catch (const Uri::UnsupportedSchemeError& e)
                  {
                      throw std::runtime_error(e.GetScheme() == "h" ? "scheme" : e.GetScheme());
                  }
              }));
}

TEST(DSProxyTest, KeysDescribeTheProxy)
{
    CorvoTest::SecretKeyFolders keyFolders;
    std::string stored;
    Corvo::DriverSupport::DSEncryptionUtils::Encrypt(
        "proxy-pw", stored, Corvo::DriverSupport::DSEncryptionSettings::GetStandardSettings(), false);
    struct Case
    {
        const char* name;
        DSIConnSettingRequestMap settings;
        const char* url; // with credentials; "" for no proxy
        const char* error;
    };
    const Case cases[] = {
        {"no host, no proxy", Settings({{"ProxyPort", "1"}}), "", ""},
        {"a bare host is an HTTP proxy", Settings({{"ProxyHost", "p"}, {"ProxyPort", "3128"}}), "http://p:3128", ""},
        {"an https proxy", Settings({{"ProxyHost", "https://p"}, {"ProxyPort", "443"}}), "https://p:443", ""},
        {"only the host of a URL", Settings({{"ProxyHost", "http://x:y@p/path"}, {"ProxyPort", "3128"}}),
         "http://p:3128", ""},
        {"credentials and their aliases",
         Settings({{"ProxyHost", "p"}, {"ProxyPort", "1"}, {"ProxyUsername", "u"}, {"ProxyPassword", "pw"}}),
         "http://u:pw@p:1", ""},
        {"a user needs a password", Settings({{"ProxyHost", "p"}, {"ProxyPort", "1"}, {"ProxyUid", "u"}}), "",
         "DSIReqSettingNotFound"},
        {"an empty user reads no password", Settings({{"ProxyHost", "p"}, {"ProxyPort", "1"}, {"ProxyUid", ""}}),
         "http://p:1", ""},
        {"the saved password is decrypted",
         Settings({{"ProxyHost", "p"}, {"ProxyPort", "1"}, {"ProxyUid", "u"}, {"ProxyEncryptedPWD", stored.c_str()}}),
         "http://u:proxy-pw@p:1", ""},
        {"a garbled saved password is refused",
         Settings({{"ProxyHost", "p"}, {"ProxyPort", "1"}, {"ProxyUid", "u"}, {"ProxyEncryptedPWD", "00AB"}}), "",
         "DSOpenSSLDecryptKeyMissingErr"},
        {"the plain password wins over the saved one",
         Settings({{"ProxyHost", "p"},
                   {"ProxyPort", "1"},
                   {"ProxyUid", "u"},
                   {"ProxyPwd", "pw"},
                   {"ProxyEncryptedPWD", "00AB"}}),
         "http://u:pw@p:1", ""},
        {"no port", Settings({{"ProxyHost", "p"}}), "", "DSIReqSettingNotFound"},
        {"socks5 refused", Settings({{"ProxyHost", "socks5://p"}, {"ProxyPort", "1"}}), "", "scheme:socks5"},
        // A port has one place: written in the host too, it is refused, equal to ProxyPort or not.
        {"host and port without scheme", Settings({{"ProxyHost", "p:3128"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortError"},
        {"an IPv6 address and a port", Settings({{"ProxyHost", "[::1]:18902"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortError"},
        {"a URL with a port", Settings({{"ProxyHost", "https://x:y@p:1/path"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortError"},
        {"a port of digits only", Settings({{"ProxyHost", "http://[::1]:0"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortError"},
        {"blanks around a host and its port", Settings({{"ProxyHost", " [::1]:3128 "}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortError"},
        // A colon after the host starts a port, however malformed: never ProxyPort in silence.
        {"a colon without a port", Settings({{"ProxyHost", "[::1]:"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortMalformed"},
        {"a port and more", Settings({{"ProxyHost", "[::1]:3128x"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortMalformed"},
        {"a name and a colon", Settings({{"ProxyHost", "p:"}, {"ProxyPort", "3128"}}), "", "DSProxyHostPortMalformed"},
        {"a name and letters", Settings({{"ProxyHost", "p:abc"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortMalformed"},
        {"a URL's port and more", Settings({{"ProxyHost", "http://u:pw@p:3128x/"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortMalformed"},
        {"a URL's colon", Settings({{"ProxyHost", "https://p:"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortMalformed"},
        {"a blank before the port", Settings({{"ProxyHost", "p: 3128"}, {"ProxyPort", "3128"}}), "",
         "DSProxyHostPortMalformed"},
        {"an unclosed IPv6 address", Settings({{"ProxyHost", "[::1"}, {"ProxyPort", "3128"}}), "", "Invalid"},
        {"an IPv6 address and more", Settings({{"ProxyHost", "[::1]x"}, {"ProxyPort", "3128"}}), "", "Invalid"},
        {"blanks around a host", Settings({{"ProxyHost", " p\t"}, {"ProxyPort", "3128"}}), "http://p:3128", ""},
        {"an IPv6 address", Settings({{"ProxyHost", "http://[::1]"}, {"ProxyPort", "3128"}}), "http://[::1]:3128", ""},
        {"a bare IPv6 address is an HTTP proxy", Settings({{"ProxyHost", "[::1]"}, {"ProxyPort", "3128"}}),
         "http://[::1]:3128", ""},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<Proxy> proxy;
        const std::string error = ThrownKey([&] {
            try
            {
                proxy = Proxy::ReadProxyConnectionSettings(c.settings, nullptr);
            }
            catch (const Uri::UnsupportedSchemeError& e)
            {
                throw std::runtime_error("scheme:" + e.GetScheme());
            }
        });
        EXPECT_EQ(c.error, error) << c.name;
        EXPECT_EQ(c.url, proxy ? proxy->GetProxyUrl(true) : std::string()) << c.name;
    }
    const auto proxy = Proxy::ReadProxyConnectionSettings(
        Settings({{"ProxyHost", "p"}, {"ProxyPort", "1"}, {"ProxyIgnoreList", "a,b"}}), nullptr);
    EXPECT_EQ("a,b", proxy->GetNonProxyHosts());
}

// The user info of ProxyHost runs to its last "@", whatever it holds: the host after it is the
// proxy, and no part of the user info reaches an error, not even one that looks like a port.
TEST(DSProxyTest, UserInfoRunsToTheLastAt)
{
    const struct
    {
        const char* host;
        const char* url;
        const char* error;
    } cases[] = {
        {"http://alice:8841#pw@127.0.0.1", "http://127.0.0.1:3128", ""},
        {"alice:8841#pw@127.0.0.1", "http://127.0.0.1:3128", ""},
        {"https://alice:sek ritB@h.example", "https://h.example:3128", ""},
        {"http://u:sek\"rit@h", "http://h:3128", ""},
        {" u:sek rit@h ", "http://h:3128", ""},
        {"http://u:p/x?y#z@a@h", "http://h:3128", ""},
        {"bob@h", "http://h:3128", ""},
        {"http://alice:8841#pw@h:9", "", "DSProxyHostPortError(9)"},
        {"alice:8841/pw@h:", "", "DSProxyHostPortMalformed()"},
        {"http://alice:8841?pw@[::1", "", "UriParseExceptionErrWithReason(http://[::1)"},
        {"socks5://alice:8841#pw@h", "", "UnsupportedUriSchemeErr(socks5)"},
    };
    for (const auto& c : cases)
    {
        std::shared_ptr<Proxy> proxy;
        const std::string error = CorvoTest::ThrownKeyAndParameter([&] {
            try
            {
                proxy = Proxy::ReadProxyConnectionSettings(Settings({{"ProxyHost", c.host}, {"ProxyPort", "3128"}}),
                                                           nullptr);
            }
            catch (const Corvo::DriverSupport::AbstractTranslatableException& e)
            {
                e.RaiseTranslated();
            }
        });
        EXPECT_EQ(c.error[0] ? c.error : "<nothing thrown>", error) << c.host;
        EXPECT_EQ(c.url, proxy ? proxy->GetProxyUrl(true) : std::string()) << c.host;
    }
}

TEST(DSProxyTest, SystemProxyIsTheEnvironments)
{
    UnsetProxyVariables();
    const DSIConnSettingRequestMap keys =
        Settings({{"UseDefaultSystemProxy", "1"}, {"ProxyHost", "p"}, {"ProxyPort", "1"}});
    // Without proxy variables the keys name the proxy.
    EXPECT_EQ("http://p:1", Proxy::ReadProxyConnectionSettings(keys, nullptr)->GetProxyUrl(false));
    const ScopedVariable variable("https_proxy", "http://env-proxy:3128");
    const auto proxy = Proxy::ReadProxyConnectionSettings(keys, nullptr);
    ASSERT_NE(nullptr, proxy);
    EXPECT_TRUE(proxy->UsesEnvironment());
    EXPECT_EQ("", proxy->GetProxyUrl(false));
    // Without "UseDefaultSystemProxy" the environment takes no part.
    EXPECT_FALSE(Proxy::ReadProxyConnectionSettings(Settings({{"ProxyHost", "p"}, {"ProxyPort", "1"}}), nullptr)
                     ->UsesEnvironment());
}

TEST(DSProxyTest, TlsHostIsTheHttpsProxys)
{
    UnsetProxyVariables();
    struct Case
    {
        const char* name;
        const char* host; // the "ProxyHost" key; null: the environment's proxy
        const char* variable;
        const char* value;
        const char* tlsHost;
    };
    const Case cases[] = {
        {"an http proxy", "p", nullptr, nullptr, ""},
        {"an https proxy", "https://p", nullptr, nullptr, "p"},
        {"an https proxy by its address", "https://[::1]", nullptr, nullptr, "[::1]"},
        {"the environment's https proxy", nullptr, "https_proxy", "https://u:p@e:1", "e"},
        {"the environment's proxy for all", nullptr, "ALL_PROXY", "HTTPS://e", "e"},
        {"the environment's http proxy", nullptr, "HTTPS_PROXY", "e:3128", ""},
    };
    for (const Case& c : cases)
    {
        std::optional<ScopedVariable> variable;
        if (nullptr != c.variable)
        {
            variable.emplace(c.variable, c.value);
        }
        const auto proxy = Proxy::ReadProxyConnectionSettings(
            (nullptr == c.host) ? Settings({{"UseDefaultSystemProxy", "1"}})
                                : Settings({{"ProxyHost", c.host}, {"ProxyPort", "1"}}),
            nullptr);
        ASSERT_NE(nullptr, proxy) << c.name;
        EXPECT_EQ(c.tlsHost, proxy->GetTlsHost()) << c.name;
    }
}
