// The process-wide platform object: owns the string-conversion machinery, remembers the locale
// and the kind of product that loaded the library, and answers a few process queries. Created by
// the first InitializePlatform, destroyed by the matching last UninitializePlatform.
#pragma once

#include "SharedPtr.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace Corvo {
namespace Support {

class IStringConverter;
class ILogger;
class OpenSslWrapper;
class ODBCStringConverter;
class WideStreamConverterFactory;

enum DriverType : int32_t
{
    SERVER = 1,
    DRIVER = 2
};

class Platform
{
public:
    static Platform* InitializePlatform(bool in_traceToStdErr, DriverType in_driverType);
    static void UninitializePlatform();
    // Null while no platform exists; read without a lock by the string layer.
    static Platform* GetPlatform() { return s_platform.load(std::memory_order_acquire); }

    // Writes the message to the trace and, when the flag is set, to the standard error stream.
    static void LogToStdErr(const std::string& in_message);
    static void SetTraceToStdErr(bool in_traceToStdErr) { s_traceToStdErr = in_traceToStdErr; }
    static bool GetTraceToStdErr() { return s_traceToStdErr; }

    void AddDriverType(DriverType in_type);
    bool HasDriverType(DriverType in_type) const { return (m_driverType & in_type) == in_type; }
    DriverType GetDriverType() const { return static_cast<DriverType>(m_driverType); }

    // The string layer's converters, owned here; null until that layer builds them (see
    // BuildStringConversion in Platform.cpp).
    ODBCStringConverter* GetODBCStringConverter();
    IStringConverter* GetWideStringConverter() const { return m_wideStringConverter; }
    IStringConverter* GetWStringConverter() const { return m_wideStringConverter; }
    WideStreamConverterFactory* GetStreamConverterFactory() const { return m_streamConverterFactory; }
    // The stream-converter factory's use-optimized-converters switch (on at start-up).
    void SetUseOptimizedConverter(bool in_use);

    // The run-time loaded libcrypto, created on the first request; a failed creation is tried
    // again on the next one.
    SharedPtr<OpenSslWrapper> GetOpenSslWrapper(ILogger* in_log);

    // The full name of the ICU default locale at start-up (for example en_US).
    const std::string& GetLocaleName() const { return m_localeName; }
    // The language code of the ICU default locale now (for example en).
    static std::string GetDefaultLanguage();
    // The empty text when the user cannot be found (traced).
    static std::string GetCurrentUserName();
    static std::string GetApplicationPath();
    static std::string GetCurrentProcessIdString();

private:
    Platform(DriverType in_driverType);
    ~Platform();
    void BuildStringConversion();
    void TearDownStringConversion();

    ODBCStringConverter* m_odbcStringConverter = nullptr;
    IStringConverter* m_wideStringConverter = nullptr;
    WideStreamConverterFactory* m_streamConverterFactory = nullptr;
    std::mutex m_openSslLock;
    OpenSslWrapper* m_openSslWrapper = nullptr;
    std::string m_localeName;
    int32_t m_driverType;

    static std::atomic<Platform*> s_platform;
    static uint32_t s_initCount;
    static std::mutex s_mutex;
    static std::atomic<bool> s_traceToStdErr;
};

// Where the driver's own module lies: its full path, its folder (ending in '/') and its file
// name. Empty when the system cannot say; the next call tries again.
const std::string& GetModulePath();
const std::string& GetModuleDirectory();
const std::string& GetModuleName();
// True for the empty path, a path that begins with '.', and any path not starting with '/'.
bool IsRelativePath(const std::string& in_path);

} // namespace Support
} // namespace Corvo
