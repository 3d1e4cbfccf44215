/*
 * Exercises the string helpers with worked inputs: ASCII case-insensitive comparison, trimming,
 * replace and remove, splitting, formatting, the C-string routines (quote, join, key/value lists,
 * bracket matching) and sized-key ordering. The C routines return heap buffers that the caller
 * frees. The last test switches to a Turkish locale to show that case folding does not depend on
 * the C library's locale.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Common/TestLocale.h"
#include "tools/siconv.h"
#include "tools/strutil.h"

using namespace Corvo;

TEST(StrUtil, CaseInsensitiveComparisons)
{
    EXPECT_TRUE(StartsWithIgnoreCase(std::string("Server"), std::string("SERV")));
    EXPECT_FALSE(StartsWithIgnoreCase(std::string("Se"), std::string("SERV")));
    // An empty prefix matches any string.
    EXPECT_TRUE(StartsWithIgnoreCase(std::string("x"), std::string()));
    EXPECT_TRUE(EqualsIgnoreCase("UTF-8", "utf-8"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
    // Comparison uses the whole view length, so text after an embedded NUL still counts: "a\0b"
    // and "a\0c" differ.
    EXPECT_FALSE(EqualsIgnoreCase(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
    EXPECT_TRUE(EndsWithIgnoreCase("trace.LOG", ".log"));
}

TEST(StrUtil, TrimsAndEdits)
{
    std::string s = "abc \t\r\n";
    TrimRight(s);
    EXPECT_EQ("abc", s);
    s = "\v\fx";
    TrimLeft(s);
    EXPECT_EQ("x", s);
    s = " \t ";
    TrimRight(s);
    EXPECT_EQ("", s);

    struct
    {
        const char* in;
        const char* from;
        const char* to;
        const char* out;
    } replaces[] = {
        {"aaaa", "aa", "b", "bb"}, {"abab", "b", "bb", "abbabb"}, {"xyz", "", "q", "xyz"}, {"a.b", ".", "", "ab"}};
    for (auto& r : replaces)
    {
        std::string t = r.in;
        ReplaceAll(t, r.from, r.to);
        EXPECT_EQ(r.out, t) << r.in;
    }
    s = "aXbXc";
    ReplaceAll(s, 'X', "--");
    EXPECT_EQ("a--b--c", s);
    s = "aaab";
    // Removal is a single pass: "aaab" loses one "aa" and the leftover "a" joins "b" without being
    // removed again.
    RemoveAll(s, "aa");
    EXPECT_EQ("ab", s);
    std::string log;
    EnsureLogExtension(log, "x.LOG");
    EXPECT_EQ("x.LOG", log);
    // A name that already ends in .LOG, in any case, is kept. "log" with no dot gets ".log"
    // appended.
    EnsureLogExtension(log, "log");
    EXPECT_EQ("log.log", log);
}

TEST(StrUtil, SplitAndTokenize)
{
    struct
    {
        const char* in;
        std::vector<std::string> pieces;
    } cases[] = {{"abc", {"abc"}}, {",", {"", ""}}, {"", {}}, {"a,,b", {"a", "", "b"}}, {"a,,b,", {"a", "", "b", ""}}};
    for (auto& c : cases)
    {
        std::vector<std::string> out;
        Split(c.in, ',', out);
        EXPECT_EQ(c.pieces, out) << c.in;
    }
    std::vector<std::string> tokens;
    // Runs of delimiter characters are skipped, so no empty tokens appear.
    Tokenize("  a  b;c ", " ;", tokens);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), tokens);
}

TEST(StrUtil, FormatStringBeyondScratch)
{
    std::string big(3000, 'z');
    // 3001 characters must come back whole, so the formatter cannot stop at a fixed-size scratch
    // buffer.
    EXPECT_EQ(big + "!", Support::FormatString("%s!", big.c_str()));
}

TEST(StrUtil, CTextRoutines)
{
    char* s = strsub("aaaa", "aa", "b");
    EXPECT_STREQ("bb", s);
    free(s);

    struct
    {
        const char* in;
        const char* out;
    } quotes[] = {{"a b", "\"a b\""},
                  {"say \"hi\" now", "'say \"hi\" now'"},
                  {"'done'", "'done'"},
                  {"plain", "plain"},
                  {"", "\"\""}};
    for (auto& q : quotes)
    {
        char* r = corvo_quote(q.in);
        EXPECT_STREQ(q.out, r) << q.in;
        free(r);
    }
    char buffer[16];
    EXPECT_STREQ("a b", corvo_unquote("\"a b\"", buffer, sizeof buffer));

    unsigned count = 0;
    char** parts = corvo_split(',', "a,b", &count);
    EXPECT_EQ(2u, count);
    EXPECT_STREQ("a", parts[0]);
    EXPECT_STREQ("b", parts[1]);
    // The returned array is terminated by a null pointer after count entries, and a single free
    // releases it.
    EXPECT_EQ(nullptr, parts[2]);
    free(parts);

    const char* texts[] = {"a", "b", "c", nullptr};
    // Passing -1 as the count makes the join stop at the null entry.
    char* joined = corvo_join('/', texts, -1);
    EXPECT_STREQ("a/b/c", joined);
    free(joined);

    char list[64] = "";
    corvo_kv_add(list, "k1", "v1", sizeof list);
    corvo_kv_add(list, "k2", "v22", sizeof list);
    // Entries are joined as key=value separated by single spaces.
    EXPECT_STREQ("k1=v1 k2=v22", list);
    ptrdiff_t length = 0;
    const char* value = corvo_kv_find(list, "k2", &length);
    EXPECT_EQ(std::string("v22"), std::string(value, length));
    // Keys must match whole, so "k" does not match "k1" or "k2". On a miss the length is set to
    // -1.
    EXPECT_EQ(nullptr, corvo_kv_find(list, "k", &length));
    EXPECT_EQ(-1, length);
    corvo_kv_remove(list, "k1");
    EXPECT_STREQ("k2=v22", list);

    const char* expr = "f(a, \")\", (b)) tail";
    // From the '(' at offset 1, the quoted ")" and the nested "(b)" are skipped, and the matching
    // ')' is at offset 13. Starting on a character that is not a bracket returns the same pointer.
    EXPECT_EQ(expr + 13, corvo_match_bracket(expr + 1));
    EXPECT_EQ(expr, corvo_match_bracket(expr));

    char digits[32];
    // The return value is the length written, 9 for "1,234,567".
    EXPECT_EQ(9, corvo_format_thousands(digits, 1234567));
    EXPECT_STREQ("1,234,567", digits);
    EXPECT_STREQ("LOOPBACK_FAST_PATH", corvo_sock_opt_name(14));
    EXPECT_STREQ("invalid sock_opt", corvo_sock_opt_name(15));
}

TEST(StrUtil, SizedCompareSortsNullsLast)
{
    corvo_sized a{"ab", 2}, b{"abc", 3}, null{nullptr, -1};
    // "ab" is a prefix of "abc", so it sorts first. A null value sorts after any text, and two
    // nulls are equal.
    EXPECT_LT(corvo_sized_cmp(a, b), 0);
    EXPECT_GT(corvo_sized_cmp(null, a), 0);
    EXPECT_EQ(0, corvo_sized_cmp(null, null));
    corvo_sized k1[] = {a, null}, k2[] = {a, b};
    // The second keys are null and "abc", and null sorts last, so the result is positive.
    EXPECT_GT(corvo_keycmp(2, 0, k1, k2), 0);
    EXPECT_LT(corvo_keycmp(2, 2, k1, k2), 0);
    // The key length is the sum of the part lengths: 2 + 3 = 5.
    EXPECT_EQ(5u, corvo_keylen(k2, 2));
}

// Under a Turkish locale the C library maps 'I' to itself in lower case: names must still match.
TEST(StrUtil, NamesMatchUnderTurkishLocale)
{
    Corvo::Test::ScopedLocale turkish("tr_TR.UTF-8");
    ASSERT_TRUE(turkish.Switched());
    EXPECT_TRUE(EqualsIgnoreCase("LATIN1", "latin1"));
    EXPECT_TRUE(StartsWithIgnoreCase(std::string_view("TRACEFILE"), std::string_view("tracefi")));
    EXPECT_TRUE(EndsWithIgnoreCase("driver.LOG", ".log"));
    std::string name = "Fixed";
    StringToUpper(name);
    EXPECT_EQ("FIXED", name);
    StringToLower(name);
    EXPECT_EQ("fixed", name);
    // The two spellings of the character set map to the same type code under this locale too.
    EXPECT_EQ(5, siconv_type("LATIN1"));
    EXPECT_EQ(5, siconv_type("ISO-8859-1"));
}
