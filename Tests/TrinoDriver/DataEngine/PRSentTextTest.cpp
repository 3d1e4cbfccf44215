#include "PRParameterLiterals.h"
#include "PRSentText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Corvo::Presto;
using Corvo::Presto::PRUtils::TextPosition;

namespace {
std::string Shown(const std::optional<TextPosition>& in_position)
{
    return in_position ? std::to_string(in_position->m_line) + ":" + std::to_string(in_position->m_column) : "none";
}
} // namespace

// A position the server reports in the text it was sent, as a position in the application's text:
// the same character of the statement, the marker of a value written in its place, none in the
// driver's own words.
TEST(PRSentTextTest, PositionsOfTheSentTextInTheApplicationsText)
{
    struct Case
    {
        const char* m_application;
        const char* m_statement;
        std::vector<std::string> m_literals;
        bool m_prepare;
        TextPosition m_sent;
        const char* m_expected;
    };
    const std::string longValue = "'" + std::string(70000, 'x') + "'";
    const Case cases[] = {
        // The operator after a long value, and positions inside each value.
        {"SELECT ?,'?'||?", "SELECT ?,'?'||?", {longValue, "1"}, false, {1, 70014}, "1:13"},
        {"SELECT ?,'?'||?", "SELECT ?,'?'||?", {longValue, "1"}, false, {1, 9}, "1:8"},
        {"SELECT ?,'?'||?", "SELECT ?,'?'||?", {longValue, "1"}, false, {1, 70016}, "1:15"},
        // A value with a line break shifts the lines after it.
        {"SELECT ?,\n  x + ?", "SELECT ?,\n  x + ?", {"'a\nb'", "2"}, false, {3, 3}, "2:3"},
        {"SELECT ?,\n  x + ?", "SELECT ?,\n  x + ?", {"'a\nb'", "2"}, false, {3, 7}, "2:7"},
        // Blanks the driver cut before the statement, and the PREPARE around it.
        {"\n  SELECT 1-?", "SELECT 1-?", {"true"}, true, {1, 29}, "2:11"},
        {"\n  SELECT 1-?", "SELECT 1-?", {"true"}, true, {1, 3}, "none"},
        // The end of the text is the end of the statement.
        {"SELECT 1 FROM", "SELECT 1 FROM", {}, false, {1, 14}, "1:14"},
        {"SELECT 1 FROM", "SELECT 1 FROM", {}, false, {1, 15}, "none"},
        {"SELECT 1 FROM", "SELECT 1 FROM", {}, false, {2, 1}, "none"},
        // Columns count characters.
        {"SELECT 'é', ?", "SELECT 'é', ?", {"1"}, false, {1, 13}, "1:13"},
        // A blank that keeps a value from joining the text around it is the driver's.
        {"SELECT 5-?", "SELECT 5-?", {"-1"}, false, {1, 10}, "none"},
        {"SELECT 5-?", "SELECT 5-?", {"-1"}, false, {1, 11}, "1:10"},
    };
    for (const Case& c : cases)
    {
        PRSentText sent(PRStatementOrigin::Of(c.m_application, c.m_statement));
        if (c.m_prepare)
            sent.AppendOwn("PREPARE stmt12 FROM ");
        SubstituteParameterMarkers(c.m_statement, c.m_literals, sent);
        EXPECT_EQ(c.m_expected, Shown(sent.ToApplication(c.m_sent)))
            << std::string(c.m_statement) << " at " << c.m_sent.m_line << ":" << c.m_sent.m_column;
    }
    // The text itself is the one the string form gives.
    PRSentText sent;
    SubstituteParameterMarkers("SELECT 5-?", {"-1"}, sent);
    EXPECT_EQ(SubstituteParameterMarkers("SELECT 5-?", {"-1"}), sent.GetText());
    EXPECT_EQ("none", Shown(sent.ToApplication({1, 1})));
}

// At EXECUTE the server counts in the prepared text, or in the EXECUTE for its values, which start
// below the prepared text's lines.
TEST(PRSentTextTest, ExecuteTellsTheValuesFromThePreparedText)
{
    const std::string statement = "SELECT 1-?\n + ?";
    const auto origin = PRStatementOrigin::Of(statement, statement);
    PRSentText execute(origin);
    BuildExecute("stmt3", statement, {"true", "BIGINT '2'"}, execute);
    EXPECT_EQ("EXECUTE stmt3 USING\n\ntrue, BIGINT '2'", execute.GetText());
    const PRUtils::PositionMap positions = PreparedTextPositions(origin, statement, &execute);
    const struct
    {
        TextPosition m_sent;
        const char* m_expected;
    } cases[] = {
        {{1, 9}, "1:9"}, {{2, 2}, "2:2"}, {{3, 1}, "1:10"}, {{3, 14}, "2:4"}, {{3, 5}, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.m_expected, Shown(positions(c.m_sent))) << c.m_sent.m_line << ":" << c.m_sent.m_column;
    PRSentText bare(origin);
    BuildExecute("stmt3", statement, {}, bare);
    EXPECT_EQ("EXECUTE stmt3", bare.GetText());
    EXPECT_FALSE(static_cast<bool>(PreparedTextPositions(nullptr, statement, &execute)));
}

// The statement sent is the application's with its escapes rewritten: a position maps through the
// rewriting too, a place in the words an escape became to the escape's brace, the end to the end.
// Counted in the rewritten text, positions after an escape moved, and could lie past the end of the
// application's text.
TEST(PRSentTextTest, PositionsAfterAnEscapeCountInTheApplicationsText)
{
    const std::string application = "  SELECT {fn UCASE(?)},\n {fn LEFT(x, 2)} + y;";
    const std::string statement = "SELECT {fn UCASE(?)},\n {fn LEFT(x, 2)} + y";
    const RewrittenQuery rewritten = RewriteQueryMapped(statement, "");
    PRSentText sent(PRStatementOrigin::Of(application, statement, &rewritten));
    SubstituteParameterMarkers(rewritten.m_text, {"'a'"}, sent);
    ASSERT_EQ("SELECT UPPER('a'),\n SUBSTR(x, 1, 2) + y", sent.GetText());
    const struct
    {
        TextPosition m_sent;
        const char* m_expected;
    } cases[] = {
        {{1, 14}, "1:20"}, {{1, 8}, "1:10"},  {{2, 9}, "2:11"},  {{2, 2}, "2:2"},
        {{2, 20}, "2:20"}, {{2, 21}, "2:21"}, {{2, 22}, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.m_expected, Shown(sent.ToApplication(c.m_sent))) << c.m_sent.m_line << ":" << c.m_sent.m_column;
}
