/*
 * Drives one client-side GSSAPI context through gss_init_sec_context. The constructor imports the
 * target name. Each UpdateToken call feeds in the server's last token and returns the next token
 * to send, and an empty result means the exchange is done. The request flags can change only while
 * no library context exists.
 */
#include "KSSecurityContext.h"

#include "ILogger.h"
#include "KSGSSAPIHelpers.h"
#include "LogAndTrace.h"
#include "SupportException.h"
#include "tools/trace.h"

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

namespace {
constexpr const char* CLASS_NAME = "KSSecurityContext";
}

KSSecurityContext::KSSecurityContext(ILogger* in_log, KSGSSAPIWrapper* in_wrapper, gss_cred_id_t in_credentialHandle,
                                     const corvo_wstring& in_targetName)
    : m_log(in_log), m_wrapper(in_wrapper), m_credentialHandle(in_credentialHandle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, CLASS_NAME);
    OM_uint32 minor = 0;
    const OM_uint32 major = ImportName(*m_wrapper, &minor, in_targetName, &m_targetName);
    if (IsGssError(major))
    {
        RaiseGssFailure(*m_wrapper, m_log, CLASS_NAME, CLASS_NAME, "Failed to initialize security context", major,
                        minor, SI_ERR_IS_AUTH_FAILED);
    }
}

KSSecurityContext::~KSSecurityContext()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "~KSSecurityContext");
    OM_uint32 minor = 0;
    // Each handle is released only if it was made. The borrowed credential handle is left to its
    // owner.
    if (GSS_C_NO_CONTEXT != m_contextHandle)
    {
        m_wrapper->gss_delete_sec_context(&minor, &m_contextHandle, GSS_C_NO_BUFFER);
    }
    if (GSS_C_NO_NAME != m_targetName)
    {
        m_wrapper->gss_release_name(&minor, &m_targetName);
    }
}

SecurityToken KSSecurityContext::GetToken()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetToken");
    // An empty input token means there is no server token yet, the first step of a new exchange.
    return UpdateToken(SecurityToken());
}

SecurityToken KSSecurityContext::UpdateToken(SecurityToken in_token)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "UpdateToken");
    // in_token is a by-value copy, which supplies the non-const pointer gss_buffer_desc takes and
    // stays alive through the call.
    gss_buffer_desc input{in_token.size(), in_token.data()};
    KSOutputBuffer output(*m_wrapper);
    const OM_uint32 flags =
        (m_requestMutualAuthentication ? GSS_C_MUTUAL_FLAG : 0u) | (m_requestDelegation ? GSS_C_DELEG_FLAG : 0u);
    OM_uint32 minor = 0;
    // On the first call m_contextHandle is still GSS_C_NO_CONTEXT, and the library makes a context
    // and writes it back. From then on CheckNotBegun rejects flag changes.
    const OM_uint32 major = m_wrapper->gss_init_sec_context(
        &minor, m_credentialHandle, &m_contextHandle, m_targetName, GSS_C_NO_OID, flags, GSS_C_INDEFINITE,
        GSS_C_NO_CHANNEL_BINDINGS, in_token.empty() ? GSS_C_NO_BUFFER : &input, nullptr, output.Get(), nullptr,
        nullptr);
    if (IsGssError(major))
    {
        RaiseGssFailure(*m_wrapper, m_log, CLASS_NAME, "UpdateToken", "Failed to initialize security context", major,
                        minor, SI_ERR_IS_AUTH_FAILED);
    }
    // Output bytes are the next token to send, and an empty output is taken as the end of the
    // exchange.
    if (output.HasBytes())
    {
        CORVO_LOG_DEBUG(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "UpdateToken", "Output token size: %llu",
                        static_cast<unsigned long long>(output.Get()->length));
        return output.ToToken();
    }
    CORVO_LOG_INFO(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "UpdateToken", "Security context has been established.");
    return SecurityToken();
}

void KSSecurityContext::CheckNotBegun() const
{
    // Once the library context exists, later flag changes are refused with
    // SI_ERR_SEC_CONTEXT_IN_PROGRESS.
    if (GSS_C_NO_CONTEXT != m_contextHandle)
    {
        CORVO_THROW(SupportException(SupportError(SI_ERR_SEC_CONTEXT_IN_PROGRESS)));
    }
}

void KSSecurityContext::SetRequestMutualAuthentication(bool in_request)
{
    CheckNotBegun();
    m_requestMutualAuthentication = in_request;
}

void KSSecurityContext::SetRequestDelegation(bool in_request)
{
    CheckNotBegun();
    m_requestDelegation = in_request;
}
} // namespace Corvo::KerberosSupport
