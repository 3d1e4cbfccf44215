/*
 * Provides the level and namespace filter that every logger applies, plus shared helpers that
 * build the pieces of a log line. These pieces are the local time with optional milliseconds, a
 * fixed-width level tag, the kernel thread id, and names escaped for use inside a printf format.
 * Each operation from LogFatal to LogTrace asks Accepts first and only then turns its arguments
 * into a va_list for Write, which a derived logger such as ETWLogger supplies. WriteV does the
 * same conversion without the check, so its callers test Accepts themselves. Level, namespace
 * filter and locale are plain fields with setters and no locking.
 */
#include "FilteringLogger.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "Corvo.h"
#include "DSIDriverSingleton.h"
#include "ErrorException.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// GetLevelTag indexes this table by level value; each tag is padded to five characters so the
// columns after it line up.
constexpr std::array<const char*, 7> LEVEL_TAGS = {"OFF  ", "FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};
}

namespace Corvo::DSI::Impl {
// Copies in_text and doubles each percent sign, so "a%b" becomes "a%%b" and prints back as "a%b"
// when the result is used as a format.
void AppendEscaped(std::string& io_format, const char* in_text)
{
    for (const char* c = in_text; '\0' != *c; ++c)
    {
        io_format.push_back(*c);
        if ('%' == *c)
        {
            io_format.push_back('%');
        }
    }
}

void AppendLocalTime(std::string& io_text, bool in_withMilliseconds)
{
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    const std::time_t seconds = now.tv_sec;
    struct tm timeInfo;
    // localtime_r fills the caller's struct instead of sharing a static one across threads; a
    // failure aborts.
    if (nullptr == ::localtime_r(&seconds, &timeInfo))
    {
        CORVO_ABORT("Assertion Failed: %s", "corvo_localtime(&timeInfo, &rawTime)");
    }
    char buffer[32];
    // With milliseconds, the pattern ends in a literal ".000" that is overwritten below. A zero
    // length means the buffer was too small, and it aborts.
    const std::size_t length =
        std::strftime(buffer, sizeof(buffer), in_withMilliseconds ? "%b %d %H:%M:%S.000" : "%b %d %H:%M:%S", &timeInfo);
    if (0 == length)
    {
        CORVO_ABORT("Assertion Failed: %s", "strftime(timeBuffer, maxTimeBuffer, \"%b %d %H:%M:%S\", &timeInfo)");
    }
    if (in_withMilliseconds)
    {
        // The last three characters receive the milliseconds digit by digit: tv_usec 123456 gives
        // 123, written as '1', '2', '3'.
        const unsigned milliseconds = static_cast<unsigned>(now.tv_usec / 1000);
        buffer[length - 3] = static_cast<char>('0' + milliseconds / 100);
        buffer[length - 2] = static_cast<char>('0' + (milliseconds / 10) % 10);
        buffer[length - 1] = static_cast<char>('0' + milliseconds % 10);
    }
    io_text.append(buffer, length);
}

std::uint32_t CurrentThreadId()
{
    // gettid returns the kernel's id for the calling thread, not a pthread handle.
    return static_cast<std::uint32_t>(::gettid());
}

void AppendLinePrefix(std::string& io_format, bool in_withMilliseconds, LogLevel in_level, const char* in_namespace,
                      const char* in_className, const char* in_functionName)
{
    // Builds the time, the level tag, the thread id and the three names joined by "::", ending in
    // ": ". The caller appends the message format after it.
    AppendLocalTime(io_format, in_withMilliseconds);
    io_format += ' ';
    io_format += GetLevelTag(in_level);
    io_format += ' ';
    io_format += std::to_string(CurrentThreadId());
    io_format += ' ';
    // Doubled, so a "%" in a name never acts as a conversion.
    AppendEscaped(io_format, in_namespace);
    io_format += "::";
    AppendEscaped(io_format, in_className);
    io_format += "::";
    AppendEscaped(io_format, in_functionName);
    io_format += ": ";
}

std::string ResolveExceptionText(ErrorException& in_exception, const std::string& in_locale)
{
    corvo_wstring text;
    // With a driver registered, the message is looked up through its message source in the given
    // locale; without one, the exception's unformatted text is used. Either way the result is
    // UTF-8.
    if (IDriver* driver = DSIDriverSingleton::GetDSIDriver())
    {
        SharedPtr<IMessageSource> msgSource = driver->GetMessageSource();
        CORVO_ASSERT(msgSource);
        in_exception.GetMessage(text, msgSource.Get(), in_locale);
    }
    else
    {
        text = in_exception.ToUnformattedString();
    }
    return text.GetAsUTF8();
}

const char* GetLevelTag(std::int64_t in_level)
{
    // Values outside 0 to 6 give "UNKWN" instead of reading past the table; for example, 3 gives
    // "WARN ".
    return ((0 <= in_level) && (in_level < static_cast<std::int64_t>(LEVEL_TAGS.size())))
               ? LEVEL_TAGS[static_cast<std::size_t>(in_level)]
               : "UNKWN";
}

void ReportUnusableLogFile(const std::string& in_path, const std::string& in_reason)
{
    // Flushed at once so the notice appears even if stderr is buffered and the process ends soon
    // after.
    std::fprintf(stderr, "Cannot open the log file \"%s\": %s; logging to the standard error stream.\n",
                 in_path.c_str(), in_reason.c_str());
    std::fflush(stderr);
}
} // namespace Corvo::DSI::Impl

FilteringLogger::FilteringLogger(LogLevel in_level, const std::string& in_logNamespace, const std::string& in_locale)
    : m_level(in_level), m_logNamespace(in_logNamespace), m_locale(in_locale)
{}

std::string& FilteringLogger::GetLocale()
{
    return m_locale;
}

LogLevel FilteringLogger::GetLogLevel()
{
    return m_level;
}

void FilteringLogger::SetLocale(const std::string& in_locale)
{
    m_locale = in_locale;
}

void FilteringLogger::SetLogLevel(LogLevel in_level)
{
    m_level = in_level;
}

void FilteringLogger::SetLogNamespace(const std::string& in_logNamespace)
{
    m_logNamespace = in_logNamespace;
}

bool FilteringLogger::Accepts(LogLevel in_level, const char* in_namespace)
{
    // A message passes when its level value is not above the configured one and its namespace
    // passes NamespacePasses. For example, a logger set to LOG_WARNING takes LOG_ERROR lines but
    // drops LOG_INFO ones.
    return (m_level >= in_level) && Impl::NamespacePasses(m_logNamespace, in_namespace);
}

void FilteringLogger::WriteV(LogLevel in_level, const char* in_namespace, const char* in_className,
                             const char* in_functionName, const char* in_messageFormat, ...)
{
    // Does not consult Accepts. The va_list is ended on both the normal and the exception path.
    va_list args;
    va_start(args, in_messageFormat);
    try
    {
        Write(in_level, in_namespace, in_className, in_functionName, in_messageFormat, &args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
}

// Each expansion defines one LogX method that checks Accepts before va_start, so a rejected call
// builds no va_list and formats nothing.
#define CORVO_DSI_DEFINE_LOG_OPERATION(Operation, Level)                                                               \
    void FilteringLogger::Operation(const char* in_namespace, const char* in_className, const char* in_functionName,   \
                                    const char* in_messageFormat, ...)                                                 \
    {                                                                                                                  \
        if (Accepts(Level, in_namespace))                                                                              \
        {                                                                                                              \
            va_list args;                                                                                              \
            va_start(args, in_messageFormat);                                                                          \
            try                                                                                                        \
            {                                                                                                          \
                Write(Level, in_namespace, in_className, in_functionName, in_messageFormat, &args);                    \
            }                                                                                                          \
            catch (...)                                                                                                \
            {                                                                                                          \
                va_end(args);                                                                                          \
                throw;                                                                                                 \
            }                                                                                                          \
            va_end(args);                                                                                              \
        }                                                                                                              \
    }
CORVO_DSI_DEFINE_LOG_OPERATION(LogFatal, LOG_FATAL)
CORVO_DSI_DEFINE_LOG_OPERATION(LogError, LOG_ERROR)
CORVO_DSI_DEFINE_LOG_OPERATION(LogWarning, LOG_WARNING)
CORVO_DSI_DEFINE_LOG_OPERATION(LogInfo, LOG_INFO)
CORVO_DSI_DEFINE_LOG_OPERATION(LogDebug, LOG_DEBUG)
CORVO_DSI_DEFINE_LOG_OPERATION(LogTrace, LOG_TRACE)
#undef CORVO_DSI_DEFINE_LOG_OPERATION

void FilteringLogger::LogFunctionEntrance(const char* in_namespace, const char* in_className,
                                          const char* in_functionName)
{
    // An entry line is written only at exactly LOG_TRACE, and Accepts still applies the namespace
    // filter.
    if ((LOG_TRACE == m_level) && Accepts(LOG_TRACE, in_namespace))
    {
        WriteV(LOG_TRACE, in_namespace, in_className, in_functionName, "+++++ enter +++++");
    }
}

void FilteringLogger::LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                               ErrorException& in_exception)
{
    if (Accepts(LOG_ERROR, in_namespace))
    {
        // The resolved text is passed as a "%s" argument, so a percent sign inside the message is
        // printed rather than read as a conversion.
        const std::string text = Impl::ResolveExceptionText(in_exception, m_locale);
        WriteV(LOG_ERROR, in_namespace, in_className, in_functionName, "%s", text.c_str());
    }
}
