/*
 * Routes log messages and trace output. A process-wide registry of ILogger sinks, guarded by a
 * shared mutex, backs one GlobalLogger. That logger formats each message once and hands it to
 * every registered sink under a shared lock, while registration and removal take the lock
 * exclusively. LogAndOrTr4ce maps a MessageLevel through a fixed table to a log level and a trace
 * level, then decides whether to log, trace, both or neither. It formats only when needed and
 * preserves errno. The exception helpers turn the current exception into an ErrorException for the
 * log or the trace, and the noexcept variants turn any failure while doing so into a trace line.
 */
#include "LogAndTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Corvo.h"
#include "ErrorException.h"

using namespace Corvo::Support;

namespace {
// Sinks are raw pointers that the registry does not own, and forwarding calls them. A sink must
// therefore be unregistered before it is destroyed. Readers take m_lock shared; registration takes
// it exclusively.
struct GlobalLoggerSinkRegistry
{
    std::shared_mutex m_lock;
    std::vector<ILogger*> m_sinks;
};

GlobalLoggerSinkRegistry& GetGlobalLoggerSinkRegistry()
{
    static GlobalLoggerSinkRegistry registry;
    return registry;
}

// Forwards every call to the registered sinks.
class GlobalLogger : public ILogger
{
public:
    // The locale comes from the first registered sink, and the reference returned is that sink's
    // own string. With no sinks it is a static en-US.
    std::string& GetLocale() override
    {
        GlobalLoggerSinkRegistry& registry = GetGlobalLoggerSinkRegistry();
        std::shared_lock<std::shared_mutex> lock(registry.m_lock);
        if (!registry.m_sinks.empty())
        {
            return registry.m_sinks.front()->GetLocale();
        }
        static std::string s_defaultLocale("en-US");
        return s_defaultLocale;
    }

    // The most permissive sink level wins, and starting at LOG_OFF means no sinks gives LOG_OFF.
    // The forwarding calls below then reach every sink without checking each sink's own level.
    LogLevel GetLogLevel() override
    {
        GlobalLoggerSinkRegistry& registry = GetGlobalLoggerSinkRegistry();
        std::shared_lock<std::shared_mutex> lock(registry.m_lock);
        LogLevel highest = LOG_OFF;
        for (ILogger* sink : registry.m_sinks)
        {
            highest = std::max(highest, sink->GetLogLevel());
        }
        return highest;
    }

// Formats before taking the lock, then passes the finished text as %s, so a percent sign in the
// text is not read as a directive by the sinks. A formatting failure is traced and rethrown. A
// sink must not register or unregister from inside these calls: the shared lock is still held, and
// std::shared_mutex is not recursive.
#define CORVO_GLOBAL_FORWARD(Operation)                                                                                \
    void Operation(const char* in_namespace, const char* in_className, const char* in_functionName,                    \
                   const char* in_messageFormat, ...) override                                                         \
    {                                                                                                                  \
        std::string text;                                                                                              \
        try                                                                                                            \
        {                                                                                                              \
            va_list args;                                                                                              \
            va_start(args, in_messageFormat);                                                                          \
            text = FormatText(in_messageFormat, args);                                                                 \
            va_end(args);                                                                                              \
        }                                                                                                              \
        catch (...)                                                                                                    \
        {                                                                                                              \
            Corvo::corvo_trace(1, "Corvo::Support::{anonymous}::GlobalLogger::" #Operation, __FILE__, __LINE__, "%s",  \
                               "Rethrowing current exception");                                                        \
            throw;                                                                                                     \
        }                                                                                                              \
        GlobalLoggerSinkRegistry& registry = GetGlobalLoggerSinkRegistry();                                            \
        std::shared_lock<std::shared_mutex> lock(registry.m_lock);                                                     \
        for (ILogger * sink : registry.m_sinks)                                                                        \
        {                                                                                                              \
            sink->Operation(in_namespace, in_className, in_functionName, "%s", text.c_str());                          \
        }                                                                                                              \
    }

    CORVO_GLOBAL_FORWARD(LogDebug)
    CORVO_GLOBAL_FORWARD(LogError)
    CORVO_GLOBAL_FORWARD(LogFatal)
    CORVO_GLOBAL_FORWARD(LogInfo)
    CORVO_GLOBAL_FORWARD(LogTrace)
    CORVO_GLOBAL_FORWARD(LogWarning)
#undef CORVO_GLOBAL_FORWARD

    void LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                  ErrorException& in_exception) override
    {
        GlobalLoggerSinkRegistry& registry = GetGlobalLoggerSinkRegistry();
        std::shared_lock<std::shared_mutex> lock(registry.m_lock);
        for (ILogger* sink : registry.m_sinks)
        {
            sink->LogError(in_namespace, in_className, in_functionName, in_exception);
        }
    }

    void LogFunctionEntrance(const char* in_namespace, const char* in_className, const char* in_functionName) override
    {
        GlobalLoggerSinkRegistry& registry = GetGlobalLoggerSinkRegistry();
        std::shared_lock<std::shared_mutex> lock(registry.m_lock);
        for (ILogger* sink : registry.m_sinks)
        {
            sink->LogFunctionEntrance(in_namespace, in_className, in_functionName);
        }
    }

    // No-ops: the global logger's locale and level are derived from its sinks.
    void SetLocale(const std::string&) override
    {}
    void SetLogLevel(LogLevel) override
    {}

private:
    // Two passes. The first measures with a copy of the list, because vsnprintf consumes it; the
    // second writes. size()+1 lets the terminator land in the string's own terminating slot. A
    // negative length means formatting failed, and it throws.
    static std::string FormatText(const char* in_format, va_list in_args)
    {
        va_list copy;
        va_copy(copy, in_args);
        const int length = std::vsnprintf(nullptr, 0, in_format, copy);
        va_end(copy);
        if (0 > length)
        {
            throw std::runtime_error("Cannot format log message.");
        }
        std::string text(static_cast<std::size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, in_format, in_args);
        return text;
    }
};

// m_logLevel is the lowest logger level that accepts the message; m_tr4ceLevel is the trace level
// it is emitted at.
struct LevelEntry
{
    LogLevel m_logLevel;
    int m_tr4ceLevel;
};

// Indexed by MessageLevel.
constexpr LevelEntry LEVELS[] = {
    {LOG_FATAL, 1}, {LOG_ERROR, 1}, {LOG_WARNING, 2}, {LOG_INFO, 3}, {LOG_DEBUG, 3}, {LOG_TRACE, 4}, {LOG_TRACE, 4},
};

// Whether the logger takes a message of the level, and the level's trace level.
bool GetLogMethod(MessageLevel in_level, ILogger* in_log, int& out_tr4ceLevel)
{
    // Checked before indexing LEVELS, so an out-of-range level aborts rather than reading past the
    // table. Example: MESSAGE_WARNING gives trace level 2 and is logged only when the logger
    // reports LOG_WARNING or higher.
    if ((in_level < MESSAGE_FATAL) || (in_level > MESSAGE_ENTRANCE))
    {
        Impl::AbortInvalidEnum(in_level, "Corvo::Support::Impl::{anonymous}::GetLogMethod");
    }
    const LevelEntry& entry = LEVELS[in_level];
    // Set even for a null logger, so a message can still be traced without being logged.
    out_tr4ceLevel = entry.m_tr4ceLevel;
    return (nullptr != in_log) && (in_log->GetLogLevel() >= entry.m_logLevel);
}

void CallLogMethod(ILogger* in_log, MessageLevel in_level, const char* in_namespace, const char* in_className,
                   const char* in_functionName, const char* in_text)
{
    // Each message goes as %s with prebuilt text. MESSAGE_ENTRANCE carries no text and calls
    // LogFunctionEntrance.
    switch (in_level)
    {
        case MESSAGE_FATAL:
            in_log->LogFatal(in_namespace, in_className, in_functionName, "%s", in_text);
            break;
        case MESSAGE_ERROR:
            in_log->LogError(in_namespace, in_className, in_functionName, "%s", in_text);
            break;
        case MESSAGE_WARNING:
            in_log->LogWarning(in_namespace, in_className, in_functionName, "%s", in_text);
            break;
        case MESSAGE_INFO:
            in_log->LogInfo(in_namespace, in_className, in_functionName, "%s", in_text);
            break;
        case MESSAGE_DEBUG:
            in_log->LogDebug(in_namespace, in_className, in_functionName, "%s", in_text);
            break;
        case MESSAGE_TRACE:
            in_log->LogTrace(in_namespace, in_className, in_functionName, "%s", in_text);
            break;
        case MESSAGE_ENTRANCE:
            in_log->LogFunctionEntrance(in_namespace, in_className, in_functionName);
            break;
    }
}

// Keeps errno across the entry's own clean-up.
class ErrnoKeeper
{
public:
    // Captures errno on construction and restores it on destruction, so formatting and the logger
    // cannot change the errno the caller sees.
    ErrnoKeeper() : m_errno(errno) {}
    ~ErrnoKeeper() { errno = m_errno; }

private:
    int m_errno;
};
} // namespace

// No duplicate check: a sink registered twice receives each message twice and needs two
// unregistrations.
void ILogger::RegisterGlobalLoggerSink(ILogger* in_logger)
{
    GlobalLoggerSinkRegistry& registry = GetGlobalLoggerSinkRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.m_lock);
    registry.m_sinks.push_back(in_logger);
}

// Removes the first matching entry; unregistering a sink that is not present aborts.
void ILogger::UnregisterGlobalLoggerSink(ILogger* in_logger)
{
    GlobalLoggerSinkRegistry& registry = GetGlobalLoggerSinkRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.m_lock);
    const auto it = std::find(registry.m_sinks.begin(), registry.m_sinks.end(), in_logger);
    if (registry.m_sinks.end() == it)
    {
        CORVO_ABORT("Attempted to unregister logger which wasn't registered!");
    }
    registry.m_sinks.erase(it);
}

// One GlobalLogger for the process, created on first use.
ILogger* ILogger::GetGlobalLogger()
{
    static GlobalLogger s_globalLogger;
    return &s_globalLogger;
}

namespace Corvo::Support::Impl {
// Aborts through corvo_abort, printing the value as a signed 64-bit number. GetLogMethod uses it
// for levels outside the table.
void AbortInvalidEnum(long long in_value, const char* in_function)
{
    corvo_abort(in_function, __FILE__, __LINE__, "Invalid enum value %lld", in_value);
}

void LogAndOrTr4ce(ILogger* in_log, MessageLevel in_logLevel, bool in_tr4ce, const char* in_file,
                   const char* in_namespace, const char* in_className, const char* in_functionName, int in_line,
                   const char* in_messageFormat, ...)
{
    // Every string argument must be non-null; the check aborts rather than throwing.
    if (!(in_file && in_namespace && in_className && in_functionName && in_messageFormat))
    {
        corvo_abort("Corvo::Support::Impl::LogAndOrTr4ce", __FILE__, __LINE__, "Assertion Failed: %s",
                    "in_file && in_namespace && in_className && in_functionName && in_messageFormat");
    }
    int tr4ceLevel = 0;
    const bool toLog = GetLogMethod(in_logLevel, in_log, tr4ceLevel);
    // Traces when asked to and the level's trace level does not exceed the current one. With
    // GetTr4ceLevel() at 3, warnings (level 2) are traced but MESSAGE_TRACE (level 4) is not.
    const bool toTrace = in_tr4ce && (tr4ceLevel <= GetTr4ceLevel());
    // With nothing to emit, the message is never formatted.
    if (!toLog && !toTrace)
    {
        return;
    }

    ErrnoKeeper keepErrno;
    // Most lines fit the stack block; a longer one is formatted again into the heap.
    char stackBuffer[504];
    std::vector<char> heapBuffer;
    const char* text = stackBuffer;
    va_list args;
    va_start(args, in_messageFormat);
    // Example: a 600-character result returns 600, which is at least 504. The heap buffer then
    // gets 601 bytes, and the list is started again for a second pass. A negative result leaves
    // empty text.
    const int length = std::vsnprintf(stackBuffer, sizeof(stackBuffer), in_messageFormat, args);
    va_end(args);
    if (0 > length)
    {
        stackBuffer[0] = '\0';
    }
    else if (static_cast<std::size_t>(length) >= sizeof(stackBuffer))
    {
        heapBuffer.resize(static_cast<std::size_t>(length) + 1);
        va_start(args, in_messageFormat);
        std::vsnprintf(heapBuffer.data(), heapBuffer.size(), in_messageFormat, args);
        va_end(args);
        text = heapBuffer.data();
    }

    // Tracing comes first and logging second, both with the same text.
    if (toTrace)
    {
        Corvo::corvo_trace(tr4ceLevel, in_functionName, in_file, in_line, "%s", text);
    }
    if (toLog)
    {
        CallLogMethod(in_log, in_logLevel, in_namespace, in_className, in_functionName, text);
    }
}

void LogCurrentException(ILogger* in_log, const char* in_file, const char* in_namespace, const char* in_className,
                         const char* in_functionName, int in_line)
{
    // Both decisions are fixed at error level; ShouldTr4ce makes the trace choice.
    const bool toLog = (nullptr != in_log) && (in_log->GetLogLevel() >= LOG_ERROR);
    const bool toTrace = ShouldTr4ce(LOG_ERROR);
    if (!toLog && !toTrace)
    {
        return;
    }
    // Converted once and shared by the trace and the log.
    ErrorException exception = ErrorException::GetCurrentExceptionAsErrorException(0);
    if (toTrace)
    {
        Corvo::corvo_trace(1, in_functionName, in_file, in_line, "Exception: %s",
                           exception.ToUnformattedString().GetAsUTF8().c_str());
    }
    if (nullptr != in_log)
    {
        in_log->LogError(in_namespace, in_className, in_functionName, exception);
    }
}

// Level, trace flag, file and line are ignored. The exception is logged as an error whenever a
// logger is given, without checking the logger's level.
void LogErrorException(ILogger* in_log, MessageLevel, bool, const char*, const char* in_namespace,
                       const char* in_className, const char* in_functionName, int, ErrorException in_exception)
{
    if (nullptr != in_log)
    {
        in_log->LogError(in_namespace, in_className, in_functionName, in_exception);
    }
}

// Traces at level 1, using the exception's unformatted text as UTF-8.
void TraceException(const char* in_function, const char* in_file, int in_line, const ErrorException& in_exception)
{
    Corvo::corvo_trace(1, in_function, in_file, in_line, "Exception: %s",
                       in_exception.ToUnformattedString().GetAsUTF8().c_str());
}

// Error-level trace of a printf-style message, passing the argument list straight to corvo_vtrace.
void Tr4ceError(const char* in_function, const char* in_file, int in_line, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    Corvo::corvo_vtrace(1, in_function, in_file, in_line, in_format, args);
    va_end(args);
}

// noexcept: any exception from logging becomes a single trace line naming in_what. This lets it be
// called where an exception must not escape, such as a destructor.
void SwallowLogFailure(ILogger* in_log, const char* in_file, const char* in_namespace, const char* in_className,
                       const char* in_functionName, int in_line, const char* in_what) noexcept
{
    try
    {
        LogCurrentException(in_log, in_file, in_namespace, in_className, in_functionName, in_line);
    }
    catch (...)
    {
        Corvo::corvo_trace(1, in_functionName, in_file, in_line, "Exception thrown during %s", in_what);
    }
}

// The same pattern for tracing only: a failure to convert or trace is itself traced with a fixed
// text.
void TraceCurrentException(const char* in_function, const char* in_file, int in_line) noexcept
{
    try
    {
        TraceException(in_function, in_file, in_line, ErrorException::GetCurrentExceptionAsErrorException(0));
    }
    catch (...)
    {
        Corvo::corvo_trace(1, in_function, in_file, in_line, "%s",
                           "CORVO_ERROR_TRACE(ErrorException::GetCurrentExceptionAsErrorException()) threw!");
    }
}
} // namespace Corvo::Support::Impl
