/*
 * Holds a driver's property table and the objects the driver hands out. The constructor fills the
 * table through SetDefaultProperties: first the fixed defaults, then values taken from settings,
 * the application's character encoding and the running executable's path. A later SetProperty call
 * replaces an earlier value for the same key. Properties are owned by the driver and read back
 * through GetProperty, which throws for an unknown key; the boolean accessors test UInt32 flags
 * through it. Log file names share a process-wide prefix kept behind its own mutex, and the driver
 * log is created on first use.
 */
#include "DSIDriver.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "CorvoSettingReader.h"
#include "DSIException.h"
#include "DSIFileLogger.h"
#include "DSIMessageSource.h"
#include "IEnvironment.h"
#include "NumberConverter.h"
#include "ODBCSemantics.h"
#include "Platform.h"
#include "SupportException.h"
#include "TypeDescriptor.h"
#include "tools/ascii.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// The value of a fixed default: a number of the given type, or a text.
struct DriverDefault
{
    // The property key the value is stored under.
    int32_t m_key;
    // One of the ATTR_ codes. It decides both which AttributeData kind MakeValue builds and
    // whether m_number or m_text is read.
    int32_t m_type;
    // The value used for numeric types; MakeValue narrows it to the width of the type.
    int64_t m_number;
    // The value used for string types; it is null in the numeric entries.
    const char16_t* m_text;
};

// In the order the defaults are stored; the keys whose defaults depend on the settings, the
// process or the string layer follow in the constructor.
constexpr DriverDefault FIXED_DEFAULTS[] = {
    {DSI_DRIVER_PROPERTY_1, ATTR_UINT16, 0, nullptr},
    // The ODBC layer's connection gate decides which functions share the connection; no data
    // engine serializes a connection's calls for it, and the layer does not read this key.
    {DSI_DRIVER_SKIP_CONNECTION_LOCK, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_DRIVER_VER, ATTR_WSTRING, 0, u"01.00.0000"},
    {DSI_DRIVER_DRIVER_NAME, ATTR_WSTRING, 0, u""},
    {DSI_DRIVER_DRIVER_ODBC_VER, ATTR_WSTRING, 0, u"03.80"},
    {DSI_DRIVER_XOPEN_CLI_YEAR, ATTR_WSTRING, 0, u"1995"},
    {DSI_DRIVER_PROPERTY_6, ATTR_UINT16, 0, nullptr},
    {DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_FOR_LENGTH, ATTR_INT32, 65532, nullptr},
    {DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_CHUNK_SIZE, ATTR_INT32, 65532, nullptr},
    {DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE, ATTR_INT32, 65532, nullptr},
    {DSI_DRIVER_USE_NATIVE_SQL, ATTR_INT32, 0, nullptr},
    {DSI_DRIVER_PROPERTY_11, ATTR_UINT32, 1, nullptr},
    {DSI_DRIVER_GETDATA_ANY_ORDER, ATTR_INT16, 1, nullptr},
    {DSI_DRIVER_PROPERTY_13, ATTR_UINT32, 2, nullptr},
    {DSI_DRIVER_KEEP_NUMSTRING_LEADING_ZERO, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_TRUNCATE_NUMSTRING_ZERO, ATTR_UINT32, 1, nullptr},
    {DSI_DRIVER_PAD_LEADING_INTERVAL_FIELD, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_KEEP_TIMESTAMPSTRING_FRACTION_ZERO, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_KEEP_TIMESTRING_FRACTION_ZERO, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_PROPERTY_22, ATTR_UINT32, 1, nullptr},
    {DSI_DRIVER_APPROX_NUMERIC_SIZE_FROM_PRECISION, ATTR_UINT32, 1, nullptr},
    {DSI_DRIVER_ENABLE_DEFAULT_ENCODING_FOR_BINARY_CONVERSION, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_ENCRYPT_SWAP_FILES, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_MIN_UPDATE_SETTINGS_CALLS, ATTR_UINT32, 1, nullptr},
    {DSI_DRIVER_NO_DELAYED_AUTOCOMMIT_OFF, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_STATE_FROM_EXECUTION_RESULT, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_ALLOW_TRANSLATE_ATTRIBUTES, ATTR_UINT32, 0, nullptr},
    {DSI_DRIVER_PROPERTY_38, ATTR_UINT32, 1, nullptr},
    {DSI_DRIVER_PROPERTY_39, ATTR_UINT32, 1, nullptr},
};

// Returns a new AttributeData that the caller owns; SetProperty takes that ownership. Any type not
// matched as a number, ATTR_WSTRING included, is built from m_text.
AttributeData* MakeValue(const DriverDefault& in_default)
{
    switch (in_default.m_type)
    {
        case ATTR_UINT16:
            return AttributeData::MakeNewUInt16AttributeData(static_cast<uint16_t>(in_default.m_number));
        case ATTR_INT16:
            return AttributeData::MakeNewInt16AttributeData(static_cast<int16_t>(in_default.m_number));
        case ATTR_UINT32:
            return AttributeData::MakeNewUInt32AttributeData(static_cast<uint32_t>(in_default.m_number));
        case ATTR_INT32:
            return AttributeData::MakeNewInt32AttributeData(static_cast<int32_t>(in_default.m_number));
        default:
            return AttributeData::MakeNewWStringAttributeData(corvo_wstring(in_default.m_text));
    }
}

// Programs that get the defaults of keys 2 and 28 meant for them, compared at the end of the
// executable's path.
constexpr std::array<const char*, 6> KNOWN_CLIENT_EXECUTABLES{"QV.EXE",      "QLIKSENSE.EXE", "QLIKSENSEBROWSER.EXE",
                                                              "MSQRY32.EXE", "MSQUERY32.EXE", "QVCONNECT64.EXE"};

// A decimal setting, or nothing when it is empty or not a number of that type.
template <typename T>
bool ReadNumberSetting(const char* in_name, T& out_value)
{
    // out_value is written only on success, so on a false return callers keep their own default.
    // Any std::exception thrown by the conversion becomes false.
    const std::string text = CorvoSettingReader::ReadSetting(in_name);
    if (text.empty())
    {
        return false;
    }
    try
    {
        out_value = NumberConverter::ConvertStringTo<T>(text, true);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Guards s_logPrefix and s_isLogPrefixComputed, which every driver in the process shares.
std::mutex s_logPrefixMutex;
std::string s_logPrefix;
// Set once a prefix is computed or supplied, so GetLogFilePrefix builds the prefix at most once.
bool s_isLogPrefixComputed = false;

const TDWGuid& ZeroGuid()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const TDWGuid s_guid(0, 0, 0, std::array<uint8_t, 8>{}.data());
    return s_guid;
}

const corvo_wstring& EmptyString()
{
    // Shared so that the DriverInformation string getters can return a reference that outlives the
    // call.
    static const corvo_wstring s_empty(u"");
    return s_empty;
}
} // namespace

DSIDriver::DSIDriver() : m_messageSource(new DSIMessageSource(true))
{
    SetDefaultProperties();
}

DSIDriver::~DSIDriver() = default;

void DSIDriver::SetDefaultProperties()
{
    // The fixed defaults go first so the steps below can overwrite entries from the table, such as
    // the swap file encryption flag.
    for (const DriverDefault& value : FIXED_DEFAULTS)
    {
        SetProperty(value.m_key, MakeValue(value));
    }

    int16_t appEncoding = -1;
    try
    {
        // A throw and a -1 result are handled the same way: both fall through to the string
        // layer's encoding, which is initialized before it is read.
        appEncoding = static_cast<int16_t>(CorvoSettingReader::GetAppCharEncoding());
    }
    catch (const ErrorException&)
    {
        appEncoding = -1;
    }
    if (-1 == appEncoding)
    {
        corvo_wstring::InitializeAppCharEncoding();
        appEncoding = static_cast<int16_t>(corvo_wstring::GetAppCharEncoding());
    }
    SetProperty(DSI_DRIVER_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(appEncoding));
    SetProperty(DSI_DRIVER_WIDE_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(1));
    SetProperty(DSI_DRIVER_CREATE_CONNECTION_WITH_CREDENTIALS, AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_PROPERTY_24, AttributeData::MakeNewWStringAttributeData(corvo_wstring()));

    const bool isKnownClient = IsKnownClientExecutable(Platform::GetApplicationPath());
    // A known client gets 0 for both keys. Any other program gets 1 for key 28 and 2 for key 2.
    SetProperty(DSI_DRIVER_PROPERTY_28, AttributeData::MakeNewUInt32AttributeData(isKnownClient ? 0 : 1));
    SetProperty(DSI_DRIVER_PROPERTY_2, AttributeData::MakeNewUInt32AttributeData(isKnownClient ? 0 : 2));

    // Only the exact text "1" turns encryption on; any other text leaves the fixed default of 0 in
    // place.
    if ("1" == CorvoSettingReader::ReadSetting("EncryptSwapFile"))
    {
        SetProperty(DSI_DRIVER_ENCRYPT_SWAP_FILES, AttributeData::MakeNewUInt32AttributeData(1));
    }
    SetProperty(DSI_DRIVER_QUERY_LOG_LEVEL, AttributeData::MakeNewInt32AttributeData(4));

    uint16_t strategy = 0;
    // The accepted range is 1..3. A missing, non-numeric or out-of-range value, for example 0 or
    // 7, gives 2.
    if (!ReadNumberSetting("MemoryManagerStrategy", strategy) || (strategy < 1) || (3 < strategy))
    {
        strategy = 2;
    }
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_STRATEGY, AttributeData::MakeNewUInt16AttributeData(strategy));

    uint64_t limit = 0;
    // A zero limit is treated like a missing one, so the text "0" gives 2048.
    if (!ReadNumberSetting("MemoryManagerMemoryLimit", limit) || (0 == limit))
    {
        limit = 2048;
    }
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_MEMORY_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(limit));

    uint16_t threshold = 0;
    // Values from 0 to 100 are kept as read, including 0. A value such as 150, or non-numeric
    // text, gives 80.
    if (!ReadNumberSetting("MemoryManagerThresholdPercent", threshold) || (100 < threshold))
    {
        threshold = 80;
    }
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_THRESHOLD_PERCENT, AttributeData::MakeNewUInt16AttributeData(threshold));

    uint64_t swapLimit = 0;
    // A missing or unreadable setting leaves the limit at 0.
    if (!ReadNumberSetting("MemoryManagerSwapDiskLimit", swapLimit))
    {
        swapLimit = 0;
    }
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_SWAP_DISK_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(swapLimit));
}

// Compares the last characters of the path with each name, ignoring ASCII case. A path ending in a
// listed name written in lower case therefore matches. The path must be strictly longer than the
// name, so a bare name equal to an entry does not match.
bool DSIDriver::IsKnownClientExecutable(const std::string& in_executablePath)
{
    for (const char* name : KNOWN_CLIENT_EXECUTABLES)
    {
        const std::string_view known(name);
        if ((known.size() < in_executablePath.size()) &&
            Ascii::EqualsIgnoreCase(std::string_view(in_executablePath).substr(in_executablePath.size() - known.size()),
                                    known))
        {
            return true;
        }
    }
    return false;
}

// Constness is cast away because GetProperty is non-const. A missing key throws, and only an exact
// 1 gives true, so a stored 2 gives false.
bool DSIDriver::IsUInt32One(int32_t in_key) const
{
    return 1 == const_cast<DSIDriver*>(this)->GetProperty(in_key)->GetUInt32Value();
}

bool DSIDriver::KeepNumStringLeadingZero() const
{
    return IsUInt32One(DSI_DRIVER_KEEP_NUMSTRING_LEADING_ZERO);
}

bool DSIDriver::TruncateNumStringZero() const
{
    return IsUInt32One(DSI_DRIVER_TRUNCATE_NUMSTRING_ZERO);
}

bool DSIDriver::PadLeadingIntervalField() const
{
    return IsUInt32One(DSI_DRIVER_PAD_LEADING_INTERVAL_FIELD);
}

bool DSIDriver::KeepTimestampStringFractionZero() const
{
    return IsUInt32One(DSI_DRIVER_KEEP_TIMESTAMPSTRING_FRACTION_ZERO);
}

bool DSIDriver::KeepTimeStringFractionZero() const
{
    return IsUInt32One(DSI_DRIVER_KEEP_TIMESTRING_FRACTION_ZERO);
}

ILogger* DSIDriver::GetDriverLog()
{
    // The lock ensures concurrent first calls create a single logger. The driver owns it, and the
    // returned pointer lives as long as the driver does.
    CriticalSectionLock lock(m_mutex);
    if (!m_driverLog)
    {
        // The file name is the prefix followed by "driver.log", for example "svc_42_driver.log"
        // when prefixes are on.
        m_driverLog = std::make_unique<DSIFileLogger>(corvo_wstring(GetLogFilePrefix() + "driver.log"));
    }
    return m_driverLog.get();
}

SharedPtr<IMessageSource> DSIDriver::GetMessageSource()
{
    return m_messageSource;
}

// The returned pointer is still owned by the table. It becomes invalid when SetProperty replaces
// that key.
AttributeData* DSIDriver::GetProperty(int32_t in_key)
{
    const auto it = m_properties.find(in_key);
    if (m_properties.end() == it)
    {
        CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"DSIDriverPropNotFound"),
                                 std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_key)}));
    }
    return it->second.get();
}

void DSIDriver::SetModuleHandle(void* in_moduleHandle)
{
    m_moduleHandle = in_moduleHandle;
    m_driverDirectory = corvo_wstring(GetModuleDirectory());
}

std::unique_ptr<TypeSupportFactory> DSIDriver::CreateTypeSupportFactory()
{
    return std::make_unique<TypeSupportFactory>();
}

std::unique_ptr<ICredentialFactory> DSIDriver::CreateCredentialFactory()
{
    // Calling GetDriverLog here creates the driver log if it does not exist yet.
    return std::make_unique<CorvoCredentialFactory>(GetDriverLog(), nullptr);
}

std::unique_ptr<ODBCSemantics> DSIDriver::CreateODBCSemantics()
{
    return std::make_unique<ODBCSemantics>();
}

std::unique_ptr<DriverInformation> DSIDriver::CreateDriverInformation()
{
    return std::make_unique<DriverInformation>(this);
}

// Takes ownership of in_value; any value already stored under the key is deleted.
void DSIDriver::SetProperty(int32_t in_key, AttributeData* in_value)
{
    std::unique_ptr<AttributeData> value(in_value);
    m_properties[in_key] = std::move(value);
}

void DSIDriver::SetDefaultDriverVersion(int32_t in_major, int32_t in_minor, int32_t in_build)
{
    char text[32];
    // For example, 2, 5, 31 gives "02.05.0031", which is 10 characters. A part wider than its
    // field lengthens the text and trips the assert.
    const int length = std::snprintf(text, sizeof(text), "%02d.%02d.%04d", in_major, in_minor, in_build);
    CORVO_ASSERT(10 == length);
    SetProperty(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(corvo_wstring(text)));
}

std::string DSIDriver::GetLogFilePrefix()
{
    std::lock_guard<std::mutex> lock(s_logPrefixMutex);
    // The prefix is computed once per process while the setting is on. After SetLogFilePrefix, no
    // computation takes place.
    if (CorvoSettingReader::GetUseLogPrefix() && !s_isLogPrefixComputed)
    {
        // For example, user "svc" with process id 42 gives "svc_42_".
        s_logPrefix = Platform::GetCurrentUserName() + "_" + Platform::GetCurrentProcessIdString() + "_";
        s_isLogPrefixComputed = true;
    }
    // With the setting off the result is empty, even after SetLogFilePrefix.
    return CorvoSettingReader::GetUseLogPrefix() ? s_logPrefix : std::string();
}

void DSIDriver::SetLogFilePrefix(const std::string& in_prefix)
{
    std::lock_guard<std::mutex> lock(s_logPrefixMutex);
    s_logPrefix = in_prefix;
    // Marking the prefix as computed stops GetLogFilePrefix from replacing the one given here.
    s_isLogPrefixComputed = true;
}

const TDWGuid& DriverInformation::GetDriverGuid()
{
    return ZeroGuid();
}

corvo_wstring DriverInformation::GetDriverVersion()
{
    // Reads the version stored by the defaults or by SetDefaultDriverVersion; it throws if the key
    // is missing.
    return m_driver->GetProperty(DSI_DRIVER_DRIVER_VER)->GetWStringValue();
}

const corvo_wstring& DriverInformation::GetFirstString()
{
    return EmptyString();
}

const corvo_wstring& DriverInformation::GetSecondString()
{
    return EmptyString();
}

TypeDescriptor DriverInformation::GetTypeDescriptor(int16_t in_sqlType)
{
    SqlTypeMetadataFactory factory;
    // The metadata is owned here only while the descriptor is built; the descriptor is returned by
    // value.
    std::unique_ptr<SqlTypeMetadata> metadata(factory.CreateNewSqlTypeMetadata(in_sqlType));
    return TypeDescriptor::GetDescriptorForStandardType(*metadata);
}
