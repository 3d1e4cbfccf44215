/*
 * Checks how log calls reach ILogger sinks: level filtering and routing in Impl::LogAndOrTr4ce,
 * the absence of heap allocations for filtered-out CORVO_LOG macros, and the global logger's
 * fan-out to registered sinks. RecordingLogger stores each call it receives as
 * "<operation>|<function>|<text>" in m_lines, and the tests compare those lines with what should
 * have arrived. Allocation counting relies on t_counting and t_allocations from CountingNew,
 * switched on only around the code being measured.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/CountingNew.h"
#include "LogAndTrace.h"

using namespace Corvo::Support;

using CorvoTest::t_allocations;
using CorvoTest::t_counting;

namespace {
// Records what reaches it, as "<operation>|<function>|<text>".
class RecordingLogger : public ILogger
{
public:
    explicit RecordingLogger(LogLevel in_level) : m_level(in_level) {}

    std::string& GetLocale() override { return m_locale; }
    LogLevel GetLogLevel() override { return m_level; }

// Formats into a 1024-byte buffer, so recorded text longer than 1023 characters would be
// truncated; the 600-character case fits.
#define RECORD(Operation)                                                                                              \
    void Operation(const char*, const char*, const char* in_function, const char* in_format, ...) override             \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, in_format);                                                                                     \
        char text[1024];                                                                                               \
        std::vsnprintf(text, sizeof(text), in_format, args);                                                           \
        va_end(args);                                                                                                  \
        m_lines.push_back(std::string(#Operation) + "|" + in_function + "|" + text);                                   \
    }
    RECORD(LogDebug)
    RECORD(LogError)
    RECORD(LogFatal)
    RECORD(LogInfo)
    RECORD(LogTrace)
    RECORD(LogWarning)
#undef RECORD

    void LogError(const char*, const char*, const char* in_function, ErrorException&) override
    {
        m_lines.push_back(std::string("LogError(exception)|") + in_function);
    }
    void LogFunctionEntrance(const char*, const char*, const char* in_function) override
    {
        m_lines.push_back(std::string("LogFunctionEntrance|") + in_function);
    }
    void SetLocale(const std::string& in_locale) override
    {
        m_locale = in_locale;
    }
    void SetLogLevel(LogLevel in_level) override
    {
        m_level = in_level;
    }

    LogLevel m_level;
    // Differs from the global logger's default "en-US", so the locale test can see which one
    // answered.
    std::string m_locale = "de-DE";
    std::vector<std::string> m_lines;
};
} // namespace

TEST(LogAndTraceTest, EntryRoutesByLevelAndNeverReinterpretsTheText)
{
    RecordingLogger logger(LOG_INFO);
    // The "%d" passed as an argument must come out literally, showing that the formatted text is
    // not formatted a second time.
    Impl::LogAndOrTr4ce(&logger, MESSAGE_INFO, false, __FILE__, "N", "C", "Info", __LINE__, "n=%d %s", 5, "%d");
    // Dropped because debug is below the LOG_INFO level the logger reports.
    Impl::LogAndOrTr4ce(&logger, MESSAGE_DEBUG, false, __FILE__, "N", "C", "Debug", __LINE__, "dropped");
    const std::string longText(600, 'y');
    Impl::LogAndOrTr4ce(&logger, MESSAGE_ERROR, false, __FILE__, "N", "C", "Long", __LINE__, "%s", longText.c_str());
    logger.SetLogLevel(LOG_TRACE);
    // Entrance messages pass only once the level is LOG_TRACE, and they go to LogFunctionEntrance
    // with the format ignored.
    Impl::LogAndOrTr4ce(&logger, MESSAGE_ENTRANCE, false, __FILE__, "N", "C", "Enter", __LINE__, "unused");
    EXPECT_EQ(
        (std::vector<std::string>{"LogInfo|Info|n=5 %d", "LogError|Long|" + longText, "LogFunctionEntrance|Enter"}),
        logger.m_lines);
    EXPECT_EQ(LOG_TRACE, Impl::ToLogLevel(MESSAGE_ENTRANCE));
    EXPECT_EQ(3, Impl::ToTR4CELevel(LOG_DEBUG));
}

TEST(LogAndTraceTest, DisabledMessagesCostNoAllocation)
{
    RecordingLogger logger(LOG_ERROR);
    // Requires TR4CE to be off, since with tracing on, a message can be handled even when the
    // logger level filters it out.
    ASSERT_EQ(0, Impl::GetTr4ceLevel()) << "run without TR4CE";
    const std::string argument = "argument";
    // Counting is switched on only around the loop, so setting up the logger and the argument
    // string is not counted.
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 100; ++i)
    {
        CORVO_LOG_INFO(&logger, "N", "C", "F", "value %d of %s", i, argument.c_str());
        // The global logger defaults to LOG_OFF, so this also checks the macro path when no sink
        // is registered.
        CORVO_LOG_DEBUG(ILogger::GetGlobalLogger(), "N", "C", "F", "value %d", i);
    }
    t_counting = false;
    EXPECT_EQ(0, t_allocations);
    EXPECT_TRUE(logger.m_lines.empty());
}

TEST(LogAndTraceTest, GlobalLoggerForwardsToItsSinks)
{
    ILogger* global = ILogger::GetGlobalLogger();
    EXPECT_EQ(LOG_OFF, global->GetLogLevel());
    EXPECT_EQ("en-US", global->GetLocale());

    RecordingLogger errors(LOG_ERROR);
    RecordingLogger debug(LOG_DEBUG);
    ILogger::RegisterGlobalLoggerSink(&errors);
    ILogger::RegisterGlobalLoggerSink(&debug);
    // Registering the same sink twice keeps both registrations: it then receives each message
    // twice.
    ILogger::RegisterGlobalLoggerSink(&debug);
    // With sinks registered, the global level and locale come from them, here the LOG_DEBUG sink's
    // level and the sinks' "de-DE", instead of the defaults.
    EXPECT_EQ(LOG_DEBUG, global->GetLogLevel());
    EXPECT_EQ("de-DE", global->GetLocale());

    global->LogWarning("N", "C", "F", "w%d", 1);
    // Each unregister removes one registration, so debug still receives w2 and is fully removed by
    // the second call.
    ILogger::UnregisterGlobalLoggerSink(&debug);
    global->LogWarning("N", "C", "F", "w%d", 2);
    ILogger::UnregisterGlobalLoggerSink(&debug);
    ILogger::UnregisterGlobalLoggerSink(&errors);

    // The error-level sink receives warnings too, showing that the global logger forwards without
    // filtering by each sink's own level.
    EXPECT_EQ((std::vector<std::string>{"LogWarning|F|w1", "LogWarning|F|w2"}), errors.m_lines);
    EXPECT_EQ((std::vector<std::string>{"LogWarning|F|w1", "LogWarning|F|w1", "LogWarning|F|w2"}), debug.m_lines);
    EXPECT_EQ(LOG_OFF, global->GetLogLevel());
}
