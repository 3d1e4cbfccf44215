/*
 * Runs the connect, reset and settings-update sequence shared by drivers built on this DSI
 * connection base, then hands off to the driver's HandleConnect, HandleDoReset and
 * HandleUpdateConnectionSettings. Connect sets up the connection log and may merge named values
 * from a file DSN. It then runs the ConfigValToTest check and reads four identifier-length limits
 * and the IgnoreTransactions flag, and only after that calls HandleConnect. The length texts are
 * kept in members so SetIdentiferMaxNameLenProperies can apply them after both connect and reset.
 * m_ignoreTransactions, read during Connect, turns BeginTransaction, Commit and Rollback into
 * no-ops.
 */
#include "Core/DSCommonConnection.h"

#include "Core/DSLogger.h"
#include "DSIConnProperties.h"
#include "DSIDriverSingleton.h"
#include "ErrorException.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "IniFileConfigurationReader.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "Product/DSProductHelper.h"
#include "SecretSettingKey.h"
#include "tools/ascii.h"
#include "tools/strutil.h"

using namespace Corvo::Support;
using Corvo::DSI::DSIConnSettingRequestMap;
using Corvo::DSI::DSIConnSettingResponseMap;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSCommonConnection";

// Returns the driver's log, or null when there is no driver singleton; used where the connection
// log is not the target: the constructor, the destructor and DoReset.
ILogger* DriverLog()
{
    Corvo::DSI::IDriver* driver = Corvo::DSI::DSIDriverSingleton::GetDSIDriver();
    return (nullptr == driver) ? nullptr : driver->GetDriverLog();
}

// Converts to UTF-8 and strips blanks on both ends; an all-blank value becomes empty, which
// callers treat as absent.
std::string Trimmed(const corvo_wstring& in_text)
{
    std::string text = in_text.GetAsUTF8();
    TrimLeft(text);
    TrimRight(text);
    return text;
}
} // namespace

DSCommonConnection::DSCommonConnection(Corvo::DSI::IEnvironment* in_environment)
    : Corvo::DSI::DSIConnection(in_environment, true)
{
    CORVO_LOG_FUNCTION_ENTRANCE(DriverLog(), DS_NS, CLASS_NAME, "DSCommonConnection");
}

DSCommonConnection::~DSCommonConnection()
{
    CORVO_LOG_FUNCTION_ENTRANCE(DriverLog(), DS_NS, CLASS_NAME, "~DSCommonConnection");
}

void DSCommonConnection::Connect(const DSIConnSettingRequestMap& in_settings)
{
    // The optional DSLogger sets up the connection log from the raw settings first, so every later
    // log line of Connect already goes to it.
    if (DSLogger* logger = GetDSLogger())
    {
        logger->SetUpConnectionLog(in_settings);
    }
    CORVO_LOG_FUNCTION_ENTRANCE(GetConnectionLog(), DS_NS, CLASS_NAME, "Connect");
    // The driver's options, such as its aliases, are passed to every setting read below.
    const DSConnectionSettingProperties options = MakeSettingProperties();
    // merged must outlive settings: when the file DSN supplies values, settings refers to merged
    // rather than to in_settings.
    DSIConnSettingRequestMap merged(in_settings.GetBehaviour());
    const DSIConnSettingRequestMap& settings = ReadSettingsValuesFromFileDSN(in_settings, options, merged);
    // Runs before any driver work, so a ConfigValToTest request ends the connect by throwing
    // before HandleConnect is reached.
    TestConfigValue(settings, options);
    // Each limit text is stored only if it converts to a 16-bit unsigned value; a bad value is
    // logged and the member keeps its earlier content.
    ReadMaxNameLen(settings, options, u"MaxCatalogNameLen", "Invalid max catalog name length value %s. Error: %s",
                   m_maxCatalogNameLen);
    ReadMaxNameLen(settings, options, u"MaxColumnNameLen", "Invalid max column name length value %s. Error: %s",
                   m_maxColumnNameLen);
    ReadMaxNameLen(settings, options, u"MaxSchemaNameLen", "Invalid max schema name length value %s. Error: %s",
                   m_maxSchemaNameLen);
    ReadMaxNameLen(settings, options, u"MaxTableNameLen", "Invalid max table name length value %s. Error: %s",
                   m_maxTableNameLen);
    ReadIgnoreTransactions(settings, options);
    HandleConnect(settings);
    // Runs after HandleConnect, so a throw there skips it and no length property is set.
    SetIdentiferMaxNameLenProperies();
}

// Copies only the comma-separated names listed in ConfigsFromFileDSN from the ODBC section of the
// file named by FILEDSN, else FILEDSNPATH; a copied value overwrites the same key from the
// connection string. Example: ConfigsFromFileDSN=" Host , Port" with a file holding only Host
// returns a copy of in_settings whose Host is the file's value. A missing list, a missing path or
// an unreadable file returns in_settings.
const DSIConnSettingRequestMap& DSCommonConnection::ReadSettingsValuesFromFileDSN(
    const DSIConnSettingRequestMap& in_settings, const DSConnectionSettingProperties& in_options,
    DSIConnSettingRequestMap& out_merged)
{
    ILogger* log = GetConnectionLog();
    corvo_wstring value;
    std::string names;
    if (DSConnectionUtils::ReadSetting(corvo_wstring(u"ConfigsFromFileDSN"), in_settings, value, log, false,
                                       in_options))
    {
        names = Trimmed(value);
    }
    if (names.empty())
    {
        CORVO_LOG_INFO(log, DS_NS, CLASS_NAME, "ReadSettingsValuesFromFileDSN",
                       "Unable to read a valid value for ConfigsFromFileDSN");
        return in_settings;
    }
    std::string path;
    // FILEDSNPATH is consulted only when FILEDSN is not found at all; a blank FILEDSN still ends
    // the merge.
    if (DSConnectionUtils::ReadSetting(corvo_wstring(u"FILEDSN"), in_settings, value, log, false, in_options))
    {
        path = Trimmed(value);
    }
    else if (DSConnectionUtils::ReadSetting(corvo_wstring(u"FILEDSNPATH"), in_settings, value, log, false, in_options))
    {
        path = Trimmed(value);
    }
    if (path.empty())
    {
        CORVO_LOG_INFO(log, DS_NS, CLASS_NAME, "ReadSettingsValuesFromFileDSN",
                       "Unable to read a valid value for FILEDSN");
        return in_settings;
    }
    ConfigurationMap section(in_settings.GetBehaviour());
    IniFileConfigurationReader reader(false, DSDriverModule::GetModuleHandle());
    const corvo_wstring sectionName(u"ODBC");
    if (!reader.ReadConfiguration(section, corvo_wstring::CreateFromUTF8(path), &sectionName))
    {
        CORVO_LOG_INFO(log, DS_NS, CLASS_NAME, "ReadSettingsValuesFromFileDSN", "Unable to open the file DSN %s.",
                       path.c_str());
        return in_settings;
    }
    CORVO_LOG_INFO(log, DS_NS, CLASS_NAME, "ReadSettingsValuesFromFileDSN",
                   "Successfully read the section %s from the file DSN %s.", "ODBC", path.c_str());
    // The copy is made only after the file opened, so out_merged is left alone on every early
    // return.
    out_merged = in_settings;
    std::vector<std::string> pieces;
    Split(names, ',', pieces);
    bool found = false;
    // Each name is taken by value so it can be trimmed; names absent from the section are skipped,
    // and a repeated name writes the same value again.
    for (std::string name : pieces)
    {
        TrimLeft(name);
        TrimRight(name);
        CORVO_LOG_INFO(log, DS_NS, CLASS_NAME, "ReadSettingsValuesFromFileDSN",
                       "Attempting to read the value of the configuration, %s, from the file DSN.", name.c_str());
        const auto entry = section.find(corvo_wstring::CreateFromUTF8(name));
        if (section.end() == entry)
        {
            CORVO_LOG_INFO(log, DS_NS, CLASS_NAME, "ReadSettingsValuesFromFileDSN",
                           "The configuration, %s, cannot be found in the file DSN.", name.c_str());
            continue;
        }
        CORVO_LOG_INFO(log, DS_NS, CLASS_NAME, "ReadSettingsValuesFromFileDSN",
                       "The configuration, %s, can be found in the file DSN.", name.c_str());
        out_merged[corvo_wstring::CreateFromUTF8(name)] = entry->second;
        found = true;
    }
    // If none of the listed names was in the file, the caller goes on with in_settings although
    // out_merged now holds a copy.
    return found ? out_merged : in_settings;
}

void DSCommonConnection::TestConfigValue(const DSIConnSettingRequestMap& in_settings,
                                         const DSConnectionSettingProperties& in_options)
{
    ILogger* log = GetConnectionLog();
    corvo_wstring value;
    if (!DSConnectionUtils::ReadSetting(corvo_wstring(u"ConfigValToTest"), in_settings, value, log, false, in_options))
    {
        return;
    }
    const std::string name = Trimmed(value);
    if (name.empty())
    {
        CORVO_LOG_DEBUG(log, DS_NS, CLASS_NAME, "TestConfigValue",
                        "An empty string was passed in via the ConfigValToTest configuration. The test will not "
                        "proceed. Please check if this is intended. The ConfigValToTest should only be used for "
                        "testing purposes.");
        return;
    }
    CORVO_LOG_ERROR(log, DS_NS, CLASS_NAME, "TestConfigValue",
                    "The configuration, %s, was passed in via the ConfigValToTest configuration. The ConfigValToTest "
                    "should only be used for testing purposes.",
                    name.c_str());
    const corvo_wstring key = corvo_wstring::CreateFromUTF8(name);
    // The shared secret rule as well as the connection's own: no secret reaches an error text.
    if (IsSensitiveAttribute(key) || IsSecretSettingKey(name))
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSSensitiveConfigUsedInTestError", {key});
    }
    corvo_wstring named;
    // The named key is looked up through the same sources and aliases as any setting; its value
    // goes into the error text only after MaskSettingValue.
    if (DSConnectionUtils::ReadSetting(key, in_settings, named, log, false, in_options))
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSConfigValTest",
                             {key, corvo_wstring::CreateFromUTF8(MaskSettingValue(name, named.GetAsUTF8()))});
    }
    // A named key that no source supplies still fails the connect, with its own message.
    throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSTestConfigNotPassedInError", {key});
}

// The converted number is discarded: the call only validates, and the original text is stored for
// SetIdentiferMaxNameLenProperies to convert again. in_format receives the value and then the
// error text.
void DSCommonConnection::ReadMaxNameLen(const DSIConnSettingRequestMap& in_settings,
                                        const DSConnectionSettingProperties& in_options, const char16_t* in_key,
                                        const char* in_format, corvo_wstring& out_value)
{
    ILogger* log = GetConnectionLog();
    corvo_wstring value;
    if (!DSConnectionUtils::ReadSetting(corvo_wstring(in_key), in_settings, value, log, false, in_options))
    {
        return;
    }
    try
    {
        NumberConverter::ConvertWStringTo<std::uint16_t>(value, true);
        out_value = value;
    }
    catch (const ErrorException& e)
    {
        CORVO_LOG_ERROR(log, DS_NS, CLASS_NAME, "ReadMaxNameLen", in_format, value.GetAsUTF8().c_str(),
                        e.ToUnformattedString().GetAsUTF8().c_str());
    }
}

// Writes m_ignoreTransactions only when the key is found, so an absent key leaves it as it was,
// false on a new connection.
void DSCommonConnection::ReadIgnoreTransactions(const DSIConnSettingRequestMap& in_settings,
                                                const DSConnectionSettingProperties& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(GetConnectionLog(), DS_NS, CLASS_NAME, "ReadIgnoreTransactions");
    DSConnectionUtils::ReadBooleanSetting(corvo_wstring(u"IgnoreTransactions"), in_settings, m_ignoreTransactions,
                                          false, GetConnectionLog(), in_options);
}

void DSCommonConnection::VerifyIgnoreTransactions(const DSIConnSettingRequestMap& in_settings,
                                                  DSIConnSettingResponseMap& out_response)
{
    VerifyOptionalSetting(corvo_wstring(u"IgnoreTransactions"), in_settings, out_response, true);
}

// Pairs each stored text with its DSI property. A null text means the setting was never accepted,
// and the property is left untouched. Stored text has already passed the same conversion in
// ReadMaxNameLen.
void DSCommonConnection::SetIdentiferMaxNameLenProperies()
{
    const std::pair<const corvo_wstring*, std::int32_t> lengths[] = {
        {&m_maxCatalogNameLen, Corvo::DSI::DSI_CONN_MAX_CATALOG_NAME_LEN},
        {&m_maxSchemaNameLen, Corvo::DSI::DSI_CONN_MAX_SCHEMA_NAME_LEN},
        {&m_maxTableNameLen, Corvo::DSI::DSI_CONN_MAX_TABLE_NAME_LEN},
        {&m_maxColumnNameLen, Corvo::DSI::DSI_CONN_MAX_COLUMN_NAME_LEN}};
    for (const auto& [text, key] : lengths)
    {
        if (!text->IsNull())
        {
            DSIConnection::SetProperty(key, AttributeData::MakeNewUInt16AttributeData(
                                                NumberConverter::ConvertWStringTo<std::uint16_t>(*text, true)));
        }
    }
}

// Logs to the driver log; after the driver's reset, the length properties are set again from the
// values kept since Connect.
void DSCommonConnection::DoReset()
{
    CORVO_LOG_FUNCTION_ENTRANCE(DriverLog(), DS_NS, CLASS_NAME, "DoReset");
    HandleDoReset();
    SetIdentiferMaxNameLenProperies();
}

// The length keys and IgnoreTransactions are reported as optional before the driver adds its own
// keys.
void DSCommonConnection::UpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                  DSIConnSettingResponseMap& out_response)
{
    CORVO_LOG_FUNCTION_ENTRANCE(GetConnectionLog(), DS_NS, CLASS_NAME, "UpdateConnectionSettings");
    for (const char16_t* key : {u"MaxCatalogNameLen", u"MaxColumnNameLen", u"MaxSchemaNameLen", u"MaxTableNameLen"})
    {
        VerifyOptionalSetting(corvo_wstring(key), in_settings, out_response, true);
    }
    VerifyIgnoreTransactions(in_settings, out_response);
    HandleUpdateConnectionSettings(in_settings, out_response);
}

// Each generated override returns without calling the DSI base when IgnoreTransactions read true
// at connect.
#define CORVO_TRANSACTION_OPERATION(Name)                                                                              \
    void DSCommonConnection::Name()                                                                                    \
    {                                                                                                                  \
        CORVO_LOG_FUNCTION_ENTRANCE(GetConnectionLog(), DS_NS, CLASS_NAME, #Name);                                     \
        if (m_ignoreTransactions)                                                                                      \
        {                                                                                                              \
            return;                                                                                                    \
        }                                                                                                              \
        Corvo::DSI::DSIConnection::Name();                                                                             \
    }
CORVO_TRANSACTION_OPERATION(BeginTransaction)
CORVO_TRANSACTION_OPERATION(Commit)
CORVO_TRANSACTION_OPERATION(Rollback)
#undef CORVO_TRANSACTION_OPERATION

bool DSCommonConnection::IsSensitiveAttribute(const corvo_wstring& in_key)
{
    // The default secret keys match whatever their ASCII case, e.g. "pwd" or "Password"; any other
    // key falls through to the base rule.
    for (const std::string& name : DSConnectionUtils::GetDefaultSensitiveKeys())
    {
        if (Ascii::EqualsIgnoreCase(in_key.GetAsUTF8(), name))
        {
            return true;
        }
    }
    return Corvo::DSI::DSIConnection::IsSensitiveAttribute(in_key);
}
} // namespace Corvo::DriverSupport
