/*
 * Checks that IntervalParser accepts or rejects interval literals and fills IntervalData from the
 * accepted ones. Each table row is parsed by a single parser instance into a fresh IntervalData,
 * so results from one row cannot leak into the next. Further tests cover precision overflow,
 * reusing one parser and one IntervalData across several parses, and keyword matching under a
 * Turkish locale.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/TestLocale.h"
#include "IntervalParser/IntervalParser.h"
#include "NumberConversionExceptions.h"

using namespace Corvo::Support;

TEST(IntervalParserTest, AcceptsTheGrammarsExamples)
{
    // One expected parse result: the kind, the text between the quotes, the sign, and each
    // precision with a flag for whether it was written. When a precision is not written, the row
    // holds the default the parser is expected to report.
    struct Case
    {
        std::string text;
        int32_t kind;
        std::string value;
        bool negative;
        int32_t leading;
        bool hasLeading;
        int16_t fractional;
        bool hasFractional;
    };
    // Defaults traced from the rows: leading precision is 2 when absent. Fractional precision is 6
    // when a SECOND field ends the literal without one (the "+'7' SECOND" row), and 0 when the
    // last field is not SECOND (the "HOUR(3)" row). A doubled quote is returned as written
    // ("it''s"), not unescaped. The last row is 31 bytes with an embedded NUL, and it is accepted,
    // so text after a NUL is not parsed.
    const Case cases[] = {
        {"INTERVAL '1-2' YEAR TO MONTH", 2, "1-2", false, 2, false, 0, false},
        {"interval -'3 04:05:06.5' day(3) to second(1)", 9, "3 04:05:06.5", true, 3, true, 1, true},
        {"{INTERVAL '10' SECOND(2, 4)}", 6, "10", false, 2, true, 4, true},
        {"INTERVAL '5' HOUR(3)", 4, "5", false, 3, true, 0, false},
        {"INTERVAL '5' MONTH TO MONTH", -1, "5", false, 2, false, 0, false},
        {"INTERVAL '5' HOUR TO DAY", -1, "5", false, 2, false, 0, false},
        {"INTERVAL 'it''s' DAY", 3, "it''s", false, 2, false, 0, false},
        {"INTERVAL +'7' SECOND", 6, "7", false, 2, false, 6, false},
        {"INTERVAL '7' SECOND(4)", 6, "7", false, 4, true, 6, false},
        {"INTERVAL '1:2' minute to SECOND", 12, "1:2", false, 2, false, 6, false},
        {"INTERVAL '1:2' HOUR(4) TO MINUTE", 10, "1:2", false, 4, true, 0, false},
        {"\tINTERVAL\n'1'   YEAR ", 1, "1", false, 2, false, 0, false},
        {std::string("INTERVAL '1' DAY\0 trailing junk", 31), 3, "1", false, 2, false, 0, false},
    };
    IntervalParser parser;
    for (const Case& c : cases)
    {
        IntervalData data;
        const bool accepted = parser.Parse(c.text, data);
        ASSERT_TRUE(accepted) << c.text;
        EXPECT_EQ(c.kind, data.m_intervalKind) << c.text;
        ASSERT_TRUE(data.m_intervalString.has_value());
        EXPECT_EQ(c.value, std::string(*data.m_intervalString)) << c.text;
        // m_isNegative is compared as an integer, so a flag set to any value other than 1 would
        // fail the negative rows.
        EXPECT_EQ(c.negative, 1 == data.m_isNegative) << c.text;
        EXPECT_EQ(c.leading, data.m_leadingPrecision) << c.text;
        EXPECT_EQ(c.hasLeading, data.m_hasLeadingPrecision) << c.text;
        EXPECT_EQ(c.fractional, data.m_fractionalPrecision) << c.text;
        EXPECT_EQ(c.hasFractional, data.m_hasFractionalPrecision) << c.text;
    }
}

TEST(IntervalParserTest, RejectsWhatTheGrammarDoesNotDerive)
{
    // Among these, "'5\0' DAY" holds an embedded NUL inside the quotes; with parsing ending at the
    // NUL, the literal is left unterminated. "DAY\r" shows that a carriage return is not skipped
    // as trailing whitespace, while the tab, newline and space in the accepted table are.
    const std::string rejected[] = {
        "INTERVAL '5' SECOND TO SECOND",
        "INTERVAL '5' DAY TO HOUR(2)",
        "INTERVAL '5' HOUR(2, 3)",
        "INTERVAL + - '5' DAY",
        "INTERVAL '5' DAYS",
        "INTERVAL '5' DAY\r",
        "{INTERVAL '5' DAY",
        "INTERVAL '5' DAY}",
        "",
        "INTERVAL '5'",
        "INTERVAL 5 DAY",
        "INTERVAL '5' DAY extra",
        "INTERVAL '5' DAY.",
        "INTERVALYEAR",
        std::string("INTERVAL '5\0' DAY", 17),
        "INTERVAL '5 DAY",
        "INTERVAL '5' DAY()",
    };
    IntervalParser parser;
    for (const std::string& text : rejected)
    {
        IntervalData data;
        EXPECT_FALSE(parser.Parse(text, data)) << text;
    }
}

TEST(IntervalParserTest, PrecisionOverflowAndReuse)
{
    IntervalParser parser;
    IntervalData data;
    // A leading precision too large for the field throws rather than returning false.
    EXPECT_THROW(parser.Parse("INTERVAL '1' DAY(99999999999)", data), NumberConversionOutOfRangeException);
    std::string first = "INTERVAL 'a' DAY";
    ASSERT_TRUE(parser.Parse(first, data));
    // Overwriting the input after the parse must not change the stored value, so the result does
    // not depend on the caller's buffer.
    first.assign(first.size(), 'x');
    EXPECT_EQ("a", std::string(*data.m_intervalString));
    // A second parse into the same IntervalData replaces both the value and the kind, here moving
    // the kind from 3 (DAY in the table above) to 4 (HOUR).
    ASSERT_TRUE(parser.Parse("INTERVAL 'b' HOUR", data));
    EXPECT_EQ("b", std::string(*data.m_intervalString));
    EXPECT_EQ(4, data.m_intervalKind);
}

// Under a Turkish locale the C library upper-cases 'i' to itself: the keywords must still read.
TEST(IntervalParserTest, KeywordsReadUnderTurkishLocale)
{
    Corvo::Test::ScopedLocale turkish("tr_TR.UTF-8");
    // Fails the test, rather than skipping it, when the Turkish locale cannot be installed on this
    // machine.
    ASSERT_TRUE(turkish.Switched());
    const std::pair<std::string, int32_t> cases[] = {
        {"interval '1' day", 3}, {"Interval '1:2' minute to second", 12}, {"INTERVAL '5' DAY", 3}};
    IntervalParser parser;
    for (const auto& [text, kind] : cases)
    {
        IntervalData data;
        ASSERT_TRUE(parser.Parse(text, data)) << text;
        EXPECT_EQ(kind, data.m_intervalKind) << text;
    }
}
