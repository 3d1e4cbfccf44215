// The TLS and proxy options of the HTTP handle. The handshake itself (the OpenSSL context hook,
// certificate verification, revocation lists) lives in the driver-support layer's DSSSLUtils.
#include "Core/DSProxy.h"
#include "ErrorException.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "GeneralUtils/DSSSLUtils.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "RESTAction.h"

using namespace Corvo::Support;
using Corvo::DriverSupport::DSSSLUtils;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "RESTAction";
}

long RESTAction::GetSslVersion(std::int32_t in_minTls, ILogger* in_log)
{
    static constexpr struct
    {
        long m_version;
        const char* m_name;
    } VERSIONS[] = {{CURL_SSLVERSION_TLSv1_0, "TLS 1.0"},
                    {CURL_SSLVERSION_TLSv1_1, "TLS 1.1"},
                    {CURL_SSLVERSION_TLSv1_2, "TLS 1.2"},
                    {CURL_SSLVERSION_TLSv1_3, "TLS 1.3"}};
    PR_LOG_ENTRANCE(in_log, CLASS_NAME);
    const bool known = (in_minTls >= 0) && (in_minTls < static_cast<std::int32_t>(std::size(VERSIONS)));
    CORVO_LOG_TRACE(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "GetSslVersion", "Minimum TLS version: %s",
                    known ? VERSIONS[in_minTls].m_name : "the default");
    return known ? VERSIONS[in_minTls].m_version : static_cast<long>(CURL_SSLVERSION_DEFAULT);
}

void RESTAction::SetTlsOptions(CURL* in_handle, const std::string& in_url, Corvo::DriverSupport::DSSSLSettings& io_tls)
{
    const Corvo::DriverSupport::DSSSLSettings& ssl = io_tls;
    if (!ssl.m_isSSLEnabled)
    {
        return;
    }
    const auto check = [&](CURLcode in_code) { CheckOption(in_code, io_tls, in_url); };
    check(curl_easy_setopt(in_handle, CURLOPT_SSLVERSION, GetSslVersion(m_transport.m_minTls, m_log)));
    check(curl_easy_setopt(in_handle, CURLOPT_SSL_CTX_FUNCTION, &DSSSLUtils::SslCtxCallback));
    check(curl_easy_setopt(in_handle, CURLOPT_SSL_CTX_DATA, &io_tls));
    check(curl_easy_setopt(in_handle, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(in_handle, CURLOPT_SSL_VERIFYHOST, ssl.m_allowHostNameCNMismatch ? 0L : 2L));
    // The anchors are the certificates file alone, or the store the context hook installs; never
    // the bundle the HTTP library was built with.
    const bool useFile = !ssl.m_useSystemTrustStore && !ssl.m_trustedCerts.empty();
    const char* file = useFile ? ssl.m_trustedCerts.c_str() : nullptr;
    check(curl_easy_setopt(in_handle, CURLOPT_CAINFO, file));
    check(curl_easy_setopt(in_handle, CURLOPT_CAPATH, static_cast<char*>(nullptr)));
    // A TLS proxy gets the same anchors and none of the server's exceptions. The context hook runs
    // for its handshake too, and tells the two apart by the names of the hosts.
    check(curl_easy_setopt(in_handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(in_handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L));
    check(curl_easy_setopt(in_handle, CURLOPT_PROXY_CAINFO, file));
    check(curl_easy_setopt(in_handle, CURLOPT_PROXY_CAPATH, static_cast<char*>(nullptr)));
    io_tls.m_serverHost.clear();
    Corvo::DriverSupport::DSCURLUtils::GetUrlParts(in_url, 0, {{CURLUPART_HOST, &io_tls.m_serverHost}});
    io_tls.m_tlsProxyHost = m_transport.m_proxySettings ? m_transport.m_proxySettings->GetTlsHost() : std::string();
    if (ssl.m_isTwoWaySSL)
    {
        check(curl_easy_setopt(in_handle, CURLOPT_SSLCERT, ssl.m_clientCert.c_str()));
        check(curl_easy_setopt(in_handle, CURLOPT_KEYPASSWD, ssl.m_clientPrivateKeyPassword.c_str()));
        check(curl_easy_setopt(in_handle, CURLOPT_SSLKEY, ssl.m_clientPrivateKey.c_str()));
    }
}

CURLcode RESTAction::SetProxyOptions(CURL* in_handle)
{
    const std::shared_ptr<Corvo::DriverSupport::Proxy>& proxy = m_transport.m_proxySettings;
    if (!proxy)
    {
        // No proxy asked for: the environment's proxy variables must not pick one either.
        return curl_easy_setopt(in_handle, CURLOPT_PROXY, "");
    }
    const char* option = nullptr;
    return proxy->SetCurlOptions(in_handle, option);
}
} // namespace Corvo::Presto
