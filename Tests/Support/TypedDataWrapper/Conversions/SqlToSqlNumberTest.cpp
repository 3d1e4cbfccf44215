/*
 * Drives numeric SQL values through the SQL-to-SQL conversion harness and checks the state, the
 * info value and the converted result of each conversion. Most tests hand RunSqlRows a table whose
 * rows give the source type code, the source bytes built by Bytes or Exact, the target type code,
 * the expected SQLSTATE, an info value and the expected text, plus further numbers for targets
 * that take precisions. An empty state means success, and rows that expect 22003 or 22015 expect
 * empty text, so a refused conversion writes nothing. Tests that need a wide encoding, settings or
 * the caller's memory build their own SqlToSqlHarness and inspect one SqlSqlOutcome at a time.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "SqlToSqlHarness.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
// Quiet NaN and positive infinity, shared by the rows below; a row that needs negative infinity
// writes -INF.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

} // namespace

// REAL, FLOAT and DOUBLE into the integers: the range test comes before truncation toward zero.
TEST(SqlToSqlNumberTest, ApproximateIntoInteger)
{
    // With 22003 the info column gives the side of the range: 0 above, 1 below, 2 for NaN, which
    // has none. 127.9f fails although truncation would give 127, because the range is tested on
    // the value before it is cut. 2147483648.0f is 2^31, one past INT32 max, while 2147483520.0f
    // converts exactly. 2^63 fails for SBIGINT but fits UBIGINT, and -0.0 counts as 0 for an
    // unsigned target where -0.5 does not.
    RunSqlRows({
        {TDW_SQL_REAL, Bytes(127.9f), TDW_SQL_STINYINT, "22003", 0, ""},
        {TDW_SQL_REAL, Bytes(127.0f), TDW_SQL_STINYINT, "", 0, "127"},
        {TDW_SQL_REAL, Bytes(126.9f), TDW_SQL_STINYINT, "01S07", 1, "126"},
        {TDW_SQL_DOUBLE, Bytes(-128.0), TDW_SQL_STINYINT, "", 0, "-128"},
        {TDW_SQL_DOUBLE, Bytes(-128.5), TDW_SQL_STINYINT, "22003", 1, ""},
        {TDW_SQL_FLOAT, Bytes(-3.5), TDW_SQL_SINTEGER, "01S07", 0, "-3"},
        {TDW_SQL_REAL, Bytes(2147483648.0f), TDW_SQL_SINTEGER, "22003", 0, ""},
        {TDW_SQL_REAL, Bytes(2147483520.0f), TDW_SQL_SINTEGER, "", 0, "2147483520"},
        {TDW_SQL_DOUBLE, Bytes(9223372036854775808.0), TDW_SQL_SBIGINT, "22003", 0, ""},
        {TDW_SQL_DOUBLE, Bytes(9223372036854775808.0), TDW_SQL_UBIGINT, "", 0, "9223372036854775808"},
        {TDW_SQL_DOUBLE, Bytes(-0.0), TDW_SQL_UBIGINT, "", 0, "0"},
        {TDW_SQL_DOUBLE, Bytes(255.5), TDW_SQL_UTINYINT, "22003", 0, ""},
        {TDW_SQL_DOUBLE, Bytes(-0.5), TDW_SQL_USMALLINT, "22003", 1, ""},
        {TDW_SQL_DOUBLE, Bytes(INF), TDW_SQL_SINTEGER, "22003", 0, ""},
        {TDW_SQL_REAL, Bytes(-std::numeric_limits<float>::infinity()), TDW_SQL_SBIGINT, "22003", 1, ""},
        // Casting NaN to an integer has no defined result: it is out of range, nothing is written.
        {TDW_SQL_DOUBLE, Bytes(NaN), TDW_SQL_STINYINT, "22003", 2, ""},
        {TDW_SQL_REAL, Bytes(std::numeric_limits<float>::quiet_NaN()), TDW_SQL_UBIGINT, "22003", 2, ""},
    });
}

// Integers into integers and the approximate types: only a value beyond the target's range fails.
TEST(SqlToSqlNumberTest, IntegerIntoNumber)
{
    // Between integers only the range decides: UTINYINT 128 exceeds STINYINT's 127, and SINTEGER
    // 256 exceeds UTINYINT's 255. Into DOUBLE and REAL the value is rounded with no state:
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so 9007199254740992 comes out, and
    // 16777217 is 2^24 + 1, which a float stores as 16777216. The expected text of approximate
    // targets uses 17 significant digits with trailing zeros dropped, so 0.1 shows as
    // 0.10000000000000001.
    RunSqlRows({
        {TDW_SQL_UTINYINT, Bytes(uint8_t(128)), TDW_SQL_STINYINT, "22003", 0, ""},
        {TDW_SQL_UTINYINT, Bytes(uint8_t(127)), TDW_SQL_STINYINT, "", 0, "127"},
        {TDW_SQL_SSMALLINT, Bytes(int16_t(-1)), TDW_SQL_USMALLINT, "22003", 1, ""},
        {TDW_SQL_SSMALLINT, Bytes(int16_t(0)), TDW_SQL_USMALLINT, "", 0, "0"},
        {TDW_SQL_SBIGINT, Bytes(int64_t(-129)), TDW_SQL_STINYINT, "22003", 1, ""},
        {TDW_SQL_SBIGINT, Bytes(int64_t(128)), TDW_SQL_STINYINT, "22003", 0, ""},
        {TDW_SQL_SBIGINT, Bytes(int64_t(-128)), TDW_SQL_STINYINT, "", 0, "-128"},
        {TDW_SQL_SINTEGER, Bytes(int32_t(-1)), TDW_SQL_UTINYINT, "22003", 1, ""},
        {TDW_SQL_SINTEGER, Bytes(int32_t(256)), TDW_SQL_UTINYINT, "22003", 0, ""},
        {TDW_SQL_UBIGINT, Bytes(uint64_t(9223372036854775808u)), TDW_SQL_SBIGINT, "22003", 0, ""},
        {TDW_SQL_STINYINT, Bytes(int8_t(-7)), TDW_SQL_SBIGINT, "", 0, "-7"},
        {TDW_SQL_UINTEGER, Bytes(uint32_t(4294967295u)), TDW_SQL_UINTEGER, "", 0, "4294967295"},
        {TDW_SQL_UBIGINT, Bytes(std::numeric_limits<uint64_t>::max()), TDW_SQL_DOUBLE, "", 0, "1.8446744073709552e+19"},
        {TDW_SQL_SBIGINT, Bytes(int64_t(9007199254740993)), TDW_SQL_DOUBLE, "", 0, "9007199254740992"},
        {TDW_SQL_SINTEGER, Bytes(int32_t(16777217)), TDW_SQL_REAL, "", 0, "16777216"},
        {TDW_SQL_REAL, Bytes(1.5f), TDW_SQL_DOUBLE, "", 0, "1.5"},
        {TDW_SQL_FLOAT, Bytes(0.1), TDW_SQL_DOUBLE, "", 0, "0.10000000000000001"},
    });
}

// FLOAT and DOUBLE into REAL: beyond the largest single is out of range, compared as a double.
TEST(SqlToSqlNumberTest, DoubleIntoReal)
{
    // The first double above FLT_MAX. Even this smallest excess is refused, because the range is
    // compared in double before narrowing rather than after rounding to float.
    const double aboveLargest = std::nextafter(3.4028234663852886e38, INF);
    // 1e-50 is below the smallest float and becomes 0 with no state, and NaN passes through as
    // NaN. Only magnitudes above FLT_MAX give 22003, infinity included, and the negative one has
    // info 1.
    RunSqlRows({
        {TDW_SQL_DOUBLE, Bytes(1e39), TDW_SQL_REAL, "22003", 0, ""},
        {TDW_SQL_FLOAT, Bytes(-1e39), TDW_SQL_REAL, "22003", 1, ""},
        {TDW_SQL_DOUBLE, Bytes(aboveLargest), TDW_SQL_REAL, "22003", 0, ""},
        {TDW_SQL_DOUBLE, Bytes(double(FLT_MAX)), TDW_SQL_REAL, "", 0, "3.4028234663852886e+38"},
        {TDW_SQL_DOUBLE, Bytes(1e-50), TDW_SQL_REAL, "", 0, "0"},
        {TDW_SQL_DOUBLE, Bytes(NaN), TDW_SQL_REAL, "", 0, "nan"},
        {TDW_SQL_DOUBLE, Bytes(INF), TDW_SQL_REAL, "22003", 0, ""},
    });
}

// BIT as a number, and numbers as BIT: 0 and 1, a cut fraction below 2, the rest out of range.
TEST(SqlToSqlNumberTest, BitAndNumbers)
{
    // A BIT source is read as its byte, so 255 into SINTEGER gives 255, not 1. Into BIT, integers
    // must be exactly 0 or 1. Exact and approximate values in [0, 2) are cut toward zero with
    // 01S07, so 1.999 gives 1. The values 2.0 and anything below zero, -0.001 included, give
    // 22003. 1.000 loses only zeros and -0.0 is zero, so both convert with no state.
    RunSqlRows({
        {TDW_SQL_BIT, Bytes(uint8_t(1)), TDW_SQL_DOUBLE, "", 0, "1"},
        {TDW_SQL_BIT, Bytes(uint8_t(0)), TDW_SQL_SBIGINT, "", 0, "0"},
        {TDW_SQL_BIT, Bytes(uint8_t(255)), TDW_SQL_SINTEGER, "", 0, "255"},
        {TDW_SQL_BIT, Bytes(uint8_t(1)), TDW_SQL_BIT, "", 0, "1"},
        {TDW_SQL_BIT, Bytes(uint8_t(1)), TDW_SQL_DECIMAL, "", 0, "1", 2, 6, 10, 2},
        {TDW_SQL_STINYINT, Bytes(int8_t(-1)), TDW_SQL_BIT, "22003", 1, ""},
        {TDW_SQL_UTINYINT, Bytes(uint8_t(2)), TDW_SQL_BIT, "22003", 0, ""},
        {TDW_SQL_SBIGINT, Bytes(int64_t(1)), TDW_SQL_BIT, "", 0, "1"},
        {TDW_SQL_DECIMAL, Exact("0.5"), TDW_SQL_BIT, "01S07", 0, "0"},
        {TDW_SQL_DECIMAL, Exact("1.999"), TDW_SQL_BIT, "01S07", 1, "1"},
        {TDW_SQL_NUMERIC, Exact("2.0"), TDW_SQL_BIT, "22003", 0, ""},
        {TDW_SQL_NUMERIC, Exact("-0.001"), TDW_SQL_BIT, "22003", 1, ""},
        {TDW_SQL_NUMERIC, Exact("1.000"), TDW_SQL_BIT, "", 0, "1"},
        {TDW_SQL_REAL, Bytes(0.5f), TDW_SQL_BIT, "01S07", 1, "0"},
        {TDW_SQL_DOUBLE, Bytes(1.5), TDW_SQL_BIT, "01S07", 1, "1"},
        {TDW_SQL_DOUBLE, Bytes(2.0), TDW_SQL_BIT, "22003", 0, ""},
        {TDW_SQL_REAL, Bytes(-0.5f), TDW_SQL_BIT, "22003", 1, ""},
        {TDW_SQL_DOUBLE, Bytes(-0.0), TDW_SQL_BIT, "", 0, "0"},
        // NaN is no BIT: out of range, nothing written.
        {TDW_SQL_DOUBLE, Bytes(NaN), TDW_SQL_BIT, "22003", 2, ""},
    });
}

// NUMERIC and DECIMAL with the other numbers: fractions cut toward zero, ranges checked, the
// target's scale applied and, for NUMERIC and approximate sources, its precision.
TEST(SqlToSqlNumberTest, ExactNumerics)
{
    // Where they are given, the third trailing number is the target's precision and the fourth its
    // scale. Exact into integer cuts before its range check, so 127.99 gives 127 and -128.5 gives
    // -128, both with 01S07, unlike the approximate rows above. 123.45 into DECIMAL (2, 1) from an
    // exact source gives 123.4, since only the scale counts there, while NUMERIC (2, 1) refuses
    // it. At scale 2, 0.1 becomes 0.10 with 01S07 because the double is not exactly 0.1, whereas
    // 0.5 is exact.
    RunSqlRows({
        {TDW_SQL_DECIMAL, Exact("127.99"), TDW_SQL_STINYINT, "01S07", 1, "127"},
        {TDW_SQL_DECIMAL, Exact("-128.5"), TDW_SQL_STINYINT, "01S07", 0, "-128"},
        {TDW_SQL_DECIMAL, Exact("128"), TDW_SQL_STINYINT, "22003", 0, ""},
        {TDW_SQL_DECIMAL, Exact("-129"), TDW_SQL_STINYINT, "22003", 1, ""},
        {TDW_SQL_NUMERIC, Exact("4294967295"), TDW_SQL_UINTEGER, "", 0, "4294967295"},
        {TDW_SQL_NUMERIC, Exact("4294967296"), TDW_SQL_UINTEGER, "22003", 0, ""},
        {TDW_SQL_DECIMAL, Exact("1.5"), TDW_SQL_DOUBLE, "", 0, "1.5"},
        {TDW_SQL_NUMERIC, Exact("0.000"), TDW_SQL_SINTEGER, "", 0, "0"},
        {TDW_SQL_SINTEGER, Bytes(std::numeric_limits<int32_t>::min()), TDW_SQL_DECIMAL, "", 0, "-2147483648", 2, 6, 10,
         2},
        {TDW_SQL_SBIGINT, Bytes(int64_t(123456)), TDW_SQL_NUMERIC, "", 0, "123456", 2, 6, 3, 0},
        {TDW_SQL_DOUBLE, Bytes(0.1), TDW_SQL_NUMERIC, "01S07", 1, "0.10", 2, 6, 10, 2},
        {TDW_SQL_DOUBLE, Bytes(0.5), TDW_SQL_NUMERIC, "", 0, "0.50", 2, 6, 10, 2},
        {TDW_SQL_DOUBLE, Bytes(12345.678), TDW_SQL_NUMERIC, "22003", 0, "", 2, 6, 4, 1},
        {TDW_SQL_FLOAT, Bytes(-12345.678), TDW_SQL_DECIMAL, "22003", 1, "", 2, 6, 4, 1},
        {TDW_SQL_REAL, Bytes(0.1f), TDW_SQL_NUMERIC, "", 0, "0.100000001", 2, 6, 12, 9},
        {TDW_SQL_NUMERIC, Exact("123.45"), TDW_SQL_NUMERIC, "01S07", 1, "123.4", 2, 6, 5, 1},
        {TDW_SQL_NUMERIC, Exact("123.45"), TDW_SQL_DECIMAL, "01S07", 1, "123.4", 2, 6, 2, 1},
        {TDW_SQL_DECIMAL, Exact("123.45"), TDW_SQL_NUMERIC, "22003", 0, "", 2, 6, 2, 1},
        {TDW_SQL_NUMERIC, Exact("-1.5"), TDW_SQL_NUMERIC, "", 0, "-1.500", 2, 6, 10, 3},
        // NaN and the infinities have no digits: out of range, nothing written.
        {TDW_SQL_DOUBLE, Bytes(NaN), TDW_SQL_NUMERIC, "22003", 2, "", 2, 6, 10, 2},
        {TDW_SQL_DOUBLE, Bytes(-INF), TDW_SQL_DECIMAL, "22003", 1, "", 2, 6, 10, 2},
        {TDW_SQL_DOUBLE, Bytes(1e300), TDW_SQL_NUMERIC, "22003", 0, "", 2, 6, 38, 2},
    });
}

// Numbers as text: the plain decimal form, whole; in a wide target one code unit per character.
TEST(SqlToSqlNumberTest, NumberIntoText)
{
    // Integers print in full, and BIT prints any nonzero byte as 1. Exact numerics keep the zeros
    // of their scale (1.50), drop a lone leading zero (.005), print a zero value as 0 and expand
    // an exponent form such as 5E+2. Approximate values use a short form with a three-digit
    // exponent, and NaN and infinity are spelled out.
    RunSqlRows({
        {TDW_SQL_SINTEGER, Bytes(std::numeric_limits<int32_t>::min()), TDW_SQL_VARCHAR, "", 0, "-2147483648"},
        {TDW_SQL_UBIGINT, Bytes(std::numeric_limits<uint64_t>::max()), TDW_SQL_CHAR, "", 0, "18446744073709551615"},
        {TDW_SQL_STINYINT, Bytes(int8_t(0)), TDW_SQL_LONGVARCHAR, "", 0, "0"},
        {TDW_SQL_UTINYINT, Bytes(uint8_t(255)), TDW_SQL_VARCHAR, "", 0, "255"},
        {TDW_SQL_BIT, Bytes(uint8_t(1)), TDW_SQL_VARCHAR, "", 0, "1"},
        {TDW_SQL_BIT, Bytes(uint8_t(7)), TDW_SQL_VARCHAR, "", 0, "1"},
        {TDW_SQL_NUMERIC, Exact("12.5"), TDW_SQL_VARCHAR, "", 0, "12.5"},
        {TDW_SQL_NUMERIC, Exact("-12.5"), TDW_SQL_VARCHAR, "", 0, "-12.5"},
        {TDW_SQL_DECIMAL, Exact("0.005"), TDW_SQL_VARCHAR, "", 0, ".005"},
        {TDW_SQL_DECIMAL, Exact("-0.005"), TDW_SQL_VARCHAR, "", 0, "-.005"},
        {TDW_SQL_DECIMAL, Exact("1.50"), TDW_SQL_VARCHAR, "", 0, "1.50"},
        {TDW_SQL_DECIMAL, Exact("5E+2"), TDW_SQL_VARCHAR, "", 0, "500"},
        {TDW_SQL_DECIMAL, Exact("1099511627.776"), TDW_SQL_VARCHAR, "", 0, "1099511627.776"},
        {TDW_SQL_DECIMAL, Exact("0.00"), TDW_SQL_VARCHAR, "", 0, "0"},
        {TDW_SQL_REAL, Bytes(1e10f), TDW_SQL_VARCHAR, "", 0, "1e+010"},
        {TDW_SQL_DOUBLE, Bytes(123.456), TDW_SQL_VARCHAR, "", 0, "123.456"},
        {TDW_SQL_DOUBLE, Bytes(1.25e-20), TDW_SQL_VARCHAR, "", 0, "1.25e-020"},
        {TDW_SQL_REAL, Bytes(0.1f), TDW_SQL_VARCHAR, "", 0, "0.1"},
        {TDW_SQL_DOUBLE, Bytes(NaN), TDW_SQL_VARCHAR, "", 0, "NaN"},
        {TDW_SQL_DOUBLE, Bytes(-INF), TDW_SQL_VARCHAR, "", 0, "-INFINITY"},
    });
    // The checks below need a wide target encoding, so they run single values through their own
    // harness.
    SqlToSqlHarness harness;
    SqlTypeMetadata& wide = harness.Type(TDW_SQL_WVARCHAR);
    // A WVARCHAR target takes one 2-byte code unit per character, and converted counts bytes, so
    // the one character "1" gives 2.
    const SqlSqlOutcome bit = harness.RunValue(harness.Type(TDW_SQL_BIT), uint8_t(1), wide);
    EXPECT_EQ(2, bit.converted);
    EXPECT_EQ("1", bit.Text(2));
    SqlTypeMetadata& utf32 = harness.Type(TDW_SQL_WCHAR);
    // With the encoding set to UTF-32 little-endian, each character takes 4 bytes: the digit
    // followed by three zero bytes.
    utf32.m_encoding = ENC_UTF32_LE;
    const SqlSqlOutcome four = harness.RunValue(harness.Type(TDW_SQL_BIT), uint8_t(1), utf32);
    EXPECT_EQ(4, four.converted);
    EXPECT_EQ((std::vector<uint8_t>{'1', 0, 0, 0}), four.bytes);
    // The five characters of -12.5 make 10 bytes, and the converted length equals the buffer's
    // length.
    const SqlSqlOutcome exact = harness.RunBytes(harness.Type(TDW_SQL_NUMERIC), Exact("-12.5"), wide);
    EXPECT_EQ(10, exact.converted);
    EXPECT_EQ(10, exact.length);
    EXPECT_EQ("-12.5", exact.Text(2));
}

// The two number-text settings of the exact numerics, as the registry's settings give them.
TEST(SqlToSqlNumberTest, ExactTextFollowsItsSettings)
{
    // One case per combination: the exact text in, the keepLeadingZero and truncateZero settings,
    // and the text expected on a CHAR target.
    struct Case
    {
        const char* value;
        bool keep;
        bool truncate;
        const char* text;
    };
    const Case cases[] = {{"0.005", true, false, "0.005"}, {"-0.005", true, false, "-0.005"},
                          {"0.00", false, false, ".00"},   {"0.00", true, false, "0.00"},
                          {"0.00", false, true, "0"},      {"0", false, false, "0"}};
    // Each case gets a fresh harness because a converter keeps the settings it was made with. With
    // keep set, 0.005 keeps its 0. With neither set, 0.00 becomes .00, and with truncate alone it
    // is printed as 0. Integer zero stays 0 either way.
    for (const Case& c : cases)
    {
        TestSettings settings;
        settings.keepLeadingZero = c.keep;
        settings.truncateZero = c.truncate;
        SqlToSqlHarness harness;
        harness.Registry().SetConversionSettings(&settings);
        EXPECT_EQ(c.text,
                  harness.RunBytes(harness.Type(TDW_SQL_NUMERIC), Exact(c.value), harness.Type(TDW_SQL_CHAR)).Text())
            << c.value;
    }
}

// A character target over the caller's memory does not grow: only fraction digits may be cut
// (01S07); what else does not fit is refused (22003, without a direction) and nothing is written.
TEST(SqlToSqlNumberTest, NumberTextIntoTheCallersMemory)
{
    // A case gives the source code, its bytes, the caller's room in bytes, the expected state and
    // info, and the text expected in that room.
    struct Case
    {
        int32_t source;
        std::vector<uint8_t> value;
        size_t room;
        std::string state;
        int32_t info;
        std::string text;
    };
    // Room 5 holds 123.4 of 123.456 with 01S07, but for -123.456 it holds only -123 because the
    // sign takes a place. 123456.5 into room 3 cannot lose whole digits, so it is refused with
    // info 2. At room 7, 1.25e-20 keeps its exponent and cuts its fraction to give 1e-020.
    const Case cases[] = {
        {TDW_SQL_DOUBLE, Bytes(123.456), 5, "01S07", 1, "123.4"},
        {TDW_SQL_DOUBLE, Bytes(-123.456), 5, "01S07", 0, "-123"},
        {TDW_SQL_DOUBLE, Bytes(123456.5), 3, "22003", 2, ""},
        // An exponent is never cut away: 1.25 is another number.
        {TDW_SQL_DOUBLE, Bytes(1.25e-20), 4, "22003", 2, ""},
        {TDW_SQL_DOUBLE, Bytes(1.25e-20), 7, "01S07", 1, "1e-020"},
        {TDW_SQL_DOUBLE, Bytes(INF), 7, "22003", 2, ""},
        {TDW_SQL_DOUBLE, Bytes(INF), 8, "", 0, "INFINITY"},
        {TDW_SQL_SINTEGER, Bytes(int32_t(12345)), 3, "22003", 2, ""},
        {TDW_SQL_NUMERIC, Exact("-0.005"), 2, "22003", 2, ""},
        {TDW_SQL_NUMERIC, Exact("12.345"), 4, "01S07", 1, "12.3"},
        {TDW_SQL_SINTEGER, Bytes(int32_t(7)), 0, "22003", 2, ""},
    };
    SqlToSqlHarness harness;
    for (const Case& c : cases)
    {
        const SqlSqlOutcome outcome =
            harness.RunBytes(harness.Type(c.source), c.value, harness.Type(TDW_SQL_VARCHAR, true), c.room);
        EXPECT_EQ(c.state, outcome.state) << c.text;
        // Info is checked only when a state is expected, since a success carries no info the test
        // relies on.
        if (!c.state.empty())
        {
            EXPECT_EQ(c.info, outcome.info) << c.text;
        }
        // Refusals expect empty text, so this also checks that converted stays 0 when nothing is
        // written.
        EXPECT_EQ(static_cast<int64_t>(c.text.size()), outcome.converted) << c.text;
        EXPECT_EQ(c.text, outcome.Text()) << c.text;
    }
    // A wide target measures its room in bytes.
    const SqlSqlOutcome wide =
        harness.RunValue(harness.Type(TDW_SQL_DOUBLE), 123.456, harness.Type(TDW_SQL_WVARCHAR, true), 10);
    // A room of 10 bytes is five 2-byte units, so 123.456 is cut to 123.4 with 01S07 and all 10
    // bytes are used.
    EXPECT_EQ("01S07", wide.state);
    EXPECT_EQ(10, wide.converted);
    EXPECT_EQ("123.4", wide.Text(2));
}

// Numbers into intervals: a single-field or SECOND interval takes the number within its leading
// precision; an interval of several fields takes none.
TEST(SqlToSqlNumberTest, NumberIntoInterval)
{
    // The third trailing number is the target's leading precision and, for SECOND, the fourth is
    // its fraction digits. Leading precision 2 allows -99 to 99, so 100 and -100 give 22015, and
    // precision 0 refuses even 0. Approximate sources are range-tested before truncation:
    // 999999999.5 fails precision 9 although its whole part would fit, while -7.5 is cut to -7.
    // Targets of several fields give 22015 with info 2 for any number.
    RunSqlRows({
        {TDW_SQL_SINTEGER, Bytes(int32_t(99)), TDW_SQL_INTERVAL_DAY, "", 0, "99", 2, 6, 2},
        {TDW_SQL_SINTEGER, Bytes(int32_t(100)), TDW_SQL_INTERVAL_DAY, "22015", 0, "", 2, 6, 2},
        {TDW_SQL_SSMALLINT, Bytes(int16_t(-100)), TDW_SQL_INTERVAL_DAY, "22015", 1, "", 2, 6, 2},
        {TDW_SQL_SBIGINT, Bytes(int64_t(-99)), TDW_SQL_INTERVAL_MONTH, "", 0, "-99", 2, 6, 2},
        {TDW_SQL_SINTEGER, Bytes(int32_t(0)), TDW_SQL_INTERVAL_YEAR, "22015", 0, "", 2, 6, 0},
        {TDW_SQL_SINTEGER, Bytes(int32_t(-1)), TDW_SQL_INTERVAL_YEAR, "22015", 1, "", 2, 6, 0},
        {TDW_SQL_STINYINT, Bytes(int8_t(-128)), TDW_SQL_INTERVAL_MINUTE, "", 0, "-128", 2, 6, 3},
        {TDW_SQL_UINTEGER, Bytes(uint32_t(1000000000)), TDW_SQL_INTERVAL_HOUR, "22015", 0, "", 2, 6, 9},
        {TDW_SQL_UBIGINT, Bytes(uint64_t(999999999)), TDW_SQL_INTERVAL_HOUR, "", 0, "999999999", 2, 6, 9},
        {TDW_SQL_BIT, Bytes(uint8_t(1)), TDW_SQL_INTERVAL_HOUR, "", 0, "1", 2, 6, 1},
        {TDW_SQL_SINTEGER, Bytes(int32_t(7)), TDW_SQL_INTERVAL_SECOND, "", 0, "7.0", 2, 6, 2, 3},
        {TDW_SQL_NUMERIC, Exact("45"), TDW_SQL_INTERVAL_DAY, "", 0, "45", 2, 6, 2},
        {TDW_SQL_NUMERIC, Exact("-45.5"), TDW_SQL_INTERVAL_DAY, "01S07", 0, "-45", 2, 6, 2},
        {TDW_SQL_NUMERIC, Exact("100"), TDW_SQL_INTERVAL_HOUR, "22015", 0, "", 2, 6, 2},
        {TDW_SQL_DECIMAL, Exact("-100"), TDW_SQL_INTERVAL_HOUR, "22015", 1, "", 2, 6, 2},
        {TDW_SQL_NUMERIC, Exact("1000000000"), TDW_SQL_INTERVAL_HOUR, "22015", 0, "", 2, 6, 9},
        {TDW_SQL_NUMERIC, Exact("-12.345"), TDW_SQL_INTERVAL_SECOND, "01S07", 0, "-12.34", 2, 6, 2, 2},
        {TDW_SQL_NUMERIC, Exact("12.345"), TDW_SQL_INTERVAL_SECOND, "", 0, "12.345000", 2, 6, 2, 6},
        {TDW_SQL_NUMERIC, Exact("12.345"), TDW_SQL_INTERVAL_SECOND, "01S07", 1, "12.34", 2, 6, 2, 2},
        // Dropped zeros lose nothing: no truncation.
        {TDW_SQL_NUMERIC, Exact("12.500"), TDW_SQL_INTERVAL_SECOND, "", 0, "12.5", 2, 6, 2, 1},
        {TDW_SQL_NUMERIC, Exact("7"), TDW_SQL_INTERVAL_SECOND, "", 0, "7.0", 2, 6, 2, 6},
        // Digits beyond the nanoseconds are a truncation too.
        {TDW_SQL_NUMERIC, Exact("5.0000000001"), TDW_SQL_INTERVAL_DAY, "01S07", 1, "5", 2, 6, 2},
        {TDW_SQL_SSMALLINT, Bytes(int16_t(5)), TDW_SQL_INTERVAL_DAY_TO_HOUR, "22015", 2, ""},
        {TDW_SQL_DOUBLE, Bytes(1.5), TDW_SQL_INTERVAL_DAY_TO_HOUR, "22015", 2, ""},
        {TDW_SQL_NUMERIC, Exact("1"), TDW_SQL_INTERVAL_YEAR_TO_MONTH, "22015", 2, ""},
        {TDW_SQL_DOUBLE, Bytes(12.75), TDW_SQL_INTERVAL_SECOND, "", 0, "12.750", 2, 6, 2, 3},
        {TDW_SQL_DOUBLE, Bytes(-7.5), TDW_SQL_INTERVAL_DAY, "01S07", 0, "-7", 2, 6, 2},
        {TDW_SQL_DOUBLE, Bytes(123.0), TDW_SQL_INTERVAL_HOUR, "22015", 0, "", 2, 6, 2},
        {TDW_SQL_DOUBLE, Bytes(-123.0), TDW_SQL_INTERVAL_HOUR, "22015", 1, "", 2, 6, 2},
        {TDW_SQL_REAL, Bytes(1e9f), TDW_SQL_INTERVAL_DAY, "22015", 0, "", 2, 6, 9},
        {TDW_SQL_DOUBLE, Bytes(999999999.5), TDW_SQL_INTERVAL_DAY, "22015", 0, "", 2, 6, 9},
        {TDW_SQL_DOUBLE, Bytes(0.25), TDW_SQL_INTERVAL_MINUTE, "01S07", 1, "0", 2, 6, 2},
        {TDW_SQL_DOUBLE, Bytes(-0.0), TDW_SQL_INTERVAL_DAY, "", 0, "0", 2, 6, 2},
        {TDW_SQL_DOUBLE, Bytes(INF), TDW_SQL_INTERVAL_DAY, "22015", 0, "", 2, 6, 9},
        {TDW_SQL_REAL, Bytes(-std::numeric_limits<float>::infinity()), TDW_SQL_INTERVAL_SECOND, "22015", 1, "", 2, 6,
         9},
        // NaN is no number of days: an interval field overflow, nothing written.
        {TDW_SQL_DOUBLE, Bytes(NaN), TDW_SQL_INTERVAL_DAY, "22015", 2, "", 2, 6, 9},
    });
}

// Fixed-size values as their byte images; an image is never cut.
TEST(SqlToSqlNumberTest, NumberIntoBinary)
{
    // The expected hex is the value's little-endian memory image, so -2 as INT32 is FEFFFFFF and
    // the double 1.0 ends in F03F.
    RunSqlRows({
        {TDW_SQL_SINTEGER, Bytes(int32_t(-2)), TDW_SQL_VARBINARY, "", 0, "FEFFFFFF"},
        {TDW_SQL_DOUBLE, Bytes(1.0), TDW_SQL_BINARY, "", 0, "000000000000F03F"},
        {TDW_SQL_BIT, Bytes(uint8_t(1)), TDW_SQL_LONGVARBINARY, "", 0, "01"},
    });
    // An exact numeric's image is its whole 68-byte structure; the test compares its first eight
    // bytes and two single bytes.
    SqlToSqlHarness harness;
    const SqlSqlOutcome exact =
        harness.RunBytes(harness.Type(TDW_SQL_NUMERIC), Exact("12.5"), harness.Type(TDW_SQL_VARBINARY));
    ASSERT_EQ(68, exact.converted);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x7D, 0, 0, 0}),
              std::vector<uint8_t>(exact.bytes.begin(), exact.bytes.begin() + 8));
    EXPECT_EQ(1, exact.bytes[60]);
    EXPECT_EQ(1, exact.bytes[64]);
    // The caller's memory too short for the image: refused, nothing written.
    const SqlSqlOutcome small =
        harness.RunValue(harness.Type(TDW_SQL_SBIGINT), int64_t(1), harness.Type(TDW_SQL_VARBINARY, true), 7);
    // SBIGINT needs 8 bytes but the room is 7, so the result is 22003 with nothing converted, and
    // the caller's memory still holds its seven 0xEE bytes.
    EXPECT_EQ("22003", small.state);
    EXPECT_EQ(0, small.converted);
    EXPECT_EQ(std::vector<uint8_t>(7, 0xEE), small.memory);
}
