// What the GSSAPI classes share: names to and from the library, output buffers released on every
// path, tokens copied out, and the report of a failed call.
#pragma once

#include "ICredentialFactory.h"
#include "KSGSSAPIWrapper.h"
#include "SupportError.h"

namespace Corvo::Support {
class ILogger;
}

namespace Corvo::KerberosSupport {
inline constexpr const char* KS_LOG_NAMESPACE = "Corvo::KerberosSupport";

// Holds a buffer the library filled and releases it when the operation ends, however it ends.
class KSOutputBuffer
{
public:
    explicit KSOutputBuffer(KSGSSAPIWrapper& in_wrapper) : m_wrapper(in_wrapper) {}
    ~KSOutputBuffer();
    KSOutputBuffer(const KSOutputBuffer&) = delete;
    KSOutputBuffer& operator=(const KSOutputBuffer&) = delete;

    gss_buffer_t Get() { return &m_buffer; }
    bool HasBytes() const { return (0 != m_buffer.length) && (nullptr != m_buffer.value); }
    // The bytes as a token of exactly their length.
    Corvo::Support::SecurityToken ToToken() const;
    // The bytes as UTF-8 text.
    Corvo::Support::corvo_wstring ToText() const;

private:
    KSGSSAPIWrapper& m_wrapper;
    gss_buffer_desc m_buffer = GSS_C_EMPTY_BUFFER;
};

// Holds a name the library made and releases it when the operation ends.
class KSName
{
public:
    explicit KSName(KSGSSAPIWrapper& in_wrapper) : m_wrapper(in_wrapper) {}
    ~KSName();
    KSName(const KSName&) = delete;
    KSName& operator=(const KSName&) = delete;

    gss_name_t* Out() { return &m_name; }
    gss_name_t Get() const { return m_name; }

private:
    KSGSSAPIWrapper& m_wrapper;
    gss_name_t m_name = GSS_C_NO_NAME;
};

// Imports a principal or service name in the mechanism's default syntax (no name type), as the
// UTF-8 bytes of the name without a terminating NUL.
OM_uint32 ImportName(KSGSSAPIWrapper& in_wrapper, OM_uint32* out_minor, const Corvo::Support::corvo_wstring& in_name,
                     gss_name_t* out_name);

// The printable form of a name, or a failure thrown as in_error after logging
// "Failed to get display name: %s"; the name itself is left to the caller.
Corvo::Support::corvo_wstring DisplayName(KSGSSAPIWrapper& in_wrapper, Corvo::Support::ILogger* in_log,
                                          const char* in_className, gss_name_t in_name,
                                          Corvo::Support::SupportErrorType in_error);

// Logs "<in_failure>: <status text>" at the error level (and to the trace), then throws a
// SupportException of in_error with the status text as its one parameter.
[[noreturn]] void RaiseGssFailure(KSGSSAPIWrapper& in_wrapper, Corvo::Support::ILogger* in_log,
                                  const char* in_className, const char* in_function, const char* in_failure,
                                  OM_uint32 in_major, OM_uint32 in_minor, Corvo::Support::SupportErrorType in_error);

// InvalidOperationException (SI_ERR_INVALID_OPR) naming the refused operation and the site.
[[noreturn]] void ThrowInvalidOperation(const char* in_operation, const char* in_file, int in_line);
} // namespace Corvo::KerberosSupport
