#include <gtest/gtest.h>

#include <string>

#include "PRSqlLexer.h"

using namespace Corvo::Presto;

namespace {
// Each token as its kind's mark and its text in brackets, "!" after one left open.
std::string Render(std::string_view in_text)
{
    std::string out;
    ForEachSqlToken(in_text, [&](const SqlToken& in_token) {
        static constexpr char MARKS[] = {'W', 'S', '_', '\'', 'X', '"', '-', '/'};
        if (!out.empty())
            out += ' ';
        out += MARKS[static_cast<int>(in_token.m_kind)];
        out += '[';
        out += in_token.TextIn(in_text);
        out += ']';
        if (!in_token.m_isClosed)
            out += '!';
    });
    return out;
}
} // namespace

// The server's lexer decides where a literal, identifier or comment ends, and so which "?" is a
// marker and which quote opens a literal.
TEST(PRSqlLexerTest, PiecesEndWhereTheServersLexerEndsThem)
{
    struct Case
    {
        const char* m_text;
        const char* m_tokens;
    };
    for (const Case& c : {
             // A "--" comment ends at CR, at CR LF or at LF, each taken into the comment.
             Case{"a --c\r, ?", "W[a] _[ ] -[--c\r] S[,] _[ ] S[?]"},
             Case{"--c\r\nx", "-[--c\r\n] W[x]"},
             Case{"--c\n\rx", "-[--c\n] _[\r] W[x]"},
             Case{"-- c ? 'd", "-[-- c ? 'd]"},
             // Block comments do not nest; an open one runs to the end.
             Case{"/* /* ? */ ? */", "/[/* /* ? */] _[ ] S[?] _[ ] S[*] S[/]"},
             Case{"/*/ ? */?", "/[/*/ ? */] S[?]"},
             Case{"/* ?", "/[/* ?]!"},
             // String literals: '' inside, comment markers inside, U&'...' in either case.
             Case{"'it''s ? -- x'?", "'['it''s ? -- x'] S[?]"},
             Case{"'/*' ? '*/'", "'['/*'] _[ ] S[?] _[ ] '['*/']"},
             Case{"U&'a''?' u&'\\0041'", "'[U&'a''?'] _[ ] '[u&'\\0041']"},
             Case{"'abc", "'['abc]!"},
             // Binary literals end at their next quote: X'AB''?' is X'AB' and then '?'.
             Case{"X'AB''?'", "X[X'AB'] '['?']"},
             Case{"x'0a'?", "X[x'0a'] S[?]"},
             Case{"X'ab", "X[X'ab]!"},
             // An X inside a word or number opens no binary literal; one after a number does.
             Case{"ax'?'", "W[ax] '['?']"},
             Case{"1x'?' 0X'?'", "W[1x] '['?'] _[ ] W[0X] '['?']"},
             Case{"1.5x'0a'", "W[1.5] X[x'0a']"},
             Case{".5X'0A' 1.X''", "W[.5] X[X'0A'] _[ ] W[1.] X[X'']"},
             Case{"1e+5X'' 1e5X''", "W[1e+5] X[X''] _[ ] W[1e5X] '['']"},
             Case{"1_000.5e-3", "W[1_000.5] W[e] S[-] W[3]"},
             // Quoted identifiers, "" and `` inside, and quotes of the other kind.
             Case{"\"a\"\"?\" `b``?`", "\"[\"a\"\"?\"] _[ ] \"[`b``?`]"},
             Case{"\"it's\" '\"' ?", "\"[\"it's\"] _[ ] '['\"'] _[ ] S[?]"},
             Case{"\"-- ?", "\"[\"-- ?]!"},
             // Other characters are tokens of their own, one beyond ASCII whole.
             Case{"\xC3\xA9X'0a'?", "S[\xC3\xA9] X[X'0a'] S[?]"},
             Case{"a-?.b", "W[a] S[-] S[?] S[.] W[b]"},
             Case{" \t\r\n\fz", "_[ \t\r\n] S[\f] W[z]"},
         })
    {
        EXPECT_EQ(c.m_tokens, Render(c.m_text)) << c.m_text;
    }
}

TEST(PRSqlLexerTest, SkippingReachesTheFirstTokenTheServerReads)
{
    const std::string_view text = " -- a\r/* b */\n(SELECT";
    const SqlToken first = ReadSqlTokenSkipping(text, 0);
    EXPECT_EQ("(", first.TextIn(text));
    EXPECT_EQ("SELECT", ReadSqlTokenSkipping(text, first.m_end).TextIn(text));
    EXPECT_EQ(text.size(), ReadSqlTokenSkipping(text, text.size()).m_begin);
    EXPECT_EQ(std::string_view("-- only").size(), ReadSqlTokenSkipping("-- only", 0).m_begin);
}

// Inside a row pattern (the parenthesised pattern after PATTERN in a MATCH_RECOGNIZE or a window's
// definition) "?" is a quantifier; everywhere else in code it is a parameter marker, a call of
// a function named "pattern" too. Each marker is shown as "#".
TEST(PRSqlLexerTest, RowPatternQuantifiersAreNoMarkers)
{
    struct Case
    {
        const char* m_text;
        const char* m_markers;
    };
    for (const Case& c : {
             Case{"SELECT m FROM t MATCH_RECOGNIZE (ORDER BY x MEASURES A.x AS m PATTERN (A B?) DEFINE B AS x > ?) "
                  "WHERE m = ?",
                  "SELECT m FROM t MATCH_RECOGNIZE (ORDER BY x MEASURES A.x AS m PATTERN (A B?) DEFINE B AS x > #) "
                  "WHERE m = #"},
             // Reluctant and range quantifiers, groups, PERMUTE, exclusions and anchors; any case, and
             // comments between the words.
             Case{"select * from t match_recognize (pattern /* ( */ (^ (A | B?){1,2}? PERMUTE(C??, D*?) {- E? -} $)"
                  " define A as ?)",
                  "select * from t match_recognize (pattern /* ( */ (^ (A | B?){1,2}? PERMUTE(C??, D*?) {- E? -} $)"
                  " define A as #)"},
             Case{"SELECT * FROM t MATCH_RECOGNIZE (ALL ROWS PER MATCH WITH UNMATCHED ROWS PATTERN (A?) DEFINE A AS "
                  "true), u MATCH_RECOGNIZE (AFTER MATCH SKIP TO NEXT ROW PATTERN(B?) DEFINE B AS true)",
                  "SELECT * FROM t MATCH_RECOGNIZE (ALL ROWS PER MATCH WITH UNMATCHED ROWS PATTERN (A?) DEFINE A AS "
                  "true), u MATCH_RECOGNIZE (AFTER MATCH SKIP TO NEXT ROW PATTERN(B?) DEFINE B AS true)"},
             // A window's row pattern, in OVER (...) and in each definition of a WINDOW clause.
             Case{"SELECT count(*) OVER (ORDER BY x ROWS BETWEEN CURRENT ROW AND ? FOLLOWING PATTERN (A B*?) "
                  "DEFINE B AS x > ?), ? FROM t",
                  "SELECT count(*) OVER (ORDER BY x ROWS BETWEEN CURRENT ROW AND # FOLLOWING PATTERN (A B*?) "
                  "DEFINE B AS x > #), # FROM t"},
             Case{"SELECT f(x) OVER w FROM t WINDOW \"v\" AS (ROWS CURRENT ROW PATTERN (A?)), w AS (v PATTERN "
                  "(B?)) ORDER BY ?",
                  "SELECT f(x) OVER w FROM t WINDOW \"v\" AS (ROWS CURRENT ROW PATTERN (A?)), w AS (v PATTERN "
                  "(B?)) ORDER BY #"},
             // A function named "pattern" takes markers, inside MATCH_RECOGNIZE and windows too.
             Case{"SELECT pattern(?), x FROM t pattern (a) WHERE pattern (?) > 0",
                  "SELECT pattern(#), x FROM t pattern (a) WHERE pattern (#) > 0"},
             Case{"SELECT * FROM t MATCH_RECOGNIZE (PARTITION BY pattern(?) ORDER BY x, pattern(?) MEASURES "
                  "pattern(?) AS m, 1 + pattern(?) AS n PATTERN (A?) DEFINE A AS pattern(?) > 0)",
                  "SELECT * FROM t MATCH_RECOGNIZE (PARTITION BY pattern(#) ORDER BY x, pattern(#) MEASURES "
                  "pattern(#) AS m, 1 + pattern(#) AS n PATTERN (A?) DEFINE A AS pattern(#) > 0)"},
             Case{"SELECT f(x) OVER (ROWS pattern(?) PRECEDING PATTERN (A?)), f(x) OVER (ROWS BETWEEN CURRENT ROW "
                  "AND pattern(?) FOLLOWING PATTERN (A?)) FROM t",
                  "SELECT f(x) OVER (ROWS pattern(#) PRECEDING PATTERN (A?)), f(x) OVER (ROWS BETWEEN CURRENT ROW "
                  "AND pattern(#) FOLLOWING PATTERN (A?)) FROM t"},
             // Only the first PATTERN of each; a named query is no window, and a pattern's end ends it.
             Case{"SELECT * FROM t MATCH_RECOGNIZE (PATTERN (A?) PATTERN (?) DEFINE A AS true) WHERE "
                  "x IN (PATTERN (?))",
                  "SELECT * FROM t MATCH_RECOGNIZE (PATTERN (A?) PATTERN (#) DEFINE A AS true) WHERE "
                  "x IN (PATTERN (#))"},
             Case{"WITH w AS (SELECT pattern (?)) SELECT * FROM w, v AS (SELECT pattern (?))",
                  "WITH w AS (SELECT pattern (#)) SELECT * FROM w, v AS (SELECT pattern (#))"},
             // Not the keywords: quoted, or inside literals and comments; unbalanced parentheses.
             Case{"SELECT \"MATCH_RECOGNIZE\" (PATTERN (?)), 'OVER (PATTERN (?' , ? -- OVER (PATTERN (?\n",
                  "SELECT \"MATCH_RECOGNIZE\" (PATTERN (#)), 'OVER (PATTERN (?' , # -- OVER (PATTERN (?\n"},
             Case{")) OVER (PATTERN (A? ) ?)) ?", ")) OVER (PATTERN (A? ) #)) #"},
         })
    {
        std::string marked = c.m_text;
        ForEachParameterMarker(c.m_text, [&](const SqlToken& in_token) { marked[in_token.m_begin] = '#'; });
        EXPECT_EQ(c.m_markers, marked);
    }
}
