// "Kinit Options": how the connection obtains a Kerberos ticket itself (from a keytab or a
// password) before it connects with Kerberos.
#pragma once

#include "Dialogs/DSDialog.h"

namespace Corvo::Presto {
class PRDSNConfiguration;

enum PRKinitControl : std::int32_t
{
    PR_IDC_KINIT_TYPE = 1141,
    PR_IDC_KERBEROS_USERNAME = 1142,
    PR_IDC_KERBEROS_KEYTAB = 1143,
    PR_IDC_KEYTAB_BROWSE = 1144,
    PR_IDC_KERBEROS_PASSWORD = 1145,
    PR_IDC_DELEGATE_KRB_CREDS = 1157
};

class PRKinitOptionsDialog : public Corvo::DriverSupport::DSDialog
{
public:
    explicit PRKinitOptionsDialog(PRDSNConfiguration& io_configuration);
    static bool Show(Corvo::DriverSupport::IDSDialogView& io_parent, PRDSNConfiguration& io_configuration);

protected:
    void Initialize() override;
    void DoOkAction() override;
    bool HandleCommand(std::int32_t in_id, std::int32_t in_notification) override;

private:
    void UpdateControls();

    PRDSNConfiguration& m_configuration;
};
} // namespace Corvo::Presto
