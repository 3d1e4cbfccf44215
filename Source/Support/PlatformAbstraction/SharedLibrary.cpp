/*
 * Loads a shared library, or takes a handle to the running program, through dlopen; keeps the
 * handle in m_handle for the object's lifetime; and resolves symbols from it with dlsym. A single
 * path, or a null one meaning the main program, goes through LoadSingle, and any failure there
 * throws. A list of paths goes to LoadFirstAccepted, which keeps the first library that both loads
 * and is accepted by the caller's predicate. Each loader call is preceded by clearing dlerror(),
 * so the text LastLoaderError reads belongs to that call. The destructor closes whatever handle is
 * still held.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

#include "Corvo.h"
#include "ILogger.h"
#include "Exceptions/SupportErrors.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

namespace {

constexpr SupportErrorType SI_ERR_LIB_LOAD = SI_ERR_CODE_68;
constexpr SupportErrorType SI_ERR_PROCESS_HANDLE = SI_ERR_CODE_78;

// dlerror() is the platform's "last error" of the loader; read it once per failure.
std::string LastLoaderError()
{
    // Reading dlerror() also clears it, so a second read for the same failure would give only the
    // fallback text.
    const char* text = dlerror();
    return text ? text : "unknown error";
}

void* LoadSharedLibrary(const char* in_path)
{
    // Clearing any stale loader error first means a failed dlopen is reported with its own
    // message. A null path yields the main program's handle, and RTLD_LOCAL keeps this library's
    // symbols out of symbol resolution for libraries loaded later.
    dlerror();
    // RTLD_NOW: a library with unresolved symbols fails here, not at its first call.
    return dlopen(in_path, RTLD_NOW | RTLD_LOCAL);
}

// Debug lines go to the logger at its debug level and to the trace at level 3; warnings at the
// warning level and trace level 2. Logging never makes a load fail.
template <typename... Args>
void Log(ILogger* in_log, LogLevel in_level, const char* in_format, const Args&... in_args)
{
    // Each argument must be a std::string, because its c_str() is what reaches the printf-style
    // format. The logger is used only when its level is at least in_level, and any exception is
    // swallowed and traced at level 1.
    try
    {
        if (in_log && in_log->GetLogLevel() >= in_level)
        {
            if (in_level == LOG_DEBUG)
                in_log->LogDebug("Corvo::Support", "SharedLibrary", "SharedLibrary", in_format, in_args.c_str()...);
            else
                in_log->LogWarning("Corvo::Support", "SharedLibrary", "SharedLibrary", in_format, in_args.c_str()...);
        }
        CORVO_TRACE(in_level == LOG_DEBUG ? 3 : 2, in_format, in_args.c_str()...);
    }
    catch (...)
    {
        CORVO_TRACE(1, "Exception thrown during %s", in_level == LOG_DEBUG ? "DEBUG_LOG" : "WARNING_LOG");
    }
}

} // namespace

// Wraps the path in double quotes and doubles each embedded quote, so a"b becomes "a""b". A null
// path, as for the main program, becomes <NULL>.
std::string SharedLibrary::Escape(const char* in_path)
{
    if (!in_path)
        return "<NULL>";
    std::string escaped = "\"";
    for (const char* p = in_path; *p; ++p)
    {
        if (*p == '"')
            escaped += '"';
        escaped += *p;
    }
    escaped += '"';
    CORVO_TRACE(3, "%s", in_path);
    CORVO_TRACE(3, "%s", escaped.c_str());
    return escaped;
}

SharedLibrary::SharedLibrary(const char* in_sharedLibraryPath, ILogger* in_log) : m_log(in_log)
{
    LoadSingle(in_sharedLibraryPath);
}

SharedLibrary::SharedLibrary(const std::string& in_sharedLibraryPath, ILogger* in_log) : m_log(in_log)
{
    LoadSingle(in_sharedLibraryPath.c_str());
}

void SharedLibrary::LoadSingle(const char* in_path)
{
    // A null path loads the main program. m_isMainProgram records this so GetSymbol can pick its
    // error, and the stored path is left empty.
    m_isMainProgram = !in_path;
    m_sharedLibraryPath = in_path ? in_path : "";
    m_handle = LoadSharedLibrary(in_path);
    if (!m_handle)
    {
        // The loader text is read once, then thrown: SI_ERR_LIB_LOAD carries the escaped path, and
        // SI_ERR_PROCESS_HANDLE names dlopen when there was no path.
        std::string error = LastLoaderError();
        if (in_path)
            Errors::ThrowSupport(CORVO_THROW_SITE("CreateLoadException(in_sharedLibraryPath)"), SI_ERR_LIB_LOAD,
                                 {Escape(in_path), error});
        Errors::ThrowSupport(CORVO_THROW_SITE("CreateLoadException(in_sharedLibraryPath)"), SI_ERR_PROCESS_HANDLE,
                             {"dlopen", error});
    }
    Log(m_log, LOG_DEBUG, "%s has been loaded", Escape(in_path));
}

SharedLibrary::SharedLibrary(const corvo_wstring& in_sharedLibraryPath, ILogger* in_log) : m_log(in_log)
{
    // A null string loads the main program, like a null char pointer; any other string is
    // converted to UTF-8 for dlopen.
    if (in_sharedLibraryPath.IsNull())
        LoadSingle(nullptr);
    else
        LoadSingle(in_sharedLibraryPath.GetAsUTF8().c_str());
}

SharedLibrary::SharedLibrary(const std::vector<std::string>& in_sharedLibraryPaths,
                             ISharedLibraryPredicate& in_predicate, ILogger* in_log)
    : m_log(in_log)
{
    LoadFirstAccepted(in_sharedLibraryPaths, in_predicate);
}

SharedLibrary::SharedLibrary(const std::vector<corvo_wstring>& in_sharedLibraryPaths,
                             ISharedLibraryPredicate& in_predicate, ILogger* in_log)
    : m_log(in_log)
{
    // Paths are converted to UTF-8 up front, so both list constructors share one search.
    std::vector<std::string> paths;
    for (const corvo_wstring& path : in_sharedLibraryPaths)
        paths.push_back(path.GetAsUTF8());
    LoadFirstAccepted(paths, in_predicate);
}

void SharedLibrary::LoadFirstAccepted(const std::vector<std::string>& in_sharedLibraryPaths,
                                      ISharedLibraryPredicate& in_predicate)
{
    CORVO_ASSERT(!in_sharedLibraryPaths.empty());
    std::string tried;
    for (const std::string& path : in_sharedLibraryPaths)
    {
        std::string escaped = Escape(path.c_str());
        m_handle = LoadSharedLibrary(path.c_str());
        if (m_handle)
        {
            // Stored before the predicate runs: the predicate receives *this and so can inspect
            // this path and handle.
            m_sharedLibraryPath = path;
            bool accepted;
            try
            {
                accepted = in_predicate.IsAcceptable(*this);
            }
            catch (...)
            {
                // A constructor that throws never reaches the destructor, so the handle must be
                // closed here or it would stay open.
                dlclose(m_handle);
                m_handle = nullptr;
                CORVO_RETHROW();
            }
            if (accepted)
            {
                Log(m_log, LOG_DEBUG, "%s accepted by passed-in predicate.", escaped);
                return;
            }
            // A rejected library is closed before the next path is tried, so at most one handle is
            // held at a time.
            dlclose(m_handle);
            m_handle = nullptr;
            Log(m_log, LOG_WARNING, "%s rejected by passed-in predicate.", escaped);
        }
        else
        {
            Log(m_log, LOG_WARNING, "Failed to load %s: %s", escaped, LastLoaderError());
        }
        // Builds the comma-separated list for the final error, e.g. "a.so", "b.so".
        tried += (tried.empty() ? "" : ", ") + escaped;
    }
    // No path was accepted, so the handle is already null here. The stored path is cleared before
    // SI_ERR_LIBS_LOAD reports every path tried.
    m_sharedLibraryPath.clear();
    Errors::ThrowSupport(CORVO_THROW_SITE("SupportException((SI_ERR_LIBS_LOAD), "
                                          "QAD_LOCALIZABLE_STRING_VEC1((listOfPathsString)))"),
                         SI_ERR_LIBS_LOAD, {tried});
}

SharedLibrary::~SharedLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

void* SharedLibrary::GetSymbol(const char* in_symbol, bool in_isRequired)
{
    // Clears the loader error so the reported text belongs to this dlsym. A missing optional
    // symbol returns null. A missing required one throws, naming the library path, or only the
    // symbol when the handle is the main program's.
    dlerror();
    void* address = dlsym(m_handle, in_symbol);
    if (address || !in_isRequired)
        return address;
    std::string error = LastLoaderError();
    if (!m_isMainProgram)
        Errors::ThrowSupport(CORVO_THROW_SITE("SupportException((SI_ERR_LIB_FCT_LOAD), "
                                              "QAD_LOCALIZABLE_STRING_VEC3(((Escape(m_sharedLibraryPath))), "
                                              "((in_symbol)), ((std::move(errMsg)))))"),
                             SI_ERR_LIB_FCT_LOAD, {Escape(m_sharedLibraryPath.c_str()), in_symbol, error});
    Errors::ThrowSupport(CORVO_THROW_SITE("SupportException((SI_ERR_LOAD_FCT_MAIN_PROC), "
                                          "QAD_LOCALIZABLE_STRING_VEC2(((in_symbol)), ((std::move(errMsg)))))"),
                         SI_ERR_LOAD_FCT_MAIN_PROC, {in_symbol, error});
}

} // namespace Support
} // namespace Corvo
