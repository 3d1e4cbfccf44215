/*
 * Runs the top-level DSN dialog over a PRDSNConfiguration in add, configure or connection-dialog
 * mode. It fills the controls, keeps their enabled state in step with the authentication type and
 * required fields, and saves them on OK. HandleCommand routes each notification to an action, then
 * refreshes with UpdateControls for every handled id. Test, logging, catalog listing and schema
 * listing call SaveSettings first, so the configuration can change before OK. Two flags,
 * m_isSettingsChanged and m_isCatalogChanged, decide whether the catalog and schema drop-downs
 * query the server again.
 */
#include "PRMainDialog.h"

#include "Dialogs/DSLoggingDialog.h"
#include "Dialogs/DSPasswordOptionsDialog.h"
#include "Dialogs/DSStringResources.h"
#include "Dialogs/DSTestResultDialog.h"
#include "LogAndTrace.h"
#include "PRAdvancedOptionsDialog.h"
#include "PRConstants.h"
#include "PRDSNConfiguration.h"
#include "PRKinitOptionsDialog.h"
#include "PRSSLDialog.h"
#include "PRSetupConnection.h"
#include "Product/DSProductHelper.h"

#include <iterator>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRMainDialog";

// Each row gives id, kind, caption, position and size, and style. SetControlTexts overwrites the
// captions of the listed labels, the version label, Test, OK and Cancel from string resources.
constexpr DSControlSpec CONTROLS[] = {
    {1000, DSControlKind::LABEL, "&Data Source Name:", 14, 12, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_DSN, DSControlKind::EDIT, "", 90, 9, 162, 14, DS_STYLE_NONE, 32},
    {1003, DSControlKind::LABEL, "Descr&iption:", 14, 31, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_DESCRIPTION, DSControlKind::EDIT, "", 90, 28, 162, 14, DS_STYLE_NONE, 260},
    {1017, DSControlKind::GROUP_BOX, "Authentication", 5, 49, 254, 152, DS_STYLE_NONE, 0},
    {1021, DSControlKind::LABEL, "Authentication Type:", 14, 66, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_AUTHENTICATION_TYPE, DSControlKind::DROP_DOWN_LIST, "", 90, 64, 162, 30, DS_STYLE_NONE, 0},
    {1004, DSControlKind::LABEL, "&Username:", 14, 87, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_UID, DSControlKind::EDIT, "", 90, 84, 162, 14, DS_STYLE_NONE, 0},
    {PR_IDC_PASSWORD_LABEL, DSControlKind::LABEL, "Password: ", 14, 107, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_PWD, DSControlKind::EDIT, "", 90, 105, 162, 14, DS_STYLE_PASSWORD, 0},
    {PR_IDC_PASSWORD_OPTIONS, DSControlKind::BUTTON, "Password Options...", 90, 122, 76, 14, DS_STYLE_NONE, 0},
    {PR_IDC_USE_GSSAPI, DSControlKind::CHECK_BOX, "Use GSSAPI", 90, 139, 54, 10, DS_STYLE_NONE, 0},
    {PR_IDC_USE_EXISTING_KRB_CREDS, DSControlKind::CHECK_BOX, "Use Existing Kerberos Credentials", 90, 152, 127, 10,
     DS_STYLE_NONE, 0},
    {PR_IDC_KINIT_OPTIONS, DSControlKind::BUTTON, "Kinit Options", 90, 165, 76, 14, DS_STYLE_NONE, 0},
    {1097, DSControlKind::LABEL, "Service Name: ", 14, 187, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_SERVICE_NAME, DSControlKind::EDIT, "", 90, 185, 162, 14, DS_STYLE_NONE, 0},
    {1016, DSControlKind::GROUP_BOX, "Data Source", 5, 203, 254, 120, DS_STYLE_NONE, 0},
    {1006, DSControlKind::LABEL, "&Host:", 15, 220, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_HOST, DSControlKind::EDIT, "", 90, 217, 162, 14, DS_STYLE_NONE, 0},
    {1007, DSControlKind::LABEL, "P&ort:", 15, 240, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_PORT, DSControlKind::EDIT, "", 90, 238, 162, 14, DS_STYLE_DIGITS, 0},
    {1008, DSControlKind::LABEL, "Catalog:", 15, 260, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_CATALOG, DSControlKind::DROP_DOWN_COMBO, "", 90, 259, 162, 30, DS_STYLE_SORTED, 0},
    {1083, DSControlKind::LABEL, "Schema:", 15, 280, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_SCHEMA, DSControlKind::DROP_DOWN_COMBO, "", 90, 279, 162, 30, DS_STYLE_SORTED, 0},
    {1023, DSControlKind::LABEL, "Time Zone ID:", 15, 302, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_TIME_ZONE_ID, DSControlKind::EDIT, "", 90, 299, 162, 14, DS_STYLE_NONE, 0},
    {PR_IDC_SSL_OPTIONS, DSControlKind::BUTTON, "SSL Options...", 5, 332, 78, 14, DS_STYLE_NONE, 0},
    {PR_IDC_PROXY_OPTIONS, DSControlKind::BUTTON, "Proxy Options", 94, 332, 78, 14, DS_STYLE_NONE, 0},
    {PR_IDC_ADVANCED_OPTIONS, DSControlKind::BUTTON, "Advanced Options...", 181, 332, 78, 14, DS_STYLE_NONE, 0},
    {PR_IDC_LOGGING_OPTIONS, DSControlKind::BUTTON, "&Logging Options...", 94, 353, 78, 14, DS_STYLE_NONE, 0},
    {PR_IDC_TEST, DSControlKind::BUTTON, "&Test...", 101, 376, 50, 14, DS_STYLE_NONE, 0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 155, 376, 50, 14, DS_STYLE_DEFAULT, 0},
    {DS_ID_CANCEL, DSControlKind::BUTTON, "Cancel", 209, 376, 50, 14, DS_STYLE_NONE, 0},
    {PR_IDC_VERSION, DSControlKind::LABEL, "v.xxxx (xx-bit)", 8, 382, 75, 8, DS_STYLE_NONE, 0},
};
constexpr DSDialogSpec SPEC = {"PRMainDialog",     "Corvo Trino DSN Configuration", 267, 417, CONTROLS,
                               std::size(CONTROLS)};

// In the order of the list.
constexpr const char16_t* AUTHENTICATION_TYPES[] = {PR_AUTH_NONE, PR_AUTH_KERBEROS, PR_AUTH_LDAP, PR_AUTH_OIDC,
                                                    PR_AUTH_JWT};
} // namespace

PRMainDialog::PRMainDialog(PRDSNConfiguration& io_configuration)
    : DSDialog(SPEC, io_configuration.GetLog(), PR_LOG_NAMESPACE, CLASS_NAME), m_configuration(io_configuration)
{}

// Runs as a top-level window over the caller's native parent handle, while the option dialogs run
// over this dialog's view. Returns true only on OK.
bool PRMainDialog::Show(void* in_parentWindow, PRDSNConfiguration& io_configuration)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_configuration.GetLog(), PR_LOG_NAMESPACE, CLASS_NAME, "Show");
    PRMainDialog dialog(io_configuration);
    return DS_IDOK == dialog.RunTopLevel(in_parentWindow);
}

void PRMainDialog::Initialize()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Initialize");
    // Order matters: the combo entries come first, then the values, then the mode-specific
    // locking, and UpdateControls last so it sees both.
    const std::int32_t mode = m_configuration.GetMode();
    SetControlTexts(DS_CONFIG_CONNECTION_DIALOG == mode);
    FillControls();
    // Connection-dialog mode locks the DSN and description and hides Test and Logging as well as
    // disabling them. Configuring an existing DSN locks only its name. Any other mode leaves every
    // field open.
    if (DS_CONFIG_CONNECTION_DIALOG == mode)
    {
        CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Initialize", "%s", "Showing a connection dialog.");
        EnableItem(PR_IDC_DESCRIPTION, false);
        EnableItem(PR_IDC_DSN, false);
        for (const std::int32_t id : std::initializer_list<std::int32_t>{PR_IDC_TEST, PR_IDC_LOGGING_OPTIONS})
        {
            EnableItem(id, false);
            ShowItem(id, false);
        }
    }
    else if (DS_CONFIG_CONFIGURE_DSN == mode)
    {
        CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Initialize", "%s", "Modifying existing DSN.");
        EnableItem(PR_IDC_DSN, false);
    }
    else
    {
        CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Initialize", "%s", "Creating a new DSN.");
    }
    UpdateControls();
}

void PRMainDialog::SetControlTexts(bool in_isConnectionDialog)
{
    corvo_wstring title;
    // The mode picks one of two string resources for the title, which is prefixed by the driver
    // name and a space.
    LoadStringResourceOrThrow(in_isConnectionDialog ? 121 : 115, title);
    SetTitle(DSProductHelper::GetDriverName() + corvo_wstring(u" ") + title);
    // Pairs of control id and string-resource id. Each label's caption from CONTROLS is replaced
    // by the resource text.
    static constexpr std::pair<std::int32_t, std::uint32_t> LABELS[] = {
        {1000, 116}, {1003, 117}, {1006, 110}, {1007, 111}, {1004, 112}, {1097, 123}, {1008, 113}, {1083, 122}};
    for (const auto& [id, text] : LABELS)
    {
        SetItemText(id, LoadStringResource(text));
    }
    SetItemText(PR_IDC_VERSION, corvo_wstring(u"v") + DSProductHelper::GetVersionNumber() + LoadStringResource(119));
    SetItemText(PR_IDC_TEST, LoadStringResource(120));
    SetItemText(DS_ID_OK, LoadStringResource(9114));
    SetItemText(DS_ID_CANCEL, LoadStringResource(9115));
    // The box is cleared first so repeated calls don't stack entries. Entries follow
    // AUTHENTICATION_TYPES order.
    ResetCombo(PR_IDC_AUTHENTICATION_TYPE);
    for (const char16_t* type : AUTHENTICATION_TYPES)
    {
        AddComboString(PR_IDC_AUTHENTICATION_TYPE, corvo_wstring(type));
    }
}

void PRMainDialog::FillControls()
{
    SetItemText(PR_IDC_DSN, m_configuration.GetDSN());
    SetItemText(PR_IDC_DESCRIPTION, m_configuration.GetDescription());
    // A stored type that matches none of the known types, including an empty one, shows as none.
    // SaveSettings stores the selected entry, so such a value is saved as none on OK.
    corvo_wstring type(PR_AUTH_NONE);
    for (const char16_t* known : {PR_AUTH_KERBEROS, PR_AUTH_LDAP, PR_AUTH_OIDC, PR_AUTH_JWT})
    {
        if (m_configuration.GetAuthenticationType().IsEqual(corvo_wstring(known), false))
        {
            type = corvo_wstring(known);
            break;
        }
    }
    // OIDC and JWT fill the username and second field from the access-token configuration; every
    // other type uses the username/password configuration. SaveSettings writes back with the same
    // split.
    if (type.IsEqual(corvo_wstring(PR_AUTH_OIDC)) || type.IsEqual(corvo_wstring(PR_AUTH_JWT)))
    {
        SetItemText(PR_IDC_UID, m_configuration.GetUidAccessTokenConfiguration().GetUid());
        SetItemText(PR_IDC_PWD, m_configuration.GetUidAccessTokenConfiguration().GetAccessToken());
    }
    else
    {
        SetItemText(PR_IDC_UID, m_configuration.GetUidPwdConfiguration().GetUid());
        SetItemText(PR_IDC_PWD, m_configuration.GetUidPwdConfiguration().GetPwd());
    }
    // Works only because SetControlTexts has already filled the box.
    SelectComboString(PR_IDC_AUTHENTICATION_TYPE, type);
    SetItemText(PR_IDC_HOST, m_configuration.GetHost());
    SetItemText(PR_IDC_PORT, m_configuration.GetPort());
    SetItemText(PR_IDC_CATALOG, m_configuration.GetCatalog());
    SetItemText(PR_IDC_SCHEMA, m_configuration.GetSchema());
    SetItemText(PR_IDC_TIME_ZONE_ID, m_configuration.GetTimeZoneID());
    SetItemText(PR_IDC_SERVICE_NAME, m_configuration.GetKrbServiceName());
    // Only exactly "1" checks either box. SaveSettings writes "1" or "0".
    CheckItem(PR_IDC_USE_GSSAPI, m_configuration.GetSetting(corvo_wstring(u"UseGSSAPI")).IsEqual(corvo_wstring(u"1")));
    CheckItem(PR_IDC_USE_EXISTING_KRB_CREDS, m_configuration.GetUseExistingKrbCreds().IsEqual(corvo_wstring(u"1")));
}

corvo_wstring PRMainDialog::SelectedType()
{
    return GetComboSelectedText(PR_IDC_AUTHENTICATION_TYPE);
}

// Compares the combo text with the constant, passing false to IsEqual as FillControls' lookup
// does.
bool PRMainDialog::IsSelectedType(const char16_t* in_type)
{
    return SelectedType().IsEqual(corvo_wstring(in_type), false);
}

void PRMainDialog::UpdateControls()
{
    const std::int32_t mode = m_configuration.GetMode();
    // OK, Test and the catalog box need Host and Port, and also a DSN name outside
    // connection-dialog mode. For example, adding DSN "Sales" with host "h" and an empty port
    // keeps all three disabled.
    const bool complete = ((DS_CONFIG_CONNECTION_DIALOG == mode) || (GetItemText(PR_IDC_DSN).GetLength() > 0)) &&
                          (GetItemText(PR_IDC_HOST).GetLength() > 0) && (GetItemText(PR_IDC_PORT).GetLength() > 0);
    for (const std::int32_t id : std::initializer_list<std::int32_t>{DS_ID_OK, PR_IDC_TEST, PR_IDC_CATALOG})
    {
        EnableItem(id, complete);
    }
    // The second field is enabled only for JWT and LDAP. For JWT it holds an access token, so its
    // label and the options button are renamed; OIDC, Kerberos and none leave it disabled.
    const bool jwt = IsSelectedType(PR_AUTH_JWT);
    const bool ldap = IsSelectedType(PR_AUTH_LDAP);
    const bool kerberos = IsSelectedType(PR_AUTH_KERBEROS);
    EnableItem(PR_IDC_PWD, jwt || ldap);
    SetItemText(PR_IDC_PASSWORD_LABEL, corvo_wstring(jwt ? u"Access Token: " : u"Password: "));
    SetItemText(PR_IDC_PASSWORD_OPTIONS, corvo_wstring(jwt ? u"Token Options..." : u"Password Options..."));
    // Password and token options are offered only when adding or configuring a DSN, not in
    // connection-dialog mode.
    EnableItem(PR_IDC_PASSWORD_OPTIONS,
               (ldap || jwt) && ((DS_CONFIG_ADD_DSN == mode) || (DS_CONFIG_CONFIGURE_DSN == mode)));
    EnableItem(PR_IDC_SERVICE_NAME, kerberos);
    EnableItem(PR_IDC_USE_GSSAPI, kerberos);
    // The Kerberos controls cascade: GSSAPI needs Kerberos, existing credentials need GSSAPI, and
    // Kinit Options need GSSAPI with existing credentials unchecked. For example, Kerberos with
    // GSSAPI checked and existing unchecked enables Kinit Options.
    const bool gssapi = kerberos && IsChecked(PR_IDC_USE_GSSAPI);
    EnableItem(PR_IDC_USE_EXISTING_KRB_CREDS, gssapi);
    EnableItem(PR_IDC_KINIT_OPTIONS, gssapi && !IsChecked(PR_IDC_USE_EXISTING_KRB_CREDS));
}

// Every handled id breaks to UpdateControls and returns true; unknown ids return false without a
// refresh. Edits to connection fields set m_isSettingsChanged so the next catalog drop-down asks
// the server again.
bool PRMainDialog::HandleCommand(std::int32_t in_id, std::int32_t in_notification)
{
    switch (in_id)
    {
        case PR_IDC_DSN:
            // The name is a required field like Host and Port: typing it refreshes OK.
            break;
        case PR_IDC_UID:
        case PR_IDC_HOST:
        case PR_IDC_PORT:
        case PR_IDC_TIME_ZONE_ID:
        case PR_IDC_PWD:
            m_isSettingsChanged = true;
            break;
        case PR_IDC_LOGGING_OPTIONS:
            DoLoggingDialogAction();
            m_isSettingsChanged = true;
            break;
        // Any notification from the catalog box, typing included, marks the catalog changed for
        // the next schema listing. Only the drop-down itself queries the server.
        case PR_IDC_CATALOG:
            m_isCatalogChanged = true;
            if (DS_CBN_DROPDOWN == in_notification)
            {
                DoCatalogDropDownAction();
            }
            break;
        case PR_IDC_TEST:
            DoTestAction();
            break;
        // Only a selection change runs the SSL adjustment and marks settings changed; other
        // notifications just refresh.
        case PR_IDC_AUTHENTICATION_TYPE:
            if (DS_CBN_SELCHANGE == in_notification)
            {
                DoAuthenticationTypeAction();
                m_isSettingsChanged = true;
            }
            break;
        case PR_IDC_SSL_OPTIONS:
            DoSslAction();
            break;
        // The advanced, proxy and kinit dialogs edit the configuration in place. Their return
        // values are not used, and they don't set m_isSettingsChanged.
        case PR_IDC_ADVANCED_OPTIONS:
            CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoAdvancedOptionsAction");
            PRAdvancedOptionsDialog::Show(View(), m_configuration);
            break;
        case PR_IDC_PASSWORD_OPTIONS:
            DoPasswordOptionsAction();
            break;
        case PR_IDC_SCHEMA:
            if (DS_CBN_DROPDOWN == in_notification)
            {
                DoSchemaDropDownAction();
            }
            break;
        case PR_IDC_PROXY_OPTIONS:
            CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoProxyConfigurationAction");
            PRProxyConfigurationDialog::Show(View(), m_configuration.GetProxyConfiguration());
            break;
        // The checkboxes need nothing beyond the UpdateControls call after the switch, which
        // applies the Kerberos cascade.
        case PR_IDC_USE_GSSAPI:
        case PR_IDC_USE_EXISTING_KRB_CREDS:
            break;
        case PR_IDC_KINIT_OPTIONS:
            CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoKinitOptionsAction");
            PRKinitOptionsDialog::Show(View(), m_configuration);
            break;
        default:
            return false;
    }
    UpdateControls();
    return true;
}

// Copies every control into the configuration. The selected type decides which credential set
// receives the username and second field; the other set keeps its earlier values.
void PRMainDialog::SaveSettings()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "SaveSettings");
    m_configuration.SetDSN(GetItemText(PR_IDC_DSN));
    m_configuration.SetDescription(GetItemText(PR_IDC_DESCRIPTION));
    if (IsSelectedType(PR_AUTH_OIDC) || IsSelectedType(PR_AUTH_JWT))
    {
        m_configuration.GetUidAccessTokenConfiguration().SetUid(GetItemText(PR_IDC_UID));
        m_configuration.GetUidAccessTokenConfiguration().SetConfigValFromField(GetItemText(PR_IDC_PWD));
    }
    else
    {
        m_configuration.GetUidPwdConfiguration().SetUid(GetItemText(PR_IDC_UID));
        m_configuration.GetUidPwdConfiguration().SetConfigValFromField(GetItemText(PR_IDC_PWD));
    }
    m_configuration.SetAuthenticationType(SelectedType());
    m_configuration.SetHost(GetItemText(PR_IDC_HOST));
    m_configuration.SetPort(GetItemText(PR_IDC_PORT));
    m_configuration.SetCatalog(GetItemText(PR_IDC_CATALOG));
    m_configuration.SetSchema(GetItemText(PR_IDC_SCHEMA));
    m_configuration.SetTimeZoneID(GetItemText(PR_IDC_TIME_ZONE_ID));
    m_configuration.SetKrbServiceName(GetItemText(PR_IDC_SERVICE_NAME));
    // Both boxes are saved as "1" or "0" even when disabled, for example under LDAP.
    m_configuration.SetSetting(corvo_wstring(u"UseGSSAPI"), corvo_wstring(IsChecked(PR_IDC_USE_GSSAPI) ? u"1" : u"0"));
    m_configuration.SetUseExistingKrbCreds(corvo_wstring(IsChecked(PR_IDC_USE_EXISTING_KRB_CREDS) ? u"1" : u"0"));
}

// SaveSettings must come first so RemoveInheritedProxySettings and the LDAP notice see the final
// values. The notice appears only for LDAP when the password configuration supplies a title and
// text; the dialog ends with OK either way.
void PRMainDialog::DoOkAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoOkAction");
    SaveSettings();
    m_configuration.RemoveInheritedProxySettings();
    corvo_wstring title;
    corvo_wstring text;
    if (IsSelectedType(PR_AUTH_LDAP) && m_configuration.GetUidPwdConfiguration().GetPwdNotSavedInfoMsg(title, text))
    {
        View().ShowMessage(title.GetAsUTF8(), text.GetAsUTF8());
    }
    EndDialog(DS_IDOK);
}

void PRMainDialog::DoTestAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoTestAction");
    // Restore calls RestorePlainCredentials on every exit, including a throw from SaveSettings or
    // the test dialog, after the saved settings served the test.
    struct Restore
    {
        PRDSNConfiguration& m_configuration;
        ~Restore() { m_configuration.RestorePlainCredentials(); }
    } restore{m_configuration};
    SaveSettings();
    DSTestResultDialog::Show(View(), m_configuration);
}

void PRMainDialog::DoLoggingDialogAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoLoggingDialogAction");
    SaveSettings();
    // Saving first lets the logging dialog work on current values. FillControls then reloads the
    // fields from the configuration, and HandleCommand runs UpdateControls afterwards.
    DSLoggingDialog::Show(View(), m_configuration, true);
    FillControls();
}

void PRMainDialog::DoSslAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoSslAction");
    // The SSL dialog is told whether authentication is none. Only an OK from it marks settings
    // changed for the next catalog listing.
    if (PRSSLDialog::Show(View(), m_configuration.GetSSLConfiguration(), IsSelectedType(PR_AUTH_NONE)))
    {
        m_isSettingsChanged = true;
    }
}

void PRMainDialog::DoPasswordOptionsAction()
{
    // JWT edits the access-token configuration and any other type edits the username/password one.
    // UpdateControls enables the button only for LDAP and JWT.
    if (IsSelectedType(PR_AUTH_JWT))
    {
        PRAccessTokenOptionsDialog::Show(View(), m_configuration.GetUidAccessTokenConfiguration());
    }
    else
    {
        DSPasswordOptionsDialog::Show(View(), m_configuration.GetUidPwdConfiguration());
    }
}

// Choosing none restores the SSL choice the user last made. Any other type sets SSL to "1" with
// false as the second argument.
void PRMainDialog::DoAuthenticationTypeAction()
{
    if (IsSelectedType(PR_AUTH_NONE))
    {
        m_configuration.GetSSLConfiguration().LoadLastUserSelectedSslConfig();
    }
    else
    {
        m_configuration.GetSSLConfiguration().SetSsl(corvo_wstring(u"1"), false);
    }
}

// The server is asked only when connection settings changed since the last catalog listing;
// otherwise the box keeps its entries. The flag starts true, so the first drop-down lists.
void PRMainDialog::DoCatalogDropDownAction()
{
    if (m_isSettingsChanged)
    {
        ListFromServer(PR_IDC_CATALOG);
        m_isSettingsChanged = false;
    }
}

// Resets only the catalog flag, so a pending settings change still makes the next catalog
// drop-down relist.
void PRMainDialog::DoSchemaDropDownAction()
{
    if (m_isCatalogChanged || m_isSettingsChanged)
    {
        ListFromServer(PR_IDC_SCHEMA);
        m_isCatalogChanged = false;
    }
}

// Saves the form, then blanks the catalog (for catalog listing) and the schema only while building
// the connection string. Both are restored before connecting, so the configuration keeps the
// user's values. For example, with catalog "hive" and schema "s1", schemas are listed with "hive"
// and no schema.
void PRMainDialog::ListFromServer(std::int32_t in_box)
{
    const bool catalogs = PR_IDC_CATALOG == in_box;
    SetWaitCursor();
    // Arrow restores the normal cursor on every exit, including when Connect or the listing
    // throws.
    struct Arrow
    {
        PRMainDialog& m_dialog;
        ~Arrow() { m_dialog.SetArrowCursor(); }
    } arrow{*this};
    SaveSettings();
    // The catalogs are listed without a catalog, the schemas with the chosen one; neither needs a schema.
    const corvo_wstring catalog = m_configuration.GetCatalog();
    const corvo_wstring schema = m_configuration.GetSchema();
    if (catalogs)
    {
        m_configuration.SetCatalog(corvo_wstring(u""));
    }
    m_configuration.SetSchema(corvo_wstring(u""));
    const corvo_wstring connectionString = m_configuration.GetConnectionString();
    m_configuration.SetCatalog(catalog);
    m_configuration.SetSchema(schema);
    PRSetupConnection connection;
    connection.Connect(connectionString);
    const std::vector<corvo_wstring> names = catalogs ? connection.GetCatalogs() : connection.GetSchemas();
    // The box is cleared and refilled in the server's order; its spec is marked sorted.
    ResetCombo(in_box);
    for (const corvo_wstring& name : names)
    {
        AddComboString(in_box, name);
    }
    // The choice stays in the box until the user picks another.
    SetItemText(in_box, catalogs ? catalog : schema);
}
} // namespace Corvo::Presto
