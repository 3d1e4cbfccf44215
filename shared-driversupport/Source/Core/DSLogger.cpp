/*
 * Chooses and rebuilds the sink behind a driver or connection log. The constructor picks the
 * system event log when the driver-wide log type is "ETW" and a driver GUID is stored; otherwise
 * it picks a file named by the driver-wide prefix plus the given name. SetUpConnectionLog later
 * replaces that sink from a connection's keys under m_lock. LogMessage, SetActivityId and
 * GetFileName take the same lock, so they never see a sink half replaced. The GUID is one
 * process-wide atomic pointer, and it must be set before a logger is built or reconfigured for ETW
 * to be chosen.
 */
#include "Core/DSLogger.h"

#include "CorvoSettingReader.h"
#include "DSILog.h"
#include "NumberConverter.h"
#include "Platform.h"
#include "Product/DSProductHelper.h"

#include <atomic>

using namespace Corvo::Support;
using Corvo::DSI::DSIConnSettingRequestMap;

namespace Corvo::DriverSupport {
namespace {
// An atomic pointer lets any thread store or read it without a lock. Only the pointer is kept and
// it is dereferenced when an ETW logger is built, so the GUID must still exist then.
std::atomic<const Corvo::DSI::GUID*> g_driverGuid{nullptr};

// When the key is absent this returns false and leaves out_value as it was. A found value is
// converted to UTF-8.
bool FindText(const DSIConnSettingRequestMap& in_settings, const char16_t* in_key, std::string& out_value)
{
    const auto found = in_settings.find(corvo_wstring(in_key));
    if (in_settings.end() == found)
    {
        return false;
    }
    out_value = found->second.GetWStringValue().GetAsUTF8();
    return true;
}

// Returns an empty prefix when the driver-wide setting turns prefixes off. Otherwise user name
// "u1" and process id "42" give "u1_42_".
std::string DriverWidePrefix()
{
    if (!CorvoSettingReader::GetUseLogPrefix())
    {
        return std::string();
    }
    return Platform::GetCurrentUserName() + "_" + Platform::GetCurrentProcessIdString() + "_";
}
} // namespace

void DSLogger::SetDriverGuid(const Corvo::DSI::GUID* in_guid)
{
    g_driverGuid.store(in_guid);
}

const Corvo::DSI::GUID* DSLogger::GetDriverGuid()
{
    return g_driverGuid.load();
}

DSLogger::DSLogger(const corvo_wstring& in_logFileName) : m_logFileName(in_logFileName), m_filePrefix(u"")
{
    const Corvo::DSI::GUID* guid = GetDriverGuid();
    // Both conditions are needed: without a GUID, an ETW log type falls back to the file sink.
    if (("ETW" == CorvoSettingReader::GetLogType()) && (nullptr != guid))
    {
        m_isETW = true;
        m_etwLogger = std::make_unique<Corvo::DSI::ETWLogger>(*guid);
        m_etwLogger->SetLogLevel(GetLogLevel());
    }
    else
    {
        m_filePrefix = corvo_wstring::CreateFromUTF8(DriverWidePrefix());
        m_fullFileName = m_filePrefix + m_logFileName;
        // The driver-wide folder, level, size and count.
        m_fileLogger = std::make_unique<Corvo::DSI::DSIFileLogger>(m_fullFileName);
    }
}

DSLogger::~DSLogger() = default;

void DSLogger::SetUpConnectionLog(const DSIConnSettingRequestMap& in_settings)
{
    std::string levelText;
    // Without "LogLevel" the method returns before locking, and no other key is applied.
    if (!FindText(in_settings, u"LogLevel", levelText))
    {
        return;
    }
    const LogLevel level = Corvo::DSI::DSILog::StringToLogLevel(levelText);
    CriticalSectionLock lock(m_lock);
    SetLogLevel(level);
    std::string type;
    // A missing "LogType" leaves type empty, which selects the file sink below.
    FindText(in_settings, u"LogType", type);
    const Corvo::DSI::GUID* guid = GetDriverGuid();
    if ((nullptr != guid) && ("ETW" == type))
    {
        m_etwLogger = std::make_unique<Corvo::DSI::ETWLogger>(*guid);
        m_etwLogger->SetLogLevel(level);
        m_isETW = true;
        m_fileLogger.reset();
        m_fullFileName = corvo_wstring(u"");
        // Product information is written to the new sink while the lock is still held.
        DSProductHelper::LogProductInfo(this);
        return;
    }
    std::string usePrefix;
    const auto prefix = in_settings.find(corvo_wstring(u"UseLogPrefix"));
    const bool wantsPrefix = (in_settings.end() != prefix) && prefix->second.GetBoolValue();
    if (wantsPrefix)
    {
        // A prefix made earlier, by the constructor or a previous call, is kept; only an empty one
        // is built here.
        if (0 == m_filePrefix.GetLength())
        {
            m_filePrefix = corvo_wstring::CreateFromUTF8(Platform::GetCurrentUserName() + "_" +
                                                         Platform::GetCurrentProcessIdString() + "_");
        }
    }
    else
    {
        m_filePrefix = corvo_wstring(u"");
    }
    std::string folder;
    // A missing or empty "LogPath" means the current folder, which becomes "./".
    if (!FindText(in_settings, u"LogPath", folder) || folder.empty())
    {
        folder = ".";
    }
    // Either separator ends the folder as the platform's own.
    if (('\\' == folder.back()))
    {
        // A trailing backslash is replaced rather than doubled, so "C:\logs\" becomes "C:\logs/".
        folder.back() = '/';
    }
    else if ('/' != folder.back())
    {
        folder += '/';
    }
    std::uint32_t count = Corvo::DSI::DSIFileLogger::DEFAULT_MAX_FILE_COUNT;
    std::string countText;
    if (FindText(in_settings, u"LogFileCount", countText))
    {
        try
        {
            const std::uint32_t value = NumberConverter::ConvertStringTo<std::uint32_t>(countText, true);
            // Zero keeps the default. Unparsable text such as "abc" throws, the exception is
            // swallowed, and the default also stays.
            count = (0 == value) ? count : value;
        }
        catch (...)
        {}
    }
    std::uint64_t size = Corvo::DSI::DSIFileLogger::DEFAULT_MAX_FILE_SIZE;
    std::string sizeText;
    if (FindText(in_settings, u"LogFileSize", sizeText))
    {
        size = DSStringUtils::ConvertSizeStringToBytes(sizeText, size);
    }
    // For example, folder "./", prefix "u1_42_" and name "drv.log" give "./u1_42_drv.log".
    m_fullFileName = corvo_wstring::CreateFromUTF8(folder) + m_filePrefix + m_logFileName;
    m_fileLogger = std::make_unique<Corvo::DSI::DSIFileLogger>(
        m_fullFileName, level, CorvoSettingReader::GetLogNamespace(), static_cast<std::size_t>(size), count);
    m_isETW = false;
    // Only one sink is kept: the ETW logger is dropped, and m_isETW routes LogMessage to the file.
    m_etwLogger.reset();
    DSProductHelper::LogProductInfo(this);
}

void DSLogger::SetActivityId(const corvo_wstring& in_activityId)
{
    CriticalSectionLock lock(m_lock);
    if (m_isETW && m_etwLogger)
    {
        m_etwLogger->SetActivityId(in_activityId);
    }
}

corvo_wstring DSLogger::GetFileName()
{
    CriticalSectionLock lock(m_lock);
    return m_fullFileName;
}

void DSLogger::LogMessage(LogLevel in_level, const char* in_namespace, const char* in_className,
                          const char* in_functionName, const char* in_messageFormat, va_list* in_args)
{
    // Levels outside LOG_FATAL..LOG_TRACE are dropped before locking. The check relies on the
    // enum's order.
    if ((in_level < LOG_FATAL) || (in_level > LOG_TRACE))
    {
        return;
    }
    CriticalSectionLock lock(m_lock);
    if (m_isETW && m_etwLogger)
    {
        const Corvo::DSI::EVENT_DESCRIPTOR* descriptor = nullptr;
        switch (in_level)
        {
            case LOG_FATAL:
                descriptor = m_etwLogger->GetFatalEventDescriptor();
                break;
            case LOG_ERROR:
                descriptor = m_etwLogger->GetErrorEventDescriptor();
                break;
            case LOG_WARNING:
                descriptor = m_etwLogger->GetWarningEventDescriptor();
                break;
            case LOG_INFO:
                descriptor = m_etwLogger->GetInfoEventDescriptor();
                break;
            case LOG_DEBUG:
                descriptor = m_etwLogger->GetDebugEventDescriptor();
                break;
            // Because of the range check above, this case is reached only by LOG_TRACE.
            default:
                descriptor = m_etwLogger->GetTraceEventDescriptor();
                break;
        }
        m_etwLogger->LogLine(descriptor, in_namespace, in_className, in_functionName, in_messageFormat, in_args);
    }
    else if (m_fileLogger)
    {
        m_fileLogger->LogMessage(in_level, in_namespace, in_className, in_functionName, in_messageFormat, in_args);
    }
}
} // namespace Corvo::DriverSupport
