// The DSN dialog: a data source is added or configured in it, and a connecting application
// prompts with it for missing settings (connection-dialog mode). It opens the option dialogs,
// tests the connection and lists the server's catalogs and schemas.
#pragma once

#include "Dialogs/DSDialog.h"

namespace Corvo::Presto {
class PRDSNConfiguration;

enum PRMainControl : std::int32_t
{
    PR_IDC_DSN = 1001,
    PR_IDC_DESCRIPTION = 1002,
    PR_IDC_UID = 1005,
    PR_IDC_LOGGING_OPTIONS = 1009,
    PR_IDC_VERSION = 1011,
    PR_IDC_HOST = 1012,
    PR_IDC_PORT = 1013,
    PR_IDC_CATALOG = 1014,
    PR_IDC_TEST = 1015,
    PR_IDC_AUTHENTICATION_TYPE = 1018,
    PR_IDC_TIME_ZONE_ID = 1022,
    PR_IDC_PASSWORD_LABEL = 1074,
    PR_IDC_PWD = 1075,
    PR_IDC_SSL_OPTIONS = 1073,
    PR_IDC_ADVANCED_OPTIONS = 1080,
    PR_IDC_PASSWORD_OPTIONS = 1082,
    PR_IDC_SCHEMA = 1085,
    PR_IDC_PROXY_OPTIONS = 1087,
    PR_IDC_SERVICE_NAME = 1098,
    PR_IDC_USE_GSSAPI = 1111,
    PR_IDC_USE_EXISTING_KRB_CREDS = 1150,
    PR_IDC_KINIT_OPTIONS = 1151
};

class PRMainDialog : public Corvo::DriverSupport::DSDialog
{
public:
    explicit PRMainDialog(PRDSNConfiguration& io_configuration);
    // True when the user confirmed the dialog. Throws ErrorException "DSDialogUnavailable" when no
    // window can be shown (no display, no window library).
    static bool Show(void* in_parentWindow, PRDSNConfiguration& io_configuration);

protected:
    void Initialize() override;
    void DoOkAction() override;
    bool HandleCommand(std::int32_t in_id, std::int32_t in_notification) override;

private:
    void SetControlTexts(bool in_isConnectionDialog);
    void FillControls();
    void UpdateControls();
    void SaveSettings();
    void DoTestAction();
    void DoLoggingDialogAction();
    void DoSslAction();
    void DoPasswordOptionsAction();
    void DoAuthenticationTypeAction();
    void DoCatalogDropDownAction();
    void DoSchemaDropDownAction();
    // The server's catalogs, or the schemas of the chosen catalog, into their box.
    void ListFromServer(std::int32_t in_box);
    Corvo::Support::corvo_wstring SelectedType();
    bool IsSelectedType(const char16_t* in_type);

    PRDSNConfiguration& m_configuration;
    // Whether a listing of catalogs, then of schemas, may differ from the last one.
    bool m_isSettingsChanged = true;
    bool m_isCatalogChanged = true;
};
} // namespace Corvo::Presto
