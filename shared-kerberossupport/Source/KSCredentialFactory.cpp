/*
 * Creates local credentials, and runs the acceptor side of a GSSAPI exchange one token at a time.
 * The context handle stays in the factory between calls to GetAuthenticatedCredentials. While the
 * library asks for more, each call returns null and hands back the next token for the client. Once
 * the context is established, the handle moves into a KSAuthenticatedCredentials object and the
 * factory lets it go. The acceptor credentials are made on the first accept and reused after that.
 */
#include "KSCredentialFactory.h"

#include "ILogger.h"
#include "KSAuthenticatedCredentials.h"
#include "KSGSSAPIHelpers.h"
#include "KSLocalCredentials.h"
#include "LogAndTrace.h"

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

namespace {
constexpr const char* CLASS_NAME = "KSCredentialFactory";
}

KSCredentialFactory::KSCredentialFactory(ILogger* in_log, KSGSSAPIWrapper* in_wrapper)
    : m_log(in_log), m_wrapper(in_wrapper)
{}

KSCredentialFactory::~KSCredentialFactory()
{
    // Only an exchange that never completed still has a handle here. An established context has
    // already moved to its credentials object.
    if (GSS_C_NO_CONTEXT != m_contextHandle)
    {
        OM_uint32 minor = 0;
        m_wrapper->gss_delete_sec_context(&minor, &m_contextHandle, GSS_C_NO_BUFFER);
    }
}

std::unique_ptr<ICredentials> KSCredentialFactory::GetLocalCredentials()
{
    return std::make_unique<KSLocalCredentials>(m_log, m_wrapper, false);
}

std::unique_ptr<ICredentials> KSCredentialFactory::GetAuthenticatedCredentials(SecurityToken in_input,
                                                                               SecurityToken& out_output)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetAuthenticatedCredentials");
    if (!m_acceptorCredentials)
    {
        // Made lazily, so a factory used only for local credentials never acquires acceptor
        // credentials.
        m_acceptorCredentials = std::make_unique<KSLocalCredentials>(m_log, m_wrapper, true);
    }
    CORVO_LOG_DEBUG(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetAuthenticatedCredentials",
                    "The size of received security token from client is : %llu bytes",
                    static_cast<unsigned long long>(in_input.size()));
    const auto acceptor = static_cast<gss_cred_id_t>(m_acceptorCredentials->GetCredentialHandle());
    // The buffer points into in_input, which is taken by value, so the bytes live through the
    // call.
    gss_buffer_desc input{in_input.size(), in_input.data()};
    KSOutputBuffer output(*m_wrapper);
    OM_uint32 minor = 0;
    // An empty input is passed as GSS_C_NO_BUFFER rather than as a zero-length buffer.
    const OM_uint32 major = m_wrapper->gss_accept_sec_context(
        &minor, &m_contextHandle, acceptor, in_input.empty() ? GSS_C_NO_BUFFER : &input, GSS_C_NO_CHANNEL_BINDINGS,
        nullptr, nullptr, output.Get(), nullptr, nullptr, nullptr);
    if (IsGssError(major))
    {
        RaiseGssFailure(*m_wrapper, m_log, CLASS_NAME, "GetAuthenticatedCredentials",
                        "Failed to initialize security context", major, minor, SI_ERR_IS_AUTH_FAILED);
    }
    if (output.HasBytes())
    {
        CORVO_LOG_DEBUG(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetAuthenticatedCredentials", "Output token size: %llu",
                        static_cast<unsigned long long>(output.Get()->length));
    }
    // The output is set on completion too, because the final step may still carry a token the
    // client needs.
    out_output = output.ToToken();
    // When the library needs more, m_contextHandle stays for the next call. The caller recognises
    // this case by the null result.
    if (0 != (major & GSS_S_CONTINUE_NEEDED))
    {
        return nullptr;
    }
    CORVO_LOG_INFO(m_log, KS_LOG_NAMESPACE, CLASS_NAME, "GetAuthenticatedCredentials",
                   "Security context has been established.");
    auto credentials = std::make_unique<KSAuthenticatedCredentials>(m_log, m_wrapper, m_contextHandle);
    // Clearing the handle hands ownership to the credentials, so the destructor does not delete it
    // twice. The next call starts a fresh exchange.
    m_contextHandle = GSS_C_NO_CONTEXT;
    return credentials;
}
} // namespace Corvo::KerberosSupport
