/*
 * Implements the credentials handed out once a client's GSSAPI context is established. The object
 * owns that context handle and deletes it when destroyed. It answers only GetName, which asks the
 * context for its source name and turns that name into text. Every other operation throws
 * InvalidOperationException through ThrowInvalidOperation, naming the method, the file and the
 * line.
 */
#include "KSAuthenticatedCredentials.h"

#include "ILogger.h"
#include "KSGSSAPIHelpers.h"
#include "LogAndTrace.h"

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

namespace {
constexpr const char* CLASS_NAME = "KSAuthenticatedCredentials";
}

KSAuthenticatedCredentials::KSAuthenticatedCredentials(ILogger* in_log, KSGSSAPIWrapper* in_wrapper,
                                                       gss_ctx_id_t in_contextHandle)
    : IHandleCredentials(in_log, in_wrapper), m_contextHandle(in_contextHandle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, CLASS_NAME);
}

KSAuthenticatedCredentials::~KSAuthenticatedCredentials()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "~KSAuthenticatedCredentials");
    // A null handle leaves nothing to delete. The minor status is dropped because a destructor
    // cannot report it.
    if (GSS_C_NO_CONTEXT != m_contextHandle)
    {
        OM_uint32 minor = 0;
        Wrapper().gss_delete_sec_context(&minor, &m_contextHandle, GSS_C_NO_BUFFER);
    }
}

std::unique_ptr<ISecurityContext> KSAuthenticatedCredentials::GetSecurityContext(const corvo_wstring&,
                                                                                 const corvo_wstring&)
{
    // Both overloads throw before touching their arguments, so the parameters are left unnamed.
    ThrowInvalidOperation("KSAuthenticatedCredentials::GetSecurityContext", __FILE__, __LINE__);
}

std::unique_ptr<ISecurityContext> KSAuthenticatedCredentials::GetSecurityContext(const corvo_wstring&)
{
    ThrowInvalidOperation("KSAuthenticatedCredentials::GetSecurityContext", __FILE__, __LINE__);
}

corvo_wstring KSAuthenticatedCredentials::GetName()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetName");
    KSGSSAPIWrapper& gss = Wrapper();
    OM_uint32 minor = 0;
    // KSName releases the client name when GetName ends, including when RaiseGssFailure or
    // DisplayName throws.
    KSName client(gss);
    // Only the source name is requested. The other outputs are passed as null, which GSSAPI takes
    // as not wanted.
    const OM_uint32 major = gss.gss_inquire_context(&minor, m_contextHandle, client.Out(), nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr);
    if (IsGssError(major))
    {
        // Reported as a credential-acquisition failure, the same error DisplayName is given below.
        RaiseGssFailure(gss, m_log, CLASS_NAME, "GetName", "Failed to inquire context for name", major, minor,
                        SI_ERR_IS_ACQUIRE_CRED_FAILED);
    }
    return DisplayName(gss, m_log, CLASS_NAME, client.Get(), SI_ERR_IS_ACQUIRE_CRED_FAILED);
}

std::intptr_t KSAuthenticatedCredentials::ExecuteAs(IExecuteAsFunctor&)
{
    // The functor is never run.
    ThrowInvalidOperation("KSAuthenticatedCredentials::ExecuteAs", __FILE__, __LINE__);
}

void* KSAuthenticatedCredentials::GetCredentialHandle(const corvo_wstring&)
{
    ThrowInvalidOperation("KSAuthenticatedCredentials::GetCredentialHandle", __FILE__, __LINE__);
}

void* KSAuthenticatedCredentials::GetCredentialHandle()
{
    ThrowInvalidOperation("KSAuthenticatedCredentials::GetCredentialHandle", __FILE__, __LINE__);
}
} // namespace Corvo::KerberosSupport
