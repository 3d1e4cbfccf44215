#include "corvo_wstring.h"


#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Corvo::Support;

namespace Corvo::Support {
void PrintTo(const corvo_wstring& in_string, std::ostream* out_stream)
{
    *out_stream << (in_string.IsNull() ? std::string("N") : "'" + in_string.GetAsUTF8() + "'");
}
} // namespace Corvo::Support

namespace {
// "N" for the NULL string, else the text in quotes (so the empty string reads '').
std::string D(const corvo_wstring& in_string)
{
    return in_string.IsNull() ? std::string("N") : "'" + in_string.GetAsUTF8() + "'";
}

std::string B(bool in_value)
{
    return in_value ? "true" : "false";
}

std::string I(corvo_int32 in_value)
{
    return std::to_string(in_value);
}

const corvo_wstring X(u"x");
} // namespace

// Every operation run once on the NULL string N and once on the empty string E: the two must
// differ exactly where NULL has a rule of its own.
TEST(corvo_wstring, NullRulesAgainstEmpty)
{
    using Op = std::function<std::string(corvo_wstring&)>;
    struct Row
    {
        const char* operation;
        Op run;
        const char* onNull;
        const char* onEmpty;
    };
    const Row rows[] = {
        {"copy", [](corvo_wstring& s) { return D(corvo_wstring(s)); }, "N", "''"},
        {"copy assign to x",
         [](corvo_wstring& s) {
             corvo_wstring t(u"x");
             t = s;
             return D(t);
         },
         "N", "''"},
        {"copy assign to N",
         [](corvo_wstring& s) {
             corvo_wstring t;
             t = s;
             return D(t);
         },
         "N", "''"},
        {"move",
         [](corvo_wstring& s) {
             corvo_wstring t(std::move(s));
             return D(t) + D(s);
         },
         "NN", "''N"},
        {"Substr", [](corvo_wstring& s) { return D(s.Substr(0)) + D(s.Substr(0, 5)); }, "NN", "''''"},
        {"Repeat", [](corvo_wstring& s) { return D(s.Repeat(3)); }, "N", "''"},
        {"lengths",
         [](corvo_wstring& s) { return I(s.GetLength()) + I(s.GetLengthInBytes()) + I(s.GetNumCodePoints()); }, "000",
         "000"},
        {"GetConstBuffer", [](corvo_wstring& s) { return B(nullptr == s.GetConstBuffer()); }, "true", "false"},
        {"IsNull", [](corvo_wstring& s) { return B(s.IsNull()); }, "true", "false"},
        {"== N", [](corvo_wstring& s) { return B(s == corvo_wstring()); }, "true", "false"},
        {"== E", [](corvo_wstring& s) { return B(s == corvo_wstring(u"")); }, "false", "true"},
        {"< E, E <", [](corvo_wstring& s) { return B(s < corvo_wstring(u"")) + B(corvo_wstring(u"") < s); },
         "truefalse", "falsefalse"},
        {"< x, > x", [](corvo_wstring& s) { return B(s < X) + B(s > X); }, "truefalse", "truefalse"},
        {"Compare E, E Compare",
         [](corvo_wstring& s) { return I(s.Compare(corvo_wstring(u""))) + I(corvo_wstring(u"").Compare(s)); }, "-11",
         "00"},
        {"Compare N", [](corvo_wstring& s) { return I(s.Compare(corvo_wstring())) + I(corvo_wstring().Compare(s)); },
         "00", "1-1"},
        {"Compare length, CompareRange",
         [](corvo_wstring& s) { return I(s.Compare(X, 1)) + I(s.CompareRange(X, 0, 1)); }, "-1-1", "-1-1"},
        {"IsEqual E",
         [](corvo_wstring& s) { return B(s.IsEqual(corvo_wstring(u""))) + B(s.IsEqual(corvo_wstring(), false)); },
         "falsetrue", "truefalse"},
        {"IndexOf",
         [](corvo_wstring& s) { return I(s.IndexOf(X)) + I(X.IndexOf(s)) + I(s.LastIndexOf(X)) + I(X.LastIndexOf(s)); },
         "-1-1-1-1", "-1-1-1-1"},
        {"FindFirstNotOf", [](corvo_wstring& s) { return I(s.FindFirstNotOf(X)) + I(X.FindFirstNotOf(s)); }, "-1-1",
         "-10"},
        {"StartsWith", [](corvo_wstring& s) { return B(s.StartsWith(X)) + B(X.StartsWith(s)); }, "falsefalse",
         "falsetrue"},
        {"IsAlphaAt",
         [](corvo_wstring& s) {
             return B(s.IsAlphaAt(0) || s.IsAlphaNumericAt(0) || s.IsDigitAt(0) || s.IsWhitespaceAt(0));
         },
         "false", "false"},
        {"s += x",
         [](corvo_wstring& s) {
             s += X;
             return D(s);
         },
         "'x'", "'x'"},
        {"x += s",
         [](corvo_wstring& s) {
             corvo_wstring t(X);
             t += s;
             return D(t);
         },
         "'x'", "'x'"},
        {"s += s",
         [](corvo_wstring& s) {
             s += corvo_wstring(s);
             return D(s);
         },
         "N", "''"},
        {"s + x, x + s, s + s", [](corvo_wstring& s) { return D(s + X) + D(X + s) + D(s + s); }, "'x''x'N", "'x''x'''"},
        {"Insert", [](corvo_wstring& s) { return D(s.Insert(0, X)); }, "N", "'x'"},
        {"Replace", [](corvo_wstring& s) { return D(s.Replace(0, 0, u'y')); }, "N", "'y'"},
        {"ReplaceAll", [](corvo_wstring& s) { return D(s.ReplaceAll(X, X)) + D(X.Substr(0).ReplaceAll(X, s)); }, "N'x'",
         "''''"},
        {"Remove, TruncateAtNul", [](corvo_wstring& s) { return D(s.Remove(0, 1)) + D(s.TruncateAtNul()); }, "NN",
         "''''"},
        {"Trim", [](corvo_wstring& s) { return D(s.Trim()) + D(s.TrimLeft()) + D(s.TrimRight()); }, "NNN", "''''''"},
        {"case mapping", [](corvo_wstring& s) { return D(s.ToLower()) + D(s.ToUpper(CASE_LOCALE_US)); }, "NN", "''''"},
        {"PadTrailing",
         [](corvo_wstring& s) {
             const bool changed = s.PadTrailing(2, u'-');
             return D(s) + B(changed);
         },
         "'--'true", "'--'true"},
        {"Tokenize",
         [](corvo_wstring& s) {
             corvo_int32 pos = 0;
             const corvo_wstring t = s.Tokenize(pos, X);
             return D(t) + I(pos);
         },
         "N-1", "N-1"},
        {"Join of one",
         [](corvo_wstring& s) {
             std::vector<corvo_wstring> v{s};
             return D(corvo_wstring::Join(v.begin(), v.end(), X));
         },
         "''", "''"},
        {"Join of two",
         [](corvo_wstring& s) {
             std::vector<corvo_wstring> v{s, s};
             return D(corvo_wstring::Join(v.begin(), v.end(), X));
         },
         "'x'", "'x'"},
        {"GetWritableBuffer()", [](corvo_wstring& s) { return B(nullptr == s.GetWritableBuffer()) + D(s); }, "trueN",
         "false''"},
        {"GetWritableBuffer(8)",
         [](corvo_wstring& s) {
             s.GetWritableBuffer(8)[0] = u'w';
             s.ReleaseWritableBuffer(2);
             return D(s);
         },
         "'w'", "'w'"},
        {"CaseInsensitiveCompare",
         [](corvo_wstring& s) {
             return I(s.CaseInsensitiveCompare(corvo_wstring())) + I(s.CaseInsensitiveCompare(corvo_wstring(u""))) +
                    I(corvo_wstring(u"").CaseInsensitiveCompare(s, CASE_INSENSITIVE_FOLDED));
         },
         "0-11", "100"},
        {"IsEqualCaseInsensitive",
         [](corvo_wstring& s) {
             return B(s.IsEqualCaseInsensitive(corvo_wstring())) +
                    B(s.IsEqualCaseInsensitive(corvo_wstring(u""), CASE_INSENSITIVE_FOLDED));
         },
         "truefalse", "falsetrue"},
        {"GetAsUTF8, GetAsPlatformWString",
         [](corvo_wstring& s) { return s.GetAsUTF8() + std::to_string(s.GetAsPlatformWString().size()); }, "0", "0"},
    };
    for (const Row& row : rows)
    {
        corvo_wstring n;
        corvo_wstring e(u"");
        EXPECT_EQ(row.onNull, row.run(n)) << row.operation << " on N";
        EXPECT_EQ(row.onEmpty, row.run(e)) << row.operation << " on E";
    }
}

TEST(corvo_wstring, ConstructionGivesNullOnlyFromNullSources)
{
    struct Row
    {
        const char* source;
        corvo_wstring value;
        bool isNull;
    };
    const char* nullNarrow = nullptr;
    const char16_t* nullWide = nullptr;
    const wchar_t* nullPlatform = nullptr;
    corvo_wstring setFromNull(u"z");
    setFromNull.SetFromUTF8(nullptr, CORVO_NTS);
    corvo_wstring assigned(u"z");
    assigned = nullNarrow;
    const Row rows[] = {
        {"default", corvo_wstring(), true},
        {"null const char*", corvo_wstring(nullNarrow), true},
        {"null const char*, length", corvo_wstring(nullNarrow, 4), true},
        {"null char16_t*", corvo_wstring(nullWide), true},
        {"null char16_t*, length", corvo_wstring(nullWide, 4), true},
        {"null wchar_t*", corvo_wstring(nullPlatform), true},
        {"null buffer", corvo_wstring(static_cast<const void*>(nullptr), 4, ENC_UTF8), true},
        {"null string_view", corvo_wstring(std::string_view(), ENC_UTF8), true},
        {"CreateFromUTF8(null)", corvo_wstring::CreateFromUTF8(nullptr, CORVO_NTS), true},
        {"assigned null const char*", assigned, true},
        {"std::string()", corvo_wstring(std::string()), false},
        {"std::u16string()", corvo_wstring(std::u16string()), false},
        {"std::wstring()", corvo_wstring(std::wstring()), false},
        {"char, 0", corvo_wstring('A', 0), false},
        {"SetFromUTF8(null)", setFromNull, false},
        {"\"\"", corvo_wstring(""), false},
        {"empty string_view", corvo_wstring(std::string_view("", 0), ENC_UTF8), false},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.isNull, row.value.IsNull()) << row.source;
        EXPECT_EQ(0, row.value.GetLength()) << row.source;
    }
}

TEST(corvo_wstring, ConstructorsAgree)
{
    const corvo_wstring expected(u"h\u00E9llo \U0001F600");
    EXPECT_EQ(expected, corvo_wstring(std::u16string(u"h\u00E9llo \U0001F600")));
    EXPECT_EQ(expected, corvo_wstring(L"h\u00E9llo \U0001F600"));
    EXPECT_EQ(expected, corvo_wstring(std::wstring(L"h\u00E9llo \U0001F600")));
    EXPECT_EQ(expected, corvo_wstring::CreateFromUTF8("h\xC3\xA9llo \xF0\x9F\x98\x80", CORVO_NTS));
    EXPECT_EQ(expected, corvo_wstring(std::string_view("h\xC3\xA9llo \xF0\x9F\x98\x80"), ENC_UTF8));
    EXPECT_EQ(corvo_wstring(u"ab"), corvo_wstring(u"abc", 2));
    EXPECT_EQ(corvo_wstring(u"ab"), corvo_wstring("ab"));
    EXPECT_EQ(corvo_wstring(u"ab"), corvo_wstring(std::string("ab")));
    EXPECT_EQ(corvo_wstring(u"ab"), corvo_wstring("abc", 2));
    EXPECT_EQ(corvo_wstring(u"AAA"), corvo_wstring('A', 3));
    EXPECT_EQ(corvo_wstring(u"\uFFE9"), corvo_wstring('\xE9', 1));
    EXPECT_EQ(8, expected.GetLength());
    EXPECT_EQ(7, expected.GetNumCodePoints());
    EXPECT_EQ(U'\U0001F600', expected.Char32At(6));
    EXPECT_EQ(U'\U0001F600', expected.Char32At(7));
    EXPECT_EQ(8, expected.MoveIndex32(5, 2));
    EXPECT_EQ(5, expected.MoveIndex32(6, -1));
    EXPECT_EQ(u'\u00E9', expected.CodeUnitAt(1));
    EXPECT_TRUE(expected.IsAlphaAt(1));
    EXPECT_TRUE(expected.IsWhitespaceAt(5));
    EXPECT_FALSE(expected.IsDigitAt(0));
}

TEST(corvo_wstring, EditingAndSearch)
{
    corvo_wstring s(u"\t x");
    EXPECT_EQ(corvo_wstring(u"x"), s.TrimLeft());
    EXPECT_EQ(corvo_wstring(u"\u00A0x"), corvo_wstring(u"\u00A0x").TrimLeft());
    EXPECT_EQ(corvo_wstring(u"\nx"), corvo_wstring(u"\nx \t").TrimRight());
    EXPECT_EQ(corvo_wstring(u"x"), corvo_wstring(u"\n x\u2003 ").Trim());
    // A no-break space is not white space to ICU.
    EXPECT_EQ(corvo_wstring(u"\u00A0x"), corvo_wstring(u"\u00A0x").Trim());

    EXPECT_EQ(2, corvo_wstring(u"  x").FindFirstNotOf(corvo_wstring(u" \t")));
    EXPECT_EQ(-1, corvo_wstring(u"   ").FindFirstNotOf(corvo_wstring(u" \t")));
    EXPECT_EQ(-1, corvo_wstring(u"  x").FindFirstNotOf(corvo_wstring(u" \t"), 5));
    EXPECT_EQ(2, corvo_wstring(u"  x").FindFirstNotOf(corvo_wstring(u" \t"), -4));

    const corvo_wstring text(u"abcabc");
    EXPECT_EQ(3, text.IndexOf(corvo_wstring(u"abc"), 1));
    EXPECT_EQ(3, text.LastIndexOf(corvo_wstring(u"abc")));
    EXPECT_EQ(-1, text.IndexOf(corvo_wstring(u"abd")));
    EXPECT_TRUE(text.StartsWith(corvo_wstring(u"ab")));
    EXPECT_FALSE(text.StartsWith(corvo_wstring(u"abcabcd")));

    EXPECT_EQ(corvo_wstring(u"aXbc"), corvo_wstring(u"abc").Insert(1, corvo_wstring(u"X")));
    EXPECT_EQ(corvo_wstring(u"abcX"), corvo_wstring(u"abc").Insert(10, corvo_wstring(u"X")));
    EXPECT_EQ(corvo_wstring(u"a-c"), corvo_wstring(u"abc").Replace(1, 1, u'-'));
    EXPECT_EQ(corvo_wstring(u"xbcxbc"), corvo_wstring(text).ReplaceAll(corvo_wstring(u"a"), corvo_wstring(u"x")));
    EXPECT_EQ(corvo_wstring(u"a"), corvo_wstring(u"abc").Remove(1, 99));
    EXPECT_EQ(corvo_wstring(u"ab"), corvo_wstring(std::u16string(u"ab\0c\0d", 6)).TruncateAtNul());
    EXPECT_EQ(corvo_wstring(std::u16string(u"ab\0c", 4)),
              corvo_wstring(std::u16string(u"ab\0c\0d", 6)).TruncateAtNul(3));
    corvo_wstring padded(u"ab");
    EXPECT_FALSE(padded.PadTrailing(2, u'.'));
    EXPECT_TRUE(padded.PadTrailing(4, u'.'));
    EXPECT_EQ(corvo_wstring(u"ab.."), padded);
    EXPECT_EQ(corvo_wstring(u"bc"), text.Substr(1, 2));
    EXPECT_EQ(corvo_wstring(u"c"), text.Substr(5));
    EXPECT_EQ(corvo_wstring(u""), text.Substr(9));

    EXPECT_EQ(corvo_wstring(u"ababab"), corvo_wstring(u"ab").Repeat(3));
    EXPECT_EQ(corvo_wstring(u""), corvo_wstring(u"ab").Repeat(0));
    EXPECT_FALSE(corvo_wstring(u"ab").Repeat(0).IsNull());

    const std::vector<corvo_wstring> parts{corvo_wstring(u"a"), corvo_wstring(u"b"), corvo_wstring(u"c")};
    EXPECT_EQ(corvo_wstring(u"a,b,c"), corvo_wstring::Join(parts.begin(), parts.end(), corvo_wstring(u",")));
    EXPECT_EQ(corvo_wstring(u"abc"), corvo_wstring::Join(parts.begin(), parts.end(), corvo_wstring()));
    EXPECT_TRUE(corvo_wstring::Join(parts.begin(), parts.begin(), corvo_wstring(u",")).IsNull());
    corvo_size_t count = 0;
    EXPECT_EQ(3u, corvo_wstring::GetCombinedSize(parts.begin(), parts.end(), count));
    EXPECT_EQ(3u, count);

    EXPECT_EQ(-1, corvo_wstring(u"a").Compare(corvo_wstring(u"b")));
    EXPECT_EQ(0, corvo_wstring(u"abcX").Compare(corvo_wstring(u"abc"), 3));
    EXPECT_EQ(0, corvo_wstring(u"abcX").Compare(corvo_wstring(u"ABC"), 3, false));
    EXPECT_EQ(0, corvo_wstring(u"xabc").CompareRange(corvo_wstring(u"ab"), 1, 2));
    EXPECT_TRUE(corvo_wstring(u"File").IsEqual(corvo_wstring(u"FILE"), false));
    EXPECT_FALSE(corvo_wstring(u"File").IsEqual(corvo_wstring(u"FILE"), true));
}

TEST(corvo_wstring, Tokenize)
{
    struct Row
    {
        const char16_t* text;
        const char16_t* delimiter;
        std::vector<std::string> tokens;
    };
    const Row rows[] = {
        {u"a,,b", u",", {"'a'", "''", "'b'"}},
        {u"a,b,", u",", {"'a'", "'b'"}},
        {u"a\\,b,c", u",", {"'a,b'", "'c'"}},
        {u"a\\,b\\,c", u",", {"'a,b,c'"}},
        {u"x\\y\\,z", u",", {"'x\\y,z'"}},
        {u"k1=v1;;k2=v2", u";;", {"'k1=v1'", "'k2=v2'"}},
        {u"a\\;;b;;c", u";;", {"'a;b'", "'c'"}},
        {u"a\\,", u",", {"'a,'"}},
        {u"\\,a,", u",", {"',a'"}},
        {u"", u",", {}},
    };
    for (const Row& row : rows)
    {
        const corvo_wstring text(row.text);
        corvo_int32 position = 0;
        std::vector<std::string> tokens;
        for (corvo_wstring token = text.Tokenize(position, corvo_wstring(row.delimiter)); !token.IsNull();
             token = text.Tokenize(position, corvo_wstring(row.delimiter)))
        {
            tokens.push_back(D(token));
        }
        EXPECT_EQ(row.tokens, tokens) << D(text);
        EXPECT_EQ(-1, position);
    }
}

// Every escaped delimiter once cost a nested call and a copy of the token so far: half a million
// of them overflowed the stack. One token, in time and stack linear in the input.
TEST(corvo_wstring, TokenizeManyEscapedDelimiters)
{
    constexpr int COUNT = 500000;
    std::u16string text;
    for (int i = 0; i < COUNT; ++i)
    {
        text += u"x\\,";
    }
    text += u"end,next";
    const corvo_wstring input(text.c_str());
    corvo_int32 position = 0;
    const corvo_wstring token = input.Tokenize(position, corvo_wstring(u","));
    ASSERT_EQ(COUNT * 2 + 3, token.GetLength());
    EXPECT_EQ("'x,x,'", D(token.Substr(0, 4)));
    EXPECT_EQ("'x,end'", D(token.Substr(token.GetLength() - 5)));
    EXPECT_EQ(static_cast<corvo_int32>(text.size()) - 4, position);
    EXPECT_EQ("'next'", D(input.Tokenize(position, corvo_wstring(u","))));
    EXPECT_EQ(-1, position);
}

TEST(corvo_wstring, WritableBuffer)
{
    corvo_wstring s;
    char16_t* buffer = s.GetWritableBuffer(8);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(nullptr, s.GetConstBuffer());
    EXPECT_THROW(s.GetWritableBuffer(8), std::logic_error);
    buffer[0] = u'a';
    buffer[1] = u'b';
    buffer[2] = 0;
    buffer[3] = u'c';
    s.ReleaseWritableBuffer(CORVO_NTS);
    EXPECT_EQ(corvo_wstring(u"ab"), s);
    EXPECT_GE(s.GetCapacityInBytes(), 8);
    s.GetWritableBuffer();
    s.ReleaseWritableBuffer(2);
    EXPECT_EQ(corvo_wstring(u"a"), s);
}

TEST(corvo_wstring, SharedEmptyString)
{
    const corvo_wstring& empty = corvo_wstring::GetEmptyInternalString();
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(0, empty.GetLength());
    EXPECT_EQ(&empty, &corvo_wstring::GetEmptyInternalString());
}

TEST(corvo_wstringDeathTest, ProgrammingErrorsAbort)
{
    const corvo_wstring ab(u"ab");
    EXPECT_DEATH(ab.CodeUnitAt(2), "Index 2 not in valid range \\[0, 2\\)");
    EXPECT_DEATH(corvo_wstring().CodeUnitAt(0), "Object is NULL");
    EXPECT_DEATH(ab.MoveIndex32(2, 0), "Index 2 not in valid range");
    EXPECT_DEATH(corvo_wstring().ReleaseWritableBuffer(0), "m_string");
    EXPECT_DEATH(corvo_wstring("ab", -2), "\\(in_length >= 0\\) \\|\\| \\(CORVO_NTS == in_length\\)");
    EXPECT_DEATH(corvo_wstring(u"ab", -2), "in_length >= 0");
}
