// BIT, integer, approximate and exact numeric sources into every kind of C target, one table per
// source family.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Common/TestLocale.h"
#include "ConversionHarness.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
using Tweak = std::function<void(SqlCTypeMetadata&)>;

// Expected result for one row, written as a brace list {state, info, length, text}. Members left
// out keep defaults that skip their checks, except state, which is always compared.
struct Expect
{
    std::string state;
    int32_t info = -1; // -1: not checked
    // When set, the reported length in bytes, which stays the full length (7 for "123.456") even
    // when only "123" fits.
    std::optional<int64_t> length;
    std::optional<std::string> text; // read with the case's code unit
};

// One row, whose run callable builds both the source and the value, so the row alone decides the
// SQL type. more adds checks beyond Expect.
struct Case
{
    std::string name;
    std::function<Outcome(ConversionHarness&)> run;
    Expect expect;
    // Bytes per code unit used to read text back: 1, 2 or 4 for SQL_C_CHAR, UTF-16 and UTF-32
    // targets.
    int32_t unit = 1;
    // Extra checks on the raw outcome, often Untouched, to show that a failed conversion wrote
    // nothing.
    std::function<void(const Outcome&)> more = {};
};

// Runs each row on a fresh harness, comparing state always and info, length and text only when the
// row set them. No conversion settings are registered by this runner.
void RunCases(const std::vector<Case>& in_cases)
{
    for (const Case& c : in_cases)
    {
        SCOPED_TRACE(c.name);
        ConversionHarness harness;
        const Outcome out = c.run(harness);
        EXPECT_EQ(c.expect.state, out.state);
        // In these tables, 22003 and 22015 rows report 0 when the value lies above the target's
        // range, 1 when below it, and 2 when there is no room or the value is NaN or the target is
        // multi-field.
        if (c.expect.info >= 0)
        {
            EXPECT_EQ(c.expect.info, out.info);
        }
        if (c.expect.length)
        {
            EXPECT_EQ(*c.expect.length, out.length);
        }
        if (c.expect.text)
        {
            EXPECT_EQ(*c.expect.text, out.Text(c.unit));
        }
        if (c.more)
            c.more(out);
    }
}

// Target interval precision tweak. "999999999 minutes" needs Leading(9), and "seconds padded" uses
// fraction precision 5 to turn .345 into 34500.
Tweak Leading(int32_t in_leading, int16_t in_fraction = 6)
{
    return [=](SqlCTypeMetadata& m) {
        m.m_intervalPrecision = in_leading;
        m.m_precision = in_fraction;
    };
}
// Target numeric precision and scale. 123 at scale 2 is stored as 12300, and 123 fails against
// precision 2 because it has three digits.
Tweak PrecisionScale(int16_t in_precision, int16_t in_scale)
{
    return [=](SqlCTypeMetadata& m) {
        m.m_precision = in_precision;
        m.m_scale = in_scale;
    };
}
// Encoding of the target text, which decides whether SQL_C_WCHAR rows use 2- or 4-byte units.
Tweak Encoding(EncodingType in_encoding)
{
    return [=](SqlCTypeMetadata& m) { m.m_encoding = in_encoding; };
}

// Builds the source inside the lambda from the SQL type and unsigned flag, so the source belongs
// to the harness the row runs on. The flag is how "255 to utinyint" gets an unsigned TINYINT
// source.
template <typename T>
std::function<Outcome(ConversionHarness&)> Value(int16_t in_sqlType, bool in_unsigned, T in_value, int16_t in_cType,
                                                 int64_t in_buffer, Tweak in_tweak = {}, bool in_noBuffer = false)
{
    return [=](ConversionHarness& h) {
        return h.RunValue(h.Source(in_sqlType, in_unsigned), in_value, in_cType, in_buffer, in_tweak, in_noBuffer);
    };
}
// Shorthand for a SQL_DECIMAL source built from decimal text, so exact rows differ only in their
// digits, target and tweak.
std::function<Outcome(ConversionHarness&)> Exact(const char* in_value, int16_t in_cType, int64_t in_buffer,
                                                 Tweak in_tweak = {}, bool in_noBuffer = false)
{
    return Value(SQL_DECIMAL, false, TDWExactNumericType(in_value, true), in_cType, in_buffer, in_tweak, in_noBuffer);
}

const SQL_INTERVAL_STRUCT& Interval(const Outcome& in_out)
{
    return *reinterpret_cast<const SQL_INTERVAL_STRUCT*>(in_out.bytes.data());
}
// Reads the output in place as SQL_NUMERIC_STRUCT, whose sign is 1 for positive and 0 for negative
// and whose val holds the scaled magnitude low byte first.
const SQL_NUMERIC_STRUCT& Numeric(const Outcome& in_out)
{
    return *reinterpret_cast<const SQL_NUMERIC_STRUCT*>(in_out.bytes.data());
}
// Every byte of the output must still hold the 0xEE fill, so any partial write fails the check,
// not just a write at the start.
bool Untouched(const Outcome& in_out)
{
    for (uint8_t b : in_out.bytes)
        if (0xEE != b)
            return false;
    return true;
}
} // namespace

TEST(NumericSqlToCTest, IntegerSources)
{
    // uint64 max, 2^64 − 1, has no exact double, and the conversion is expected to round it up to
    // this value.
    const double twoTo64 = 18446744073709551616.0;
    // Integer text is never cut: "-128" needs 5 bytes with its terminator, and 4 bytes give 22003
    // with the buffer untouched. Range checks follow the target type, so 255 fits SQL_C_UTINYINT
    // but not SQL_C_STINYINT or the signed SQL_C_TINYINT. A single-field interval takes the
    // integer as its leading field: 100 days fails without a larger leading precision, and -99
    // days is stored as 99 with the sign set. 999999999 minutes fits leading precision 9, but
    // 1000000000 seconds fails even with 10.
    RunCases({
        {"int to text", Value(SQL_INTEGER, false, int32_t(42), SQL_C_CHAR, 10), {"", -1, 2, "42"}},
        {"min tinyint fits 5", Value(SQL_TINYINT, false, int8_t(-128), SQL_C_CHAR, 5), {"", -1, 4, "-128"}},
        {"never cut", Value(SQL_TINYINT, false, int8_t(-128), SQL_C_CHAR, 4), {"22003", 2}, 1, Untouched},
        {"int64 min",
         Value(SQL_BIGINT, false, std::numeric_limits<int64_t>::min(), SQL_C_CHAR, 21),
         {"", -1, 20, "-9223372036854775808"}},
        {"length query", Value(SQL_INTEGER, false, int32_t(-7), SQL_C_CHAR, 0, {}, true), {"", -1, 2}},
        {"utf-16 too small",
         Value(SQL_INTEGER, false, int32_t(12345), SQL_C_WCHAR, 10, Encoding(ENC_UTF16_LE)),
         {"22003", 2}},
        {"utf-16",
         Value(SQL_INTEGER, false, int32_t(12345), SQL_C_WCHAR, 12, Encoding(ENC_UTF16_LE)),
         {"", -1, 10, "12345"},
         2},
        {"utf-32",
         Value(SQL_INTEGER, false, int32_t(12345), SQL_C_WCHAR, 24, Encoding(ENC_UTF32_LE)),
         {"", -1, 20, "12345"},
         4},
        {"2 to bit", Value(SQL_SMALLINT, false, int16_t(2), SQL_C_BIT, 1), {"22003", 0, 1}},
        {"-1 to bit", Value(SQL_SMALLINT, false, int16_t(-1), SQL_C_BIT, 1), {"22003", 1}},
        {"1 to bit",
         Value(SQL_SMALLINT, false, int16_t(1), SQL_C_BIT, 1),
         {"", -1, 1},
         1,
         [](const Outcome& o) { EXPECT_EQ(1, o.bytes[0]); }},
        {"255 to stinyint", Value(SQL_TINYINT, true, uint8_t(255), SQL_C_STINYINT, 1), {"22003", 0}},
        {"255 to tinyint is signed", Value(SQL_TINYINT, true, uint8_t(255), SQL_C_TINYINT, 1), {"22003", 0}},
        {"255 to utinyint",
         Value(SQL_TINYINT, true, uint8_t(255), SQL_C_UTINYINT, 1),
         {"", -1, 1},
         1,
         [](const Outcome& o) { EXPECT_EQ(255, o.bytes[0]); }},
        {"-1 to ulong", Value(SQL_INTEGER, false, int32_t(-1), SQL_C_ULONG, 4), {"22003", 1}},
        {"uint max to slong", Value(SQL_INTEGER, true, uint32_t(4294967295u), SQL_C_SLONG, 4), {"22003", 0}},
        {"widening",
         Value(SQL_TINYINT, false, int8_t(-5), SQL_C_SBIGINT, 8),
         {"", -1, 8},
         1,
         [](const Outcome& o) { EXPECT_EQ(-5, o.As<int64_t>()); }},
        {"100 days, precision 2", Value(SQL_INTEGER, false, int32_t(100), SQL_C_INTERVAL_DAY, 28), {"22015", 0, 28}},
        {"-99 days",
         Value(SQL_INTEGER, false, int32_t(-99), SQL_C_INTERVAL_DAY, 28),
         {"", -1, 28},
         1,
         [](const Outcome& o) {
             EXPECT_EQ(99u, Interval(o).intval.day_second.day);
             EXPECT_EQ(SQL_TRUE, Interval(o).interval_sign);
             EXPECT_EQ(SQL_IS_DAY, Interval(o).interval_type);
         }},
        {"1e9 seconds",
         Value(SQL_BIGINT, false, int64_t(1000000000), SQL_C_INTERVAL_SECOND, 28, Leading(10)),
         {"22015", 0}},
        {"999999999 minutes",
         Value(SQL_BIGINT, false, int64_t(999999999), SQL_C_INTERVAL_MINUTE, 28, Leading(9)),
         {""},
         1,
         [](const Outcome& o) { EXPECT_EQ(999999999u, Interval(o).intval.day_second.minute); }},
        {"multi-field",
         Value(SQL_INTEGER, false, int32_t(5), SQL_C_INTERVAL_HOUR_TO_MINUTE, 28),
         {"22015", 2},
         1,
         Untouched},
        {"numeric too narrow",
         Value(SQL_INTEGER, false, int32_t(123), SQL_C_NUMERIC, 19, PrecisionScale(2, 0)),
         {"22003", 0}},
        {"numeric scaled",
         Value(SQL_INTEGER, false, int32_t(123), SQL_C_NUMERIC, 19, PrecisionScale(5, 2)),
         {"", -1, 19},
         1,
         [](const Outcome& o) {
             // 123 at scale 2 is 12300 = 48 × 256 + 12, so val[0] is 12 and val[1] is 48.
             EXPECT_EQ(2, Numeric(o).scale);
             EXPECT_EQ(12300 % 256, Numeric(o).val[0]);
             EXPECT_EQ(12300 / 256, Numeric(o).val[1]);
         }},
        {"ubigint max to double",
         Value(SQL_BIGINT, true, std::numeric_limits<uint64_t>::max(), SQL_C_DOUBLE, 8),
         {"", -1, 8},
         1,
         [=](const Outcome& o) { EXPECT_EQ(twoTo64, o.As<double>()); }},
        {"binary image",
         Value(SQL_BIGINT, false, int64_t(0x0102030405060708), SQL_C_BINARY, 16),
         {"", -1, 8},
         1,
         [](const Outcome& o) {
             // The image is the 8-byte integer, low byte first, and byte 8 keeps the fill. A
             // 7-byte buffer fails with 22003 and nothing written.
             EXPECT_EQ(0x08, o.bytes[0]);
             EXPECT_EQ(0xEE, o.bytes[8]);
         }},
        {"binary too small", Value(SQL_BIGINT, false, int64_t(1), SQL_C_BINARY, 7), {"22003", 2}, 1, Untouched},
    });
}

TEST(NumericSqlToCTest, ApproximateSources)
{
    // NaN and the infinities become text ("NaN", "-INFINITY"), but numeric, bit, numeric-struct
    // and interval targets reject them with nothing written.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Double text keeps its whole part or fails. 123.456 in 5 bytes could hold "123." but gets
    // "123", with 01004 and the full length of 7, and "-123" plus its terminator does not fit in
    // 4. REAL and DOUBLE format differently: 3e9f prints "3e+009" but 3e9 prints "3000000000".
    // "exponent kept" fits "1.23e-020" in 10 bytes while reporting the 13 characters of
    // "1.234567e-020"; 6 bytes cannot hold even "1e-020". Ten UTF-16 bytes again give "123", with
    // length 7 × 2 = 14.
    RunCases({
        {"real text", Value(SQL_REAL, false, 1.5f, SQL_C_CHAR, 10), {"", -1, 3, "1.5"}},
        {"fraction cut", Value(SQL_DOUBLE, false, 123.456, SQL_C_CHAR, 5), {"01004", -1, 7, "123"}},
        {"whole part does not fit", Value(SQL_DOUBLE, false, -123.456, SQL_C_CHAR, 4), {"22003", 2}, 1, Untouched},
        {"real exponent", Value(SQL_REAL, false, 3e9f, SQL_C_CHAR, 20), {"", -1, 6, "3e+009"}},
        {"double whole", Value(SQL_DOUBLE, false, 3e9, SQL_C_CHAR, 20), {"", -1, 10, "3000000000"}},
        {"small", Value(SQL_DOUBLE, false, 1e-20, SQL_C_CHAR, 20), {"", -1, 6, "1e-020"}},
        {"negative zero", Value(SQL_DOUBLE, false, -0.0, SQL_C_CHAR, 20), {"", -1, 1, "0"}},
        {"nan too small", Value(SQL_DOUBLE, false, nan, SQL_C_CHAR, 3), {"22003", 2, 3}},
        {"nan", Value(SQL_DOUBLE, false, nan, SQL_C_CHAR, 4), {"", -1, 3, "NaN"}},
        {"-infinity", Value(SQL_DOUBLE, false, -inf, SQL_C_CHAR, 10), {"", -1, 9, "-INFINITY"}},
        // Only mantissa digits are dropped; the exponent stays whole.
        {"exponent kept", Value(SQL_DOUBLE, false, 1.234567e-20, SQL_C_CHAR, 10), {"01004", -1, 13, "1.23e-020"}},
        {"exponent never cut", Value(SQL_DOUBLE, false, 1.234567e-20, SQL_C_CHAR, 6), {"22003", 2}, 1, Untouched},
        {"wide cut",
         Value(SQL_DOUBLE, false, 123.456, SQL_C_WCHAR, 10, Encoding(ENC_UTF16_LE)),
         {"01004", -1, 14, "123"},
         2},
        {"utf-32", Value(SQL_DOUBLE, false, -2.5, SQL_C_WCHAR, 40, Encoding(ENC_UTF32_LE)), {"", -1, 16, "-2.5"}, 4},
        {"1.5 to bit",
         Value(SQL_DOUBLE, false, 1.5, SQL_C_BIT, 1),
         {"01S07", 1, 1},
         1,
         [](const Outcome& o) { EXPECT_EQ(1, o.bytes[0]); }},
        {"0.25 to bit",
         Value(SQL_DOUBLE, false, 0.25, SQL_C_BIT, 1),
         {"01S07"},
         1,
         [](const Outcome& o) { EXPECT_EQ(0, o.bytes[0]); }},
        {"2 to bit", Value(SQL_DOUBLE, false, 2.0, SQL_C_BIT, 1), {"22003", 0}},
        {"127.5 to tinyint", Value(SQL_DOUBLE, false, 127.5, SQL_C_STINYINT, 1), {"22003", 0}},
        {"-127.9",
         Value(SQL_DOUBLE, false, -127.9, SQL_C_STINYINT, 1),
         {"01S07", 0},
         1,
         [](const Outcome& o) { EXPECT_EQ(-127, o.As<int8_t>()); }},
        {"-128.5", Value(SQL_DOUBLE, false, -128.5, SQL_C_STINYINT, 1), {"22003", 1}},
        {"2^31 real", Value(SQL_REAL, false, 2147483648.0f, SQL_C_SLONG, 4), {"22003", 0}},
        {"2^63", Value(SQL_DOUBLE, false, 9223372036854775808.0, SQL_C_SBIGINT, 8), {"22003", 0}},
        {"large unsigned",
         Value(SQL_DOUBLE, false, 18446744073709549568.0, SQL_C_UBIGINT, 8),
         {""},
         1,
         [](const Outcome& o) { EXPECT_EQ(18446744073709549568ull, o.As<uint64_t>()); }},
        {"-0.5 to ulong", Value(SQL_DOUBLE, false, -0.5, SQL_C_ULONG, 4), {"22003", 1}},
        {"length query still checks", Value(SQL_DOUBLE, false, 1e10, SQL_C_SLONG, 4, {}, true), {"22003", 0, 4}},
        // NaN and the infinities are never cast.
        {"nan to int", Value(SQL_DOUBLE, false, nan, SQL_C_SLONG, 4), {"22003", 2}, 1, Untouched},
        {"inf to int", Value(SQL_DOUBLE, false, inf, SQL_C_UBIGINT, 8), {"22003", 0}, 1, Untouched},
        {"nan to bit", Value(SQL_DOUBLE, false, nan, SQL_C_BIT, 1), {"22003", 2}, 1, Untouched},
        {"nan to numeric", Value(SQL_DOUBLE, false, nan, SQL_C_NUMERIC, 19), {"22003", 2}, 1, Untouched},
        {"-inf to numeric", Value(SQL_DOUBLE, false, -inf, SQL_C_NUMERIC, 19), {"22003", 1}, 1, Untouched},
        {"nan to interval", Value(SQL_DOUBLE, false, nan, SQL_C_INTERVAL_DAY, 28), {"22015", 2}, 1, Untouched},
        {"inf to interval", Value(SQL_REAL, false, float(inf), SQL_C_INTERVAL_SECOND, 28), {"22015", 0}, 1, Untouched},
        {"1e39 to float", Value(SQL_DOUBLE, false, 1e39, SQL_C_FLOAT, 4), {"22003", 0}, 1, Untouched},
        {"real to double",
         Value(SQL_REAL, false, 0.5f, SQL_C_DOUBLE, 8),
         {"", -1, 8},
         1,
         [](const Outcome& o) { EXPECT_EQ(0.5, o.As<double>()); }},
        {"real 0.1 to numeric",
         Value(SQL_REAL, false, 0.1f, SQL_C_NUMERIC, 19, PrecisionScale(10, 2)),
         {"01S07", 1},
         1,
         [](const Outcome& o) {
             // 0.1f is slightly above 0.1 as a float, so at scale 2 it becomes 10 with digits
             // lost, hence 01S07.
             EXPECT_EQ(10, Numeric(o).val[0]);
             EXPECT_EQ(2, Numeric(o).scale);
         }},
        {"42 days",
         Value(SQL_DOUBLE, false, 42.0, SQL_C_INTERVAL_DAY, 28),
         {""},
         1,
         [](const Outcome& o) { EXPECT_EQ(42u, Interval(o).intval.day_second.day); }},
        {"-7.25 hours",
         Value(SQL_DOUBLE, false, -7.25, SQL_C_INTERVAL_HOUR, 28),
         {"01S07", 1},
         1,
         [](const Outcome& o) {
             // -7.25 hours is stored as magnitude 7 with the sign set, and the dropped .25 gives
             // the 01S07 warning.
             EXPECT_EQ(7u, Interval(o).intval.day_second.hour);
             EXPECT_EQ(SQL_TRUE, Interval(o).interval_sign);
         }},
        {"123 minutes, precision 2", Value(SQL_DOUBLE, false, 123.0, SQL_C_INTERVAL_MINUTE, 28), {"22015", 0}},
        {"seconds with fraction",
         Value(SQL_DOUBLE, false, 12.3456789, SQL_C_INTERVAL_SECOND, 28, Leading(2, 3)),
         {"01S07", 1},
         1,
         [](const Outcome& o) {
             // With fraction precision 3, 12.3456789 keeps 12 seconds and 345, dropping the rest
             // with 01S07.
             EXPECT_EQ(12u, Interval(o).intval.day_second.second);
             EXPECT_EQ(345u, Interval(o).intval.day_second.fraction);
         }},
        {"double 1e9 years", Value(SQL_DOUBLE, false, 1e9, SQL_C_INTERVAL_YEAR, 28, Leading(10)), {"22015"}},
        {"real 1e9 years",
         Value(SQL_REAL, false, 1e9f, SQL_C_INTERVAL_YEAR, 28, Leading(10)),
         {""},
         1,
         [](const Outcome& o) { EXPECT_EQ(1000000000u, Interval(o).intval.year_month.year); }},
        {"multi-field", Value(SQL_REAL, false, 1.0f, SQL_C_INTERVAL_DAY_TO_SECOND, 28), {"22015", 2}},
    });
}

// Approximate values as text never take the application's locale: under a German locale the C
// library's printf writes "123,456", which no ODBC application reads as a number.
TEST(NumericSqlToCTest, ApproximateTextIgnoresTheLocale)
{
    // The rows run only while the German locale is active. ASSERT_TRUE ends the test at once if
    // Switched reports that the switch failed.
    Corvo::Test::ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Switched());
    // "fifteen digits" shows that 38273.1297346218 keeps all 15 significant digits, and the
    // exponent form keeps three exponent digits, as it does outside this locale.
    RunCases({
        {"fixed", Value(SQL_DOUBLE, false, 123.456, SQL_C_CHAR, 20), {"", -1, 7, "123.456"}},
        {"fifteen digits",
         Value(SQL_DOUBLE, false, 38273.1297346218, SQL_C_CHAR, 30),
         {"", -1, 16, "38273.1297346218"}},
        {"exponent", Value(SQL_DOUBLE, false, -1.25e-7, SQL_C_CHAR, 20), {"", -1, 10, "-1.25e-007"}},
        {"real", Value(SQL_REAL, false, 0.5f, SQL_C_CHAR, 10), {"", -1, 3, "0.5"}},
    });
}

// Interval targets take the whole part as the leading field: 99 days fits the default leading
// precision, while 100 fails with 22015. Second fractions are rescaled to the target's fraction
// precision, so 12.345 keeps 34 with 01S07 at two digits and becomes 34500 at five. SQL_C_NUMERIC
// at precision 5, scale 2 keeps 123.45 of 123.456 with 01S07, keeps sign 0 for the negative value,
// and rejects 123456.
TEST(NumericSqlToCTest, ExactSources)
{
    // Cuts of 123.45: 6 bytes give "123.4", 5 bytes could hold "123." but give "123", 4 bytes give
    // "123", and 3 bytes fail with nothing written; the length stays 6 throughout. Pure fractions
    // print without a leading zero (".05"), yet in 3 bytes the result is "0" with 01004. A
    // negative scale multiplies, so 15 at scale -2 prints "1500". 127.9 and 1.5 lose their
    // fractions with 01S07, while 128 to SQL_C_TINYINT and 2 or -0.1 to bit fail with 22003.
    RunCases({
        {"fits", Exact("123.45", SQL_C_CHAR, 10), {"", -1, 6, "123.45"}},
        {"one digit cut", Exact("123.45", SQL_C_CHAR, 6), {"01004", -1, 6, "123.4"}},
        {"no trailing point", Exact("123.45", SQL_C_CHAR, 5), {"01004", -1, 6, "123"}},
        {"whole part only", Exact("123.45", SQL_C_CHAR, 4), {"01004", -1, 6, "123"}},
        {"whole part does not fit", Exact("123.45", SQL_C_CHAR, 3), {"22003", 2}, 1, Untouched},
        {"negative cut", Exact("-123.45", SQL_C_CHAR, 6), {"01004", -1, 7, "-123"}},
        {"pure fraction", Exact("0.05", SQL_C_CHAR, 10), {"", -1, 3, ".05"}},
        {"negative pure fraction", Exact("-0.05", SQL_C_CHAR, 10), {"", -1, 4, "-.05"}},
        {"pure fraction in 3 bytes", Exact("0.05", SQL_C_CHAR, 3), {"01004", -1, 3, "0"}},
        {"pure fraction in 4 bytes", Exact("0.05", SQL_C_CHAR, 4), {"", -1, 3, ".05"}},
        {"zero with scale", Exact("0.00", SQL_C_CHAR, 10), {"", -1, 1, "0"}},
        {"negative scale",
         Value(SQL_NUMERIC, false, TDWExactNumericType(int32_t(15), int16_t(-2)), SQL_C_CHAR, 5),
         {"", -1, 4, "1500"}},
        {"length query", Exact("-123.45", SQL_C_CHAR, 0, {}, true), {"", -1, 7}},
        {"utf-16", Exact("123.45", SQL_C_WCHAR, 14, Encoding(ENC_UTF16_LE)), {"", -1, 12, "123.45"}, 2},
        {"utf-16 cut", Exact("123.45", SQL_C_WCHAR, 12, Encoding(ENC_UTF16_LE)), {"01004", -1, 12, "123.4"}, 2},
        {"utf-32", Exact("-1.5", SQL_C_WCHAR, 40, Encoding(ENC_UTF32_LE)), {"", -1, 16, "-1.5"}, 4},
        {"127.9 to tinyint",
         Exact("127.9", SQL_C_STINYINT, 1),
         {"01S07", 1},
         1,
         [](const Outcome& o) { EXPECT_EQ(127, o.As<int8_t>()); }},
        {"128 to tinyint", Exact("128", SQL_C_TINYINT, 1), {"22003", 0}},
        {"-0.5 to utinyint", Exact("-0.5", SQL_C_UTINYINT, 1), {"01S07", 0}},
        {"2^31 to slong", Exact("2147483648", SQL_C_SLONG, 4), {"22003", 0}},
        {"1E39 to float", Exact("1E39", SQL_C_FLOAT, 4), {"22003", 0}},
        {"-1E39 to float", Exact("-1E39", SQL_C_FLOAT, 4), {"22003", 1}},
        {"1E39 to double",
         Exact("1E39", SQL_C_DOUBLE, 8),
         {""},
         1,
         [](const Outcome& o) { EXPECT_EQ(1e39, o.As<double>()); }},
        {"1.00 to bit", Exact("1.00", SQL_C_BIT, 1), {""}, 1, [](const Outcome& o) { EXPECT_EQ(1, o.bytes[0]); }},
        {"0.5 to bit", Exact("0.5", SQL_C_BIT, 1), {"01S07", 0}},
        {"1.5 to bit", Exact("1.5", SQL_C_BIT, 1), {"01S07", 1}},
        {"2 to bit", Exact("2", SQL_C_BIT, 1), {"22003", 0}},
        {"-0.1 to bit", Exact("-0.1", SQL_C_BIT, 1), {"22003", 1}},
        {"numeric cut", Exact("123.456", SQL_C_NUMERIC, 19, PrecisionScale(5, 2)), {"01S07", 1}},
        {"negative numeric cut",
         Exact("-123.456", SQL_C_NUMERIC, 19, PrecisionScale(5, 2)),
         {"01S07", 0},
         1,
         [](const Outcome& o) { EXPECT_EQ(0, Numeric(o).sign); }},
        {"numeric overflow", Exact("123456", SQL_C_NUMERIC, 19, PrecisionScale(5, 0)), {"22003", 0}},
        {"99 days", Exact("99", SQL_C_INTERVAL_DAY, 28), {""}},
        {"100 days", Exact("100", SQL_C_INTERVAL_DAY, 28), {"22015", 0}},
        {"-100 days", Exact("-100", SQL_C_INTERVAL_DAY, 28), {"22015", 1}},
        {"1e9 anything", Exact("1000000000", SQL_C_INTERVAL_MONTH, 28, Leading(10)), {"22015", 0}},
        {"5.25 hours",
         Exact("5.25", SQL_C_INTERVAL_HOUR, 28),
         {"01S07", 1},
         1,
         [](const Outcome& o) { EXPECT_EQ(5u, Interval(o).intval.day_second.hour); }},
        {"seconds cut",
         Exact("12.345", SQL_C_INTERVAL_SECOND, 28, Leading(2, 2)),
         {"01S07", 1},
         1,
         [](const Outcome& o) { EXPECT_EQ(34u, Interval(o).intval.day_second.fraction); }},
        {"seconds padded",
         Exact("12.345", SQL_C_INTERVAL_SECOND, 28, Leading(2, 5)),
         {""},
         1,
         [](const Outcome& o) { EXPECT_EQ(34500u, Interval(o).intval.day_second.fraction); }},
        {"multi-field", Exact("1", SQL_C_INTERVAL_DAY_TO_SECOND, 28), {"22015", 2}},
        {"image too small", Exact("1.50", SQL_C_BINARY, 67), {"22003", 2}},
        {"image",
         Exact("1.50", SQL_C_BINARY, 80),
         {"", -1, 68},
         1,
         [](const Outcome& o) {
             // Checks selected fields of the 68-byte image written for 1.50. A 67-byte buffer
             // fails with 22003, and byte 68 keeps the fill, so nothing is written past the image.
             EXPECT_EQ(-2, o.As<int32_t>());
             EXPECT_EQ(150, o.bytes[4]);
             EXPECT_EQ(1, o.bytes[60]);
             EXPECT_EQ(1, o.bytes[64]);
             // Reserved bytes carry zeros, never stale memory.
             EXPECT_EQ(0, o.bytes[62]);
             EXPECT_EQ(0, o.bytes[63]);
             EXPECT_EQ(0, o.bytes[66]);
             EXPECT_EQ(0, o.bytes[67]);
             EXPECT_EQ(0xEE, o.bytes[68]);
         }},
    });
}

// Text of a bit still needs room for the terminator, so 1 byte of SQL_C_CHAR and 3 bytes of UTF-16
// fail. The first case still reports length 1, as does a 0-byte binary target.
TEST(NumericSqlToCTest, BitSource)
{
    // As an interval second, 1 needs a nonzero leading precision: Leading(0) gives 22015, while
    // without it second 1 is stored. Multi-field targets are refused.
    RunCases({
        {"text", Value(SQL_BIT, false, uint8_t(1), SQL_C_CHAR, 2), {"", -1, 1, "1"}},
        {"no room", Value(SQL_BIT, false, uint8_t(1), SQL_C_CHAR, 1), {"22003", 2, 1}},
        {"utf-16", Value(SQL_BIT, false, uint8_t(0), SQL_C_WCHAR, 4, Encoding(ENC_UTF16_LE)), {"", -1, 2, "0"}, 2},
        {"utf-16 no room", Value(SQL_BIT, false, uint8_t(0), SQL_C_WCHAR, 3, Encoding(ENC_UTF16_LE)), {"22003", 2}},
        {"binary no room", Value(SQL_BIT, false, uint8_t(1), SQL_C_BINARY, 0), {"22003", 2, 1}},
        {"numeric",
         Value(SQL_BIT, false, uint8_t(1), SQL_C_NUMERIC, 19),
         {"", -1, 19},
         1,
         [](const Outcome& o) {
             // 1 as SQL_NUMERIC_STRUCT is one digit at scale 0 with sign 1 for positive, and val
             // holds 1 in its low byte with the next byte zero.
             EXPECT_EQ(1, Numeric(o).precision);
             EXPECT_EQ(0, Numeric(o).scale);
             EXPECT_EQ(1, Numeric(o).sign);
             EXPECT_EQ(1, Numeric(o).val[0]);
             EXPECT_EQ(0, Numeric(o).val[1]);
         }},
        {"to double",
         Value(SQL_BIT, false, uint8_t(1), SQL_C_DOUBLE, 8),
         {"", -1, 8},
         1,
         [](const Outcome& o) { EXPECT_EQ(1.0, o.As<double>()); }},
        {"seconds, precision 0", Value(SQL_BIT, false, uint8_t(1), SQL_C_INTERVAL_SECOND, 28, Leading(0)), {"22015"}},
        {"seconds",
         Value(SQL_BIT, false, uint8_t(1), SQL_C_INTERVAL_SECOND, 28),
         {""},
         1,
         [](const Outcome& o) { EXPECT_EQ(1u, Interval(o).intval.day_second.second); }},
        {"multi-field", Value(SQL_BIT, false, uint8_t(1), SQL_C_INTERVAL_YEAR_TO_MONTH, 28), {"22015", 2}},
    });
}
