// The base of the driver's and the connections' logs: every accepted message goes to LogMessage.
#pragma once

#include <cstdarg>
#include <string>

#include "FilteringLogger.h"

namespace Corvo::DSI {
class DSILogger : public FilteringLogger
{
public:
    DSILogger(Support::LogLevel in_logLevel, const std::string& in_logNamespace, const std::string& in_locale);
    DSILogger(Support::LogLevel in_logLevel, const std::string& in_logNamespace);
    // Level, namespace and locale from the driver-wide settings.
    DSILogger();

    // Writes one message that passed the level and namespace tests.
    virtual void LogMessage(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
                            const char* in_functionName, const char* in_messageFormat, va_list* in_args) = 0;

protected:
    void Write(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
               const char* in_functionName, const char* in_messageFormat, va_list* in_args) override;
};
} // namespace Corvo::DSI
