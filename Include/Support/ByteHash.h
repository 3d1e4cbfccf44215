// The byte-string hash behind the hash codes of the typed values and the binary collation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvo::Support {
// MurmurHash3 (x64, 128-bit) of the bytes with the seed; the first 64-bit half.
uint64_t HashBytes(const void* in_bytes, size_t in_length, uint32_t in_seed);
} // namespace Corvo::Support
