// Small helpers shared by the date-time and interval values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Corvo::Support {
constexpr int16_t TDW_INTERVAL_MAX_FRACTION_PRECISION = 9;
constexpr char TDW_DATE_SEPARATOR = '-';

// 10^n for n <= 19, 10^19 beyond.
constexpr uint64_t GetPowerOfTen(uint64_t in_n)
{
    uint64_t p = 1;
    for (uint64_t i = 0; i < in_n && i < 19; ++i)
    {
        p *= 10;
    }
    return p;
}

// Sum of two fractions of the given precision; a sum reaching 10^precision carries one second.
uint32_t AddFracSecs(uint32_t in_fraction1, uint32_t in_fraction2, int16_t in_precision, uint64_t& io_carry);

// |(s1, f1) - (s2, f2)|; true when the first value is the smaller.
bool SubtractFracSecs(uint64_t in_seconds1, uint32_t in_fraction1, uint64_t in_seconds2, uint32_t in_fraction2,
                      int16_t in_precision, uint64_t& out_seconds, uint32_t& out_fraction);

// Splits text at the separator positions and converts each slice strictly to an unsigned 32-bit
// field; fields after the last slice become 0. Throws the number converter's exceptions.
void ConvertSlices(const char* in_source, size_t in_length, const size_t* in_indices, size_t in_count,
                   std::span<uint32_t* const> out_fields);

// Positions of the expected separators, found in order; stops at the end, a NUL or when all
// were found. Returns how many were found.
size_t FindSeparators(const char* in_source, size_t in_length, const char* in_separators, size_t in_count,
                      size_t* out_positions);
} // namespace Corvo::Support
