/*
 * Holds the key/value settings of one ODBC connection attempt and carries them from the input
 * arguments or connection string to the data-engine connection and back out as a string. Loading
 * fills m_masterSettings with unescaped values and m_userInputSettings with the values as the user
 * wrote them. Keys missing from the input are then filled from the DSN entry of odbc.ini, and the
 * [ODBC] section goes into its own map. UpdateSettings or the dialog path hands the engine an
 * ODBCConnectionSettingsRequest that points straight at the master map. MergeMapContents then
 * sorts the engine's answer into processed values and outstanding required or optional settings.
 * Further browse calls go through AddAdditionalSettings, and GetOutConnectionString writes either
 * the browse request or the final connection string.
 */
#include "ConnectionSettings/ConnectionSettings.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "Attributes/StringExtract.h"
#include "ConnectionSettingParser.h"
#include "ConnectionSettings/ODBCIniReader.h"
#include "ConnectionStringComposer.h"
#include "Corvo.h"
#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"
#include "IConnection.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "ODBCSemantics.h"
#include "SecretSettingKey.h"
#include "SupportException.h"
#include "tools/ascii.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
constexpr const char* NS = "Corvo::ODBC";
constexpr const char* CLS = "ConnectionSettings";
// Raised by UpdateSettings when the engine asks again for a setting it was already given.
constexpr DiagState DIAG_UNABLE_TO_ESTABLISH_CONNECTION = static_cast<DiagState>(21); // 08001
const corvo_wstring DSN_KEY(u"DSN");
const corvo_wstring DRIVER_KEY(u"DRIVER");
const corvo_wstring UID_KEY(u"UID");
const corvo_wstring PWD_KEY(u"PWD");
const corvo_wstring SAVEFILE_KEY(u"SAVEFILE");
const corvo_wstring ODBC_SECTION(u"ODBC");
// An allowed-values list whose first entry is this string lets IsAllowed accept any value.
const corvo_wstring ANY_VALUE(u"?");

// Every map of one object gets this case behaviour: folded when the semantics report Turkic case
// mapping for the connection, otherwise 0, which is also the result with null semantics.
int32_t BehaviourOf(const ConnectionSettingsContext& in_context)
{
    return (in_context.m_semantics && in_context.m_semantics->UsesTurkicCaseMapping(in_context.m_dsiConnection))
               ? CASE_INSENSITIVE_FOLDED
               : 0;
}

// A null string becomes an empty std::string, so c_str() on the result is always valid in log
// calls.
std::string Utf8(const corvo_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsUTF8();
}

// A value is allowed when the setting takes any value ("?" first, or no list at all) or it equals
// one of the allowed values exactly.
bool IsAllowed(const ConnectionSetting& in_setting, const Variant& in_value)
{
    const std::vector<Variant>& values = in_setting.GetValues();
    // Only the front entry is checked for "?"; a "?" later in the list is compared like any other
    // value.
    if (values.empty() || (values.front().GetWStringValue() == ANY_VALUE))
        return true;
    return std::any_of(values.begin(), values.end(), [&](const Variant& in_allowed) {
        return in_allowed.GetWStringValue() == in_value.GetWStringValue();
    });
}

// Example: {UID, PWD} gives "{[UID] [PWD]}"; an empty vector gives "{}".
corvo_wstring BracketedKeys(const std::vector<corvo_wstring>& in_keys)
{
    corvo_wstring result(u"{");
    for (std::size_t i = 0; i < in_keys.size(); ++i)
    {
        if (0 != i)
            result += u" ";
        result += u"[";
        result += in_keys[i];
        result += u"]";
    }
    result += u"}";
    return result;
}
} // namespace

// ---- The request ------------------------------------------------------------------------------

ODBCConnectionSettingsRequest::ODBCConnectionSettingsRequest(TextMap* io_master, const TextMap* in_odbcSection,
                                                             const TextMap& in_userInput)
    : m_master(io_master), m_odbcSection(in_odbcSection)
{
    // Only the keys the user gave start out as user keys; keys filled from the DSN do not.
    for (const auto& entry : in_userInput)
        m_userKeys.insert(entry.first);
}

// Writing the value a key already holds leaves it out of m_userKeys, so an engine that only
// confirms a DSN value does not turn it into user input. A new or changed value marks the key as
// the user's.
void ODBCConnectionSettingsRequest::SetSetting(const corvo_wstring& in_key, const Variant& in_value)
{
    auto it = m_master->find(in_key);
    if ((it != m_master->end()) && (it->second == in_value))
        return;
    (*m_master)[in_key] = in_value;
    m_userKeys.insert(in_key);
}

// Answers from m_userKeys, not the master map, so a key present only through the DSN gives false.
bool ODBCConnectionSettingsRequest::ContainsSetting(const corvo_wstring& in_key) const
{
    return m_userKeys.count(in_key) > 0;
}

// A key missing from the master map leaves m_userKeys untouched.
void ODBCConnectionSettingsRequest::RemoveSetting(const corvo_wstring& in_key)
{
    auto it = m_master->find(in_key);
    if (it == m_master->end())
        return;
    m_master->erase(it);
    m_userKeys.erase(in_key);
}

// ---- Construction -----------------------------------------------------------------------------

ConnectionSettings::ConnectionSettings(const ConnectionSettingsContext& in_context)
    : m_context(in_context), m_masterSettings(BehaviourOf(in_context)),
      m_requiredUnknownSettings(BehaviourOf(in_context)), m_optionalUnknownSettings(BehaviourOf(in_context)),
      m_userInputSettings(BehaviourOf(in_context)), m_odbcSectionSettings(BehaviourOf(in_context))
{}

// SQLConnect path: m_useDriverKeyword is false, so the output string puts DSN first.
ConnectionSettings::ConnectionSettings(const ConnectionSettingsContext& in_context, const corvo_wstring& in_dataSource,
                                       const corvo_wstring& in_user, const corvo_wstring& in_password)
    : m_context(in_context), m_useDriverKeyword(false)
{
    // DSN goes into the master map for lookups and into the user-input map so it appears in the
    // output string.
    m_masterSettings[DSN_KEY] = Variant(in_dataSource);
    m_userInputSettings[DSN_KEY] = Variant(in_dataSource);
    CORVO_LOG_INFO(m_context.m_log, NS, CLS, "ConnectionSettings", "DSN = \"%s\"", Utf8(in_dataSource).c_str());

    bool omitEmptyUser = false;
    bool omitEmptyPassword = false;
    if (nullptr != m_context.m_semantics)
        m_context.m_semantics->IgnoreEmptyUidPwd(omitEmptyUser, omitEmptyPassword);
    // A NULL user is never stored. An empty one is stored unless the semantics ask to omit it,
    // which lets the DSN's UID fill in below.
    if (!in_user.IsNull() && ((0 != in_user.GetLength()) || !omitEmptyUser))
    {
        m_masterSettings[UID_KEY] = Variant(in_user);
        m_userInputSettings[UID_KEY] = Variant(in_user);
        // The UID is masked in the log only when the engine calls it sensitive.
        const bool sensitive = m_context.m_dsiConnection && m_context.m_dsiConnection->IsSensitiveAttribute(UID_KEY);
        CORVO_LOG_INFO(m_context.m_log, NS, CLS, "ConnectionSettings", "UID = \"%s\"",
                       sensitive ? PASSWORD_MASK : Utf8(in_user).c_str());
    }
    if (!in_password.IsNull() && ((0 != in_password.GetLength()) || !omitEmptyPassword))
    {
        m_masterSettings[PWD_KEY] = Variant(in_password);
        m_userInputSettings[PWD_KEY] = Variant(in_password);
        CORVO_LOG_INFO(m_context.m_log, NS, CLS, "ConnectionSettings", "%s", "PWD specified.");
    }
    // Runs after the arguments are stored, so AddMissingMasterSettings keeps the given UID/PWD
    // over the DSN's.
    InitializeFromDSN(in_dataSource);
    LoadFromOdbcIni(ODBC_SECTION, m_odbcSectionSettings);
    m_isSettingClear = false;
}

ConnectionSettings::ConnectionSettings(const ConnectionSettingsContext& in_context,
                                       const corvo_wstring& in_connectionString)
    : ConnectionSettings(in_context)
{
    // The delegated constructor sets up case-behaving empty maps; LoadSettings then clears and
    // refills them.
    LoadSettings(in_connectionString);
}

ConnectionSettings::~ConnectionSettings()
{
    ClearSettings();
}

// ---- Logging ----------------------------------------------------------------------------------

std::string ConnectionSettings::ForLog(const corvo_wstring& in_key, const corvo_wstring& in_value,
                                       bool in_mayBeSensitive) const
{
    const std::string key = Utf8(in_key);
    // The shared rule masks every secret key, whatever the data-engine connection says, and the
    // user info of an address in any other value.
    if (!IsSecretSettingKey(key) && in_mayBeSensitive && m_context.m_dsiConnection &&
        m_context.m_dsiConnection->IsSensitiveAttribute(in_key))
        return SECRET_MASK;
    return MaskSettingValue(key, Utf8(in_value));
}

void ConnectionSettings::Dump(const TextMap& in_settings, const char* in_function, const char* in_label,
                              bool in_mayBeSensitive) const
{
    // Returning early skips the per-entry UTF-8 conversions when INFO lines would be dropped
    // anyway.
    if (!Impl::ShouldLog(m_context.m_log, LOG_INFO))
        return;
    for (const auto& [key, value] : in_settings)
    {
        CORVO_LOG_INFO(m_context.m_log, NS, CLS, in_function, "%s: \"%s\" = \"%s\"", in_label, Utf8(key).c_str(),
                       ForLog(key, value.GetWStringValue(), in_mayBeSensitive).c_str());
    }
}

// ---- Loading ----------------------------------------------------------------------------------

void ConnectionSettings::ClearSettings()
{
    m_masterSettings.clear();
    m_requiredUnknownSettings.clear();
    m_optionalUnknownSettings.clear();
    m_userInputSettings.clear();
    m_odbcSectionSettings.clear();
    // RemoveExceptDSNOrDriver does nothing while this flag is set.
    m_isSettingClear = true;
}

// Master and user-input settings stay; only what the engine last asked for is dropped.
void ConnectionSettings::ClearOutstandingSettings()
{
    m_requiredUnknownSettings.clear();
    m_optionalUnknownSettings.clear();
}

void ConnectionSettings::LoadSettings(const corvo_wstring& in_connectionString)
{
    ClearSettings();
    // The parser returns whether the string named DRIVER, which decides below whether a DSN lookup
    // happens and which key leads the output string.
    m_useDriverKeyword =
        ConnectionSettingParser::ParseConnectionString(in_connectionString, m_masterSettings, m_userInputSettings);
    // Runs before the DSN lookup so an omitted empty UID/PWD can be filled from the DSN entry.
    OmitEmptyCredentials();
    Dump(m_masterSettings, "LoadSettings", "ConnString setting");
    // With DRIVER no DSN entry is read. Without it, a missing DSN key throws; "DSN=" with an empty
    // value passes, and LoadFromOdbcIni then reads nothing.
    if (!m_useDriverKeyword)
    {
        auto dsn = m_masterSettings.find(DSN_KEY);
        if (dsn == m_masterSettings.end())
        {
            CORVO_THROW(ODBCInternalException("InvalidConnStr"));
        }
        InitializeFromDSN(dsn->second.GetWStringValue());
    }
    LoadFromOdbcIni(ODBC_SECTION, m_odbcSectionSettings);
    m_isSettingClear = false;
}

void ConnectionSettings::OmitEmptyCredentials()
{
    bool omitEmptyUser = false;
    bool omitEmptyPassword = false;
    if (nullptr != m_context.m_semantics)
        m_context.m_semantics->IgnoreEmptyUidPwd(omitEmptyUser, omitEmptyPassword);
    for (const auto& [key, omit] : {std::pair{&UID_KEY, omitEmptyUser}, std::pair{&PWD_KEY, omitEmptyPassword}})
    {
        auto given = m_masterSettings.find(*key);
        // Only an empty value is removed, and only when the semantics ask it. Example: "UID=;"
        // with omitEmptyUser true is erased, while "UID=bob" stays.
        if (!omit || (given == m_masterSettings.end()) || (0 != given->second.GetWStringValue().GetLength()))
            continue;
        // Not given: the DSN's value, when it has one, stands.
        m_masterSettings.erase(given);
        m_userInputSettings.erase(*key);
    }
}

void ConnectionSettings::InitializeFromDSN(const corvo_wstring& in_dataSource)
{
    // The DSN entry is read into a separate map so that it only adds keys the master map lacks.
    TextMap entry(m_masterSettings.GetBehaviour());
    LoadFromOdbcIni(in_dataSource, entry);
    AddMissingMasterSettings(entry);
    Dump(m_masterSettings, "InitializeFromDSN", "Master setting");
}

bool ConnectionSettings::LoadFromOdbcIni(const corvo_wstring& in_section, TextMap& io_settings)
{
    // A null or empty section reads nothing and reports false.
    if (in_section.IsNull() || (0 == in_section.GetLength()))
        return false;
    ODBCIniReader::GetKeyValuePairs(ODBC_INI, in_section, io_settings, m_context.m_log);
    const std::string section = Utf8(in_section);
    // The [ODBC] section is matched case-insensitively.
    const bool isOdbcSection = Ascii::EqualsIgnoreCase(std::string_view(section), std::string_view("ODBC"));
    for (auto& [key, value] : io_settings)
    {
        // No value from [ODBC] counts as sensitive, so those values pass through neither the
        // engine's masking nor Hook4.
        const bool sensitive =
            !isOdbcSection && m_context.m_dsiConnection && m_context.m_dsiConnection->IsSensitiveAttribute(key);
        CORVO_LOG_INFO(m_context.m_log, NS, CLS, "LoadFromOdbcIni", "%s setting: \"%s\" = \"%s\"", section.c_str(),
                       Utf8(key).c_str(), ForLog(key, value.GetWStringValue(), !isOdbcSection).c_str());
        if (sensitive && (nullptr != m_context.m_semantics))
        {
            // Hook4 works on a copy, and the entry takes the result only after the hook returns.
            // On an ErrorException the error is logged, rethrown, and the stored value stays
            // unchanged.
            corvo_wstring copy = value.GetWStringValue();
            try
            {
                m_context.m_semantics->Hook4(m_context.m_dsiConnection, key, copy, io_settings);
            }
            catch (const ErrorException&)
            {
                CORVO_LOG_ERROR(m_context.m_log, NS, CLS, "LoadFromOdbcIni",
                                "Sensitive key handling failed for key \"%s\".", Utf8(key).c_str());
                CORVO_RETHROW();
            }
            value = Variant(copy);
        }
    }
    return isOdbcSection;
}

void ConnectionSettings::AddMissingMasterSettings(const TextMap& in_settings)
{
    // insert keeps a key already present, so earlier sources win over in_settings.
    for (const auto& entry : in_settings)
        m_masterSettings.insert(entry);
}

// ---- Exchanges with the data-engine connection --------------------------------------------------

ODBCConnectionSettingsRequest ConnectionSettings::MakeSettingsRequest()
{
    // The request holds raw pointers into this object and must not outlive it. Its SetSetting and
    // RemoveSetting edit m_masterSettings directly, while its user keys come from the user-input
    // map at this moment.
    return ODBCConnectionSettingsRequest(&m_masterSettings, &m_odbcSectionSettings, m_userInputSettings);
}

void ConnectionSettings::UpdateSettings()
{
    CORVO_LOG_INFO(m_context.m_log, NS, CLS, "UpdateSettings", "%s", "+++++ enter +++++");
    Dump(m_masterSettings, "UpdateSettings", "masterSettingsMap setting");
    // The response map is built with the same case behaviour as the master map.
    DSI::DSIConnSettingResponseMap response(m_masterSettings.GetBehaviour());
    ODBCConnectionSettingsRequest request = MakeSettingsRequest();
    // m_dsiConnection is dereferenced without a check, so this path needs a connection in the
    // context.
    m_context.m_dsiConnection->UpdateConnectionSettings(request, response);
    corvo_wstring keys(u"");
    // Example: the engine answers UID as unprocessed though UID=bob was sent; keys becomes
    // "{[UID]}" and 08001 is thrown before anything is merged.
    if (!CompareRequestResponseMaps(m_masterSettings, response, keys))
    {
        CORVO_THROW(ErrorException(DIAG_UNABLE_TO_ESTABLISH_CONNECTION, ODBC_ERROR, "UnableToEstConn",
                                   std::vector<corvo_wstring>{keys}));
    }
    MergeMapContents(response);
    CORVO_LOG_INFO(m_context.m_log, NS, CLS, "UpdateSettings", "%s", "----- exit -----");
}

bool ConnectionSettings::CompareRequestResponseMaps(const TextMap& in_request,
                                                    const DSI::DSIConnSettingResponseMap& in_response,
                                                    corvo_wstring& io_keys)
{
    // An invalid attribute already reported (01S00) is being answered by a browse request instead.
    const bool hasInvalidAttribute =
        (nullptr != m_context.m_diagManager) && m_context.m_diagManager->HasSQLState(SQLState(std::string("01S00")));
    std::vector<corvo_wstring> reported;
    // Processed entries are answers, not requests. An unprocessed key absent from the request is a
    // legitimate question; one present with a value is a repeated question and is reported.
    for (const auto& [key, setting] : in_response)
    {
        CORVO_ASSERT(setting);
        if (setting->IsProcessed())
            continue;
        if (key.IsNull() || (0 == key.GetLength()))
        {
            // An unprocessed entry with a null or empty key throws instead of being reported.
            CORVO_THROW(ODBCInternalException("EmptyKeyNameInSettings"));
        }
        auto given = in_request.find(key);
        if ((given == in_request.end()) || hasInvalidAttribute)
            continue;
        const corvo_wstring& value = given->second.GetWStringValue();
        // An empty given value counts as an answer only for a setting that accepts empty values.
        if ((!value.IsNull() && (0 != value.GetLength())) || setting->AcceptsEmptyValue())
        {
            reported.push_back(key);
            CORVO_LOG_INFO(m_context.m_log, NS, CLS, "CompareRequestResponseMaps", "Missing setting: \"%s\"",
                           Utf8(key).c_str());
        }
    }
    if (reported.empty())
        return true;
    io_keys = BracketedKeys(reported);
    return false;
}

void ConnectionSettings::MergeMapContents(DSI::DSIConnSettingResponseMap& io_response)
{
    // Previous outstanding settings are dropped, so afterwards the required and optional maps hold
    // only this response's questions.
    ClearOutstandingSettings();
    for (const auto& [key, setting] : io_response)
    {
        CORVO_ASSERT(setting);
        if (setting->IsOptional() || setting->IsRequired())
        {
            SettingMap& target = setting->IsOptional() ? m_optionalUnknownSettings : m_requiredUnknownSettings;
            CORVO_LOG_INFO(m_context.m_log, NS, CLS, "MergeMapContents",
                           setting->IsOptional() ? "Optional setting: \"%s\"" : "Required setting: \"%s\"",
                           Utf8(key).c_str());
            // The stored copy keeps status, label and allowed values but accepts empty values,
            // whatever the engine said.
            ConnectionSetting stored(setting->GetStatus());
            stored.SetLabel(setting->GetLabel());
            stored.GetValues() = setting->GetValues();
            stored.SetAcceptsEmptyValue(true);
            target[key] = stored;
            continue;
        }
        const std::vector<Variant>& values = setting->GetValues();
        // A processed setting must carry exactly one value; zero or several throw InvalidArgument
        // naming the key.
        if (1 != values.size())
        {
            CORVO_LOG_ERROR(m_context.m_log, NS, CLS, "MergeMapContents",
                            "Processed setting \"%s\" has %u values, expected 1.", Utf8(key).c_str(),
                            static_cast<unsigned>(values.size()));
            CORVO_THROW(InvalidArgumentException(SI_ERR_INVALID_ARG, std::vector<corvo_wstring>{key}));
        }
        CORVO_LOG_INFO(m_context.m_log, NS, CLS, "MergeMapContents", "Processed setting: \"%s\" = \"%s\"",
                       Utf8(key).c_str(), ForLog(key, values.front().GetWStringValue()).c_str());
        // The master map gets the raw value for lookups, and the user-input map the escaped form
        // for the output string.
        m_masterSettings[key] = values.front();
        m_userInputSettings[key] = Variant(EscapeConnectionStringValue(values.front().GetWStringValue()));
    }
    // The response is consumed, so the caller's map is empty afterwards.
    io_response.clear();
}

SQLRETURN ConnectionSettings::UpdateSettingsWithDialog(void* in_windowHandle, SQLUSMALLINT in_driverCompletion)
{
    CORVO_LOG_INFO(m_context.m_log, NS, CLS, "UpdateSettingsWithDialog", "%s", "+++++ enter +++++");
    DSI::DSIConnSettingResponseMap response(m_masterSettings.GetBehaviour());
    // The dialog starts from the questions that are still open, required first, then optional
    // under the same keys.
    for (const SettingMap* outstanding : {&m_requiredUnknownSettings, &m_optionalUnknownSettings})
        for (const auto& [key, setting] : *outstanding)
            response[key] = std::make_unique<ConnectionSetting>(setting);
    Dump(m_masterSettings, "UpdateSettingsWithDialog", "masterSettingsMap setting");
    ODBCConnectionSettingsRequest request = MakeSettingsRequest();
    const SQLRETURN result = UpdateSettingsWithDialogHelper(
        in_windowHandle, SQL_DRIVER_COMPLETE_REQUIRED == in_driverCompletion, request, response);
    // On cancel, neither user input nor the outstanding maps are updated; edits already made
    // through the request stay in the master map.
    if (SQL_NO_DATA == result)
        return SQL_NO_DATA;
    if (SQL_SUCCESS != result)
    {
        CORVO_THROW(ODBCInternalException("UpdateConnSettingsWithDiaglogFailed"));
    }
    // Runs before MergeMapContents, so keys the user entered in the dialog reach the user-input
    // map in their master form.
    CopyDialogInputSettings(request);
    MergeMapContents(response);
    Dump(m_masterSettings, "UpdateSettingsWithDialog", "masterSettingsMap setting");
    CORVO_LOG_INFO(m_context.m_log, NS, CLS, "UpdateSettingsWithDialog", "%s", "----- exit -----");
    return SQL_SUCCESS;
}

SQLRETURN ConnectionSettings::UpdateSettingsWithDialogHelper(void* in_windowHandle, bool in_requiredOnly,
                                                             ODBCConnectionSettingsRequest& io_request,
                                                             DSI::DSIConnSettingResponseMap& io_response)
{
    // Each round prompts with the last response, then asks the engine again and checks it. The
    // loop repeats until no required setting is left or the user cancels.
    for (;;)
    {
        if (!m_context.m_dsiConnection->PromptDialog(io_response, io_request, in_windowHandle, in_requiredOnly ? 1 : 0))
            return SQL_NO_DATA;
        // The engine fills a fresh response each round.
        io_response.clear();
        m_context.m_dsiConnection->UpdateConnectionSettings(io_request, io_response);
        corvo_wstring keys(u"");
        if (!CompareRequestResponseMaps(io_request.GetConnectionSettings(), io_response, keys))
        {
            CORVO_THROW(ODBCInternalException("DataSourceDidNotGiveProperResp"));
        }
        const bool stillRequired = std::any_of(io_response.begin(), io_response.end(), [](const auto& in_entry) {
            return in_entry.second && in_entry.second->IsRequired();
        });
        if (!stillRequired)
            return SQL_SUCCESS;
    }
}

void ConnectionSettings::CopyDialogInputSettings(const ODBCConnectionSettingsRequest& in_request)
{
    // insert keeps a user-input value already present; only keys first given in the dialog are
    // added.
    for (const auto& entry : m_masterSettings)
    {
        if (in_request.ContainsSetting(entry.first))
            m_userInputSettings.insert(entry);
    }
}

// ---- Further browse calls -----------------------------------------------------------------------

bool ConnectionSettings::AddAdditionalSettings(const corvo_wstring& in_connectionString)
{
    TextMap unescaped(m_masterSettings.GetBehaviour());
    TextMap asWritten(m_masterSettings.GetBehaviour());
    // The parse result (DRIVER or not) is ignored here, so a further browse call does not change
    // m_useDriverKeyword.
    ConnectionSettingParser::ParseConnectionString(in_connectionString, unescaped, asWritten);
    // A failed check returns before any map is changed.
    if (!CheckRequestCSMap(unescaped))
        return false;
    Dump(unescaped, "AddAdditionalSettings", "Adding setting");
    // Only keys absent from the master map are added, while user input gets every pair of the call
    // as written.
    AddMissingMasterSettings(unescaped);
    for (const auto& entry : asWritten)
        m_userInputSettings.insert(entry);
    return true;
}

bool ConnectionSettings::CheckRequestCSMap(const TextMap& in_settings)
{
    // An empty input map is refused, logged and reported as false.
    if (in_settings.empty())
    {
        CORVO_LOG_ERROR(m_context.m_log, NS, CLS, "CheckRequestCSMap", "%s", "Input map is empty.");
        return false;
    }
    // A working copy: each key that answers a question is erased, and whatever is left must match
    // an optional setting.
    TextMap remaining = in_settings;
    for (const auto& [key, setting] : m_requiredUnknownSettings)
    {
        auto given = remaining.find(key);
        if (given == remaining.end())
        {
            CORVO_LOG_ERROR(m_context.m_log, NS, CLS, "CheckRequestCSMap", "Missing required setting \"%s\"",
                            Utf8(key).c_str());
            return false;
        }
        if (!IsAllowed(setting, given->second))
        {
            CORVO_LOG_ERROR(m_context.m_log, NS, CLS, "CheckRequestCSMap",
                            "Could not find match for \"%s\" in allowed values for required setting: \"%s\"",
                            ForLog(key, given->second.GetWStringValue()).c_str(), Utf8(key).c_str());
            return false;
        }
        remaining.erase(given);
    }
    // Each pass either erases the front entry, returns or throws, so the loop ends. Example:
    // required {UID}, optional {ROLE}, input {UID=a, ROLE=b, X=1} leaves X, which throws
    // NonRequestedConnAttr.
    while (!remaining.empty())
    {
        auto entry = remaining.begin();
        auto optional = m_optionalUnknownSettings.find(entry->first);
        if (optional != m_optionalUnknownSettings.end())
        {
            if (!IsAllowed(optional->second, entry->second))
            {
                CORVO_LOG_ERROR(m_context.m_log, NS, CLS, "CheckRequestCSMap",
                                "Could not find match for \"%s\" in allowed values for optional setting: \"%s\"",
                                ForLog(entry->first, entry->second.GetWStringValue()).c_str(),
                                Utf8(entry->first).c_str());
                return false;
            }
            remaining.erase(entry);
            continue;
        }
        // The message depends on whether the stray key is already set (ConnAttrAlreadyPresent) or
        // was never asked for.
        const char* key = m_masterSettings.count(entry->first) ? "ConnAttrAlreadyPresent" : "NonRequestedConnAttr";
        CORVO_THROW(ODBCInternalException(
            LocalizableDiagnostic(ODBC_ERROR, corvo_wstring(key), std::vector<corvo_wstring>{entry->first})));
    }
    return true;
}

void ConnectionSettings::RemoveExceptDSNOrDriver()
{
    if (m_isSettingClear)
        return;
    // The user-input value is used because it is as written and parses back to the same value.
    const corvo_wstring& key = m_useDriverKeyword ? DRIVER_KEY : DSN_KEY;
    auto entry = m_userInputSettings.find(key);
    // A missing key still yields "DSN=" or "DRIVER=" with no value, which LoadSettings then loads.
    corvo_wstring connectionString = key;
    connectionString += u"=";
    if (entry != m_userInputSettings.end())
        connectionString += entry->second.GetWStringValue();
    // LoadSettings clears everything, then rereads the DSN entry and the [ODBC] section.
    LoadSettings(connectionString);
}

void ConnectionSettings::RemoveCredentials()
{
    // Credentials leave both maps; the [ODBC] section map is not touched.
    for (const corvo_wstring* key : {&UID_KEY, &PWD_KEY})
    {
        m_masterSettings.erase(*key);
        m_userInputSettings.erase(*key);
    }
    // Open questions are dropped too, since they may concern the removed credentials.
    ClearOutstandingSettings();
}

// ---- Output -------------------------------------------------------------------------------------

corvo_wstring ConnectionSettings::ComposeOutputString()
{
    // The values stand as the user wrote them, or escaped when the data engine settled them.
    const corvo_wstring& frontKey = m_useDriverKeyword ? DRIVER_KEY : DSN_KEY;
    // The driver manager writes the string into the file SAVEFILE names, readable by others and
    // without PWD alone: that string carries no secret at all. An address keeps its place without
    // its user info (the proxy's credentials are ProxyUID and ProxyPWD, and the connection reads
    // only the host of ProxyHost), so the file still connects the same way. A value written in
    // braces is searched, and loses its user info, inside them.
    const bool savesFile = m_userInputSettings.end() != m_userInputSettings.find(SAVEFILE_KEY);
    corvo_wstring front(u"");
    corvo_wstring rest(u"");
    bool moved = false;
    for (const auto& [key, setting] : m_userInputSettings)
    {
        corvo_wstring value = setting.GetWStringValue();
        // Without SAVEFILE every pair is written unchanged.
        if (savesFile)
        {
            const std::string text = Utf8(value);
            const SettingSecret secret = FindSettingSecret(Utf8(key), text);
            // A secret key or a secret pair inside the value drops the whole pair, not only its
            // value.
            if ((SettingSecret::KEY == secret) || (SettingSecret::SECRET_PAIR == secret))
                continue;
            if (SettingSecret::ADDRESS_USER_INFO == secret)
                value = corvo_wstring::CreateFromUTF8(RemoveUrlCredentials(Utf8(key), text));
        }
        corvo_wstring pair = key;
        pair += u"=";
        // A null value still writes the pair, as "KEY=;".
        if (!value.IsNull())
            pair += value;
        pair += u";";
        // Only the first DSN or DRIVER pair moves to the front; every other pair stays in map
        // order. Example: {A=1, DSN=x} gives "DSN=x;A=1;".
        if (!moved && key.IsEqual(frontKey, false))
        {
            moved = true;
            front = pair;
        }
        else
        {
            rest += pair;
        }
    }
    front += rest;
    return front;
}

corvo_wstring ConnectionSettings::GetResultConnectionString()
{
    // A result string is refused with GenErr while any required setting is open.
    if (!m_requiredUnknownSettings.empty())
    {
        CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr"));
    }
    if (nullptr != m_context.m_dsiConnection)
        m_context.m_dsiConnection->PrepareOutConnectionSettings(m_userInputSettings);
    return ComposeOutputString();
}

bool ConnectionSettings::GetOutConnectionString(SQLWCHAR* out_buffer, SQLSMALLINT in_bufferLength,
                                                SQLSMALLINT* out_length, bool& out_truncated)
{
    out_truncated = false;
    corvo_wstring text;
    bool complete = false;
    // Optional questions are appended only when required ones are also open; with none required
    // the result string is written instead.
    if (!m_requiredUnknownSettings.empty())
    {
        text = ComposeBrowseConnectString(m_requiredUnknownSettings);
        if (!m_optionalUnknownSettings.empty())
            text += ComposeBrowseConnectString(m_optionalUnknownSettings);
    }
    else
    {
        text = GetResultConnectionString();
        complete = true;
    }
    corvo_int64 length = 0;
    // ExtractWString reports whether the buffer cut the text, and length receives the full length.
    out_truncated = ExtractWString(text, out_buffer, in_bufferLength, false, length);
    if (nullptr != out_length)
        *out_length = static_cast<SQLSMALLINT>(std::min<corvo_int64>(length, SHRT_MAX));
    return complete;
}

corvo_wstring ConnectionSettings::GetMissingRequiredSettingsAsString() const
{
    // Callers must first check IsRequiredUnknownSettingsEmpty; keys come in map order.
    CORVO_ASSERT(!IsRequiredUnknownSettingsEmpty());
    std::vector<corvo_wstring> keys;
    for (const auto& entry : m_requiredUnknownSettings)
        keys.push_back(entry.first);
    return BracketedKeys(keys);
}

corvo_wstring ConnectionSettings::GetMissingRequiredCredentialsAsString() const
{
    std::vector<corvo_wstring> keys;
    for (const auto& entry : m_requiredUnknownSettings)
    {
        // Without a connection no key counts as a credential.
        if (m_context.m_dsiConnection && m_context.m_dsiConnection->IsCredentialAttribute(entry.first))
            keys.push_back(entry.first);
    }
    // No credential gives an empty string rather than "{}".
    return keys.empty() ? corvo_wstring(u"") : BracketedKeys(keys);
}

std::unique_ptr<ConnectionSettings> ConnectionSettings::Clone() const
{
    // The copy is built from the same context, so its maps get the same case behaviour before
    // operator= fills them.
    auto copy = std::make_unique<ConnectionSettings>(m_context);
    *copy = *this;
    return copy;
}

ConnectionSettings& ConnectionSettings::operator=(const ConnectionSettings& in_other)
{
    // Self-assignment is skipped, otherwise ClearSettings would empty the source before copying.
    if (this != &in_other)
    {
        ClearSettings();
        m_masterSettings = in_other.m_masterSettings;
        m_requiredUnknownSettings = in_other.m_requiredUnknownSettings;
        m_optionalUnknownSettings = in_other.m_optionalUnknownSettings;
        m_userInputSettings = in_other.m_userInputSettings;
        m_odbcSectionSettings = in_other.m_odbcSectionSettings;
        m_isSettingClear = in_other.m_isSettingClear;
        // m_context is not copied; each object keeps the context it was built with.
        m_useDriverKeyword = in_other.m_useDriverKeyword;
    }
    return *this;
}
} // namespace Corvo::ODBC
