/*
 * Exercises Variant and AttributeData. For Variant it checks boolean and integer reads across
 * stored types, range and invalid-data exceptions, cross-type equality and ordering, and
 * assignment that changes the stored type. For AttributeData it checks widening reads and the
 * InvalidOperation errors for reads that don't apply. It also covers cross-type ordering, deep
 * cloning, type names, and building a value from a length-prefixed byte buffer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Variant.h"
#include "NumberConversionExceptions.h"
#include "Support/TypedDataWrapper/TDWTestUtil.h"

using namespace Corvo::Support;
using Corvo::Support::Test::ThrownFirstParam;
using Corvo::Support::Test::ThrownKey;

TEST(VariantTest, BooleanReading)
{
    struct Case
    {
        Variant value;
        bool expected;
    };
    // Among strings, only empty, "0" and mixed-case spellings of false or no read false; "00",
    // "off" and " 0" read true. Numbers read false only at zero.
    const Case cases[] = {
        {Variant(), false},
        {Variant("FALSE"), false},
        {Variant("No"), false},
        {Variant("n"), false},
        {Variant("0"), false},
        {Variant(""), false},
        {Variant(u"f"), false},
        {Variant("00"), true},
        {Variant("off"), true},
        {Variant("yes"), true},
        {Variant(" 0"), true},
        {Variant(int32_t(-5)), true},
        {Variant(uint64_t(0)), false},
        {Variant(false), false},
        {Variant(true), true},
    };
    for (const Case& c : cases)
    {
        // The string form is streamed so that a failing row can be identified.
        EXPECT_EQ(c.expected, c.value.GetBoolValue()) << c.value.GetStringValue();
    }
    EXPECT_EQ("0", Variant(false).GetStringValue());
}

TEST(VariantTest, IntegerReadingAndComparison)
{
    // An empty Variant throws rather than reading as zero.
    EXPECT_THROW(Variant().GetInt32Value(), NumberConversionInvalidDataException);
    // 65536 exceeds the UInt16 range but fits an Int32, so the same text throws for one read and
    // succeeds for the other.
    EXPECT_THROW(Variant("65536").GetUInt16Value(), NumberConversionOutOfRangeException);
    EXPECT_EQ(65536, Variant("65536").GetInt32Value());
    EXPECT_EQ(42, Variant(std::string("42")).GetInt16Value());
    EXPECT_EQ(1u, Variant(true).GetUInt32Value());
    EXPECT_EQ("-7", Variant(int64_t(-7)).GetStringValue());
    // Equality compares across stored types: int32 1 and bool true both equal the string "1".
    EXPECT_EQ(Variant(int32_t(1)), Variant("1"));
    EXPECT_EQ(Variant(true), Variant("1"));
    // An empty Variant orders before an empty string, so the two are distinct.
    EXPECT_LT(Variant(), Variant(""));
    Variant v;
    // Assignment replaces the stored type along with the value.
    v = uint16_t(9);
    EXPECT_EQ(Variant::TYPE_UINT16, v.GetValueType());
    v = "x";
    EXPECT_EQ(Variant::TYPE_STRING, v.GetValueType());
}

TEST(AttributeDataTest, TypedReads)
{
    EXPECT_EQ(-2, AttributeData(int16_t(-2)).GetInt32Value());
    EXPECT_EQ(65535, AttributeData(uint16_t(65535)).GetInt32Value());
    // A native-int read of an int16 value is refused; the error's first parameter names the method
    // that refused it.
    EXPECT_EQ("InvalidOperation", ThrownKey([] { AttributeData(int16_t(-2)).GetIntNativeValue(); }));
    EXPECT_EQ("GetIntNativeValue", ThrownFirstParam([] { AttributeData(int16_t(-2)).GetIntNativeValue(); }));
    EXPECT_EQ(4000000000u, AttributeData(uint32_t(4000000000u)).GetUIntNativeValue());
    // 4000000000 does not fit an Int32, and the read throws instead of wrapping.
    EXPECT_EQ("InvalidOperation", ThrownKey([] { AttributeData(uint32_t(4000000000u)).GetInt32Value(); }));
    // Across types, ordering is not by numeric value: int32 100 sorts before int16 -100.
    EXPECT_TRUE(AttributeData(int32_t(100)) < AttributeData(int16_t(-100)));
    EXPECT_TRUE(AttributeData(int64_t(-1)) < AttributeData(int64_t(0)));
    // uint64 values compare as unsigned, so the all-ones value is not less than zero.
    EXPECT_FALSE(AttributeData(uint64_t(~0ull)) < AttributeData(uint64_t(0)));

    std::unique_ptr<AttributeData> source(AttributeData::MakeNewWStringAttributeData(corvo_wstring("kept")));
    // The clone must outlive its source, so it cannot share the source's text.
    std::unique_ptr<AttributeData> copy(source->Clone());
    source.reset();
    EXPECT_EQ(corvo_wstring("kept"), copy->GetWStringValue());
    EXPECT_EQ(corvo_wstring("INT NATIVE"), ToString(ATTR_INT_NATIVE));
    EXPECT_EQ(corvo_wstring("-12"), AttributeData(int32_t(-12)).ToString());

    // A leading length of 5 precedes two-byte characters h, i and x; only "hi" is expected back.
    uint8_t bytes[12] = {5, 0, 0, 0, 'h', 0, 'i', 0, 'x', 0};
    std::unique_ptr<AttributeData> fromBytes(AttributeData::MakeNewAttributeDataFromCorvoByte(ATTR_WSTRING, bytes));
    EXPECT_EQ(corvo_wstring("hi"), fromBytes->GetWStringValue());
    // A zero length is refused with ProblemExtractingLength rather than giving an empty string.
    bytes[0] = 0;
    EXPECT_EQ("ProblemExtractingLength",
              ThrownKey([&] { AttributeData::MakeNewAttributeDataFromCorvoByte(ATTR_WSTRING, bytes); }));
    EXPECT_EQ("AttrTypeNotSupported", ThrownKey([&] { AttributeData::MakeNewAttributeDataFromCorvoByte(1, bytes); }));

    void* p = reinterpret_cast<void*>(0x0102030405060708ull);
    // The expected text lists the pointer's bytes lowest first, 08 down to 01.
    EXPECT_EQ(corvo_wstring("0x0807060504030201"), AttributeData(p).ToString());
}
