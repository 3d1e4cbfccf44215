// The credential factory of the Kerberos support: local credentials over GSSAPI for clients, and
// the acceptance of a client's tokens, step by step, until its context is established.
#pragma once

#include "ICredentialFactory.h"
#include "KSGSSAPIWrapper.h"

namespace Corvo::KerberosSupport {
class KSLocalCredentials;

class KSCredentialFactory : public Corvo::Support::ICredentialFactory
{
public:
    KSCredentialFactory(Corvo::Support::ILogger* in_log, KSGSSAPIWrapper* in_wrapper);
    ~KSCredentialFactory() override;
    KSCredentialFactory(const KSCredentialFactory&) = delete;
    KSCredentialFactory& operator=(const KSCredentialFactory&) = delete;

    std::unique_ptr<Corvo::Support::ICredentials> GetLocalCredentials() override;
    // Accepts with the default acceptor credentials (the library's keytab); the exchange in
    // progress is kept between calls and handed to the credentials once established.
    std::unique_ptr<Corvo::Support::ICredentials> GetAuthenticatedCredentials(
        Corvo::Support::SecurityToken in_input, Corvo::Support::SecurityToken& out_output) override;

private:
    Corvo::Support::ILogger* m_log;
    KSGSSAPIWrapper* m_wrapper;
    std::unique_ptr<KSLocalCredentials> m_acceptorCredentials;
    gss_ctx_id_t m_contextHandle = GSS_C_NO_CONTEXT;
};
} // namespace Corvo::KerberosSupport
