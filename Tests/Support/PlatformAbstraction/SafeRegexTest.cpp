/*
 * Drives SafeRegex, which reports ICU errors, over the pattern used to split connection strings.
 * Successive Find calls walk the matches. Capture groups map to the star (2), key (3), option (4),
 * braced value (5) and plain value (6). Copying, a 200000-character value and compile and index
 * errors are checked too.
 */
#include "SafeRegex.h"
#include "SupportException.h"

#include "ExpectError.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvo::Support;

namespace {
// The connection-string pattern the driver splits ODBC connection strings with.
const char CONNECTION_PATTERN[] =
    "(?:\\s|;)*((\\*)?([^:=]+)(?::([^=]+))?=(?:(?:\\{((?:(?:[^}])|(?:\\}\\}))*)\\})|([^;]*)))?";

// Returns the group's text, cut from the start and end offsets and converted to UTF-8, or "-" when
// the group took no part in the match.
std::string Group(const corvo_wstring& in_text, SafeRegex& in_regex, corvo_int32 in_group)
{
    if (!in_regex.HasGroup(in_group))
    {
        return "-";
    }
    const corvo_int32 start = in_regex.GetGroupStart(in_group);
    return in_text.Substr(start, in_regex.GetGroupEnd(in_group) - start).GetAsUTF8();
}
} // namespace

TEST(SafeRegex, SplitsConnectionStrings)
{
    SafeRegex regex(CONNECTION_PATTERN, 0);
    // In PWD={a;b}}c} the braces keep the semicolon inside the value, and group 5 returns a;b}}c
    // with the doubled brace left as written.
    const corvo_wstring text(u"DSN=trino; PWD={a;b}}c};*Key:opt=v");
    regex.SetText(text);
    struct Expected
    {
        const char* key;
        const char* braced;
        const char* plain;
        const char* star;
        const char* option;
    };
    const Expected expected[] = {
        {"DSN", "-", "trino", "-", "-"},
        {"PWD", "a;b}}c", "-", "-", "-"},
        {"Key", "-", "v", "*", "opt"},
    };
    corvo_int32 position = 0;
    for (const Expected& e : expected)
    {
        ASSERT_TRUE(regex.Find(position));
        EXPECT_EQ(e.key, Group(text, regex, 3));
        EXPECT_EQ(e.braced, Group(text, regex, 5));
        EXPECT_EQ(e.plain, Group(text, regex, 6));
        EXPECT_EQ(e.star, Group(text, regex, 2));
        EXPECT_EQ(e.option, Group(text, regex, 4));
        // The next search starts where the whole match (group 0) ended; leading spaces and
        // semicolons are skipped by the pattern's separator prefix.
        position = regex.GetGroupEnd(0);
    }
    // Trailing separators match emptily; past the end nothing matches and nothing throws.
    EXPECT_FALSE(regex.Find(text.GetLength()) && regex.HasGroup(1));

    // The copy takes its own text and matches it independently of the original.
    SafeRegex copy(regex);
    const corvo_wstring other(u"UID=me");
    copy.SetText(other);
    ASSERT_TRUE(copy.Find(0));
    EXPECT_EQ("me", Group(other, copy, 6));
}

TEST(SafeRegex, LongInputsFitTheRaisedStackLimit)
{
    SafeRegex regex(CONNECTION_PATTERN, 0);
    const corvo_wstring text(corvo_wstring(u"K={") + corvo_wstring('x', 200000) + corvo_wstring(u"}"));
    regex.SetText(text);
    ASSERT_TRUE(regex.Find(0));
    // The braced group must span all 200000 characters.
    EXPECT_EQ(200000, regex.GetGroupEnd(5) - regex.GetGroupStart(5));
}

TEST(SafeRegex, CompileFailureThrows)
{
    // An unbalanced parenthesis fails when compiling, and a start offset of 10 in a 3-character
    // text fails the search.
    CORVO_EXPECT_ERROR(SafeRegex("(", 0), SupportException, "ICUError", "uregex_openC", "U_REGEX_MISMATCHED_PAREN");
    SafeRegex regex("a", 0);
    regex.SetText(corvo_wstring(u"bab"));
    CORVO_EXPECT_ERROR(regex.Find(10), SupportException, "ICUError", "uregex_find", "U_INDEX_OUTOFBOUNDS_ERROR");
}
