// The fast conversions against ICU on random input, and the chunk-boundary rules ICU's one-shot
// conversion cannot show.
#include "tools/siconv.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace Corvo;

namespace {

// ICU converter names indexed by siconv type number, so the order must follow that numbering. The
// step cases rely on 0 for UTF-8, 1 for UTF-16LE, 5 for Latin-1 and 6 for windows-1252.
const char* const ICU_NAMES[SICONV_TYPE_COUNT] = {"UTF-8",    "UTF-16LE",   "UTF-16BE",    "UTF-32LE",
                                                  "UTF-32BE", "ISO-8859-1", "windows-1252"};

using Bytes = std::vector<unsigned char>;

// One-shot ICU conversion from ICU_NAMES[src] to ICU_NAMES[dst]; ucnv_convert takes the target
// name first. The room of four bytes per input byte plus 16 covers the largest growth among these
// encodings, one byte to four. The output is then cut to the length ICU returns, and a failing
// status fails the test without stopping it.
Bytes IcuConvert(int src, int dst, const Bytes& in)
{
    UErrorCode status = U_ZERO_ERROR;
    Bytes out(in.size() * 4 + 16);
    const int32_t n = ucnv_convert(ICU_NAMES[dst], ICU_NAMES[src], reinterpret_cast<char*>(out.data()),
                                   static_cast<int32_t>(out.size()), reinterpret_cast<const char*>(in.data()),
                                   static_cast<int32_t>(in.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(n);
    return out;
}

// Converts the whole input into a target of exactly the size bound.
Bytes SiconvConvert(int src, int dst, const Bytes& in, int flags, int32_t* rc = nullptr)
{
    // The target is exactly siconv_size's bound. EXPECT_LE then checks that the converter never
    // reports writing past that bound.
    const int32_t bound = siconv_size(src, dst, in.size());
    Bytes out(bound);
    // Source and target each start at position 0; the conversion advances srcPos and dstPos.
    siconv_io io{in.data(), in.size(), 0, out.data(), out.size(), 0};
    const int32_t r = siconv_mem_func(src, dst)(io, flags);
    if (rc)
        *rc = r;
    EXPECT_LE(io.dstPos, out.size());
    out.resize(io.dstPos);
    return out;
}

void AppendUtf8(Bytes& b, uint32_t cp)
{
    // No range check is done, so a surrogate value is encoded like any other code point. Example:
    // U+20AC gives E2 82 AC.
    if (cp < 0x80)
        b.push_back(cp);
    else if (cp < 0x800)
    {
        b.push_back(0xC0 | cp >> 6);
        b.push_back(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        b.push_back(0xE0 | cp >> 12);
        b.push_back(0x80 | ((cp >> 6) & 0x3F));
        b.push_back(0x80 | (cp & 0x3F));
    }
    else
    {
        b.push_back(0xF0 | cp >> 18);
        b.push_back(0x80 | ((cp >> 12) & 0x3F));
        b.push_back(0x80 | ((cp >> 6) & 0x3F));
        b.push_back(0x80 | (cp & 0x3F));
    }
}

void AppendUnit(Bytes& b, uint32_t u, bool be)
{
    // Writes one 16-bit unit, high byte first when be is true. For example, 0x20AC gives 20 AC
    // big-endian and AC 20 little-endian.
    if (be)
    {
        b.push_back(u >> 8);
        b.push_back(u & 0xFF);
    }
    else
    {
        b.push_back(u & 0xFF);
        b.push_back(u >> 8);
    }
}

// Random input of the source type: long ASCII runs (the vector paths), every kind of character,
// and malformed sequences (stray bytes, cut and overlong sequences, lone surrogates).
Bytes RandomInput(int type, std::mt19937& rng, size_t pieces)
{
    Bytes b;
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    for (size_t i = 0; i < pieces; ++i)
    {
        // Kinds 0 and 1, two in ten pieces, are an ASCII run of 1 to 40 printable characters,
        // written as 16-bit units for UTF-16 sources. The other kinds depend on the source type.
        const uint32_t kind = pick(0, 9);
        if (kind < 2)
        {
            const uint32_t n = pick(1, 40);
            for (uint32_t k = 0; k < n; ++k)
            {
                if (type == SICONV_UTF16LE || type == SICONV_UTF16BE)
                    AppendUnit(b, pick(0x20, 0x7E), type == SICONV_UTF16BE);
                else
                    b.push_back(pick(0x20, 0x7E));
            }
            continue;
        }
        switch (type)
        {
            case SICONV_UTF8:
            {
                // Kinds 2 to 6 produce one well-formed character from one of five ranges. The last
                // range, 0x80 to 0xFF, gives two-byte sequences.
                if (kind < 7)
                {
                    static const uint32_t ranges[][2] = {
                        {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}, {0x80, 0xFF}};
                    const auto& r = ranges[pick(0, 4)];
                    AppendUtf8(b, pick(r[0], r[1]));
                }
                else if (kind == 7)
                {
                    b.push_back(pick(0x80, 0xFF));
                }
                else if (kind == 8)
                {
                    Bytes c;
                    AppendUtf8(c, pick(0x800, 0x10FFFF));
                    // The character needs 3 or 4 bytes, and between 1 and one less than its length
                    // are kept, so the sequence is always cut.
                    b.insert(b.end(), c.begin(), c.begin() + pick(1, c.size() - 1));
                }
                else
                {
                    // Encoded surrogates, overlong forms and beyond U+10FFFF.
                    static const Bytes odd[] = {{0xED, 0xA0, 0x80},
                                                {0xC0, 0x80},
                                                {0xE0, 0x80, 0x80},
                                                {0xF4, 0x90, 0x80, 0x80},
                                                {0xF8, 0x88, 0x80, 0x80, 0x80},
                                                {0xC1, 0xBF},
                                                {0xF0, 0x80, 0x80, 0x80},
                                                {0xFE}};
                    const Bytes& o = odd[pick(0, 7)];
                    b.insert(b.end(), o.begin(), o.end());
                }
                break;
            }
            case SICONV_UTF16LE:
            case SICONV_UTF16BE:
            {
                const bool be = type == SICONV_UTF16BE;
                // Kinds 2 to 5 give a non-surrogate BMP unit, 6 and 7 a valid surrogate pair, and
                // 8 and 9 a single surrogate.
                if (kind < 6)
                {
                    AppendUnit(b, pick(0, 1) ? pick(0x80, 0xD7FF) : pick(0xE000, 0xFFFF), be);
                }
                else if (kind < 8)
                {
                    AppendUnit(b, pick(0xD800, 0xDBFF), be);
                    AppendUnit(b, pick(0xDC00, 0xDFFF), be);
                }
                else
                {
                    AppendUnit(b, pick(0xD800, 0xDFFF), be); // a lone surrogate
                }
                break;
            }
            // Every other source type, the code pages included, gets one random byte.
            default:
                b.push_back(pick(0, 0xFF));
        }
    }
    return b;
}

// Formats bytes as space-separated two-digit hex, so a failed comparison prints readable byte
// lists. t holds two digits, a space and the terminator.
std::string Hex(const Bytes& b)
{
    std::string s;
    char t[4];
    for (unsigned char c : b)
    {
        snprintf(t, sizeof t, "%02X ", c);
        s += t;
    }
    return s;
}

} // namespace

TEST(Siconv, MatchesIcuOnRandomInputForEveryPair)
{
    // A fixed seed makes any failure reproduce with the same input.
    std::mt19937 rng(20261213);
    int pairs = 0;
    for (int src = 0; src < SICONV_TYPE_COUNT; ++src)
    {
        for (int dst = 0; dst < SICONV_TYPE_COUNT; ++dst)
        {
            // siconv_mem_func returns null for pairs it does not convert, such as a type to
            // itself, and only the pairs it has are compared.
            if (!siconv_mem_func(src, dst))
                continue;
            ++pairs;
            for (int round = 0; round < 300; ++round)
            {
                // The input grows from 1 to 60 pieces and then wraps: round 0 gives 1, round 59
                // gives 60, and round 60 gives 1 again.
                const Bytes in = RandomInput(src, rng, 1 + round % 60);
                int32_t rc = 0;
                // Final and strict flags: on malformed input the replacement bytes must match
                // ICU's byte for byte, and rc must be 0, as in the step cases that consume the
                // whole input.
                const Bytes ours = SiconvConvert(src, dst, in, SICONV_FINAL | SICONV_STRICT, &rc);
                ASSERT_EQ(0, rc);
                const Bytes icu = IcuConvert(src, dst, in);
                ASSERT_EQ(Hex(icu), Hex(ours)) << ICU_NAMES[src] << " -> " << ICU_NAMES[dst] << " of " << Hex(in);
            }
        }
    }
    EXPECT_EQ(22, pairs); // the filled cells of the table
}

TEST(Siconv, EveryByteOfTheCodePagesMatchesIcu)
{
    Bytes all;
    for (int i = 0; i < 256; ++i)
        all.push_back(i);
    for (int src : {SICONV_LATIN1, SICONV_CP1252})
    {
        for (int dst = 0; dst < SICONV_TYPE_COUNT; ++dst)
        {
            if (siconv_mem_func(src, dst))
            {
                // All 256 bytes of each code page are converted with flags 1, the value the
                // lenient step cases use, to every target it has.
                EXPECT_EQ(Hex(IcuConvert(src, dst, all)), Hex(SiconvConvert(src, dst, all, 1))) << src << " -> " << dst;
            }
        }
    }
    // Every BMP code point into the code pages and UTF-8.
    Bytes bmp;
    for (uint32_t u = 0; u < 0x10000; ++u)
        AppendUnit(bmp, (u >= 0xD800 && u < 0xE000) ? 0x41 : u, false);
    for (int dst : {SICONV_UTF8, SICONV_LATIN1, SICONV_CP1252})
    {
        ASSERT_EQ(Hex(IcuConvert(SICONV_UTF16LE, dst, bmp)), Hex(SiconvConvert(SICONV_UTF16LE, dst, bmp, 1))) << dst;
    }
}

TEST(Siconv, LenientDecodingMatchesIcuOnWellFormedText)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round)
    {
        Bytes in;
        for (int k = 0; k < 50; ++k)
        {
            uint32_t cp = std::uniform_int_distribution<uint32_t>(0, 0x10FFFF)(rng);
            // Surrogate values are swapped for U+20AC so the text is well formed, which is the
            // only input this test compares with lenient decoding.
            if (cp >= 0xD800 && cp < 0xE000)
                cp = 0x20AC;
            AppendUtf8(in, cp);
        }
        // Targets start at 1, which skips UTF-8 to itself.
        for (int dst = 1; dst < SICONV_TYPE_COUNT; ++dst)
        {
            ASSERT_EQ(Hex(IcuConvert(SICONV_UTF8, dst, in)), Hex(SiconvConvert(SICONV_UTF8, dst, in, SICONV_FINAL)))
                << dst;
        }
    }
}

// One converter call on a fixed input: room is the output size, rc the expected return, consumed
// the expected srcPos, and out the bytes expected to be written.
struct StepCase
{
    const char* name;
    int src, dst, flags;
    Bytes in;
    size_t room;
    int32_t rc;
    size_t consumed;
    Bytes out;
};

TEST(Siconv, ChunkAndRoomRules)
{
    // -2 means the input ends inside a sequence: without the final flag a cut euro is left unread,
    // while with it the cut euro becomes one U+FFFD. -3 means the output is full: UTF-16LE A
    // followed by a euro, into 2 bytes, writes 41 and consumes 2. A 4-byte UTF-8 character needs a
    // 4-byte surrogate pair, so 3 bytes of room take nothing. Characters a code page cannot hold
    // become 0x1A, while Latin-1 0x81 passes into windows-1252 unchanged.
    const StepCase cases[] = {
        {"cut UTF-8, more to come", 0, 1, 2, {0xE2, 0x82}, 16, -2, 0, {}},
        {"cut UTF-8, final", 0, 1, 3, {0xE2, 0x82}, 16, 0, 2, {0xFD, 0xFF}},
        {"strict encoded surrogate", 0, 1, 3, {0xED, 0xA0, 0x80}, 16, 0, 3, {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}},
        {"lenient overlong pair", 0, 1, 1, {0xC0, 0x80}, 16, 0, 2, {0xFD, 0xFF}},
        {"lenient beyond U+10FFFF", 0, 1, 1, {0xF4, 0x90, 0x80, 0x80}, 16, 0, 4, {0xFD, 0xFF}},
        {"cp1252 euro to UTF-8", 6, 0, 1, {0x80}, 16, 0, 1, {0xE2, 0x82, 0xAC}},
        {"cp1252 euro to latin1", 6, 5, 1, {0x80}, 16, 0, 1, {0x1A}},
        {"latin1 80 to cp1252", 5, 6, 1, {0x80}, 16, 0, 1, {0x1A}},
        {"latin1 81 to cp1252", 5, 6, 1, {0x81}, 16, 0, 1, {0x81}},
        {"euro UTF-16LE to cp1252", 1, 6, 1, {0xAC, 0x20}, 16, 0, 2, {0x80}},
        {"euro UTF-16LE to latin1", 1, 5, 1, {0xAC, 0x20}, 16, 0, 2, {0x1A}},
        {"odd UTF-16LE, final", 1, 0, 1, {0x41, 0x00, 0x42}, 16, -2, 2, {0x41}},
        {"high surrogate at the end", 1, 0, 2, {0x3D, 0xD8}, 16, -2, 0, {}},
        {"high surrogate at the end, final", 1, 0, 3, {0x3D, 0xD8}, 16, 0, 2, {0xEF, 0xBF, 0xBD}},
        {"euro into 2 bytes of UTF-8", 1, 0, 1, {0x41, 0x00, 0xAC, 0x20}, 2, -3, 2, {0x41}},
        {"pair never split", 0, 1, 1, {0xF0, 0x9F, 0x98, 0x80}, 3, -3, 0, {}},
    };
    for (const StepCase& c : cases)
    {
        // Output starts filled with 0xEE, but only the first dstPos bytes are compared.
        Bytes out(c.room, 0xEE);
        siconv_io io{c.in.data(), c.in.size(), 0, out.data(), out.size(), 0};
        EXPECT_EQ(c.rc, siconv_mem_func(c.src, c.dst)(io, c.flags)) << c.name;
        EXPECT_EQ(c.consumed, io.srcPos) << c.name;
        out.resize(io.dstPos);
        EXPECT_EQ(Hex(c.out), Hex(out)) << c.name;
    }
}

TEST(Siconv, SizesAndNames)
{
    // windows-1252 to UTF-8 allows 3 bytes per input byte, so 10 gives 30. UTF-16LE to Latin-1
    // allows 1 byte per 2-byte unit, so 10 gives 5.
    EXPECT_EQ(30, siconv_size(SICONV_CP1252, SICONV_UTF8, 10));
    EXPECT_EQ(5, siconv_size(SICONV_UTF16LE, SICONV_LATIN1, 10));
    // Type 7 equals SICONV_TYPE_COUNT and is out of range on either side.
    EXPECT_EQ(-1, siconv_size(7, SICONV_UTF8, 10));
    EXPECT_EQ(-1, siconv_size(SICONV_UTF8, 7, 10));
    // Bounds must fit int32_t: even 1 << 30 bytes of UTF-8 to UTF-16LE is refused with -1.
    EXPECT_EQ(-1, siconv_size(SICONV_UTF8, SICONV_UTF32LE, UINT64_MAX / 2));
    EXPECT_EQ(-1, siconv_size(SICONV_UTF8, SICONV_UTF16LE, 1ull << 30));
    EXPECT_EQ(nullptr, siconv_mem_func(SICONV_UTF8, SICONV_UTF8));
    EXPECT_EQ(nullptr, siconv_mem_func(7, SICONV_UTF8));
    // Name lookup ignores case and accepts aliases: UTF16 gives UTF-16LE, utf32BE gives 4, MS-ANSI
    // gives 6, and an unknown name gives -1.
    EXPECT_EQ(1, siconv_type("UTF16"));
    EXPECT_EQ(4, siconv_type("utf32BE"));
    EXPECT_EQ(6, siconv_type("MS-ANSI"));
    EXPECT_EQ(-1, siconv_type("iso8859-15"));
    EXPECT_EQ(SICONV_CP1252, siconv_type_of_encoding(96));
    // An encoding number it does not know gives SICONV_TYPE_COUNT, not -1.
    EXPECT_EQ(SICONV_TYPE_COUNT, siconv_type_of_encoding(7));
}

// Prints the speed of the fast path against ICU; run with --gtest_also_run_disabled_tests.
TEST(Siconv, DISABLED_SpeedAgainstIcu)
{
    std::mt19937 rng(1);
    Bytes mixed;
    // About 1 MiB of text: 80% printable ASCII, 15% two-byte characters from 0xC0 to 0x7BF, and 5%
    // three-byte characters from 0x4E00. The loop stops once the size reaches 2^20.
    while (mixed.size() < (1u << 20))
    {
        const uint32_t r = rng() % 100;
        if (r < 80)
            mixed.push_back(0x20 + rng() % 95);
        else
            AppendUtf8(mixed, r < 95 ? 0xC0 + rng() % 0x700 : 0x4E00 + rng() % 0x5000);
    }
    for (int dst : {SICONV_UTF16LE, SICONV_LATIN1})
    {
        // The UTF-8 run converts the mixed text to UTF-16LE. The other run first turns it into
        // UTF-16LE with ICU and times UTF-16LE to UTF-8, whatever dst says.
        const Bytes in = dst == SICONV_UTF16LE ? mixed : IcuConvert(SICONV_UTF8, SICONV_UTF16LE, mixed);
        const int src = dst == SICONV_UTF16LE ? SICONV_UTF8 : SICONV_UTF16LE;
        const int to = dst == SICONV_UTF16LE ? SICONV_UTF16LE : SICONV_UTF8;
        // Returns the mean seconds of 20 calls.
        auto time = [](auto&& f) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < 20; ++i)
                f();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 20;
        };
        // Flags 3, final and strict as in the step cases.
        const double ours = time([&] { SiconvConvert(src, to, in, 3); });
        const double icu = time([&] { IcuConvert(src, to, in); });
        // Throughput is bytes divided by mean seconds and by 1e6. The last figure is ICU's time
        // over siconv's, so a value above 1 means siconv is faster.
        printf("%s -> %s, %zu bytes: siconv %.1f MB/s, ICU %.1f MB/s (x%.1f)\n", ICU_NAMES[src], ICU_NAMES[to],
               in.size(), in.size() / ours / 1e6, in.size() / icu / 1e6, icu / ours);
    }
}
