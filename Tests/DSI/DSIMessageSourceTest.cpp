/*
 * Tests a message source that reads error texts from per-locale XML files in the folder named by
 * the ERRORMESSAGESPATH setting. It formats each text as vendor and component tags, the native
 * code and the text with its parameters substituted, and when a lookup fails it gives an
 * explanatory fallback text with code -1. Before each test the fixture writes an en-US file into a
 * temporary folder, points the setting at it and creates the source; after each test it drops the
 * source and clears the setting. Load picks the overload with or without parameters and returns
 * UTF-8. Further tests cover reloads on setting changes, duplicate component registration, a
 * reload requested from inside a lookup, placeholder rules, many threads at once and the XML
 * reader used on its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CorvoSettingReader.h"
#include "DSIDriver.h"
#include "DSIDriverSingleton.h"
#include "DSIFileLogger.h"
#include "FilteringLogger.h"
#include "LogAndTrace.h"
#include "DSIMessageSource.h"
#include "DSIXmlMessageReader.h"
#include "ErrorException.h"
#include "IEnvironment.h"
#include "ODBCSemantics.h"
#include "Common/TempFolder.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;
using Corvo::Support::CorvoSettingReader;
using Corvo::Support::SharedPtr;

namespace {
// Package 3 is the component number the tests pass for NumberCastError and Plain, tagged
// "Support". Package 2, tagged "DSI", holds the key used by the duplicate-registration error.
const char ODBC_MESSAGES[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Messages>\n"
    "  <Package ID=\"3\" DefaultComponent=\"Support\">\n"
    "    <Error Key=\"NumberCastError\" NativeErrorCode=\"40\">Value %1% does not fit %2%.</Error>\n"
    "    <Error Key=\"Plain\" NativeErrorCode=\"41\">Nothing %1% here.</Error>\n"
    "  </Package>\n"
    "  <Package ID=\"2\" DefaultComponent=\"DSI\">\n"
    "    <Error Key=\"DuplicateComponentErr\" NativeErrorCode=\"7\">Component %1% twice.</Error>\n"
    "  </Package>\n"
    "</Messages>\n";

// Turns narrow literals into the wide parameter list the source takes; an empty list gives an
// empty vector.
std::vector<corvo_wstring> Params(std::initializer_list<const char*> in_values)
{
    std::vector<corvo_wstring> result;
    for (const char* value : in_values)
    {
        result.emplace_back(value);
    }
    return result;
}

class DSIMessageSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Uses the locale-subfolder layout, the first of the two file paths that the fallback
        // texts name.
        m_folder.Write("en-US/ODBCMessages.xml", ODBC_MESSAGES);
        // The source takes its folder from this setting, so a test that changes the setting later
        // makes the source load from the new folder.
        CorvoSettingReader::SetSetting("ERRORMESSAGESPATH", m_folder.Path());
        // Held through SharedPtr; TearDown releases it by assigning nullptr before it clears the
        // setting.
        m_source = new DSIMessageSource(true);
    }

    void TearDown() override
    {
        m_source = nullptr;
        // Clearing the path keeps a later test from starting out with this test's folder.
        CorvoSettingReader::SetSetting("ERRORMESSAGESPATH", "");
    }

    // A null in_parameters selects the overload without parameters, which leaves %n% placeholders
    // as written; out_code receives the native code, or -1 on a fallback.
    std::string Load(const std::string& in_locale, const char16_t* in_key, std::int32_t in_component,
                     const std::vector<corvo_wstring>* in_parameters, std::int32_t& out_code)
    {
        corvo_wstring text;
        if (nullptr != in_parameters)
        {
            m_source->LoadMessage(in_locale, corvo_wstring(in_key), in_component, *in_parameters, text, out_code);
        }
        else
        {
            m_source->LoadMessage(in_locale, corvo_wstring(in_key), in_component, text, out_code);
        }
        return text.GetAsUTF8();
    }

    Corvo::Test::TempFolder m_folder;
    SharedPtr<DSIMessageSource> m_source;
};
} // namespace

// The format traced here is "[vendor][component] (native code) text", with %1% and %2% replaced by
// "300" and "int8".
TEST_F(DSIMessageSourceTest, ResolvesVendorComponentNativeCodeAndParameters)
{
    const std::vector<corvo_wstring> parameters = Params({"300", "int8"});
    std::int32_t code = 0;
    EXPECT_EQ("[Corvo][Support] (40) Value 300 does not fit int8.",
              Load("en-US", u"NumberCastError", 3, &parameters, code));
    // The code comes from the NativeErrorCode attribute of the matching Error element.
    EXPECT_EQ(40, code);
    EXPECT_EQ("[Corvo][Support] (40) Value %1% does not fit %2%.", Load("en-US", u"NumberCastError", 3, nullptr, code));
    // The native code is looked up by key and package number alone, without building a text.
    EXPECT_EQ(7, m_source->GetNativeErrorCode(corvo_wstring(u"DuplicateComponentErr"), 2));

    // Turning off the vendor prefix removes only the leading "[Corvo]"; the component tag and the
    // code stay.
    m_source->SetUseVendorPrefix(false);
    EXPECT_EQ("[Support] (40) Value 300 does not fit int8.", Load("en-US", u"NumberCastError", 3, &parameters, code));
}

TEST_F(DSIMessageSourceTest, MissingFolderGivesFallbackNamingBothPaths)
{
    // The path ends in "/", so the two candidate file names are appended to it directly, as the
    // expected text shows.
    const std::string missing = m_folder.Path() + "nowhere/";
    CorvoSettingReader::SetSetting("ERRORMESSAGESPATH", missing);
    const std::vector<corvo_wstring> parameters = Params({"a"});
    std::int32_t code = 0;
    // The fallback names the key, the quoted parameters, the component ID and both candidate
    // paths, and it carries the DSI tag rather than the package's own tag.
    EXPECT_EQ("[Corvo][DSI] An error occurred while attempting to retrieve the error message for key "
              "'NumberCastError' with message parameters ['a'] and component ID 3: Could not open error message "
              "files - Check that \"" +
                  missing + "en-US/ODBCMessages.xml\" or \"" + missing +
                  "ODBCMessages_en-US.xml\" exists and are accessible.",
              Load("en-US", u"NumberCastError", 3, &parameters, code));
    // -1 is the code reported for every fallback.
    EXPECT_EQ(-1, code);
    // A fallback keeps its "%" untouched.
    EXPECT_EQ(-1, m_source->GetNativeErrorCode(corvo_wstring(u"NumberCastError"), 3));
}

TEST_F(DSIMessageSourceTest, FallbackTextsSayWhyTheLookupFailed)
{
    std::int32_t code = 0;
    const std::string prefix = "[Corvo][DSI] An error occurred while attempting to retrieve the error message for key ";
    // No package has ID 42, so the reason given is the component ID. Without parameters the
    // bracketed parameter list is left out.
    EXPECT_EQ(prefix + "'K' and component ID 42: Invalid source component ID: 42",
              Load("en-US", u"K", 42, nullptr, code));
    EXPECT_EQ(-1, code);

    const std::string file = "\"" + m_folder.Path() + "en-US/ODBCMessages.xml\"";
    // When the file is readable but lacks the key, the reason names the quoted file that was
    // searched.
    EXPECT_EQ(prefix + "'Absent' and component ID 3: Message not found in file " + file,
              Load("en-US", u"Absent", 3, nullptr, code));
    // The file was read to its end: it is not read again, but its texts stay cached.
    EXPECT_NE(std::string::npos,
              Load("en-US", u"Absent", 3, nullptr, code).find(": Could not open error message files"));
    // Plain, read during the earlier full pass, is served from the cache even though the file is
    // not opened again.
    EXPECT_EQ("[Corvo][Support] (41) Nothing %1% here.", Load("en-US", u"Plain", 3, nullptr, code));

    // Another locale has no files of its own and gets no English text.
    EXPECT_NE(std::string::npos, Load("fr-FR", u"Plain", 3, nullptr, code).find("fr-FR/ODBCMessages.xml\" or \""));
    // The fr-FR lookup falls back with -1 instead of borrowing the cached en-US text.
    EXPECT_EQ(-1, code);

    // Fallbacks carry the name of component 2, so renaming it to "X" changes their tag.
    m_source->SetComponentName(2, corvo_wstring(u"X"));
    // A find result of 0 means the text starts with this prefix.
    EXPECT_EQ(0u, Load("en-US", u"K", 42, nullptr, code).find("[Corvo][X] An error occurred"));
}

TEST_F(DSIMessageSourceTest, MalformedFileGivesFallbackAndKeepsTheProcess)
{
    // The second Error element is never closed, so parsing fails after "Good" has already been
    // read.
    m_folder.Write(
        "en-US/ODBCMessages.xml",
        "<Messages><Package ID=\"3\" DefaultComponent=\"S\"><Error Key=\"Good\" NativeErrorCode=\"1\">ok</Error>"
        "<Error Key=\"Bad\" NativeErrorCode=\"2\">broken</Package></Messages>");
    std::int32_t code = 0;
    // A parse failure is reported as a fallback that names XML_Parse, and the process goes on.
    EXPECT_NE(std::string::npos, Load("en-US", u"Bad", 3, nullptr, code)
                                     .find("component ID 3: XML_Parse() failed while parsing error message file."));
    EXPECT_EQ(-1, code);
    // Texts read before the parse error remain usable.
    EXPECT_EQ("[Corvo][S] (1) ok", Load("en-US", u"Good", 3, nullptr, code));
    // The broken file is not parsed again; later misses report that the files could not be opened.
    EXPECT_NE(std::string::npos, Load("en-US", u"Bad", 3, nullptr, code).find("Could not open error message files"));
}

TEST_F(DSIMessageSourceTest, ChangingTheMessageFolderReloads)
{
    Corvo::Test::TempFolder other;
    // The other folder uses the flat ODBCMessages_en-US.xml layout, so that name is also searched.
    other.Write(
        "ODBCMessages_en-US.xml",
        "<Messages><Package ID=\"3\" DefaultComponent=\"Other\"><Error Key=\"Plain\" NativeErrorCode=\"5\">new</Error>"
        "</Package></Messages>");
    std::int32_t code = 0;
    EXPECT_EQ("[Corvo][Support] (41) Nothing %1% here.", Load("en-US", u"Plain", 3, nullptr, code));
    // Another spelling of the setting's name reaches the source under the name it registered.
    CorvoSettingReader::SetSetting("ErrorMessagesPath", other.Path());
    // Changing the folder drops the cached texts, so Plain now comes from the new file with code 5
    // and the "Other" tag.
    EXPECT_EQ("[Corvo][Other] (5) new", Load("en-US", u"Plain", 3, nullptr, code));
    CorvoSettingReader::SetSetting("errormessagespath", m_folder.Path());
    // Switching back reloads the first folder's file rather than keeping the second folder's text.
    EXPECT_EQ("[Corvo][Support] (41) Nothing %1% here.", Load("en-US", u"Plain", 3, nullptr, code));
}

TEST_F(DSIMessageSourceTest, RegisteringAComponentTwiceThrows)
{
    // Binds component 101 to the message file base name "PRMessages".
    m_source->RegisterMessages("PRMessages", 101);
    try
    {
        // The IDs are registered in order: 102 succeeds, then 101 collides with the earlier
        // registration and throws.
        m_source->RegisterMessages("Other", std::vector<std::int32_t>{102, 101});
        FAIL();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        corvo_wstring text;
        // The exception holds only a key and parameters. Its text is resolved through the source
        // afterwards, which gives DuplicateComponentErr from package 2 with parameter "101".
        e.GetMessage(text, m_source.Get(), "en-US");
        EXPECT_EQ("[Corvo][DSI] (7) Component 101 twice.", text.GetAsUTF8());
    }
    EXPECT_THROW(m_source->RegisterMessages("Other", 1), Corvo::Support::ErrorException);
    // 102 was registered before the duplicate: its file is now looked for.
    std::int32_t code = 0;
    // The fallback for component 102 names a file built from the registered base name plus ".xml".
    EXPECT_NE(std::string::npos, Load("en-US", u"K", 102, nullptr, code).find("Other.xml"));
}

namespace {
// A log sink that asks the message source to reload whenever a line reaches it: the source's
// own parse logs while its lookup is under way.
class ReloadingSink : public FilteringLogger
{
public:
    // Set to the debug level so that the debug line logged during the parse is passed to Write.
    explicit ReloadingSink(DSIMessageSource& io_source)
        : FilteringLogger(Corvo::Support::LOG_DEBUG, "", "en-US"), m_source(io_source)
    {}

    // Lets the test confirm that Write ran, and with it that a reload was requested while the
    // lookup was under way.
    int m_lines = 0;

protected:
    void Write(Corvo::Support::LogLevel, const char*, const char*, const char*, const char*, va_list*) override
    {
        ++m_lines;
        // Calls the source's setting-change handler directly under the registered name, as if the
        // folder had changed in the middle of the lookup.
        m_source.OnSettingChanged("ERRORMESSAGESPATH", "old", "new");
    }

private:
    DSIMessageSource& m_source;
};
} // namespace

TEST_F(DSIMessageSourceTest, ReloadAskedForDuringALookupWaitsForItsEnd)
{
    // "Empty" comes before "Wanted", so the parser logs its line while the lookup is still
    // searching.
    const std::string file = m_folder.Write(
        "en-US/ODBCMessages.xml",
        "<Messages><Package ID=\"3\" DefaultComponent=\"S\"><Error Key=\"Empty\" NativeErrorCode=\"1\"></Error>"
        "<Error Key=\"Wanted\" NativeErrorCode=\"2\">first</Error></Package></Messages>");
    ReloadingSink sink(*m_source.Get());
    // Every global log line goes to this sink until it is unregistered.
    Corvo::Support::ILogger::RegisterGlobalLoggerSink(&sink);
    std::int32_t code = 0;
    // The empty message logs a debug line mid-parse; the reader in use must survive it.
    const std::string text = Load("en-US", u"Wanted", 3, nullptr, code);
    // Unregistered straight after the lookup, so the later load no longer triggers reloads.
    Corvo::Support::ILogger::UnregisterGlobalLoggerSink(&sink);
    EXPECT_EQ("[Corvo][S] (2) first", text);
    // At least one line reached the sink, so a reload request really did arrive during the lookup.
    EXPECT_LT(0, sink.m_lines);

    // The reload ran at the end of the lookup: the file is read afresh.
    m_folder.Write(
        "en-US/ODBCMessages.xml",
        "<Messages><Package ID=\"3\" DefaultComponent=\"S\"><Error Key=\"Wanted\" NativeErrorCode=\"2\">second</Error>"
        "</Package></Messages>");
    // Reading "second" shows that the postponed reload dropped the cache; without it, the cached
    // "first" would be returned.
    EXPECT_EQ("[Corvo][S] (2) second", Load("en-US", u"Wanted", 3, nullptr, code));
}

// %n% is replaced by parameter n when n runs from 1 to the parameter count. A number out of range,
// such as 0 or 3 with two parameters, leaves the placeholder as written. A lone "%" stays, a
// leading "+" or "0" is accepted but a space or "-" is not, "%%" is not an escape, and substituted
// text is not scanned again.
TEST(DSIMessageSourceSubstitution, PlaceholdersFollowTheirRules)
{
    const struct
    {
        const char* m_text;
        std::vector<corvo_wstring> m_parameters;
        const char* m_expected;
    } cases[] = {
        {"Value %1% is out of range %2%", Params({"5", "1..3"}), "Value 5 is out of range 1..3"},
        {"%2% before %1%", Params({"a", "b"}), "b before a"},
        {"%1% and %1%", Params({"a"}), "a and a"},
        {"%3%", Params({"a", "b"}), "%3%"},
        {"100%", Params({}), "100%"},
        {"50% of %1%", Params({"x"}), "50% of x"},
        {"%0%", Params({"x"}), "%0%"},
        {"%1%%2%", Params({"a", "b"}), "ab"},
        {"%+2% %02%", Params({"a", "b"}), "b b"},
        {"% 1% %-1%", Params({"a"}), "% 1% %-1%"},
        {"100%% sure %1%", Params({"x"}), "100%% sure x"},
        {"%1%", Params({"%2%"}), "%2%"},
    };
    // The method is static, so it needs no file or fixture; the case text is printed when an
    // expectation fails.
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.m_expected,
                  DSIMessageSource::GetParameterizedMessage(corvo_wstring(c.m_text), c.m_parameters).GetAsUTF8())
            << c.m_text;
    }
}

namespace {
// The least driver: the message source and a log, as the loggers reach them.
class TestDriver : public IDriver
{
public:
    // The source is held through SharedPtr, while the log is a raw pointer that the driver does
    // not own.
    TestDriver(DSIMessageSource* in_source, Corvo::Support::ILogger* in_log) : m_source(in_source), m_log(in_log) {}
    SharedPtr<Corvo::Support::IMessageSource> GetMessageSource() override { return m_source; }
    Corvo::Support::ILogger* GetDriverLog() override { return m_log; }
    const corvo_wstring& GetDriverDirectory() override { return m_directory; }

    bool KeepNumStringLeadingZero() const override { return false; }
    bool TruncateNumStringZero() const override { return false; }
    bool PadLeadingIntervalField() const override { return false; }
    bool KeepTimestampStringFractionZero() const override { return false; }
    bool KeepTimeStringFractionZero() const override { return false; }
    // The factories return null because the loggers and the message source never call them here.
    std::unique_ptr<IEnvironment> CreateEnvironment() override { return nullptr; }
    Corvo::Support::ThreadPool::ThreadCallback GetThreadCallback() override { return nullptr; }
    void* GetModuleHandle() override { return nullptr; }
    // Only the data-transfer limits are read at registration.
    Corvo::Support::AttributeData* GetProperty(std::int32_t) override { return &m_limit; }
    bool IsCleanedUp() override { return false; }
    void CleanUp() override {}
    void SetModuleHandle(void*) override {}
    std::unique_ptr<Corvo::Support::TypeSupportFactory> CreateTypeSupportFactory() override { return nullptr; }
    std::unique_ptr<Corvo::Support::ICredentialFactory> CreateCredentialFactory() override { return nullptr; }
    std::unique_ptr<ODBCSemantics> CreateODBCSemantics() override { return nullptr; }
    std::unique_ptr<DriverInformation> CreateDriverInformation() override { return nullptr; }

private:
    SharedPtr<Corvo::Support::IMessageSource> m_source;
    Corvo::Support::ILogger* m_log;
    corvo_wstring m_directory;
    Corvo::Support::AttributeData m_limit{std::int32_t(65532)};
};
} // namespace

// Lookups, log lines and folder changes from many threads at once: no deadlock between the
// settings reader's lock and the message locks, and no reader destroyed while in use.
TEST_F(DSIMessageSourceTest, ConcurrentLookupsAndLoggingWhileTheFolderChanges)
{
    // This folder's file gives NumberCastError the "Other" tag, code 8 and only one placeholder.
    Corvo::Test::TempFolder other;
    other.Write(
        "en-US/ODBCMessages.xml",
        "<Messages><Package ID=\"3\" DefaultComponent=\"Other\"><Error Key=\"NumberCastError\" NativeErrorCode=\"8\">"
        "other %1%</Error></Package></Messages>");
    Corvo::Test::TempFolder logs;
    // Logs at the trace level to driver.log in its own temporary folder.
    DSIFileLogger log(corvo_wstring(logs.Path() + "driver.log"), Corvo::Support::LOG_TRACE, "", 4096, 3);
    TestDriver driver(m_source.Get(), &log);
    // Makes this driver the process singleton, so that logging reaches this source and log until
    // it is reset below.
    DSIDriverSingleton::SetInstance(&driver, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::vector<std::thread> threads;
    // Thread 0 looks up an existing key in en-US and thread 1 a missing one; threads 2 and 3 do
    // the same in de-DE, which has no files and so always falls back.
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            const std::vector<corvo_wstring> parameters = Params({"v"});
            while (!stop.load())
            {
                corvo_wstring text;
                std::int32_t code = 0;
                const char16_t* key = (0 == (t % 2)) ? u"NumberCastError" : u"Missing";
                m_source->LoadMessage((t < 2) ? "en-US" : "de-DE", corvo_wstring(key), 3, parameters, text, code);
                const std::string utf8 = text.GetAsUTF8();
                // Accepted results are the en-US text from either folder or any fallback. With one
                // parameter, the first folder's %2% stays as written.
                EXPECT_TRUE((utf8 == "[Corvo][Support] (40) Value v does not fit %2%.") ||
                            (utf8 == "[Corvo][Other] (8) other v") || (-1 == code))
                    << utf8;
                // Each loop also logs an error exception and an info line, so logging runs
                // alongside lookups and folder changes.
                Corvo::Support::ErrorException error(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::SUPPORT_ERROR,
                                                     corvo_wstring(key), parameters, -1, -1);
                log.LogError("Corvo::DSI", "Test", "Worker", error);
                CORVO_LOG_INFO(Corvo::Support::ILogger::GetGlobalLogger(), "Corvo::DSI", "Test", "Worker",
                               "lookup %d gave %s", lookups.load(), utf8.c_str());
                ++lookups;
            }
        });
    }
    // The main thread switches the folder 400 times, 200 µs apart, while the workers run.
    for (int i = 0; i < 400; ++i)
    {
        CorvoSettingReader::SetSetting("ERRORMESSAGESPATH", (0 == (i % 2)) ? other.Path() : m_folder.Path());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Stop is set before the joins so that every worker leaves its loop.
    stop = true;
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // The singleton is cleared while the driver and log it points to are still alive.
    DSIDriverSingleton::SetInstance(nullptr, nullptr);
    EXPECT_LT(0, lookups.load());
    // The last line may just have rotated the file.
    const std::string written = Corvo::Test::TempFolder::Read(logs.Path() + "driver.log") +
                                Corvo::Test::TempFolder::Read(logs.Path() + "driver.1.log");
    // It is enough that one worker line landed in either file.
    EXPECT_NE(std::string::npos, written.find("Test::Worker: "));
}

TEST(DSIXmlMessageReaderTest, LookupWithoutCacheSaysWhatIsMissing)
{
    Corvo::Test::TempFolder folder;
    const std::string messageFolder = folder.Path();
    // A reader built directly over an empty folder with no component name map.
    DSIXmlMessageReader missing(corvo_wstring(u"ODBCMessages"), "fr-FR", true, nullptr, &messageFolder);
    corvo_wstring text;
    std::int32_t code = 0;
    // A failed lookup returns false and gives a text that names both candidate paths, worded
    // differently from the source's fallback.
    EXPECT_FALSE(missing.GetErrorMessage("fr-FR", corvo_wstring(u"K"), 3, text, code));
    EXPECT_EQ("[DSI] The error message K could not be found in the fr-FR locale. Check that \"" + messageFolder +
                  "fr-FR/ODBCMessages.xml\" or \"" + messageFolder + "ODBCMessages_fr-FR.xml\" exist.",
              text.GetAsUTF8());
    EXPECT_EQ(-1, code);

    // A file in the flat layout, which the next reader finds.
    folder.Write("ODBCMessages_fr-FR.xml", "<Messages><Package ID=\"3\" DefaultComponent=\"S\">"
                                           "<Error Key=\"K\" NativeErrorCode=\"4\">t</Error></Package></Messages>");
    // Maps component 2 to the tag "Named".
    const ComponentNameMap names = {{2, corvo_wstring(u"Named")}};
    DSIXmlMessageReader present(corvo_wstring(u"ODBCMessages"), "fr-FR", true, &names, &messageFolder);
    EXPECT_TRUE(present.GetErrorMessage("fr-FR", corvo_wstring(u"K"), 3, text, code));
    EXPECT_EQ("[S] (4) t", text.GetAsUTF8());
    // A missing key in a file that was found still returns true, with a text tagged from the name
    // map.
    EXPECT_TRUE(present.GetErrorMessage("fr-FR", corvo_wstring(u"Other"), 3, text, code));
    EXPECT_EQ("[Named]: Error message not found: Other", text.GetAsUTF8());
    // GetFilePath gives the quoted path of the file actually read.
    EXPECT_EQ("\"" + messageFolder + "ODBCMessages_fr-FR.xml\"", present.GetFilePath()->GetAsUTF8());
}
