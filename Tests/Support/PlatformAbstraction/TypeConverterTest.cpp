/*
 * Checks how TypeConverter renders raw buffers as text. It covers bytes as hexadecimal and a
 * GUID-shaped struct, then values of several SQL type codes through both the narrow
 * ConvertToString and the wide ConvertToWString. The cases include truncation, null input, a
 * UTF-16 source and a rejected type code.
 */
#include "TypeConverter.h"

#include "Common/ErrorKey.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTime.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Corvo::Support;

TEST(TypeConverter, HexAndGuidTexts)
{
    const std::uint8_t bytes[] = {0x01, 0xAB};
    // Sized for exactly two hex digits per byte with no terminator, which is why the result is
    // read back as std::string(text, 4); passing true reverses the byte order, turning 01 AB into
    // AB01.
    char text[4];
    TypeConverter::ConvertBinaryToHexChars(bytes, 2, text);
    EXPECT_EQ("01AB", std::string(text, 4));
    TypeConverter::ConvertBinaryToHexChars(bytes, 2, text, true);
    EXPECT_EQ("AB01", std::string(text, 4));

    // The expected text prints the three integer fields as zero-padded hex and d4 as its bytes in
    // order, split after the second byte: 0123-456789ABCDEF.
    struct
    {
        std::uint32_t d1;
        std::uint16_t d2, d3;
        std::uint8_t d4[8];
    } const guid = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ("12345678-9ABC-DEF0-0123-456789ABCDEF", GuidToString(&guid));
}

TEST(TypeConverter, ValuesAsText)
{
    SqlDataTypeUtilities utils;
    auto narrow = [&](const void* data, std::int16_t type, std::uint32_t length, std::uint32_t max,
                      std::int16_t fraction = 0, bool isUnsigned = false) {
        return TypeConverter::ConvertToString(utils, data, type, length, max, fraction, 0, isUnsigned, ENC_INVALID);
    };
    auto wide = [&](const void* data, std::int16_t type, std::uint32_t length, std::uint32_t max,
                    std::int16_t fraction = 0) {
        return TypeConverter::ConvertToWString(utils, data, type, length, max, fraction, 0, false, ENC_INVALID)
            .GetAsUTF8();
    };
    const std::uint8_t three[] = {0xDE, 0xAD, 0xBE};
    // With type -3 the output is cut to max characters: three bytes would give six digits, but max
    // 4 yields DEAD. Type -2 with max 10 keeps all six.
    EXPECT_EQ("DEAD", narrow(three, -3, 3, 4));
    EXPECT_EQ("DEADBE", narrow(three, -2, 3, 10));
    const std::int32_t negative = -42;
    EXPECT_EQ("-42", narrow(&negative, 4, 4, 4));
    // Read as unsigned, the same 32 bits of -42 give 4294967296 - 42 = 4294967254.
    EXPECT_EQ("4294967254", narrow(&negative, 4, 4, 4, 0, true));
    const std::uint8_t bit = 1;
    EXPECT_EQ("1", narrow(&bit, -7, 1, 1));
    const double pi = 3.25;
    EXPECT_EQ(narrow(&pi, 8, 8, 8), wide(&pi, 8, 8, 8));
    const TDWTime time(10, 20, 30, 123000000);
    // With fraction 3 the narrow form keeps .123 from 123000000 nanoseconds, while the wide form
    // is expected without the fraction.
    EXPECT_EQ("10:20:30.123", narrow(&time, 92, sizeof time, sizeof time, 3));
    EXPECT_EQ("10:20:30", wide(&time, 92, sizeof time, sizeof time, 3));
    const TDWDate date(2024, 2, 29);
    EXPECT_EQ("2024-02-29", wide(&date, 91, sizeof date, sizeof date));
    EXPECT_EQ("abc", narrow("abcdef", 12, 6, 3));
    // Null data gives an empty narrow string but a null wide string, so callers of the wide form
    // can tell null from empty.
    EXPECT_EQ("", narrow(nullptr, 12, 6, 3));
    EXPECT_TRUE(TypeConverter::ConvertToWString(utils, nullptr, 12, 0, 0, 0, 0, false, ENC_INVALID).IsNull());
    // Type -9 with ENC_UTF16_LE reads the 8 bytes as four two-byte units; the narrow result is
    // UTF-8, so U+00E9 comes out as C3 A9.
    EXPECT_EQ("caf\xC3\xA9",
              TypeConverter::ConvertToString(utils, "c\0a\0f\0\xE9\0", -9, 8, 8, 0, 0, false, ENC_UTF16_LE));
    EXPECT_EQ("InvalidArgumentParam", CorvoTest::ThrownKey([&] { narrow(&bit, 99, 1, 1); }));
}
