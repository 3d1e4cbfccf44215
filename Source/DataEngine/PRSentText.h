// A statement the driver sends, told apart by where each piece came from: the application's text,
// a value written in place of one of its markers, or words of the driver's own (a PREPARE, a probe,
// the blanks that keep tokens apart). The server's error positions count in the text it parsed;
// this maps them back into the application's text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PRQueryRewriter.h"
#include "PRUtils.h"

namespace Corvo::Presto {
struct PRStatementContext;

// The application's text, the part of it that is the statement (without the blanks around it and
// a final ";"), and the statement as the driver sends it: its escapes and TOP rewritten.
struct PRStatementOrigin
{
    std::string m_text;
    size_t m_start = 0;
    size_t m_length = 0;
    // The statement sent, mapped back into the application's statement.
    RewriteMap m_rewrite;
    size_t m_sentLength = 0;

    // in_text holds in_statement (found from its start: the statement starts with no blank), sent
    // as in_sent (null: as it stands); null when in_text does not hold it.
    static std::shared_ptr<const PRStatementOrigin> Of(std::string in_text, std::string_view in_statement,
                                                       const RewrittenQuery* in_sent = nullptr);
    std::string_view Statement() const { return std::string_view(m_text).substr(m_start, m_length); }
    // The offset in m_text of the byte at in_offset of the statement sent (its end too); none past
    // that end.
    std::optional<size_t> InText(size_t in_offset) const;
};

class PRSentText
{
public:
    // Without an origin the text is built alike and maps no position.
    explicit PRSentText(std::shared_ptr<const PRStatementOrigin> in_origin = nullptr) : m_origin(std::move(in_origin))
    {}

    void AppendOwn(std::string_view in_words);
    // A piece of the statement, in_offset bytes from its start.
    void AppendStatement(std::string_view in_piece, size_t in_offset);
    // A value written in place of the marker in_marker bytes from the statement's start.
    void AppendValue(std::string_view in_literal, size_t in_marker);

    const std::string& GetText() const { return m_text; }
    std::string TakeText() { return std::move(m_text); }
    bool HasOrigin() const { return nullptr != m_origin; }

    // The place in the application's text: the same character of a piece of the statement, the
    // marker of a value; none in the driver's own words or past the text.
    std::optional<PRUtils::TextPosition> ToApplication(const PRUtils::TextPosition& in_position) const;

private:
    struct Piece
    {
        size_t m_end;
        // Where the piece starts in the statement; a value's marker.
        size_t m_origin;
        enum Kind
        {
            OWN,
            STATEMENT,
            VALUE
        } m_kind;
    };
    void Append(std::string_view in_text, size_t in_origin, Piece::Kind in_kind);

    std::shared_ptr<const PRStatementOrigin> m_origin;
    std::string m_text;
    std::vector<Piece> m_pieces;
};

// The positions of a request about the statement in_statement prepared on the server: DESCRIBE
// parses the text prepared; an EXECUTE (in_execute, kept alive by the caller) that text, or its own
// values, which BuildExecute writes below the text's lines.
PRUtils::PositionMap PreparedTextPositions(const std::shared_ptr<const PRStatementOrigin>& in_origin,
                                           std::string_view in_statement, const PRSentText* in_execute);

// The line count of a text as the server counts lines.
uint64_t CountLines(std::string_view in_text);

// Once the server prepared in_statement as in_name, the text it parses at EXECUTE and DESCRIBE is
// in_statement itself rather than the server's formatted copy (which the session would send back):
// the positions of their errors then count in the application's text. The same statement parses
// alike.
void KeepPreparedText(const PRStatementContext& in_context, const std::string& in_name, std::string_view in_statement);

} // namespace Corvo::Presto
