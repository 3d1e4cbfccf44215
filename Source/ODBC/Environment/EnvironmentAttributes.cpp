/*
 * Serves SQLSetEnvAttr and SQLGetEnvAttr for one environment. Each value lives in one of two
 * places. Attributes that EnvironmentPropertyKeys maps to a key are read from and written to the
 * data-engine environment through GetDSIEnvironment; all others sit in the Attributes base store.
 * Until a SQL_ATTR_ODBC_VERSION set succeeds, every other get or set throws HY010, and a
 * successful version set also hands the version to the environment's DiagManager. The public
 * entries take m_lock, and GetAttributeData expects it to be held already.
 */
#include "Environment/EnvironmentAttributes.h"

#include <iterator>

#include "Corvo.h"
#include "Driver/PropertyKeys.h"
#include "Environment/Environment.h"
#include "ErrorException.h"
#include "Exceptions/NoDataException.h"
#include "Exceptions/ODBCInternalException.h"
#include "IEnvironment.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "corvo_wstring.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
// The attributes the data-engine environment keeps as its properties.
bool FindPropertyKey(SQLINTEGER in_attribute, int32_t& out_key)
{
    // True when the engine keeps this attribute as a property; callers then use out_key with
    // GetDSIEnvironment instead of the local store.
    return EnvironmentPropertyKeys::GetInstance().GetAttributeKey(in_attribute, out_key);
}

// The code stored as SQL_ATTR_DRIVER_MANAGER_ENCODING: UTF-8 gives 2, UTF-16 gives 1 and UTF-32
// gives 3 in either byte order, and any other encoding gives 0.
uint32_t DriverManagerEncodingCode()
{
    switch (corvo_wstring::GetDriverManagerEncoding())
    {
        case ENC_UTF8:
            return 2;
        case ENC_UTF16_LE:
        case ENC_UTF16_BE:
            return 1;
        case ENC_UTF32_LE:
        case ENC_UTF32_BE:
            return 3;
        default:
            return 0;
    }
}

// The value arrives as pointer bits cut to 32 bits, so only the exact ODBC 2, 3 and 3.80 constants
// pass; 0 or any other number is refused.
bool IsValidODBCVersion(std::uintptr_t in_value)
{
    return (SQL_OV_ODBC2 == in_value) || (SQL_OV_ODBC3 == in_value) || (SQL_OV_ODBC3_80 == in_value);
}
} // namespace

EnvironmentAttributes::EnvironmentAttributes(Environment& in_environment)
    : Attributes(&in_environment.GetDiagManager()), m_environment(in_environment)
{
    InitializeAttributes();
}

EnvironmentAttributes::~EnvironmentAttributes() = default;

// Only pooling, CP match and the encoding get defaults. The encoding has no entry in
// m_attributeTypes, so it can be read, but any set of it throws CannotFindAttrType. The version
// has no default, so reading it before a set finds nothing here unless the engine keeps it as a
// property.
void EnvironmentAttributes::InitializeAttributes()
{
    StoreValue(SQL_ATTR_CONNECTION_POOLING, std::make_unique<AttributeData>(uint32_t{0}));
    StoreValue(SQL_ATTR_CP_MATCH, std::make_unique<AttributeData>(uint32_t{0}));
    StoreValue(SQL_ATTR_DRIVER_MANAGER_ENCODING, std::make_unique<AttributeData>(DriverManagerEncodingCode()));
    m_attributeTypes = {
        {SQL_ATTR_CONNECTION_POOLING, ATTR_UINT32}, {SQL_ATTR_CP_MATCH, ATTR_UINT32},
        {SQL_ATTR_ODBC_VERSION, ATTR_INT32},        {SQL_ATTR_OUTPUT_NTS, ATTR_INT32},
        {SQL_ATTR_APPLICATION_KEY, ATTR_WSTRING},   {SQL_ATTR_PRIVATE_DRIVER_LOCATION, ATTR_WSTRING},
    };
}

// A change reported by another object is applied through SetAttribute, so it passes the same
// checks, takes the lock and notifies the listeners in turn.
void EnvironmentAttributes::OnAttributeChanged(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
{
    SetAttribute(in_attribute, in_value, in_length);
}

void EnvironmentAttributes::CheckFunctionSequenceError()
{
    if (!m_isODBCVersionSet)
    {
        CORVO_THROW(ErrorException(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr"));
    }
}

// The caller holds m_lock. The version itself may be read before it is set. An engine property key
// wins over the local store, and an attribute found in neither throws NoDataException.
AttributeData* EnvironmentAttributes::GetAttributeData(SQLINTEGER in_attribute)
{
    if (SQL_ATTR_ODBC_VERSION != in_attribute)
        CheckFunctionSequenceError();
    int32_t key = 0;
    if (FindPropertyKey(in_attribute, key))
        return m_environment.GetDSIEnvironment()->GetProperty(key);
    if (AttributeData* value = FindValue(in_attribute))
        return value;
    CORVO_THROW(NoDataException("AttrValNotFound"));
}

AttributeData* EnvironmentAttributes::GetAttribute(SQLINTEGER in_attribute)
{
    CriticalSectionLock lock(m_lock);
    return GetAttributeData(in_attribute);
}

SQLINTEGER EnvironmentAttributes::GetODBCVersion()
{
    CriticalSectionLock lock(m_lock);
    const AttributeData* value = GetAttributeData(SQL_ATTR_ODBC_VERSION);
    // The version may be stored as either integer type; both are read back as a SQLINTEGER.
    return (ATTR_UINT32 == value->GetAttributeType()) ? static_cast<SQLINTEGER>(value->GetUInt32Value())
                                                      : value->GetInt32Value();
}

void EnvironmentAttributes::GetAttributeValue(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                              SQLINTEGER* out_stringLength)
{
    CriticalSectionLock lock(m_lock);
    ExtractAttrData(m_diagManager, GetAttributeData(in_attribute), in_bufferLength, out_value, out_stringLength);
}

void EnvironmentAttributes::SetAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_environment.GetLog(), "Corvo::ODBC", "EnvironmentAttributes", "SetAttribute");
    CriticalSectionLock lock(m_lock);
    const bool isVersion = (SQL_ATTR_ODBC_VERSION == in_attribute);
    if (!isVersion)
        CheckFunctionSequenceError();
    // The type is checked before anything is built or stored, so an attribute without a known type
    // changes nothing.
    auto type = m_attributeTypes.find(in_attribute);
    if (type == m_attributeTypes.end())
    {
        CORVO_THROW(ODBCInternalException("CannotFindAttrType"));
    }
    // A refused version must leave the version in force untouched, so it is checked before it is
    // stored anywhere.
    const std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(in_value);
    if (isVersion && !IsValidODBCVersion(static_cast<uint32_t>(bits)))
    {
        CORVO_THROW(ErrorException(DIAG_INVALID_ATTR_VAL, ODBC_ERROR, "InvalidAttrVal"));
    }
    // MakeNewAttrData reads in_value as the type recorded for this attribute in m_attributeTypes.
    std::unique_ptr<AttributeData> value(MakeNewAttrData(in_value, type->second, in_stringLength));
    int32_t key = 0;
    // The engine receives the raw pointer from release(), while the local store takes the
    // unique_ptr.
    if (FindPropertyKey(in_attribute, key))
        m_environment.GetDSIEnvironment()->SetProperty(key, value.release());
    else
        StoreValue(in_attribute, std::move(value));
    // The flag is raised last, so a throw from storing or from SetODBCVersion leaves every other
    // attribute still refused.
    if (isVersion)
    {
        const uint32_t version = static_cast<uint32_t>(bits);
        CORVO_LOG_INFO(m_environment.GetLog(), "Corvo::ODBC", "EnvironmentAttributes", "SetAttribute",
                       "Setting ODBC version to: %u", version);
        m_environment.GetDiagManager().SetODBCVersion(static_cast<corvo_int32>(version));
        m_isODBCVersionSet = true;
    }
    // Listeners get the caller's original pointer and length, still under the lock.
    NotifyListeners(in_attribute, in_value, in_stringLength);
}
} // namespace Corvo::ODBC
