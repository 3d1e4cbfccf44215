// The logger that sends each line as one event of a registered provider instead of a file. On
// this platform the provider is the system log, syslog(3); a line the system log does not take
// goes to the tools trace.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "FilteringLogger.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

struct EVENT_DESCRIPTOR
{
    std::uint16_t Id;
    std::uint8_t Version;
    std::uint8_t Channel;
    std::uint8_t Level;
    std::uint8_t Opcode;
    std::uint16_t Task;
    std::uint64_t Keyword;
};

class ETWLogger : public FilteringLogger
{
public:
    // All loggers of a process share one provider registration and must name its GUID;
    // another GUID throws std::runtime_error while a logger lives.
    explicit ETWLogger(const GUID& in_publisherGuid);
    ~ETWLogger() override;

    virtual const EVENT_DESCRIPTOR* GetDebugEventDescriptor();
    virtual const EVENT_DESCRIPTOR* GetErrorEventDescriptor();
    virtual const EVENT_DESCRIPTOR* GetFatalEventDescriptor();
    virtual const EVENT_DESCRIPTOR* GetInfoEventDescriptor();
    virtual const EVENT_DESCRIPTOR* GetTraceEventDescriptor();
    virtual const EVENT_DESCRIPTOR* GetWarningEventDescriptor();

    // Writes one line as an event, or to the trace when the provider does not take it.
    virtual void LogLine(const EVENT_DESCRIPTOR* in_descriptor, const char* in_namespace, const char* in_className,
                         const char* in_functionName, const char* in_messageFormat, va_list* in_args);
    virtual void LogLine(const EVENT_DESCRIPTOR* in_descriptor, const char* in_namespace, const char* in_className,
                         const char* in_functionName, const char* in_messageFormat, ...)
        __attribute__((format(printf, 6, 7)));

    // The activity text put before every event's payload.
    void SetActivityId(const Support::corvo_wstring& in_activityId);

    static const EVENT_DESCRIPTOR INFORMATIONAL_EVENT;
    static const EVENT_DESCRIPTOR ERROR_EVENT;
    static const EVENT_DESCRIPTOR CRITICAL_EVENT;
    static const EVENT_DESCRIPTOR WARNING_EVENT;

protected:
    // The namespace must equal the configured one exactly, not only begin with it.
    bool Accepts(Support::LogLevel in_level, const char* in_namespace) override;
    void Write(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
               const char* in_functionName, const char* in_messageFormat, va_list* in_args) override;

private:
    std::string m_activityPrefix;
};
} // namespace Corvo::DSI
