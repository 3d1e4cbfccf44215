/*
 * Checks conversions between SQL types whose source is character, binary or GUID data, run through
 * SqlToSqlHarness. Most cases are Row entries passed to RunRows. It runs each row from a narrow
 * VARCHAR source and again from a WVARCHAR source holding the same characters, and ExpectOutcome
 * checks the state, info number and resulting text. The remaining tests call the harness directly
 * to look at converted byte counts, lengths and raw bytes. Some of these runs write into caller
 * memory of a given size, where the harness shows what was written and what memory stayed
 * untouched.
 */
#include <gtest/gtest.h>

#include "SqlToSqlHarness.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
// One text into a target type with its precisions.
struct Row
{
    // Source text; every row uses plain ASCII so it widens character for character.
    std::string text;
    int32_t target;
    std::string state;
    // Number checked by ExpectOutcome alongside the state; rows with an empty state use 0.
    int32_t info;
    // Expected value as text, empty when the conversion is refused.
    std::string expected;
    int32_t first = -1;  // precision or leading precision of the target
    int16_t second = -1; // scale or seconds precision of the target
};

// Every row from a narrow source, and from a wide one holding the same characters.
void RunRows(const std::vector<Row>& in_rows)
{
    SqlToSqlHarness harness;
    for (const Row& row : in_rows)
    {
        // Each byte becomes one UTF-16 code unit, which keeps the same characters only because the
        // row texts are ASCII.
        std::u16string wide(row.text.begin(), row.text.end());
        for (const bool isWide : {false, true})
        {
            // Both passes ask for the same target type and precisions, so the narrow and wide runs
            // must agree on state, info and value.
            SqlTypeMetadata& target = harness.Target(row.target, row.first, row.second);
            const SqlSqlOutcome outcome = isWide ? harness.RunWideText(harness.Type(TDW_SQL_WVARCHAR), wide, target)
                                                 : harness.RunText(harness.Type(TDW_SQL_VARCHAR), row.text, target);
            // The message names the text, the target and, on the second pass, the wide source, so
            // a failure shows which pass broke.
            ExpectOutcome(outcome, row.state, row.info, row.expected, row.target,
                          "'" + row.text + "' to " + GetTDWTypeName(row.target) + (isWide ? " from wide text" : ""));
        }
    }
}

// Serves both as input, inside braces or a guid escape, and as the expected upper-case output.
constexpr const char* GUID_TEXT = "00112233-4455-6677-8899-AABBCCDDEEFF";
} // namespace

// Text into the integers: blanks around, a fraction cut with 01S07, the special words out of range.
TEST(SqlToSqlCharacterTest, TextIntoInteger)
{
    // Spaces around the number are accepted, but a tab, an inner space, a hex prefix or a
    // thousands comma is refused with 22018. A fraction is cut (12.7 gives 12) while an exponent
    // is applied, so 1.50e1 gives 15 with no warning. Prefixes of the infinity word such as INFIN
    // are out of range with 22003, but "in" alone is no number. 18446744073709551615, the largest
    // unsigned 64-bit value, still fits UBIGINT.
    RunRows({
        {"  42  ", TDW_SQL_SINTEGER, "", 0, "42"},
        {"+7", TDW_SQL_SBIGINT, "", 0, "7"},
        {"-0", TDW_SQL_STINYINT, "", 0, "0"},
        {"12.7", TDW_SQL_SINTEGER, "01S07", 1, "12"},
        {"-12.7", TDW_SQL_SINTEGER, "01S07", 0, "-12"},
        {"1.50e1", TDW_SQL_SINTEGER, "", 0, "15"},
        {"12.0", TDW_SQL_USMALLINT, "", 0, "12"},
        {"300", TDW_SQL_UTINYINT, "22003", 0, ""},
        {"-1", TDW_SQL_UTINYINT, "22003", 1, ""},
        {"18446744073709551615", TDW_SQL_UBIGINT, "", 0, "18446744073709551615"},
        {"", TDW_SQL_SINTEGER, "22018", 2, ""},
        {"   ", TDW_SQL_SINTEGER, "22018", 2, ""},
        {"1 2", TDW_SQL_SINTEGER, "22018", 2, ""},
        {"0x10", TDW_SQL_SINTEGER, "22018", 2, ""},
        {"\t5", TDW_SQL_SINTEGER, "22018", 2, ""},
        {"1,000", TDW_SQL_SINTEGER, "22018", 2, ""},
        {"inf", TDW_SQL_SINTEGER, "22003", 0, ""},
        {"Infinity", TDW_SQL_UINTEGER, "22003", 0, ""},
        {"INFIN", TDW_SQL_SINTEGER, "22003", 0, ""},
        {"-inf", TDW_SQL_SINTEGER, "22003", 1, ""},
        {"nan", TDW_SQL_SINTEGER, "22003", 2, ""},
        {"in", TDW_SQL_SINTEGER, "22018", 2, ""},
        {"-in", TDW_SQL_SINTEGER, "22018", 2, ""},
    });
}

// Text into BIT, the exact numerics and the approximate types.
TEST(SqlToSqlCharacterTest, TextIntoBitAndNumbers)
{
    // BIT keeps only 0 and 1 after cutting a fraction: 0.5 and 1.5 warn, while 2 and -0.5 are out
    // of range. DECIMAL(5,2) cuts 12.345 to 12.34, and NUMERIC(3,0) cannot hold 123456. REAL and
    // DOUBLE accept the infinity and NaN words and turn 1e-39 into 0 with no state. They refuse
    // 3.5e38 for REAL and 1e309 for DOUBLE as out of range, and 3.4028233e38 becomes the nearest
    // float, printed at double precision.
    RunRows({
        {" 1 ", TDW_SQL_BIT, "", 0, "1"},
        {"1.0", TDW_SQL_BIT, "", 0, "1"},
        {"0.5", TDW_SQL_BIT, "01S07", 0, "0"},
        {"1.5", TDW_SQL_BIT, "01S07", 1, "1"},
        {"2", TDW_SQL_BIT, "22003", 0, ""},
        {"-0.5", TDW_SQL_BIT, "22003", 1, ""},
        {"abc", TDW_SQL_BIT, "22018", 2, ""},
        {"", TDW_SQL_BIT, "22018", 2, ""},
        {"  ", TDW_SQL_BIT, "22018", 2, ""},
        {" inf ", TDW_SQL_BIT, "22003", 2, ""},
        {"-Infinity", TDW_SQL_BIT, "22003", 2, ""},
        {"NaN", TDW_SQL_BIT, "22003", 2, ""},
        {"-IN", TDW_SQL_BIT, "22018", 2, ""},
        {"12.345", TDW_SQL_DECIMAL, "01S07", 1, "12.34", 5, 2},
        {"-12.5", TDW_SQL_NUMERIC, "", 0, "-12.50", 10, 2},
        {"123456", TDW_SQL_NUMERIC, "22003", 0, "", 3, 0},
        {"-Infinity", TDW_SQL_NUMERIC, "22003", 1, "", 10, 2},
        {"inf", TDW_SQL_DECIMAL, "22003", 0, "", 10, 2},
        {"abc", TDW_SQL_DECIMAL, "22018", 2, "", 10, 2},
        {std::string(135, '9'), TDW_SQL_DECIMAL, "22003", 2, "", 10, 2},
        {" 1.5 ", TDW_SQL_REAL, "", 0, "1.5"},
        {"-2.5e3", TDW_SQL_DOUBLE, "", 0, "-2500"},
        {"inf", TDW_SQL_DOUBLE, "", 0, "inf"},
        {"-INF", TDW_SQL_FLOAT, "", 0, "-inf"},
        {"nan", TDW_SQL_DOUBLE, "", 0, "nan"},
        {"INFINITYX", TDW_SQL_DOUBLE, "22018", 2, ""},
        {"1e-39", TDW_SQL_REAL, "", 0, "0"},
        {"-1e-39", TDW_SQL_REAL, "", 0, "0"},
        {"3.5e38", TDW_SQL_REAL, "22003", 0, ""},
        {"-3.5e38", TDW_SQL_REAL, "22003", 1, ""},
        {"1e309", TDW_SQL_DOUBLE, "22003", 0, ""},
        {"3.4028233e38", TDW_SQL_REAL, "", 0, "3.4028232635611926e+38"},
        {"", TDW_SQL_DOUBLE, "22018", 2, ""},
    });
}

// Text into DATE, TIME, TIMESTAMP and GUID: the literal forms and the ODBC escapes.
TEST(SqlToSqlCharacterTest, TextIntoDateTimeAndGuid)
{
    // A two-digit year and a day that does not exist are refused: 2024-02-29 is a leap day,
    // 2023-02-29 is not. A date with a time part is cut with 01S07, and the escapes are accepted
    // only in lower case. TIME refuses a one-digit hour and 24; at precision 3, .123456789 is cut
    // while .123000 loses only zeros. TIMESTAMP accepts a bare date and a second of 61, but
    // refuses a {ts} escape after leading spaces that TIME accepts. GUID takes braces or a
    // lower-case guid escape, and refuses 35 characters.
    RunRows({
        {"2024-02-29", TDW_SQL_TYPE_DATE, "", 0, "2024-02-29"},
        {"2024-02-29 13:45:00", TDW_SQL_TYPE_DATE, "01S07", 1, "2024-02-29"},
        {"{d '2024-02-29'}", TDW_SQL_TYPE_DATE, "", 0, "2024-02-29"},
        {"{D '2024-02-29'}", TDW_SQL_TYPE_DATE, "22018", 2, ""},
        {"24-02-29", TDW_SQL_TYPE_DATE, "22018", 2, ""},
        {"2023-02-29", TDW_SQL_TYPE_DATE, "22018", 2, ""},
        {"   ", TDW_SQL_TYPE_DATE, "22018", 2, ""},
        {" 12:34:56 ", TDW_SQL_TYPE_TIME, "", 0, "12:34:56.000000000"},
        {"{t '12:34:56'}", TDW_SQL_TYPE_TIME, "", 0, "12:34:56.000000000"},
        {"12:34:56.123456789", TDW_SQL_TYPE_TIME, "01S07", 1, "12:34:56.123000000", 3},
        {"12:34:56.123000", TDW_SQL_TYPE_TIME, "", 0, "12:34:56.123000000", 3},
        {"2024-01-01", TDW_SQL_TYPE_TIME, "22018", 2, ""},
        {"1:02:03", TDW_SQL_TYPE_TIME, "22018", 2, ""},
        {"24:00:00", TDW_SQL_TYPE_TIME, "22018", 2, ""},
        // Up to the server's twelve digits, zeros beyond the precision are dropped and others cut.
        {"12:34:56.1234567890", TDW_SQL_TYPE_TIME, "", 0, "12:34:56.123456789", 9},
        {"12:34:56.123456789001", TDW_SQL_TYPE_TIME, "01S07", 1, "12:34:56.123456789", 9},
        {"12:34:56.1234567890000", TDW_SQL_TYPE_TIME, "22018", 2, "", 9},
        {"", TDW_SQL_TYPE_TIME, "22018", 2, ""},
        {"  {ts '2024-01-01 12:34:56'}", TDW_SQL_TYPE_TIME, "", 0, "12:34:56.000000000"},
        {"2024-01-01", TDW_SQL_TYPE_TIMESTAMP, "", 0, "2024-01-01 00:00:00.000000000"},
        {"2024-01-01 23:59:61", TDW_SQL_TYPE_TIMESTAMP, "", 0, "2024-01-01 23:59:61.000000000"},
        {"{ts '2024-02-29 10:20:30.5'}", TDW_SQL_TYPE_TIMESTAMP, "", 0, "2024-02-29 10:20:30.500000000", 1},
        {"", TDW_SQL_TYPE_TIMESTAMP, "22018", 2, ""},
        {"   ", TDW_SQL_TYPE_TIMESTAMP, "22018", 2, ""},
        {"  {ts '2024-01-01 12:34:56'}", TDW_SQL_TYPE_TIMESTAMP, "22018", 2, ""},
        {std::string("{") + GUID_TEXT + "}", TDW_SQL_GUID, "", 0, GUID_TEXT},
        {std::string("{guid '") + GUID_TEXT + "'}", TDW_SQL_GUID, "", 0, GUID_TEXT},
        {std::string("{GUID '") + GUID_TEXT + "'}", TDW_SQL_GUID, "22003", 2, ""},
        {std::string(GUID_TEXT).substr(1), TDW_SQL_GUID, "22003", 2, ""},
    });
}

// Text into intervals: the value part of an interval literal, read by the scanners of the SQL-to-C
// direction, its fields carried into the target's and checked against its precisions.
TEST(SqlToSqlCharacterTest, TextIntoInterval)
{
    // Fields carry into the target's units: 48:00 is 48 hours, 2 days; 1 02:30 is 26 hours 30
    // minutes; 02:75 is 3 hours 15; 1:02:03 is 62 minutes 3 seconds; 1 00:00:01 is 86401 seconds.
    // A leading field over its precision gives 22015, as 123 at precision 2 or 50000 days as
    // 4320000000 seconds, ten digits against 9. Extra fraction digits are cut with 01S07, but ten
    // against seconds precision 9 give 22015. Month 12 or a three-digit month is refused, and 1-00
    // fails for YEAR.
    RunRows({
        {"5", TDW_SQL_INTERVAL_DAY, "", 0, "5", 2},
        {"-5", TDW_SQL_INTERVAL_DAY, "", 0, "-5", 2},
        {"48:00", TDW_SQL_INTERVAL_DAY, "", 0, "2", 2},
        {"1 12", TDW_SQL_INTERVAL_DAY, "22015", 2, "", 2},
        {"123", TDW_SQL_INTERVAL_DAY, "22015", 0, "", 2},
        {"-123", TDW_SQL_INTERVAL_DAY, "22015", 1, "", 2},
        {"1.5", TDW_SQL_INTERVAL_DAY, "22015", 2, "", 2},
        {"5", TDW_SQL_INTERVAL_HOUR_TO_MINUTE, "", 0, "5 0", 2},
        {"1 02:30", TDW_SQL_INTERVAL_HOUR_TO_MINUTE, "", 0, "26 30", 2},
        {"02:75", TDW_SQL_INTERVAL_HOUR_TO_MINUTE, "", 0, "3 15", 2},
        {"5:30", TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "", 0, "5 30.0", 2, 3},
        {"1:02:03", TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "", 0, "62 3.0", 2, 3},
        {"12.5", TDW_SQL_INTERVAL_SECOND, "", 0, "12.500", 2, 3},
        {"12.0005", TDW_SQL_INTERVAL_SECOND, "01S07", 1, "12.0", 2, 3},
        {"-12.1234", TDW_SQL_INTERVAL_SECOND, "01S07", 0, "-12.123", 2, 3},
        {"1 00:00:01", TDW_SQL_INTERVAL_SECOND, "", 0, "86401.0", 6, 3},
        {"50000 0:0:0", TDW_SQL_INTERVAL_SECOND, "22015", 0, "", 9, 3},
        {"3 04:05:06.7", TDW_SQL_INTERVAL_DAY_TO_SECOND, "", 0, "3 4 5 6.700000", 2, 6},
        {"1.1234567890", TDW_SQL_INTERVAL_SECOND, "22015", 2, "", 2, 9},
        {"1.5x", TDW_SQL_INTERVAL_SECOND, "22018", 2, "", 2, 3},
        {"1-06", TDW_SQL_INTERVAL_YEAR_TO_MONTH, "", 0, "1 6", 2},
        {"1-12", TDW_SQL_INTERVAL_YEAR_TO_MONTH, "22018", 2, "", 2},
        {"1-006", TDW_SQL_INTERVAL_YEAR_TO_MONTH, "22018", 2, "", 2},
        {"5", TDW_SQL_INTERVAL_YEAR_TO_MONTH, "", 0, "5 0", 2},
        {"1-06", TDW_SQL_INTERVAL_MONTH, "", 0, "18", 2},
        {"7", TDW_SQL_INTERVAL_MONTH, "", 0, "7", 2},
        {"1-00", TDW_SQL_INTERVAL_YEAR, "22015", 2, "", 2},
        {"1234567890", TDW_SQL_INTERVAL_YEAR, "22015", 0, "", 9},
        {"", TDW_SQL_INTERVAL_DAY, "22018", 2, "", 2},
        {"   ", TDW_SQL_INTERVAL_HOUR, "22018", 2, "", 2},
        {"-", TDW_SQL_INTERVAL_MINUTE, "22018", 2, "", 2},
        {"1  2", TDW_SQL_INTERVAL_DAY_TO_HOUR, "22018", 2, "", 2},
        {"- 5", TDW_SQL_INTERVAL_DAY, "22018", 2, "", 2},
        {"INTERVAL '1' DAY", TDW_SQL_INTERVAL_DAY, "22018", 2, "", 2},
    });
}

// Hexadecimal text into binary: pairs of digits of either case.
TEST(SqlToSqlCharacterTest, TextIntoBinary)
{
    RunRows({
        {"0aFf", TDW_SQL_VARBINARY, "", 0, "0AFF"},
        {"", TDW_SQL_BINARY, "", 0, ""},
        // A digit without its pair would be lost silently: the text is refused.
        {"ABC", TDW_SQL_VARBINARY, "22018", 2, ""},
        {"ZZ", TDW_SQL_VARBINARY, "22018", 2, ""},
        {"0G", TDW_SQL_LONGVARBINARY, "22018", 2, ""},
    });
    // ABCD needs two bytes but the caller's memory here is one, so nothing is written and 22001 is
    // reported instead of a cut.
    SqlToSqlHarness harness;
    const SqlSqlOutcome small =
        harness.RunText(harness.Type(TDW_SQL_VARCHAR), "ABCD", harness.Type(TDW_SQL_VARBINARY, true), 1);
    EXPECT_EQ("22001", small.state);
    EXPECT_EQ(0, small.converted);
}

// A character beyond one byte in wide text: no parser can read it.
TEST(SqlToSqlCharacterTest, WideTextBeyondOneByte)
{
    SqlToSqlHarness harness;
    const int32_t targets[] = {TDW_SQL_SINTEGER,  TDW_SQL_BIT,         TDW_SQL_DECIMAL,        TDW_SQL_DOUBLE,
                               TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME,   TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_GUID,
                               TDW_SQL_VARBINARY, TDW_SQL_INTERVAL_DAY};
    // Every target type refuses the euro sign with 22018 before converting anything.
    for (const int32_t target : targets)
    {
        const SqlSqlOutcome euro = harness.RunWideText(harness.Type(TDW_SQL_WCHAR), u"12\u20ac", harness.Type(target));
        EXPECT_EQ("22018", euro.state) << GetTDWTypeName(target);
        EXPECT_EQ(0, euro.converted) << GetTDWTypeName(target);
    }
    // U+00E9 passes the narrowing and is then no digit.
    EXPECT_EQ("22018",
              harness.RunWideText(harness.Type(TDW_SQL_WVARCHAR), u"1\u00e9", harness.Type(TDW_SQL_SINTEGER)).state);
    // A UTF-32 source narrows by its own code units.
    SqlTypeMetadata& utf32 = harness.Type(TDW_SQL_WLONGVARCHAR);
    utf32.m_encoding = ENC_UTF32_LE;
    // The two UTF-32 code units take 8 bytes, the length passed to Run, which leaves out the
    // terminator.
    const char32_t digits[] = U"42";
    EXPECT_EQ("42", ValueText(harness.Run(utf32, digits, 8, harness.Type(TDW_SQL_SINTEGER)), TDW_SQL_SINTEGER));
}

// Character data between character types: unchanged when the encodings agree, transcoded when not;
// never cut to the declared length, and over the caller's memory cut at a whole character.
TEST(SqlToSqlCharacterTest, TextIntoText)
{
    SqlToSqlHarness harness;
    // Eight UTF-8 bytes: h, two for é, llo and two spaces; the trailing spaces survive into CHAR.
    const std::string text = "h\xC3\xA9llo  ";
    const SqlSqlOutcome same = harness.RunText(harness.Type(TDW_SQL_VARCHAR), text, harness.Type(TDW_SQL_CHAR));
    EXPECT_EQ("", same.state);
    EXPECT_EQ(text, same.Text());
    EXPECT_EQ(8, same.converted);
    EXPECT_EQ(8, same.length);

    // Seven characters in UTF-16 are 14 bytes, and bytes[2] holds the low byte of é.
    const SqlSqlOutcome widened = harness.RunText(harness.Type(TDW_SQL_VARCHAR), text, harness.Type(TDW_SQL_WCHAR));
    EXPECT_EQ("", widened.state);
    EXPECT_EQ(14, widened.converted);
    EXPECT_EQ(14, widened.length);
    EXPECT_EQ(0xE9, widened.bytes[2]);

    const SqlSqlOutcome narrowed =
        harness.RunWideText(harness.Type(TDW_SQL_WVARCHAR), u"\u00e9t\u00e9", harness.Type(TDW_SQL_LONGVARCHAR));
    EXPECT_EQ("\xC3\xA9t\xC3\xA9", narrowed.Text());
    EXPECT_EQ(5, narrowed.converted);

    SqlTypeMetadata& utf32 = harness.Type(TDW_SQL_WCHAR);
    utf32.m_encoding = ENC_UTF32_LE;
    // In a UTF-32 target two characters take 8 bytes, 4 each.
    const SqlSqlOutcome wider = harness.RunWideText(harness.Type(TDW_SQL_WVARCHAR), u"ab", utf32);
    EXPECT_EQ(8, wider.converted);
    EXPECT_EQ("ab", wider.Text(4));

    // Empty text converts to nothing with no state, not to an error.
    const SqlSqlOutcome empty = harness.RunText(harness.Type(TDW_SQL_VARCHAR), "", harness.Type(TDW_SQL_WVARCHAR));
    EXPECT_EQ("", empty.state);
    EXPECT_EQ(0, empty.converted);
    EXPECT_EQ(0, empty.length);

    // The caller's memory too short: a warning, and never half a character.
    const SqlSqlOutcome copied =
        harness.RunText(harness.Type(TDW_SQL_VARCHAR), text, harness.Type(TDW_SQL_VARCHAR, true), 2);
    // Two bytes fit h but not the two-byte é after it, so one byte is converted rather than half a
    // character.
    EXPECT_EQ("01004", copied.state);
    EXPECT_EQ(1, copied.converted);
    EXPECT_EQ("h", copied.Text());
    // Five bytes of UTF-16 memory hold two code units, h and é; the third would need six.
    const SqlSqlOutcome transcoded =
        harness.RunText(harness.Type(TDW_SQL_VARCHAR), text, harness.Type(TDW_SQL_WVARCHAR, true), 5);
    EXPECT_EQ("01004", transcoded.state);
    EXPECT_EQ(4, transcoded.converted);
    EXPECT_EQ(0xE9, transcoded.bytes[2]);
    // ab fills four bytes exactly and raises no warning, so no room is kept for a terminator.
    const SqlSqlOutcome fits =
        harness.RunText(harness.Type(TDW_SQL_VARCHAR), "ab", harness.Type(TDW_SQL_WVARCHAR, true), 4);
    EXPECT_EQ("", fits.state);
    EXPECT_EQ("ab", fits.Text(2));
}

// Binary data: copied unchanged between binary types, and as upper-case hexadecimal text.
TEST(SqlToSqlCharacterTest, BinaryIntoBinaryAndText)
{
    SqlToSqlHarness harness;
    const std::vector<uint8_t> bytes{0x0A, 0xFF};
    // Each byte becomes two upper-case hex digits, so two bytes give four characters, or eight
    // bytes in UTF-16.
    const SqlSqlOutcome hex = harness.RunBytes(harness.Type(TDW_SQL_BINARY), bytes, harness.Type(TDW_SQL_VARCHAR));
    EXPECT_EQ("0AFF", hex.Text());
    EXPECT_EQ(4, hex.converted);
    const SqlSqlOutcome wide = harness.RunBytes(harness.Type(TDW_SQL_VARBINARY), bytes, harness.Type(TDW_SQL_WCHAR));
    EXPECT_EQ(8, wide.converted);
    EXPECT_EQ("0AFF", wide.Text(2));
    const SqlSqlOutcome none = harness.RunBytes(harness.Type(TDW_SQL_VARBINARY), {}, harness.Type(TDW_SQL_VARCHAR));
    EXPECT_EQ("", none.state);
    EXPECT_EQ(0, none.converted);
    // 300 bytes arrive whole in the BINARY target; only caller memory, below, cuts binary data.
    const std::vector<uint8_t> long300(300, 0x5A);
    const SqlSqlOutcome copy =
        harness.RunBytes(harness.Type(TDW_SQL_VARBINARY), long300, harness.Target(TDW_SQL_BINARY));
    EXPECT_EQ(300, copy.converted);
    EXPECT_EQ(long300, copy.bytes);
    // The caller's memory: bytes cut with a warning, hexadecimal text whole or refused.
    const SqlSqlOutcome cut =
        harness.RunBytes(harness.Type(TDW_SQL_VARBINARY), long300, harness.Type(TDW_SQL_BINARY, true), 2);
    EXPECT_EQ("01004", cut.state);
    EXPECT_EQ(2, cut.converted);
    // Hex for two bytes needs four characters, so three bytes of memory refuse it with 22001
    // instead of cutting.
    const SqlSqlOutcome refused =
        harness.RunBytes(harness.Type(TDW_SQL_VARBINARY), bytes, harness.Type(TDW_SQL_VARCHAR, true), 3);
    EXPECT_EQ("22001", refused.state);
    EXPECT_EQ(0, refused.converted);
}

// GUID values as their 36-character text, and unchanged as GUIDs.
TEST(SqlToSqlCharacterTest, GuidIntoTextAndGuid)
{
    SqlToSqlHarness harness;
    // Raw GUID bytes used as the source value; the test expects them to read as GUID_TEXT.
    const std::vector<uint8_t> image{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99,
                                     0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 1,    0,    0,    0};
    SqlTypeMetadata& guid = harness.Type(TDW_SQL_GUID);
    EXPECT_EQ(GUID_TEXT, harness.RunBytes(guid, image, harness.Type(TDW_SQL_VARCHAR)).Text());
    // A default TDWGuid prints as all zeros in the same 36-character form.
    EXPECT_EQ("00000000-0000-0000-0000-000000000000",
              harness.RunValue(guid, TDWGuid(), harness.Type(TDW_SQL_CHAR)).Text());
    const SqlSqlOutcome utf16 = harness.RunBytes(guid, image, harness.Type(TDW_SQL_WVARCHAR));
    // 36 characters take 72 bytes in UTF-16 and 144 in UTF-32.
    EXPECT_EQ(72, utf16.converted);
    EXPECT_EQ(GUID_TEXT, utf16.Text(2));
    SqlTypeMetadata& utf32 = harness.Type(TDW_SQL_WCHAR);
    utf32.m_encoding = ENC_UTF32_BE;
    // In big-endian UTF-32 each character sits in the last of its four bytes, so bytes[3] holds
    // the first '0'.
    const SqlSqlOutcome wide = harness.RunBytes(guid, image, utf32);
    EXPECT_EQ(144, wide.converted);
    EXPECT_EQ('0', wide.bytes[3]);
    EXPECT_EQ(GUID_TEXT, ValueText(harness.RunBytes(guid, image, harness.Type(TDW_SQL_GUID)), TDW_SQL_GUID));
    // Text that cannot be cut does not fit the caller's memory: refused, nothing written.
    const SqlSqlOutcome small = harness.RunBytes(guid, image, harness.Type(TDW_SQL_VARCHAR, true), 35);
    // 36 characters against 35 bytes: 22001, and all 35 bytes keep their 0xEE fill.
    EXPECT_EQ("22001", small.state);
    EXPECT_EQ(0, small.converted);
    EXPECT_EQ(std::vector<uint8_t>(35, 0xEE), small.memory);
}
