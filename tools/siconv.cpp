// Table-driven conversions: one decoder per source type, one encoder per target type, joined by a
// template loop. Runs of characters that need no table (ASCII, latin1 into the wide forms, short
// UTF-16 units) go through SSE2 blocks of 16 source bytes.
#include "tools/siconv.h"

#include "tools/ascii.h"
#include "tools/buf.h"
#include "tools/trace.h"

#include <emmintrin.h>

#include <array>
#include <cstring>
#include <utility>
#include <type_traits>
#include <strings.h>

namespace Corvo {
namespace {

// Every decoder yields this code point for a malformed or truncated sequence, and the encoders
// then write it like any other character, so a Latin-1 or cp1252 target turns it into SUB_BYTE
// because it is neither below 0x100 nor default-ignorable.
constexpr uint32_t REPLACEMENT = 0xFFFD;
// The single byte that the Latin-1 and cp1252 targets write for a code point they cannot
// represent.
constexpr uint8_t SUB_BYTE = 0x1A;

// ---- cp1252 -------------------------------------------------------------------------------

// Bytes 80..9F; the five bytes Windows-1252 leaves undefined map to the C1 control of the same
// value, as ICU's ibm-5348 table does.
constexpr uint16_t CP1252_HIGH[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Inverts Cp1252Dec: code points below 0x80 and from 0xA0 to 0xFF are the byte itself, and
// anything else is looked up among the 32 values decoded from bytes 80..9F.
inline uint8_t Cp1252Encode(uint32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100))
        return static_cast<uint8_t>(cp);
    // Linear search: a value found at index i encodes as byte 0x80 + i, so a code point decoded
    // from byte 0x85 encodes back to 0x85.
    for (int i = 0; i < 32; ++i)
    {
        if (CP1252_HIGH[i] == cp)
            return static_cast<uint8_t>(0x80 + i);
    }
    // Reached for every code point outside the identity ranges and the table, including
    // REPLACEMENT.
    return SUB_BYTE;
}

// ICU's substitution callback drops an unmappable default-ignorable code point instead of writing
// the substitution byte; the single-byte targets do the same to stay identical to ICU.
inline bool IsDefaultIgnorable(uint32_t c)
{
    // The encoders consult this only for code points of 0x100 and above, so a Latin-1 character is
    // never dropped; Width and Put must test the same condition, or Convert would advance by a
    // width that Put did not write.
    return c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || (c >= 0x17B4 && c <= 0x17B5) ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
           (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

// ---- decoders -----------------------------------------------------------------------------
// decode(src, avail, flags, cp, len) -> 0, or SICONV_NEED_INPUT with nothing consumed.
// kDirect: code points below it are the single source byte or unit itself (for the fast runs).

struct Utf8Dec
{
    // Bytes per source unit; FastRun takes its byte-block path when this is 1 and its narrowing
    // path when it is 2.
    static constexpr int kUnit = 1;
    // Only ASCII is direct, since every byte from 0x80 up starts or continues a multi-byte
    // sequence.
    static constexpr uint32_t kDirect = 0x80;

    // Decodes one well-formed character, or replaces the maximal valid prefix of an ill-formed
    // one; whenever it returns 0, len is at least 1, so Convert always makes progress.
    static int32_t Strict(const unsigned char* s, size_t avail, int flags, uint32_t& cp, size_t& len)
    {
        const uint32_t b0 = s[0];
        if (b0 < 0x80)
        {
            cp = b0;
            len = 1;
            return 0;
        }
        // Stray continuation bytes (80..BF), the overlong leads C0 and C1, and F5..FF are each
        // replaced on their own, consuming one byte.
        if (b0 < 0xC2 || b0 > 0xF4)
        {
            cp = REPLACEMENT;
            len = 1;
            return 0;
        }
        // Sequence length from the lead byte: C2..DF give 2, E0..EF give 3, and F0..F4 give 4.
        const size_t n = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        // lo and hi bound only the second byte; the four special leads narrow it so that overlong
        // forms, surrogates and values above U+10FFFF fail there, e.g. E0 80 gives REPLACEMENT
        // with len 1.
        unsigned lo = 0x80, hi = 0xBF;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
        else if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
        // Keeps the lead's payload bits (5, 4 or 3 for n = 2, 3, 4); for C3 A9, 0xC3 & 0x1F = 3,
        // then (3 << 6) | 0x29 = 0xE9.
        uint32_t v = b0 & (0x7F >> n);
        for (size_t i = 1; i < n; ++i)
        {
            // The input ends inside the sequence.
            if (i >= avail)
            {
                // Without SICONV_FINAL nothing is consumed, so the caller can append more input
                // and call again from the same lead byte.
                if (!(flags & SICONV_FINAL))
                    return SICONV_NEED_INPUT;
                cp = REPLACEMENT;
                // With SICONV_FINAL, the truncated but so far valid prefix becomes one
                // REPLACEMENT.
                len = i;
                return 0;
            }
            const unsigned c = s[i];
            // len = i consumes only the valid prefix, so the offending byte is decoded afresh as a
            // lead on the next call: E2 82 41 gives REPLACEMENT with len 2, then 'A'.
            if (c < lo || c > hi)
            {
                cp = REPLACEMENT;
                len = i;
                return 0;
            }
            // Only the second byte has the narrowed range; later ones take any continuation byte.
            lo = 0x80;
            hi = 0xBF;
            v = (v << 6) | (c & 0x3F);
        }
        cp = v;
        len = n;
        return 0;
    }

    // Accepts any lead from C0 to FE, reads the full length that its leading one bits announce,
    // and only then rejects; unlike Strict, a rejected complete sequence is consumed whole.
    static int32_t Lenient(const unsigned char* s, size_t avail, int flags, uint32_t& cp, size_t& len)
    {
        const uint32_t b0 = s[0];
        if (b0 < 0x80)
        {
            cp = b0;
            len = 1;
            return 0;
        }
        // A stray continuation byte or FF is replaced on its own.
        if (b0 < 0xC0 || b0 == 0xFF)
        {
            cp = REPLACEMENT;
            len = 1;
            return 0;
        }
        // n becomes the count of leading one bits, capped at 7: C0..DF give 2, E0..EF give 3,
        // F0..F7 give 4, F8..FB give 5, FC and FD give 6, and FE gives 7.
        size_t n = 2;
        while (n < 7 && (b0 & (0x80u >> n)))
            ++n;
        // 64 bits, because up to six continuation bytes add 36 payload bits; for n = 7 the mask is
        // zero.
        uint64_t v = b0 & (0x7Fu >> n);
        for (size_t i = 1; i < n; ++i)
        {
            if (i >= avail)
            {
                if (!(flags & SICONV_FINAL))
                    return SICONV_NEED_INPUT;
                cp = REPLACEMENT;
                len = i;
                return 0;
            }
            const unsigned c = s[i];
            // Each continuation byte must have the form 10xxxxxx.
            if ((c & 0xC0) != 0x80)
            {
                cp = REPLACEMENT;
                len = i;
                return 0;
            }
            v = (v << 6) | (c & 0x3F);
        }
        len = n;
        // Indexed by n to reject overlong forms: C0 80 decodes to 0, which is below 0x80, and so
        // becomes REPLACEMENT with len 2. The n > 4 test runs first, so the index stays within the
        // five entries.
        static constexpr uint32_t MIN_FOR_LENGTH[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Values above U+10FFFF cannot be encoded in UTF-16 and would corrupt the output.
        if (n > 4 || v < MIN_FOR_LENGTH[n] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
            cp = REPLACEMENT;
        else
            cp = static_cast<uint32_t>(v);
        return 0;
    }

    // SICONV_STRICT chooses the decoder on each call, so one conversion can switch between them.
    static int32_t Decode(const unsigned char* s, size_t avail, int flags, uint32_t& cp, size_t& len)
    {
        return (flags & SICONV_STRICT) ? Strict(s, avail, flags, cp, len) : Lenient(s, avail, flags, cp, len);
    }
};

// Every byte is its own code point and no sequence spans bytes, so it never asks for more input,
// and kDirect 0x100 makes every byte direct.
struct Latin1Dec
{
    static constexpr int kUnit = 1;
    static constexpr uint32_t kDirect = 0x100;
    static int32_t Decode(const unsigned char* s, size_t, int, uint32_t& cp, size_t& len)
    {
        cp = s[0];
        len = 1;
        return 0;
    }
};

// Bytes 80..9F go through CP1252_HIGH; all other bytes are Latin-1.
struct Cp1252Dec
{
    static constexpr int kUnit = 1;
    static constexpr uint32_t kDirect = 0x80;
    static int32_t Decode(const unsigned char* s, size_t, int, uint32_t& cp, size_t& len)
    {
        const uint32_t b = s[0];
        // b - 0x80 lies in 0..31 because of the range test.
        cp = (b >= 0x80 && b < 0xA0) ? CP1252_HIGH[b - 0x80] : b;
        len = 1;
        return 0;
    }
};

// Byte order is a template parameter, so each order gets its own Decode and FastRun picks its byte
// swap at compile time.
template <bool BigEndian>
struct Utf16Dec
{
    static constexpr int kUnit = 2;
    // Every unit below the first surrogate is one code point equal to the unit.
    static constexpr uint32_t kDirect = 0xD800;
    static uint32_t Unit(const unsigned char* s)
    {
        // A big-endian unit has its high byte first.
        return BigEndian ? (uint32_t(s[0]) << 8 | s[1]) : (uint32_t(s[1]) << 8 | s[0]);
    }
    static int32_t Decode(const unsigned char* s, size_t avail, int flags, uint32_t& cp, size_t& len)
    {
        // Fewer than two bytes always returns SICONV_NEED_INPUT, whatever the flags.
        if (avail < 2)
            return SICONV_NEED_INPUT;
        const uint32_t u = Unit(s);
        len = 2;
        // A non-surrogate unit is the code point itself.
        if (u < 0xD800 || u > 0xDFFF)
        {
            cp = u;
            return 0;
        }
        // A low surrogate with no high surrogate before it is replaced, consuming its two bytes.
        if (u >= 0xDC00)
        {
            cp = REPLACEMENT;
            return 0;
        }
        // A high surrogate at the end of the input waits for more input unless SICONV_FINAL is
        // set.
        if (avail < 4)
        {
            if (!(flags & SICONV_FINAL))
                return SICONV_NEED_INPUT;
            cp = REPLACEMENT;
            return 0;
        }
        const uint32_t u2 = Unit(s + 2);
        // If a high surrogate is not followed by a low one, only the high unit is consumed (len
        // stays 2), so the next unit is decoded on its own.
        if (u2 < 0xDC00 || u2 > 0xDFFF)
        {
            cp = REPLACEMENT;
            return 0;
        }
        // D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
        cp = ((u - 0xD800) << 10) + (u2 - 0xDC00) + 0x10000;
        len = 4;
        return 0;
    }
};

// ---- encoders -----------------------------------------------------------------------------
// Width(cp) and Put(cp, out); kDirect: code points below it are one target unit equal to the
// code point, so a run of them is a widening or narrowing copy.

struct Utf8Enc
{
    static constexpr int kUnit = 1;
    static constexpr uint32_t kDirect = 0x80;
    // Must match what Put writes, because Convert checks room with Width and then advances dp by
    // it.
    static size_t Width(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }
    // Code points are at most 0x10FFFF: Lenient rejects larger values, Strict bounds the byte
    // after F4, and UTF-16 cannot exceed it.
    static void Put(uint32_t cp, unsigned char* d)
    {
        if (cp < 0x80)
        {
            d[0] = uint8_t(cp);
            return;
        }
        if (cp < 0x800)
        {
            d[0] = uint8_t(0xC0 | cp >> 6);
            d[1] = uint8_t(0x80 | (cp & 0x3F));
            return;
        }
        if (cp < 0x10000)
        {
            d[0] = uint8_t(0xE0 | cp >> 12);
            d[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            d[2] = uint8_t(0x80 | (cp & 0x3F));
            return;
        }
        // The four-byte form covers 0x10000..0x10FFFF.
        d[0] = uint8_t(0xF0 | cp >> 18);
        d[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        d[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        d[3] = uint8_t(0x80 | (cp & 0x3F));
    }
};

template <bool BigEndian>
struct Utf16Enc
{
    static constexpr int kUnit = 2;
    static constexpr uint32_t kDirect = 0xD800;
    // Code points from 0x10000 up take a surrogate pair.
    static size_t Width(uint32_t cp) { return cp < 0x10000 ? 2 : 4; }
    static void Unit(uint32_t u, unsigned char* d)
    {
        if (BigEndian)
        {
            d[0] = uint8_t(u >> 8);
            d[1] = uint8_t(u);
        }
        else
        {
            d[0] = uint8_t(u);
            d[1] = uint8_t(u >> 8);
        }
    }
    static void Put(uint32_t cp, unsigned char* d)
    {
        if (cp < 0x10000)
        {
            Unit(cp, d);
            return;
        }
        // 0x1F600 becomes 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives
        // DE00.
        cp -= 0x10000;
        Unit(0xD800 + (cp >> 10), d);
        Unit(0xDC00 + (cp & 0x3FF), d + 2);
    }
};

template <bool BigEndian>
struct Utf32Enc
{
    static constexpr int kUnit = 4;
    // No code point reaches 0x110000, so for a UTF-32 target only the source's kDirect sets the
    // FastRun limit.
    static constexpr uint32_t kDirect = 0x110000;
    static size_t Width(uint32_t) { return 4; }
    static void Put(uint32_t cp, unsigned char* d)
    {
        // The top byte is always zero, because code points fit in 21 bits.
        if (BigEndian)
        {
            d[0] = 0;
            d[1] = uint8_t(cp >> 16);
            d[2] = uint8_t(cp >> 8);
            d[3] = uint8_t(cp);
        }
        else
        {
            d[0] = uint8_t(cp);
            d[1] = uint8_t(cp >> 8);
            d[2] = uint8_t(cp >> 16);
            d[3] = 0;
        }
    }
};

struct Latin1Enc
{
    static constexpr int kUnit = 1;
    static constexpr uint32_t kDirect = 0x100;
    // A default-ignorable code point above 0xFF has width 0, so Convert consumes it and writes
    // nothing.
    static size_t Width(uint32_t cp) { return cp >= 0x100 && IsDefaultIgnorable(cp) ? 0 : 1; }
    static void Put(uint32_t cp, unsigned char* d)
    {
        // Same condition as Width; otherwise every character is written as one byte, with SUB_BYTE
        // for anything above 0xFF.
        if (cp < 0x100 || !IsDefaultIgnorable(cp))
            d[0] = cp < 0x100 ? uint8_t(cp) : SUB_BYTE;
    }
};

struct Cp1252Enc
{
    static constexpr int kUnit = 1;
    static constexpr uint32_t kDirect = 0x80;
    // Same rule as Latin1Enc, so both single-byte targets drop the same characters.
    static size_t Width(uint32_t cp) { return cp >= 0x100 && IsDefaultIgnorable(cp) ? 0 : 1; }
    static void Put(uint32_t cp, unsigned char* d)
    {
        // Cp1252Encode never looks at ignorables, so this test runs first.
        if (cp < 0x100 || !IsDefaultIgnorable(cp))
            d[0] = Cp1252Encode(cp);
    }
};

// ---- SSE2 runs ----------------------------------------------------------------------------

// Writes 16 code points held as bytes in v in the target's unit layout.
template <class Enc>
inline void StoreBytesAs(__m128i v, unsigned char* d)
{
    // The zero vector provides the high bytes when the 16 bytes are widened.
    const __m128i z = _mm_setzero_si128();
    if constexpr (Enc::kUnit == 1)
    {
        // A byte target takes the block unchanged.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }
    else if constexpr (std::is_same_v<Enc, Utf16Enc<false>>)
    {
        // Little-endian pairs each byte with a following zero, turning 16 bytes into 32.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi8(v, z));
    }
    else if constexpr (std::is_same_v<Enc, Utf16Enc<true>>)
    {
        // Big-endian puts the zero byte first.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(z, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi8(z, v));
    }
    else
    {
        // UTF-32 widens twice, into four stores of 64 bytes in all; big-endian places three zero
        // bytes before each character byte.
        constexpr bool be = std::is_same_v<Enc, Utf32Enc<true>>;
        const __m128i lo = be ? _mm_unpacklo_epi8(z, v) : _mm_unpacklo_epi8(v, z);
        const __m128i hi = be ? _mm_unpackhi_epi8(z, v) : _mm_unpackhi_epi8(v, z);
        auto* o = reinterpret_cast<__m128i*>(d);
        _mm_storeu_si128(o, be ? _mm_unpacklo_epi16(z, lo) : _mm_unpacklo_epi16(lo, z));
        _mm_storeu_si128(o + 1, be ? _mm_unpackhi_epi16(z, lo) : _mm_unpackhi_epi16(lo, z));
        _mm_storeu_si128(o + 2, be ? _mm_unpacklo_epi16(z, hi) : _mm_unpacklo_epi16(hi, z));
        _mm_storeu_si128(o + 3, be ? _mm_unpackhi_epi16(z, hi) : _mm_unpackhi_epi16(hi, z));
    }
}

// Converts 16-byte blocks while their characters are direct in both the source and the target;
// stops after the direct prefix of a block, or when the target lacks room for the widest result
// of a block. A byte source then goes on with the direct characters one at a time.
template <class Dec, class Enc>
inline void FastRun(const unsigned char* s, size_t& sp, size_t sl, unsigned char* d, size_t& dp, size_t dl)
{
    // The smaller of the two kDirect values: UTF-8 to UTF-16LE gives 0x80, and Latin-1 to UTF-32
    // gives 0x100.
    constexpr uint32_t limit = Dec::kDirect < Enc::kDirect ? Dec::kDirect : Enc::kDirect;
    if constexpr (Dec::kUnit == 1)
    {
        // Bytes the target receives for one block of 16 source bytes.
        constexpr size_t out = 16 * Enc::kUnit;
        // Both room checks are needed, because StoreBytesAs writes the whole widened block before
        // any byte is checked.
        while (sl - sp >= 16 && dl - dp >= out)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + sp));
            StoreBytesAs<Enc>(v, d + dp);
            // Only a limit of 0x80 can meet a non-direct byte; with 0x100 every byte is direct, so
            // whole blocks pass unchecked.
            if constexpr (limit == 0x80)
            {
                // Keep the direct prefix of the block; the bytes stored beyond it lie in the
                // target's free room and are overwritten by what follows.
                if (const int mask = _mm_movemask_epi8(v))
                {
                    // The movemask sets one bit for each byte of 0x80 or more, and the lowest bit
                    // marks the first of them: if it is byte 5, then sp += 5 and dp += 5 * kUnit,
                    // and Convert decodes that byte next.
                    const int k = __builtin_ctz(static_cast<unsigned>(mask));
                    sp += k;
                    dp += k * Enc::kUnit;
                    return;
                }
            }
            sp += 16;
            dp += out;
        }
        // The direct characters of a short value, or of the tail of a long one, one by one.
        while (sp < sl && s[sp] < limit && dl - dp >= Enc::kUnit)
        {
            // For direct bytes the code point equals the byte.
            Enc::Put(s[sp], d + dp);
            ++sp;
            dp += Enc::kUnit;
        }
    }
    else if constexpr (Enc::kUnit == 1)
    {
        // UTF-16 units below 0x80 (or 0x100 for latin1) narrowed to bytes, 8 at a time.
        constexpr bool be = std::is_same_v<Dec, Utf16Dec<true>>;
        // A unit AND this mask is zero exactly when the unit is below the limit, e.g. 0x007F &
        // 0xFF80 = 0 but 0x00E9 & 0xFF80 != 0.
        const __m128i high = _mm_set1_epi16(static_cast<short>(limit == 0x80 ? 0xFF80 : 0xFF00));
        const __m128i z = _mm_setzero_si128();
        // 16 source bytes are 8 units, which narrow to 8 target bytes.
        while (sl - sp >= 16 && dl - dp >= 8)
        {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + sp));
            // Swaps the two bytes of each 16-bit lane, so that later steps see the unit's value.
            if (be)
                v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            // Stores 8 bytes, saturating; bytes stored for units past the direct prefix land in
            // free room and are overwritten by what follows.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + dp), _mm_packus_epi16(v, v));
            // cmpeq sets both bytes of each direct unit, and the XOR leaves two set bits for each
            // non-direct one: if units 0..2 are ASCII and unit 3 is 0x00E9 with limit 0x80, bits 6
            // and 7 are set and k = 3.
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), z)) ^ 0xFFFF;
            if (mask)
            {
                const int k = __builtin_ctz(static_cast<unsigned>(mask)) / 2;
                sp += 2 * k;
                dp += k;
                return;
            }
            sp += 16;
            dp += 8;
        }
    }
}

// Each call runs until the source is used up, a character is incomplete, or the target cannot take
// the next character.
template <class Dec, class Enc>
int32_t Convert(siconv_io& io, int flags)
{
    const unsigned char* s = io.src;
    unsigned char* d = io.dst;
    size_t sp = io.srcPos, dp = io.dstPos;
    const size_t sl = io.srcLen, dl = io.dstLen;
    int32_t rc = SICONV_OK;
    while (sp < sl)
    {
        // May consume nothing, e.g. when the next character is not direct.
        FastRun<Dec, Enc>(s, sp, sl, d, dp, dl);
        if (sp >= sl)
            break;
        uint32_t cp;
        size_t len;
        // On failure nothing is consumed, so sp stays at the start of the incomplete character for
        // the next call.
        if (Dec::Decode(s + sp, sl - sp, flags, cp, len) != 0)
        {
            rc = SICONV_NEED_INPUT;
            break;
        }
        // Width 0 (a dropped ignorable) still advances sp.
        const size_t w = Enc::Width(cp);
        // The room check runs before Put, so only whole characters are written, and sp stays at
        // the character that did not fit.
        if (dl - dp < w)
        {
            rc = SICONV_TARGET_FULL;
            break;
        }
        Enc::Put(cp, d + dp);
        dp += w;
        sp += len;
    }
    // Positions are written back on every exit, including the two failures.
    io.srcPos = sp;
    io.dstPos = dp;
    return rc;
}

// ---- tables -------------------------------------------------------------------------------

using U8 = Utf8Dec;
using U16L = Utf16Dec<false>;
using U16B = Utf16Dec<true>;
using L1 = Latin1Dec;
using W = Cp1252Dec;
using E8 = Utf8Enc;
using E16L = Utf16Enc<false>;
using E16B = Utf16Enc<true>;
using E32L = Utf32Enc<false>;
using E32B = Utf32Enc<true>;
using EL1 = Latin1Enc;
using EW = Cp1252Enc;

// Identity pairs, UTF-32 sources, UTF-16 to UTF-16/32 and cp1252 to UTF-32 are left to ICU.
constexpr siconv_mem_fn MEM_TABLE[SICONV_TYPE_COUNT * SICONV_TYPE_COUNT] = {
    // UTF-8
    nullptr,
    Convert<U8, E16L>,
    Convert<U8, E16B>,
    Convert<U8, E32L>,
    Convert<U8, E32B>,
    Convert<U8, EL1>,
    Convert<U8, EW>,
    // UTF-16LE
    Convert<U16L, E8>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    Convert<U16L, EL1>,
    Convert<U16L, EW>,
    // UTF-16BE
    Convert<U16B, E8>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    Convert<U16B, EL1>,
    Convert<U16B, EW>,
    // UTF-32LE
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // UTF-32BE
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // latin1
    Convert<L1, E8>,
    Convert<L1, E16L>,
    Convert<L1, E16B>,
    Convert<L1, E32L>,
    Convert<L1, E32B>,
    nullptr,
    Convert<L1, EW>,
    // cp1252
    Convert<W, E8>,
    Convert<W, E16L>,
    Convert<W, E16B>,
    nullptr,
    nullptr,
    Convert<W, EL1>,
    nullptr,
};

// Most target bytes per source byte, in quarters.
constexpr uint8_t RATIO[SICONV_TYPE_COUNT * SICONV_TYPE_COUNT] = {
    4, 8, 8, 16, 16, 4, 4, 6, 4, 4, 8,  8, 2, 2,  6,  4, 4, 8,  8, 2, 2,  4,  4, 4, 4,
    4, 1, 1, 4,  4,  4, 4, 4, 1, 1, 12, 8, 8, 16, 16, 4, 4, 12, 8, 8, 16, 16, 4, 4,
};

// The buffer form of table cell I: the source from get to put, the target from put to size.
template <size_t I>
int32_t OnBuf(buf* src, buf* dst, int flags)
{
    // Brace order follows siconv_io: the source length is put and its position get; the target
    // length is size and its position put.
    siconv_io io{reinterpret_cast<const unsigned char*>(src->base), src->put,  src->get,
                 reinterpret_cast<unsigned char*>(dst->base),       dst->size, dst->put};
    // Instantiated only for non-null cells, as MakeBufTable ensures.
    const int32_t rc = MEM_TABLE[I](io, flags);
    src->get = io.srcPos;
    dst->put = io.dstPos;
    return rc;
}

template <size_t... I>
std::array<siconv_fn, sizeof...(I)> MakeBufTable(std::index_sequence<I...>)
{
    // One OnBuf per non-null cell, so siconv_func returns null exactly where siconv_mem_func does.
    return {{(MEM_TABLE[I] != nullptr ? &OnBuf<I> : nullptr)...}};
}

// Built from all SICONV_TYPE_COUNT squared cells in MEM_TABLE order.
const auto BUF_TABLE = MakeBufTable(std::make_index_sequence<SICONV_TYPE_COUNT * SICONV_TYPE_COUNT>());

struct SubSequence
{
    // Holds up to four bytes; length says how many are used.
    unsigned char bytes[4];
    size_t length;
};
// One entry per target type, in SiconvType order.
constexpr SubSequence SUBSTITUTES[SICONV_TYPE_COUNT] = {
    {{0xEF, 0xBF, 0xBD}, 3}, {{0xFD, 0xFF}, 2}, {{0xFF, 0xFD}, 2}, {{0xFD, 0xFF, 0, 0}, 4},
    {{0, 0, 0xFF, 0xFD}, 4}, {{SUB_BYTE}, 1},   {{SUB_BYTE}, 1}};

} // namespace

// Rejects out-of-range types before indexing; the row is the source type and the column is the
// target type.
siconv_fn siconv_func(int src, int dst)
{
    if (src < 0 || dst < 0 || src >= SICONV_TYPE_COUNT || dst >= SICONV_TYPE_COUNT)
        return nullptr;
    // UTF-16LE (1) to Latin-1 (5) is cell 1 * 7 + 5 = 12, which is Convert<U16L, EL1>.
    return BUF_TABLE[src * SICONV_TYPE_COUNT + dst];
}

int siconv_sub(int dst, buf* out)
{
    // dst is cast to unsigned, so a negative value fails the assertion too.
    TASSERT((unsigned)dst < SICONV_TYPE_COUNT);
    const SubSequence& sub = SUBSTITUTES[dst];
    // Must make room first, because memcpy then writes at base + put.
    buf_fit(out, sub.length);
    memcpy(out->base + out->put, sub.bytes, sub.length);
    buf_gain(out, sub.length);
    return 0;
}

siconv_mem_fn siconv_mem_func(int src, int dst)
{
    if (src < 0 || dst < 0 || src >= SICONV_TYPE_COUNT || dst >= SICONV_TYPE_COUNT)
        return nullptr;
    // Same indexing as siconv_func, giving the plain-memory form.
    return MEM_TABLE[src * SICONV_TYPE_COUNT + dst];
}

int32_t siconv_size(int src, int dst, uint64_t n)
{
    if (src < 0 || dst < 0 || src >= SICONV_TYPE_COUNT || dst >= SICONV_TYPE_COUNT)
        return -1;
    // RATIO is in quarters of a byte, so fractional ratios stay integral.
    const uint64_t ratio = RATIO[src * SICONV_TYPE_COUNT + dst];
    // Checked without a division: this runs once per text cell.
    uint64_t product = 0;
    // The second test keeps product + 3 from wrapping.
    if (__builtin_mul_overflow(n, ratio, &product) || (product > UINT64_MAX - 3))
        return -1;
    // Rounds up: with a ratio of 6 and n = 5, (30 + 3) / 4 = 8 bytes, which covers 7.5.
    const uint64_t size = (product + 3) / 4;
    // Sizes above INT32_MAX return -1 rather than a truncated value.
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

int siconv_type(const char* name)
{
    struct Alias
    {
        const char* name;
        int type;
    };
    // The numbers equal the SiconvType values; the unsuffixed names utf-16 and utf-32 mean the
    // little-endian types.
    static constexpr Alias ALIASES[] = {
        {"utf-8", 0},      {"utf8", 0},      {"utf-16", 1},   {"utf16", 1},   {"utf-16le", 1},
        {"utf16le", 1},    {"utf-16be", 2},  {"utf16be", 2},  {"utf-32", 3},  {"utf32", 3},
        {"utf-32le", 3},   {"utf32le", 3},   {"utf-32be", 4}, {"utf32be", 4}, {"latin1", 5},
        {"iso-8859-1", 5}, {"iso8859-1", 5}, {"cp1252", 6},   {"ms-ansi", 6}, {"msansi", 6},
    };
    // A null name is unknown rather than an error.
    if (!name)
        return -1;
    for (const Alias& a : ALIASES)
    {
        // Linear, case-insensitive search over the alias list.
        if (Ascii::EqualsIgnoreCase(a.name, name))
            return a.type;
    }
    return -1;
}

} // namespace Corvo
