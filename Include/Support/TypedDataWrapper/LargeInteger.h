// The unsigned magnitude of exact numeric values: up to 448 bits in fourteen 32-bit words, no heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvo::Support {
class LargeInteger
{
public:
    static constexpr uint16_t WORD_ARRAY_SIZE = 14;
    // Digits of 2^448 - 1; the largest power of ten held is 10^134.
    static constexpr uint16_t MAX_DIGITS = 135;

    constexpr LargeInteger() : m_words{}, m_wordCount(0) {}
    LargeInteger(uint8_t in_value) : LargeInteger(static_cast<uint64_t>(in_value)) {}
    LargeInteger(uint16_t in_value) : LargeInteger(static_cast<uint64_t>(in_value)) {}
    LargeInteger(uint32_t in_value) : LargeInteger(static_cast<uint64_t>(in_value)) {}
    constexpr LargeInteger(uint64_t in_value) : m_words{}, m_wordCount(0)
    {
        m_words[0] = static_cast<uint32_t>(in_value);
        m_words[1] = static_cast<uint32_t>(in_value >> 32);
        m_wordCount = m_words[1] ? 2 : (m_words[0] ? 1 : 0);
    }
    // Signed values give their magnitude; the sign is the caller's business.
    LargeInteger(int32_t in_value);
    LargeInteger(int64_t in_value);
    LargeInteger(const uint32_t* in_words, uint16_t in_wordCount);
    explicit LargeInteger(const uint32_t (&in_words)[WORD_ARRAY_SIZE]);
    explicit LargeInteger(const std::string& in_digits);
    LargeInteger(const char* in_digits, size_t in_length);

    // Comparisons on magnitudes; a negative native operand is below every LargeInteger.
    static int Compare(const LargeInteger& in_left, const LargeInteger& in_right);
    int Compare(int64_t in_right) const;
    int Compare(uint64_t in_right) const;
    friend bool operator==(const LargeInteger& a, const LargeInteger& b) { return Compare(a, b) == 0; }
    friend bool operator!=(const LargeInteger& a, const LargeInteger& b) { return Compare(a, b) != 0; }
    friend bool operator<(const LargeInteger& a, const LargeInteger& b) { return Compare(a, b) < 0; }
    friend bool operator<=(const LargeInteger& a, const LargeInteger& b) { return Compare(a, b) <= 0; }
    friend bool operator>(const LargeInteger& a, const LargeInteger& b) { return Compare(a, b) > 0; }
    friend bool operator>=(const LargeInteger& a, const LargeInteger& b) { return Compare(a, b) >= 0; }
    bool operator==(int32_t in_right) const { return Compare(static_cast<int64_t>(in_right)) == 0; }
    bool operator==(uint32_t in_right) const { return Compare(static_cast<uint64_t>(in_right)) == 0; }
    bool operator==(int64_t in_right) const { return Compare(in_right) == 0; }
    bool operator==(uint64_t in_right) const { return Compare(in_right) == 0; }
    bool operator<(uint32_t in_right) const { return Compare(static_cast<uint64_t>(in_right)) < 0; }
    bool operator>=(uint32_t in_right) const { return Compare(static_cast<uint64_t>(in_right)) >= 0; }
    bool operator>(int32_t in_right) const { return Compare(static_cast<int64_t>(in_right)) > 0; }

    // Arithmetic: overflow past 14 words throws "Add"/"Multiply", a negative difference "Subtract",
    // a zero divisor "Divide"/"Modulus".
    LargeInteger& operator+=(const LargeInteger& in_right);
    LargeInteger& operator+=(uint32_t in_right);
    LargeInteger& operator+=(uint64_t in_right);
    LargeInteger& operator-=(const LargeInteger& in_right);
    LargeInteger& operator-=(uint32_t in_right);
    LargeInteger& operator-=(uint64_t in_right);
    LargeInteger& operator*=(const LargeInteger& in_right);
    LargeInteger& operator*=(uint32_t in_right);
    LargeInteger& operator*=(uint64_t in_right);
    LargeInteger& operator/=(const LargeInteger& in_right);
    LargeInteger& operator/=(uint32_t in_right);
    LargeInteger& operator/=(uint64_t in_right);
    LargeInteger& operator%=(const LargeInteger& in_right);
    LargeInteger& operator%=(uint32_t in_right);
    LargeInteger& operator%=(uint64_t in_right);
    template <typename T>
    LargeInteger operator+(const T& r) const
    {
        LargeInteger x(*this);
        x += r;
        return x;
    }
    template <typename T>
    LargeInteger operator-(const T& r) const
    {
        LargeInteger x(*this);
        x -= r;
        return x;
    }
    template <typename T>
    LargeInteger operator*(const T& r) const
    {
        LargeInteger x(*this);
        x *= r;
        return x;
    }
    template <typename T>
    LargeInteger operator/(const T& r) const
    {
        LargeInteger x(*this);
        x /= r;
        return x;
    }
    template <typename T>
    LargeInteger operator%(const T& r) const
    {
        LargeInteger x(*this);
        x %= r;
        return x;
    }

    uint16_t GetNumberOfDigits() const;
    // Multiplies by 10^n (n > 0, true on overflow: the value is then partly scaled) or divides
    // truncating (n < 0); io_remainder, zero on entry, receives value mod 10^-n.
    bool ScaleByPow10(int32_t in_exponent, LargeInteger* io_remainder = nullptr);
    // As ScaleByPow10, but a division rounds half up on the first removed digit.
    bool RoundedScaleByPow10(int32_t in_exponent);
    void Validate() const;
    void Clear() { *this = LargeInteger(); }
    bool IsZero() const { return 0 == m_wordCount; }
    uint16_t GetWordCount() const { return m_wordCount; }
    const uint32_t* GetWordArray() const { return m_words; }
    uint32_t GetWord(uint16_t in_index) const { return m_words[in_index]; }
    uint32_t GetBitLength() const;

    // Text: 1 to 135 decimal digits in, digits with an optional fraction point out.
    void FromString(const char* in_digits, size_t in_length);
    size_t ToString(char* out_string, int32_t in_fracDigitCount = -1) const;
    std::string ToString(int32_t in_fracDigitCount = -1) const;

    // Native extraction; overflow is reported through the flag, never thrown.
    int8_t GetInt8(bool in_negate, bool& out_overflow) const;
    int16_t GetInt16(bool in_negate, bool& out_overflow) const;
    int32_t GetInt32(bool in_negate, bool& out_overflow) const;
    int64_t GetInt64(bool in_negate, bool& out_overflow) const;
    uint8_t GetUInt8(bool& out_overflow) const;
    uint16_t GetUInt16(bool& out_overflow) const;
    uint32_t GetUInt32(bool& out_overflow) const;
    uint64_t GetUInt64(bool& out_overflow) const;

    // The val and precision of an SQL_NUMERIC_STRUCT.
    void GetSqlNumericValue(uint8_t (&out_bytes)[16], uint8_t& out_precision, bool& out_overflow) const;
    bool GetBytes(uint8_t* out_buffer, size_t& io_length) const;
    std::vector<uint32_t> GetWords() const;

    // value x 10^in_scale as float/double significand and unbiased binary exponent.
    uint32_t GetFloatMantissa(int32_t in_scale, int16_t& out_exponent) const;
    uint64_t GetDoubleMantissa(int32_t in_scale, int16_t& out_exponent) const;
    void AdjustLargeIntegerToScale(int32_t in_scale, int32_t& out_wordExponent);
    // Sets the value to M x 2^e written as value x 10^D and returns D.
    int16_t SetFromBinaryFloat(uint64_t in_mantissa, int16_t in_exponent);

    // 10^k for k = 1 to 134 and 5^k for k = 1 to 165.
    static const LargeInteger& PowerOfTen(uint32_t in_k);
    static const LargeInteger& PowerOfFive(uint32_t in_k);

private:
    friend struct LargeIntegerTables;
    void Trim();
    void ShiftUpWords(uint16_t in_words);
    void RoundToDigits(uint16_t in_digits, int32_t& io_removed);
    // Brings the value to the scale and returns the word exponent of its top word.
    int32_t TopWordExponent(int32_t in_scale);

    uint32_t m_words[WORD_ARRAY_SIZE];
    uint16_t m_wordCount;
};
} // namespace Corvo::Support
