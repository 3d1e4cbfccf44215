// The DriverSupport dialogs as a user meets them, through a stand-in window: the logging options
// (enabling, limits, levels, export and import), the password options, and the set-up texts.
#include "Common/FakeDialogView.h"
#include "Common/TempFolder.h"
#include "Dialogs/DSDSNConfiguration.h"
#include "Dialogs/DSLoggingDialog.h"
#include "Dialogs/DSPasswordOptionsDialog.h"
#include "Dialogs/DSSetupException.h"
#include "Dialogs/DSStringResources.h"
#include "ErrorException.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;
using CorvoTest::FakeDialogView;
using CorvoTest::FakeWindow;

namespace {
// A configuration with no excluded keys and no default properties, in which only ProxyPWD counts
// as stored only encrypted.
class Configuration : public DSDSNConfiguration
{
public:
    explicit Configuration(Corvo::Support::ILogger* in_log)
        : DSDSNConfiguration(corvo_wstring(u"Nimbusway Trino"), in_log, DS_CONFIG_ADD_DSN, true, nullptr, nullptr, 0)
    {}
    bool IsStoredOnlyEncrypted(const corvo_wstring& in_key) const override
    {
        return in_key.IsEqual(corvo_wstring(u"ProxyPWD"), false);
    }

protected:
    DSDefaultProperties GetDefaultDriverProperties() override { return {}; }
};

// Runs the dialog over a parent window that does nothing but open it.
class Parent : public DSDialog
{
public:
    // A minimal dialog that lets a dialog under test be opened as the child of a real DSDialog.
    explicit Parent(std::function<void(IDSDialogView&)> in_open)
        : DSDialog(Spec(), nullptr, "Test", "Parent"), m_open(std::move(in_open))
    {}
    static const DSDialogSpec& Spec()
    {
        static const DSDialogSpec spec = {"Parent", "Parent", 10, 10, nullptr, 0};
        return spec;
    }

protected:
    // Calls the given function with this dialog's own view, then closes this dialog, so RunChild
    // returns once the child is done.
    void Initialize() override
    {
        m_open(View());
        EndDialog(DS_IDOK);
    }
    void DoOkAction() override { EndDialog(DS_IDOK); }

private:
    std::function<void(IDSDialogView&)> m_open;
};

// The parent lives on the stack only for this run. The handler registered with On for the child
// dialog's name is what drives that dialog.
void Open(FakeDialogView& io_view, std::function<void(IDSDialogView&)> in_open)
{
    Parent parent(std::move(in_open));
    io_view.RunChild(parent);
}

class DSDialogsTest : public ::testing::Test
{
protected:
    FakeDialogView m_view;
    CorvoTest::KeepingLogger m_log;
};

TEST_F(DSDialogsTest, LoggingOkNeedsPathSizeAndCountOnlyWithALevel)
{
    const struct
    {
        const char* m_level;
        const char* m_path;
        const char* m_size;
        const char* m_count;
        bool m_enabled;
    } cases[] = {{"LOG_OFF", "", "", "", true},
                 {"LOG_DEBUG", "/tmp", "20", "50", true},
                 {"LOG_DEBUG", "  ", "20", "50", false},
                 {"LOG_TRACE", "/tmp", "", "50", false},
                 {"LOG_ERROR", "/tmp", "20", "", false}};
    for (const auto& test : cases)
    {
        Configuration configuration(&m_log);
        m_view.On("DSLoggingDialog", [&](FakeWindow& window) {
            window.Select(DS_IDC_LOG_LEVEL, test.m_level);
            EXPECT_EQ(0 != std::string(test.m_level).compare("LOG_OFF"), window.IsEnabled(DS_IDC_LOG_FILE_SIZE));
            window.Type(DS_IDC_LOG_PATH, test.m_path);
            window.Type(DS_IDC_LOG_FILE_SIZE, test.m_size);
            window.Type(DS_IDC_LOG_FILE_COUNT, test.m_count);
            EXPECT_EQ(test.m_enabled, window.IsEnabled(DS_ID_OK)) << test.m_level << " '" << test.m_path << "'";
            // Cancel keeps this case's input out of the configuration.
            window.Cancel();
        });
        Open(m_view, [&](IDSDialogView& parent) { DSLoggingDialog::Show(parent, configuration, true); });
    }
}

TEST_F(DSDialogsTest, LoggingRefusesSizesAndCountsOutOfRangeAndStaysOpen)
{
    const struct
    {
        const char* m_size;
        const char* m_count;
        const char* m_refusal;
    } cases[] = {{"4096", "4294967295", nullptr},
                 {"4097", "1", "[0, 4096]"},
                 {"70000", "1", "[0, 4096]"},
                 {"10", "4294967296", "[0, 4294967295]"}};
    for (const auto& test : cases)
    {
        Configuration configuration(&m_log);
        // Messages are cleared so that each case counts only its own.
        m_view.m_messages.clear();
        bool ended = false;
        m_view.On("DSLoggingDialog", [&](FakeWindow& window) {
            window.Select(DS_IDC_LOG_LEVEL, "LOG_DEBUG");
            window.Type(DS_IDC_LOG_PATH, "/tmp");
            window.Type(DS_IDC_LOG_FILE_SIZE, test.m_size);
            window.Type(DS_IDC_LOG_FILE_COUNT, test.m_count);
            window.Ok();
            ended = window.IsEnded();
        });
        Open(m_view, [&](IDSDialogView& parent) { DSLoggingDialog::Show(parent, configuration, true); });
        if (nullptr == test.m_refusal)
        {
            EXPECT_TRUE(ended);
            // The level chosen by name, LOG_DEBUG, is stored as its number, while the size is
            // stored as typed.
            EXPECT_EQ("5", configuration.GetLogLevel().GetAsUTF8());
            EXPECT_EQ(test.m_size, configuration.GetLogFileSize().GetAsUTF8());
        }
        else
        {
            EXPECT_FALSE(ended) << test.m_size;
            ASSERT_EQ(1u, m_view.m_messages.size());
            EXPECT_NE(std::string::npos, m_view.m_messages[0].find("DSN Configuration Error|"));
            EXPECT_NE(std::string::npos, m_view.m_messages[0].find(test.m_refusal)) << m_view.m_messages[0];
        }
    }
}

TEST_F(DSDialogsTest, LoggingLevelsAreReadByNameOrNumber)
{
    const struct
    {
        const char16_t* m_stored;
        std::int32_t m_position;
    } cases[] = {{u"Debug", 5}, {u"LOG_DEBUG", 5}, {u"5", 5}, {u"9", 6}, {u"words", 0}};
    for (const auto& test : cases)
    {
        Configuration configuration(&m_log);
        configuration.SetLogLevel(corvo_wstring(test.m_stored));
        m_view.On("DSLoggingDialog", [&](FakeWindow& window) {
            EXPECT_EQ(test.m_position, window.State(DS_IDC_LOG_LEVEL).m_selected)
                << corvo_wstring(test.m_stored).GetAsUTF8();
            window.Cancel();
        });
        Open(m_view, [&](IDSDialogView& parent) { DSLoggingDialog::Show(parent, configuration, true); });
    }
}

TEST_F(DSDialogsTest, ExportedFileHoldsNoNameDriverLoggingOrPlainSecretAndImportsBack)
{
    Corvo::Test::TempFolder folder;
    // The fake view returns this path as the file the user chose.
    m_view.m_chosenPath = folder.Path() + "backup.sdc";
    Configuration source(&m_log);
    source.SetSetting(DSDSNConfiguration::DSN_KEY, corvo_wstring(u"Sales"));
    source.SetSetting(DSDSNConfiguration::DRIVER_KEY, corvo_wstring(u"Nimbusway Trino"));
    source.SetSetting(corvo_wstring(u"Host"), corvo_wstring(u"h"));
    source.SetSetting(corvo_wstring(u"PWD"), corvo_wstring(u"s3cret"));
    source.SetSetting(corvo_wstring(u"ProxyPWD"), corvo_wstring(u"pr0xy"));
    // A logging setting is set so the test can show that logging is left out of the export.
    source.SetLogLevel(corvo_wstring(u"3"));
    m_view.On("DSLoggingDialog", [&](FakeWindow& window) {
        window.Click(DS_IDC_LOG_EXPORT);
        EXPECT_FALSE(window.IsEnded()) << "export closes the dialog";
        window.Cancel();
    });
    Open(m_view, [&](IDSDialogView& parent) { DSLoggingDialog::Show(parent, source, true); });
    const std::string exported = Corvo::Test::TempFolder::Read(m_view.m_chosenPath);
    // Exported lines end in "\r\n". DSN, Driver, logging, PWD and the encrypted-only ProxyPWD are
    // all missing from the file.
    EXPECT_NE(std::string::npos, exported.find("Host=h\r\n")) << exported;
    for (const char* absent : {"DSN=", "Driver=", "LogLevel", "s3cret", "pr0xy"})
    {
        EXPECT_EQ(std::string::npos, exported.find(absent)) << absent << " in " << exported;
    }

    // The first line of a key wins; a value keeps every "=" after the first.
    folder.Write("backup.sdc", "Host=first\nHOST=second\nSchema=a=b\nno separator\n");
    // Import reads the rewritten file. Keys match regardless of case, so "HOST=second" is ignored
    // after "Host=first", and "no separator" is skipped.
    Configuration target(&m_log);
    m_view.On("DSLoggingDialog", [&](FakeWindow& window) {
        window.Click(DS_IDC_LOG_IMPORT);
        EXPECT_TRUE(window.IsEnded());
    });
    // Starts as true so that the expectation below shows Show really returned false.
    bool confirmed = true;
    Open(m_view, [&](IDSDialogView& parent) { confirmed = DSLoggingDialog::Show(parent, target, true); });
    EXPECT_FALSE(confirmed) << "an import ends the dialog as cancelled";
    EXPECT_EQ("first", target.GetSetting(corvo_wstring(u"Host")).GetAsUTF8());
    EXPECT_EQ("a=b", target.GetSetting(corvo_wstring(u"Schema")).GetAsUTF8());
}

// A secret under its own key, in an address's user info, or as a pair inside another value.
TEST_F(DSDialogsTest, ExportRefusesASecretInClearAndWritesNothing)
{
    // A clear secret under its own key, inside the user info of an address in another value, and
    // as a PWD pair within another value. Each one is expected to block the export.
    const std::pair<const char16_t*, const char16_t*> secrets[] = {
        {u"ClientSecret", u"s3cret"}, {u"ProxyHost", u"http://bob:S3cretInHost@p"}, {u"UID", u"u;PWD=S3cretM"}};
    for (const auto& [key, value] : secrets)
    {
        Corvo::Test::TempFolder folder;
        m_view.m_chosenPath = folder.Path() + "backup.sdc";
        m_view.m_messages.clear();
        Configuration source(&m_log);
        source.SetSetting(corvo_wstring(u"Host"), corvo_wstring(u"h"));
        source.SetSetting(corvo_wstring(key), corvo_wstring(value));
        m_view.On("DSLoggingDialog", [&](FakeWindow& window) {
            window.Click(DS_IDC_LOG_EXPORT);
            EXPECT_FALSE(window.IsEnded());
            window.Cancel();
        });
        Open(m_view, [&](IDSDialogView& parent) { DSLoggingDialog::Show(parent, source, true); });
        const std::string name = corvo_wstring(key).GetAsUTF8();
        ASSERT_EQ(1u, m_view.m_messages.size()) << name;
        // The single message names the offending key, and no file is created.
        EXPECT_NE(std::string::npos, m_view.m_messages[0].find(name)) << m_view.m_messages[0];
        EXPECT_FALSE(std::filesystem::exists(m_view.m_chosenPath)) << name;
    }
}

TEST_F(DSDialogsTest, PasswordOptionsChooseTheScope)
{
    const struct
    {
        bool m_encrypt;
        bool m_allUsers;
        std::int32_t m_click;
        bool m_cancel;
        bool m_expectEncrypt;
        bool m_expectAllUsers;
    } cases[] = {{true, false, 0, false, true, false},
                 {true, false, DS_IDC_ALL_USERS, false, true, true},
                 {false, false, 0, false, false, false},
                 {false, false, DS_IDC_ALL_USERS, false, true, true},
                 {true, true, DS_IDC_CURRENT_USER, true, true, true}};
    for (const auto& test : cases)
    {
        DSDSNSettingsMap settings;
        DSEncryptedConfigKeys keys;
        keys.m_plainKey = corvo_wstring(u"PWD");
        keys.m_encryptedKey = corvo_wstring(u"EncryptedPWD");
        DSEncryptedConfiguration configuration(settings, &m_log, DS_CONFIG_ADD_DSN, keys);
        configuration.SetEncryptConfigVal(test.m_encrypt);
        configuration.SetEncryptForAllUsers(test.m_allUsers);
        m_view.On("DSPasswordOptionsDialog", [&](FakeWindow& window) {
            EXPECT_EQ(test.m_encrypt && test.m_allUsers, window.IsChecked(DS_IDC_ALL_USERS));
            EXPECT_EQ(test.m_encrypt && !test.m_allUsers, window.IsChecked(DS_IDC_CURRENT_USER));
            // A click of 0 means the case makes no click.
            if (0 != test.m_click)
            {
                window.Click(test.m_click);
            }
            test.m_cancel ? window.Cancel() : window.Ok();
        });
        Open(m_view, [&](IDSDialogView& parent) { DSPasswordOptionsDialog::Show(parent, configuration); });
        EXPECT_EQ(test.m_expectEncrypt, configuration.IsEncryptConfigVal());
        EXPECT_EQ(test.m_expectAllUsers, configuration.IsEncryptForAllUsers());
    }
}

TEST(DSSetupTextsTest, SetupErrorsAndStrings)
{
    const struct
    {
        std::int32_t m_type;
        std::int32_t m_code;
        const char* m_text;
    } errors[] = {{DS_SETUP_INVALID_KEYWORD_VALUE, 8, "Invalid keyword-value pairs."},
                  {DS_SETUP_INVALID_REQUEST_TYPE, 5, "Invalid type of request."},
                  {DS_SETUP_REQUEST_FAILED, 11, "Request failed."},
                  {DS_SETUP_REGISTRY_WRITE, 19, "Error writing changes to registry"},
                  {DS_SETUP_INVALID_DSN, 11, "following characters: []{}(),;?*=!@\\"}};
    for (const auto& test : errors)
    {
        const DSSetupException error(test.m_type);
        EXPECT_EQ(test.m_code, error.GetInstallerErrorCode());
        EXPECT_NE(std::string::npos, error.GetErrorMessage().GetAsUTF8().find(test.m_text)) << test.m_type;
    }
    // An unknown string id falls back to a fixed text. The OrThrow variant instead throws with the
    // key DSStringResourceError and the id as its first parameter.
    EXPECT_EQ("Error loading the string.", LoadStringResource(4242).GetAsUTF8());
    corvo_wstring text;
    try
    {
        LoadStringResourceOrThrow(4242, text);
        // Reaching this line means nothing was thrown. ADD_FAILURE records that without ending the
        // test.
        ADD_FAILURE() << "an unknown string loaded";
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        EXPECT_EQ("DSStringResourceError", e.GetMessageKey().GetAsUTF8());
        EXPECT_EQ("4242", e.GetMessageParameters().at(0).GetAsUTF8());
    }
}
} // namespace
