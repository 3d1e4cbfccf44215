/*
 * Holds the shared logic of the attribute holders: converting an application's argument into a
 * typed AttributeData, writing a stored value back into an application's buffer, keeping owned
 * values by attribute number, and telling registered listeners about changes. Registration,
 * removal and notification each take the object's critical section for their whole run. The two
 * conversions are static and touch no object state, so subclasses can call them from their get and
 * set paths.
 */
#include "Attributes/Attributes.h"

#include <algorithm>
#include <cstring>

#include "Attributes/StringExtract.h"
#include "Corvo.h"
#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"
#include "LocalizableDiagnostic.h"
#include "ODBCDiagnostics/DiagManager.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
// Bytes are copied rather than assigned because the application's pointer carries no type or
// alignment guarantee; the reported length is always sizeof(T), for example 4 for an int32, even
// when out_value is null.
template <typename T>
void WriteValue(SQLPOINTER out_value, SQLINTEGER* out_stringLength, T in_value)
{
    if (nullptr != out_value)
        std::memcpy(out_value, &in_value, sizeof(T));
    if (nullptr != out_stringLength)
        *out_stringLength = static_cast<SQLINTEGER>(sizeof(T));
}
} // namespace

Attributes::~Attributes() = default;

AttributeData* Attributes::MakeNewAttrData(SQLPOINTER in_value, corvo_int32 in_type, SQLINTEGER in_length)
{
    // ODBC passes integer attributes in the pointer argument itself, so the pointer's bits are the
    // value; going through the unsigned type first keeps only the low bits, so on a 64-bit build
    // 0x1'0000'0005 read as UINT32 stores 5 and 0xFFFF read as INT16 stores -1.
    const auto bits = reinterpret_cast<std::uintptr_t>(in_value);
    switch (in_type)
    {
        case ATTR_POINTER:
            return AttributeData::MakeNewPointerAttributeData(in_value);
        case ATTR_WSTRING:
        {
            corvo_wstring text = ReadWString(in_value, in_length, true);
            return AttributeData::MakeNewWStringAttributeData(std::move(text));
        }
        case ATTR_INT32:
            return AttributeData::MakeNewInt32AttributeData(static_cast<int32_t>(static_cast<uint32_t>(bits)));
        case ATTR_UINT32:
            return AttributeData::MakeNewUInt32AttributeData(static_cast<uint32_t>(bits));
        case ATTR_INT16:
            return AttributeData::MakeNewInt16AttributeData(static_cast<int16_t>(static_cast<uint16_t>(bits)));
        case ATTR_UINT16:
            return AttributeData::MakeNewUInt16AttributeData(static_cast<uint16_t>(bits));
        case ATTR_INT_NATIVE:
            return AttributeData::MakeNewIntNativeAttributeData(static_cast<int64_t>(bits));
        case ATTR_UINT_NATIVE:
            return AttributeData::MakeNewUIntNativeAttributeData(static_cast<uint64_t>(bits));
        default:
            CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, "AttrTypeNotSupported"));
    }
}

void Attributes::ExtractAttrData(DiagManager* in_diagManager, const AttributeData* in_value, SQLINTEGER in_bufferLength,
                                 SQLPOINTER out_value, SQLINTEGER* out_stringLength)
{
    // The value is a precondition; null is not turned into an error.
    CORVO_ASSERT(in_value);
    switch (in_value->GetAttributeType())
    {
        case ATTR_POINTER:
            WriteValue(out_value, out_stringLength, in_value->GetPointerValue());
            return;
        case ATTR_WSTRING:
        {
            // The length goes into a SQLINTEGER, so it is clamped to INT32_MAX rather than
            // wrapping negative.
            corvo_int64 length = 0;
            const bool truncated =
                ExtractWString(in_value->GetWStringValue(), out_value, in_bufferLength, true, length);
            if (nullptr != out_stringLength)
                *out_stringLength = static_cast<SQLINTEGER>(std::min<corvo_int64>(length, INT32_MAX));
            // Truncation is only a warning: the shortened text was still written, and without a
            // DiagManager the cut goes unreported.
            if (truncated && (nullptr != in_diagManager))
                in_diagManager->PostWarning(static_cast<DiagState>(4), ODBC_ERROR, "StrRightTruncWarn", -1, -1);
            return;
        }
        case ATTR_INT32:
            WriteValue(out_value, out_stringLength, in_value->GetInt32Value());
            return;
        case ATTR_UINT32:
            WriteValue(out_value, out_stringLength, in_value->GetUInt32Value());
            return;
        case ATTR_INT16:
            WriteValue(out_value, out_stringLength, in_value->GetInt16Value());
            return;
        case ATTR_UINT16:
            WriteValue(out_value, out_stringLength, in_value->GetUInt16Value());
            return;
        case ATTR_INT_NATIVE:
            WriteValue(out_value, out_stringLength, in_value->GetIntNativeValue());
            return;
        case ATTR_UINT_NATIVE:
            WriteValue(out_value, out_stringLength, in_value->GetUIntNativeValue());
            return;
        default:
            CORVO_THROW(ODBCInternalException("AttrDataTypeNotRecog"));
    }
}

// Registering the same listener twice has no effect, so it is told once per change; the pointer is
// not owned.
void Attributes::RegisterListener(IAttributeListener* in_listener)
{
    CriticalSectionLock lock(m_lock);
    if (std::find(m_listeners.begin(), m_listeners.end(), in_listener) == m_listeners.end())
        m_listeners.push_back(in_listener);
}

void Attributes::UnregisterListener(IAttributeListener* in_listener)
{
    CriticalSectionLock lock(m_lock);
    // Removes every occurrence; an unregistered listener is simply a no-op.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), in_listener), m_listeners.end());
}

void Attributes::NotifyListeners(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
{
    CriticalSectionLock lock(m_lock);
    // A listener may unregister itself while it is told.
    const std::vector<IAttributeListener*> listeners = m_listeners;
    for (IAttributeListener* listener : listeners)
        listener->OnAttributeChanged(in_attribute, in_value, in_length);
}

AttributeData* Attributes::FindValue(SQLINTEGER in_attribute)
{
    auto it = m_values.find(in_attribute);
    return (it == m_values.end()) ? nullptr : it->second.get();
}

void Attributes::StoreValue(SQLINTEGER in_attribute, std::unique_ptr<AttributeData> in_value)
{
    // Assigning through the unique_ptr deletes the previous value; storing null keeps the key, and
    // FindValue then returns null just as for an absent one.
    m_values[in_attribute] = std::move(in_value);
}
} // namespace Corvo::ODBC
