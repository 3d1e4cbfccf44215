// Rewrites ODBC escape sequences and the TOP row limit of a statement into the server's SQL:
// {d '...'}, {t '...'}, {ts '...'}, {fn ...} (scalar functions in the server's form of ODBC's
// definition), {oj ...} and {escape '...'}; for the PowerPivot add-in, square brackets around
// identifiers go. String literals, quoted identifiers and comments (read as the server's lexer reads
// them, PRSqlLexer.h) are never changed, escape keywords match in any case, and nested escapes are
// rewritten from the inside out. A rewriting never drops, repeats or reorders a piece of the
// application's text: a {fn ...} escape that is not one function call (text after its closing
// parenthesis, arguments not closed or empty) stays as written, for the server to refuse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corvo_wstring.h"

namespace Corvo::Presto {

// Where each byte of a rewritten text comes from in the application's text: a copied byte from
// its own place, a byte of the words an escape or a TOP clause became from the place of that
// escape or clause. Empty: the text was not changed.
class RewriteMap
{
public:
    struct Piece
    {
        // The end of the piece in the stage's output.
        size_t m_end;
        // Where a copied piece starts in the stage's input; where written words stand there.
        size_t m_source;
        bool m_isCopy;
    };
    // One rewriting of the whole text: the pieces of its output, in order, and its input's length.
    struct Stage
    {
        std::vector<Piece> m_pieces;
        size_t m_inputSize = 0;
    };

    // The offset in the application's text of the byte at in_offset of the rewritten text; the end
    // of the rewritten text is the end of the application's.
    size_t ToSource(size_t in_offset) const;
    void AddStage(Stage in_stage) { m_stages.push_back(std::move(in_stage)); }

private:
    std::vector<Stage> m_stages;
};

struct RewrittenQuery
{
    std::string m_text;
    RewriteMap m_map;
    // By marker of m_text, in order: the marker stands alone as an argument that an ODBC escape
    // takes as a string ({fn LEFT(?, 2)}). Empty when none does.
    std::vector<bool> m_isStringMarker;
};

// RewriteQuery with the map of the rewritten text back into in_query.
RewrittenQuery RewriteQueryMapped(std::string_view in_query, std::string_view in_appName);

// Escapes are rewritten in every statement, TOP only in statements that start with SELECT.
// Throws "MalformedQueryErr" when a TOP clause cannot be placed; the caller then sends the text
// as it stands.
Support::corvo_wstring RewriteQuery(const Support::corvo_wstring& in_query, const Support::corvo_wstring& in_appName);
std::string RewriteQuery(std::string_view in_query, std::string_view in_appName);

// Whether in_next written right after in_last would run into it as one token: a word or number
// going on, a quote or backquote doubled, a comment opened ("--", "/*"), or a binary or Unicode literal opened
// (X'...', U&'...'). Text put into a statement is then set apart by a blank.
bool WouldJoinSqlTokens(char in_last, char in_next);

// The text without its final ";" (and the blanks after it), the last token the server reads past
// blanks and comments: the server refuses one. A ";" inside a literal or comment is no end.
std::string WithoutFinalSemicolon(std::string_view in_text);

// What goes before a statement prepared on the server under in_name ("PREPARE name FROM ").
std::string PreparePrefix(std::string_view in_name);

} // namespace Corvo::Presto
