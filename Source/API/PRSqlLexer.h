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
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

} // namespace Corvo::Presto
