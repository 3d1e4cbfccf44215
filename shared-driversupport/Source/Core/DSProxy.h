// The HTTP proxy through which a connection's requests go: its address (scheme, host, port and
// credentials), the hosts that bypass it, and the reading of the proxy keys.
#pragma once

#include "Core/DSUri.h"
#include "DSIConnSettings.h"
#include "ILogger.h"

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Corvo::DriverSupport {
class Proxy
{
public:
    using ProxyType = Uri::Scheme;

    // An HTTP proxy with an empty address.
    Proxy();
    // A host text is read as an authority (it may carry user info and a port); the arguments
    // replace what it holds. The scheme text must be one of the supported proxy schemes.
    Proxy(const std::string& in_scheme, const std::string& in_host, std::uint32_t in_port,
          const Uri::UserInfo& in_userInfo = Uri::UserInfo());
    Proxy(const std::string& in_scheme, const std::string& in_host, std::uint32_t in_port,
          const std::string& in_username, const std::string& in_password);
    // HTTP, unless the host text starts with a scheme and a colon.
    Proxy(const std::string& in_host, std::uint32_t in_port, const Uri::UserInfo& in_userInfo = Uri::UserInfo());
    Proxy(const std::string& in_host, std::uint32_t in_port, const std::string& in_username,
          const std::string& in_password);
    Proxy(ProxyType in_type, const std::string& in_host, std::uint32_t in_port,
          const Uri::UserInfo& in_userInfo = Uri::UserInfo());
    Proxy(ProxyType in_type, const std::string& in_host, std::uint32_t in_port, const std::string& in_username,
          const std::string& in_password);
    explicit Proxy(const Uri& in_address);

    // The proxy the keys describe, or null. "UseDefaultSystemProxy" takes the proxy of the
    // environment when it names one; otherwise "ProxyHost" (a bare host is an HTTP proxy,
    // "https://host" an HTTPS one; blanks around it dropped, a colon after its host refused,
    // whatever follows) with the required "ProxyPort". Credentials come from
    // "ProxyUid"/"ProxyPwd" unless the source carried its own.
    static std::shared_ptr<Proxy> ReadProxyConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                                              Corvo::Support::ILogger* in_log);
    // The other keys the credentials are read from, by the key they stand for: ProxyUsername
    // for ProxyUID, ProxyPassword for ProxyPWD. A DSN stores them under that key.
    static const std::map<Corvo::Support::corvo_wstring, std::vector<Corvo::Support::corvo_wstring>>&
    GetCredentialKeyAliases();
    // The system's proxy: on this platform the proxy variables of the environment, which the
    // HTTP library applies by its own rules (http_proxy, https_proxy, all_proxy, no_proxy). Null
    // when none of them is set.
    static std::shared_ptr<Proxy> GetSystemProxy();

    static bool IsSupportedProxyScheme(const std::string& in_text);
    static bool IsSupportedProxyType(ProxyType in_type);

    ProxyType GetProxyType() const { return m_address.GetScheme(); }
    std::string GetProxyTypeName() const { return Uri::GetSchemeName(m_address.GetScheme()); }
    const std::string& GetHost() const { return m_address.GetAuthority().GetHost(); }
    std::uint32_t GetPort() const { return m_address.GetAuthority().GetPort(); }
    const std::string& GetUsername() const { return m_address.GetAuthority().GetUserName(); }
    const std::string& GetPassword() const { return m_address.GetAuthority().GetPassword(); }
    bool HasCredentials() const { return m_hasCredentials; }
    const std::string& GetNonProxyHosts() const { return m_nonProxyHosts; }
    // The address as a URL; the user info only when asked for and present.
    std::string GetProxyUrl(bool in_includeCredentials) const;
    // The address is left to the environment's proxy variables.
    bool UsesEnvironment() const { return m_usesEnvironment; }

    // Puts the proxy on a libcurl handle: the address without user info (a password may hold any
    // character, and libcurl's errors about an address repeat it), the credentials through their
    // own options, and the bypass list; the environment's address is left to libcurl. Stops at the
    // first option libcurl refuses: its code, and its name in out_option.
    CURLcode SetCurlOptions(CURL* in_handle, const char*& out_option) const;
    // The host whose certificate the TLS handshake with the proxy checks, for requests to an https
    // server; empty when the proxy is reached in clear.
    std::string GetTlsHost() const;

    void SetHost(const std::string& in_host);
    void SetPort(std::uint32_t in_port);
    void SetPassword(const std::string& in_password);
    void SetUsername(const std::string& in_username);
    void SetUserInfo(const std::string& in_username, const std::string& in_password);
    void SetNonProxyHosts(const std::string& in_hosts) { m_nonProxyHosts = in_hosts; }
    // A text outside the written forms is ignored.
    void SetScheme(const std::string& in_text);
    void SetProxyType(ProxyType in_type) { m_address.SetScheme(in_type); }

    bool operator==(const Proxy& in_other) const
    {
        return (m_hasCredentials == in_other.m_hasCredentials) && (m_usesEnvironment == in_other.m_usesEnvironment) &&
               (m_address == in_other.m_address);
    }

private:
    // The address as libcurl is given it: scheme, host and port; empty for the environment's.
    std::string GetCurlAddress() const;
    void SetAuthorityFrom(const std::string& in_host, std::uint32_t in_port, const Uri::UserInfo* in_userInfo);

    Uri m_address;
    std::string m_nonProxyHosts;
    bool m_hasCredentials = false;
    bool m_usesEnvironment = false;
};
} // namespace Corvo::DriverSupport
