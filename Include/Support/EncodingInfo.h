// Static facts about each EncodingType: code-unit widths, worst-case sizes, NUL-terminated lengths.
#pragma once

#include "EncodingType.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace Corvo {
namespace Support {
class EncodingInfo
{
public:
    /// Bytes per code unit: 2 for UTF-16, 4 for UTF-32, 1 for everything else.
    static std::int32_t GetNumBytesInCodeUnit(EncodingType in_encoding);

    /// The most code units one character can take in the encoding.
    static std::int32_t GetMaxCodeUnitsPerCharacter(EncodingType in_encoding);

    static std::int32_t GetMaxBytesPerCharacter(EncodingType in_encoding);

    /// Whether every ASCII character is the same single byte in the encoding.
    static bool IsASCIICompatible(EncodingType in_encoding);

    /// Upper bound of the bytes that in_numBytes source bytes become in the target;
    /// SIZE_MAX when the bound does not fit.
    static std::size_t GetMaxBytesAfterConversion(std::size_t in_numBytes, EncodingType in_sourceEncoding,
                                                  EncodingType in_targetEncoding);

    static std::size_t GetMaxBytesAfterConversion(std::int64_t in_numBytes, EncodingType in_sourceEncoding,
                                                  EncodingType in_targetEncoding);

    /// Characters times the most code units per character; SIZE_MAX on overflow.
    static std::size_t GetMaxCodeUnitsForCharacters(std::size_t in_numCharacters, EncodingType in_encoding);

    /// Byte length of a buffer ended by a NUL code unit of the encoding, the NUL not counted.
    static std::int64_t GetNullTerminatedStringLength(const void* in_buffer, EncodingType in_encoding);

    /// Throws "EncodingNotRecog" unless the value is a valid EncodingType.
    static void CheckEncodingType(EncodingType in_encoding);
};
} // namespace Support
} // namespace Corvo
