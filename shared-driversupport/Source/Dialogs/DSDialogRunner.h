// Shows a set-up dialog as a window. The windows live in a library of their own (GTK 3,
// libnimbuswayodbcS.so beside the driver), loaded only when a window is about to be shown, so
// that applications which never show one never load a toolkit. Tests put another runner in its
// place.
#pragma once

#include "Dialogs/DSDialogView.h"

#include <cstdint>
#include <string>

namespace Corvo::DriverSupport {
class IDSDialogRunner
{
public:
    virtual ~IDSDialogRunner() = default;
    // Whether a window can be shown now (a display, the library, the thread); else the reason.
    virtual bool IsAvailable(std::string& out_reason) = 0;
    // The dialog's result, or DS_DIALOG_FAILED with the reason.
    virtual std::int32_t Run(IDSDialog& io_dialog, void* in_parentWindow, std::string& out_reason) = 0;
};

class DSDialogRunner
{
public:
    static IDSDialogRunner& Get();
    // Null puts the window library back.
    static void SetForTesting(IDSDialogRunner* in_runner);
};
} // namespace Corvo::DriverSupport
