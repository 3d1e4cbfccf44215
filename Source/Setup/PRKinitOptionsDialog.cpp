/*
 * Shows a modal child dialog that edits the kinit settings held by a PRDSNConfiguration: kinit
 * type, Kerberos username, keytab path, password and the delegate-credentials flag. Show builds
 * the dialog for one run. Initialize copies the configuration into the controls. HandleCommand
 * reacts to the type box and the Browse button. DoOkAction writes every control back and ends with
 * DS_IDOK. The configuration is changed only through DoOkAction, so Cancel leaves it as it was.
 */
#include "PRKinitOptionsDialog.h"

#include "LogAndTrace.h"
#include "PRConstants.h"
#include "PRDSNConfiguration.h"

#include <iterator>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRKinitOptionsDialog";
// These strings are both the combo entries and the stored kinit type values. UpdateControls
// compares the selection with them, so editing one changes what is saved and what is recognised.
constexpr const char16_t* KINIT_WITH_KEYTAB = u"Kinit with Keytab";
constexpr const char16_t* KINIT_WITH_PASSWORD = u"Kinit with Password";

constexpr DSControlSpec CONTROLS[] = {
    {1149, DSControlKind::LABEL, "Kinit Type:", 10, 12, 60, 8, DS_STYLE_NONE, 0},
    {PR_IDC_KINIT_TYPE, DSControlKind::DROP_DOWN_LIST, "", 75, 10, 150, 60, DS_STYLE_NONE, 0},
    {PR_IDC_DELEGATE_KRB_CREDS, DSControlKind::CHECK_BOX, "Delegate Kerberos Credentials", 10, 30, 150, 10,
     DS_STYLE_NONE, 0},
    {1146, DSControlKind::LABEL, "Kerberos Username", 10, 48, 150, 8, DS_STYLE_NONE, 0},
    {PR_IDC_KERBEROS_USERNAME, DSControlKind::EDIT, "", 10, 58, 215, 14, DS_STYLE_NONE, 0},
    {1147, DSControlKind::LABEL, "Keytab File Path", 10, 78, 150, 8, DS_STYLE_NONE, 0},
    {PR_IDC_KERBEROS_KEYTAB, DSControlKind::EDIT, "", 10, 88, 160, 14, DS_STYLE_NONE, 0},
    {PR_IDC_KEYTAB_BROWSE, DSControlKind::BUTTON, "Browse...", 175, 88, 50, 14, DS_STYLE_NONE, 0},
    {1148, DSControlKind::LABEL, "Kerberos Password", 10, 108, 150, 8, DS_STYLE_NONE, 0},
    {PR_IDC_KERBEROS_PASSWORD, DSControlKind::EDIT, "", 10, 118, 215, 14, DS_STYLE_PASSWORD, 0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 121, 142, 50, 14, DS_STYLE_DEFAULT, 0},
    {DS_ID_CANCEL, DSControlKind::BUTTON, "Cancel", 175, 142, 50, 14, DS_STYLE_NONE, 0},
};
constexpr DSDialogSpec SPEC = {"PRKinitOptionsDialog", "Kinit Options", 235, 164, CONTROLS, std::size(CONTROLS)};
} // namespace

PRKinitOptionsDialog::PRKinitOptionsDialog(PRDSNConfiguration& io_configuration)
    : DSDialog(SPEC, io_configuration.GetLog(), PR_LOG_NAMESPACE, CLASS_NAME), m_configuration(io_configuration)
{}

// Returns true only when the user closed with OK. The dialog exists only for this call and edits
// io_configuration in place.
bool PRKinitOptionsDialog::Show(IDSDialogView& io_parent, PRDSNConfiguration& io_configuration)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_configuration.GetLog(), PR_LOG_NAMESPACE, CLASS_NAME, "Show");
    PRKinitOptionsDialog dialog(io_configuration);
    return DS_IDOK == dialog.RunOver(io_parent);
}

void PRKinitOptionsDialog::Initialize()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Initialize");
    AddComboString(PR_IDC_KINIT_TYPE, corvo_wstring(KINIT_WITH_KEYTAB));
    AddComboString(PR_IDC_KINIT_TYPE, corvo_wstring(KINIT_WITH_PASSWORD));
    // Any stored value other than "0" checks the box. DoOkAction always writes back "1" or "0".
    CheckItem(PR_IDC_DELEGATE_KRB_CREDS, !m_configuration.GetDelegateKrbCreds().IsEqual(corvo_wstring(u"0")));
    // A stored kinit type that matches neither entry falls back to index 0, the keytab entry.
    if (!SelectComboString(PR_IDC_KINIT_TYPE, m_configuration.GetKinitType()))
    {
        SelectComboIndex(PR_IDC_KINIT_TYPE, 0);
    }
    SetItemText(PR_IDC_KERBEROS_USERNAME, m_configuration.GetKerberosUsername());
    SetItemText(PR_IDC_KERBEROS_KEYTAB, m_configuration.GetKerberosKeytab());
    SetItemText(PR_IDC_KERBEROS_PASSWORD, m_configuration.GetKerberosPassword());
    // Runs after the fields are filled so the enabled state follows the loaded kinit type.
    UpdateControls();
}

bool PRKinitOptionsDialog::HandleCommand(std::int32_t in_id, std::int32_t)
{
    switch (in_id)
    {
        case PR_IDC_KINIT_TYPE:
            UpdateControls();
            return true;
        case PR_IDC_KEYTAB_BROWSE:
            BrowseForFile(PR_IDC_KERBEROS_KEYTAB);
            return true;
        default:
            return false;
    }
}

// The keytab path and Browse are enabled only for the keytab entry, and the password only for the
// password entry. The username and the delegate box are not touched.
void PRKinitOptionsDialog::UpdateControls()
{
    const corvo_wstring type = GetComboSelectedText(PR_IDC_KINIT_TYPE);
    const bool keytab = type.IsEqual(corvo_wstring(KINIT_WITH_KEYTAB), false);
    EnableItem(PR_IDC_KERBEROS_KEYTAB, keytab);
    EnableItem(PR_IDC_KEYTAB_BROWSE, keytab);
    EnableItem(PR_IDC_KERBEROS_PASSWORD, type.IsEqual(corvo_wstring(KINIT_WITH_PASSWORD), false));
}

void PRKinitOptionsDialog::DoOkAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoOkAction");
    // Disabled fields are still read and saved. For example, a keytab path left in its box is kept
    // when password kinit is chosen.
    m_configuration.SetKinitType(GetComboSelectedText(PR_IDC_KINIT_TYPE));
    m_configuration.SetKerberosUsername(GetItemText(PR_IDC_KERBEROS_USERNAME));
    m_configuration.SetKerberosKeytab(GetItemText(PR_IDC_KERBEROS_KEYTAB));
    m_configuration.SetKerberosPassword(GetItemText(PR_IDC_KERBEROS_PASSWORD));
    m_configuration.SetDelegateKrbCreds(corvo_wstring(IsChecked(PR_IDC_DELEGATE_KRB_CREDS) ? u"1" : u"0"));
    EndDialog(DS_IDOK);
}
} // namespace Corvo::Presto
