// The one entry through which every call site logs: to a logger, to the tools trace, or both.
#pragma once

#include <cstdint>

#include "ILogger.h"
#include "tools/trace.h"

namespace Corvo::Support {
// Only declared here: LogErrorException takes an ErrorException by value and TraceException by
// reference, which a declaration allows with an incomplete type, so any caller of either needs the
// full definition included.
class ErrorException;

// The level of one message at the entry.
enum MessageLevel : std::int32_t
{
    // The values run from most to least severe, but nothing here compares them directly; each is
    // mapped through ToLogLevel, so a new level needs a case there or the mapping aborts.
    MESSAGE_FATAL = 0,
    MESSAGE_ERROR = 1,
    MESSAGE_WARNING = 2,
    MESSAGE_INFO = 3,
    MESSAGE_DEBUG = 4,
    MESSAGE_TRACE = 5,
    // Shares LOG_TRACE with MESSAGE_TRACE in ToLogLevel, so both pass the same filters; it stays a
    // separate value because the entrance macro hands it to LogAndOrTr4ce, where the logger writes
    // its own entrance line instead of the message text.
    MESSAGE_ENTRANCE = 6
};

namespace Impl {
// Ends each of the mapping functions below when a value matches none of their cases; being
// noreturn, it lets those non-void functions finish without a return statement, and taking long
// long lets both MessageLevel and LogLevel values pass in.
[[noreturn]] void AbortInvalidEnum(long long in_value, const char* in_function);

// Maps each of the seven message levels onto a logger level; for example MESSAGE_ENTRANCE, 6,
// gives LOG_TRACE, the same result as MESSAGE_TRACE, 5.
inline LogLevel ToLogLevel(MessageLevel in_level)
{
    // There is no default case, so an enumerator added later without a case here reaches the abort
    // at the end instead of getting a silent mapping.
    switch (in_level)
    {
        case MESSAGE_FATAL:
            return LOG_FATAL;
        case MESSAGE_ERROR:
            return LOG_ERROR;
        case MESSAGE_WARNING:
            return LOG_WARNING;
        case MESSAGE_INFO:
            return LOG_INFO;
        case MESSAGE_DEBUG:
            return LOG_DEBUG;
        case MESSAGE_TRACE:
        // Falls through on purpose, so entrance lines are filtered exactly like trace lines.
        case MESSAGE_ENTRANCE:
            return LOG_TRACE;
    }
    // Reached only for a number that is none of the seven enumerators, such as an int 7 cast to
    // MessageLevel.
    AbortInvalidEnum(in_level, "Corvo::Support::Impl::ToLogLevel");
}

// Collapses the logger levels into trace levels 0 to 4: fatal and error both give 1, and info and
// debug both give 3, so a trace set to 3 passes debug messages as well as info messages.
inline int ToTR4CELevel(LogLevel in_level)
{
    switch (in_level)
    {
        case LOG_OFF:
            return 0;
        case LOG_FATAL:
        case LOG_ERROR:
            return 1;
        case LOG_WARNING:
            return 2;
        case LOG_INFO:
        case LOG_DEBUG:
            return 3;
        case LOG_TRACE:
            return 4;
    }
    // Reached only for a LogLevel value outside the listed cases; ShouldTr4ce rejects such values
    // before it gets here, but a direct caller would land here.
    AbortInvalidEnum(in_level, "Corvo::Support::Impl::ToTR4CELevel");
}

// The trace level, reading the trace setting first when it has not been read.
inline int GetTr4ceLevel()
{
    return Corvo::corvo_trace_level();
}

// Whether the trace is known to be off (an unread setting counts as on).
inline bool IsTr4ceOff()
{
    // A relaxed load is enough because only this one value is read. Unlike GetTr4ceLevel it never
    // triggers reading the setting, which is why CORVO_LOG_ERROR uses it as its cheap first check.
    return 0 == Corvo::corvo_trace_mode.load(std::memory_order_relaxed);
}

// True when the trace level reaches the message's level; with the trace at 2, LOG_WARNING passes
// (2 >= 2) while LOG_INFO does not (2 >= 3 is false).
inline bool ShouldTr4ce(LogLevel in_level)
{
    // Treats LOG_OFF to LOG_TRACE as the valid range, so a value cast from outside it aborts here,
    // naming this function, instead of failing later in ToTR4CELevel.
    if ((in_level < LOG_OFF) || (in_level > LOG_TRACE))
    {
        AbortInvalidEnum(in_level, "Corvo::Support::Impl::ShouldTr4ce");
    }
    // Without this early return LOG_OFF would map to trace level 0, and every trace level is at
    // least 0, so a message marked off would always be traced.
    if (LOG_OFF == in_level)
    {
        return false;
    }
    // GetTr4ceLevel reads the trace setting on first use, so the first call that gets this far can
    // do that read.
    return GetTr4ceLevel() >= ToTR4CELevel(in_level);
}

// Asks the logger first and falls back to the trace; with a null logger only the trace decides. A
// logger set to LOG_WARNING declines a LOG_INFO message, which is then traced only if the trace
// level is 3 or more.
inline bool ShouldLog(ILogger* in_log, LogLevel in_level)
{
    // The null test comes first so that GetLogLevel is never called through a null logger.
    if ((nullptr != in_log) && (in_log->GetLogLevel() >= in_level))
    {
        return true;
    }
    // A true result does not say which destination accepted the message; LogAndOrTr4ce makes that
    // choice again for each destination.
    return ShouldTr4ce(in_level);
}

// Formats the message once, only when a destination takes it, and hands it on.
void LogAndOrTr4ce(ILogger* in_log, MessageLevel in_logLevel, bool in_tr4ce, const char* in_file,
                   const char* in_namespace, const char* in_className, const char* in_functionName, int in_line,
                   const char* in_messageFormat, ...) __attribute__((format(printf, 9, 10)));

// Called inside a catch handler.
void LogCurrentException(ILogger* in_log, const char* in_file, const char* in_namespace, const char* in_className,
                         const char* in_functionName, int in_line);

// Takes the same level and in_tr4ce switch as LogAndOrTr4ce, with an ErrorException in place of
// the format string and its arguments.
void LogErrorException(ILogger* in_log, MessageLevel in_logLevel, bool in_tr4ce, const char* in_file,
                       const char* in_namespace, const char* in_className, const char* in_functionName, int in_line,
                       ErrorException in_exception);

// Has no logger parameter, so the exception can only reach the trace.
void TraceException(const char* in_function, const char* in_file, int in_line, const ErrorException& in_exception);

// The format attribute makes the compiler check the arguments against in_format. CORVO_LOG_ERROR
// passes the same arguments here and to LogAndOrTr4ce, so both destinations get text built from
// the same format.
void Tr4ceError(const char* in_function, const char* in_file, int in_line, const char* in_format, ...)
    __attribute__((format(printf, 4, 5)));

// Called inside a catch handler whose logging failed: logs that failure if it can and
// otherwise traces "Exception thrown during <in_what>". Never throws.
void SwallowLogFailure(ILogger* in_log, const char* in_file, const char* in_namespace, const char* in_className,
                       const char* in_functionName, int in_line, const char* in_what) noexcept;

// Traces the exception being handled at level 1; never throws.
void TraceCurrentException(const char* in_function, const char* in_file, int in_line) noexcept;
} // namespace Impl
} // namespace Corvo::Support

// Function entry: the logger writes its own entrance line, the trace the text "unused".
#define CORVO_LOG_FUNCTION_ENTRANCE(log, ns, cls, fn)                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        try                                                                                                            \
        {                                                                                                              \
            ::Corvo::Support::ILogger* corvoLog_ = (log);                                                              \
            if (::Corvo::Support::Impl::ShouldLog(corvoLog_, ::Corvo::Support::LOG_TRACE))                             \
            {                                                                                                          \
                ::Corvo::Support::Impl::LogAndOrTr4ce(corvoLog_, ::Corvo::Support::MESSAGE_ENTRANCE, true, __FILE__,   \
                                                      (ns), (cls), (fn), __LINE__, "unused");                          \
            }                                                                                                          \
        }                                                                                                              \
        catch (...)                                                                                                    \
        {                                                                                                              \
            ::Corvo::corvo_trace(1, __PRETTY_FUNCTION__, __FILE__, __LINE__, "%s",                                     \
                                 "Exception thrown during ENTRANCE_LOG_SWALLOW_EXCEPTIONS.");                          \
        }                                                                                                              \
    } while (0)

// A message of the given MessageLevel to the logger and the trace; a failure is swallowed.
#define CORVO_LOG_MESSAGE(log, level, tag, ns, cls, fn, ...)                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        ::Corvo::Support::ILogger* corvoLog_ = (log);                                                                  \
        try                                                                                                            \
        {                                                                                                              \
            if (::Corvo::Support::Impl::ShouldLog(corvoLog_, ::Corvo::Support::Impl::ToLogLevel(level)))               \
            {                                                                                                          \
                ::Corvo::Support::Impl::LogAndOrTr4ce(corvoLog_, (level), true, __FILE__, (ns), (cls), (fn), __LINE__, \
                                                      __VA_ARGS__);                                                    \
            }                                                                                                          \
        }                                                                                                              \
        catch (...)                                                                                                    \
        {                                                                                                              \
            ::Corvo::Support::Impl::SwallowLogFailure(corvoLog_, __FILE__, (ns), (cls), (fn), __LINE__, (tag));        \
        }                                                                                                              \
    } while (0)

// Each wrapper fixes the level and the tag that SwallowLogFailure reports: if logging a warning
// throws, the fallback trace reads "Exception thrown during WARNING_LOG".
#define CORVO_LOG_WARNING(log, ns, cls, fn, ...)                                                                       \
    CORVO_LOG_MESSAGE(log, ::Corvo::Support::MESSAGE_WARNING, "WARNING_LOG", ns, cls, fn, __VA_ARGS__)
// An info message passes the trace at trace level 3, the same level as a debug message, because
// ToTR4CELevel groups the two together.
#define CORVO_LOG_INFO(log, ns, cls, fn, ...)                                                                          \
    CORVO_LOG_MESSAGE(log, ::Corvo::Support::MESSAGE_INFO, "INFO_LOG", ns, cls, fn, __VA_ARGS__)
// Passes the logger only when its level is LOG_DEBUG or more verbose, and otherwise falls back to
// the trace test at trace level 3.
#define CORVO_LOG_DEBUG(log, ns, cls, fn, ...)                                                                         \
    CORVO_LOG_MESSAGE(log, ::Corvo::Support::MESSAGE_DEBUG, "DEBUG_LOG", ns, cls, fn, __VA_ARGS__)
// Needs the logger at LOG_TRACE or the trace at level 4; the entrance macro uses the same
// LOG_TRACE test but without this tag.
#define CORVO_LOG_TRACE(log, ns, cls, fn, ...)                                                                         \
    CORVO_LOG_MESSAGE(log, ::Corvo::Support::MESSAGE_TRACE, "TRACE_LOG", ns, cls, fn, __VA_ARGS__)

// An error report: a level-1 trace line, then the logger alone (the trace has the line already).
#define CORVO_LOG_ERROR(log, ns, cls, fn, ...)                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        ::Corvo::Support::ILogger* corvoLog_ = (log);                                                                  \
        try                                                                                                            \
        {                                                                                                              \
            if (!::Corvo::Support::Impl::IsTr4ceOff())                                                                 \
            {                                                                                                          \
                ::Corvo::Support::Impl::Tr4ceError(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__);              \
            }                                                                                                          \
            if ((nullptr != corvoLog_) && (corvoLog_->GetLogLevel() >= ::Corvo::Support::LOG_ERROR))                   \
            {                                                                                                          \
                ::Corvo::Support::Impl::LogAndOrTr4ce(corvoLog_, ::Corvo::Support::MESSAGE_ERROR, false, __FILE__,     \
                                                      (ns), (cls), (fn), __LINE__, __VA_ARGS__);                       \
            }                                                                                                          \
        }                                                                                                              \
        catch (...)                                                                                                    \
        {                                                                                                              \
            ::Corvo::Support::Impl::SwallowLogFailure(corvoLog_, __FILE__, (ns), (cls), (fn), __LINE__, "ERROR_LOG");  \
        }                                                                                                              \
    } while (0)

// Inside a catch handler: the exception being handled to the trace and the logger.
#define CORVO_LOG_CURRENT_EXCEPTION(log, ns, cls, fn)                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        try                                                                                                            \
        {                                                                                                              \
            ::Corvo::Support::Impl::LogCurrentException((log), __FILE__, (ns), (cls), (fn), __LINE__);                 \
        }                                                                                                              \
        catch (...)                                                                                                    \
        {                                                                                                              \
            ::Corvo::corvo_trace(1, __PRETTY_FUNCTION__, __FILE__, __LINE__, "%s",                                     \
                                 "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");                         \
        }                                                                                                              \
    } while (0)
