// The one logger interface of every component, and its seven levels.
#pragma once

#include <string>

#include "CorvoTypes.h"

namespace Corvo {
namespace Support {
class ErrorException;

// A logger at level L writes a message of level M when M <= L and M is not LOG_OFF.
enum LogLevel : corvo_int32
{
    LOG_OFF = 0,
    LOG_FATAL = 1,
    LOG_ERROR = 2,
    LOG_WARNING = 3,
    LOG_INFO = 4,
    LOG_DEBUG = 5,
    LOG_TRACE = 6,
    LOG_MIN = LOG_OFF,
    LOG_MAX = LOG_TRACE
};

// Names and formats are narrow NUL-terminated texts: the component's namespace ("Corvo::DSI"),
// the bare class and function names, a printf format.
class ILogger
{
public:
    virtual ~ILogger() {}

    virtual std::string& GetLocale() = 0;
    virtual LogLevel GetLogLevel() = 0;
    virtual void LogDebug(const char* in_namespace, const char* in_className, const char* in_functionName,
                          const char* in_format, ...) = 0;
    virtual void LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                          const char* in_format, ...) = 0;
    virtual void LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                          ErrorException& in_exception) = 0;
    virtual void LogFatal(const char* in_namespace, const char* in_className, const char* in_functionName,
                          const char* in_format, ...) = 0;
    virtual void LogFunctionEntrance(const char* in_namespace, const char* in_className,
                                     const char* in_functionName) = 0;
    virtual void LogInfo(const char* in_namespace, const char* in_className, const char* in_functionName,
                         const char* in_format, ...) = 0;
    virtual void LogTrace(const char* in_namespace, const char* in_className, const char* in_functionName,
                          const char* in_format, ...) = 0;
    virtual void LogWarning(const char* in_namespace, const char* in_className, const char* in_functionName,
                            const char* in_format, ...) = 0;
    virtual void SetLocale(const std::string& in_locale) = 0;
    virtual void SetLogLevel(LogLevel in_logLevel) = 0;

    // The sinks of the global logger, in registration order; a logger registered twice gets
    // every message twice. Sinks stay alive while registered and must not register or
    // unregister sinks from inside their own operations.
    static void RegisterGlobalLoggerSink(ILogger* in_logger);
    static void UnregisterGlobalLoggerSink(ILogger* in_logger);

    // The logger of code that has none of its own: forwards to every registered sink.
    static ILogger* GetGlobalLogger();
};
} // namespace Support
} // namespace Corvo
