/*
 * Keeps a statement's properties in a map from key to owned AttributeData, seeded with clones of
 * the default values when asked. Limit keys from DSIStmtProperties tie some properties to maximum
 * and minimum properties held in the same map. GetLimits reads those bounds, and IsValueSupported
 * and GetClosestSupportedValue check or clamp a value against them. Messages and logging are taken
 * from the parent connection, which is dereferenced unchecked and so must be non-null when they
 * are asked for.
 */
#include "DSIStatement.h"

#include "DSIException.h"
#include "IConnection.h"
#include "IDataEngine.h"
#include "NumberConverter.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// One message parameter, the key as decimal text, for the not-found exceptions below.
std::vector<corvo_wstring> KeyParameter(int32_t in_key)
{
    return std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_key)};
}
} // namespace

DSIStatement::DSIStatement(IConnection* in_parentConnection, bool in_setDefaults)
    : m_parentConnection(in_parentConnection)
{
    if (in_setDefaults)
    {
        // Each default is cloned, so the statement owns its own values and changing one leaves the
        // shared defaults untouched.
        for (const auto& [key, value] : DSIStmtProperties::GetDefaultValues())
        {
            m_properties.emplace(key, std::unique_ptr<AttributeData>(value->Clone()));
        }
    }
}

DSIStatement::~DSIStatement() = default;

SharedPtr<IMessageSource> DSIStatement::GetMessageSource()
{
    return m_parentConnection->GetMessageSource();
}

void DSIStatement::CopyProperties(PropertyMap& io_properties)
{
    // Clears first, so entries the statement lacks do not linger in the caller's map; the values
    // are deep copies the caller owns.
    io_properties.clear();
    for (const auto& [key, value] : m_properties)
    {
        io_properties.emplace(key, std::unique_ptr<AttributeData>(value->Clone()));
    }
}

AttributeData* DSIStatement::GetCustomProperty(int32_t in_key)
{
    // No custom properties are held, so every key throws here.
    CORVO_THROW(DSIException(DIAG_INVALID_ATTR_OPT_IDENT, corvo_wstring(u"CustomPropNotFound"), KeyParameter(in_key)));
}

int32_t DSIStatement::GetCustomPropertyType(int32_t in_key)
{
    return GetCustomProperty(in_key)->GetAttributeType();
}

void DSIStatement::SetCustomProperty(int32_t in_key, AttributeData* in_value)
{
    // Takes ownership of in_value and frees it before throwing, so the caller must not use it
    // afterwards.
    delete in_value;
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"CustomPropNotFound"), KeyParameter(in_key)));
}

ILogger* DSIStatement::GetStatementLog()
{
    return m_parentConnection->GetConnectionLog();
}

AttributeData* DSIStatement::GetProperty(int32_t in_key)
{
    const auto it = m_properties.find(in_key);
    if (m_properties.end() == it)
    {
        CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"DSIStmtPropNotFound"), KeyParameter(in_key)));
    }
    return it->second.get();
}

void DSIStatement::SetProperty(int32_t in_key, AttributeData* in_value)
{
    // Takes ownership; any value already under the key is freed when it is replaced.
    m_properties[in_key] = std::unique_ptr<AttributeData>(in_value);
}

void DSIStatement::GetLimits(int32_t in_key, const AttributeData*& out_maximum, const AttributeData*& out_minimum)
{
    // Both outputs start null, so a key without limits, or with its limit properties absent,
    // reports no bound.
    out_maximum = nullptr;
    out_minimum = nullptr;
    DSIStmtProperties::LimitKeys limits;
    if (!DSIStmtProperties::LookupLimitKeys(in_key, limits))
    {
        return;
    }
    const auto maximum = m_properties.find(limits.first);
    // A maximum of 0 is treated as no maximum; for example a max-rows limit of 0 leaves
    // out_maximum null.
    if ((m_properties.end() != maximum) && (0 != maximum->second->GetUIntNativeValue()))
    {
        out_maximum = maximum->second.get();
    }
    const auto minimum = m_properties.find(limits.second);
    if (m_properties.end() != minimum)
    {
        out_minimum = minimum->second.get();
    }
}

bool DSIStatement::IsValueSupported(int32_t in_key, const AttributeData* in_value)
{
    const uint64_t value = in_value->GetUIntNativeValue();
    // These two keys are flags: only 0 and 1 pass, whatever limits exist.
    if ((DSI_STMT_RETRIEVE_DATA == in_key) || (DSI_STMT_NOSCAN == in_key))
    {
        return (0 == value) || (1 == value);
    }
    DSIStmtProperties::LimitKeys limits;
    // Checked here because GetLimits quietly reports no bounds for such keys, which would accept
    // any value.
    if (!DSIStmtProperties::LookupLimitKeys(in_key, limits))
    {
        CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"DSIStmtPropLimitNotFound"), KeyParameter(in_key)));
    }
    const AttributeData* maximum = nullptr;
    const AttributeData* minimum = nullptr;
    GetLimits(in_key, maximum, minimum);
    if (nullptr != maximum)
    {
        const uint64_t maximumValue = maximum->GetUIntNativeValue();
        // Equal bounds fix the value: with both at 500, only 500 passes.
        if ((nullptr != minimum) && (minimum->GetUIntNativeValue() == maximumValue))
        {
            return value == maximumValue;
        }
        if (maximumValue < value)
        {
            return false;
        }
    }
    // Example with maximum 100 and minimum 1: 150 fails above, 0 fails here and 50 passes; with no
    // maximum only the minimum applies.
    return (nullptr == minimum) || (minimum->GetUIntNativeValue() <= value);
}

// Returns a new clone of the bound the value passes, which the caller owns, or null when the value
// is in range, the key has no limits or the bounds are equal. With maximum 100 and minimum 1, a
// value of 150 gives a copy of 100 and a value of 50 gives null.
AttributeData* DSIStatement::GetClosestSupportedValue(int32_t in_key, const AttributeData* in_value)
{
    DSIStmtProperties::LimitKeys limits;
    if (!DSIStmtProperties::LookupLimitKeys(in_key, limits))
    {
        return nullptr;
    }
    const AttributeData* maximum = nullptr;
    const AttributeData* minimum = nullptr;
    GetLimits(in_key, maximum, minimum);
    if ((nullptr != maximum) && (nullptr != minimum) &&
        (maximum->GetUIntNativeValue() == minimum->GetUIntNativeValue()))
    {
        return nullptr;
    }
    const uint64_t value = in_value->GetUIntNativeValue();
    if ((nullptr != maximum) && (maximum->GetUIntNativeValue() < value))
    {
        return maximum->Clone();
    }
    if ((nullptr != minimum) && (value < minimum->GetUIntNativeValue()))
    {
        return minimum->Clone();
    }
    return nullptr;
}
