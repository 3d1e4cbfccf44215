// The log of the driver and of each connection: a file (or, with "LogType" ETW and a registered
// driver GUID, the system log) that a connection can reconfigure from its own log keys.
#pragma once

#include "CriticalSection.h"
#include "DSIConnSettings.h"
#include "DSIFileLogger.h"
#include "DSILogger.h"
#include "ETWLogger.h"

#include <memory>

namespace Corvo::DriverSupport {
class DSLogger : public Corvo::DSI::DSILogger
{
public:
    explicit DSLogger(const Corvo::Support::corvo_wstring& in_logFileName);
    ~DSLogger() override;

    // Reconfigures level, sink, folder, size and count from "LogLevel", "LogType", "UseLogPrefix",
    // "LogPath", "LogFileCount" and "LogFileSize"; nothing changes without "LogLevel".
    void SetUpConnectionLog(const Corvo::DSI::DSIConnSettingRequestMap& in_settings);

    void SetActivityId(const Corvo::Support::corvo_wstring& in_activityId);

    void LogMessage(Corvo::Support::LogLevel in_level, const char* in_namespace, const char* in_className,
                    const char* in_functionName, const char* in_messageFormat, va_list* in_args) override;

    // The full name of the file written now; empty with the system-log sink.
    Corvo::Support::corvo_wstring GetFileName();

    // The process-wide GUID of the driver's event provider; none until the factory sets it.
    static void SetDriverGuid(const Corvo::DSI::GUID* in_guid);
    static const Corvo::DSI::GUID* GetDriverGuid();

private:
    Corvo::Support::corvo_wstring m_logFileName;
    Corvo::Support::corvo_wstring m_filePrefix;
    Corvo::Support::corvo_wstring m_fullFileName;
    std::unique_ptr<Corvo::DSI::ETWLogger> m_etwLogger;
    std::unique_ptr<Corvo::DSI::DSIFileLogger> m_fileLogger;
    Corvo::Support::CriticalSection m_lock;
    bool m_isETW = false;
};
} // namespace Corvo::DriverSupport
