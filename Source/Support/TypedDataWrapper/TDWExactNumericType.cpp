/*
 * Implements an exact decimal value kept as a LargeInteger magnitude, a base-10 exponent and a
 * sign, so the value is sign × magnitude × 10^exponent and the scale is the negated exponent.
 * Constructors and Set overloads fill these three fields from IEEE floats, text, little-endian
 * byte arrays and SQL_NUMERIC_STRUCT; when asked not to throw, they set an invalid flag instead.
 * Arithmetic first aligns exponents by scaling one magnitude by a power of ten and then works on
 * magnitudes and signs. Outputs include plain and scientific text, an order-preserving byte sort
 * key that can be decoded again, a scale-independent hash key, and integer, float and SQL numeric
 * conversions.
 */
#include "TypedDataWrapper/TDWExactNumericType.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <fast_float/fast_float.h>

#include "ByteHash.h"
#include "NumberConverter.h"
#include "Exceptions/SupportErrors.h"
#include "tools/ascii.h"

namespace Corvo::Support {
namespace {
// Digit ceiling used by the arithmetic checks, the division shift and the hash key length.
constexpr int32_t MAX_DIGITS = TDWExactNumericType::MAX_NUMERIC_DIGITS;

using Ascii::IsDigit;

} // namespace

// Scale is stored negated as the exponent, and any negative sign becomes −1 while zero or positive
// becomes +1; for example words {12345}, scale 2, sign 1 give 123.45.
TDWExactNumericType::TDWExactNumericType(const uint32_t* in_words, uint16_t in_wordCount, int16_t in_scale,
                                         int16_t in_sign)
    : m_exponent(-in_scale), m_magnitude(in_words, in_wordCount), m_sign(in_sign < 0 ? -1 : 1), m_isInvalid(false)
{}

// Delegating to the default constructor first means a zero input, which SetFromBinary ignores,
// keeps the default state.
TDWExactNumericType::TDWExactNumericType(double in_value) : TDWExactNumericType()
{
    SetFromBinary(in_value);
}

TDWExactNumericType::TDWExactNumericType(float in_value) : TDWExactNumericType()
{
    SetFromBinary(in_value);
}

// Decodes the IEEE bits into an integer significand and a binary exponent, lets the magnitude
// expand that exactly into decimal digits and a decimal exponent, then rounds to the type's
// significant digits.
template <typename F>
void TDWExactNumericType::SetFromBinary(F in_value)
{
    // IEEE layout: fraction bits, exponent bias less the fraction width, and the significant digits
    // the type carries (17 for double, 9 for float).
    using Bits = std::conditional_t<sizeof(F) == 8, uint64_t, uint32_t>;
    constexpr int FRACTION_BITS = std::numeric_limits<F>::digits - 1;
    constexpr int EXPONENT_BITS = int(sizeof(F) * 8) - 1 - FRACTION_BITS;
    // For double this is 1023 + 52 = 1075 and for float 127 + 23 = 150, so a normal value equals
    // significand × 2^(field − BIAS) once the implicit bit is added.
    constexpr int32_t BIAS = (1 << (EXPONENT_BITS - 1)) - 1 + FRACTION_BITS;
    constexpr int32_t DIGITS = sizeof(F) == 8 ? 17 : 9;
    // Both +0 and −0 compare equal here, so neither one sets a sign or magnitude.
    if (F(0) == in_value)
    {
        return;
    }
    const Bits bits = std::bit_cast<Bits>(in_value);
    m_sign = (bits >> (sizeof(F) * 8 - 1)) ? -1 : 1;
    const int32_t field = static_cast<int32_t>((bits >> FRACTION_BITS) & ((Bits(1) << EXPONENT_BITS) - 1));
    uint64_t significand = bits & ((Bits(1) << FRACTION_BITS) - 1);
    // A zero exponent field marks a subnormal, which has no implicit leading one.
    if (field)
    {
        significand |= uint64_t(1) << FRACTION_BITS;
    }
    // Subnormals use the exponent of the smallest normal field; for 1.0 as double the field is
    // 1023 and the significand 2^52, so the exponent is 1023 − 1075 = −52 and 2^52 × 2^−52 = 1.
    const int32_t binaryExponent = field - BIAS + (0 == field ? 1 : 0);
    m_exponent = m_magnitude.SetFromBinaryFloat(significand, static_cast<int16_t>(binaryExponent));
    const int32_t digits = m_magnitude.GetNumberOfDigits();
    // Exact binary expansions can carry many more decimal digits than the type holds; with 40
    // digits, for instance, RoundedScaleByPow10(−23) rounds away 23 digits and the exponent rises
    // by 23 to keep the value.
    if (digits > DIGITS)
    {
        m_magnitude.RoundedScaleByPow10(DIGITS - digits);
        m_exponent += digits - DIGITS;
    }
}

// Text constructors only delegate to Set; with in_throwOnError false, a parse failure leaves the
// value flagged invalid instead of throwing.
TDWExactNumericType::TDWExactNumericType(const char* in_value, size_t in_length, bool in_throwOnError)
    : TDWExactNumericType()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWExactNumericType::TDWExactNumericType(const char* in_value, bool in_throwOnError) : TDWExactNumericType()
{
    Set(in_value, in_throwOnError);
}

TDWExactNumericType::TDWExactNumericType(const std::string& in_value, bool in_throwOnError) : TDWExactNumericType()
{
    Set(in_value.data(), in_value.size(), in_throwOnError);
}

// The wide text is narrowed to UTF-8 before parsing; if narrowing throws, the exception is either
// rethrown or turned into the invalid flag with every other field left at its default.
TDWExactNumericType::TDWExactNumericType(const corvo_wstring& in_value, bool in_throwOnError) : TDWExactNumericType()
{
    std::string narrow;
    try
    {
        narrow = in_value.GetAsAnsiString(ENC_UTF8);
    }
    catch (...)
    {
        if (in_throwOnError)
        {
            throw;
        }
        m_isInvalid = true;
        return;
    }
    Set(narrow.data(), narrow.size(), in_throwOnError);
}

// The byte form always throws on a bad length rather than flagging the value invalid.
TDWExactNumericType::TDWExactNumericType(const uint8_t* in_bytes, int16_t in_length, bool in_isPositive,
                                         int16_t in_scale)
    : TDWExactNumericType()
{
    Set(in_bytes, in_length, in_isPositive, in_scale, true);
}

// Uses the struct's own scale; the next overload replaces it with a caller-given scale.
TDWExactNumericType::TDWExactNumericType(const SQL_NUMERIC_STRUCT& in_value) : TDWExactNumericType()
{
    Set(in_value, true);
}

TDWExactNumericType::TDWExactNumericType(const SQL_NUMERIC_STRUCT& in_value, int16_t in_scale) : TDWExactNumericType()
{
    Set(in_value, in_scale, true);
}

void TDWExactNumericType::Set(const uint8_t* in_bytes, int16_t in_length, bool in_isPositive, int16_t in_scale,
                              bool in_throwOnError)
{
    const char* problem = nullptr;
    // Only the length is checked here; the bytes themselves are not inspected.
    if (in_length < 0)
    {
        problem = "Negative value length";
    }
    else if (in_length / 4 > 13)
    {
        // 55 bytes at most: 13 whole words and a partial one.
        problem = "Value length out-of-range";
    }
    // On a bad length, the non-throwing path sets only the invalid flag and leaves magnitude,
    // exponent and sign as they were.
    if (problem)
    {
        if (in_throwOnError)
        {
            Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_RANGE, {problem, "Set"});
        }
        m_isInvalid = true;
        return;
    }
    uint32_t words[LargeInteger::WORD_ARRAY_SIZE] = {};
    // Bytes are little-endian, with byte i going to word i/4 at bit 8 × (i % 4); for example bytes
    // {0x39, 0x30} give word 0x3039, which is 12345.
    for (int i = 0; i < in_length; ++i)
    {
        words[i / 4] |= uint32_t(in_bytes[i]) << (8 * (i % 4));
    }
    // The word count rounds up, so 5 bytes make 2 words and a zero length makes 0 words.
    m_magnitude = LargeInteger(words, static_cast<uint16_t>((in_length + 3) / 4));
    m_exponent = -in_scale;
    m_sign = in_isPositive ? 1 : -1;
}

void TDWExactNumericType::Set(const SQL_NUMERIC_STRUCT& in_value, int16_t in_scale, bool in_throwOnError)
{
    // The struct's val field is always read as 16 bytes, and only sign 1 counts as positive; every
    // other sign value becomes negative.
    Set(in_value.val, 16, 1 == in_value.sign, in_scale, in_throwOnError);
}

void TDWExactNumericType::Set(const SQL_NUMERIC_STRUCT& in_value, bool in_throwOnError)
{
    Set(in_value, static_cast<int16_t>(in_value.scale), in_throwOnError);
}

// On the throwing path, FromString's exceptions pass through unchanged; otherwise any exception is
// caught and only the invalid flag records it, while sign and exponent may already have been reset
// by the parser.
void TDWExactNumericType::Set(const char* in_value, size_t in_length, bool in_throwOnError)
{
    if (in_throwOnError)
    {
        FromString(in_value, in_length);
        return;
    }
    try
    {
        FromString(in_value, in_length);
    }
    catch (...)
    {
        m_isInvalid = true;
    }
}

void TDWExactNumericType::Set(const char* in_value, bool in_throwOnError)
{
    // A null pointer becomes length 0, which FromString rejects as a bad numeric string.
    Set(in_value, in_value ? std::strlen(in_value) : 0, in_throwOnError);
}

// This overload has no flag and always lets parse errors propagate.
void TDWExactNumericType::Set(const std::string& in_value)
{
    FromString(in_value.data(), in_value.size());
}

// Counts the digits needed to write the value, including zeros implied by the exponent: 12345 with
// exponent −2 (123.45) gives 5, 5 with exponent −3 (0.005) gives max(1, 3) = 3, and 123 with
// exponent 2 (12300) gives 5.
uint16_t TDWExactNumericType::GetPrecision() const
{
    const int32_t digits = m_magnitude.GetNumberOfDigits();
    int32_t p = 0;
    if (IsZero())
    {
        // A zero keeps its scale, so zero with exponent −2 needs 2 digits, zero with exponent 0
        // needs 1, and zero with exponent 3 needs 4.
        p = std::max(1 + m_exponent, -m_exponent);
    }
    else if (m_exponent >= 0)
    {
        p = digits + m_exponent;
    }
    else
    {
        p = std::max(digits, -m_exponent);
    }
    return static_cast<uint16_t>(p);
}

// Divides a copy by 10^scale and checks what is dropped: 150 with exponent −2 (1.50) leaves
// remainder 50, so true, while 200 with exponent −2 (2.00) leaves 0, so false.
bool TDWExactNumericType::HasFractionalPart() const
{
    if (m_exponent >= 0)
    {
        return false;
    }
    LargeInteger copy(m_magnitude);
    LargeInteger remainder;
    copy.ScaleByPow10(m_exponent, &remainder);
    return !remainder.IsZero();
}

// Returns −1, 0 or 1; zeros and differing signs are settled first, and only same-signed non-zero
// values have their magnitudes aligned and compared.
int TDWExactNumericType::Compare(const TDWExactNumericType& in_other) const
{
    if (IsZero())
    {
        if (in_other.IsZero())
        {
            return 0;
        }
        // Against a zero, a negative other means this zero is the larger value.
        return in_other.m_sign < 0 ? 1 : -1;
    }
    if (in_other.IsZero())
    {
        return m_sign < 0 ? -1 : 1;
    }
    if (m_sign != in_other.m_sign)
    {
        return m_sign < 0 ? -1 : 1;
    }
    LargeInteger mine(m_magnitude);
    LargeInteger theirs(in_other.m_magnitude);
    // The operand with the larger exponent is scaled up to the other's exponent; a true return
    // from ScaleByPow10, treated as overflow throughout this file, means that operand's magnitude
    // is already the larger. For example 5 with exponent 3 against 4999 becomes 5000 against 4999.
    if (m_exponent > in_other.m_exponent)
    {
        if (mine.ScaleByPow10(m_exponent - in_other.m_exponent))
        {
            return m_sign;
        }
    }
    else if (m_exponent < in_other.m_exponent)
    {
        if (theirs.ScaleByPow10(in_other.m_exponent - m_exponent))
        {
            return -m_sign;
        }
    }
    // Magnitude order is reversed for negative values by multiplying by the common sign.
    return LargeInteger::Compare(mine, theirs) * m_sign;
}

// Writes a key whose byte order matches numeric order. The layout is a sign byte, a 4-byte
// big-endian biased position of the decimal point relative to the first digit, the digits packed
// two per byte as digit+1 nibbles, and a terminator. Every byte after the sign byte is
// complemented for negative values. For 123.45, the digits are "12345", the position is 3, giving
// bytes 80 00 00 03, then the digit bytes 23 45 61 and the terminator 00: 9 bytes in all.
size_t TDWExactNumericType::GetSortKey(uint8_t* out_sortKeyBuffer, size_t in_lengthSortKeyBuffer) const
{
    CORVO_ASSERT(out_sortKeyBuffer);
    CORVO_ASSERT(in_lengthSortKeyBuffer >= GetMaxSortKeySize());
    const bool negative = !IsNonNegative();
    uint8_t* p = out_sortKeyBuffer;
    *p++ = negative ? 0 : 1;
    // Zero is the sign byte followed by five zero bytes, 6 in all; the decoder recognises that
    // length.
    if (IsZero())
    {
        std::memset(p, 0, 5);
        return 6;
    }
    char digits[LargeInteger::MAX_DIGITS + 2];
    // A point position of −1 writes all digits with no point and returns how many there are.
    const size_t digitCount = m_magnitude.ToString(digits, -1);
    CORVO_ASSERT(MAX_NUMERIC_DIGITS + 1 >= digitCount);
    // Exponent plus digit count is the point position; adding 2^31 after the cast to unsigned
    // makes the unsigned byte order follow the signed order, so −1 becomes 0x7FFFFFFF and 1
    // becomes 0x80000001.
    const uint32_t adjusted = static_cast<uint32_t>(m_exponent + static_cast<int32_t>(digitCount)) + 0x80000000u;
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t b = static_cast<uint8_t>(adjusted >> (24 - 8 * i));
        *p++ = negative ? static_cast<uint8_t>(~b) : b;
    }
    size_t n = digitCount;
    // Trailing zeros are stripped, so 1.20 (120, exponent −2, position 1) and 1.2 (12, exponent
    // −1, position 1) produce the same key.
    while (n > 1 && '0' == digits[n - 1])
    {
        --n;
    }
    for (size_t i = 0; i < n; i += 2)
    {
        const uint8_t hi = static_cast<uint8_t>(digits[i] - '0' + 1);
        // An odd last digit is paired with nibble 1, which is the same nibble as digit 0.
        const uint8_t lo = static_cast<uint8_t>(i + 1 < n ? digits[i + 1] - '0' + 1 : 1);
        const uint8_t b = static_cast<uint8_t>((hi << 4) | lo);
        *p++ = negative ? static_cast<uint8_t>(~b) : b;
    }
    *p++ = negative ? 255 : 0;
    return static_cast<size_t>(p - out_sortKeyBuffer);
}

// Decodes a key from GetSortKey by undoing the complement, reading the point position and
// unpacking the nibbles between byte 5 and the terminator.
TDWExactNumericType::TDWExactNumericType(const uint8_t* in_sortKey, size_t in_length) : TDWExactNumericType()
{
    CORVO_ASSERT(in_sortKey);
    CORVO_ASSERT(in_length >= (sizeof(uint8_t) + sizeof(uint32_t) + 1));
    m_sign = 1 == in_sortKey[0] ? 1 : -1;
    const bool negative = m_sign < 0;
    uint32_t adjusted = 0;
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t b = in_sortKey[1 + i];
        adjusted = (adjusted << 8) | (negative ? static_cast<uint8_t>(~b) : b);
    }
    // A 6-byte key is zero, whose point-position bytes are all zero.
    if (6 == in_length)
    {
        CORVO_ASSERT(0 == adjusted);
        m_exponent = 0;
        return;
    }
    // Holds two digits for each of up to 140 packed bytes.
    char digits[2 * 140];
    size_t n = 0;
    for (size_t i = 5; i < in_length - 1; ++i)
    {
        const uint8_t b = negative ? static_cast<uint8_t>(~in_sortKey[i]) : in_sortKey[i];
        for (const int nibble : {b >> 4, b & 0xF})
        {
            const int digit = nibble - 1;
            CORVO_ASSERT(0 <= digit && digit <= 9);
            digits[n++] = static_cast<char>('0' + digit);
        }
    }
    // Because encoding stripped trailing zeros, a final '0' here can only come from the pad nibble
    // of an odd digit count.
    if (n > 1 && '0' == digits[n - 1])
    {
        --n;
    }
    m_magnitude.FromString(digits, n);
    // The exponent is the point position minus the digit count; 0x80000003 with digits "12345"
    // gives 3 − 5 = −2.
    m_exponent = static_cast<int32_t>(adjusted - 0x80000000u) - static_cast<int32_t>(m_magnitude.GetNumberOfDigits());
}

// Checks raw bytes of a stored value without trusting its members: the uint16 word count that the
// magnitude keeps just after its word array, and the sign byte. A count above the array size, or a
// sign other than ±1, throws SI_ERR_INVALID_NUMERIC; memcpy avoids any alignment assumption, and
// the first argument is unused.
void TDWExactNumericType::Validate(const void*, const void* in_data, uint32_t in_length)
{
    CORVO_ASSERT(in_data);
    CORVO_ASSERT(sizeof(TDWExactNumericType) == in_length);
    const TDWExactNumericType* value = static_cast<const TDWExactNumericType*>(in_data);
    uint16_t count = 0;
    std::memcpy(&count,
                reinterpret_cast<const uint8_t*>(&value->m_magnitude) +
                    sizeof(uint32_t) * LargeInteger::WORD_ARRAY_SIZE,
                sizeof(count));
    if (count > LargeInteger::WORD_ARRAY_SIZE)
    {
        Errors::ThrowSupport(SI_ERR_INVALID_NUMERIC);
    }
    int8_t sign = 0;
    std::memcpy(&sign, &value->m_sign, 1);
    if (1 != sign && -1 != sign)
    {
        Errors::ThrowSupport(SI_ERR_INVALID_NUMERIC);
    }
}

// Bytes needed to hold any magnitude of the given precision, or −1 outside 0..135; precision 3
// uses 1000 (10 bits), giving 2 bytes, and precision 38 uses 10^38 (127 bits), giving 16 bytes.
int32_t TDWExactNumericType::GetMagnitudeByteCount(int32_t in_precision)
{
    if (in_precision < 0 || in_precision > 135)
    {
        return -1;
    }
    if (0 == in_precision)
    {
        return 1;
    }
    // 10^p - 1 has as many bits as 10^p; 10^135 (449 bits) is beyond the table.
    const uint32_t bits =
        135 == in_precision ? 449 : LargeInteger::PowerOfTen(static_cast<uint32_t>(in_precision)).GetBitLength();
    return static_cast<int32_t>((bits + 7) / 8);
}

// ---- Text ----

void TDWExactNumericType::FromString(const char* in_value, size_t in_length)
{
    // A copy of the whole input is kept only to be the first parameter of every parse error.
    const std::string whole(in_value ? in_value : "", in_value ? in_length : 0);
    auto fail = [&](SupportErrorType in_code) { Errors::ThrowSupport(in_code, {whole, "ToString"}); };
    const char* t = in_value;
    const size_t n = in_length;
    // Sign and exponent are reset up front, but the magnitude is replaced only after every check
    // has passed.
    m_sign = 1;
    m_exponent = 0;
    if (0 == n || nullptr == t)
    {
        fail(SI_ERR_TDW_NUMERIC_STRING);
    }
    size_t i = 0;
    if ('-' == t[0])
    {
        m_sign = -1;
    }
    // A leading '-' or '+' is skipped; only '-' makes the value negative.
    if ('-' == t[0] || '+' == t[0])
    {
        ++i;
    }
    // A text made only of a sign, such as "-", parses as zero.
    if (i == n)
    {
        m_magnitude.Clear();
        return;
    }
    // zeroSeen records that a zero was present, so a text whose digit run ends up empty can still
    // mean zero instead of an error.
    bool zeroSeen = '0' == t[i];
    size_t j = i;
    while (j < n && '0' == t[j])
    {
        ++j;
    }
    bool pointTaken = false;
    size_t pointPos = 0;
    size_t start = 0;
    // Picks where the significant digits start: all zeros keep the last zero ("000" gives "0"); a
    // trailing point starts at the last zero or at the point; a point followed by more text is
    // recorded, and zeros after it are skipped; a nonzero digit starts the run; anything else
    // starts at the last zero. For ".050", start lands on '5' with the point remembered before it.
    if (j == n)
    {
        start = j - 1;
    }
    else if ('.' == t[j] && j + 1 == n)
    {
        start = j > i ? j - 1 : j;
    }
    else if ('.' == t[j])
    {
        pointTaken = true;
        pointPos = j;
        size_t k = j + 1;
        if ('0' == t[k])
        {
            zeroSeen = true;
        }
        while (k < n && '0' == t[k])
        {
            ++k;
        }
        start = k == n ? k - 1 : k;
    }
    else if (t[j] >= '1' && t[j] <= '9')
    {
        start = j;
    }
    else
    {
        start = j > i ? j - 1 : j;
    }

    size_t end = start;
    bool runHasPoint = false;
    // The run takes digits and at most one point and stops at the first other character, which can
    // only be an exponent marker.
    while (end < n)
    {
        if (IsDigit(t[end]))
        {
            ++end;
        }
        else if ('.' == t[end])
        {
            if (pointTaken || runHasPoint)
            {
                fail(SI_ERR_TDW_NUMERIC_STRING);
            }
            runHasPoint = true;
            pointPos = end;
            ++end;
        }
        else
        {
            break;
        }
    }
    // The digits of the run, without the point.
    std::string digits;
    digits.reserve(end - start);
    for (size_t k = start; k < end; ++k)
    {
        if ('.' != t[k])
        {
            digits.push_back(t[k]);
        }
    }
    const bool hasPoint = pointTaken || runHasPoint;
    // Only integer text moves trailing zeros into the exponent: "1200" becomes 12 with exponent 2,
    // while "12.50" keeps 1250 so its scale of 2 survives.
    if (!hasPoint)
    {
        while (digits.size() > 1 && '0' == digits.back())
        {
            digits.pop_back();
            ++m_exponent;
        }
    }
    if (digits.empty())
    {
        if (zeroSeen)
        {
            m_magnitude.Clear();
            m_exponent = 0;
            return;
        }
        fail(SI_ERR_TDW_NUMERIC_STRING);
    }
    // More significant digits than the type holds flag the value invalid and then fail with a
    // range error.
    if (digits.size() > MAX_NUMERIC_DIGITS)
    {
        m_isInvalid = true;
        fail(SI_ERR_TDW_NUMERIC_RANGE);
    }
    if (hasPoint)
    {
        // Fraction digits count from the point to the end of the run: "12.50" has its point at 2
        // and its end at 5, so 2 digits and exponent −2; ".050" gives 3 digits over magnitude 50.
        const size_t fraction = end - pointPos - 1;
        if (fraction > 32767)
        {
            fail(SI_ERR_TDW_NUMERIC_STRING);
        }
        m_exponent = -static_cast<int32_t>(fraction);
    }
    // Trailing text must be 'e' or 'E' followed by an int16 exponent, which is added to the scale
    // exponent, so "1.5e3" is 15 with exponent −1 + 3 = 2; "12x" fails.
    if (end < n)
    {
        if ('e' != t[end] && 'E' != t[end])
        {
            fail(SI_ERR_TDW_NUMERIC_STRING);
        }
        int32_t e = 0;
        try
        {
            e = NumberConverter::ConvertStringToInt16(t + end + 1, n - end - 1, true);
        }
        catch (const NumberConversionException&)
        {
            fail(SI_ERR_TDW_NUMERIC_STRING);
        }
        // The combined exponent must stay within ±32767.
        if (m_exponent + e > 32767 || m_exponent + e < -32767)
        {
            fail(SI_ERR_TDW_NUMERIC_STRING);
        }
        m_exponent += e;
    }
    m_magnitude.FromString(digits.data(), digits.size());
}

// Upper bound on the text length including the terminator. Zero needs "0", a point, its scale
// zeros and the terminator, or "0\0"; other values need their digits plus |exponent| plus 4 for
// sign, leading zero, point and terminator. For −0.05 that is 1 + 2 + 4 = 7, against the 6 bytes
// "-0.05\0" uses.
size_t TDWExactNumericType::GetCharArraySize(bool) const
{
    if (IsZero())
    {
        return m_exponent < 0 ? 3u + static_cast<size_t>(-m_exponent) : 2u;
    }
    return static_cast<size_t>(std::abs(m_exponent)) + m_magnitude.GetNumberOfDigits() + 4u;
}

size_t TDWExactNumericType::ToCharArray(std::span<char> out_buffer, bool in_keepLeadingZero) const
{
    CORVO_ASSERT(out_buffer.data());
    CORVO_ASSERT(out_buffer.size() >= GetCharArraySize(in_keepLeadingZero));
    char* p = out_buffer.data();
    // Zero is written without a sign but with its scale, so zero with exponent −2 prints as 0.00.
    if (IsZero())
    {
        *p++ = '0';
        if (m_exponent < 0)
        {
            *p++ = '.';
            std::memset(p, '0', static_cast<size_t>(-m_exponent));
            p += -m_exponent;
        }
        *p = '\0';
        return static_cast<size_t>(p - out_buffer.data());
    }
    if (m_sign < 0)
    {
        *p++ = '-';
    }
    if (m_exponent < 0)
    {
        // Adds a '0' before the point only when every digit is fractional, such as 5 with exponent
        // −2 printed as 0.05.
        if (in_keepLeadingZero && -m_exponent >= m_magnitude.GetNumberOfDigits())
        {
            *p++ = '0';
        }
        p += m_magnitude.ToString(p, -m_exponent);
    }
    else
    {
        // A positive exponent is written out as trailing zeros, so 12 with exponent 3 prints as
        // 12000.
        p += m_magnitude.ToString(p, -1);
        std::memset(p, '0', static_cast<size_t>(m_exponent));
        p += m_exponent;
    }
    CORVO_ASSERT(p < out_buffer.data() + out_buffer.size());
    *p = '\0';
    return static_cast<size_t>(p - out_buffer.data());
}

std::string TDWExactNumericType::ToString(bool in_keepLeadingZero) const
{
    // The string is sized to the bound and then shrunk to the written length, which also drops the
    // terminator.
    std::string s(GetCharArraySize(in_keepLeadingZero), '\0');
    s.resize(ToCharArray(std::span<char>(s.data(), s.size()), in_keepLeadingZero));
    return s;
}

// Allocates with new[]; the caller owns the buffer and must free it with delete[].
char* TDWExactNumericType::ToCharArray(size_t& out_length, bool in_keepLeadingZero) const
{
    const size_t size = GetCharArraySize(in_keepLeadingZero);
    char* buffer = new char[size];
    out_length = ToCharArray(std::span<char>(buffer, size), in_keepLeadingZero);
    return buffer;
}

// Writes the magnitude digits followed by "e<exponent>" when the exponent is non-zero, such as
// "12345e-2" for 123.45; the buffer is not size-checked, so the caller must supply room for every
// digit plus the exponent text.
size_t TDWExactNumericType::ToScientificCharArray(char* out_buffer) const
{
    char* p = out_buffer;
    if (IsZero())
    {
        *p++ = '0';
        *p = '\0';
        return 1;
    }
    if (m_sign < 0)
    {
        *p++ = '-';
    }
    p += m_magnitude.ToString(p, -1);
    if (0 != m_exponent)
    {
        p += std::snprintf(p, 16, "e%d", m_exponent);
    }
    *p = '\0';
    return static_cast<size_t>(p - out_buffer);
}

size_t TDWExactNumericType::ToCharKey(char* io_char) const
{
    CORVO_ASSERT(io_char);
    if (IsZero())
    {
        io_char[0] = '0';
        return 1;
    }
    const int32_t digits = m_magnitude.GetNumberOfDigits();
    if (std::abs(m_exponent) + digits + 2 > MAX_DIGITS)
    {
        io_char[0] = 'X';
        return 1;
    }
    char* p = io_char;
    if (m_sign < 0)
    {
        *p++ = '-';
    }
    p += m_magnitude.ToString(p, -m_exponent);
    if (m_exponent < 0)
    {
        while ('0' == p[-1])
        {
            --p;
        }
        if ('.' == p[-1])
        {
            --p;
        }
    }
    else
    {
        std::memset(p, '0', static_cast<size_t>(m_exponent));
        p += m_exponent;
    }
    return static_cast<size_t>(p - io_char);
}

// Because the key ignores scale, numerically equal values hash alike; every value that becomes "X"
// shares one hash.
uint64_t TDWExactNumericType::GetHashCode(uint32_t in_seed) const
{
    char key[MAX_DIGITS + 8];
    const size_t length = ToCharKey(key);
    return HashBytes(key, length, in_seed);
}

bool TDWExactNumericType::ReadTwoDigits(const char* in_chars, int16_t& out_number)
{
    // 528 is 11 × '0', which strips both character offsets at once: "42" gives 520 + 50 − 528 =
    // 42. The number is written before validation, so it is meaningless when false is returned.
    out_number = static_cast<int16_t>(10 * in_chars[0] + in_chars[1] - 528);
    return IsDigit(in_chars[0]) && IsDigit(in_chars[1]);
}

bool TDWExactNumericType::ReadFourDigitYear(const char* in_chars, int16_t& out_number)
{
    const bool negative = '-' == in_chars[0];
    const char* c = negative ? in_chars + 1 : in_chars;
    // 53328 is 1111 × '0', which removes all four character offsets; a leading '-' negates the
    // result, and the return value checks only the four digits after it.
    int16_t v = static_cast<int16_t>(1000 * c[0] + 100 * c[1] + 10 * c[2] + c[3] - 53328);
    out_number = negative ? static_cast<int16_t>(-v) : v;
    return IsDigit(c[0]) && IsDigit(c[1]) && IsDigit(c[2]) && IsDigit(c[3]);
}

// ---- Arithmetic ----

namespace {
// Magnitude and sign sum; ties take the left operand's sign.
void AddSigned(LargeInteger& io_left, int8_t& io_leftSign, const LargeInteger& in_right, int8_t in_rightSign)
{
    if (io_leftSign == in_rightSign)
    {
        io_left += in_right;
        return;
    }
    // The larger magnitude keeps its sign; equal magnitudes subtract to zero and keep the left
    // sign.
    if (LargeInteger::Compare(io_left, in_right) >= 0)
    {
        io_left -= in_right;
    }
    else
    {
        io_left = in_right - io_left;
        io_leftSign = in_rightSign;
    }
}
} // namespace

// Scales the operand with the larger exponent up so both share the smaller exponent, then adds
// signed magnitudes: 1.5 (15, exponent −1) + 2 turns 2 into 20 and gives 35 with exponent −1,
// which is 3.5. An aligned operand that would pass the digit limit throws.
TDWExactNumericType TDWExactNumericType::operator+(const TDWExactNumericType& in_right) const
{
    TDWExactNumericType result(*this);
    LargeInteger right(in_right.m_magnitude);
    result.m_exponent = std::min(m_exponent, in_right.m_exponent);
    LargeInteger* scaled = m_exponent > in_right.m_exponent ? &result.m_magnitude : &right;
    const int32_t d = std::abs(m_exponent - in_right.m_exponent);
    if (d)
    {
        if (scaled->GetNumberOfDigits() + d > MAX_DIGITS)
        {
            Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"+"});
        }
        scaled->ScaleByPow10(d);
    }
    AddSigned(result.m_magnitude, result.m_sign, right, in_right.m_sign);
    return result;
}

// Brings both sides to a common exponent: the integer is scaled up when this value has fraction
// digits, while a positive exponent is multiplied into this magnitude so that the result has
// exponent 0 (12 with exponent 2, plus 5, gives 1205).
TDWExactNumericType TDWExactNumericType::operator+(int32_t in_right) const
{
    TDWExactNumericType result(*this);
    LargeInteger right(in_right);
    const int8_t rightSign = in_right < 0 ? -1 : 1;
    if (m_exponent < 0)
    {
        if (right.GetNumberOfDigits() - m_exponent > MAX_DIGITS)
        {
            Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"+"});
        }
        right.ScaleByPow10(-m_exponent);
    }
    else if (m_exponent > 0)
    {
        if (m_magnitude.GetNumberOfDigits() + m_exponent > MAX_DIGITS)
        {
            Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"+"});
        }
        result.m_magnitude.ScaleByPow10(m_exponent);
        result.m_exponent = 0;
    }
    AddSigned(result.m_magnitude, result.m_sign, right, rightSign);
    return result;
}

// Subtraction adds a negated copy, so it has the same digit limits as addition.
TDWExactNumericType TDWExactNumericType::operator-(const TDWExactNumericType& in_right) const
{
    TDWExactNumericType flipped(in_right);
    flipped.Negate();
    return *this + flipped;
}

// Exponents add, signs multiply and magnitudes multiply: 1.5 × 2.5 is 15 × 25 = 375 with exponent
// −2, which is 3.75.
TDWExactNumericType TDWExactNumericType::operator*(const TDWExactNumericType& in_right) const
{
    TDWExactNumericType result(*this);
    result.m_exponent = m_exponent + in_right.m_exponent;
    result.m_sign = static_cast<int8_t>(m_sign * in_right.m_sign);
    result.m_magnitude *= in_right.m_magnitude;
    return result;
}

// Unsigned factors change only the magnitude; sign and exponent stay.
TDWExactNumericType TDWExactNumericType::operator*(uint32_t in_right) const
{
    TDWExactNumericType result(*this);
    result.m_magnitude *= in_right;
    return result;
}

TDWExactNumericType TDWExactNumericType::operator*(uint64_t in_right) const
{
    TDWExactNumericType result(*this);
    result.m_magnitude *= in_right;
    return result;
}

TDWExactNumericType TDWExactNumericType::operator*(int32_t in_right) const
{
    return *this * static_cast<int64_t>(in_right);
}

TDWExactNumericType TDWExactNumericType::operator*(int64_t in_right) const
{
    TDWExactNumericType result(*this);
    if (in_right < 0)
    {
        result.m_sign = static_cast<int8_t>(-result.m_sign);
    }
    result.m_magnitude *= LargeInteger(in_right);
    return result;
}

// Scales the dividend up to MAX_DIGITS digits before integer division, so the quotient keeps as
// many digits as possible, and the shift is taken back out of the exponent. For 1 / 3 the quotient
// is 33…3 over MAX_DIGITS − 1 digits, with exponent −(MAX_DIGITS − 1). A zero dividend returns the
// default value.
TDWExactNumericType TDWExactNumericType::operator/(const TDWExactNumericType& in_right) const
{
    TDWExactNumericType result;
    if (IsZero())
    {
        return result;
    }
    result.m_sign = static_cast<int8_t>(m_sign * in_right.m_sign);
    // Equal magnitudes divide to exactly 1 × 10^(difference of exponents), skipping the long
    // division.
    if (LargeInteger::Compare(m_magnitude, in_right.m_magnitude) == 0)
    {
        result.m_magnitude = LargeInteger(uint64_t(1));
        result.m_exponent = m_exponent - in_right.m_exponent;
        return result;
    }
    const int32_t shift = MAX_DIGITS - m_magnitude.GetNumberOfDigits();
    result.m_magnitude = m_magnitude;
    result.m_magnitude.ScaleByPow10(shift);
    result.m_magnitude /= in_right.m_magnitude;
    result.m_exponent = m_exponent - in_right.m_exponent - shift;
    return result;
}

TDWExactNumericType TDWExactNumericType::operator/(uint64_t in_right) const
{
    return *this / TDWExactNumericType(in_right);
}

TDWExactNumericType TDWExactNumericType::operator%(const TDWExactNumericType& in_right) const
{
    TDWExactNumericType result;
    if (IsZero())
    {
        return result;
    }
    // Equal magnitudes with the dividend's exponent at least the divisor's mean the dividend is an
    // exact multiple, such as 50 % 5, so the result is zero.
    if (LargeInteger::Compare(m_magnitude, in_right.m_magnitude) == 0 && m_exponent >= in_right.m_exponent)
    {
        return result;
    }
    LargeInteger left(m_magnitude);
    LargeInteger right(in_right.m_magnitude);
    const int32_t d = std::abs(m_exponent - in_right.m_exponent);
    // An overflowing alignment throws a range error that names the dividend's text.
    if (d && (m_exponent > in_right.m_exponent ? left : right).ScaleByPow10(d))
    {
        Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_RANGE, {ToString(true), "%"});
    }
    result.m_exponent = std::min(m_exponent, in_right.m_exponent);
    // A dividend smaller than the divisor is its own remainder and keeps its own exponent.
    if (LargeInteger::Compare(left, right) < 0)
    {
        result.m_magnitude = m_magnitude;
        result.m_exponent = m_exponent;
    }
    else
    {
        result.m_magnitude = left % right;
    }
    result.m_sign = m_sign;
    return result;
}

// ---- Scaling ----

bool TDWExactNumericType::ScaleCore(int32_t in_scale, bool& out_overflow)
{
    // Moves the value to exponent −in_scale and returns true when non-zero fraction digits were
    // dropped, which is truncation rather than rounding. Scaling up that overflows, or a negative
    // scale that would discard non-zero integer digits, reports overflow instead.
    out_overflow = false;
    const int32_t n = in_scale + m_exponent;
    LargeInteger remainder;
    if (n > 0)
    {
        if (m_magnitude.ScaleByPow10(n))
        {
            out_overflow = true;
            return false;
        }
    }
    else if (n < 0)
    {
        m_magnitude.ScaleByPow10(n, &remainder);
        // With a negative scale, the dropped digits can include integer digits: for 12.34 (1234,
        // exponent −2) at scale −1, the remainder 234 divided by 10^2 leaves 2, so integer digits
        // would be lost and overflow is reported. At scale 0 the remainder 34 is pure fraction.
        if (in_scale < 0 && !remainder.IsZero())
        {
            // Digits left of the decimal point would be lost.
            LargeInteger integerPart(remainder);
            if (m_exponent < 0)
            {
                integerPart.ScaleByPow10(m_exponent);
            }
            else if (integerPart.ScaleByPow10(m_exponent))
            {
                out_overflow = true;
                return false;
            }
            if (!integerPart.IsZero())
            {
                out_overflow = true;
                return false;
            }
        }
    }
    m_exponent = -in_scale;
    return !remainder.IsZero();
}

void TDWExactNumericType::ThrowRange(const char* in_what) const
{
    Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_RANGE, {ToString(true), in_what});
}

bool TDWExactNumericType::SetScale(int16_t in_scale)
{
    // The text is captured before scaling because ScaleCore may change the magnitude before it
    // detects overflow.
    const std::string text = ToString(true);
    bool overflow = false;
    const bool dropped = ScaleCore(in_scale, overflow);
    if (overflow)
    {
        Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {text, "SetScale"});
    }
    return dropped;
}

// Rejects a scale above the precision, truncates to the scale, then checks that the digits fit:
// 123.456 at (5, 2) becomes 123.45 and reports truncation, while (4, 2) throws because 5 digits
// are needed.
TDWExactNumericType& TDWExactNumericType::Adjust(uint16_t in_precision, int16_t in_scale, bool* out_fractionTruncated)
{
    if (static_cast<int32_t>(in_precision) < in_scale)
    {
        ThrowRange("Adjust");
    }
    const bool dropped = SetScale(in_scale);
    if (out_fractionTruncated)
    {
        *out_fractionTruncated = dropped;
    }
    if (GetPrecision() > in_precision)
    {
        ThrowRange("Adjust");
    }
    return *this;
}

TDWExactNumericType& TDWExactNumericType::Round(int16_t in_scale)
{
    // RoundedScaleByPow10 moves the magnitude by in_scale + exponent digits, so Round(1) on 125
    // with exponent −2 scales by −1; a true return throws an arithmetic error.
    if (m_magnitude.RoundedScaleByPow10(in_scale + m_exponent))
    {
        Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"Round"});
    }
    m_exponent = -in_scale;
    return *this;
}

TDWExactNumericType& TDWExactNumericType::Truncate(int16_t in_scale)
{
    // The digits are dropped without rounding: 1.29 (129, exponent −2) at Truncate(1) becomes 12
    // with exponent −1, which is 1.2.
    const int32_t n = in_scale + m_exponent;
    m_exponent = -in_scale;
    if (m_magnitude.ScaleByPow10(n))
    {
        Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"Truncate"});
    }
    return *this;
}

void TDWExactNumericType::MultiplyByTenToThePowerOf(int16_t in_power)
{
    // Only the exponent changes; the check bounds |power + digits + exponent|, so 123 with power 5
    // is checked as 8.
    if (std::abs(in_power + m_magnitude.GetNumberOfDigits() + m_exponent) > MAX_DIGITS)
    {
        Errors::ThrowSupport(SI_ERR_TDW_NUMERIC_ARITHMETIC, {"MultiplyByTenToThePowerOf"});
    }
    m_exponent += in_power;
}

// ---- Conversions ----

template <typename T>
T TDWExactNumericType::GetInteger(bool& out_outOfRange) const
{
    out_outOfRange = false;
    if (IsZero())
    {
        return 0;
    }
    // Truncated toward zero; a positive exponent that overflows is out of range.
    LargeInteger integer(m_magnitude);
    // A negative exponent divides and truncates toward zero (12.9 gives 12, and −12.9 gives −12),
    // while a positive one multiplies and can overflow.
    if (integer.ScaleByPow10(m_exponent))
    {
        out_outOfRange = true;
        return 0;
    }
    bool overflow = false;
    if constexpr (std::is_signed_v<T>)
    {
        // The signed path gets an int64 with the sign applied and then checks that it fits T.
        const int64_t v = integer.GetInt64(m_sign < 0, overflow);
        if (!overflow && v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max())
        {
            return static_cast<T>(v);
        }
    }
    else
    {
        if (m_sign < 0)
        {
            // A negative value whose integer part is zero converts to 0.
            out_outOfRange = !integer.IsZero();
            return 0;
        }
        const uint64_t v = integer.GetUInt64(overflow);
        if (!overflow && v <= std::numeric_limits<T>::max())
        {
            return static_cast<T>(v);
        }
    }
    out_outOfRange = true;
    return 0;
}

// Runs the flag-reporting form and turns its out-of-range flag into a range error that names the
// target type and the value's text.
template <typename T, typename F>
T TDWExactNumericType::OrThrow(F in_convert, const char* in_typeName) const
{
    bool outOfRange = false;
    const T v = in_convert(outOfRange);
    if (outOfRange)
    {
        ThrowRange(in_typeName);
    }
    return v;
}

// Generates, for each integer type, a flag-reporting getter and a throwing getter built on it.
#define CORVO_TDW_NUMERIC_GETTER(Name, Type, Kind, TypeName)                                                           \
    Type TDWExactNumericType::Name(bool& out_outOfRange) const                                                         \
    {                                                                                                                  \
        return Kind<Type>(out_outOfRange);                                                                             \
    }                                                                                                                  \
    Type TDWExactNumericType::Name() const                                                                             \
    {                                                                                                                  \
        return OrThrow<Type>([this](bool& out_flag) { return Name(out_flag); }, TypeName);                             \
    }
CORVO_TDW_NUMERIC_GETTER(GetInt8, int8_t, GetInteger, "int8")
CORVO_TDW_NUMERIC_GETTER(GetInt16, int16_t, GetInteger, "int16")
CORVO_TDW_NUMERIC_GETTER(GetInt32, int32_t, GetInteger, "int32")
CORVO_TDW_NUMERIC_GETTER(GetInt64, int64_t, GetInteger, "int64")
CORVO_TDW_NUMERIC_GETTER(GetUInt8, uint8_t, GetInteger, "uint8")
CORVO_TDW_NUMERIC_GETTER(GetUInt16, uint16_t, GetInteger, "uint16")
CORVO_TDW_NUMERIC_GETTER(GetUInt32, uint32_t, GetInteger, "uint32")
CORVO_TDW_NUMERIC_GETTER(GetUInt64, uint64_t, GetInteger, "uint64")
#undef CORVO_TDW_NUMERIC_GETTER

double TDWExactNumericType::GetDouble(bool& out_outOfRange) const
{
    out_outOfRange = false;
    char text[LargeInteger::MAX_DIGITS + 24];
    // Scientific text such as "12345e-2" is passed to the parser, which gives 123.45.
    const size_t length = ToScientificCharArray(text);
    double value = 0.0;
    // The text is plain digits and an exponent, which fast_float rounds to nearest; it reports an
    // overflow as an infinity.
    fast_float::from_chars(text, text + length, value);
    if (std::isinf(value))
    {
        out_outOfRange = true;
        return 0.0;
    }
    return value;
}

double TDWExactNumericType::GetDouble() const
{
    return OrThrow<double>([this](bool& out_flag) { return GetDouble(out_flag); }, "double");
}

float TDWExactNumericType::GetSingle(bool& out_outOfRange) const
{
    out_outOfRange = false;
    int16_t b = 0;
    // The magnitude supplies a 24-bit significand and an unbiased binary exponent b; a b outside
    // ±127 cannot be stored with the 127 bias.
    const uint32_t significand = m_magnitude.GetFloatMantissa(m_exponent, b);
    if (b < -127 || b > 127)
    {
        out_outOfRange = true;
        return 0.0f;
    }
    // The implicit leading bit is masked off and the biased exponent is placed at bit 23; the sign
    // bit is added only at the end.
    const uint32_t bits = (significand & 0x7FFFFFu) | (static_cast<uint32_t>(b + 127) << 23);
    // An all-zero bit pattern from a non-zero value means it underflowed, which counts as out of
    // range.
    if (0 == bits && !IsZero())
    {
        out_outOfRange = true;
        return 0.0f;
    }
    return std::bit_cast<float>(bits | (m_sign < 0 ? 0x80000000u : 0u));
}

float TDWExactNumericType::GetSingle() const
{
    return OrThrow<float>([this](bool& out_flag) { return GetSingle(out_flag); }, "single");
}

// Returns the first in_digits fraction digits as an integer. For 12.345 (12345, exponent −3) with
// 6 digits, the copy is scaled up to 12345000 and its last six digits give 345000. With 2 digits,
// the 5 is dropped, truncation is reported, and the result is 34. Values with no fraction return
// 0.
uint32_t TDWExactNumericType::GetFraction(int16_t in_digits, bool& out_fractionTruncated, bool& out_outOfRange) const
{
    out_fractionTruncated = false;
    out_outOfRange = false;
    if (m_exponent >= 0)
    {
        return 0;
    }
    LargeInteger copy(m_magnitude);
    LargeInteger dropped;
    const int32_t n = m_exponent + in_digits;
    if (n > 0)
    {
        if (copy.ScaleByPow10(n))
        {
            out_outOfRange = true;
            return 0;
        }
    }
    else if (n < 0)
    {
        copy.ScaleByPow10(n, &dropped);
        out_fractionTruncated = !dropped.IsZero();
    }
    LargeInteger fraction;
    copy.ScaleByPow10(-in_digits, &fraction);
    // A fraction that needs more than one 32-bit word is flagged, though the low word is still
    // returned.
    if (fraction.GetWordCount() > 1)
    {
        out_outOfRange = true;
    }
    return fraction.GetWord(0);
}

void TDWExactNumericType::ToSqlNumericStruct(SQL_NUMERIC_STRUCT& out_value, int16_t in_precision, int16_t in_scale,
                                             bool& out_outOfRange, bool& out_fractionTruncated) const
{
    out_outOfRange = false;
    out_fractionTruncated = false;
    // The precision is clamped to 0..127 and the scale to −128..127 before use, so out-of-range
    // requests are narrowed rather than rejected.
    const int16_t p = std::clamp<int16_t>(in_precision, 0, 127);
    const int16_t s = std::clamp<int16_t>(in_scale, -128, 127);
    TDWExactNumericType temp(*this);
    if (s != temp.GetScale())
    {
        bool overflow = false;
        // Rescaling works on a copy, so this value is untouched; truncated fraction digits are
        // reported, while overflow stops the conversion.
        out_fractionTruncated = temp.ScaleCore(s, overflow);
        if (overflow)
        {
            out_outOfRange = true;
            return;
        }
    }
    CORVO_ASSERT(temp.GetScale() <= 127 && temp.GetScale() >= -128);
    if (p < temp.GetPrecision())
    {
        out_outOfRange = true;
        return;
    }
    uint8_t precision = 0;
    temp.m_magnitude.GetSqlNumericValue(out_value.val, precision, out_outOfRange);
    if (out_outOfRange)
    {
        return;
    }
    // ODBC sign convention: 1 for non-negative, 0 for negative.
    out_value.sign = temp.IsNonNegative() ? 1 : 0;
    out_value.scale = static_cast<SQLSCHAR>(s);
    out_value.precision = static_cast<SQLCHAR>(p);
}

void TDWExactNumericType::ToSqlNumericStruct(SQL_NUMERIC_STRUCT& out_value, bool& out_outOfRange,
                                             bool& out_fractionTruncated) const
{
    // Chooses the scale itself: it caps the scale at 127, keeps at most 38 digits by dropping
    // fraction digits, and drops further fraction digits while the magnitude needs more than 4
    // words (16 bytes). Any dropped non-zero digit sets the truncation flag.
    out_outOfRange = false;
    out_fractionTruncated = false;
    LargeInteger copy(m_magnitude);
    int32_t e = m_exponent;
    LargeInteger remainder;
    if (e < -127)
    {
        copy.ScaleByPow10(e + 127, &remainder);
        e = -127;
        out_fractionTruncated = !remainder.IsZero();
    }
    if (e < 0)
    {
        const int32_t digits = copy.GetNumberOfDigits();
        if (digits > 38)
        {
            remainder.Clear();
            copy.ScaleByPow10(38 - digits, &remainder);
            e += digits - 38;
            out_fractionTruncated = out_fractionTruncated || !remainder.IsZero();
        }
        while (copy.GetWordCount() > 4 && e < 0)
        {
            remainder.Clear();
            copy.ScaleByPow10(-1, &remainder);
            out_fractionTruncated = out_fractionTruncated || !remainder.IsZero();
            ++e;
        }
    }
    // A positive exponent is multiplied out so the struct holds scale 0; 12 with exponent 2
    // becomes val 1200.
    if (e > 0)
    {
        if (copy.ScaleByPow10(e))
        {
            out_outOfRange = true;
            return;
        }
        e = 0;
    }
    uint8_t precision = 0;
    copy.GetSqlNumericValue(out_value.val, precision, out_outOfRange);
    if (out_outOfRange)
    {
        return;
    }
    out_value.sign = IsNonNegative() ? 1 : 0;
    out_value.scale = static_cast<SQLSCHAR>(-e);
    // Precision is at least the scale, so a value such as 0.005 reports precision 3.
    out_value.precision = std::max<uint8_t>(precision, static_cast<uint8_t>(-e));
}

// The struct is allocated with new; the caller owns it and must delete it, even when a flag
// reports failure.
SQL_NUMERIC_STRUCT* TDWExactNumericType::ToSqlNumericStruct(bool& out_outOfRange, bool& out_fractionTruncated) const
{
    SQL_NUMERIC_STRUCT* result = new SQL_NUMERIC_STRUCT();
    ToSqlNumericStruct(*result, out_outOfRange, out_fractionTruncated);
    return result;
}
} // namespace Corvo::Support
