// A DSN's settings from the installer's attribute list and the stored entry to odbc.ini and back,
// through unixODBC's installer on private files: what is read, what wins, what is never written,
// and that a refused write loses nothing.
#include "Common/InstallerFolder.h"
#include "Dialogs/DSDSNConfiguration.h"
#include "Dialogs/DSSetupException.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace {
// A configuration for the fixed driver name that excludes PWD from what is read back, reports only
// ProxyPWD as stored only encrypted, and runs an optional hook before each save.
class TestConfiguration : public DSDSNConfiguration
{
public:
    explicit TestConfiguration(Corvo::Support::ILogger* in_log, std::int32_t in_mode = DS_CONFIG_ADD_DSN)
        : DSDSNConfiguration(corvo_wstring(u"Nimbusway Trino"), in_log, in_mode, true, &Excluded(), nullptr, 0)
    {}

    // The tests below rely on this: a stored ProxyPWD is never written back in clear.
    bool IsStoredOnlyEncrypted(const corvo_wstring& in_key) const override
    {
        return in_key.IsEqual(corvo_wstring(u"ProxyPWD"), false);
    }

    // What the save-time preparation of a driver does to a secret.
    bool m_prepareDropsSecret = false;

protected:
    DSDefaultProperties GetDefaultDriverProperties() override
    {
        return {{corvo_wstring(u"Port"), corvo_wstring(u"8080")}};
    }
    // When the flag is set, the hook drops ProxyPWD from the settings being prepared.
    // ConnectionStringAndConnectionSettings uses this to show that preparation works on a copy.
    void OnBeforeSave() override
    {
        if (m_prepareDropsSecret)
        {
            RemoveSetting(corvo_wstring(u"ProxyPWD"));
        }
    }

private:
    // The static local gives the set a lifetime beyond every instance, since the base receives its
    // address.
    static const DSKeySet& Excluded()
    {
        static const DSKeySet keys{corvo_wstring(u"PWD")};
        return keys;
    }
};

// Widens each byte into a char16_t, which is only faithful for ASCII lists. It takes a std::string
// so that the embedded '\0' separators survive, given an explicit length.
corvo_wstring Attributes(const std::string& in_list)
{
    return corvo_wstring(std::u16string(in_list.begin(), in_list.end()));
}

// Returns the setup error type, or -1 when the action throws nothing, which the tables use to mean
// "accepted".
std::int32_t SetupErrorOf(const std::function<void()>& in_action)
{
    try
    {
        in_action();
    }
    catch (const DSSetupException& e)
    {
        return e.GetErrorType();
    }
    return -1;
}

class DSDSNConfigurationTest : public ::testing::Test
{
protected:
    CorvoTest::InstallerFolder m_installer;
    CorvoTest::KeepingLogger m_log;
};

TEST_F(DSDSNConfigurationTest, AttributeListPiecesAndNames)
{
    TestConfiguration configuration(&m_log);
    // A length of 32 covers every byte up to the last '\0'. Key lookup ignores case ("host" finds
    // Host). A piece without "=" ("bare") is dropped, and Driver comes from the constructor's
    // name.
    configuration.Load(Attributes(std::string("DSN=Sales\0Host=a\0Port=1\0bare\0=x\0", 32)));
    EXPECT_EQ("Sales", configuration.GetDSN().GetAsUTF8());
    EXPECT_EQ("a", configuration.GetSetting(corvo_wstring(u"host")).GetAsUTF8());
    EXPECT_EQ("1", configuration.GetSetting(corvo_wstring(u"Port")).GetAsUTF8());
    EXPECT_FALSE(configuration.HasSetting(corvo_wstring(u"bare")));
    EXPECT_EQ("Nimbusway Trino", configuration.GetSetting(corvo_wstring(u"Driver")).GetAsUTF8());
    configuration.Save();
    EXPECT_EQ(std::string::npos, m_installer.OdbcIni().find("=x")) << "the empty key was written";

    // A forbidden character in DSN is refused by the name's own check; in any other spelling of the
    // key, by the check of the loaded name.
    const struct
    {
        std::string m_list;
        std::int32_t m_type;
    } refused[] = {{std::string("DSN=a(b\0", 9), DS_SETUP_INVALID_DSN},
                   {std::string("dsn=a(b\0", 9), DS_SETUP_INVALID_KEYWORD_VALUE}};
    for (const auto& test : refused)
    {
        // A fresh configuration per case, so that nothing from an earlier Load carries over.
        TestConfiguration other(&m_log);
        EXPECT_EQ(test.m_type, SetupErrorOf([&] { other.Load(Attributes(test.m_list)); })) << test.m_list;
    }
}

TEST_F(DSDSNConfigurationTest, StoredEntryFillsInWhatTheListLacksAndNoPasswordEverPasses)
{
    m_installer.WriteOdbcIni("[Sales]\nDriver=Nimbusway Trino\nHost=old\nCatalog=c\nPWD=s3cret\nProxyPWD=pr0xy\n");
    TestConfiguration configuration(&m_log, DS_CONFIG_CONFIGURE_DSN);
    // A length of 20 ends the list in two '\0's. The list's Host overrides the stored one, Catalog
    // is filled in from storage, and the excluded PWD is never loaded.
    configuration.Load(Attributes(std::string("DSN=Sales\0Host=new\0", 20)));
    EXPECT_EQ("new", configuration.GetSetting(corvo_wstring(u"Host")).GetAsUTF8());
    EXPECT_EQ("c", configuration.GetSetting(corvo_wstring(u"Catalog")).GetAsUTF8());
    EXPECT_FALSE(configuration.HasSetting(corvo_wstring(u"PWD")));
    configuration.Save();
    const std::string stored = m_installer.OdbcIni();
    EXPECT_NE(std::string::npos, stored.find("Host=new"));
    EXPECT_NE(std::string::npos, stored.find("Catalog=c"));
    EXPECT_EQ(std::string::npos, stored.find("s3cret"));
    // ProxyPWD is never loaded into the settings, yet its stored clear value must also be gone
    // after the section is rewritten.
    EXPECT_EQ(std::string::npos, stored.find("pr0xy")) << "a secret kept only encrypted was written in clear";
}

TEST_F(DSDSNConfigurationTest, RefusedWritesLoseNothing)
{
    const std::string entry = "[Sales]\nDriver=Nimbusway Trino\nHost=old\n";
    m_installer.WriteOdbcIni(entry);
    {
        TestConfiguration configuration(&m_log, DS_CONFIG_CONFIGURE_DSN);
        configuration.Load(Attributes(std::string("DSN=Sales\0Host=new\0", 20)));
        // Puts odbc.ini beneath a regular file so that the write cannot succeed. The path is then
        // restored so the original file can be compared byte for byte.
        m_installer.PointOdbcIniBelowAFile();
        EXPECT_EQ(DS_SETUP_REQUEST_FAILED, SetupErrorOf([&] { configuration.Save(); }));
        m_installer.PointOdbcIniAt(m_installer.OdbcIniPath());
        EXPECT_EQ(entry, m_installer.OdbcIni());
    }
    // A line break in a value would add lines of its own to odbc.ini; such a list is refused whole.
    for (const std::string& list :
         {std::string("DSN=Sales\0Host=h\n[Other]\nPWD=x\0", 31), std::string("DSN=Sales\0Ho[st=h\0", 19)})
    {
        TestConfiguration configuration(&m_log, DS_CONFIG_CONFIGURE_DSN);
        configuration.Load(Attributes(list));
        EXPECT_EQ(DS_SETUP_INVALID_KEYWORD_VALUE, SetupErrorOf([&] { configuration.Save(); }));
        EXPECT_EQ(entry, m_installer.OdbcIni());
    }
    // The installer refuses the name of an empty list: reported, not taken for success.
    TestConfiguration unnamed(&m_log);
    // An empty list carries no DSN, so the installer has no section name to write under.
    unnamed.Load(corvo_wstring());
    EXPECT_EQ(DS_SETUP_REQUEST_FAILED, SetupErrorOf([&] { unnamed.Save(); }));
}

TEST_F(DSDSNConfigurationTest, LoggingSettingsAreWrittenOnlyWhenChanged)
{
    TestConfiguration configuration(&m_log);
    configuration.Load(Attributes(std::string("DSN=Sales\0", 10)));
    // A save with logging settings left as loaded must leave odbcinst.ini untouched.
    const std::string before = m_installer.OdbcInstIni();
    configuration.Save();
    EXPECT_EQ(before, m_installer.OdbcInstIni()) << "unchanged logging settings were written";
    configuration.SetLogFileSize(corvo_wstring(u"7"));
    configuration.Save();
    // Into the section of the driver library itself, the one the settings reader reads.
    const std::string after = m_installer.OdbcInstIni();
    EXPECT_EQ(0u, after.find("[Nimbusway Trino]\n")) << after;
    EXPECT_EQ(1, std::count(after.begin(), after.end(), '[')) << after;
    // The size is entered in megabytes and stored in bytes: 7 × 1048576 = 7340032. LogLevel was
    // never changed, so it is not written.
    EXPECT_NE(std::string::npos, after.find("LogFileSize=7340032")) << after;
    EXPECT_EQ(std::string::npos, after.find("LogLevel")) << after;
}

TEST_F(DSDSNConfigurationTest, LogLimitsAreChecked)
{
    const struct
    {
        const char16_t* m_text;
        bool m_isSize;
        std::int32_t m_type;
    } cases[] = {{u"4096", true, -1},
                 {u"", true, -1},
                 {u"4097", true, DS_SETUP_INVALID_LOG_FILE_SIZE},
                 {u"70000", true, DS_SETUP_INVALID_LOG_FILE_SIZE},
                 {u"12a", true, DS_SETUP_INVALID_LOG_FILE_SIZE},
                 {u"-1", true, DS_SETUP_INVALID_LOG_FILE_SIZE},
                 {u"4294967295", false, -1},
                 {u"4294967296", false, DS_SETUP_INVALID_LOG_FILE_COUNT},
                 {u"ten", false, DS_SETUP_INVALID_LOG_FILE_COUNT}};
    for (const auto& test : cases)
    {
        TestConfiguration configuration(&m_log);
        const corvo_wstring text(test.m_text);
        EXPECT_EQ(test.m_type, SetupErrorOf([&] {
                      test.m_isSize ? configuration.SetLogFileSize(text) : configuration.SetLogFileCount(text);
                  }))
            << text.GetAsUTF8();
    }
}

TEST_F(DSDSNConfigurationTest, ConnectionStringAndConnectionSettings)
{
    TestConfiguration configuration(&m_log);
    configuration.SetSetting(corvo_wstring(u"Host"), corvo_wstring(u"h"));
    configuration.SetSetting(corvo_wstring(u"Schema"), corvo_wstring(u"a}b"));
    configuration.SetLogLevel(corvo_wstring(u"4"));
    // Driver comes first and every value is braced. A "}" inside a value is doubled ("a}b" becomes
    // "{a}}b}"), and logging settings are left out.
    EXPECT_EQ("Driver={Nimbusway Trino};Host={h};Schema={a}}b}", configuration.GetConnectionString().GetAsUTF8());

    // The copy is prepared as for a save; the configuration keeps what the user entered.
    configuration.SetSetting(corvo_wstring(u"ProxyPWD"), corvo_wstring(u"pr0xy"));
    configuration.m_prepareDropsSecret = true;
    Corvo::DSI::DSIConnSettingRequestMap settings(0);
    // The copy goes through the save-time hook, so ProxyPWD is missing from the settings while the
    // configuration itself still holds it.
    configuration.FillConnectionSettings(settings);
    EXPECT_EQ(settings.end(), settings.find(corvo_wstring(u"ProxyPWD")));
    EXPECT_EQ(settings.end(), settings.find(corvo_wstring(u"LogLevel")));
    EXPECT_EQ("pr0xy", configuration.GetSetting(corvo_wstring(u"ProxyPWD")).GetAsUTF8());
}

TEST_F(DSDSNConfigurationTest, AttributeListIsLoggedWithoutSecrets)
{
    TestConfiguration configuration(&m_log);
    // The list is logged with its non-secret pairs, while the values of PWD and AccessToken are
    // kept out of the log.
    configuration.Load(Attributes(std::string("DSN=Sales\0PWD=s3cret\0AccessToken=t0ken\0Host=h\0", 45)));
    const std::string log = m_log.All();
    EXPECT_NE(std::string::npos, log.find("Host=h"));
    EXPECT_EQ(std::string::npos, log.find("s3cret"));
    EXPECT_EQ(std::string::npos, log.find("t0ken"));
}
} // namespace
