// The base of every set-up dialog: the state of its controls (the model its window mirrors), the
// common operations on them, and the dispatch of the window's commands to the dialog's handlers, in
// which set-up errors and diagnostics are shown in the common "DSN Configuration Error" box and the
// dialog stays open. A dialog runs modally as a top-level window or over another dialog.
#pragma once

#include "Dialogs/DSDialogView.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "corvo_wstring.h"

#include <cstdint>
#include <string>

namespace Corvo::DriverSupport {
class DSDialogUtils
{
public:
    // The exception's message in the driver's locale.
    static Corvo::Support::corvo_wstring GetErrorMessageText(const Corvo::Support::ErrorException& in_error);
};

class DSDialog : public IDSDialog
{
public:
    // in_namespace and in_className name the dialog in log lines.
    DSDialog(const DSDialogSpec& in_spec, Corvo::Support::ILogger* in_log, const char* in_namespace,
             const char* in_className);
    virtual ~DSDialog() = default;
    DSDialog(const DSDialog&) = delete;
    DSDialog& operator=(const DSDialog&) = delete;

    const DSDialogSpec& GetSpec() const override { return m_spec; }
    const std::string& GetTitle() const override { return m_title; }
    DSControlStates& GetControls() override { return m_controls; }
    void OnInitialize(IDSDialogView& io_view) override;
    void OnCommand(std::int32_t in_id, std::int32_t in_notification) override;
    void OnClose() override;
    bool IsEnded() const override { return m_isEnded; }
    std::int32_t GetResult() const override { return m_result; }

    // Runs the dialog modally over another dialog's window.
    std::int32_t RunOver(IDSDialogView& io_parent);
    // Runs the dialog modally as a window of its own; throws ErrorException "DSDialogUnavailable"
    // with the reason when no window can be shown.
    std::int32_t RunTopLevel(void* in_parentWindow);

    Corvo::Support::ILogger* GetLog() const { return m_log; }

protected:
    virtual void Initialize() = 0;
    // OK; Cancel ends the dialog with nothing stored.
    virtual void DoOkAction() = 0;
    // Every other command; false for one the dialog does not handle.
    virtual bool HandleCommand(std::int32_t in_id, std::int32_t in_notification) { return false; }

    void EndDialog(std::int32_t in_result);
    IDSDialogView& View();
    void SetTitle(const Corvo::Support::corvo_wstring& in_title) { m_title = in_title.GetAsUTF8(); }

    DSControlState& Control(std::int32_t in_id);
    // The text without leading and trailing white space.
    Corvo::Support::corvo_wstring GetItemText(std::int32_t in_id);
    void SetItemText(std::int32_t in_id, const Corvo::Support::corvo_wstring& in_text);
    bool IsChecked(std::int32_t in_id) { return Control(in_id).m_checked; }
    void CheckItem(std::int32_t in_id, bool in_checked) { Control(in_id).m_checked = in_checked; }
    void EnableItem(std::int32_t in_id, bool in_enabled) { Control(in_id).m_enabled = in_enabled; }
    void ShowItem(std::int32_t in_id, bool in_visible) { Control(in_id).m_visible = in_visible; }
    // Lists: emptying also empties the text; a sorted list keeps its items in order.
    void ResetCombo(std::int32_t in_id);
    void AddComboString(std::int32_t in_id, const Corvo::Support::corvo_wstring& in_text);
    // The selected item, trimmed; empty when nothing is selected.
    Corvo::Support::corvo_wstring GetComboSelectedText(std::int32_t in_id);
    // Selects the first item equal to the text (ignoring case); false when there is none.
    bool SelectComboString(std::int32_t in_id, const Corvo::Support::corvo_wstring& in_text);
    void SelectComboIndex(std::int32_t in_id, std::int32_t in_index);
    std::int32_t GetComboSelection(std::int32_t in_id) { return Control(in_id).m_selected; }

    void ShowWarningMessage(const Corvo::Support::corvo_wstring& in_text);
    void ShowErrorMessage(const Corvo::Support::ErrorException& in_error);
    void SetWaitCursor() { View().SetWaitCursor(true); }
    void SetArrowCursor() { View().SetWaitCursor(false); }
    // Lets the user pick an existing file into the edit; cancelling leaves the edit as it was.
    void BrowseForFile(std::int32_t in_editId);

    // Runs the handler; set-up errors and diagnostics are logged and shown, and the dialog stays open.
    template <typename Handler>
    void Guarded(const char* in_method, Handler&& in_handler);

    Corvo::Support::ILogger* m_log;
    const char* m_namespace;
    const char* m_className;

private:
    // Inside a catch handler; never throws.
    void ReportFailure(const char* in_method) noexcept;
    void ShowFailure(const char* in_method);

    const DSDialogSpec& m_spec;
    std::string m_title;
    DSControlStates m_controls;
    IDSDialogView* m_view = nullptr;
    std::int32_t m_result = DS_IDCANCEL;
    bool m_isEnded = false;
};

template <typename Handler>
void DSDialog::Guarded(const char* in_method, Handler&& in_handler)
{
    try
    {
        in_handler();
    }
    catch (...)
    {
        ReportFailure(in_method);
    }
}
} // namespace Corvo::DriverSupport
