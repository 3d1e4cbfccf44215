/*
 * Holds the small pieces the GSSAPI classes share. Scope owners release a library buffer or name
 * however the operation ends, and filled buffers are copied out into tokens or text. Names are
 * imported and displayed through the wrapper. RaiseGssFailure turns a major and minor status into
 * text through the wrapper, logs it and throws. ThrowInvalidOperation throws for operations a
 * credentials class refuses.
 */
#include "KSGSSAPIHelpers.h"

#include "ILogger.h"
#include "LogAndTrace.h"
#include "SupportException.h"
#include "tools/trace.h"

#include <string>

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

KSOutputBuffer::~KSOutputBuffer()
{
    // A buffer the library never filled is still the empty buffer and is not released.
    if ((0 != m_buffer.length) || (nullptr != m_buffer.value))
    {
        OM_uint32 minor = 0;
        m_wrapper.gss_release_buffer(&minor, &m_buffer);
    }
}

SecurityToken KSOutputBuffer::ToToken() const
{
    const auto* bytes = static_cast<const uint8_t*>(m_buffer.value);
    // Copies exactly length bytes with no terminator; for example, a 5-byte buffer gives a 5-byte
    // token. A null value or a zero length gives an empty token.
    return HasBytes() ? SecurityToken(bytes, bytes + m_buffer.length) : SecurityToken();
}

corvo_wstring KSOutputBuffer::ToText() const
{
    // The length bounds the copy, so a missing or embedded zero byte does not change how much is
    // taken.
    return corvo_wstring::CreateFromUTF8(
        HasBytes() ? std::string(static_cast<const char*>(m_buffer.value), m_buffer.length) : std::string());
}

KSName::~KSName()
{
    if (GSS_C_NO_NAME != m_name)
    {
        OM_uint32 minor = 0;
        m_wrapper.gss_release_name(&minor, &m_name);
    }
}

OM_uint32 ImportName(KSGSSAPIWrapper& in_wrapper, OM_uint32* out_minor, const corvo_wstring& in_name,
                     gss_name_t* out_name)
{
    // The UTF-8 copy is kept in a named local because the buffer only points into it and must stay
    // valid during the import.
    std::string bytes = in_name.GetAsUTF8();
    gss_buffer_desc buffer{bytes.size(), bytes.data()};
    return in_wrapper.gss_import_name(out_minor, &buffer, GSS_C_NO_OID, out_name);
}

corvo_wstring DisplayName(KSGSSAPIWrapper& in_wrapper, ILogger* in_log, const char* in_className, gss_name_t in_name,
                          SupportErrorType in_error)
{
    OM_uint32 minor = 0;
    KSOutputBuffer text(in_wrapper);
    // The text buffer is released by KSOutputBuffer even when the throw below leaves the function.
    const OM_uint32 major = in_wrapper.gss_display_name(&minor, in_name, text.Get(), nullptr);
    if (IsGssError(major))
    {
        RaiseGssFailure(in_wrapper, in_log, in_className, "GetName", "Failed to get display name", major, minor,
                        in_error);
    }
    return text.ToText();
}

void RaiseGssFailure(KSGSSAPIWrapper& in_wrapper, ILogger* in_log, const char* in_className, const char* in_function,
                     const char* in_failure, OM_uint32 in_major, OM_uint32 in_minor, SupportErrorType in_error)
{
    // The status is turned into text once and used both in the log and as the exception's only
    // parameter.
    const corvo_wstring status = in_wrapper.GetStatusText(in_major, in_minor);
    CORVO_LOG_ERROR(in_log, KS_LOG_NAMESPACE, in_className, in_function, "%s: %s", in_failure,
                    status.GetAsUTF8().c_str());
    CORVO_THROW(SupportException(SupportError(in_error), std::vector<corvo_wstring>{status}));
}

void ThrowInvalidOperation(const char* in_operation, const char* in_file, int in_line)
{
    CORVO_THROW(InvalidOperationException(
        SupportError(SI_ERR_INVALID_OPR),
        std::vector<corvo_wstring>{corvo_wstring::CreateFromUTF8(in_operation), corvo_wstring::CreateFromUTF8(in_file),
                                   corvo_wstring::CreateFromUTF8(std::to_string(in_line))}));
}
} // namespace Corvo::KerberosSupport
