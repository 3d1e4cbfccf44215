// Sort keys: byte strings whose unsigned byte order is the order of the values they encode.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Corvo::Support {
class SqlData;

// Getter of sort keys for variable-length data, with the helpers that make a key free of zero
// bytes so that keys can be terminated and joined.
class ISortKeyGetter
{
public:
    virtual ~ISortKeyGetter() = default;
    virtual size_t GetSortKey(const void* in_value, size_t in_length, uint8_t* out_key, size_t in_capacity) = 0;
    virtual size_t GetSortKeyLength(const void* in_value, size_t in_length) = 0;
    virtual bool GetSortKeyProperty(int32_t in_property) { return false; }
    // Writes the value behind a key back into a cell; the base has no way back.
    virtual bool RetrieveData(const uint8_t* in_key, size_t in_keyLength, SqlData* io_data, int64_t in_offset,
                              int64_t in_maxLength);

    static size_t GetEncodeNullsBufferLength(const uint8_t* in_variableSortKeyBuffer, size_t in_length);
    static size_t EncodeNulls(const uint8_t* in_variableSortKeyBuffer, size_t in_length,
                              uint8_t* out_nonNullSortKeyBuffer, size_t in_nonNullSortKeyBufferLength);
    static size_t GetDecodeNullsBufferLength(const uint8_t* in_nonNullSortKeyBuffer, size_t in_length);
    static size_t DecodeNulls(const uint8_t* in_nonNullSortKeyBuffer, size_t in_nonNullSortKeyBufferLength,
                              uint8_t* out_variableSortKeyBuffer, size_t in_length);
};

// Inverts the sign bit of a signed value, in host byte order.
template <std::signed_integral T>
constexpr T FlipSignBit(T in_value)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(in_value) ^ (U(1) << (sizeof(T) * 8 - 1)));
}

template <std::integral T>
uint8_t* WriteBigEndian(T in_value, uint8_t* out_dest)
{
    using U = std::make_unsigned_t<T>;
    const U v = static_cast<U>(in_value);
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        out_dest[i] = static_cast<uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
    }
    return out_dest + sizeof(T);
}

template <std::integral T>
const uint8_t* ReadBigEndian(T& out_value, const uint8_t* in_source)
{
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        v = static_cast<U>((v << 8) | in_source[i]);
    }
    out_value = static_cast<T>(v);
    return in_source + sizeof(T);
}

// Signed values are stored with the sign bit inverted, so negative keys sort first.
template <std::integral T>
uint8_t* WriteSortKeyInteger(T in_value, uint8_t* out_dest)
{
    if constexpr (std::is_signed_v<T>)
    {
        return WriteBigEndian(FlipSignBit(in_value), out_dest);
    }
    else
    {
        return WriteBigEndian(in_value, out_dest);
    }
}

template <std::integral T>
const uint8_t* ReadSortKeyInteger(T& out_value, const uint8_t* in_source)
{
    const uint8_t* next = ReadBigEndian(out_value, in_source);
    if constexpr (std::is_signed_v<T>)
    {
        out_value = FlipSignBit(out_value);
    }
    return next;
}
} // namespace Corvo::Support
