/*
 * Holds process-wide support state: a single Platform is created by the first InitializePlatform
 * call and deleted by the matching last UninitializePlatform, with s_initCount counting the calls
 * under s_mutex. Each Platform owns the string converters, a lazily built OpenSslWrapper and the
 * driver-type bits. Free functions here report the user, the process id, the executable path and
 * the path of the loaded module; the module path is found once through dladdr and cached.
 */
#include "Platform.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <unicode/locid.h>
#include <unistd.h>
#include <vector>

#include "Corvo.h"
#include "CriticalSection.h"
#include "ODBCStringConverter.h"
#include "OpenSslWrapper.h"
#include "WideStreamConverter.h"
#include "WideStringConverter.h"
#include "tools/sock.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

// Atomic so readers can load it without s_mutex; every write happens while s_mutex is held.
std::atomic<Platform*> Platform::s_platform{nullptr};
uint32_t Platform::s_initCount = 0;
std::mutex Platform::s_mutex;
std::atomic<bool> Platform::s_traceToStdErr{false};

Platform::Platform(DriverType in_driverType) : m_driverType(in_driverType)
{
    BuildStringConversion();
    m_localeName = icu::Locale::getDefault().getName();
}

Platform::~Platform()
{
    if (m_openSslWrapper)
        m_openSslWrapper->Release();
    TearDownStringConversion();
}

// The wrapper is built once under m_openSslLock. The predicate is a local used only while the
// constructor picks a library. A throwing construction leaves m_openSslWrapper null, so the next
// call retries.
SharedPtr<OpenSslWrapper> Platform::GetOpenSslWrapper(ILogger* in_log)
{
    std::lock_guard<std::mutex> lock(m_openSslLock);
    if (!m_openSslWrapper)
    {
        OpenSslWrapper::LibPred predicate(in_log);
        m_openSslWrapper = new OpenSslWrapper(in_log, predicate);
    }
    return SharedPtr<OpenSslWrapper>(m_openSslWrapper);
}

void Platform::BuildStringConversion()
{
    m_wideStringConverter = new WideStringConverter();
    m_streamConverterFactory = new WideStreamConverterFactory();
}

// Deleted in this order because the ODBC converter is built over *m_wideStringConverter and must
// go first; the ODBC converter is still null if GetODBCStringConverter was never called.
void Platform::TearDownStringConversion()
{
    delete m_odbcStringConverter;
    m_odbcStringConverter = nullptr;
    delete m_streamConverterFactory;
    m_streamConverterFactory = nullptr;
    delete m_wideStringConverter;
    m_wideStringConverter = nullptr;
}

// Only the first call builds the Platform and starts sockets; later calls just count, and may
// switch stderr tracing on but never off. A sock_init failure deletes the new Platform and leaves
// s_initCount at zero, so the next call starts over.
Platform* Platform::InitializePlatform(bool in_traceToStdErr, DriverType in_driverType)
{
    if (in_traceToStdErr)
    {
        fprintf(stderr, "Entering Corvo::Platform::InitializePlatform(true) with s_initCount ==%u.\n", s_initCount);
        fflush(stderr);
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_initCount == 0)
    {
        CORVO_ASSERT(!s_platform);
        Platform* platform = new Platform(in_driverType);
        s_traceToStdErr = in_traceToStdErr;
        try
        {
            sock_init();
        }
        catch (...)
        {
            delete platform;
            CORVO_RETHROW();
        }
        s_platform.store(platform, std::memory_order_release);
    }
    else if (in_traceToStdErr)
    {
        CORVO_ASSERT(s_platform);
        s_traceToStdErr = true;
    }
    ++s_initCount;
    return s_platform;
}

// Each call must match an earlier InitializePlatform. The last one stops sockets and deletes the
// Platform, clearing s_platform before the delete.
void Platform::UninitializePlatform()
{
    if (s_traceToStdErr)
        fprintf(stderr, "Entering Corvo::Platform::UninitializePlatform() with s_initCount == %u.\n", s_initCount);
    std::lock_guard<std::mutex> lock(s_mutex);
    CORVO_ASSERT(s_initCount);
    CORVO_ASSERT(s_platform);
    if (--s_initCount == 0)
    {
        sock_exit();
        delete s_platform.exchange(nullptr);
    }
}

void Platform::LogToStdErr(const std::string& in_message)
{
    if (corvo_trace_enabled(1))
        corvo_trace(1, "Corvo::Support::Platform::LogToStdErr", __FILE__, __LINE__, "%s", in_message.c_str());
    if (s_traceToStdErr)
    {
        fprintf(stderr, "%s\n", in_message.c_str());
        fflush(stderr);
    }
}

// SERVER is exclusive: adding SERVER to SERVER is allowed and changes nothing, while mixing SERVER
// with any other type aborts. Other types are merged in as bits.
void Platform::AddDriverType(DriverType in_type)
{
    if (m_driverType == SERVER && in_type != SERVER)
        CORVO_ABORT("%s", "Platform DriverType is already set to SERVER");
    if (in_type == SERVER && m_driverType != SERVER)
        CORVO_ABORT("%s", "Platform DriverType::SERVER can't be combined with other driver types.");
    m_driverType |= in_type;
}

void Platform::SetUseOptimizedConverter(bool in_use)
{
    m_streamConverterFactory->SetUseOptimizedConverter(in_use);
}

// Uses the static s_mutex so the lazy build cannot race; the converter is created on the first
// call, with the driver manager encoding.
ODBCStringConverter* Platform::GetODBCStringConverter()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!m_odbcStringConverter)
        m_odbcStringConverter =
            new ODBCStringConverter(*m_wideStringConverter, corvo_wstring::GetDriverManagerEncoding());
    return m_odbcStringConverter;
}

std::string Platform::GetDefaultLanguage()
{
    return icu::Locale::getDefault().getLanguage();
}

// Uses a 16384-byte buffer for getpwuid_r. A lookup error, or an effective user id with no entry,
// yields an empty string rather than an exception.
std::string Platform::GetCurrentUserName()
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0 || !found)
    {
        CORVO_TRACE(1, "Failed to retrieve username (Error: %s); using empty string instead",
                    error ? errname(error) : "no such user");
        return std::string();
    }
    return found->pw_name;
}

// readlink neither NUL-terminates nor reports truncation, so a length equal to the buffer size may
// be cut off. In that case the buffer doubles (4096, 8192, ...) and the read repeats. A readlink
// failure gives an empty string.
std::string Platform::GetApplicationPath()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string Platform::GetCurrentProcessIdString()
{
    return std::to_string(static_cast<uint32_t>(getpid()));
}

namespace {

struct ModuleLocation
{
    CriticalSection lock;
    std::string path;
    std::string directory;
    std::string name;
};

ModuleLocation& Location()
{
    static ModuleLocation location;
    return location;
}

// All three parts are filled together on the first request that finds its part empty, using the
// file that contains GetModulePath. Example: "/opt/app/lib/libx.so" gives the directory
// "/opt/app/lib/", with the trailing slash, and the name "libx.so". A file name without '/' is not
// stored, so the lookup repeats on later calls.
const std::string& ModulePart(std::string ModuleLocation::*in_part)
{
    ModuleLocation& location = Location();
    CriticalSectionLock lock(location.lock);
    if ((location.*in_part).empty())
    {
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&GetModulePath), &info) != 0 && info.dli_fname &&
            strchr(info.dli_fname, '/'))
        {
            location.path = info.dli_fname;
            size_t slash = location.path.rfind('/');
            location.directory = location.path.substr(0, slash + 1);
            location.name = location.path.substr(slash + 1);
        }
    }
    return location.*in_part;
}

} // namespace

const std::string& GetModulePath()
{
    return ModulePart(&ModuleLocation::path);
}

const std::string& GetModuleDirectory()
{
    return ModulePart(&ModuleLocation::directory);
}

const std::string& GetModuleName()
{
    return ModulePart(&ModuleLocation::name);
}

// True for an empty path and for any path not starting with '/', such as "./a" or "a"; "/a" gives
// false.
bool IsRelativePath(const std::string& in_path)
{
    return in_path.empty() || in_path[0] == '.' || in_path[0] != '/';
}

} // namespace Support
} // namespace Corvo
