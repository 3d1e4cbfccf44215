// One client-side GSSAPI exchange with one target service. The target is imported when the context
// is made; the library's context exists from the first step on, and with it the request flags are
// fixed. An empty input token on a context whose exchange has begun continues that exchange.
#pragma once

#include "ICredentialFactory.h"
#include "KSGSSAPIWrapper.h"

namespace Corvo::Support {
class ILogger;
}

namespace Corvo::KerberosSupport {
class KSSecurityContext : public Corvo::Support::ISecurityContext
{
public:
    // Borrows the credential handle, which must outlive the context. A target the library cannot
    // import throws IntegratedSecurityAuthFailed.
    KSSecurityContext(Corvo::Support::ILogger* in_log, KSGSSAPIWrapper* in_wrapper, gss_cred_id_t in_credentialHandle,
                      const Corvo::Support::corvo_wstring& in_targetName);
    ~KSSecurityContext() override;
    KSSecurityContext(const KSSecurityContext&) = delete;
    KSSecurityContext& operator=(const KSSecurityContext&) = delete;

    Corvo::Support::SecurityToken GetToken() override;
    Corvo::Support::SecurityToken UpdateToken(Corvo::Support::SecurityToken in_token) override;
    void SetRequestMutualAuthentication(bool in_request) override;
    bool GetRequestMutualAuthentication() override { return m_requestMutualAuthentication; }
    void SetRequestDelegation(bool in_request) override;
    bool GetRequestDelegation() override { return m_requestDelegation; }

private:
    void CheckNotBegun() const;

    Corvo::Support::ILogger* m_log;
    KSGSSAPIWrapper* m_wrapper;
    gss_cred_id_t m_credentialHandle;
    gss_name_t m_targetName = GSS_C_NO_NAME;
    gss_ctx_id_t m_contextHandle = GSS_C_NO_CONTEXT;
    bool m_requestMutualAuthentication = false;
    bool m_requestDelegation = false;
};
} // namespace Corvo::KerberosSupport
