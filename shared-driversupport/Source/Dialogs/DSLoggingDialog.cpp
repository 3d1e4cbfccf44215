/*
 * Runs the "Logging Configuration" dialog over a DSN's configuration, built from a constant table
 * of controls whose captions are then replaced by loaded string resources. Initialize fills the
 * fields from the configuration, HandleCommand routes each control's events, and UpdateControls
 * and UpdateOkButton keep the fields and the OK button in step with the chosen level. DoOkAction
 * writes the four logging values back to the configuration. Export writes the DSN's settings to a
 * text file of key=value lines, leaving out fixed keys and stored-only-encrypted ones. Import
 * reads such a file back into the configuration and closes the dialog with Cancel.
 */
#include "Dialogs/DSLoggingDialog.h"

#include "DSILog.h"
#include "Dialogs/DSStringResources.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "TextFile.h"

#include <cstdlib>
#include <iterator>
#include <pwd.h>
#include <unistd.h>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSLoggingDialog";

// Each row gives a control's id, kind, caption, placement, size and style. The ids 8015 to 8018
// and 8020 name only static labels and the group box, which SetControlTexts addresses by these
// same numbers.
constexpr DSControlSpec CONTROLS[] = {
    {8015, DSControlKind::LABEL, "Log &Level:", 8, 11, 55, 8, DS_STYLE_NONE, 0},
    {DS_IDC_LOG_LEVEL, DSControlKind::DROP_DOWN_LIST, "", 69, 9, 196, 90, DS_STYLE_NONE, 0},
    {8016, DSControlKind::LABEL, "Log &Directory:", 8, 29, 58, 8, DS_STYLE_NONE, 0},
    {DS_IDC_LOG_PATH, DSControlKind::EDIT, "", 69, 27, 141, 12, DS_STYLE_NONE, 0},
    {DS_IDC_LOG_BROWSE, DSControlKind::BUTTON, "&Browse...", 213, 26, 50, 14, DS_STYLE_NONE, 0},
    {8020, DSControlKind::GROUP_BOX, "Log Rotation", 6, 47, 260, 50, DS_STYLE_NONE, 0},
    {8017, DSControlKind::LABEL, "Max &Number Files:", 14, 62, 60, 8, DS_STYLE_NONE, 0},
    {DS_IDC_LOG_FILE_COUNT, DSControlKind::EDIT, "", 82, 58, 176, 14, DS_STYLE_DIGITS, 0},
    {8018, DSControlKind::LABEL, "Max File &Size (MB):", 14, 78, 60, 8, DS_STYLE_NONE, 0},
    {DS_IDC_LOG_FILE_SIZE, DSControlKind::EDIT, "", 82, 76, 176, 14, DS_STYLE_DIGITS, 0},
    {DS_IDC_LOG_IMPORT, DSControlKind::BUTTON, "Import Configuration...", 70, 103, 95, 14, DS_STYLE_NONE, 0},
    {DS_IDC_LOG_EXPORT, DSControlKind::BUTTON, "Export Configuration...", 171, 103, 95, 14, DS_STYLE_NONE, 0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 160, 123, 50, 14, DS_STYLE_DEFAULT, 0},
    {DS_ID_CANCEL, DSControlKind::BUTTON, "Cancel", 216, 123, 50, 14, DS_STYLE_NONE, 0},
};
constexpr DSDialogSpec SPEC = {"DSLoggingDialog", "Logging Configuration", 272, 143, CONTROLS, std::size(CONTROLS)};

// The combo's rows follow this order, so a row's index is the level's number. Initialize selects
// the number StringToLogLevel returns, and DoOkAction stores the selected index, so the order must
// match that numbering. Index 0, LOG_OFF, is what UpdateControls and UpdateOkButton treat as
// logging off.
constexpr const char* LEVEL_NAMES[] = {"LOG_OFF",  "LOG_FATAL", "LOG_ERROR", "LOG_WARNING",
                                       "LOG_INFO", "LOG_DEBUG", "LOG_TRACE"};

// The keys an exported file leaves out.
constexpr const char16_t* NOT_EXPORTED[] = {u"DSN",          u"Driver",       u"LogLevel",    u"LogPath",
                                            u"LogNamespace", u"LogFileCount", u"LogFileSize", u"PWD"};
} // namespace

DSLoggingDialog::DSLoggingDialog(DSDSNConfiguration& io_configuration, bool in_allowImportExport)
    : DSDialog(SPEC, io_configuration.GetLog(), DS_NS, CLASS_NAME), m_configuration(io_configuration),
      m_allowImportExport(in_allowImportExport)
{}

// The dialog lives only for this call. Any change reaches the caller through io_configuration,
// which DoOkAction or an import modifies in place.
bool DSLoggingDialog::Show(IDSDialogView& io_parent, DSDSNConfiguration& io_configuration, bool in_allowImportExport)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_configuration.GetLog(), DS_NS, CLASS_NAME, "Show");
    DSLoggingDialog dialog(io_configuration, in_allowImportExport);
    return DS_IDOK == dialog.RunOver(io_parent);
}

void DSLoggingDialog::SetControlTexts()
{
    // Pairs of a control id and the string resource that replaces the table's built-in caption.
    static constexpr std::pair<std::int32_t, std::uint32_t> TEXTS[] = {
        {8015, 9125},     {8016, 9126},        {DS_IDC_LOG_BROWSE, 9113}, {8020, 9118},
        {8017, 9116},     {8018, 9117},        {DS_IDC_LOG_IMPORT, 1096}, {DS_IDC_LOG_EXPORT, 1097},
        {DS_ID_OK, 9114}, {DS_ID_CANCEL, 9115}};
    SetTitle(LoadStringResource(9124));
    for (const auto& [id, text] : TEXTS)
    {
        SetItemText(id, LoadStringResource(text));
    }
}

// Texts are set before the combo is filled and selected, and the level is selected before
// UpdateControls reads the selection back to enable the other fields.
void DSLoggingDialog::Initialize()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "Initialize");
    SetControlTexts();
    ResetCombo(DS_IDC_LOG_LEVEL);
    for (const char* name : LEVEL_NAMES)
    {
        AddComboString(DS_IDC_LOG_LEVEL, corvo_wstring::CreateFromUTF8(name));
    }
    SelectComboIndex(DS_IDC_LOG_LEVEL,
                     static_cast<std::int32_t>(Corvo::DSI::DSILog::StringToLogLevel(m_configuration.GetLogLevel())));
    SetItemText(DS_IDC_LOG_PATH, m_configuration.GetLogPath());
    SetItemText(DS_IDC_LOG_FILE_COUNT, m_configuration.GetLogFileCount());
    SetItemText(DS_IDC_LOG_FILE_SIZE, m_configuration.GetLogFileSize());
    // Without import/export the two buttons are both disabled and hidden, so they can neither be
    // clicked nor be seen.
    if (!m_allowImportExport)
    {
        for (const std::int32_t id : std::initializer_list<std::int32_t>{DS_IDC_LOG_EXPORT, DS_IDC_LOG_IMPORT})
        {
            EnableItem(id, false);
            ShowItem(id, false);
        }
    }
    // When logging cannot be edited, the four value fields are disabled and UpdateControls is
    // never run.
    if (m_configuration.IsLoggingEditable())
    {
        UpdateControls();
    }
    else
    {
        for (const std::int32_t id : std::initializer_list<std::int32_t>{DS_IDC_LOG_LEVEL, DS_IDC_LOG_PATH,
                                                                         DS_IDC_LOG_FILE_COUNT, DS_IDC_LOG_FILE_SIZE})
        {
            EnableItem(id, false);
        }
    }
}

bool DSLoggingDialog::HandleCommand(std::int32_t in_id, std::int32_t in_notification)
{
    // Returns true for each id it handles and false for any other id. The edits react only to
    // change notifications, and the combo only to selection changes.
    switch (in_id)
    {
        case DS_IDC_LOG_IMPORT:
            DoImportAction();
            return true;
        case DS_IDC_LOG_EXPORT:
            DoExportAction();
            return true;
        case DS_IDC_LOG_FILE_SIZE:
        case DS_IDC_LOG_FILE_COUNT:
        case DS_IDC_LOG_PATH:
            if (DS_EN_CHANGE == in_notification)
            {
                UpdateOkButton();
            }
            return true;
        case DS_IDC_LOG_LEVEL:
            if (DS_CBN_SELCHANGE == in_notification)
            {
                UpdateControls();
            }
            return true;
        case DS_IDC_LOG_BROWSE:
            BrowseForDir(DS_IDC_LOG_PATH);
            return true;
        default:
            return false;
    }
}

void DSLoggingDialog::UpdateControls()
{
    // Index 0 (LOG_OFF) disables the folder, browse, file-count and file-size controls. Any other
    // level enables them.
    const bool on = 0 != GetComboSelection(DS_IDC_LOG_LEVEL);
    for (const std::int32_t id : std::initializer_list<std::int32_t>{DS_IDC_LOG_PATH, DS_IDC_LOG_BROWSE,
                                                                     DS_IDC_LOG_FILE_COUNT, DS_IDC_LOG_FILE_SIZE})
    {
        EnableItem(id, on);
    }
    UpdateOkButton();
}

void DSLoggingDialog::UpdateOkButton()
{
    // OK is enabled when logging is off, or when the folder, size and count fields are all
    // non-empty. For example, LOG_INFO with an empty folder leaves OK disabled.
    const bool off = 0 == GetComboSelection(DS_IDC_LOG_LEVEL);
    EnableItem(DS_ID_OK, off || ((GetItemText(DS_IDC_LOG_PATH).GetLength() > 0) &&
                                 (GetItemText(DS_IDC_LOG_FILE_SIZE).GetLength() > 0) &&
                                 (GetItemText(DS_IDC_LOG_FILE_COUNT).GetLength() > 0)));
}

void DSLoggingDialog::DoOkAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DoOkAction");
    // The level is saved as the decimal text of its combo index, so LOG_DEBUG (index 5) is stored
    // as "5". The other fields are saved as typed.
    m_configuration.SetLogLevel(NumberConverter::ConvertInt32ToWString(GetComboSelection(DS_IDC_LOG_LEVEL)));
    m_configuration.SetLogPath(GetItemText(DS_IDC_LOG_PATH));
    m_configuration.SetLogFileSize(GetItemText(DS_IDC_LOG_FILE_SIZE));
    m_configuration.SetLogFileCount(GetItemText(DS_IDC_LOG_FILE_COUNT));
    EndDialog(DS_IDOK);
}

void DSLoggingDialog::BrowseForDir(std::int32_t in_editId)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "BrowseForDir");
    std::string path;
    // If the folder chooser is cancelled, the field keeps its text. On a choice, OK is rechecked
    // because the folder may now be filled.
    if (View().ChooseFolder(LoadStringResource(9119).GetAsUTF8(), path))
    {
        SetItemText(in_editId, corvo_wstring::CreateFromUTF8(path));
        UpdateOkButton();
    }
}

std::string DSLoggingDialog::DefaultFileName()
{
    // The user's documents folder, which is the home folder here.
    const char* home = std::getenv("HOME");
    // When HOME is unset or empty, an empty name is returned and the chooser proposes none.
    // HOME=/home/u gives "/home/u/backup.sdc".
    if ((nullptr == home) || ('\0' == *home))
    {
        return std::string();
    }
    return std::string(home) + "/backup.sdc";
}

void DSLoggingDialog::DoExportAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DoExportAction");
    // The request differs from the import's only in its title resource and the final flag.
    DSFileRequest request{LoadStringResource(1098).GetAsUTF8(), "DSN Definition", "*.sdc", "sdc", true};
    std::string path = DefaultFileName();
    if (!View().ChooseFile(request, path))
    {
        return;
    }
    // The map uses the configuration's own key comparison, so erasing by name matches the way
    // FillConnectionSettings stored the keys.
    Corvo::DSI::DSIConnSettingRequestMap settings(m_configuration.GetKeyCompareFlag());
    m_configuration.FillConnectionSettings(settings);
    for (const char16_t* key : NOT_EXPORTED)
    {
        settings.erase(corvo_wstring(key));
    }
    // erase returns the next entry, so the iterator advances only when nothing was removed.
    for (auto entry = settings.begin(); entry != settings.end();)
    {
        entry = m_configuration.IsStoredOnlyEncrypted(entry->first) ? settings.erase(entry) : std::next(entry);
    }
    // Checked whole before the file is made: a refused export writes nothing.
    for (const auto& [key, value] : settings)
    {
        m_configuration.CheckNotInClear(key, value.GetWStringValue());
    }
    // The file may hold stored secrets: only its owner reads it.
    TextFile file(corvo_wstring::CreateFromUTF8(path), OPENMODE_WRITE_NEW, m_log, true, true);
    // One line per remaining setting, written as key=value.
    for (const auto& [key, value] : settings)
    {
        file.WriteLine(key + corvo_wstring(u"=") + value.GetWStringValue());
    }
    file.Close();
}

void DSLoggingDialog::DoImportAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DoImportAction");
    DSFileRequest request{LoadStringResource(1099).GetAsUTF8(), "DSN Definition", "*.sdc", "sdc", false};
    std::string path = DefaultFileName();
    if (!View().ChooseFile(request, path))
    {
        return;
    }
    // The inner block closes the file before the settings are loaded.
    Corvo::DSI::DSIConnSettingRequestMap settings(m_configuration.GetKeyCompareFlag());
    {
        TextFile file(corvo_wstring::CreateFromUTF8(path), OPENMODE_READONLY, m_log, true);
        std::string line;
        while (file.ReadLine(line))
        {
            // A line with no '=' is skipped. The value is everything after the first '=', so
            // "A=b=c" gives key "A" and value "b=c"; the key is not trimmed.
            const std::size_t equals = line.find('=');
            if (std::string::npos == equals)
            {
                continue;
            }
            // The first line of a key wins.
            settings.emplace(corvo_wstring(line.substr(0, equals)), Variant(corvo_wstring(line.substr(equals + 1))));
        }
    }
    // The import ends the dialog with Cancel, so the dialog's own OK handling does not run and
    // Show returns false.
    m_configuration.Load(settings, false);
    EndDialog(DS_IDCANCEL);
}
} // namespace Corvo::DriverSupport
