// Statement text read as the server's lexer reads it. Every scanner of SQL text in the driver (the
// parameter markers, the escape and TOP rewriting, the statement's kind, its final ";", the names of
// prepared statements) reads it through this one lexer, so that a quote, a comment or a "?" means
// to the driver what it means to the server: a value the driver writes in place of a marker can
// then never leave its literal.
//
// The server's rules: a string literal is '...' or U&'...' with '' standing for a quote; a binary
// literal X'...' ends at its next quote; a quoted identifier is "..." with "" standing for a quote
// (and `...` with ``, which the server lexes whole and then refuses); "--" comments run to the next
// carriage return or line feed, which belong to them (CR LF both); "/*" comments end at the first
// "*/" and do not nest; blanks are space, tab, CR and LF. Letters of X'...' and U&'...' and of
// words may be of either case. A word is an identifier, keyword or number: whatever runs of
// letters, digits and '_' with a number's '.' and signed exponent the server reads as one token,
// so that an X inside a word never opens a binary literal. Every other character is a token of its
// own (a character beyond ASCII whole). An unterminated literal, identifier or block comment runs
// to the end of the text (the server refuses such a text).
//
// A "?" of code is a parameter marker except inside a row pattern, where the server reads it as a
// quantifier: the parenthesised pattern after PATTERN in a MATCH_RECOGNIZE or in a window's
// definition (OVER (...), WINDOW w AS (...)). ForEachParameterMarker follows the parentheses that
// far; every scanner of markers goes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Corvo::Presto {

enum class SqlTokenKind : uint8_t
{
    WORD,
    SYMBOL,
    BLANK,
    STRING,
    BINARY,
    QUOTED_IDENTIFIER,
    LINE_COMMENT,
    BLOCK_COMMENT,
};

struct SqlToken
{
    SqlTokenKind m_kind = SqlTokenKind::SYMBOL;
    size_t m_begin = 0;
    size_t m_end = 0;
    // A literal, quoted identifier or block comment has its closing quote or "*/"; always true
    // for the other kinds.
    bool m_isClosed = true;

    bool IsCode() const { return (SqlTokenKind::WORD == m_kind) || (SqlTokenKind::SYMBOL == m_kind); }
    bool IsBlank() const { return SqlTokenKind::BLANK == m_kind; }
    bool IsComment() const
    {
        return (SqlTokenKind::LINE_COMMENT == m_kind) || (SqlTokenKind::BLOCK_COMMENT == m_kind);
    }
    // A literal, quoted identifier or comment: text the driver never changes.
    bool IsNonCode() const { return !IsCode() && !IsBlank(); }
    // Neither code nor anything but blanks and comments, which the server skips.
    bool IsSkipped() const { return IsBlank() || IsComment(); }
    std::string_view TextIn(std::string_view in_text) const { return in_text.substr(m_begin, m_end - m_begin); }
    // The one code character in_c.
    bool Is(std::string_view in_text, char in_c) const
    {
        return (SqlTokenKind::SYMBOL == m_kind) && (m_end == m_begin + 1) && (in_text[m_begin] == in_c);
    }
};

// The token that starts at in_pos, which must be 0 or the end of the token before it (an X in the
// middle of a word is no binary literal). in_pos < in_text.size().
SqlToken ReadSqlToken(std::string_view in_text, size_t in_pos);

// The first token at or after in_pos that the server does not skip (blanks and comments); its
// m_begin is in_text.size() when there is none.
SqlToken ReadSqlTokenSkipping(std::string_view in_text, size_t in_pos);

// Calls in_visit(token) for every token of the text, in order.
template <typename F>
void ForEachSqlToken(std::string_view in_text, F&& in_visit)
{
    for (size_t pos = 0; pos < in_text.size();)
    {
        const SqlToken token = ReadSqlToken(in_text, pos);
        in_visit(token);
        pos = token.m_end;
    }
}

// Reads a text's tokens in order and tells which lie inside a row pattern.
class SqlRowPatternReader
{
public:
    // Reads the next token of in_text (every token, blanks and comments too); true when it lies
    // inside a row pattern (its parentheses included).
    bool Read(std::string_view in_text, const SqlToken& in_token);

private:
    struct Group
    {
        // Inside a row pattern.
        bool m_isRowPattern = false;
        // A MATCH_RECOGNIZE or window definition whose row pattern has not come yet.
        bool m_awaitsRowPattern = false;
        // Holds a WINDOW clause, whose later ", w AS (" opens another window definition.
        bool m_hasWindowClause = false;
    };

    bool IsWordBefore(size_t in_back, std::string_view in_word) const;
    bool IsSymbolBefore(size_t in_back, char in_c) const;
    // The PATTERN just read, followed by "(", is the keyword of a row pattern and not a function's
    // name: the token before it ends a clause rather than begins an expression.
    bool IsRowPatternKeyword() const;
    // The "(" that follows opens a window definition of a WINDOW clause.
    bool OpensWindowDefinition() const;

    std::vector<Group> m_groups{Group{}};
    std::string_view m_text;
    // The last tokens read that the server does not skip, the latest first.
    SqlToken m_before[3];
    size_t m_beforeCount = 0;
};

// Calls in_onMarker(token) for each parameter marker of the text: a "?" of code outside row
// patterns.
template <typename F>
void ForEachParameterMarker(std::string_view in_text, F&& in_onMarker)
{
    SqlRowPatternReader rowPatterns;
    ForEachSqlToken(in_text, [&](const SqlToken& in_token) {
        if (!rowPatterns.Read(in_text, in_token) && in_token.Is(in_text, '?'))
            in_onMarker(in_token);
    });
}

} // namespace Corvo::Presto
