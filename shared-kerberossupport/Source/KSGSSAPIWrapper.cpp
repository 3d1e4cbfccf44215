/*
 * Binds the GSSAPI entry points, either from a library loaded on first use or from a table of
 * functions given up front. It also turns GSSAPI status codes into readable text. GetInstance
 * builds one process-wide wrapper over the library KSUtilities returns. CheckDelayLoad resolves
 * every entry point under a lock and publishes the table with a release store on m_loaded, which
 * the other checks read with acquire loads. GetStatusText splits the major status into its
 * routine, calling and supplementary parts, adds the mechanism's minor status, and ends with both
 * numbers.
 */
#include "KSGSSAPIWrapper.h"

#include "KSLibrary.h"
#include "KSUtilities.h"

#include <string>

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

namespace {
// This follows the GSSAPI major status layout: calling errors in the top byte, routine errors in
// the next byte, and supplementary bits in the low 16.
constexpr OM_uint32 ROUTINE_ERROR_MASK = 0x00FF0000u;
constexpr OM_uint32 CALLING_ERROR_MASK = 0xFF000000u;
constexpr OM_uint32 SUPPLEMENTARY_INFO_MASK = 0x0000FFFFu;

// A line feed before each later section.
void StartSection(std::string& io_text, const std::string& in_title)
{
    // Every title after the first starts on its own line, after the messages of the section before
    // it.
    io_text += (io_text.empty() ? "" : "\n") + in_title;
}
} // namespace

KSGSSAPIWrapper::KSGSSAPIWrapper(KSLibrary& in_library) : m_library(&in_library)
{}

// A wrapper given its functions has no library, so CheckDelayLoad and Unload leave its table
// alone.
KSGSSAPIWrapper::KSGSSAPIWrapper(const Functions& in_functions) : m_functions(in_functions)
{
    m_loaded.store(true, std::memory_order_release);
}

KSGSSAPIWrapper::~KSGSSAPIWrapper()
{
    Unload();
}

KSGSSAPIWrapper& KSGSSAPIWrapper::GetInstance()
{
    // A function-local static is built once, on the first call, and its initialisation is
    // thread-safe.
    static KSGSSAPIWrapper instance(KSUtilities::GetGssapiLibrary());
    return instance;
}

void KSGSSAPIWrapper::CheckDelayLoad()
{
    // This fast path skips the lock once loaded. The check repeated under the lock keeps two
    // threads from both resolving.
    if (m_loaded.load(std::memory_order_acquire))
    {
        return;
    }
    CriticalSectionLock lock(m_loadLock);
    if (m_loaded.load(std::memory_order_acquire) || (nullptr == m_library))
    {
        return;
    }
    void* module = m_library->GetHandle(true);
    // Entry points are gathered in a local table, and m_functions is assigned only after every
    // symbol has been checked. A missing symbol goes to ThrowLoadFailed first.
    Functions resolved;
#define KS_GSSAPI_RESOLVE(name)                                                                                        \
    resolved.name = reinterpret_cast<decltype(resolved.name)>(KSLibrary::GetSymbol(module, #name));                    \
    if (nullptr == resolved.name)                                                                                      \
    {                                                                                                                  \
        m_library->ThrowLoadFailed();                                                                                  \
    }
    // Expands the macro once for each entry point, using the stringized name as the symbol to look
    // up.
    KS_GSSAPI_ENTRY_POINTS(KS_GSSAPI_RESOLVE)
#undef KS_GSSAPI_RESOLVE
    m_functions = resolved;
    // This store comes after m_functions is set, so a thread that reads true with an acquire load
    // also sees the table.
    m_loaded.store(true, std::memory_order_release);
}

void KSGSSAPIWrapper::Unload()
{
    // A wrapper built from a table has no library and is never unloaded.
    if (!m_loaded.load(std::memory_order_acquire) || (nullptr == m_library))
    {
        return;
    }
    CriticalSectionLock lock(m_loadLock);
    m_loaded.store(false, std::memory_order_release);
    m_functions = Functions();
}

void KSGSSAPIWrapper::AppendStatusSection(std::string& io_text, OM_uint32 in_value, int in_type)
{
    // The message context carries the library's position between calls, and one status may yield
    // several lines. The loop ends when the library sets it back to zero.
    OM_uint32 messageContext = 0;
    do
    {
        OM_uint32 minor = 0;
        gss_buffer_desc message = GSS_C_EMPTY_BUFFER;
        const OM_uint32 major = gss_display_status(&minor, in_value, in_type, GSS_C_NO_OID, &messageContext, &message);
        // If a message cannot be fetched, a fixed line is added and the rest of this section is
        // dropped.
        if (IsGssError(major))
        {
            io_text += "\nError retrieving GSS error message.";
            return;
        }
        io_text += "\n" + std::string(static_cast<const char*>(message.value), message.length);
        gss_release_buffer(&minor, &message);
    } while (0 != messageContext);
}

corvo_wstring KSGSSAPIWrapper::GetStatusText(OM_uint32 in_major, OM_uint32 in_minor)
{
    std::string text;
    // For example, a major of 0x000D0000 with minor 0 gives only a routine section, followed by
    // "Major: 851968 Minor: 0".
    if (0 != (in_major & ROUTINE_ERROR_MASK))
    {
        StartSection(text, "Routine Error: ");
        AppendStatusSection(text, in_major & ROUTINE_ERROR_MASK, GSS_C_GSS_CODE);
    }
    if (0 != (in_major & CALLING_ERROR_MASK))
    {
        StartSection(text, "Calling Error: ");
        AppendStatusSection(text, in_major & CALLING_ERROR_MASK, GSS_C_GSS_CODE);
    }
    if (0 != (in_major & SUPPLEMENTARY_INFO_MASK))
    {
        StartSection(text, "Supplementary Info: ");
        AppendStatusSection(text, in_major & SUPPLEMENTARY_INFO_MASK, GSS_C_GSS_CODE);
    }
    if (0 != in_minor)
    {
        StartSection(text, "Mechanism Info: ");
        // The minor code is read as a mechanism code of the default mechanism, not as a GSSAPI
        // code.
        AppendStatusSection(text, in_minor, GSS_C_MECH_CODE);
    }
    // The numbers always close the text, so a call with major and minor both zero still gives one
    // line.
    StartSection(text, "Major: " + std::to_string(in_major) + " Minor: " + std::to_string(in_minor));
    // The library's texts are UTF-8 (or ASCII); a stray byte becomes U+FFFD, never a failure.
    return corvo_wstring::CreateFromUTF8(text);
}
} // namespace Corvo::KerberosSupport
