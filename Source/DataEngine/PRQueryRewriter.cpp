#include "PRQueryRewriter.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ErrorException.h"
#include "PRAscii.h"
#include "PRConstants.h"
#include "PRSqlLexer.h"

namespace Corvo::Presto {

namespace {
using std::string;
using std::string_view;

bool IsIdentifierChar(char in_c)
{
    return IsAlpha(in_c) || IsDigit(in_c) || (in_c == '_') || (static_cast<unsigned char>(in_c) >= 0x80);
}

// Without the blanks around the text. A comment at its end keeps the line end that closes it, or
// the comment would run on into whatever follows the text.
string_view Trim(string_view in_text)
{
    size_t begin = in_text.size();
    size_t end = 0;
    ForEachSqlToken(in_text, [&](const SqlToken& in_token) {
        if (in_token.IsBlank())
            return;
        begin = std::min(begin, in_token.m_begin);
        end = in_token.m_end;
    });
    return (begin < end) ? in_text.substr(begin, end - begin) : in_text.substr(0, 0);
}

// The "}" that closes the brace at in_open (nested braces counted, non-code skipped), or npos.
size_t FindClosingBrace(string_view in_text, size_t in_open)
{
    int depth = 0;
    for (size_t i = in_open; i < in_text.size();)
    {
        const SqlToken token = ReadSqlToken(in_text, i);
        if (token.Is(in_text, '{'))
            ++depth;
        else if (token.Is(in_text, '}') && (0 == --depth))
            return token.m_begin;
        i = token.m_end;
    }
    return string_view::npos;
}

// Top-level arguments of "(a, b, ...)": commas inside parentheses and non-code do not split.
std::vector<string_view> SplitArguments(string_view in_list)
{
    std::vector<string_view> arguments;
    if ((in_list.size() < 2) || (in_list.front() != '(') || (in_list.back() != ')'))
        return arguments;
    const string_view inner = in_list.substr(1, in_list.size() - 2);
    int depth = 0;
    size_t start = 0;
    ForEachSqlToken(inner, [&](const SqlToken& in_token) {
        if (in_token.Is(inner, '('))
            ++depth;
        else if (in_token.Is(inner, ')'))
            --depth;
        else if (in_token.Is(inner, ',') && (0 == depth))
        {
            arguments.push_back(Trim(inner.substr(start, in_token.m_begin - start)));
            start = in_token.m_end;
        }
    });
    const string_view last = Trim(inner.substr(start));
    if (!last.empty() || !arguments.empty())
        arguments.push_back(last);
    return arguments;
}

// Letters, digits and underscores only (at least one).
bool IsWord(string_view in_text)
{
    if (in_text.empty())
        return false;
    for (const char c : in_text)
    {
        if (!IsAlpha(c) && !IsDigit(c) && (c != '_'))
            return false;
    }
    return true;
}

// One whole string literal, closed.
bool IsOneStringLiteral(string_view in_text)
{
    if (in_text.empty())
        return false;
    const SqlToken token = ReadSqlToken(in_text, 0);
    return (SqlTokenKind::STRING == token.m_kind) && token.m_isClosed && (token.m_end == in_text.size());
}

struct NameMapping
{
    string_view m_odbc;
    string_view m_server;
};

constexpr std::array<NameMapping, 21> CONVERT_TYPES = {{
    {"SQL_BIT", "boolean"},
    {"SQL_BIGINT", "bigint"},
    {"SQL_INTEGER", "integer"},
    {"SQL_SMALLINT", "smallint"},
    {"SQL_TINYINT", "tinyint"},
    {"SQL_DECIMAL", "decimal"},
    {"SQL_DOUBLE", "double"},
    {"SQL_FLOAT", "float"},
    {"SQL_DATE", "date"},
    {"SQL_TIME", "time"},
    {"SQL_TIMESTAMP", "timestamp"},
    {"SQL_INTERVAL_YEAR_TO_MONTH", "\"interval year to month\""},
    {"SQL_INTERVAL_DAY_TO_SECOND", "\"interval day to second\""},
    {"SQL_VARBINARY", "varbinary"},
    {"SQL_BINARY", "varbinary"},
    {"SQL_VARCHAR", "varchar"},
    {"SQL_WVARCHAR", "varchar"},
    {"SQL_LONGVARCHAR", "varchar"},
    {"SQL_WLONGVARCHAR", "varchar"},
    {"SQL_CHAR", "char"},
    {"SQL_WCHAR", "char"},
}};

constexpr std::array<NameMapping, 9> INTERVAL_UNITS = {{
    {"SQL_TSI_FRAC_SECOND", "millisecond"},
    {"SQL_TSI_SECOND", "second"},
    {"SQL_TSI_MINUTE", "minute"},
    {"SQL_TSI_HOUR", "hour"},
    {"SQL_TSI_DAY", "day"},
    {"SQL_TSI_WEEK", "week"},
    {"SQL_TSI_MONTH", "month"},
    {"SQL_TSI_QUARTER", "quarter"},
    {"SQL_TSI_YEAR", "year"},
}};

template <size_t N>
string_view MapName(const std::array<NameMapping, N>& in_table, string_view in_name)
{
    for (const NameMapping& mapping : in_table)
    {
        if (AsciiIEquals(in_name, mapping.m_odbc))
            return mapping.m_server;
    }
    return in_name;
}

// Functions renamed with their arguments kept as written.
constexpr std::array<NameMapping, 7> RENAMED_FUNCTIONS = {{
    {"CHAR", "CHR"},
    {"LCASE", "LOWER"},
    {"UCASE", "UPPER"},
    {"SUBSTRING", "SUBSTR"},
    {"LOG", "LN"},
    {"DAYOFMONTH", "DAY_OF_MONTH"},
    {"DAYOFYEAR", "DAY_OF_YEAR"},
}};

// Functions written without arguments; arguments given (a precision) are kept.
constexpr std::array<NameMapping, 5> NILADIC_FUNCTIONS = {{
    {"CURDATE", "CURRENT_DATE"},
    {"CURRENT_DATE", "CURRENT_DATE"},
    {"CURTIME", "CURRENT_TIME"},
    {"CURRENT_TIME", "CURRENT_TIME"},
    {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
}};

string Join(std::initializer_list<string_view> in_parts)
{
    string result;
    for (string_view part : in_parts)
        result.append(part);
    return result;
}

// The first in_char of the text outside literals, quoted identifiers and comments, or npos.
size_t FindInCode(string_view in_text, char in_char)
{
    for (size_t i = 0; i < in_text.size();)
    {
        const SqlToken token = ReadSqlToken(in_text, i);
        if (token.Is(in_text, in_char))
            return token.m_begin;
        i = token.m_end;
    }
    return string_view::npos;
}

// The text holds code: more than blanks and comments.
bool HoldsCode(string_view in_text)
{
    bool holds = false;
    ForEachSqlToken(in_text, [&](const SqlToken& in_token) { holds = holds || !in_token.IsSkipped(); });
    return holds;
}

// The arguments, each written once and in their order, handed to in_body as r[1], r[2]...: the
// server's form of a function that needs them in another order or more than once. Each marker of
// the application stays where it was among the others, and each argument is evaluated once.
string ApplyInOrder(const std::vector<string_view>& in_args, string_view in_body)
{
    string out = "TRANSFORM(ARRAY[ROW(";
    for (size_t i = 0; i < in_args.size(); ++i)
        out.append(i ? ", " : "").append(in_args[i]);
    return out.append(")], r -> ").append(in_body).append(")[1]");
}

// The body of a {fn ...} escape, its own escapes already rewritten. Every form writes each argument
// once and in its place, so that the markers keep their count and their order.
string MapScalarFunction(string_view in_function)
{
    const size_t open = FindInCode(in_function, '(');
    const string_view name = Trim(in_function.substr(0, open));
    // A blank between the name and its "(" is not part of the arguments.
    const string_view arguments = (string_view::npos == open) ? string_view() : Trim(in_function.substr(open));
    const std::vector<string_view> args = SplitArguments(arguments);

    for (const NameMapping& mapping : RENAMED_FUNCTIONS)
    {
        if (AsciiIEquals(name, mapping.m_odbc))
            return Join({mapping.m_server, arguments});
    }
    for (const NameMapping& mapping : NILADIC_FUNCTIONS)
    {
        if (AsciiIEquals(name, mapping.m_odbc))
        {
            const bool isEmpty = args.empty() || ((args.size() == 1) && !HoldsCode(args[0]));
            return isEmpty ? string(mapping.m_server) : Join({mapping.m_server, arguments});
        }
    }
    if (args.size() == 1)
    {
        // ODBC counts the days of a week from 1 on Sunday; the server from 1 on Monday.
        if (AsciiIEquals(name, "DAYOFWEEK"))
            return Join({"(DAY_OF_WEEK(", args[0], ") % 7 + 1)"});
        // ODBC's LENGTH leaves out trailing blanks; the server's counts them.
        if (AsciiIEquals(name, "LENGTH"))
            return Join({"LENGTH(RTRIM(", args[0], ", ' '))"});
    }
    if (args.size() == 2)
    {
        const string_view x = args[0], y = args[1];
        if (AsciiIEquals(name, "LEFT"))
            return Join({"SUBSTR(", x, ", 1, ", y, ")"});
        if (AsciiIEquals(name, "RIGHT"))
            return Join({"SUBSTR(", x, ", -(", y, "))"});
        if (AsciiIEquals(name, "LOCATE"))
            return ApplyInOrder(args, "STRPOS(r[2], r[1])");
        if (AsciiIEquals(name, "IFNULL"))
            return Join({"COALESCE(", x, ", ", y, ")"});
        if (AsciiIEquals(name, "CONVERT"))
            return Join({"CAST(", x, " AS ", MapName(CONVERT_TYPES, y), ")"});
    }
    if (args.size() == 3)
    {
        // The search starts at the third argument (a start before 1 searches from 1).
        if (AsciiIEquals(name, "LOCATE"))
            return ApplyInOrder(args, "IF(STRPOS(SUBSTR(r[2], GREATEST(r[3], 1)), r[1]) = 0, 0, "
                                      "STRPOS(SUBSTR(r[2], GREATEST(r[3], 1)), r[1]) + GREATEST(r[3], 1) - 1)");
        if (AsciiIEquals(name, "TIMESTAMPADD") || AsciiIEquals(name, "TIMESTAMPDIFF"))
        {
            // The unit becomes a string: an ODBC name is mapped and a plain word quoted as it
            // stands; a unit already written as a string stays one. Anything else is left to the
            // server as written, since quoting it would change what its own quotes and comments
            // mean.
            const string_view unit = MapName(INTERVAL_UNITS, args[0]);
            const string_view function = AsciiIEquals(name, "TIMESTAMPADD") ? "DATE_ADD(" : "DATE_DIFF(";
            if (IsWord(unit))
                return Join({function, "'", unit, "', ", args[1], ", ", args[2], ")"});
            if (IsOneStringLiteral(unit))
                return Join({function, unit, ", ", args[1], ", ", args[2], ")"});
        }
    }
    // Unknown functions (ABS, CONCAT...) and unexpected argument counts go through as written.
    if (arguments.empty())
        return string(name);
    return Join({name, arguments});
}

class Rewriter
{
public:
    // Rewrites every escape of the text, innermost first.
    string RewriteEscapes(string_view in_text)
    {
        string out;
        out.reserve(in_text.size());
        for (size_t i = 0; i < in_text.size();)
        {
            const SqlToken token = ReadSqlToken(in_text, i);
            if (!token.Is(in_text, '{'))
            {
                out.append(token.TextIn(in_text));
                i = token.m_end;
                continue;
            }
            const size_t close = FindClosingBrace(in_text, i);
            if (string_view::npos == close)
            {
                // Without its closing brace the rest stays as written.
                out.append(in_text.substr(i));
                break;
            }
            const bool replaced = AppendEscape(out, in_text.substr(i + 1, close - i - 1));
            i = close + 1;
            if (replaced && !out.empty() && (i < in_text.size()) && WouldJoinSqlTokens(out.back(), in_text[i]))
                out.push_back(' ');
        }
        return out;
    }

private:
    // False when the braces are no ODBC escape and stay as written.
    bool AppendEscape(string& io_out, string_view in_body)
    {
        if (m_depth >= MAX_NESTING)
        {
            io_out.push_back('{');
            io_out.append(in_body);
            io_out.push_back('}');
            return false;
        }
        ++m_depth;
        const string inner = RewriteEscapes(in_body);
        --m_depth;
        const string_view body = Trim(inner);
        size_t keywordEnd = 0;
        while ((keywordEnd < body.size()) && IsAlpha(body[keywordEnd]))
            ++keywordEnd;
        const string_view keyword = body.substr(0, keywordEnd);
        const string_view rest = Trim(body.substr(keywordEnd));

        string replacement;
        if (AsciiIEquals(keyword, "d"))
            replacement = Join({"DATE ", rest});
        else if (AsciiIEquals(keyword, "t"))
            replacement = Join({"TIME ", rest});
        else if (AsciiIEquals(keyword, "ts"))
            replacement = Join({"TIMESTAMP ", rest});
        else if (AsciiIEquals(keyword, "fn"))
            replacement = MapScalarFunction(rest);
        else if (AsciiIEquals(keyword, "oj"))
            replacement = string(rest);
        else if (AsciiIEquals(keyword, "escape"))
            replacement = Join({"ESCAPE ", rest});
        else
        {
            // Not an ODBC escape (a lambda or JSON text of the server's own): kept.
            io_out.push_back('{');
            io_out.append(inner);
            io_out.push_back('}');
            return false;
        }
        // The escape may touch a word: "x={d '...'}" is fine, "AND{fn ...}" needs a blank.
        if (!io_out.empty() && !replacement.empty() && WouldJoinSqlTokens(io_out.back(), replacement.front()))
            io_out.push_back(' ');
        io_out.append(replacement);
        return true;
    }

    // Escapes nested deeper stay as written, so that no statement drives the rewriting's recursion
    // (and its time, each level scanning the rest for its brace) without bound.
    static constexpr int MAX_NESTING = 64;
    int m_depth = 0;
};

// The tokens of the text that are not blanks: code, literals, quoted identifiers and comments.
std::vector<SqlToken> Tokenize(string_view in_text)
{
    std::vector<SqlToken> tokens;
    ForEachSqlToken(in_text, [&](const SqlToken& in_token) {
        if (!in_token.IsBlank())
            tokens.push_back(in_token);
    });
    return tokens;
}

bool IsWord(string_view in_text, const SqlToken& in_token, string_view in_word)
{
    return AsciiIEquals(in_text.substr(in_token.m_begin, in_token.m_end - in_token.m_begin), in_word);
}

bool IsNumber(string_view in_text, const SqlToken& in_token)
{
    for (size_t i = in_token.m_begin; i < in_token.m_end; ++i)
    {
        if (!IsDigit(in_text[i]))
            return false;
    }
    return true;
}

[[noreturn]] void ThrowMalformed()
{
    throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"MalformedQueryErr",
                                  std::vector<Support::corvo_wstring>{Support::corvo_wstring(u"")});
}

// One "SELECT [DISTINCT|ALL] TOP n" becomes "SELECT ... LIMIT n" at the end of its query (the end
// of the enclosing parenthesis group, before a final ";" and trailing comments). False when the
// text has none left.
bool ReplaceOneTop(string& io_text)
{
    const string_view text(io_text);
    const std::vector<SqlToken> tokens = Tokenize(text);
    for (size_t k = 0; k + 3 < tokens.size(); ++k)
    {
        if (!IsWord(text, tokens[k], "SELECT"))
            continue;
        size_t top = k + 1;
        if (IsWord(text, tokens[top], "DISTINCT") || IsWord(text, tokens[top], "ALL"))
            ++top;
        if ((top + 2 >= tokens.size()) || !IsWord(text, tokens[top], "TOP") || !IsNumber(text, tokens[top + 1]))
            continue;
        const SqlToken& number = tokens[top + 1];
        const SqlToken& next = tokens[top + 2];
        if ((next.m_begin == number.m_end) || next.IsComment())
            continue;

        // The end of the query that holds this TOP: the ")" closing the group it stands in.
        int depth = 0;
        size_t groupEnd = tokens.size();
        for (size_t j = top + 2; j < tokens.size(); ++j)
        {
            if (tokens[j].Is(text, '('))
                ++depth;
            else if (tokens[j].Is(text, ')') && (0 == depth--))
            {
                groupEnd = j;
                break;
            }
        }
        bool enclosed = false;
        for (size_t j = 0, open = 0; j < k; ++j)
        {
            if (tokens[j].IsNonCode())
                continue;
            open += tokens[j].Is(text, '(') ? 1 : 0;
            if (tokens[j].Is(text, ')') && (open > 0))
                --open;
            enclosed = open > 0;
        }
        if (enclosed && (groupEnd == tokens.size()))
            ThrowMalformed();

        // The last code token of the query, ";" and comments left out.
        size_t last = groupEnd;
        while (last > top + 2)
        {
            const SqlToken& candidate = tokens[last - 1];
            if (!candidate.IsComment() && !candidate.Is(text, ';'))
                break;
            --last;
        }
        // Nothing selected between the number and the end of the query: the clause is left as it
        // stands (rewriting it would copy the rest of the text twice, and again on every pass).
        if (last <= top + 2)
            continue;
        // A literal or quoted identifier left open runs to the end of the text: nothing can follow it.
        const SqlToken& final = tokens[last - 1];
        if (!final.m_isClosed && !final.IsComment())
            return false;
        const size_t limitAt = final.m_end;
        const string limit = " LIMIT " + string(text.substr(number.m_begin, number.m_end - number.m_begin));
        const bool selectsAll = IsWord(text, next, "FROM");

        string result;
        result.reserve(io_text.size() + limit.size() + 2);
        result.append(text.substr(0, tokens[top].m_begin));
        if (selectsAll)
            result.append("* ");
        result.append(text.substr(next.m_begin, limitAt - next.m_begin));
        result.append(limit);
        result.append(text.substr(limitAt));
        io_text.swap(result);
        return true;
    }
    return false;
}

// The first word of the statement, past comments and opening parentheses, is SELECT.
bool StartsWithSelect(string_view in_text)
{
    for (const SqlToken& token : Tokenize(in_text))
    {
        if (token.IsComment() || token.Is(in_text, '('))
            continue;
        return IsWord(in_text, token, "SELECT");
    }
    return false;
}

// The PowerPivot add-in quotes identifiers in square brackets, which the server does not know.
bool IsBracketedPowerPivotSelect(string_view in_query)
{
    const Support::corvo_wstring text =
        Support::corvo_wstring::CreateFromUTF8(in_query.data(), static_cast<corvo_int32>(in_query.size()));
    corvo_int32 start = 0;
    corvo_int32 length = 0;
    return text.RegexMatch(u"SELECT(\\s)+(\\[(.*)\\](\\.)?)+\\*(\\s)+FROM(\\s)+(\\[(.*)\\](\\.)?)+", start, length);
}

string RemoveBrackets(string_view in_text)
{
    string out;
    out.reserve(in_text.size());
    bool removed = false;
    ForEachSqlToken(in_text, [&](const SqlToken& in_token) {
        if (in_token.Is(in_text, '[') || in_token.Is(in_text, ']'))
        {
            removed = true;
            return;
        }
        // What the bracket kept apart stays apart: "[a]-[-b]" is no comment.
        if (removed && !out.empty() && WouldJoinSqlTokens(out.back(), in_text[in_token.m_begin]))
            out.push_back(' ');
        removed = false;
        out.append(in_token.TextIn(in_text));
    });
    return out;
}
} // namespace

bool WouldJoinSqlTokens(char in_last, char in_next)
{
    if (IsIdentifierChar(in_last) && IsIdentifierChar(in_next))
        return true;
    // "X" or "U&" before a quote opens a binary or Unicode literal; a number runs on into a point,
    // and an exponent into its sign ("1E" "-5" is the number 1E-5).
    return ((in_last == in_next) && ((in_last == '\'') || (in_last == '"') || (in_last == '-'))) ||
           ((in_last == '/') && (in_next == '*')) ||
           (((Ascii::ToUpper(in_last) == 'X') || (in_last == '&')) && (in_next == '\'')) ||
           (IsDigit(in_last) && (in_next == '.')) || ((in_last == '.') && IsDigit(in_next)) ||
           ((Ascii::ToUpper(in_last) == 'E') && ((in_next == '-') || (in_next == '+')));
}

std::string WithoutFinalSemicolon(std::string_view in_text)
{
    // The last token the server reads, past blanks and comments.
    SqlToken last;
    bool hasLast = false;
    bool hasCodeBefore = false;
    ForEachSqlToken(in_text, [&](const SqlToken& in_token) {
        if (in_token.IsSkipped())
            return;
        hasCodeBefore = hasLast;
        last = in_token;
        hasLast = true;
    });
    if (!hasLast || !hasCodeBefore || !last.Is(in_text, ';'))
        return std::string(in_text);
    std::string text(in_text.substr(0, last.m_begin));
    // Comments after the ";" stay; blanks alone go with it.
    if (in_text.find_first_not_of(" \t\r\n", last.m_end) != std::string_view::npos)
        text.append(in_text.substr(last.m_end));
    return text;
}

std::string PreparePrefix(std::string_view in_name)
{
    return "PREPARE " + std::string(in_name) + " FROM ";
}

std::string RewriteQuery(std::string_view in_query, std::string_view in_appName)
{
    string text;
    if ((in_appName == "PowerPivot") && IsBracketedPowerPivotSelect(in_query))
        text = RemoveBrackets(in_query);
    else
        text = string(in_query);

    text = Rewriter().RewriteEscapes(text);

    // TOP is another database's SELECT syntax: other statements keep what they say.
    if (!StartsWithSelect(text))
        return text;
    // Each pass removes one TOP, so this ends.
    while (ReplaceOneTop(text))
    {}
    return text;
}

Support::corvo_wstring RewriteQuery(const Support::corvo_wstring& in_query, const Support::corvo_wstring& in_appName)
{
    return Support::corvo_wstring::CreateFromUTF8(
        RewriteQuery(std::string_view(in_query.GetAsUTF8()), std::string_view(in_appName.GetAsUTF8())));
}

} // namespace Corvo::Presto
