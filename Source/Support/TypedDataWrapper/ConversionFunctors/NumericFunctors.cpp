#include "TypedDataWrapper/ConversionFunctors/NumericFunctors.h"

#include <charconv>
#include <cstdio>
#include <span>
#include <string>

namespace Corvo::Support::Conv {
namespace {
constexpr uint64_t MAX_LEADING = 999999999;

// Writes the first in_count characters of the text and a terminator; the caller made sure they fit.
void WriteTextPrefix(std::string_view in_text, size_t in_count, const TextTarget& in_to, void* out_target,
                     int64_t in_capacity)
{
    const bool fits =
        WriteAscii(in_text.data(), in_count, out_target, in_capacity, in_to.wide ? in_to.encoding : ENC_UTF8, true);
    CORVO_ASSERT(fits);
}

// The text of an exact value on its own (a zero follows the two flags): on the stack for every
// value of up to 160 characters (DECIMAL(38) and more), in io_long beyond.
using ExactTextBuffer = InlineText<160>;
std::string_view ExactText(const TDWExactNumericType& in_value, const TextSettings& in_settings,
                           ExactTextBuffer& io_text, std::string& io_long)
{
    const int32_t scale = in_value.GetScale();
    if (in_value.IsZero())
    {
        if (scale <= 0 || in_settings.truncateNumStringZero)
            return "0";
        if (static_cast<size_t>(scale) + 2 > ExactTextBuffer::capacity())
        {
            io_long = (in_settings.keepLeadingZero ? "0." : ".") + std::string(static_cast<size_t>(scale), '0');
            return io_long;
        }
        io_text.append(in_settings.keepLeadingZero ? "0." : ".");
        io_text.append(static_cast<size_t>(scale), '0');
        return io_text;
    }
    if (in_value.GetCharArraySize(in_settings.keepLeadingZero) > ExactTextBuffer::capacity())
    {
        io_long = in_value.ToString(in_settings.keepLeadingZero);
        return io_long;
    }
    io_text.resize(in_value.ToCharArray(std::span<char>(io_text.Buffer(), ExactTextBuffer::capacity()),
                                        in_settings.keepLeadingZero));
    return io_text;
}
} // namespace

void ExactIntoNumericStruct(const TDWExactNumericType& in_value, int16_t in_precision, int16_t in_scale,
                            void* out_target, Listener& in_listener)
{
    SQL_NUMERIC_STRUCT result;
    std::memset(&result, 0, sizeof(result));
    bool outOfRange = false;
    bool truncated = false;
    in_value.ToSqlNumericStruct(result, in_precision, in_scale, outOfRange, truncated);
    const bool negative = !in_value.IsNonNegative();
    if (outOfRange)
        return PostOutOfRange(in_listener, RangeInfo(negative));
    if (truncated)
        PostFraction(in_listener, FracInfo(negative));
    StoreFixed(out_target, result);
}

void ExactIntoBit(const TDWExactNumericType& in_value, void* out_target, Listener& in_listener)
{
    if (in_value == 0 || in_value == 1)
        return StoreFixed(out_target, static_cast<uint8_t>(in_value == 1 ? 1 : 0));
    if (in_value < 0)
        return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
    if (in_value >= 2)
        return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
    const bool below = in_value < 1;
    PostFraction(in_listener, below ? CONV_FRAC_TRUNC_ROUNDED_UP : CONV_FRAC_TRUNC_ROUNDED_DOWN);
    StoreFixed(out_target, static_cast<uint8_t>(below ? 0 : 1));
}

void WholeIntoSingleInterval(uint64_t in_magnitude, bool in_negative, const IntervalKind& in_kind,
                             int32_t in_leadingPrecision, void* out_target, Listener& in_listener)
{
    if (static_cast<int64_t>(CountDigits(in_magnitude)) > in_leadingPrecision || in_magnitude > MAX_LEADING)
        return PostIntervalOverflow(in_listener, RangeInfo(in_negative));
    SQL_INTERVAL_STRUCT result = MakeInterval(in_kind, in_negative);
    IntervalUnit(result, in_kind, in_kind.first) = static_cast<SQLUINTEGER>(in_magnitude);
    StoreFixed(out_target, result);
}

void ExactIntoSingleInterval(const TDWExactNumericType& in_value, const IntervalKind& in_kind,
                             int32_t in_leadingPrecision, int16_t in_fractionPrecision, void* out_target,
                             Listener& in_listener)
{
    const bool negative = !in_value.IsNonNegative();
    bool outOfRange = false;
    const int32_t whole = in_value.GetInt32(outOfRange);
    const uint64_t magnitude = whole < 0 ? uint64_t(0) - static_cast<uint64_t>(int64_t(whole)) : uint64_t(whole);
    if (outOfRange || magnitude > MAX_LEADING || static_cast<int64_t>(CountDigits(magnitude)) > in_leadingPrecision)
        return PostIntervalOverflow(in_listener, RangeInfo(negative));
    SQL_INTERVAL_STRUCT result = MakeInterval(in_kind, negative);
    IntervalUnit(result, in_kind, in_kind.first) = static_cast<SQLUINTEGER>(magnitude);
    if (!in_kind.fraction)
    {
        if (in_value.GetScale() > 0 && in_value.HasFractionalPart())
            PostFraction(in_listener, FracInfo(negative));
    }
    else if (in_value.GetScale() > 0)
    {
        bool truncated = false;
        bool fractionRange = false;
        const int16_t digits = in_fractionPrecision < 0 ? 0 : (in_fractionPrecision > 9 ? 9 : in_fractionPrecision);
        result.intval.day_second.fraction = in_value.GetFraction(digits, truncated, fractionRange);
        if (truncated)
            PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
    }
    StoreFixed(out_target, result);
}

template <typename From>
void ApproxIntoSingleInterval(From x, const IntervalKind& in_kind, int32_t in_leadingPrecision,
                              int16_t in_fractionPrecision, void* out_target, Listener& in_listener)
{
    const bool negative = std::signbit(x) && x != From(0);
    // NaN and the infinities are never cast: they overflow every field.
    if (std::isnan(x))
        return PostIntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
    const From v = std::fabs(x);
    // A REAL compares against the float nearest to the limit, 1e9.
    if (!(v <= static_cast<From>(MAX_LEADING)))
        return PostIntervalOverflow(in_listener, RangeInfo(negative));
    const From whole = std::trunc(v);
    const auto n = static_cast<uint64_t>(whole);
    if (static_cast<int64_t>(CountDigits(n)) > in_leadingPrecision)
        return PostIntervalOverflow(in_listener, RangeInfo(negative));
    SQL_INTERVAL_STRUCT result = MakeInterval(in_kind, negative);
    IntervalUnit(result, in_kind, in_kind.first) = static_cast<SQLUINTEGER>(n);
    if (!in_kind.fraction)
    {
        if (v != whole)
            PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
    }
    else
    {
        const int32_t digits = in_fractionPrecision < 0 ? 0 : (in_fractionPrecision > 9 ? 9 : in_fractionPrecision);
        const From scaled = (v - whole) * static_cast<From>(Pow10(digits));
        const auto fraction = static_cast<uint32_t>(scaled);
        result.intval.day_second.fraction = fraction;
        if (scaled > static_cast<From>(fraction))
            PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
    }
    StoreFixed(out_target, result);
}
template void ApproxIntoSingleInterval<float>(float, const IntervalKind&, int32_t, int16_t, void*, Listener&);
template void ApproxIntoSingleInterval<double>(double, const IntervalKind&, int32_t, int16_t, void*, Listener&);

namespace {
// NaN, the infinities and zero as their words; false for any other value.
bool FormatSpecialApproximate(double in_value, ShortText& out_text)
{
    out_text.resize(0);
    if (std::isnan(in_value))
        out_text.append("NaN");
    else if (std::isinf(in_value))
        out_text.append(in_value > 0 ? "INFINITY" : "-INFINITY");
    else if (0.0 == in_value)
        out_text.append("0");
    else
        return false;
    return true;
}

// Exponents carry at least three digits: 1e-08 is written 1e-008.
void WidenExponent(ShortText& io_text)
{
    const size_t e = io_text.find('e');
    if (std::string_view::npos != e && io_text.size() - e == 4)
        io_text.insert(e + 2, '0');
}

template <typename T>
void WriteShortest(T in_value, std::chars_format in_format, ShortText& out_text)
{
    char* buffer = out_text.Buffer();
    const char* end = std::to_chars(buffer, buffer + ShortText::capacity() - 1, in_value, in_format).ptr;
    out_text.resize(static_cast<size_t>(end - buffer));
}
} // namespace

void FormatApproximate(double in_value, int in_digits, ShortText& out_text)
{
    if (FormatSpecialApproximate(in_value, out_text))
        return;
    // std::to_chars writes what printf does in the C locale, whatever the application's locale (a
    // comma decimal point must never reach the text), and without printf's cost on every cell.
    char* buffer = out_text.Buffer();
    char* const limit = buffer + ShortText::capacity() - 1;
    const double magnitude = std::fabs(in_value);
    if (magnitude >= 1.0 && magnitude <= 2147483647.0)
    {
        // Every digit of the whole part, and the fraction digits the significant ones leave.
        const int whole = static_cast<int>(CountDigits(static_cast<uint64_t>(magnitude)));
        const int fraction = in_digits > whole ? in_digits - whole : 0;
        const char* end = std::to_chars(buffer, limit, in_value, std::chars_format::fixed, fraction).ptr;
        if (0 != fraction)
        {
            while ('0' == end[-1])
                --end;
            if ('.' == end[-1])
                --end;
        }
        return out_text.resize(static_cast<size_t>(end - buffer));
    }
    const char* end = std::to_chars(buffer, limit, in_value, std::chars_format::general, in_digits).ptr;
    out_text.resize(static_cast<size_t>(end - buffer));
    WidenExponent(out_text);
}

void FormatApproximateRoundTrip(double in_value, bool in_single, ShortText& out_text)
{
    // The server casts text with Java's parser: it takes "Infinity" and "NaN" only as Java writes
    // them, and "-0" as the negative zero (the display's words and its "0" would fail or lose it).
    out_text.resize(0);
    if (std::isnan(in_value))
        return out_text.append("NaN");
    if (std::isinf(in_value))
        return out_text.append(in_value > 0 ? "Infinity" : "-Infinity");
    if (0.0 == in_value)
        return out_text.append(std::signbit(in_value) ? "-0" : "0");
    // The layout (an exponent or none) is the one the type's display text takes; only the digits
    // differ: the fewest that read back as the same float or double.
    FormatApproximate(in_value, in_single ? 7 : 15, out_text);
    const std::chars_format format =
        (std::string_view::npos != out_text.find('e')) ? std::chars_format::scientific : std::chars_format::fixed;
    if (in_single)
        WriteShortest(static_cast<float>(in_value), format, out_text);
    else
        WriteShortest(in_value, format, out_text);
    WidenExponent(out_text);
}

std::string FormatApproximate(double in_value, int in_digits)
{
    ShortText text;
    FormatApproximate(in_value, in_digits, text);
    return std::string(text);
}

void DeliverApproximateText(std::string_view in_text, const TextTarget& in_to, void* out_target, int64_t* io_length,
                            Listener& in_listener)
{
    const bool special = !in_text.empty() && ('N' == in_text[0] || 'I' == in_text.back() || 'Y' == in_text.back());
    if (special)
        return DeliverWholeText(in_text, in_to, out_target, io_length, in_listener);
    const int64_t capacity = *io_length;
    const int32_t unit = in_to.Width();
    *io_length = static_cast<int64_t>(in_text.size()) * unit;
    if (!out_target)
        return;
    const size_t e = in_text.find('e');
    const std::string_view mantissa = in_text.substr(0, e);
    const std::string_view exponent = std::string_view::npos == e ? std::string_view() : in_text.substr(e);
    const size_t point = mantissa.find('.');
    const size_t whole = std::string::npos == point ? mantissa.size() : point;
    // Only mantissa digits after the point may go: the whole part and the exponent must fit.
    const int64_t room = capacity / unit - 1;
    if (room < static_cast<int64_t>(whole + exponent.size()))
        return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    if (room >= static_cast<int64_t>(in_text.size()))
        return WriteTextPrefix(in_text, in_text.size(), in_to, out_target, capacity);
    size_t keep = static_cast<size_t>(room) - exponent.size();
    if (keep > 0 && '.' == mantissa[keep - 1])
        --keep;
    ShortText cut;
    cut.append(mantissa.substr(0, keep));
    cut.append(exponent);
    WriteTextPrefix(cut, cut.size(), in_to, out_target, capacity);
    PostStringTruncation(in_listener);
}

void DeliverExactText(const TDWExactNumericType& in_value, const TextSettings& in_settings, const TextTarget& in_to,
                      void* out_target, int64_t* io_length, Listener& in_listener)
{
    ExactTextBuffer buffer;
    std::string longText;
    const std::string_view text = ExactText(in_value, in_settings, buffer, longText);
    const int64_t capacity = *io_length;
    const int32_t unit = in_to.Width();
    *io_length = static_cast<int64_t>(text.size()) * unit;
    if (!out_target)
        return;
    const int64_t room = capacity / unit - 1;
    // The sign and every whole digit must fit; only the point and fraction digits may be cut.
    const size_t point = text.find('.');
    const size_t whole = std::string_view::npos == point ? text.size() : point;
    const bool negative = !in_value.IsNonNegative();
    const bool pureFraction = !in_value.IsZero() && in_value.GetScale() >= in_value.GetPrecision();
    const size_t mandatory = pureFraction ? 1 : whole;
    if (room < static_cast<int64_t>(mandatory))
        return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    if (room >= static_cast<int64_t>(text.size()))
        return WriteTextPrefix(text, text.size(), in_to, out_target, capacity);
    size_t keep = static_cast<size_t>(room);
    // Too small for a sign, a point and one digit: the value reads as 0.
    if (pureFraction && room < (negative ? 4 : 3))
        keep = 0;
    if (keep > 0 && '.' == text[keep - 1])
        --keep;
    // A pure fraction cut down to nothing but its sign or point reads as 0.
    if (0 == keep || (1 == keep && '-' == text[0]))
        WriteTextPrefix("0", 1, in_to, out_target, capacity);
    else
        WriteTextPrefix(text, keep, in_to, out_target, capacity);
    PostStringTruncation(in_listener);
}
} // namespace Corvo::Support::Conv
