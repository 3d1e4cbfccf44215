/*
 * Runs the options dialog that chooses how a secret is encrypted: two radio buttons, "current user
 * only" and "all users". The constant tables for the password and the access token differ only in
 * their label and title. Initialize reads the choice from a DSEncryptedConfiguration,
 * HandleCommand keeps the two buttons exclusive, and DoOkAction writes the choice back. When
 * neither button is checked on OK, encryption is turned off.
 */
#include "Dialogs/DSPasswordOptionsDialog.h"

#include "LogAndTrace.h"

#include <iterator>

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";

constexpr DSControlSpec PASSWORD_CONTROLS[] = {
    {19145, DSControlKind::LABEL, "Encrypt Password For:", 10, 10, 150, 8, DS_STYLE_NONE, 0},
    {DS_IDC_CURRENT_USER, DSControlKind::RADIO, "Current User Only", 20, 24, 150, 10, DS_STYLE_NONE, 0},
    {DS_IDC_ALL_USERS, DSControlKind::RADIO, "All Users of this Machine", 20, 38, 150, 10, DS_STYLE_NONE, 0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 66, 58, 50, 14, DS_STYLE_DEFAULT, 0},
    {DS_ID_CANCEL, DSControlKind::BUTTON, "Cancel", 122, 58, 50, 14, DS_STYLE_NONE, 0},
};

constexpr DSControlSpec ACCESS_TOKEN_CONTROLS[] = {
    {19147, DSControlKind::LABEL, "Encrypt Access Token For:", 10, 10, 150, 8, DS_STYLE_NONE, 0},
    {DS_IDC_CURRENT_USER, DSControlKind::RADIO, "Current User Only", 20, 24, 150, 10, DS_STYLE_NONE, 0},
    {DS_IDC_ALL_USERS, DSControlKind::RADIO, "All Users of this Machine", 20, 38, 150, 10, DS_STYLE_NONE, 0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 66, 58, 50, 14, DS_STYLE_DEFAULT, 0},
    {DS_ID_CANCEL, DSControlKind::BUTTON, "Cancel", 122, 58, 50, 14, DS_STYLE_NONE, 0},
};

constexpr DSDialogSpec PASSWORD_SPEC = {"DSPasswordOptionsDialog", "Password Options",          180, 80,
                                        PASSWORD_CONTROLS,         std::size(PASSWORD_CONTROLS)};
constexpr DSDialogSpec ACCESS_TOKEN_SPEC = {"PRAccessTokenOptionsDialog", "Access Token Options",          180, 80,
                                            ACCESS_TOKEN_CONTROLS,        std::size(ACCESS_TOKEN_CONTROLS)};
} // namespace

// Show always uses the password table, so an access-token dialog is built with this table through
// the constructor.
const DSDialogSpec& DSPasswordOptionsDialog::GetAccessTokenOptionsSpec()
{
    return ACCESS_TOKEN_SPEC;
}

DSPasswordOptionsDialog::DSPasswordOptionsDialog(DSEncryptedConfiguration& io_configuration,
                                                 const DSDialogSpec& in_spec, const char* in_className)
    : DSDialog(in_spec, io_configuration.GetLog(), DS_NS, in_className), m_configuration(io_configuration)
{}

bool DSPasswordOptionsDialog::Show(IDSDialogView& io_parent, DSEncryptedConfiguration& io_configuration)
{
    DSPasswordOptionsDialog dialog(io_configuration, PASSWORD_SPEC, "DSPasswordOptionsDialog");
    // The log entry comes after construction because the class name it uses is stored in the
    // dialog.
    CORVO_LOG_FUNCTION_ENTRANCE(dialog.m_log, DS_NS, dialog.m_className, "Show");
    return DS_IDOK == dialog.RunOver(io_parent);
}

void DSPasswordOptionsDialog::Initialize()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, m_className, "Initialize");
    // With encryption off, neither button starts checked.
    const bool encrypt = m_configuration.IsEncryptConfigVal();
    CheckItem(DS_IDC_ALL_USERS, encrypt && m_configuration.IsEncryptForAllUsers());
    CheckItem(DS_IDC_CURRENT_USER, encrypt && !m_configuration.IsEncryptForAllUsers());
}

bool DSPasswordOptionsDialog::HandleCommand(std::int32_t in_id, std::int32_t)
{
    switch (in_id)
    {
        case DS_IDC_CURRENT_USER:
        case DS_IDC_ALL_USERS:
            // The buttons of one group: checking one clears the other.
            CheckItem(DS_IDC_CURRENT_USER == in_id ? DS_IDC_ALL_USERS : DS_IDC_CURRENT_USER, !IsChecked(in_id));
            return true;
        default:
            return false;
    }
}

void DSPasswordOptionsDialog::DoOkAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, m_className, "DoOkAction");
    // With neither button checked (encryption was off and the user picked nothing), OK turns
    // encryption off. The all-users flag is then left as it was.
    if (IsChecked(DS_IDC_ALL_USERS) || IsChecked(DS_IDC_CURRENT_USER))
    {
        m_configuration.SetEncryptForAllUsers(IsChecked(DS_IDC_ALL_USERS));
        m_configuration.SetEncryptConfigVal(true);
    }
    else
    {
        m_configuration.SetEncryptConfigVal(false);
    }
    EndDialog(DS_IDOK);
}
} // namespace Corvo::DriverSupport
