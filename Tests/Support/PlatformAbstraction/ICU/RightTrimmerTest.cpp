/*
 * Checks the trimmers that RightTrimmer::Create returns for each encoding. For the Unicode
 * encodings, the trimmer hands back the same pointer with a shorter byte length, reading blanks as
 * whole code units. For the multibyte encodings in the second test, it returns a different buffer
 * holding the trimmed text once the platform is initialized.
 */
#include "RightTrimmer.h"

#include "Platform.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvo::Support;

TEST(RightTrimmer, TrimsBlanksInTheBytes)
{
    // Of the endings tried, only space and tab are trimmed: "a\n\r" keeps all 3 bytes. In
    // UTF-16BE, "a\0 \0" keeps 4 because its units are not blanks in that byte order. A lone
    // trailing space byte is dropped too, so the 5 UTF-16LE bytes give 2.
    struct Case
    {
        EncodingType encoding;
        std::string bytes;
        corvo_uint32 length;
    } const cases[] = {
        {ENC_UTF8, "ab \t ", 2},
        {ENC_UTF8, "   ", 0},
        {ENC_UTF8, "a b", 3},
        {ENC_UTF8, "a\n\r", 3},
        {ENC_UTF8, "a\xC2\xA0", 3},
        {static_cast<EncodingType>(6), "x\xA0 ", 2},
        {ENC_UTF16_LE, std::string("a\0 \0 ", 5), 2},
        {ENC_UTF16_LE, std::string(" \0", 2), 0},
        {ENC_UTF16_LE, std::string(" ", 1), 0},
        {ENC_UTF16_BE, std::string("\0a\0 ", 4), 2},
        {ENC_UTF16_BE, std::string("a\0 \0", 4), 4},
        {ENC_UTF32_BE, std::string("\0\0\0a\0\0\0\t", 8), 4},
        {ENC_UTF32_LE, std::string("a\0\0\0 \0\0\0", 8), 4},
    };
    for (const Case& c : cases)
    {
        auto trimmer = RightTrimmer::Create(c.encoding);
        const auto result = trimmer->RightTrim(c.bytes.data(), static_cast<corvo_uint32>(c.bytes.size()));
        EXPECT_EQ(c.bytes.data(), result.first);
        EXPECT_EQ(c.length, result.second) << c.encoding << " " << c.bytes;
        // Every trimmer also returns null for a null source and length 0 for a zero length.
        EXPECT_EQ(nullptr, trimmer->RightTrim(nullptr, 5).first);
        EXPECT_EQ(0u, trimmer->RightTrim(c.bytes.data(), 0).second);
    }
}

TEST(RightTrimmer, DecodesOtherEncodings)
{
    Platform::InitializePlatform(false, DRIVER);
    for (int encoding : {18, 19, 84})
    { // Shift-JIS, EUC-JP, cp1253
        auto trimmer = RightTrimmer::Create(static_cast<EncodingType>(encoding));
        const std::string value = "ab  ";
        const auto result = trimmer->RightTrim(value.data(), 4);
        EXPECT_NE(value.data(), result.first);
        EXPECT_EQ("ab", std::string(static_cast<const char*>(result.first), result.second));
    }
    auto sjis = RightTrimmer::Create(static_cast<EncodingType>(18));
    const std::string kana = "\x82\xA0 "; // U+3042 then a blank
    const auto result = sjis->RightTrim(kana.data(), 3);
    EXPECT_EQ("\x82\xA0", std::string(static_cast<const char*>(result.first), result.second));
    Platform::UninitializePlatform();
}
