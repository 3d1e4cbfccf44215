// Values read into C types never lose data silently: one table per rule.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ConversionHarness.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
// One row of a loss table. The fields after run are given by position in that order, so row values
// such as 12, "10:20:30.1", 1, 3 set length, text, unit and sourcePrecision.
struct Case
{
    std::string name;
    int16_t sqlType;
    // Runs the conversion against the harness and the source metadata that RunCases prepared.
    std::function<Outcome(ConversionHarness&, SqlTypeMetadata&)> run;
    // Expected SQLSTATE, or empty when nothing may be reported.
    std::string state;
    int64_t length = -1;       // -1 to skip
    std::string text = "\x01"; // "\x01" to skip
    // Bytes per character when the output is read back as text: 2 for the wide rows, which Utf16
    // makes UTF-16.
    int32_t unit = 1;
    int16_t sourcePrecision = 0;
    // Written into the source's m_intervalPrecision. The default 9 applies to every row that does
    // not set it.
    int32_t sourceLeading = 9;
};

// Each row gets a fresh harness, so targets and sources from one row never reach the next.
void RunCases(const std::vector<Case>& in_cases)
{
    for (const Case& c : in_cases)
    {
        SCOPED_TRACE(c.name);
        ConversionHarness harness;
        SqlTypeMetadata& source = harness.Source(c.sqlType);
        // The source precisions are set before run, so the conversion sees them.
        source.m_precision = c.sourcePrecision;
        source.m_intervalPrecision = c.sourceLeading;
        const Outcome out = c.run(harness, source);
        EXPECT_EQ(c.state, out.state);
        // No row may turn a value into null, including the empty ones.
        EXPECT_FALSE(out.isNull);
        if (c.length >= 0)
        {
            EXPECT_EQ(c.length, out.length);
        }
        if (c.text != "\x01")
        {
            EXPECT_EQ(c.text, out.Text(c.unit));
        }
    }
}

// Wide targets in UTF-16, as unixODBC has them.
void Utf16(SqlCTypeMetadata& io_target)
{
    // Only wide targets are changed. Every other C type keeps the encoding the factory gave it.
    if (SQL_C_WCHAR == io_target.GetCType())
        io_target.m_encoding = ENC_UTF16_LE;
}
// Captures the value by copy, so the returned function can run after the row list is built. It
// passes Utf16 as the hook for the target's metadata.
template <typename T>
std::function<Outcome(ConversionHarness&, SqlTypeMetadata&)> Value(T in_value, int16_t in_cType, int64_t in_buffer)
{
    return
        [=](ConversionHarness& h, SqlTypeMetadata& s) { return h.RunValue(s, in_value, in_cType, in_buffer, Utf16); };
}
// Feeds the string's bytes as the source value's text, with the same Utf16 hook.
std::function<Outcome(ConversionHarness&, SqlTypeMetadata&)> Bytes(std::string in_bytes, int16_t in_cType,
                                                                   int64_t in_buffer)
{
    return [=](ConversionHarness& h, SqlTypeMetadata& s) { return h.RunText(s, in_bytes, in_cType, in_buffer, Utf16); };
}
// A time or timestamp whose server text had non-zero digits beyond the nanosecond: the value is
// handed over longer than its size.
template <typename T>
std::function<Outcome(ConversionHarness&, SqlTypeMetadata&)> Finer(T in_value, int16_t in_cType, int64_t in_buffer)
{
    return [=](ConversionHarness& h, SqlTypeMetadata& s) {
        // One zeroed byte past the value's size makes the length handed over sizeof(T) + 1. No
        // Utf16 hook is passed, and none of these rows has a wide target.
        std::vector<uint8_t> bytes(sizeof(T) + 1);
        std::memcpy(bytes.data(), &in_value, sizeof(T));
        return h.Run(s, bytes.data(), bytes.size(), in_cType, in_buffer);
    };
}
} // namespace

// A zero-length source gives length 0, no state and empty text in every target. The wide rows read
// their text back two bytes per character.
TEST(SqlToCLossTest, EmptyValuesAreEmptyNotNull)
{
    RunCases({
        {"varbinary into BINARY", SQL_VARBINARY, Bytes("", SQL_C_BINARY, 8), "", 0},
        {"varbinary into CHAR", SQL_VARBINARY, Bytes("", SQL_C_CHAR, 8), "", 0, ""},
        {"varbinary into WCHAR", SQL_VARBINARY, Bytes("", SQL_C_WCHAR, 8), "", 0, "", 2},
        {"varchar into CHAR", SQL_VARCHAR, Bytes("", SQL_C_CHAR, 8), "", 0, ""},
        {"varchar into WCHAR", SQL_VARCHAR, Bytes("", SQL_C_WCHAR, 8), "", 0, "", 2},
        {"varchar into BINARY", SQL_VARCHAR, Bytes("", SQL_C_BINARY, 8), "", 0},
    });
}

TEST(SqlToCLossTest, InfinityIsNeverTheLargestSingle)
{
    const double infinity = std::numeric_limits<double>::infinity();
    auto single = [](const Outcome& in_out) { return in_out.As<float>(); };
    ConversionHarness harness;
    // A buffer of 0 is given for fixed-size targets. A double infinity becomes a float infinity of
    // the same sign, with no state.
    Outcome out = harness.RunValue(harness.Source(SQL_DOUBLE), infinity, SQL_C_FLOAT, 0);
    EXPECT_EQ("", out.state);
    EXPECT_TRUE(std::isinf(single(out)) && single(out) > 0);
    out = harness.RunValue(harness.Source(SQL_DOUBLE), -infinity, SQL_C_FLOAT, 0);
    EXPECT_EQ("", out.state);
    EXPECT_TRUE(std::isinf(single(out)) && single(out) < 0);
    // 1e39 is finite but beyond the largest float (about 3.4e38), so it must give 22003 rather
    // than infinity. Text 1e400 overflows a double too.
    RunCases({
        {"1e39 into FLOAT", SQL_DOUBLE, Value(1e39, SQL_C_FLOAT, 0), "22003"},
        {"-1e39 into FLOAT", SQL_DOUBLE, Value(-1e39, SQL_C_FLOAT, 0), "22003"},
        {"text 1e400 into FLOAT", SQL_VARCHAR, Bytes("1e400", SQL_C_FLOAT, 0), "22003"},
        {"text 1e39 into FLOAT", SQL_VARCHAR, Bytes("1e39", SQL_C_FLOAT, 0), "22003"},
        {"text 1e400 into DOUBLE", SQL_VARCHAR, Bytes("1e400", SQL_C_DOUBLE, 0), "22003"},
    });
    // Text that names infinity converts to infinity with no state, unlike finite text beyond the
    // range.
    out = harness.RunText(harness.Source(SQL_VARCHAR), "Infinity", SQL_C_FLOAT, 0);
    EXPECT_EQ("", out.state);
    EXPECT_TRUE(std::isinf(single(out)));
}

TEST(SqlToCLossTest, TruncationIsAlwaysReported)
{
    // 10:20:30 with 100000000 ns, at precision 3, prints as "10:20:30.100", 12 characters. 13
    // bytes hold those 12 plus the terminator, so no state is reported.
    const TDWTime time(10, 20, 30, 100000000);
    const TDWTimestamp stamp(2024, 1, 2, 0, 0, 0, 0);
    const TDWTimestamp noon(2024, 1, 2, 12, 0, 0, 0);
    // Room for 10 characters gives "10:20:30.1" with 01004, and the whole length 12 is still
    // reported. 9 bytes give the bare seconds. 8 bytes cannot hold even those with a terminator,
    // which gives 22003.
    RunCases({
        // Cut text reports 01004 with the whole length, even when only zeros went.
        {"TIME(3) into 11 bytes", SQL_TYPE_TIME, Value(time, SQL_C_CHAR, 11), "01004", 12, "10:20:30.1", 1, 3},
        {"TIME(3) into 9 bytes", SQL_TYPE_TIME, Value(time, SQL_C_CHAR, 9), "01004", 12, "10:20:30", 1, 3},
        {"TIME(3) into 13 bytes", SQL_TYPE_TIME, Value(time, SQL_C_CHAR, 13), "", 12, "10:20:30.100", 1, 3},
        {"TIME(3) into 8 bytes", SQL_TYPE_TIME, Value(time, SQL_C_CHAR, 8), "22003", -1, "\x01", 1, 3},
        // Digits beyond the nanosecond that the value could not hold are reported in every target.
        {"finer timestamp into TIMESTAMP", SQL_TYPE_TIMESTAMP, Finer(stamp, SQL_C_TYPE_TIMESTAMP, 0), "01S07", 16,
         "\x01", 1, 9},
        {"finer timestamp into DATE", SQL_TYPE_TIMESTAMP, Finer(stamp, SQL_C_TYPE_DATE, 0), "01S07", 6, "\x01", 1, 9},
        {"finer timestamp into TIME", SQL_TYPE_TIMESTAMP, Finer(noon, SQL_C_TYPE_TIME, 0), "01S07", 6, "\x01", 1, 9},
        {"finer timestamp into CHAR", SQL_TYPE_TIMESTAMP, Finer(stamp, SQL_C_CHAR, 40), "01004", 19,
         "2024-01-02 00:00:00", 1, 9},
        {"finer time into TIME", SQL_TYPE_TIME, Finer(time, SQL_C_TYPE_TIME, 0), "01S07", 6, "\x01", 1, 9},
        {"finer time into TIMESTAMP", SQL_TYPE_TIME, Finer(time, SQL_C_TYPE_TIMESTAMP, 0), "01S07", 16, "\x01", 1, 9},
        {"exact timestamp into TIMESTAMP", SQL_TYPE_TIMESTAMP, Value(stamp, SQL_C_TYPE_TIMESTAMP, 0), "", 16, "\x01", 1,
         9},
    });
}

TEST(SqlToCLossTest, ValuesTheServerHoldsAreReadableAsText)
{
    // The text is 23 characters long, and 2147483647 is the largest 32-bit day count.
    TDWDaySecondInterval days;
    days.Set("2147483647 00:00:00.000", 23, 10, 3, false);
    TDWYearMonthInterval years;
    // 178956970 years and 7 months is 178956970 × 12 + 7 = 2147483647 months, the largest 32-bit
    // count.
    years.Set("178956970-7", 11, 9, true);
    RunCases({
        {"year 10000 as CHAR", SQL_TYPE_DATE, Value(DateOf(10000, 1, 1), SQL_C_CHAR, 20), "", 12, "+10000-01-01"},
        {"year 10000 as WCHAR", SQL_TYPE_DATE, Value(DateOf(10000, 1, 1), SQL_C_WCHAR, 40), "", 24, "+10000-01-01", 2},
        {"year 0 as CHAR", SQL_TYPE_DATE, Value(DateOf(0, 2, 29), SQL_C_CHAR, 20), "", 10, "0000-02-29"},
        {"year 10000 into DATE", SQL_TYPE_DATE, Value(DateOf(10000, 1, 1), SQL_C_TYPE_DATE, 0), "", 6},
        {"2147483647 days as CHAR", SQL_INTERVAL_DAY_TO_SECOND, Value(days, SQL_C_CHAR, 40), "", 23,
         "2147483647 00:00:00.000", 1, 3, 10},
        {"2147483647 days into DAY", SQL_INTERVAL_DAY_TO_SECOND, Value(days, SQL_C_INTERVAL_DAY, 0), "22015", -1,
         "\x01", 1, 3, 10},
        {"178956970 years as CHAR", SQL_INTERVAL_YEAR_TO_MONTH, Value(years, SQL_C_CHAR, 40), "", 12, "178956970-07", 1,
         0, 9},
    });
}

TEST(SqlToCLossTest, EachLossHasItsOwnState)
{
    const TDWDaySecondInterval interval(3, 4, 5, 6, 789, false);
    // The interval 3 04:05:06.789 prints as 14 characters at precision 3. 13 bytes leave 12
    // characters and a terminator, so the text is cut to "3 04:05:06.7".
    RunCases({
        // Cut text is 01004, whatever the source.
        {"1/3 into 6 bytes", SQL_DOUBLE, Value(1.0 / 3, SQL_C_CHAR, 6), "01004", 17, "0.333"},
        {"real into 2 characters", SQL_REAL, Value(1.5f, SQL_C_WCHAR, 6), "01004", 6, "1", 2},
        {"interval into 13 bytes", SQL_INTERVAL_DAY_TO_SECOND, Value(interval, SQL_C_CHAR, 13), "01004", 14,
         "3 04:05:06.7", 1, 3, 2},
        // Text that is no value of the target's type is 22018.
        {"abc into BIT", SQL_VARCHAR, Bytes("abc", SQL_C_BIT, 0), "22018"},
        {"empty into BIT", SQL_VARCHAR, Bytes("", SQL_C_BIT, 0), "22018"},
        {"abc into DATE", SQL_VARCHAR, Bytes("abc", SQL_C_TYPE_DATE, 0), "22018"},
        {"empty into DATE", SQL_VARCHAR, Bytes(" ", SQL_C_TYPE_DATE, 0), "22018"},
        {"broken escape into DATE", SQL_VARCHAR, Bytes("{d '2024-01-02", SQL_C_TYPE_DATE, 0), "22018"},
        {"x into TIMESTAMP", SQL_VARCHAR, Bytes("x", SQL_C_TYPE_TIMESTAMP, 0), "22018"},
        {"empty into TIMESTAMP", SQL_VARCHAR, Bytes("", SQL_C_TYPE_TIMESTAMP, 0), "22018"},
        // Read into BIT, a fraction is cut with 01S07 (a parameter refuses it with 22001).
        {"1.230 into BIT", SQL_VARCHAR, Bytes("1.230", SQL_C_BIT, 0), "01S07"},
    });
}
