#include "RESTKerberos.h"

#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "CriticalSection.h"
#include "ErrorException.h"
#include "ICredentialFactory.h"
#include "LogAndTrace.h"
#include "Security/DSEncryptionUtils.h"

#include <optional>

namespace Corvo::Presto::RESTKerberos {
using namespace Corvo::Support;

void SetNegotiateOptions(CURL* in_handle, const PRConnectionSettings& in_settings)
{
    if ((AUTH_KERBEROS != in_settings.m_authType) || in_settings.m_useGSSAPI)
    {
        return;
    }
    // Empty user and password: libcurl takes the user's tickets from the default cache.
    curl_easy_setopt(in_handle, CURLOPT_USERNAME, "");
    curl_easy_setopt(in_handle, CURLOPT_PASSWORD, "");
    // Until the connection knows that the server uses Kerberos, a request goes without a token
    // first (CURLAUTH_ONLY): only a server that asks gets one, and the methods it offered tell
    // whether it uses Kerberos. Once it is known, libcurl sends the token at once.
    if (3 == in_settings.m_kerberosCheckState)
    {
        curl_easy_setopt(in_handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NEGOTIATE));
    }
    else
    {
        curl_easy_setopt(in_handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_ONLY));
        // libcurl repeats a POST refused with 401 on the same HTTP/2 stream's connection while the
        // server has already reset the stream it did not read ("not closed cleanly"): the
        // exchange with a 401 goes over HTTP/1.1, which sends the body again on a clean request.
        curl_easy_setopt(in_handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
    if (!in_settings.m_krbServiceName.empty())
    {
        curl_easy_setopt(in_handle, CURLOPT_SERVICE_NAME, in_settings.m_krbServiceName.c_str());
    }
}

std::string OwnTokenHeader(PRConnectionSettings& io_settings, ILogger* in_log)
{
    if (!io_settings.m_sendGSSAPIToken)
    {
        return std::string();
    }
    if (nullptr == io_settings.m_credentials)
    {
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, corvo_wstring(u"PRCredentialsNotAvailableError"));
    }
    // Statements of the connection may ask at once (a page prefetched beside another query).
    std::optional<CriticalSectionLock> lock;
    if (nullptr != io_settings.m_kerberosTokenLock)
    {
        lock.emplace(*io_settings.m_kerberosTokenLock);
    }
    if (0 == io_settings.m_serverSPN.GetLength())
    {
        const std::string service = io_settings.m_krbServiceName.empty() ? "HTTP" : io_settings.m_krbServiceName;
        io_settings.m_serverSPN = corvo_wstring::CreateFromUTF8(service + "/" + io_settings.m_host);
    }
    std::unique_ptr<ISecurityContext> context = io_settings.m_credentials->GetSecurityContext(io_settings.m_serverSPN);
    if (io_settings.m_delegateKrbCreds)
    {
        context->SetRequestDelegation(true);
    }
    const SecurityToken token = context->GetToken();
    CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, "RESTAction", "DoAction", "Kerberos token of %zu bytes for %s.",
                    token.size(), io_settings.m_serverSPN.GetAsUTF8().c_str());
    return "Authorization: Negotiate " +
           Corvo::DriverSupport::DSEncryptionUtils::Base64Encode(token.data(), token.size());
}

void CheckOfferedMethods(CURL* in_handle, PRConnectionSettings& io_settings)
{
    if (0 != io_settings.m_kerberosCheckState)
    {
        return;
    }
    io_settings.m_kerberosCheckState = 3;
    if ((AUTH_KERBEROS == io_settings.m_authType) && !io_settings.m_useGSSAPI)
    {
        long offered = 0;
        curl_easy_getinfo(in_handle, CURLINFO_HTTPAUTH_AVAIL, &offered);
        // A server may offer several methods besides Negotiate (password, tokens): only the lack
        // of Negotiate says that it does not use Kerberos.
        if (0 == (offered & static_cast<long>(CURLAUTH_NEGOTIATE)))
        {
            io_settings.m_kerberosCheckState = 1;
        }
    }
}
} // namespace Corvo::Presto::RESTKerberos
