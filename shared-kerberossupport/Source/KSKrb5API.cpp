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
    std::call_once(m_loaded, [this] { Load(); });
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
    KS_KRB5_ENTRY_POINTS(KS_KRB5_RESOLVE)
#undef KS_KRB5_RESOLVE
    m_functions = resolved;
}
} // namespace Corvo::KerberosSupport
