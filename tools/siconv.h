// Fast conversion between the Unicode forms and the two Western code pages, without ICU.
// Conversions work directly on the caller's memory, write whole characters only and
// substitute instead of failing; their results match ICU's converters byte for byte in strict
// mode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvo {

struct buf;

// The siconv types equal the EncodingType numbers of the same encodings.
enum SiconvType : int
{
    SICONV_UTF8 = 0,
    SICONV_UTF16LE = 1,
    SICONV_UTF16BE = 2,
    SICONV_UTF32LE = 3,
    SICONV_UTF32BE = 4,
    SICONV_LATIN1 = 5,
    SICONV_CP1252 = 6,
    SICONV_TYPE_COUNT = 7
};

constexpr int SICONV_FINAL = 1;  // no more input follows
constexpr int SICONV_STRICT = 2; // well-formed UTF-8 only (ICU's maximal-subpart substitution)

// Results of a conversion.
constexpr int32_t SICONV_OK = 0;
constexpr int32_t SICONV_BAD_INPUT = -1;  // reserved: these functions substitute instead
constexpr int32_t SICONV_NEED_INPUT = -2; // the source ends inside a character
constexpr int32_t SICONV_TARGET_FULL = -3;

// A conversion over plain memory: reads src[srcPos, srcLen), writes dst[dstPos, dstLen) and
// advances both positions past what it consumed and wrote.
struct siconv_io
{
    const unsigned char* src;
    size_t srcLen;
    size_t srcPos;
    unsigned char* dst;
    size_t dstLen;
    size_t dstPos;
};

using siconv_mem_fn = int32_t (*)(siconv_io& io, int flags);

// The buffer form: reads the source from get to put and writes the target from put to size,
// moving source get and target put.
using siconv_fn = int32_t (*)(buf* src, buf* dst, int flags);

// Null when either type is SICONV_TYPE_COUNT or more, or the pair has no function.
siconv_mem_fn siconv_mem_func(int src, int dst);
siconv_fn siconv_func(int src, int dst);

// The largest number of target bytes that n source bytes can produce; -1 for an unknown type or
// a result beyond INT32_MAX.
int32_t siconv_size(int src, int dst, uint64_t n);

// Appends the substitution sequence of the target type to the buffer, growing it if needed.
int siconv_sub(int dst, buf* out);

// The siconv type of an encoding name (case-insensitive), -1 when unknown.
int siconv_type(const char* name);

// Maps an EncodingType number to a siconv type: 0..6 as they are, ibm-5348 (96) as cp1252,
// everything else SICONV_TYPE_COUNT.
inline int siconv_type_of_encoding(int encoding)
{
    if (encoding >= 0 && encoding < SICONV_TYPE_COUNT)
        return encoding;
    return encoding == 96 ? SICONV_CP1252 : SICONV_TYPE_COUNT;
}

} // namespace Corvo
