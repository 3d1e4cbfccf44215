/*
 * Checks how log levels are parsed and printed, and how the two file loggers (DSIFileLogger and
 * DSILog) and the ETW logger format, filter and route their lines. Each fixture test gets its own
 * temporary folder, and the log file is read back after the logger leaves its scope. The settings
 * test changes process-wide CorvoSettingReader values and clears them before it checks anything.
 * The fallback tests capture stderr around the calls, because lines that cannot reach a file are
 * written there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include <unistd.h>

#include "CorvoSettingReader.h"

#include "DSIFileLogger.h"
#include "DSILog.h"
#include "ETWLogger.h"
#include "Common/FileOwner.h"
#include "Common/TempFolder.h"
#include "Common/TestLocale.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

// Per the table, names match in any case, with or without the LOG_ prefix. Bare digits above 6
// clamp to TRACE ("9", "12"). Negative numbers, LOG_ followed by 7 or nothing, unknown words and a
// leading space all give LOG_OFF.
TEST(DSILogLevels, TextsParseAsTheTableSays)
{
    const struct
    {
        const char* m_text;
        LogLevel m_level;
    } cases[] = {
        {"LOG_DEBUG", LOG_DEBUG},
        {"log_debug", LOG_DEBUG},
        {"Debug", LOG_DEBUG},
        {"5", LOG_DEBUG},
        {"LOG_WARNING", LOG_WARNING},
        {"TRACE", LOG_TRACE},
        {"", LOG_OFF},
        {"off", LOG_OFF},
        {"LOG_FATAL", LOG_FATAL},
        {"error", LOG_ERROR},
        {"Info", LOG_INFO},
        {"LOG_4", LOG_INFO},
        {"12", LOG_TRACE},
        {"9", LOG_TRACE},
        {"-2", LOG_OFF},
        {"LOG_7", LOG_OFF},
        {"LOG_", LOG_OFF},
        {"verbose", LOG_OFF},
        {" 3", LOG_OFF},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.m_level, DSILog::StringToLogLevel(std::string(c.m_text))) << c.m_text;
    }
    // The corvo_wstring overload must parse exactly as the std::string one does.
    EXPECT_EQ(LOG_INFO, DSILog::StringToLogLevel(corvo_wstring(u"LOG_INFO")));
    {
        // The same names under a Turkish locale, where the C library maps 'i' and 'I' to themselves.
        Corvo::Test::ScopedLocale turkish("tr_TR.UTF-8");
        // If the locale could not be switched, the loop would only repeat the default-locale
        // check, so the test stops here.
        ASSERT_TRUE(turkish.Switched());
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.m_level, DSILog::StringToLogLevel(std::string(c.m_text))) << "tr_TR: " << c.m_text;
        }
    }

    // Each tag is padded to five characters, and its index equals the enum value, from OFF at 0 to
    // TRACE at 6.
    const char* tags[] = {"OFF  ", "FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};
    for (int level = 0; level <= 6; ++level)
    {
        EXPECT_EQ(tags[level], DSILog::LogLevelToString(static_cast<LogLevel>(level)));
    }
    // Values just outside 0..6, on either side, print as UNKWN.
    EXPECT_EQ("UNKWN", DSILog::LogLevelToString(static_cast<LogLevel>(7)));
    EXPECT_EQ("UNKWN", DSILog::LogLevelToString(static_cast<LogLevel>(-1)));
}

namespace {
// Each test gets a fresh folder; Path names the log file inside it and Contents reads that file
// whole.
class DSIFileLoggerTest : public ::testing::Test
{
protected:
    std::string Path() const { return m_folder.Path() + "driver.log"; }
    std::string Contents() const { return Corvo::Test::TempFolder::Read(Path()); }

    Corvo::Test::TempFolder m_folder;
};
} // namespace

TEST_F(DSIFileLoggerTest, LinesHaveTheLogFormat)
{
    // The namespace filter "Corvo::" admits "Corvo::DSI" and "Corvo::%s" but rejects "Other::DSI".
    // Because the level is DEBUG, the trace line and the first function entrance are dropped.
    DSIFileLogger logger(corvo_wstring(Path()), LOG_DEBUG, "Corvo::");
    logger.LogWarning("Corvo::DSI", "DSIMessageSource", "GetParameterIndex", "x=%d", 7);
    // Percent signs in the namespace, class and function names are printed literally; only the
    // message format is expanded, so "100%% %s" becomes "100% done".
    logger.LogInfo("Corvo::%s", "Cl%ass", "F%d", "100%% %s", "done");
    logger.LogTrace("Corvo::DSI", "C", "F", "not at DEBUG");
    logger.LogError("Other::DSI", "C", "F", "other namespace");
    logger.LogFunctionEntrance("Corvo::DSI", "C", "F");
    logger.SetLogLevel(LOG_TRACE);
    // Once the level is raised to TRACE, LogFunctionEntrance writes a TRACE line with the fixed
    // "+++++ enter +++++" text.
    logger.LogFunctionEntrance("Corvo::DSI", "C", "Enter");

    // Each line holds a three-letter month, the day, the time to milliseconds, the five-character
    // tag, a decimal number and then the text, and ends in CRLF. Group 1 captures the tag and
    // group 2 the text.
    const std::regex line("[A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} (WARN |INFO |TRACE) \\d+ (.*)\r\n");
    std::vector<std::string> rest;
    const std::string text = Contents();
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        rest.push_back((*it)[1].str() + "|" + (*it)[2].str());
    }
    EXPECT_EQ((std::vector<std::string>{
                  "WARN |Corvo::DSI::DSIMessageSource::GetParameterIndex: x=7",
                  "INFO |Corvo::%s::Cl%ass::F%d: 100% done",
                  "TRACE|Corvo::DSI::C::Enter: +++++ enter +++++",
              }),
              rest)
        << text;
}

// The settings are process-wide, so they are cleared right after the logger block to keep them
// from reaching other tests.
TEST_F(DSIFileLoggerTest, DriverSettingsChooseFolderLevelSizeAndCount)
{
    const struct
    {
        const char* m_name;
        std::string m_value;
    } settings[] = {
        {"LogPath", m_folder.Path()},
        {"LogLevel", "LOG_INFO"},
        {"LogFileSize", "100b"},
        {"LogFileCount", "2"},
    };
    for (const auto& setting : settings)
    {
        CorvoSettingReader::SetSetting(setting.m_name, setting.m_value);
    }
    {
        // Given only a file name, the logger takes its folder, level, size limit and file count
        // from the settings. The inner scope closes the files before they are read.
        DSIFileLogger logger(corvo_wstring(u"driver.log"));
        EXPECT_EQ(LOG_INFO, logger.GetLogLevel());
        for (int i = 0; i < 10; ++i)
        {
            logger.LogInfo("N", "C", "F", "line %d", i);
            logger.LogDebug("N", "C", "F", "below the level");
        }
    }
    for (const auto& setting : settings)
    {
        CorvoSettingReader::SetSetting(setting.m_name, "");
    }
    // Each line is about 50 bytes: two fit in a file, and only the newest two files stay.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() + "driver.2.log"));
    const std::string kept = Corvo::Test::TempFolder::Read(m_folder.Path() + "driver.1.log") +
                             Corvo::Test::TempFolder::Read(m_folder.Path() + "driver.log");
    EXPECT_NE(std::string::npos, kept.find("line 6"));
    EXPECT_NE(std::string::npos, kept.find("line 9"));
    EXPECT_EQ(std::string::npos, kept.find("line 0"));
    EXPECT_EQ(std::string::npos, kept.find("below"));
}

TEST_F(DSIFileLoggerTest, UnwritableFolderSendsLinesToStandardError)
{
    // Below a plain file no folder can be made.
    m_folder.Write("plain", "");
    // An empty namespace filter lets the "N" namespace through. Opening fails because "plain" is a
    // file, so there is no folder to write into.
    DSIFileLogger logger(corvo_wstring(m_folder.Path() + "plain/driver.log"), LOG_ERROR, "");
    ::testing::internal::CaptureStderr();
    logger.LogError("N", "C", "F", "lost %d", 1);
    const std::string captured = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, captured.find(" ERROR ")) << captured;
    // Lines that fall back to stderr end in a bare newline, not CRLF.
    EXPECT_NE(std::string::npos, captured.find("N::C::F: lost 1\n")) << captured;
}

TEST_F(DSIFileLoggerTest, PlainStreamLoggerEscapesNamesToo)
{
    {
        // DSILog's line has no milliseconds and ends in "\n". Like DSIFileLogger, it prints "N%s"
        // literally, and it drops the INFO line at WARNING level.
        DSILog log(Path(), LOG_WARNING, "");
        log.LogWarning("N%s", "C", "F", "value %d", 3);
        log.LogInfo("N", "C", "F", "below the level");
    }
    const std::string text = Contents();
    EXPECT_TRUE(
        std::regex_match(text, std::regex("[A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2} WARN  \\d+ N%s::C::F: value 3\n")))
        << text;
}

// The plain logger opens its file through the file layer: a link planted at the log's name is not
// followed (the lines go to stderr instead), and a folder outside ASCII is no obstacle.
TEST_F(DSIFileLoggerTest, PlainStreamLoggerFollowsNoLinkAndTakesUtf8Paths)
{
    const std::string target = m_folder.Write("target.txt", "kept");
    // A symbolic link is planted at the log's own name, pointing at a file whose contents must
    // survive.
    ASSERT_EQ(0, ::symlink(target.c_str(), Path().c_str()));
    {
        ::testing::internal::CaptureStderr();
        DSILog log(Path(), LOG_WARNING, "");
        log.LogWarning("N", "C", "F", "diverted");
        EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find("N::C::F: diverted"));
    }
    // The link was not followed, so the target still holds only its original text.
    EXPECT_EQ("kept", Corvo::Test::TempFolder::Read(target));

    // The file name contains a two-byte UTF-8 character.
    const std::string utf8 = m_folder.Path() + "J\xC3\xBCrgen.log";
    {
        DSILog log(utf8, LOG_WARNING, "");
        log.LogWarning("N", "C", "F", "written");
    }
    EXPECT_NE(std::string::npos, Corvo::Test::TempFolder::Read(utf8).find("N::C::F: written"));
}

// Log lines may hold SQL text and result rows. Both loggers create their files for this user
// alone, and a file another user created first at the log's name gets none of the lines: they go
// to stderr, after one line that says why.
TEST_F(DSIFileLoggerTest, LogFileOfAnotherUserIsRefusedAndNewOnesArePrivate)
{
    // Both loggers run behind the same lambda signature, so one loop applies identical checks to
    // each.
    const struct
    {
        const char* m_name;
        std::function<void(const std::string&)> m_log;
    } loggers[] = {
        {"file-logger",
         [](const std::string& in_path) {
             DSIFileLogger logger(corvo_wstring(in_path), LOG_ERROR, "");
             logger.LogError("N", "C", "F", "line %d", 1);
             logger.LogError("N", "C", "F", "line %d", 2);
         }},
        {"plain-logger",
         [](const std::string& in_path) {
             DSILog log(in_path, LOG_ERROR, "");
             log.LogError("N", "C", "F", "line %d", 1);
             log.LogError("N", "C", "F", "line %d", 2);
         }},
    };
    for (const auto& logger : loggers)
    {
        SCOPED_TRACE(logger.m_name);
        const std::string own = m_folder.Path() + logger.m_name + ".log";
        logger.m_log(own);
        // 0600 means only the owner may read or write the file.
        EXPECT_EQ(0600, CorvoTest::Permissions(own));
        EXPECT_NE(std::string::npos, Corvo::Test::TempFolder::Read(own).find("N::C::F: line 2"));

        const std::string theirs = m_folder.Write(std::string(logger.m_name) + ".theirs.log", "");
        // GTEST_SKIP returns from the whole test, so if the first logger skips, the second is
        // never checked.
        if (!CorvoTest::GiveToAnotherUser(theirs))
        {
            GTEST_SKIP() << "giving a file to another user needs root";
        }
        ::testing::internal::CaptureStderr();
        logger.m_log(theirs);
        const std::string captured = ::testing::internal::GetCapturedStderr();
        const std::string reason =
            "Cannot open the log file \"" + theirs + "\": the file belongs to another user (uid 65534)";
        // The reason must be the very first thing on stderr and must appear only once, even though
        // two lines follow it.
        EXPECT_EQ(0u, captured.find(reason)) << captured;
        EXPECT_EQ(std::string::npos, captured.find(reason, 1)) << captured;
        EXPECT_NE(std::string::npos, captured.find("N::C::F: line 1")) << captured;
        EXPECT_NE(std::string::npos, captured.find("N::C::F: line 2")) << captured;
        // The other user's file must stay empty.
        EXPECT_EQ("", Corvo::Test::TempFolder::Read(theirs));
    }
}

TEST(ETWLoggerTest, OneProviderPerProcess)
{
    // The two GUIDs differ only in their last byte.
    const GUID first = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    GUID second = first;
    second.Data4[7] = 9;
    ETWLogger logger(first);
    {
        // A second logger with the same GUID shares the provider. A logger with a different GUID
        // throws while any provider is live.
        ETWLogger sharing(first);
        EXPECT_THROW(ETWLogger other(second), std::runtime_error);
    }
    logger.SetLogLevel(LOG_INFO);
    logger.SetLogNamespace("Corvo::DSI");
    // Neither call may fail whether or not the system log takes it.
    logger.LogInfo("Corvo::DSI", "ETWLoggerTest", "OneProviderPerProcess", "event %d", 1);
    // This namespace is longer than the exact one that was set, so the call is filtered out.
    logger.LogInfo("Corvo::DSI::Sub", "ETWLoggerTest", "OneProviderPerProcess", "dropped");
}

namespace {
// Records the events that reach the provider instead of sending them.
class RecordingETWLogger : public ETWLogger
{
public:
    using ETWLogger::ETWLogger;
    using ETWLogger::LogLine;
    // Instead of sending the event, the override formats it into a 256-byte buffer, truncating
    // longer text, and records it as "level|namespace|text". It formats from a va_copy so that the
    // caller's list is left unconsumed.
    void LogLine(const EVENT_DESCRIPTOR* in_descriptor, const char* in_namespace, const char* in_className,
                 const char* in_functionName, const char* in_messageFormat, va_list* in_args) override
    {
        char text[256];
        va_list args;
        va_copy(args, *in_args);
        std::vsnprintf(text, sizeof(text), in_messageFormat, args);
        va_end(args);
        // Level is the numeric descriptor level: INFO gives 4 and ERROR gives 2, matching the enum
        // order shown by the tag table.
        m_events.push_back(std::to_string(in_descriptor->Level) + "|" + in_namespace + "|" + text);
    }
    std::vector<std::string> m_events;
};
} // namespace

// The event provider takes its exact namespace only, at the logger's level or below.
TEST(ETWLoggerTest, OnlyTheExactNamespaceAndLevelReachTheProvider)
{
    const GUID guid = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    RecordingETWLogger logger(guid);
    logger.SetLogLevel(LOG_INFO);
    logger.SetLogNamespace("Corvo::DSI");
    logger.LogInfo("Corvo::DSI", "C", "F", "event %d", 1);
    logger.LogInfo("Corvo::DSI::Sub", "C", "F", "dropped: longer namespace");
    logger.LogInfo("Corvo::", "C", "F", "dropped: prefix");
    logger.LogDebug("Corvo::DSI", "C", "F", "dropped: above the level");
    logger.LogError("Corvo::DSI", "C", "F", "failure");
    // Only exact "Corvo::DSI" events at INFO or a more severe level were recorded; the longer
    // name, the prefix and the DEBUG event are all absent.
    EXPECT_EQ((std::vector<std::string>{"4|Corvo::DSI|event 1", "2|Corvo::DSI|failure"}), logger.m_events);
}
