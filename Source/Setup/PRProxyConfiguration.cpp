/*
 * Holds a DSN's proxy settings on top of DSUidPwdConfiguration and edits them in a modal dialog.
 * InitializeFromDsnEntry fills a DSN that has no UseProxy key from driver-wide values and records
 * those values. The dialog's OK then compares against them and clears the inherited mark when the
 * user departs from them. The dialog reads the configuration in Initialize, ties the fields and OK
 * to the Use Proxy box, and writes back only on OK.
 */
#include "PRProxyConfiguration.h"

#include "PRSettingKeys.h"
#include "Dialogs/DSPasswordOptionsDialog.h"
#include "LogAndTrace.h"
#include "PRConstants.h"
#include "Product/DSProductHelper.h"

#include <iterator>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace Corvo::Presto {
namespace {
constexpr const char* CONFIGURATION_CLASS = "PRProxyConfiguration";
constexpr const char* DIALOG_CLASS = "PRProxyConfigurationDialog";

constexpr DSControlSpec CONTROLS[] = {
    {PR_IDC_USE_PROXY, DSControlKind::CHECK_BOX, "Use Pro&xy Server", 10, 10, 150, 10, DS_STYLE_NONE, 0},
    {1089, DSControlKind::LABEL, "Proxy &Host:", 10, 29, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_PROXY_HOST, DSControlKind::EDIT, "", 85, 26, 150, 14, DS_STYLE_NONE, 0},
    {1091, DSControlKind::LABEL, "Proxy P&ort:", 10, 47, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_PROXY_PORT, DSControlKind::EDIT, "", 85, 44, 150, 14, DS_STYLE_DIGITS, 0},
    {1093, DSControlKind::LABEL, "Proxy User&name:", 10, 65, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_PROXY_UID, DSControlKind::EDIT, "", 85, 62, 150, 14, DS_STYLE_NONE, 0},
    {1095, DSControlKind::LABEL, "Proxy Pass&word:", 10, 83, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_PROXY_PWD, DSControlKind::EDIT, "", 85, 80, 150, 14, DS_STYLE_PASSWORD, 0},
    {PR_IDC_PROXY_PASSWORD_OPTIONS, DSControlKind::BUTTON, "Password Options...", 85, 98, 80, 14, DS_STYLE_NONE, 0},
    {1175, DSControlKind::LABEL, "Non-Proxy Hosts:", 10, 121, 70, 8, DS_STYLE_NONE, 0},
    {PR_IDC_NON_PROXY_HOSTS, DSControlKind::EDIT, "", 85, 118, 150, 14, DS_STYLE_NONE, 0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 131, 142, 50, 14, DS_STYLE_DEFAULT, 0},
    {DS_ID_CANCEL, DSControlKind::BUTTON, "Cancel", 185, 142, 50, 14, DS_STYLE_NONE, 0},
};
constexpr DSDialogSpec SPEC = {"PRProxyConfigurationDialog", "Proxy Options", 245, 164, CONTROLS, std::size(CONTROLS)};

// Maps a bool to the "1" or "0" text stored for flag settings.
corvo_wstring Flag(bool in_on)
{
    return corvo_wstring(in_on ? u"1" : u"0");
}

// A null string becomes an empty std::string, so null and empty compare equal. For example, a null
// driver-wide host and an empty host field count as unchanged.
std::string TextOf(const corvo_wstring& in_value)
{
    return in_value.IsNull() ? std::string() : in_value.GetAsUTF8();
}
} // namespace

const corvo_wstring PRProxyConfiguration::USE_PROXY(u"UseProxy");
const corvo_wstring PRProxyConfiguration::PROXY_HOST(u"ProxyHost");
const corvo_wstring PRProxyConfiguration::PROXY_PORT(u"ProxyPort");
const corvo_wstring PRProxyConfiguration::NON_PROXY_HOSTS(u"NonProxyHosts");

PRProxyConfiguration::PRProxyConfiguration(DSDSNSettingsMap& io_settings, Corvo::Support::ILogger* in_log,
                                           std::int32_t in_configType)
    : DSUidPwdConfiguration(io_settings, in_log, in_configType, GetProxySettingKeys())
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, PR_LOG_NAMESPACE, CONFIGURATION_CLASS, "PRProxyConfiguration");
}

PRProxyConfiguration::~PRProxyConfiguration()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, PR_LOG_NAMESPACE, CONFIGURATION_CLASS, "~PRProxyConfiguration");
}

// An absent key returns a static empty string, so the reference stays valid. A present key returns
// a reference into m_configSettings that is valid only until that map changes.
const corvo_wstring& PRProxyConfiguration::Get(const corvo_wstring& in_key) const
{
    static const corvo_wstring EMPTY(u"");
    const auto found = m_configSettings.find(in_key);
    return (m_configSettings.end() == found) ? EMPTY : found->second;
}

// InitializeAfterLoad runs in every case. A DSN that stores UseProxy itself keeps its own values
// and is not marked inherited.
void PRProxyConfiguration::InitializeFromDsnEntry()
{
    InitializeAfterLoad();
    if (m_configSettings.end() != m_configSettings.find(USE_PROXY))
    {
        return;
    }
    // Without a UseProxy key, the DSN is marked inherited whether the driver-wide proxy is on or
    // off.
    m_isInheritedFromDriver = true;
    const std::int32_t behaviour = IsTurkicLocale() ? 1 : 0;
    const corvo_wstring useProxy = DSDriverWideSettings::GetValue(USE_PROXY, behaviour);
    // Only exactly "1" turns the proxy on. Anything else stores "0" and leaves the driver-wide
    // members unset.
    if (!useProxy.IsNull() && useProxy.IsEqual(corvo_wstring(u"1")))
    {
        m_configSettings[USE_PROXY] = Flag(true);
        m_driverWideUseProxy = true;
        m_driverWideProxyHost = DSDriverWideSettings::GetValue(PROXY_HOST, behaviour);
        m_driverWideProxyPort = DSDriverWideSettings::GetValue(PROXY_PORT, behaviour);
        // A null driver-wide host or port is stored as an empty string while the member stays
        // null; TextOf treats both alike later.
        m_configSettings[PROXY_HOST] = m_driverWideProxyHost.IsNull() ? corvo_wstring(u"") : m_driverWideProxyHost;
        m_configSettings[PROXY_PORT] = m_driverWideProxyPort.IsNull() ? corvo_wstring(u"") : m_driverWideProxyPort;
        m_driverWideProxyUid = DSDriverWideSettings::GetValue(GetKeys().m_userKey, behaviour);
        m_driverWideProxyPwd = DSDriverWideSettings::GetValue(GetKeys().m_secretKey, behaviour);
        // User and password are copied only when present driver-wide, so any value the DSN has for
        // those keys is kept otherwise.
        if (!m_driverWideProxyUid.IsNull())
        {
            m_configSettings[GetKeys().m_userKey] = m_driverWideProxyUid;
        }
        if (!m_driverWideProxyPwd.IsNull())
        {
            m_configSettings[GetKeys().m_secretKey] = m_driverWideProxyPwd;
        }
    }
    else
    {
        m_configSettings[USE_PROXY] = Flag(false);
    }
}

PRProxyConfigurationDialog::PRProxyConfigurationDialog(PRProxyConfiguration& io_configuration)
    : DSDialog(SPEC, io_configuration.GetLog(), PR_LOG_NAMESPACE, DIALOG_CLASS), m_configuration(io_configuration)
{}

bool PRProxyConfigurationDialog::Show(IDSDialogView& io_parent, PRProxyConfiguration& io_configuration)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_configuration.GetLog(), PR_LOG_NAMESPACE, DIALOG_CLASS, "Show");
    PRProxyConfigurationDialog dialog(io_configuration);
    return DS_IDOK == dialog.RunOver(io_parent);
}

void PRProxyConfigurationDialog::Initialize()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, DIALOG_CLASS, "Initialize");
    // Only the stored password is looked at again; the driver-wide proxy was taken at load.
    m_configuration.InitializeAfterLoad();
    CheckItem(PR_IDC_USE_PROXY, m_configuration.GetUseProxy().IsEqual(corvo_wstring(u"1")));
    SetItemText(PR_IDC_PROXY_HOST, m_configuration.GetProxyHost());
    SetItemText(PR_IDC_PROXY_PORT, m_configuration.GetProxyPort());
    SetItemText(PR_IDC_PROXY_UID, m_configuration.GetUid());
    SetItemText(PR_IDC_PROXY_PWD, m_configuration.GetPwd());
    SetItemText(PR_IDC_NON_PROXY_HOSTS, m_configuration.GetNonProxyHosts());
    UpdateControls();
}

bool PRProxyConfigurationDialog::HandleCommand(std::int32_t in_id, std::int32_t)
{
    switch (in_id)
    {
        case PR_IDC_USE_PROXY:
        case PR_IDC_PROXY_HOST:
        case PR_IDC_PROXY_PORT:
            UpdateControls();
            return true;
        case PR_IDC_PROXY_PASSWORD_OPTIONS:
            DSPasswordOptionsDialog::Show(View(), m_configuration);
            return true;
        default:
            return false;
    }
}

// Host, port, user and password follow the Use Proxy box, and non-proxy hosts stay editable. With
// the proxy on, OK needs host and port; for example, host "p" with an empty port disables OK.
void PRProxyConfigurationDialog::UpdateControls()
{
    const bool checked = IsChecked(PR_IDC_USE_PROXY);
    for (const std::int32_t id :
         std::initializer_list<std::int32_t>{PR_IDC_PROXY_HOST, PR_IDC_PROXY_PORT, PR_IDC_PROXY_UID, PR_IDC_PROXY_PWD})
    {
        EnableItem(id, checked);
    }
    EnableItem(PR_IDC_NON_PROXY_HOSTS, true);
    EnableItem(DS_ID_OK, !checked || ((GetItemText(PR_IDC_PROXY_HOST).GetLength() > 0) &&
                                      (GetItemText(PR_IDC_PROXY_PORT).GetLength() > 0)));
    const std::int32_t mode = m_configuration.GetConfigType();
    EnableItem(PR_IDC_PROXY_PASSWORD_OPTIONS,
               checked && ((DS_CONFIG_ADD_DSN == mode) || (DS_CONFIG_CONFIGURE_DSN == mode)));
}

void PRProxyConfigurationDialog::DoOkAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, DIALOG_CLASS, "DoOkAction");
    // All fields are read before any setter runs. With the proxy off, only UseProxy and non-proxy
    // hosts are written, so the stored host, port and credentials stay.
    const corvo_wstring host = GetItemText(PR_IDC_PROXY_HOST);
    const corvo_wstring port = GetItemText(PR_IDC_PROXY_PORT);
    const corvo_wstring user = GetItemText(PR_IDC_PROXY_UID);
    const corvo_wstring password = GetItemText(PR_IDC_PROXY_PWD);
    const corvo_wstring nonProxyHosts = GetItemText(PR_IDC_NON_PROXY_HOSTS);
    const bool checked = IsChecked(PR_IDC_USE_PROXY);
    m_configuration.SetUseProxy(Flag(checked));
    if (checked)
    {
        m_configuration.SetProxyHost(host);
        m_configuration.SetProxyPort(port);
        m_configuration.SetUid(user);
        m_configuration.SetConfigValFromField(password);
    }
    m_configuration.SetNonProxyHosts(nonProxyHosts);
    // The inherited mark is cleared when the check state, host or port differs from the
    // driver-wide values; user, password and non-proxy hosts don't count. For example, driver-wide
    // on at port "8080" with the port changed to "8081" clears it.
    if (m_configuration.IsInheritedFromDriver() &&
        ((checked != m_configuration.GetDriverWideUseProxy()) ||
         (TextOf(host) != TextOf(m_configuration.GetDriverWideProxyHost())) ||
         (TextOf(port) != TextOf(m_configuration.GetDriverWideProxyPort()))))
    {
        m_configuration.SetInheritedFromDriver(false);
    }
    corvo_wstring title;
    corvo_wstring text;
    // The not-saved notice needs the proxy on, a typed password and a message from the
    // configuration.
    if (checked && (password.GetLength() > 0) && m_configuration.GetPwdNotSavedInfoMsg(title, text))
    {
        View().ShowMessage(title.GetAsUTF8(), text.GetAsUTF8());
    }
    EndDialog(DS_IDOK);
}
} // namespace Corvo::Presto
