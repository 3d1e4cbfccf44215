/*
 * Implements the helpers every conversion functor shares: reading an interval source stored as
 * consecutive 32-bit fields followed by a sign byte, powers of ten and digit counts, and writing
 * ASCII text into narrow or wide application buffers. MakeTextTarget picks the encoding, and
 * DeliverWholeText reports the byte length before it hands the text to WriteAscii, so a call with
 * a null target still learns the size it needs.
 */
#include "TypedDataWrapper/ConversionFunctors/ConversionCore.h"

#include <cstddef>

#include "EncodingInfo.h"

namespace Corvo::Support::Conv {
namespace {
// Checks at compile time that the sign member sits right after FIELD_COUNT 32-bit fields, the
// layout ReadIntervalSource relies on when it reads the sign byte at offset 4 times the field
// count.
template <typename I>
constexpr bool SignFollowsFields()
{
    return offsetof(I, m_isNegative) == sizeof(uint32_t) * I::FIELD_COUNT;
}
static_assert(SignFollowsFields<TDWSingleFieldInterval>() && SignFollowsFields<TDWYearMonthInterval>() &&
              SignFollowsFields<TDWDayHourInterval>() && SignFollowsFields<TDWDayMinuteInterval>() &&
              SignFollowsFields<TDWHourMinuteInterval>() && SignFollowsFields<TDWDaySecondInterval>() &&
              SignFollowsFields<TDWHourSecondInterval>() && SignFollowsFields<TDWMinuteSecondInterval>() &&
              SignFollowsFields<TDWSecondInterval>());

// Index 19 holds 10^19, the largest power of ten a uint64_t can hold; Pow10 clamps larger
// exponents to it.
constexpr uint64_t POWERS[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};
} // namespace

IntervalFields ReadIntervalSource(const void* in_source, const IntervalKind& in_kind)
{
    IntervalFields result;
    const auto* bytes = static_cast<const unsigned char*>(in_source);
    const uint32_t count = in_kind.wholeFields + (in_kind.fraction ? 1u : 0u);
    // Five words cover the widest kind, day to second, with four whole fields and the fraction;
    // memcpy avoids assuming the source is aligned.
    uint32_t words[5] = {};
    std::memcpy(words, bytes, sizeof(uint32_t) * count);
    // Whole fields go to their unit slots starting at the kind's first unit: hour to second (first
    // 1, three fields) fills unit[1] to unit[3].
    for (uint32_t i = 0; i < in_kind.wholeFields; ++i)
        result.unit[in_kind.first + static_cast<int32_t>(i)] = words[i];
    if (in_kind.fraction)
        result.fraction = words[in_kind.wholeFields];
    // For day to second the count is 5, so the sign byte is read at byte 20; any nonzero byte
    // means negative.
    result.negative = 0 != bytes[sizeof(uint32_t) * count];
    return result;
}

uint64_t Pow10(int32_t in_exponent)
{
    CORVO_ASSERT(0 <= in_exponent);
    // An exponent above 19 returns 10^19, not its true power; the assert catches negatives only in
    // checked builds.
    return POWERS[in_exponent > 19 ? 19 : in_exponent];
}

uint32_t CountDigits(uint64_t in_value)
{
    // Zero counts as one digit; 1234 loops three times (123, 12, 1) and returns 4.
    uint32_t digits = 1;
    while (in_value >= 10)
    {
        in_value /= 10;
        ++digits;
    }
    return digits;
}

int32_t UnitWidth(EncodingType in_encoding)
{
    return EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
}

bool WriteAscii(const char* in_text, size_t in_length, void* out_target, int64_t in_capacity, EncodingType in_encoding,
                bool in_terminate)
{
    const int32_t unit = UnitWidth(in_encoding);
    // Five characters in UTF-16 with a terminator need 2 * 6 = 12 bytes.
    const int64_t needed = static_cast<int64_t>(unit) * static_cast<int64_t>(in_length + (in_terminate ? 1 : 0));
    if (needed > in_capacity)
        return false;
    auto* out = static_cast<unsigned char*>(out_target);
    if (1 == unit)
    {
        std::memcpy(out, in_text, in_length);
    }
    else
    {
        // The buffer is cleared first because the loop sets only one byte of each unit.
        std::memset(out, 0, static_cast<size_t>(needed));
        // Big-endian units keep the character in their last byte: offset 3 of each four-byte unit
        // in UTF-32BE, offset 0 in the little-endian encodings.
        const int32_t at = (ENC_UTF16_BE == in_encoding || ENC_UTF32_BE == in_encoding) ? unit - 1 : 0;
        for (size_t i = 0; i < in_length; ++i)
            out[i * unit + at] = static_cast<unsigned char>(in_text[i]);
    }
    if (in_terminate)
        std::memset(out + unit * in_length, 0, static_cast<size_t>(unit));
    return true;
}

TextTarget MakeTextTarget(bool in_wide, const SqlCTypeMetadata& in_target)
{
    TextTarget result;
    result.wide = in_wide;
    if (in_wide)
    {
        const auto own = static_cast<EncodingType>(in_target.GetEncoding());
        // An invalid metadata encoding falls back to the driver manager's, and if that is invalid
        // too, to UTF-16LE.
        result.encoding = ENC_INVALID == own ? corvo_wstring::GetDriverManagerEncoding() : own;
        if (ENC_INVALID == result.encoding)
            result.encoding = ENC_UTF16_LE;
    }
    return result;
}

void DeliverWholeText(std::string_view in_text, const TextTarget& in_to, void* out_target, int64_t* io_length,
                      Listener& in_listener)
{
    const int64_t capacity = *io_length;
    const int32_t unit = in_to.Width();
    *io_length = static_cast<int64_t>(in_text.size()) * unit;
    if (!out_target)
        return;
    // Narrow targets are written as UTF-8 with one byte per character; a text that does not fit
    // writes nothing.
    if (!WriteAscii(in_text.data(), in_text.size(), out_target, capacity, in_to.wide ? in_to.encoding : ENC_UTF8, true))
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
}
} // namespace Corvo::Support::Conv
