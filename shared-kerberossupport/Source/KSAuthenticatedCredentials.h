// The credentials of a client whose token the factory accepted: the established context, whose
// initiator is the client. They name the client and refuse everything else.
#pragma once

#include "ICredentialFactory.h"
#include "KSGSSAPIWrapper.h"

namespace Corvo::KerberosSupport {
class KSAuthenticatedCredentials : public Corvo::Support::IHandleCredentials
{
public:
    // Takes the context over.
    KSAuthenticatedCredentials(Corvo::Support::ILogger* in_log, KSGSSAPIWrapper* in_wrapper,
                               gss_ctx_id_t in_contextHandle);
    ~KSAuthenticatedCredentials() override;
    KSAuthenticatedCredentials(const KSAuthenticatedCredentials&) = delete;
    KSAuthenticatedCredentials& operator=(const KSAuthenticatedCredentials&) = delete;

    // Refused: InvalidOperationException.
    std::unique_ptr<Corvo::Support::ISecurityContext> GetSecurityContext(
        const Corvo::Support::corvo_wstring& in_principalName,
        const Corvo::Support::corvo_wstring& in_targetName) override;
    std::unique_ptr<Corvo::Support::ISecurityContext> GetSecurityContext(
        const Corvo::Support::corvo_wstring& in_targetName) override;
    // The client's name; a failure throws FailedToAcquireCredentials.
    Corvo::Support::corvo_wstring GetName() override;
    // Refused without running the functor: this platform cannot act as the client.
    std::intptr_t ExecuteAs(Corvo::Support::IExecuteAsFunctor& in_functor) override;
    void* GetCredentialHandle(const Corvo::Support::corvo_wstring& in_principalName) override;
    void* GetCredentialHandle() override;

private:
    KSGSSAPIWrapper& Wrapper() { return *static_cast<KSGSSAPIWrapper*>(m_securityLibrary); }

    gss_ctx_id_t m_contextHandle;
};
} // namespace Corvo::KerberosSupport
