// A window stand-in for the set-up dialogs: it runs each dialog as the GTK windows do (initialize,
// then user actions as commands) with a script per dialog name, records the messages shown, and
// answers the file and folder pickers. Put in place of the window library with DSDialogRunner.
#pragma once

#include "Dialogs/DSDialogRunner.h"
#include "Dialogs/DSDialogView.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace CorvoTest {
// A user's hands on one dialog.
class FakeWindow
{
public:
    explicit FakeWindow(Corvo::DriverSupport::IDSDialog& io_dialog) : m_dialog(io_dialog) {}

    // Text, IsEnabled, IsVisible and IsChecked all read through this, so they show what the dialog
    // last wrote into its control states.
    Corvo::DriverSupport::DSControlState& State(std::int32_t in_id) { return m_dialog.GetControls()[in_id]; }
    const std::string& Text(std::int32_t in_id) { return State(in_id).m_text; }
    bool IsEnabled(std::int32_t in_id) { return State(in_id).m_enabled; }
    bool IsVisible(std::int32_t in_id) { return State(in_id).m_visible; }
    bool IsChecked(std::int32_t in_id) { return State(in_id).m_checked; }
    const std::string& Title() { return m_dialog.GetTitle(); }
    bool IsEnded() { return m_dialog.IsEnded(); }

    // The text is stored before DS_EN_CHANGE is sent, so the dialog's handler reads the new value,
    // as it would after a keystroke.
    void Type(std::int32_t in_id, const std::string& in_text)
    {
        State(in_id).m_text = in_text;
        m_dialog.OnCommand(in_id, Corvo::DriverSupport::DS_EN_CHANGE);
    }
    // A button or a check box; a disabled control takes no click.
    void Click(std::int32_t in_id)
    {
        EXPECT_TRUE(IsEnabled(in_id)) << "control " << in_id << " is disabled";
        if (!IsEnabled(in_id))
        {
            return;
        }
        // The spec gives the control's kind. A check box flips, and a radio button turns on; other
        // radio buttons are left as they are for the dialog to update. The click command then goes
        // out for any kind.
        for (std::size_t i = 0; i < m_dialog.GetSpec().m_count; ++i)
        {
            const auto& control = m_dialog.GetSpec().m_controls[i];
            if ((control.m_id == in_id) && (Corvo::DriverSupport::DSControlKind::CHECK_BOX == control.m_kind))
            {
                State(in_id).m_checked = !State(in_id).m_checked;
            }
            if ((control.m_id == in_id) && (Corvo::DriverSupport::DSControlKind::RADIO == control.m_kind))
            {
                State(in_id).m_checked = true;
            }
        }
        m_dialog.OnCommand(in_id, Corvo::DriverSupport::DS_BN_CLICKED);
    }
    // Clicks only when the state differs, so the dialog's handler runs just on a real change.
    void SetChecked(std::int32_t in_id, bool in_checked)
    {
        if (IsChecked(in_id) != in_checked)
        {
            Click(in_id);
        }
    }
    // Picks an item of a list by its text.
    void Select(std::int32_t in_id, const std::string& in_item)
    {
        // On a match, the index and text are set before DS_CBN_SELCHANGE is sent. An unknown item
        // adds a failure and sends nothing.
        auto& state = State(in_id);
        for (std::size_t i = 0; i < state.m_items.size(); ++i)
        {
            if (state.m_items[i] == in_item)
            {
                state.m_selected = static_cast<std::int32_t>(i);
                state.m_text = in_item;
                m_dialog.OnCommand(in_id, Corvo::DriverSupport::DS_CBN_SELCHANGE);
                return;
            }
        }
        ADD_FAILURE() << "no item " << in_item << " in list " << in_id;
    }
    // Sends only the drop-down command, which lets a dialog that fills its list on opening do so.
    void Open(std::int32_t in_id) { m_dialog.OnCommand(in_id, Corvo::DriverSupport::DS_CBN_DROPDOWN); }
    // OK and Cancel go through Click, so a disabled button fails the expectation instead of ending
    // the dialog.
    void Ok() { Click(Corvo::DriverSupport::DS_ID_OK); }
    void Cancel() { Click(Corvo::DriverSupport::DS_ID_CANCEL); }

private:
    Corvo::DriverSupport::IDSDialog& m_dialog;
};

class FakeDialogView : public Corvo::DriverSupport::IDSDialogView, public Corvo::DriverSupport::IDSDialogRunner
{
public:
    using Script = std::function<void(FakeWindow&)>;

    // Registers this object as the runner, and the destructor removes it. Copies are deleted so
    // that only one object holds that registration.
    FakeDialogView() { Corvo::DriverSupport::DSDialogRunner::SetForTesting(this); }
    ~FakeDialogView() override { Corvo::DriverSupport::DSDialogRunner::SetForTesting(nullptr); }
    FakeDialogView(const FakeDialogView&) = delete;
    FakeDialogView& operator=(const FakeDialogView&) = delete;

    // What the user does in the dialog of that name (each time it is shown).
    void On(const std::string& in_dialog, Script in_script) { m_scripts[in_dialog] = std::move(in_script); }

    // Reports the view as available exactly when m_unavailableReason is empty.
    bool IsAvailable(std::string& out_reason) override
    {
        out_reason = m_unavailableReason;
        return m_unavailableReason.empty();
    }
    // The parent handle is ignored. When the view is unavailable, the result is DS_DIALOG_FAILED
    // with the reason, and the dialog is not recorded.
    std::int32_t Run(Corvo::DriverSupport::IDSDialog& io_dialog, void*, std::string& out_reason) override
    {
        if (!m_unavailableReason.empty())
        {
            out_reason = m_unavailableReason;
            return Corvo::DriverSupport::DS_DIALOG_FAILED;
        }
        return RunChild(io_dialog);
    }
    // Order: record the name, initialize, run the script unless initialization ended the dialog,
    // then close the dialog if it is still open, as a window closed by the user would be.
    std::int32_t RunChild(Corvo::DriverSupport::IDSDialog& io_dialog) override
    {
        m_shown.push_back(io_dialog.GetSpec().m_name);
        io_dialog.OnInitialize(*this);
        if (!io_dialog.IsEnded())
        {
            FakeWindow window(io_dialog);
            const auto script = m_scripts.find(io_dialog.GetSpec().m_name);
            if (m_scripts.end() != script)
            {
                script->second(window);
            }
        }
        if (!io_dialog.IsEnded())
        {
            io_dialog.OnClose();
        }
        return io_dialog.GetResult();
    }
    // Each message is stored as "title|text".
    void ShowMessage(const std::string& in_title, const std::string& in_text) override
    {
        m_messages.push_back(in_title + "|" + in_text);
    }
    // io_path is left untouched when the picker is cancelled.
    bool ChooseFile(const Corvo::DriverSupport::DSFileRequest&, std::string& io_path) override
    {
        if (m_chosenPath.empty())
        {
            return false;
        }
        io_path = m_chosenPath;
        return true;
    }
    // The folder picker gives the same path as the file picker.
    bool ChooseFolder(const std::string&, std::string& out_path) override { return ChooseFile({}, out_path); }
    void SetWaitCursor(bool) override {}

    // Keyed by the spec name. Calling On again for a name replaces that name's script.
    std::map<std::string, Script> m_scripts;
    // Each RunChild adds one name in the order shown, nested dialogs included.
    std::vector<std::string> m_shown;
    std::vector<std::string> m_messages;
    // Empty: pickers are cancelled.
    std::string m_chosenPath;
    // Non-empty: no window can be shown.
    std::string m_unavailableReason;
};
} // namespace CorvoTest
