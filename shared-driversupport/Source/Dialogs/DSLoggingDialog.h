// "Logging Options": the driver-wide log level, folder and rotation limits (saved with the DSN into
// the driver's settings), and the export and import of a DSN's settings as a text file.
#pragma once

#include "Dialogs/DSDSNConfiguration.h"
#include "Dialogs/DSDialog.h"

namespace Corvo::DriverSupport {
enum DSLoggingControl : std::int32_t
{
    DS_IDC_LOG_FILE_SIZE = 8011,
    DS_IDC_LOG_FILE_COUNT = 8012,
    DS_IDC_LOG_PATH = 8013,
    DS_IDC_LOG_LEVEL = 8014,
    DS_IDC_LOG_BROWSE = 8019,
    DS_IDC_LOG_IMPORT = 1003,
    DS_IDC_LOG_EXPORT = 1004
};

class DSLoggingDialog : public DSDialog
{
public:
    DSLoggingDialog(DSDSNConfiguration& io_configuration, bool in_allowImportExport);
    // True when the dialog ended with OK (an import ends it with Cancel).
    static bool Show(IDSDialogView& io_parent, DSDSNConfiguration& io_configuration, bool in_allowImportExport);

protected:
    void Initialize() override;
    void DoOkAction() override;
    bool HandleCommand(std::int32_t in_id, std::int32_t in_notification) override;

private:
    void SetControlTexts();
    void UpdateControls();
    void UpdateOkButton();
    void DoImportAction();
    void DoExportAction();
    void BrowseForDir(std::int32_t in_editId);
    static std::string DefaultFileName();

    DSDSNConfiguration& m_configuration;
    bool m_allowImportExport;
};
} // namespace Corvo::DriverSupport
