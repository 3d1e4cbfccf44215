// "Password Options": whether a secret of the DSN is stored encrypted for the current user only
// or for all users of the machine. The same dialog, titled "Access Token Options", serves the
// access token. The choice applies to the configuration at once and takes effect when the DSN is saved.
#pragma once

#include "Dialogs/DSDialog.h"
#include "Dialogs/DSEncryptedConfiguration.h"

namespace Corvo::DriverSupport {
enum DSPasswordOptionsControl : std::int32_t
{
    DS_IDC_CURRENT_USER = 1000,
    DS_IDC_ALL_USERS = 1001
};

class DSPasswordOptionsDialog : public DSDialog
{
public:
    // The table of the same dialog for an access token ("Access Token Options").
    static const DSDialogSpec& GetAccessTokenOptionsSpec();

    DSPasswordOptionsDialog(DSEncryptedConfiguration& io_configuration, const DSDialogSpec& in_spec,
                            const char* in_className);
    // True when the dialog ended with OK.
    static bool Show(IDSDialogView& io_parent, DSEncryptedConfiguration& io_configuration);

protected:
    void Initialize() override;
    void DoOkAction() override;
    bool HandleCommand(std::int32_t in_id, std::int32_t in_notification) override;

private:
    DSEncryptedConfiguration& m_configuration;
};
} // namespace Corvo::DriverSupport
