/*
 * Checks the ASCII helpers against plain byte ranges for all 256 char values, once in the default
 * locale and once under a Turkish locale whose C library maps i differently. It also checks
 * case-insensitive comparison, equality, prefix and suffix tests, the copying case converters, and
 * a case-insensitive map comparator. Compile-time assertions cover the constexpr parts: hex digit
 * values, and that characters outside ASCII, such as dotted and dotless I, never match an ASCII
 * letter.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "Common/TestLocale.h"
#include "tools/ascii.h"

using namespace Corvo;

namespace {
// Every byte against its class by definition; the helpers must not depend on the locale.
void ExpectAsciiClasses()
{
    // b runs as an int so the loop can end after 255. c has the same bits as a char, which is
    // negative above 127 where char is signed, and every such byte is expected in no class and
    // unchanged by the case mapping.
    for (int b = 0; b < 256; ++b)
    {
        const char c = static_cast<char>(b);
        const bool upper = (b >= 'A' && b <= 'Z');
        const bool lower = (b >= 'a' && b <= 'z');
        const bool digit = (b >= '0' && b <= '9');
        SCOPED_TRACE(b);
        // Blank means a space or a byte from 9 to 13: tab, line feed, vertical tab, form feed and
        // carriage return.
        EXPECT_EQ(b == ' ' || (b >= 9 && b <= 13), Ascii::IsBlank(c));
        EXPECT_EQ(digit, Ascii::IsDigit(c));
        EXPECT_EQ(upper, Ascii::IsUpper(c));
        EXPECT_EQ(lower, Ascii::IsLower(c));
        EXPECT_EQ(upper || lower || digit, Ascii::IsAlnum(c));
        EXPECT_EQ(digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'), Ascii::IsHexDigit(c));
        // Case mapping shifts by 32 only for the 26 letters of each case. Every other byte, 0xC4
        // and 0xE4 included, maps to itself.
        EXPECT_EQ(lower ? static_cast<char>(b - 32) : c, Ascii::ToUpper(c));
        EXPECT_EQ(upper ? static_cast<char>(b + 32) : c, Ascii::ToLower(c));
        EXPECT_EQ(Ascii::ToUpper(c), static_cast<char>(Ascii::ToUpper(static_cast<char16_t>(b))));
    }
}
} // namespace

static_assert(Ascii::HexValue('f') == 15 && Ascii::HexValue('A') == 10 && Ascii::HexValue('9') == 9);
// U+FF10, a fullwidth digit, gives -1 just like g.
static_assert(Ascii::HexValue('g') == -1 && Ascii::HexValue(u'\uFF10') == -1);
static_assert(Ascii::EqualsIgnoreCase("ExtraCredential", "EXTRACREDENTIAL"));
static_assert(!Ascii::EqualsIgnoreCase(u"\u0130", u"i") && !Ascii::EqualsIgnoreCase(u"\u0131", u"I"));
// UTF-16 text against an ASCII word; a code unit beyond ASCII matches no byte.
static_assert(Ascii::EqualsIgnoreCase(u"Select", "SELECT") && Ascii::StartsWithIgnoreCase(U"INTERVAL '1'", "interval"));
// Even when a code unit's value equals a byte, as U+00C4 and 0xC4 do, anything beyond ASCII
// matches nothing.
static_assert(!Ascii::EqualsIgnoreCase(u"\u0149", "I") && !Ascii::EqualsIgnoreCase(u"\u00C4", "\xC4"));

TEST(Ascii, ClassesAndCaseUnderTurkishLocale)
{
    ExpectAsciiClasses();
    Corvo::Test::ScopedLocale turkish("tr_TR.UTF-8");
    // If the locale did not switch, the second pass would run under the old locale and prove
    // nothing.
    ASSERT_TRUE(turkish.Switched());
    // The C library's own mapping under this locale is what the helpers stand in for.
    EXPECT_NE('I', std::toupper('i'));
    ExpectAsciiClasses();
    EXPECT_TRUE(Ascii::EqualsIgnoreCase("LogFileSize", "LOGFILESIZE"));
    EXPECT_TRUE(Ascii::EqualsIgnoreCase(u"EncryptSwapFile", u"encryptswapfile"));
}

TEST(Ascii, TextComparisons)
{
    struct Case
    {
        const char* left;
        const char* right;
        int compare;
    };
    // Results are exactly -1, 0 or 1, since the swapped call expects the negated value. "_" (0x5F)
    // before "a" shows folding is to lower case: upper-casing would compare 0x5F with 'A' (0x41)
    // and give 1. Bytes above 127 are not folded and compare as unsigned, so "i" (0x69) sorts
    // before 0xC4.
    const Case cases[] = {{"", "", 0},   {"abc", "ABC", 0}, {"abc", "ABD", -1},   {"ab", "ABC", -1},
                          {"b", "A", 1}, {"_", "a", -1},    {"\xC4", "\xE4", -1}, {"i", "\xC4\xB0", -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        EXPECT_EQ(c.compare, Ascii::CompareIgnoreCase(c.left, c.right));
        EXPECT_EQ(-c.compare, Ascii::CompareIgnoreCase(c.right, c.left));
        EXPECT_EQ(0 == c.compare, Ascii::EqualsIgnoreCase(std::string(c.left), c.right));
    }
    EXPECT_TRUE(Ascii::StartsWithIgnoreCase("LOG_DEBUG", "log_"));
    EXPECT_FALSE(Ascii::StartsWithIgnoreCase("LO", "log_"));
    EXPECT_TRUE(Ascii::EndsWithIgnoreCase("trace.LOG", ".log"));
    EXPECT_FALSE(Ascii::EndsWithIgnoreCase("g", ".log"));
    // Only ASCII letters change; the UTF-8 bytes C3 A4 pass through untouched.
    EXPECT_EQ("UTF-8 \xC3\xA4", Ascii::UpperCopy("utf-8 \xC3\xA4"));
    EXPECT_EQ(u"latin1", Ascii::LowerCopy(u"LATIN1"));

    std::map<std::string, int, Ascii::LessIgnoreCase> settings{{"LogLevel", 1}};
    EXPECT_EQ(1u, settings.count("LOGLEVEL"));
    // count with a string_view compiles only if LessIgnoreCase is a transparent comparator,
    // because std::string cannot be built implicitly from a string_view.
    EXPECT_EQ(1u, settings.count(std::string_view("loglevel")));
}
