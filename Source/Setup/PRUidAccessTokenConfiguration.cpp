/*
 * Adapts the user-name and password configuration to an access token. The constructor renames the
 * encryption options button and dialog title, the not-saved notice gets its own title, and Show
 * runs the shared password options dialog with the access-token spec.
 */
#include "PRUidAccessTokenConfiguration.h"

#include "Dialogs/DSPasswordOptionsDialog.h"
#include "LogAndTrace.h"

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace Corvo::Presto {
PRUidAccessTokenConfiguration::PRUidAccessTokenConfiguration(DSDSNSettingsMap& io_settings,
                                                             Corvo::Support::ILogger* in_log,
                                                             std::int32_t in_configType,
                                                             const DSEncryptedSettingKeys& in_keys)
    : DSUidPwdConfiguration(io_settings, in_log, in_configType, in_keys)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, "Corvo::DriverSupport", "PRUidAccessTokenConfiguration",
                                "PRUidAccessTokenConfiguration");
    SetEncryptionOptionsButtonName(corvo_wstring(u"Access Token Options button"));
    SetEncryptionOptionsDialogTitle(corvo_wstring(u"Access Token Options"));
}

bool PRUidAccessTokenConfiguration::GetConfigNotSavedInfoMsg(corvo_wstring& out_title, corvo_wstring& out_text) const
{
    // The base decides whether a notice is due and fills in its text. Only the title is replaced,
    // and only when the base returns true.
    if (!DSUidPwdConfiguration::GetConfigNotSavedInfoMsg(out_title, out_text))
    {
        return false;
    }
    out_title = corvo_wstring(u"Credentials Not Saved");
    return true;
}

bool PRAccessTokenOptionsDialog::Show(IDSDialogView& io_parent, PRUidAccessTokenConfiguration& io_configuration)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_configuration.GetLog(), "Corvo::DriverSupport", "PRAccessTokenOptionsDialog",
                                "Show");
    // Runs modally over the parent on a stack dialog; true when the run returned DS_IDOK.
    DSPasswordOptionsDialog dialog(io_configuration, DSPasswordOptionsDialog::GetAccessTokenOptionsSpec(),
                                   "PRAccessTokenOptionsDialog");
    return DS_IDOK == dialog.RunOver(io_parent);
}
} // namespace Corvo::Presto
