// The thirteen SQL interval types as nine value classes of one template: each class differs only
// in its fields, the units that link them, the separators of its text and its error code.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Corvo.h"
#include "ByteHash.h"
#include "corvo_wstring.h"
#include "TypedDataWrapper/DataTypeUtilities.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Corvo::Support {
namespace IntervalTraits {
// N whole fields, an optional fraction after them, and the class's invalid-value error.
// Each class adds UNITS (each whole field's weight in the total of months, hours, minutes
// or seconds), LIMITS (the largest value of each whole field) and the SEPARATORS between
// the whole fields.
template <size_t N_, bool FRACTION_, int32_t ERROR_, bool SINGLE_ = false>
struct Shape
{
    // Number of whole fields, and so the number of entries UNITS and LIMITS hold and the sizeof
    // SEPARATORS.
    static constexpr size_t N = N_;
    // When true, one more field follows the whole fields and holds the fraction of a second.
    static constexpr bool FRACTION = FRACTION_;
    // Marks the one-field class, whose += works in signed 64-bit arithmetic and whose multiply and
    // divide treat an invalid value specially.
    static constexpr bool SINGLE = SINGLE_;
    // Passed to ThrowValueError when a value's whole fields break LIMITS or its leading field
    // overflows.
    static constexpr int32_t ERROR = ERROR_;
};

// The largest nine-digit number and the limit of every leading field; it equals MAX_LEADING.
constexpr uint32_t LEAD = 999999999;

// The error codes are those of SI_ERR_INVALID_..._INTERVAL_VALUE.
struct SingleField : Shape<1, false, 22, true>
{
    // One field counted in units of itself; the empty SEPARATORS still has sizeof 1, matching N.
    static constexpr uint64_t UNITS[] = {1};
    static constexpr uint32_t LIMITS[] = {LEAD};
    static constexpr char SEPARATORS[] = "";
};
// Totals are in months: 2-3 is 2 × 12 + 3 = 27 months, and the month field stops at 11.
struct YearMonth : Shape<2, false, 14>
{
    static constexpr uint64_t UNITS[] = {12, 1};
    static constexpr uint32_t LIMITS[] = {LEAD, 11};
    static constexpr char SEPARATORS[] = "-";
};
// Totals are in hours; the text puts a space between days and hours.
struct DayHour : Shape<2, false, 15>
{
    static constexpr uint64_t UNITS[] = {24, 1};
    static constexpr uint32_t LIMITS[] = {LEAD, 23};
    static constexpr char SEPARATORS[] = " ";
};
// Totals are in minutes: 1 2:03 is 1440 + 120 + 3 = 1563, with a space after the days and a colon
// after the hours.
struct DayMinute : Shape<3, false, 16>
{
    static constexpr uint64_t UNITS[] = {1440, 60, 1};
    static constexpr uint32_t LIMITS[] = {LEAD, 23, 59};
    static constexpr char SEPARATORS[] = " :";
};
// Totals are in minutes; the hour field leads, so it may exceed 23 up to LEAD.
struct HourMinute : Shape<2, false, 18>
{
    static constexpr uint64_t UNITS[] = {60, 1};
    static constexpr uint32_t LIMITS[] = {LEAD, 59};
    static constexpr char SEPARATORS[] = ":";
};
// Totals are in whole seconds with the fraction kept apart: 1 2:03:04 is 86400 + 7200 + 180 + 4 =
// 93784.
struct DaySecond : Shape<4, true, 17>
{
    static constexpr uint64_t UNITS[] = {86400, 3600, 60, 1};
    static constexpr uint32_t LIMITS[] = {LEAD, 23, 59, 59};
    static constexpr char SEPARATORS[] = " ::";
};
struct HourSecond : Shape<3, true, 19>
{
    static constexpr uint64_t UNITS[] = {3600, 60, 1};
    static constexpr uint32_t LIMITS[] = {LEAD, 59, 59};
    static constexpr char SEPARATORS[] = "::";
};
struct MinuteSecond : Shape<2, true, 20>
{
    static constexpr uint64_t UNITS[] = {60, 1};
    static constexpr uint32_t LIMITS[] = {LEAD, 59};
    static constexpr char SEPARATORS[] = ":";
};
// Seconds alone plus a fraction, so FIELD_COUNT is 2.
struct Second : Shape<1, true, 21>
{
    static constexpr uint64_t UNITS[] = {1};
    static constexpr uint32_t LIMITS[] = {LEAD};
    static constexpr char SEPARATORS[] = "";
};
} // namespace IntervalTraits

namespace IntervalDetail {
// Takes the class's ERROR code and the offending value's text, which is empty when the leading
// field overflowed.
[[noreturn]] void ThrowValueError(int32_t in_code, const std::string& in_text);
[[noreturn]] void ThrowPrecisionError(bool in_leading, uint32_t in_precision);
[[noreturn]] void ThrowArithOverflow(const char* in_operation);
[[noreturn]] void ThrowDivisionByZero();
[[noreturn]] void ThrowInvalidToString(const char* in_file, int in_line);
[[noreturn]] void ThrowFractionTooLong(const char* in_file, int in_line);
// Strict unsigned 32-bit text; false when the number converter refuses it.
bool ToUInt32(const char* in_text, size_t in_length, uint32_t& out_value);
// Used to compare a fraction's length with a precision and to size the fraction in FieldsText.
uint32_t CountDigits(uint32_t in_value);
std::string FormatFields(const uint32_t* in_fields, size_t in_whole, const char* in_separators, bool in_negative,
                         bool in_withFraction, uint32_t in_fraction, uint32_t in_fractionDigits);
// Called on the value before the division paths split a quotient.
void AssertValid(bool in_valid);
} // namespace IntervalDetail

// The fields hold magnitudes and m_isNegative the sign; arithmetic turns the whole fields into one
// Total of the smallest unit, computes on it, then SplitTotal spreads the result back and the
// limits are checked.
template <class Tr>
class TDWInterval
{
public:
    // Each SEPARATORS literal has N - 1 characters and a terminator, so its sizeof is N; " ::" for
    // four fields has size 4.
    static_assert(std::size(Tr::UNITS) == Tr::N && std::size(Tr::LIMITS) == Tr::N && sizeof(Tr::SEPARATORS) == Tr::N);
    static constexpr size_t WHOLE_FIELDS = Tr::N;
    // Whole fields plus the fraction slot: 5 for DaySecond, 2 for YearMonth.
    static constexpr size_t FIELD_COUNT = Tr::N + (Tr::FRACTION ? 1 : 0);
    // A sign byte and four big-endian bytes per field: 21 bytes for DaySecond.
    static constexpr size_t SORTKEY_LENGTH = 1 + 4 * FIELD_COUNT;
    // All bits set exceeds every LIMITS entry, so a value filled by SetInvalid fails IsValid.
    static constexpr uint32_t INVALID_FIELD = 0xFFFFFFFFu;
    // Also the largest fraction the static IsValid accepts and the one-field cap in
    // MultiplyMagnitude.
    static constexpr uint32_t MAX_LEADING = 999999999u;

    // Zero and positive, with every field including the fraction cleared.
    TDWInterval() : m_fields{}, m_isNegative(false) {}
    // The positional constructors exist only for the matching FIELD_COUNT and all validate through
    // the array constructor; the fraction, when there is one, is the last argument.
    TDWInterval(uint32_t a, bool in_isNegative) requires(FIELD_COUNT == 1)
        : TDWInterval(std::array<uint32_t, 1>{a}, in_isNegative)
    {}
    TDWInterval(uint32_t a, uint32_t b, bool in_isNegative) requires(FIELD_COUNT == 2)
        : TDWInterval(std::array<uint32_t, 2>{a, b}, in_isNegative)
    {}
    TDWInterval(uint32_t a, uint32_t b, uint32_t c, bool in_isNegative) requires(FIELD_COUNT == 3)
        : TDWInterval(std::array<uint32_t, 3>{a, b, c}, in_isNegative)
    {}
    TDWInterval(uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool in_isNegative) requires(FIELD_COUNT == 4)
        : TDWInterval(std::array<uint32_t, 4>{a, b, c, d}, in_isNegative)
    {}
    TDWInterval(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                bool in_isNegative) requires(FIELD_COUNT == 5)
        : TDWInterval(std::array<uint32_t, 5>{a, b, c, d, e}, in_isNegative)
    {}
    // Validating: a field beyond its limit throws the class's invalid-value error.
    TDWInterval(const std::array<uint32_t, FIELD_COUNT>& in_fields, bool in_isNegative) : m_isNegative(in_isNegative)
    {
        for (size_t i = 0; i < FIELD_COUNT; ++i)
        {
            m_fields[i] = in_fields[i];
        }
        // IsValid checks only the whole fields, so the fraction passed in is stored unchecked.
        if (!IsValid())
        {
            IntervalDetail::ThrowValueError(Tr::ERROR, FieldsText());
        }
        // An all-zero value is made positive, so -0 and 0 compare equal, since operator== compares
        // signs first.
        ApplyZeroRule();
    }

    TDWInterval(const char* in_value, size_t in_length, bool in_throwOnError) : TDWInterval()
    {
        Set(in_value, in_length, in_throwOnError);
    }
    TDWInterval(const char* in_value, bool in_throwOnError) : TDWInterval() { Set(in_value, in_throwOnError); }
    TDWInterval(const std::string& in_value, bool in_throwOnError) : TDWInterval() { Set(in_value, in_throwOnError); }
    TDWInterval(const corvo_wstring& in_value, bool in_throwOnError)
        : TDWInterval(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError)
    {}
    TDWInterval(const corvo_wstring& in_value, uint32_t in_leadingPrecision,
                bool in_throwOnError) requires(!Tr::FRACTION)
        : TDWInterval(in_value.GetAsAnsiString(ENC_UTF8), in_leadingPrecision, in_throwOnError)
    {}
    // The leading precision is uint8_t here but uint32_t in the forms without a fraction.
    TDWInterval(const corvo_wstring& in_value, uint8_t in_leadingPrecision, uint32_t in_fractionalPrecision,
                bool in_throwOnError) requires(Tr::FRACTION)
        : TDWInterval(in_value.GetAsAnsiString(ENC_UTF8), in_leadingPrecision, in_fractionalPrecision, in_throwOnError)
    {}
    TDWInterval(const std::string& in_value, uint32_t in_leadingPrecision, bool in_throwOnError) requires(!Tr::FRACTION)
        : TDWInterval()
    {
        Set(in_value.data(), in_value.size(), in_leadingPrecision, in_throwOnError);
    }
    TDWInterval(const std::string& in_value, uint8_t in_leadingPrecision, uint32_t in_fractionalPrecision,
                bool in_throwOnError) requires(Tr::FRACTION)
        : TDWInterval()
    {
        Set(in_value.data(), in_value.size(), in_leadingPrecision, in_fractionalPrecision, in_throwOnError);
    }
    // Reverses GetSortKey.
    TDWInterval(const uint8_t* in_sortkeyBuffer, size_t in_length, bool in_check = true) : TDWInterval()
    {
        CORVO_ASSERT(in_sortkeyBuffer);
        CORVO_ASSERT(in_length == SORTKEY_LENGTH);
        // A zero first byte means negative; any other byte reads as positive.
        m_isNegative = 0 == in_sortkeyBuffer[0];
        for (size_t i = 0; i < FIELD_COUNT; ++i)
        {
            const uint8_t* p = in_sortkeyBuffer + 1 + 4 * i;
            const uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            // Negative fields were stored complemented, so complementing again restores them.
            m_fields[i] = m_isNegative ? ~v : v;
        }
        // With in_check false an out-of-limit key, such as one from a SetInvalid value, is loaded
        // as it is; the zero rule is not applied either way.
        if (in_check && !IsValid())
        {
            IntervalDetail::ThrowValueError(Tr::ERROR, FieldsText());
        }
    }

    // Text without precisions: leading precision 9; the second-bearing classes keep the
    // fraction's digits unscaled.
    void Set(const char* in_value, size_t in_length, bool in_throwOnError)
    {
        // The second-bearing classes pass leading precision 19, fractional precision 0 and
        // in_withPrecisions false to Parse; the other classes go through the precision overload
        // with 9.
        if constexpr (Tr::FRACTION)
        {
            Parse(in_value, in_length, 19, 0, false, in_throwOnError);
        }
        else
        {
            Set(in_value, in_length, 9u, in_throwOnError);
        }
    }
    void Set(const char* in_value, bool in_throwOnError)
    {
        CORVO_ASSERT(in_value);
        // The length is found by scanning for the terminator.
        Set(in_value, std::char_traits<char>::length(in_value), in_throwOnError);
    }
    void Set(const std::string& in_value, bool in_throwOnError)
    {
        Set(in_value.data(), in_value.size(), in_throwOnError);
    }
    void Set(const corvo_wstring& in_value, bool in_throwOnError)
    {
        Set(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError);
    }
    void Set(const char* in_value, size_t in_length, uint32_t in_leadingPrecision,
             bool in_throwOnError) requires(!Tr::FRACTION)
    {
        // Both precision overloads call Parse with in_withPrecisions true.
        Parse(in_value, in_length, in_leadingPrecision, 0, true, in_throwOnError);
    }
    void Set(const char* in_value, size_t in_length, uint8_t in_leadingPrecision, uint32_t in_fractionalPrecision,
             bool in_throwOnError) requires(Tr::FRACTION)
    {
        Parse(in_value, in_length, in_leadingPrecision, in_fractionalPrecision, true, in_throwOnError);
    }

    // Checks the whole fields against LIMITS only; the fraction is not tested here. DayHour 5 24
    // fails because 24 > 23.
    bool IsValid() const
    {
        for (size_t i = 0; i < WHOLE_FIELDS; ++i)
        {
            if (m_fields[i] > Tr::LIMITS[i])
            {
                return false;
            }
        }
        return true;
    }
    // Unlike the member IsValid, also rejects a fraction above MAX_LEADING.
    static bool IsValid(const std::array<uint32_t, FIELD_COUNT>& in_fields)
    {
        TDWInterval v;
        for (size_t i = 0; i < FIELD_COUNT; ++i)
        {
            v.m_fields[i] = in_fields[i];
        }
        return v.IsValid() && (!Tr::FRACTION || in_fields[FIELD_COUNT - 1] <= MAX_LEADING);
    }
    // Fills the fraction too and leaves the sign as it was; the result fails IsValid, so ToString
    // throws for it.
    void SetInvalid()
    {
        for (uint32_t& f : m_fields)
        {
            f = INVALID_FIELD;
        }
    }
    // Flips the sign even of an all-zero value; the zero rule is not applied.
    TDWInterval& Negate()
    {
        m_isNegative = !m_isNegative;
        return *this;
    }
    bool IsNegative() const { return m_isNegative; }
    uint32_t GetField(size_t in_index) const { return m_fields[in_index]; }
    // Zero for classes without a fraction.
    uint32_t GetFraction() const
    {
        if constexpr (Tr::FRACTION)
        {
            return m_fields[FIELD_COUNT - 1];
        }
        return 0;
    }

    size_t GetSortKey(uint8_t* io_buffer, size_t in_length) const
    {
        CORVO_ASSERT(in_length >= SORTKEY_LENGTH);
        CORVO_ASSERT(io_buffer);
        // Negatives get 0 and non-negatives 1, so under unsigned byte comparison negatives sort
        // first.
        io_buffer[0] = m_isNegative ? 0 : 1;
        for (size_t i = 0; i < FIELD_COUNT; ++i)
        {
            // Negative fields are complemented so a larger magnitude gives smaller bytes: -1 hour
            // stores 0xFFFFFFFE and -2 hours 0xFFFFFFFD, so -2 sorts first.
            const uint32_t v = m_isNegative ? ~m_fields[i] : m_fields[i];
            uint8_t* p = io_buffer + 1 + 4 * i;
            // Most significant byte first, so byte order follows the field's value and the leading
            // field decides first, as in Order.
            p[0] = static_cast<uint8_t>(v >> 24);
            p[1] = static_cast<uint8_t>(v >> 16);
            p[2] = static_cast<uint8_t>(v >> 8);
            p[3] = static_cast<uint8_t>(v);
        }
        return SORTKEY_LENGTH;
    }

    // Hashes exactly SORTKEY_LENGTH bytes, so the key must come from GetSortKey of the same class.
    static uint64_t HashSortKey(const uint8_t* in_key, uint32_t in_seed)
    {
        return HashBytes(in_key, SORTKEY_LENGTH, in_seed);
    }

    // Equal means the same sign and the same fields, the fraction included; totals are not
    // compared.
    friend bool operator==(const TDWInterval& a, const TDWInterval& b)
    {
        return a.m_isNegative == b.m_isNegative && a.Magnitude(b) == 0;
    }
    friend bool operator!=(const TDWInterval& a, const TDWInterval& b) { return !(a == b); }
    // Ordering goes through Order, which ranks a negative value below a non-negative one.
    friend bool operator<(const TDWInterval& a, const TDWInterval& b) { return a.Order(b) < 0; }
    friend bool operator>(const TDWInterval& a, const TDWInterval& b) { return a.Order(b) > 0; }
    friend bool operator<=(const TDWInterval& a, const TDWInterval& b) { return a < b || a == b; }
    friend bool operator>=(const TDWInterval& a, const TDWInterval& b) { return a > b || a == b; }

    // Throws for a value that fails IsValid; otherwise returns the text FieldsText builds.
    std::string ToString() const
    {
        if (!IsValid())
        {
            IntervalDetail::ThrowInvalidToString(__FILE__, __LINE__);
        }
        return FieldsText();
    }
    // Second-bearing classes: the fraction printed with in_precision digits.
    std::string ToString(uint16_t in_precision, bool in_forceFraction) const requires(Tr::FRACTION)
    {
        if (!IsValid())
        {
            IntervalDetail::ThrowInvalidToString(__FILE__, __LINE__);
        }
        const uint32_t fraction = GetFraction();
        // A fraction with more digits than in_precision is refused: 12345 at precision 3 has 5
        // digits and throws.
        if (0 != fraction && IntervalDetail::CountDigits(fraction) > in_precision)
        {
            IntervalDetail::ThrowFractionTooLong(__FILE__, __LINE__);
        }
        // No fraction is printed at precision 0; otherwise a zero fraction is printed only when
        // in_forceFraction asks for it.
        const bool withFraction = 0 != in_precision && (0 != fraction || in_forceFraction);
        return IntervalDetail::FormatFields(m_fields, WHOLE_FIELDS, Tr::SEPARATORS, m_isNegative, withFraction,
                                            fraction, in_precision);
    }

    // Arithmetic of the classes without seconds.
    TDWInterval operator+(const TDWInterval& in_other) const requires(!Tr::FRACTION) { return Sum(in_other, false); }
    // Subtraction is Sum with the other operand's sign flipped.
    TDWInterval operator-(const TDWInterval& in_other) const requires(!Tr::FRACTION) { return Sum(in_other, true); }
    // Unlike Sum, += applies no limit check and no zero rule.
    TDWInterval& operator+=(const TDWInterval& in_other) requires(!Tr::FRACTION)
    {
        const uint64_t a = Total();
        const uint64_t b = in_other.Total();
        if constexpr (Tr::SINGLE)
        {
            // The one-field class adds signed totals directly: 5 plus -8 is -3, stored as negative
            // with field 3; a sum of 0 comes out positive.
            const int64_t s =
                (m_isNegative ? -int64_t(a) : int64_t(a)) + (in_other.m_isNegative ? -int64_t(b) : int64_t(b));
            m_isNegative = s < 0;
            m_fields[0] = static_cast<uint32_t>(s < 0 ? -s : s);
            return *this;
        }
        if (m_isNegative == in_other.m_isNegative)
        {
            SplitTotal(a + b);
        }
        else if (b >= a)
        {
            // With opposite signs and b at least a, the result takes the other operand's sign:
            // DayHour 0 3 plus -0 5 is 0 2, negative.
            SplitTotal(b - a);
            m_isNegative = in_other.m_isNegative;
        }
        else
        {
            // Otherwise a is larger and this value's sign stays.
            SplitTotal(a - b);
        }
        return *this;
    }

    // Arithmetic of the second-bearing classes at a fractional precision of 0 to 9.
    TDWInterval Add(const TDWInterval& in_other, int16_t in_precision) const requires(Tr::FRACTION)
    {
        // in_precision is the number of fraction digits both operands use.
        CORVO_ASSERT((0 <= in_precision) && (9 >= in_precision));
        const uint64_t a = Total();
        const uint64_t b = in_other.Total();
        uint64_t seconds = 0;
        uint32_t fraction = 0;
        bool negative = m_isNegative;
        // Same signs add the fractions first; AddFracSecs reports a carry of whole seconds, which
        // joins the totals.
        if (m_isNegative == in_other.m_isNegative)
        {
            uint64_t carry = 0;
            fraction = AddFracSecs(GetFraction(), in_other.GetFraction(), in_precision, carry);
            seconds = a + b + carry;
        }
        else if (SubtractFracSecs(a, GetFraction(), b, in_other.GetFraction(), in_precision, seconds, fraction))
        {
            // When SubtractFracSecs returns true the result takes the other operand's sign.
            negative = in_other.m_isNegative;
        }
        // FromTotal splits the seconds, checks limits and applies the zero rule.
        return FromTotal(seconds, fraction, negative);
    }
    TDWInterval Subtract(const TDWInterval& in_other, int16_t in_precision) const requires(Tr::FRACTION)
    {
        // a - b is computed as a + (-b) on a copy.
        TDWInterval flipped(in_other);
        flipped.Negate();
        return Add(flipped, in_precision);
    }

    TDWInterval operator*(const TDWExactNumericType& in_multiplier) const requires(!Tr::FRACTION)
    {
        if constexpr (Tr::SINGLE)
        {
            // An invalid one-field value cannot be multiplied and throws an overflow.
            if (!IsValid())
            {
                IntervalDetail::ThrowArithOverflow("*");
            }
        }
        // The product is exact: YearMonth 1-6, 18 months, times 1.5 is 27 months.
        TDWExactNumericType product = in_multiplier * TDWExactNumericType(Total());
        TDWInterval result(*this);
        // A negative product flips the result's sign and is made positive before it becomes a
        // count.
        if (!product.IsNonNegative())
        {
            result.m_isNegative = !result.m_isNegative;
            product.Negate();
        }
        // WithCheckedTotal splits the count back into fields, 27 months into 2-3, and throws an
        // overflow when the leading field exceeds 32 bits or a field breaks its limit.
        return result.WithCheckedTotal(product.GetUInt64(), "*");
    }
    TDWInterval operator/(const TDWExactNumericType& in_divisor) const requires(!Tr::FRACTION)
    {
        // Division by zero throws before anything else, even for an invalid value.
        if (in_divisor.IsZero())
        {
            IntervalDetail::ThrowDivisionByZero();
        }
        if constexpr (Tr::SINGLE)
        {
            // An invalid one-field value is returned unchanged.
            if (!IsValid())
            {
                return *this;
            }
        }
        IntervalDetail::AssertValid(IsValid());
        // DayHour 1 12, 36 hours, divided by 4 gives 9 hours, which splits to 0 9.
        TDWExactNumericType quotient = TDWExactNumericType(Total()) / in_divisor;
        TDWInterval result(*this);
        if (!quotient.IsNonNegative())
        {
            result.m_isNegative = !result.m_isNegative;
            quotient.Negate();
        }
        return result.WithCheckedTotal(quotient.GetUInt64(), "/");
    }
    TDWInterval Multiply(double in_multiplier) const requires(!Tr::FRACTION)
    {
        return ScaleByDouble(in_multiplier, false);
    }
    TDWInterval Divide(double in_divisor) const requires(!Tr::FRACTION) { return ScaleByDouble(in_divisor, true); }
    TDWInterval Multiply(int64_t in_multiplier) const requires(!Tr::FRACTION)
    {
        // For a zero one-field value, INT64_MIN returns a positive zero instead of reaching the
        // limit check in MultiplyMagnitude.
        if (Tr::SINGLE && INT64_MIN == in_multiplier && 0 == m_fields[0])
        {
            return TDWInterval();
        }
        TDWInterval result(*this);
        // A negative multiplier flips the sign; the magnitude is multiplied as unsigned.
        if (in_multiplier < 0)
        {
            result.m_isNegative = !result.m_isNegative;
        }
        return result.MultiplyMagnitude(Magnitude64(in_multiplier));
    }
    TDWInterval Multiply(uint64_t in_multiplier) const requires(!Tr::FRACTION)
    {
        return TDWInterval(*this).MultiplyMagnitude(in_multiplier);
    }
    TDWInterval Divide(int64_t in_divisor) const requires(!Tr::FRACTION)
    {
        if (0 == in_divisor)
        {
            IntervalDetail::ThrowDivisionByZero();
        }
        TDWInterval result(*this);
        if (in_divisor < 0)
        {
            result.m_isNegative = !result.m_isNegative;
        }
        // For the one-field class INT64_MIN divides by INT64_MAX; every other divisor divides by
        // its magnitude.
        return result.DivideMagnitude(Tr::SINGLE && INT64_MIN == in_divisor ? uint64_t(INT64_MAX)
                                                                            : Magnitude64(in_divisor));
    }
    TDWInterval Divide(uint64_t in_divisor) const requires(!Tr::FRACTION)
    {
        if (0 == in_divisor)
        {
            IntervalDetail::ThrowDivisionByZero();
        }
        return TDWInterval(*this).DivideMagnitude(in_divisor);
    }

    TDWInterval Multiply(const TDWExactNumericType& in_multiplier, int16_t in_precision) const requires(Tr::FRACTION)
    {
        const int16_t p = ClampPrecision(in_precision);
        // The value as an exact decimal with p fraction digits: HourSecond 0:01:30 with fraction
        // 25 at p 2 is 90 + 0.25 = 90.25.
        TDWExactNumericType value = TDWExactNumericType(Total()) + TDWExactNumericType(uint64_t(GetFraction()), p);
        value *= in_multiplier;
        bool negative = m_isNegative;
        if (!value.IsNonNegative())
        {
            negative = !negative;
            value.Negate();
        }
        const uint64_t seconds = value.GetUInt64();
        // The fraction field is what lies beyond the whole seconds, scaled back to p digits.
        TDWExactNumericType fraction =
            (value - TDWExactNumericType(seconds)) * TDWExactNumericType(GetPowerOfTen(uint64_t(p)));
        // Checked throws an overflow rather than a value error and applies no zero rule.
        return Checked(seconds, fraction.GetUInt32(), negative, "*");
    }
    TDWInterval Divide(const TDWExactNumericType& in_divisor, int16_t in_precision) const requires(Tr::FRACTION)
    {
        if (in_divisor.IsZero())
        {
            IntervalDetail::ThrowDivisionByZero();
        }
        IntervalDetail::AssertValid(IsValid());
        const int16_t p = ClampPrecision(in_precision);
        // The divisor's sign moves to the result, so the arithmetic below works on non-negative
        // numbers.
        TDWExactNumericType divisor(in_divisor);
        bool negative = m_isNegative;
        if (!divisor.IsNonNegative())
        {
            negative = !negative;
            divisor.Negate();
        }
        const TDWExactNumericType total(Total());
        const uint64_t seconds = (total / divisor).GetUInt64();
        const TDWExactNumericType rest = total - TDWExactNumericType(seconds) * divisor;
        // The remainder of the whole seconds is carried into the fraction at p digits and the old
        // fraction added, the same scheme as DivideSeconds.
        const TDWExactNumericType fraction =
            (rest * TDWExactNumericType(GetPowerOfTen(uint64_t(p))) + TDWExactNumericType(uint64_t(GetFraction()))) /
            divisor;
        return Checked(seconds, fraction.GetUInt32(), negative, "/");
    }
    TDWInterval DoMultiply(int64_t in_multiplier, int16_t in_precision) const requires(Tr::FRACTION)
    {
        // The magnitude is multiplied and the sign flipped for a negative multiplier.
        return MultiplySeconds(Magnitude64(in_multiplier), in_multiplier < 0, in_precision);
    }
    TDWInterval DoMultiply(uint64_t in_multiplier, int16_t in_precision) const requires(Tr::FRACTION)
    {
        return MultiplySeconds(in_multiplier, false, in_precision);
    }
    TDWInterval DoMultiply(double in_multiplier, int16_t in_precision) const requires(Tr::FRACTION)
    {
        const uint64_t unit = GetPowerOfTen(uint64_t(ClampPrecision(in_precision)));
        const double x = in_multiplier < 0 ? -in_multiplier : in_multiplier;
        const double product = static_cast<double>(Total()) * x;
        const double whole = std::floor(product);
        // The part of the product beyond whole seconds, in units of 10^-p, is added to the scaled
        // old fraction and floored: 10.5 s at p 1 times 1.5 gives whole 15 and fraction floor(7.5
        // + 0) = 7, so 15.7 s.
        const double fraction =
            std::floor(GetFraction() * x + std::floor((product - whole) * static_cast<double>(unit)));
        // Negative when exactly one of the value and the multiplier is; FromDouble carries a
        // fraction of one unit or more into the seconds.
        return FromDouble(whole, fraction, unit, m_isNegative != (in_multiplier < 0), "*");
    }
    TDWInterval DoDivide(int64_t in_divisor, int16_t in_precision) const requires(Tr::FRACTION)
    {
        return DivideSeconds(Magnitude64(in_divisor), in_divisor < 0, in_precision);
    }
    TDWInterval DoDivide(uint64_t in_divisor, int16_t in_precision) const requires(Tr::FRACTION)
    {
        return DivideSeconds(in_divisor, false, in_precision);
    }
    TDWInterval DoDivide(double in_divisor, int16_t in_precision) const requires(Tr::FRACTION)
    {
        if (0.0 == in_divisor)
        {
            IntervalDetail::ThrowDivisionByZero();
        }
        IntervalDetail::AssertValid(IsValid());
        const uint64_t unit = GetPowerOfTen(uint64_t(ClampPrecision(in_precision)));
        const double x = in_divisor < 0 ? -in_divisor : in_divisor;
        const double total = static_cast<double>(Total());
        const double whole = std::floor(total / x);
        // 7.5 s at p 1 divided by 2: whole floor(3.5) = 3, fraction floor((1 × 10 + 5) / 2) = 7,
        // so 3.7 s.
        const double fraction = std::floor((std::fmod(total, x) * static_cast<double>(unit) + GetFraction()) / x);
        return FromDouble(whole, fraction, unit, m_isNegative != (in_divisor < 0), "/");
    }

    // Leading field first, the fraction last; followed by the sign.
    uint32_t m_fields[FIELD_COUNT];
    // Sign of the whole value; the fields themselves are magnitudes.
    bool m_isNegative;

private:
    static int16_t ClampPrecision(int16_t in_precision)
    {
        // -3 becomes 0 and 12 becomes 9, so 10^p stays within 10^9.
        return in_precision < 0 ? 0 : (in_precision > 9 ? 9 : in_precision);
    }
    static uint64_t Magnitude64(int64_t in_value)
    {
        // Negated in unsigned arithmetic, so INT64_MIN gives 9223372036854775808 without signed
        // overflow.
        return in_value < 0 ? uint64_t(0) - static_cast<uint64_t>(in_value) : static_cast<uint64_t>(in_value);
    }

    // Builds the text without checking limits, so it can describe an invalid value in an error
    // message.
    std::string FieldsText() const
    {
        if constexpr (Tr::FRACTION)
        {
            const uint32_t fraction = GetFraction();
            // The fraction is printed only when non-zero and with its own digit count, so a stored
            // 50 prints as two digits.
            return IntervalDetail::FormatFields(m_fields, WHOLE_FIELDS, Tr::SEPARATORS, m_isNegative, 0 != fraction,
                                                fraction, IntervalDetail::CountDigits(fraction));
        }
        else
        {
            return IntervalDetail::FormatFields(m_fields, WHOLE_FIELDS, Tr::SEPARATORS, m_isNegative, false, 0, 0);
        }
    }

    // Runs over every field including the fraction; only an all-zero value is forced positive.
    void ApplyZeroRule()
    {
        for (uint32_t f : m_fields)
        {
            if (f)
            {
                return;
            }
        }
        m_isNegative = false;
    }

    // The whole fields as one count of the smallest whole unit.
    uint64_t Total() const
    {
        // The fraction is excluded; with 32-bit fields the largest weighted sum, for DaySecond,
        // stays far below 2^64.
        uint64_t t = 0;
        for (size_t i = 0; i < WHOLE_FIELDS; ++i)
        {
            t += uint64_t(m_fields[i]) * Tr::UNITS[i];
        }
        return t;
    }

    // Splits a total into the whole fields; false when the leading field does not fit 32 bits.
    bool SplitTotal(uint64_t in_total)
    {
        // The leading field takes the quotient by its own unit and each later field the quotient
        // of the remainder: 1563 minutes in DayMinute gives 1, then 123 / 60 = 2, then 3.
        const uint64_t leading = in_total / Tr::UNITS[0];
        uint64_t rest = in_total % Tr::UNITS[0];
        // The leading field is truncated to 32 bits even when it does not fit; the returned flag
        // tells whether it did.
        m_fields[0] = static_cast<uint32_t>(leading);
        for (size_t i = 1; i < WHOLE_FIELDS; ++i)
        {
            m_fields[i] = static_cast<uint32_t>(rest / Tr::UNITS[i]);
            rest %= Tr::UNITS[i];
        }
        return leading <= 0xFFFFFFFFu;
    }

    // -1, 0, 1 on magnitudes, field by field from the leading field.
    int Magnitude(const TDWInterval& in_other) const
    {
        // The fraction takes part as the last field.
        for (size_t i = 0; i < FIELD_COUNT; ++i)
        {
            if (m_fields[i] != in_other.m_fields[i])
            {
                return m_fields[i] < in_other.m_fields[i] ? -1 : 1;
            }
        }
        return 0;
    }

    int Order(const TDWInterval& in_other) const
    {
        // Opposite signs decide at once: the negative value is the smaller.
        if (m_isNegative != in_other.m_isNegative)
        {
            return m_isNegative ? -1 : 1;
        }
        const int m = Magnitude(in_other);
        // Between two negatives the larger magnitude is the smaller value.
        return m_isNegative ? -m : m;
    }

    TDWInterval Sum(const TDWInterval& in_other, bool in_subtract) const
    {
        const uint64_t a = Total();
        const uint64_t b = in_other.Total();
        // Subtraction turns into adding the other operand with its sign flipped.
        const bool otherNegative = in_subtract ? !in_other.m_isNegative : in_other.m_isNegative;
        TDWInterval result;
        bool fits = true;
        if (m_isNegative == otherNegative)
        {
            // Same signs add totals and keep the sign: YearMonth 1-2 minus -0-5 is 14 + 5 = 19
            // months, 1-7.
            fits = result.SplitTotal(a + b);
            result.m_isNegative = m_isNegative;
        }
        else if (a > b)
        {
            // Opposite signs subtract the smaller total and keep the sign of the larger: 1-2 minus
            // 0-5 is 9 months, positive.
            fits = result.SplitTotal(a - b);
            result.m_isNegative = m_isNegative;
        }
        else
        {
            // Equal totals also land here; the zero rule below then makes the result positive.
            fits = result.SplitTotal(b - a);
            result.m_isNegative = otherNegative;
        }
        if (!fits || !result.IsValid())
        {
            // An overflowing leading field is reported with empty text; a field beyond its limit
            // with the fields' text.
            IntervalDetail::ThrowValueError(Tr::ERROR, fits ? result.FieldsText() : std::string());
        }
        result.ApplyZeroRule();
        return result;
    }

    // Changes *this and returns a copy; the sign and fraction set beforehand are kept.
    TDWInterval WithCheckedTotal(uint64_t in_total, const char* in_operation)
    {
        if (!SplitTotal(in_total) || !IsValid())
        {
            IntervalDetail::ThrowArithOverflow(in_operation);
        }
        return *this;
    }

    TDWInterval MultiplyMagnitude(uint64_t in_multiplier)
    {
        if constexpr (Tr::SINGLE)
        {
            if (!IsValid())
            {
                IntervalDetail::ThrowArithOverflow("*");
            }
            // The one-field class also caps the product at MAX_LEADING: a field of 1000 allows
            // multipliers up to 999999, and a zero field allows up to MAX_LEADING.
            const uint64_t limit = 0 == m_fields[0] ? MAX_LEADING : MAX_LEADING / m_fields[0];
            if (in_multiplier > limit)
            {
                IntervalDetail::ThrowArithOverflow("*");
            }
        }
        uint64_t total = 0;
        // Overflow of the 64-bit total throws before any split.
        if (__builtin_mul_overflow(Total(), in_multiplier, &total))
        {
            IntervalDetail::ThrowArithOverflow("*");
        }
        return WithCheckedTotal(total, "*");
    }

    TDWInterval DivideMagnitude(uint64_t in_divisor)
    {
        if constexpr (Tr::SINGLE)
        {
            if (!IsValid())
            {
                return *this;
            }
        }
        IntervalDetail::AssertValid(IsValid());
        // Integer division truncates: 36 hours divided by 5 gives 7 hours. The quotient is no
        // larger than the total, so a valid value always splits back within its limits.
        SplitTotal(Total() / in_divisor);
        return *this;
    }

    TDWInterval ScaleByDouble(double in_factor, bool in_divide) const
    {
        if (in_divide && 0.0 == in_factor)
        {
            IntervalDetail::ThrowDivisionByZero();
        }
        // An invalid one-field value is returned unchanged by division but throws on
        // multiplication.
        if constexpr (Tr::SINGLE)
        {
            if (!IsValid())
            {
                if (in_divide)
                {
                    return *this;
                }
                IntervalDetail::ThrowArithOverflow("*");
            }
        }
        const double x = in_factor < 0 ? -in_factor : in_factor;
        // The factor's sign is applied to the result separately, so q is a non-negative magnitude
        // unless it is NaN.
        const double q = in_divide ? static_cast<double>(Total()) / x : static_cast<double>(Total()) * x;
        TDWInterval result(*this);
        if (in_factor < 0)
        {
            result.m_isNegative = !result.m_isNegative;
        }
        // A total beyond every field (or not a number) is never returned as a value.
        if (!(q >= 0.0) || q >= 18446744073709551616.0)
        {
            IntervalDetail::ThrowArithOverflow(in_divide ? "/" : "*");
        }
        // The cast drops the fraction: 7 hours times 0.5 is 3.5, giving 3 hours.
        return result.WithCheckedTotal(static_cast<uint64_t>(q), in_divide ? "/" : "*");
    }

    TDWInterval FromTotal(uint64_t in_seconds, uint32_t in_fraction, bool in_negative) const
    {
        TDWInterval result;
        const bool fits = result.SplitTotal(in_seconds);
        // The fraction is placed after the split, which leaves it untouched, and IsValid does not
        // check it.
        result.m_fields[FIELD_COUNT - 1] = in_fraction;
        result.m_isNegative = in_negative;
        if (!fits || !result.IsValid())
        {
            IntervalDetail::ThrowValueError(Tr::ERROR, fits ? result.FieldsText() : std::string());
        }
        result.ApplyZeroRule();
        return result;
    }

    TDWInterval Checked(uint64_t in_seconds, uint32_t in_fraction, bool in_negative, const char* in_operation) const
    {
        TDWInterval result;
        result.m_isNegative = in_negative;
        result.m_fields[FIELD_COUNT - 1] = in_fraction;
        return result.WithCheckedTotal(in_seconds, in_operation);
    }

    TDWInterval MultiplySeconds(uint64_t in_multiplier, bool in_flip, int16_t in_precision) const
    {
        // The fraction is read as a count of 10^-p units.
        const uint64_t unit = GetPowerOfTen(uint64_t(ClampPrecision(in_precision)));
        uint64_t seconds = 0;
        uint64_t fraction = 0;
        if (__builtin_mul_overflow(Total(), in_multiplier, &seconds) ||
            __builtin_mul_overflow(uint64_t(GetFraction()), in_multiplier, &fraction))
        {
            IntervalDetail::ThrowArithOverflow("*");
        }
        // Whole units of fraction are carried into the seconds: 1.6 s at p 1 times 3 gives seconds
        // 3 and fraction 18, then 4 and 8, so 4.8 s.
        if (fraction >= unit && __builtin_add_overflow(seconds, fraction / unit, &seconds))
        {
            IntervalDetail::ThrowArithOverflow("*");
        }
        fraction %= unit;
        return Checked(seconds, static_cast<uint32_t>(fraction), m_isNegative != in_flip, "*");
    }

    TDWInterval DivideSeconds(uint64_t in_divisor, bool in_flip, int16_t in_precision) const
    {
        if (0 == in_divisor)
        {
            IntervalDetail::ThrowDivisionByZero();
        }
        IntervalDetail::AssertValid(IsValid());
        const uint64_t unit = GetPowerOfTen(uint64_t(ClampPrecision(in_precision)));
        const uint64_t total = Total();
        // The remainder times the unit can exceed 64 bits for a large divisor, so it is formed in
        // 128 bits: 7.5 s at p 1 divided by 2 gives seconds 3 and fraction (1 × 10 + 5) / 2 = 7.
        const unsigned __int128 rest = static_cast<unsigned __int128>(total % in_divisor) * unit + GetFraction();
        return Checked(total / in_divisor, static_cast<uint32_t>(rest / in_divisor), m_isNegative != in_flip, "/");
    }

    TDWInterval FromDouble(double in_whole, double in_fraction, uint64_t in_unit, bool in_negative,
                           const char* in_operation) const
    {
        // NaN, negatives and values of 2^64 or more are refused before the casts.
        if (!(in_whole >= 0.0) || !(in_fraction >= 0.0) || in_whole >= 18446744073709551616.0 ||
            in_fraction >= 18446744073709551616.0)
        {
            IntervalDetail::ThrowArithOverflow(in_operation);
        }
        uint64_t seconds = static_cast<uint64_t>(in_whole);
        uint64_t fraction = static_cast<uint64_t>(in_fraction);
        if (fraction >= in_unit)
        {
            seconds += fraction / in_unit;
            fraction %= in_unit;
        }
        return Checked(seconds, static_cast<uint32_t>(fraction), in_negative, in_operation);
    }

    // Every text Set ends here; in_withPrecisions is false only on the path from the plain Set of
    // the second-bearing classes.
    void Parse(const char* in_value, size_t in_length, uint32_t in_leadingPrecision, uint32_t in_fractionalPrecision,
               bool in_withPrecisions, bool in_throwOnError);
};

using TDWSingleFieldInterval = TDWInterval<IntervalTraits::SingleField>;
using TDWYearMonthInterval = TDWInterval<IntervalTraits::YearMonth>;
using TDWDayHourInterval = TDWInterval<IntervalTraits::DayHour>;
using TDWDayMinuteInterval = TDWInterval<IntervalTraits::DayMinute>;
using TDWHourMinuteInterval = TDWInterval<IntervalTraits::HourMinute>;
using TDWDaySecondInterval = TDWInterval<IntervalTraits::DaySecond>;
using TDWHourSecondInterval = TDWInterval<IntervalTraits::HourSecond>;
using TDWMinuteSecondInterval = TDWInterval<IntervalTraits::MinuteSecond>;
using TDWSecondInterval = TDWInterval<IntervalTraits::Second>;

// Clang 14 instantiates in an explicit instantiation of the class even the members whose
// constraints fail; under clang only the one member defined out of line is instantiated.
#if defined(__clang__)
#define CORVO_TDW_INTERVAL_INSTANTIATION(Tr)                                                                           \
    template void TDWInterval<IntervalTraits::Tr>::Parse(const char*, size_t, uint32_t, uint32_t, bool, bool)
#else
// Outside clang the whole class is instantiated explicitly.
#define CORVO_TDW_INTERVAL_INSTANTIATION(Tr) template class TDWInterval<IntervalTraits::Tr>
#endif
// extern declares that an explicit instantiation definition supplies each class, so files
// including this header do not instantiate these members themselves.
extern CORVO_TDW_INTERVAL_INSTANTIATION(SingleField);
extern CORVO_TDW_INTERVAL_INSTANTIATION(YearMonth);
extern CORVO_TDW_INTERVAL_INSTANTIATION(DayHour);
extern CORVO_TDW_INTERVAL_INSTANTIATION(DayMinute);
extern CORVO_TDW_INTERVAL_INSTANTIATION(HourMinute);
extern CORVO_TDW_INTERVAL_INSTANTIATION(DaySecond);
extern CORVO_TDW_INTERVAL_INSTANTIATION(HourSecond);
extern CORVO_TDW_INTERVAL_INSTANTIATION(MinuteSecond);
extern CORVO_TDW_INTERVAL_INSTANTIATION(Second);
} // namespace Corvo::Support
