/*
 * Gives the process access to the krb5 entry points, which are resolved from the library on first
 * use. CheckDelayLoad guards each forwarded call. Load fills a local table and publishes it only
 * after every symbol has resolved.
 */
#include "KSKrb5API.h"

#include "KSLibrary.h"

namespace Corvo::KerberosSupport {
KSKrb5API::KSKrb5API(KSLibrary& in_library) : m_library(in_library)
{}

KSKrb5API& KSKrb5API::GetInstance()
{
    static KSLibrary library(KRB5_LIBRARY_NAME, true);
    static KSKrb5API instance(library);
    return instance;
}

void KSKrb5API::CheckDelayLoad()
{
    // The acquire load pairs with the release store below, so a thread that sees true also sees
    // the filled m_functions.
    if (m_isLoaded.load(std::memory_order_acquire))
        return;
    // Not std::call_once: a load that throws must leave the flag ready for the next try, which
    // pthread_once under some runtimes (ThreadSanitizer's among them) does not.
    const std::lock_guard<std::mutex> lock(m_loadLock);
    // Checked again under the lock, because another thread may have finished loading while this
    // one waited.
    if (!m_isLoaded.load(std::memory_order_relaxed))
    {
        Load();
        m_isLoaded.store(true, std::memory_order_release);
    }
}

void KSKrb5API::Load()
{
    void* module = m_library.GetHandle(true);
    Functions resolved;
#define KS_KRB5_RESOLVE(name)                                                                                          \
    resolved.name = reinterpret_cast<decltype(resolved.name)>(KSLibrary::GetSymbol(module, #name));                    \
    if (nullptr == resolved.name)                                                                                      \
    {                                                                                                                  \
        m_library.ThrowLoadFailed();                                                                                   \
    }
    // Each entry point is looked up in list order, and the first one missing throws.
    KS_KRB5_ENTRY_POINTS(KS_KRB5_RESOLVE)
#undef KS_KRB5_RESOLVE
    m_functions = resolved;
}
} // namespace Corvo::KerberosSupport
