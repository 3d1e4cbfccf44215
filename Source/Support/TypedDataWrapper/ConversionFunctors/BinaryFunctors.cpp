/*
 * Builds the byte images that BINARY targets receive for exact numerics, times, GUIDs and
 * intervals, and hands them to DeliverImage. DeliverImage reports the needed size before copying
 * and refuses a short buffer rather than cutting an image. Raw bytes and hexadecimal text copy as
 * much as fits instead, and post a string truncation whenever something was lost, here or
 * upstream. SourceBytes turns a negative bulk length into its magnitude plus a flag saying the
 * value was already cut.
 */
#include "TypedDataWrapper/ConversionFunctors/BinaryFunctors.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace Corvo::Support::Conv {
namespace {
// Layout of the exact numeric image: exponent, 14 words, word count, 2 reserved bytes, sign,
// flag byte, 2 reserved bytes.
constexpr size_t EXACT_IMAGE = 68;
static_assert(sizeof(TDWExactNumericType) == EXACT_IMAGE);

// Bulk callers mark a value cut short upstream with a negative length.
int64_t SourceBytes(int64_t in_length, bool& out_truncated)
{
    out_truncated = false;
    if (in_length >= 0)
        return in_length;
    // The most negative lengths give 0 bytes rather than being negated, since negating INT64_MIN
    // would overflow.
    if (in_length < -(std::numeric_limits<int64_t>::max() - 5))
        return 0;
    out_truncated = true;
    return -in_length;
}
} // namespace

// Layout: the exponent at 0, up to 14 magnitude words at 4 to 59, the magnitude's own word count
// at 60, the sign at 64 and an invalid flag at 65 (1 when the value is not valid). Every other
// byte stays zero from the memset.
size_t ExactNumericImage(const TDWExactNumericType& in_value, unsigned char (&out_image)[68])
{
    std::memset(out_image, 0, sizeof(out_image));
    const int32_t exponent = in_value.GetExponent();
    std::memcpy(out_image, &exponent, 4);
    const LargeInteger& magnitude = in_value.GetMagnitude();
    const uint16_t count = magnitude.GetWordCount();
    std::memcpy(out_image + 4, magnitude.GetWordArray(), sizeof(uint32_t) * std::min<size_t>(count, 14));
    std::memcpy(out_image + 60, &count, 2);
    const int8_t sign = in_value.GetSign();
    std::memcpy(out_image + 64, &sign, 1);
    out_image[65] = in_value.IsValid() ? 0 : 1;
    return EXACT_IMAGE;
}

size_t TimeImage(const TDWTime& in_value, unsigned char (&out_image)[68])
{
    std::memset(out_image, 0, sizeof(out_image));
    const uint16_t parts[3] = {in_value.Hour, in_value.Minute, in_value.Second};
    std::memcpy(out_image, parts, sizeof(parts));
    std::memcpy(out_image + 6, &in_value.Fraction, 4);
    // Hour, minute and second as 16-bit values in bytes 0 to 5, then the 4-byte fraction at 6, for
    // 10 bytes in all.
    return 10;
}

size_t GuidImage(const TDWGuid& in_value, unsigned char (&out_image)[68])
{
    std::memset(out_image, 0, sizeof(out_image));
    std::memcpy(out_image, &in_value.m_data1, 4);
    std::memcpy(out_image + 4, &in_value.m_data2, 2);
    std::memcpy(out_image + 6, &in_value.m_data3, 2);
    std::memcpy(out_image + 8, in_value.m_data4, 8);
    // The 16 GUID bytes are followed by a validity byte at 16; the image is 20 bytes, its last
    // three zero.
    out_image[16] = in_value.IsValid ? 1 : 0;
    return 20;
}

size_t IntervalImage(const void* in_source, const IntervalKind& in_kind, unsigned char (&out_image)[68])
{
    std::memset(out_image, 0, sizeof(out_image));
    // A kind with 2 whole fields and a fraction has 3 fields: 13 bytes are copied (12 of fields
    // plus the sign byte at 12), the sign is normalised to 0 or 1, and the size returned is 16.
    const size_t fields = in_kind.wholeFields + (in_kind.fraction ? 1 : 0);
    // The fields, the sign byte, then padding up to the next 4 bytes.
    std::memcpy(out_image, in_source, 4 * fields + 1);
    out_image[4 * fields] = out_image[4 * fields] ? 1 : 0;
    return 4 * fields + 4;
}

void DeliverImage(const unsigned char* in_image, size_t in_size, void* out_target, int64_t* io_length,
                  Listener& in_listener)
{
    // *io_length always receives the image size, so a call with a null target learns how much room
    // to provide.
    const int64_t capacity = *io_length;
    *io_length = static_cast<int64_t>(in_size);
    if (!out_target)
        return;
    if (capacity < static_cast<int64_t>(in_size))
        return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    std::memcpy(out_target, in_image, in_size);
}

void IntervalImageToBinaryFunctor::operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length,
                                              Listener& in_listener)
{
    unsigned char image[68];
    const size_t size = IntervalImage(in_source, *m_kind, image);
    DeliverImage(image, size, out_target, io_length, in_listener);
}

void BytesToBinaryFunctor::operator()(const void* in_source, int64_t in_sourceLength, void* out_target,
                                      int64_t* io_length, Listener& in_listener)
{
    // A negative capacity counts as no room.
    const int64_t capacity = std::max<int64_t>(*io_length, 0);
    bool alreadyTruncated = false;
    const int64_t length = SourceBytes(in_sourceLength, alreadyTruncated);
    *io_length = length;
    if (!out_target)
        return;
    const int64_t copied = std::min(capacity, length);
    if (copied > 0)
        std::memcpy(out_target, in_source, static_cast<size_t>(copied));
    if (copied < length || alreadyTruncated)
        PostStringTruncation(in_listener);
}

template <bool WIDE>
void BinaryToHexFunctor<WIDE>::operator()(const void* in_source, int64_t in_sourceLength, void* out_target,
                                          int64_t* io_length, Listener& in_listener)
{
    const int64_t capacity = *io_length;
    bool alreadyTruncated = false;
    const int64_t bytes = SourceBytes(in_sourceLength, alreadyTruncated);
    const int32_t unit = m_to.Width();
    *io_length = 2 * bytes * unit;
    if (!out_target)
        return;
    // Whole bytes only: an even number of digits and a terminator within the capacity.
    const int64_t roomDigits = capacity / unit - 1;
    const int64_t written = roomDigits < 0 ? 0 : std::min<int64_t>(bytes, roomDigits / 2);
    if (roomDigits >= 0)
    {
        // Sized for the digits plus one more char; m_digits is kept between calls, so a column
        // allocates once.
        m_digits.resize(static_cast<size_t>(2 * written) + 1);
        ToBinaryHex(static_cast<const unsigned char*>(in_source), static_cast<size_t>(written), m_digits.data(), false);
        WriteAscii(m_digits.data(), static_cast<size_t>(2 * written), out_target, capacity,
                   m_to.wide ? m_to.encoding : ENC_UTF8, true);
    }
    if (written < bytes || alreadyTruncated)
        PostStringTruncation(in_listener);
}
// operator() is defined in this file, so both widths are instantiated here for the table that uses
// them.
template class BinaryToHexFunctor<false>;
template class BinaryToHexFunctor<true>;
} // namespace Corvo::Support::Conv
