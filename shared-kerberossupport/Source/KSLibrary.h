// A shared library of the installed Kerberos client, loaded by its versioned name on first use and
// never unloaded: the security library keeps state (credential caches, contexts) that outlives any
// one caller, and libcurl links the same libraries anyway.
#pragma once

#include "CriticalSection.h"

#include <string>

namespace Corvo::KerberosSupport {
// The MIT Kerberos libraries, by their sonames.
inline constexpr const char* GSSAPI_LIBRARY_NAME = "libgssapi_krb5.so.2";
inline constexpr const char* KRB5_LIBRARY_NAME = "libkrb5.so.3";

class KSLibrary
{
public:
    // in_retryAfterFailure false: one load attempt for the process, whose failure is final (the
    // GSSAPI library, whose presence decides the credential factory); true: every call tries again
    // while the library is missing (the krb5 library).
    KSLibrary(std::string in_name, bool in_retryAfterFailure);
    KSLibrary(const KSLibrary&) = delete;
    KSLibrary& operator=(const KSLibrary&) = delete;

    // The module handle, or null when the library cannot be loaded and in_throw is false; with
    // in_throw it throws GSSAPILoadFailed naming the library instead.
    void* GetHandle(bool in_throw);
    // The entry point of the loaded module; null when the library lacks it.
    static void* GetSymbol(void* in_module, const char* in_name);
    // GSSAPILoadFailed (SI_ERR_GSSAPI_DELAY_LOAD_FAILED) with the library's name.
    [[noreturn]] void ThrowLoadFailed() const;
    const std::string& GetName() const { return m_name; }

private:
    const std::string m_name;
    const bool m_retryAfterFailure;
    Corvo::Support::CriticalSection m_lock;
    bool m_attempted = false;
    void* m_handle = nullptr;
};
} // namespace Corvo::KerberosSupport
