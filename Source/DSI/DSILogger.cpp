/*
 * Base for loggers whose level, namespace and locale come either from arguments or from settings.
 * Write hands each call unchanged to the derived class's LogMessage.
 */
#include "DSILogger.h"

#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "DSILog.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

DSILogger::DSILogger(LogLevel in_logLevel, const std::string& in_logNamespace, const std::string& in_locale)
    : FilteringLogger(in_logLevel, in_logNamespace, in_locale)
{
    // Compared unsigned, so a negative level fails too.
    if (static_cast<std::uint32_t>(in_logLevel) > static_cast<std::uint32_t>(LOG_MAX))
    {
        // The level is out of range, so the process ends here instead of throwing.
        CORVO_ABORT("Assertion Failed: %s",
                    "(\"Invalid Log Level\", (in_logLevel >= LOG_MIN) && (in_logLevel <= LOG_MAX))");
    }
}

DSILogger::DSILogger(LogLevel in_logLevel, const std::string& in_logNamespace)
    : DSILogger(in_logLevel, in_logNamespace, CorvoSettingReader::GetDriverLocale())
{}

// The level text goes through DSILog::StringToLogLevel, which always yields an in-range level, so
// this constructor skips the check.
DSILogger::DSILogger()
    : FilteringLogger(DSILog::StringToLogLevel(CorvoSettingReader::GetLogLevel()),
                      CorvoSettingReader::GetLogNamespace(), CorvoSettingReader::GetDriverLocale())
{}

void DSILogger::Write(LogLevel in_level, const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_messageFormat, va_list* in_args)
{
    LogMessage(in_level, in_namespace, in_className, in_functionName, in_messageFormat, in_args);
}
