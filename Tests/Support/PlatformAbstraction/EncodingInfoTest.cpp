/*
 * Tests the EncodingInfo size rules and the ICUUtils name lookup for EncodingType values.
 * EncodingInfo gives bytes per code unit, maximum units and bytes per character, and conversion
 * bounds that saturate at SIZE_MAX instead of wrapping. ICUUtils maps names to values through its
 * own table and ICU aliases, maps values back to names, and refuses names whose converter is not
 * available.
 */
#include "EncodingInfo.h"
#include "ICUUtils.h"

#include "ExpectError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Corvo::Support;

TEST(EncodingInfo, SizeFactsFollowTheTable)
{
    EXPECT_EQ(1, EncodingInfo::GetNumBytesInCodeUnit(ENC_UTF8));
    EXPECT_EQ(2, EncodingInfo::GetNumBytesInCodeUnit(ENC_UTF16_BE));
    EXPECT_EQ(4, EncodingInfo::GetNumBytesInCodeUnit(ENC_UTF32_LE));
    // A raw value past every named encoding gets one byte per code unit.
    EXPECT_EQ(1, EncodingInfo::GetNumBytesInCodeUnit(static_cast<EncodingType>(500)));
    EXPECT_EQ(2, EncodingInfo::GetMaxCodeUnitsPerCharacter(static_cast<EncodingType>(16)));
    EXPECT_EQ(1, EncodingInfo::GetMaxCodeUnitsPerCharacter(static_cast<EncodingType>(84)));
    EXPECT_FALSE(EncodingInfo::IsASCIICompatible(static_cast<EncodingType>(84)));
    EXPECT_TRUE(EncodingInfo::IsASCIICompatible(ENC_CESU8));
    EXPECT_EQ(2, EncodingInfo::GetMaxCodeUnitsPerCharacter(static_cast<EncodingType>(-1)));
    EXPECT_FALSE(EncodingInfo::IsASCIICompatible(static_cast<EncodingType>(141)));
    // UTF-16 and UTF-32 each need at most four bytes per character, which gives a sum of 8.
    EXPECT_EQ(8, EncodingInfo::GetMaxBytesPerCharacter(ENC_UTF16_LE) +
                     EncodingInfo::GetMaxBytesPerCharacter(ENC_UTF32_BE));
}

TEST(EncodingInfo, MaxBytesAfterConversion)
{
    const EncodingType cp1252 = static_cast<EncodingType>(6);
    // The bound is the source length times the target's maximum bytes per character. Seven ASCII
    // bytes stay 7 in a single-byte target but become 7 × 4 = 28 in UTF-16LE.
    EXPECT_EQ(7u, EncodingInfo::GetMaxBytesAfterConversion(std::size_t{7}, ENC_US_ASCII, cp1252));
    EXPECT_EQ(28u, EncodingInfo::GetMaxBytesAfterConversion(std::size_t{7}, ENC_US_ASCII, ENC_UTF16_LE));
    EXPECT_EQ(20u, EncodingInfo::GetMaxBytesAfterConversion(std::size_t{10}, ENC_UTF16_LE, ENC_UTF8));
    // Ten UTF-8 bytes may be ten characters, so the bound is 10 × 4 = 40 UTF-16 bytes.
    EXPECT_EQ(40u, EncodingInfo::GetMaxBytesAfterConversion(std::size_t{10}, ENC_UTF8, ENC_UTF16_LE));
    EXPECT_EQ(3u, EncodingInfo::GetMaxBytesAfterConversion(std::size_t{3}, ENC_UTF32_LE, ENC_UTF8));
    EXPECT_EQ(SIZE_MAX, EncodingInfo::GetMaxBytesAfterConversion(SIZE_MAX, ENC_UTF8, ENC_UTF16_LE));
    // 2^64 - 1 UTF-16 bytes at factor 2: just over the bound, never a wrapped size.
    EXPECT_EQ(SIZE_MAX, EncodingInfo::GetMaxBytesAfterConversion(SIZE_MAX / 2 + 1, ENC_UTF16_LE, ENC_UTF32_LE));
    // The signed overload accepts a nonnegative length and throws ErrorException for a negative
    // one.
    EXPECT_EQ(9u, EncodingInfo::GetMaxBytesAfterConversion(std::int64_t{9}, ENC_UTF8, ENC_UTF8));
    EXPECT_THROW(EncodingInfo::GetMaxBytesAfterConversion(std::int64_t{-1}, ENC_UTF8, ENC_UTF16_LE), ErrorException);
    // The product would exceed SIZE_MAX, so it saturates; three UTF-8 characters need at most 3 ×
    // 4 = 12 units.
    EXPECT_EQ(SIZE_MAX, EncodingInfo::GetMaxCodeUnitsForCharacters(SIZE_MAX / 2, ENC_UTF8));
    EXPECT_EQ(12u, EncodingInfo::GetMaxCodeUnitsForCharacters(3, ENC_UTF8));
}

TEST(EncodingInfo, NullTerminatedLengthCountsWholeCodeUnits)
{
    const char16_t utf16[] = u"ab";
    const unsigned char utf16be[] = {0, 'a', 0, 'b', 0, 0};
    const char32_t utf32[] = U"a";
    // The result counts bytes before the terminating code unit. In the big-endian UTF-32 array the
    // zero bytes inside 'a' and 'b' do not end the string, so the count is 8.
    const unsigned char utf32be[] = {0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 0};
    EXPECT_EQ(4, EncodingInfo::GetNullTerminatedStringLength(utf16, ENC_UTF16_LE));
    EXPECT_EQ(4, EncodingInfo::GetNullTerminatedStringLength(utf16be, ENC_UTF16_BE));
    EXPECT_EQ(4, EncodingInfo::GetNullTerminatedStringLength(utf32, ENC_UTF32_LE));
    EXPECT_EQ(8, EncodingInfo::GetNullTerminatedStringLength(utf32be, ENC_UTF32_BE));
    EXPECT_EQ(2, EncodingInfo::GetNullTerminatedStringLength("ab", ENC_UTF8));
    EXPECT_EQ(0, EncodingInfo::GetNullTerminatedStringLength("", ENC_CESU8));
}

TEST(EncodingInfo, CheckEncodingType)
{
    EXPECT_NO_THROW(EncodingInfo::CheckEncodingType(ENC_UTF8));
    // ENC_MAX is the last accepted value; 141, above it, and ENC_INVALID are refused.
    EXPECT_NO_THROW(EncodingInfo::CheckEncodingType(ENC_MAX));
    CORVO_EXPECT_ERROR(EncodingInfo::CheckEncodingType(static_cast<EncodingType>(141)), ErrorException,
                       "EncodingNotRecog");
    CORVO_EXPECT_ERROR(EncodingInfo::CheckEncodingType(ENC_INVALID), ErrorException, "EncodingNotRecog");
}

TEST(ICUUtils, NameLookup)
{
    struct Case
    {
        const char* name;
        std::int32_t expected;
    };
    // Table names match in any case, and ICU aliases resolve to the value of the table entry they
    // lead to.
    const Case cases[] = {{"UTF-8", 0},
                          {"utf-8", 0},
                          {"Utf-8", 0},
                          {"LATIN1", 5},
                          {"latin1", 5},
                          {"jis_encoding", 17},
                          {"ISO_2022,locale=ja,version=1", 17},
                          {"utf-16le", 1},
                          {"Shift-JIS", 18},
                          {"tis-620", 90},
                          {"CESU-8", 140},
                          // Not in the table: the first of ICU's aliases that the table holds wins.
                          {"windows-1252", 96},
                          {"ibm-5348_P100-1997", 96},
                          {"ASCII", 7},
                          {"utf8", 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, ICUUtils::GetEncodingEnum(c.name)) << c.name;
    }
    CORVO_EXPECT_ERROR(ICUUtils::GetEncodingEnum("no-such-charset"), ErrorException, "EncodingNotRecog");
    CORVO_EXPECT_ERROR(ICUUtils::GetEncodingEnum(""), ErrorException, "EncodingNotRecog");
    // The internal lookup checks only the table, so an alias that the public lookup resolves gives
    // ENC_INVALID here.
    EXPECT_EQ(ENC_INVALID, ICUUtils::GetEncodingEnum_Internal("windows-1252"));
    EXPECT_STREQ("UTF-8", ICUUtils::GetEncoding(ENC_UTF8));
    EXPECT_STREQ("CESU-8", ICUUtils::GetEncoding(ENC_CESU8));
    EXPECT_EQ(ENC_UTF8, ICUUtils::GetDefaultEncoding());
}

// Values 119 to 139 name one vendor's converters, which Debian's ICU data does not ship: their
// names must be refused where they are read, not at the first conversion.
TEST(ICUUtils, EveryConverterOpensOrIsRefusedByName)
{
    // For every value up to ENC_MAX, the converter's availability must match the vendor range. The
    // name must map back to the value through the table, and the public lookup must refuse only
    // the unavailable ones.
    for (std::int32_t value = 0; value <= ENC_MAX; ++value)
    {
        const EncodingType enc = static_cast<EncodingType>(value);
        const bool vendor = (value >= 119) && (value <= 139);
        EXPECT_EQ(!vendor, ICUUtils::IsConverterAvailable(enc)) << value;
        EXPECT_EQ(enc, ICUUtils::GetEncodingEnum_Internal(ICUUtils::GetEncoding(enc))) << value;
        if (vendor)
        {
            CORVO_EXPECT_ERROR(ICUUtils::GetEncodingEnum(ICUUtils::GetEncoding(enc)), ErrorException,
                               "EncodingNotRecog");
        }
        else
        {
            EXPECT_EQ(enc, ICUUtils::GetEncodingEnum(ICUUtils::GetEncoding(enc))) << value;
        }
    }
}

TEST(ICUUtilsDeathTest, OutOfRangeValueAborts)
{
    // GetEncoding asserts its range, so a value above ENC_MAX or a negative value stops the
    // process.
    EXPECT_DEATH(ICUUtils::GetEncoding(static_cast<EncodingType>(141)), "ENC_MAX >= in_encType");
    EXPECT_DEATH(ICUUtils::GetEncoding(ENC_INVALID), "0 <= static_cast<corvo_int32>");
}
