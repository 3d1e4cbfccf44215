// Stream conversion in small pieces: every converter kind, both modes, and the rules at chunk and
// target boundaries.
#include "WideStreamConverter.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>
#include <random>
#include <string>

using namespace Corvo::Support;

namespace {

using Bytes = std::string;

// Drives a converter the way its users do: source chunks of in_chunk bytes, targets of
// in_targetSize bytes, Convert(false) until the source is used up, then Convert(true) until
// nothing more is pending. Returns the concatenated output.
Bytes Stream(IWideStreamConverter& io_conv, const Bytes& in_source, size_t in_chunk, size_t in_targetSize)
{
    Bytes out;
    // Filled with a marker byte; only the n bytes each Convert reports are appended, so unwritten
    // bytes never reach the output.
    std::string target(in_targetSize, '\xEE');
    size_t pos = 0;
    auto nextChunk = [&] {
        // The last chunk holds whatever is left; for example, 100 bytes in 7-byte chunks end with
        // a 2-byte chunk.
        const size_t n = std::min(in_chunk, in_source.size() - pos);
        io_conv.SetSourceBuffer(in_source.data() + pos, static_cast<int64_t>(n));
        pos += n;
    };
    nextChunk();
    io_conv.SetTargetBuffer(target.data(), static_cast<int64_t>(in_targetSize));
    bool final = false;
    // The guard of 10 passes per source byte plus 100 turns a converter that stops making progress
    // into a test failure instead of a hang.
    for (size_t guard = 0; guard < 10 * in_source.size() + 100; ++guard)
    {
        const int32_t n = io_conv.Convert(final);
        // A negative count means the converter needs more source: feed the next chunk, or, once
        // everything was fed, switch to final mode to flush what it holds.
        if (n < 0)
        {
            if (pos < in_source.size())
                nextChunk();
            else
                final = true;
            continue;
        }
        out.append(target.data(), static_cast<size_t>(n));
        // Done only when in final mode and nothing is pending; a full target in final mode still
        // loops for more.
        if (final && !io_conv.HasMoreToConvert())
            return out;
        // A new target is needed after every result, because a full target keeps returning its
        // count until replaced, as LengthsAndChoices shows.
        io_conv.SetTargetBuffer(target.data(), static_cast<int64_t>(in_targetSize));
    }
    ADD_FAILURE() << "no progress";
    return out;
}

// Encodes one code point as 1 to 4 UTF-8 bytes; for example, 0x20AC takes the 3-byte branch:
// 0xE0|2, 0x80|2, 0x80|0x2C, giving E2 82 AC. There is no check for surrogates or values above
// 0x10FFFF, and the callers' ranges contain neither.
void AppendUtf8(Bytes& b, uint32_t cp)
{
    if (cp < 0x80)
        b += char(cp);
    else if (cp < 0x800)
    {
        b += char(0xC0 | cp >> 6);
        b += char(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        b += char(0xE0 | cp >> 12);
        b += char(0x80 | ((cp >> 6) & 0x3F));
        b += char(0x80 | (cp & 0x3F));
    }
    else
    {
        b += char(0xF0 | cp >> 18);
        b += char(0x80 | ((cp >> 12) & 0x3F));
        b += char(0x80 | ((cp >> 6) & 0x3F));
        b += char(0x80 | (cp & 0x3F));
    }
}

// About 100 KB of ASCII, Latin, Greek, Cyrillic, Arabic, CJK and emoji text.
Bytes MixedScriptUtf8()
{
    static const uint32_t ranges[][2] = {{0x20, 0x7E},   {0xC0, 0x17F},    {0x391, 0x3C9},    {0x410, 0x44F},
                                         {0x621, 0x64A}, {0x4E00, 0x9FFF}, {0x1F600, 0x1F64F}};
    // Fixed seed, so every run builds the same text.
    std::mt19937 rng(100);
    Bytes text;
    // Stops once 100 KiB is passed, so the text may overshoot by one run of up to 12 four-byte
    // characters.
    while (text.size() < 100 * 1024)
    {
        const auto& r = ranges[rng() % 7];
        const uint32_t n = 1 + rng() % 12;
        for (uint32_t i = 0; i < n; ++i)
            AppendUtf8(text, r[0] + rng() % (r[1] - r[0] + 1));
    }
    return text;
}

Bytes IcuConvert(const char* to, const char* from, const Bytes& in)
{
    UErrorCode status = U_ZERO_ERROR;
    // Room for four bytes per input byte plus slack, enough for UTF-8 to UTF-32, where one ASCII
    // byte becomes four. The status is not examined, and the result is cut to the returned length.
    Bytes out(in.size() * 4 + 16, '\0');
    const int32_t n = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), in.data(),
                                   static_cast<int32_t>(in.size()), &status);
    out.resize(n);
    return out;
}

// Owns the factory's result; the optimized flag changes which converter kind the factory builds,
// as the last test shows.
std::unique_ptr<IWideStreamConverter> Make(EncodingType in_from, EncodingType in_to, bool in_nul, bool in_optimized)
{
    WideStreamConverterFactory factory;
    factory.SetUseOptimizedConverter(in_optimized);
    return std::unique_ptr<IWideStreamConverter>(factory.CreateStreamConverter(in_from, in_to, in_nul));
}

} // namespace

TEST(WideStreamConverter, MixedScriptRoundTripsInSevenBytePieces)
{
    const Bytes text = MixedScriptUtf8();
    // SQLWCHAR is UTF-16 under unixODBC and UTF-32 under iODBC.
    for (EncodingType wide : {ENC_UTF16_LE, ENC_UTF32_LE})
    {
        // The expected wide bytes come from ICU directly, independent of the converters under
        // test.
        const Bytes expectedWide = IcuConvert(wide == ENC_UTF16_LE ? "UTF-16LE" : "UTF-32LE", "UTF-8", text);
        for (bool optimized : {true, false})
        {
            for (bool nul : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "wide " << wide << " optimized " << optimized << " nul " << nul);
                auto there = Make(ENC_UTF8, wide, nul, optimized);
                // Terminated targets get 11 bytes, because a 7-byte one could not hold one UTF-32
                // character plus its 4-byte terminator (8 bytes), which the later tests show is an
                // error.
                const Bytes asWide = Stream(*there, text, 7, nul ? 11 : 7);
                // Sizes are compared first for a short failure message; the contents go through
                // EXPECT_TRUE so a mismatch does not print 100 KB.
                ASSERT_EQ(expectedWide.size(), asWide.size());
                EXPECT_TRUE(expectedWide == asWide);
                auto back = Make(wide, ENC_UTF8, nul, optimized);
                // Converting back to UTF-8 and copying UTF-8 to UTF-8, each through 7-byte
                // targets, must both reproduce the text exactly.
                EXPECT_TRUE(text == Stream(*back, asWide, 7, 7));
                auto copy = Make(ENC_UTF8, ENC_UTF8, nul, optimized);
                EXPECT_TRUE(text == Stream(*copy, text, 7, 7));
            }
        }
    }
}

TEST(WideStreamConverter, TerminatedTargetsEndOnWholeCharacters)
{
    // "a€b" in UTF-8 into UTF-16LE targets of 5 bytes: "a€" needs 4 bytes plus 2 for the NUL.
    const Bytes text = "a\xE2\x82\xAC"
                       "b";
    for (bool optimized : {true, false})
    {
        auto conv = Make(ENC_UTF8, ENC_UTF16_LE, true, optimized);
        char target[5];
        conv->SetSourceBuffer(text.data(), static_cast<int64_t>(text.size()));
        conv->SetTargetBuffer(target, sizeof target);
        // The count is payload bytes only: "a" is 2, and the € would need 2 more plus 2 for the
        // NUL, over 5, so the call stops at a whole character.
        EXPECT_EQ(2, conv->Convert(true)) << optimized;
        EXPECT_EQ(Bytes("a\0\0\0", 4), Bytes(target, 4));
        EXPECT_TRUE(conv->HasMoreToConvert());
        conv->SetTargetBuffer(target, sizeof target);
        EXPECT_EQ(2, conv->Convert(true));
        EXPECT_EQ(Bytes("\xAC\x20\0\0", 4), Bytes(target, 4));
        conv->SetTargetBuffer(target, sizeof target);
        EXPECT_EQ(2, conv->Convert(true));
        EXPECT_EQ(Bytes("b\0\0\0", 4), Bytes(target, 4));
        EXPECT_FALSE(conv->HasMoreToConvert());
    }
}

TEST(WideStreamConverter, TargetTooSmallForOneCharacterIsReportedNotRepeated)
{
    // An emoji (4 bytes in UTF-16) can never fit a 5-byte terminated target: every call would
    // return 0 with the emoji still pending.
    const Bytes text = "\xF0\x9F\x98\x80";
    for (bool optimized : {true, false})
    {
        auto conv = Make(ENC_UTF8, ENC_UTF16_LE, true, optimized);
        char target[5];
        conv->SetSourceBuffer(text.data(), static_cast<int64_t>(text.size()));
        conv->SetTargetBuffer(target, sizeof target);
        EXPECT_THROW(conv->Convert(true), std::exception) << optimized;
        // A target that holds only the terminator asks for the length alone: no error.
        conv->Reset();
        conv->SetSourceBuffer(text.data(), static_cast<int64_t>(text.size()));
        conv->SetTargetBuffer(target, 2);
        EXPECT_EQ(0, conv->Convert(true));
        // A zero size returns 0 in final and non-final mode alike.
        conv->SetTargetBuffer(target, 0);
        EXPECT_EQ(0, conv->Convert(true));
        conv->SetTargetBuffer(target, 0);
        EXPECT_EQ(0, conv->Convert(false));
    }
    // The UTF-8 copy converter is held to the same rule: 4 bytes plus a 1-byte NUL do not fit in
    // 3.
    auto blit = Make(ENC_UTF8, ENC_UTF8, true, true);
    char small[3];
    blit->SetSourceBuffer(text.data(), 4);
    blit->SetTargetBuffer(small, sizeof small);
    EXPECT_THROW(blit->Convert(true), std::exception);
}

TEST(WideStreamConverter, EmptySourcesAndTargetsMayHaveNoBuffer)
{
    // An empty value may come without a buffer, and so may a target without room (a caller that
    // asks for the length only): every converter kind copies nothing from or to nowhere.
    struct Kind
    {
        EncodingType from;
        EncodingType to;
        bool nul;
        bool optimized;
    };
    // Covers plain and terminated copying, and UTF-8 to UTF-16 through both the optimized and the
    // other converter.
    for (const Kind& k : {Kind{ENC_UTF8, ENC_UTF8, false, true}, Kind{ENC_UTF8, ENC_UTF8, true, true},
                          Kind{ENC_UTF8, ENC_UTF16_LE, false, true}, Kind{ENC_UTF8, ENC_UTF16_LE, true, false}})
    {
        SCOPED_TRACE(testing::Message() << k.from << "->" << k.to << " nul " << k.nul << " optimized " << k.optimized);
        auto conv = Make(k.from, k.to, k.nul, k.optimized);
        char target[8] = "xxxxxxx";
        conv->SetSourceBuffer(nullptr, 0);
        conv->SetTargetBuffer(target, sizeof target);
        EXPECT_EQ(0, conv->Convert(true));
        EXPECT_FALSE(conv->HasMoreToConvert());
        // A terminated converter writes its NUL even for empty input; a plain one leaves the
        // target untouched.
        EXPECT_EQ(k.nul ? '\0' : 'x', target[0]);

        conv->Reset();
        conv->SetSourceBuffer("abc", 3);
        conv->SetTargetBuffer(nullptr, 0);
        // With no room, a non-final call returns 0 and keeps the source pending instead of
        // failing.
        EXPECT_EQ(0, conv->Convert(false));
        EXPECT_TRUE(conv->HasMoreToConvert());
    }
}

TEST(WideStreamConverter, SplitCharacterWaitsForTheNextChunk)
{
    const Bytes text = "\xE2\x82\xAC";
    for (bool optimized : {true, false})
    {
        auto conv = Make(ENC_UTF8, ENC_UTF16_LE, false, optimized);
        char target[8];
        conv->SetTargetBuffer(target, sizeof target);
        conv->SetSourceBuffer(text.data(), 2);
        // Two of the three bytes of a character: -1 asks for more source, and the held bytes
        // combine with the next chunk to give one UTF-16 unit.
        EXPECT_EQ(-1, conv->Convert(false));
        conv->SetSourceBuffer(text.data() + 2, 1);
        EXPECT_EQ(2, conv->Convert(true));
        EXPECT_EQ(Bytes("\xAC\x20"), Bytes(target, 2));

        // Cut off at the very end: the replacement character.
        conv->Reset();
        conv->SetTargetBuffer(target, sizeof target);
        conv->SetSourceBuffer(text.data(), 2);
        EXPECT_EQ(2, conv->Convert(true));
        EXPECT_EQ(Bytes("\xFD\xFF"), Bytes(target, 2));
    }
}

TEST(WideStreamConverter, PlainModeSplitsAWideCharacterAcrossTargets)
{
    // A 3-byte UTF-8 character meeting a target with 1 byte left.
    const Bytes wide("a\0\xAC\x20", 4);
    for (bool optimized : {true, false})
    {
        auto conv = Make(ENC_UTF16_LE, ENC_UTF8, false, optimized);
        char target[2];
        conv->SetSourceBuffer(wide.data(), 4);
        conv->SetTargetBuffer(target, 2);
        // Plain mode fills the target's last byte with the first byte of the 3-byte sequence,
        // unlike terminated mode, which stops at a whole character.
        EXPECT_EQ(2, conv->Convert(true));
        EXPECT_EQ(Bytes("a\xE2"), Bytes(target, 2));
        conv->SetTargetBuffer(target, 2);
        EXPECT_EQ(2, conv->Convert(true));
        EXPECT_EQ(Bytes("\x82\xAC"), Bytes(target, 2));
        EXPECT_FALSE(conv->HasMoreToConvert());
    }
}

TEST(WideStreamConverter, LengthsAndChoices)
{
    const char16_t nts[] = u"abc";
    auto conv = Make(ENC_UTF16_LE, ENC_UTF8, true, true);
    char target[8];
    // A length of -3 makes the converter read up to the NUL; three characters come out, and
    // terminated mode ends them with a NUL so STREQ works.
    conv->SetSourceBuffer(nts, -3);
    conv->SetTargetBuffer(target, sizeof target);
    EXPECT_EQ(3, conv->Convert(true));
    EXPECT_STREQ("abc", target);
    // A full target keeps its count until a new one is set.
    auto full = Make(ENC_UTF8, ENC_UTF8, false, true);
    full->SetSourceBuffer("abcdef", 6);
    full->SetTargetBuffer(target, 3);
    EXPECT_EQ(3, full->Convert(false));
    EXPECT_EQ(3, full->Convert(false));
    // This copy converter accepts UTF-8 to UTF-8 and refuses UTF-8 to UTF-16LE.
    EXPECT_TRUE(full->CanConvert(ENC_UTF8, ENC_UTF8));
    EXPECT_FALSE(full->CanConvert(ENC_UTF8, ENC_UTF16_LE));

    WideStreamConverterFactory factory;
    auto kind = [&](EncodingType from, EncodingType to, bool nul) {
        std::unique_ptr<IWideStreamConverter> c(factory.CreateStreamConverter(from, to, nul));
        if (dynamic_cast<WideStreamBlitter*>(c.get()))
            return 'B';
        if (dynamic_cast<SiconvStreamConverter*>(c.get()))
            return 'S';
        return 'I';
    };
    EXPECT_EQ('B', kind(ENC_US_ASCII, ENC_UTF8, true));
    EXPECT_EQ('S', kind(ENC_UTF8, ENC_UTF16_LE, true));
    EXPECT_EQ('S', kind(static_cast<EncodingType>(96), ENC_UTF8, false));
    EXPECT_EQ('I', kind(ENC_UTF32_LE, ENC_UTF8, false));
    EXPECT_EQ('B', kind(static_cast<EncodingType>(19), static_cast<EncodingType>(19), false));
    EXPECT_EQ('I', kind(static_cast<EncodingType>(19), static_cast<EncodingType>(19), true));
    // With optimization off, the pair that gave S above gives I.
    factory.SetUseOptimizedConverter(false);
    EXPECT_EQ('I', kind(ENC_UTF8, ENC_UTF16_LE, true));
}
