// What a set-up dialog and the window that shows it say to each other. The dialogs (presenters
// inside the driver) and the GTK 3 windows (libnimbuswayodbcS.so, loaded only when a window is
// shown) are built apart: they meet only through the virtual operations and header-only standard
// types of this file, so the window library needs none of the driver's symbols.
//
// A dialog is a table of controls (each with the identifier its handlers dispatch on) and a map of
// their state: text, check mark, enabled, visible, list items and selection. The window mirrors
// the state, reports each user action as a command (identifier and notification code, as Win32
// dialogs do), and refreshes itself from the state after each command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Corvo::DriverSupport {
enum class DSControlKind : std::int32_t
{
    LABEL,
    EDIT,
    BUTTON,
    CHECK_BOX,
    RADIO,
    GROUP_BOX,
    // A list the user picks from; the text is the selected item.
    DROP_DOWN_LIST,
    // An edit with a list of suggestions.
    DROP_DOWN_COMBO
};

enum DSControlStyle : std::uint32_t
{
    DS_STYLE_NONE = 0,
    DS_STYLE_PASSWORD = 1,
    DS_STYLE_DIGITS = 2,
    DS_STYLE_SORTED = 4,
    DS_STYLE_MULTI_LINE = 8,
    DS_STYLE_READ_ONLY = 16,
    // The button that Enter presses.
    DS_STYLE_DEFAULT = 32
};

// One control of a dialog's table: position and size in dialog units (a quarter of the average
// character width, an eighth of the character height), as the dialog was designed.
struct DSControlSpec
{
    std::int32_t m_id;
    DSControlKind m_kind;
    // UTF-8, "&" before a keyboard accelerator ("&&" for the character itself).
    const char* m_text;
    std::int16_t m_x;
    std::int16_t m_y;
    std::int16_t m_width;
    std::int16_t m_height;
    std::uint32_t m_style;
    // Characters an edit accepts at most; 0 for no limit.
    std::int32_t m_maxLength;
};

struct DSDialogSpec
{
    // The window's name for tests and logs ("PRMainDialog").
    const char* m_name;
    const char* m_title;
    std::int16_t m_width;
    std::int16_t m_height;
    const DSControlSpec* m_controls;
    std::size_t m_count;
};

struct DSControlState
{
    // UTF-8. The text of a label, button, edit or the selected item of a list.
    std::string m_text;
    std::vector<std::string> m_items;
    // The selected item of a list, -1 for none.
    std::int32_t m_selected = -1;
    bool m_checked = false;
    bool m_enabled = true;
    bool m_visible = true;
};

using DSControlStates = std::map<std::int32_t, DSControlState>;

// The notification codes a dialog's handlers look at (those of Win32 dialogs).
enum DSNotification : std::int32_t
{
    DS_BN_CLICKED = 0,
    DS_CBN_SELCHANGE = 1,
    DS_CBN_DROPDOWN = 7,
    DS_EN_CHANGE = 0x300
};

// The end of a dialog: OK, Cancel, or a window that could not be shown.
enum DSDialogResult : std::int32_t
{
    DS_DIALOG_FAILED = -1,
    DS_IDCANCEL = 0,
    DS_IDOK = 1
};

// The standard identifiers of the OK and Cancel buttons.
inline constexpr std::int32_t DS_ID_OK = 1;
inline constexpr std::int32_t DS_ID_CANCEL = 2;

struct DSFileRequest
{
    std::string m_title;
    // The name of the file type offered ("DSN Definition") and its pattern ("*.sdc"); empty for all files.
    std::string m_filterName;
    std::string m_pattern;
    std::string m_defaultExtension;
    // A file to write (may be new) rather than an existing file to read.
    bool m_save = false;
};

class IDSDialogView;

// The dialog as its window sees it.
class IDSDialog
{
public:
    virtual const DSDialogSpec& GetSpec() const = 0;
    // The window title as the dialog set it.
    virtual const std::string& GetTitle() const = 0;
    virtual DSControlStates& GetControls() = 0;
    // Once, when the window exists and before it is shown: the dialog fills its controls.
    virtual void OnInitialize(IDSDialogView& io_view) = 0;
    // A user action on a control; the window copied the control's new state in beforehand.
    virtual void OnCommand(std::int32_t in_id, std::int32_t in_notification) = 0;
    // The window's close box or Escape: Cancel.
    virtual void OnClose() = 0;
    virtual bool IsEnded() const = 0;
    virtual std::int32_t GetResult() const = 0;

protected:
    ~IDSDialog() = default;
};

// What a dialog may ask of its window.
class IDSDialogView
{
public:
    // A modal warning box with an OK button.
    virtual void ShowMessage(const std::string& in_title, const std::string& in_text) = 0;
    // False when the user cancels; io_path holds the initial name and receives the choice.
    virtual bool ChooseFile(const DSFileRequest& in_request, std::string& io_path) = 0;
    virtual bool ChooseFolder(const std::string& in_title, std::string& out_path) = 0;
    // Runs another dialog modally over this one.
    virtual std::int32_t RunChild(IDSDialog& io_child) = 0;
    virtual void SetWaitCursor(bool in_wait) = 0;

protected:
    ~IDSDialogView() = default;
};

// The C entry points of the window library.
extern "C" {
// Nonzero when windows can be shown on this thread; otherwise the reason, NUL-terminated.
typedef int (*DSSetupIsAvailableFunction)(char* out_reason, int in_reasonSize);
// Runs the dialog modally; the parent window handle only says that a window is allowed and is never
// dereferenced. Returns the dialog's result, or DS_DIALOG_FAILED with the reason.
typedef std::int32_t (*DSSetupRunDialogFunction)(IDSDialog* io_dialog, void* in_parentWindow, char* out_reason,
                                                 int in_reasonSize);
}
inline constexpr const char* DS_SETUP_IS_AVAILABLE = "NimbuswaySetupIsAvailable";
inline constexpr const char* DS_SETUP_RUN_DIALOG = "NimbuswaySetupRunDialog";
inline constexpr const char* DS_SETUP_LIBRARY_NAME = "libnimbuswayodbcS.so";
} // namespace Corvo::DriverSupport
