/*
 * Answers size questions about the EncodingType encodings: bytes per code unit, code units and
 * bytes per character, ASCII compatibility, worst-case sizes after a conversion, and the length of
 * a NUL-terminated buffer. Per-encoding facts come from ENCODING_FACTS, one row per
 * CORVO_ENCODING_TABLE entry, indexed by enum value. Values outside 0..ENC_MAX get fixed defaults
 * instead of a table read.
 */
#include "EncodingInfo.h"

#include "Corvo.h"
#include "Exceptions/SupportErrors.h"

#include <cmath>
#include <cstring>
#include <iterator>

using namespace Corvo::Support;

namespace {
struct EncodingFacts
{
    std::int32_t maxCodeUnits;
    bool asciiSuperset;
};

#define CORVO_ENCODING_FACT(value, name, maxUnits, ascii) {maxUnits, ascii},
constexpr EncodingFacts ENCODING_FACTS[] = {CORVO_ENCODING_TABLE(CORVO_ENCODING_FACT)};
#undef CORVO_ENCODING_FACT
// The table must have exactly one row per encoding, or indexing by enum value would read the wrong
// row.
static_assert(std::size(ENCODING_FACTS) == ENC_COUNT);

bool IsValid(EncodingType in_encoding)
{
    // The unsigned cast wraps a negative value to a large one, so a single comparison rejects it
    // too.
    return static_cast<std::uint32_t>(in_encoding) <= static_cast<std::uint32_t>(ENC_MAX);
}

// Length of a NUL-terminated buffer whose code units are in_unit bytes wide.
template <typename UnitT>
std::int64_t WideLength(const void* in_buffer)
{
    const unsigned char* p = static_cast<const unsigned char*>(in_buffer);
    std::int64_t units = 0;
    for (;; ++units, p += sizeof(UnitT))
    {
        UnitT unit;
        // memcpy reads the unit whatever the alignment of the buffer.
        std::memcpy(&unit, p, sizeof(UnitT));
        if (0 == unit)
        {
            // The result counts bytes, not code units, and leaves out the terminator: three UTF-16
            // units before the zero give 6.
            return units * static_cast<std::int64_t>(sizeof(UnitT));
        }
    }
}
} // namespace

std::int32_t EncodingInfo::GetNumBytesInCodeUnit(EncodingType in_encoding)
{
    switch (in_encoding)
    {
        case ENC_UTF16_LE:
        case ENC_UTF16_BE:
            return 2;
        case ENC_UTF32_LE:
        case ENC_UTF32_BE:
            return 4;
        default:
            return 1;
    }
}

std::int32_t EncodingInfo::GetMaxCodeUnitsPerCharacter(EncodingType in_encoding)
{
    // Unknown values answer 2 instead of indexing the table.
    return IsValid(in_encoding) ? ENCODING_FACTS[in_encoding].maxCodeUnits : 2;
}

std::int32_t EncodingInfo::GetMaxBytesPerCharacter(EncodingType in_encoding)
{
    return GetNumBytesInCodeUnit(in_encoding) * GetMaxCodeUnitsPerCharacter(in_encoding);
}

bool EncodingInfo::IsASCIICompatible(EncodingType in_encoding)
{
    return IsValid(in_encoding) && ENCODING_FACTS[in_encoding].asciiSuperset;
}

std::size_t EncodingInfo::GetMaxBytesAfterConversion(std::size_t in_numBytes, EncodingType in_sourceEncoding,
                                                     EncodingType in_targetEncoding)
{
    // The same encoding, or ASCII into an ASCII superset, keeps the byte count.
    if ((in_sourceEncoding == in_targetEncoding) ||
        ((ENC_US_ASCII == in_sourceEncoding) && IsASCIICompatible(in_targetEncoding)))
    {
        return in_numBytes;
    }

    // The factor is an upper bound because a source character takes at least one source code unit.
    // A target of 4 bytes per character from a 2-byte source gives 2, so 10 bytes become 20.
    const double factor = static_cast<double>(GetMaxBytesPerCharacter(in_targetEncoding)) /
                          static_cast<double>(GetNumBytesInCodeUnit(in_sourceEncoding));
    constexpr double TWO_POW_64 = 18446744073709551616.0;
    // A product above 2^64 saturates to SIZE_MAX instead of overflowing the conversion.
    if ((TWO_POW_64 / factor) < static_cast<double>(in_numBytes))
    {
        return SIZE_MAX;
    }
    const double bound = std::ceil(static_cast<double>(in_numBytes) * factor);
    // The double nearest a count close to 2^64 can be 2^64 itself, which size_t cannot hold.
    return (bound >= TWO_POW_64) ? SIZE_MAX : static_cast<std::size_t>(bound);
}

std::size_t EncodingInfo::GetMaxBytesAfterConversion(std::int64_t in_numBytes, EncodingType in_sourceEncoding,
                                                     EncodingType in_targetEncoding)
{
    return GetMaxBytesAfterConversion(
        NumericCast<std::size_t>(in_numBytes, "Corvo::Support::EncodingInfo::GetMaxBytesAfterConversion", __FILE__,
                                 __LINE__),
        in_sourceEncoding, in_targetEncoding);
}

std::size_t EncodingInfo::GetMaxCodeUnitsForCharacters(std::size_t in_numCharacters, EncodingType in_encoding)
{
    const std::size_t perChar = static_cast<std::size_t>(GetMaxCodeUnitsPerCharacter(in_encoding));
    // Saturates to SIZE_MAX when in_numCharacters * perChar would overflow; zero characters skip
    // the division and give 0.
    if ((0 != in_numCharacters) && ((SIZE_MAX / in_numCharacters) < perChar))
    {
        return SIZE_MAX;
    }
    return in_numCharacters * perChar;
}

std::int64_t EncodingInfo::GetNullTerminatedStringLength(const void* in_buffer, EncodingType in_encoding)
{
    // The terminator is one zero code unit of the encoding's width, so wide buffers are scanned
    // unit by unit: a byte-wise strlen would stop inside the first ASCII character.
    switch (GetNumBytesInCodeUnit(in_encoding))
    {
        case 2:
            return WideLength<std::uint16_t>(in_buffer);
        case 4:
            return WideLength<std::uint32_t>(in_buffer);
        default:
            // Byte-wide and unknown encodings count bytes up to the first zero byte.
            return static_cast<std::int64_t>(std::strlen(static_cast<const char*>(in_buffer)));
    }
}

void EncodingInfo::CheckEncodingType(EncodingType in_encoding)
{
    // Any value outside 0..ENC_MAX throws the encoding-not-recognized error.
    if (!IsValid(in_encoding))
    {
        Errors::ThrowEncodingNotRecog();
    }
}
