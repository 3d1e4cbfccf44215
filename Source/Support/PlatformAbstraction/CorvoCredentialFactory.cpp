/*
 * Credential factory whose calls never yield credentials. GetLocalCredentials returns null.
 * GetAuthenticatedCredentials clears the output token, traces and logs a failure built from
 * NO_CREDENTIALS_STATUS, then throws SI_ERR_IS_AUTH_FAILED with that text as its parameter.
 */
#include "ICredentialFactory.h"

#include <string>

#include "ILogger.h"
#include "Exceptions/SupportErrors.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

namespace {
// SEC_E_NO_CREDENTIALS: what SSPI reports when no security package can supply credentials.
constexpr int32_t NO_CREDENTIALS_STATUS = static_cast<int32_t>(0x8009030E);
} // namespace

CorvoCredentialFactory::CorvoCredentialFactory(ILogger* in_log, void* in_securityHandle)
    : m_log(in_log), m_securityHandle(in_securityHandle)
{}

std::unique_ptr<ICredentials> CorvoCredentialFactory::GetLocalCredentials()
{
    return nullptr;
}

std::unique_ptr<ICredentials> CorvoCredentialFactory::GetAuthenticatedCredentials(SecurityToken,
                                                                                  SecurityToken& out_output)
{
    out_output.clear();
    std::string error = GetSecurityStatusText(NO_CREDENTIALS_STATUS).GetAsUTF8();
    CORVO_TRACE(1, "Failed accepting security token: %s", error.c_str());
    // The error log is written only when a logger is set and its level reaches LOG_ERROR; the
    // trace and the throw happen either way.
    if (m_log && m_log->GetLogLevel() >= LOG_ERROR)
        m_log->LogError("Corvo::Support", "CorvoCredentialFactory", "GetAuthenticatedCredentials",
                        "Failed accepting security token: %s", error.c_str());
    Errors::ThrowSupport(
        CORVO_THROW_SITE("SupportException((SI_ERR_IS_AUTH_FAILED), QAD_LOCALIZABLE_STRING_VEC1((error)))"),
        SI_ERR_IS_AUTH_FAILED, {error});
}

corvo_wstring CorvoCredentialFactory::GetSecurityStatusText(int32_t in_status)
{
    // The status is printed as unsigned decimal, so -1 reads "Status Code: 4294967295".
    return corvo_wstring::CreateFromUTF8("Status Code: " + std::to_string(static_cast<uint32_t>(in_status)));
}

} // namespace Support
} // namespace Corvo
