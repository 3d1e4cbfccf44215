/*
 * Acquires GSSAPI credential handles lazily, one per principal, and lends them to new security
 * contexts. Requests by name go through m_handles, which is keyed without regard to case. The
 * default request acquires the library's default principal, asks for its name, and reuses an
 * existing handle for that name when there is one. Every handle, the default one included, ends up
 * in m_handles, so the destructor releases each one once. When a credentials cache is set,
 * acquisition reads from it through gss_acquire_cred_from.
 */
#include "KSLocalCredentials.h"

#include "ILogger.h"
#include "KSGSSAPIHelpers.h"
#include "KSSecurityContext.h"
#include "LogAndTrace.h"

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

namespace {
constexpr const char* CLASS_NAME = "KSLocalCredentials";
}

bool KSLocalCredentials::PrincipalLess::operator()(const corvo_wstring& in_left, const corvo_wstring& in_right) const
{
    return in_left.CaseInsensitiveCompare(in_right, CASE_INSENSITIVE_FOLDED) < 0;
}

KSLocalCredentials::KSLocalCredentials(ILogger* in_log, KSGSSAPIWrapper* in_wrapper, bool in_inbound,
                                       std::string in_credentialsCache)
    : IHandleCredentials(in_log, in_wrapper), m_inbound(in_inbound), m_credentialsCache(std::move(in_credentialsCache))
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, CLASS_NAME);
}

KSLocalCredentials::~KSLocalCredentials()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "~KSLocalCredentials");
    // The default handle is also a value in the map, so this loop covers it. Contexts borrow these
    // handles and must be destroyed first.
    for (auto& entry : m_handles)
    {
        OM_uint32 minor = 0;
        Wrapper().gss_release_cred(&minor, &entry.second);
    }
}

std::unique_ptr<ISecurityContext> KSLocalCredentials::GetSecurityContext(const corvo_wstring& in_principalName,
                                                                         const corvo_wstring& in_targetName)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetSecurityContext");
    // The context borrows the handle, which stays owned by this object.
    return std::make_unique<KSSecurityContext>(
        m_log, &Wrapper(), static_cast<gss_cred_id_t>(GetCredentialHandle(in_principalName)), in_targetName);
}

std::unique_ptr<ISecurityContext> KSLocalCredentials::GetSecurityContext(const corvo_wstring& in_targetName)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetSecurityContext");
    return std::make_unique<KSSecurityContext>(m_log, &Wrapper(), static_cast<gss_cred_id_t>(GetCredentialHandle()),
                                               in_targetName);
}

corvo_wstring KSLocalCredentials::GetName()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetName");
    return GetName(static_cast<gss_cred_id_t>(GetCredentialHandle()));
}

std::intptr_t KSLocalCredentials::ExecuteAs(IExecuteAsFunctor& in_functor)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "ExecuteAs");
    // Local credentials are the caller's own identity.
    return in_functor();
}

void* KSLocalCredentials::GetCredentialHandle(const corvo_wstring& in_principalName)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetCredentialHandle");
    const auto found = m_handles.find(in_principalName);
    // A miss acquires a handle for that name and stores it. A null name takes the default path
    // instead.
    return (m_handles.end() != found) ? found->second : DelayAcquireCredentials(in_principalName);
}

void* KSLocalCredentials::GetCredentialHandle()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetCredentialHandle");
    // The first call acquires, and later calls return the stored handle.
    if (GSS_C_NO_CREDENTIAL == m_defaultCredentialHandle)
    {
        DelayAcquireCredentials(corvo_wstring());
    }
    return m_defaultCredentialHandle;
}

gss_cred_id_t KSLocalCredentials::DelayAcquireCredentials(const corvo_wstring& in_userPrincipalName)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "DelayAcquireCredentials");
    KSGSSAPIWrapper& gss = Wrapper();
    OM_uint32 minor = 0;
    // Released once the credentials are acquired, whatever the outcome.
    auto desiredName = std::make_unique<KSName>(gss);
    // A null name imports nothing and takes the default credentials.
    if (!in_userPrincipalName.IsNull())
    {
        const OM_uint32 major = ImportName(gss, &minor, in_userPrincipalName, desiredName->Out());
        if (IsGssError(major))
        {
            RaiseGssFailure(gss, m_log, CLASS_NAME, "DelayAcquireCredentials", "Failed to import name", major, minor,
                            SI_ERR_IS_ACQUIRE_CRED_FAILED);
        }
    }
    // Inbound objects accept tokens; outbound ones initiate exchanges.
    const gss_cred_usage_t usage = m_inbound ? GSS_C_ACCEPT : GSS_C_INITIATE;
    gss_cred_id_t handle = GSS_C_NO_CREDENTIAL;
    OM_uint32 major = 0;
    if (m_credentialsCache.empty())
    {
        major = gss.gss_acquire_cred(&minor, desiredName->Get(), GSS_C_INDEFINITE, GSS_C_NO_OID_SET, usage, &handle,
                                     nullptr, nullptr);
    }
    else
    {
        // The credential store holds one element, whose "ccache" key names the cache to read
        // tickets from. It points into m_credentialsCache, which outlives the call.
        gss_key_value_element_desc element{"ccache", m_credentialsCache.c_str()};
        const gss_key_value_set_desc store{1, &element};
        major = gss.gss_acquire_cred_from(&minor, desiredName->Get(), GSS_C_INDEFINITE, GSS_C_NO_OID_SET, usage, &store,
                                          &handle, nullptr, nullptr);
    }
    desiredName.reset();
    if (IsGssError(major))
    {
        RaiseGssFailure(gss, m_log, CLASS_NAME, "DelayAcquireCredentials", "Failed to acquire credentials", major,
                        minor, SI_ERR_IS_ACQUIRE_CRED_FAILED);
    }
    CORVO_LOG_INFO(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "DelayAcquireCredentials",
                   "Successfully acquired credentials for current user.");
    // Named handles are stored under the name that was asked for, not the name the library
    // reports.
    if (!in_userPrincipalName.IsNull())
    {
        m_handles.emplace(in_userPrincipalName, handle);
        return handle;
    }
    corvo_wstring name;
    // Until it is stored, the handle is owned here, so if the name lookup throws it is released
    // before rethrowing.
    try
    {
        name = GetName(handle);
    }
    catch (...)
    {
        gss.gss_release_cred(&minor, &handle);
        throw;
    }
    const auto found = m_handles.find(name);
    if (m_handles.end() != found)
    {
        // The default credentials are a principal already asked for by name: one handle serves both.
        gss.gss_release_cred(&minor, &handle);
        m_defaultCredentialHandle = found->second;
    }
    else
    {
        m_handles.emplace(name, handle);
        m_defaultCredentialHandle = handle;
    }
    return m_defaultCredentialHandle;
}

corvo_wstring KSLocalCredentials::GetName(gss_cred_id_t in_handle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetName");
    KSGSSAPIWrapper& gss = Wrapper();
    OM_uint32 minor = 0;
    KSName name(gss);
    const OM_uint32 major = gss.gss_inquire_cred(&minor, in_handle, name.Out(), nullptr, nullptr, nullptr);
    if (IsGssError(major))
    {
        RaiseGssFailure(gss, m_log, CLASS_NAME, "GetName", "Failed to inquire credentials for name", major, minor,
                        SI_ERR_FAILED_GET_USERNAME);
    }
    // The inquired name is turned into display text, and a failure in either step raises
    // SI_ERR_FAILED_GET_USERNAME.
    return DisplayName(gss, m_log, CLASS_NAME, name.Get(), SI_ERR_FAILED_GET_USERNAME);
}
} // namespace Corvo::KerberosSupport
