/*
 * Tests the interval value classes: text parsing and printing for each field layout, refusal of
 * bad text or numbers, signs and fractional precision, ordering and byte sort keys, and arithmetic
 * with and without a seconds field. Failures are checked through the message key and first
 * parameter of the ErrorException, read with ThrownKey and ThrownFirstParam. A text constructor's
 * last flag chooses between throwing (true) and building a value whose IsValid is false (false). A
 * numeric constructor's last flag is the sign, as the sort keys and sums below show.
 */
#include <gtest/gtest.h>

#include <string>

#include "TypedDataWrapper/TDWInterval.h"
#include "TDWTestUtil.h"

using namespace Corvo::Support;
using Corvo::Support::Test::SortKeyHex;
using Corvo::Support::Test::ThrownFirstParam;
using Corvo::Support::Test::ThrownKey;

// Printing pads every field after the leading one to two digits but leaves the leading field as it
// is, so "-3-5" prints as "-3-05" and "02:03:04" as "2:03:04".
TEST(TDWIntervalTest, TextRoundTripsForEveryClass)
{
    // Text in, text out, as the server and the SQL literals write it.
    EXPECT_EQ("-12", TDWSingleFieldInterval("-12", true).ToString());
    EXPECT_EQ("-3-05", TDWYearMonthInterval("-3-5", true).ToString());
    EXPECT_EQ("2 07", TDWDayHourInterval("2 7", true).ToString());
    EXPECT_EQ("1 02:03", TDWDayMinuteInterval("1 2:3", true).ToString());
    EXPECT_EQ("1000:30", TDWHourMinuteInterval("1000:30", true).ToString());
    EXPECT_EQ("1 02:03:04.5", TDWDaySecondInterval("1 02:03:04.5", true).ToString());
    EXPECT_EQ("2:03:04", TDWHourSecondInterval("02:03:04", true).ToString());
    EXPECT_EQ("3:04.25", TDWMinuteSecondInterval("3:04.25", true).ToString());
    EXPECT_EQ("-4.5", TDWSecondInterval("-4.5", true).ToString());
    // A seconds value parsed without a fraction prints no decimal point.
    EXPECT_EQ("4", TDWSecondInterval("4", true).ToString());
}

TEST(TDWIntervalTest, RefusedTexts)
{
    struct Case
    {
        std::string key;
        std::string param;
        std::string got;
        std::string gotParam;
    };
    // Each case builds the value twice, once for each helper, so the constructor must fail the
    // same way on both runs.
    auto check = [](auto make, const char* key, const char* param) {
        EXPECT_EQ(key, ThrownKey(make));
        EXPECT_EQ(param, ThrownFirstParam(make));
    };
    check([] { TDWSingleFieldInterval("5-", true); }, "InvalidSingleFieldIntervalValue", "5-");
    check([] { TDWSingleFieldInterval("", true); }, "InvalidSingleFieldIntervalValue", "");
    check([] { TDWSingleFieldInterval(" 5", true); }, "InvalidSingleFieldIntervalValue", " 5");
    // The text is refused because it cannot fit in 32 bits, not because of its format.
    check([] { TDWSingleFieldInterval("4294967296", true); }, "InvalidSingleFieldIntervalValue", "4294967296");
    // When the text is longer than the given leading precision, the error parameter is that
    // precision ("2"), not the text.
    check([] { TDWSingleFieldInterval(std::string("100"), 2u, true); }, "LeadingPrecisionExceeded", "2");
    // Numbers are checked as well as text: 1000000000 is refused, while 999999999 is accepted in
    // SignsAndPrecisions, so the leading field holds at most nine digits.
    check([] { TDWSingleFieldInterval(1000000000u, false); }, "InvalidSingleFieldIntervalValue", "1000000000");
    check([] { TDWYearMonthInterval("3-12", true); }, "InvalidYearMonthIntervalValue", "3-12");
    // The sign is removed before the text is quoted, so "-3" is reported as "3".
    check([] { TDWYearMonthInterval("-3", true); }, "InvalidYearMonthIntervalValue", "3");
    check([] { TDWYearMonthInterval("1-2-3", true); }, "InvalidYearMonthIntervalValue", "1-2-3");
    check([] { TDWYearMonthInterval(std::string("100-0"), 2u, true); }, "LeadingPrecisionExceeded", "2");
    // There are four fraction digits where the fractional precision allows three; the parameter is
    // that precision.
    check([] { TDWDaySecondInterval(std::string("1 02:03:04.1234"), uint8_t(2), 3u, true); },
          "FractionalPrecisionExceeded", "3");
    // Without explicit precisions, this day-to-second text without a fraction is refused; the same
    // text is accepted when precisions 2 and 3 are given in SignsAndPrecisions.
    check([] { TDWDaySecondInterval("1 02:03:04", true); }, "InvalidDaySecondIntervalValue", "1 02:03:04");

    EXPECT_FALSE(TDWSingleFieldInterval(std::string("100"), 2u, false).IsValid());
    EXPECT_FALSE(TDWYearMonthInterval("x-1", false).IsValid());
    // A text refused with the flag off leaves every entry of the public m_fields array at
    // 0xFFFFFFFF.
    TDWDaySecondInterval marker("bad", false);
    for (uint32_t f : marker.m_fields)
        EXPECT_EQ(0xFFFFFFFFu, f);
}

TEST(TDWIntervalTest, SignsAndPrecisions)
{
    // Zero drops a minus sign given in text, so "-0" is not negative.
    EXPECT_FALSE(TDWSingleFieldInterval("-0", true).IsNegative());
    EXPECT_EQ(5u, TDWSingleFieldInterval("+5", true).GetField(0));
    EXPECT_FALSE(TDWSingleFieldInterval(0u, true).IsNegative());
    EXPECT_TRUE(TDWSingleFieldInterval(999999999u, false).IsValid());

    const TDWDaySecondInterval ds(std::string("-1 02:03:04.5"), uint8_t(2), 3u, true);
    EXPECT_TRUE(ds.IsNegative());
    // The fraction is kept in units set by the fractional precision: ".5" at precision 3 is stored
    // as 500.
    EXPECT_EQ(500u, ds.GetFraction());
    // The default ToString prints this value with its stored precision of 3, giving ".500".
    EXPECT_EQ("-1 02:03:04.500", ds.ToString(3, false));
    EXPECT_EQ("-1 02:03:04.500", ds.ToString());
    EXPECT_EQ(0u, TDWDaySecondInterval(std::string("1 02:03:04"), uint8_t(2), 3u, true).GetFraction());

    const TDWSecondInterval fiveThousandths(std::string("0.005"), uint8_t(2), 3u, true);
    EXPECT_EQ("0.005", fiveThousandths.ToString(3, false));
    EXPECT_EQ("0.5", fiveThousandths.ToString());
    // Asking for zero fraction digits when the fraction is not zero is refused rather than
    // rounded.
    EXPECT_EQ("InvalidArgument", ThrownKey([&] { (void)fiveThousandths.ToString(0, false); }));
    const TDWSecondInterval zero(std::string("7"), uint8_t(2), 3u, true);
    // The second argument decides whether a zero fraction is printed: true pads "7" to "7.000",
    // false leaves no fraction at all.
    EXPECT_EQ("7.000", zero.ToString(3, true));
    EXPECT_EQ("7", zero.ToString(3, false));
    // Printing a value whose IsValid is false throws InvalidOperation.
    EXPECT_EQ("InvalidOperation", ThrownKey([] { (void)TDWYearMonthInterval("x", false).ToString(); }));
}

TEST(TDWIntervalTest, ComparisonAndSortKeys)
{
    // The first key byte is the sign (01 positive, 00 negative), followed by the field. A negative
    // value stores 0xFFFFFFFF minus its magnitude, so 5 becomes FFFFFFFA and larger magnitudes
    // sort earlier.
    EXPECT_EQ("0100000005", SortKeyHex(TDWSingleFieldInterval(5u, false)));
    EXPECT_EQ("00FFFFFFFA", SortKeyHex(TDWSingleFieldInterval(5u, true)));
    // The values are listed in ascending order: the larger negative first, then the zero built by
    // the default constructor, then the positives. Both operator< and the key bytes must agree on
    // this order.
    const TDWDayMinuteInterval ordered[] = {
        TDWDayMinuteInterval(2u, 0u, 0u, true), TDWDayMinuteInterval(1u, 23u, 59u, true), TDWDayMinuteInterval(),
        TDWDayMinuteInterval(0u, 0u, 1u, false), TDWDayMinuteInterval(1u, 0u, 0u, false)};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i)
    {
        EXPECT_LT(ordered[i], ordered[i + 1]) << i;
        EXPECT_LT(SortKeyHex(ordered[i]), SortKeyHex(ordered[i + 1])) << i;
    }
    for (const auto& v : ordered)
    {
        uint8_t key[TDWDayMinuteInterval::SORTKEY_LENGTH];
        v.GetSortKey(key, sizeof(key));
        // Building a value from its own sort key must give back an equal value.
        EXPECT_EQ(v, TDWDayMinuteInterval(key, sizeof(key)));
    }
    // Negate on a zero keeps the sign, unlike the "-0" text, and the result sorts below a plain
    // zero and does not compare equal to it.
    TDWDayMinuteInterval negativeZero;
    negativeZero.Negate();
    EXPECT_LT(negativeZero, TDWDayMinuteInterval());
    EXPECT_NE(negativeZero, TDWDayMinuteInterval());
}

TEST(TDWIntervalTest, ArithmeticWithoutSeconds)
{
    EXPECT_EQ("-2", (TDWSingleFieldInterval(5u, false) - TDWSingleFieldInterval(7u, false)).ToString());
    // Adding equal values of opposite sign with operator + gives a zero that is not negative.
    EXPECT_FALSE((TDWSingleFieldInterval(5u, true) + TDWSingleFieldInterval(5u, false)).IsNegative());
    EXPECT_EQ("InvalidSingleFieldIntervalValue",
              ThrownKey([] { (void)(TDWSingleFieldInterval(999999999u, false) + TDWSingleFieldInterval(1u, false)); }));
    // The same overflow that makes operator + throw leaves the value invalid under +=, without
    // throwing.
    TDWSingleFieldInterval sum(999999999u, false);
    sum += TDWSingleFieldInterval(1u, false);
    EXPECT_FALSE(sum.IsValid());
    EXPECT_EQ("-6", TDWSingleFieldInterval(3u, false).Multiply(int64_t(-2)).ToString());
    // The product here is zero, yet a multiplier of 1000000000 is still refused with
    // IntervalArithOverflow.
    EXPECT_EQ("IntervalArithOverflow",
              ThrownKey([] { TDWSingleFieldInterval(0u, false).Multiply(int64_t(1000000000)); }));
    // Division truncates toward zero: 7 / -2 = -3.5 becomes -3.
    EXPECT_EQ("-3", TDWSingleFieldInterval(7u, false).Divide(int64_t(-2)).ToString());

    // 18 months plus -24 months is -6 months, printed as "-0-06" with the sign placed before the
    // zero years.
    EXPECT_EQ("-0-06", (TDWYearMonthInterval(1u, 6u, false) + TDWYearMonthInterval(2u, 0u, true)).ToString());
    EXPECT_FALSE((TDWYearMonthInterval(1u, 0u, false) - TDWYearMonthInterval(1u, 0u, false)).IsNegative());
    TDWDayHourInterval dh(0u, 5u, false);
    dh += TDWDayHourInterval(0u, 5u, true);
    EXPECT_TRUE(dh.IsNegative());
    EXPECT_EQ(0u, dh.GetField(1));
    const TDWDayHourInterval big(500000000u, 0u, false);
    EXPECT_EQ("IntervalArithOverflow", ThrownKey([&] { big.Multiply(int64_t(3)); }));
    // The first parameter of the overflow error is the operator symbol "*"; 500000000 days times 3
    // is more than nine digits.
    EXPECT_EQ("*", ThrownFirstParam([&] { big.Multiply(int64_t(3)); }));
    EXPECT_EQ("-500000000 00", big.Multiply(int64_t(-1)).ToString());
    // Multiplying past 64 bits must not wrap into a small valid value.
    EXPECT_EQ("IntervalArithOverflow", ThrownKey([&] { big.Multiply(uint64_t(1) << 62); }));
    // 10 hours is 600 minutes, and 600 / 4 = 150 minutes, which prints as "2:30".
    EXPECT_EQ("2:30", TDWHourMinuteInterval(10u, 0u, false).Divide(int64_t(4)).ToString());
    EXPECT_EQ("20:00", TDWHourMinuteInterval(10u, 0u, false).Divide(0.5).ToString());
    // 23 hours plus 1 carries into the day field, taking it to 1000000000. This is reported as an
    // invalid day-hour value, not as an arithmetic overflow.
    EXPECT_EQ("InvalidDayHourIntervalValue", ThrownKey([] {
                  (void)(TDWDayHourInterval(999999999u, 23u, false) + TDWDayHourInterval(0u, 1u, false));
              }));
    EXPECT_EQ("400000000 00",
              (TDWDayHourInterval(200000000u, 0u, false) + TDWDayHourInterval(200000000u, 0u, false)).ToString());
    EXPECT_EQ("3-00", (TDWYearMonthInterval(1u, 6u, false) * TDWExactNumericType(int32_t(2))).ToString());
    EXPECT_EQ("-0-09", (TDWYearMonthInterval(1u, 6u, false) / TDWExactNumericType(int32_t(-2))).ToString());
}

TEST(TDWIntervalTest, ArithmeticWithSeconds)
{
    // The four numbers give hours, minutes, seconds and fraction. At fractional precision 1, this
    // is 1.7 seconds.
    const TDWHourSecondInterval a(0u, 0u, 1u, 7u, false);
    // 1.7 s plus 0.6 s carries the fraction into the seconds, giving 2.3.
    EXPECT_EQ("0:00:02.3", a.Add(TDWHourSecondInterval(0u, 0u, 0u, 6u, false), 1).ToString(1, false));
    // 1.2 s plus -3.5 s is -2.3 s; the result takes the sign of the larger magnitude.
    EXPECT_EQ("-2.3", TDWSecondInterval(1u, 2u, false).Add(TDWSecondInterval(3u, 5u, true), 1).ToString(1, false));
    EXPECT_FALSE(TDWSecondInterval(1u, 5u, false).Add(TDWSecondInterval(1u, 5u, true), 1).IsNegative());
    EXPECT_EQ("50000 00:00:01", TDWDaySecondInterval(50000u, 0u, 0u, 0u, 0u, false)
                                    .Add(TDWDaySecondInterval(0u, 0u, 0u, 1u, 0u, false), 0)
                                    .ToString());
    const TDWHourSecondInterval b(0u, 0u, 1u, 6u, false);
    // 1.6 s times 3 is 4.8 s; times -1 at the next check gives -1.6 s.
    EXPECT_EQ("0:00:04.8", b.DoMultiply(int64_t(3), 1).ToString(1, false));
    EXPECT_EQ("-0:00:01.6", b.DoMultiply(int64_t(-1), 1).ToString(1, false));
    EXPECT_EQ("0:00:03.5", TDWHourSecondInterval(0u, 0u, 7u, 0u, false).DoDivide(uint64_t(2), 1).ToString(1, false));
    EXPECT_EQ("IntervalArithOverflow",
              ThrownKey([] { TDWDaySecondInterval(999999999u, 0u, 0u, 0u, 0u, false).DoMultiply(int64_t(2), 0); }));
    EXPECT_EQ("0:00:04.8", b.Multiply(TDWExactNumericType(int32_t(3)), 1).ToString(1, false));
    // 1.6 s divided by 2 is 0.8 s, with the divisor given as an exact numeric.
    EXPECT_EQ("0:00:00.8", b.Divide(TDWExactNumericType(int32_t(2)), 1).ToString(1, false));
}

TEST(TDWIntervalTest, DivisionByZeroIsAnError)
{
    // SQLSTATE 22012 for every zero divisor, whatever its type.
    const std::string key = "DivisionByZero";
    EXPECT_EQ(key, ThrownKey([] { TDWSingleFieldInterval(5u, false).Divide(int64_t(0)); }));
    EXPECT_EQ(key, ThrownKey([] { TDWSingleFieldInterval(5u, false).Divide(uint64_t(0)); }));
    EXPECT_EQ(key, ThrownKey([] { TDWSingleFieldInterval(5u, false).Divide(0.0); }));
    // An exact numeric built with the default constructor counts as a zero divisor.
    EXPECT_EQ(key, ThrownKey([] { (void)(TDWSingleFieldInterval(5u, false) / TDWExactNumericType()); }));
    EXPECT_EQ(key, ThrownKey([] { TDWDayHourInterval(1u, 2u, false).Divide(int64_t(0)); }));
    EXPECT_EQ(key, ThrownKey([] { TDWHourMinuteInterval(1u, 2u, false).Divide(uint64_t(0)); }));
    EXPECT_EQ(key, ThrownKey([] { TDWDaySecondInterval(1u, 2u, 3u, 4u, 5u, false).DoDivide(int64_t(0), 3); }));
    EXPECT_EQ(key, ThrownKey([] { TDWSecondInterval(1u, 0u, false).DoDivide(uint64_t(0), 3); }));
    EXPECT_EQ(key, ThrownKey([] { TDWSecondInterval(1u, 0u, false).DoDivide(0.0, 3); }));
    EXPECT_EQ(key, ThrownKey([] { TDWMinuteSecondInterval(1u, 0u, 0u, false).Divide(TDWExactNumericType(), 3); }));
    // A catch block that runs nothing still lets this pass if no error is thrown; the throw itself
    // is already checked above for the same call.
    try
    {
        TDWDayHourInterval(1u, 2u, false).Divide(int64_t(0));
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ(35, e.GetDiagState());
    }
}
