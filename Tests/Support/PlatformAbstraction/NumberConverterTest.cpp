/*
 * Tests NumberConverter in both directions. One direction parses text into every integer width and
 * into float and double, in strict and lenient reading and in pointer, length, std::string,
 * template and wide forms. The other formats numbers into caller buffers, std::strings and wide
 * strings. Expect runs one call and checks either its value or the thrown exception's key, first
 * parameter and diagnostic state against an Outcome, with KeyOf mapping each failing Outcome to
 * its message key. Round-trip tests feed formatted text back into the parser.
 */
#include "NumberConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace Corvo::Support;

namespace {
// The expected result of a conversion: VALUE means no exception, and each other member names,
// through KeyOf, the message key the thrown exception must carry.
enum class Outcome
{
    VALUE,
    INVALID,
    OVERFLOW_,
    UNDERFLOW_,
    UNSIGNED_
};

// VALUE maps to "", a key no exception is compared against.
const char* KeyOf(Outcome in_outcome)
{
    switch (in_outcome)
    {
        case Outcome::INVALID:
            return "StrToNumConvFailed";
        case Outcome::OVERFLOW_:
            return "StrToNumConvFailedOverflow";
        case Outcome::UNDERFLOW_:
            return "StrToNumConvFailedUnderflow";
        case Outcome::UNSIGNED_:
            return "StrToNumConvFailedUnsigned";
        default:
            return "";
    }
}

// Reads the key from the exception's diagnostic as UTF-8 so it compares with the strings of the
// overload above.
std::string KeyOf(const ErrorException& in_exception)
{
    return in_exception.GetDiagnostic().GetMessageKey().GetAsUTF8();
}

// The one parameter of a conversion failure; "" when there is none.
std::string ParameterOf(const ErrorException& in_exception)
{
    const auto& parameters = in_exception.GetDiagnostic().GetParameters();
    return parameters.empty() ? std::string() : parameters[0].ToString().GetAsUTF8();
}

// Runs the conversion and checks either its value or the exception class, key and parameter.
template <typename T>
void Expect(const std::function<T()>& in_call, Outcome in_outcome, T in_value, const std::string& in_parameter,
            const std::string& in_label)
{
    SCOPED_TRACE(in_label);
    try
    {
        const T value = in_call();
        // The unary plus promotes 8-bit types so an unexpected value prints as a number, not a
        // character.
        EXPECT_EQ(Outcome::VALUE, in_outcome) << "no exception, value " << +value;
        EXPECT_EQ(in_value, value);
    }
    catch (const NumberConversionInvalidDataException& e)
    {
        EXPECT_EQ(Outcome::INVALID, in_outcome);
        EXPECT_EQ(std::string(KeyOf(Outcome::INVALID)), KeyOf(e));
        EXPECT_EQ(in_parameter, ParameterOf(e));
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetDiagState());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
    }
    catch (const NumberConversionOutOfRangeException& e)
    {
        // Out of range accepts any failing outcome here; the key check then tells overflow,
        // underflow and unsigned apart, and fails if INVALID was expected.
        EXPECT_NE(Outcome::VALUE, in_outcome);
        EXPECT_EQ(std::string(KeyOf(in_outcome)), KeyOf(e));
        EXPECT_EQ(in_parameter, ParameterOf(e));
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetDiagState());
    }
}
} // namespace

TEST(NumberConverterParse, Int32ReadsExactlyToItsLimits)
{
    struct Case
    {
        const char* text;
        bool strict;
        Outcome outcome;
        std::int32_t value;
    };
    // Strict reading rejects anything but an optional sign and digits, and leading zeros are free.
    // Lenient reading returns the digits before the first other character: "12a" gives 12, and "
    // 12" gives 0 since the blank is not skipped.
    const Case cases[] = {
        {"2147483647", true, Outcome::VALUE, 2147483647},
        {"2147483648", true, Outcome::OVERFLOW_, 0},
        {"-2147483648", true, Outcome::VALUE, std::numeric_limits<std::int32_t>::min()},
        {"-2147483649", true, Outcome::UNDERFLOW_, 0},
        {"0000000000000000000000012", true, Outcome::VALUE, 12},
        {"+127", true, Outcome::VALUE, 127},
        {"12a", true, Outcome::INVALID, 0},
        {" 12", true, Outcome::INVALID, 0},
        {"12 ", true, Outcome::INVALID, 0},
        {"1,000", true, Outcome::INVALID, 0},
        {"0x1F", true, Outcome::INVALID, 0},
        {"1e3", true, Outcome::INVALID, 0},
        {"+-5", true, Outcome::INVALID, 0},
        {"--5", true, Outcome::INVALID, 0},
        {"", true, Outcome::INVALID, 0},
        {"-", true, Outcome::INVALID, 0},
        {"12a", false, Outcome::VALUE, 12},
        {"abc", false, Outcome::VALUE, 0},
        {" 12", false, Outcome::VALUE, 0},
        {"12 ", false, Outcome::VALUE, 12},
        {"+", false, Outcome::VALUE, 0},
        {"-", false, Outcome::VALUE, 0},
        {"", false, Outcome::VALUE, 0},
        // The overflow is sticky; in strict reading a later non-digit still wins.
        {"99999999999x", false, Outcome::OVERFLOW_, 0},
        {"99999999999x", true, Outcome::INVALID, 0},
    };
    for (const Case& c : cases)
    {
        const std::string label = std::string("'") + c.text + "' strict=" + (c.strict ? "1" : "0");
        const std::string text = c.text;
        // Each case runs through the pointer, std::string and pointer-plus-length forms with the
        // same outcome and the text as parameter.
        Expect<std::int32_t>([&] { return NumberConverter::ConvertStringToInt32(c.text, c.strict); }, c.outcome,
                             c.value, text, label + " ptr");
        Expect<std::int32_t>([&] { return NumberConverter::ConvertStringToInt32(text, c.strict); }, c.outcome, c.value,
                             text, label + " string");
        // The length form is skipped for "" because with length 0 it reports a fixed sentence as
        // parameter, as LengthFormsAndEmbeddedNul shows.
        if (!text.empty())
        {
            Expect<std::int32_t>([&] { return NumberConverter::ConvertStringToInt32(c.text, text.size(), c.strict); },
                                 c.outcome, c.value, text, label + " length");
        }
    }
}

TEST(NumberConverterParse, EveryWidthAndSign)
{
    Expect<std::int8_t>([] { return NumberConverter::ConvertStringToInt8("-128", true); }, Outcome::VALUE, -128, "",
                        "int8 min");
    Expect<std::int8_t>([] { return NumberConverter::ConvertStringToInt8("128", true); }, Outcome::OVERFLOW_, 0, "128",
                        "int8 over");
    Expect<std::uint8_t>([] { return NumberConverter::ConvertStringToUInt8("255", true); }, Outcome::VALUE, 255, "",
                         "uint8 max");
    Expect<std::uint8_t>([] { return NumberConverter::ConvertStringToUInt8("256", true); }, Outcome::OVERFLOW_, 0,
                         "256", "uint8 over");
    Expect<std::int16_t>([] { return NumberConverter::ConvertStringToInt16("-32769", true); }, Outcome::UNDERFLOW_, 0,
                         "-32769", "int16 under");
    // A minus sign alone is enough for the unsigned failure, even in lenient reading and for zero.
    Expect<std::uint16_t>([] { return NumberConverter::ConvertStringToUInt16("-0", false); }, Outcome::UNSIGNED_, 0,
                          "-0", "uint16 -0");
    Expect<std::uint16_t>([] { return NumberConverter::ConvertStringToUInt16("-", false); }, Outcome::UNSIGNED_, 0, "-",
                          "uint16 -");
    Expect<std::uint32_t>([] { return NumberConverter::ConvertStringToUInt32("4294967296", true); }, Outcome::OVERFLOW_,
                          0, "4294967296", "uint32 over");
    Expect<std::int64_t>([] { return NumberConverter::ConvertStringToInt64("-9223372036854775808", true); },
                         Outcome::VALUE, std::numeric_limits<std::int64_t>::min(), "", "int64 min");
    // The native forms follow 64-bit limits: 2^63 overflows the signed one and 2^64 the unsigned
    // one.
    Expect<std::int64_t>([] { return NumberConverter::ConvertStringToIntNative("9223372036854775808", true); },
                         Outcome::OVERFLOW_, 0, "9223372036854775808", "native over");
    Expect<std::uint64_t>([] { return NumberConverter::ConvertStringToUInt64("18446744073709551615", true); },
                          Outcome::VALUE, std::numeric_limits<std::uint64_t>::max(), "", "uint64 max");
    Expect<std::uint64_t>([] { return NumberConverter::ConvertStringToUIntNative("18446744073709551616", true); },
                          Outcome::OVERFLOW_, 0, "18446744073709551616", "uint64 over");
    // Leading zeros do not count toward the width: 25 characters still give 12 in an 8-bit type.
    EXPECT_EQ(12, NumberConverter::ConvertStringToInt8("0000000000000000000000012", true));
    EXPECT_EQ(12u, NumberConverter::ConvertStringToUInt64("0000000000000000000000012", true));
}

TEST(NumberConverterParse, LengthFormsAndEmbeddedNul)
{
    const char text[] = "12\0"
                        "3";
    // The 4 characters are "12", a NUL and "3". The strict length form rejects the NUL with all 4
    // bytes as parameter; the lenient one stops there with 12.
    Expect<std::int32_t>([&] { return NumberConverter::ConvertStringToInt32(text, std::size_t{4}, true); },
                         Outcome::INVALID, 0, std::string(text, 4), "nul strict");
    EXPECT_EQ(12, NumberConverter::ConvertStringToInt32(text, std::size_t{4}, false));
    // The pointer form and the std::string form both stop at the NUL, so strict reading succeeds
    // there.
    EXPECT_EQ(12, NumberConverter::ConvertStringToInt32(text, true));
    EXPECT_EQ(12, NumberConverter::ConvertStringToInt32(std::string(text, 4), true));
    for (bool strict : {true, false})
    {
        // Empty input through the length and template forms fails in both modes, unlike the
        // lenient pointer form, which returns 0.
        Expect<std::int32_t>([&] { return NumberConverter::ConvertStringToInt32("", std::size_t{0}, strict); },
                             Outcome::INVALID, 0, "Cannot convert an empty string to an integer", "empty length");
        Expect<std::int32_t>([&] { return NumberConverter::ConvertStringTo<int>(std::string(), strict); },
                             Outcome::INVALID, 0, "Cannot convert an empty string to an integer", "empty template");
    }
    EXPECT_EQ(-7, NumberConverter::ConvertStringTo<short>(std::string("-7"), true));
    EXPECT_EQ(5u, NumberConverter::ConvertStringTo<unsigned int>("5", true));
    EXPECT_EQ(2.5, NumberConverter::ConvertStringTo<double>("2.5", true));
    EXPECT_EQ(0.25f, NumberConverter::ConvertStringTo<float>(std::string("0.25"), true));
}

TEST(NumberConverterParse, UncheckedDigits)
{
    // The forms without a strict flag still check range: 300 and -1 both fail for an 8-bit
    // unsigned type. A length of 0 reads nothing and gives 0.
    EXPECT_EQ(123u, NumberConverter::ConvertStringToUInt32("123", std::size_t{3}));
    EXPECT_EQ(0u, NumberConverter::ConvertStringToUInt32("123", std::size_t{0}));
    EXPECT_EQ(-45, NumberConverter::ConvertStringToInt16("-45"));
    EXPECT_EQ(987654321987654321u, NumberConverter::ConvertStringToUInt64(std::string("987654321987654321")));
    EXPECT_THROW(NumberConverter::ConvertStringToUInt8("300"), NumberConversionOutOfRangeException);
    EXPECT_THROW(NumberConverter::ConvertStringToUInt8("-1"), NumberConversionOutOfRangeException);
}

TEST(NumberConverterParse, FloatingPointTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double value;
        bool fails;
    };
    // Infinity is matched without regard to case; "INFIN" passes while "infinityx" and "INFINITE"
    // fail. A leading blank is skipped but a trailing one fails, and 1e400 gives infinity without
    // failing.
    const Case cases[] = {
        {"inf", inf, false},      {"INF", inf, false},    {"Infinity", inf, false},   {"infinity", inf, false},
        {"INFIN", inf, false},    {"-INF", -inf, false},  {"-infinity", -inf, false}, {"-INFINITY", -inf, false},
        {"INFINITY", inf, false}, {"infinityx", 0, true}, {"INFINITE", 0, true},      {"+inf", inf, false},
        {" 1.5", 1.5, false},     {"1.5 ", 0, true},      {"1e400", inf, false},      {"", 0, true},
        {"abc", 0, true},         {"1,5", 0, true},       {"-0.25", -0.25, false},
    };
    for (const Case& c : cases)
    {
        // Preset to true so a success visibly clears it; the lenient call reports failure through
        // this flag and returns 0 instead of throwing.
        bool failed = true;
        const double value =
            Float_only_Impl<double>::ConvertStringToFloatingPoint(c.text, std::strlen(c.text), false, &failed);
        EXPECT_EQ(c.fails, failed) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
        if (c.fails)
        {
            // In strict reading, the same texts throw invalid data with the text as parameter.
            Expect<double>(
                [&] {
                    return Float_only_Impl<double>::ConvertStringToFloatingPoint(c.text, std::strlen(c.text), true);
                },
                Outcome::INVALID, 0, c.text, c.text);
        }
    }
    for (const char* nan : {"nan", "NAN", "NaN"})
    {
        // Each spelling of NaN reads as a NaN with its sign bit clear; the sign of "-nan" is left
        // unchecked.
        const double value = Float_only_Impl<double>::ConvertStringToFloatingPoint(nan, 3, true);
        EXPECT_TRUE(std::isnan(value) && !std::signbit(value)) << nan;
    }
    EXPECT_TRUE(std::isnan(Float_only_Impl<double>::ConvertStringToFloatingPoint("-nan", 4, true)));
    // Float reading saturates without throwing: 1e39 is beyond float range and gives infinity,
    // while 1e-50 gives 0.
    EXPECT_EQ(std::numeric_limits<float>::infinity(),
              Float_only_Impl<float>::ConvertStringToFloatingPoint("1e39", 4, true));
    EXPECT_EQ(0.0f, Float_only_Impl<float>::ConvertStringToFloatingPoint("1e-50", 5, true));
}

TEST(NumberConverterFormat, IntegersIntoBuffers)
{
    char b[32];
    std::memset(b, 'x', sizeof(b));
    // Twelve bytes hold 11 characters plus the NUL, and one byte less throws. The return value is
    // the buffer itself.
    EXPECT_EQ(b, NumberConverter::ConvertInt32ToString(std::numeric_limits<std::int32_t>::min(), 12, b));
    EXPECT_STREQ("-2147483648", b);
    EXPECT_THROW(NumberConverter::ConvertInt32ToString(std::numeric_limits<std::int32_t>::min(), 11, b),
                 NumberConversionInvalidDataException);

    EXPECT_EQ(b, NumberConverter::ConvertInt64ToString(std::numeric_limits<std::int64_t>::min(), 21, b));
    EXPECT_STREQ("-9223372036854775808", b);
    // Twenty bytes are one short for int64 min, which fails with its text as the parameter.
    Expect<const char*>(
        [&] { return NumberConverter::ConvertInt64ToString(std::numeric_limits<std::int64_t>::min(), 20, b); },
        Outcome::INVALID, nullptr, "-9223372036854775808", "int64 min short");
    try
    {
        // This value needs 21 bytes as well, yet its failure carries the key NumToStrConvFailed
        // and no parameters.
        NumberConverter::ConvertInt64ToString(-9223372036854775807, 20, b);
        ADD_FAILURE();
    }
    catch (const NumberConversionInvalidDataException& e)
    {
        EXPECT_EQ("NumToStrConvFailed", KeyOf(e));
        EXPECT_FALSE(e.HasParameters());
    }

    // Even 0 needs two bytes: the digit and the NUL.
    EXPECT_EQ(b, NumberConverter::ConvertUInt8ToString(0, 2, b));
    EXPECT_EQ('0', b[0]);
    EXPECT_EQ('\0', b[1]);
    EXPECT_THROW(NumberConverter::ConvertUInt8ToString(0, 1, b), NumberConversionInvalidDataException);
    EXPECT_THROW(NumberConverter::ConvertUInt8ToString(0, 0, b), NumberConversionInvalidDataException);

    std::memset(b, 'x', sizeof(b));
    // With false, the digits are right-aligned in the 5 bytes with no NUL, and the pointer to the
    // first digit is returned: b+3 for "42". With true, the last byte holds the NUL, so "42"
    // starts at b+2.
    EXPECT_EQ(b + 3, Int_And_Float_Impl<int>::ConvertToString(42, 5, b, false));
    EXPECT_EQ("xxx42x", std::string(b, 6));
    std::memset(b, 'x', sizeof(b));
    EXPECT_EQ(b + 2, Int_And_Float_Impl<int>::ConvertToString(42, 5, b, true));
    EXPECT_EQ(std::string("xx42\0x", 6), std::string(b, 6));
    // 255 in 4 bytes without a NUL starts at b+1.
    EXPECT_EQ(b + 1, Int_And_Float_Impl<unsigned char>::ConvertToString(255, 4, b, false));
}

TEST(NumberConverterFormat, IntegersIntoStrings)
{
    // The string-returning forms take no size and are checked at each type's extremes.
    EXPECT_EQ("18446744073709551615",
              NumberConverter::ConvertUInt64ToString(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ("-128", NumberConverter::ConvertInt8ToString(std::int8_t{-128}));
    EXPECT_EQ("0", NumberConverter::ConvertIntNativeToString(0));
    EXPECT_EQ("-9223372036854775808",
              NumberConverter::ConvertIntNativeToString(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ("65535", Int_And_Float_Impl<unsigned short>::ConvertToString(65535));
    EXPECT_EQ("-1000000", NumberConverter::ConvertInt32ToString(-1000000));
    EXPECT_EQ("100", NumberConverter::ConvertUIntNativeToString(100));
}

TEST(NumberConverterFormat, FloatingPointTexts)
{
    struct Case
    {
        double value;
        bool asFloat;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Doubles print with up to 17 significant digits and floats with up to 9, with trailing zeros
    // dropped. Exponents carry a sign and at least three digits; -0.0 prints as "0" and both NaNs
    // as "NaN". The float 2.5e-7 comes out in fixed notation while the double does not.
    const Case cases[] = {
        {0.5, false, "0.5"},
        {100.0, false, "100"},
        {-2.5, false, "-2.5"},
        {-0.0, false, "0"},
        {0.1, false, "0.10000000000000001"},
        {1e20, false, "1e+020"},
        {1e100, false, "1e+100"},
        {1e-20, false, "9.9999999999999995e-021"},
        {2.5e-7, false, "2.4999999999999999e-007"},
        {2.5e-7, true, "0.000000249999999"},
        {0.0123, true, "0.0122999996"},
        {1e300, false, "1.0000000000000001e+300"},
        {0.1, true, "0.100000001"},
        {0.5, true, "0.5"},
        {1e20, true, "1.00000002e+020"},
        {3e9, true, "3e+009"},
        {std::nan(""), false, "NaN"},
        {-std::nan(""), true, "NaN"},
        {inf, false, "INFINITY"},
        {-inf, true, "-INFINITY"},
    };
    for (const Case& c : cases)
    {
        const std::string text = c.asFloat ? NumberConverter::ConvertToString(static_cast<float>(c.value))
                                           : NumberConverter::ConvertToString(c.value);
        EXPECT_EQ(c.text, text) << c.value;
        char buffer[25];
        // The char-array forms return the length written without the NUL, matching the string
        // form.
        const std::size_t n = c.asFloat ? NumberConverter::ConvertFloatToCharArray(static_cast<float>(c.value), buffer)
                                        : NumberConverter::ConvertDoubleToCharArray(c.value, buffer, sizeof(buffer));
        EXPECT_EQ(std::strlen(c.text), n) << c.value;
        EXPECT_STREQ(c.text, buffer);
    }
    char buffer[32];
    // The double form demands at least 25 bytes even when the text is just "1".
    EXPECT_THROW(NumberConverter::ConvertDoubleToCharArray(1.0, buffer, 24), NumberConversionInvalidDataException);
    EXPECT_EQ(1u, NumberConverter::ConvertDoubleToCharArray(1.0, buffer, 25));
    // Unlike the integer case, a double's text with false starts at the buffer itself and is
    // NUL-terminated.
    EXPECT_EQ(buffer, Int_And_Float_Impl<double>::ConvertToString(0.75, 25, buffer, false));
    EXPECT_STREQ("0.75", buffer);
}

TEST(NumberConverterFormat, TextRoundTrips)
{
    // The printed text parses back to the very same value, down to the smallest subnormal and up
    // to the largest finite double.
    for (double value : {0.1, 1.0 / 3.0, 123456.789, 1e-300, 5e-324, 1.7976931348623157e308, -4.9406564584124654e-10})
    {
        const std::string text = NumberConverter::ConvertToString(value);
        EXPECT_EQ(value, NumberConverter::ConvertStringTo<double>(text, true)) << text;
    }
    for (float value : {0.1f, 3.4028235e38f, 1e-45f, 16777217.0f})
    {
        const std::string text = NumberConverter::ConvertToString(value);
        EXPECT_EQ(value, NumberConverter::ConvertStringTo<float>(text, true)) << text;
    }
    for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    {
        // Infinities survive the round trip; NaN comes back as a NaN.
        EXPECT_EQ(value, NumberConverter::ConvertStringTo<double>(NumberConverter::ConvertToString(value), true));
    }
    EXPECT_TRUE(
        std::isnan(NumberConverter::ConvertStringTo<double>(NumberConverter::ConvertToString(std::nan("")), true)));
}

TEST(NumberConverterFormat, DigitCountsAndNaN)
{
    // Digit counts ignore the sign: -128 has 3 and int64 min has 19.
    EXPECT_EQ(1, NumberConverter::GetNumberOfDigits(std::int32_t{0}));
    EXPECT_EQ(1, NumberConverter::GetNumberOfDigits(std::int32_t{9}));
    EXPECT_EQ(2, NumberConverter::GetNumberOfDigits(std::int32_t{10}));
    EXPECT_EQ(3, NumberConverter::GetNumberOfDigits(std::int8_t{-128}));
    EXPECT_EQ(10, NumberConverter::GetNumberOfDigits(std::uint32_t{4294967295u}));
    EXPECT_EQ(19, NumberConverter::GetNumberOfDigits(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(20, NumberConverter::GetNumberOfDigits(std::numeric_limits<std::uint64_t>::max()));
    // Only the NaNs tested here give true; infinity, zero and the largest double give false.
    EXPECT_TRUE(NumberConverter::GetNonFiniteClass(std::nan("")));
    EXPECT_TRUE(NumberConverter::GetNonFiniteClass(std::nanf("")));
    EXPECT_FALSE(NumberConverter::GetNonFiniteClass(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(NumberConverter::GetNonFiniteClass(0.0));
    EXPECT_FALSE(NumberConverter::GetNonFiniteClass(std::numeric_limits<double>::max()));
}

TEST(NumberConverterWide, WideForms)
{
    // The wide forms produce the same texts as the narrow ones, including the float and double
    // notation.
    EXPECT_EQ(corvo_wstring(u"-128"), NumberConverter::ConvertInt8ToWString(std::int8_t{-128}));
    EXPECT_EQ(corvo_wstring(u"0"), NumberConverter::ConvertIntNativeToWString(0));
    EXPECT_EQ(corvo_wstring(u"18446744073709551615"),
              NumberConverter::ConvertUIntNativeToWString(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(corvo_wstring(u"42"), NumberConverter::ConvertToWString(std::uint16_t{42}));
    EXPECT_EQ(corvo_wstring(u"1e+020"), NumberConverter::ConvertToWString(1e20));
    EXPECT_EQ(corvo_wstring(u"0.100000001"), NumberConverter::ConvertToWString(0.1f));

    EXPECT_EQ(-17, NumberConverter::ConvertWStringToInt32(corvo_wstring(u"-17"), true));
    // Empty wide input gives 0 in lenient reading and throws in strict reading; a non-ASCII
    // character is invalid data.
    EXPECT_EQ(0, NumberConverter::ConvertWStringToInt32(corvo_wstring(), false));
    EXPECT_THROW(NumberConverter::ConvertWStringToInt32(corvo_wstring(), true), NumberConversionInvalidDataException);
    EXPECT_THROW(NumberConverter::ConvertWStringToInt32(corvo_wstring(u"\u0663"), true),
                 NumberConversionInvalidDataException);
    EXPECT_THROW(NumberConverter::ConvertWStringToUInt8(corvo_wstring(u"256"), true),
                 NumberConversionOutOfRangeException);
    EXPECT_EQ(255u, NumberConverter::ConvertWStringToUInt8(corvo_wstring(u"255")));
    EXPECT_EQ(1.5, NumberConverter::ConvertWStringToDouble(corvo_wstring(u"1.5"), true));
    EXPECT_EQ(7, NumberConverter::ConvertWStringTo<short>(corvo_wstring(u"7"), true));
    // The wide template form throws on empty input even in lenient reading.
    EXPECT_THROW(NumberConverter::ConvertWStringTo<int>(corvo_wstring(), false), NumberConversionInvalidDataException);
}
