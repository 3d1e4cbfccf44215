// Rewrites ODBC escape sequences and the TOP row limit of a statement into the server's SQL:
// {d '...'}, {t '...'}, {ts '...'}, {fn ...} (scalar functions mapped to the server's names),
// {oj ...} and {escape '...'}; for the PowerPivot add-in, square brackets around identifiers go.
// String literals, quoted identifiers and comments (read as the server's lexer reads them,
// PRSqlLexer.h) are never changed, escape keywords match in any case, and nested escapes are
// rewritten from the inside out.
#pragma once

#include <string>
#include <string_view>

#include "corvo_wstring.h"

namespace Corvo::Presto {

// Escapes are rewritten in every statement, TOP only in statements that start with SELECT.
// Throws "MalformedQueryErr" when a TOP clause cannot be placed; the caller then sends the text
// as it stands.
Support::corvo_wstring RewriteQuery(const Support::corvo_wstring& in_query, const Support::corvo_wstring& in_appName);
std::string RewriteQuery(std::string_view in_query, std::string_view in_appName);

// Whether in_next written right after in_last would run into it as one token: a word or number
// going on, a quote doubled, a comment opened ("--", "/*"), or a binary or Unicode literal opened
// (X'...', U&'...'). Text put into a statement is then set apart by a blank.
bool WouldJoinSqlTokens(char in_last, char in_next);

// The text without its final ";" (and the blanks after it), the last token the server reads past
// blanks and comments: the server refuses one. A ";" inside a literal or comment is no end.
std::string WithoutFinalSemicolon(std::string_view in_text);

// What goes before a statement prepared on the server under in_name ("PREPARE name FROM ").
std::string PreparePrefix(std::string_view in_name);

} // namespace Corvo::Presto
