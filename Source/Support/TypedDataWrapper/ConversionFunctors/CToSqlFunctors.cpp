/*
 * Converts application values into the byte images the server expects. It covers text in a
 * column's encoding, whole, exact and approximate numbers, bits, intervals, dates and times, hex
 * text as binary, and text moved between encodings. Numbers arrive as a NumberValue of one of
 * three kinds (WHOLE sign and magnitude, APPROX double, EXACT decimal), and each Number* function
 * switches on that kind before it checks range and stores. Intervals pass through an IntervalValue
 * that holds a total count of seconds or months plus nanoseconds: ReadCInterval or
 * NumberToInterval build it, and WriteInterval, IntervalText and IntervalToNumber split it back
 * into fields. Errors are posted to the Listener, and the function returns before storing; a lost
 * fraction is posted only after the value is stored.
 */
#include "TypedDataWrapper/ConversionFunctors/CToSqlFamilies.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cstdio>
#include <ctime>

#include "EncodingInfo.h"
#include "ICUUtils.h"
#include "SQLState.h"
#include "TypedDataWrapper/ConversionFunctors/NumericFunctors.h"

namespace Corvo::Support {
// Every caller gets one shared object with SQLSTATE HY090, built on the first call as a
// function-local static.
const ConversionResult& MakeInvalidSourceLengthResult()
{
    static const ConversionResult s_result(corvo_wstring("InvalidStrOrBuffLen"), false, SUPPORT_ERROR,
                                           SQLState(std::string("HY090")));
    return s_result;
}
} // namespace Corvo::Support

namespace Corvo::Support::Conv {
// One shared HY104 result, posted when a fractional precision lies outside 0..9 in ReadCInterval
// and WriteInterval.
const ConversionResult& MakeInvalidPrecisionResult()
{
    static const ConversionResult s_result(corvo_wstring("InvalidFractionalPrecision"), false, SUPPORT_ERROR,
                                           SQLState(std::string("HY104")));
    return s_result;
}

// ---------------------------------------------------------------------------------------------
// Character targets.

SqlTextTarget MakeSqlTextTarget(const SqlTypeMetadata& in_target, bool in_wide)
{
    SqlTextTarget result;
    // The second argument is the fallback chosen by width: UTF-16LE for wide targets, UTF-8
    // otherwise.
    result.encoding = OrDefaultEncoding(in_target.GetEncoding(), in_wide ? ENC_UTF16_LE : ENC_UTF8);
    result.width = UnitWidth(result.encoding);
    // A non-positive declared length becomes 0, which TextReserve and DeliverSqlText read as "no
    // column limit" because both test columnSize > 0.
    result.columnSize = in_target.GetLength() > 0 ? in_target.GetLength() : 0;
    return result;
}

// Returns bytes, not characters. For example, column 10, limit 20 and width 2 reserve 20 bytes;
// with no column size the same call reserves 40.
int64_t TextReserve(const SqlTextTarget& in_to, int64_t in_maxChars)
{
    const int64_t chars = in_to.columnSize > 0 && in_to.columnSize < in_maxChars ? in_to.columnSize : in_maxChars;
    return chars * in_to.width;
}

// On entry io_length is the capacity of out_target in bytes; on return it is the number of bytes
// written, or 0 when the text did not fit.
void DeliverSqlText(const std::string& in_text, const SqlTextTarget& in_to, void* out_target, int64_t* io_length,
                    Listener& in_listener)
{
    // The length is cleared before any check, so every early return reports 0 bytes written.
    const int64_t capacity = *io_length;
    *io_length = 0;
    const int64_t length = static_cast<int64_t>(in_text.size());
    // The text is ASCII, so its size counts characters, and each character takes width bytes. With
    // capacity 9 and width 2, at most 4 characters fit. A failed WriteAscii is reported as the
    // same truncation.
    if ((in_to.columnSize > 0 && length > in_to.columnSize) || length > capacity / in_to.width ||
        !WriteAscii(in_text.data(), in_text.size(), out_target, capacity, in_to.encoding, false))
        return in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
    *io_length = length * in_to.width;
}

// ---------------------------------------------------------------------------------------------
// Numbers.

namespace {
// The result has scale 0; the third argument carries the sign as -1 or 1.
TDWExactNumericType WholeToExact(bool in_negative, uint64_t in_magnitude)
{
    return TDWExactNumericType(in_magnitude, 0, in_negative ? -1 : 1);
}

// A finite approximate value as an exact one: the shortest decimal that reads back as the same
// double (or single), so 0.1 is 0.1 and not its binary expansion. False for NaN and the infinities.
bool ApproxToExact(double in_value, bool in_single, TDWExactNumericType& out_value)
{
    if (!std::isfinite(in_value))
        return false;
    // 512 bytes hold the longest fixed-notation text of any finite double, whose largest values
    // have about 309 integer digits.
    char buffer[512];
    const std::to_chars_result written =
        in_single
            ? std::to_chars(buffer, buffer + sizeof(buffer), static_cast<float>(in_value), std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof(buffer), in_value, std::chars_format::fixed);
    if (std::errc() != written.ec)
        return false;
    // Any exception from building the decimal out of the text becomes a plain false, and the
    // caller reports it as out of range.
    try
    {
        out_value = TDWExactNumericType(buffer, static_cast<size_t>(written.ptr - buffer), true);
        return true;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

// Splits a number into sign and magnitude for integer targets, dropping any fraction toward zero.
// It returns false after posting an out-of-range result, and in that case the outputs are not
// meaningful.
bool NumberToWhole(const NumberValue& in_value, bool& out_negative, uint64_t& out_magnitude, Listener& in_listener)
{
    switch (in_value.kind)
    {
        case NumberValue::WHOLE:
            out_negative = in_value.negative;
            out_magnitude = in_value.magnitude;
            return true;
        case NumberValue::APPROX:
        {
            const double x = in_value.approx;
            if (std::isnan(x))
            {
                PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
                return false;
            }
            // 2^64 is exact in a double: the first magnitude beyond every integer target.
            if (std::fabs(x) >= 18446744073709551616.0)
            {
                PostOutOfRange(in_listener, RangeInfo(x < 0));
                return false;
            }
            // Only a value at or below -1 keeps its sign, so -0.5 truncates to an unsigned 0,
            // while -2.7 gives negative with magnitude 2.
            out_negative = x <= -1;
            out_magnitude = static_cast<uint64_t>(std::fabs(std::trunc(x)));
            return true;
        }
        case NumberValue::EXACT:
        default:
        {
            // Works on a copy, so the caller's decimal keeps its scale.
            TDWExactNumericType whole = in_value.exact;
            try
            {
                // An exception while the scale is brought to 0 is treated as out of range on the
                // side given by the value's sign.
                whole.SetScale(0);
            }
            catch (...)
            {
                PostOutOfRange(in_listener, RangeInfo(in_value.negative));
                return false;
            }
            // A zero is never negative, so Negate is skipped for it.
            out_negative = !whole.IsNonNegative() && !whole.IsZero();
            if (out_negative)
                whole.Negate();
            bool outOfRange = false;
            // GetUInt64 reports overflow through its flag rather than by throwing, and the range
            // result uses the sign found above.
            out_magnitude = whole.GetUInt64(outOfRange);
            if (outOfRange)
            {
                PostOutOfRange(in_listener, RangeInfo(out_negative));
                return false;
            }
            return true;
        }
    }
}

void NumberIntoBit(const NumberValue& in_value, void* out_target, Listener& in_listener)
{
    // 0 and 1 convert; a value strictly between them or between 1 and 2 loses its fraction (22001);
    // everything else is out of range.
    int8_t order = 0; // -1 below 0, 0 exactly 0 or 1, 1 a fraction inside 0..2, 2 at or beyond 2
    uint8_t bit = 0;
    if (NumberValue::WHOLE == in_value.kind)
    {
        if (in_value.negative && 0 != in_value.magnitude)
            order = -1;
        else if (in_value.magnitude > 1)
            order = 2;
        else
            bit = static_cast<uint8_t>(in_value.magnitude);
    }
    else
    {
        double x = in_value.approx;
        // An exact value is compared as a double. NaN can only come from an approximate source, so
        // the NaN test applies only there.
        if (NumberValue::EXACT == in_value.kind)
            x = in_value.exact.GetDouble();
        else if (std::isnan(x))
            return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        // Traces: -0.5 gives order -1 (too small), 1.5 gives order 1 (truncation error), 2 gives
        // order 2 (too large), and 1.0 stores bit 1.
        if (x < 0)
            order = -1;
        else if (x >= 2)
            order = 2;
        else if (x != 0 && x != 1)
            order = 1;
        else
            bit = x == 1 ? 1 : 0;
    }
    if (-1 == order)
        return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
    if (2 == order)
        return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
    if (1 == order)
        return in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
    // The target receives one byte holding 0 or 1.
    StoreFixed(out_target, bit);
}

// in_loss decides whether dropped fraction digits refuse the conversion or are stored and then
// reported as a fraction warning.
void NumberIntoExact(const NumberValue& in_value, int16_t in_precision, int16_t in_scale, FractionLoss in_loss,
                     void* out_target, Listener& in_listener)
{
    TDWExactNumericType value;
    switch (in_value.kind)
    {
        case NumberValue::WHOLE:
            value = WholeToExact(in_value.negative, in_value.magnitude);
            break;
        case NumberValue::APPROX:
            // NaN is reported with an unknown direction, and an infinity is reported as too large
            // on the side of its sign.
            if (!ApproxToExact(in_value.approx, in_value.single, value))
                return PostOutOfRange(in_listener, std::isnan(in_value.approx) ? CONV_OVERFLOW_UNKNOWN
                                                                               : RangeInfo(in_value.approx < 0));
            break;
        default:
            value = in_value.exact;
            break;
    }
    // Without a precision of its own the column takes the widest the server knows.
    const int32_t precision = in_precision > 0 ? in_precision : 38;
    // A negative scale becomes 0, and the scale never exceeds the precision: precision 5 with
    // scale 7 uses scale 5.
    const int16_t scale = in_scale < 0 ? 0 : std::min<int16_t>(in_scale, static_cast<int16_t>(precision));
    TDWExactNumericType scaled = value;
    try
    {
        // If rescaling throws, the value is out of range for the target.
        scaled.SetScale(scale);
    }
    catch (...)
    {
        return PostOutOfRange(in_listener, RangeInfo(!value.IsNonNegative()));
    }
    // Significant digits decide: 1.5 at scale 2 is 1.50, nothing lost.
    const bool cut = scaled != value;
    if (cut && FractionLoss::REFUSE == in_loss)
        return in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
    // Digits beyond the precision overflow. For example, 12345.6 at precision 5, scale 1 has six
    // digits and is out of range. A zero is exempt from this check.
    if (!scaled.IsZero() && scaled.GetPrecision() > precision)
        return PostOutOfRange(in_listener, RangeInfo(!value.IsNonNegative()));
    // Storing comes first, so a lossy conversion still leaves the rescaled value in the target
    // alongside the warning.
    StoreFixed(out_target, scaled);
    if (cut)
        PostFraction(in_listener, FracInfo(!value.IsNonNegative()));
}

void NumberIntoApprox(const NumberValue& in_value, bool in_single, void* out_target, Listener& in_listener)
{
    double x = 0;
    switch (in_value.kind)
    {
        case NumberValue::WHOLE:
            // A magnitude above 2^53 rounds to the nearest double here, and this is not reported.
            x = static_cast<double>(in_value.magnitude);
            if (in_value.negative)
                x = -x;
            break;
        case NumberValue::APPROX:
            x = in_value.approx;
            break;
        default:
        {
            bool outOfRange = false;
            // An exact value too large for a double is reported through the flag, by the sign of
            // the source.
            x = in_value.exact.GetDouble(outOfRange);
            if (outOfRange)
                return PostOutOfRange(in_listener, RangeInfo(in_value.negative));
            break;
        }
    }
    if (in_single)
    {
        float single = 0;
        // ToSingle returning false means the double does not fit a float; the direction follows
        // the sign of x.
        if (!ToSingle(x, single))
            return PostOutOfRange(in_listener, RangeInfo(x < 0));
        StoreFixed(out_target, single);
    }
    else
        StoreFixed(out_target, x);
}

// Trims trailing zeros after a decimal point, and the point itself if no digits remain. Text with
// an exponent or without a point is left alone. Traces: "1.500" becomes "1.5", "2.000" becomes
// "2", and ".000" and "-.0" both end as "0".
void DropFractionZeros(std::string& io_text)
{
    const size_t point = io_text.find('.');
    if ((std::string::npos == point) || (std::string::npos != io_text.find_first_of("eE", point)))
        return;
    size_t end = io_text.size();
    while ((end > point + 1) && ('0' == io_text[end - 1]))
        --end;
    if (end == point + 1)
        --end;
    io_text.resize(end);
    if (io_text.empty() || ("-" == io_text))
        io_text = "0";
}

std::string NumberText(const NumberValue& in_value, const TextSettings& in_settings, ApproxText in_approx)
{
    switch (in_value.kind)
    {
        case NumberValue::WHOLE:
            // A zero magnitude never gets a minus sign, even when negative is set.
            return (in_value.negative && in_value.magnitude ? "-" : "") + std::to_string(in_value.magnitude);
        case NumberValue::APPROX:
        {
            // TYPE_DIGITS formats to 7 significant digits for a single and 15 for a double. The
            // other mode writes the shortest text that reads back as the same value.
            if (ApproxText::TYPE_DIGITS == in_approx)
                return FormatApproximate(in_value.approx, in_value.single ? 7 : 15);
            ShortText text;
            FormatApproximateRoundTrip(in_value.approx, in_value.single, text);
            return std::string(text);
        }
        default:
        {
            const int32_t scale = in_value.exact.GetScale();
            // An exact zero with a positive scale is written by the settings.
            // truncateNumStringZero gives "0". Otherwise, at scale 2, the text is "0.00" with
            // keepLeadingZero or ".00" without it.
            if (in_value.exact.IsZero() && scale > 0)
                return in_settings.truncateNumStringZero
                           ? "0"
                           : (in_settings.keepLeadingZero ? "0." : ".") + std::string(static_cast<size_t>(scale), '0');
            return in_value.exact.ToString(in_settings.keepLeadingZero);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The interval engine.

namespace {
constexpr uint32_t NANOS = 1000000000u;

// Every call in this file passes an exponent from 0 to 9, whose powers of ten fit in 32 bits.
uint32_t Pow10u32(int32_t in_exponent)
{
    return static_cast<uint32_t>(Pow10(in_exponent));
}

// The seconds (day-time) or months (year-month) of one unit of the kind's class.
uint64_t UnitWeight(bool in_yearMonth, int32_t in_unit)
{
    // The weight is given in the kind's smallest unit: unit 1 for year-month and unit 3 for
    // day-time.
    return UnitFactor(in_yearMonth, in_unit, in_yearMonth ? 1 : 3);
}

} // namespace

// The image holds each whole field as a 32-bit value in order, then the fraction when the kind has
// one, then a sign byte in a 4-byte slot. Its last three bytes stay zero because the buffer starts
// zeroed.
void StoreInterval(void* out_target, const IntervalKind& in_kind, const uint32_t* in_fields, uint32_t in_fraction,
                   bool in_negative)
{
    uint8_t image[4 * 5 + 4] = {};
    // The count covers the whole fields plus the fraction slot when present, so the sign lands
    // directly after them.
    const int64_t count = IntervalFieldCount(in_kind);
    std::memcpy(image, in_fields, 4 * in_kind.wholeFields);
    if (in_kind.fraction)
        std::memcpy(image + 4 * in_kind.wholeFields, &in_fraction, 4);
    image[4 * count] = in_negative ? 1 : 0;
    // Only the used part of the buffer is copied, so out_target needs just 4 * count + 4 bytes.
    std::memcpy(out_target, image, static_cast<size_t>(4 * count + 4));
}

bool ReadCInterval(const SQL_INTERVAL_STRUCT& in_value, const IntervalKind& in_kind, int16_t in_precision,
                   IntervalValue& out_value, Listener& in_listener)
{
    // The precision gives the number of fraction digits in the C struct, and only 0..9 can map
    // onto nanoseconds.
    if (in_precision < 0 || in_precision > 9)
    {
        in_listener.PostResult(MakeInvalidPrecisionResult());
        return false;
    }
    out_value = IntervalValue{};
    out_value.yearMonth = in_kind.yearMonth;
    // Only SQL_TRUE marks a negative interval; any other sign value is read as positive.
    out_value.negative = SQL_TRUE == in_value.interval_sign;
    SQL_INTERVAL_STRUCT copy = in_value;
    for (int32_t unit = in_kind.first; unit <= in_kind.last; ++unit)
    {
        const uint64_t field = IntervalUnit(copy, in_kind, unit);
        // A field after the leading one stays below its next larger unit.
        if (unit != in_kind.first && field >= UnitFactor(in_kind.yearMonth, unit - 1, unit))
        {
            PostIntervalOverflow(in_listener, RangeInfo(out_value.negative));
            return false;
        }
        // The total is kept in smallest units. One day, 2 hours and 3 minutes give 86400 + 7200 +
        // 180 = 93780 seconds.
        out_value.total += field * UnitWeight(in_kind.yearMonth, unit);
    }
    if (in_kind.fraction)
    {
        const uint32_t fraction = copy.intval.day_second.fraction;
        // The fraction counts in_precision digits. At precision 3, 1000 overflows, while 250
        // becomes 250,000,000 nanoseconds. At precision 0, any nonzero fraction overflows.
        if (fraction >= Pow10u32(in_precision))
        {
            PostIntervalOverflow(in_listener, RangeInfo(out_value.negative));
            return false;
        }
        out_value.nanos = fraction * Pow10u32(9 - in_precision);
    }
    return true;
}

void WriteInterval(const IntervalValue& in_value, const IntervalKind& in_kind, int32_t in_leadingPrecision,
                   int16_t in_fractionPrecision, void* out_target, Listener& in_listener)
{
    if (in_kind.fraction && (in_fractionPrecision < 0 || in_fractionPrecision > 9))
        return in_listener.PostResult(MakeInvalidPrecisionResult());
    const uint64_t lastWeight = UnitWeight(in_kind.yearMonth, in_kind.last);
    // Whatever the last unit cannot express is lost. For example, 90 seconds written as a
    // day-to-minute value keeps 1 minute and marks 30 seconds as dropped.
    uint64_t rest = in_value.total / lastWeight;
    bool dropped = 0 != in_value.total % lastWeight;
    uint32_t fields[4] = {};
    // Fields are peeled from the smallest unit upward, and each one takes the remainder by its
    // factor before the rest is divided.
    for (int32_t unit = in_kind.last; unit > in_kind.first; --unit)
    {
        const uint64_t factor = UnitFactor(in_kind.yearMonth, unit - 1, unit);
        fields[unit - in_kind.first] = static_cast<uint32_t>(rest % factor);
        rest /= factor;
    }
    // The leading field takes all that is left, within its precision.
    const int32_t leading = in_leadingPrecision > 0 && in_leadingPrecision < 9 ? in_leadingPrecision : 9;
    if (rest >= Pow10(leading))
        return PostIntervalOverflow(in_listener, RangeInfo(in_value.negative));
    fields[0] = static_cast<uint32_t>(rest);
    uint32_t fraction = 0;
    if (in_kind.fraction)
    {
        uint32_t nanos = in_value.nanos;
        // At precision 2, 123456789 nanoseconds becomes 120000000 and is marked as dropped, and
        // the stored fraction is 12.
        dropped = TruncateNanos(nanos, in_fractionPrecision) || dropped;
        fraction = nanos / Pow10u32(9 - in_fractionPrecision);
    }
    else if (in_value.nanos)
        dropped = true;
    // A value that comes out as zero has no sign.
    bool nonZero = 0 != fraction;
    // Any nonzero field or fraction lets the sign through.
    for (int32_t unit = in_kind.first; unit <= in_kind.last; ++unit)
        nonZero = nonZero || 0 != fields[unit - in_kind.first];
    StoreInterval(out_target, in_kind, fields, fraction, in_value.negative && nonZero);
    // The warning follows the store, so the truncated value is already in the target.
    if (dropped)
        PostFraction(in_listener, FracInfo(in_value.negative));
}

// The number counts leading units of the kind. For a day-to-second kind, 1.5 gives 86400 seconds
// for the whole day, plus 500000000 * 86400 / 10^9 = 43200 seconds from the fraction, for a total
// of 129600.
bool NumberToInterval(const NumberValue& in_value, const IntervalKind& in_kind, IntervalValue& out_value,
                      Listener& in_listener)
{
    out_value = IntervalValue{};
    out_value.yearMonth = in_kind.yearMonth;
    const uint64_t weight = UnitWeight(in_kind.yearMonth, in_kind.first);
    // Beyond the largest leading field no precision can hold the value.
    constexpr uint64_t MAX_FIELD = 999999999u;
    uint64_t whole = 0;
    uint32_t nanos = 0;
    switch (in_value.kind)
    {
        case NumberValue::WHOLE:
            out_value.negative = in_value.negative && 0 != in_value.magnitude;
            whole = in_value.magnitude;
            break;
        case NumberValue::APPROX:
        {
            const double x = in_value.approx;
            if (std::isnan(x))
            {
                PostIntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
                return false;
            }
            out_value.negative = x < 0;
            const double magnitude = std::fabs(x);
            // This first test keeps the cast below within range, since the value here is at most
            // 10^9.
            if (magnitude >= double(MAX_FIELD) + 1)
            {
                PostIntervalOverflow(in_listener, RangeInfo(x < 0));
                return false;
            }
            whole = static_cast<uint64_t>(magnitude);
            // Rounding to the nearest nanosecond can reach a full second, as with 0.9999999999.
            // That case carries into the whole part, so the check after the switch is still
            // needed.
            nanos = static_cast<uint32_t>(std::llround((magnitude - double(whole)) * NANOS));
            if (nanos >= NANOS)
            {
                ++whole;
                nanos = 0;
            }
            break;
        }
        default:
        {
            TDWExactNumericType value = in_value.exact;
            out_value.negative = !value.IsNonNegative();
            if (out_value.negative)
                value.Negate();
            TDWExactNumericType wholePart = value;
            bool outOfRange = false;
            bool fractionCut = false;
            try
            {
                // Truncate(0) keeps only the integer part; the difference below is the fraction,
                // read as nine digits of nanoseconds.
                wholePart.Truncate(0);
                whole = wholePart.GetUInt64(outOfRange);
                const TDWExactNumericType fraction = value - wholePart;
                nanos = fraction.GetFraction(9, fractionCut, outOfRange);
            }
            catch (...)
            {
                outOfRange = true;
            }
            if (outOfRange || whole > MAX_FIELD)
            {
                PostIntervalOverflow(in_listener, RangeInfo(out_value.negative));
                return false;
            }
            break;
        }
    }
    if (whole > MAX_FIELD)
    {
        PostIntervalOverflow(in_listener, RangeInfo(out_value.negative));
        return false;
    }
    out_value.total = whole * weight;
    // A fraction of a larger unit than the second becomes seconds (or is dropped for months).
    if (nanos && !in_kind.yearMonth && weight > 1)
    {
        // nanos is below 10^9, and the weight is at most a day of seconds, so the product stays
        // far below the limit of 64 bits.
        const uint64_t scaled = uint64_t(nanos) * weight;
        out_value.total += scaled / NANOS;
        out_value.nanos = static_cast<uint32_t>(scaled % NANOS);
    }
    else
        out_value.nanos = nanos;
    return true;
}

NumberValue IntervalToNumber(const IntervalValue& in_value, const IntervalKind& in_kind)
{
    NumberValue result;
    // Only whole counts of the leading unit remain, because smaller units fall away in this
    // division.
    const uint64_t whole = in_value.total / UnitWeight(in_kind.yearMonth, in_kind.first);
    result.negative = in_value.negative;
    if (in_kind.fraction && in_value.nanos)
    {
        result.kind = NumberValue::EXACT;
        // The whole part and the nanoseconds form one decimal at scale 9. For example, 5 with
        // 250000000 nanoseconds gives 5250000000 at scale 9, which is 5.25.
        result.exact = TDWExactNumericType(whole * NANOS + in_value.nanos, 9, in_value.negative ? -1 : 1);
        // Keep only the significant fraction digits.
        TDWExactNumericType trimmed = result.exact;
        // The scale drops one digit at a time while the value stays equal, so 5.250000000 ends as
        // 5.25 at scale 2.
        for (int16_t scale = 8; scale >= 0; --scale)
        {
            TDWExactNumericType candidate = trimmed;
            candidate.SetScale(scale);
            if (candidate != result.exact)
                break;
            trimmed = candidate;
        }
        result.exact = trimmed;
    }
    else
        result.magnitude = whole;
    return result;
}

std::string IntervalText(const IntervalValue& in_value, const IntervalKind& in_kind, int16_t in_precision,
                         bool in_padLeading)
{
    // Fields of the kind from the total; the leading one unbounded.
    uint64_t rest = in_value.total / UnitWeight(in_kind.yearMonth, in_kind.last);
    uint64_t fields[4] = {};
    for (int32_t unit = in_kind.last; unit > in_kind.first; --unit)
    {
        const uint64_t factor = UnitFactor(in_kind.yearMonth, unit - 1, unit);
        fields[unit - in_kind.first] = rest % factor;
        rest /= factor;
    }
    fields[0] = rest;
    std::string text = in_value.negative ? "-" : "";
    // With padding, a leading value below 10 gets a zero, so 7 becomes "07".
    if (in_padLeading && fields[0] < 10)
        text += '0';
    text += std::to_string(fields[0]);
    for (int32_t unit = in_kind.first + 1; unit <= in_kind.last; ++unit)
    {
        // Year-month fields are joined by '-'. In day-time text, unit 1 follows a space and later
        // units follow colons, as in "3 04:05:06".
        const char separator = in_kind.yearMonth ? '-' : (1 == unit ? ' ' : ':');
        char buffer[8];
        // Every field after the leading one is below its factor, so two digits and the separator
        // fit the buffer.
        std::snprintf(buffer, sizeof(buffer), "%c%02u", separator, static_cast<unsigned>(fields[unit - in_kind.first]));
        text += buffer;
    }
    if (in_kind.fraction && in_precision > 0)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), ".%09u", in_value.nanos);
        // The nine-digit nanoseconds are cut to in_precision digits: at precision 3, 250000000
        // gives ".250".
        text.append(buffer, static_cast<size_t>(1 + in_precision));
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Dates and times.

bool IsValidDate(int32_t in_year, int32_t in_month, int32_t in_day)
{
    // Proleptic Gregorian rules apply, with years 1..9999: 1900-02-29 is invalid and 2000-02-29 is
    // valid.
    static constexpr int32_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (in_year < 1 || in_year > 9999 || in_month < 1 || in_month > 12 || in_day < 1)
        return false;
    const bool leap = (0 == in_year % 4 && 0 != in_year % 100) || 0 == in_year % 400;
    return in_day <= DAYS[in_month - 1] + (2 == in_month && leap ? 1 : 0);
}

bool IsValidTime(uint32_t in_hour, uint32_t in_minute, uint32_t in_second, uint32_t in_fraction)
{
    // The fraction is in nanoseconds, and a leap second of 60 is refused.
    return in_hour < 24 && in_minute < 60 && in_second < 60 && in_fraction < NANOS;
}

SQL_DATE_STRUCT CurrentDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // localtime_r is the POSIX reentrant form and uses the process's local time zone. tm_year
    // counts from 1900 and tm_mon from 0, which the return adjusts.
    localtime_r(&now, &parts);
    return SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(parts.tm_year + 1900), static_cast<SQLUSMALLINT>(parts.tm_mon + 1),
                           static_cast<SQLUSMALLINT>(parts.tm_mday)};
}

std::string TimestampText(const SQL_TIMESTAMP_STRUCT& in_value, bool in_date, bool in_time, bool in_keepZeroFraction)
{
    char buffer[48];
    std::string text;
    if (in_date)
    {
        std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02u", in_value.year, in_value.month, in_value.day);
        text += buffer;
    }
    if (in_time)
    {
        // The space separates time from date only when a date was written first.
        std::snprintf(buffer, sizeof(buffer), "%s%02u:%02u:%02u", in_date ? " " : "", in_value.hour, in_value.minute,
                      in_value.second);
        text += buffer;
        if (in_value.fraction)
        {
            std::snprintf(buffer, sizeof(buffer), ".%09u", static_cast<unsigned>(in_value.fraction));
            std::string fraction(buffer);
            // The fraction is nonzero, so at least one digit survives: 500000000 gives ".5".
            fraction.erase(fraction.find_last_not_of('0') + 1);
            text += fraction;
        }
        else if (in_keepZeroFraction)
            text += ".0";
    }
    return text;
}

bool TruncateNanos(uint32_t& io_nanos, int16_t in_precision)
{
    // Nine or more digits keep every nanosecond. A negative precision keeps none, as if it were 0.
    if (in_precision >= 9)
        return false;
    const uint32_t step = Pow10u32(9 - (in_precision < 0 ? 0 : in_precision));
    // At precision 3 the step is 10^6, so 123456789 becomes 123000000 and the function reports a
    // drop.
    const uint32_t kept = io_nanos / step * step;
    const bool dropped = kept != io_nanos;
    io_nanos = kept;
    return dropped;
}

// ---------------------------------------------------------------------------------------------
// Text and bytes.

namespace {
int HexValue(char in_c)
{
    if (in_c >= '0' && in_c <= '9')
        return in_c - '0';
    if (in_c >= 'a' && in_c <= 'f')
        return in_c - 'a' + 10;
    if (in_c >= 'A' && in_c <= 'F')
        return in_c - 'A' + 10;
    // -1 marks any character that is not a hex digit; HexToBytes checks for it before writing.
    return -1;
}
} // namespace

// Returns the number of bytes written. It also returns 0 when it posts invalid-character or
// truncation results, and for empty text or a bare "0x", where nothing is posted.
int64_t HexToBytes(std::string_view in_text, int64_t in_columnSize, void* out_target, int64_t in_capacity,
                   Listener& in_listener)
{
    std::string_view text = TrimBlanks(in_text);
    if (text.size() >= 2 && '0' == text[0] && ('x' == text[1] || 'X' == text[1]))
        text.remove_prefix(2);
    // An odd count of digits cannot make whole bytes and is reported as an invalid character.
    if (0 != text.size() % 2)
    {
        PostInvalidChar(in_listener);
        return 0;
    }
    const int64_t bytes = static_cast<int64_t>(text.size() / 2);
    // Every digit is checked before a byte is written: bad text leaves no partial value.
    for (const char c : text)
    {
        if (HexValue(c) < 0)
        {
            PostInvalidChar(in_listener);
            return 0;
        }
    }
    // Column size and capacity are both in bytes: "0A0B0C" into a column of 2 is refused before
    // anything is written.
    if ((in_columnSize > 0 && bytes > in_columnSize) || bytes > in_capacity)
    {
        in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
        return 0;
    }
    auto* out = static_cast<uint8_t*>(out_target);
    for (int64_t i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    return bytes;
}

// Counts characters rather than bytes. In UTF-8 and CESU-8, continuation bytes (10xxxxxx) add
// nothing. Other single-byte encodings count each byte.
int64_t CountCharacters(const void* in_text, int64_t in_length, EncodingType in_encoding)
{
    const auto* bytes = static_cast<const uint8_t*>(in_text);
    const int32_t width = UnitWidth(in_encoding);
    int64_t count = 0;
    if (1 == width)
    {
        const bool utf8 = ENC_UTF8 == in_encoding || ENC_CESU8 == in_encoding;
        for (int64_t i = 0; i < in_length; ++i)
            count += utf8 && 0x80 == (bytes[i] & 0xC0) ? 0 : 1;
        return count;
    }
    if (2 == width)
    {
        const bool big = ENC_UTF16_BE == in_encoding;
        // A trailing odd byte is ignored, because the loop reads only complete 16-bit units.
        for (int64_t i = 0; i + 1 < in_length; i += 2)
        {
            // The byte order follows the encoding: UTF-16BE puts the high byte first, and every
            // other two-byte encoding is read as little-endian.
            const uint16_t unit = big ? uint16_t(bytes[i] << 8 | bytes[i + 1]) : uint16_t(bytes[i + 1] << 8 | bytes[i]);
            // The low half of a surrogate pair is no character of its own.
            count += unit >= 0xDC00 && unit <= 0xDFFF ? 0 : 1;
        }
        return count;
    }
    // Wider encodings count one character per unit.
    return in_length / width;
}

// Checks that a server image holds a legal value for its SQL type. out_dateTime is set only for
// date, time and timestamp types; types not listed here are accepted.
bool IsValidImage(int32_t in_sqlType, const void* in_image, int64_t in_length, bool& out_dateTime)
{
    const auto* bytes = static_cast<const uint8_t*>(in_image);
    out_dateTime = false;
    switch (in_sqlType)
    {
        case TDW_SQL_BIT:
            // A bit image must be 0 or 1.
            return bytes[0] <= 1;
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            try
            {
                // Validate throws on a malformed decimal image, and that exception is turned into
                // false.
                TDWExactNumericType::Validate(nullptr, in_image, static_cast<uint32_t>(in_length));
                return true;
            }
            catch (...)
            {
                return false;
            }
        case TDW_SQL_TYPE_DATE:
        {
            out_dateTime = true;
            const auto date = LoadSource<SQL_DATE_STRUCT>(in_image);
            return IsValidDate(date.year, date.month, date.day);
        }
        case TDW_SQL_TYPE_TIME:
        {
            out_dateTime = true;
            const auto time = LoadSource<TDWTime>(in_image);
            return IsValidTime(time.Hour, time.Minute, time.Second, time.Fraction);
        }
        case TDW_SQL_TYPE_TIMESTAMP:
        {
            out_dateTime = true;
            const auto stamp = LoadSource<SQL_TIMESTAMP_STRUCT>(in_image);
            return IsValidDate(stamp.year, stamp.month, stamp.day) &&
                   IsValidTime(stamp.hour, stamp.minute, stamp.second, stamp.fraction);
        }
        case TDW_SQL_GUID:
            // The 16 bytes are any GUID; the flag after them says the value is set.
            return 1 == bytes[16];
        default:
            break;
    }
    if (in_sqlType >= TDW_SQL_INTERVAL_DAY && in_sqlType <= TDW_SQL_INTERVAL_YEAR_TO_MONTH)
    {
        const IntervalKind& kind = KindOfSqlInterval(in_sqlType);
        uint32_t fields[5] = {};
        // The image follows StoreInterval's layout: the whole fields, the fraction if any, then
        // the sign byte.
        std::memcpy(fields, bytes, 4 * static_cast<size_t>(IntervalFieldCount(kind)));
        // The sign byte must be 0 or 1.
        if (bytes[4 * IntervalFieldCount(kind)] > 1)
            return false;
        for (int32_t unit = kind.first; unit <= kind.last; ++unit)
        {
            const uint32_t field = fields[unit - kind.first];
            // The leading field must have at most nine digits. Each later field must stay below
            // the number of its units in the unit before it.
            const uint64_t limit = unit == kind.first ? 1000000000u : UnitFactor(kind.yearMonth, unit - 1, unit);
            if (field >= limit)
                return false;
        }
        // The fraction follows the whole fields and must be under a full second of nanoseconds.
        return !kind.fraction || fields[kind.wholeFields] < NANOS;
    }
    return true;
}

std::string GuidText(const SQLGUID& in_guid)
{
    char buffer[40];
    // The text is uppercase hex in 8-4-4-4-12 groups: 36 characters plus the terminator fit the
    // 40-byte buffer.
    std::snprintf(buffer, sizeof(buffer), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(in_guid.Data1), in_guid.Data2, in_guid.Data3, in_guid.Data4[0],
                  in_guid.Data4[1], in_guid.Data4[2], in_guid.Data4[3], in_guid.Data4[4], in_guid.Data4[5],
                  in_guid.Data4[6], in_guid.Data4[7]);
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// Character to character between encodings.

CharDiffFunctor::CharDiffFunctor(const CToSqlFunctorContext& in_context)
    : m_sourceEncoding(OrDefaultEncoding(in_context.source.GetEncoding(),
                                         TDW_C_WCHAR == in_context.sourceCode ? ENC_UTF16_LE : ENC_UTF8)),
      m_targetEncoding(OrDefaultEncoding(in_context.target.GetEncoding(),
                                         IsWideSql(in_context.targetCode) ? ENC_UTF16_LE : ENC_UTF8)),
      m_columnSize(in_context.target.GetLength())
{}

// Returns a worst-case byte size for the converted text, capped at the 32-bit unsigned maximum.
int64_t CharDiffFunctor::TargetSize(int64_t in_sourceLength) const
{
    const size_t bound = EncodingInfo::GetMaxBytesAfterConversion(in_sourceLength, m_sourceEncoding, m_targetEncoding);
    return bound > size_t(std::numeric_limits<uint32_t>::max()) ? int64_t(std::numeric_limits<uint32_t>::max())
                                                                : static_cast<int64_t>(bound);
}

void CharDiffFunctor::operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                                 Listener& in_listener)
{
    // io_length follows DeliverSqlText's rule: capacity in bytes on entry, bytes written on
    // return, and 0 after any failure.
    const int64_t capacity = *io_length;
    *io_length = 0;
    // Text that is no text of its encoding (wide text with an unpaired surrogate, bytes the
    // application's code page does not define) is refused: the converter would put U+FFFD in its
    // place and the server would store that.
    if (!ICUUtils::IsValidText(in_source, in_sourceLength, m_sourceEncoding))
        return in_listener.PostResult(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
    // The column size is compared in characters of the source, so a multibyte character counts
    // once against the limit.
    if (m_columnSize > 0 && CountCharacters(in_source, in_sourceLength, m_sourceEncoding) > m_columnSize)
        return in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
    // A converter kept from an earlier call is reused when it handles this pair of encodings.
    // Reset clears the state of the previous conversion; otherwise a new converter replaces it.
    if (m_converter && m_converter->CanConvert(m_sourceEncoding, m_targetEncoding))
        m_converter->Reset();
    else
    {
        WideStreamConverterFactory factory;
        m_converter.reset(factory.CreateStreamConverter(m_sourceEncoding, m_targetEncoding, false));
    }
    m_converter->SetSourceBuffer(in_source, in_sourceLength);
    m_converter->SetTargetBuffer(out_target, capacity);
    const int32_t written = m_converter->Convert(true);
    // The reservation is the worst case: text that still does not fit is cut, never overrun.
    if (m_converter->HasMoreToConvert())
        return in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
    *io_length = written < 0 ? 0 : std::min<int64_t>(written, capacity);
}
} // namespace Corvo::Support::Conv
