/*
 * Runs the "SSL Options" dialog over a DSSSLConfiguration whose values are all text. Show builds
 * the dialog on the stack and runs it over the parent view. Initialize loads each value into the
 * check boxes, edit fields and TLS drop-down, then UpdateControls derives which controls are
 * enabled purely from the current check states; HandleCommand reruns that rule whenever a
 * governing box is clicked. DoOkAction writes every control back as text, mostly "1"/"0", and ends
 * with DS_IDOK. m_isSslTouched records whether the user clicked Enable SSL and goes to SetSsl
 * along with the value.
 */
#include "PRSSLDialog.h"

#include "Dialogs/DSPasswordOptionsDialog.h"
#include "GeneralUtils/DSSSLUtils.h"
#include "LogAndTrace.h"
#include "PRConstants.h"
#include "Product/DSProductHelper.h"

#include <iterator>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace Corvo::Presto {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "PRSSLDialog";

// Of the IDs here, only the enumerated ones are enabled, shown or read in this file. The labels
// 1180 to 1183 are never referenced.
constexpr DSControlSpec CONTROLS[] = {
    {PR_IDC_ENABLE_SSL, DSControlKind::CHECK_BOX, "Enable SSL", 10, 10, 150, 10, DS_STYLE_NONE, 0},
    {PR_IDC_ALLOW_CN_MISMATCH, DSControlKind::CHECK_BOX, "Allow Common Name Host Name Mismatch", 20, 24, 200, 10,
     DS_STYLE_NONE, 0},
    {PR_IDC_ALLOW_SELF_SIGNED, DSControlKind::CHECK_BOX, "Allow Self-signed Server Certificate", 20, 38, 200, 10,
     DS_STYLE_NONE, 0},
    {PR_IDC_USE_SYSTEM_TRUST_STORE, DSControlKind::CHECK_BOX, "Use System Trust Store", 20, 52, 200, 10, DS_STYLE_NONE,
     0},
    {PR_IDC_CHECK_REVOCATION, DSControlKind::CHECK_BOX, "Check Certificate Revocation", 20, 66, 200, 10, DS_STYLE_NONE,
     0},
    {PR_IDC_ACCEPT_UNDETERMINED, DSControlKind::CHECK_BOX, "Accept Undetermined Revocation", 30, 80, 190, 10,
     DS_STYLE_NONE, 0},
    {1180, DSControlKind::LABEL, "Trusted Certificates", 20, 96, 150, 8, DS_STYLE_NONE, 0},
    {PR_IDC_TRUSTED_CERTS, DSControlKind::EDIT, "", 20, 106, 185, 14, DS_STYLE_NONE, 0},
    {PR_IDC_TRUSTED_CERTS_BROWSE, DSControlKind::BUTTON, "Browse...", 210, 106, 50, 14, DS_STYLE_NONE, 0},
    {PR_IDC_MIN_TLS_LABEL, DSControlKind::LABEL, "Minimum TLS Version:", 20, 128, 80, 8, DS_STYLE_NONE, 0},
    {PR_IDC_MIN_TLS, DSControlKind::DROP_DOWN_LIST, "", 105, 126, 60, 60, DS_STYLE_NONE, 0},
    {PR_IDC_TWO_WAY_SSL, DSControlKind::CHECK_BOX, "Two-way SSL", 20, 146, 150, 10, DS_STYLE_NONE, 0},
    {1181, DSControlKind::LABEL, "Client Certificate File", 30, 160, 150, 8, DS_STYLE_NONE, 0},
    {PR_IDC_CLIENT_CERT, DSControlKind::EDIT, "", 30, 170, 175, 14, DS_STYLE_NONE, 0},
    {PR_IDC_CLIENT_CERT_BROWSE, DSControlKind::BUTTON, "Browse...", 210, 170, 50, 14, DS_STYLE_NONE, 0},
    {1182, DSControlKind::LABEL, "Client Private Key File", 30, 188, 150, 8, DS_STYLE_NONE, 0},
    {PR_IDC_CLIENT_KEY, DSControlKind::EDIT, "", 30, 198, 175, 14, DS_STYLE_NONE, 0},
    {PR_IDC_CLIENT_KEY_BROWSE, DSControlKind::BUTTON, "Browse...", 210, 198, 50, 14, DS_STYLE_NONE, 0},
    {1183, DSControlKind::LABEL, "Client Private Key Password", 30, 216, 150, 8, DS_STYLE_NONE, 0},
    {PR_IDC_CLIENT_KEY_PASSWORD, DSControlKind::EDIT, "", 30, 226, 175, 14, DS_STYLE_PASSWORD, 0},
    {PR_IDC_CLIENT_KEY_PASSWORD_OPTIONS, DSControlKind::BUTTON, "Password Options...", 30, 244, 80, 14, DS_STYLE_NONE,
     0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 156, 266, 50, 14, DS_STYLE_DEFAULT, 0},
    {DS_ID_CANCEL, DSControlKind::BUTTON, "Cancel", 210, 266, 50, 14, DS_STYLE_NONE, 0},
};
// std::size keeps the control count in step with CONTROLS whenever entries are added or removed.
constexpr DSDialogSpec SPEC = {"PRSSLDialog", "SSL Options", 270, 288, CONTROLS, std::size(CONTROLS)};

// Initialize adds these texts in order and then selects by the parsed position, so entry i must
// stand for position i. "unrestricted" is last, so leaving it out of the combo shifts no other
// index.
constexpr const char16_t* MIN_TLS_TEXTS[] = {u"1.0", u"1.1", u"1.2", u"1.3", u"unrestricted"};

// Booleans are written as "1" or "0", the same two texts ReadFlag accepts.
corvo_wstring Flag(bool in_on)
{
    return corvo_wstring(in_on ? u"1" : u"0");
}
} // namespace

PRSSLDialog::PRSSLDialog(DSSSLConfiguration& io_configuration, bool in_isSslSwitchAllowed)
    : DSDialog(SPEC, io_configuration.GetLog(), DS_NS, CLASS_NAME), m_configuration(io_configuration),
      m_isSslSwitchAllowed(in_isSslSwitchAllowed)
{}

bool PRSSLDialog::Show(IDSDialogView& io_parent, DSSSLConfiguration& io_configuration, bool in_isSslSwitchAllowed)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_configuration.GetLog(), PR_LOG_NAMESPACE, CLASS_NAME, "Show");
    PRSSLDialog dialog(io_configuration, in_isSslSwitchAllowed);
    // True when the run returned DS_IDOK, which DoOkAction passes to EndDialog.
    return DS_IDOK == dialog.RunOver(io_parent);
}

bool PRSSLDialog::ReadFlag(DSSSLConfiguration::Key in_key, bool in_default)
{
    const corvo_wstring& value = m_configuration.Get(in_key);
    if (0 == value.GetLength())
    {
        return in_default;
    }
    if (value.IsEqual(corvo_wstring(u"1")) || value.IsEqual(corvo_wstring(u"0")))
    {
        return value.IsEqual(corvo_wstring(u"1"));
    }
    // The warning is always logged under "DSSSLDialog" and "Initialize", whichever key caused it.
    // For example, "yes" for KEY_Ssl logs the key name and yields false.
    CORVO_LOG_WARNING(m_log, DS_NS, "DSSSLDialog", "Initialize", "Connection string contains invalid data type: %s.",
                      m_configuration.KeyName(in_key).GetAsUTF8().c_str());
    return in_default;
}

void PRSSLDialog::Initialize()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "Initialize");
    m_configuration.InitializeAfterLoad();
    bool ssl = ReadFlag(DSSSLConfiguration::KEY_Ssl, false);
    // The box is first enabled according to the allowed switch. Forced SSL then overrides both the
    // value and the enable state, so a forced DSN shows SSL on and locked. UpdateControls later
    // looks only at the checked state.
    EnableItem(PR_IDC_ENABLE_SSL, m_isSslSwitchAllowed);
    if (m_configuration.IsForcedSSL())
    {
        ssl = true;
        EnableItem(PR_IDC_ENABLE_SSL, false);
    }
    CheckItem(PR_IDC_ENABLE_SSL, ssl);
    CheckItem(PR_IDC_ALLOW_CN_MISMATCH, ReadFlag(DSSSLConfiguration::KEY_AllowHostNameCNMismatch, false));
    CheckItem(PR_IDC_ALLOW_SELF_SIGNED, ReadFlag(DSSSLConfiguration::KEY_AllowSelfSignedServerCert, false));
    corvo_wstring trusted = m_configuration.GetTrustedCerts();
    // An empty TrustedCerts shows cacerts.pem in the driver directory. DoOkAction saves the edit
    // text, so that default path is written back on OK.
    if (0 == trusted.GetLength())
    {
        trusted = corvo_wstring::CreateFromUTF8(DSDriverModule::GetDriverDirectory() + "cacerts.pem");
    }
    SetItemText(PR_IDC_TRUSTED_CERTS, trusted);
    CheckItem(PR_IDC_USE_SYSTEM_TRUST_STORE,
              ReadFlag(DSSSLConfiguration::KEY_UseSystemTrustStore, DSProductHelper::GetUseSystemTrustStoreDefault()));
    const bool revocationDefault = DSProductHelper::GetCheckCertRevocationDefault();
    // Under this product switch, CheckCertRevocation is three-valued text. Only "2" checks the
    // box; "0" and "1" leave it clear; empty keeps the product default. Any other text only makes
    // ReadFlag log the warning, its result is discarded, and the default stays. Accept
    // Undetermined is forced clear.
    if (DSProductHelper::IsNonBinarySetCcrAllowUndeterminedRevokeDisabled())
    {
        const corvo_wstring& value = m_configuration.GetCheckCertRevocation();
        bool checked = revocationDefault;
        if (value.IsEqual(corvo_wstring(u"1")) || value.IsEqual(corvo_wstring(u"0")) ||
            value.IsEqual(corvo_wstring(u"2")))
        {
            checked = value.IsEqual(corvo_wstring(u"2"));
        }
        else if (value.GetLength() > 0)
        {
            ReadFlag(DSSSLConfiguration::KEY_CheckCertRevocation, revocationDefault);
        }
        CheckItem(PR_IDC_CHECK_REVOCATION, checked);
        CheckItem(PR_IDC_ACCEPT_UNDETERMINED, false);
    }
    else
    {
        // Without the switch, both revocation values are plain "1"/"0" flags.
        CheckItem(PR_IDC_CHECK_REVOCATION, ReadFlag(DSSSLConfiguration::KEY_CheckCertRevocation, revocationDefault));
        CheckItem(PR_IDC_ACCEPT_UNDETERMINED, ReadFlag(DSSSLConfiguration::KEY_AcceptUndeterminedRevocation, false));
    }
    if (m_configuration.IsEnableMinTlsDlgElement())
    {
        const bool unrestrictedAllowed = DSSSLHelperMethods::IsSsl2AndSsl3Allowed();
        for (std::size_t i = 0; i < std::size(MIN_TLS_TEXTS); ++i)
        {
            if ((i < DS_TLS_UNRESTRICTED) || unrestrictedAllowed)
            {
                AddComboString(PR_IDC_MIN_TLS, corvo_wstring(MIN_TLS_TEXTS[i]));
            }
        }
        // The fallback starts at TLS 1.2 and may be replaced by the product's minimum. position
        // starts at the fallback and ParseMinTls may overwrite it from the DSN's text.
        std::int32_t fallback = DS_TLS_1_2;
        DSSSLHelperMethods::ReadProductMinTls(fallback);
        std::int32_t position = fallback;
        DSSSLHelperMethods::ParseMinTls(m_configuration.GetMinTlsVer(), position);
        // A parsed "unrestricted" that this machine does not allow reverts to the fallback,
        // because that entry was never added and its index would not exist in the combo.
        if ((DS_TLS_UNRESTRICTED == position) && !unrestrictedAllowed)
        {
            position = fallback;
        }
        SelectComboIndex(PR_IDC_MIN_TLS, position);
    }
    else
    {
        // With the element disabled, the label and drop-down are hidden, and DoOkAction leaves
        // MinTlsVer as it was.
        ShowItem(PR_IDC_MIN_TLS_LABEL, false);
        ShowItem(PR_IDC_MIN_TLS, false);
    }
    // The client fields are filled even when two-way SSL is off; UpdateControls only disables
    // them.
    CheckItem(PR_IDC_TWO_WAY_SSL, ReadFlag(DSSSLConfiguration::KEY_TwoWaySSL, false));
    SetItemText(PR_IDC_CLIENT_CERT, m_configuration.GetClientCert());
    SetItemText(PR_IDC_CLIENT_KEY, m_configuration.GetClientPrivateKeyFile());
    SetItemText(PR_IDC_CLIENT_KEY_PASSWORD, m_configuration.GetClientPrivateKeyPassword());
    // Must come after every check box holds its loaded state, since UpdateControls reads those
    // states.
    UpdateControls();
}

bool PRSSLDialog::HandleCommand(std::int32_t in_id, std::int32_t)
{
    switch (in_id)
    {
        case PR_IDC_ENABLE_SSL:
            // Only a click on Enable SSL marks it as touched; a forced or loaded value does not.
            m_isSslTouched = true;
            UpdateControls();
            return true;
        // These boxes change which other controls are enabled, so the rules are recomputed. The
        // remaining check boxes govern nothing and need no update.
        case PR_IDC_ALLOW_SELF_SIGNED:
        case PR_IDC_USE_SYSTEM_TRUST_STORE:
        case PR_IDC_TWO_WAY_SSL:
            UpdateControls();
            return true;
        case PR_IDC_TRUSTED_CERTS_BROWSE:
            BrowseForFile(PR_IDC_TRUSTED_CERTS);
            return true;
        case PR_IDC_CLIENT_CERT_BROWSE:
            BrowseForFile(PR_IDC_CLIENT_CERT);
            return true;
        case PR_IDC_CLIENT_KEY_BROWSE:
            BrowseForFile(PR_IDC_CLIENT_KEY);
            return true;
        case PR_IDC_CLIENT_KEY_PASSWORD_OPTIONS:
            // Without a password configuration the button does nothing, but the click still counts
            // as handled.
            if (DSUidPwdConfiguration* password = m_configuration.GetClientPrivateKeyPwdConfiguration())
            {
                DSPasswordOptionsDialog::Show(View(), *password);
            }
            return true;
        default:
            return false;
    }
}

void PRSSLDialog::UpdateControls()
{
    const bool ssl = IsChecked(PR_IDC_ENABLE_SSL);
    const bool systemStore = IsChecked(PR_IDC_USE_SYSTEM_TRUST_STORE);
    const bool twoWay = IsChecked(PR_IDC_TWO_WAY_SSL);
    // Revocation checking is offered only when the system store is used and self-signed
    // certificates are not allowed. For example, system store on and self-signed off gives true;
    // self-signed on gives false.
    const bool revocable = !IsChecked(PR_IDC_ALLOW_SELF_SIGNED) && systemStore;
    for (const std::int32_t id : {PR_IDC_ALLOW_CN_MISMATCH, PR_IDC_ALLOW_SELF_SIGNED, PR_IDC_USE_SYSTEM_TRUST_STORE,
                                  PR_IDC_MIN_TLS, PR_IDC_TWO_WAY_SSL})
    {
        EnableItem(id, ssl);
    }
    // The trusted-certificate file matters only without the system store. Its edit and Browse
    // button need SSL on and the system store off.
    EnableItem(PR_IDC_TRUSTED_CERTS, ssl && !systemStore);
    EnableItem(PR_IDC_TRUSTED_CERTS_BROWSE, ssl && !systemStore);
    EnableItem(PR_IDC_CHECK_REVOCATION, ssl && revocable);
    // Under the product switch, Accept Undetermined is both disabled and hidden, matching
    // Initialize, which cleared it.
    const bool switchOn = DSProductHelper::IsNonBinarySetCcrAllowUndeterminedRevokeDisabled();
    EnableItem(PR_IDC_ACCEPT_UNDETERMINED, ssl && revocable && !switchOn);
    ShowItem(PR_IDC_ACCEPT_UNDETERMINED, !switchOn);
    for (const std::int32_t id : std::initializer_list<std::int32_t>{
             PR_IDC_CLIENT_CERT_BROWSE, PR_IDC_CLIENT_CERT, PR_IDC_CLIENT_KEY_BROWSE, PR_IDC_CLIENT_KEY,
             PR_IDC_CLIENT_KEY_PASSWORD, PR_IDC_CLIENT_KEY_PASSWORD_OPTIONS})
    {
        // The client certificate, key and key-password controls need both SSL and two-way SSL.
        EnableItem(id, ssl && twoWay);
    }
}

void PRSSLDialog::DoOkAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DoOkAction");
    // Disabled controls keep their checked state and are saved as is. Turning SSL off therefore
    // still stores every sub-option.
    m_configuration.SetSsl(Flag(IsChecked(PR_IDC_ENABLE_SSL)), m_isSslTouched);
    m_configuration.SetAllowHostNameCNMismatch(Flag(IsChecked(PR_IDC_ALLOW_CN_MISMATCH)));
    m_configuration.SetAllowSelfSignedServerCert(Flag(IsChecked(PR_IDC_ALLOW_SELF_SIGNED)));
    m_configuration.SetTrustedCerts(GetItemText(PR_IDC_TRUSTED_CERTS));
    m_configuration.SetUseSystemTrustStore(Flag(IsChecked(PR_IDC_USE_SYSTEM_TRUST_STORE)));
    const bool revocation = IsChecked(PR_IDC_CHECK_REVOCATION);
    // With the switch, the box maps to "2" or "0", the reverse of Initialize's reading; without
    // it, to "1" or "0".
    m_configuration.SetCheckCertRevocation(DSProductHelper::IsNonBinarySetCcrAllowUndeterminedRevokeDisabled()
                                               ? corvo_wstring(revocation ? u"2" : u"0")
                                               : Flag(revocation));
    // Saved even while hidden. Under the switch Initialize cleared the box, so "0" is written.
    m_configuration.SetAcceptUndeterminedRevocation(Flag(IsChecked(PR_IDC_ACCEPT_UNDETERMINED)));
    if (m_configuration.IsEnableMinTlsDlgElement())
    {
        // The selected text, such as "1.2", is stored, not its index.
        m_configuration.SetMinTlsVer(GetComboSelectedText(PR_IDC_MIN_TLS));
    }
    m_configuration.SetTwoWaySSL(Flag(IsChecked(PR_IDC_TWO_WAY_SSL)));
    m_configuration.SetClientCert(GetItemText(PR_IDC_CLIENT_CERT));
    m_configuration.SetClientPrivateKeyFile(GetItemText(PR_IDC_CLIENT_KEY));
    DSUidPwdConfiguration* password = m_configuration.GetClientPrivateKeyPwdConfiguration();
    // When the key password has its own configuration, the text goes through it. Otherwise it is
    // set directly on the SSL configuration.
    if (nullptr != password)
    {
        password->SetConfigValFromField(GetItemText(PR_IDC_CLIENT_KEY_PASSWORD));
    }
    else
    {
        m_configuration.SetClientPrivateKeyPassword(GetItemText(PR_IDC_CLIENT_KEY_PASSWORD));
    }
    corvo_wstring title;
    corvo_wstring text;
    // The not-saved notice appears only when two-way SSL is in use and the password configuration
    // supplies a message. The dialog still closes with OK afterwards.
    if (IsChecked(PR_IDC_ENABLE_SSL) && IsChecked(PR_IDC_TWO_WAY_SSL) && (nullptr != password) &&
        password->GetPwdNotSavedInfoMsg(title, text))
    {
        View().ShowMessage(title.GetAsUTF8(), text.GetAsUTF8());
    }
    EndDialog(DS_IDOK);
}
} // namespace Corvo::Presto
