/*
 * Implements default connection behaviour: IConnection's fallback methods, and DSIConnection,
 * which keeps property values by integer key, a filtered copy of the connection settings, and
 * type-support objects made from the parent driver's factory. Construction can fill every property
 * from the four property utilities and CONN_DEFAULTS, then wires the factories to each other and
 * to this connection. Reset refills the defaults and clears the cached locale and encoding state.
 * Every property write goes through SetProperty, which checks the current catalog and masks
 * secrets in the connection string. The Verify helpers compare the requested settings with what a
 * driver needs and collect the missing ones for a prompt.
 */
#include "DSIConnection.h"

#include <iterator>

#include "ConnectionSettingParser.h"
#include "ConnectionStringComposer.h"
#include "CorvoSettingReader.h"
#include "DSIColumnMetadata.h"
#include "DSIException.h"
#include "DSIMetadataFilterFactory.h"
#include "DSIPropertyUtilities.h"
#include "DSISqlNames.h"
#include "DSISqlToCBulkConverterFactory.h"
#include "ICUUtils.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "IStatement.h"
#include "NumberConverter.h"
#include "SecretSettingKey.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/TypeSupportFactory.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Chooses how SetDefaultPropertyValues makes a key's value; only Value reads m_type, m_number and
// m_text directly.
enum class DefaultKind
{
    Value,
    // The ICU name of the database wide encoding, "_", and the default collation's name.
    CollationSequence,
    // The application character encoding recorded at start-up.
    AppCharEncoding,
    // A clone of the driver property in m_number.
    DriverCopy,
};

// For Value entries m_number is the numeric default, and for DriverCopy entries it is the driver
// property key. m_text is read only for wide-string values. DriverCopy entries carry ATTR_NONE
// because the clone brings its own type.
struct ConnDefault
{
    int32_t m_key;
    DefaultKind m_kind;
    int32_t m_type;
    uint64_t m_number;
    const char16_t* m_text;
};

// In the order they are stored: a driver's SetProperty override sees them in this order. The
// four property utilities set the ten catalog, schema, procedure and read-only keys first.
constexpr ConnDefault CONN_DEFAULTS[] = {
    {2, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"Y"},
    {1, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"Y"},
    {10, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"."},
    {13, DefaultKind::CollationSequence, Corvo::Support::ATTR_WSTRING, 0, nullptr},
    {14, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"Y"},
    {22, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u""},
    {41, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"TEXT"},
    {42, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"00.00.0000"},
    {46, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"Y"},
    {55, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"Y"},
    {58, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"\""},
    {61, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"N"},
    {62, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u""},
    {63, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"Y"},
    {80, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"N"},
    {86, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"N"},
    {87, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"Y"},
    {93, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"N"},
    {94, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"F"},
    {101, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u""},
    {102, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u""},
    {132, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"table"},
    {139, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u""},
    {151, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"\\"},
    {150, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u"N"},
    {3, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {4, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 127, nullptr},
    {5, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1, nullptr},
    {6, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 256, nullptr},
    {7, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {8, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 1, nullptr},
    {15, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {17, DefaultKind::Value, Corvo::Support::ATTR_INT32, 0, nullptr},
    {18, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1, nullptr},
    {19, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1, nullptr},
    {20, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {21, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {23, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {24, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 4096, nullptr},
    {25, DefaultKind::Value, Corvo::Support::ATTR_UINT_NATIVE, 0, nullptr},
    {26, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1, nullptr},
    {27, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 3, nullptr},
    {28, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 2, nullptr},
    {29, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {30, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {31, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {32, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {33, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {34, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {35, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {36, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {37, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 1, nullptr},
    {38, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 1, nullptr},
    {39, DefaultKind::Value, Corvo::Support::ATTR_UINT_NATIVE, 0, nullptr},
    {43, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 65535, nullptr},
    {44, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {45, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1, nullptr},
    {47, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {48, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {49, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {50, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {51, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {52, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {53, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {54, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {56, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 2, nullptr},
    {57, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 4, nullptr},
    {59, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {60, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 7, nullptr},
    {64, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {65, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {66, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {67, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {68, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {69, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {70, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {71, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {72, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {73, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {74, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {75, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {76, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 255, nullptr},
    {77, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {78, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {79, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {82, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {83, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {84, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {85, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {88, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {89, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 1, nullptr},
    {90, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 16777215, nullptr},
    {91, DefaultKind::Value, Corvo::Support::ATTR_INT16, 1, nullptr},
    {92, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 127, nullptr},
    {95, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1, nullptr},
    {98, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 3, nullptr},
    {103, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1, nullptr},
    {104, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 491519, nullptr},
    {105, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 31, nullptr},
    {109, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0x1FFFFFF, nullptr},
    {127, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0x1FFFFFF, nullptr},
    {119, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0x1FBF3FF, nullptr},
    {128, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0x1FFFFFF, nullptr},
    {130, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0x1FFFFFF, nullptr},
    {129, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0x1FBF3FF, nullptr},
    {108, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xE47FFF, nullptr},
    {107, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xE40F01, nullptr},
    {126, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xE40F01, nullptr},
    {118, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xE40F01, nullptr},
    {120, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF863FF, nullptr},
    {112, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF863FF, nullptr},
    {125, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF87FFF, nullptr},
    {122, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF87FFF, nullptr},
    {115, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF87FFF, nullptr},
    {106, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF87FFF, nullptr},
    {121, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF87FFF, nullptr},
    {114, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF87FFF, nullptr},
    {113, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF87FFF, nullptr},
    {111, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xE28F01, nullptr},
    {123, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xE30F01, nullptr},
    {124, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xE38F01, nullptr},
    {116, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xE86F1F, nullptr},
    {117, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0xF06F1F, nullptr},
    {110, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0x1E00F01, nullptr},
    {131, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 7, nullptr},
    {133, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 511, nullptr},
    {134, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 511, nullptr},
    {135, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1048575, nullptr},
    {136, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {137, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 1, nullptr},
    {138, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 3, nullptr},
    {140, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {141, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {142, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {143, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {144, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {145, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {146, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {147, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {148, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {149, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 3, nullptr},
    {152, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {153, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {154, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 7, nullptr},
    {155, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {156, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {157, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {158, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 16135, nullptr},
    {159, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 16, nullptr},
    {160, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 346, nullptr},
    {161, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 16, nullptr},
    {162, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 15, nullptr},
    {163, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 6, nullptr},
    {164, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 13, nullptr},
    {165, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {166, DefaultKind::Value, Corvo::Support::ATTR_UINT16, 0, nullptr},
    {167, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u""},
    {168, DefaultKind::Value, Corvo::Support::ATTR_INT16, 1, nullptr},
    {169, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 3, nullptr},
    {170, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 5, nullptr},
    {171, DefaultKind::Value, Corvo::Support::ATTR_WSTRING, 0, u""},
    {172, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {173, DefaultKind::AppCharEncoding, Corvo::Support::ATTR_INT16, 0, nullptr},
    {174, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {175, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {176, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {177, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {178, DefaultKind::Value, Corvo::Support::ATTR_UINT32, 0, nullptr},
    {179, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 17, nullptr},
    {180, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 21, nullptr},
    {181, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 25, nullptr},
    {182, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 26, nullptr},
    {183, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 27, nullptr},
    {184, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 32, nullptr},
    {185, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 14, nullptr},
    {186, DefaultKind::DriverCopy, Corvo::DSI::ATTR_NONE, 15, nullptr},
};
// Adding or removing a default means changing this count too.
static_assert(176 == std::size(CONN_DEFAULTS), "with the ten keys of the utilities every key 1 to 186 has a default");

// Returned by reference, so it must outlive the call; one static serves every connection without a
// DSN.
const corvo_wstring& EmptyDataSourceName()
{
    static const corvo_wstring s_empty(u"");
    return s_empty;
}

// The allowed-value list used by the Verify overloads that take none: a single "?".
const std::vector<Variant>& DefaultAllowedValues()
{
    static const std::vector<Variant> s_values{Variant(corvo_wstring(u"?"))};
    return s_values;
}

// The only key the base class knows is the locale setting, looked up under the name LOCALE.
const IConnection::SettingKeyMap& DefaultSettingKeys()
{
    static const IConnection::SettingKeyMap s_keys{{CONN_SETTING_LOCALE, corvo_wstring(u"LOCALE")}};
    return s_keys;
}

// A null left side is never equal; otherwise names are compared case-insensitively after folding,
// so names that differ only in letter case match.
bool EqualsIgnoringCase(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    return !in_left.IsNull() && (0 == in_left.DoCaseInsensitiveCompare(in_right, CASE_INSENSITIVE_FOLDED));
}

// The connection string with the value of every secret key masked, and the user info of every
// address: SQL_ATTR_CREDENTIALS reads it back, and a password must never leave the driver that
// way. A string that does not parse gives nothing away: it becomes empty.
corvo_wstring MaskConnectionString(const corvo_wstring& in_connectionString)
{
    // Null or empty input comes back unchanged.
    if (in_connectionString.IsNull() || (0 == in_connectionString.GetLength()))
    {
        return in_connectionString;
    }
    ConfigurationMap settings;
    ConfigurationMap raw;
    try
    {
        ConnectionSettingParser::ParseConnectionString(in_connectionString, settings, raw);
    }
    catch (const ErrorException&)
    {
        // A parse failure gives an empty string rather than the raw text.
        return corvo_wstring(u"");
    }
    for (auto& [key, value] : settings)
    {
        const std::string text = value.GetStringValue();
        const std::string shown = MaskSettingValue(key.GetAsUTF8(), text);
        // Only values that the mask actually changes are replaced, so the rest keep their original
        // Variant.
        if (shown != text)
        {
            value = Variant(corvo_wstring::CreateFromUTF8(shown));
        }
    }
    return ComposeConnectionString(settings, false);
}

bool VerifySetting(const corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                   const std::vector<Variant>& in_allowedValues, DSIConnSettingResponseMap& io_missing,
                   bool in_allowEmpty, int32_t in_status)
{
    const Variant* value = nullptr;
    // A present key passes unless it is empty and empty values are not allowed, so UID="" with
    // in_allowEmpty false fails.
    if (DSIConnection::FindSetting(in_key, in_settings, value) && (in_allowEmpty || !value->GetStringValue().empty()))
    {
        return true;
    }
    // The missing entry carries the status, the label, whether empty is acceptable and each
    // allowed value, for use by a prompt.
    auto setting = std::make_unique<ConnectionSetting>(in_status);
    setting->SetLabel(in_key);
    setting->SetAcceptsEmptyValue(in_allowEmpty);
    for (const Variant& allowed : in_allowedValues)
    {
        setting->InsertValue(allowed);
    }
    // emplace leaves an entry already recorded for the same key as it is.
    io_missing.emplace(in_key, std::move(setting));
    return false;
}
} // namespace

// ConnectionSettingsRequest and IConnection defaults.

const DSIConnSettingRequestMap& ConnectionSettingsRequest::GetOdbcSectionSettings() const
{
    // Always throws; a request type that supports this section must override it.
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"FuncNotSupported")));
}

const IConnection::SettingKeyMap& IConnection::GetConnectionSettingKeys()
{
    return DefaultSettingKeys();
}

void IConnection::Connect(const ConnectionSettingsRequest& in_request)
{
    // Forwards to the map overload, which throws unless a driver overrides it.
    Connect(in_request.GetConnectionSettings());
}

void IConnection::Connect(const DSIConnSettingRequestMap& in_settings)
{
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR,
                             corvo_wstring(u"Connect(const ConnectionSettingsRequest& in_connSettingsRequest) must be "
                                           u"implemented")));
}

std::unique_ptr<AttributeData> IConnection::GetPropertyCopy(int32_t in_key)
{
    const AttributeData* value = GetProperty(in_key);
    // A null property gives a null copy; otherwise the caller owns the clone.
    return std::unique_ptr<AttributeData>((nullptr == value) ? nullptr : value->Clone());
}

bool IConnection::IsCredentialAttribute(const corvo_wstring& in_key)
{
    return EqualsIgnoringCase(in_key, DSI_CREDENTIAL_UID) || EqualsIgnoringCase(in_key, DSI_CREDENTIAL_PWD);
}

bool IConnection::IsValueSupported(int32_t in_key, const AttributeData& in_value)
{
    // Access mode and autocommit accept only 0 or 1, so an autocommit value of 2 is unsupported;
    // every other key accepts any value.
    if ((DSI_CONN_ACCESS_MODE == in_key) || (DSI_CONN_AUTOCOMMIT == in_key))
    {
        const uint64_t value = in_value.GetUIntNativeValue();
        return (0 == value) || (1 == value);
    }
    return true;
}

bool IConnection::PromptDialog(const DSIConnSettingResponseMap& in_missing, ConnectionSettingsRequest& io_request,
                               void* in_parentWindow, int32_t in_promptType)
{
    // Bridges to the map-based overload. The edits happen on a copy with the same behaviour and
    // are written back to the request only when that overload returns true, so a false result
    // leaves the request as it was.
    CORVO_TRACE(2, "%s", "Default Impl.");
    const DSIConnSettingRequestMap& settings = io_request.GetConnectionSettings();
    DSIConnSettingRequestMap copy(settings.GetBehaviour());
    copy.insert(settings.begin(), settings.end());
    const bool result = PromptDialog(in_missing, copy, in_parentWindow, in_promptType);
    CORVO_TRACE(2, "Old PromptDialog() returned %s", result ? "True" : "False");
    if (result)
    {
        for (const auto& [key, value] : copy)
        {
            io_request.SetSetting(key, value);
        }
    }
    return result;
}

bool IConnection::PromptDialog(const DSIConnSettingResponseMap& in_missing, DSIConnSettingRequestMap& io_settings,
                               void* in_parentWindow, int32_t in_promptType)
{
    // This default throws, so a driver that relies on the bridge above must override this
    // overload.
    CORVO_THROW(
        DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"Corvo::DSI::IConnection::PromptDialog not implemented")));
}

void IConnection::UpdateConnectionSettings(const ConnectionSettingsRequest& in_request,
                                           DSIConnSettingResponseMap& out_missing)
{
    // The same bridge without the write-back; the map overload throws unless it is overridden.
    UpdateConnectionSettings(in_request.GetConnectionSettings(), out_missing);
}

void IConnection::UpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                           DSIConnSettingResponseMap& out_missing)
{
    CORVO_THROW(
        DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"UpdateConnectionSettings(const ConnectionSettingsRequest& "
                                                       u"in_connectionSettingsHelper, DSIConnSettingResponseMap& "
                                                       u"out_connectionSettings) must be implemented")));
}

void IConnection::SetDataAccessApiContext(void* in_context)
{
    // The context may be set only once; the hook then lets a subclass react to it.
    CORVO_ASSERT(!m_dataAccessApiContext);
    m_dataAccessApiContext = in_context;
    OnSetDataAccessApiContext(in_context);
}

// DSIConnection

DSIConnection::DSIConnection(IEnvironment* in_environment, bool in_setDefaults)
    : m_environment(in_environment), m_locale(CorvoSettingReader::GetDriverLocale())
{
    CORVO_ASSERT(m_environment);
    // With in_setDefaults false, no property has a value until the caller sets one, and
    // GetProperty throws for each key until then.
    if (in_setDefaults)
    {
        SetDefaultPropertyValues();
    }
    // The factory lives only for this constructor; the objects it makes are kept in members.
    std::unique_ptr<TypeSupportFactory> factory = m_environment->GetParentDriver()->CreateTypeSupportFactory();
    factory->SetConnection(this);
    m_sqlConverterFactory = factory->CreateSqlConverterFactory();
    // The converter factory receives this connection as its source of conversion settings.
    m_sqlConverterFactory->SetConversionSettings(this);
    m_sqlDataFactory = factory->CreateSqlDataFactory();
    m_sqlDataTypeUtilities = factory->CreateSqlDataTypeUtilities();
    m_sqlTypeMetadataFactory = factory->CreateSqlTypeMetadataFactory();
    m_sqlTypeMetadataFactory->SetTypeUtilities(this);
    m_sqlCDataTypeUtilities = factory->CreateSqlCDataTypeUtilities();
    m_sqlCTypeMetadataFactory = factory->CreateSqlCTypeMetadataFactory();
    // Starts with the application encoding; GetSqlCTypeMetadataFactory later replaces it with the
    // DSI_CONN_APP_CHAR_ENCODING property.
    m_sqlCTypeMetadataFactory->SetCharEncoding(corvo_wstring::GetAppCharEncoding());
    // The connection's data type utilities are injected only when the metadata factory does not
    // already hold one.
    if (nullptr == m_sqlTypeMetadataFactory->GetSqlDataTypeUtilities())
    {
        m_sqlTypeMetadataFactory->SetSqlDataTypeUtilities(m_sqlDataTypeUtilities.get());
    }
    // Needs both the data type utilities and the converter factory, so it is made after them and
    // then handed back to the converter factory.
    m_typeConversionInfo =
        std::make_unique<TypeConversionInfo>(m_sqlDataTypeUtilities.get(), m_sqlConverterFactory.get());
    m_sqlConverterFactory->SetTypeConversionInfo(m_typeConversionInfo.get());
    // The pool is built last, on top of the C type metadata factory.
    m_sqlCDataPool = std::make_unique<SqlCDataPool>(m_sqlCTypeMetadataFactory.get());
}

DSIConnection::~DSIConnection()
{
    // The values first, then the type-support objects in the reverse order of their making.
    m_properties.clear();
}

SharedPtr<IMessageSource> DSIConnection::GetMessageSource()
{
    CORVO_ASSERT(m_environment);
    // The environment fills the pointer through an out parameter.
    SharedPtr<IMessageSource> source;
    m_environment->GetMessageSource(source);
    return source;
}

bool DSIConnection::IsUInt32One(int32_t in_key) const
{
    // A missing property throws from GetProperty; any value other than exactly 1, such as 2, reads
    // as false.
    return 1 == const_cast<DSIConnection*>(this)->GetProperty(in_key)->GetUInt32Value();
}

bool DSIConnection::KeepNumStringLeadingZero() const
{
    return IsUInt32One(DSI_CONN_KEEP_NUMSTRING_LEADING_ZERO);
}

bool DSIConnection::TruncateNumStringZero() const
{
    return IsUInt32One(DSI_CONN_TRUNCATE_NUMSTRING_ZERO);
}

bool DSIConnection::PadLeadingIntervalField() const
{
    return IsUInt32One(DSI_CONN_PAD_LEADING_INTERVAL_FIELD);
}

bool DSIConnection::KeepTimestampStringFractionZero() const
{
    return IsUInt32One(DSI_CONN_KEEP_TIMESTAMPSTRING_FRACTION_ZERO);
}

bool DSIConnection::KeepTimeStringFractionZero() const
{
    return IsUInt32One(DSI_CONN_KEEP_TIMESTRING_FRACTION_ZERO);
}

void DSIConnection::BeginTransaction()
{
    // Transactions are unsupported by default, and each of these three methods throws until it is
    // overridden.
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"FuncNotSupported")));
}

void DSIConnection::Commit()
{
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"FuncNotSupported")));
}

void DSIConnection::Rollback()
{
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"FuncNotSupported")));
}

void DSIConnection::CopyProperties(PropertyMap& io_properties)
{
    // The target is cleared first, then each value is deep-copied through Clone, so the copy
    // shares no value objects with this connection.
    io_properties.clear();
    for (const auto& [key, value] : m_properties)
    {
        io_properties.emplace(key, std::unique_ptr<AttributeData>(value->Clone()));
    }
}

AttributeData* DSIConnection::GetCustomProperty(int32_t in_key)
{
    // The base class has no custom properties, so every key throws CustomPropNotFound with the key
    // as a parameter.
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"CustomPropNotFound"),
                             std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_key)}));
}

int32_t DSIConnection::GetCustomPropertyType(int32_t in_key)
{
    // Throws for every key through GetCustomProperty unless that method is overridden.
    return GetCustomProperty(in_key)->GetAttributeType();
}

void DSIConnection::SetCustomProperty(int32_t in_key, AttributeData* in_value)
{
    // The value is owned here, so it is deleted before the throw.
    delete in_value;
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"CustomPropNotFound"),
                             std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_key)}));
}

const corvo_wstring& DSIConnection::GetDataSourceName()
{
    // m_settings holds only what StoreConnectionSettings kept, which includes DSN whenever the
    // request had one. The returned reference stays valid only until the settings are stored
    // again.
    const auto it = m_settings.find(corvo_wstring(u"DSN"));
    if (m_settings.end() == it)
    {
        return EmptyDataSourceName();
    }
    return it->second.GetWStringValue();
}

void DSIConnection::ReadLocaleSetting()
{
    // m_lock also guards m_isLocaleRead, so concurrent callers read the setting once.
    CriticalSectionLock lock(m_lock);
    if (m_isLocaleRead)
    {
        return;
    }
    const SettingKeyMap& keys = GetConnectionSettingKeys();
    const auto key = keys.find(CONN_SETTING_LOCALE);
    // If the key map names no locale key, or the settings lack a value for it, the driver locale
    // from construction stays; LOCALE=fr-FR in the settings sets m_locale to "fr-FR".
    if (keys.end() != key)
    {
        const auto setting = m_settings.find(key->second);
        if (m_settings.end() != setting)
        {
            m_locale = setting->second.GetStringValue();
        }
    }
    // The flag stays set until Reset clears it, so changes to m_settings are not picked up before
    // then.
    m_isLocaleRead = true;
}

const std::string& DSIConnection::GetLocale()
{
    ReadLocaleSetting();
    return m_locale;
}

ILogger* DSIConnection::GetConnectionLog()
{
    return m_environment->GetParentDriver()->GetDriverLog();
}

std::unique_ptr<DSIMetadataFilterFactory> DSIConnection::CreateMetadataFilterFactory()
{
    // Subclasses may override this, and GetMetadataFilterFactory caches the result.
    return std::make_unique<DSIDefaultMetadataFilterFactory>(this);
}

DSIMetadataFilterFactory* DSIConnection::GetMetadataFilterFactory()
{
    CriticalSectionLock lock(m_lock);
    // Created lazily under m_lock. A null from the override is not cached, so each call tries
    // again and throws GenErr1.
    if (!m_metadataFilterFactory)
    {
        m_metadataFilterFactory = CreateMetadataFilterFactory();
    }
    if (!m_metadataFilterFactory)
    {
        CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"GenErr1"),
                                 std::vector<corvo_wstring>{corvo_wstring(
                                     u"Corvo::DSI::DSIConnection::GetMetadataFilterFactory returned NULL")}));
    }
    return m_metadataFilterFactory.get();
}

IEnvironment* DSIConnection::GetParentEnvironment()
{
    CORVO_ASSERT(m_environment);
    return m_environment;
}

AttributeData* DSIConnection::GetProperty(int32_t in_key)
{
    CriticalSectionLock lock(m_propertyLock);
    const auto it = m_properties.find(in_key);
    if (m_properties.end() == it)
    {
        // The error names the property when the key is in the table's range, and otherwise gives
        // the decimal key, so key -1 is reported as "-1".
        const corvo_wstring name = ((0 <= in_key) && (in_key <= DSI_CONN_MAX))
                                       ? DSIConnProperties::GetPropertyName(in_key)
                                       : NumberConverter::ConvertInt32ToWString(in_key);
        CORVO_THROW(
            DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"DSIConnPropNotFound"), std::vector<corvo_wstring>{name}));
    }
    // The map keeps ownership, and the value is deleted when its key is set again.
    return it->second.get();
}

std::unique_ptr<AttributeData> DSIConnection::GetPropertyCopy(int32_t in_key)
{
    CriticalSectionLock lock(m_propertyLock);
    const AttributeData* value = GetProperty(in_key);
    return std::unique_ptr<AttributeData>((nullptr == value) ? nullptr : value->Clone());
}

DSISqlToCBulkConverterFactory* DSIConnection::GetSqlToCBulkConverterFactory()
{
    CriticalSectionLock lock(m_lock);
    // Built on first use and kept for the life of the connection.
    if (!m_bulkConverterFactory)
    {
        m_bulkConverterFactory = std::make_unique<DSISqlToCBulkConverterFactory>(this);
    }
    return m_bulkConverterFactory.get();
}

SqlCTypeMetadataFactory* DSIConnection::GetSqlCTypeMetadataFactory()
{
    CriticalSectionLock lock(m_lock);
    // The encoding property is applied on first use after construction or Reset, so a later
    // SetProperty of it takes effect only after the next Reset.
    if (!m_isAppCharEncodingApplied)
    {
        m_sqlCTypeMetadataFactory->SetCharEncoding(GetProperty(DSI_CONN_APP_CHAR_ENCODING)->GetInt16Value());
        m_isAppCharEncodingApplied = true;
    }
    return m_sqlCTypeMetadataFactory.get();
}

// A null key never matches, and the secret-key rule is asked only about non-null keys, passed as
// UTF-8.
bool DSIConnection::IsSensitiveAttribute(const corvo_wstring& in_key)
{
    // Beyond UID and PWD, every key the shared secret rule marks stays out of the logs.
    return EqualsIgnoringCase(in_key, DSI_SENSITIVE_UID) || EqualsIgnoringCase(in_key, DSI_SENSITIVE_PWD) ||
           (!in_key.IsNull() && IsSecretSettingKey(in_key.GetAsUTF8()));
}

void DSIConnection::Reset()
{
    // Reset cannot be nested; a nested call would fail this assert.
    CORVO_ASSERT(!m_isBeingReset);
    m_isBeingReset = true;
    {
        CriticalSectionLock lock(m_lock);
        // Cleared so that the next GetLocale and GetSqlCTypeMetadataFactory calls read the
        // refreshed settings and properties.
        m_isAppCharEncodingApplied = false;
        m_isLocaleRead = false;
    }
    try
    {
        // While the flag is set, SetProperty skips catalog validation, so the defaults and DoReset
        // may write any current catalog.
        SetDefaultPropertyValues();
        DoReset();
    }
    catch (...)
    {
        // The flag is cleared on failure as well, so later SetProperty calls validate again.
        m_isBeingReset = false;
        throw;
    }
    m_isBeingReset = false;
}

void DSIConnection::SetProperty(int32_t in_key, AttributeData* in_value)
{
    CORVO_ASSERT(in_value);
    // Ownership is taken at once, so if validation throws, the value is still deleted.
    std::unique_ptr<AttributeData> value(in_value);
    if (!m_isBeingReset && (DSI_CONN_CURRENT_CATALOG == in_key) && !IsValidCatalog(value->GetWStringValue()))
    {
        CORVO_THROW(InvalidCatalogException(DSI_ERROR, corvo_wstring(u"InvalidCurrentCatalog"),
                                            std::vector<corvo_wstring>{value->GetWStringValue()}));
    }
    // Only wide-string values are masked; a value of any other type is stored as given.
    if ((DSI_CONN_CONNECTION_STRING == in_key) && (ATTR_WSTRING == value->GetAttributeType()))
    {
        value.reset(AttributeData::MakeNewWStringAttributeData(MaskConnectionString(value->GetWStringValue())));
    }
    // The lock covers only the store; replacing an entry deletes the previous value.
    CriticalSectionLock lock(m_propertyLock);
    m_properties[in_key] = std::move(value);
}

void DSIConnection::ToNativeSql(const corvo_wstring& in_sql, corvo_wstring& out_nativeSql)
{
    // The base class passes SQL through unchanged.
    out_nativeSql = in_sql;
}

void DSIConnection::SetPromptContext(bool in_isPromptAllowed, void* in_parentWindow)
{
    m_isPromptAllowed = in_isPromptAllowed ? 1 : 0;
    m_parentWindow = in_parentWindow;
}

// Called from the constructor and from Reset, and each call overwrites every key that has a
// default.
void DSIConnection::SetDefaultPropertyValues()
{
    DSIPropertyUtilities::SetCatalogSupport(this, true);
    DSIPropertyUtilities::SetReadOnly(this, true);
    DSIPropertyUtilities::SetSchemaSupport(this, true);
    DSIPropertyUtilities::SetStoredProcedureSupport(this, false);

    // Used only by DriverCopy entries, which clone a property of the parent driver.
    IDriver* driver = m_environment->GetParentDriver();
    for (const ConnDefault& value : CONN_DEFAULTS)
    {
        AttributeData* data = nullptr;
        switch (value.m_kind)
        {
            // With encoding name E and collation name C the value is E_C; with no encoding name it
            // is just C.
            case DefaultKind::CollationSequence:
            {
                const char* encodingName = ICUUtils::GetEncoding(corvo_wstring::GetDatabaseWCharEncoding());
                std::string sequence = (nullptr != encodingName) ? encodingName : "";
                if (!sequence.empty())
                {
                    sequence += "_";
                }
                sequence += DSIColumnMetadata::GetDefaultCollation()->GetName().GetAsUTF8();
                data = AttributeData::MakeNewWStringAttributeData(corvo_wstring::CreateFromUTF8(sequence));
                break;
            }
            case DefaultKind::AppCharEncoding:
                data =
                    AttributeData::MakeNewInt16AttributeData(static_cast<int16_t>(corvo_wstring::GetAppCharEncoding()));
                break;
            case DefaultKind::DriverCopy:
                // The driver property number comes from m_number, so key 169 copies driver
                // property 3.
                data = driver->GetProperty(static_cast<int32_t>(value.m_number))->Clone();
                break;
            case DefaultKind::Value:
                // ATTR_UINT32 and any type not listed fall to the default case, which keeps only
                // the low 32 bits of m_number.
                switch (value.m_type)
                {
                    case ATTR_WSTRING:
                        data = AttributeData::MakeNewWStringAttributeData(corvo_wstring(value.m_text));
                        break;
                    case ATTR_UINT16:
                        data = AttributeData::MakeNewUInt16AttributeData(static_cast<uint16_t>(value.m_number));
                        break;
                    case ATTR_INT16:
                        data = AttributeData::MakeNewInt16AttributeData(static_cast<int16_t>(value.m_number));
                        break;
                    case ATTR_INT32:
                        data = AttributeData::MakeNewInt32AttributeData(static_cast<int32_t>(value.m_number));
                        break;
                    case ATTR_UINT_NATIVE:
                        data = AttributeData::MakeNewUIntNativeAttributeData(value.m_number);
                        break;
                    default:
                        data = AttributeData::MakeNewUInt32AttributeData(static_cast<uint32_t>(value.m_number));
                        break;
                }
                break;
        }
        // Each default goes through SetProperty, so it follows the same rules as any other write.
        SetProperty(value.m_key, data);
    }
}

void DSIConnection::StoreConnectionSettings(const DSIConnSettingRequestMap& in_settings)
{
    // Replaces the previous settings wholesale; apart from DSN, keys not named by
    // GetConnectionSettingKeys are dropped.
    CriticalSectionLock lock(m_lock);
    m_settings.clear();
    for (const auto& [id, key] : GetConnectionSettingKeys())
    {
        const auto it = in_settings.find(key);
        if (in_settings.end() != it)
        {
            m_settings.emplace(it->first, it->second);
        }
    }
    // DSN is kept even when the key map omits it; if it was already copied, emplace leaves it as
    // it is.
    const auto dsn = in_settings.find(corvo_wstring(u"DSN"));
    if (in_settings.end() != dsn)
    {
        m_settings.emplace(dsn->first, dsn->second);
    }
}

bool DSIConnection::FindSetting(const corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                const Variant*& out_value)
{
    // On a miss, out_value is left as it was. On a hit, it points into in_settings and is valid
    // only as long as that map.
    const auto it = in_settings.find(in_key);
    if (in_settings.end() == it)
    {
        return false;
    }
    out_value = &it->second;
    return true;
}

bool DSIConnection::VerifyOptionalSetting(const corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                          DSIConnSettingResponseMap& io_missing, bool in_allowEmpty)
{
    // Uses the single "?" allowed value and marks the setting as optional when it is reported
    // missing.
    return VerifySetting(in_key, in_settings, DefaultAllowedValues(), io_missing, in_allowEmpty,
                         ConnectionSetting::OPTIONAL);
}

bool DSIConnection::VerifyOptionalSetting(const corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                          const std::vector<Variant>& in_allowedValues,
                                          DSIConnSettingResponseMap& io_missing, bool in_allowEmpty)
{
    return VerifySetting(in_key, in_settings, in_allowedValues, io_missing, in_allowEmpty, ConnectionSetting::OPTIONAL);
}

bool DSIConnection::VerifyRequiredSetting(const corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                          DSIConnSettingResponseMap& io_missing, bool in_allowEmpty)
{
    // Same as the optional form, but reports the missing setting as required.
    return VerifySetting(in_key, in_settings, DefaultAllowedValues(), io_missing, in_allowEmpty,
                         ConnectionSetting::REQUIRED);
}

bool DSIConnection::VerifyRequiredSetting(const corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                          const std::vector<Variant>& in_allowedValues,
                                          DSIConnSettingResponseMap& io_missing, bool in_allowEmpty)
{
    return VerifySetting(in_key, in_settings, in_allowedValues, io_missing, in_allowEmpty, ConnectionSetting::REQUIRED);
}
