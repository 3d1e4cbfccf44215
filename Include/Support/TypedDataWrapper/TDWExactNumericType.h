// The one value type of SQL DECIMAL and NUMERIC data: sign x magnitude x 10^exponent, not normalised,
// so that a value keeps the scale it was read or built with.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <sql.h>
#include <sqltypes.h>

#include "corvo_wstring.h"
#include "TypedDataWrapper/LargeInteger.h"

namespace Corvo::Support {
// A value is m_sign times m_magnitude times ten to the power m_exponent, with the scale as the
// negated exponent; since the pair is kept as built, TDWExactNumericType(15, 1) and
// TDWExactNumericType(1500, 3) both stand for 1.5 but hold magnitudes 15 and 1500.
class TDWExactNumericType
{
public:
    static constexpr uint16_t MAX_NUMERIC_DIGITS = 134;

    // Zero at scale 0 with a positive sign.
    TDWExactNumericType() : m_exponent(0), m_magnitude(), m_sign(1), m_isInvalid(false) {}
    // Copies the value but not the invalid mark: a copy always reports IsValid true, while the
    // defaulted assignment below carries m_isInvalid over.
    TDWExactNumericType(const TDWExactNumericType& in_other)
        : m_exponent(in_other.m_exponent), m_magnitude(in_other.m_magnitude), m_sign(in_other.m_sign),
          m_isInvalid(false)
    {}
    TDWExactNumericType& operator=(const TDWExactNumericType&) = default;

    // in_scale becomes the negated exponent, so (-5, 2) is -0.05. A negative input is widened to
    // int64_t and negated in unsigned arithmetic, so INT64_MIN gives magnitude 9223372036854775808
    // without signed overflow.
    template <std::signed_integral T>
    TDWExactNumericType(T in_value, int16_t in_scale = 0)
        : m_exponent(-in_scale),
          m_magnitude(static_cast<uint64_t>(in_value < 0
                                                ? uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(in_value))
                                                : static_cast<uint64_t>(in_value))),
          m_sign(in_value < 0 ? -1 : 1), m_isInvalid(false)
    {}
    // The sign comes from in_sign alone: any negative in_sign gives -1, zero or positive gives +1;
    // (12345u, 3, -1) is -12.345.
    template <std::unsigned_integral T>
    TDWExactNumericType(T in_value, int16_t in_scale = 0, int16_t in_sign = 1)
        : m_exponent(-in_scale), m_magnitude(static_cast<uint64_t>(in_value)), m_sign(in_sign < 0 ? -1 : 1),
          m_isInvalid(false)
    {}
    TDWExactNumericType(const uint32_t* in_words, uint16_t in_wordCount, int16_t in_scale, int16_t in_sign);
    explicit TDWExactNumericType(double in_value);
    explicit TDWExactNumericType(float in_value);

    // Text; without in_throwOnError a failure only marks the value invalid (test IsValid).
    TDWExactNumericType(const char* in_value, size_t in_length, bool in_throwOnError);
    TDWExactNumericType(const char* in_value, bool in_throwOnError);
    TDWExactNumericType(const std::string& in_value, bool in_throwOnError);
    TDWExactNumericType(const corvo_wstring& in_value, bool in_throwOnError);
    // Little-endian magnitude bytes; always throws on a bad length.
    TDWExactNumericType(const uint8_t* in_bytes, int16_t in_length, bool in_isPositive, int16_t in_scale);
    explicit TDWExactNumericType(const SQL_NUMERIC_STRUCT& in_value);
    TDWExactNumericType(const SQL_NUMERIC_STRUCT& in_value, int16_t in_scale);
    TDWExactNumericType(const uint8_t* in_sortKey, size_t in_length);

    void Set(const uint8_t* in_bytes, int16_t in_length, bool in_isPositive, int16_t in_scale, bool in_throwOnError);
    void Set(const SQL_NUMERIC_STRUCT& in_value, int16_t in_scale, bool in_throwOnError);
    void Set(const SQL_NUMERIC_STRUCT& in_value, bool in_throwOnError);
    void Set(const char* in_value, size_t in_length, bool in_throwOnError);
    void Set(const char* in_value, bool in_throwOnError);
    void Set(const std::string& in_value);

    // Scale and exponent are the same number with opposite signs; a scale of 2 is an exponent of
    // -2.
    int32_t GetScale() const { return -m_exponent; }
    int32_t GetExponent() const { return m_exponent; }
    uint16_t GetPrecision() const;
    const LargeInteger& GetMagnitude() const { return m_magnitude; }
    int8_t GetSign() const { return m_sign; }
    bool IsZero() const { return m_magnitude.IsZero(); }
    // A zero counts as non-negative whatever m_sign holds, since Negate can leave a zero with sign
    // -1.
    bool IsNonNegative() const { return 1 == m_sign || IsZero(); }
    bool HasFractionalPart() const;
    bool IsValid() const { return !m_isInvalid; }

    // Returns a negative number, zero or a positive number; every comparison operator reads only
    // that sign.
    int Compare(const TDWExactNumericType& in_other) const;
    bool operator==(const TDWExactNumericType& o) const { return 0 == Compare(o); }
    bool operator!=(const TDWExactNumericType& o) const { return 0 != Compare(o); }
    bool operator<(const TDWExactNumericType& o) const { return Compare(o) < 0; }
    bool operator<=(const TDWExactNumericType& o) const { return Compare(o) <= 0; }
    bool operator>(const TDWExactNumericType& o) const { return Compare(o) > 0; }
    bool operator>=(const TDWExactNumericType& o) const { return Compare(o) >= 0; }
    // The int32_t comparisons build a scale-0 value through the signed constructor and compare
    // with Compare.
    bool operator==(int32_t o) const { return 0 == Compare(TDWExactNumericType(o)); }
    bool operator<(int32_t o) const { return Compare(TDWExactNumericType(o)) < 0; }
    bool operator<=(int32_t o) const { return Compare(TDWExactNumericType(o)) <= 0; }
    bool operator>(int32_t o) const { return Compare(TDWExactNumericType(o)) > 0; }
    bool operator>=(int32_t o) const { return Compare(TDWExactNumericType(o)) >= 0; }

    // Sort key: unsigned byte order is value order.
    static constexpr size_t GetMaxSortKeySize() { return 140; }
    size_t GetSortKey(uint8_t* out_sortKeyBuffer, size_t in_lengthSortKeyBuffer) const;
    static void Validate(const void* in_ignored, const void* in_data, uint32_t in_length);

    // Hands the buffer and length to LargeInteger::GetBytes; io_length carries the buffer size in
    // and what GetBytes sets back out.
    bool GetMagnitudeBytes(uint8_t* out_buffer, size_t& io_length) const
    {
        return m_magnitude.GetBytes(out_buffer, io_length);
    }
    // Four bytes per 32-bit word of the magnitude, so a three-word magnitude reports 12 bytes
    // whatever its top bytes hold.
    size_t GetMagnitudeByteLength() const { return 4u * m_magnitude.GetWordCount(); }
    static int32_t GetMagnitudeByteCount(int32_t in_precision);

    // Arithmetic.
    TDWExactNumericType operator+(const TDWExactNumericType& in_right) const;
    TDWExactNumericType operator+(int32_t in_right) const;
    TDWExactNumericType operator-(const TDWExactNumericType& in_right) const;
    TDWExactNumericType operator*(const TDWExactNumericType& in_right) const;
    TDWExactNumericType operator*(uint32_t in_right) const;
    TDWExactNumericType operator*(uint64_t in_right) const;
    TDWExactNumericType operator*(int32_t in_right) const;
    TDWExactNumericType operator*(int64_t in_right) const;
    TDWExactNumericType operator/(const TDWExactNumericType& in_right) const;
    TDWExactNumericType operator/(uint64_t in_right) const;
    TDWExactNumericType operator%(const TDWExactNumericType& in_right) const;
    // Each compound operator computes a new value and replaces *this through the defaulted
    // assignment, so the result's m_isInvalid replaces the old one.
    TDWExactNumericType& operator+=(const TDWExactNumericType& r) { return *this = *this + r; }
    TDWExactNumericType& operator+=(int32_t r) { return *this = *this + r; }
    TDWExactNumericType& operator-=(const TDWExactNumericType& r) { return *this = *this - r; }
    TDWExactNumericType& operator*=(const TDWExactNumericType& r) { return *this = *this * r; }
    TDWExactNumericType& operator*=(int32_t r) { return *this = *this * r; }
    TDWExactNumericType& operator/=(const TDWExactNumericType& r) { return *this = *this / r; }
    TDWExactNumericType& operator%=(const TDWExactNumericType& r) { return *this = *this % r; }
    // Flips the sign in place without testing for zero and returns *this for chaining.
    TDWExactNumericType& Negate()
    {
        m_sign = static_cast<int8_t>(-m_sign);
        return *this;
    }

    // Scaling.
    bool SetScale(int16_t in_scale);
    TDWExactNumericType& Adjust(uint16_t in_precision, int16_t in_scale, bool* out_fractionTruncated);
    TDWExactNumericType& Round(int16_t in_scale);
    TDWExactNumericType& Truncate(int16_t in_scale);
    void MultiplyByTenToThePowerOf(int16_t in_power);

    // Conversions: the flag forms never throw and return 0 when out of range.
    int8_t GetInt8() const;
    int8_t GetInt8(bool& out_outOfRange) const;
    int16_t GetInt16() const;
    int16_t GetInt16(bool& out_outOfRange) const;
    int32_t GetInt32() const;
    int32_t GetInt32(bool& out_outOfRange) const;
    int64_t GetInt64() const;
    int64_t GetInt64(bool& out_outOfRange) const;
    uint8_t GetUInt8() const;
    uint8_t GetUInt8(bool& out_outOfRange) const;
    uint16_t GetUInt16() const;
    uint16_t GetUInt16(bool& out_outOfRange) const;
    uint32_t GetUInt32() const;
    uint32_t GetUInt32(bool& out_outOfRange) const;
    uint64_t GetUInt64() const;
    uint64_t GetUInt64(bool& out_outOfRange) const;
    float GetSingle() const;
    float GetSingle(bool& out_outOfRange) const;
    double GetDouble() const;
    double GetDouble(bool& out_outOfRange) const;
    uint32_t GetFraction(int16_t in_digits, bool& out_fractionTruncated, bool& out_outOfRange) const;
    void ToSqlNumericStruct(SQL_NUMERIC_STRUCT& out_value, int16_t in_precision, int16_t in_scale, bool& out_outOfRange,
                            bool& out_fractionTruncated) const;
    void ToSqlNumericStruct(SQL_NUMERIC_STRUCT& out_value, bool& out_outOfRange, bool& out_fractionTruncated) const;
    SQL_NUMERIC_STRUCT* ToSqlNumericStruct(bool& out_outOfRange, bool& out_fractionTruncated) const;

    // Text.
    size_t ToCharArray(std::span<char> out_buffer, bool in_keepLeadingZero) const;
    size_t GetCharArraySize(bool in_keepLeadingZero) const;
    std::string ToString(bool in_keepLeadingZero = true) const;
    char* ToCharArray(size_t& out_length, bool in_keepLeadingZero) const;
    size_t ToScientificCharArray(char* out_buffer) const;
    size_t ToCharKey(char* io_char) const;
    // Equal values give equal hashes, whatever their scale.
    uint64_t GetHashCode(uint32_t in_seed) const;
    static bool ReadTwoDigits(const char* in_chars, int16_t& out_number);
    static bool ReadFourDigitYear(const char* in_chars, int16_t& out_number);

private:
    void FromString(const char* in_value, size_t in_length);
    template <typename F>
    void SetFromBinary(F in_value);
    // Brings the magnitude to scale s; true when non-zero digits were dropped, out_overflow on
    // overflow or lost integer digits.
    bool ScaleCore(int32_t in_scale, bool& out_overflow);
    template <typename T>
    T GetInteger(bool& out_outOfRange) const;
    template <typename T, typename F>
    T OrThrow(F in_convert, const char* in_typeName) const;
    [[noreturn]] void ThrowRange(const char* in_what) const;

    // Power of ten applied to the magnitude; negative when there are digits after the point.
    int32_t m_exponent;
    // Unsigned magnitude; the sign lives in m_sign.
    LargeInteger m_magnitude;
    // Kept at +1 or -1 by the inline constructors and Negate.
    int8_t m_sign;
    // Set when text fails to parse without in_throwOnError; read through IsValid.
    bool m_isInvalid;
};

// The layout the DSI type descriptors record.
static_assert(sizeof(TDWExactNumericType) == 68);
} // namespace Corvo::Support
