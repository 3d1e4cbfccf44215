/*
 * Keeps the settings of one data source as a key/value map and moves them between the ODBC
 * installer's attribute list, the stored odbc.ini entry, a connection's settings, odbcinst.ini and
 * a connection string. Either Load fills the map, folds aliases into their keys and adds defaults
 * and the driver-wide logging settings. Save checks every key, value and line length first. It
 * then takes a snapshot of the stored entry and rewrites the entry, putting the snapshot back if
 * the installer refuses a line. The four logging settings are taken from the driver-wide settings,
 * remembered as loaded, and written to odbcinst.ini only when they differ.
 */
#include "Dialogs/DSDSNConfiguration.h"

#include "CorvoSettingReader.h"
#include "DSILog.h"
#include "ErrorException.h"
#include "LocalizableDiagnostic.h"
#include "Dialogs/DSSetupException.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "Product/DSProductHelper.h"
#include "Resources/DSInstaller.h"
#include "SecretSettingKey.h"
#include "tools/ascii.h"
#include "tools/trace.h"

#include <optional>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSDSNConfiguration";
// This is 2^20, the factor ChangedLoggingProperties uses to turn megabytes back into bytes; it
// matches the shift by 20 applied on load.
constexpr std::uint64_t BYTES_PER_MEGABYTE = 1048576;

// A single static instance, so GetSetting can return a reference even when no setting exists.
const corvo_wstring& EmptyText()
{
    static const corvo_wstring EMPTY(u"");
    return EMPTY;
}

// True as soon as one listed key equals in_key under IsEqual with false; an empty list gives
// false.
bool IsOneOf(const corvo_wstring& in_key, std::initializer_list<const corvo_wstring*> in_keys)
{
    for (const corvo_wstring* key : in_keys)
    {
        if (in_key.IsEqual(*key, false))
        {
            return true;
        }
    }
    return false;
}

// "{value}" with every "}" doubled.
corvo_wstring EscapeValue(const corvo_wstring& in_value)
{
    // Example: a}b gives {a}}b}; a null value gives {}.
    corvo_wstring escaped = in_value.IsNull() ? corvo_wstring(u"") : in_value;
    escaped.ReplaceAll(corvo_wstring(u"}"), corvo_wstring(u"}}"));
    return corvo_wstring(u"{") + escaped + corvo_wstring(u"}");
}

// Any exception from the converter becomes nullopt, so callers see only a number or no number.
template <typename Number>
std::optional<Number> ParseUnsigned(const corvo_wstring& in_text)
{
    try
    {
        return NumberConverter::ConvertStringTo<Number>(in_text.GetAsUTF8(), true);
    }
    catch (...)
    {
        return std::nullopt;
    }
}

// The installer writes keys and values into odbc.ini as they come: a line break would add lines or
// sections of its own, a key with "=" or "[" would be read back as another key.
bool IsWritable(const std::string& in_text, bool in_isKey)
{
    // Only a key is refused for "=" or brackets. Example: key a=b is refused, value a=b passes,
    // and either one with a line break is refused.
    if (std::string::npos != in_text.find_first_of("\r\n"))
    {
        return false;
    }
    return !in_isKey || ((std::string::npos == in_text.find('=')) && (std::string::npos == in_text.find('[')) &&
                         (std::string::npos == in_text.find(']')));
}

using Section = std::vector<std::pair<std::string, std::string>>;

// A snapshot of the stored entry as key/value pairs in the order the installer lists the keys; a
// DSN with no keys gives an empty Section.
Section ReadSection(const std::string& in_name)
{
    Section entries;
    for (const std::string& key : DSInstaller::GetKeys(in_name, DSInstaller::ODBC_INI))
    {
        entries.emplace_back(key, DSInstaller::GetValue(in_name, key, "", DSInstaller::ODBC_INI));
    }
    return entries;
}

// Puts back the entry a failed save replaced (the installer's DSN write drops a section whole).
void RestoreSection(const std::string& in_name, const Section& in_entries, ILogger* in_log)
{
    if (in_name.empty())
    {
        return;
    }
    // No keys before means the save created the entry, so undoing it removes the DSN.
    if (in_entries.empty())
    {
        DSInstaller::RemoveDSNFromIni(in_name);
        return;
    }
    // The Driver line is found without regard to case and goes through WriteDSNToIni, which
    // creates the section; the other lines follow, and the Driver line is skipped among them.
    std::string driver;
    for (const auto& [key, value] : in_entries)
    {
        if (Corvo::Ascii::EqualsIgnoreCase(std::string_view(key), std::string_view("Driver")))
        {
            driver = value;
        }
    }
    bool restored = DSInstaller::WriteDSNToIni(in_name, driver);
    for (const auto& [key, value] : in_entries)
    {
        // After the first failed write, restored stays false and the remaining lines are not
        // tried. The error is logged, not thrown, so Save still throws its own exception.
        if (restored && !Corvo::Ascii::EqualsIgnoreCase(std::string_view(key), std::string_view("Driver")))
        {
            restored = DSInstaller::WriteValue(in_name, key.c_str(), value.c_str(), DSInstaller::ODBC_INI);
        }
    }
    if (!restored)
    {
        CORVO_LOG_ERROR(in_log, DS_NS, CLASS_NAME, "Save", "The entry of DSN %s could not be restored.",
                        in_name.c_str());
    }
}
} // namespace

const corvo_wstring DSDSNConfiguration::DSN_KEY(u"DSN");
const corvo_wstring DSDSNConfiguration::DESCRIPTION_KEY(u"DESCRIPTION");
const corvo_wstring DSDSNConfiguration::DRIVER_KEY(u"Driver");
const corvo_wstring DSDSNConfiguration::LOG_LEVEL_KEY(u"LogLevel");
const corvo_wstring DSDSNConfiguration::LOG_PATH_KEY(u"LogPath");
const corvo_wstring DSDSNConfiguration::LOG_FILE_COUNT_KEY(u"LogFileCount");
const corvo_wstring DSDSNConfiguration::LOG_FILE_SIZE_KEY(u"LogFileSize");

// m_settings is built with the key-compare flag, the same flag IsExcluded passes to its
// comparison.
DSDSNConfiguration::DSDSNConfiguration(const corvo_wstring& in_driverName, ILogger* in_log, std::int32_t in_mode,
                                       bool in_isPrompt, const DSKeySet* in_excludedKeys,
                                       const DSKeyAliases* in_keyAliases, std::int32_t in_keyCompareFlag)
    : m_settings(in_keyCompareFlag), m_log(in_log), m_excludedKeys(in_excludedKeys),
      m_keyCompareFlag(in_keyCompareFlag), m_keyAliases(in_keyAliases), m_driverName(in_driverName), m_mode(in_mode),
      m_isPrompt(in_isPrompt)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DSDSNConfiguration");
}

DSDSNConfiguration::~DSDSNConfiguration() = default;

bool DSDSNConfiguration::IsExcluded(const corvo_wstring& in_key) const
{
    if (nullptr == m_excludedKeys)
    {
        return false;
    }
    // A linear scan that compares under the key-compare flag; a null set excludes nothing.
    for (const corvo_wstring& key : *m_excludedKeys)
    {
        if (0 == key.DoCaseInsensitiveCompare(in_key, static_cast<CaseInsensitiveBehaviour>(m_keyCompareFlag)))
        {
            return true;
        }
    }
    return false;
}

void DSDSNConfiguration::Load(const corvo_wstring& in_attributes)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "Load");
    // Cleared before parsing so that SetDSN, reached through a DSN= piece, validates the name.
    m_isFromConnectionSettings = false;
    ParseDSNAttribute(in_attributes);
    const corvo_wstring& name = GetDSN();
    // Without a DSN name, only the list and the defaults are used. List keys are already stored,
    // so a stored key is added only where the list lacks it and it is not excluded.
    if (name.GetLength() > 0)
    {
        const std::string section = name.GetAsUTF8();
        if (!DSInstaller::ValidDSN(section))
        {
            throw DSSetupException(DS_SETUP_INVALID_KEYWORD_VALUE);
        }
        for (const std::string& key : DSInstaller::GetKeys(section, DSInstaller::ODBC_INI))
        {
            const corvo_wstring wideKey = corvo_wstring::CreateFromUTF8(key);
            if (!IsExcluded(wideKey) && !HasSetting(wideKey))
            {
                m_settings.emplace(wideKey, corvo_wstring::CreateFromUTF8(
                                                DSInstaller::GetValue(section, key, "", DSInstaller::ODBC_INI)));
            }
        }
    }
    // Aliases fold before the defaults, so a default never blocks an alias from moving to its key.
    // LoadDefaults then overwrites Driver and the four logging keys, whatever the list or the
    // entry held.
    ApplyKeyAliases();
    LoadDefaults();
    OnLoadedFromAttributes(in_attributes);
}

void DSDSNConfiguration::Load(const Corvo::DSI::DSIConnSettingRequestMap& in_settings, bool in_isFromConnectionSettings)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "Load");
    // Kept for later: while it is set, SetDSN ignores new names and IsLoggingEditable is false.
    m_isFromConnectionSettings = in_isFromConnectionSettings;
    // Defaults and logging settings are laid down first and every incoming setting overwrites
    // them. A null value is stored as empty text, and a Driver setting also replaces the driver
    // name used by Save and GetConnectionString.
    LoadConnSettingDefaults();
    for (const auto& [key, value] : in_settings)
    {
        const corvo_wstring text = value.GetWStringValue();
        m_settings[key] = text.IsNull() ? corvo_wstring(u"") : text;
        if (key.IsEqual(DRIVER_KEY, true))
        {
            m_driverName = m_settings[key];
        }
    }
    ApplyKeyAliases();
    OnLoadedFromConnectionSettings(in_settings);
}

void DSDSNConfiguration::ParseDSNAttribute(const corvo_wstring& in_attributes)
{
    if (in_attributes.IsNull() || (0 == in_attributes.GetLength()))
    {
        return;
    }
    const char16_t* text = in_attributes.GetConstBuffer();
    const corvo_int32 length = in_attributes.GetLength();
    std::string logged;
    // Pieces are split at each NUL within GetLength(). A piece with no "=", an empty one included,
    // is skipped, and only the first "=" splits, so A=b=c gives key A and value b=c.
    for (corvo_int32 start = 0; start < length;)
    {
        corvo_int32 end = start;
        while ((end < length) && (u'\0' != text[end]))
        {
            ++end;
        }
        const corvo_wstring piece(text + start, end - start);
        start = end + 1;
        const corvo_int32 equals = piece.IndexOf(corvo_wstring(u"="));
        if (equals < 0)
        {
            continue;
        }
        const corvo_wstring key = piece.Substr(0, equals);
        const corvo_wstring value = piece.Substr(equals + 1);
        // The list is logged with every secret masked.
        logged +=
            (logged.empty() ? "" : ";") + key.GetAsUTF8() + "=" + MaskSettingValue(key.GetAsUTF8(), value.GetAsUTF8());
        // The DSN goes through SetDSN, which may throw. Any other key goes straight into the map,
        // excluded keys too, and a repeated key keeps its last value; Save drops the excluded
        // keys.
        if (key.IsEqual(DSN_KEY, true))
        {
            SetDSN(value);
        }
        else
        {
            m_settings[key] = value;
        }
    }
    CORVO_LOG_INFO(m_log, DS_NS, CLASS_NAME, "ParseDSNAttribute", "%s", logged.c_str());
}

void DSDSNConfiguration::ApplyKeyAliases()
{
    if (nullptr == m_keyAliases)
    {
        return;
    }
    // An alias never stays beside its key: the key wins where the connection reads both, and a
    // secret's alias would otherwise be written as it stands.
    for (const auto& [canonical, aliases] : *m_keyAliases)
    {
        // Aliases are tried in list order. The first one present moves to the canonical key when
        // that key is absent, and every later one is erased because the key now exists. Example:
        // with aliases U and User both set, U's value is kept.
        for (const corvo_wstring& alias : aliases)
        {
            const auto found = m_settings.find(alias);
            if (m_settings.end() == found)
            {
                continue;
            }
            if (!HasSetting(canonical))
            {
                // The value is copied out first because found is invalid after the erase.
                corvo_wstring value = found->second;
                m_settings.erase(found);
                m_settings.emplace(canonical, std::move(value));
            }
            else
            {
                m_settings.erase(found);
            }
        }
    }
}

void DSDSNConfiguration::LoadDefaults()
{
    // Driver always follows the driver name, whatever the attributes or the stored entry held.
    m_settings[DRIVER_KEY] = m_driverName;
    LoadLoggingProperties();
    for (const auto& [key, value] : GetDefaultDriverProperties())
    {
        if (!HasSetting(key))
        {
            // A missing default takes the driver-wide value of the same key when that is not null,
            // otherwise the derived class's default.
            const corvo_wstring wide = DSDriverWideSettings::GetValue(key, m_keyCompareFlag);
            m_settings.emplace(key, wide.IsNull() ? value : wide);
        }
    }
}

void DSDSNConfiguration::LoadConnSettingDefaults()
{
    LoadLoggingProperties();
    for (const auto& [key, value] : GetDefaultDriverProperties())
    {
        // Unlike LoadDefaults, the defaults overwrite here and there is no driver-wide lookup;
        // Load's incoming settings then overwrite them.
        m_settings[key] = value;
    }
}

void DSDSNConfiguration::LoadLoggingProperties()
{
    // Only null sends a key to its built-in default; an empty driver-wide value is kept as it is.
    auto driverWide = [this](const corvo_wstring& in_key, const char16_t* in_default) {
        const corvo_wstring value = DSDriverWideSettings::GetValue(in_key, m_keyCompareFlag);
        return value.IsNull() ? corvo_wstring(in_default) : value;
    };
    // The driver-wide text goes through StringToLogLevel and is stored as the level's number.
    const Corvo::Support::LogLevel level = Corvo::DSI::DSILog::StringToLogLevel(driverWide(LOG_LEVEL_KEY, u"0"));
    m_settings[LOG_LEVEL_KEY] = NumberConverter::ConvertInt32ToWString(static_cast<std::int32_t>(level));
    m_settings[LOG_PATH_KEY] = driverWide(LOG_PATH_KEY, u"");
    m_settings[LOG_FILE_COUNT_KEY] = driverWide(LOG_FILE_COUNT_KEY, u"50");
    // Bytes driver-wide, megabytes here; 4096 megabytes is one more than 32 bits hold.
    const std::optional<std::uint64_t> bytes = ParseUnsigned<std::uint64_t>(driverWide(LOG_FILE_SIZE_KEY, u"20971520"));
    // Example: the default 20971520 bytes shifts to 20, 1572864 bytes gives 1 with the fraction
    // dropped, and a text that does not parse gives 20.
    m_settings[LOG_FILE_SIZE_KEY] =
        bytes ? NumberConverter::ConvertUInt64ToWString(*bytes >> 20) : corvo_wstring(u"20");
    // The snapshot holds the texts just stored, in UTF-8, for ChangedLoggingProperties to compare
    // against.
    m_loadedLogging.clear();
    for (const corvo_wstring* key : {&LOG_LEVEL_KEY, &LOG_PATH_KEY, &LOG_FILE_COUNT_KEY, &LOG_FILE_SIZE_KEY})
    {
        m_loadedLogging[key->GetAsUTF8()] = m_settings[*key].GetAsUTF8();
    }
}

void DSDSNConfiguration::Save()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "Save");
    // The hook runs first, so anything it changes in m_settings is checked and written.
    OnBeforeSave();
    const std::string name = GetDSN().GetAsUTF8();
    // Once false, writable stays false, so one bad key or value anywhere refuses the whole save.
    bool writable = IsWritable(name, true) && IsWritable(m_driverName.GetAsUTF8(), false);
    for (const auto& [key, value] : m_settings)
    {
        writable = writable && IsWritable(key.GetAsUTF8(), true) && IsWritable(value.GetAsUTF8(), false);
    }
    if (!writable)
    {
        CORVO_LOG_ERROR(m_log, DS_NS, CLASS_NAME, "Save", "%s",
                        "A key or value holds a line break, or a key holds \"=\", \"[\" or \"]\".");
        throw DSSetupException(DS_SETUP_INVALID_KEYWORD_VALUE);
    }
    // Every line is checked before the first is written: a refused save leaves the stored entry whole.
    Section entry{{DRIVER_KEY.GetAsUTF8(), m_driverName.GetAsUTF8()}};
    for (const auto& [key, value] : m_settings)
    {
        // The empty key, excluded keys, keys stored only encrypted, the logging keys (they go to
        // odbcinst.ini) and DSN (the section's name) stay out. CheckNotInClear may throw here,
        // still before any write.
        if ((0 != key.GetLength()) && !IsExcluded(key) && !IsStoredOnlyEncrypted(key) &&
            !IsOneOf(key, {&LOG_LEVEL_KEY, &LOG_PATH_KEY, &LOG_FILE_COUNT_KEY, &LOG_FILE_SIZE_KEY, &DSN_KEY}))
        {
            CheckNotInClear(key, value);
            entry.emplace_back(key.GetAsUTF8(), value.GetAsUTF8());
        }
    }
    const Section logging = ChangedLoggingProperties();
    CheckLineLengths(entry, "odbc.ini");
    CheckLineLengths(logging, "odbcinst.ini");
    // The driver-wide settings go where the settings reader looks for them: the section of
    // odbcinst.ini whose Driver names this library.
    const std::string driverSection = logging.empty() ? std::string() : CorvoSettingReader::GetDriverSection();
    // A changed logging setting with nowhere to go refuses the save before anything is written.
    if (!logging.empty() && driverSection.empty())
    {
        CORVO_LOG_WARNING(m_log, DS_NS, CLASS_NAME, "SetDriverRegistryValue",
                          "Error occurred while saving configuration %s=%s. Error message: %s",
                          logging.front().first.c_str(), logging.front().second.c_str(),
                          "no section of odbcinst.ini names this driver library in its Driver key");
        throw DSSetupException(DS_SETUP_REGISTRY_WRITE);
    }

    // Taken just before the first write; RestoreSection puts this back on failure.
    const Section previous = ReadSection(name);
    if (!DSInstaller::WriteDSNToIni(name, m_driverName.GetAsUTF8()))
    {
        CORVO_LOG_ERROR(m_log, DS_NS, CLASS_NAME, "Save", "The installer refused to write DSN \"%s\": %s", name.c_str(),
                        DSInstaller::GetLastError().c_str());
        RestoreSection(name, previous, m_log);
        throw DSSetupException(DS_SETUP_REQUEST_FAILED);
    }
    if (HasSetting(corvo_wstring(u"")))
    {
        DSInstaller::WriteValue(name, "", nullptr, DSInstaller::ODBC_INI);
    }
    // The driver line came with the entry.
    for (auto line = entry.begin() + 1; line != entry.end(); ++line)
    {
        // A refused line undoes the whole save: the snapshot is restored, or a new DSN removed,
        // before the throw.
        if (!DSInstaller::WriteValue(name, line->first.c_str(), line->second.c_str(), DSInstaller::ODBC_INI))
        {
            CORVO_LOG_ERROR(m_log, DS_NS, CLASS_NAME, "Save", "The installer refused to write %s of DSN \"%s\": %s",
                            line->first.c_str(), name.c_str(), DSInstaller::GetLastError().c_str());
            RestoreSection(name, previous, m_log);
            throw DSSetupException(DS_SETUP_REQUEST_FAILED);
        }
    }
    // Written only after the entry; with no changes nothing is written and driverSection is empty.
    SaveLoggingProperties(driverSection, logging);
    OnAfterSave();
}

void DSDSNConfiguration::CheckNotInClear(const corvo_wstring& in_key, const corvo_wstring& in_value) const
{
    if (in_value.IsNull() || (0 == in_value.GetLength()))
    {
        return;
    }
    std::string pairKey;
    const SettingSecret secret = FindSettingSecret(in_key.GetAsUTF8(), in_value.GetAsUTF8(), &pairKey);
    // A key that only marks a secret passes when the derived class says it is written as it
    // stands; a secret pair or an address with user info in the value is refused whatever the key.
    if ((SettingSecret::NONE == secret) || ((SettingSecret::KEY == secret) && IsWrittenAsItStands(in_key)))
    {
        return;
    }
    CORVO_LOG_ERROR(m_log, DS_NS, CLASS_NAME, "CheckNotInClear",
                    "The setting %s holds a secret that would be written in clear.", in_key.GetAsUTF8().c_str());
    std::vector<corvo_wstring> named{in_key};
    const char16_t* message = u"DSSecretSettingInClear";
    // pairKey is named in the message only for a secret pair.
    if (SettingSecret::SECRET_PAIR == secret)
    {
        message = u"DSSecretPairInSettingValue";
        named.push_back(corvo_wstring::CreateFromUTF8(pairKey));
    }
    else if (SettingSecret::ADDRESS_USER_INFO == secret)
    {
        message = u"DSAddressUserInfoInSettingValue";
    }
    CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, corvo_wstring(message), named));
}

void DSDSNConfiguration::CheckLineLengths(const std::vector<std::pair<std::string, std::string>>& in_lines,
                                          const char* in_file) const
{
    for (const auto& [key, value] : in_lines)
    {
        if (!DSInstaller::FitsOneLine(key, value))
        {
            // Counts key, "=" and value: key UID with a 10-byte value gives 14. Only the first
            // long line is reported.
            const std::size_t length = key.size() + 1 + value.size();
            CORVO_LOG_ERROR(m_log, DS_NS, CLASS_NAME, "Save",
                            "The line of %s would hold %zu bytes, more than the %zu that %s keeps whole.", key.c_str(),
                            length, DSInstaller::MAX_LINE_BYTES, in_file);
            CORVO_THROW(ErrorException(
                DIAG_GENERAL_ERROR, DS_ERROR, corvo_wstring(u"DSSettingLineTooLong"),
                std::vector<corvo_wstring>{corvo_wstring::CreateFromUTF8(key), corvo_wstring::CreateFromUTF8(in_file),
                                           NumberConverter::ConvertUInt64ToWString(DSInstaller::MAX_LINE_BYTES),
                                           NumberConverter::ConvertUInt64ToWString(length)}));
        }
    }
}

std::vector<std::pair<std::string, std::string>> DSDSNConfiguration::ChangedLoggingProperties() const
{
    Section changed;
    for (const corvo_wstring* key : {&LOG_LEVEL_KEY, &LOG_PATH_KEY, &LOG_FILE_COUNT_KEY, &LOG_FILE_SIZE_KEY})
    {
        // Compared as UTF-8 text, so 20 against 020 counts as a change, and a key missing from the
        // snapshot always does.
        const std::string held = GetSetting(*key).GetAsUTF8();
        // Writing the system-wide odbcinst.ini needs rights most users lack: only a change is written.
        const auto loaded = m_loadedLogging.find(key->GetAsUTF8());
        if ((m_loadedLogging.end() != loaded) && (loaded->second == held))
        {
            continue;
        }
        std::string value = held;
        if (key == &LOG_FILE_SIZE_KEY)
        {
            // Back to bytes: 20 gives 20971520, while an empty text and a text that does not parse
            // both give 0.
            const std::optional<std::uint64_t> megabytes =
                held.empty() ? std::optional<std::uint64_t>(0) : ParseUnsigned<std::uint64_t>(GetSetting(*key));
            value = std::to_string(megabytes.value_or(0) * BYTES_PER_MEGABYTE);
        }
        changed.emplace_back(key->GetAsUTF8(), value);
    }
    return changed;
}

void DSDSNConfiguration::SaveLoggingProperties(const std::string& in_section,
                                               const std::vector<std::pair<std::string, std::string>>& in_changed)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "SaveLoggingProperties");
    for (const auto& [name, value] : in_changed)
    {
        if (!DSInstaller::WriteValue(in_section, name.c_str(), value.c_str(), DSInstaller::ODBCINST_INI))
        {
            const std::string reason = DSInstaller::GetLastError();
            CORVO_LOG_WARNING(m_log, DS_NS, CLASS_NAME, "SetDriverRegistryValue",
                              "Error occurred while saving configuration %s=%s. Error message: %s", name.c_str(),
                              value.c_str(), reason.empty() ? "Unknown error" : reason.c_str());
            throw DSSetupException(DS_SETUP_REGISTRY_WRITE);
        }
        // Each written line updates the snapshot at once, so a later Save does not rewrite it; a
        // failure partway leaves the earlier lines recorded as written.
        m_loadedLogging[name] = GetSetting(corvo_wstring::CreateFromUTF8(name)).GetAsUTF8();
    }
}

void DSDSNConfiguration::FillConnectionSettings(Corvo::DSI::DSIConnSettingRequestMap& io_settings)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "FillConnectionSettings");
    // The copy is prepared as a save would be, the edited settings stay as they are: a dialog that
    // tests or exports goes on showing (and later saves) the plain values.
    const DSDSNSettingsMap edited = m_settings;
    // Restored on both paths, so a throw from the hook or the fill leaves the edited values in
    // place. Keys already in io_settings stay unless a setting overwrites them.
    try
    {
        OnBeforeSave();
        for (const auto& [key, value] : m_settings)
        {
            // Only the four logging keys are left out; DSN and Driver go through.
            if (!IsOneOf(key, {&LOG_LEVEL_KEY, &LOG_PATH_KEY, &LOG_FILE_COUNT_KEY, &LOG_FILE_SIZE_KEY}))
            {
                io_settings[key] = Variant(value);
            }
        }
        OnConnectionSettingsFilled(io_settings);
    }
    catch (...)
    {
        m_settings = edited;
        throw;
    }
    m_settings = edited;
}

corvo_wstring DSDSNConfiguration::GetConnectionString()
{
    static const corvo_wstring LOG_NAMESPACE_KEY(u"LogNamespace");
    corvo_wstring text = corvo_wstring(u"Driver=") + EscapeValue(m_driverName);
    for (const auto& [key, value] : m_settings)
    {
        // Skips the empty key, LogLevel, LogNamespace, LogPath and DSN, while LogFileCount and
        // LogFileSize stay in. Keys are written as they stand and every value is braced.
        if ((0 == key.GetLength()) || IsOneOf(key, {&LOG_LEVEL_KEY, &LOG_NAMESPACE_KEY, &LOG_PATH_KEY, &DSN_KEY}))
        {
            continue;
        }
        text += corvo_wstring(u";") + key + corvo_wstring(u"=") + EscapeValue(value);
    }
    return text;
}

void DSDSNConfiguration::SetDSN(const corvo_wstring& in_name)
{
    // While the settings come from a connection, a new name is dropped silently and the DSN in the
    // map stays as loaded.
    if (m_isFromConnectionSettings)
    {
        return;
    }
    // A null name is checked as an empty string.
    if (!DSInstaller::ValidDSN(in_name.IsNull() ? std::string() : in_name.GetAsUTF8()))
    {
        throw DSSetupException(DS_SETUP_INVALID_DSN);
    }
    m_settings[DSN_KEY] = in_name;
}

const corvo_wstring& DSDSNConfiguration::GetSetting(const corvo_wstring& in_key) const
{
    const auto found = m_settings.find(in_key);
    // Absent and null both give the shared empty text.
    return ((m_settings.end() == found) || found->second.IsNull()) ? EmptyText() : found->second;
}

void DSDSNConfiguration::SetSetting(const corvo_wstring& in_key, const corvo_wstring& in_value)
{
    m_settings[in_key] = in_value;
}

void DSDSNConfiguration::SetBoolSetting(const corvo_wstring& in_key, bool in_value)
{
    SetSetting(in_key, corvo_wstring(in_value ? u"1" : u"0"));
}

bool DSDSNConfiguration::GetBoolSetting(const corvo_wstring& in_key) const
{
    const corvo_wstring& value = GetSetting(in_key);
    if (0 == value.GetLength())
    {
        return false;
    }
    // Only the first code unit decides: Yes and 2 give true, while no and False give false.
    switch (value.CodeUnitAt(0))
    {
        case u'0':
        case u'F':
        case u'N':
        case u'f':
        case u'n':
            return false;
        default:
            return true;
    }
}

void DSDSNConfiguration::SetLogFileCount(const corvo_wstring& in_count)
{
    // Empty is allowed and stored as it is; any other text must parse as a 32-bit unsigned number.
    if ((in_count.GetLength() > 0) && !ParseUnsigned<std::uint32_t>(in_count))
    {
        throw DSSetupException(DS_SETUP_INVALID_LOG_FILE_COUNT);
    }
    SetSetting(LOG_FILE_COUNT_KEY, in_count);
}

void DSDSNConfiguration::SetLogFileSize(const corvo_wstring& in_megabytes)
{
    if (in_megabytes.GetLength() > 0)
    {
        // Parsed as 16 bits, then capped: 5000 parses but exceeds 4096 and throws, while 4096
        // passes.
        const std::optional<std::uint16_t> size = ParseUnsigned<std::uint16_t>(in_megabytes);
        if (!size || (*size > 4096))
        {
            throw DSSetupException(DS_SETUP_INVALID_LOG_FILE_SIZE);
        }
    }
    SetSetting(LOG_FILE_SIZE_KEY, in_megabytes);
}
} // namespace Corvo::DriverSupport
