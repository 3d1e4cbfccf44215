// LIKE matching of catalog search patterns, and the escape characters and sequences it refuses.
#include <gtest/gtest.h>

#include "DSILikeMatcher.h"
#include "ErrorException.h"
#include "SQLState.h"

using Corvo::DSI::DSILikeMatcher;
using Corvo::Support::corvo_wstring;
using Corvo::Support::ErrorException;

namespace {
corvo_wstring Text(const char16_t* in_text)
{
    return (nullptr == in_text) ? corvo_wstring() : corvo_wstring(in_text);
}
} // namespace

// Expectations shown by the cases: trailing blanks of the value are ignored but a trailing tab is
// not. The U+1F600 character is two UTF-16 units, so it needs "__" where "_" fails. With an empty
// or null escape, a backslash is an ordinary character and '_' stays a wildcard.
TEST(DSILikeMatcherTest, PatternsAgainstValues)
{
    const struct
    {
        const char16_t* m_pattern;
        const char16_t* m_escape;
        const char16_t* m_value;
        bool m_matches;
    } cases[] = {
        {u"%", u"\\", u"", true},
        {u"%%%", u"\\", u"anything", true},
        {u"", u"\\", u"", true},
        {u"", u"\\", u"   ", true},
        {u"", u"\\", u"a", false},
        {u"a", u"\\", u"", false},
        {u"_", u"\\", u"", false},
        {u"abc", u"\\", u"abc", true},
        {u"abc", u"\\", u"abc  ", true},
        {u"abc", u"\\", u"abc\t", false},
        {u"abc", u"\\", u"ABC", false},
        {u"abc", u"\\", u"abcd", false},
        {u"ab ", u"\\", u"ab\t", true},
        {u"_", u"\\", u"\U0001F600", false},
        {u"__", u"\\", u"\U0001F600", true},
        {u"%_", u"\\", u"x", true},
        {u"_%", u"\\", u"x", true},
        {u"%_%_", u"\\", u"x", false},
        {u"__%", u"\\", u"xy", true},
        {u"MY\\_TABLE", u"\\", u"MY_TABLE", true},
        {u"MY\\_TABLE", u"\\", u"MYXTABLE", false},
        {u"MY_TABLE", u"\\", u"MYXTABLE", true},
        {u"a\\\\b", u"\\", u"a\\b", true},
        {u"\\\\\\%", u"\\", u"\\%", true},
        {u"\\\\\\%", u"\\", u"\\x", false},
        {u"a\\_", u"", u"a\\x", true},
        {u"a\\_", nullptr, u"a\\x", true},
        {u"%a_c", u"\\", u"xaYaZc", true},
        {u"%x_", u"\\", u"axxb", true},
        {u"%a_c%d%", u"\\", u"axda.cX", false},
        {u"it's", u"\\", u"it's", true},
        {u"tpch", u"\\", u"tpch", true},
    };
    for (const auto& c : cases)
    {
        // Each case builds its own matcher, so a pattern from one case cannot carry into the next.
        const DSILikeMatcher matcher(Text(c.m_pattern), Text(c.m_escape));
        EXPECT_EQ(c.m_matches, matcher.Like(Text(c.m_value)))
            << Text(c.m_pattern).GetAsUTF8() << " on " << Text(c.m_value).GetAsUTF8();
    }
    // A NULL value is no value: no pattern matches it.
    EXPECT_FALSE(DSILikeMatcher(Text(u"%"), Text(u"\\")).Like(corvo_wstring()));
}

// 22025 is expected when the escape ends the pattern or precedes a letter. 22019 is expected when
// the escape is itself a wildcard, has two characters, or is a surrogate pair, which is two units.
TEST(DSILikeMatcherTest, BadEscapesAreRefused)
{
    const struct
    {
        const char16_t* m_pattern;
        const char16_t* m_escape;
        const char* m_state;
    } cases[] = {
        {u"a\\", u"\\", "22025"}, {u"\\a", u"\\", "22025"}, {u"ab", u"%", "22019"},
        {u"ab", u"_", "22019"},   {u"ab", u"ab", "22019"},  {u"ab", u"\U0001F600", "22019"},
    };
    for (const auto& c : cases)
    {
        try
        {
            // Building the matcher must already throw; no value is ever matched.
            DSILikeMatcher(Text(c.m_pattern), Text(c.m_escape));
            ADD_FAILURE() << "no failure for " << Text(c.m_pattern).GetAsUTF8();
        }
        catch (const ErrorException& e)
        {
            // Only the first five characters of the SQL state are compared, the length of an
            // SQLSTATE code.
            EXPECT_EQ(c.m_state, std::string(Corvo::Support::SQLState(e.GetDiagState()).GetChars(), 5))
                << Text(c.m_pattern).GetAsUTF8();
        }
    }
}
