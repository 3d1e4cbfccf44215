// The category flags of the standard type tables, as bits, and their stamping onto a metadata.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::Support::TypeCategory {
// Each flag is its own bit, so a type's categories combine with |, for example CHAR | LONG is
// 0x84.
enum Flag : uint16_t
{
    APPROX = 1 << 0,
    BINARY = 1 << 1,
    CHAR = 1 << 2,
    DATETIME = 1 << 3,
    EXACT = 1 << 4,
    INTEGER = 1 << 5,
    INTERVAL = 1 << 6,
    LONG = 1 << 7,
    FRACTION = 1 << 8,
    WIDE = 1 << 9,
    CASE_SENSITIVE = 1 << 10,
};

// Every field is assigned, so a clear bit sets its field to false. Apply replaces earlier values
// instead of adding to them. For example, in_flags = CHAR | WIDE sets only m_isCharacter and
// m_isWideCharacter.
inline void Apply(TypeMetadata& io_metadata, uint16_t in_flags)
{
    io_metadata.m_isApproximateNumeric = in_flags & APPROX;
    io_metadata.m_isBinary = in_flags & BINARY;
    io_metadata.m_isCharacter = in_flags & CHAR;
    io_metadata.m_isDateTime = in_flags & DATETIME;
    io_metadata.m_isExactNumeric = in_flags & EXACT;
    io_metadata.m_isInteger = in_flags & INTEGER;
    io_metadata.m_isInterval = in_flags & INTERVAL;
    io_metadata.m_isLongType = in_flags & LONG;
    io_metadata.m_hasFractionalSeconds = in_flags & FRACTION;
    io_metadata.m_isWideCharacter = in_flags & WIDE;
}
} // namespace Corvo::Support::TypeCategory
