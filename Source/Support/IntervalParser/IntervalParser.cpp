/*
 * Parses an interval literal such as {INTERVAL -'1 2' DAY TO HOUR} into IntervalData. Parse copies
 * the input into m_scanBuff, Scanner turns it into tokens, and Grammar, keeping one token of
 * look-ahead in m_current, fills the fields as it accepts them. Parse returns true only when the
 * whole input forms one literal. The reported interval string is a view into m_scanBuff and is
 * valid until the next Parse. The field words map to integer kinds through SingleKind, PairKind
 * and the SECOND branch of Qualifier.
 */
#include "IntervalParser/IntervalParser.h"

#include <cctype>

#include "NumberConverter.h"
#include "tools/ascii.h"

namespace Corvo::Support {
namespace {
enum class Token
{
    END,
    INTERVAL,
    YEAR,
    MONTH,
    DAY,
    HOUR,
    MINUTE,
    SECOND,
    TO,
    VALUE,     // a quoted string
    PRECISION, // decimal digits
    LPAREN,
    RPAREN,
    COMMA,
    PLUS,
    MINUS,
    LBRACE,
    RBRACE,
    UNKNOWN, // a character that no rule accepts
};

struct Keyword
{
    const char* text;
    Token token;
};
// Tried in this order with no word boundary, so "TODAY" scans as TO then DAY, and "YEARS" as YEAR
// followed by an UNKNOWN for the S.
constexpr Keyword KEYWORDS[] = {
    {"INTERVAL", Token::INTERVAL}, {"YEAR", Token::YEAR},     {"MONTH", Token::MONTH},   {"DAY", Token::DAY},
    {"HOUR", Token::HOUR},         {"MINUTE", Token::MINUTE}, {"SECOND", Token::SECOND}, {"TO", Token::TO},
};

// Kind of a single non-second field, and of a start/end pair.
int32_t SingleKind(Token in_field)
{
    // SECOND has no entry here because Qualifier sets its kind, 6, directly; any other token gives
    // -1.
    switch (in_field)
    {
        case Token::MONTH:
            return 0;
        case Token::YEAR:
            return 1;
        case Token::DAY:
            return 3;
        case Token::HOUR:
            return 4;
        case Token::MINUTE:
            return 5;
        default:
            return -1;
    }
}

int32_t PairKind(Token in_start, Token in_end)
{
    struct Pair
    {
        Token start;
        Token end;
        int32_t kind;
    };
    // Only these seven start/end pairs have a kind; any other pair, such as MONTH TO YEAR, gives
    // -1.
    constexpr Pair PAIRS[] = {
        {Token::YEAR, Token::MONTH, 2},     {Token::DAY, Token::HOUR, 7},     {Token::DAY, Token::MINUTE, 8},
        {Token::DAY, Token::SECOND, 9},     {Token::HOUR, Token::MINUTE, 10}, {Token::HOUR, Token::SECOND, 11},
        {Token::MINUTE, Token::SECOND, 12},
    };
    for (const Pair& p : PAIRS)
    {
        if (p.start == in_start && p.end == in_end)
        {
            return p.kind;
        }
    }
    return -1;
}

bool IsNonSecondField(Token t)
{
    return Token::YEAR == t || Token::MONTH == t || Token::DAY == t || Token::HOUR == t || Token::MINUTE == t;
}

// Keywords match in any case and need no word boundary; a NUL ends the input.
class Scanner
{
public:
    explicit Scanner(const std::string& in_buffer) : m_text(in_buffer.c_str()) {}

    Token Next()
    {
        // Only space, tab and newline are skipped; a carriage return reaches the switch below and
        // scans as UNKNOWN.
        while (' ' == *m_text || '\t' == *m_text || '\n' == *m_text)
        {
            ++m_text;
        }
        const char c = *m_text;
        if ('\0' == c)
        {
            return Token::END;
        }
        for (const Keyword& k : KEYWORDS)
        {
            const size_t n = std::char_traits<char>::length(k.text);
            size_t i = 0;
            // A NUL never equals a keyword letter, so the compare stops at the end of the text
            // without reading past it.
            while (i < n && Ascii::ToUpper(m_text[i]) == k.text[i])
            {
                ++i;
            }
            if (i == n)
            {
                m_text += n;
                return k.token;
            }
        }
        if ('\'' == c)
        {
            return Quoted();
        }
        if (c >= '0' && c <= '9')
        {
            const char* start = m_text;
            while (*m_text >= '0' && *m_text <= '9')
            {
                ++m_text;
            }
            // The whole digit run becomes one value, which the grammar reads through Precision().
            m_precision = NumberConverter::ConvertStringToInt32(start, static_cast<size_t>(m_text - start), true);
            return Token::PRECISION;
        }
        // The byte is consumed before it is classified, so an UNKNOWN token still advances by one
        // byte.
        ++m_text;
        switch (c)
        {
            case '(':
                return Token::LPAREN;
            case ')':
                return Token::RPAREN;
            case ',':
                return Token::COMMA;
            case '+':
                return Token::PLUS;
            case '-':
                return Token::MINUS;
            case '{':
                return Token::LBRACE;
            case '}':
                return Token::RBRACE;
            default:
                return Token::UNKNOWN;
        }
    }

    int32_t Precision() const { return m_precision; }
    std::string_view Value() const { return m_value; }

private:
    // A quote, then bytes other than a quote and NUL or pairs of quotes, then a quote.
    Token Quoted()
    {
        // The view keeps its outer quotes and any doubled quotes, so 'it''s' yields exactly
        // 'it''s'.
        const char* start = m_text++;
        while (true)
        {
            if ('\0' == *m_text)
            {
                // An unterminated string: the opening quote is a character no rule accepts.
                m_text = start + 1;
                return Token::UNKNOWN;
            }
            if ('\'' == *m_text)
            {
                // m_text[1] is readable here because the buffer ends in NUL bytes after the text.
                if ('\'' == m_text[1])
                {
                    m_text += 2;
                    continue;
                }
                ++m_text;
                m_value = std::string_view(start, static_cast<size_t>(m_text - start));
                return Token::VALUE;
            }
            ++m_text;
        }
    }

    const char* m_text;
    int32_t m_precision = 0;
    std::string_view m_value;
};

class Grammar
{
public:
    // The first token is read at once, so m_current always holds the next unaccepted token.
    Grammar(Scanner& io_scanner, IntervalData& io_data) : m_scanner(io_scanner), m_data(io_data) { Advance(); }

    bool Literal()
    {
        const bool braced = Accept(Token::LBRACE);
        if (!Accept(Token::INTERVAL))
        {
            return false;
        }
        // The sign is optional: only '-' sets m_isNegative, and '+' is accepted and ignored.
        m_data.m_isNegative = 0;
        if (Accept(Token::MINUS))
        {
            m_data.m_isNegative = 1;
        }
        else
        {
            Accept(Token::PLUS);
        }
        if (Token::VALUE != m_current)
        {
            return false;
        }
        // The view without its outer quotes.
        const std::string_view quoted = m_scanner.Value();
        // Doubled quotes stay as they are: 'a''b' becomes a''b.
        m_data.m_intervalString = quoted.substr(1, quoted.size() - 2);
        Advance();
        if (!Qualifier())
        {
            return false;
        }
        if (braced && !Accept(Token::RBRACE))
        {
            return false;
        }
        // Anything left after the literal makes the parse fail, including a '}' with no opening
        // brace.
        return Token::END == m_current;
    }

private:
    void Advance() { m_current = m_scanner.Next(); }

    bool Accept(Token in_token)
    {
        if (m_current != in_token)
        {
            return false;
        }
        Advance();
        return true;
    }

    // '(' number ')' or nothing; false on a malformed one.
    bool OptionalPrecision(int32_t& out_value, bool& out_has)
    {
        out_has = false;
        if (!Accept(Token::LPAREN))
        {
            return true;
        }
        if (Token::PRECISION != m_current)
        {
            return false;
        }
        out_value = m_scanner.Precision();
        out_has = true;
        Advance();
        return Accept(Token::RPAREN);
    }

    void SetLeading(int32_t in_value, bool in_has, int16_t in_fractional)
    {
        // Without an explicit leading precision, 2 is stored with the flag false; the fractional
        // flag is cleared here and set only where a fractional precision is read.
        m_data.m_leadingPrecision = in_has ? in_value : 2;
        m_data.m_hasLeadingPrecision = in_has;
        m_data.m_fractionalPrecision = in_fractional;
        m_data.m_hasFractionalPrecision = false;
    }

    bool Qualifier()
    {
        // SECOND(5, 3) gives leading 5 and fractional 3 with both flags set; bare SECOND gives
        // leading 2 and fractional 6 with neither flag set.
        if (Accept(Token::SECOND))
        {
            // SECOND, SECOND(p) or SECOND(p, q).
            SetLeading(0, false, 6);
            if (Accept(Token::LPAREN))
            {
                if (Token::PRECISION != m_current)
                {
                    return false;
                }
                SetLeading(m_scanner.Precision(), true, 6);
                Advance();
                if (Accept(Token::COMMA))
                {
                    if (Token::PRECISION != m_current)
                    {
                        return false;
                    }
                    m_data.m_fractionalPrecision = static_cast<int16_t>(m_scanner.Precision());
                    m_data.m_hasFractionalPrecision = true;
                    Advance();
                }
                if (!Accept(Token::RPAREN))
                {
                    return false;
                }
            }
            m_data.m_intervalKind = 6;
            return true;
        }
        if (!IsNonSecondField(m_current))
        {
            return false;
        }
        const Token start = m_current;
        Advance();
        int32_t leading = 0;
        bool hasLeading = false;
        if (!OptionalPrecision(leading, hasLeading))
        {
            return false;
        }
        SetLeading(leading, hasLeading, 0);
        if (!Accept(Token::TO))
        {
            // Without TO the single field sets the kind, e.g. HOUR(3) gives kind 4 with leading
            // precision 3.
            m_data.m_intervalKind = SingleKind(start);
            return true;
        }
        // A non-second end field takes no precision of its own and is consumed after its kind is
        // looked up.
        if (IsNonSecondField(m_current))
        {
            m_data.m_intervalKind = PairKind(start, m_current);
            Advance();
            return true;
        }
        if (!Accept(Token::SECOND))
        {
            return false;
        }
        int32_t fractional = 0;
        bool hasFractional = false;
        if (!OptionalPrecision(fractional, hasFractional))
        {
            return false;
        }
        // Only a SECOND end takes a fractional precision: DAY TO SECOND(3) gives kind 9 and
        // fractional 3, while DAY TO SECOND gives 6 with the flag false.
        m_data.m_fractionalPrecision = static_cast<int16_t>(hasFractional ? fractional : 6);
        m_data.m_hasFractionalPrecision = hasFractional;
        m_data.m_intervalKind = PairKind(start, Token::SECOND);
        return true;
    }

    Scanner& m_scanner;
    IntervalData& m_data;
    Token m_current = Token::END;
};
} // namespace

bool IntervalParser::Parse(std::string_view in_input, IntervalData& out_data)
{
    // The output is reset first, so fields the grammar never reaches keep their defaults, even
    // when parsing fails.
    out_data = IntervalData();
    // A private copy, NUL-terminated twice, so that the reported view outlives the caller's text.
    m_scanBuff.assign(in_input.data(), in_input.size());
    m_scanBuff.append(2, '\0');
    Scanner scanner(m_scanBuff);
    Grammar grammar(scanner, out_data);
    return grammar.Literal();
}
} // namespace Corvo::Support
