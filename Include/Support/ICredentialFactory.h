// Integrated security: credentials (the process user's own, or a client's that a server side
// accepted), the security contexts that make the tokens of one exchange with a service, and the
// factory that creates credentials. Callers see only these interfaces; the security library
// behind them (GSSAPI here, SSPI on Windows) stays inside its implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "corvo_wstring.h"

namespace Corvo {
namespace Support {

class ILogger;

// A token of a security exchange. Tokens move: UpdateToken takes its input by value and releases
// it before returning; every token returned is the caller's.
using SecurityToken = std::vector<uint8_t>;

// One client-side token exchange with one target service.
class ISecurityContext
{
public:
    virtual ~ISecurityContext() = default;
    // The first token of the exchange: UpdateToken with the empty token.
    virtual SecurityToken GetToken() = 0;
    // Takes the peer's token and gives the next one to send; empty once the context is established.
    virtual SecurityToken UpdateToken(SecurityToken in_token) = 0;
    // The request flags are fixed once the exchange has begun: setting one then throws
    // SI_ERR_SEC_CONTEXT_IN_PROGRESS and leaves it unchanged. Both are false on a new context.
    virtual void SetRequestMutualAuthentication(bool in_request) = 0;
    virtual bool GetRequestMutualAuthentication() = 0;
    virtual void SetRequestDelegation(bool in_request) = 0;
    virtual bool GetRequestDelegation() = 0;
};

// What ExecuteAs runs.
class IExecuteAsFunctor
{
public:
    virtual ~IExecuteAsFunctor() = default;
    virtual std::intptr_t operator()() = 0;
};

class ICredentials
{
public:
    virtual ~ICredentials() = default;
    // A new context for an exchange with the target (the service's principal, "service/host"),
    // on the credentials of the named principal (acquired on first use) or on the default ones.
    virtual std::unique_ptr<ISecurityContext> GetSecurityContext(const corvo_wstring& in_principalName,
                                                                 const corvo_wstring& in_targetName) = 0;
    virtual std::unique_ptr<ISecurityContext> GetSecurityContext(const corvo_wstring& in_targetName) = 0;
    // Local credentials: the principal of the default credentials; authenticated credentials: the
    // client's name.
    virtual corvo_wstring GetName() = 0;
    // Runs the functor once under the identity the credentials stand for; returns its result.
    virtual std::intptr_t ExecuteAs(IExecuteAsFunctor& in_functor) = 0;
};

// The common base of credentials that hold handles of the security library. The logger and the
// library object go on to every context the credentials make; neither is owned.
class IHandleCredentials : public ICredentials
{
public:
    IHandleCredentials(ILogger* in_log, void* in_securityLibrary) : m_log(in_log), m_securityLibrary(in_securityLibrary)
    {}
    // The library's credential handle of the principal, or of the default credentials, acquired on
    // first use and owned by these credentials.
    virtual void* GetCredentialHandle(const corvo_wstring& in_principalName) = 0;
    virtual void* GetCredentialHandle() = 0;

protected:
    ILogger* m_log;
    void* m_securityLibrary;
};

class ICredentialFactory
{
public:
    virtual ~ICredentialFactory() = default;
    // The process user's credentials for a client; null when the platform has none to give. They
    // stay usable after the factory is gone.
    virtual std::unique_ptr<ICredentials> GetLocalCredentials() = 0;
    // One step of accepting a client's token: the client's credentials once the context is
    // established, else null with the server's next token in out_output.
    virtual std::unique_ptr<ICredentials> GetAuthenticatedCredentials(SecurityToken in_input,
                                                                      SecurityToken& out_output) = 0;
};

// The platform's own integrated security. This platform has no SSPI: the factory reports no
// local credentials and refuses every handshake with "IntegratedSecurityAuthFailed". Kerberos
// over GSSAPI is the Kerberos support's own factory.
class CorvoCredentialFactory : public ICredentialFactory
{
public:
    CorvoCredentialFactory(ILogger* in_log, void* in_securityHandle);
    std::unique_ptr<ICredentials> GetLocalCredentials() override;
    std::unique_ptr<ICredentials> GetAuthenticatedCredentials(SecurityToken in_input,
                                                              SecurityToken& out_output) override;

    // "Status Code: " and the status as an unsigned number (the platform has no status texts).
    static corvo_wstring GetSecurityStatusText(int32_t in_status);

private:
    ILogger* m_log;
    void* m_securityHandle;
};

} // namespace Support
} // namespace Corvo
