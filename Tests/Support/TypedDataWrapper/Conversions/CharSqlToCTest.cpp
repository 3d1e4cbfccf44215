// Character sources (narrow, and wide in 2- and 4-byte code units) parsed into every non-text C
// target, one table per kind of target.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ConversionHarness.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
using Tweak = std::function<void(SqlCTypeMetadata&)>;

// Which storage the source text takes: NARROW goes through SQL_VARCHAR as UTF-8 bytes, the other
// two through SQL_WVARCHAR, and UTF32 also switches the source encoding to ENC_UTF32_LE.
enum class Form
{
    NARROW,
    UTF16,
    UTF32
};

// The text as the source stores it: bytes of UTF-8, or code units of UTF-16LE or UTF-32LE.
Outcome Convert(ConversionHarness& in_h, Form in_form, const std::u32string& in_text, int16_t in_cType,
                int64_t in_buffer, const Tweak& in_tweak = {}, bool in_noBuffer = false)
{
    // Holds the encoded text; for the wide forms these are raw code-unit bytes, and the byte count
    // is what Run receives as the value's size.
    std::string bytes;
    for (char32_t c : in_text)
    {
        if (Form::NARROW == in_form)
        {
            // UTF-8 by hand: one byte below 0x80, two below 0x800, otherwise three, so every case
            // text must stay below U+10000 for this encoding to hold.
            if (c < 0x80)
                bytes += static_cast<char>(c);
            else if (c < 0x800)
            {
                // Two-byte form, e.g. U+00E9 (233): 0xC0|3 gives 0xC3 and 0x80|0x29 gives 0xA9.
                bytes += static_cast<char>(0xC0 | (c >> 6));
                bytes += static_cast<char>(0x80 | (c & 0x3F));
            }
            else
            {
                // Three-byte form, e.g. U+20AC: 0xE0|0x2 = 0xE2, 0x80|0x02 = 0x82, 0x80|0x2C =
                // 0xAC.
                bytes += static_cast<char>(0xE0 | (c >> 12));
                bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes += static_cast<char>(0x80 | (c & 0x3F));
            }
            // Skips the wide loop below, which would otherwise append the code point's raw bytes
            // after its UTF-8 bytes.
            continue;
        }
        // Each character becomes one little-endian unit, lowest byte first, with no surrogate
        // pairs: U"42" in UTF16 gives 34 00 32 00.
        const int width = Form::UTF16 == in_form ? 2 : 4;
        for (int b = 0; b < width; ++b)
            bytes += static_cast<char>((c >> (8 * b)) & 0xFF);
    }
    // The harness keeps the metadata alive; the SQL type decides whether the converter parses
    // narrow or wide text.
    SqlTypeMetadata& source = in_h.Source(Form::NARROW == in_form ? SQL_VARCHAR : SQL_WVARCHAR);
    // UTF16 keeps the encoding the factory gave the wide type; only UTF32 needs it set here.
    if (Form::UTF32 == in_form)
        source.m_encoding = ENC_UTF32_LE;
    // in_buffer is the C target's byte length; in_noBuffer marks that buffer invalid so only the
    // length comes back.
    return in_h.Run(source, bytes.data(), bytes.size(), in_cType, in_buffer, in_tweak, in_noBuffer);
}

// One row of expectations, run once per Form by RunCases.
struct Case
{
    std::u32string text;
    int16_t cType;
    // "" means the converter returned no result at all, since StateOf never maps a state to "".
    std::string state;
    // -1 skips the check; otherwise it is compared with the truncation or overflow info that
    // InfoOf reads.
    int32_t info = -1;
    // Runs on the outcome whatever the state, so failing rows can still check the buffer.
    std::function<void(const Outcome&)> check = {};
    // Applied to the target's C metadata before the converter is created.
    Tweak tweak = {};
    // The harness raises this to the octet length for fixed-size C types, so 64 matters only for
    // the others.
    int64_t buffer = 64;
};

// Every case runs from narrow, UTF-16 and UTF-32 sources alike.
void RunCases(const std::vector<Case>& in_cases)
{
    // Outer loop over forms, so each row is checked three times with identical expectations.
    for (Form form : {Form::NARROW, Form::UTF16, Form::UTF32})
    {
        for (const Case& c : in_cases)
        {
            // Narrows each char32_t to char for the label, enough to tell which row and form
            // failed.
            SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " as form " + std::to_string(int(form)) +
                         " to C type " + std::to_string(c.cType));
            // A fresh harness per row, so each starts with its own factories, registry and kept
            // source metadata.
            ConversionHarness harness;
            const Outcome out = Convert(harness, form, c.text, c.cType, c.buffer, c.tweak);
            EXPECT_EQ(c.state, out.state);
            // Rows that leave info at -1 accept any direction.
            if (c.info >= 0)
            {
                EXPECT_EQ(c.info, out.info);
            }
            if (c.check)
                c.check(out);
        }
    }
}

template <typename T>
std::function<void(const Outcome&)> Is(T in_value)
{
    // Compares the first sizeof(T) bytes of the target buffer with the expected value.
    return [=](const Outcome& o) { EXPECT_EQ(in_value, o.As<T>()); };
}
std::function<void(const Outcome&)> Untouched()
{
    // 0xEE is the harness's fill byte, so a first byte still holding it shows the converter wrote
    // nothing.
    return [](const Outcome& o) { EXPECT_EQ(0xEE, o.bytes[0]); };
}
const SQL_INTERVAL_STRUCT& Interval(const Outcome& in_out)
{
    // Reads the target bytes as the ODBC interval struct; the default 64-byte buffer covers it.
    return *reinterpret_cast<const SQL_INTERVAL_STRUCT*>(in_out.bytes.data());
}
// Expected day-second fields; fraction is in the units the converter writes, e.g. "1:02:03.5"
// gives 500000 with six fraction digits.
std::function<void(const Outcome&)> DayTime(uint32_t d, uint32_t h, uint32_t m, uint32_t s, uint32_t f,
                                            bool in_negative = false)
{
    return [=](const Outcome& o) {
        const auto& ds = Interval(o).intval.day_second;
        EXPECT_EQ(d, ds.day);
        EXPECT_EQ(h, ds.hour);
        EXPECT_EQ(m, ds.minute);
        EXPECT_EQ(s, ds.second);
        EXPECT_EQ(f, ds.fraction);
        // The sign sits apart from the fields, which stay positive: "-3 12:30" expects 3, 12 and
        // 30 with SQL_TRUE.
        EXPECT_EQ(in_negative ? SQL_TRUE : SQL_FALSE, Interval(o).interval_sign);
        // Every day-second row expects a reported length of 28.
        EXPECT_EQ(28, o.length);
    };
}
// Year-month fields and sign; unlike DayTime the length is not checked.
std::function<void(const Outcome&)> YearMonth(uint32_t y, uint32_t m, bool in_negative = false)
{
    return [=](const Outcome& o) {
        EXPECT_EQ(y, Interval(o).intval.year_month.year);
        EXPECT_EQ(m, Interval(o).intval.year_month.month);
        EXPECT_EQ(in_negative ? SQL_TRUE : SQL_FALSE, Interval(o).interval_sign);
    };
}
// Sets the C interval's leading precision and its fraction digits, six by default.
Tweak Leading(int32_t in_leading, int16_t in_fraction = 6)
{
    return [=](SqlCTypeMetadata& m) {
        // Without this tweak a three-digit day count already overflows, as the "100 12:00:00" row
        // shows with 22015.
        m.m_intervalPrecision = in_leading;
        m.m_precision = in_fraction;
    };
}
} // namespace

// Surrounding blanks are allowed but inner ones are not; fractions cut with 01S07, values out of
// range give 22003.
TEST(CharSqlToCTest, Numbers)
{
    // Too many digits to parse for the integer targets (22018) yet reported as out of range for
    // SQL_C_NUMERIC (22003).
    const std::u32string digits135(135, U'7');
    RunCases({
        {U"  42  ", SQL_C_SLONG, "", -1, Is<int32_t>(42)},
        {U"4 2", SQL_C_SLONG, "22018"},
        {U"127", SQL_C_STINYINT, "", -1, Is<int8_t>(127)},
        {U"128", SQL_C_STINYINT, "22003", 0, Untouched()},
        {U"-129", SQL_C_STINYINT, "22003", 1},
        {U"-1", SQL_C_UTINYINT, "22003", 1},
        {U"-0.5", SQL_C_UTINYINT, "01S07", 0, Is<uint8_t>(0)},
        {U"1.5", SQL_C_SSHORT, "01S07", 1, Is<int16_t>(1)},
        {U"-1.5", SQL_C_SSHORT, "01S07", 0, Is<int16_t>(-1)},
        {U"2.000", SQL_C_SSHORT, "", -1, Is<int16_t>(2)},
        {U"1e2", SQL_C_STINYINT, "", -1, Is<int8_t>(100)},
        {U"1e3", SQL_C_STINYINT, "22003", 0},
        {U"inf", SQL_C_SLONG, "22003", 0},
        {U"  Infinity  ", SQL_C_SLONG, "22003", 0},
        {U"-inf", SQL_C_SLONG, "22003", 1},
        {U"nan", SQL_C_SLONG, "22003", 2},
        {U"+inf", SQL_C_SLONG, "22018"},
        {U"INFINITYX", SQL_C_SLONG, "22018"},
        {U"", SQL_C_SBIGINT, "22018"},
        {U"18446744073709551615", SQL_C_UBIGINT, "", -1, Is<uint64_t>(18446744073709551615ull)},
        {digits135, SQL_C_SLONG, "22018"},
        {U"0", SQL_C_BIT, "", -1, Is<uint8_t>(0)},
        {U"1", SQL_C_BIT, "", -1, Is<uint8_t>(1)},
        {U" 1", SQL_C_BIT, "", -1, Is<uint8_t>(1)},
        {U"0.5", SQL_C_BIT, "01S07", 0, Is<uint8_t>(0)},
        {U"1.5", SQL_C_BIT, "01S07", 1, Is<uint8_t>(1)},
        {U"2", SQL_C_BIT, "22003", 0},
        {U"-0.1", SQL_C_BIT, "22003", 1},
        {U"   ", SQL_C_BIT, "22018"},
        {U"3.25", SQL_C_DOUBLE, "", -1, Is<double>(3.25)},
        {U"1e999", SQL_C_DOUBLE, "22003", 0},
        {U"-1e999", SQL_C_DOUBLE, "22003", 1},
        {U"1e-320", SQL_C_DOUBLE, "", -1, Is<double>(0.0)},
        {U"3.5e38", SQL_C_FLOAT, "22003", 0},
        {U"-INF", SQL_C_FLOAT, "", -1, Is<float>(-INFINITY)},
        {U"x1", SQL_C_FLOAT, "22018"},
        {digits135, SQL_C_NUMERIC, "22003", 2},
        {U"inf", SQL_C_NUMERIC, "22003", 0},
        {U"123.456",
         SQL_C_NUMERIC,
         "01S07",
         1,
         {},
         [](SqlCTypeMetadata& m) {
             // Precision 5 and scale 2 keep 123.45 of 123.456, so the dropped 6 yields 01S07.
             m.m_precision = 5;
             m.m_scale = 2;
         }},
        {U"12.5", SQL_C_NUMERIC, "", -1,
         [](const Outcome& o) {
             // val holds the unscaled value little-endian: 12.5 at scale 1 is 125, which fits in
             // val[0] alone.
             const auto& n = *reinterpret_cast<const SQL_NUMERIC_STRUCT*>(o.bytes.data());
             EXPECT_EQ(125, n.val[0]);
             EXPECT_EQ(1, n.scale);
         },
         [](SqlCTypeMetadata& m) { m.m_scale = 1; }},
    });
}

TEST(CharSqlToCTest, DatesTimesAndGuids)
{
    // 6 is the length expected for a date struct.
    const auto date = [](int y, int m, int d) {
        return [=](const Outcome& o) {
            const auto& v = o.As<SQL_DATE_STRUCT>();
            EXPECT_EQ(y, v.year);
            EXPECT_EQ(m, v.month);
            EXPECT_EQ(d, v.day);
            EXPECT_EQ(6, o.length);
        };
    };
    const auto time = [](int h, int m, int s) {
        return [=](const Outcome& o) {
            const auto& v = o.As<SQL_TIME_STRUCT>();
            EXPECT_EQ(h, v.hour);
            EXPECT_EQ(m, v.minute);
            EXPECT_EQ(s, v.second);
        };
    };
    // Three fraction digits: .123456789 becomes 123000000 nanoseconds, and the cut digits raise
    // 01S07.
    const auto precision3 = [](SqlCTypeMetadata& m) { m.m_precision = 3; };
    // Data1 and Data2 come from the text's first two groups; 16 is the length expected for
    // SQLGUID.
    const auto guid = [](const Outcome& o) {
        const auto& g = o.As<SQLGUID>();
        EXPECT_EQ(0x6F9619FFu, g.Data1);
        EXPECT_EQ(0x8B86, g.Data2);
        EXPECT_EQ(0xFF, g.Data4[7]);
        EXPECT_EQ(16, o.length);
    };
    RunCases({
        {U"2020-02-29", SQL_C_TYPE_DATE, "", -1, date(2020, 2, 29)},
        {U"2021-02-29", SQL_C_TYPE_DATE, "22018", -1, Untouched()},
        {U"20-02-29", SQL_C_TYPE_DATE, "22018"},
        {U"  2020-01-02  ", SQL_C_TYPE_DATE, "", -1, date(2020, 1, 2)},
        {U"{d '2020-01-02'}", SQL_C_TYPE_DATE, "", -1, date(2020, 1, 2)},
        {U"{ts '2020-01-02 00:00:00'}", SQL_C_TYPE_DATE, "", -1, date(2020, 1, 2)},
        {U"{ts '2020-01-02 10:00:00'}", SQL_C_TYPE_DATE, "01S07", 1, date(2020, 1, 2)},
        {U"  {d '2020-01-02'}", SQL_C_TYPE_DATE, "22018"},
        {U"   ", SQL_C_TYPE_DATE, "22018"},
        {U"   ", SQL_C_TYPE_TIME, "22018"},
        {U"   ", SQL_C_TYPE_TIMESTAMP, "22018"},
        {U"10:20:30", SQL_C_TYPE_TIME, "", -1, time(10, 20, 30)},
        {U"{t '10:20:30'}", SQL_C_TYPE_TIME, "", -1, time(10, 20, 30)},
        {U"10:20:30.5", SQL_C_TYPE_TIME, "01S07", 1, time(10, 20, 30)},
        {U"2020-01-02", SQL_C_TYPE_TIME, "22018"},
        {U"00:00:00", SQL_C_TYPE_TIME, "", -1, time(0, 0, 0)},
        {U"2020-01-02 10:20:30.123456789", SQL_C_TYPE_TIMESTAMP, "01S07", 1,
         [](const Outcome& o) {
             EXPECT_EQ(123000000u, o.As<SQL_TIMESTAMP_STRUCT>().fraction);
             EXPECT_EQ(16, o.length);
         },
         precision3},
        {U"2020-01-02 10:20:30.120000", SQL_C_TYPE_TIMESTAMP, "", -1,
         [](const Outcome& o) { EXPECT_EQ(120000000u, o.As<SQL_TIMESTAMP_STRUCT>().fraction); }, precision3},
        // The server's twelve digits: zeros beyond the C precision are dropped, others cut.
        {U"2020-01-02 10:20:30.120000000000", SQL_C_TYPE_TIMESTAMP, "", -1,
         [](const Outcome& o) { EXPECT_EQ(120000000u, o.As<SQL_TIMESTAMP_STRUCT>().fraction); }, precision3},
        {U"2020-01-02 10:20:30.120000000001", SQL_C_TYPE_TIMESTAMP, "01S07", 1,
         [](const Outcome& o) { EXPECT_EQ(120000000u, o.As<SQL_TIMESTAMP_STRUCT>().fraction); }, precision3},
        {U"2020-01-02 00:00:00.000000000000", SQL_C_TYPE_DATE, "", -1, date(2020, 1, 2)},
        {U"2020-01-02 00:00:00.000000000001", SQL_C_TYPE_DATE, "01S07", 1, date(2020, 1, 2)},
        {U"10:20:30.000000000000", SQL_C_TYPE_TIME, "", -1, time(10, 20, 30)},
        {U"2020-01-02 10:20:30.250", SQL_C_TYPE_TIMESTAMP, "", -1,
         [](const Outcome& o) {
             const auto& t = o.As<SQL_TIMESTAMP_STRUCT>();
             EXPECT_EQ(2020, t.year);
             EXPECT_EQ(30, t.second);
             EXPECT_EQ(250000000u, t.fraction);
         }},
        {U"2020-13-02 10:20:30", SQL_C_TYPE_TIMESTAMP, "22018", -1, Untouched()},
        {U"6F9619FF-8B86-D011-B42D-00C04FC964FF", SQL_C_GUID, "", -1, guid},
        {U"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", SQL_C_GUID, "", -1, guid},
        {U"{guid '6F9619FF-8B86-D011-B42D-00C04FC964FF'}", SQL_C_GUID, "", -1, guid},
        {U"6F9619FF8B86D011B42D00C04FC964FF", SQL_C_GUID, "22003", 2},
    });
}

// Plain interval text and INTERVAL literals parsed into each interval C type, with field overflow
// reported as 22015.
TEST(CharSqlToCTest, Intervals)
{
    RunCases({
        {U"5 12:00:00", SQL_C_INTERVAL_DAY, "01S07", 1, DayTime(5, 0, 0, 0, 0)},
        {U"2 00:00:00", SQL_C_INTERVAL_DAY, "", -1, DayTime(2, 0, 0, 0, 0)},
        {U"100 12:00:00", SQL_C_INTERVAL_DAY, "22015", 0, Untouched()},
        {U"1:02:03.5", SQL_C_INTERVAL_HOUR_TO_SECOND, "", -1, DayTime(0, 1, 2, 3, 500000)},
        {U"0.1234567", SQL_C_INTERVAL_SECOND, "01S07", 1, DayTime(0, 0, 0, 0, 123456)},
        {U"0.0123456", SQL_C_INTERVAL_SECOND, "01S07", 1, DayTime(0, 0, 0, 0, 12345)},
        {U"3 12:30:45.5", SQL_C_INTERVAL_DAY_TO_SECOND, "", -1, DayTime(3, 12, 30, 45, 500000)},
        {U"-3 12:30", SQL_C_INTERVAL_DAY_TO_MINUTE, "", -1, DayTime(3, 12, 30, 0, 0, true)},
        {U"12:30", SQL_C_INTERVAL_MINUTE_TO_SECOND, "", -1, DayTime(0, 0, 12, 30, 0)},
        {U"90", SQL_C_INTERVAL_MINUTE, "", -1, DayTime(0, 0, 90, 0, 0)},
        {U"90", SQL_C_INTERVAL_HOUR_TO_MINUTE, "", -1, DayTime(0, 90, 0, 0, 0), Leading(3)},
        // Plain values are folded: 25 hours are a day and an hour.
        {U"3 25", SQL_C_INTERVAL_DAY_TO_HOUR, "", -1, DayTime(4, 1, 0, 0, 0)},
        {U"INTERVAL '3 25' DAY TO HOUR", SQL_C_INTERVAL_DAY_TO_HOUR, "22018"},
        {U"INTERVAL '3' DAY", SQL_C_INTERVAL_HOUR, "22018"},
        {U"INTERVAL '123' DAY(2)", SQL_C_INTERVAL_DAY, "22015", 0, {}, Leading(3)},
        {U"INTERVAL -'5 06' DAY TO HOUR", SQL_C_INTERVAL_DAY_TO_HOUR, "", -1, DayTime(5, 6, 0, 0, 0, true)},
        {U"INTERVAL '1.25' SECOND(2,1)", SQL_C_INTERVAL_SECOND, "01S07", 1, DayTime(0, 0, 0, 1, 200000)},
        {U"'3'x", SQL_C_INTERVAL_DAY, "22018"},
        {U"1234567890", SQL_C_INTERVAL_DAY, "22015", 0},
        {U"-1234567890", SQL_C_INTERVAL_DAY, "22015", 1},
        {U"3 123:00", SQL_C_INTERVAL_DAY_TO_MINUTE, "22018"},
        {U"45.1234567891", SQL_C_INTERVAL_SECOND, "22015", 2},
        {U"45.12x", SQL_C_INTERVAL_SECOND, "22018"},
        // Folded sums run in 64 bits: a day count near its limit counted in seconds is too long,
        // not a wrapped-around number.
        {U"999999999 23:59:59", SQL_C_INTERVAL_SECOND, "22015", 0, Untouched(), Leading(9)},
        {U"3-7", SQL_C_INTERVAL_MONTH, "", -1, YearMonth(0, 43)},
        {U"3-7", SQL_C_INTERVAL_YEAR, "01S07", 1, YearMonth(3, 0)},
        {U"3-7", SQL_C_INTERVAL_YEAR_TO_MONTH, "", -1, YearMonth(3, 7)},
        {U"3-12", SQL_C_INTERVAL_YEAR_TO_MONTH, "22018"},
        {U"7", SQL_C_INTERVAL_MONTH, "", -1, YearMonth(0, 7)},
        {U"-5", SQL_C_INTERVAL_YEAR, "", -1, YearMonth(5, 0, true)},
        {U"5-", SQL_C_INTERVAL_YEAR_TO_MONTH, "22018"},
        {U"INTERVAL '2-3' YEAR TO MONTH", SQL_C_INTERVAL_MONTH, "22018"},
        {U"INTERVAL '2-3' YEAR TO MONTH", SQL_C_INTERVAL_YEAR_TO_MONTH, "", -1, YearMonth(2, 3)},
        // A number beyond 32 bits where the literal's precision goes is no literal: posted, not thrown.
        {U"INTERVAL '5' MINUTE(99999999999)", SQL_C_INTERVAL_MINUTE, "22018"},
        {U";f231111111111111111113111\t\x0eI'ND59", SQL_C_INTERVAL_DAY_TO_SECOND, "22018"},
        {U"INTERVAL '2-3' YEAR(4294967296) TO MONTH", SQL_C_INTERVAL_YEAR_TO_MONTH, "22018"},
    });
}

// Wide sources whose characters must narrow to single bytes before parsing.
TEST(CharSqlToCTest, WideTextThatIsNotOneByteCharacters)
{
    for (Form form : {Form::UTF16, Form::UTF32})
    {
        ConversionHarness harness;
        // U+20AC has no one-byte form, so the text is rejected as invalid.
        EXPECT_EQ("22018", Convert(harness, form, U"\u20ac", SQL_C_SLONG, 4).state);
        // U+00E9 narrows to one byte, then is not a digit.
        EXPECT_EQ("22018", Convert(harness, form, U"\u00e912", SQL_C_SLONG, 4).state);
        // A 28-byte buffer; the failure must leave its first byte at the fill value.
        Outcome interval = Convert(harness, form, U"\u20ac5", SQL_C_INTERVAL_DAY, 28);
        EXPECT_EQ("22018", interval.state);
        EXPECT_EQ(0xEE, interval.bytes[0]);
        // ASCII in wide units still parses normally.
        EXPECT_EQ(42, Convert(harness, form, U"42", SQL_C_SBIGINT, 8).As<int64_t>());
    }
}

// Parsing runs even when the target buffer is marked invalid, so bad text still fails.
TEST(CharSqlToCTest, LengthQueriesStillParse)
{
    ConversionHarness harness;
    // No buffer, yet the value parses and the four-byte length of SQL_C_SLONG is reported.
    Outcome fine = Convert(harness, Form::NARROW, U"42", SQL_C_SLONG, 4, {}, true);
    EXPECT_EQ("", fine.state);
    EXPECT_EQ(4, fine.length);
    EXPECT_EQ("22018", Convert(harness, Form::NARROW, U"abc", SQL_C_SLONG, 4, {}, true).state);
    // A bit target with no buffer also parses without a state.
    EXPECT_EQ("", Convert(harness, Form::NARROW, U"1", SQL_C_BIT, 1, {}, true).state);
    // Three bytes into a two-byte binary buffer: 01004, the full length 3, and 'b' at index 1
    // shows the first two bytes were copied.
    Outcome binary = Convert(harness, Form::NARROW, U"abc", SQL_C_BINARY, 2);
    EXPECT_EQ("01004", binary.state);
    EXPECT_EQ(3, binary.length);
    EXPECT_EQ('b', binary.bytes[1]);
}
