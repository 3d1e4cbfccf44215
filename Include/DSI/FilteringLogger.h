// What the DSI loggers share: level, namespace filter and locale, and the ILogger operations that
// test a message and hand it to one Write of the concrete logger.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "ILogger.h"

namespace Corvo::DSI {
namespace Impl {
// A message passes when its namespace begins with the logger's namespace prefix.
inline bool NamespacePasses(const std::string& in_prefix, const char* in_namespace)
{
    // A shorter namespace differs at its terminating NUL.
    return 0 == std::strncmp(in_namespace, in_prefix.c_str(), in_prefix.size());
}

// Appends the text with every "%" doubled, so it can stand in a printf format.
void AppendEscaped(std::string& io_format, const char* in_text);

// "Jun 05 14:03:27" of now, local time, optionally with ".045" milliseconds.
void AppendLocalTime(std::string& io_text, bool in_withMilliseconds);

std::uint32_t CurrentThreadId();

// "<time> <tag> <thread> <namespace>::<class>::<function>: " with "%" in the names
// doubled.
void AppendLinePrefix(std::string& io_format, bool in_withMilliseconds, Support::LogLevel in_level,
                      const char* in_namespace, const char* in_className, const char* in_functionName);

// The exception's text for a log line, in UTF-8: resolved through the registered
// driver's message source, or unformatted when no driver is registered.
std::string ResolveExceptionText(Support::ErrorException& in_exception, const std::string& in_locale);

// The five-character tag of a level; "UNKWN" for any other value.
const char* GetLevelTag(std::int64_t in_level);

// Says on the standard error stream, where the lines go instead, why a log file is not used.
void ReportUnusableLogFile(const std::string& in_path, const std::string& in_reason);
} // namespace Impl

class FilteringLogger : public Support::ILogger
{
public:
    FilteringLogger(Support::LogLevel in_level, const std::string& in_logNamespace, const std::string& in_locale);

    std::string& GetLocale() override;
    Support::LogLevel GetLogLevel() override;
    void SetLocale(const std::string& in_locale) override;
    void SetLogLevel(Support::LogLevel in_level) override;

    void LogFatal(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_messageFormat, ...) override __attribute__((format(printf, 5, 6)));
    void LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_messageFormat, ...) override __attribute__((format(printf, 5, 6)));
    void LogWarning(const char* in_namespace, const char* in_className, const char* in_functionName,
                    const char* in_messageFormat, ...) override __attribute__((format(printf, 5, 6)));
    void LogInfo(const char* in_namespace, const char* in_className, const char* in_functionName,
                 const char* in_messageFormat, ...) override __attribute__((format(printf, 5, 6)));
    void LogDebug(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_messageFormat, ...) override __attribute__((format(printf, 5, 6)));
    void LogTrace(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_messageFormat, ...) override __attribute__((format(printf, 5, 6)));

    // "+++++ enter +++++" at LOG_TRACE.
    void LogFunctionEntrance(const char* in_namespace, const char* in_className, const char* in_functionName) override;
    // The exception's text at LOG_ERROR.
    void LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                  Support::ErrorException& in_exception) override;

    virtual void SetLogNamespace(const std::string& in_logNamespace);

protected:
    // Whether a message of that level and namespace is written. The level test comes first,
    // so a message below the level costs nothing more.
    virtual bool Accepts(Support::LogLevel in_level, const char* in_namespace);

    // Writes one accepted message.
    virtual void Write(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
                       const char* in_functionName, const char* in_messageFormat, va_list* in_args) = 0;

    // Write with a va_list of its own.
    void WriteV(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
                const char* in_functionName, const char* in_messageFormat, ...);

    Support::LogLevel m_level;
    std::string m_logNamespace;
    std::string m_locale;
};
} // namespace Corvo::DSI
