/*
 * Tests the exact decimal type against independent references and fixed cases. A seeded random
 * loop checks text-to-double rounding against strtod, checks text and double round trips, and
 * checks small-scale arithmetic against 128-bit integers built with ScaledText and Pow10. The
 * fixed tests cover which texts are read or refused and how they split into magnitude, exponent
 * and sign. They also cover text and key output, building from doubles, floats, bytes and
 * SQL_NUMERIC_STRUCT, ordering, rounding, scale changes, and narrowing conversions with their
 * range and truncation flags.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TDWTestUtil.h"

using namespace Corvo::Support;
using Corvo::Support::Test::ThrownKey;
using i128 = __int128;

namespace {
TDWExactNumericType Num(const std::string& in_text)
{
    return TDWExactNumericType(in_text, true);
}

// Decimal text of v / 10^scale, the way ToString writes it with the leading zero.
std::string ScaledText(i128 v, int scale)
{
    // For v = -5 and scale 2: the digits "5" are padded to "005", the point gives "0.05", and the
    // sign gives "-0.05".
    const bool negative = v < 0;
    // The magnitude is taken in unsigned arithmetic, so the most negative value negates without
    // overflow.
    unsigned __int128 m = negative ? -(unsigned __int128)v : (unsigned __int128)v;
    std::string digits;
    do
    {
        digits.insert(digits.begin(), char('0' + int(m % 10)));
        m /= 10;
    } while (m);
    if (scale > 0)
    {
        if (int(digits.size()) <= scale)
            digits.insert(0, size_t(scale - int(digits.size()) + 1), '0');
        digits.insert(digits.size() - size_t(scale), ".");
    }
    // An all-zero result drops the minus, so negative zero prints without a sign.
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + digits;
}

i128 Pow10(int n)
{
    i128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}
} // namespace

TEST(TDWExactNumericTypeTest, AgreesWithStrtodAndInt128OnRandomValues)
{
    // The fixed seed makes every run draw the same hundred thousand cases.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 100000; ++i)
    {
        // Text in, double out: the exact decimal value rounds to the same double as strtod's.
        std::string text = (rng() % 2) ? "-" : "";
        // Texts have up to 30 digits, an optional point and an optional exponent from -320 to 319,
        // so they reach both ends of the double range.
        const int digits = 1 + int(rng() % 30);
        for (int d = 0; d < digits; ++d)
            text.push_back(char('0' + rng() % 10));
        if (rng() % 2)
            text.insert(text.size() - size_t(rng() % digits), ".");
        if (rng() % 2)
            text += "e" + std::to_string(int(rng() % 640) - 320);
        const TDWExactNumericType value = Num(text);
        bool outOfRange = false;
        const double got = value.GetDouble(outOfRange);
        const double want = std::strtod(text.c_str(), nullptr);
        // When strtod overflows to infinity, GetDouble must set the out-of-range flag; otherwise
        // both must give the same double.
        if (std::isinf(want))
        {
            ASSERT_TRUE(outOfRange) << text;
        }
        else
        {
            ASSERT_FALSE(outOfRange) << text;
            ASSERT_EQ(want, got) << text;
        }
        // Its text form reads back as the same representation.
        const TDWExactNumericType back = Num(value.ToString());
        ASSERT_EQ(0, back.Compare(value)) << text;
        ASSERT_EQ(value.ToString(), back.ToString()) << text;

        // Double in: seventeen significant digits give the double back.
        const double x = std::bit_cast<double>(rng());
        if (std::isfinite(x))
        {
            ASSERT_EQ(x, std::strtod(TDWExactNumericType(x).ToString().c_str(), nullptr)) << x;
        }

        // Arithmetic at small scales agrees with 128-bit integers.
        const int64_t a = int64_t(rng()) >> (rng() % 60);
        const int64_t b = int64_t(rng()) >> (rng() % 60);
        const int sa = int(rng() % 7);
        const int sb = int(rng() % 7);
        const TDWExactNumericType ea(a, int16_t(sa));
        const TDWExactNumericType eb(b, int16_t(sb));
        const int s = std::max(sa, sb);
        // Sums and differences align both operands to the larger scale, and a product's scale is
        // the sum of both scales. Compare returns -1, 0 or 1, and GetInt64 drops the fraction
        // toward zero, as 128-bit division does.
        ASSERT_EQ(ScaledText(i128(a) * Pow10(s - sa) + i128(b) * Pow10(s - sb), s), (ea + eb).ToString());
        ASSERT_EQ(ScaledText(i128(a) * Pow10(s - sa) - i128(b) * Pow10(s - sb), s), (ea - eb).ToString());
        ASSERT_EQ(ScaledText(i128(a) * b, sa + sb), (ea * eb).ToString());
        ASSERT_EQ((i128(a) * Pow10(s - sa) > i128(b) * Pow10(s - sb)) -
                      (i128(a) * Pow10(s - sa) < i128(b) * Pow10(s - sb)),
                  ea.Compare(eb));
        ASSERT_EQ(int64_t(i128(a) / Pow10(sa)), ea.GetInt64());
    }
}

TEST(TDWExactNumericTypeTest, ReadsText)
{
    struct Case
    {
        const char* text;
        const char* magnitude;
        int exponent;
        int sign;
    };
    // Trailing zeros of a whole number fold into the exponent ("1200" is 12 with exponent 2),
    // while zeros after the point are kept ("00.50" is 50 with exponent -2). "-0" keeps sign -1,
    // and a lone sign reads as zero.
    const Case cases[] = {
        {"0.5", "5", -1, 1},   {".5", "5", -1, 1},         {"00.50", "50", -2, 1},
        {"0.000", "0", -3, 1}, {".000", "0", -3, 1},       {"-0", "0", 0, -1},
        {"1.5e3", "15", 2, 1}, {"1200", "12", 2, 1},       {"100.", "100", 0, 1},
        {"+", "0", 0, 1},      {"-", "0", 0, -1},          {"0.e5", "0", 0, 1},
        {"0.x", "0", 0, 1},    {"1e32767", "1", 32767, 1}, {"-12.340", "12340", -3, -1},
    };
    for (const Case& c : cases)
    {
        const TDWExactNumericType v = Num(c.text);
        EXPECT_EQ(c.magnitude, v.GetMagnitude().ToString()) << c.text;
        EXPECT_EQ(c.exponent, v.GetExponent()) << c.text;
        EXPECT_EQ(c.sign, v.GetSign()) << c.text;
    }
    // Two hundred trailing zeros fold into the exponent, and 134 significant digits are still in
    // range.
    const TDWExactNumericType longZeros = Num("1" + std::string(200, '0'));
    EXPECT_EQ(200, longZeros.GetExponent());
    EXPECT_TRUE(Num(std::string(134, '7')).IsValid());
}

TEST(TDWExactNumericTypeTest, RefusesText)
{
    // Empty text, stray characters, blanks, an exponent with no digits and an exponent beyond the
    // range all throw the string error; 135 or more significant digits throw the range error.
    for (const char* bad : {"", "1.2.3", "1x", "1e", " 1", "1 ", ".", "e5", "+.", "0.1e-32767", "1e99999"})
    {
        EXPECT_EQ("TDWNumericStringError", ThrownKey([&] { Num(bad); })) << bad;
        EXPECT_FALSE(TDWExactNumericType(bad, false).IsValid()) << bad;
    }
    for (const std::string& big : {std::string(135, '7'), "1." + std::string(134, '0'), std::string(5000, '9')})
    {
        EXPECT_EQ("TDWNumericOutOfRangeError", ThrownKey([&] { Num(big); }));
        EXPECT_FALSE(TDWExactNumericType(big, false).IsValid());
    }
}

TEST(TDWExactNumericTypeTest, WritesText)
{
    const TDWExactNumericType v(int64_t(-5), int16_t(2));
    // Passing true writes the zero before the point; false leaves it out.
    EXPECT_EQ("-0.05", v.ToString(true));
    EXPECT_EQ("-.05", v.ToString(false));
    // A negative scale writes trailing zeros: 5 at scale -3 prints as 5000.
    EXPECT_EQ("5000", TDWExactNumericType(int32_t(5), int16_t(-3)).ToString());
    EXPECT_EQ("0.00", TDWExactNumericType(int32_t(0), int16_t(2)).ToString());
    EXPECT_EQ("0.50", Num("00.50").ToString());
    char buffer[160];
    // The char key drops trailing fraction zeros, so "1.50" gives "1.5".
    EXPECT_EQ(3u, Num("1.50").ToCharKey(buffer));
    EXPECT_EQ("1.5", std::string(buffer, 3));
    EXPECT_EQ(1u, TDWExactNumericType(int32_t(1), int16_t(140)).ToCharKey(buffer));
    EXPECT_EQ('X', buffer[0]);
    // The scientific form writes the magnitude, then the exponent: 15e-1.
    EXPECT_EQ(5u, Num("1.5").ToScientificCharArray(buffer));
    EXPECT_STREQ("15e-1", buffer);

    int16_t n = 0;
    // ReadTwoDigits needs two digits; ReadFourDigitYear also accepts a leading minus.
    EXPECT_TRUE(TDWExactNumericType::ReadTwoDigits("07", n));
    EXPECT_EQ(7, n);
    EXPECT_FALSE(TDWExactNumericType::ReadTwoDigits("7:", n));
    EXPECT_TRUE(TDWExactNumericType::ReadFourDigitYear("-0044", n));
    EXPECT_EQ(-44, n);
}

TEST(TDWExactNumericTypeTest, FromBinaryAndStruct)
{
    // A double gives seventeen significant digits, so 0.5 has scale and precision 17, and 1e-300
    // has exponent -316 (-300 minus 16). A float gives nine digits, so 3.0f is 300000000 with
    // exponent -8. Negative zero reads as positive.
    const TDWExactNumericType half(0.5);
    EXPECT_EQ(17, half.GetScale());
    EXPECT_EQ(17, half.GetPrecision());
    EXPECT_EQ("0.10000000000000001", TDWExactNumericType(0.1).ToString());
    EXPECT_EQ(0, TDWExactNumericType(4503599627370496.0).GetExponent());
    EXPECT_EQ(-316, TDWExactNumericType(1e-300).GetExponent());
    EXPECT_EQ(1, TDWExactNumericType(-0.0).GetSign());
    EXPECT_EQ("500000000", TDWExactNumericType(0.5f).GetMagnitude().ToString());
    EXPECT_EQ(-8, TDWExactNumericType(3.0f).GetExponent());

    // Byte lengths up to 55 are accepted, and 56 or -1 throw; with throwing off, the value is left
    // invalid.
    uint8_t bytes[56] = {};
    TDWExactNumericType v;
    EXPECT_NO_THROW(v.Set(bytes, 55, true, 0, true));
    EXPECT_EQ("TDWNumericOutOfRangeError", ThrownKey([&] { v.Set(bytes, 56, true, 0, true); }));
    EXPECT_EQ("TDWNumericOutOfRangeError", ThrownKey([&] { v.Set(bytes, -1, true, 0, true); }));
    v.Set(bytes, 56, true, 0, false);
    EXPECT_FALSE(v.IsValid());

    // Returns the bytes needed for a magnitude of the given number of digits: 38 digits fit in 16
    // bytes and 39 need 17; precisions above 135 or below 0 give -1.
    for (const auto& [precision, bytes] :
         {std::pair{0, 1}, {1, 1}, {2, 1}, {3, 2}, {38, 16}, {39, 17}, {134, 56}, {135, 57}, {136, -1}, {-1, -1}})
    {
        EXPECT_EQ(bytes, TDWExactNumericType::GetMagnitudeByteCount(precision)) << precision;
    }

    // val holds the unscaled 15, so scale 1 gives 1.5, and a sign field of 2 makes it negative.
    SQL_NUMERIC_STRUCT s = {};
    s.sign = 2;
    s.scale = 1;
    s.val[0] = 15;
    EXPECT_EQ("-1.5", TDWExactNumericType(s).ToString());
}

TEST(TDWExactNumericTypeTest, ComparesAndKeys)
{
    EXPECT_EQ(0, Num("1.5").Compare(Num("1.50")));
    EXPECT_EQ(0, Num("-0").Compare(Num("0")));
    // Comparison works across very different exponents: 1e200 is greater than 130 nines.
    EXPECT_GT(TDWExactNumericType(int32_t(1), int16_t(-200)), Num(std::string(130, '9')));
    // 0.005 has precision 3 from its three fraction digits, and 1200 has precision 4 although its
    // magnitude is 12.
    EXPECT_EQ(3, Num("0.005").GetPrecision());
    EXPECT_EQ(4, Num("1200").GetPrecision());
    EXPECT_EQ(3, Num("12.5").GetPrecision());

    // Keys are compared as byte strings, so their order must follow numeric order, and each key
    // must decode to an equal value.
    const char* ordered[] = {"-1.25", "-1.2", "0", "0.001", "1.2", "1.25"};
    std::string previous;
    for (const char* text : ordered)
    {
        uint8_t key[140];
        const size_t n = Num(text).GetSortKey(key, sizeof(key));
        const std::string k(reinterpret_cast<char*>(key), n);
        EXPECT_LT(previous, k) << text;
        previous = k;
        EXPECT_EQ(0, TDWExactNumericType(key, n).Compare(Num(text))) << text;
    }
    uint8_t key[140];
    const size_t n = Num("-1.2").GetSortKey(key, sizeof(key));
    EXPECT_EQ(std::string("\x00\x7F\xFF\xFF\xFE\xDC\xFF", 7), std::string(reinterpret_cast<char*>(key), n));
    EXPECT_EQ(-1, TDWExactNumericType(key, n).GetExponent());
    // A decoded key gives back the magnitude without trailing zeros: 1.50 yields 15.
    EXPECT_EQ(15, TDWExactNumericType(key, Num("1.50").GetSortKey(key, sizeof(key))).GetMagnitude().GetWord(0));
}

TEST(TDWExactNumericTypeTest, Arithmetic)
{
    EXPECT_EQ("3.75", (Num("1.5") + Num("2.25")).ToString());
    // -1 plus 1 keeps the minus sign on the zero result.
    EXPECT_EQ(-1, (TDWExactNumericType(int32_t(-1)) + TDWExactNumericType(int32_t(1))).GetSign());
    // A sum that needs more digits than allowed throws: aligning 1 to scale 134 overflows.
    EXPECT_EQ("TDWNumericArithmeticError", ThrownKey([] {
                  (void)(TDWExactNumericType(int32_t(1), int16_t(134)) + TDWExactNumericType(int32_t(1)));
              }));
    EXPECT_EQ("503", (TDWExactNumericType(int32_t(5), int16_t(-2)) + int32_t(3)).ToString());
    // Division carries 133 fraction digits: 1/3 is 133 threes at exponent -133, and 6/3 keeps that
    // exponent, while 3/3 prints as 1.
    const TDWExactNumericType third = TDWExactNumericType(int32_t(1)) / TDWExactNumericType(int32_t(3));
    EXPECT_EQ(-133, third.GetExponent());
    EXPECT_EQ(std::string(133, '3'), third.GetMagnitude().ToString());
    EXPECT_EQ(-133, (TDWExactNumericType(int32_t(6)) / TDWExactNumericType(int32_t(3))).GetExponent());
    EXPECT_EQ("1", (TDWExactNumericType(int32_t(3)) / TDWExactNumericType(int32_t(3))).ToString());
    // The remainder takes the dividend's sign, so -7 % 2 is -1.
    EXPECT_EQ("1.5", (Num("7.5") % Num("2")).ToString());
    EXPECT_EQ("-1", (Num("-7") % Num("2")).ToString());
    EXPECT_EQ("1", (Num("1") % Num("3")).ToString());

    // SetScale cuts without rounding and returns true when a nonzero digit is lost. Dropping only
    // zeros returns false, and a negative scale that would drop nonzero digits throws.
    TDWExactNumericType x = Num("2.45");
    EXPECT_TRUE(x.SetScale(1));
    EXPECT_EQ("2.4", x.ToString());
    x = Num("2.40");
    EXPECT_FALSE(x.SetScale(1));
    x = Num("1200");
    EXPECT_FALSE(x.SetScale(-2));
    EXPECT_EQ("1200", x.ToString());
    EXPECT_EQ("TDWNumericArithmeticError", ThrownKey([] { Num("1234").SetScale(-2); }));
    // Round goes half away from zero: 2.45 becomes 2.5, -2.45 becomes -2.5, and 9.5 becomes 10.
    EXPECT_EQ("2.5", Num("2.45").Round(1).ToString());
    EXPECT_EQ("-2.5", Num("-2.45").Round(1).ToString());
    EXPECT_EQ("10", Num("9.5").Round(0).ToString());
    bool truncated = false;
    // Adjust fits the value to precision 5 and scale 2, cutting fraction digits and setting
    // truncated. 1234.5 needs four whole digits where only three fit, so it throws.
    EXPECT_EQ("123.45", Num("123.456").Adjust(5, 2, &truncated).ToString());
    EXPECT_TRUE(truncated);
    EXPECT_EQ("TDWNumericOutOfRangeError", ThrownKey([] { Num("1234.5").Adjust(5, 2, nullptr); }));
}

TEST(TDWExactNumericTypeTest, Conversions)
{
    bool oor = false;
    // Integer conversions drop the fraction toward zero before the range check: -128.9 gives -128
    // and 128 throws. For unsigned, -0.9 becomes 0 without setting the flag.
    EXPECT_EQ(-128, Num("-128.9").GetInt8());
    EXPECT_EQ(127, Num("127.9").GetInt8());
    EXPECT_EQ("TDWNumericOutOfRangeError", ThrownKey([] { Num("128").GetInt8(); }));
    EXPECT_EQ(0, Num("-0.9").GetUInt8(oor));
    EXPECT_FALSE(oor);
    Num("-1").GetUInt8(oor);
    EXPECT_TRUE(oor);
    // The float conversion flags both 1e-50 and 1e39 as out of range; the double conversion does
    // not flag 1e-400.
    Num("1e-50").GetSingle(oor);
    EXPECT_TRUE(oor);
    Num("1e39").GetSingle(oor);
    EXPECT_TRUE(oor);
    EXPECT_EQ(1.5f, Num("1.5").GetSingle());
    EXPECT_EQ(-0.1f, Num("-0.1").GetSingle());
    Num("1e-400").GetDouble(oor);
    EXPECT_FALSE(oor);

    bool truncated = false;
    // GetFraction takes the first n fraction digits and pads with zeros, so 1.5 at three digits is
    // 500.
    EXPECT_EQ(345u, Num("12.345678").GetFraction(3, truncated, oor));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(500u, Num("1.5").GetFraction(3, truncated, oor));

    SQL_NUMERIC_STRUCT s = {};
    // At precision 5 and scale 2, 123.456 is stored unscaled as 12345 in little-endian val bytes
    // and flagged truncated; 1234.5 does not fit.
    Num("123.456").ToSqlNumericStruct(s, 5, 2, oor, truncated);
    EXPECT_FALSE(oor);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(12345, s.val[0] | (s.val[1] << 8));
    EXPECT_EQ(2, s.scale);
    EXPECT_EQ(5, s.precision);
    Num("1234.5").ToSqlNumericStruct(s, 5, 2, oor, truncated);
    EXPECT_TRUE(oor);
    // Without explicit limits, 45 fraction digits are cut to scale and precision 38, and 5 at
    // scale -3 is stored as 5000 at scale 0.
    Num("0." + std::string(38, '1') + "1234567").ToSqlNumericStruct(s, oor, truncated);
    EXPECT_FALSE(oor);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(38, s.scale);
    EXPECT_EQ(38, s.precision);
    TDWExactNumericType(int32_t(5), int16_t(-3)).ToSqlNumericStruct(s, oor, truncated);
    EXPECT_EQ(5000, s.val[0] | (s.val[1] << 8));
    EXPECT_EQ(0, s.scale);
}
