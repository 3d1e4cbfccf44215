// How the HTTP handle of a client makes its requests: TLS, the proxy, who it says it is, cookies,
// redirects, and the limits on time and size. The connection's keys fill one value at connect;
// every RESTAction takes a copy of it when it is made and reads nothing else of the keys for it.
#pragma once

#include "Core/DSProxy.h"
#include "Core/DSSSLSettings.h"
#include "PRConstants.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Corvo::Presto {
// A number of seconds that the application may change while requests of other threads read it:
// every copy of the options shares the one value, so a change reaches the handles made earlier.
class RESTSharedSeconds
{
public:
    std::uint32_t Get() const { return m_value->load(std::memory_order_relaxed); }
    void Set(std::uint32_t in_value) { m_value->store(in_value, std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<std::uint32_t>> m_value = std::make_shared<std::atomic<std::uint32_t>>(0);
};

struct RESTTransportOptions
{
    // TLS, read by ReadSslConnectionSettings; m_isSSLEnabled also chooses the scheme of the server.
    Corvo::DriverSupport::DSSSLSettings m_sslSettings;
    // "Min_TLS".
    std::int32_t m_minTls = Corvo::DriverSupport::DS_TLS_1_2;
    // The proxy the keys asked for (its TLS also fetches revocation lists); null for none.
    std::shared_ptr<Corvo::DriverSupport::Proxy> m_proxySettings;
    std::string m_userAgent;
    // "EnableCookies", and "CookieJar", the file the cookies are written to (empty: none).
    bool m_enableCookies = true;
    std::string m_cookieJar;
    // "AllowHTTPRedirect".
    bool m_allowRedirects = false;

    // How long an overloaded server (502, 503, 504) is retried, in seconds of wall-clock time.
    std::int32_t m_retryDeadlineSeconds = 60;
    // A transfer that moves no byte for this long fails ("StallTimeout").
    std::uint32_t m_stallTimeoutSeconds = PR_DEFAULT_STALL_SECONDS;
    // How long the browser sign-in may take ("SignInTimeout").
    std::uint32_t m_signInTimeoutSeconds = 300;
    // SQL_ATTR_CONNECTION_TIMEOUT: the time one request may take; 0: no limit. Read as each
    // request starts.
    RESTSharedSeconds m_connectionTimeout;
    // The largest answer body taken ("MaxResponseSizeMB").
    std::uint64_t m_maxResponseBytes = std::uint64_t{PR_DEFAULT_MAX_RESPONSE_MB} << 20;
};
} // namespace Corvo::Presto
