/*
 * Tests the date, time, timestamp and GUID wrappers by parsing text, printing it back, doing
 * calendar and clock arithmetic, and building byte sort keys that must order like the values and
 * decode back to them. Most tests are tables of cases. Each text is parsed once quietly (false),
 * checking fields and IsValid. It is parsed again with throwing on (true), checking the error key
 * or first parameter reported by ThrownKey or ThrownFirstParam. A few free helpers, the null-free
 * key encoding, UTF-16 input and hashing are checked along the way.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "TypedDataWrapper/DataTypeUtilities.h"
#include "TypedDataWrapper/SortKey.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TDWTestUtil.h"

using namespace Corvo::Support;
using Corvo::Support::Test::SortKeyHex;
using Corvo::Support::Test::ThrownFirstParam;
using Corvo::Support::Test::ThrownKey;

namespace {

// Prints year, month and day as plain numbers without padding, so a table row can state the raw
// fields a quiet parse leaves behind, such as the 32767-65535-65535 seen in several failing rows.
std::string Fields(const TDWDate& d)
{
    char b[48];
    std::snprintf(b, sizeof(b), "%d-%u-%u", d.Year, d.Month, d.Day);
    return b;
}
TDWDate D(int16_t y, uint16_t m, uint16_t d)
{
    return TDWDate(y, m, d);
}
} // namespace

TEST(TDWDateTest, ParsesAndValidates)
{
    struct Case
    {
        const char* text;
        const char* fields;
        bool valid;
        const char* key;
    };
    // Rows with an empty key must parse without throwing, and ThrownKey gives an empty string
    // then. Year -1 accepts 29 February while 0000 is refused. A one-digit month, a leading space
    // or a '+' fails the layout check, while a non-digit inside a field fails as a value.
    const Case cases[] = {
        {"2024-02-29", "2024-2-29", true, ""},
        {"2023-02-29", "2023-2-29", false, "InvalidDateValue"},
        {"-0001-02-29", "-1-2-29", true, ""},
        {"0000-01-01", "0-1-1", false, "InvalidDateValue"},
        {"2024-2-29", "32767-65535-65535", false, "InvalidDateFormat"},
        {" 2021-01-05", "32767-65535-65535", false, "InvalidDateFormat"},
        {"+2021-01-05", "32767-65535-65535", false, "InvalidDateFormat"},
        {"20X4-02-29", "32767-65535-65535", false, "InvalidDateValue"},
    };
    for (const Case& c : cases)
    {
        // The quiet parse must not throw even on bad text; the same text is then parsed with
        // throwing on to capture the error key.
        const TDWDate quiet(c.text, false);
        EXPECT_EQ(c.fields, Fields(quiet)) << c.text;
        EXPECT_EQ(c.valid, quiet.IsValid()) << c.text;
        EXPECT_EQ(c.key, ThrownKey([&] { TDWDate(c.text, true); })) << c.text;
    }
    // Years print with at least four digits and a leading minus when negative.
    EXPECT_EQ("-0044-03-15", D(-44, 3, 15).ToString());
    EXPECT_EQ("0005-01-01", D(5, 1, 1).ToString());
    // The field constructor reports a bad date under InvalidDatetimeValue, not the
    // InvalidDateValue key used by the text parser.
    EXPECT_EQ("InvalidDatetimeValue", ThrownKey([] { D(2023, 2, 29); }));
}

TEST(TDWDateTest, Arithmetic)
{
    // Stepping past 9999-12-31 with operator+ throws, while AddDays returns year 10000 for the
    // same step.
    EXPECT_EQ("InvalidDateValue", ThrownKey([] { (void)(D(9999, 12, 31) + 1); }));
    EXPECT_EQ(10000, D(9999, 12, 31).AddDays(1).Year);
    // The calendar skips year zero: one day after 31 December of year -1 is 1 January of year 1,
    // and the reverse step goes back.
    EXPECT_EQ(D(1, 1, 1), D(-1, 12, 31) + 1);
    EXPECT_EQ(D(-1, 12, 31), D(1, 1, 1) - 1);
    // Month steps clamp the day to the target month's length, so 31 January plus one month lands
    // on 29 February in a leap year; a step of 0 leaves the date unchanged.
    EXPECT_EQ(D(2020, 2, 29), D(2020, 1, 31).AddMonths(1));
    // Going back 13 months from January 2020 crosses two year boundaries and ends in December
    // 2018.
    EXPECT_EQ(D(2018, 12, 15), D(2020, 1, 15).AddMonths(-13));
    EXPECT_EQ(D(2019, 12, 15), D(2021, 3, 15).SubtractMonths(15));
    EXPECT_EQ(D(2020, 1, 31), D(2020, 1, 31).AddMonths(0));
    // Year steps also skip year zero, and 29 February moves to 28 February in a non-leap year.
    EXPECT_EQ(D(1, 6, 1), D(-1, 6, 1).AddYears(1));
    EXPECT_EQ(D(2021, 2, 28), D(2020, 2, 29).AddYears(1));
    EXPECT_EQ("DatetimeFieldOverflow", ThrownKey([] { D(1, 1, 1).AddYears(10000); }));
    // Day numbers count from 1899-12-30 as day 0. For 1900-03-01: two days reach 1 January, 31
    // more reach 1 February, and 28 more reach 1 March (1900 is not a leap year), giving 61.
    EXPECT_EQ(0.0, D(1899, 12, 30).GetDayNumber());
    EXPECT_EQ(61.0, D(1900, 3, 1).GetDayNumber());
    EXPECT_EQ(36526.0, D(2000, 1, 1).GetDayNumber());
    // Subtracting dates gives the day count as a double; February 2000 has 29 days.
    EXPECT_EQ(29.0, D(2000, 3, 1) - D(2000, 2, 1));
    EXPECT_EQ(1.0, D(1, 1, 1) - D(-1, 12, 31));
    // Adding a huge day count ends with an error, not a long loop.
    EXPECT_EQ("InvalidDateValue", ThrownKey([] { (void)(D(2000, 1, 1) + INT64_MAX); }));
    EXPECT_EQ("InvalidDateValue", ThrownKey([] { (void)(D(2000, 1, 1) + INT64_MIN); }));
}

TEST(TDWDateTest, SortKeysAndUtilities)
{
    EXPECT_EQ("87D000010002", SortKeyHex(D(2000, 1, 2)));
    EXPECT_LT(SortKeyHex(D(-1, 1, 1)), SortKeyHex(D(1, 1, 1)));
    // A date key is six bytes and decodes to the same date, negative year included.
    uint8_t key[6];
    D(-44, 3, 15).GetSortKey(key, 6);
    EXPECT_EQ(D(-44, 3, 15), TDWDate(key, 6, true));

    uint64_t carry = 0;
    // 999999 plus 2 overflows six fraction digits, so the result wraps to 1 and carry receives 1.
    EXPECT_EQ(1u, AddFracSecs(999999, 2, 6, carry));
    EXPECT_EQ(1u, carry);
    // Slots start at 9, so the check also shows that slots past the last slice are reset to 0; the
    // two positions cut "12:34:56" into three numbers.
    uint32_t f[5] = {9, 9, 9, 9, 9};
    const size_t positions[] = {2, 5};
    uint32_t* out[5] = {&f[0], &f[1], &f[2], &f[3], &f[4]};
    ConvertSlices("12:34:56", 8, positions, 2, out);
    EXPECT_EQ((std::vector<uint32_t>{12, 34, 56, 0, 0}), std::vector<uint32_t>(f, f + 5));
    // Asking for 10^25 gives 10^19, the largest power of ten that fits in 64 bits.
    EXPECT_EQ(10000000000000000000ull, GetPowerOfTen(25));

    uint8_t buffer[8];
    // Integers are written big-endian with the sign bit flipped: -1 becomes 7F FF and 1 becomes 80
    // 01. Unsigned byte order therefore follows signed order, which is why year -1 keys sort below
    // year 1.
    WriteSortKeyInteger(int16_t(-1), buffer);
    EXPECT_EQ(0x7F, buffer[0]);
    EXPECT_EQ(0xFF, buffer[1]);
    WriteSortKeyInteger(int16_t(1), buffer);
    EXPECT_EQ(0x80, buffer[0]);
    EXPECT_EQ(0x01, buffer[1]);
}

TEST(SortKeyTest, NullFreeEncoding)
{
    struct Case
    {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    // Every encoded byte must be nonzero, and seven 0xFF input bytes grow to eight encoded bytes.
    // The last row has no expected bytes, so only its round trip and the nonzero rule are checked.
    const Case cases[] = {
        {{0x00}, {0x80, 0x80}},
        {{0xFF}, {0xFF, 0xC0}},
        {std::vector<uint8_t>(7, 0xFF), std::vector<uint8_t>(8, 0xFF)},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}},
    };
    for (const Case& c : cases)
    {
        // The buffer is sized by GetEncodeNullsBufferLength, and EncodeNulls must fill exactly
        // that many bytes.
        std::vector<uint8_t> encoded(ISortKeyGetter::GetEncodeNullsBufferLength(c.in.data(), c.in.size()));
        ASSERT_EQ(encoded.size(),
                  ISortKeyGetter::EncodeNulls(c.in.data(), c.in.size(), encoded.data(), encoded.size()));
        if (!c.out.empty())
        {
            EXPECT_EQ(c.out, encoded);
        }
        for (uint8_t b : encoded)
            EXPECT_NE(0, b);
        std::vector<uint8_t> decoded(ISortKeyGetter::GetDecodeNullsBufferLength(encoded.data(), encoded.size()));
        // The decode buffer is sized in advance, then trimmed to the count DecodeNulls returns.
        decoded.resize(ISortKeyGetter::DecodeNulls(encoded.data(), encoded.size(), decoded.data(), decoded.size()));
        EXPECT_EQ(c.in, decoded);
    }
    // A byte pair that is not a valid encoding is rejected with InvalidArgument instead of being
    // decoded.
    const uint8_t bad[] = {0x80, 0x81};
    uint8_t out[4];
    EXPECT_EQ("InvalidArgument", ThrownKey([&] { ISortKeyGetter::DecodeNulls(bad, 2, out, 4); }));
}

TEST(TDWTimeTest, ParsesPrintsAndMoves)
{
    struct Case
    {
        const char* text;
        const char* key;
        uint32_t fraction;
    };
    // Seconds up to 61 parse; second 62 and hour 24 are refused. Fractions take up to nine digits
    // and scale to nanoseconds, so ".7" is 700000000. A one-digit hour, a tenth fraction digit or
    // wrong separators fail the layout; a stray character or a separator with no digits after it
    // fails as a value.
    const Case cases[] = {
        {"12:34:56", "", 0},
        {"12:34:56.7", "", 700000000},
        {"12:34:56.123456789", "", 123456789},
        {"23:59:61", "", 0},
        {"1:02:03", "InvalidTimeFormat", 0},
        {"12:34:56.1234567890", "InvalidTimeFormat", 0},
        {"12-34-56", "InvalidTimeFormat", 0},
        {"12:34:5x", "InvalidTimeValue", 0},
        {"12:34:56,", "InvalidTimeValue", 0},
        {"12:34:56.", "InvalidTimeValue", 0},
        {"23:59:62", "InvalidTimeValue", 0},
        {"24:00:00", "InvalidTimeValue", 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.key, ThrownKey([&] { TDWTime(c.text, true); })) << c.text;
        if (!*c.key)
        {
            EXPECT_EQ(c.fraction, TDWTime(c.text, true).Fraction) << c.text;
        }
    }
    // For a value error, the first error parameter is the offending text itself.
    EXPECT_EQ("24:00:00", ThrownFirstParam([] { TDWTime("24:00:00", true); }));
    // A quiet parse of non-digits leaves Hour at 0xFFFF and IsValid false.
    TDWTime marker("ab:cd:ef", false);
    EXPECT_FALSE(marker.IsValid());
    EXPECT_EQ(0xFFFF, marker.Hour);

    const TDWTime t("08:09:10.5", true);
    // The first argument is the number of fraction digits, from 0 to 9; 10 throws.
    EXPECT_EQ("08:09:10", t.ToString(0, false));
    EXPECT_EQ("08:09:10.5", t.ToString(1, false));
    EXPECT_EQ("08:09:10.500000000", t.ToString(9, false));
    EXPECT_EQ("InvalidArgument", ThrownKey([&] { (void)t.ToString(10, false); }));
    // Extra fraction digits are cut, not rounded: 999999999 ns at three digits prints .999, and
    // 1000 ns at six digits prints .000001.
    EXPECT_EQ("12:00:00.999", TDWTime(12, 0, 0, 999999999).ToString(3, false));
    EXPECT_EQ("12:00:00.000001", TDWTime(12, 0, 0, 1000).ToString(6, false));
    EXPECT_EQ("12:00:00.00", TDWTime(12, 0, 0, 0).ToString(2, true));

    struct Move
    {
        TDWTime from;
        int64_t seconds;
        uint32_t nanos;
        TDWTime to;
        int64_t days;
    };
    // Each row also gives the days carried out of the clock. In the 61-second row, 23:59:61.5 is
    // 86401.5 s into the day; adding 86399.6 s gives 172801.1 s, which is two whole days plus
    // 00:00:01.1. The INT64_MAX row builds its expected time from the remainder modulo 86400.
    const Move moves[] = {
        {TDWTime(23, 30, 0, 0), 3600, 0, TDWTime(0, 30, 0, 0), 1},
        {TDWTime(0, 0, 0, 0), -1, 0, TDWTime(23, 59, 59, 0), -1},
        {TDWTime(0, 0, 0, 1), 0, 999999999, TDWTime(0, 0, 1, 0), 0},
        {TDWTime(0, 0, 1, 200000000), -1, 500000000, TDWTime(23, 59, 59, 700000000), -1},
        {TDWTime(23, 59, 61, 500000000), 86399, 600000000, TDWTime(0, 0, 1, 100000000), 2},
        {TDWTime(12, 0, 0, 0), INT64_MAX, 0, TDWTime(12, 0, 0, 0).AddSeconds(INT64_MAX % 86400, 0), INT64_MAX / 86400},
    };
    for (const Move& m : moves)
    {
        // days starts at 99, so a call that never writes it fails the check.
        int64_t days = 99;
        EXPECT_EQ(m.to, m.from.AddSeconds(m.seconds, m.nanos, days)) << m.seconds;
        // The day count is not compared for the INT64_MAX row.
        if (m.seconds != INT64_MAX)
        {
            EXPECT_EQ(m.days, days) << m.seconds;
        }
    }
    // A nanosecond argument of one billion throws instead of carrying into seconds.
    EXPECT_EQ("FractionalPrecisionExceeded", ThrownKey([] { TDWTime().AddSeconds(0, 1000000000); }));

    // Subtracting a later time gives a negative interval printed with a leading minus: 10:00 minus
    // 12:30:00.5 is -2:30:00.5.
    const TDWHourSecondInterval diff = TDWTime(10, 0, 0, 0) - TDWTime(12, 30, 0, 500000000);
    EXPECT_TRUE(diff.IsNegative());
    EXPECT_EQ("-2:30:00.500000000", diff.ToString(9, false));
    EXPECT_EQ("000D0002000300000004", SortKeyHex(TDWTime(13, 2, 3, 4)));
    uint8_t key[10];
    // A time key is ten bytes and decodes to the same time.
    TDWTime(13, 2, 3, 4).GetSortKey(key, 10);
    EXPECT_EQ(TDWTime(13, 2, 3, 4), TDWTime(key, 10, true));
}

TEST(TDWTimestampTest, ParsesPrintsAndMoves)
{
    struct Case
    {
        const char* text;
        const char* key;
        const char* param;
    };
    // For most layout errors the first parameter is the unparsed rest of the text, such as
    // "T10:00:00". For value errors, and for the short month field, it is the whole text.
    const Case cases[] = {
        {"2024-02-29 12:30:45.25", "", ""},
        {"2023-02-29", "InvalidTimestampValue", "2023-02-29"},
        {"-0001-02-29", "", ""},
        {"0000-01-01", "InvalidTimestampValue", "0000-01-01"},
        {"2024-01-01T10:00:00", "InvalidTimestampFormat", "T10:00:00"},
        {"2024-1-01", "InvalidTimestampFormat", "2024-1-01"},
        {"2024-01-0x", "InvalidTimestampValue", "2024-01-0x"},
        {"2024-01-01 10:00", "InvalidTimestampFormat", "10:00"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.key, ThrownKey([&] { TDWTimestamp(c.text, true); })) << c.text;
        EXPECT_EQ(c.param, ThrownFirstParam([&] { TDWTimestamp(c.text, true); })) << c.text;
    }
    EXPECT_EQ(250000000u, TDWTimestamp("2024-02-29 12:30:45.25", true).Fraction);
    // Date-only text, with or without a trailing space, gives midnight.
    EXPECT_EQ("2024-02-29 00:00:00", TDWTimestamp("2024-02-29", true).ToString(0, false));
    EXPECT_EQ("2024-01-01 00:00:00", TDWTimestamp("2024-01-01 ", true).ToString(0, false));
    TDWTimestamp kept(2020, 1, 1, 8, 9, 10, 0);
    // Set with date-only text keeps the time fields already present, 08:09:10 here.
    kept.Set("2024-02-29", true);
    EXPECT_EQ("2024-02-29 08:09:10", kept.ToString(0, false));

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Time-only text takes its date from today's local calendar day, read here with localtime_r.
    const TDWTimestamp today("10:11:12", true);
    EXPECT_EQ(local.tm_mday, today.Day);
    EXPECT_EQ(10, today.Hour);

    const TDWTimestamp ts(2024, 2, 29, 8, 9, 10, 500000000);
    EXPECT_EQ("2024-02-29 08:09:10.500", ts.ToString(3, false));
    EXPECT_EQ("2024-02-29 08:09:10", ts.ToString(0, false));
    // Unlike TDWTime, asking for more than nine fraction digits prints nine rather than throwing.
    EXPECT_EQ("2024-02-29 08:09:10.500000000", ts.ToString(12, false));
    EXPECT_EQ("-0044-01-01 00:00:00", TDWTimestamp(-44, 1, 1, 0, 0, 0, 0).ToString(0, false));

    EXPECT_EQ(TDWTimestamp(2024, 1, 1, 0, 0, 0, 0), TDWTimestamp(2023, 12, 31, 23, 59, 59, 0).AddSeconds(1, 0));
    // Going back 86400 s from 1 March 2024 lands on the leap day.
    EXPECT_EQ(TDWTimestamp(2024, 2, 29, 12, 0, 0, 0), TDWTimestamp(2024, 3, 1, 12, 0, 0, 0).AddSeconds(-86400, 0));
    EXPECT_EQ("FractionalPrecisionExceeded", ThrownKey([&] { ts.AddSeconds(0, 1000000000); }));
    EXPECT_EQ(TDWTimestamp(2024, 2, 29, 10, 0, 0, 0), TDWTimestamp(2024, 1, 31, 10, 0, 0, 0).AddMonths(1));
    EXPECT_EQ(TDWTimestamp(2024, 2, 29, 0, 0, 0, 0), TDWTimestamp(2024, 2, 28, 0, 0, 0, 0).AddDays(1));
    EXPECT_EQ("InvalidTimestampValue", ThrownKey([] { -TDWTimestamp(2000, 2, 29, 0, 0, 0, 0); }));
    // Unary minus negates the year, giving -2024 here, and throws when the result is not a valid
    // timestamp.
    EXPECT_EQ(-2024, (-TDWTimestamp(2024, 3, 1, 0, 0, 0, 0)).Year);
    // Only calendar days count: 28 February 01:00 to 1 March 23:00 still gives 2.0.
    EXPECT_EQ(2.0, TDWTimestamp(2024, 3, 1, 23, 0, 0, 0) - TDWTimestamp(2024, 2, 28, 1, 0, 0, 0));

    EXPECT_EQ("7FFF0001000100000000000000000000", SortKeyHex(TDWTimestamp(-1, 1, 1, 0, 0, 0, 0)));
    EXPECT_EQ("87E80002001D0000000000001DCD6500", SortKeyHex(TDWTimestamp(2024, 2, 29, 0, 0, 0, 500000000)));
    // A timestamp key is sixteen bytes and decodes to the same value.
    uint8_t key[16];
    ts.GetSortKey(key, 16);
    EXPECT_EQ(ts, TDWTimestamp(key, 16, true));
}

TEST(TDWGuidTest, ParsesPrintsAndOrders)
{
    // Dashed text fills m_data1 to m_data3 from the first three groups, and the printed form and
    // the key keep the hex digits in the same order.
    const TDWGuid bare("6F9619FF-8B86-D011-B42D-00C04FC964FF", true);
    EXPECT_EQ(0x6F9619FFu, bare.m_data1);
    EXPECT_EQ(0x8B86u, bare.m_data2);
    EXPECT_EQ(0xD011u, bare.m_data3);
    EXPECT_EQ("6F9619FF8B86D011B42D00C04FC964FF", SortKeyHex(bare));
    EXPECT_EQ("6F9619FF-8B86-D011-B42D-00C04FC964FF", bare.ToString());
    // Lowercase digits, braces and spaces outside the braces are accepted.
    EXPECT_EQ(bare, TDWGuid("  {6f9619ff-8b86-d011-b42d-00c04fc964ff}  ", true));
    uint8_t key[16];
    bare.GetSortKey(key, 16);
    EXPECT_EQ(bare, TDWGuid(key, 16));

    // Refused forms: no dashes, spaces inside braces, one digit too few or too many, an unmatched
    // brace, a non-hex digit, a misplaced dash, and blanks only.
    for (const char* bad : {"6F9619FF8B86D011B42D00C04FC964FF", "{ 6F9619FF-8B86-D011-B42D-00C04FC964FF }",
                            "6F9619FF-8B86-D011-B42D-00C04FC964F", "6F9619FF-8B86-D011-B42D-00C04FC964FFF",
                            "{6F9619FF-8B86-D011-B42D-00C04FC964FF", "6F9619FF-8B86-D011-B42D-00C04FC964FG",
                            "6F9619FF8-B86-D011-B42D-00C04FC964FF", "   "})
    {
        EXPECT_EQ("InvalidGuidValue", ThrownKey([&] { TDWGuid(bad, true); })) << bad;
        EXPECT_FALSE(TDWGuid(bad, false).IsValid) << bad;
    }
    // A default guid equals another default guid but differs from a parsed one, and neither <= nor
    // >= holds between them.
    EXPECT_EQ(TDWGuid(), TDWGuid());
    const TDWGuid zero("00000000-0000-0000-0000-000000000000", true);
    EXPECT_NE(TDWGuid(), zero);
    EXPECT_FALSE(TDWGuid() <= zero);
    EXPECT_FALSE(TDWGuid() >= zero);
}

TEST(TDWWideTextTest, WideTextIsReadAsUtf8)
{
    // UTF-16 text goes through the same parsers as narrow text; a non-ASCII character makes the
    // numeric parse invalid.
    EXPECT_EQ(TDWDate(2024, 2, 29), TDWDate(corvo_wstring(u"2024-02-29"), true));
    EXPECT_EQ(TDWTime(1, 2, 3, 0), TDWTime(corvo_wstring(u"01:02:03"), true));
    EXPECT_EQ(TDWTimestamp(2024, 2, 29, 1, 2, 3, 0), TDWTimestamp(corvo_wstring(u"2024-02-29 01:02:03"), true));
    EXPECT_EQ(0x6F9619FFu, TDWGuid(corvo_wstring(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"), true).m_data1);
    EXPECT_EQ("1.5", TDWExactNumericType(corvo_wstring(u"1.5"), true).ToString());
    EXPECT_FALSE(TDWExactNumericType(corvo_wstring(u"1.5\u00e9"), false).IsValid());
    EXPECT_EQ("1 02:03:04.500",
              TDWDaySecondInterval(corvo_wstring(u"1 02:03:04.5"), uint8_t(2), 3u, true).ToString(3, false));
    EXPECT_EQ("3-05", TDWYearMonthInterval(corvo_wstring(u"3-5"), true).ToString());
}

TEST(TDWHashTest, EqualValuesHashAlike)
{
    // Fixed outputs for known inputs pin HashBytes, so any change to it shows up here.
    EXPECT_EQ(0xcbd8a7b341bd9b02ull, Corvo::Support::HashBytes("hello", 5, 0));
    EXPECT_EQ(0xe34bbc7bbc071b6cull, Corvo::Support::HashBytes("The quick brown fox jumps over the lazy dog", 43, 0));
    // Equal numerics hash alike even when their scales differ, and the seed argument changes the
    // hash.
    EXPECT_EQ(TDWExactNumericType("1.5", true).GetHashCode(7), TDWExactNumericType("1.50", true).GetHashCode(7));
    EXPECT_NE(TDWExactNumericType("1.5", true).GetHashCode(7), TDWExactNumericType("1.5", true).GetHashCode(8));
    EXPECT_EQ(D(2024, 2, 29).GetHashCode(1), TDWDate("2024-02-29", true).GetHashCode(1));
    uint8_t a[10];
    uint8_t b[10];
    TDWTime(1, 2, 3, 4).GetSortKey(a, 10);
    TDWTime(1, 2, 3, 999).GetSortKey(b, 10);
    // Time keys that differ only in the fraction hash alike. For the interval, HashSortKey matches
    // HashBytes over the whole key with the same seed.
    EXPECT_EQ(TDWTime::HashSortKey(a, 3), TDWTime::HashSortKey(b, 3));
    uint8_t c[TDWDayHourInterval::SORTKEY_LENGTH];
    TDWDayHourInterval(1u, 2u, false).GetSortKey(c, sizeof(c));
    EXPECT_EQ(Corvo::Support::HashBytes(c, sizeof(c), 5), TDWDayHourInterval::HashSortKey(c, 5));
}
