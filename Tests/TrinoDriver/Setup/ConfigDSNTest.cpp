// ConfigDSN as the installer calls it, on private odbc.ini and odbcinst.ini files: adding a DSN
// without a window stores its password only encrypted (and it reads back through the connection's
// own reader), bad names and requests are refused with the installer's error codes, a rename never
// loses the DSN, a refused write loses nothing, and a dialog that cannot be shown saves nothing.
#include "Common/FakeDialogView.h"
#include "Common/InstallerFolder.h"
#include "Common/SecretKeyFolders.h"
#include "PRConnect.h"
#include "PRConnectionSettings.h"
#include "PRMainDialog.h"
#include "Resources/ConfigDSNInternal.h"
#include "Resources/DSInstaller.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

using namespace Corvo::DriverSupport;
using namespace Corvo::Presto;
using Corvo::Support::corvo_wstring;
using CorvoTest::FakeWindow;

namespace {
enum Request : std::uint16_t
{
    ADD = 1,
    CONFIGURE = 2,
    REMOVE = 3,
    REMOVE_DEFAULT = 7
};

void* const WINDOW = reinterpret_cast<void*>(1);

int Config(std::uint16_t in_request, const std::vector<std::string>& in_attributes, void* in_window = nullptr)
{
    std::string list;
    for (const std::string& attribute : in_attributes)
    {
        list += attribute;
        list += '\0';
    }
    list += '\0';
    return ConfigDSNInternal::ConfigDSNFromAnsi(in_window, in_request, "Nimbusway Trino", list.data());
}

// The DSN's entry as a connection reads it.
Corvo::DSI::DSIConnSettingRequestMap Entry(const std::string& in_name)
{
    Corvo::DSI::DSIConnSettingRequestMap settings(0);
    for (const std::string& key : DSInstaller::GetKeys(in_name, DSInstaller::ODBC_INI))
    {
        settings[corvo_wstring::CreateFromUTF8(key)] =
            Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(DSInstaller::GetValue(in_name, key, "", "odbc.ini")));
    }
    return settings;
}

class ConfigDSNTest : public ::testing::Test
{
protected:
    CorvoTest::InstallerFolder m_installer;
    CorvoTest::SecretKeyFolders m_keys;
    CorvoTest::FakeDialogView m_view;
};

TEST_F(ConfigDSNTest, AddingWithoutAWindowStoresThePasswordOnlyEncrypted)
{
    ASSERT_EQ(1, Config(ADD, {"DSN=Sales", "Host=h", "AuthenticationType=LDAP Authentication", "UID=bob", "PWD=s3cret",
                              "ExtraCredentials=k:v"}));
    const std::string stored = m_installer.OdbcIni();
    EXPECT_NE(std::string::npos, stored.find("[Sales]"));
    EXPECT_NE(std::string::npos, stored.find("EncryptedPWD=_"));
    EXPECT_NE(std::string::npos, stored.find("EncryptedExtraCredentials=_"));
    EXPECT_EQ(std::string::npos, stored.find("\nPWD=")) << stored;
    EXPECT_EQ(std::string::npos, stored.find("s3cret")) << stored;
    EXPECT_EQ(std::string::npos, stored.find("k:v")) << stored;
    EXPECT_TRUE(m_view.m_shown.empty()) << "a dialog was shown without a window";

    PRConnectionSettings settings;
    settings.m_authType = AUTH_LDAP;
    CorvoTest::KeepingLogger log;
    PRConnect::ReadCredentials(Entry("Sales"), settings, &log);
    EXPECT_EQ("bob", settings.m_uid);
    EXPECT_EQ("s3cret", settings.m_pwd);
}

TEST_F(ConfigDSNTest, RefusedRequestsNameTheirInstallerError)
{
    const struct
    {
        std::uint16_t m_request;
        std::vector<std::string> m_attributes;
        const char* m_error;
    } cases[] = {
        {ADD,
         {"DSN=a(b", "Host=h"},
         "11|Data Source Name value cannot contain any of the following characters: "
         "[]{}(),;?*=!@\\"},
        {CONFIGURE, {"DSN=a(b"}, "11|Data Source Name value"},
        {REMOVE_DEFAULT, {"DSN=Sales"}, "5|Invalid type of request."},
        {0, {"DSN=Sales"}, "5|Invalid type of request."},
        {ADD, {"DSN=Sales", "Host=h\n[Other]"}, "8|Invalid keyword-value pairs."},
        // The installer refuses an empty name: reported, never taken for success.
        {ADD, {}, "11|Request failed."},
    };
    for (const auto& test : cases)
    {
        EXPECT_EQ(0, Config(test.m_request, test.m_attributes)) << test.m_error;
        EXPECT_EQ(0u, CorvoTest::InstallerFolder::FirstError().rfind(test.m_error, 0))
            << test.m_error << " / " << CorvoTest::InstallerFolder::FirstError();
        EXPECT_EQ("", m_installer.OdbcIni());
    }
}

TEST_F(ConfigDSNTest, RemoveAndRenameThroughTheDialog)
{
    ASSERT_EQ(1, Config(ADD, {"DSN=Old", "Host=h", "Catalog=c"}));
    m_view.On("PRMainDialog", [](FakeWindow& window) {
        EXPECT_FALSE(window.IsEnabled(PR_IDC_DSN)) << "the name of a configured DSN is editable";
        EXPECT_EQ("c", window.Text(PR_IDC_CATALOG));
        window.Type(PR_IDC_DSN, " New ");
        window.Ok();
    });
    ASSERT_EQ(1, Config(CONFIGURE, {"DSN=Old"}, WINDOW));
    std::string stored = m_installer.OdbcIni();
    EXPECT_EQ(std::string::npos, stored.find("[Old]")) << stored;
    EXPECT_NE(std::string::npos, stored.find("[New]")) << stored;
    EXPECT_NE(std::string::npos, stored.find("Catalog=c")) << stored;

    ASSERT_EQ(1, Config(REMOVE, {"DSN=New"}, WINDOW));
    EXPECT_EQ(std::string::npos, m_installer.OdbcIni().find("[New]"));
    EXPECT_EQ(1u, m_view.m_shown.size()) << "a dialog was shown for a removal";
}

TEST_F(ConfigDSNTest, RefusedWritesLoseNoDSN)
{
    ASSERT_EQ(1, Config(ADD, {"DSN=Old", "Host=h"}));
    const std::string before = m_installer.OdbcIni();
    // The rename's new entry cannot be written: the old one stays.
    m_view.On("PRMainDialog", [this](FakeWindow& window) {
        window.Type(PR_IDC_DSN, "New");
        m_installer.PointOdbcIniBelowAFile();
        window.Ok();
    });
    EXPECT_EQ(0, Config(CONFIGURE, {"DSN=Old"}, WINDOW));
    EXPECT_EQ(0u, CorvoTest::InstallerFolder::FirstError().rfind("11|", 0)) << CorvoTest::InstallerFolder::FirstError();
    m_installer.PointOdbcIniAt(m_installer.OdbcIniPath());
    EXPECT_EQ(before, m_installer.OdbcIni());

    m_installer.PointOdbcIniBelowAFile();
    EXPECT_EQ(0, Config(ADD, {"DSN=Other", "Host=h"}));
    EXPECT_EQ(0u, CorvoTest::InstallerFolder::FirstError().rfind("11|", 0)) << CorvoTest::InstallerFolder::FirstError();
    m_installer.PointOdbcIniAt(m_installer.OdbcIniPath());
    EXPECT_EQ(before, m_installer.OdbcIni());
}

TEST_F(ConfigDSNTest, ADialogThatIsCancelledOrCannotBeShownSavesNothing)
{
    m_view.On("PRMainDialog", [](FakeWindow& window) {
        window.Type(PR_IDC_HOST, "h");
        window.Cancel();
    });
    EXPECT_EQ(1, Config(ADD, {"DSN=Sales"}, WINDOW));
    EXPECT_EQ("", m_installer.OdbcIni());

    m_view.m_unavailableReason = "no display is available";
    EXPECT_EQ(0, Config(ADD, {"DSN=Sales", "Host=h"}, WINDOW));
    const std::string error = CorvoTest::InstallerFolder::FirstError();
    EXPECT_EQ(0u, error.rfind("11|", 0)) << error;
    EXPECT_NE(std::string::npos, error.find("no display is available")) << error;
    EXPECT_EQ("", m_installer.OdbcIni());
}
} // namespace
