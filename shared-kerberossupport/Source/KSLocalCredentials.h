// The GSSAPI credentials of the process user (or, inbound, those a server side accepts tokens
// with): one library handle per principal, acquired on first use and kept until the object goes.
// Credentials bound to a credentials cache take every handle from that cache (a connection's own
// kinit cache); unbound ones use the library's default cache.
#pragma once

#include "ICredentialFactory.h"
#include "KSGSSAPIWrapper.h"

#include <map>
#include <string>

namespace Corvo::KerberosSupport {
class KSLocalCredentials : public Corvo::Support::IHandleCredentials
{
public:
    KSLocalCredentials(Corvo::Support::ILogger* in_log, KSGSSAPIWrapper* in_wrapper, bool in_inbound,
                       std::string in_credentialsCache = std::string());
    ~KSLocalCredentials() override;
    KSLocalCredentials(const KSLocalCredentials&) = delete;
    KSLocalCredentials& operator=(const KSLocalCredentials&) = delete;

    std::unique_ptr<Corvo::Support::ISecurityContext> GetSecurityContext(
        const Corvo::Support::corvo_wstring& in_principalName,
        const Corvo::Support::corvo_wstring& in_targetName) override;
    std::unique_ptr<Corvo::Support::ISecurityContext> GetSecurityContext(
        const Corvo::Support::corvo_wstring& in_targetName) override;
    Corvo::Support::corvo_wstring GetName() override;
    std::intptr_t ExecuteAs(Corvo::Support::IExecuteAsFunctor& in_functor) override;
    void* GetCredentialHandle(const Corvo::Support::corvo_wstring& in_principalName) override;
    void* GetCredentialHandle() override;

    // The principal behind a handle.
    Corvo::Support::corvo_wstring GetName(gss_cred_id_t in_handle);

private:
    // Principals compare without regard to case (locale-free folding).
    struct PrincipalLess
    {
        bool operator()(const Corvo::Support::corvo_wstring& in_left,
                        const Corvo::Support::corvo_wstring& in_right) const;
    };

    // The handle for the principal, or for the default credentials when it is the NULL string.
    gss_cred_id_t DelayAcquireCredentials(const Corvo::Support::corvo_wstring& in_userPrincipalName);
    KSGSSAPIWrapper& Wrapper() { return *static_cast<KSGSSAPIWrapper*>(m_securityLibrary); }

    const bool m_inbound;
    const std::string m_credentialsCache;
    gss_cred_id_t m_defaultCredentialHandle = GSS_C_NO_CREDENTIAL;
    std::map<Corvo::Support::corvo_wstring, gss_cred_id_t, PrincipalLess> m_handles;
};
} // namespace Corvo::KerberosSupport
