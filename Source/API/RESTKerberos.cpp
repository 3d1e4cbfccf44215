#include "RESTKerberos.h"

#include "CriticalSection.h"
#include "ErrorException.h"
#include "ICredentialFactory.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "RESTAuthState.h"
#include "Security/DSEncryptionUtils.h"

namespace Corvo::Presto::RESTKerberos {
using namespace Corvo::Support;

void SetNegotiateOptions(CURL* in_handle, const PRConnectionSettings& in_settings, const RESTAuthState& in_auth)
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
    if (RESTAuthState::KerberosCheck::SETTLED == in_auth.GetKerberosCheck())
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

std::string OwnTokenHeader(const PRConnectionSettings& in_settings, RESTAuthState& io_auth, ILogger* in_log)
{
    if (!io_auth.IsSendingGSSAPIToken())
    {
        return std::string();
    }
    if (nullptr == in_settings.m_credentials)
    {
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, corvo_wstring(u"PRCredentialsNotAvailableError"));
    }
    corvo_wstring principal = in_settings.m_serverSPN;
    if (0 == principal.GetLength())
    {
        const std::string service = in_settings.m_krbServiceName.empty() ? "HTTP" : in_settings.m_krbServiceName;
        principal = corvo_wstring::CreateFromUTF8(service + "/" + in_settings.m_host);
    }
    // Statements of the connection may ask at once (a page prefetched beside another query).
    CriticalSectionLock lock(io_auth.GetKerberosTokenLock());
    std::unique_ptr<ISecurityContext> context = in_settings.m_credentials->GetSecurityContext(principal);
    if (in_settings.m_delegateKrbCreds)
    {
        context->SetRequestDelegation(true);
    }
    const SecurityToken token = context->GetToken();
    CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, "RESTKerberos", "OwnTokenHeader", "Kerberos token of %zu bytes for %s.",
                    token.size(), principal.GetAsUTF8().c_str());
    return "Authorization: Negotiate " +
           Corvo::DriverSupport::DSEncryptionUtils::Base64Encode(token.data(), token.size());
}

void CheckOfferedMethods(CURL* in_handle, const PRConnectionSettings& in_settings, RESTAuthState& io_auth)
{
    if (RESTAuthState::KerberosCheck::NOT_KNOWN != io_auth.GetKerberosCheck())
    {
        return;
    }
    RESTAuthState::KerberosCheck check = RESTAuthState::KerberosCheck::SETTLED;
    if ((AUTH_KERBEROS == in_settings.m_authType) && !in_settings.m_useGSSAPI)
    {
        long offered = 0;
        curl_easy_getinfo(in_handle, CURLINFO_HTTPAUTH_AVAIL, &offered);
        // A server may offer several methods besides Negotiate (password, tokens): only the lack
        // of Negotiate says that it does not use Kerberos.
        if (0 == (offered & static_cast<long>(CURLAUTH_NEGOTIATE)))
        {
            check = RESTAuthState::KerberosCheck::SERVER_IGNORES;
        }
    }
    io_auth.SetKerberosCheck(check);
}
} // namespace Corvo::Presto::RESTKerberos
