/*
 * Edits advanced settings of a DSN configuration through a dialog laid out from a static control
 * table. FIELDS ties each editable control id to a setting key and says whether the stored string
 * shows as text or as a check box state. Show builds the dialog on the stack over a parent and
 * reports whether it ended with OK. Initialize copies every setting into its control and hides two
 * optional rows when product switches ask for it. DoOkAction is the only method here that writes
 * settings: it stores all 29 controls into the configuration held by reference, then closes with
 * DS_IDOK.
 */
#include "PRAdvancedOptionsDialog.h"

#include "LogAndTrace.h"
#include "PRConstants.h"
#include "PRDSNConfiguration.h"
#include "Product/DSProductHelper.h"

#include <iterator>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace Corvo::Presto {
namespace {
// Class name reported by every log entrance in this file.
constexpr const char* CLASS_NAME = "PRAdvancedOptionsDialog";

// How a setting's stored string maps onto its control, and how the control maps back.
enum class Shown
{
    // The string is shown and saved exactly as typed.
    TEXT,
    // Checked for every value but "0" (the empty text included).
    CHECKED_UNLESS_ZERO,
    // Checked for "1" only.
    CHECKED_WHEN_ONE
};

// One edited setting: m_id must be an EDIT or CHECK_BOX id in CONTROLS, and m_key is the setting
// name looked up with GetSetting.
struct Field
{
    std::int32_t m_id;
    const char16_t* m_key;
    Shown m_shown;
};

// Array order is the order of loading and of saving. For example, an empty stored value leaves
// 1079 checked but 1161 unchecked, and OK then saves "1" and "0" for them, so unset switches are
// written out explicitly.
constexpr Field FIELDS[] = {
    {1077, u"ServerVersion", Shown::TEXT},
    {1079, u"ConnectionTest", Shown::CHECKED_UNLESS_ZERO},
    {1081, u"AutoIPD", Shown::CHECKED_UNLESS_ZERO},
    {1099, u"UseUnicodeSqlCharacterTypes", Shown::CHECKED_UNLESS_ZERO},
    {1100, u"AllowMetadataFromMultipleCatalogs", Shown::CHECKED_UNLESS_ZERO},
    {1161, u"IgnoreBrokenCatalog", Shown::CHECKED_WHEN_ONE},
    {1165, u"RemoveTypeNameParameters", Shown::CHECKED_WHEN_ONE},
    {1171, u"MuteServerWarnings", Shown::CHECKED_WHEN_ONE},
    {1152, u"UseDSNSchemaForMetadata", Shown::CHECKED_WHEN_ONE},
    {1153, u"UseSystemCatalogForMetadata", Shown::CHECKED_WHEN_ONE},
    {1154, u"UseEqualInMetadataFilters", Shown::CHECKED_WHEN_ONE},
    {1160, u"AllowHTTPRedirect", Shown::CHECKED_WHEN_ONE},
    {1166, u"AutoCommit", Shown::CHECKED_WHEN_ONE},
    {1162, u"cacheAccessToken", Shown::CHECKED_WHEN_ONE},
    {1102, u"MaxComplexTypeColumnLength", Shown::TEXT},
    {1104, u"MaxCatalogNameLen", Shown::TEXT},
    {1105, u"MaxSchemaNameLen", Shown::TEXT},
    {1108, u"MaxTableNameLen", Shown::TEXT},
    {1110, u"MaxColumnNameLen", Shown::TEXT},
    {1159, u"MaxDefaultVarCharLength", Shown::TEXT},
    {1167, u"MaxPreparedQuerySize", Shown::TEXT},
    {1156, u"CallingAppName", Shown::TEXT},
    {1113, u"ApplicationNamePrefix", Shown::TEXT},
    {1115, u"ApplicationName", Shown::TEXT},
    {1119, u"ClientTags", Shown::TEXT},
    {1117, u"ExtraCredentials", Shown::TEXT},
    {1174, u"SessionProperties", Shown::TEXT},
    {1164, u"Roles", Shown::TEXT},
    {1169, u"AccessTokenCacheLocation", Shown::TEXT},
};
// Adding or dropping a row without changing 29 stops the build.
static_assert(std::size(FIELDS) == 29, "the dialog edits 29 keys");

// Labels, edits, check boxes and the two buttons. Labels have their own ids, absent from FIELDS,
// so Initialize can hide a label together with its edit.
constexpr DSControlSpec CONTROLS[] = {
    {1078, DSControlKind::LABEL, "Server Version:", 14, 15, 50, 8, DS_STYLE_NONE, 0},
    {1077, DSControlKind::EDIT, "", 72, 13, 107, 14, DS_STYLE_NONE, 0},
    {1079, DSControlKind::CHECK_BOX, "Connection Test", 14, 36, 68, 10, DS_STYLE_NONE, 0},
    {1081, DSControlKind::CHECK_BOX, "Auto Populate Parameter Metadata", 14, 51, 130, 10, DS_STYLE_NONE, 0},
    {1099, DSControlKind::CHECK_BOX, "Use Unicode SQL Character Types", 14, 66, 170, 10, DS_STYLE_NONE, 0},
    {1100, DSControlKind::CHECK_BOX, "Allow Metadata From Multiple Catalogs", 14, 80, 141, 10, DS_STYLE_NONE, 0},
    {1161, DSControlKind::CHECK_BOX, "Ignore Broken Catalog", 14, 94, 141, 10, DS_STYLE_NONE, 0},
    {1165, DSControlKind::CHECK_BOX, "Remove Type Name Parameters", 14, 108, 170, 10, DS_STYLE_NONE, 0},
    {1171, DSControlKind::CHECK_BOX, "Mute Server Warnings", 14, 122, 116, 10, DS_STYLE_NONE, 0},
    {1152, DSControlKind::CHECK_BOX, "Use DSN Schema For Metadata", 191, 36, 127, 10, DS_STYLE_NONE, 0},
    {1153, DSControlKind::CHECK_BOX, "Use System Catalog For Metadata", 191, 51, 127, 10, DS_STYLE_NONE, 0},
    {1154, DSControlKind::CHECK_BOX, "Use Equal In Filters Of Metadata", 191, 66, 170, 10, DS_STYLE_NONE, 0},
    {1160, DSControlKind::CHECK_BOX, "Allow HTTP Redirect", 191, 81, 170, 10, DS_STYLE_NONE, 0},
    {1166, DSControlKind::CHECK_BOX, "Auto Commit Always True", 191, 94, 170, 10, DS_STYLE_NONE, 0},
    {1162, DSControlKind::CHECK_BOX, "Cache Access Token", 191, 108, 170, 10, DS_STYLE_NONE, 0},
    {1101, DSControlKind::LABEL, "Max Complex Type Column Length:", 14, 140, 116, 8, DS_STYLE_NONE, 0},
    {1102, DSControlKind::EDIT, "", 131, 137, 46, 14, DS_STYLE_DIGITS, 0},
    {1103, DSControlKind::LABEL, "Max Catalog Name Length:", 14, 158, 116, 8, DS_STYLE_NONE, 0},
    {1104, DSControlKind::EDIT, "", 131, 156, 46, 14, DS_STYLE_DIGITS, 0},
    {1106, DSControlKind::LABEL, "Max Schema Name Length:", 14, 179, 116, 8, DS_STYLE_NONE, 0},
    {1105, DSControlKind::EDIT, "", 130, 176, 46, 14, DS_STYLE_DIGITS, 0},
    {1107, DSControlKind::LABEL, "Max Table Name Length:", 14, 197, 116, 8, DS_STYLE_NONE, 0},
    {1108, DSControlKind::EDIT, "", 129, 195, 46, 14, DS_STYLE_DIGITS, 0},
    {1109, DSControlKind::LABEL, "Max Column Name Length:", 14, 216, 116, 8, DS_STYLE_NONE, 0},
    {1110, DSControlKind::EDIT, "", 129, 213, 46, 14, DS_STYLE_NONE, 0},
    {1158, DSControlKind::LABEL, "Max Varchar Column Length:", 14, 234, 116, 8, DS_STYLE_NONE, 0},
    {1159, DSControlKind::EDIT, "", 129, 232, 44, 14, DS_STYLE_NONE, 0},
    {1168, DSControlKind::LABEL, "Max Prepared Statement Length:", 14, 255, 116, 8, DS_STYLE_NONE, 0},
    {1167, DSControlKind::EDIT, "", 126, 252, 52, 14, DS_STYLE_NONE, 0},
    {1155, DSControlKind::LABEL, "CallingAppName:", 14, 274, 116, 8, DS_STYLE_NONE, 0},
    {1156, DSControlKind::EDIT, "", 129, 272, 46, 14, DS_STYLE_NONE, 0},
    {1112, DSControlKind::LABEL, "Application Name Prefix:", 186, 141, 116, 8, DS_STYLE_NONE, 0},
    {1113, DSControlKind::EDIT, "", 310, 137, 46, 14, DS_STYLE_NONE, 0},
    {1114, DSControlKind::LABEL, "Application Name:", 186, 162, 116, 8, DS_STYLE_NONE, 0},
    {1115, DSControlKind::EDIT, "", 309, 156, 46, 14, DS_STYLE_NONE, 0},
    {1118, DSControlKind::LABEL, "Client Tags:", 186, 181, 116, 8, DS_STYLE_NONE, 0},
    {1119, DSControlKind::EDIT, "", 309, 175, 46, 14, DS_STYLE_NONE, 0},
    {1116, DSControlKind::LABEL, "Extra Credentials:", 186, 198, 116, 8, DS_STYLE_NONE, 0},
    {1117, DSControlKind::EDIT, "", 309, 194, 46, 14, DS_STYLE_NONE, 0},
    {1173, DSControlKind::LABEL, "Session Properties:", 186, 215, 116, 8, DS_STYLE_NONE, 0},
    {1174, DSControlKind::EDIT, "", 309, 211, 46, 14, DS_STYLE_NONE, 0},
    {1163, DSControlKind::LABEL, "Roles: ", 186, 235, 116, 8, DS_STYLE_NONE, 0},
    {1164, DSControlKind::EDIT, "", 309, 230, 46, 14, DS_STYLE_NONE, 0},
    {1170, DSControlKind::LABEL, "AccessTokenCacheLocation: ", 185, 254, 116, 8, DS_STYLE_NONE, 0},
    {1169, DSControlKind::EDIT, "", 309, 250, 46, 14, DS_STYLE_NONE, 0},
    {DS_ID_OK, DSControlKind::BUTTON, "OK", 253, 308, 50, 14, DS_STYLE_DEFAULT, 0},
    {DS_ID_CANCEL, DSControlKind::BUTTON, "Cancel", 312, 308, 50, 14, DS_STYLE_NONE, 0},
};
// The control count comes from std::size, so it follows any change to CONTROLS.
constexpr DSDialogSpec SPEC = {"PRAdvancedOptionsDialog", "Advanced Options", 373, 340, CONTROLS, std::size(CONTROLS)};

// True only when the product info value is exactly "1"; an empty or any other value leaves the
// rows visible.
bool IsProductSwitchOn(const char16_t* in_property)
{
    return DSProductHelper::GetProductInfoValue(corvo_wstring(in_property)).IsEqual(corvo_wstring(u"1"));
}
} // namespace

// Keeps a reference, not a copy, so the configuration must outlive the dialog; Show keeps both
// within one call.
PRAdvancedOptionsDialog::PRAdvancedOptionsDialog(PRDSNConfiguration& io_configuration)
    : DSDialog(SPEC, io_configuration.GetLog(), PR_LOG_NAMESPACE, CLASS_NAME), m_configuration(io_configuration)
{}

// Returns true only when the run ended with DS_IDOK, which DoOkAction passes to EndDialog after
// saving.
bool PRAdvancedOptionsDialog::Show(IDSDialogView& io_parent, PRDSNConfiguration& io_configuration)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_configuration.GetLog(), PR_LOG_NAMESPACE, CLASS_NAME, "Show");
    // A fresh dialog for each call, destroyed when Show returns.
    PRAdvancedOptionsDialog dialog(io_configuration);
    return DS_IDOK == dialog.RunOver(io_parent);
}

void PRAdvancedOptionsDialog::Initialize()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Initialize");
    // Hidden fields are filled too, so that their values pass through OK unchanged.
    if (IsProductSwitchOn(u"disable-maxpreparedstmt"))
    {
        // The label and the edit of the prepared statement length row.
        for (const std::int32_t id : std::initializer_list<std::int32_t>{1168, 1167})
        {
            EnableItem(id, false);
            ShowItem(id, false);
        }
    }
    if (IsProductSwitchOn(u"disable-callingappname"))
    {
        // The label and the edit of the calling application name row.
        for (const std::int32_t id : std::initializer_list<std::int32_t>{1155, 1156})
        {
            EnableItem(id, false);
            ShowItem(id, false);
        }
    }
    for (const Field& field : FIELDS)
    {
        const corvo_wstring& value = m_configuration.GetSetting(corvo_wstring(field.m_key));
        switch (field.m_shown)
        {
            case Shown::TEXT:
                SetItemText(field.m_id, value);
                break;
            case Shown::CHECKED_UNLESS_ZERO:
                // "0" gives unchecked; any other text, even "false" or an empty string, gives
                // checked.
                CheckItem(field.m_id, !value.IsEqual(corvo_wstring(u"0")));
                break;
            case Shown::CHECKED_WHEN_ONE:
                // Only an exact "1" checks the box; "true" or an empty string leaves it unchecked.
                CheckItem(field.m_id, value.IsEqual(corvo_wstring(u"1")));
                break;
        }
    }
}

void PRAdvancedOptionsDialog::DoOkAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoOkAction");
    for (const Field& field : FIELDS)
    {
        // Check boxes are saved as "1" or "0" whatever string was stored, so a stored "true" under
        // CHECKED_WHEN_ONE comes back as "0".
        const corvo_wstring value = (Shown::TEXT == field.m_shown) ? GetItemText(field.m_id)
                                                                   : corvo_wstring(IsChecked(field.m_id) ? u"1" : u"0");
        const corvo_wstring key(field.m_key);
        // ExtraCredentials is written through its own setter; every other key goes to SetSetting.
        if (key.IsEqual(corvo_wstring(u"ExtraCredentials")))
        {
            m_configuration.SetExtraCredentials(value);
        }
        else
        {
            m_configuration.SetSetting(key, value);
        }
    }
    // Closes only after every field is written, which makes Show return true.
    EndDialog(DS_IDOK);
}
} // namespace Corvo::Presto
