// The GSSAPI (RFC 2743, C binding RFC 2744) of the installed Kerberos client, reached through its
// entry points resolved at run time: the driver loads and runs without a Kerberos client as long as
// nobody asks for Kerberos. One member per entry point, named like it, forwards the call unchanged.
#pragma once

#include "CriticalSection.h"
#include "corvo_wstring.h"

#include <atomic>
#include <string>
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <utility>

namespace Corvo::KerberosSupport {
class KSLibrary;

// The entry points, in the order they are resolved. gss_acquire_cred_from acquires credentials
// from a credentials cache named by the caller (a connection's own kinit cache).
#define KS_GSSAPI_ENTRY_POINTS(X)                                                                                      \
    X(gss_accept_sec_context)                                                                                          \
    X(gss_acquire_cred)                                                                                                \
    X(gss_release_cred)                                                                                                \
    X(gss_display_status)                                                                                              \
    X(gss_release_buffer)                                                                                              \
    X(gss_init_sec_context)                                                                                            \
    X(gss_delete_sec_context)                                                                                          \
    X(gss_import_name)                                                                                                 \
    X(gss_display_name)                                                                                                \
    X(gss_release_name)                                                                                                \
    X(gss_inquire_cred)                                                                                                \
    X(gss_inquire_context)                                                                                             \
    X(gss_acquire_cred_from)

class KSGSSAPIWrapper
{
public:
    // The entry points, typed as the library declares them.
    struct Functions
    {
#define KS_GSSAPI_POINTER(name) decltype(&::name) name = nullptr;
        KS_GSSAPI_ENTRY_POINTS(KS_GSSAPI_POINTER)
#undef KS_GSSAPI_POINTER
    };

    // Resolves from the library on first use (the process-wide one is GSSAPI_LIBRARY_NAME).
    explicit KSGSSAPIWrapper(KSLibrary& in_library);
    // Entry points given by the caller, already resolved (another implementation of the API).
    explicit KSGSSAPIWrapper(const Functions& in_functions);
    ~KSGSSAPIWrapper();
    KSGSSAPIWrapper(const KSGSSAPIWrapper&) = delete;
    KSGSSAPIWrapper& operator=(const KSGSSAPIWrapper&) = delete;

    // The process-wide wrapper over the installed GSSAPI library, created on first call.
    static KSGSSAPIWrapper& GetInstance();

    // Resolves the entry points unless they are; throws GSSAPILoadFailed naming the library when it
    // is missing or lacks one of them (the next call tries the resolution again).
    void CheckDelayLoad();
    // Forgets the resolved entry points; the library stays loaded.
    void Unload();

    // Describes a major and minor status: the routine error, calling error, supplementary
    // information and mechanism sections the library has texts for, then "Major: M Minor: m".
    Corvo::Support::corvo_wstring GetStatusText(OM_uint32 in_major, OM_uint32 in_minor);

#define KS_GSSAPI_FORWARD(name)                                                                                        \
    template <typename... Args>                                                                                        \
    OM_uint32 name(Args&&... in_args)                                                                                  \
    {                                                                                                                  \
        CheckDelayLoad();                                                                                              \
        return m_functions.name(std::forward<Args>(in_args)...);                                                       \
    }
    KS_GSSAPI_ENTRY_POINTS(KS_GSSAPI_FORWARD)
#undef KS_GSSAPI_FORWARD

private:
    // One section of a status text: every message the library has for the value.
    void AppendStatusSection(std::string& io_text, OM_uint32 in_value, int in_type);

    // Set only after every pointer is stored, read without the lock first.
    std::atomic<bool> m_loaded{false};
    KSLibrary* m_library = nullptr;
    Corvo::Support::CriticalSection m_loadLock;
    Functions m_functions;
};

// GSS_ERROR of RFC 2744: the routine or calling error bits.
inline bool IsGssError(OM_uint32 in_major)
{
    return 0 != (in_major & 0xFFFF0000u);
}
} // namespace Corvo::KerberosSupport
