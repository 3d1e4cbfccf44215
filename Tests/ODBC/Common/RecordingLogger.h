// A logger that keeps every line it is given, for checks on what reaches a log.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "ILogger.h"

namespace CorvoTest {
// Every logging entry point appends one text line to m_lines, so a test can search All() for what
// reached the log. GetLogLevel reports m_level, but no method here checks it before recording, so
// every call is kept whatever the level.
class RecordingLogger : public Corvo::Support::ILogger
{
public:
    // Defaults to LOG_TRACE, the most detailed level, so code under test that checks the level
    // before logging still logs everything.
    explicit RecordingLogger(Corvo::Support::LogLevel in_level = Corvo::Support::LOG_TRACE) : m_level(in_level) {}

    std::string& GetLocale() override { return m_locale; }
    Corvo::Support::LogLevel GetLogLevel() override { return m_level; }

// Each generated method records "Operation|function|text" and ignores its first two arguments. For
// example, LogInfo called with function "Connect", format "%d" and 3 records "LogInfo|Connect|3".
// vsnprintf cuts the formatted text at 4095 characters.
#define CORVO_TEST_RECORD(Operation)                                                                                   \
    void Operation(const char*, const char*, const char* in_function, const char* in_format, ...) override             \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, in_format);                                                                                     \
        char text[4096];                                                                                               \
        std::vsnprintf(text, sizeof(text), in_format, args);                                                           \
        va_end(args);                                                                                                  \
        m_lines.push_back(std::string(#Operation) + "|" + in_function + "|" + text);                                   \
    }
    CORVO_TEST_RECORD(LogDebug)
    CORVO_TEST_RECORD(LogError)
    CORVO_TEST_RECORD(LogFatal)
    CORVO_TEST_RECORD(LogInfo)
    CORVO_TEST_RECORD(LogTrace)
    CORVO_TEST_RECORD(LogWarning)
#undef CORVO_TEST_RECORD

    void LogError(const char*, const char*, const char* in_function, Corvo::Support::ErrorException& in_error) override
    {
        // Uses the same "LogError|" prefix as the formatted overload, so a search cannot tell the
        // two apart.
        m_lines.push_back(std::string("LogError|") + in_function + "|" + in_error.what());
    }
    void LogFunctionEntrance(const char*, const char*, const char* in_function) override
    {
        m_lines.push_back(std::string("LogFunctionEntrance|") + in_function);
    }
    void SetLocale(const std::string& in_locale) override
    {
        m_locale = in_locale;
    }
    void SetLogLevel(Corvo::Support::LogLevel in_level) override
    {
        m_level = in_level;
    }

    // Every line joined, for searches.
    std::string All() const
    {
        // Puts a "\n" after each line; the result is empty when nothing has been recorded.
        std::string all;
        for (const std::string& line : m_lines)
            all += line + "\n";
        return all;
    }
    // Forgets the lines only; the level and locale stay as they were.
    void Clear() { m_lines.clear(); }

    // Public, so a test can change the reported level directly.
    Corvo::Support::LogLevel m_level;
    std::string m_locale = "en-US";
    std::vector<std::string> m_lines;
};
} // namespace CorvoTest
