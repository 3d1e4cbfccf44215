/*
 * Hashes a byte range to 64 bits under a seed. Two 64-bit lanes absorb the input in 16-byte
 * blocks, the last 0 to 15 bytes are folded in as little-endian partial words, and then the
 * length, a cross-add and FinalMix settle both lanes before their sum is returned.
 */
#include "ByteHash.h"

#include <bit>
#include <cstring>

namespace Corvo::Support {
namespace {
constexpr uint64_t C1 = 0x87c37b91114253d5ull;
constexpr uint64_t C2 = 0x4cf5ad432745937full;

uint64_t FinalMix(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}
} // namespace

uint64_t HashBytes(const void* in_bytes, size_t in_length, uint32_t in_seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(in_bytes);
    const size_t blocks = in_length / 16;
    uint64_t h1 = in_seed;
    uint64_t h2 = in_seed;
    for (size_t i = 0; i < blocks; ++i)
    {
        uint64_t k1 = 0;
        uint64_t k2 = 0;
        // memcpy reads words from unaligned input in the host's byte order, while the tail below
        // is assembled little-endian, so block hashes can differ between little- and big-endian
        // hosts.
        std::memcpy(&k1, data + 16 * i, 8);
        std::memcpy(&k2, data + 16 * i + 8, 8);
        k1 *= C1;
        k1 = std::rotl(k1, 31);
        k1 *= C2;
        h1 ^= k1;
        h1 = std::rotl(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52dce729;
        k2 *= C2;
        k2 = std::rotl(k2, 33);
        k2 *= C1;
        h2 ^= k2;
        h2 = std::rotl(h2, 31);
        h2 += h1;
        h2 = h2 * 5 + 0x38495ab5;
    }
    const uint8_t* tail = data + 16 * blocks;
    const size_t rest = in_length & 15;
    uint64_t k1 = 0;
    uint64_t k2 = 0;
    // Tail bytes 9 to 16 go into k2 and bytes 1 to 8 into k1, each shifted to its byte position:
    // with 10 bytes left over, tail[8] and tail[9] become k2's two low bytes.
    for (size_t i = rest; i > 8; --i)
    {
        k2 ^= uint64_t(tail[i - 1]) << (8 * (i - 9));
    }
    for (size_t i = rest < 8 ? rest : 8; i > 0; --i)
    {
        k1 ^= uint64_t(tail[i - 1]) << (8 * (i - 1));
    }
    if (rest > 8)
    {
        k2 *= C2;
        k2 = std::rotl(k2, 33);
        k2 *= C1;
        h2 ^= k2;
    }
    if (rest > 0)
    {
        k1 *= C1;
        k1 = std::rotl(k1, 31);
        k1 *= C2;
        h1 ^= k1;
    }
    h1 ^= in_length;
    h2 ^= in_length;
    h1 += h2;
    h2 += h1;
    h1 = FinalMix(h1);
    h2 = FinalMix(h2);
    h1 += h2;
    return h1;
}
} // namespace Corvo::Support
