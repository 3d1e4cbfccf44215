// The driver's dialogs through a stand-in window: the rules that enable the main dialog's OK and its
// authentication controls, the SSL, proxy and kinit dialogs' enabling rules, the advanced options'
// check boxes, and what OK and Cancel leave in the configuration.
#include "Common/FakeDialogView.h"
#include "Common/SecretKeyFolders.h"
#include "Dialogs/DSTestResultDialog.h"
#include "PRAdvancedOptionsDialog.h"
#include "PRDSNConfiguration.h"
#include "PRDriver.h"
#include "PRKinitOptionsDialog.h"
#include "PRMainDialog.h"
#include "PRSSLDialog.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

using namespace Corvo::DriverSupport;
using namespace Corvo::Presto;
using Corvo::Support::corvo_wstring;
using CorvoTest::FakeWindow;

namespace {
// Nonzero parent handle passed to every PRMainDialog::Show in these tests.
void* const WINDOW = reinterpret_cast<void*>(1);

// Reads a setting as UTF-8, or returns the text <absent> when the key is missing, so an
// expectation can tell a missing setting from one stored empty. HasSetting is checked first so
// GetSetting is only called for a key that exists.
std::string Get(const PRDSNConfiguration& in_configuration, const char16_t* in_key)
{
    return in_configuration.HasSetting(corvo_wstring(in_key))
               ? in_configuration.GetSetting(corvo_wstring(in_key)).GetAsUTF8()
               : "<absent>";
}

// Each test registers a handler on m_view under a dialog's name, then calls PRMainDialog::Show.
// The view runs the handler when that dialog opens, and the handler drives the window by control
// id. Messages shown along the way collect in m_view.m_messages, and configurations built here log
// into m_log.
class PRDialogsTest : public ::testing::Test
{
protected:
    // Product information is registered once for the whole suite, before any test builds a
    // configuration or opens a dialog.
    static void SetUpTestSuite() { RegisterProductInfo(); }

    // Builds a configuration for one dialog mode and loads it from key and UTF-8 value pairs. For
    // example, Configuration(DS_CONFIG_ADD_DSN, {{u"SSL", "yes"}}) loads one SSL entry whose value
    // is yes. Load's second argument is true only in DS_CONFIG_CONNECTION_DIALOG mode.
    std::unique_ptr<PRDSNConfiguration> Configuration(
        std::int32_t in_mode, const std::vector<std::pair<const char16_t*, const char*>>& in_settings = {})
    {
        auto configuration =
            std::make_unique<PRDSNConfiguration>(corvo_wstring(u"Nimbusway Trino"), &m_log, in_mode, true);
        Corvo::DSI::DSIConnSettingRequestMap settings(0);
        for (const auto& [key, value] : in_settings)
        {
            // Each value is converted from UTF-8 into a wide string and wrapped in a Variant under
            // its wide key; a repeated key keeps the last value.
            settings[corvo_wstring(key)] = Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(value));
        }
        configuration->Load(settings, DS_CONFIG_CONNECTION_DIALOG == in_mode);
        return configuration;
    }

    CorvoTest::SecretKeyFolders m_keys;
    CorvoTest::KeepingLogger m_log;
    CorvoTest::FakeDialogView m_view;
};

// Each case types host, port and name in ADD, CONFIGURE or connection-prompt mode, and states
// whether OK should be enabled.
TEST_F(PRDialogsTest, OkWaitsForTheNameTheHostAndThePort)
{
    const struct
    {
        std::int32_t m_mode;
        const char* m_name;
        const char* m_host;
        const char* m_port;
        bool m_enabled;
    } cases[] = {
        {DS_CONFIG_ADD_DSN, "Sales", "h", "8080", true},       {DS_CONFIG_ADD_DSN, "Sales", "", "8080", false},
        {DS_CONFIG_ADD_DSN, "Sales", "h", "", false},          {DS_CONFIG_ADD_DSN, "  ", "h", "8080", false},
        {DS_CONFIG_CONFIGURE_DSN, "Sales", "h", "8080", true}, {DS_CONFIG_CONNECTION_DIALOG, "", "h", "8080", true},
        {DS_CONFIG_CONNECTION_DIALOG, "", "", "8080", false}};
    for (const auto& test : cases)
    {
        // A fresh configuration per case. The handler captures test by reference, so it reads the
        // current case when Show opens the dialog.
        auto configuration = Configuration(test.m_mode);
        m_view.On("PRMainDialog", [&](FakeWindow& window) {
            window.Type(PR_IDC_HOST, test.m_host);
            window.Type(PR_IDC_PORT, test.m_port);
            // The name last: typing it refreshes OK like every other required field.
            window.Type(PR_IDC_DSN, test.m_name);
            // OK and the catalog box must share one state, enabled only when every required field
            // is filled. A name of two spaces keeps both disabled, so a blank name counts as
            // empty. In the prompt mode an empty name still enables them, while an empty host does
            // not.
            for (const std::int32_t id : {DS_ID_OK, static_cast<std::int32_t>(PR_IDC_CATALOG)})
            {
                EXPECT_EQ(test.m_enabled, window.IsEnabled(id))
                    << test.m_mode << " '" << test.m_name << "' '" << test.m_host << "' '" << test.m_port << "'";
            }
            // The prompt mode hides the test and logging buttons, and the name box is editable
            // only when adding a data source.
            const bool isPrompt = DS_CONFIG_CONNECTION_DIALOG == test.m_mode;
            EXPECT_EQ(!isPrompt, window.IsVisible(PR_IDC_TEST));
            EXPECT_EQ(!isPrompt, window.IsVisible(PR_IDC_LOGGING_OPTIONS));
            EXPECT_EQ(DS_CONFIG_ADD_DSN == test.m_mode, window.IsEnabled(PR_IDC_DSN));
            // Cancelling ends every case, so Show returns false each time.
            window.Cancel();
        });
        EXPECT_FALSE(PRMainDialog::Show(WINDOW, *configuration));
    }
}

TEST_F(PRDialogsTest, AuthenticationTypesEnableTheirControls)
{
    const struct
    {
        const char* m_type;
        std::int32_t m_mode;
        bool m_password;
        const char* m_label;
        bool m_options;
        bool m_kerberos;
        const char* m_ssl;
    } cases[] = {{"JWT Authentication", DS_CONFIG_ADD_DSN, true, "Access Token: ", true, false, "1"},
                 {"JWT Authentication", DS_CONFIG_CONNECTION_DIALOG, true, "Access Token: ", false, false, "1"},
                 {"OIDC Authentication", DS_CONFIG_ADD_DSN, false, "Password: ", false, false, "1"},
                 {"LDAP Authentication", DS_CONFIG_CONFIGURE_DSN, true, "Password: ", true, false, "1"},
                 {"Kerberos Authentication", DS_CONFIG_ADD_DSN, false, "Password: ", false, true, "1"},
                 {"No Authentication", DS_CONFIG_ADD_DSN, false, "Password: ", false, false, "0"}};
    for (const auto& test : cases)
    {
        auto configuration = Configuration(test.m_mode);
        m_view.On("PRMainDialog", [&](FakeWindow& window) {
            // LDAP is selected first, so each case reaches its type by a change from LDAP and not
            // from the configuration's starting type.
            window.Select(PR_IDC_AUTHENTICATION_TYPE, "LDAP Authentication");
            window.Select(PR_IDC_AUTHENTICATION_TYPE, test.m_type);
            // Per the table, JWT keeps the password box enabled but relabels it Access Token, and
            // enables its options button only outside the prompt mode. OIDC, Kerberos and no
            // authentication disable the password box, and only Kerberos enables the service name.
            // The user name box stays enabled for every type.
            EXPECT_EQ(test.m_password, window.IsEnabled(PR_IDC_PWD)) << test.m_type;
            EXPECT_EQ(test.m_label, window.Text(PR_IDC_PASSWORD_LABEL)) << test.m_type;
            EXPECT_EQ(test.m_options, window.IsEnabled(PR_IDC_PASSWORD_OPTIONS)) << test.m_type;
            EXPECT_EQ(test.m_kerberos, window.IsEnabled(PR_IDC_SERVICE_NAME)) << test.m_type;
            EXPECT_TRUE(window.IsEnabled(PR_IDC_UID));
            // For Kerberos, the kinit options button follows the check boxes: disabled at first,
            // enabled after clicking GSSAPI, and disabled again once existing credentials are
            // chosen.
            if (test.m_kerberos)
            {
                EXPECT_FALSE(window.IsEnabled(PR_IDC_KINIT_OPTIONS));
                window.Click(PR_IDC_USE_GSSAPI);
                EXPECT_TRUE(window.IsEnabled(PR_IDC_KINIT_OPTIONS));
                window.Click(PR_IDC_USE_EXISTING_KRB_CREDS);
                EXPECT_FALSE(window.IsEnabled(PR_IDC_KINIT_OPTIONS));
            }
            window.Cancel();
        });
        // Show's result is not checked here. The SSL value below is read after the handler has
        // cancelled.
        PRMainDialog::Show(WINDOW, *configuration);
        // Authenticated types force TLS on; going back to none restores the user's own choice.
        EXPECT_EQ(test.m_ssl, Get(*configuration, u"SSL")) << test.m_type;
    }
}

TEST_F(PRDialogsTest, OkStoresTheDialogAndRefusesABadName)
{
    auto configuration = Configuration(DS_CONFIG_ADD_DSN);
    m_view.On("PRMainDialog", [&](FakeWindow& window) {
        // The host is typed with surrounding spaces; the Host check below expects it stored as h.
        window.Type(PR_IDC_HOST, " h ");
        window.Select(PR_IDC_AUTHENTICATION_TYPE, "LDAP Authentication");
        window.Type(PR_IDC_UID, "bob");
        window.Type(PR_IDC_PWD, "s3cret");
        window.Type(PR_IDC_CATALOG, "tpch");
        // A name containing a parenthesis makes OK show exactly one message and leaves the dialog
        // open. The second OK, with the name Sales, ends it, and Show returns true with every
        // typed field stored.
        window.Type(PR_IDC_DSN, "a(b");
        window.Ok();
        EXPECT_FALSE(window.IsEnded());
        window.Type(PR_IDC_DSN, "Sales");
        window.Ok();
    });
    EXPECT_TRUE(PRMainDialog::Show(WINDOW, *configuration));
    ASSERT_EQ(1u, m_view.m_messages.size());
    EXPECT_NE(std::string::npos, m_view.m_messages[0].find("cannot contain any of the following characters"));
    EXPECT_EQ("Sales", Get(*configuration, u"DSN"));
    EXPECT_EQ("h", Get(*configuration, u"Host"));
    EXPECT_EQ("tpch", Get(*configuration, u"Catalog"));
    EXPECT_EQ("LDAP Authentication", Get(*configuration, u"AuthenticationType"));
    EXPECT_EQ("s3cret", Get(*configuration, u"PWD"));

    // Cancel stores nothing.
    auto untouched = Configuration(DS_CONFIG_ADD_DSN);
    // Typing a host and then cancelling must leave Host absent in a newly built configuration.
    m_view.On("PRMainDialog", [&](FakeWindow& window) {
        window.Type(PR_IDC_HOST, "h");
        window.Cancel();
    });
    EXPECT_FALSE(PRMainDialog::Show(WINDOW, *untouched));
    EXPECT_EQ("<absent>", Get(*untouched, u"Host"));
}

TEST_F(PRDialogsTest, AFailedListingOrTestIsShownAndTriedAgain)
{
    auto configuration = Configuration(DS_CONFIG_ADD_DSN);
    std::string result;
    // The result dialog's handler records the text it shows and closes it with OK, so the Test
    // click in the main dialog can return.
    m_view.On("DSTestResultDialog", [&](FakeWindow& window) {
        result = window.Text(DS_IDC_TEST_RESULT);
        window.Ok();
    });
    m_view.On("PRMainDialog", [&](FakeWindow& window) {
        window.Type(PR_IDC_DSN, "Sales");
        // Loopback host with port 1, where this test expects both the catalog listing and the
        // connection test to fail.
        window.Type(PR_IDC_HOST, "127.0.0.1");
        window.Type(PR_IDC_PORT, "1");
        // The catalog list is opened twice and its text stays empty; the message count below is
        // checked after both openings.
        window.Open(PR_IDC_CATALOG);
        window.Open(PR_IDC_CATALOG);
        EXPECT_EQ("", window.Text(PR_IDC_CATALOG));
        window.Click(PR_IDC_TEST);
        window.Cancel();
    });
    PRMainDialog::Show(WINDOW, *configuration);
    ASSERT_EQ(2u, m_view.m_messages.size()) << "a failed listing is not tried again";
    // rfind starting at position 0 can only match at the very start, so this checks that the
    // result begins with FAILED! followed by two CR LF pairs.
    EXPECT_EQ(0u, result.rfind("FAILED!\r\n\r\n", 0)) << result;
}

TEST_F(PRDialogsTest, SslOptionsEnableByTheirSwitches)
{
    // SSL is loaded as yes, which the dialog does not show as checked, and the system trust store
    // is loaded as off.
    auto configuration = Configuration(DS_CONFIG_ADD_DSN, {{u"SSL", "yes"}, {u"UseSystemTrustStore", "0"}});
    m_view.On("PRSSLDialog", [&](FakeWindow& window) {
        EXPECT_FALSE(window.IsChecked(PR_IDC_ENABLE_SSL)) << "SSL=yes is not a switch";
        EXPECT_FALSE(window.IsEnabled(PR_IDC_ALLOW_CN_MISMATCH));
        // Turning SSL on first enables the controls the table below switches.
        window.Click(PR_IDC_ENABLE_SSL);
        const struct
        {
            bool m_systemStore;
            bool m_selfSigned;
            bool m_trusted;
            bool m_revocation;
        } cases[] = {{false, false, true, false}, {true, false, false, true}, {true, true, false, false}};
        for (const auto& test : cases)
        {
            window.SetChecked(PR_IDC_USE_SYSTEM_TRUST_STORE, test.m_systemStore);
            window.SetChecked(PR_IDC_ALLOW_SELF_SIGNED, test.m_selfSigned);
            EXPECT_EQ(test.m_trusted, window.IsEnabled(PR_IDC_TRUSTED_CERTS));
            EXPECT_EQ(test.m_revocation, window.IsEnabled(PR_IDC_CHECK_REVOCATION));
        }
        EXPECT_FALSE(window.IsEnabled(PR_IDC_CLIENT_CERT));
        // Two-way SSL enables both the client certificate box and its key password options.
        window.Click(PR_IDC_TWO_WAY_SSL);
        EXPECT_TRUE(window.IsEnabled(PR_IDC_CLIENT_CERT));
        EXPECT_TRUE(window.IsEnabled(PR_IDC_CLIENT_KEY_PASSWORD_OPTIONS));
        window.Ok();
    });
    // The main dialog's handler only opens the SSL dialog. The values checked below are the ones
    // the SSL dialog's OK stored.
    m_view.On("PRMainDialog", [&](FakeWindow& window) { window.Click(PR_IDC_SSL_OPTIONS); });
    PRMainDialog::Show(WINDOW, *configuration);
    EXPECT_EQ("1", Get(*configuration, u"SSL"));
    EXPECT_EQ("1", Get(*configuration, u"TwoWaySSL"));
    // Min_TLS comes out as 1.2 although neither the settings nor the handler set it.
    EXPECT_EQ("1.2", Get(*configuration, u"Min_TLS"));
}

TEST_F(PRDialogsTest, ProxyOptionsNeedHostAndPortOnlyWithAProxy)
{
    auto configuration = Configuration(DS_CONFIG_ADD_DSN);
    m_view.On("PRProxyConfigurationDialog", [&](FakeWindow& window) {
        // Without the proxy switch, the proxy host box is disabled while the non-proxy hosts box
        // stays enabled.
        EXPECT_FALSE(window.IsEnabled(PR_IDC_PROXY_HOST));
        EXPECT_TRUE(window.IsEnabled(PR_IDC_NON_PROXY_HOSTS));
        window.Click(PR_IDC_USE_PROXY);
        EXPECT_TRUE(window.IsEnabled(PR_IDC_PROXY_HOST));
        // With a proxy on, OK stays disabled until both the host and the port are typed.
        EXPECT_FALSE(window.IsEnabled(DS_ID_OK));
        window.Type(PR_IDC_PROXY_HOST, "proxy");
        window.Type(PR_IDC_PROXY_PORT, "3128");
        EXPECT_TRUE(window.IsEnabled(DS_ID_OK));
        window.Type(PR_IDC_NON_PROXY_HOSTS, "localhost");
        window.Ok();
    });
    m_view.On("PRMainDialog", [&](FakeWindow& window) { window.Click(PR_IDC_PROXY_OPTIONS); });
    PRMainDialog::Show(WINDOW, *configuration);
    EXPECT_EQ("1", Get(*configuration, u"UseProxy"));
    EXPECT_EQ("proxy", Get(*configuration, u"ProxyHost"));
    EXPECT_EQ("localhost", Get(*configuration, u"NonProxyHosts"));
}

TEST_F(PRDialogsTest, KinitAndAdvancedOptions)
{
    // KinitType is loaded in a letter case that differs from the dialog's own spelling,
    // DelegateKrbCreds as false and AllowHTTPRedirect as true. The checks at the end show how each
    // value is read and written back.
    auto configuration = Configuration(DS_CONFIG_ADD_DSN, {{u"KinitType", "kinit with password"},
                                                           {u"DelegateKrbCreds", "false"},
                                                           {u"AllowHTTPRedirect", "true"},
                                                           {u"AutoIPD", ""}});
    // AutoIPD is also set to empty text directly on the configuration, so the advanced dialog
    // opens with an empty AutoIPD whatever Load did with the empty entry.
    configuration->SetSetting(corvo_wstring(u"AutoIPD"), corvo_wstring(u""));
    m_view.On("PRKinitOptionsDialog", [&](FakeWindow& window) {
        EXPECT_TRUE(window.IsEnabled(PR_IDC_KERBEROS_PASSWORD));
        EXPECT_FALSE(window.IsEnabled(PR_IDC_KERBEROS_KEYTAB));
        EXPECT_TRUE(window.IsChecked(PR_IDC_DELEGATE_KRB_CREDS)) << "only 0 clears delegation";
        window.Ok();
    });
    m_view.On("PRAdvancedOptionsDialog", [&](FakeWindow& window) {
        // The advanced dialog's controls are addressed by numeric id. Control 1110 receives text
        // with surrounding spaces, and the check at the end expects it stored trimmed as
        // MaxColumnNameLen.
        EXPECT_TRUE(window.IsChecked(1081)) << "an empty AutoIPD shows checked";
        EXPECT_FALSE(window.IsChecked(1160)) << "only 1 checks AllowHTTPRedirect";
        window.Type(1110, " any text ");
        window.Ok();
    });
    m_view.On("PRMainDialog", [&](FakeWindow& window) {
        // Kerberos and GSSAPI are chosen first because the kinit options button is enabled only
        // then.
        window.Select(PR_IDC_AUTHENTICATION_TYPE, "Kerberos Authentication");
        window.Click(PR_IDC_USE_GSSAPI);
        window.Click(PR_IDC_KINIT_OPTIONS);
        window.Click(PR_IDC_ADVANCED_OPTIONS);
    });
    PRMainDialog::Show(WINDOW, *configuration);
    // The written values are normalized: KinitType takes the dialog's spelling, a delegation of
    // false comes back as 1, an empty AutoIPD as 1, and an AllowHTTPRedirect of true as 0.
    EXPECT_EQ("Kinit with Password", Get(*configuration, u"KinitType"));
    EXPECT_EQ("1", Get(*configuration, u"DelegateKrbCreds"));
    EXPECT_EQ("1", Get(*configuration, u"AutoIPD"));
    EXPECT_EQ("0", Get(*configuration, u"AllowHTTPRedirect"));
    EXPECT_EQ("any text", Get(*configuration, u"MaxColumnNameLen"));
}
} // namespace

// A stored secret that does not decrypt (another user's, a lost key) shows as an empty field; OK in
// the dialogs that hold it leaves it as it was stored, until the user types the secret again.
TEST_F(PRDialogsTest, OkKeepsStoredSecretsThatCannotBeRead)
{
    // One value is reused for every encrypted key in a case. The check below compares each saved
    // value with it exactly.
    const char* const unreadable = "_01AB5C3F00E1D2C4B6A7980F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A697887";
    const struct
    {
        const char* m_type;
        std::vector<const char16_t*> m_stored;
        std::string m_typed;
    } cases[] = {
        {"LDAP Authentication", {u"EncryptedPWD", u"ProxyEncryptedPWD", u"EncryptedClientPrivateKeyPWD"}, ""},
        {"JWT Authentication", {u"EncryptedAccessToken"}, ""},
        {"LDAP Authentication", {u"EncryptedPWD"}, "typed-again"},
    };
    for (const auto& c : cases)
    {
        // Every case turns on a proxy and two-way SSL, so the proxy and SSL dialogs holding the
        // proxy and client-key secrets can be opened and confirmed with OK.
        std::vector<std::pair<const char16_t*, const char*>> settings = {
            {u"DSN", "Kept"},    {u"AuthenticationType", c.m_type},
            {u"Host", "h"},      {u"UseProxy", "1"},
            {u"ProxyHost", "p"}, {u"ProxyPort", "3128"},
            {u"TwoWaySSL", "1"}};
        for (const char16_t* key : c.m_stored)
        {
            settings.emplace_back(key, unreadable);
        }
        auto configuration = Configuration(DS_CONFIG_CONFIGURE_DSN, settings);
        m_view.On("PRSSLDialog", [&](FakeWindow& window) { window.Ok(); });
        m_view.On("PRProxyConfigurationDialog", [&](FakeWindow& window) { window.Ok(); });
        m_view.On("PRMainDialog", [&](FakeWindow& window) {
            window.Click(PR_IDC_SSL_OPTIONS);
            window.Click(PR_IDC_PROXY_OPTIONS);
            // In the first two cases empty text is typed. In the third the password is typed
            // again, which must replace the stored EncryptedPWD.
            window.Type(PR_IDC_PWD, c.m_typed);
            window.Ok();
        });
        ASSERT_TRUE(PRMainDialog::Show(WINDOW, *configuration));
        Corvo::DSI::DSIConnSettingRequestMap saved(0);
        // FillConnectionSettings writes the configuration into a map, and each stored key must
        // still be present there.
        configuration->FillConnectionSettings(saved);
        for (const char16_t* key : c.m_stored)
        {
            const auto found = saved.find(corvo_wstring(key));
            ASSERT_NE(saved.end(), found) << c.m_type;
            // When nothing was typed, each key must still hold the unreadable value exactly; after
            // typing, EncryptedPWD must differ from it.
            EXPECT_EQ(c.m_typed.empty(), unreadable == found->second.GetWStringValue().GetAsUTF8())
                << corvo_wstring(key).GetAsUTF8() << " with \"" << c.m_typed << "\" typed";
        }
    }
}
