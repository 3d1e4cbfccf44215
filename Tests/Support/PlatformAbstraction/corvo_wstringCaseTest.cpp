/*
 * Checks case-insensitive comparison of corvo_wstring two ways: by the ICU default locale and by
 * locale-independent case folding. It also checks upper and lower mapping under a default or US
 * locale, regex matching and replacement, and aborts on bad arguments. The default locale is
 * process-wide ICU state, so each locale test sets it inside a fresh child process and cannot
 * affect the others.
 */
#include "corvo_wstring.h"

#include "ExpectError.h"
#include "Common/ChildProcess.h"
#include "FreshProcess.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <stdexcept>

using namespace Corvo::Support;

namespace {
// The default locale is process-wide ICU state. Because ASSERT_TRUE sits in a void helper, a
// failure returns only from this helper and the calling test carries on.
void SetDefaultLocale(const char* in_name)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(in_name), status);
    ASSERT_TRUE(U_SUCCESS(status));
}

// Each row gives two expectations for the same pair: equalByLocale for comparisons that follow the
// default locale, equalByFolding for CASE_INSENSITIVE_FOLDED.
struct CaseRow
{
    const char16_t* left;
    const char16_t* right;
    bool equalByLocale;
    bool equalByFolding;
};

// Three of the four calls must agree with equalByLocale. This pins the default
// CaseInsensitiveCompare and IsEqual(right, false) to the locale rules; the index streamed on each
// check names the failing row.
void ExpectCaseRows(const CaseRow* in_rows, std::size_t in_count)
{
    for (std::size_t i = 0; i < in_count; ++i)
    {
        const corvo_wstring left(in_rows[i].left);
        const corvo_wstring right(in_rows[i].right);
        EXPECT_EQ(in_rows[i].equalByLocale, left.IsEqualCaseInsensitive(right, CASE_INSENSITIVE_LOCALE)) << i;
        EXPECT_EQ(in_rows[i].equalByLocale, 0 == left.CaseInsensitiveCompare(right)) << i;
        EXPECT_EQ(in_rows[i].equalByLocale, left.IsEqual(right, false)) << i;
        EXPECT_EQ(in_rows[i].equalByFolding, left.IsEqualCaseInsensitive(right, CASE_INSENSITIVE_FOLDED)) << i;
    }
}
} // namespace

TEST(corvo_wstringCase, ComparisonOutsideTurkicLocales)
{
    const CorvoTest::FreshProcessChildren fresh;
    CORVO_IN_CHILD("", {
        SetDefaultLocale("en_US");
        const CaseRow rows[] = {
            {u"FILE", u"file", true, true},
            {u"\u0130STANBUL", u"istanbul", false, true},
            {u"I", u"i", true, true},
            {u"I", u"\u0131", false, false},
            {u"Stra\u00DFe", u"STRASSE", true, true},
            {u"abc", u"abd", false, false},
        };
        ExpectCaseRows(rows, std::size(rows));
        EXPECT_EQ(0, corvo_wstring(u"abcX").CaseInsensitiveCompare(corvo_wstring(u"ABCy"), 3));
        EXPECT_EQ(0, corvo_wstring(u"abcX").CaseInsensitiveCompare(corvo_wstring(u"ABCy"), 3, CASE_INSENSITIVE_FOLDED));
        EXPECT_GT(0, corvo_wstring(u"abc").CaseInsensitiveCompare(corvo_wstring(u"ABD")));
        EXPECT_LT(0, corvo_wstring(u"b").CaseInsensitiveCompare(corvo_wstring(u"A"), CASE_INSENSITIVE_FOLDED));
    });
}

TEST(corvo_wstringCase, ComparisonUnderTurkishLocale)
{
    const CorvoTest::FreshProcessChildren fresh;
    CORVO_IN_CHILD("", {
        SetDefaultLocale("tr_TR");
        const CaseRow rows[] = {
            {u"I", u"i", false, true},
            {u"I", u"\u0131", true, false},
            {u"\u0130", u"i", true, true},
            {u"FILE", u"file", false, true},
        };
        ExpectCaseRows(rows, std::size(rows));
    });
}

TEST(corvo_wstringCase, ComparisonUnderAzeriLocale)
{
    const CorvoTest::FreshProcessChildren fresh;
    CORVO_IN_CHILD("", {
        SetDefaultLocale("az");
        EXPECT_FALSE(corvo_wstring(u"I").IsEqualCaseInsensitive(corvo_wstring(u"i")));
        EXPECT_TRUE(corvo_wstring(u"I").IsEqualCaseInsensitive(corvo_wstring(u"i"), CASE_INSENSITIVE_FOLDED));
    });
}

TEST(corvo_wstringCase, Mapping)
{
    const CorvoTest::FreshProcessChildren fresh;
    CORVO_IN_CHILD("", {
        SetDefaultLocale("tr_TR");
        EXPECT_EQ(corvo_wstring(u"STRASSE"), corvo_wstring(u"stra\u00DFe").ToUpper(CASE_LOCALE_US));
        EXPECT_EQ(corvo_wstring(u"TITLE"), corvo_wstring(u"title").ToUpper(CASE_LOCALE_US));
        EXPECT_EQ(corvo_wstring(u"T\u0130TLE"), corvo_wstring(u"title").ToUpper());
        EXPECT_EQ(corvo_wstring(u"\u0131"), corvo_wstring(u"I").ToLower());
        EXPECT_EQ(corvo_wstring(u"i"), corvo_wstring(u"I").ToLower(CASE_LOCALE_US));
        EXPECT_TRUE(corvo_wstring().ToLower().IsNull());
    });
}

TEST(corvo_wstringCase, RegexMatch)
{
    const corvo_wstring text(u"xa12y");
    // start is both input and output: the search begins at it, and on success it and length
    // receive the match, here "a12" at 1 with length 3.
    corvo_int32 start = 0;
    corvo_int32 length = -5;
    EXPECT_TRUE(text.RegexMatch(corvo_wstring(u"a[0-9]+"), start, length));
    EXPECT_EQ(1, start);
    EXPECT_EQ(3, length);
    // Searching from 3 skips the "a12", and a failed match leaves start and length as they were.
    start = 3;
    length = -5;
    EXPECT_FALSE(text.RegexMatch(corvo_wstring(u"a[0-9]+"), start, length));
    EXPECT_EQ(3, start);
    EXPECT_EQ(-5, length);
    start = 0;
    // With flags 2, the pattern "A1" matches the "a1" in the text.
    EXPECT_TRUE(text.RegexMatch(corvo_wstring(u"A1"), start, length, 2));
    EXPECT_EQ(1, start);
    start = 0;
    // A malformed pattern or a start beyond the text throws ICURegexError carrying the pattern as
    // its parameter.
    CORVO_EXPECT_ERROR(text.RegexMatch(corvo_wstring(u"("), start, length), ErrorException, "ICURegexError", "(");
    start = 99;
    CORVO_EXPECT_ERROR(text.RegexMatch(corvo_wstring(u"a"), start, length), ErrorException, "ICURegexError", "a");
}

TEST(corvo_wstringCase, RegexReplace)
{
    // By default every match is replaced; CORVO_REGEX_REPLACE_FIRST stops after the first, and $1
    // and $2 refer to groups.
    EXPECT_EQ(corvo_wstring(u"a#b#"),
              corvo_wstring(u"a1b2").RegexReplace(corvo_wstring(u"[0-9]"), corvo_wstring(u"#")));
    EXPECT_EQ(corvo_wstring(u"a#b2"), corvo_wstring(u"a1b2").RegexReplace(corvo_wstring(u"[0-9]"), corvo_wstring(u"#"),
                                                                          CORVO_REGEX_REPLACE_FIRST));
    EXPECT_EQ(corvo_wstring(u"a1x2"), corvo_wstring(u"a1b2").RegexReplace(corvo_wstring(u"B"), corvo_wstring(u"x"), 2));
    EXPECT_EQ(corvo_wstring(u"2-1"),
              corvo_wstring(u"1-2").RegexReplace(corvo_wstring(u"(\\d)-(\\d)"), corvo_wstring(u"$2-$1")));
    // Bits outside the valid flags are ignored by RegexReplace.
    EXPECT_EQ(corvo_wstring(u"ab"), corvo_wstring(u"ab").RegexReplace(corvo_wstring(u"x"), corvo_wstring(u"y"), 0x100));
    // A failed replacement must leave the string untouched.
    corvo_wstring unchanged(u"keep");
    CORVO_EXPECT_ERROR(unchanged.RegexReplace(corvo_wstring(u"("), corvo_wstring(u"y")), ErrorException,
                       "ICURegexError", "(");
    EXPECT_EQ(corvo_wstring(u"keep"), unchanged);
}

TEST(corvo_wstringCaseDeathTest, ProgrammingErrorsAbort)
{
    corvo_int32 start = 0;
    corvo_int32 length = 0;
    // Flags 1 is refused by an assertion naming in_flags. Comparing a null string and out-of-range
    // enum values also abort instead of throwing.
    EXPECT_DEATH(corvo_wstring(u"x").RegexMatch(corvo_wstring(u"x"), start, length, 1), "in_flags");
    EXPECT_DEATH(corvo_wstring().DoCaseInsensitiveCompare(corvo_wstring(u"x"), CASE_INSENSITIVE_LOCALE), "m_string");
    EXPECT_DEATH(
        corvo_wstring(u"x").DoCaseInsensitiveCompare(corvo_wstring(u"x"), static_cast<CaseInsensitiveBehaviour>(7)),
        "Invalid enum value 7");
    EXPECT_DEATH(corvo_wstring(u"x").ToUpper(static_cast<CaseMappingLocale>(9)), "Invalid enum value 9");
}
