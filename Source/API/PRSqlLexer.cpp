/*
 * Splits SQL text into tokens, each starting where the previous one ended: ReadSqlToken picks the
 * kind from the first one to three characters, and the helpers above it find where words, numbers
 * and quoted pieces end. ReadSqlTokenSkipping repeats ReadSqlToken past blanks and comments.
 * SqlRowPatternReader must be fed every token of one text in order from its start, since it
 * carries a stack of parenthesis groups and the last three non-skipped tokens from call to call,
 * and uses them to tell whether a "(" opens a row pattern.
 */
#include "PRSqlLexer.h"

#include <algorithm>
#include <iterator>

#include "tools/ascii.h"

namespace Corvo::Presto {

namespace {
constexpr size_t NONE = std::string_view::npos;

bool IsSqlBlank(char in_c)
{
    return (' ' == in_c) || ('\t' == in_c) || ('\r' == in_c) || ('\n' == in_c);
}

bool IsDigitAt(std::string_view in_text, size_t in_pos)
{
    return (in_pos < in_text.size()) && Ascii::IsDigit(in_text[in_pos]);
}

bool IsWordChar(char in_c)
{
    return Ascii::IsAlpha(in_c) || Ascii::IsDigit(in_c) || ('_' == in_c);
}

size_t WordEnd(std::string_view in_text, size_t in_pos)
{
    while ((in_pos < in_text.size()) && IsWordChar(in_text[in_pos]))
        ++in_pos;
    return in_pos;
}

size_t DigitsEnd(std::string_view in_text, size_t in_pos)
{
    while (IsDigitAt(in_text, in_pos))
        ++in_pos;
    return in_pos;
}

// Digits with single underscores between them ("1_000"), from a digit at in_pos.
size_t DecimalIntegerEnd(std::string_view in_text, size_t in_pos)
{
    // in_pos must hold a digit. An underscore counts only between digits: "1_000" ends at 5, while
    // "1__0" and "1_" end at 1.
    size_t end = in_pos + 1;
    while (true)
    {
        if (IsDigitAt(in_text, end))
            ++end;
        else if ((end < in_text.size()) && ('_' == in_text[end]) && IsDigitAt(in_text, end + 1))
            end += 2;
        else
            return end;
    }
}

// "E", an optional sign and digits at in_pos; NONE without them.
size_t ExponentEnd(std::string_view in_text, size_t in_pos)
{
    // At "E-3" the end is 3 past in_pos; "E" or "E+" without a digit gives NONE.
    if ((in_pos >= in_text.size()) || ('E' != Ascii::ToUpper(in_text[in_pos])))
        return NONE;
    size_t end = in_pos + 1;
    if ((end < in_text.size()) && (('+' == in_text[end]) || ('-' == in_text[end])))
        ++end;
    return IsDigitAt(in_text, end) ? DigitsEnd(in_text, end) : NONE;
}

// The longest number with a point or an exponent that starts at in_pos (a digit, or a point before
// a digit): the server's decimal ("1.5", "1.", ".5") and double ("1.5E-3", "1e+3") forms; in_pos
// when none does. Forms without point or sign lie within a word and need no rule of their own.
size_t NumberEnd(std::string_view in_text, size_t in_pos)
{
    size_t end = in_pos;
    if (Ascii::IsDigit(in_text[in_pos]))
    {
        // The point form and the exponent form are measured separately and the longer wins. For
        // "1.5E-3" the integer ends at 1, the fraction at 3, and the exponent after the mantissa
        // reaches 6.
        const size_t integer = DecimalIntegerEnd(in_text, in_pos);
        if ((integer < in_text.size()) && ('.' == in_text[integer]))
            end = IsDigitAt(in_text, integer + 1) ? DecimalIntegerEnd(in_text, integer + 1) : integer + 1;
        // The mantissa is scanned without underscores, so "1e+3" reaches 4, while "1_0e5" finds no
        // exponent and is left to WordEnd.
        size_t mantissa = DigitsEnd(in_text, in_pos);
        if ((mantissa < in_text.size()) && ('.' == in_text[mantissa]))
            mantissa = DigitsEnd(in_text, mantissa + 1);
        const size_t exponent = ExponentEnd(in_text, mantissa);
        if (NONE != exponent)
            end = std::max(end, exponent);
    }
    else if (IsDigitAt(in_text, in_pos + 1))
    {
        end = DecimalIntegerEnd(in_text, in_pos + 1);
        const size_t exponent = ExponentEnd(in_text, DigitsEnd(in_text, in_pos + 1));
        if (NONE != exponent)
            end = std::max(end, exponent);
    }
    return end;
}

// A quoted piece whose text starts at in_pos, up to its closing in_quote (a doubled one stands for
// itself when in_isDoubled).
SqlToken Quoted(SqlTokenKind in_kind, std::string_view in_text, size_t in_begin, size_t in_pos, char in_quote,
                bool in_isDoubled)
{
    // With in_isDoubled, a pair of quotes is stepped over as one escaped quote, so 'it''s' closes
    // only at its last quote; binary literals pass false, and their first quote closes them.
    for (size_t i = in_pos; i < in_text.size(); ++i)
    {
        if (in_text[i] != in_quote)
            continue;
        if (in_isDoubled && (i + 1 < in_text.size()) && (in_text[i + 1] == in_quote))
        {
            ++i;
            continue;
        }
        return {in_kind, in_begin, i + 1, true};
    }
    return {in_kind, in_begin, in_text.size(), false};
}
} // namespace

SqlToken ReadSqlToken(std::string_view in_text, size_t in_pos)
{
    const size_t n = in_text.size();
    const char c = in_text[in_pos];
    const char next = (in_pos + 1 < n) ? in_text[in_pos + 1] : '\0';
    if (IsSqlBlank(c))
    {
        size_t end = in_pos + 1;
        while ((end < n) && IsSqlBlank(in_text[end]))
            ++end;
        return {SqlTokenKind::BLANK, in_pos, end, true};
    }
    if ('\'' == c)
        return Quoted(SqlTokenKind::STRING, in_text, in_pos, in_pos + 1, '\'', true);
    if (('"' == c) || ('`' == c))
        return Quoted(SqlTokenKind::QUOTED_IDENTIFIER, in_text, in_pos, in_pos + 1, c, true);
    // The X'...' and U&'...' checks come before the word check, since X and U are letters that
    // would otherwise start a word.
    if (('X' == Ascii::ToUpper(c)) && ('\'' == next))
        return Quoted(SqlTokenKind::BINARY, in_text, in_pos, in_pos + 2, '\'', false);
    if (('U' == Ascii::ToUpper(c)) && ('&' == next) && (in_pos + 2 < n) && ('\'' == in_text[in_pos + 2]))
        return Quoted(SqlTokenKind::STRING, in_text, in_pos, in_pos + 3, '\'', true);
    // The line break belongs to the comment: a CR, an LF, or CR then LF, each taken once.
    if (('-' == c) && ('-' == next))
    {
        size_t end = in_text.find_first_of("\r\n", in_pos + 2);
        if (NONE == end)
            return {SqlTokenKind::LINE_COMMENT, in_pos, n, true};
        if ('\r' == in_text[end])
            ++end;
        if ((end < n) && ('\n' == in_text[end]))
            ++end;
        return {SqlTokenKind::LINE_COMMENT, in_pos, end, true};
    }
    if (('/' == c) && ('*' == next))
    {
        const size_t close = in_text.find("*/", in_pos + 2);
        return (NONE == close) ? SqlToken{SqlTokenKind::BLOCK_COMMENT, in_pos, n, false}
                               : SqlToken{SqlTokenKind::BLOCK_COMMENT, in_pos, close + 2, true};
    }
    if (Ascii::IsAlpha(c) || ('_' == c))
        return {SqlTokenKind::WORD, in_pos, WordEnd(in_text, in_pos), true};
    if (Ascii::IsDigit(c) || (('.' == c) && Ascii::IsDigit(next)))
    {
        // A digit-led number runs as far as the longer of its word and its numeric form: "12abc"
        // is one word, and "1e+3" reaches past the sign at which WordEnd stops.
        const size_t word = Ascii::IsDigit(c) ? WordEnd(in_text, in_pos) : in_pos;
        return {SqlTokenKind::WORD, in_pos, std::max(word, NumberEnd(in_text, in_pos)), true};
    }
    size_t end = in_pos + 1;
    // A character beyond ASCII stays whole: its continuation bytes go with it.
    if (0x80 <= static_cast<unsigned char>(c))
    {
        // Continuation bytes have 10 as their top two bits, which the 0xC0 mask and the 0x80
        // compare test.
        while ((end < n) && (0x80 == (static_cast<unsigned char>(in_text[end]) & 0xC0)))
            ++end;
    }
    return {SqlTokenKind::SYMBOL, in_pos, end, true};
}

SqlToken ReadSqlTokenSkipping(std::string_view in_text, size_t in_pos)
{
    while (in_pos < in_text.size())
    {
        const SqlToken token = ReadSqlToken(in_text, in_pos);
        if (!token.IsSkipped())
            return token;
        in_pos = token.m_end;
    }
    // An empty BLANK at the text's end means no token was found.
    return {SqlTokenKind::BLANK, in_text.size(), in_text.size(), true};
}

bool SqlRowPatternReader::IsWordBefore(size_t in_back, std::string_view in_word) const
{
    return (in_back < m_beforeCount) && (SqlTokenKind::WORD == m_before[in_back].m_kind) &&
           Ascii::EqualsIgnoreCase(m_before[in_back].TextIn(m_text), in_word);
}

bool SqlRowPatternReader::IsSymbolBefore(size_t in_back, char in_c) const
{
    return (in_back < m_beforeCount) && m_before[in_back].Is(m_text, in_c);
}

bool SqlRowPatternReader::IsRowPatternKeyword() const
{
    // The words after which an expression, such as a call of a function named "pattern", begins.
    static constexpr std::string_view EXPRESSION_STARTS[] = {
        "AND", "AS", "BETWEEN", "BY",       "CASE", "ELSE", "ESCAPE", "FROM", "GROUPS",
        "IN",  "IS", "LIKE",    "MEASURES", "NOT",  "OR",   "RANGE",  "THEN", "WHEN",
    };
    if (m_beforeCount < 2)
        return false;
    const SqlToken& before = m_before[1];
    // The group's own "(", or the end of an expression.
    if (SqlTokenKind::SYMBOL == before.m_kind)
        return IsSymbolBefore(1, '(') || IsSymbolBefore(1, ')') || IsSymbolBefore(1, ']') || IsSymbolBefore(1, '?');
    if (SqlTokenKind::WORD != before.m_kind)
        return true;
    // ROWS begins a window frame's bound, and ends "WITH UNMATCHED ROWS".
    if (IsWordBefore(1, "ROWS"))
        return IsWordBefore(2, "UNMATCHED");
    // Any other word before it, such as ROW in "PAST LAST ROW PATTERN (", ends a clause, unless it
    // is one that begins an expression, as MEASURES does.
    return std::none_of(std::begin(EXPRESSION_STARTS), std::end(EXPRESSION_STARTS),
                        [&](std::string_view in_word) { return IsWordBefore(1, in_word); });
}

bool SqlRowPatternReader::OpensWindowDefinition() const
{
    // "WINDOW w AS (" and, later in the same clause, ", w AS (".
    const bool named =
        (m_beforeCount >= 3) && IsWordBefore(0, "AS") &&
        ((SqlTokenKind::WORD == m_before[1].m_kind) || (SqlTokenKind::QUOTED_IDENTIFIER == m_before[1].m_kind));
    // The comma form counts only in a group that already opened a definition after WINDOW.
    return named && (IsWordBefore(2, "WINDOW") || (IsSymbolBefore(2, ',') && m_groups.back().m_hasWindowClause));
}

bool SqlRowPatternReader::Read(std::string_view in_text, const SqlToken& in_token)
{
    m_text = in_text;
    // Taken before the stack changes, so the ")" closing a row pattern still reports true.
    bool inside = m_groups.back().m_isRowPattern;
    if (in_token.IsSkipped())
        return inside;
    if (in_token.Is(in_text, '('))
    {
        Group& group = m_groups.back();
        Group opened;
        // Groups opened inside a row pattern stay inside it, so the "?" of "(A (B)?)" is a
        // quantifier.
        opened.m_isRowPattern = inside;
        if (group.m_awaitsRowPattern && IsWordBefore(0, "PATTERN") && IsRowPatternKeyword())
        {
            // One row pattern to a MATCH_RECOGNIZE or window.
            opened.m_isRowPattern = true;
            // One pattern per MATCH_RECOGNIZE or window: a second "PATTERN (" in the same group
            // falls to the other branches.
            group.m_awaitsRowPattern = false;
            inside = true;
        }
        else if (IsWordBefore(0, "MATCH_RECOGNIZE") || IsWordBefore(0, "OVER"))
            opened.m_awaitsRowPattern = true;
        else if (OpensWindowDefinition())
        {
            opened.m_awaitsRowPattern = true;
            group.m_hasWindowClause = true;
        }
        m_groups.push_back(opened);
    }
    else if (in_token.Is(in_text, ')') && (m_groups.size() > 1))
        m_groups.pop_back();
    m_before[2] = m_before[1];
    m_before[1] = m_before[0];
    m_before[0] = in_token;
    m_beforeCount = std::min<size_t>(m_beforeCount + 1, 3);
    return inside;
}

} // namespace Corvo::Presto
