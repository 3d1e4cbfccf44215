/*
 * Tests the static CorvoSettingReader, which resolves named settings from an INI section and,
 * without that file, from the odbcinst.ini section that names this program. The fixture sets the
 * reader up the way the driver does. UseIni then points INI_PATH_VARIABLE at a file in the
 * per-process temp folder. Nothing is read until the first getter runs. After that the values stay
 * cached until Clear, so every case that needs a new file repeats Clear and SetConfiguration
 * first. The tests cover case-insensitive names, encoding checks, error text for malformed files,
 * masking of secrets in the trace, listener order, custom settings and the key comparator.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Common/TestLocale.h"
#include "CorvoSettingReader.h"
#include "ICUUtils.h"
#include "Platform.h"
#include "Support/PlatformAbstraction/Configuration/TestFiles.h"
#include "Support/PlatformAbstraction/ThrownError.h"
#include "tools/trace.h"

using namespace Corvo::Support;

namespace {


// A reader configured as the driver configures it, reading the given INI file (none: "").
class SettingReaderTest : public testing::Test
{
protected:
    // Empty text points the variable at a name that is never written, which makes the reader fall
    // back to odbcinst.ini.
    void UseIni(const std::string& in_text)
    {
        std::string path = in_text.empty() ? TempPath("no-such-driver.ini") : WriteFile("driver.ini", in_text);
        setenv(CorvoSettingReader::INI_PATH_VARIABLE, path.c_str(), 1);
    }
    void SetUp() override
    {
        // Clears the cache and listeners left by an earlier test before naming the INI file, the
        // path and the section.
        CorvoSettingReader::Clear();
        CorvoSettingReader::SetConfiguration("corvo.ini", "Corvo\\NimbuswayTest", "Driver");
    }
    void TearDown() override
    {
        unsetenv(CorvoSettingReader::INI_PATH_VARIABLE);
        CorvoSettingReader::Clear();
    }
};

// Records each notification together with the value ReadSetting gives during the callback. That
// value shows whether the new value was already stored when the listener ran.
class RecordingListener : public ISettingListener
{
public:
    void OnSettingChanged(const std::string& in_name, const std::string& in_old, const std::string& in_new) override
    {
        m_calls.push_back(in_name + ":" + in_old + "->" + in_new +
                          " cached=" + CorvoSettingReader::ReadSetting(in_name));
    }
    std::vector<std::string> m_calls;
};

} // namespace

TEST_F(SettingReaderTest, DriverManagerEncodingAcceptsOnlyTheExactNames)
{
    // Only the exact spellings UTF-8, UTF-16 and UTF-32 are accepted; a missing value falls back
    // to UTF-16LE with a notice. Lower case or an explicit byte order yields -1 and an error whose
    // text is the notice without its newline.
    struct
    {
        const char* value;
        int encoding;
        const char* notice;
    } cases[] = {
        {"UTF-8", ENC_UTF8, "CorvoSettingReader::GetDriverManagerEncoding(): UTF-8\n"},
        {"UTF-16", ENC_UTF16_LE, "CorvoSettingReader::GetDriverManagerEncoding(): UTF-16LE\n"},
        {"UTF-32", ENC_UTF32_LE, "CorvoSettingReader::GetDriverManagerEncoding(): UTF-32LE\n"},
        {"", ENC_UTF16_LE,
         "CorvoSettingReader::GetDriverManagerEncoding(): DriverManagerEncoding setting not loaded, using default: "
         "UTF-16_LE.\n"},
        {"utf-8", -1, "CorvoSettingReader::GetDriverManagerEncoding(): \"utf-8\" is not a legal encoding.\n"},
        {"UTF-16LE", -1, "CorvoSettingReader::GetDriverManagerEncoding(): \"UTF-16LE\" is not a legal encoding.\n"},
    };
    // Sends the reader's notices to stderr, which CaptureStderr collects. The setting is turned
    // off again at the end so later tests print nothing.
    Platform::SetTraceToStdErr(true);
    for (const auto& c : cases)
    {
        // Each case loads its own file, so the cache from the previous case has to go.
        CorvoSettingReader::Clear();
        CorvoSettingReader::SetConfiguration("corvo.ini", "Corvo\\NimbuswayTest", "Driver");
        UseIni(std::string("[Driver]\nDRIVERMANAGERENCODING=") + c.value + "\n");
        testing::internal::CaptureStderr();
        std::string error = ErrorText([&] { EXPECT_EQ(c.encoding, CorvoSettingReader::GetDriverManagerEncoding()); });
        EXPECT_EQ(c.notice, testing::internal::GetCapturedStderr()) << c.value;
        // Only refused names throw, so the error text is compared only for those.
        if (c.encoding == -1)
        {
            EXPECT_EQ(std::string(c.notice, strlen(c.notice) - 1), error);
        }
    }
    Platform::SetTraceToStdErr(false);
}

TEST_F(SettingReaderTest, IniSectionIsReadOnceAndNamesIgnoreCase)
{
    // The leading bytes before the first remark must not break parsing. LogLevel=1 stands before
    // any section and is ignored. The section header and the key names match in any case. The
    // quoted path keeps its ';' and '#'. An empty DisableOptimizedEncodingConverter leaves the
    // optimized converter on.
    UseIni("\xEF\xBB\xBF# driver settings\n"
           "LogLevel=1\n"
           "[driver]\n"
           "  LogPath = /var/log/x  \n"
           "loglevel = 4\n"
           "ERRORMESSAGESPATH=\"msgs; #1\"\n"
           "UseLogPrefix=TRUE\n"
           "TRACETOSTDERR=true\n"
           "EnableFIPS=n\n"
           "EnableODBCHandleValidation=yes\n"
           "DisableOptimizedEncodingConverter=\n"
           "[Other]\n"
           "LogType=ETW\n");
    EXPECT_EQ("4", CorvoSettingReader::ReadSetting("LOGLEVEL"));
    EXPECT_EQ("4", CorvoSettingReader::GetLogLevel());
    // Surrounding blanks are trimmed and a trailing '/' is added, as EnsureTrailingSeparator does.
    EXPECT_EQ("/var/log/x/", CorvoSettingReader::GetLogPath());
    // The messages path is joined under the given base and ends with a separator.
    EXPECT_EQ("/base/msgs; #1/", CorvoSettingReader::GetErrorMessagesPath("/base"));
    EXPECT_TRUE(CorvoSettingReader::GetUseLogPrefix());
    EXPECT_FALSE(CorvoSettingReader::GetTraceToStdErr());
    // "n" reads as false and "yes" as true.
    EXPECT_FALSE(CorvoSettingReader::GetEnableFIPS());
    EXPECT_TRUE(CorvoSettingReader::GetEnableODBCHandleValidation());
    EXPECT_TRUE(CorvoSettingReader::GetUseOptimizedEncodingConverter());
    // LogType appears only under [Other], so nothing is found for it.
    EXPECT_EQ("", CorvoSettingReader::GetLogType()); // another section
    EXPECT_EQ("en-US", CorvoSettingReader::GetDriverLocale());
    // The file is rewritten after loading, and the old cached value still answers.
    UseIni("[Driver]\nLogLevel=6\n"); // the cache answers until Clear
    EXPECT_EQ("4", CorvoSettingReader::GetLogLevel());
}

TEST_F(SettingReaderTest, WithoutDriverIniTheOdbcinstSectionServes)
{
    // The installer library reads the shared odbcinst.ini. Its first section whose Driver path is
    // this program, reached through a link, is [This Program].
    UseOdbcinstIni();
    UseIni("");
    EXPECT_EQ("This Program", CorvoSettingReader::GetDriverSection());
    EXPECT_EQ("3", CorvoSettingReader::GetLogLevel());
    ConfigurationMap read;
    // ReadConfiguration keys the map by upper-case names, so LOGLEVEL finds the value that the
    // file spelled LogLevel.
    CorvoSettingReader::ReadConfiguration(read);
    EXPECT_EQ("3", read[corvo_wstring(u"LOGLEVEL")].GetWStringValue().GetAsUTF8());
    EXPECT_EQ("", CorvoSettingReader::ReadSetting("Driver")); // the library path is no setting
    EXPECT_EQ("./", CorvoSettingReader::GetLogPath());
    // The UTF-32 here comes from the odbcinst.ini section, since no driver INI exists.
    EXPECT_EQ(ENC_UTF32_LE, CorvoSettingReader::GetDriverManagerEncoding());
}

TEST_F(SettingReaderTest, MalformedIniFailsWithItsLineAndNeverShowsSecrets)
{
    struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"[Driver]\nLogLevel\n", "IniParseError %s 2"},
        {"=x\n", "IniParseError %s 1"},
        {"[Driver]\nA=\"a\"b\"\n", "IniParseError %s 2"},
        {"\xEF\xBB\xBF[Driver]\nPWD='hunter2\n", "IniParseError %s 2"},
    };
    std::string trace = TempPath("reader-trace");
    // Sends the reader's trace to a file, so the test can later search what loading wrote.
    Corvo::_corvo_trace_check(("3f:" + trace).c_str());
    for (const auto& c : cases)
    {
        CorvoSettingReader::Clear();
        CorvoSettingReader::SetConfiguration("corvo.ini", "Corvo\\NimbuswayTest", "Driver");
        UseIni(c.text);
        char expected[512];
        // The expected text is built from the same temp path that UseIni wrote.
        snprintf(expected, sizeof expected, c.error, TempPath("driver.ini").c_str());
        EXPECT_EQ(expected, ErrorText([] { CorvoSettingReader::GetLogLevel(); })) << c.text;
    }
    CorvoSettingReader::Clear();
    CorvoSettingReader::SetConfiguration("corvo.ini", "Corvo\\NimbuswayTest", "Driver");
    // The reader returns the real password to callers. Only the trace masks it, along with the
    // quoted token, while the UID value is written as it is.
    UseIni("[Driver]\nPWD=hunter2\nAccessToken=\"tok-secret\"\nUID=alice\n");
    EXPECT_EQ("hunter2", CorvoSettingReader::ReadSetting("PWD"));
    std::string written = Corvo::Test::TempFolder::Read(trace + ".log");
    EXPECT_EQ(std::string::npos, written.find("hunter2")) << written;
    EXPECT_EQ(std::string::npos, written.find("tok-secret")) << written;
    EXPECT_NE(std::string::npos, written.find("Value=\"*****\"")) << written;
    EXPECT_NE(std::string::npos, written.find("Value=\"alice\"")) << written;
}

TEST_F(SettingReaderTest, ListenersSeeChangesBeforeTheyAreStored)
{
    UseIni("[Driver]\nLogLevel=2\n");
    RecordingListener listener;
    // The listener registers with a lower-case name, while the file and the setters use other
    // spellings.
    CorvoSettingReader::RegisterListener(&listener, "loglevel");
    // Loading the file notifies the listener going from "" to 2, before 2 is cached, so the
    // callback reads "".
    EXPECT_EQ("2", CorvoSettingReader::GetLogLevel()); // loading notifies too
    // Setting the value it already has sends no notification, which is why only three calls are
    // recorded.
    CorvoSettingReader::SetLogLevel("2");
    CorvoSettingReader::SetLogLevel("5");
    CorvoSettingReader::SetSetting("LOGLEVEL", "3");
    // Whatever spelling the INI file or the setter used, the listener hears the name it registered.
    EXPECT_EQ((std::vector<std::string>{"loglevel:->2 cached=", "loglevel:2->5 cached=2", "loglevel:5->3 cached=5"}),
              listener.m_calls);
    // An empty name is ignored: nothing is stored under it.
    CorvoSettingReader::SetSetting("", "x");
    EXPECT_EQ("", CorvoSettingReader::ReadSetting(""));
    // A second registration of the same listener under a name that differs only in case stops the
    // process with an assertion.
    EXPECT_DEATH(CorvoSettingReader::RegisterListener(&listener, "LOGLEVEL"), "register same <Listener, Key>");
    // Unregistering matches the name in any case. A second unregister asserts because the pair is
    // gone.
    CorvoSettingReader::UnregisterListener(&listener, "LogLevel");
    EXPECT_DEATH(CorvoSettingReader::UnregisterListener(&listener, "LogLevel"), "wasn't registered\\.");
}

TEST_F(SettingReaderTest, CustomSettingsSurviveLoadingAndComparatorSwitchRefusesMerges)
{
    UseIni("[Driver]\nLogLevel=2\nLogType=file\n");
    // The third argument marks the value as custom, so loading the file later keeps 6 over the
    // file's 2. The plain set of LogType is replaced by the file's value when loading happens at
    // the first getter.
    CorvoSettingReader::SetSetting("LogLevel", "6", true);
    CorvoSettingReader::SetSetting("LogType", "etw");
    EXPECT_EQ("6", CorvoSettingReader::GetLogLevel());
    EXPECT_EQ("file", CorvoSettingReader::GetLogType());

    // These two names are distinct keys under the current comparator, so both entries are stored.
    CorvoSettingReader::SetSetting("\xC3\x84"
                                   "BC",
                                   "upper");
    CorvoSettingReader::SetSetting("\xC3\xA4"
                                   "bc",
                                   "lower");
    // KEY_COMPARE_UNICODE_NOCASE would make the two keys collide, so the switch is refused with
    // runtime_error. The current comparator and both entries stay as they were.
    EXPECT_THROW(CorvoSettingReader::OverrideKeyComparator(KEY_COMPARE_UNICODE_NOCASE), std::runtime_error);
    EXPECT_EQ("lower", CorvoSettingReader::ReadSetting("\xC3\xA4"
                                                       "bc"));
}

TEST(SettingReaderPaths, TrailingSeparator)
{
    struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"/logs/", "/logs/"}, {"/logs", "/logs/"}, {"C:\\logs\\", "C:\\logs/"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.out, CorvoSettingReader::EnsureTrailingSeparator(c.in)) << c.in;
}

TEST_F(SettingReaderTest, AppCharEncodingPrefersTheEnvironment)
{
    struct
    {
        const char* environment;
        const char* setting;
        int encoding;
    } cases[] = {
        {nullptr, "UTF-16", ENC_UTF16_LE},   {nullptr, "UTF-32", ENC_UTF32_LE}, {nullptr, "", ENC_INVALID},
        {nullptr, "UTF-16LE", ENC_UTF16_LE}, {"UTF-8", "UTF-32", ENC_UTF8},     {"", "UTF-32", ENC_INVALID},
    };
    for (const auto& c : cases)
    {
        CorvoSettingReader::Clear();
        CorvoSettingReader::SetConfiguration("corvo.ini", "Corvo\\NimbuswayTest", "Driver");
        UseIni(std::string("[Driver]\nANSIENCODING=") + c.setting + "\n");
        // The variable is removed in cases without one, so a value from an earlier case cannot
        // leak into the next.
        if (c.environment)
            setenv("CORVO_APP_ANSI_ENCODING", c.environment, 1);
        else
            unsetenv("CORVO_APP_ANSI_ENCODING");
        EXPECT_EQ(c.encoding, CorvoSettingReader::GetAppCharEncoding()) << c.setting;
    }
    unsetenv("CORVO_APP_ANSI_ENCODING");
    // The file is written before Clear. This still works because nothing is read until
    // GetAppCharEncoding, which throws for the unknown name.
    UseIni("[Driver]\nANSIENCODING=no-such-encoding\n");
    CorvoSettingReader::Clear();
    CorvoSettingReader::SetConfiguration("corvo.ini", "Corvo\\NimbuswayTest", "Driver");
    EXPECT_EQ("CorvoSettingReader::GetAppCharEncoding(): \"no-such-encoding\" is not a legal encoding.",
              ErrorText([] { CorvoSettingReader::GetAppCharEncoding(); }));
}

// Under a Turkish locale the C library lower-cases 'I' to itself: names must still match in any case.
TEST_F(SettingReaderTest, NamesMatchUnderTurkishLocale)
{
    // Both reference values are looked up before the locale changes, so they do not depend on it.
    const EncodingType latin1 = ICUUtils::GetEncodingEnum("ISO-8859-1");
    const EncodingType windows1252 = ICUUtils::GetEncodingEnum("WINDOWS-1252");
    Corvo::Test::ScopedLocale turkish("tr_TR.UTF-8");
    ASSERT_TRUE(turkish.Switched());
    EXPECT_EQ(windows1252, ICUUtils::GetEncodingEnum("windows-1252"));
    // Every name here contains 'I' or 'i', which the Turkish case rules map to a different letter.
    UseIni("[Driver]\nLOGFILESIZE=5\nENCRYPTSWAPFILE=1\nANSIENCODING=latin1\nlogfilecount=7\n");
    EXPECT_EQ("5", CorvoSettingReader::GetLogFileSize());
    EXPECT_EQ("7", CorvoSettingReader::GetLogFileCount());
    EXPECT_EQ("1", CorvoSettingReader::ReadSetting("EncryptSwapFile"));
    EXPECT_EQ(latin1, CorvoSettingReader::GetAppCharEncoding());
}
