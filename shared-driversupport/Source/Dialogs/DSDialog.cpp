/*
 * Holds a set-up dialog's control state and dispatches its commands. The constructor seeds one
 * DSControlState per control of the spec. The window then calls OnInitialize once, and OnCommand
 * or OnClose for each user action. The subclass's Initialize, DoOkAction and HandleCommand read
 * and change that state through Control and the item and combo helpers. Each handler runs inside
 * Guarded, so an exception is logged and shown by ShowFailure, and the dialog stays open.
 */
#include "Dialogs/DSDialog.h"

#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "DSIDriverSingleton.h"
#include "Dialogs/DSDialogRunner.h"
#include "Dialogs/DSSetupException.h"
#include "Dialogs/DSStringResources.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "tools/trace.h"

#include <algorithm>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
// String resource id of the caption that ShowWarningMessage gives every warning box.
constexpr std::uint32_t CAPTION_ID = 9101;

// Win32 lists sort ignoring case.
bool ComesBefore(const std::string& in_left, const std::string& in_right)
{
    // Compare with false ignores case, so upper_bound in AddComboString places "beta" between
    // "alpha" and "Gamma".
    return corvo_wstring::CreateFromUTF8(in_left).Compare(corvo_wstring::CreateFromUTF8(in_right), false) < 0;
}
} // namespace

corvo_wstring DSDialogUtils::GetErrorMessageText(const ErrorException& in_error)
{
    Corvo::DSI::IDriver* driver = Corvo::DSI::DSIDriverSingleton::GetDSIDriver();
    // Without a driver there is no message source to format with, so the unformatted text is
    // returned instead.
    if (nullptr == driver)
    {
        return in_error.ToUnformattedString();
    }
    corvo_wstring message;
    in_error.GetMessage(message, driver->GetMessageSource(), CorvoSettingReader::GetDriverLocale());
    return message;
}

DSDialog::DSDialog(const DSDialogSpec& in_spec, ILogger* in_log, const char* in_namespace, const char* in_className)
    : m_log(in_log), m_namespace(in_namespace), m_className(in_className), m_spec(in_spec), m_title(in_spec.m_title)
{
    for (std::size_t i = 0; i < in_spec.m_count; ++i)
    {
        const DSControlSpec& control = in_spec.m_controls[i];
        DSControlState state;
        // Edits and both list kinds start with empty text; the spec's text is used only as the
        // caption of the other kinds.
        if ((DSControlKind::EDIT != control.m_kind) && (DSControlKind::DROP_DOWN_LIST != control.m_kind) &&
            (DSControlKind::DROP_DOWN_COMBO != control.m_kind))
        {
            state.m_text = control.m_text;
        }
        m_controls.emplace(control.m_id, std::move(state));
    }
}

void DSDialog::OnInitialize(IDSDialogView& io_view)
{
    // Stored before Initialize runs so that View, message boxes and file choosers work from inside
    // the subclass's Initialize.
    m_view = &io_view;
    Guarded("Initialize", [&] { Initialize(); });
}

void DSDialog::OnCommand(std::int32_t in_id, std::int32_t in_notification)
{
    // Once the dialog has ended, no further handler runs, so a late command cannot change the
    // stored result.
    if (m_isEnded)
    {
        return;
    }
    Guarded("ActionProc", [&] {
        if (DS_ID_OK == in_id)
        {
            DoOkAction();
        }
        else if (DS_ID_CANCEL == in_id)
        {
            CORVO_LOG_FUNCTION_ENTRANCE(m_log, m_namespace, m_className, "DoCancelAction");
            EndDialog(DS_IDCANCEL);
        }
        else
        {
            HandleCommand(in_id, in_notification);
        }
    });
}

void DSDialog::OnClose()
{
    // Closing goes through the Cancel path so it is logged like a click on Cancel.
    OnCommand(DS_ID_CANCEL, DS_BN_CLICKED);
    // If the Cancel path threw before reaching EndDialog, Guarded swallowed the exception; this
    // still ends the dialog.
    if (!m_isEnded)
    {
        EndDialog(DS_IDCANCEL);
    }
}

std::int32_t DSDialog::RunOver(IDSDialogView& io_parent)
{
    return io_parent.RunChild(*this);
}

std::int32_t DSDialog::RunTopLevel(void* in_parentWindow)
{
    std::string reason;
    const std::int32_t result = DSDialogRunner::Get().Run(*this, in_parentWindow, reason);
    // Turns the runner's failure into an ErrorException whose single parameter is the runner's
    // reason, after logging it.
    if (DS_DIALOG_FAILED == result)
    {
        CORVO_LOG_ERROR(m_log, m_namespace, m_className, "Show", "The dialog cannot be shown: %s", reason.c_str());
        CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, corvo_wstring(u"DSDialogUnavailable"),
                                   std::vector<corvo_wstring>{corvo_wstring::CreateFromUTF8(reason)}));
    }
    return result;
}

void DSDialog::EndDialog(std::int32_t in_result)
{
    // Only records the outcome; nothing here closes the window.
    m_isEnded = true;
    m_result = in_result;
}

IDSDialogView& DSDialog::View()
{
    CORVO_ASSERT(nullptr != m_view);
    return *m_view;
}

DSControlState& DSDialog::Control(std::int32_t in_id)
{
    // operator[] creates a default state (empty, unchecked, enabled, visible, no selection) for an
    // id missing from the map, so this never fails.
    return m_controls[in_id];
}

corvo_wstring DSDialog::GetItemText(std::int32_t in_id)
{
    corvo_wstring text = corvo_wstring::CreateFromUTF8(Control(in_id).m_text);
    text.Trim();
    return text;
}

void DSDialog::SetItemText(std::int32_t in_id, const corvo_wstring& in_text)
{
    Control(in_id).m_text = in_text.IsNull() ? std::string() : in_text.GetAsUTF8();
}

void DSDialog::ResetCombo(std::int32_t in_id)
{
    DSControlState& control = Control(in_id);
    control.m_items.clear();
    control.m_selected = -1;
    control.m_text.clear();
}

void DSDialog::AddComboString(std::int32_t in_id, const corvo_wstring& in_text)
{
    DSControlState& control = Control(in_id);
    const std::string text = in_text.IsNull() ? std::string() : in_text.GetAsUTF8();
    bool sorted = false;
    // The sorted style is read from the spec, not the state; the loop does not stop early, so the
    // last entry with this id decides.
    for (std::size_t i = 0; i < m_spec.m_count; ++i)
    {
        if (m_spec.m_controls[i].m_id == in_id)
        {
            sorted = 0 != (m_spec.m_controls[i].m_style & DS_STYLE_SORTED);
        }
    }
    auto position = control.m_items.end();
    if (sorted)
    {
        // upper_bound puts a new item after any equal ones, so duplicates keep their insertion
        // order.
        position = std::upper_bound(control.m_items.begin(), control.m_items.end(), text, ComesBefore);
    }
    const auto index = static_cast<std::int32_t>(position - control.m_items.begin());
    control.m_items.insert(position, text);
    // Keeps the selection on the same item: with items alpha and Gamma, selection 1, and beta
    // inserted at index 1, the selection moves to 2; a selection of -1 stays -1.
    if ((control.m_selected >= index) && (control.m_selected >= 0))
    {
        ++control.m_selected;
    }
}

corvo_wstring DSDialog::GetComboSelectedText(std::int32_t in_id)
{
    const DSControlState& control = Control(in_id);
    if ((control.m_selected < 0) || (static_cast<std::size_t>(control.m_selected) >= control.m_items.size()))
    {
        return corvo_wstring(u"");
    }
    corvo_wstring text = corvo_wstring::CreateFromUTF8(control.m_items[static_cast<std::size_t>(control.m_selected)]);
    text.Trim();
    return text;
}

bool DSDialog::SelectComboString(std::int32_t in_id, const corvo_wstring& in_text)
{
    DSControlState& control = Control(in_id);
    for (std::size_t i = 0; i < control.m_items.size(); ++i)
    {
        // Going through SelectComboIndex also copies the matched item into the control's text.
        if (corvo_wstring::CreateFromUTF8(control.m_items[i]).IsEqual(in_text, false))
        {
            SelectComboIndex(in_id, static_cast<std::int32_t>(i));
            return true;
        }
    }
    return false;
}

void DSDialog::SelectComboIndex(std::int32_t in_id, std::int32_t in_index)
{
    DSControlState& control = Control(in_id);
    // An invalid index clears the selection but leaves the text as it was.
    if ((in_index < 0) || (static_cast<std::size_t>(in_index) >= control.m_items.size()))
    {
        control.m_selected = -1;
        return;
    }
    control.m_selected = in_index;
    // A drop-down list's text is its selected item, so the two are kept in step.
    control.m_text = control.m_items[static_cast<std::size_t>(in_index)];
}

void DSDialog::ShowWarningMessage(const corvo_wstring& in_text)
{
    View().ShowMessage(LoadStringResource(CAPTION_ID).GetAsUTF8(), in_text.GetAsUTF8());
}

void DSDialog::ShowErrorMessage(const ErrorException& in_error)
{
    ShowWarningMessage(DSDialogUtils::GetErrorMessageText(in_error));
}

void DSDialog::BrowseForFile(std::int32_t in_editId)
{
    DSFileRequest request;
    std::string path;
    // The request is default-constructed, so its title, filter and extension are empty and the
    // path starts empty.
    if (View().ChooseFile(request, path))
    {
        SetItemText(in_editId, corvo_wstring::CreateFromUTF8(path));
    }
}

void DSDialog::ReportFailure(const char* in_method) noexcept
{
    // Anything thrown while logging or showing the failure is only traced, since this method is
    // noexcept.
    try
    {
        ShowFailure(in_method);
    }
    catch (...)
    {
        CORVO_TRACE(1, "%s", "The failure of a set-up dialog could not be shown.");
    }
}

void DSDialog::ShowFailure(const char* in_method)
{
    try
    {
        // Rethrows the exception being handled so the catch clauses below can sort it by type;
        // this needs an active exception.
        throw;
    }
    catch (const DSSetupException& e)
    {
        const corvo_wstring message = e.GetErrorMessage();
        CORVO_LOG_ERROR(m_log, m_namespace, m_className, in_method, "%s", message.GetAsUTF8().c_str());
        ShowWarningMessage(message);
    }
    catch (const ErrorException& e)
    {
        CORVO_LOG_CURRENT_EXCEPTION(m_log, m_namespace, m_className, in_method);
        // Other driver errors are shown in the driver's locale through GetErrorMessageText.
        ShowErrorMessage(e);
    }
    catch (...)
    {
        // Nothing may cross into the window library: anything else is reported like a failed request.
        CORVO_LOG_CURRENT_EXCEPTION(m_log, m_namespace, m_className, in_method);
        ShowWarningMessage(DSSetupException(DS_SETUP_REQUEST_FAILED).GetErrorMessage());
    }
}
} // namespace Corvo::DriverSupport
