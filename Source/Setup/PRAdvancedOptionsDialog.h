// "Advanced Options": the less common connection keys of a DSN, each shown as a text or a check
// box and stored only when the user presses OK.
#pragma once

#include "Dialogs/DSDialog.h"

namespace Corvo::Presto {
class PRDSNConfiguration;

class PRAdvancedOptionsDialog : public Corvo::DriverSupport::DSDialog
{
public:
    explicit PRAdvancedOptionsDialog(PRDSNConfiguration& io_configuration);
    static bool Show(Corvo::DriverSupport::IDSDialogView& io_parent, PRDSNConfiguration& io_configuration);

protected:
    void Initialize() override;
    void DoOkAction() override;

private:
    PRDSNConfiguration& m_configuration;
};
} // namespace Corvo::Presto
