// Driver-wide settings: named texts for the whole process, read once from the driver's INI file
// (else the section of odbcinst.ini whose Driver key names this library) into a cache, with typed
// getters, setters that change only the cache, and listeners told when a cached value changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ConfigurationMap.h"
#include "EncodingType.h"

namespace Corvo {
namespace Support {

class ISettingListener
{
public:
    virtual ~ISettingListener() = default;
    // Called with the reader's lock held, before the new value is stored; the values differ.
    virtual void OnSettingChanged(const std::string& in_name, const std::string& in_oldValue,
                                  const std::string& in_newValue) = 0;
};

class IConfigurationChangeListener
{
public:
    virtual ~IConfigurationChangeListener() = default;
    virtual void OnConfigurationChanged() = 0;
};

enum KeyComparatorType : int32_t
{
    KEY_COMPARE_ANSI_NOCASE = 0,
    KEY_COMPARE_UNICODE_NOCASE = 1,
    KEY_COMPARE_UNICODE_FOLDED = 2
};

// The text getters and setters of the name table: X(name, getter, setter).
#define CORVO_SETTING_TEXTS(X)                                                                                         \
    X("LogLevel", GetLogLevel, SetLogLevel)                                                                            \
    X("LogNamespace", GetLogNamespace, SetLogNamespace)                                                                \
    X("LogFileSize", GetLogFileSize, SetLogFileSize)                                                                   \
    X("LogFileCount", GetLogFileCount, SetLogFileCount)                                                                \
    X("ServiceName", GetServiceName, SetServiceName)                                                                   \
    X("ODBCInstLib", GetODBCInstLib, SetODBCInstLib)                                                                   \
    X("LogType", GetLogType, SetLogType)
// Settings whose getters interpret the text (below) but whose setters store it: X(name, setter).
#define CORVO_SETTING_SETTERS(X)                                                                                       \
    X("DriverLocale", SetDriverLocale)                                                                                 \
    X("ERRORMESSAGESPATH", SetErrorMessagesPath)                                                                       \
    X("LogPath", SetLogPath)                                                                                           \
    X("SWAPFILEPATH", SetSwapFilePath)
#define CORVO_SETTING_READ_ONLY_TEXTS(X)                                                                               \
    X("EncryptSwapFile", GetEncryptSwapFile)                                                                           \
    X("MemoryManagerStrategy", GetMemoryManagerStrategy)                                                               \
    X("MemoryManagerMemoryLimit", GetMemoryManagerMemoryLimit)                                                         \
    X("MemoryManagerThresholdPercent", GetMemoryManagerThresholdPercent)                                               \
    X("MemoryManagerSwapDiskLimit", GetMemoryManagerSwapDiskLimit)

class CorvoSettingReader
{
public:
    class KeyComparator
    {
    public:
        using CompareFunction = bool (*)(const std::string&, const std::string&);
        explicit KeyComparator(CompareFunction in_cmpFn);
        bool operator()(const std::string& in_left, const std::string& in_right) const
        {
            return m_cmpFn(in_left, in_right);
        }

    private:
        CompareFunction m_cmpFn;
    };

    class CorvoOptimizedEncoderListener : public ISettingListener
    {
    public:
        void OnSettingChanged(const std::string& in_name, const std::string& in_oldValue,
                              const std::string& in_newValue) override;
    };

    // The cached value, loading the source first; empty for a name nothing supplied.
    static std::string ReadSetting(const std::string& in_valueName);
    static void SetSetting(const std::string& in_name, const std::string& in_value, bool in_isCustom = false);
    // The settings of the source, read afresh (keys upper-cased), past the cache.
    static void ReadConfiguration(ConfigurationMap& out_settings);
    // The section of odbcinst.ini whose Driver key names this library: where the driver-wide
    // settings are read from without an INI file, and written to by the DSN set-up. Empty when
    // no section names it.
    static std::string GetDriverSection();
    static void Clear();
    static void OverrideKeyComparator(KeyComparatorType in_type);
    static void RegisterListener(ISettingListener* in_listener, const std::string& in_name);
    static void UnregisterListener(ISettingListener* in_listener, const std::string& in_name);

    static void SetIniFilePath(const std::string& in_path);
    static std::string GetIniFilePath();
    static void SetRegistrySubKey(const std::string& in_subKey);
    static std::string GetRegistrySubKey();
    static void SetConfiguration(const std::string& in_iniFilePath, const std::string& in_registrySubKey,
                                 const std::string& in_section);
    static void SetConfiguration(const std::string& in_registrySubKey, const std::string& in_section);
    static void SetModuleHandle(void* in_module);
    static void* GetModuleHandle();
    static void SetChangeListener(IConfigurationChangeListener* in_listener);
    static void SetDefaultDriverLocale(const std::string& in_locale);

    static EncodingType GetDriverManagerEncoding();
    static EncodingType GetAppCharEncoding();
    static std::string GetErrorMessagesPath(const std::string& in_basePath);
    static std::string GetConfigErrorMessagesPath();
    static std::string GetDriverLocale();
    static std::string GetLogPath();
    static std::string GetSwapFilePath();
    static bool GetUseLogPrefix();
    static void SetUseLogPrefix(bool in_use);
    static bool GetTraceToStdErr();
    static bool GetEnableFIPS();
    static bool GetEnableODBCHandleValidation();
    static bool GetUseOptimizedEncodingConverter();
    static void SetUseOptimizedEncodingConverter(bool in_use);
    static uint64_t GetICURegexStackLimit();
    static std::vector<std::string> GetODBCInstLibs();

#define CORVO_DECLARE_TEXT(name, getter, setter)                                                                       \
    static std::string getter();                                                                                       \
    static void setter(const std::string& in_value);
    CORVO_SETTING_TEXTS(CORVO_DECLARE_TEXT)
#undef CORVO_DECLARE_TEXT
#define CORVO_DECLARE_SETTER(name, setter) static void setter(const std::string& in_value);
    CORVO_SETTING_SETTERS(CORVO_DECLARE_SETTER)
#undef CORVO_DECLARE_SETTER
#define CORVO_DECLARE_READ_ONLY(name, getter) static std::string getter();
    CORVO_SETTING_READ_ONLY_TEXTS(CORVO_DECLARE_READ_ONLY)
#undef CORVO_DECLARE_READ_ONLY

    // Ends a non-empty folder path with the platform's separator ('/'); a final '\' becomes '/'.
    static std::string EnsureTrailingSeparator(const std::string& in_path);

    // The environment variable that, when set, names the driver's INI file.
    static constexpr const char* INI_PATH_VARIABLE = "NIMBUSWAYINI";
};

} // namespace Support
} // namespace Corvo
