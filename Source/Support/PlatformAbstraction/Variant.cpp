/*
 * Two value holders. Variant keeps every value as text in a corvo_wstring next to a type tag: its
 * constructors format numbers through NumberConverter, and its getters parse that text back
 * whatever the tag says. AttributeData keeps a native value in a union tagged by an attribute
 * type, and only a WSTRING value owns heap memory. Its typed getters return the stored member,
 * widen from a narrower type where a case allows it, and refuse every other type. Each public
 * AttributeData operation except ToString and Swap first checks the tag with CheckValidType and
 * aborts on an unknown one.
 */
#include "Variant.h"

#include <cinttypes>
#include <cstring>

#include "Corvo.h"
#include "NumberConverter.h"
#include "Exceptions/SupportErrors.h"

namespace Corvo::Support {
// Each numeric constructor stores the decimal text and the matching tag, so a later getter has to
// parse that text again.
Variant::Variant(int16_t in_value) : m_value(NumberConverter::ConvertInt16ToString(in_value)), m_type(TYPE_INT16)
{}
Variant::Variant(uint16_t in_value) : m_value(NumberConverter::ConvertUInt16ToString(in_value)), m_type(TYPE_UINT16)
{}
Variant::Variant(int32_t in_value) : m_value(NumberConverter::ConvertInt32ToString(in_value)), m_type(TYPE_INT32)
{}
Variant::Variant(uint32_t in_value) : m_value(NumberConverter::ConvertUInt32ToString(in_value)), m_type(TYPE_UINT32)
{}
Variant::Variant(int64_t in_value) : m_value(NumberConverter::ConvertInt64ToString(in_value)), m_type(TYPE_INT64)
{}
Variant::Variant(uint64_t in_value) : m_value(NumberConverter::ConvertUInt64ToString(in_value)), m_type(TYPE_UINT64)
{}
// Booleans become "1" or "0", which the default branch of GetBoolValue reads back through the
// first character.
Variant::Variant(bool in_value) : m_value(in_value ? "1" : "0"), m_type(TYPE_BOOL)
{}

std::string Variant::GetStringValue() const
{
    // Returns the stored text as UTF-8 for every tag, so numbers and booleans come back as the
    // text their constructor produced.
    return m_value.GetAsAnsiString(ENC_UTF8);
}

bool Variant::GetBoolValue() const
{
    // Only the string tags accept words. Every other tag falls to the default branch, which checks
    // only the first code unit.
    switch (m_type)
    {
        case TYPE_WSTRING:
        case TYPE_STRING:
        {
            // Both a null string and an empty string count as false.
            if (m_value.IsNull() || 0 == m_value.GetLength())
            {
                return false;
            }
            // The whole text is compared without regard to case, so "FALSE" and "No" are false
            // while "nope" is true.
            if (m_value.IsEqualCaseInsensitive(corvo_wstring("false")) ||
                m_value.IsEqualCaseInsensitive(corvo_wstring("no")))
            {
                return false;
            }
            // A single character is false when it is 0, F, f, N or n. For example "n" gives false
            // and "y" gives true.
            if (1 == m_value.GetLength())
            {
                const char16_t c = m_value.CodeUnitAt(0);
                return !(u'0' == c || u'F' == c || u'f' == c || u'N' == c || u'n' == c);
            }
            return true;
        }
        case TYPE_NULL:
            return false;
        default:
            // The default branch is false when the text is null, empty or starts with '0'. For
            // example "0" gives false and "-5" gives true.
            return !(m_value.IsNull() || 0 == m_value.GetLength() || u'0' == m_value.CodeUnitAt(0));
    }
}

int16_t Variant::GetInt16Value() const
{
    // Each typed getter reparses the stored text as UTF-8 and does not look at m_type, so a string
    // Variant holding "42" yields 42.
    return NumberConverter::ConvertStringToInt16(m_value.GetAsUTF8(), true);
}
uint16_t Variant::GetUInt16Value() const
{
    return NumberConverter::ConvertStringToUInt16(m_value.GetAsUTF8(), true);
}
int32_t Variant::GetInt32Value() const
{
    return NumberConverter::ConvertStringToInt32(m_value.GetAsUTF8(), true);
}
uint32_t Variant::GetUInt32Value() const
{
    return NumberConverter::ConvertStringToUInt32(m_value.GetAsUTF8(), true);
}
int64_t Variant::GetInt64Value() const
{
    return NumberConverter::ConvertStringToInt64(m_value.GetAsUTF8(), true);
}
uint64_t Variant::GetUInt64Value() const
{
    return NumberConverter::ConvertStringToUInt64(m_value.GetAsUTF8(), true);
}

// ---- AttributeData ----

namespace {
// Names are indexed by the attribute type value. The empty slot at 1 lines up with the value that
// IsKnownType rejects.
constexpr const char* TYPE_NAMES[] = {"POINTER", nullptr,  "WSTRING",    "INT32",      "UINT32",
                                      "INT16",   "UINT16", "INT NATIVE", "UINT NATIVE"};

// Accepts the type values 0 through 8 except 1, the same slots in TYPE_NAMES that hold a name.
bool IsKnownType(int32_t in_type)
{
    return in_type >= 0 && in_type <= 8 && 1 != in_type;
}
} // namespace

corvo_wstring ToString(AttributeType in_type)
{
    // An unknown value aborts before the array is read, so the nullptr slot is never turned into a
    // string.
    if (!IsKnownType(in_type))
    {
        CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_type));
    }
    return corvo_wstring(TYPE_NAMES[in_type]);
}

AttributeData::~AttributeData()
{
    // Only a WSTRING value holds a heap pointer in the union. The other members are plain values
    // and need no cleanup.
    if (ATTR_WSTRING == m_type)
    {
        delete m_value.m_wstring;
    }
}

AttributeData* AttributeData::MakeNewWStringAttributeData(corvo_wstring* in_value)
{
    // Takes ownership of the raw pointer passed in, and the string is deleted with the
    // AttributeData.
    return new AttributeData(std::unique_ptr<corvo_wstring>(in_value));
}

AttributeData* AttributeData::MakeNewWStringAttributeData(const corvo_wstring& in_value)
{
    // Copies the caller's string into a new heap string.
    return new AttributeData(std::make_unique<corvo_wstring>(in_value));
}

AttributeData* AttributeData::MakeNewWStringAttributeData(corvo_wstring&& io_value)
{
    // Moves the text into the new object and leaves the caller's string moved-from.
    return new AttributeData(std::move(io_value));
}

AttributeData* AttributeData::MakeNewAttributeDataFromCorvoByte(int32_t in_type, const uint8_t* in_buffer)
{
    CORVO_ASSERT(in_buffer);
    // The lambda's parameter only fixes the type and size to read. memcpy copies the bytes
    // whatever their alignment, for example 2 bytes for ATTR_INT16 and sizeof(void*) bytes for
    // ATTR_POINTER.
    auto read = [&](auto value) {
        std::memcpy(&value, in_buffer, sizeof(value));
        return new AttributeData(value);
    };
    switch (in_type)
    {
        case ATTR_POINTER:
            return read(static_cast<void*>(nullptr));
        case ATTR_INT_NATIVE:
            return read(int64_t(0));
        case ATTR_UINT_NATIVE:
            return read(uint64_t(0));
        case ATTR_INT32:
            return read(int32_t(0));
        case ATTR_UINT32:
            return read(uint32_t(0));
        case ATTR_INT16:
            return read(int16_t(0));
        case ATTR_UINT16:
            return read(uint16_t(0));
        case ATTR_WSTRING:
        {
            // The buffer starts with a 4-byte length counted in bytes, followed by UTF-16 code
            // units.
            int32_t length = 0;
            std::memcpy(&length, in_buffer, sizeof(length));
            // A length of zero or less is refused, so an empty string cannot be read from a
            // buffer.
            if (length <= 0)
            {
                Errors::ThrowDiagError(63, "ProblemExtractingLength", {}, 1);
            }
            // Half the byte count gives the number of units, so an odd byte is dropped. For
            // example, length 6 reads 3 units from bytes 4 to 9.
            std::u16string units(static_cast<size_t>(length / 2), u'\0');
            std::memcpy(units.data(), in_buffer + sizeof(length), units.size() * 2);
            return new AttributeData(corvo_wstring(units));
        }
        default:
            // Any type value without a case here is refused.
            Errors::ThrowDiagError(63, "AttrTypeNotSupported", {}, 1);
    }
}

void AttributeData::CheckValidType() const
{
    if (!IsKnownType(m_type))
    {
        CORVO_ABORT("Invalid attribute type %d", m_type);
    }
}

// Reports the refused getter by name, together with this file and line, through
// Errors::ThrowInvalidOperation.
#define CORVO_ATTRIBUTE_REFUSE(Name) Errors::ThrowInvalidOperation(Name, __FILE__, __LINE__)

void* AttributeData::GetPointerValue() const
{
    // Aborts on a corrupt tag before the tag is compared, so an unknown type is not reported as a
    // refused conversion.
    CheckValidType();
    if (ATTR_POINTER != m_type)
        CORVO_ATTRIBUTE_REFUSE("GetPointerValue");
    return m_value.m_pointer;
}

const corvo_wstring& AttributeData::GetWStringValue() const
{
    CheckValidType();
    if (ATTR_WSTRING != m_type)
        CORVO_ATTRIBUTE_REFUSE("GetWStringValue");
    return *m_value.m_wstring;
}

int16_t AttributeData::GetInt16Value() const
{
    CheckValidType();
    if (ATTR_INT16 != m_type)
        CORVO_ATTRIBUTE_REFUSE("GetInt16Value");
    return m_value.m_int16;
}

uint16_t AttributeData::GetUInt16Value() const
{
    CheckValidType();
    if (ATTR_UINT16 != m_type)
        CORVO_ATTRIBUTE_REFUSE("GetUInt16Value");
    return m_value.m_uint16;
}

// INT16 and UINT16 widen without loss. For example, a UINT16 value of 65535 comes back as 65535.
int32_t AttributeData::GetInt32Value() const
{
    CheckValidType();
    switch (m_type)
    {
        case ATTR_INT32:
            return m_value.m_int32;
        case ATTR_INT16:
            return m_value.m_int16;
        case ATTR_UINT16:
            return m_value.m_uint16;
        default:
            CORVO_ATTRIBUTE_REFUSE("GetInt32Value");
    }
}

// Only UINT16 widens here. Signed types are refused, which keeps negative values out of an
// unsigned result.
uint32_t AttributeData::GetUInt32Value() const
{
    CheckValidType();
    switch (m_type)
    {
        case ATTR_UINT32:
            return m_value.m_uint32;
        case ATTR_UINT16:
            return m_value.m_uint16;
        default:
            CORVO_ATTRIBUTE_REFUSE("GetUInt32Value");
    }
}

// The native getters accept the 32-bit type of the same signedness and widen it to 64 bits.
int64_t AttributeData::GetIntNativeValue() const
{
    CheckValidType();
    switch (m_type)
    {
        case ATTR_INT_NATIVE:
            return m_value.m_int64;
        case ATTR_INT32:
            return m_value.m_int32;
        default:
            CORVO_ATTRIBUTE_REFUSE("GetIntNativeValue");
    }
}

uint64_t AttributeData::GetUIntNativeValue() const
{
    CheckValidType();
    switch (m_type)
    {
        case ATTR_UINT_NATIVE:
            return m_value.m_uint64;
        case ATTR_UINT32:
            return m_value.m_uint32;
        default:
            CORVO_ATTRIBUTE_REFUSE("GetUIntNativeValue");
    }
}

AttributeData* AttributeData::Clone() const
{
    CheckValidType();
    // A WSTRING is copied deeply so that each object owns its own string. For every other type,
    // copying the union copies the value.
    if (ATTR_WSTRING == m_type)
    {
        return MakeNewWStringAttributeData(*m_value.m_wstring);
    }
    AttributeData* copy = new AttributeData();
    copy->m_type = m_type;
    copy->m_value = m_value;
    return copy;
}

corvo_wstring AttributeData::ToString() const
{
    switch (m_type)
    {
        case ATTR_POINTER:
        {
            // The pointer's bytes in memory order, lowest address first.
            uint8_t bytes[sizeof(void*)];
            // On an 8-byte little-endian machine the pointer 0x10 prints as "0x1000000000000000",
            // because the bytes appear in storage order.
            std::memcpy(bytes, &m_value.m_pointer, sizeof(bytes));
            std::string text = "0x";
            char pair[3];
            for (uint8_t b : bytes)
            {
                std::snprintf(pair, sizeof(pair), "%02X", b);
                text += pair;
            }
            return corvo_wstring(text);
        }
        case ATTR_WSTRING:
            return *m_value.m_wstring;
        case ATTR_INT32:
            return corvo_wstring(NumberConverter::ConvertInt32ToString(m_value.m_int32));
        case ATTR_UINT32:
            return corvo_wstring(NumberConverter::ConvertUInt32ToString(m_value.m_uint32));
        case ATTR_INT16:
            return corvo_wstring(NumberConverter::ConvertInt16ToString(m_value.m_int16));
        case ATTR_UINT16:
            return corvo_wstring(NumberConverter::ConvertUInt16ToString(m_value.m_uint16));
        case ATTR_INT_NATIVE:
            return corvo_wstring(NumberConverter::ConvertInt64ToString(m_value.m_int64));
        case ATTR_UINT_NATIVE:
            return corvo_wstring(NumberConverter::ConvertUInt64ToString(m_value.m_uint64));
        default:
            CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(m_type));
    }
}

// Swapping the tag and the union together also moves ownership of a WSTRING pointer to the other
// object.
void AttributeData::Swap(AttributeData& io_other) noexcept
{
    std::swap(m_type, io_other.m_type);
    std::swap(m_value, io_other.m_value);
}

bool AttributeData::operator==(const AttributeData& in_other) const
{
    CheckValidType();
    in_other.CheckValidType();
    // Values of different types are never equal, even when they hold the same number.
    if (m_type != in_other.m_type)
    {
        return false;
    }
    switch (m_type)
    {
        case ATTR_WSTRING:
            return *m_value.m_wstring == *in_other.m_value.m_wstring;
        case ATTR_INT32:
        case ATTR_UINT32:
            // The signed and unsigned types of one width are compared through the unsigned member,
            // which compares the same bits.
            return m_value.m_uint32 == in_other.m_value.m_uint32;
        case ATTR_INT16:
        case ATTR_UINT16:
            return m_value.m_uint16 == in_other.m_value.m_uint16;
        default:
            // The remaining types, pointer and the native types, are compared through the 64-bit
            // member.
            return m_value.m_uint64 == in_other.m_value.m_uint64;
    }
}

bool AttributeData::operator<(const AttributeData& in_other) const
{
    CheckValidType();
    in_other.CheckValidType();
    if (m_type != in_other.m_type)
    {
        // Order is by type tag first, so every value of a lower tag sorts before every value of a
        // higher tag.
        return m_type < in_other.m_type;
    }
    switch (m_type)
    {
        case ATTR_WSTRING:
            return *m_value.m_wstring < *in_other.m_value.m_wstring;
        case ATTR_INT32:
            // Within one type the comparison keeps that type's signedness. For example, INT32 -1
            // sorts before INT32 0.
            return m_value.m_int32 < in_other.m_value.m_int32;
        case ATTR_UINT32:
            return m_value.m_uint32 < in_other.m_value.m_uint32;
        case ATTR_INT16:
            return m_value.m_int16 < in_other.m_value.m_int16;
        case ATTR_UINT16:
            return m_value.m_uint16 < in_other.m_value.m_uint16;
        case ATTR_UINT_NATIVE:
            return m_value.m_uint64 < in_other.m_value.m_uint64;
        default:
            // The types without their own case, pointer and INT_NATIVE, are compared through the
            // signed 64-bit member.
            return m_value.m_int64 < in_other.m_value.m_int64;
    }
}
} // namespace Corvo::Support
