/*
 * Helpers for fixed-point time values and for delimited numeric text. Fractional seconds are held
 * as integers scaled by 10^precision. AddFracSecs adds two fractions and reports any carry into
 * whole seconds, and SubtractFracSecs returns the magnitude of a seconds-plus-fraction difference
 * along with its sign. FindSeparators records where an ordered list of separator characters
 * occurs, and ConvertSlices parses the text between those positions into unsigned fields.
 */
#include "TypedDataWrapper/DataTypeUtilities.h"

#include "Corvo.h"
#include "NumberConverter.h"

namespace Corvo::Support {
uint32_t AddFracSecs(uint32_t in_fraction1, uint32_t in_fraction2, int16_t in_precision, uint64_t& io_carry)
{
    CORVO_ASSERT((0 <= in_precision) && (TDW_INTERVAL_MAX_FRACTION_PRECISION >= in_precision));
    // If both fractions are below 10^precision, the result is too. For example, at precision 3,
    // 700 + 500 = 1200, so io_carry gains 1 and 200 is returned.
    const uint64_t limit = GetPowerOfTen(static_cast<uint64_t>(in_precision));
    const uint64_t sum = uint64_t(in_fraction1) + in_fraction2;
    if (sum < limit)
    {
        return static_cast<uint32_t>(sum);
    }
    ++io_carry;
    return static_cast<uint32_t>(sum - limit);
}

bool SubtractFracSecs(uint64_t in_seconds1, uint32_t in_fraction1, uint64_t in_seconds2, uint32_t in_fraction2,
                      int16_t in_precision, uint64_t& out_seconds, uint32_t& out_fraction)
{
    CORVO_ASSERT((0 <= in_precision) && (TDW_INTERVAL_MAX_FRACTION_PRECISION >= in_precision));
    const uint64_t unit = GetPowerOfTen(static_cast<uint64_t>(in_precision));
    // The return value is true when the first operand is the smaller one, so callers get a
    // magnitude plus a sign. Equal seconds need no borrow.
    if (in_seconds1 == in_seconds2)
    {
        out_seconds = 0;
        out_fraction = in_fraction1 >= in_fraction2 ? in_fraction1 - in_fraction2 : in_fraction2 - in_fraction1;
        return in_fraction1 < in_fraction2;
    }
    const bool firstSmaller = in_seconds1 < in_seconds2;
    uint64_t bigSeconds = firstSmaller ? in_seconds2 : in_seconds1;
    uint64_t bigFraction = firstSmaller ? in_fraction2 : in_fraction1;
    const uint64_t smallSeconds = firstSmaller ? in_seconds1 : in_seconds2;
    const uint64_t smallFraction = firstSmaller ? in_fraction1 : in_fraction2;
    // Borrow one second from the larger operand. For example, at precision 3, (7 s, 100) minus (5
    // s, 900) becomes (6 s, 1100), which gives 1 s and 200.
    if (bigFraction < smallFraction)
    {
        --bigSeconds;
        bigFraction += unit;
    }
    out_seconds = bigSeconds - smallSeconds;
    out_fraction = static_cast<uint32_t>(bigFraction - smallFraction);
    return firstSmaller;
}

void ConvertSlices(const char* in_source, size_t in_length, const size_t* in_indices, size_t in_count,
                   std::span<uint32_t* const> out_fields)
{
    CORVO_ASSERT(in_source);
    CORVO_ASSERT(in_indices || 0 == in_count);
    CORVO_ASSERT(out_fields.size() > in_count);
    size_t start = 0;
    // Field k takes the text from just after separator k-1 up to separator k, and the last slice
    // runs to in_length. So in_count separators fill in_count + 1 fields, and any remaining fields
    // are zeroed.
    for (size_t k = 0; k <= in_count; ++k)
    {
        const size_t end = k < in_count ? in_indices[k] : in_length;
        *out_fields[k] = NumberConverter::ConvertStringToUInt32(in_source + start, end - start, true);
        start = end + 1;
    }
    for (size_t k = in_count + 1; k < out_fields.size(); ++k)
    {
        *out_fields[k] = 0;
    }
}

size_t FindSeparators(const char* in_source, size_t in_length, const char* in_separators, size_t in_count,
                      size_t* out_positions)
{
    size_t found = 0;
    // Only the next expected separator is matched, so separators must appear in the given order.
    // The scan stops at in_length, at a NUL, or once all in_count separators are found.
    for (size_t i = 0; i < in_length && found < in_count && '\0' != in_source[i]; ++i)
    {
        if (in_source[i] == in_separators[found])
        {
            out_positions[found++] = i;
        }
    }
    return found;
}
} // namespace Corvo::Support
