/*
 * Checks LargeInteger, a non-negative integer of up to fourteen 32-bit words, in two ways. Random
 * values are compared against native unsigned 128-bit arithmetic, and wider random values must
 * satisfy q*d+r == n. It also compares against power tables built by repeated multiplication and
 * pins down its error keys, text parsing and formatting, and decimal scaling and rounding.
 * Conversions to native, SQL numeric and binary float forms are covered too. The helpers move
 * values between LargeInteger and u128 one word at a time, least significant word first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TypedDataWrapper/LargeInteger.h"
#include "TDWTestUtil.h"

using namespace Corvo::Support;
using Corvo::Support::Test::ThrownKey;
using u128 = unsigned __int128;

namespace {
LargeInteger FromU128(u128 v)
{
    // Four words, least significant first, which is the order the word-array constructor receives
    // here; the top words are zero whenever v is short.
    uint32_t w[4] = {uint32_t(v), uint32_t(v >> 32), uint32_t(v >> 64), uint32_t(v >> 96)};
    return LargeInteger(w, 4);
}

u128 ToU128(const LargeInteger& v)
{
    // A value wider than four words cannot fit in u128. The check flags it, but the loop still
    // runs and the excess high words shift out.
    EXPECT_LE(v.GetWordCount(), 4);
    u128 r = 0;
    // Rebuilds from the most significant word down. Each step shifts the partial result up 32 bits
    // and ORs in the next lower word.
    for (int i = v.GetWordCount() - 1; i >= 0; --i)
    {
        r = (r << 32) | v.GetWord(static_cast<uint16_t>(i));
    }
    return r;
}

// Decimal text of a u128, because std::to_string has no 128-bit overload. Digits come out least
// significant first and are inserted at the front.
std::string U128Text(u128 v)
{
    // The digit loop would not run for zero and would produce no digits at all.
    if (0 == v)
        return "0";
    std::string s;
    while (v)
    {
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    }
    return s;
}

LargeInteger Pow2(int n)
{
    uint32_t w[14] = {};
    // Word n/32 gets bit n%32, so n must stay below 448. For example, Pow2(447) sets bit 31 of
    // word 13.
    w[n / 32] = 1u << (n % 32);
    return LargeInteger(w, 14);
}

LargeInteger Nines(int n)
{
    // n nines, that is 10^n - 1, built through the string constructor.
    return LargeInteger(std::string(size_t(n), '9'));
}

// Random value of 0 to 128 bits with a random bit length, so that every word count is met.
u128 RandomU128(std::mt19937_64& rng)
{
    const int bits = int(rng() % 129);
    u128 v = (u128(rng()) << 64) | rng();
    // The bit count ranges from 0 to 128. At 128 the value is kept whole, because a shift by 128
    // is undefined for u128.
    return bits == 128 ? v : (v & ((u128(1) << bits) - 1));
}
} // namespace

TEST(LargeIntegerTest, AgreesWithInt128OnRandomValues)
{
    // A fixed seed makes every failing case reproducible.
    std::mt19937_64 rng(20261213);
    for (int i = 0; i < 100000; ++i)
    {
        const u128 a = RandomU128(rng);
        const u128 b = RandomU128(rng);
        const LargeInteger la = FromU128(a);
        const LargeInteger lb = FromU128(b);
        ASSERT_EQ(U128Text(a), la.ToString());
        ASSERT_EQ(la, LargeInteger(U128Text(a)));
        ASSERT_EQ(U128Text(a).size(), la.GetNumberOfDigits());
        ASSERT_EQ(a < b, la < lb);
        // Skips the sum when it wraps past 128 bits, since u128 cannot hold the true result.
        if (a + b >= a)
        {
            ASSERT_EQ(a + b, ToU128(la + lb));
        }
        // Always subtracts the smaller value from the larger, because LargeInteger subtraction
        // throws when the result would be negative.
        ASSERT_EQ(a >= b ? a - b : b - a, ToU128(a >= b ? la - lb : lb - la));
        const uint64_t a64 = uint64_t(a);
        // The low 64 bits of a times the high 64 bits of b always fits in 128 bits, so the
        // uint64_t constructor and multiplication can be checked exactly.
        const uint64_t b64 = uint64_t(b >> 64);
        ASSERT_EQ(u128(a64) * b64, ToU128(LargeInteger(a64) * LargeInteger(b64)));
        if (b != 0)
        {
            ASSERT_EQ(a / b, ToU128(la / lb)) << U128Text(a) << " / " << U128Text(b);
            ASSERT_EQ(a % b, ToU128(la % lb)) << U128Text(a) << " % " << U128Text(b);
        }
        // k runs from 0 to 39. 10^38 still fits in u128, but 10^39 does not, so for k of 39 the
        // expected quotient is 0 and the remainder is all of a.
        const int k = int(rng() % 40);
        LargeInteger scaled(la);
        LargeInteger rem;
        // A negative exponent divides by 10^k with truncation and returns the discarded low part
        // through rem.
        scaled.ScaleByPow10(-k, &rem);
        u128 p = 1;
        for (int j = 0; j < k; ++j)
            p *= 10;
        ASSERT_EQ(k <= 38 ? a / p : 0, ToU128(scaled));
        ASSERT_EQ(k <= 38 ? a % p : a, ToU128(rem));
    }
}

TEST(LargeIntegerTest, WideValuesDivideBack)
{
    // Values of up to 14 words: q * d + r == n with r < d exercises every branch of the long division.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i)
    {
        uint32_t w[14] = {};
        uint32_t v[14] = {};
        const int nw = 1 + int(rng() % 14);
        // The divisor is never longer than the dividend.
        const int nv = 1 + int(rng() % nw);
        for (int j = 0; j < nw; ++j)
            w[j] = uint32_t(rng());
        for (int j = 0; j < nv; ++j)
            v[j] = (rng() % 8 == 0) ? 0xFFFFFFFFu : uint32_t(rng());
        if (rng() % 4 == 0)
            w[nw - 1] = v[nv - 1]; // near-equal top words stress the estimate
        const LargeInteger n(w, uint16_t(nw));
        const LargeInteger d(v, uint16_t(nv));
        // The divisor's words can all come out zero, and division by zero throws.
        if (d.IsZero())
            continue;
        const LargeInteger q = n / d;
        const LargeInteger r = n % d;
        ASSERT_LT(r, d);
        ASSERT_EQ(n, q * d + r);
    }
}

TEST(LargeIntegerTest, PowerTables)
{
    LargeInteger ten(uint64_t(1));
    LargeInteger five(uint64_t(1));
    // Builds 5^k up to k of 165 and 10^k up to k of 134, one multiplication per step.
    for (uint32_t k = 1; k <= 165; ++k)
    {
        five *= uint32_t(5);
        ASSERT_EQ(five, LargeInteger::PowerOfFive(k));
        // The table values carry no leading zero word.
        ASSERT_NE(0u, five.GetWord(five.GetWordCount() - 1));
        if (k <= 134)
        {
            ten *= uint32_t(10);
            ASSERT_EQ(ten, LargeInteger::PowerOfTen(k));
            // 10^k has k+1 digits and 10^k - 1 has k, so the digit count is checked exactly at
            // each power boundary.
            ASSERT_EQ(k + 1, ten.GetNumberOfDigits());
            ASSERT_EQ(k, (ten - uint32_t(1)).GetNumberOfDigits());
        }
    }
    // 10^134 needs about 446 bits, which fills 14 words. 5^165 needs about 384 bits, which is 12
    // words. 5^14 = 6103515625 exceeds 2^32, while 5^13 = 1220703125 does not.
    EXPECT_EQ(14, LargeInteger::PowerOfTen(134).GetWordCount());
    EXPECT_EQ(12, LargeInteger::PowerOfFive(165).GetWordCount());
    EXPECT_EQ(2, LargeInteger::PowerOfFive(14).GetWordCount());
    EXPECT_EQ(1, LargeInteger::PowerOfFive(13).GetWordCount());
}

TEST(LargeIntegerTest, OverflowAndArgumentErrors)
{
    // 2^447 - 1 + 2^447 = 2^448 - 1, every bit of all 14 words set. That is about 7.27e134, hence
    // 135 digits.
    const LargeInteger max = Pow2(447) - uint32_t(1) + Pow2(447);
    EXPECT_EQ(135, max.GetNumberOfDigits());
    // One more than the widest value, and 2^447 doubled, both exceed 448 bits and raise the
    // arithmetic error key.
    EXPECT_EQ("TDWNumericArithmeticError", ThrownKey([&] { (void)(max + uint32_t(1)); }));
    EXPECT_EQ("TDWNumericArithmeticError", ThrownKey([&] { (void)(Pow2(447) * uint32_t(2)); }));
    // A negative difference and a zero divisor are argument errors, not arithmetic ones.
    EXPECT_EQ("InvalidArgumentParam", ThrownKey([] { (void)(LargeInteger(uint64_t(5)) - LargeInteger(uint64_t(7))); }));
    EXPECT_EQ("InvalidArgumentParam", ThrownKey([] { (void)(LargeInteger(uint64_t(5)) / LargeInteger()); }));
    EXPECT_EQ("InvalidArgumentParam", ThrownKey([] { (void)(LargeInteger(uint64_t(5)) % uint32_t(0)); }));
    // A zero result keeps no words at all.
    EXPECT_EQ(0, (LargeInteger(uint64_t(7)) - LargeInteger(uint64_t(7))).GetWordCount());
    EXPECT_EQ(LargeInteger(), LargeInteger(uint64_t(10)) % uint32_t(5));
    EXPECT_EQ(LargeInteger(~uint64_t(0) - 1), LargeInteger(~uint64_t(0)) - uint32_t(1));
    // Compare takes a signed operand, and zero ranks above -1.
    EXPECT_EQ(1, LargeInteger().Compare(int64_t(-1)));

    LargeInteger big = LargeInteger::PowerOfTen(134);
    // 10^135 exceeds 2^448 - 1, and ScaleByPow10 reports this by returning true instead of
    // throwing.
    EXPECT_TRUE(big.ScaleByPow10(1));
}

TEST(LargeIntegerTest, TextForms)
{
    // Leading zeros are accepted, and all zeros parse to zero.
    EXPECT_EQ(LargeInteger(), LargeInteger(std::string("000")));
    // 4294967296 is 2^32, one past a single word.
    EXPECT_EQ(2, LargeInteger(std::string("4294967296")).GetWordCount());
    EXPECT_EQ(14, Nines(134).GetWordCount());
    // 135 nines exceed 2^448 - 1 and raise an arithmetic error. A non-digit or empty text raises
    // an argument error.
    EXPECT_EQ("TDWNumericArithmeticError", ThrownKey([] { Nines(135); }));
    EXPECT_EQ("InvalidArgumentParam", ThrownKey([] { LargeInteger(std::string("12a")); }));
    EXPECT_EQ("InvalidArgumentParam", ThrownKey([] { LargeInteger(std::string()); }));
    // Longer text than any value holds is a range error, never the end of the process.
    EXPECT_EQ("NumericValOutOfRange", ThrownKey([] { LargeInteger(std::string(136, '1')); }));
    // Length is judged before value, so 100000 zeros fail even though they equal zero.
    EXPECT_EQ("NumericValOutOfRange", ThrownKey([] { LargeInteger(std::string(100000, '0')); }));

    struct Case
    {
        const char* digits;
        int frac;
        const char* text;
    };
    // frac is the number of digits placed after the decimal point. Short values are padded with
    // zeros and get no leading 0, zero prints as "0" whatever frac is, and a negative frac prints
    // plain digits.
    const Case cases[] = {
        {"0", 5, "0"},
        {"5", 3, ".005"},
        {"12345", 2, "123.45"},
        {"12300", 2, "123.00"},
        {"1000000000000000000", 0, "1000000000000000000"},
        {"5000000000", 2, "50000000.00"},
        {"123", -1, "123"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, LargeInteger(std::string(c.digits)).ToString(c.frac)) << c.digits;
    }
}

TEST(LargeIntegerTest, ScalingAndRounding)
{
    LargeInteger v = LargeInteger(uint64_t(400000000007ull));
    LargeInteger rem;
    // 400000000007 has 12 digits, so dividing by 10^12 leaves 0 with the whole value as remainder.
    // Dividing by 10^10 gives 40 with remainder 7.
    v.ScaleByPow10(-12, &rem);
    EXPECT_TRUE(v.IsZero());
    EXPECT_EQ(LargeInteger(uint64_t(400000000007ull)), rem);
    v = LargeInteger(uint64_t(400000000007ull));
    rem.Clear();
    v.ScaleByPow10(-10, &rem);
    EXPECT_EQ(LargeInteger(uint64_t(40)), v);
    EXPECT_EQ(LargeInteger(uint64_t(7)), rem);

    struct Case
    {
        uint64_t in;
        int exp;
        uint64_t out;
    };
    // Rounding is half up: 1.5 becomes 2, 1.4 becomes 1, 0.49 becomes 0, and 0.50 becomes 1. A
    // false return means no overflow.
    for (const Case& c : {Case{15, -1, 2}, Case{14, -1, 1}, Case{49, -2, 0}, Case{50, -2, 1}})
    {
        LargeInteger x(c.in);
        EXPECT_FALSE(x.RoundedScaleByPow10(c.exp));
        EXPECT_EQ(LargeInteger(c.out), x) << c.in;
    }
    // Zero counts as one digit. 2^64 - 1 = 18446744073709551615 has 20 digits.
    EXPECT_EQ(1, LargeInteger().GetNumberOfDigits());
    EXPECT_EQ(20, LargeInteger(~uint64_t(0)).GetNumberOfDigits());
}

TEST(LargeIntegerTest, NativeExtraction)
{
    bool of = false;
    // The first argument treats the value as the magnitude of a negative number. 128 overflows
    // int8 as +128 and yields 0, but it is exactly -128.
    EXPECT_EQ(0, LargeInteger(uint64_t(128)).GetInt8(false, of));
    EXPECT_TRUE(of);
    EXPECT_EQ(-128, LargeInteger(uint64_t(128)).GetInt8(true, of));
    EXPECT_FALSE(of);
    // 2^63 likewise overflows as positive but is exactly INT64_MIN as negative.
    LargeInteger p63(uint64_t(1) << 63);
    p63.GetInt64(false, of);
    EXPECT_TRUE(of);
    EXPECT_EQ(INT64_MIN, p63.GetInt64(true, of));
    EXPECT_FALSE(of);
    // 65536 is one past the largest uint16.
    LargeInteger(uint64_t(65536)).GetUInt16(of);
    EXPECT_TRUE(of);

    uint8_t bytes[16] = {};
    uint8_t precision = 0;
    // 10^38 is below 2^128, so it fits the 16 bytes, but it has 39 digits. Overflow is flagged,
    // and precision reports 39.
    LargeInteger::PowerOfTen(38).GetSqlNumericValue(bytes, precision, of);
    EXPECT_TRUE(of);
    EXPECT_EQ(39, precision);
    uint8_t untouched[16] = {};
    precision = 0;
    // 2^130 does not fit 16 bytes. Overflow is flagged, and precision stays 0.
    Pow2(130).GetSqlNumericValue(untouched, precision, of);
    EXPECT_TRUE(of);
    EXPECT_EQ(0, precision);
}

TEST(LargeIntegerTest, BinaryFloatForms)
{
    int16_t e = 0;
    // A 25-bit value keeps its top 24 bits. The dropped low bit of 2^24+1 is exactly a half and
    // rounds the mantissa up to 2^23+1, and e is the power of two of the leading bit.
    EXPECT_EQ((1u << 23) + 1, LargeInteger(uint64_t((1u << 24) + 1)).GetFloatMantissa(0, e));
    EXPECT_EQ(24, e);
    EXPECT_EQ(1u << 23, LargeInteger(uint64_t(1u << 24)).GetFloatMantissa(0, e));
    EXPECT_EQ(24, e);
    // 2^24+2 drops a zero bit, giving the same mantissa with no rounding.
    EXPECT_EQ((1u << 23) + 1, LargeInteger(uint64_t((1u << 24) + 2)).GetFloatMantissa(0, e));

    LargeInteger v;
    // The return is a power-of-ten exponent for the stored digits. 1*2^32 and 3*2^1 = 6 are whole
    // numbers and return 0, while 1*2^-1 = 0.5 is stored as 5 with exponent -1.
    EXPECT_EQ(0, v.SetFromBinaryFloat(1, 32));
    EXPECT_EQ(LargeInteger(uint64_t(1) << 32), v);
    EXPECT_EQ(-1, v.SetFromBinaryFloat(1, -1));
    EXPECT_EQ(LargeInteger(uint64_t(5)), v);
    EXPECT_EQ(0, v.SetFromBinaryFloat(3, 1));
    EXPECT_EQ(LargeInteger(uint64_t(6)), v);
}
