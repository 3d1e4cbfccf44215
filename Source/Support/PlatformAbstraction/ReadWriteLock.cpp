/*
 * Fills a 16-byte identifier with random bytes and marks it as a version 4 UUID with the RFC 4122
 * variant.
 */
#include "ReadWriteLock.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include <openssl/rand.h>
#include <unistd.h>

namespace Corvo::Support {
// Returns 0 when RAND_bytes succeeded. It returns 1 when the fallback was used instead:
// steady-clock time in bytes 0 to 7, and a counter XORed with the process id shifted left 40 in
// bytes 8 to 15. Either way bytes 6 and 8 then get the version and variant bits.
int32_t CreateSequentialUuid(uint8_t (&out_uuid)[16])
{
    int32_t status = 0;
    if (1 != RAND_bytes(out_uuid, sizeof(out_uuid)))
    {
        // Unique within this machine: process id, clock and a counter.
        static std::atomic<uint64_t> s_counter{0};
        const uint64_t count = s_counter.fetch_add(1) ^ static_cast<uint64_t>(::getpid()) << 40;
        const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::memcpy(out_uuid, &now, 8);
        std::memcpy(out_uuid + 8, &count, 8);
        status = 1;
    }
    out_uuid[6] = static_cast<uint8_t>((out_uuid[6] & 0x0F) | 0x40);
    out_uuid[8] = static_cast<uint8_t>((out_uuid[8] & 0x3F) | 0x80);
    return status;
}
} // namespace Corvo::Support
