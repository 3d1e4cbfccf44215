#include "Core/DSProxy.h"

#include "Core/DSConnectionUtils.h"
#include "ErrorException.h"
#include "LogAndTrace.h"

using Corvo::Support::corvo_wstring;

namespace Corvo::DriverSupport {
Proxy::Proxy(std::string in_host, std::uint16_t in_port, std::string in_username, std::string in_password)
    : m_host(std::move(in_host)), m_port(in_port), m_username(std::move(in_username)),
      m_password(std::move(in_password)), m_hasCredentials(!m_username.empty())
{}

std::shared_ptr<Proxy> Proxy::ReadProxyConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                                          Corvo::Support::ILogger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, "Corvo::DriverSupport", "Proxy", "ReadProxyConnectionSettings");
    const DSConnectionSettingProperties plain;
    DSConnectionSettingProperties aliased;
    aliased.m_aliases[corvo_wstring(u"ProxyUid")] = {corvo_wstring(u"ProxyUsername")};
    aliased.m_aliases[corvo_wstring(u"ProxyPwd")] = {corvo_wstring(u"ProxyPassword")};

    bool useSystemProxy = false;
    DSConnectionUtils::ReadBooleanSetting(corvo_wstring(u"UseDefaultSystemProxy"), in_settings, useSystemProxy, false,
                                          in_log, plain);
    std::string host;
    if (!DSConnectionUtils::ReadUTF8StringSetting(corvo_wstring(u"ProxyHost"), in_settings, host, false, in_log, plain))
    {
        if (!useSystemProxy)
        {
            return nullptr;
        }
        auto proxy = std::make_shared<Proxy>(std::string(), 0, std::string(), std::string());
        proxy->m_useSystemProxy = true;
        return proxy;
    }
    std::uint16_t port = 0;
    if (!DSConnectionUtils::ReadPort(in_settings, port, true, in_log, plain, corvo_wstring(u"ProxyPort")))
    {
        // "ThrowIfInvalidPort" off lets the server port fall back to its default; a proxy port has
        // none, and port 0 would send the requests nowhere.
        corvo_wstring text;
        DSConnectionUtils::ReadSetting(corvo_wstring(u"ProxyPort"), in_settings, text, in_log, true, plain);
        throw Corvo::Support::ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::DS_ERROR,
                                             u"DSInvalidPortError", {corvo_wstring(u"ProxyPort"), text});
    }
    std::string user;
    std::string password;
    DSConnectionUtils::ReadUTF8StringSetting(corvo_wstring(u"ProxyUid"), in_settings, user, false, in_log, aliased);
    DSConnectionUtils::ReadUTF8StringSetting(corvo_wstring(u"ProxyPwd"), in_settings, password, !user.empty(), in_log,
                                             aliased);
    auto proxy = std::make_shared<Proxy>(host, port, user, password);
    proxy->m_useSystemProxy = useSystemProxy;
    std::string ignoreList;
    DSConnectionUtils::ReadUTF8StringSetting(corvo_wstring(u"ProxyIgnoreList"), in_settings, ignoreList, false, in_log,
                                             plain);
    proxy->SetNonProxyHosts(ignoreList);
    return proxy;
}
} // namespace Corvo::DriverSupport
