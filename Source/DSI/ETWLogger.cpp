/*
 * Sends the driver's log lines to the system log, or to the trace facility when the system log is
 * not open or not enabled for a line's level. Every ETWLogger shares one process-wide registration
 * guarded by g_registrationLock. The first instance constructed opens the system log and records
 * its publisher GUID, later instances must pass the same GUID, and the last one destroyed closes
 * it. Write maps a log level to an event descriptor, and LogLine formats the whole line and picks
 * its destination from that descriptor's level.
 */
#include "ETWLogger.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>


#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "DSILog.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "SystemLog.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

// Only the Level field of these descriptors is read in this file, by LogLine; debug, info and
// trace lines all share INFORMATIONAL_EVENT.
const EVENT_DESCRIPTOR ETWLogger::INFORMATIONAL_EVENT = {0, 0, 16, 4, 0, 0, 0x8000000000000000ULL};
const EVENT_DESCRIPTOR ETWLogger::ERROR_EVENT = {1, 0, 16, 2, 0, 0, 0x8000000000000000ULL};
const EVENT_DESCRIPTOR ETWLogger::CRITICAL_EVENT = {2, 0, 16, 1, 0, 0, 0x8000000000000000ULL};
const EVENT_DESCRIPTOR ETWLogger::WARNING_EVENT = {3, 0, 16, 3, 0, 0, 0x8000000000000000ULL};

namespace {
// The one provider registration of the process: the system log opened under the driver's
// name.
std::mutex g_registrationLock;
// Number of live ETWLogger instances; the system log stays open while it is above zero.
std::uint32_t g_loggerCount = 0;
// True while this process holds the system log open; EventProviderEnabled checks it before any
// write.
bool g_publisherHandle = false;
GUID g_registeredGuid = {};
const char SYSLOG_IDENT[] = "nimbuswayodbc";

// Formats a GUID as braced, hyphen-grouped upper-case hex; that is 38 characters plus the
// terminator, well inside the 64-byte buffer.
std::string GuidToString(const GUID& in_guid)
{
    char text[64];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", in_guid.Data1,
                  in_guid.Data2, in_guid.Data3, in_guid.Data4[0], in_guid.Data4[1], in_guid.Data4[2], in_guid.Data4[3],
                  in_guid.Data4[4], in_guid.Data4[5], in_guid.Data4[6], in_guid.Data4[7]);
    return text;
}

bool EventProviderEnabled(std::uint8_t in_level)
{
    return g_publisherHandle && SystemLog::IsEnabled(in_level);
}
} // namespace

// The level, namespace filter and locale come from the settings reader. The lock makes the count
// test and the first registration one step, so two threads constructing loggers at once open the
// system log only once.
ETWLogger::ETWLogger(const GUID& in_publisherGuid)
    : FilteringLogger(DSILog::StringToLogLevel(CorvoSettingReader::GetLogLevel()),
                      CorvoSettingReader::GetLogNamespace(), CorvoSettingReader::GetDriverLocale()),
      m_activityPrefix("00000000-0000-0000-0000-000000000000:")
{
    std::lock_guard<std::mutex> lock(g_registrationLock);
    CORVO_ASSERT(g_loggerCount < CORVO_UINT32_MAX);
    if (0 == g_loggerCount++)
    {
        CORVO_ASSERT(!g_publisherHandle);
        SystemLog::Open(SYSLOG_IDENT);
        g_publisherHandle = true;
        g_registeredGuid = in_publisherGuid;
    }
    else if (0 != std::memcmp(&in_publisherGuid, &g_registeredGuid, sizeof(GUID)))
    {
        // A later instance whose GUID differs byte for byte from the recorded one is refused with
        // a runtime_error that names both GUIDs.
        char text[256];
        std::snprintf(text, sizeof(text),
                      "Corvo::DSI::ETWLogger(): Publisher GUID (%s) not equal to the GUID used to create the first "
                      "instance of ETWLogger (%s), which called EventRegister",
                      GuidToString(in_publisherGuid).c_str(), GuidToString(g_registeredGuid).c_str());
        CORVO_THROW(std::runtime_error(text));
    }
}

ETWLogger::~ETWLogger()
{
    std::lock_guard<std::mutex> lock(g_registrationLock);
    CORVO_ASSERT(g_loggerCount);
    // Post-decrement: an old value of 1 means this was the last instance, so the system log is
    // closed and the flag cleared for a later first instance.
    if ((1 == g_loggerCount--) && g_publisherHandle)
    {
        SystemLog::Close();
        g_publisherHandle = false;
    }
}

const EVENT_DESCRIPTOR* ETWLogger::GetDebugEventDescriptor()
{
    return &INFORMATIONAL_EVENT;
}
const EVENT_DESCRIPTOR* ETWLogger::GetErrorEventDescriptor()
{
    return &ERROR_EVENT;
}
const EVENT_DESCRIPTOR* ETWLogger::GetFatalEventDescriptor()
{
    return &CRITICAL_EVENT;
}
const EVENT_DESCRIPTOR* ETWLogger::GetInfoEventDescriptor()
{
    return &INFORMATIONAL_EVENT;
}
const EVENT_DESCRIPTOR* ETWLogger::GetTraceEventDescriptor()
{
    return &INFORMATIONAL_EVENT;
}
const EVENT_DESCRIPTOR* ETWLogger::GetWarningEventDescriptor()
{
    return &WARNING_EVENT;
}

// Unlike FilteringLogger::Accepts, this requires the namespace to equal the configured one
// exactly.
bool ETWLogger::Accepts(LogLevel in_level, const char* in_namespace)
{
    return (m_level >= in_level) && (m_logNamespace == in_namespace);
}

void ETWLogger::Write(LogLevel in_level, const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_messageFormat, va_list* in_args)
{
    const EVENT_DESCRIPTOR* descriptor = nullptr;
    // LOG_TRACE and any level not listed fall through to the trace descriptor, which is the same
    // informational one.
    switch (in_level)
    {
        case LOG_FATAL:
            descriptor = GetFatalEventDescriptor();
            break;
        case LOG_ERROR:
            descriptor = GetErrorEventDescriptor();
            break;
        case LOG_WARNING:
            descriptor = GetWarningEventDescriptor();
            break;
        case LOG_INFO:
            descriptor = GetInfoEventDescriptor();
            break;
        case LOG_DEBUG:
            descriptor = GetDebugEventDescriptor();
            break;
        default:
            descriptor = GetTraceEventDescriptor();
            break;
    }
    LogLine(descriptor, in_namespace, in_className, in_functionName, in_messageFormat, in_args);
}

void ETWLogger::SetActivityId(const corvo_wstring& in_activityId)
{
    // Every later line starts with the UTF-8 activity id followed by a colon.
    m_activityPrefix = in_activityId.GetAsUTF8() + ":";
}

void ETWLogger::LogLine(const EVENT_DESCRIPTOR* in_descriptor, const char* in_namespace, const char* in_className,
                        const char* in_functionName, const char* in_messageFormat, va_list* in_args)
{
    // The whole line once: prefix, time, thread, names, then the message.
    std::string line = m_activityPrefix;
    Impl::AppendLocalTime(line, false);
    line += ' ';
    line += std::to_string(Impl::CurrentThreadId());
    line += ' ';
    line += in_namespace;
    line += "::";
    line += in_className;
    line += "::";
    line += in_functionName;
    line += ' ';
    // The va_list is copied for each vsnprintf pass because a pass consumes it. The first pass,
    // with a null buffer, only returns the message length, e.g. 4 for "x=%d" with 42.
    va_list args;
    va_copy(args, *in_args);
    const int length = std::vsnprintf(nullptr, 0, in_messageFormat, args);
    va_end(args);
    // A zero or negative length (an empty message or a formatting failure) leaves the message out.
    // Otherwise the string grows by exactly that length, and the second pass writes length + 1
    // bytes, the last being the terminator that lands on the string's own end.
    if (0 < length)
    {
        const std::size_t start = line.size();
        line.resize(start + static_cast<std::size_t>(length));
        va_copy(args, *in_args);
        std::vsnprintf(line.data() + start, static_cast<std::size_t>(length) + 1, in_messageFormat, args);
        va_end(args);
    }

    // The system log is used only when it is open and enabled for this descriptor's level;
    // otherwise the line goes to corvo_trace with the logger's configured level.
    if (EventProviderEnabled(in_descriptor->Level))
    {
        SystemLog::Write(in_descriptor->Level, line.c_str());
        return;
    }
    Corvo::corvo_trace(Support::Impl::ToTR4CELevel(m_level), in_functionName, "<Unknown>", 0, "%s", line.c_str());
}

void ETWLogger::LogLine(const EVENT_DESCRIPTOR* in_descriptor, const char* in_namespace, const char* in_className,
                        const char* in_functionName, const char* in_messageFormat, ...)
{
    // The va_list is ended on both the normal and the exception path before the exception goes on.
    va_list args;
    va_start(args, in_messageFormat);
    try
    {
        LogLine(in_descriptor, in_namespace, in_className, in_functionName, in_messageFormat, &args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
}
