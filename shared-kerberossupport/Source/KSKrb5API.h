// The MIT krb5 API of the installed Kerberos client, its entry points resolved at run time. One
// member per entry point, named like it, forwards the call unchanged and without a lock: MIT krb5
// is thread-safe as long as no krb5_context is used by two threads at once, and each caller works
// on a context of its own (its kinit's, its credentials cache's). Only the loading is serialised,
// so a slow KDC stalls the kinit that waits for it and no other krb5 call of the process.
#pragma once

#include <atomic>
#include <krb5/krb5.h>
#include <mutex>
#include <utility>

namespace Corvo::KerberosSupport {
class KSLibrary;

// The entry points, in the order they are resolved. The last five make, name and destroy the
// MEMORY credentials cache of a connection's kinit and open a cache by its name.
#define KS_KRB5_ENTRY_POINTS(X)                                                                                        \
    X(krb5_cc_close)                                                                                                   \
    X(krb5_cc_default)                                                                                                 \
    X(krb5_cc_initialize)                                                                                              \
    X(krb5_cc_store_cred)                                                                                              \
    X(krb5_free_context)                                                                                               \
    X(krb5_free_cred_contents)                                                                                         \
    X(krb5_free_error_message)                                                                                         \
    X(krb5_free_principal)                                                                                             \
    X(krb5_get_error_message)                                                                                          \
    X(krb5_get_init_creds_keytab)                                                                                      \
    X(krb5_get_init_creds_password)                                                                                    \
    X(krb5_get_init_creds_opt_alloc)                                                                                   \
    X(krb5_get_init_creds_opt_free)                                                                                    \
    X(krb5_get_init_creds_opt_set_forwardable)                                                                         \
    X(krb5_get_init_creds_opt_set_tkt_life)                                                                            \
    X(krb5_init_context)                                                                                               \
    X(krb5_kt_default_name)                                                                                            \
    X(krb5_kt_close)                                                                                                   \
    X(krb5_kt_resolve)                                                                                                 \
    X(krb5_parse_name)                                                                                                 \
    X(krb5_cc_get_principal)                                                                                           \
    X(krb5_cc_new_unique)                                                                                              \
    X(krb5_cc_destroy)                                                                                                 \
    X(krb5_cc_get_full_name)                                                                                           \
    X(krb5_cc_resolve)                                                                                                 \
    X(krb5_free_string)

class KSKrb5API
{
public:
    // Loads the library on first use, once for the object, and again at each call while it is
    // missing or lacks an entry point (the failure: GSSAPILoadFailed naming the library).
    explicit KSKrb5API(KSLibrary& in_library);
    KSKrb5API(const KSKrb5API&) = delete;
    KSKrb5API& operator=(const KSKrb5API&) = delete;

    // The process-wide object over KRB5_LIBRARY_NAME.
    static KSKrb5API& GetInstance();

#define KS_KRB5_FORWARD(name)                                                                                          \
    template <typename... Args>                                                                                        \
    auto name(Args&&... in_args)                                                                                       \
    {                                                                                                                  \
        CheckDelayLoad();                                                                                              \
        return m_functions.name(std::forward<Args>(in_args)...);                                                       \
    }
    KS_KRB5_ENTRY_POINTS(KS_KRB5_FORWARD)
#undef KS_KRB5_FORWARD

private:
    struct Functions
    {
#define KS_KRB5_POINTER(name) decltype(&::name) name = nullptr;
        KS_KRB5_ENTRY_POINTS(KS_KRB5_POINTER)
#undef KS_KRB5_POINTER
    };

    // Resolves every entry point on the first call that finds the library complete; a call that
    // throws leaves the object unloaded, and the next one tries again.
    void CheckDelayLoad();
    void Load();

    KSLibrary& m_library;
    // m_functions is written once, under the lock, before the flag is set.
    std::mutex m_loadLock;
    std::atomic<bool> m_isLoaded{false};
    Functions m_functions;
};
} // namespace Corvo::KerberosSupport
