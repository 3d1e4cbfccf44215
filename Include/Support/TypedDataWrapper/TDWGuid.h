// A 128-bit GUID in the field layout of the ODBC SQLGUID record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <sql.h>
#include <sqltypes.h>

#include "ByteHash.h"
#include "corvo_wstring.h"

namespace Corvo::Support {
class TDWGuid
{
public:
    static constexpr size_t SORTKEY_LENGTH = 16;

    TDWGuid() : m_data1(0), m_data2(0), m_data3(0), m_data4{}, IsValid(false) {}
    explicit TDWGuid(const SQLGUID& in_guid);
    TDWGuid(uint32_t in_data1, uint16_t in_data2, uint16_t in_data3, const uint8_t* in_data4);
    TDWGuid(const std::string& in_value, bool in_throwOnError);
    TDWGuid(const char* in_value, size_t in_length, bool in_throwOnError);
    TDWGuid(const char* in_value, bool in_throwOnError);
    TDWGuid(const corvo_wstring& in_value, bool in_throwOnError)
        : TDWGuid(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError)
    {}
    TDWGuid(const uint8_t* in_sortkeyBuffer, size_t in_length);

    // 8-4-4-4-12 hexadecimal digits, optionally in braces and surrounded by spaces.
    void Set(const char* in_value, size_t in_length, bool in_throwOnError);
    void Set(const char* in_value, bool in_throwOnError);
    void Set(const std::string& in_value, bool in_throwOnError)
    {
        Set(in_value.data(), in_value.size(), in_throwOnError);
    }
    void Set(const corvo_wstring& in_value, bool in_throwOnError)
    {
        Set(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError);
    }

    size_t GetSortKey(uint8_t* io_buffer, size_t in_length) const;
    static uint64_t HashSortKey(const uint8_t* in_key, uint32_t in_seed)
    {
        return HashBytes(in_key, SORTKEY_LENGTH, in_seed);
    }
    // 36 upper-case characters, without braces.
    std::string ToString() const;

    bool operator==(const TDWGuid& in_other) const;
    bool operator!=(const TDWGuid& in_other) const { return !(*this == in_other); }
    bool operator<(const TDWGuid& in_other) const { return Compare(in_other) < 0; }
    bool operator>(const TDWGuid& in_other) const { return Compare(in_other) > 0; }
    bool operator<=(const TDWGuid& in_other) const { return *this < in_other || *this == in_other; }
    bool operator>=(const TDWGuid& in_other) const { return *this > in_other || *this == in_other; }

    uint32_t m_data1;
    uint16_t m_data2;
    uint16_t m_data3;
    uint8_t m_data4[8];
    bool IsValid;

private:
    int Compare(const TDWGuid& in_other) const;
};

// The GUID text is written from the fields as an SQLGUID.
static_assert(offsetof(TDWGuid, m_data2) == 4 && offsetof(TDWGuid, m_data3) == 6 && offsetof(TDWGuid, m_data4) == 8);

// Pairs of hexadecimal digits into bytes, from the end of the text when in_reverseOrder is set;
// false at the first character that is not a hexadecimal digit.
bool FromBinaryHex(const char* in_source, size_t in_sourceLength, uint8_t* in_target, bool in_reverseOrder);
// Two upper-case digits per byte, from the last byte when in_reverseOrder is set; no terminator.
void ToBinaryHex(const uint8_t* in_source, size_t in_length, char* in_target, bool in_reverseOrder);
} // namespace Corvo::Support
