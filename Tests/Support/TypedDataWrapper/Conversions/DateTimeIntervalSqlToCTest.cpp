// DATE, TIME, TIMESTAMP, interval, GUID and binary sources into their C targets.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "ConversionHarness.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
using Tweak = std::function<void(SqlCTypeMetadata&)>;

// Test settings in which the one flag turns four options on or off together, while
// TruncateNumStringZero returns true whatever the flag holds; RunCases copies Case::settingsOn
// into the flag before each row.
struct Settings : IConversionSettings
{
    bool on = false;
    bool KeepNumStringLeadingZero() const override { return on; }
    bool TruncateNumStringZero() const override { return true; }
    bool PadLeadingIntervalField() const override { return on; }
    bool KeepTimestampStringFractionZero() const override { return on; }
    bool KeepTimeStringFractionZero() const override { return on; }
};

// One table row, filled by positional aggregate initialisation, so the field order fixes what each
// value means: {"zero fraction kept", SQL_TYPE_TIME, run, "", -1, 12, "13:05:09.000", 1, {}, 3, 2,
// true} sets sourcePrecision 3, sourceLeading 2 and settingsOn true. Rows that stop early keep the
// defaults below.
struct Case
{
    std::string name;
    int16_t sqlType;
    std::function<Outcome(ConversionHarness&, SqlTypeMetadata&)> run;
    // Compared exactly with the outcome's state: rows that must succeed give an empty string,
    // warnings give 01004 or 01S07, and failures give codes such as 22003.
    std::string state;
    int32_t info = -1;
    // When set, the reported length in bytes. For cut text this is the full length, not the part
    // written.
    std::optional<int64_t> length = {};
    std::optional<std::string> text = {};
    // Bytes per code unit used to read the text back: 1 for SQL_C_CHAR rows, 2 for UTF-16 and 4
    // for UTF-32.
    int32_t unit = 1;
    std::function<void(const Outcome&)> check = {};
    // Copied into the source's m_precision. For time sources it sets how many fraction digits the
    // text carries, so 3 turns a half second into "13:05:09.500". For second intervals it sets how
    // the stored fraction is read, so fraction 34 at precision 2 is ".34".
    int16_t sourcePrecision = 0;
    // Copied into the source's m_intervalPrecision. "negative day padded" sets 3 so that, with
    // padding on, 5 prints as "-005".
    int32_t sourceLeading = 2;
    bool settingsOn = false;
};

// Builds a fresh harness for each row, so no registry or buffer state passes between rows, and
// applies the row's settings and source metadata before run.
void RunCases(const std::vector<Case>& in_cases)
{
    for (const Case& c : in_cases)
    {
        SCOPED_TRACE(c.name);
        ConversionHarness harness;
        Settings settings;
        settings.on = c.settingsOn;
        // The registry gets the address of the loop-local settings, which end with this iteration,
        // so every conversion meant to use them must run inside it.
        harness.Registry().SetConversionSettings(&settings);
        SqlTypeMetadata& source = harness.Source(c.sqlType);
        source.m_precision = c.sourcePrecision;
        source.m_intervalPrecision = c.sourceLeading;
        const Outcome out = c.run(harness, source);
        EXPECT_EQ(c.state, out.state);
        if (c.info >= 0)
        {
            EXPECT_EQ(c.info, out.info);
        }
        if (c.length)
        {
            EXPECT_EQ(*c.length, out.length);
        }
        if (c.text)
        {
            EXPECT_EQ(*c.text, out.Text(c.unit));
        }
        if (c.check)
            c.check(out);
    }
}

// Wraps a typed value into a row's run callable. The lambda captures by value, so it can be stored
// in the table and run later. in_tweak adjusts the target C metadata, and in_noBuffer is passed
// through for length-only rows such as "guid length query".
template <typename T>
std::function<Outcome(ConversionHarness&, SqlTypeMetadata&)> Value(T in_value, int16_t in_cType, int64_t in_buffer,
                                                                   Tweak in_tweak = {}, bool in_noBuffer = false)
{
    return [=](ConversionHarness& h, SqlTypeMetadata& s) {
        return h.RunValue(s, in_value, in_cType, in_buffer, in_tweak, in_noBuffer);
    };
}
// Target tweak that picks the wide-text encoding, so SQL_C_WCHAR rows can cover both 2- and 4-byte
// code units.
Tweak Encoding(EncodingType in_encoding)
{
    return [=](SqlCTypeMetadata& m) { m.m_encoding = in_encoding; };
}
// Target tweak for interval C types that sets leading and fraction precision. "5 days in hours"
// reports 22015 for 120 hours without it, but succeeds with Leading(3), since 120 needs three
// leading digits.
Tweak Leading(int32_t in_leading, int16_t in_fraction = 6)
{
    return [=](SqlCTypeMetadata& m) {
        m.m_intervalPrecision = in_leading;
        m.m_precision = in_fraction;
    };
}
// Target tweak for SQL_C_NUMERIC. 5.25 at scale 1 becomes 52 with 01S07, and at scale 3 becomes
// 5250 with no warning.
Tweak PrecisionScale(int16_t in_precision, int16_t in_scale)
{
    return [=](SqlCTypeMetadata& m) {
        m.m_precision = in_precision;
        m.m_scale = in_scale;
    };
}
const SQL_INTERVAL_STRUCT& Interval(const Outcome& in_out)
{
    return *reinterpret_cast<const SQL_INTERVAL_STRUCT*>(in_out.bytes.data());
}
// Builds a check for a day-second interval result. Type, sign and all five fields must match, so a
// row also proves that fields outside the target type are zero.
std::function<void(const Outcome&)> DayTime(int32_t in_type, uint32_t d, uint32_t h, uint32_t m, uint32_t s, uint32_t f,
                                            bool in_negative = false)
{
    return [=](const Outcome& o) {
        const auto& v = Interval(o);
        EXPECT_EQ(in_type, v.interval_type);
        // The sign is SQL_TRUE for negative values and the fields hold the magnitude, so -90
        // minutes becomes hour 1, minute 30 with SQL_TRUE.
        EXPECT_EQ(in_negative ? SQL_TRUE : SQL_FALSE, v.interval_sign);
        EXPECT_EQ(d, v.intval.day_second.day);
        EXPECT_EQ(h, v.intval.day_second.hour);
        EXPECT_EQ(m, v.intval.day_second.minute);
        EXPECT_EQ(s, v.intval.day_second.second);
        EXPECT_EQ(f, v.intval.day_second.fraction);
        // The padding after the sign is zero, never stale memory.
        EXPECT_EQ(0, o.bytes[6]);
        EXPECT_EQ(0, o.bytes[7]);
    };
}
// Tests only the first byte against the 0xEE fill that unwritten bytes hold in these rows, showing
// that nothing was written at the start of the target.
bool Untouched(const Outcome& in_out)
{
    return 0xEE == in_out.bytes[0];
}
} // namespace

TEST(DateTimeSqlToCTest, DatesTimesAndTimestamps)
{
    // Nine fraction digits, so rows with source precision 6 report a full text length of 15, for
    // "13:05:09.123456", however much of it fits.
    const TDWTime afternoon(13, 5, 9, 123456789);
    // A text buffer must also hold the terminator. "date" needs 11 bytes for 10 characters, and
    // with 10 nothing is written (22003). A cut never leaves a dangling point: 10 bytes could hold
    // "13:05:09." but get "13:05:09", and 8 bytes cannot hold the seconds at all. The UTF-16 cut
    // has 20 bytes, or 10 units, which cannot hold "13:05:09.1" plus its terminator, and reports
    // 15 × 2 = 30.
    RunCases({
        {"date", SQL_TYPE_DATE, Value(TDWDate(2024, 2, 29), SQL_C_CHAR, 11), "", -1, 10, "2024-02-29"},
        {"date no room",
         SQL_TYPE_DATE,
         Value(TDWDate(2024, 2, 29), SQL_C_CHAR, 10),
         "22003",
         2,
         {},
         {},
         1,
         [](const Outcome& o) { EXPECT_TRUE(Untouched(o)); }},
        {"negative year", SQL_TYPE_DATE, Value(TDWDate(-44, 3, 15), SQL_C_CHAR, 12), "", -1, 11, "-0044-03-15"},
        {"invalid date", SQL_TYPE_DATE,
         [](ConversionHarness& h, SqlTypeMetadata& s) {
             // Starts from a default date and sets month 13 directly, a field value the text
             // conversion must reject with 22008.
             TDWDate bad;
             bad.Month = 13;
             return h.RunValue(s, bad, SQL_C_CHAR, 20);
         },
         "22008"},
        {"utf-16 date", SQL_TYPE_DATE, Value(TDWDate(2024, 2, 29), SQL_C_WCHAR, 22, Encoding(ENC_UTF16_LE)), "", -1, 20,
         "2024-02-29", 2},
        {"utf-32 date", SQL_TYPE_DATE, Value(TDWDate(2024, 2, 29), SQL_C_WCHAR, 44, Encoding(ENC_UTF32_LE)), "", -1, 40,
         "2024-02-29", 4},
        {"zero fraction hidden",
         SQL_TYPE_TIME,
         Value(TDWTime(13, 5, 9, 0), SQL_C_CHAR, 20),
         "",
         -1,
         8,
         "13:05:09",
         1,
         {},
         3},
        {"zero fraction kept",
         SQL_TYPE_TIME,
         Value(TDWTime(13, 5, 9, 0), SQL_C_CHAR, 20),
         "",
         -1,
         12,
         "13:05:09.000",
         1,
         {},
         3,
         2,
         true},
        {"half second",
         SQL_TYPE_TIME,
         Value(TDWTime(13, 5, 9, 500000000), SQL_C_CHAR, 20),
         "",
         -1,
         12,
         "13:05:09.500",
         1,
         {},
         3},
        // Cuts drop fraction digits only, with a warning, and keep the whole length.
        {"fraction cut", SQL_TYPE_TIME, Value(afternoon, SQL_C_CHAR, 13), "01004", -1, 15, "13:05:09.123", 1, {}, 6},
        {"fraction dropped", SQL_TYPE_TIME, Value(afternoon, SQL_C_CHAR, 10), "01004", -1, 15, "13:05:09", 1, {}, 6},
        {"no room for seconds", SQL_TYPE_TIME, Value(afternoon, SQL_C_CHAR, 8), "22003", 2, {}, {}, 1, {}, 6},
        {"utf-16 time cut",
         SQL_TYPE_TIME,
         Value(afternoon, SQL_C_WCHAR, 20, Encoding(ENC_UTF16_LE)),
         "01004",
         -1,
         30,
         "13:05:09",
         2,
         {},
         6},
        {"invalid time", SQL_TYPE_TIME,
         [](ConversionHarness& h, SqlTypeMetadata& s) {
             // Same for time: hour 25 gives 22008 instead of a formatted string.
             TDWTime bad;
             bad.Hour = 25;
             return h.RunValue(s, bad, SQL_C_CHAR, 20);
         },
         "22008"},
        {"timestamp year -1", SQL_TYPE_TIMESTAMP, Value(TDWTimestamp(-1, 1, 1, 0, 0, 0, 0), SQL_C_CHAR, 30), "", -1, 20,
         "-0001-01-01 00:00:00"},
        {"timestamp fraction",
         SQL_TYPE_TIMESTAMP,
         Value(TDWTimestamp(2020, 1, 2, 10, 20, 30, 250000000), SQL_C_CHAR, 30),
         "",
         -1,
         23,
         "2020-01-02 10:20:30.250",
         1,
         {},
         3},
        {"timestamp cut warns",
         SQL_TYPE_TIMESTAMP,
         Value(TDWTimestamp(2020, 1, 2, 10, 20, 30, 250000000), SQL_C_CHAR, 21),
         "01004",
         -1,
         23,
         "2020-01-02 10:20:30",
         1,
         {},
         3},
        {"timestamp zeros cut",
         SQL_TYPE_TIMESTAMP,
         Value(TDWTimestamp(2020, 1, 2, 10, 20, 30, 200000000), SQL_C_CHAR, 22),
         "01004",
         -1,
         23,
         "2020-01-02 10:20:30.2",
         1,
         {},
         3},
        {"utf-32 timestamp", SQL_TYPE_TIMESTAMP,
         Value(TDWTimestamp(2020, 1, 2, 10, 20, 30, 0), SQL_C_WCHAR, 80, Encoding(ENC_UTF32_LE)), "", -1, 76,
         "2020-01-02 10:20:30", 4},
        {"timestamp to timestamp",
         SQL_TYPE_TIMESTAMP,
         Value(TDWTimestamp(2020, 1, 2, 3, 4, 5, 123456789), SQL_C_TYPE_TIMESTAMP, 16),
         "01S07",
         1,
         16,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(123000000u, o.As<SQL_TIMESTAMP_STRUCT>().fraction); },
         3},
        {"timestamp to timestamp, 9 digits",
         SQL_TYPE_TIMESTAMP,
         Value(TDWTimestamp(2020, 1, 2, 3, 4, 5, 123456789), SQL_C_TYPE_TIMESTAMP, 16),
         "",
         -1,
         16,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(123456789u, o.As<SQL_TIMESTAMP_STRUCT>().fraction); },
         9},
        {"timestamp to date",
         SQL_TYPE_TIMESTAMP,
         Value(TDWTimestamp(2020, 1, 2, 3, 4, 5, 0), SQL_C_TYPE_DATE, 6),
         "01S07",
         1,
         6,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(2, o.As<SQL_DATE_STRUCT>().day); }},
        {"timestamp to time",
         SQL_TYPE_TIMESTAMP,
         Value(TDWTimestamp(2020, 1, 2, 3, 4, 5, 0), SQL_C_TYPE_TIME, 6),
         "",
         -1,
         6,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(4, o.As<SQL_TIME_STRUCT>().minute); }},
        {"date to timestamp",
         SQL_TYPE_DATE,
         Value(TDWDate(2020, 1, 2), SQL_C_TYPE_TIMESTAMP, 16),
         "",
         -1,
         16,
         {},
         1,
         [](const Outcome& o) {
             // A date widened to a timestamp gets midnight as its time and no warning. Going the
             // other way, timestamp to date drops the time and warns with 01S07.
             EXPECT_EQ(2020, o.As<SQL_TIMESTAMP_STRUCT>().year);
             EXPECT_EQ(0, o.As<SQL_TIMESTAMP_STRUCT>().hour);
         }},
        {"time to time", SQL_TYPE_TIME, Value(TDWTime(1, 2, 3, 5), SQL_C_TYPE_TIME, 6), "01S07", 1, 6},
        {"time to timestamp",
         SQL_TYPE_TIME,
         Value(TDWTime(1, 2, 3, 0), SQL_C_TYPE_TIMESTAMP, 16),
         "",
         -1,
         16,
         {},
         1,
         [](const Outcome& o) {
             // The date part comes from the current local date, so the expected year is computed
             // when the check runs.
             const std::time_t now = std::time(nullptr);
             std::tm local{};
             localtime_r(&now, &local);
             EXPECT_EQ(local.tm_year + 1900, o.As<SQL_TIMESTAMP_STRUCT>().year);
             EXPECT_EQ(3, o.As<SQL_TIMESTAMP_STRUCT>().second);
         }},
        {"time image",
         SQL_TYPE_TIME,
         Value(TDWTime(12, 34, 56, 789), SQL_C_BINARY, 10),
         "",
         -1,
         10,
         {},
         1,
         [](const Outcome& o) {
             // Compares the first ten bytes written for the time value, and the reported length
             // equals those ten bytes.
             const std::vector<uint8_t> expected = {0x0C, 0, 0x22, 0, 0x38, 0, 0x15, 0x03, 0, 0};
             EXPECT_EQ(expected, std::vector<uint8_t>(o.bytes.begin(), o.bytes.begin() + 10));
         }},
    });
}

// Interval sources into text, integers, numeric, other interval types and binary. Seconds text is
// cut only in its fraction, and multi-field text is never cut inside.
TEST(IntervalSqlToCTest, TextNumbersAndStructures)
{
    // "seconds cut" fits "12.3" and its terminator in 5 bytes, while the length of 5 still counts
    // "12.34"; 3 bytes keep "12" and 2 bytes fail. 1501 minutes is 25 hours and 1 minute, so
    // DAY_TO_HOUR stores day 1, hour 1 and warns that the minute was dropped. 3725 seconds with
    // fraction 5 at precision 1 is 1 hour, 2 minutes and 5.5 seconds, written as fraction 500 at
    // three digits. 49000 days is 4,233,600,000 seconds, below 2^32; 50000 days is not.
    RunCases({
        {"day", SQL_INTERVAL_DAY, Value(TDWSingleFieldInterval(5, false), SQL_C_CHAR, 10), "", -1, 1, "5"},
        {"day padded",
         SQL_INTERVAL_DAY,
         Value(TDWSingleFieldInterval(5, false), SQL_C_CHAR, 10),
         "",
         -1,
         2,
         "05",
         1,
         {},
         0,
         2,
         true},
        {"negative day padded",
         SQL_INTERVAL_DAY,
         Value(TDWSingleFieldInterval(5, true), SQL_C_CHAR, 10),
         "",
         -1,
         4,
         "-005",
         1,
         {},
         0,
         3,
         true},
        {"no room for the terminator", SQL_INTERVAL_HOUR, Value(TDWSingleFieldInterval(7, false), SQL_C_CHAR, 1),
         "22003", 2},
        {"seconds cut",
         SQL_INTERVAL_SECOND,
         Value(TDWSecondInterval(12, 34, false), SQL_C_CHAR, 5),
         "01004",
         -1,
         5,
         "12.3",
         1,
         {},
         2},
        {"seconds keep the whole part",
         SQL_INTERVAL_SECOND,
         Value(TDWSecondInterval(12, 34, false), SQL_C_CHAR, 3),
         "01004",
         -1,
         5,
         "12",
         1,
         {},
         2},
        {"seconds no room",
         SQL_INTERVAL_SECOND,
         Value(TDWSecondInterval(12, 34, false), SQL_C_CHAR, 2),
         "22003",
         2,
         {},
         {},
         1,
         {},
         2},
        {"seconds precision 0",
         SQL_INTERVAL_SECOND,
         Value(TDWSecondInterval(12, 0, false), SQL_C_CHAR, 10),
         "",
         -1,
         2,
         "12",
         1,
         {},
         0},
        {"day to second",
         SQL_INTERVAL_DAY_TO_SECOND,
         Value(TDWDaySecondInterval(1, 2, 3, 4, 5, false), SQL_C_CHAR, 30),
         "",
         -1,
         14,
         "1 02:03:04.005",
         1,
         {},
         3},
        {"day to second never cut inside",
         SQL_INTERVAL_DAY_TO_SECOND,
         Value(TDWDaySecondInterval(1, 2, 3, 4, 5, false), SQL_C_CHAR, 8),
         "22003",
         2,
         {},
         {},
         1,
         {},
         3},
        {"year to month", SQL_INTERVAL_YEAR_TO_MONTH, Value(TDWYearMonthInterval(3, 7, true), SQL_C_CHAR, 10), "", -1,
         5, "-3-07"},
        {"utf-16", SQL_INTERVAL_HOUR_TO_MINUTE,
         Value(TDWHourMinuteInterval(10, 30, false), SQL_C_WCHAR, 20, Encoding(ENC_UTF16_LE)), "", -1, 10, "10:30", 2},
        {"utf-32",
         SQL_INTERVAL_MINUTE_TO_SECOND,
         Value(TDWMinuteSecondInterval(1, 2, 3, false), SQL_C_WCHAR, 48, Encoding(ENC_UTF32_LE)),
         "",
         -1,
         44,
         "1:02.000003",
         4,
         {},
         6},
        {"300 minutes", SQL_INTERVAL_MINUTE, Value(TDWSingleFieldInterval(300, false), SQL_C_STINYINT, 1), "22003", 0},
        {"-128 minutes",
         SQL_INTERVAL_MINUTE,
         Value(TDWSingleFieldInterval(128, true), SQL_C_STINYINT, 1),
         "",
         -1,
         1,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(-128, o.As<int8_t>()); }},
        {"-129 minutes", SQL_INTERVAL_MINUTE, Value(TDWSingleFieldInterval(129, true), SQL_C_STINYINT, 1), "22003", 1},
        {"negative day unsigned", SQL_INTERVAL_DAY, Value(TDWSingleFieldInterval(1, true), SQL_C_ULONG, 4), "22003", 1},
        {"seconds to int",
         SQL_INTERVAL_SECOND,
         Value(TDWSecondInterval(7, 5, false), SQL_C_SBIGINT, 8),
         "01S07",
         1,
         8,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(7, o.As<int64_t>()); },
         1},
        {"seconds to numeric",
         SQL_INTERVAL_SECOND,
         Value(TDWSecondInterval(5, 25, false), SQL_C_NUMERIC, 19, PrecisionScale(10, 1)),
         "01S07",
         1,
         19,
         {},
         1,
         [](const Outcome& o) {
             // SQL_NUMERIC_STRUCT puts precision, scale and sign before val, so bytes[1] is the
             // scale and bytes[3] is val[0]. 5.25 at scale 1 is 52.
             EXPECT_EQ(52, o.bytes[3]);
             EXPECT_EQ(1, o.bytes[1]);
         },
         2},
        {"seconds to numeric scale 3",
         SQL_INTERVAL_SECOND,
         Value(TDWSecondInterval(5, 25, false), SQL_C_NUMERIC, 19, PrecisionScale(10, 3)),
         "",
         -1,
         19,
         {},
         1,
         [](const Outcome& o) {
             // At scale 3 the value is 5250 = 20 × 256 + 130, stored low byte first, with no
             // warning because no digit is lost.
             EXPECT_EQ(5250 % 256, o.bytes[3]);
             EXPECT_EQ(5250 / 256, o.bytes[4]);
         },
         2},
        {"5 days in hours, precision 2",
         SQL_INTERVAL_DAY,
         Value(TDWSingleFieldInterval(5, false), SQL_C_INTERVAL_HOUR, 28),
         "22015",
         0,
         28,
         {},
         1,
         DayTime(SQL_IS_HOUR, 0, 120, 0, 0, 0)},
        {"5 days in hours, precision 3",
         SQL_INTERVAL_DAY,
         Value(TDWSingleFieldInterval(5, false), SQL_C_INTERVAL_HOUR, 28, Leading(3)),
         "",
         -1,
         28,
         {},
         1,
         DayTime(SQL_IS_HOUR, 0, 120, 0, 0, 0)},
        {"25 hours in days",
         SQL_INTERVAL_HOUR,
         Value(TDWSingleFieldInterval(25, false), SQL_C_INTERVAL_DAY, 28),
         "01S07",
         1,
         28,
         {},
         1,
         DayTime(SQL_IS_DAY, 1, 0, 0, 0, 0)},
        {"-90 minutes",
         SQL_INTERVAL_MINUTE,
         Value(TDWSingleFieldInterval(90, true), SQL_C_INTERVAL_HOUR_TO_MINUTE, 28),
         "",
         -1,
         28,
         {},
         1,
         DayTime(SQL_IS_HOUR_TO_MINUTE, 0, 1, 30, 0, 0, true)},
        {"1501 minutes",
         SQL_INTERVAL_MINUTE,
         Value(TDWSingleFieldInterval(1501, false), SQL_C_INTERVAL_DAY_TO_HOUR, 28, Leading(4)),
         "01S07",
         1,
         28,
         {},
         1,
         DayTime(SQL_IS_DAY_TO_HOUR, 1, 1, 0, 0, 0)},
        {"seconds rescaled",
         SQL_INTERVAL_SECOND,
         Value(TDWSecondInterval(3725, 5, false), SQL_C_INTERVAL_HOUR_TO_SECOND, 28, Leading(2, 3)),
         "",
         -1,
         28,
         {},
         1,
         DayTime(SQL_IS_HOUR_TO_SECOND, 0, 1, 2, 5, 500),
         1,
         4},
        {"fraction cut",
         SQL_INTERVAL_DAY_TO_SECOND,
         Value(TDWDaySecondInterval(0, 0, 0, 1, 123456, false), SQL_C_INTERVAL_SECOND, 28, Leading(2, 3)),
         "01S07",
         1,
         28,
         {},
         1,
         DayTime(SQL_IS_SECOND, 0, 0, 0, 1, 123),
         6},
        // The day count in seconds needs more than 32 bits: reported, nothing written.
        {"beyond 32 bits",
         SQL_INTERVAL_DAY,
         Value(TDWSingleFieldInterval(50000, false), SQL_C_INTERVAL_SECOND, 28, Leading(9)),
         "22015",
         0,
         28,
         {},
         1,
         [](const Outcome& o) { EXPECT_TRUE(Untouched(o)); },
         0,
         9},
        {"within 32 bits",
         SQL_INTERVAL_DAY,
         Value(TDWSingleFieldInterval(49000, false), SQL_C_INTERVAL_SECOND, 28, Leading(10)),
         "",
         -1,
         28,
         {},
         1,
         DayTime(SQL_IS_SECOND, 0, 0, 0, 4233600000u, 0),
         0,
         9},
        {"years and months in months",
         SQL_INTERVAL_YEAR_TO_MONTH,
         Value(TDWYearMonthInterval(2, 3, false), SQL_C_INTERVAL_MONTH, 28),
         "",
         -1,
         28,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(27u, Interval(o).intval.year_month.month); }},
        {"years and months in years",
         SQL_INTERVAL_YEAR_TO_MONTH,
         Value(TDWYearMonthInterval(2, 3, false), SQL_C_INTERVAL_YEAR, 28),
         "01S07",
         1,
         28,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(2u, Interval(o).intval.year_month.year); }},
        {"image",
         SQL_INTERVAL_DAY,
         Value(TDWSingleFieldInterval(5, true), SQL_C_BINARY, 20),
         "",
         -1,
         8,
         {},
         1,
         [](const Outcome& o) {
             // Checks selected bytes of the 8 written for a negative 5-day interval, including
             // that bytes 5 and 7 are zero instead of fill.
             EXPECT_EQ(5, o.bytes[0]);
             EXPECT_EQ(1, o.bytes[4]);
             EXPECT_EQ(0, o.bytes[5]);
             EXPECT_EQ(0, o.bytes[7]);
         }},
    });
}

TEST(IntervalSqlToCTest, GuidAndBinarySources)
{
    const uint8_t bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // Data1, Data2 and Data3 come from numbers and the last eight bytes from the second half of
    // the array. The expected text shows the three numbers as hex values, followed by those eight
    // bytes in order.
    TDWGuid guid(0x33221100u, 0x5544, 0x7766, bytes + 8);
    const std::string text = "33221100-5544-7766-8899-AABBCCDDEEFF";
    // Runs raw bytes instead of a typed value. The vector is captured by value, so its data is
    // still alive when Run reads it later.
    const auto binary = [](std::vector<uint8_t> in_bytes, int16_t in_cType, int64_t in_buffer, Tweak in_tweak = {}) {
        return [=](ConversionHarness& h, SqlTypeMetadata& s) {
            return h.Run(s, in_bytes.data(), in_bytes.size(), in_cType, in_buffer, in_tweak);
        };
    };
    // GUID text needs all 36 characters plus the terminator: 37 bytes as SQL_C_CHAR, 74 in UTF-16
    // and 148 in UTF-32; one byte fewer gives 22003. Hex text writes two digits per byte, and
    // whole bytes only. 4 bytes could hold three characters yet get "01", and so do 8 UTF-16 bytes
    // (4 units), while the length stays the full four characters.
    RunCases({
        {"guid text", SQL_GUID, Value(guid, SQL_C_CHAR, 37), "", -1, 36, text},
        {"guid text no room", SQL_GUID, Value(guid, SQL_C_CHAR, 36), "22003", 2},
        {"guid utf-16", SQL_GUID, Value(guid, SQL_C_WCHAR, 74, Encoding(ENC_UTF16_LE)), "", -1, 72, text, 2},
        {"guid utf-16 no room", SQL_GUID, Value(guid, SQL_C_WCHAR, 73, Encoding(ENC_UTF16_LE)), "22003", 2},
        {"guid utf-32", SQL_GUID, Value(guid, SQL_C_WCHAR, 148, Encoding(ENC_UTF32_LE)), "", -1, 144, text, 4},
        {"guid length query", SQL_GUID, Value(guid, SQL_C_GUID, 16, {}, true), "", -1, 16},
        {"guid",
         SQL_GUID,
         Value(guid, SQL_C_GUID, 16),
         "",
         -1,
         16,
         {},
         1,
         [](const Outcome& o) { EXPECT_EQ(0x33221100u, o.As<SQLGUID>().Data1); }},
        {"guid image",
         SQL_GUID,
         Value(guid, SQL_C_BINARY, 20),
         "",
         -1,
         20,
         {},
         1,
         [](const Outcome& o) {
             // The reported length is the whole 20-byte buffer. The GUID fills the first 16 bytes,
             // and the checked bytes after them are zero instead of the fill.
             EXPECT_EQ(0x00, o.bytes[0]);
             EXPECT_EQ(0xFF, o.bytes[15]);
             EXPECT_EQ(0, o.bytes[17]);
             EXPECT_EQ(0, o.bytes[19]);
         }},
        {"hex", SQL_VARBINARY, binary({0x01, 0xAB}, SQL_C_CHAR, 5), "", -1, 4, "01AB"},
        {"hex whole bytes", SQL_VARBINARY, binary({0x01, 0xAB}, SQL_C_CHAR, 4), "01004", -1, 4, "01"},
        {"hex 3", SQL_VARBINARY, binary({0x01, 0xAB}, SQL_C_CHAR, 3), "01004", -1, 4, "01"},
        {"hex utf-16", SQL_VARBINARY, binary({0x01, 0xAB}, SQL_C_WCHAR, 10, Encoding(ENC_UTF16_LE)), "", -1, 8, "01AB",
         2},
        {"hex utf-16 cut", SQL_VARBINARY, binary({0x01, 0xAB}, SQL_C_WCHAR, 8, Encoding(ENC_UTF16_LE)), "01004", -1, 8,
         "01", 2},
        {"hex utf-32", SQL_BINARY, binary({0xFF}, SQL_C_WCHAR, 12, Encoding(ENC_UTF32_LE)), "", -1, 8, "FF", 4},
        {"bytes cut",
         SQL_VARBINARY,
         binary({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, SQL_C_BINARY, 4),
         "01004",
         -1,
         10,
         {},
         1,
         [](const Outcome& o) {
             // Only four of the ten bytes are copied, with 01004 and the full length of 10, so
             // byte 4 still holds the fill.
             EXPECT_EQ(4, o.bytes[3]);
             EXPECT_EQ(0xEE, o.bytes[4]);
         }},
        {"bytes", SQL_LONGVARBINARY, binary({1, 2}, SQL_C_BINARY, 4), "", -1, 2},
    });
}
