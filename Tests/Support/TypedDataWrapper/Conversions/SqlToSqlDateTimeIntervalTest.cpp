/*
 * Checks conversions of DATE, TIME, TIMESTAMP and interval values into text, numbers, binary and
 * one another, as done by the registry behind SqlToSqlHarness. Most cases are SqlSqlRow rows given
 * to RunSqlRows. RunSqlRows builds the source and target metadata from each row's precisions,
 * converts the row's bytes and checks the SQLSTATE, the information value (only when a state is
 * expected), the text ValueText makes of the target, and a converted length of 0 when no value is
 * expected. The remaining cases call the harness directly to read converted lengths, wide
 * encodings, attached caller memory or the current date. The helpers below copy a filled TDW
 * struct into a byte image with Bytes.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "SqlToSqlHarness.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
// A DATE image is the whole TDWDate copied byte for byte. The VARBINARY row below shows its
// layout: 2024 (0x07E8), 2 and 29 (0x1D), each as two little-endian bytes, give E80702001D00.
std::vector<uint8_t> Date(int16_t in_year, uint16_t in_month, uint16_t in_day)
{
    TDWDate date;
    date.Year = in_year;
    date.Month = in_month;
    date.Day = in_day;
    return Bytes(date);
}
// A TIME image. In the BINARY row, 12, 34 and 56 take two bytes each, and the fraction 500000000
// (0x1DCD6500) takes four: 0C00220038000065CD1D.
std::vector<uint8_t> Time(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction = 0)
{
    TDWTime time;
    time.Hour = in_hour;
    time.Minute = in_minute;
    time.Second = in_second;
    time.Fraction = in_fraction;
    return Bytes(time);
}
// A TIMESTAMP image: the date fields, then the time fields, then a four-byte fraction. Stamp(2024,
// 2, 29, 1, 2, 3, 4) is the 16 bytes E80702001D0001000200030004000000.
std::vector<uint8_t> Stamp(int16_t in_year, uint16_t in_month, uint16_t in_day, uint16_t in_hour, uint16_t in_minute,
                           uint16_t in_second, uint32_t in_fraction = 0)
{
    TDWTimestamp stamp;
    stamp.Year = in_year;
    stamp.Month = in_month;
    stamp.Day = in_day;
    stamp.Hour = in_hour;
    stamp.Minute = in_minute;
    stamp.Second = in_second;
    stamp.Fraction = in_fraction;
    return Bytes(stamp);
}
// An interval image has four bytes per field and then a four-byte word whose first byte is the
// sign. I({5, 7}, true) is 12 bytes: 5, 7, then 1. In the seconds field, the fraction counts units
// of the seconds precision: with 3 digits, 45 means .045.
const auto I = IntervalBytes;


} // namespace

// DATE as text, as a TIMESTAMP at midnight, and as its image; an invalid date is 22008.
TEST(SqlToSqlDateTimeTest, DateConversions)
{
    // Rows leave the precisions at their defaults. Year -44 prints as a sign and four zero-filled
    // digits. 2023-02-29 fails because 2023 has no 29 February. Month 13 fails too. Year 0 fails
    // on the way to TIMESTAMP. Each failure has information 2 and no value.
    RunSqlRows({
        {TDW_SQL_TYPE_DATE, Date(2024, 2, 29), TDW_SQL_VARCHAR, "", 0, "2024-02-29"},
        {TDW_SQL_TYPE_DATE, Date(-44, 3, 15), TDW_SQL_CHAR, "", 0, "-0044-03-15"},
        {TDW_SQL_TYPE_DATE, Date(7, 1, 1), TDW_SQL_LONGVARCHAR, "", 0, "0007-01-01"},
        {TDW_SQL_TYPE_DATE, Date(2023, 2, 29), TDW_SQL_VARCHAR, "22008", 2, ""},
        {TDW_SQL_TYPE_DATE, Date(2024, 13, 1), TDW_SQL_VARCHAR, "22008", 2, ""},
        {TDW_SQL_TYPE_DATE, Date(0, 1, 1), TDW_SQL_TYPE_TIMESTAMP, "22008", 2, ""},
        {TDW_SQL_TYPE_DATE, Date(2024, 2, 29), TDW_SQL_TYPE_TIMESTAMP, "", 0, "2024-02-29 00:00:00.000000000"},
        {TDW_SQL_TYPE_DATE, Date(2024, 2, 29), TDW_SQL_TYPE_DATE, "", 0, "2024-02-29"},
        {TDW_SQL_TYPE_DATE, Date(2024, 2, 29), TDW_SQL_VARBINARY, "", 0, "E80702001D00"},
    });
    SqlToSqlHarness harness;
    // Into WCHAR the converted length counts bytes, two per character. "2024-02-29" has 10
    // characters, so 20 bytes.
    EXPECT_EQ(
        20,
        harness.RunBytes(harness.Type(TDW_SQL_TYPE_DATE), Date(2024, 2, 29), harness.Type(TDW_SQL_WCHAR)).converted);
    // "-0044-03-15" has 11 characters, so 22 bytes.
    EXPECT_EQ(
        22, harness.RunBytes(harness.Type(TDW_SQL_TYPE_DATE), Date(-44, 3, 15), harness.Type(TDW_SQL_WCHAR)).converted);
}

// TIME and TIMESTAMP as text: fraction digits of the source's precision, a cut non-zero digit 01S07,
// an invalid value 22008.
TEST(SqlToSqlDateTimeTest, TimeAndTimestampIntoText)
{
    // The seventh field is the source's fraction digits. With 3 digits, fraction 123456789 shows
    // as .123 and 01S07 (information 1), because non-zero digits are cut. Fraction 5 shows .000
    // and still gives 01S07. At 0 digits, fraction 500000000 is dropped with no state. A zero
    // fraction prints no fraction part by default. Second 60 is accepted, while hour 24 gives
    // 22008.
    RunSqlRows({
        {TDW_SQL_TYPE_TIME, Time(9, 5, 3), TDW_SQL_VARCHAR, "", 0, "09:05:03", 0},
        {TDW_SQL_TYPE_TIME, Time(13, 45, 30, 123456789), TDW_SQL_CHAR, "01S07", 1, "13:45:30.123", 3},
        {TDW_SQL_TYPE_TIME, Time(13, 45, 30, 123456789), TDW_SQL_CHAR, "", 0, "13:45:30.123456789", 9},
        {TDW_SQL_TYPE_TIME, Time(13, 45, 30, 5), TDW_SQL_VARCHAR, "01S07", 1, "13:45:30.000", 3},
        {TDW_SQL_TYPE_TIME, Time(13, 45, 30), TDW_SQL_VARCHAR, "", 0, "13:45:30", 3},
        {TDW_SQL_TYPE_TIME, Time(13, 45, 30, 500000000), TDW_SQL_VARCHAR, "", 0, "13:45:30", 0},
        {TDW_SQL_TYPE_TIME, Time(23, 59, 60), TDW_SQL_VARCHAR, "", 0, "23:59:60", 0},
        {TDW_SQL_TYPE_TIME, Time(24, 0, 0), TDW_SQL_VARCHAR, "22008", 2, "", 0},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(2024, 2, 29, 8, 0, 0), TDW_SQL_VARCHAR, "", 0, "2024-02-29 08:00:00", 6},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(2023, 2, 29, 8, 0, 0), TDW_SQL_VARCHAR, "22008", 2, "", 6},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(5, 1, 1, 0, 0, 0), TDW_SQL_VARCHAR, "", 0, "0005-01-01 00:00:00", 6},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(-44, 3, 15, 12, 0, 0), TDW_SQL_VARCHAR, "", 0, "-0044-03-15 12:00:00", 6},
    });
    // A zero fraction shown when the settings keep it.
    TestSettings keep;
    // TestSettings answers both the time and the timestamp fraction questions with this one flag.
    keep.keepFractionZero = true;
    // With the flag set, a zero fraction keeps the source's digits: three zeros at precision 3,
    // one at precision 1.
    RunSqlRows(
        {{TDW_SQL_TYPE_TIME, Time(13, 45, 30), TDW_SQL_VARCHAR, "", 0, "13:45:30.000", 3},
         {TDW_SQL_TYPE_TIMESTAMP, Stamp(2024, 1, 2, 3, 4, 5), TDW_SQL_VARCHAR, "", 0, "2024-01-02 03:04:05.0", 1}},
        &keep);
    SqlToSqlHarness harness;
    // One fraction digit, so fraction 500000000 prints as .5 with nothing cut and no state.
    SqlTypeMetadata& stamp = harness.Target(TDW_SQL_TYPE_TIMESTAMP, 1);
    const SqlSqlOutcome wide =
        harness.RunBytes(stamp, Stamp(2024, 6, 1, 10, 20, 30, 500000000), harness.Type(TDW_SQL_WVARCHAR));
    EXPECT_EQ("", wide.state);
    // "2024-06-01 10:20:30.5" has 21 characters; in UTF-16 that is 42 bytes.
    EXPECT_EQ(42, wide.converted);
    // Text(2) reads the buffer in two-byte units.
    EXPECT_EQ("2024-06-01 10:20:30.5", wide.Text(2));
}

// TIME and TIMESTAMP into one another and into DATE: the target's fraction digits kept, a dropped
// non-zero digit or time of day 01S07; a TIME gets today's date.
TEST(SqlToSqlDateTimeTest, TimeAndTimestampIntoDateTime)
{
    // The ninth field is the target's fraction digits. ValueText always prints TIME and TIMESTAMP
    // with nine digits, so 123000000 kept to 2 digits reads .120000000 and gives 01S07. A midnight
    // TIMESTAMP goes into DATE silently. A fraction of 1 is a dropped non-zero part, so it gives
    // 01S07. 2024-02-30 gives 22008 before any digits are looked at.
    RunSqlRows({
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(2024, 6, 1, 0, 0, 0), TDW_SQL_TYPE_DATE, "", 0, "2024-06-01"},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(2024, 6, 1, 0, 0, 0, 1), TDW_SQL_TYPE_DATE, "01S07", 1, "2024-06-01"},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(2024, 6, 1, 10, 20, 30, 123000000), TDW_SQL_TYPE_TIME, "01S07", 1,
         "10:20:30.120000000", 9, 6, 2},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(2024, 6, 1, 10, 20, 30, 123000000), TDW_SQL_TYPE_TIMESTAMP, "", 0,
         "2024-06-01 10:20:30.123000000", 9, 6, 3},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(2024, 2, 30, 0, 0, 0), TDW_SQL_TYPE_TIMESTAMP, "22008", 2, "", 9, 6, 3},
        {TDW_SQL_TYPE_TIME, Time(10, 20, 30, 400000000), TDW_SQL_TYPE_TIME, "", 0, "10:20:30.400000000", 9, 6, 9},
        {TDW_SQL_TYPE_TIME, Time(10, 20, 30, 400000000), TDW_SQL_TYPE_TIME, "01S07", 1, "10:20:30.000000000", 9, 6, 0},
        {TDW_SQL_TYPE_TIME, Time(25, 0, 0), TDW_SQL_TYPE_TIME, "22008", 2, "", 9, 6, 9},
        {TDW_SQL_TYPE_TIME, Time(12, 34, 56, 500000000), TDW_SQL_BINARY, "", 0, "0C00220038000065CD1D"},
        {TDW_SQL_TYPE_TIMESTAMP, Stamp(2024, 2, 29, 1, 2, 3, 4), TDW_SQL_VARBINARY, "", 0,
         "E80702001D0001000200030004000000"},
    });
    SqlToSqlHarness harness;
    // The expected date comes from the local clock, read the same way as the current local time.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // TIME into TIMESTAMP with 0 fraction digits: the target takes today's date, and the .4 is
    // dropped.
    const SqlSqlOutcome today = harness.RunBytes(harness.Target(TDW_SQL_TYPE_TIME, 9), Time(10, 20, 30, 400000000),
                                                 harness.Target(TDW_SQL_TYPE_TIMESTAMP, 0));
    // The dropped fraction is the only cause of 01S07 here. The hour is kept, and the fraction
    // becomes 0.
    EXPECT_EQ("01S07", today.state);
    const auto stamp = today.As<TDWTimestamp>();
    // Only the year of the date is checked, and it is compared against the local year.
    EXPECT_EQ(local.tm_year + 1900, stamp.Year);
    EXPECT_EQ(10, stamp.Hour);
    EXPECT_EQ(0u, stamp.Fraction);
}

// Intervals as text: the leading field (zero-filled to its precision when the settings ask), the
// other fields in two digits, the fraction in the source's digits.
TEST(SqlToSqlIntervalTest, IntervalIntoText)
{
    // The seventh and eighth fields are the source's leading and seconds precisions, with defaults
    // 2 and 6. With the fraction shown in seconds-precision digits, {1, 2, 3, 45} at precision 3
    // reads 1:02:03.045. A leading field wider than its precision gives 22015 with information 2:
    // 100 days at precision 2, and even 0 at precision 0. So does a non-leading field at or beyond
    // its unit, such as hour 24 or minute 60. So does a fraction with more digits than its
    // precision, such as 1234 at 3 digits.
    RunSqlRows({
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({5, 7}, false), TDW_SQL_VARCHAR, "", 0, "5:07"},
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({5, 7}, true), TDW_SQL_VARCHAR, "", 0, "-5:07"},
        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, I({3, 4}, false), TDW_SQL_VARCHAR, "", 0, "3-04"},
        {TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({1, 2, 3, 45}, false), TDW_SQL_VARCHAR, "", 0, "1:02:03.045", 2, 3},
        {TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({1, 2, 3, 0}, false), TDW_SQL_CHAR, "", 0, "1:02:03", 2, 0},
        {TDW_SQL_INTERVAL_MINUTE_TO_SECOND, I({61, 5, 5}, false), TDW_SQL_VARCHAR, "", 0, "61:05.5", 2, 1},
        {TDW_SQL_INTERVAL_SECOND, I({7, 5}, false), TDW_SQL_VARCHAR, "", 0, "7.05", 2, 2},
        {TDW_SQL_INTERVAL_DAY, I({5}, false), TDW_SQL_VARCHAR, "", 0, "5"},
        {TDW_SQL_INTERVAL_DAY_TO_HOUR, I({5, 3}, false), TDW_SQL_VARCHAR, "", 0, "5 03"},
        {TDW_SQL_INTERVAL_DAY_TO_HOUR, I({5, 3}, true), TDW_SQL_VARCHAR, "", 0, "-5 03"},
        {TDW_SQL_INTERVAL_DAY_TO_MINUTE, I({12, 0, 7}, false), TDW_SQL_VARCHAR, "", 0, "12 00:07"},
        {TDW_SQL_INTERVAL_DAY_TO_SECOND, I({1, 2, 3, 4, 25}, false), TDW_SQL_VARCHAR, "", 0, "1 02:03:04.025", 2, 3},
        {TDW_SQL_INTERVAL_DAY_TO_SECOND, I({1, 2, 3, 4, 25}, false), TDW_SQL_VARCHAR, "", 0, "1 02:03:04", 2, 0},
        {TDW_SQL_INTERVAL_DAY, I({100}, false), TDW_SQL_VARCHAR, "22015", 2, ""},
        {TDW_SQL_INTERVAL_DAY_TO_HOUR, I({5, 24}, false), TDW_SQL_VARCHAR, "22015", 2, ""},
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({123, 0}, false), TDW_SQL_VARCHAR, "22015", 2, ""},
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({1, 60}, false), TDW_SQL_VARCHAR, "22015", 2, ""},
        {TDW_SQL_INTERVAL_SECOND, I({1, 0}, false), TDW_SQL_VARCHAR, "22015", 2, "", 0},
        {TDW_SQL_INTERVAL_YEAR, I({0}, false), TDW_SQL_VARCHAR, "22015", 2, "", 0},
        // More leading digits than the precision, negative: a result, never a failed assertion.
        {TDW_SQL_INTERVAL_DAY, I({123}, true), TDW_SQL_VARCHAR, "22015", 2, "", 2},
        {TDW_SQL_INTERVAL_MONTH, I({1000000000}, false), TDW_SQL_VARCHAR, "22015", 2, "", 9},
        // A fraction longer than its precision: a result, never a number-to-text exception.
        {TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({1, 2, 3, 1234}, false), TDW_SQL_VARCHAR, "22015", 2, "", 2, 3},
        {TDW_SQL_INTERVAL_SECOND, I({1, 10}, true), TDW_SQL_VARCHAR, "22015", 2, "", 2, 1},
    });
    // padLeading makes PadLeadingIntervalField answer true.
    TestSettings pad;
    pad.padLeading = true;
    // The leading field is zero-filled to the leading precision, and the sign goes before the
    // zeros. 5 at precision 3 becomes 005 or -005; at precision 2 it becomes 05.
    RunSqlRows({{TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({5, 7}, false), TDW_SQL_VARCHAR, "", 0, "005:07", 3},
                {TDW_SQL_INTERVAL_DAY, I({5}, false), TDW_SQL_VARCHAR, "", 0, "005", 3},
                {TDW_SQL_INTERVAL_DAY, I({5}, true), TDW_SQL_VARCHAR, "", 0, "-005", 3},
                {TDW_SQL_INTERVAL_DAY_TO_HOUR, I({5, 3}, false), TDW_SQL_VARCHAR, "", 0, "05 03", 2},
                {TDW_SQL_INTERVAL_DAY_TO_HOUR, I({5, 3}, true), TDW_SQL_VARCHAR, "", 0, "-05 03", 2}},
               &pad);
    SqlToSqlHarness harness;
    SqlTypeMetadata& hours = harness.Interval(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 2);
    // WVARCHAR holds "5:07" as 4 UTF-16 units. Both the converted length and the buffer length are
    // 8 bytes.
    const SqlSqlOutcome utf16 = harness.RunBytes(hours, I({5, 7}, false), harness.Type(TDW_SQL_WVARCHAR));
    EXPECT_EQ(8, utf16.converted);
    EXPECT_EQ(8, utf16.length);
    EXPECT_EQ("5:07", utf16.Text(2));
    SqlTypeMetadata& utf32 = harness.Type(TDW_SQL_WCHAR);
    // Setting the encoding on the metadata changes the byte count. Four characters of four bytes
    // each give 16.
    utf32.m_encoding = ENC_UTF32_LE;
    EXPECT_EQ(16, harness.RunBytes(hours, I({5, 7}, false), utf32).converted);
    // The caller's memory too short for the text: refused, never overrun.
    const SqlSqlOutcome small = harness.RunBytes(hours, I({5, 7}, false), harness.Type(TDW_SQL_VARCHAR, true), 3);
    EXPECT_EQ("22003", small.state);
    EXPECT_EQ(0, small.converted);
    SqlTypeMetadata& seconds = harness.Interval(TDW_SQL_INTERVAL_SECOND, 2, 3);
    // Precision 2 and 3 fraction digits: {7, 250} is 7.250, which is 5 characters in 4 bytes of
    // memory.
    const SqlSqlOutcome cut = harness.RunBytes(seconds, I({7, 250}, false), harness.Type(TDW_SQL_VARCHAR, true), 4);
    EXPECT_EQ("01S07", cut.state);
    // Unlike the whole-value refusal above, only fraction digits are cut here. The result is 01S07
    // with the text 7.25.
    EXPECT_EQ("7.25", cut.Text());
    // Whole, whatever the length the target declares.
    SqlTypeMetadata& narrow = harness.Type(TDW_SQL_CHAR);
    // The declared length of 2 is smaller than "5:07". The test expects the owned buffer to hold
    // the whole text anyway.
    narrow.m_length = 2;
    EXPECT_EQ("5:07", harness.RunBytes(hours, I({5, 7}, false), narrow).Text());
}

// Intervals as numbers: a single-field value or SECOND as its signed leading field (SECOND's
// fraction kept by an exact numeric); an interval of several fields is no number.
TEST(SqlToSqlIntervalTest, IntervalIntoNumber)
{
    // An interval with several fields has no number, and SqlStateOf turns
    // CONV_INVALID_MULTI_FIELD_INTERVAL into 07006. SECOND {12, 5} at 1 digit is 12.5. It becomes
    // 12, or -12, with 01S07: information 1 for positive, 0 for negative. Overflow gives 22003:
    // information 0 when too large (40000, 256), 1 when too negative (-32769, -1 unsigned). The
    // last two fields are the NUMERIC precision and scale. 1234 needs 6 digits at scale 2, so
    // precision 4 fails. -1.056 at scale 2 is cut toward zero to -1.05. Fraction 5000 at 3 digits
    // gives 22015.
    RunSqlRows({
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({1, 2}, false), TDW_SQL_SINTEGER, "07006", 2, ""},
        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, I({1, 2}, false), TDW_SQL_NUMERIC, "07006", 2, "", 2, 6, 10, 2},
        {TDW_SQL_INTERVAL_DAY_TO_SECOND, I({1, 2, 3, 4, 5}, false), TDW_SQL_UBIGINT, "07006", 2, ""},
        {TDW_SQL_INTERVAL_SECOND, I({12, 5}, false), TDW_SQL_SSMALLINT, "01S07", 1, "12", 2, 1},
        {TDW_SQL_INTERVAL_SECOND, I({12, 5}, true), TDW_SQL_SSMALLINT, "01S07", 0, "-12", 2, 1},
        {TDW_SQL_INTERVAL_SECOND, I({40000, 0}, false), TDW_SQL_SSMALLINT, "22003", 0, "", 5},
        {TDW_SQL_INTERVAL_SECOND, I({32768, 0}, true), TDW_SQL_SSMALLINT, "", 0, "-32768", 5},
        {TDW_SQL_INTERVAL_SECOND, I({32769, 0}, true), TDW_SQL_SSMALLINT, "22003", 1, "", 5},
        // Minus half a second cut toward zero is 0, which an unsigned type holds.
        {TDW_SQL_INTERVAL_SECOND, I({0, 5}, true), TDW_SQL_UINTEGER, "01S07", 0, "0", 2, 1},
        {TDW_SQL_INTERVAL_HOUR, I({255}, false), TDW_SQL_UTINYINT, "", 0, "255", 3},
        {TDW_SQL_INTERVAL_HOUR, I({256}, false), TDW_SQL_UTINYINT, "22003", 0, "", 3},
        {TDW_SQL_INTERVAL_HOUR, I({1}, true), TDW_SQL_UTINYINT, "22003", 1, "", 3},
        {TDW_SQL_INTERVAL_MINUTE, I({999999999}, false), TDW_SQL_SINTEGER, "", 0, "999999999", 9},
        {TDW_SQL_INTERVAL_DAY, I({12}, true), TDW_SQL_NUMERIC, "", 0, "-12.00", 2, 6, 5, 2},
        {TDW_SQL_INTERVAL_DAY, I({1234}, false), TDW_SQL_NUMERIC, "22003", 0, "", 4, 6, 4, 2},
        {TDW_SQL_INTERVAL_SECOND, I({5, 0}, false), TDW_SQL_NUMERIC, "", 0, "5.00", 2, 3, 10, 2},
        {TDW_SQL_INTERVAL_SECOND, I({5, 0}, false), TDW_SQL_NUMERIC, "", 0, "5.000", 2, 3, 10, 3},
        {TDW_SQL_INTERVAL_SECOND, I({123, 0}, false), TDW_SQL_NUMERIC, "22003", 0, "", 3, 3, 4, 2},
        {TDW_SQL_INTERVAL_SECOND, I({1, 50000}, false), TDW_SQL_NUMERIC, "", 0, "1.05", 2, 6, 10, 2},
        {TDW_SQL_INTERVAL_SECOND, I({1, 50000}, false), TDW_SQL_DECIMAL, "", 0, "1.05000000", 2, 6, 12, 8},
        {TDW_SQL_INTERVAL_SECOND, I({1, 56}, true), TDW_SQL_NUMERIC, "01S07", 0, "-1.05", 2, 3, 10, 2},
        {TDW_SQL_INTERVAL_SECOND, I({1, 5000}, false), TDW_SQL_NUMERIC, "22015", 2, "", 2, 3, 10, 2},
    });
}

// Intervals into intervals of their family: the fields carried exactly, a lost non-zero field 22015
// (2), a leading field beyond the target's precision 22015 by the sign (taking precedence), lost
// fraction digits 01S07.
TEST(SqlToSqlIntervalTest, DayTimeIntervalIntoInterval)
{
    using R = SqlSqlRow;
    // The fields are sourceFirst, sourceSecond, targetFirst (leading precision) and targetSecond
    // (seconds precision). The value is carried as a whole. DAY_TO_HOUR {2, 5} becomes 2*24+5 = 53
    // hours, which fits precision 2 but gives 22015 at precision 1; the information is 0 or 1 by
    // sign. Dropping 30 minutes or 5 fraction units gives 22015 with information 2. 3 days become
    // 3*86400 = 259200 seconds. {1, 1, 1, 1} day to second becomes 1440+60+1 = 1501 minutes and 1
    // second, so leading precision 3 fails. A fraction cut from 6 to 3 digits gives 01S07.
    RunSqlRows({
        R{TDW_SQL_INTERVAL_DAY_TO_HOUR, I({2, 5}, false), TDW_SQL_INTERVAL_HOUR, "", 0, "53", 2, 6, 2},
        R{TDW_SQL_INTERVAL_DAY_TO_HOUR, I({2, 5}, false), TDW_SQL_INTERVAL_HOUR, "22015", 0, "", 2, 6, 1},
        R{TDW_SQL_INTERVAL_DAY_TO_HOUR, I({2, 5}, true), TDW_SQL_INTERVAL_HOUR, "22015", 1, "", 2, 6, 1},
        R{TDW_SQL_INTERVAL_DAY_TO_MINUTE, I({1, 0, 30}, false), TDW_SQL_INTERVAL_DAY_TO_HOUR, "22015", 2, "", 2, 6, 2},
        R{TDW_SQL_INTERVAL_DAY_TO_SECOND, I({0, 0, 0, 0, 5}, false), TDW_SQL_INTERVAL_DAY_TO_MINUTE, "22015", 2, "", 2,
          6, 2},
        R{TDW_SQL_INTERVAL_DAY, I({3}, false), TDW_SQL_INTERVAL_SECOND, "", 0, "259200.0", 2, 6, 6},
        R{TDW_SQL_INTERVAL_DAY_TO_SECOND, I({0, 0, 0, 1, 123456}, false), TDW_SQL_INTERVAL_SECOND, "01S07", 1, "1.123",
          2, 6, 2, 3},
        R{TDW_SQL_INTERVAL_DAY_TO_SECOND, I({0, 0, 0, 1, 123456}, true), TDW_SQL_INTERVAL_SECOND, "01S07", 0, "-1.123",
          2, 6, 2, 3},
        R{TDW_SQL_INTERVAL_DAY_TO_SECOND, I({1, 1, 1, 1, 0}, false), TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "", 0,
          "1501 1.0", 2, 6, 4},
        R{TDW_SQL_INTERVAL_DAY_TO_SECOND, I({1, 1, 1, 1, 0}, false), TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "22015", 0, "",
          2, 6, 3},
        R{TDW_SQL_INTERVAL_DAY, I({50000}, false), TDW_SQL_INTERVAL_SECOND, "22015", 0, "", 5, 6, 9},
        R{TDW_SQL_INTERVAL_DAY, I({0}, true), TDW_SQL_INTERVAL_MINUTE, "", 0, "-0", 2, 6, 2},
        R{TDW_SQL_INTERVAL_HOUR, I({48}, false), TDW_SQL_INTERVAL_DAY, "", 0, "2", 2, 6, 2},
        R{TDW_SQL_INTERVAL_HOUR, I({49}, false), TDW_SQL_INTERVAL_DAY, "22015", 2, "", 2, 6, 2},
        R{TDW_SQL_INTERVAL_HOUR, I({30}, true), TDW_SQL_INTERVAL_DAY_TO_HOUR, "", 0, "-1 6", 2, 6, 2},
        R{TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({25, 30}, false), TDW_SQL_INTERVAL_DAY_TO_HOUR, "22015", 2, "", 2, 6, 2},
        R{TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({25, 30}, false), TDW_SQL_INTERVAL_DAY_TO_MINUTE, "", 0, "1 1 30", 2, 6,
          2},
        R{TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({2, 30}, false), TDW_SQL_INTERVAL_SECOND, "", 0, "9000.0", 2, 6, 6},
        R{TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({2, 30}, false), TDW_SQL_INTERVAL_MINUTE, "", 0, "150", 2, 6, 3},
        R{TDW_SQL_INTERVAL_MINUTE, I({1500}, false), TDW_SQL_INTERVAL_DAY_TO_MINUTE, "", 0, "1 1 0", 4, 6, 2},
        R{TDW_SQL_INTERVAL_MINUTE, I({1500}, false), TDW_SQL_INTERVAL_DAY, "22015", 2, "", 4, 6, 2},
        R{TDW_SQL_INTERVAL_MINUTE, I({90}, false), TDW_SQL_INTERVAL_HOUR, "22015", 2, "", 2, 6, 2},
        R{TDW_SQL_INTERVAL_MINUTE, I({90}, false), TDW_SQL_INTERVAL_HOUR_TO_MINUTE, "", 0, "1 30", 2, 6, 2},
        R{TDW_SQL_INTERVAL_MINUTE, I({125}, false), TDW_SQL_INTERVAL_HOUR_TO_SECOND, "", 0, "2 5 0.0", 3, 6, 2},
        R{TDW_SQL_INTERVAL_HOUR, I({100}, false), TDW_SQL_INTERVAL_MINUTE, "22015", 0, "", 3, 6, 3},
        R{TDW_SQL_INTERVAL_HOUR, I({100}, true), TDW_SQL_INTERVAL_MINUTE, "22015", 1, "", 3, 6, 3},
        R{TDW_SQL_INTERVAL_HOUR_TO_MINUTE, I({2400, 30}, false), TDW_SQL_INTERVAL_DAY, "22015", 0, "", 4, 6, 2},
        R{TDW_SQL_INTERVAL_HOUR, I({1200000}, false), TDW_SQL_INTERVAL_SECOND, "22015", 0, "", 7, 6, 9},
        R{TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({25, 0, 0, 0}, false), TDW_SQL_INTERVAL_DAY_TO_HOUR, "", 0, "1 1", 2, 1,
          2},
        R{TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({25, 0, 0, 5}, false), TDW_SQL_INTERVAL_DAY_TO_HOUR, "22015", 2, "", 2, 1,
          2},
        R{TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({49, 30, 15, 0}, true), TDW_SQL_INTERVAL_DAY_TO_MINUTE, "22015", 2, "", 2,
          6, 2},
        R{TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({1, 2, 3, 0}, false), TDW_SQL_INTERVAL_SECOND, "", 0, "3723.0", 2, 6, 6},
        R{TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({1, 2, 3, 0}, false), TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "", 0, "62 3.0",
          2, 6, 2},
        R{TDW_SQL_INTERVAL_SECOND, I({90061, 0}, false), TDW_SQL_INTERVAL_DAY_TO_SECOND, "", 0, "1 1 1 1.0", 6, 6, 2},
        R{TDW_SQL_INTERVAL_SECOND, I({86400, 0}, false), TDW_SQL_INTERVAL_DAY, "", 0, "1", 6, 6, 2},
        R{TDW_SQL_INTERVAL_SECOND, I({86399, 0}, false), TDW_SQL_INTERVAL_DAY, "22015", 2, "", 6, 6, 2},
        R{TDW_SQL_INTERVAL_SECOND, I({3600, 1}, false), TDW_SQL_INTERVAL_HOUR, "22015", 2, "", 4, 3, 2},
        R{TDW_SQL_INTERVAL_SECOND, I({12, 345}, false), TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "01S07", 1, "0 12.3", 2, 3,
          2, 1},
        R{TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({1, 2, 3, 400}, false), TDW_SQL_INTERVAL_HOUR_TO_SECOND, "", 0, "1 2 3.4",
          2, 3, 2, 1},
        R{TDW_SQL_INTERVAL_HOUR_TO_SECOND, I({1, 2, 3, 456}, true), TDW_SQL_INTERVAL_HOUR_TO_SECOND, "01S07", 0,
          "-1 2 3.4", 2, 3, 2, 1},
        R{TDW_SQL_INTERVAL_SECOND, I({1, 45}, false), TDW_SQL_INTERVAL_SECOND, "", 0, "1.45000", 2, 2, 2, 5},
        R{TDW_SQL_INTERVAL_SECOND, I({1, 0}, false), TDW_SQL_INTERVAL_SECOND, "", 0, "1.0", 2, 3, 2, 0},
        R{TDW_SQL_INTERVAL_SECOND, I({1, 5}, false), TDW_SQL_INTERVAL_SECOND, "01S07", 1, "1.0", 2, 3, 2, 0},
        // A fraction wider than its digits is no value: rescaled it would be another one.
        R{TDW_SQL_INTERVAL_SECOND, I({1, 1234}, false), TDW_SQL_INTERVAL_SECOND, "22015", 2, "", 2, 3, 2, 3},
        // A field beyond its next larger unit is carried into it.
        R{TDW_SQL_INTERVAL_DAY_TO_HOUR, I({1, 30}, false), TDW_SQL_INTERVAL_DAY_TO_HOUR, "", 0, "2 6", 2, 6, 2},
        R{TDW_SQL_INTERVAL_DAY_TO_SECOND, I({1, 2, 3, 4, 5}, false), TDW_SQL_INTERVAL_DAY_TO_SECOND, "", 0, "1 2 3 4.5",
          2, 6, 2, 6},
    });
}

// Year-month intervals converted among YEAR, MONTH and YEAR_TO_MONTH, plus the binary image of an
// interval.
TEST(SqlToSqlIntervalTest, YearMonthIntervalIntoInterval)
{
    using R = SqlSqlRow;
    // MONTH 26 becomes YEAR_TO_MONTH 2 2. Into YEAR, the 2 left-over months give 22015 with
    // information 2, while 24 months make exactly 2 years. -11 months reads -0 11, with the sign
    // kept on a zero leading field. YEAR 100, at source precision 3, is 1200 months. That needs 4
    // digits, so it fails at precision 3 with information 0 or 1 by sign. The VARBINARY rows show
    // the field word then the sign word: 7 and 0, and 5 and 1.
    RunSqlRows({
        R{TDW_SQL_INTERVAL_MONTH, I({26}, false), TDW_SQL_INTERVAL_YEAR_TO_MONTH, "", 0, "2 2", 2, 6, 2},
        R{TDW_SQL_INTERVAL_MONTH, I({26}, false), TDW_SQL_INTERVAL_YEAR, "22015", 2, "", 2, 6, 2},
        R{TDW_SQL_INTERVAL_MONTH, I({24}, false), TDW_SQL_INTERVAL_YEAR, "", 0, "2", 2, 6, 2},
        R{TDW_SQL_INTERVAL_MONTH, I({11}, true), TDW_SQL_INTERVAL_YEAR_TO_MONTH, "", 0, "-0 11", 2, 6, 2},
        R{TDW_SQL_INTERVAL_MONTH, I({11}, true), TDW_SQL_INTERVAL_YEAR, "22015", 2, "", 2, 6, 2},
        R{TDW_SQL_INTERVAL_YEAR_TO_MONTH, I({3, 5}, false), TDW_SQL_INTERVAL_MONTH, "", 0, "41", 2, 6, 2},
        R{TDW_SQL_INTERVAL_YEAR_TO_MONTH, I({3, 5}, false), TDW_SQL_INTERVAL_YEAR, "22015", 2, "", 2, 6, 2},
        R{TDW_SQL_INTERVAL_YEAR_TO_MONTH, I({3, 0}, false), TDW_SQL_INTERVAL_YEAR, "", 0, "3", 2, 6, 2},
        R{TDW_SQL_INTERVAL_YEAR, I({5}, false), TDW_SQL_INTERVAL_YEAR_TO_MONTH, "", 0, "5 0", 2, 6, 2},
        R{TDW_SQL_INTERVAL_YEAR, I({100}, false), TDW_SQL_INTERVAL_MONTH, "22015", 0, "", 3, 6, 3},
        R{TDW_SQL_INTERVAL_YEAR, I({100}, true), TDW_SQL_INTERVAL_MONTH, "22015", 1, "", 3, 6, 3},
        R{TDW_SQL_INTERVAL_MONTH, I({1205}, false), TDW_SQL_INTERVAL_YEAR, "22015", 0, "", 4, 6, 2},
        R{TDW_SQL_INTERVAL_YEAR, I({400000000}, false), TDW_SQL_INTERVAL_MONTH, "22015", 0, "", 9, 6, 9},
        R{TDW_SQL_INTERVAL_YEAR_TO_MONTH, I({1, 6}, false), TDW_SQL_INTERVAL_YEAR_TO_MONTH, "", 0, "1 6", 2, 6, 1},
        R{TDW_SQL_INTERVAL_YEAR, I({7}, false), TDW_SQL_VARBINARY, "", 0, "0700000000000000"},
        R{TDW_SQL_INTERVAL_DAY, I({5}, true), TDW_SQL_VARBINARY, "", 0, "0500000001000000"},
    });
}
