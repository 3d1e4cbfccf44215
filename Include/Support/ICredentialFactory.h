// Credentials for integrated security: the factory hands out the process user's credentials and
// accepts a client's security tokens until an authenticated context exists.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "corvo_wstring.h"

namespace Corvo {
namespace Support {

class ILogger;

class ICredentials
{
public:
    virtual ~ICredentials() = default;
};

class IAuthenticatedCredentials
{
public:
    virtual ~IAuthenticatedCredentials() = default;
};

using SecurityToken = std::vector<uint8_t>;

class ICredentialFactory
{
public:
    virtual ~ICredentialFactory() = default;
    // The process user's credentials for a client; null when the platform has none to give.
    virtual std::unique_ptr<ICredentials> GetLocalCredentials() = 0;
    // One exchange of a handshake: null while another exchange is needed.
    virtual std::unique_ptr<IAuthenticatedCredentials> GetAuthenticatedCredentials(SecurityToken in_input,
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
    std::unique_ptr<IAuthenticatedCredentials> GetAuthenticatedCredentials(SecurityToken in_input,
                                                                           SecurityToken& out_output) override;

    // "Status Code: " and the status as an unsigned number (the platform has no status texts).
    static corvo_wstring GetSecurityStatusText(int32_t in_status);

private:
    ILogger* m_log;
    void* m_securityHandle;
};

} // namespace Support
} // namespace Corvo
