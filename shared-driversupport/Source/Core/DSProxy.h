// The HTTP proxy a connection's keys describe. Only the record and the reading of its keys live
// here; the HTTP client is the one that would route requests through it.
#pragma once

#include "DSIConnSettings.h"
#include "ILogger.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Corvo::DriverSupport {
class Proxy
{
public:
    Proxy(std::string in_host, std::uint16_t in_port, std::string in_username, std::string in_password);

    // The proxy the keys describe, or null when "ProxyHost" is absent. A host without
    // "ProxyPort", an invalid port, or a proxy user without "ProxyPwd" fails; the system proxy
    // choice ("UseDefaultSystemProxy") is kept for the HTTP client to resolve.
    static std::shared_ptr<Proxy> ReadProxyConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                                              Corvo::Support::ILogger* in_log);

    const std::string& GetHost() const { return m_host; }
    std::uint16_t GetPort() const { return m_port; }
    const std::string& GetUsername() const { return m_username; }
    const std::string& GetPassword() const { return m_password; }
    const std::string& GetNonProxyHosts() const { return m_nonProxyHosts; }
    bool HasCredentials() const { return m_hasCredentials; }
    bool UsesSystemProxy() const { return m_useSystemProxy; }

    void SetHost(const std::string& in_host) { m_host = in_host; }
    void SetPort(std::uint16_t in_port) { m_port = in_port; }
    void SetUsername(const std::string& in_username)
    {
        m_username = in_username;
        m_hasCredentials = !m_username.empty();
    }
    void SetPassword(const std::string& in_password) { m_password = in_password; }
    void SetNonProxyHosts(const std::string& in_hosts) { m_nonProxyHosts = in_hosts; }

private:
    std::string m_host;
    std::uint16_t m_port = 0;
    std::string m_username;
    std::string m_password;
    std::string m_nonProxyHosts;
    bool m_hasCredentials = false;
    bool m_useSystemProxy = false;
};
} // namespace Corvo::DriverSupport
