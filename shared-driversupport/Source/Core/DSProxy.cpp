#include "Core/DSProxy.h"

#include "Core/DSConnectionUtils.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "LogAndTrace.h"
#include "tools/ascii.h"
#include "tools/strutil.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

using Corvo::Support::corvo_wstring;

namespace Corvo::DriverSupport {
namespace {
// The written forms of the proxy schemes, compared exactly.
constexpr std::array<std::pair<const char*, Uri::Scheme>, 9> PROXY_SCHEME_FORMS{{{"http", Uri::SCHEME_HTTP},
                                                                                 {"http:", Uri::SCHEME_HTTP},
                                                                                 {"http://", Uri::SCHEME_HTTP},
                                                                                 {"https", Uri::SCHEME_HTTPS},
                                                                                 {"https:", Uri::SCHEME_HTTPS},
                                                                                 {"https://", Uri::SCHEME_HTTPS},
                                                                                 {"socks5", Uri::SCHEME_SOCKS5},
                                                                                 {"socks5:", Uri::SCHEME_SOCKS5},
                                                                                 {"socks5://", Uri::SCHEME_SOCKS5}}};

const Uri::Scheme* FindProxyScheme(const std::string& in_text)
{
    for (const auto& form : PROXY_SCHEME_FORMS)
    {
        if (in_text == form.first)
        {
            return &form.second;
        }
    }
    return nullptr;
}

// The variables libcurl takes a proxy from; it reads all but the first for https requests, in this order.
constexpr const char* PROXY_VARIABLES[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
constexpr std::span<const char* const> HTTPS_PROXY_VARIABLES = std::span(PROXY_VARIABLES).subspan(1);

// Whether a host text starts with a scheme: it holds a colon that is not one of a bracketed IPv6
// literal's ("host:port" counts, and fails as a scheme later).
bool NamesScheme(const std::string& in_text)
{
    return (std::string::npos != in_text.find(':')) && ('[' != in_text.front());
}

// A proxy host text without its user info: everything from its "://" (or its start) to its last
// "@", whatever lies between. Only the scheme and the host of the text count, and the user info may
// hold anything ("#", "/", blanks, digits after a colon): cut first, none of it can pass for the
// host or a port, nor reach a message.
std::string WithoutUserInfo(const std::string& in_text)
{
    const std::size_t separator = in_text.find("://");
    const std::size_t start = (std::string::npos == separator) ? 0 : separator + 3;
    const std::size_t at = in_text.rfind('@');
    if ((std::string::npos == at) || (at < start))
    {
        return in_text;
    }
    return in_text.substr(0, start) + in_text.substr(at + 1);
}

// What a proxy host text without user info writes after the colon that ends its host ("3128" of
// "host:3128", "[::1]:3128" or "http://host:3128/x"; "" of "[::1]:"), or nothing when no colon
// ends it.
std::optional<std::string_view> PortInHost(std::string_view in_text)
{
    const std::size_t separator = in_text.find("://");
    std::string_view text = (std::string_view::npos == separator) ? in_text : in_text.substr(separator + 3);
    text = text.substr(0, text.find_first_of("/?#"));
    const std::size_t close = (!text.empty() && ('[' == text.front())) ? text.find(']') : 0;
    const std::size_t colon = (std::string_view::npos == close) ? close : text.find(':', close);
    if (std::string_view::npos == colon)
    {
        return std::nullopt;
    }
    return text.substr(colon + 1);
}
} // namespace

Proxy::Proxy()
{
    m_address.SetScheme(Uri::SCHEME_HTTP);
}

void Proxy::SetAuthorityFrom(const std::string& in_host, std::uint32_t in_port, const Uri::UserInfo* in_userInfo)
{
    // The host text may carry user info and a port; the arguments win.
    Uri parsed;
    std::string text = "//" + in_host;
    if (!in_host.empty())
    {
        parsed.ParseAuthority(in_host, text, 0);
    }
    Uri::Authority authority = parsed.GetAuthority();
    authority.SetPort(in_port);
    if (nullptr != in_userInfo)
    {
        authority.SetUserInfo(*in_userInfo);
    }
    m_address.SetAuthority(authority);
    m_hasCredentials = !authority.GetUserName().empty();
}

Proxy::Proxy(const std::string& in_scheme, const std::string& in_host, std::uint32_t in_port,
             const Uri::UserInfo& in_userInfo)
{
    if (!IsSupportedProxyScheme(in_scheme))
    {
        throw Uri::UnsupportedSchemeError(in_scheme);
    }
    m_address.SetScheme(in_scheme);
    SetAuthorityFrom(in_host, in_port, in_userInfo.m_userName.empty() ? nullptr : &in_userInfo);
}

Proxy::Proxy(const std::string& in_scheme, const std::string& in_host, std::uint32_t in_port,
             const std::string& in_username, const std::string& in_password)
    : Proxy(in_scheme, in_host, in_port, Uri::UserInfo{in_username, in_password})
{}

Proxy::Proxy(const std::string& in_host, std::uint32_t in_port, const Uri::UserInfo& in_userInfo)
{
    m_address.SetScheme(Uri::SCHEME_HTTP);
    std::string host = in_host;
    const std::size_t colon = in_host.find(':');
    if (NamesScheme(in_host))
    {
        // "scheme://host": the scheme is taken as written; "host:port" names no scheme and fails.
        std::string text = in_host;
        m_address.ParseScheme(in_host, text);
        host = in_host.substr(colon + 1);
        while (!host.empty() && ('/' == host.front()))
        {
            host.erase(0, 1);
        }
    }
    SetAuthorityFrom(host, in_port, in_userInfo.m_userName.empty() ? nullptr : &in_userInfo);
}

Proxy::Proxy(const std::string& in_host, std::uint32_t in_port, const std::string& in_username,
             const std::string& in_password)
    : Proxy(in_host, in_port, Uri::UserInfo{in_username, in_password})
{}

Proxy::Proxy(ProxyType in_type, const std::string& in_host, std::uint32_t in_port, const Uri::UserInfo& in_userInfo)
{
    if (!IsSupportedProxyType(in_type))
    {
        throw Uri::UnsupportedSchemeError(Uri::GetSchemeName(in_type));
    }
    m_address.SetScheme(in_type);
    SetAuthorityFrom(in_host, in_port, in_userInfo.m_userName.empty() ? nullptr : &in_userInfo);
}

Proxy::Proxy(ProxyType in_type, const std::string& in_host, std::uint32_t in_port, const std::string& in_username,
             const std::string& in_password)
    : Proxy(in_type, in_host, in_port, Uri::UserInfo{in_username, in_password})
{}

Proxy::Proxy(const Uri& in_address)
    : m_address(in_address), m_hasCredentials(!in_address.GetAuthority().GetUserName().empty())
{}

bool Proxy::IsSupportedProxyScheme(const std::string& in_text)
{
    const Uri::Scheme* scheme = FindProxyScheme(in_text);
    return (nullptr != scheme) && IsSupportedProxyType(*scheme);
}

bool Proxy::IsSupportedProxyType(ProxyType in_type)
{
    return (Uri::SCHEME_HTTP == in_type) || (Uri::SCHEME_HTTPS == in_type);
}

std::string Proxy::GetProxyUrl(bool in_includeCredentials) const
{
    if (m_usesEnvironment)
    {
        return std::string();
    }
    return m_address.ToString(in_includeCredentials && m_hasCredentials);
}

std::string Proxy::GetCurlAddress() const
{
    return m_usesEnvironment ? std::string() : GetProxyTypeName() + ":" + m_address.GetAuthority().ToString(false);
}

CURLcode Proxy::SetCurlOptions(CURL* in_handle, const char*& out_option) const
{
    const std::string address = GetCurlAddress();
    const struct
    {
        CURLoption m_option;
        const char* m_name;
        const std::string& m_value;
        bool m_isSet;
    } options[] = {{CURLOPT_PROXY, "proxy", address, !m_usesEnvironment},
                   {CURLOPT_PROXYUSERNAME, "proxy user name", GetUsername(), !GetUsername().empty()},
                   {CURLOPT_PROXYPASSWORD, "proxy password", GetPassword(), !GetPassword().empty()},
                   {CURLOPT_NOPROXY, "no_proxy", m_nonProxyHosts, !m_nonProxyHosts.empty()}};
    for (const auto& option : options)
    {
        const CURLcode code =
            option.m_isSet ? curl_easy_setopt(in_handle, option.m_option, option.m_value.c_str()) : CURLE_OK;
        if (CURLE_OK != code)
        {
            out_option = option.m_name;
            return code;
        }
    }
    return CURLE_OK;
}

std::string Proxy::GetTlsHost() const
{
    std::string address = GetCurlAddress();
    if (m_usesEnvironment)
    {
        for (const char* name : HTTPS_PROXY_VARIABLES)
        {
            const char* value = std::getenv(name);
            if ((nullptr != value) && ('\0' != value[0]))
            {
                address = value;
                break;
            }
        }
    }
    // Read as libcurl reads a proxy address: without a scheme it is an HTTP proxy.
    std::string scheme;
    std::string host;
    const bool found = DSCURLUtils::GetUrlParts(address, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME,
                                                {{CURLUPART_SCHEME, &scheme}, {CURLUPART_HOST, &host}});
    return (found && Corvo::Ascii::EqualsIgnoreCase(scheme, std::string_view("https"))) ? host : std::string();
}

void Proxy::SetHost(const std::string& in_host)
{
    Uri::Authority authority = m_address.GetAuthority();
    authority.SetHost(in_host);
    m_address.SetAuthority(authority);
}

void Proxy::SetPort(std::uint32_t in_port)
{
    Uri::Authority authority = m_address.GetAuthority();
    authority.SetPort(in_port);
    m_address.SetAuthority(authority);
}

void Proxy::SetPassword(const std::string& in_password)
{
    Uri::Authority authority = m_address.GetAuthority();
    authority.SetPassword(in_password);
    m_address.SetAuthority(authority);
}

void Proxy::SetUsername(const std::string& in_username)
{
    Uri::Authority authority = m_address.GetAuthority();
    authority.SetUserName(in_username);
    m_address.SetAuthority(authority);
    m_hasCredentials = !in_username.empty();
}

void Proxy::SetUserInfo(const std::string& in_username, const std::string& in_password)
{
    Uri::Authority authority = m_address.GetAuthority();
    authority.SetUserInfo(Uri::UserInfo{in_username, in_password});
    m_address.SetAuthority(authority);
    m_hasCredentials = !in_username.empty();
}

void Proxy::SetScheme(const std::string& in_text)
{
    if (const Uri::Scheme* scheme = FindProxyScheme(in_text))
    {
        m_address.SetScheme(*scheme);
    }
}

std::shared_ptr<Proxy> Proxy::GetSystemProxy()
{
    for (const char* name : PROXY_VARIABLES)
    {
        const char* value = std::getenv(name);
        if ((nullptr != value) && ('\0' != value[0]))
        {
            auto proxy = std::make_shared<Proxy>();
            proxy->m_usesEnvironment = true;
            return proxy;
        }
    }
    return nullptr;
}

const std::map<corvo_wstring, std::vector<corvo_wstring>>& Proxy::GetCredentialKeyAliases()
{
    static const std::map<corvo_wstring, std::vector<corvo_wstring>> aliases{
        {corvo_wstring(u"ProxyUID"), {corvo_wstring(u"ProxyUsername")}},
        {corvo_wstring(u"ProxyPWD"), {corvo_wstring(u"ProxyPassword")}}};
    return aliases;
}

std::shared_ptr<Proxy> Proxy::ReadProxyConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                                          Corvo::Support::ILogger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, "Corvo::DriverSupport", "Proxy", "ReadProxyConnectionSettings");
    const DSConnectionSettingProperties plain;
    DSConnectionSettingProperties aliased;
    aliased.m_aliases = GetCredentialKeyAliases();

    std::shared_ptr<Proxy> proxy;
    bool useSystemProxy = false;
    DSConnectionUtils::ReadBooleanSetting(corvo_wstring(u"UseDefaultSystemProxy"), in_settings, useSystemProxy, false,
                                          in_log, plain);
    if (useSystemProxy)
    {
        proxy = GetSystemProxy();
    }
    std::string host;
    if (!proxy &&
        DSConnectionUtils::ReadUTF8StringSetting(corvo_wstring(u"ProxyHost"), in_settings, host, false, in_log, plain))
    {
        // Blanks around a host are no part of it (odbc.ini drops them; a connection string keeps them).
        Corvo::TrimLeft(host);
        Corvo::TrimRight(host);
        host = WithoutUserInfo(host);
        // The port has one place, ProxyPort: one written into the host as well would leave two
        // that may differ, and the driver going to the other. A colon after the host starts a
        // port however malformed ("[::1]:", "host:3128x"): read as none, ProxyPort would be used
        // in silence.
        if (const std::optional<std::string_view> written = PortInHost(host))
        {
            const bool digits = !written->empty() && std::all_of(written->begin(), written->end(),
                                                                 [](char in_char) { return Ascii::IsDigit(in_char); });
            if (!digits)
            {
                throw Corvo::Support::ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::DS_ERROR,
                                                     u"DSProxyHostPortMalformed");
            }
            throw Corvo::Support::ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::DS_ERROR,
                                                 u"DSProxyHostPortError",
                                                 {corvo_wstring::CreateFromUTF8(std::string(*written))});
        }
        Uri address = Uri::Parse(host);
        if (!NamesScheme(host))
        {
            // A bare host is an HTTP proxy, as every HTTP client reads one; "https://" asks for
            // TLS to the proxy itself.
            address.SetScheme(Uri::SCHEME_HTTP);
        }
        if (!IsSupportedProxyType(address.GetScheme()))
        {
            throw Uri::UnsupportedSchemeError(Uri::GetSchemeName(address.GetScheme()));
        }
        std::uint16_t port = 0;
        if (!DSConnectionUtils::ReadPort(in_settings, port, true, in_log, plain, corvo_wstring(u"ProxyPort")))
        {
            // "ThrowIfInvalidPort" off lets the server port fall back to its default; a proxy port
            // has none, and port 0 would send the requests nowhere.
            corvo_wstring text;
            DSConnectionUtils::ReadSetting(corvo_wstring(u"ProxyPort"), in_settings, text, in_log, true, plain);
            throw DSConnectionUtils::InvalidPortError(corvo_wstring(u"ProxyPort"), text);
        }
        // Only the scheme and the host of the text count: its path does not.
        Uri proxyAddress;
        proxyAddress.SetScheme(address.GetScheme());
        proxyAddress.SetAuthority(Uri::Authority(address.GetAuthority().GetHost(), port));
        proxy = std::make_shared<Proxy>(proxyAddress);
    }
    if (proxy && proxy->GetUsername().empty())
    {
        std::string user;
        DSConnectionUtils::ReadUTF8StringSetting(corvo_wstring(u"ProxyUID"), in_settings, user, false, in_log, aliased);
        if (!user.empty())
        {
            // The password may be the saved form, as the DSN dialogs write it.
            DSEncryptedConfigKeys password;
            password.m_plainKey = corvo_wstring(u"ProxyPWD");
            password.m_encryptedKey = corvo_wstring(u"ProxyEncryptedPWD");
            password.m_isRequired = true;
            DSConnectionUtils::ReadEncryptedConfigSetting(in_settings, password, in_log, aliased);
            if (!password.m_value.empty())
            {
                proxy->SetUserInfo(user, password.m_value);
            }
        }
        std::string ignoreList;
        if (DSConnectionUtils::ReadUTF8StringSetting(corvo_wstring(u"ProxyIgnoreList"), in_settings, ignoreList, false,
                                                     in_log, plain) &&
            !ignoreList.empty())
        {
            proxy->SetNonProxyHosts(ignoreList);
        }
    }
    return proxy;
}
} // namespace Corvo::DriverSupport
