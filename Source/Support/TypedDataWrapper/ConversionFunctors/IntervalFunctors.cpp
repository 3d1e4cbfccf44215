/*
 * Converts interval values between kinds of one family, to ODBC text and to exact numbers.
 * FoldInterval does the arithmetic and ConvertIntervalFields reports its drops and overflows, then
 * writes the structure. IntervalText builds the text that DeliverIntervalText cuts to the buffer.
 * IntervalAsExact feeds the NUMERIC functor through ExactIntoNumericStruct.
 */
#include "TypedDataWrapper/ConversionFunctors/IntervalFunctors.h"

#include <cstdio>
#include <limits>

#include "TypedDataWrapper/ConversionFunctors/DateTimeFunctors.h"

namespace Corvo::Support::Conv {
FoldedInterval FoldInterval(const IntervalFields& in_value, const IntervalKind& in_sourceKind,
                            const IntervalKind& in_targetKind, int16_t in_sourceFraction, int16_t in_targetFraction)
{
    const bool yearMonth = in_targetKind.yearMonth;
    FoldedInterval result;
    result.value = MakeInterval(in_targetKind, in_value.negative);
    // Everything in the finer of the two last units, in 64 bits: a day count near the limit of
    // its field overflows 32 bits once it is counted in seconds.
    const int32_t finest = in_sourceKind.last > in_targetKind.last ? in_sourceKind.last : in_targetKind.last;
    // Units are indexed coarse to fine, so the larger last index is the finer unit. Example: 1 day
    // 2 hours 5 seconds into HOUR TO MINUTE sums to 93605 seconds, then gives 1560 minutes with a
    // drop, 0 minutes and a lead of 26 hours.
    uint64_t total = 0;
    for (int32_t u = in_sourceKind.first; u <= in_sourceKind.last; ++u)
        total += static_cast<uint64_t>(in_value.unit[u]) * UnitFactor(yearMonth, u, finest);
    // Dividing down to a coarser last unit loses the remainder, which counts as a drop.
    if (in_targetKind.last < finest)
    {
        const uint64_t factor = UnitFactor(yearMonth, in_targetKind.last, finest);
        result.dropped = 0 != total % factor;
        total /= factor;
    }
    // Splits every field below the first from the bottom up; what is left over becomes the leading
    // field.
    for (int32_t u = in_targetKind.last; u > in_targetKind.first; --u)
    {
        const uint64_t ratio = UnitFactor(yearMonth, u - 1, u);
        IntervalUnit(result.value, in_targetKind, u) = static_cast<SQLUINTEGER>(total % ratio);
        total /= ratio;
    }
    if (in_sourceKind.fraction && !in_targetKind.fraction)
    {
        result.dropped = result.dropped || 0 != in_value.fraction;
    }
    else if (in_sourceKind.fraction && in_targetKind.fraction)
    {
        // Rescales the fraction between digit counts. Example: 6 digits into 3 turns 123456 into
        // 123 and marks a drop; 3 into 6 turns 123 into 123000.
        const int16_t s = ClampFractionDigits(in_sourceFraction);
        const int16_t t = ClampFractionDigits(in_targetFraction);
        uint64_t fraction = in_value.fraction;
        if (t >= s)
        {
            fraction *= Pow10(t - s);
        }
        else
        {
            const uint64_t divisor = Pow10(s - t);
            result.dropped = result.dropped || 0 != fraction % divisor;
            fraction /= divisor;
        }
        result.value.intval.day_second.fraction = static_cast<SQLUINTEGER>(fraction);
    }
    result.lead = total;
    // A lead beyond 32 bits is left out of the structure; the caller sees it through lead and
    // reports the overflow.
    if (total <= std::numeric_limits<SQLUINTEGER>::max())
        IntervalUnit(result.value, in_targetKind, in_targetKind.first) = static_cast<SQLUINTEGER>(total);
    return result;
}

void ConvertIntervalFields(const IntervalFields& in_value, const IntervalKind& in_sourceKind,
                           const IntervalKind& in_targetKind, int16_t in_sourceFraction, int16_t in_targetFraction,
                           int32_t in_leadingPrecision, void* out_target, Listener& in_listener)
{
    const FoldedInterval folded =
        FoldInterval(in_value, in_sourceKind, in_targetKind, in_sourceFraction, in_targetFraction);
    // The drop is posted even when an overflow follows.
    if (folded.dropped)
        PostFraction(in_listener, FracInfo(in_value.negative));
    // Returns before writing, so the target keeps its old bytes.
    if (folded.lead > std::numeric_limits<SQLUINTEGER>::max())
        return PostIntervalOverflow(in_listener, RangeInfo(in_value.negative));
    StoreFixed(out_target, folded.value);
    // Too many leading digits: the value stays written, the error is the last result.
    if (static_cast<int64_t>(CountDigits(folded.lead)) > in_leadingPrecision)
        PostIntervalOverflow(in_listener, RangeInfo(in_value.negative));
}

void IntervalText(const IntervalFields& in_value, const IntervalKind& in_kind, int32_t in_leadingPrecision,
                  int16_t in_fractionDigits, bool in_pad, std::string& out_text)
{
    char buffer[32];
    // The padding width is held between 1 and 9. Example: a leading precision of 2 turns 5 days
    // 3:04:05 into "05 03:04:05".
    const int width = in_pad ? (in_leadingPrecision > 9 ? 9 : in_leadingPrecision) : 1;
    std::snprintf(buffer, sizeof(buffer), "%s%0*u", in_value.negative ? "-" : "", width < 1 ? 1 : width,
                  in_value.unit[in_kind.first]);
    std::string& text = out_text;
    text.assign(buffer);
    // Indexed by the unit's position minus one: a space before the hour, colons before the minute
    // and second.
    static constexpr char DAY_TIME_SEPARATORS[] = {' ', ':', ':'};
    for (int32_t u = in_kind.first + 1; u <= in_kind.last; ++u)
    {
        std::snprintf(buffer, sizeof(buffer), "%c%02u", in_kind.yearMonth ? '-' : DAY_TIME_SEPARATORS[u - 1],
                      in_value.unit[u]);
        text += buffer;
    }
    const int16_t digits = ClampFractionDigits(in_fractionDigits);
    if (in_kind.fraction && digits > 0)
    {
        std::snprintf(buffer, sizeof(buffer), ".%0*u", static_cast<int>(digits), in_value.fraction);
        text += buffer;
    }
}

void DeliverIntervalText(const std::string& in_text, const TextTarget& in_to, void* out_target, int64_t* io_length,
                         Listener& in_listener)
{
    const int64_t capacity = *io_length;
    const int32_t unit = in_to.Width();
    *io_length = static_cast<int64_t>(in_text.size()) * unit;
    if (!out_target)
        return;
    const size_t point = in_text.find('.');
    const size_t mandatory = std::string::npos == point ? in_text.size() : point;
    // One character is kept for the terminator.
    const int64_t room = capacity / unit - 1;
    if (room < static_cast<int64_t>(mandatory))
        return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    size_t keep = room >= static_cast<int64_t>(in_text.size()) ? in_text.size() : static_cast<size_t>(room);
    // A cut that would end on the point also drops the point. Example: "12:30:45.123" with room 9
    // keeps "12:30:45"; with room 10 it keeps "12:30:45.1".
    if (keep < in_text.size() && '.' == in_text[keep - 1])
        --keep;
    WriteAscii(in_text.data(), keep, out_target, capacity, in_to.wide ? in_to.encoding : ENC_UTF8, true);
    if (keep < in_text.size())
        PostStringTruncation(in_listener);
}

void IntervalToNumericFunctor::operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length,
                                          Listener& in_listener)
{
    if (!BeginFixed<SQL_NUMERIC_STRUCT>(out_target, io_length, in_listener))
        return;
    TDWExactNumericType number;
    if (IntervalAsExact(ReadIntervalSource(in_source, *m_kind), *m_kind, m_sourceFraction, number, in_listener))
        ExactIntoNumericStruct(number, m_precision, m_scale, out_target, in_listener);
}

bool IntervalAsExact(const IntervalFields& in_value, const IntervalKind& in_kind, int16_t in_fractionDigits,
                     TDWExactNumericType& out_value, Listener& in_listener)
{
    // Only the leading field is read, so this holds only for single-field and SECOND kinds.
    const uint64_t lead = in_value.unit[in_kind.first];
    const int16_t sign = in_value.negative ? int16_t(-1) : int16_t(1);
    if (!in_kind.fraction)
    {
        out_value = TDWExactNumericType(lead, 0, sign);
        return true;
    }
    const int16_t digits = ClampFractionDigits(in_fractionDigits);
    // A fraction with more digits than the precision cannot be scaled.
    if (in_value.fraction >= Pow10(digits))
    {
        PostIntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
        return false;
    }
    // Example: 12 seconds with fraction 345 and 3 digits gives 12345 at scale 3, read as 12.345. A
    // 32-bit lead times 10^9 still fits 64 bits.
    out_value = TDWExactNumericType(lead * Pow10(digits) + in_value.fraction, digits, sign);
    return true;
}
} // namespace Corvo::Support::Conv
