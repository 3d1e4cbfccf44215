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

// A text built of pieces of a source text and of words of the rewriting's own, each piece with its
// place in the source (words stand where the text they replace stood).
class MappedText
{
public:
    const string& Text() const { return m_text; }
    bool IsEmpty() const { return m_text.empty(); }
    char Back() const { return m_text.back(); }

    // The source from in_begin to in_end.
    void Copy(string_view in_source, size_t in_begin, size_t in_end)
    {
        if (in_begin < in_end)
            AppendPiece(in_source.substr(in_begin, in_end - in_begin), in_begin, true);
    }

    // Words of the rewriting's own, standing at in_at of the source.
    void Write(string_view in_words, size_t in_at) { AppendPiece(in_words, in_at, false); }

    // The part from in_begin to in_end of another text built over the same source.
    void Append(const MappedText& in_from, size_t in_begin, size_t in_end)
    {
        for (size_t p = in_from.PieceAt(in_begin); (p < in_from.m_pieces.size()) && (in_begin < in_end); ++p)
        {
            const RewriteMap::Piece& piece = in_from.m_pieces[p];
            const size_t end = std::min(piece.m_end, in_end);
            const size_t source = piece.m_isCopy ? piece.m_source + (in_begin - in_from.PieceStart(p)) : piece.m_source;
            AppendPiece(string_view(in_from.m_text).substr(in_begin, end - in_begin), source, piece.m_isCopy);
            in_begin = end;
        }
    }

    // Where the byte at in_offset stands in the source.
    size_t SourceOf(size_t in_offset) const
    {
        const size_t p = PieceAt(in_offset);
        if (p >= m_pieces.size())
            return m_pieces.empty() ? 0 : m_pieces.back().m_source;
        return m_pieces[p].m_isCopy ? m_pieces[p].m_source + (in_offset - PieceStart(p)) : m_pieces[p].m_source;
    }

    RewriteMap::Stage TakeStage(size_t in_sourceSize) { return RewriteMap::Stage{std::move(m_pieces), in_sourceSize}; }

private:
    void AppendPiece(string_view in_text, size_t in_source, bool in_isCopy)
    {
        if (in_text.empty())
            return;
        // A copy that goes on where the last one stopped, or words at the same place, extend it.
        const bool extends =
            !m_pieces.empty() && (m_pieces.back().m_isCopy == in_isCopy) &&
            (in_isCopy ? (m_pieces.back().m_source + (m_text.size() - PieceStart(m_pieces.size() - 1)) == in_source)
                       : (m_pieces.back().m_source == in_source));
        m_text.append(in_text);
        if (extends)
            m_pieces.back().m_end = m_text.size();
        else
            m_pieces.push_back(RewriteMap::Piece{m_text.size(), in_source, in_isCopy});
    }

    size_t PieceStart(size_t in_piece) const { return (0 == in_piece) ? 0 : m_pieces[in_piece - 1].m_end; }

    // The piece that holds the byte at in_offset; the count of pieces past the end.
    size_t PieceAt(size_t in_offset) const
    {
        return static_cast<size_t>(
            std::upper_bound(m_pieces.begin(), m_pieces.end(), in_offset,
                             [](size_t in_at, const RewriteMap::Piece& in_piece) { return in_at < in_piece.m_end; }) -
            m_pieces.begin());
    }

    string m_text;
    std::vector<RewriteMap::Piece> m_pieces;
};

// From in_begin to in_end of the text, a token boundary each.
struct Range
{
    size_t m_begin = 0;
    size_t m_end = 0;
};

// The range without the blanks around it. A comment at its end keeps the line end that closes it,
// or the comment would run on into whatever follows the text.
Range Trim(string_view in_text, Range in_range)
{
    Range trimmed{in_range.m_end, in_range.m_end};
    bool found = false;
    for (size_t i = in_range.m_begin; i < in_range.m_end;)
    {
        const SqlToken token = ReadSqlToken(in_text, i);
        i = token.m_end;
        if (token.IsBlank())
            continue;
        trimmed.m_begin = found ? trimmed.m_begin : token.m_begin;
        trimmed.m_end = token.m_end;
        found = true;
    }
    return found ? trimmed : Range{in_range.m_begin, in_range.m_begin};
}

// The range holds code: more than blanks and comments.
bool HoldsCode(string_view in_text, Range in_range)
{
    for (size_t i = in_range.m_begin; i < in_range.m_end;)
    {
        const SqlToken token = ReadSqlToken(in_text, i);
        if (!token.IsSkipped())
            return true;
        i = token.m_end;
    }
    return false;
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

// The types of CONVERT. ODBC's character and binary types without a length keep every character
// and byte, and its date and time types hold nanoseconds.
constexpr std::array<NameMapping, 24> CONVERT_TYPES = {{
    {"SQL_BIT", "boolean"},
    {"SQL_TINYINT", "tinyint"},
    {"SQL_SMALLINT", "smallint"},
    {"SQL_INTEGER", "integer"},
    {"SQL_BIGINT", "bigint"},
    {"SQL_DECIMAL", "decimal"},
    {"SQL_NUMERIC", "decimal"},
    {"SQL_REAL", "real"},
    {"SQL_FLOAT", "double"},
    {"SQL_DOUBLE", "double"},
    {"SQL_DATE", "date"},
    {"SQL_TIME", "time(9)"},
    {"SQL_TIMESTAMP", "timestamp(9)"},
    {"SQL_INTERVAL_YEAR_TO_MONTH", "\"interval year to month\""},
    {"SQL_INTERVAL_DAY_TO_SECOND", "\"interval day to second\""},
    {"SQL_CHAR", "varchar"},
    {"SQL_VARCHAR", "varchar"},
    {"SQL_LONGVARCHAR", "varchar"},
    {"SQL_WCHAR", "varchar"},
    {"SQL_WVARCHAR", "varchar"},
    {"SQL_WLONGVARCHAR", "varchar"},
    {"SQL_BINARY", "varbinary"},
    {"SQL_VARBINARY", "varbinary"},
    {"SQL_LONGVARBINARY", "varbinary"},
}};

// The units of TIMESTAMPADD and TIMESTAMPDIFF. The server counts no unit below the millisecond, so
// ODBC's SQL_TSI_FRAC_SECOND (billionths of a second) has none.
constexpr std::array<NameMapping, 8> INTERVAL_UNITS = {{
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
const NameMapping* FindName(const std::array<NameMapping, N>& in_table, string_view in_name)
{
    for (const NameMapping& mapping : in_table)
    {
        if (AsciiIEquals(in_name, mapping.m_odbc))
            return &mapping;
    }
    return nullptr;
}

// Functions renamed with whatever follows the name kept as written.
constexpr std::array<NameMapping, 5> RENAMED_FUNCTIONS = {{
    {"CHAR", "CHR"},
    {"LCASE", "LOWER"},
    {"UCASE", "UPPER"},
    {"SUBSTRING", "SUBSTR"},
    {"LOG", "LN"},
}};

// A function of so many arguments in the server's form of ODBC's definition, $1, $2... standing for
// the arguments. A form that writes each argument once and in order takes them in place; any other
// hands them in order to a lambda (ApplyInOrder), so that each is evaluated once and the
// application's markers keep their count and their order of binding.
struct ScalarFunction
{
    string_view m_odbc;
    size_t m_arguments;
    string_view m_server;
};

constexpr ScalarFunction SCALAR_FUNCTIONS[] = {
    // ODBC's blanks are spaces; the server's trimming takes every white space.
    {"LTRIM", 1, "LTRIM($1, ' ')"},
    {"RTRIM", 1, "RTRIM($1, ' ')"},
    // ODBC's LENGTH leaves out trailing blanks; the server's counts them.
    {"LENGTH", 1, "LENGTH(RTRIM($1, ' '))"},
    {"LEFT", 2, "SUBSTR($1, 1, $2)"},
    // All the characters when there are fewer than asked for.
    {"RIGHT", 2, "REVERSE(SUBSTR(REVERSE($1), 1, $2))"},
    {"LOCATE", 2, "STRPOS($2, $1)"},
    // The search starts at the third argument (a start before 1 searches from 1).
    {"LOCATE", 3,
     "IF(STRPOS(SUBSTR($2, GREATEST($3, 1)), $1) = 0, 0, "
     "STRPOS(SUBSTR($2, GREATEST($3, 1)), $1) + GREATEST($3, 1) - 1)"},
    // ODBC's first argument is the x coordinate; the server's is y.
    {"ATAN2", 2, "ATAN2($2, $1)"},
    // A float from 0 to 1 that the seed decides (the server's RAND(n) is an integer below n).
    {"RAND", 1,
     "(BITWISE_RIGHT_SHIFT(FROM_BIG_ENDIAN_64(XXHASH64(TO_BIG_ENDIAN_64(CAST($1 AS bigint)))), 11) / "
     "9007199254740992e0)"},
    // The current date and time are the session's, without a time zone.
    {"NOW", 0, "LOCALTIMESTAMP"},
    {"CURDATE", 0, "CURRENT_DATE"},
    {"CURRENT_DATE", 0, "CURRENT_DATE"},
    {"CURTIME", 0, "LOCALTIME"},
    {"CURRENT_TIME", 0, "LOCALTIME"},
    {"CURRENT_TIME", 1, "LOCALTIME($1)"},
    {"CURRENT_TIMESTAMP", 0, "LOCALTIMESTAMP"},
    {"CURRENT_TIMESTAMP", 1, "LOCALTIMESTAMP($1)"},
    // ODBC's date_exp may be a date, a timestamp or their text; its time_exp a time, a timestamp or
    // the text of a time.
    {"DAYOFMONTH", 1, "DAY_OF_MONTH(CAST($1 AS timestamp(12)))"},
    // ODBC counts the days of a week from 1 on Sunday; the server from 1 on Monday.
    {"DAYOFWEEK", 1, "(DAY_OF_WEEK(CAST($1 AS timestamp(12))) % 7 + 1)"},
    {"DAYOFYEAR", 1, "DAY_OF_YEAR(CAST($1 AS timestamp(12)))"},
    {"MONTH", 1, "MONTH(CAST($1 AS timestamp(12)))"},
    {"QUARTER", 1, "QUARTER(CAST($1 AS timestamp(12)))"},
    // Weeks of seven days from January 1, 1 to 53 (the server's ISO weeks put January 1 in the
    // week of the year before, or December 31 in the next).
    {"WEEK", 1, "((DAY_OF_YEAR(CAST($1 AS timestamp(12))) + 6) / 7)"},
    {"YEAR", 1, "YEAR(CAST($1 AS timestamp(12)))"},
    {"HOUR", 1, "HOUR(CAST($1 AS time(12)))"},
    {"MINUTE", 1, "MINUTE(CAST($1 AS time(12)))"},
    {"SECOND", 1, "SECOND(CAST($1 AS time(12)))"},
    // A timestamp (a date at midnight, a time on the current date) with a unit added; the unit is
    // written as the server's (UnitArgument).
    {"TIMESTAMPADD", 3, "DATE_ADD($1, $2, CAST($3 AS timestamp(12)))"},
    {"TIMESTAMPDIFF", 3, "DATE_DIFF($1, CAST($2 AS timestamp(12)), CAST($3 AS timestamp(12)))"},
    {"USER", 0, "CURRENT_USER"},
    {"DATABASE", 0, "CURRENT_CATALOG"},
    {"IFNULL", 2, "COALESCE($1, $2)"},
    // The type is written as the server's (TypeArgument).
    {"CONVERT", 2, "CAST($1 AS $2)"},
};

const ScalarFunction* FindFunction(string_view in_name, size_t in_arguments)
{
    for (const ScalarFunction& function : SCALAR_FUNCTIONS)
    {
        if ((function.m_arguments == in_arguments) && AsciiIEquals(in_name, function.m_odbc))
            return &function;
    }
    return nullptr;
}

// An argument of a {fn ...} escape: its text in the escape's body, or words of the rewriting's
// own written in its place.
struct Argument
{
    Range m_range;
    string m_words;
    bool m_isWritten = false;
};

// The arguments ODBC defines as string_exp, as bits by position (bit 0: the first). A NULL written
// there has no type, and the server cannot choose among its functions for text and for binary
// (SUBSTR(NULL, 1, 2), REVERSE(NULL), CONCAT(NULL, NULL)): it goes as a varchar NULL.
struct StringArguments
{
    string_view m_odbc;
    unsigned m_positions;
};

constexpr StringArguments STRING_ARGUMENTS[] = {
    {"ASCII", 0x1},        {"BIT_LENGTH", 0x1}, {"CHAR_LENGTH", 0x1}, {"CHARACTER_LENGTH", 0x1},
    {"CONCAT", 0x3},       {"DIFFERENCE", 0x3}, {"INSERT", 0x9},      {"LCASE", 0x1},
    {"LEFT", 0x1},         {"LENGTH", 0x1},     {"LOCATE", 0x3},      {"LTRIM", 0x1},
    {"OCTET_LENGTH", 0x1}, {"REPEAT", 0x1},     {"REPLACE", 0x7},     {"RIGHT", 0x1},
    {"RTRIM", 0x1},        {"SOUNDEX", 0x1},    {"SUBSTRING", 0x1},   {"UCASE", 0x1},
};

// Each argument of the function written as the keyword NULL where ODBC takes a string becomes a
// varchar NULL (of the rewriting's own words). A marker standing alone there has its place in the
// source (of in_body) added to io_stringMarkers: a NULL value for it goes as a varchar NULL too.
void TypeNullStrings(const MappedText& in_body, string_view in_text, string_view in_name,
                     std::vector<Argument>& io_arguments, std::vector<size_t>& io_stringMarkers)
{
    const auto found =
        std::find_if(std::begin(STRING_ARGUMENTS), std::end(STRING_ARGUMENTS),
                     [&](const StringArguments& in_entry) { return AsciiIEquals(in_name, in_entry.m_odbc); });
    if (std::end(STRING_ARGUMENTS) == found)
        return;
    for (size_t i = 0; (i < io_arguments.size()) && (i < 32); ++i)
    {
        Argument& argument = io_arguments[i];
        const string_view text =
            in_text.substr(argument.m_range.m_begin, argument.m_range.m_end - argument.m_range.m_begin);
        if ((0 == (found->m_positions & (1u << i))) || argument.m_isWritten)
            continue;
        if (AsciiIEquals(text, "NULL"))
        {
            argument.m_words = "CAST(NULL AS varchar)";
            argument.m_isWritten = true;
        }
        else if ("?" == text)
            io_stringMarkers.push_back(in_body.SourceOf(argument.m_range.m_begin));
    }
}

// The unit of TIMESTAMPADD and TIMESTAMPDIFF as a string: an ODBC name mapped and a plain word
// quoted as it stands; a unit already written as a string stays one. False for anything else,
// which stays as written, since quoting it would change what its own quotes and comments mean.
bool UnitArgument(string_view in_text, Argument& io_unit)
{
    const string_view unit = in_text.substr(io_unit.m_range.m_begin, io_unit.m_range.m_end - io_unit.m_range.m_begin);
    const NameMapping* mapping = FindName(INTERVAL_UNITS, unit);
    if (mapping || IsWord(unit))
    {
        io_unit.m_words = "'" + string(mapping ? mapping->m_server : unit) + "'";
        io_unit.m_isWritten = true;
    }
    return io_unit.m_isWritten || IsOneStringLiteral(unit);
}

// The type of CONVERT: an ODBC name as the server's type; any other as written.
void TypeArgument(string_view in_text, Argument& io_type)
{
    const NameMapping* mapping = FindName(
        CONVERT_TYPES, in_text.substr(io_type.m_range.m_begin, io_type.m_range.m_end - io_type.m_range.m_begin));
    if (mapping)
    {
        io_type.m_words = string(mapping->m_server);
        io_type.m_isWritten = true;
    }
}

// The form of in_function with its arguments (of in_body) written in, each where it stands in
// the form when it holds each once and in order, else handed in order to a lambda:
// TRANSFORM(ARRAY[ROW(a, b)], r -> f(r[2], r[1]))[1]. Words of the form stand at in_at.
void WriteFunction(const ScalarFunction& in_function, const std::vector<Argument>& in_arguments,
                   const MappedText& in_body, size_t in_at, MappedText& io_out)
{
    const string_view form = in_function.m_server;
    size_t next = 1;
    bool inPlace = true;
    for (size_t i = 0; i + 1 < form.size(); ++i)
    {
        if ('$' == form[i])
            inPlace = inPlace && (static_cast<size_t>(form[i + 1] - '0') == next++);
    }
    inPlace = inPlace && (next == in_arguments.size() + 1);

    const auto writeArgument = [&](const Argument& in_argument) {
        if (in_argument.m_isWritten)
            io_out.Write(in_argument.m_words, in_body.SourceOf(in_argument.m_range.m_begin));
        else
            io_out.Append(in_body, in_argument.m_range.m_begin, in_argument.m_range.m_end);
    };
    if (!inPlace)
    {
        io_out.Write("TRANSFORM(ARRAY[ROW(", in_at);
        for (size_t i = 0; i < in_arguments.size(); ++i)
        {
            io_out.Write(i ? ", " : "", in_at);
            writeArgument(in_arguments[i]);
        }
        io_out.Write(")], r -> ", in_at);
    }
    size_t start = 0;
    for (size_t i = 0; i + 1 < form.size(); ++i)
    {
        if ('$' != form[i])
            continue;
        io_out.Write(form.substr(start, i - start), in_at);
        const size_t argument = static_cast<size_t>(form[i + 1] - '1');
        if (inPlace)
            writeArgument(in_arguments[argument]);
        else
            io_out.Write("r[" + std::to_string(argument + 1) + "]", in_at);
        start = i + 2;
    }
    io_out.Write(form.substr(start), in_at);
    if (!inPlace)
        io_out.Write(")[1]", in_at);
}

// The next token from in_pos that is not a blank or a comment (its m_begin is the text's end when
// there is none); the comments passed are added to io_comments.
SqlToken NextToken(string_view in_text, size_t in_pos, std::vector<Range>& io_comments)
{
    for (; in_pos < in_text.size();)
    {
        const SqlToken token = ReadSqlToken(in_text, in_pos);
        if (!token.IsSkipped())
            return token;
        if (token.IsComment())
            io_comments.push_back({token.m_begin, token.m_end});
        in_pos = token.m_end;
    }
    return {SqlTokenKind::BLANK, in_text.size(), in_text.size(), true};
}

bool Opens(string_view in_text, const SqlToken& in_token)
{
    return in_token.Is(in_text, '(') || in_token.Is(in_text, '[') || in_token.Is(in_text, '{');
}

bool Closes(string_view in_text, const SqlToken& in_token)
{
    return in_token.Is(in_text, ')') || in_token.Is(in_text, ']') || in_token.Is(in_text, '}');
}

// The body of a {fn ...} escape, in_function of in_body (its own escapes already rewritten),
// written in the server's form into io_out, its words standing at in_at. ODBC's form
// is a name and an optional parenthesised argument list, with blanks and comments anywhere between:
// comments outside the list follow the function. False for anything else (text after the list, a
// list not closed, an empty argument), which the caller leaves as written. The places in the source
// of markers that stand alone where ODBC takes a string are added to io_stringMarkers.
bool WriteScalarFunction(const MappedText& in_body, Range in_function, size_t in_at, MappedText& io_out,
                         std::vector<size_t>& io_stringMarkers)
{
    if (in_function.m_begin >= in_function.m_end)
        return false;
    const string_view text = string_view(in_body.Text()).substr(0, in_function.m_end);
    const SqlToken name = ReadSqlToken(text, in_function.m_begin);
    if ((SqlTokenKind::WORD != name.m_kind) || IsDigit(text[name.m_begin]))
        return false;

    std::vector<Range> comments;
    std::vector<Range> list;
    const SqlToken open = NextToken(text, name.m_end, comments);
    if (open.m_begin < text.size())
    {
        if (!open.Is(text, '('))
            return false;
        // The ")" that closes the list, and the commas between its arguments; brackets and
        // braces nest as parentheses do.
        int depth = 0;
        size_t start = open.m_end;
        size_t close = string_view::npos;
        for (size_t i = open.m_end; (i < text.size()) && (string_view::npos == close);)
        {
            const SqlToken token = ReadSqlToken(text, i);
            i = token.m_end;
            if (Opens(text, token))
                ++depth;
            else if (Closes(text, token) && (depth-- == 0))
            {
                if (!token.Is(text, ')'))
                    return false;
                list.push_back({start, token.m_begin});
                close = token.m_end;
            }
            else if (token.Is(text, ',') && (0 == depth))
            {
                list.push_back({start, token.m_begin});
                start = token.m_end;
            }
        }
        if ((string_view::npos == close) || (NextToken(text, close, comments).m_begin < text.size()))
            return false;
    }

    std::vector<Argument> arguments;
    if ((1 == list.size()) && !HoldsCode(text, list[0]))
        NextToken(string_view(text).substr(0, list[0].m_end), list[0].m_begin, comments);
    else
    {
        for (const Range& range : list)
        {
            if (!HoldsCode(text, range))
                return false;
            arguments.push_back(Argument{Trim(text, range), {}, false});
        }
    }

    const string_view odbcName = name.TextIn(text);
    TypeNullStrings(in_body, text, odbcName, arguments, io_stringMarkers);
    const ScalarFunction* function = FindFunction(odbcName, arguments.size());
    if (function && (function->m_odbc == "CONVERT"))
        TypeArgument(text, arguments[1]);
    if (function && (function->m_odbc.substr(0, 9) == "TIMESTAMP") && !UnitArgument(text, arguments[0]))
        function = nullptr;
    if (function)
    {
        WriteFunction(*function, arguments, in_body, in_at, io_out);
        std::sort(comments.begin(), comments.end(),
                  [](const Range& in_a, const Range& in_b) { return in_a.m_begin < in_b.m_begin; });
        for (const Range& comment : comments)
        {
            io_out.Write(" ", in_body.SourceOf(comment.m_begin));
            io_out.Append(in_body, comment.m_begin, comment.m_end);
        }
        return true;
    }
    // Renamed functions keep what follows the name; unknown functions (ABS, CONCAT...) and other
    // argument counts go through as written, but for their typed NULLs.
    const NameMapping* renamed = FindName(RENAMED_FUNCTIONS, odbcName);
    if (renamed)
        io_out.Write(renamed->m_server, in_at);
    size_t copied = renamed ? name.m_end : name.m_begin;
    for (const Argument& argument : arguments)
    {
        if (!argument.m_isWritten)
            continue;
        io_out.Append(in_body, copied, argument.m_range.m_begin);
        io_out.Write(argument.m_words, in_body.SourceOf(argument.m_range.m_begin));
        copied = argument.m_range.m_end;
    }
    io_out.Append(in_body, copied, in_function.m_end);
    return true;
}

// The fields of an interval qualifier.
constexpr string_view INTERVAL_FIELDS[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};

bool IsIntervalField(string_view in_word)
{
    return std::any_of(std::begin(INTERVAL_FIELDS), std::end(INTERVAL_FIELDS),
                       [&](string_view in_field) { return AsciiIEquals(in_word, in_field); });
}

// The body of an ODBC interval escape after its keyword, in_rest of in_inner: [sign] 'value' field
// [(precision)] [TO field [(precision)]], SECOND's precision perhaps with its fraction digits. It
// becomes the server's literal with the same sign, value and fields: INTERVAL -'1' DAY. The server
// refuses any precision but its default, so the precisions are left out ('163' HOUR(3) is
// '163' HOUR: the value holds all its digits whatever the precision says). False for a body of
// another form, which stays as written.
bool WriteInterval(const MappedText& in_inner, Range in_rest, size_t in_at, MappedText& io_out)
{
    const string_view body = in_inner.Text();
    std::vector<SqlToken> tokens;
    for (size_t i = in_rest.m_begin; i < in_rest.m_end;)
    {
        const SqlToken token = ReadSqlToken(body, i);
        i = token.m_end;
        if (!token.IsSkipped())
            tokens.push_back(token);
    }
    // Each precision, as the range of tokens to leave out.
    std::vector<Range> precisions;
    size_t k = 0;
    const auto at = [&](size_t in_index, char in_c) {
        return (in_index < tokens.size()) && tokens[in_index].Is(body, in_c);
    };
    const auto field = [&]() {
        if ((k >= tokens.size()) || (SqlTokenKind::WORD != tokens[k].m_kind) ||
            !IsIntervalField(tokens[k].TextIn(body)))
            return false;
        ++k;
        if (!at(k, '('))
            return true;
        const size_t open = k++;
        for (int numbers = 0; numbers < 2; ++numbers)
        {
            const string_view number = (k < tokens.size()) ? tokens[k].TextIn(body) : string_view();
            if (number.empty() || !std::all_of(number.begin(), number.end(), [](char in_c) { return IsDigit(in_c); }))
                return false;
            ++k;
            if (!at(k, ','))
                break;
            ++k;
        }
        if (!at(k, ')'))
            return false;
        precisions.push_back(Range{open, k++});
        return true;
    };
    if (at(k, '-') || at(k, '+'))
        ++k;
    if ((k >= tokens.size()) || (SqlTokenKind::STRING != tokens[k].m_kind) || !tokens[k].m_isClosed)
        return false;
    ++k;
    if (!field())
        return false;
    if ((k < tokens.size()) && (SqlTokenKind::WORD == tokens[k].m_kind) && AsciiIEquals(tokens[k].TextIn(body), "TO"))
    {
        ++k;
        if (!field())
            return false;
    }
    if (k != tokens.size())
        return false;
    io_out.Write("INTERVAL ", in_at);
    size_t copied = in_rest.m_begin;
    for (const Range& precision : precisions)
    {
        io_out.Append(in_inner, copied, tokens[precision.m_begin - 1].m_end);
        copied = tokens[precision.m_end].m_end;
    }
    io_out.Append(in_inner, copied, in_rest.m_end);
    return true;
}

class EscapeRewriter
{
public:
    explicit EscapeRewriter(string_view in_source) : m_source(in_source) {}

    // The source from in_begin to in_end (the end of the text or of an escape's body) with its
    // escapes rewritten, innermost first.
    void Rewrite(size_t in_begin, size_t in_end, MappedText& io_out)
    {
        const string_view text = m_source.substr(0, in_end);
        for (size_t i = in_begin; i < in_end;)
        {
            const SqlToken token = ReadSqlToken(text, i);
            if (!token.Is(text, '{'))
            {
                io_out.Copy(m_source, token.m_begin, token.m_end);
                i = token.m_end;
                continue;
            }
            const size_t close = FindClosingBrace(text, i);
            if (string_view::npos == close)
            {
                // Without its closing brace the rest stays as written.
                io_out.Copy(m_source, i, in_end);
                break;
            }
            const bool replaced = AppendEscape(i, close, io_out);
            i = close + 1;
            if (replaced && !io_out.IsEmpty() && (i < in_end) && WouldJoinSqlTokens(io_out.Back(), m_source[i]))
                io_out.Write(" ", i);
        }
    }

private:
    // The escape from the "{" at in_open to the "}" at in_close. False when the braces are no ODBC
    // escape, or no escape the rewriting reads, and stay as written.
    bool AppendEscape(size_t in_open, size_t in_close, MappedText& io_out)
    {
        if (m_depth >= MAX_NESTING)
        {
            io_out.Copy(m_source, in_open, in_close + 1);
            return false;
        }
        MappedText inner;
        ++m_depth;
        Rewrite(in_open + 1, in_close, inner);
        --m_depth;
        const string_view body = inner.Text();
        SqlToken keyword;
        for (size_t i = 0; i < body.size(); i = keyword.m_end)
        {
            keyword = ReadSqlToken(body, i);
            if (!keyword.IsBlank())
                break;
        }
        const string_view name = (SqlTokenKind::WORD == keyword.m_kind) ? keyword.TextIn(body) : string_view();
        const Range rest = Trim(body, Range{std::min(keyword.m_end, body.size()), body.size()});

        MappedText replacement;
        const auto prefixed = [&](string_view in_prefix) {
            replacement.Write(in_prefix, in_open);
            replacement.Append(inner, rest.m_begin, rest.m_end);
        };
        if (AsciiIEquals(name, "d"))
            prefixed("DATE ");
        else if (AsciiIEquals(name, "t"))
            prefixed("TIME ");
        else if (AsciiIEquals(name, "ts"))
            prefixed("TIMESTAMP ");
        else if (AsciiIEquals(name, "oj"))
            prefixed("");
        else if (AsciiIEquals(name, "escape"))
            prefixed("ESCAPE ");
        else if (AsciiIEquals(name, "interval"))
        {
            if (!WriteInterval(inner, rest, in_open, replacement))
            {
                io_out.Copy(m_source, in_open, in_close + 1);
                return false;
            }
        }
        else if (!AsciiIEquals(name, "fn"))
        {
            // Not an ODBC escape (a lambda or JSON text of the server's own): kept.
            io_out.Copy(m_source, in_open, in_open + 1);
            io_out.Append(inner, 0, body.size());
            io_out.Copy(m_source, in_close, in_close + 1);
            return false;
        }
        else if (!WriteScalarFunction(inner, rest, in_open, replacement, m_stringMarkers))
        {
            io_out.Copy(m_source, in_open, in_close + 1);
            return false;
        }
        // The escape may touch a word: "x={d '...'}" is fine, "AND{fn ...}" needs a blank.
        if (!io_out.IsEmpty() && !replacement.IsEmpty() &&
            WouldJoinSqlTokens(io_out.Back(), replacement.Text().front()))
            io_out.Write(" ", in_open);
        io_out.Append(replacement, 0, replacement.Text().size());
        return true;
    }

public:
    // Which markers of the rewritten text, in order, stand alone where an ODBC escape takes a
    // string (their places in the source were noted as the escapes were written).
    std::vector<bool> StringMarkersOf(const MappedText& in_out) const
    {
        std::vector<bool> markers;
        ForEachParameterMarker(in_out.Text(), [&](const SqlToken& in_token) {
            const size_t source = in_out.SourceOf(in_token.m_begin);
            markers.push_back(std::find(m_stringMarkers.begin(), m_stringMarkers.end(), source) !=
                              m_stringMarkers.end());
        });
        return markers;
    }

private:
    // Escapes nested deeper stay as written, so that no statement drives the rewriting's recursion
    // (and its time, each level scanning the rest for its brace) without bound.
    static constexpr int MAX_NESTING = 64;
    string_view m_source;
    int m_depth = 0;
    std::vector<size_t> m_stringMarkers;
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
// of the enclosing parenthesis group, before a final ";" and trailing comments), into out_text,
// whose LIMIT stands where the TOP did. False when the text has none left.
bool ReplaceOneTop(string_view in_text, MappedText& out_text)
{
    const std::vector<SqlToken> tokens = Tokenize(in_text);
    for (size_t k = 0; k + 3 < tokens.size(); ++k)
    {
        if (!IsWord(in_text, tokens[k], "SELECT"))
            continue;
        size_t top = k + 1;
        if (IsWord(in_text, tokens[top], "DISTINCT") || IsWord(in_text, tokens[top], "ALL"))
            ++top;
        if ((top + 2 >= tokens.size()) || !IsWord(in_text, tokens[top], "TOP") || !IsNumber(in_text, tokens[top + 1]))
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
            if (tokens[j].Is(in_text, '('))
                ++depth;
            else if (tokens[j].Is(in_text, ')') && (0 == depth--))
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
            open += tokens[j].Is(in_text, '(') ? 1 : 0;
            if (tokens[j].Is(in_text, ')') && (open > 0))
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
            if (!candidate.IsComment() && !candidate.Is(in_text, ';'))
                break;
            --last;
        }
        // Nothing selected between the number and the end of the query: the clause is left as it
        // stands (rewriting it would copy the rest of the in_text twice, and again on every pass).
        if (last <= top + 2)
            continue;
        // A literal or quoted identifier left open runs to the end of the in_text: nothing can follow it.
        const SqlToken& final = tokens[last - 1];
        if (!final.m_isClosed && !final.IsComment())
            return false;
        const size_t limitAt = final.m_end;
        const string limit = " LIMIT " + string(in_text.substr(number.m_begin, number.m_end - number.m_begin));
        const bool selectsAll = IsWord(in_text, next, "FROM");

        out_text.Copy(in_text, 0, tokens[top].m_begin);
        if (selectsAll)
            out_text.Write("* ", tokens[top].m_begin);
        out_text.Copy(in_text, next.m_begin, limitAt);
        out_text.Write(limit, tokens[top].m_begin);
        out_text.Copy(in_text, limitAt, in_text.size());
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

// The ASCII blanks and line ends of the regular expression below (\s, and what "." does not take).
bool IsPatternBlank(char in_c)
{
    return (' ' == in_c) || (('\t' <= in_c) && (in_c <= '\r'));
}

bool IsLineEnd(char in_c)
{
    return ('\n' <= in_c) && (in_c <= '\r');
}

// The end of the blanks (one at least) from in_pos; npos without one.
size_t SkipPatternBlanks(string_view in_text, size_t in_pos)
{
    if ((in_pos >= in_text.size()) || !IsPatternBlank(in_text[in_pos]))
        return string_view::npos;
    while ((in_pos < in_text.size()) && IsPatternBlank(in_text[in_pos]))
        ++in_pos;
    return in_pos;
}

// The PowerPivot add-in quotes identifiers in square brackets, which the server does not know. Its
// statement, anywhere in the text: SELECT, blanks, "[" with a "]" later on its line, "." or not,
// "*", blanks, FROM, blanks, and "[" with a "]" later on its line (what the regular expression
// SELECT\s+(\[.*\]\.?)+\*\s+FROM\s+(\[.*\]\.?)+ finds; its nested repetitions backtracked
// for minutes over a few hundred characters). One pass from the end tells for each place whether
// the rest of the pattern follows, so that the test takes time in proportion to the text.
bool IsBracketedPowerPivotSelect(string_view in_query)
{
    const size_t size = in_query.size();
    const auto at = [&](size_t in_pos, string_view in_word) {
        return 0 == in_query.compare(in_pos, in_word.size(), in_word);
    };
    // A "]" from each place on before the line ends.
    std::vector<bool> closes(size + 1, false);
    for (size_t i = size; i-- > 0;)
        closes[i] = (']' == in_query[i]) || (!IsLineEnd(in_query[i]) && closes[i + 1]);
    // From in_pos: blanks, FROM, blanks, "[" and a "]" on its line.
    const auto fromFollows = [&](size_t in_pos) {
        size_t pos = SkipPatternBlanks(in_query, in_pos);
        if ((string_view::npos == pos) || !at(pos, "FROM"))
            return false;
        pos = SkipPatternBlanks(in_query, pos + 4);
        return (string_view::npos != pos) && (pos < size) && ('[' == in_query[pos]) && closes[pos + 1];
    };
    // From each place on, before the line ends: a "]", "." or not, "*", and what fromFollows
    // wants. Each "]" starts the blanks after its own "*", so that each character is read a
    // bounded number of times.
    std::vector<bool> selectListEnds(size + 1, false);
    for (size_t i = size; i-- > 0;)
    {
        const size_t star = (i + 1 < size) && ('.' == in_query[i + 1]) ? i + 2 : i + 1;
        const bool ends = (']' == in_query[i]) && (star < size) && ('*' == in_query[star]) && fromFollows(star + 1);
        selectListEnds[i] = ends || (!IsLineEnd(in_query[i]) && selectListEnds[i + 1]);
    }
    for (size_t i = in_query.find("SELECT"); string_view::npos != i; i = in_query.find("SELECT", i + 1))
    {
        const size_t open = SkipPatternBlanks(in_query, i + 6);
        if ((string_view::npos != open) && (open < size) && ('[' == in_query[open]) && selectListEnds[open + 1])
            return true;
    }
    return false;
}

MappedText RemoveBrackets(string_view in_text)
{
    MappedText out;
    bool removed = false;
    ForEachSqlToken(in_text, [&](const SqlToken& in_token) {
        if (in_token.Is(in_text, '[') || in_token.Is(in_text, ']'))
        {
            removed = true;
            return;
        }
        // What the bracket kept apart stays apart: "[a]-[-b]" is no comment.
        if (removed && !out.IsEmpty() && WouldJoinSqlTokens(out.Back(), in_text[in_token.m_begin]))
            out.Write(" ", in_token.m_begin);
        removed = false;
        out.Copy(in_text, in_token.m_begin, in_token.m_end);
    });
    return out;
}

// One place of a stage's output in its input.
size_t ThroughStage(const RewriteMap::Stage& in_stage, size_t in_offset)
{
    const std::vector<RewriteMap::Piece>& pieces = in_stage.m_pieces;
    const auto piece =
        std::upper_bound(pieces.begin(), pieces.end(), in_offset,
                         [](size_t in_at, const RewriteMap::Piece& in_piece) { return in_at < in_piece.m_end; });
    if (pieces.end() == piece)
        return in_stage.m_inputSize;
    const size_t start = (pieces.begin() == piece) ? 0 : (piece - 1)->m_end;
    return piece->m_isCopy ? piece->m_source + (in_offset - start) : piece->m_source;
}

// Adds the stage that turned io_text into in_out, when it changed it.
void AddStage(RewrittenQuery& io_query, MappedText& in_out)
{
    if (in_out.Text() == io_query.m_text)
        return;
    string text = in_out.Text();
    io_query.m_map.AddStage(in_out.TakeStage(io_query.m_text.size()));
    io_query.m_text.swap(text);
}
} // namespace

bool WouldJoinSqlTokens(char in_last, char in_next)
{
    if (IsIdentifierChar(in_last) && IsIdentifierChar(in_next))
        return true;
    // "X" or "U&" before a quote opens a binary or Unicode literal; a number runs on into a point,
    // and an exponent into its sign ("1E" "-5" is the number 1E-5).
    return ((in_last == in_next) && ((in_last == '\'') || (in_last == '"') || (in_last == '`') || (in_last == '-'))) ||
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

size_t RewriteMap::ToSource(size_t in_offset) const
{
    for (auto stage = m_stages.rbegin(); stage != m_stages.rend(); ++stage)
        in_offset = ThroughStage(*stage, in_offset);
    return in_offset;
}

RewrittenQuery RewriteQueryMapped(std::string_view in_query, std::string_view in_appName)
{
    RewrittenQuery query{string(in_query), {}};
    if ((in_appName == "PowerPivot") && IsBracketedPowerPivotSelect(in_query))
    {
        MappedText out = RemoveBrackets(in_query);
        AddStage(query, out);
    }
    {
        MappedText out;
        EscapeRewriter rewriter(query.m_text);
        rewriter.Rewrite(0, query.m_text.size(), out);
        // TOP moves no marker: their order is the rewritten text's.
        query.m_isStringMarker = rewriter.StringMarkersOf(out);
        if (std::find(query.m_isStringMarker.begin(), query.m_isStringMarker.end(), true) ==
            query.m_isStringMarker.end())
            query.m_isStringMarker.clear();
        AddStage(query, out);
    }
    // TOP is another database's SELECT syntax: other statements keep what they say.
    if (!StartsWithSelect(query.m_text))
        return query;
    // Each pass removes one TOP, so this ends.
    for (MappedText out; ReplaceOneTop(query.m_text, out); out = MappedText())
        AddStage(query, out);
    return query;
}

std::string RewriteQuery(std::string_view in_query, std::string_view in_appName)
{
    return RewriteQueryMapped(in_query, in_appName).m_text;
}

Support::corvo_wstring RewriteQuery(const Support::corvo_wstring& in_query, const Support::corvo_wstring& in_appName)
{
    return Support::corvo_wstring::CreateFromUTF8(
        RewriteQuery(std::string_view(in_query.GetAsUTF8()), std::string_view(in_appName.GetAsUTF8())));
}

} // namespace Corvo::Presto
