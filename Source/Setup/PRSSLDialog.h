// "SSL Options": the TLS settings of a DSN, with the rules that enable each control (SSL on, the
// system trust store, self-signed certificates, two-way TLS).
#pragma once

#include "Dialogs/DSDialog.h"
#include "Dialogs/DSSSLConfiguration.h"

namespace Corvo::Presto {
enum PRSSLControl : std::int32_t
{
    PR_IDC_MIN_TLS = 1120,
    PR_IDC_MIN_TLS_LABEL = 1121,
    PR_IDC_ENABLE_SSL = 1122,
    PR_IDC_ALLOW_CN_MISMATCH = 1123,
    PR_IDC_ALLOW_SELF_SIGNED = 1124,
    PR_IDC_TRUSTED_CERTS = 1125,
    PR_IDC_TRUSTED_CERTS_BROWSE = 1126,
    PR_IDC_USE_SYSTEM_TRUST_STORE = 1128,
    PR_IDC_CHECK_REVOCATION = 1129,
    PR_IDC_CLIENT_CERT_BROWSE = 1130,
    PR_IDC_CLIENT_CERT = 1131,
    PR_IDC_CLIENT_KEY_BROWSE = 1132,
    PR_IDC_CLIENT_KEY = 1133,
    PR_IDC_CLIENT_KEY_PASSWORD_OPTIONS = 1134,
    PR_IDC_TWO_WAY_SSL = 1135,
    PR_IDC_CLIENT_KEY_PASSWORD = 1136,
    PR_IDC_ACCEPT_UNDETERMINED = 1172
};

class PRSSLDialog : public Corvo::DriverSupport::DSDialog
{
public:
    // The "Enable SSL" box may change only when the switch is allowed.
    PRSSLDialog(Corvo::DriverSupport::DSSSLConfiguration& io_configuration, bool in_isSslSwitchAllowed);
    static bool Show(Corvo::DriverSupport::IDSDialogView& io_parent,
                     Corvo::DriverSupport::DSSSLConfiguration& io_configuration, bool in_isSslSwitchAllowed);

protected:
    void Initialize() override;
    void DoOkAction() override;
    bool HandleCommand(std::int32_t in_id, std::int32_t in_notification) override;

private:
    void UpdateControls();
    // The rule for every boolean: empty keeps the default, "1" and "0" set it, other text warns.
    bool ReadFlag(Corvo::DriverSupport::DSSSLConfiguration::Key in_key, bool in_default);

    Corvo::DriverSupport::DSSSLConfiguration& m_configuration;
    bool m_isSslTouched = false;
    bool m_isSslSwitchAllowed;
};
} // namespace Corvo::Presto
