/*
 * Stores a GUID as one 32-bit field, two 16-bit fields and 8 raw bytes, built from an SQLGUID,
 * from separate parts, from text or from a sort-key buffer. Text goes through Set, which trims
 * spaces, strips optional braces, checks the 8-4-4-4-12 layout and decodes each group. ReadField
 * and FromBinaryHex do the decoding. IsValid records whether the last parse succeeded, and
 * GetSortKey asserts it. GetSortKey writes the fields in the same order that the sort-key
 * constructor reads them back.
 */
#include "TypedDataWrapper/TDWGuid.h"

#include <cstring>

#include "TypeConverter.h"
#include "TypedDataWrapper/SortKey.h"
#include "Exceptions/SupportErrors.h"
#include "tools/ascii.h"

namespace Corvo::Support {
namespace {
using Ascii::HexValue;

// Decodes hex digits into an integer, first digit most significant. With reverse order the last
// digit pair becomes bytes[0], and bytes[i] is shifted by 8*i, so "0000ABCD" yields 0xABCD on any
// host. Callers pass exactly 2*sizeof(T) digits. out_value is untouched on a bad digit.
template <typename T>
bool ReadField(const char* in_hex, size_t in_digits, T& out_value)
{
    uint8_t bytes[sizeof(T)] = {};
    if (!FromBinaryHex(in_hex, in_digits, bytes, true))
    {
        return false;
    }
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        v = static_cast<T>(v | (T(bytes[i]) << (8 * i)));
    }
    out_value = v;
    return true;
}
} // namespace

// Each pair of hex digits makes one byte. With in_reverseOrder the pairs are taken from the end,
// so "A1B2" gives B2 A1 instead of A1 B2. It returns false at the first pair holding a non-hex
// digit, and the earlier bytes stay written.
bool FromBinaryHex(const char* in_source, size_t in_sourceLength, uint8_t* in_target, bool in_reverseOrder)
{
    CORVO_ASSERT(in_source);
    CORVO_ASSERT(in_target);
    CORVO_ASSERT(0 == (in_sourceLength % 2));
    const size_t count = in_sourceLength / 2;
    for (size_t i = 0; i < count; ++i)
    {
        const char* pair = in_reverseOrder ? in_source + in_sourceLength - 2 * (i + 1) : in_source + 2 * i;
        const int hi = HexValue(pair[0]);
        const int lo = HexValue(pair[1]);
        if (hi < 0 || lo < 0)
        {
            return false;
        }
        in_target[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
    return true;
}

void ToBinaryHex(const uint8_t* in_source, size_t in_length, char* in_target, bool in_reverseOrder)
{
    CORVO_ASSERT(in_source);
    CORVO_ASSERT(in_target);
    TypeConverter::ConvertBinaryToHexChars(in_source, in_length, in_target, in_reverseOrder);
}

TDWGuid::TDWGuid(const SQLGUID& in_guid)
    : m_data1(in_guid.Data1), m_data2(in_guid.Data2), m_data3(in_guid.Data3), m_data4{}, IsValid(true)
{
    std::memcpy(m_data4, in_guid.Data4, sizeof(m_data4));
}

TDWGuid::TDWGuid(uint32_t in_data1, uint16_t in_data2, uint16_t in_data3, const uint8_t* in_data4)
    : m_data1(in_data1), m_data2(in_data2), m_data3(in_data3), m_data4{}, IsValid(true)
{
    std::memcpy(m_data4, in_data4, sizeof(m_data4));
}

TDWGuid::TDWGuid(const std::string& in_value, bool in_throwOnError) : TDWGuid()
{
    Set(in_value, in_throwOnError);
}
TDWGuid::TDWGuid(const char* in_value, size_t in_length, bool in_throwOnError) : TDWGuid()
{
    Set(in_value, in_length, in_throwOnError);
}
TDWGuid::TDWGuid(const char* in_value, bool in_throwOnError) : TDWGuid()
{
    Set(in_value, in_throwOnError);
}

// Reads the fields in GetSortKey's order: m_data1, m_data2 and m_data3 through ReadSortKeyInteger,
// then m_data4 byte for byte.
TDWGuid::TDWGuid(const uint8_t* in_sortkeyBuffer, size_t in_length) : TDWGuid()
{
    CORVO_ASSERT(in_length == TDWGuid::SORTKEY_LENGTH);
    CORVO_ASSERT(in_sortkeyBuffer);
    const uint8_t* p = ReadSortKeyInteger(m_data1, in_sortkeyBuffer);
    p = ReadSortKeyInteger(m_data2, p);
    p = ReadSortKeyInteger(m_data3, p);
    std::memcpy(m_data4, p, sizeof(m_data4));
    IsValid = true;
}

void TDWGuid::Set(const char* in_value, bool in_throwOnError)
{
    Set(in_value, in_value ? std::strlen(in_value) : 0, in_throwOnError);
}

// Braces are tested after trimming and are stripped only as a pair, while parameter, the text an
// error quotes, keeps them. Example: " {00000001-0002-0003-0405-060708090A0B} " gives m_data1 1,
// m_data2 2, m_data3 3 and m_data4 04 05 06 07 08 09 0A 0B. On failure, fields decoded before the
// bad group keep their new values; only IsValid marks the result.
void TDWGuid::Set(const char* in_value, size_t in_length, bool in_throwOnError)
{
    std::string parameter;
    auto fail = [&]() {
        if (in_throwOnError)
        {
            Errors::ThrowSupport(SI_ERR_INVALID_GUID_VALUE, {parameter});
        }
        IsValid = false;
    };
    if (nullptr == in_value)
    {
        return fail();
    }
    size_t begin = 0;
    while (begin < in_length && ' ' == in_value[begin])
    {
        ++begin;
    }
    // Empty or all-space input fails, and the error quotes the untrimmed text.
    if (begin == in_length)
    {
        parameter.assign(in_value, in_length);
        return fail();
    }
    size_t end = in_length;
    while (' ' == in_value[end - 1])
    {
        --end;
    }
    parameter.assign(in_value + begin, end - begin);
    const char* t = in_value + begin;
    size_t n = end - begin;
    if ('{' == t[0])
    {
        if (n < 2 || '}' != t[n - 1])
        {
            return fail();
        }
        ++t;
        n -= 2;
    }
    if (36 != n || '-' != t[8] || '-' != t[13] || '-' != t[18] || '-' != t[23])
    {
        return fail();
    }
    // Unlike the three integer fields, m_data4 takes both groups in text order: the 4-digit group
    // fills its first two bytes and the 12-digit group fills the last six.
    if (!ReadField(t, 8, m_data1) || !ReadField(t + 9, 4, m_data2) || !ReadField(t + 14, 4, m_data3) ||
        !FromBinaryHex(t + 19, 4, m_data4, false) || !FromBinaryHex(t + 24, 12, m_data4 + 2, false))
    {
        return fail();
    }
    IsValid = true;
}

size_t TDWGuid::GetSortKey(uint8_t* io_buffer, size_t in_length) const
{
    CORVO_ASSERT(in_length >= TDWGuid::SORTKEY_LENGTH);
    CORVO_ASSERT(io_buffer);
    CORVO_ASSERT(IsValid);
    uint8_t* p = WriteSortKeyInteger(m_data1, io_buffer);
    p = WriteSortKeyInteger(m_data2, p);
    p = WriteSortKeyInteger(m_data3, p);
    std::memcpy(p, m_data4, sizeof(m_data4));
    return SORTKEY_LENGTH;
}

std::string TDWGuid::ToString() const
{
    // The fields lie as in SQLGUID.
    return GuidToString(this);
}

bool TDWGuid::operator==(const TDWGuid& in_other) const
{
    return m_data1 == in_other.m_data1 && m_data2 == in_other.m_data2 && m_data3 == in_other.m_data3 &&
           IsValid == in_other.IsValid && 0 == std::memcmp(m_data4, in_other.m_data4, sizeof(m_data4));
}

// Orders by m_data1, m_data2 and m_data3 as unsigned numbers, then m_data4 bytewise. Unlike
// operator==, IsValid plays no part.
int TDWGuid::Compare(const TDWGuid& in_other) const
{
    if (m_data1 != in_other.m_data1)
        return m_data1 < in_other.m_data1 ? -1 : 1;
    if (m_data2 != in_other.m_data2)
        return m_data2 < in_other.m_data2 ? -1 : 1;
    if (m_data3 != in_other.m_data3)
        return m_data3 < in_other.m_data3 ? -1 : 1;
    return std::memcmp(m_data4, in_other.m_data4, sizeof(m_data4)) < 0   ? -1
           : std::memcmp(m_data4, in_other.m_data4, sizeof(m_data4)) > 0 ? 1
                                                                         : 0;
}
} // namespace Corvo::Support
