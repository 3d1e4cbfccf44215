/*
 * Loads a shared library with dlopen once, or again after a failure when retrying is on, and hands
 * out its handle and symbols. The lock serialises the attempts.
 */
#include "KSLibrary.h"

#include "SupportException.h"
#include "tools/trace.h"

#include <dlfcn.h>

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

KSLibrary::KSLibrary(std::string in_name, bool in_retryAfterFailure)
    : m_name(std::move(in_name)), m_retryAfterFailure(in_retryAfterFailure)
{}

void* KSLibrary::GetHandle(bool in_throw)
{
    CriticalSectionLock lock(m_lock);
    if (!m_attempted || ((nullptr == m_handle) && m_retryAfterFailure))
    {
        m_attempted = true;
        // Clears any earlier error, so the dlerror read after a failure reports this dlopen.
        dlerror();
        // RTLD_NOW binds every symbol at load time, so an incomplete library fails here.
        m_handle = dlopen(m_name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (nullptr == m_handle)
        {
            const char* reason = dlerror();
            CORVO_TRACE(1, "Cannot load %s: %s", m_name.c_str(), (nullptr != reason) ? reason : "");
        }
    }
    if ((nullptr == m_handle) && in_throw)
    {
        ThrowLoadFailed();
    }
    return m_handle;
}

void* KSLibrary::GetSymbol(void* in_module, const char* in_name)
{
    return dlsym(in_module, in_name);
}

void KSLibrary::ThrowLoadFailed() const
{
    CORVO_THROW(SupportException(SupportError(SI_ERR_GSSAPI_DELAY_LOAD_FAILED),
                                 std::vector<corvo_wstring>{corvo_wstring::CreateFromUTF8(m_name)}));
}
} // namespace Corvo::KerberosSupport
