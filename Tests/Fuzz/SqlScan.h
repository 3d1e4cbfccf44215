// An independent scan of SQL text for the fuzz targets of the statement scanners: the string,
// Unicode and binary literals, quoted identifiers and comments of a text, written down from the
// server's lexer grammar as a list of token rules of which the longest match wins at each place
// (letters of either case, as the server reads them). A doubled quote stands for itself in a
// string or quoted identifier but ends a binary literal; "--" runs to CR or LF and takes CR LF
// along; "/*" runs to the first "*/". An unterminated literal, identifier or block comment runs to
// the end of the text, as the driver reads it (the server refuses such a text).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace CorvoFuzz {
struct SqlPiece
{
    bool m_isNonCode;
    std::string_view m_text;
};

namespace ScanRules {
inline bool At(std::string_view t, size_t i, char c)
{
    return i < t.size() && t[i] == c;
}
inline bool AtCi(std::string_view t, size_t i, char upper)
{
    return i < t.size() && (t[i] == upper || t[i] == upper - 'A' + 'a');
}
inline bool Digit(std::string_view t, size_t i)
{
    return i < t.size() && t[i] >= '0' && t[i] <= '9';
}
inline bool Letter(std::string_view t, size_t i)
{
    return i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'));
}
inline size_t Digits(std::string_view t, size_t i)
{
    size_t n = 0;
    while (Digit(t, i + n))
        ++n;
    return n;
}
// DIGIT ('_'? DIGIT)*
inline size_t DecimalInteger(std::string_view t, size_t i)
{
    if (!Digit(t, i))
        return 0;
    size_t n = 1;
    while (Digit(t, i + n) || (At(t, i + n, '_') && Digit(t, i + n + 1)))
        n += Digit(t, i + n) ? 1 : 2;
    return n;
}
// 'E' [+-]? DIGIT+
inline size_t Exponent(std::string_view t, size_t i)
{
    if (!AtCi(t, i, 'E'))
        return 0;
    const size_t sign = (At(t, i + 1, '+') || At(t, i + 1, '-')) ? 1 : 0;
    const size_t digits = Digits(t, i + 1 + sign);
    return digits ? 1 + sign + digits : 0;
}
// From the opening quote at i: up to the closing one, "" doubled when in_doubled; to the end when
// there is none.
inline size_t Quoted(std::string_view t, size_t i, char q, bool in_doubled)
{
    for (size_t j = i + 1; j < t.size(); ++j)
        if (t[j] == q)
        {
            if (in_doubled && At(t, j + 1, q))
                ++j;
            else
                return j + 1 - i;
        }
    return t.size() - i;
}

enum Kind
{
    CODE,
    NON_CODE
};
struct Match
{
    size_t m_length;
    Kind m_kind;
};

inline std::vector<Match> AllMatches(std::string_view t, size_t i)
{
    std::vector<Match> m;
    // STRING, UNICODE_STRING, BINARY_LITERAL
    if (At(t, i, '\''))
        m.push_back({Quoted(t, i, '\'', true), NON_CODE});
    if (AtCi(t, i, 'U') && At(t, i + 1, '&') && At(t, i + 2, '\''))
        m.push_back({2 + Quoted(t, i + 2, '\'', true), NON_CODE});
    if (AtCi(t, i, 'X') && At(t, i + 1, '\''))
        m.push_back({1 + Quoted(t, i + 1, '\'', false), NON_CODE});
    // INTEGER_VALUE (decimal; the others are DIGIT_IDENTIFIERs as long), DECIMAL_VALUE, DOUBLE_VALUE
    if (const size_t n = DecimalInteger(t, i))
    {
        m.push_back({n, CODE});
        if (At(t, i + n, '.'))
            m.push_back({n + 1 + DecimalInteger(t, i + n + 1), CODE});
    }
    if (At(t, i, '.'))
        if (const size_t n = DecimalInteger(t, i + 1))
            m.push_back({1 + n, CODE});
    if (const size_t n = Digits(t, i))
    {
        size_t mantissa = n;
        if (At(t, i + n, '.'))
            mantissa += 1 + Digits(t, i + n + 1);
        if (const size_t e = Exponent(t, i + mantissa))
            m.push_back({mantissa + e, CODE});
    }
    if (At(t, i, '.'))
        if (const size_t n = Digits(t, i + 1))
            if (const size_t e = Exponent(t, i + 1 + n))
                m.push_back({1 + n + e, CODE});
    // IDENTIFIER, DIGIT_IDENTIFIER
    if (Letter(t, i) || At(t, i, '_') || Digit(t, i))
    {
        size_t n = 1;
        while (Letter(t, i + n) || Digit(t, i + n) || At(t, i + n, '_'))
            ++n;
        if (!Digit(t, i) || n > 1)
            m.push_back({n, CODE});
    }
    // QUOTED_IDENTIFIER, BACKQUOTED_IDENTIFIER
    if (At(t, i, '"') || At(t, i, '`'))
        m.push_back({Quoted(t, i, t[i], true), NON_CODE});
    // SIMPLE_COMMENT: '--' ~[\r\n]* '\r'? '\n'?
    if (At(t, i, '-') && At(t, i + 1, '-'))
    {
        size_t n = 2;
        while (i + n < t.size() && t[i + n] != '\r' && t[i + n] != '\n')
            ++n;
        n += At(t, i + n, '\r') ? 1 : 0;
        n += At(t, i + n, '\n') ? 1 : 0;
        m.push_back({n, NON_CODE});
    }
    // BRACKETED_COMMENT: '/*' .*? '*/'
    if (At(t, i, '/') && At(t, i + 1, '*'))
    {
        const size_t close = t.find("*/", i + 2);
        m.push_back({close == std::string_view::npos ? t.size() - i : close + 2 - i, NON_CODE});
    }
    // Anything else, blanks included, is code of one character.
    m.push_back({1, CODE});
    return m;
}
} // namespace ScanRules

// The text cut into non-code pieces and the code between them.
inline std::vector<SqlPiece> ScanSql(std::string_view in_text)
{
    std::vector<SqlPiece> pieces;
    size_t code = 0;
    for (size_t i = 0; i < in_text.size();)
    {
        const std::vector<ScanRules::Match> matches = ScanRules::AllMatches(in_text, i);
        const ScanRules::Match longest = *std::max_element(
            matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.m_length < b.m_length; });
        if (ScanRules::NON_CODE == longest.m_kind)
        {
            if (i > code)
                pieces.push_back({false, in_text.substr(code, i - code)});
            pieces.push_back({true, in_text.substr(i, longest.m_length)});
            code = i + longest.m_length;
        }
        i += longest.m_length;
    }
    if (in_text.size() > code)
        pieces.push_back({false, in_text.substr(code)});
    return pieces;
}

// How often each non-code piece occurs.
inline std::map<std::string, size_t> CountNonCode(const std::vector<SqlPiece>& in_pieces)
{
    std::map<std::string, size_t> counts;
    for (const SqlPiece& piece : in_pieces)
        if (piece.m_isNonCode)
            ++counts[std::string(piece.m_text)];
    return counts;
}
} // namespace CorvoFuzz
