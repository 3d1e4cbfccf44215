/*
 * Maps the server's error positions in a statement the driver sent back into the application's
 * text. PRSentText collects the sent text as pieces, each holding its end offset in m_text, its
 * offset in the statement and its kind. ToApplication turns a line and column into a byte offset
 * and finds the piece that holds it. It then derives the offset in the statement, which
 * PRStatementOrigin::InText carries through the rewrite into the application's text, and turns
 * that back into a line and column.
 */
#include "PRSentText.h"

#include <algorithm>

#include "PRConnectionSettings.h"
#include "PRSessionState.h"
#include "PRStatementContext.h"
#include "PrestoAPI.h"

namespace Corvo::Presto {

namespace {
bool IsContinuationByte(char in_byte)
{
    // A UTF-8 continuation byte has the form 10xxxxxx; columns count characters, so these bytes
    // never start a column (in "é", 0xC3 0xA9, only 0xC3 does).
    return 0x80 == (static_cast<unsigned char>(in_byte) & 0xC0);
}

// The byte of in_text at a position as the server counts it; none past the text's end.
std::optional<size_t> OffsetOf(std::string_view in_text, const PRUtils::TextPosition& in_position)
{
    PRUtils::TextPosition at{1, 1};
    // The loop runs to size() inclusive so that the position just past the last character, the
    // text's end, can match too.
    for (size_t i = 0; i <= in_text.size(); ++i)
    {
        if ((i < in_text.size()) && IsContinuationByte(in_text[i]))
            continue;
        if ((at.m_line == in_position.m_line) && (at.m_column == in_position.m_column))
            return i;
        // Once the wanted line is passed, no later byte can match.
        if ((i == in_text.size()) || (at.m_line > in_position.m_line))
            break;
        if ('\n' == in_text[i])
        {
            ++at.m_line;
            at.m_column = 1;
        }
        else
            ++at.m_column;
    }
    return std::nullopt;
}

PRUtils::TextPosition PositionOf(std::string_view in_text, size_t in_offset)
{
    PRUtils::TextPosition at{1, 1};
    for (size_t i = 0; i < std::min(in_offset, in_text.size()); ++i)
    {
        if ('\n' == in_text[i])
        {
            ++at.m_line;
            at.m_column = 1;
        }
        else if (!IsContinuationByte(in_text[i]))
            ++at.m_column;
    }
    return at;
}
} // namespace

std::shared_ptr<const PRStatementOrigin> PRStatementOrigin::Of(std::string in_text, std::string_view in_statement,
                                                               const RewrittenQuery* in_sent)
{
    const size_t start = in_text.find(in_statement);
    if (std::string::npos == start)
        return nullptr;
    auto origin = std::make_shared<PRStatementOrigin>();
    origin->m_start = start;
    origin->m_length = in_statement.size();
    origin->m_text = std::move(in_text);
    // With a rewrite the offsets the server reports count in the rewritten text, so that text's
    // length bounds them.
    origin->m_sentLength = in_sent ? in_sent->m_text.size() : in_statement.size();
    if (in_sent)
        origin->m_rewrite = in_sent->m_map;
    return origin;
}

std::optional<size_t> PRStatementOrigin::InText(size_t in_offset) const
{
    // An offset equal to m_sentLength, the statement's end, is still mapped.
    if (in_offset > m_sentLength)
        return std::nullopt;
    return m_start + m_rewrite.ToSource(in_offset);
}

void PRSentText::Append(std::string_view in_text, size_t in_origin, Piece::Kind in_kind)
{
    // Skipping empty pieces keeps the m_end values strictly increasing, which the upper_bound in
    // ToApplication relies on.
    if (in_text.empty())
        return;
    m_text.append(in_text);
    m_pieces.push_back(Piece{m_text.size(), in_origin, in_kind});
}

void PRSentText::AppendOwn(std::string_view in_words)
{
    Append(in_words, 0, Piece::OWN);
}

void PRSentText::AppendStatement(std::string_view in_piece, size_t in_offset)
{
    Append(in_piece, in_offset, Piece::STATEMENT);
}

void PRSentText::AppendValue(std::string_view in_literal, size_t in_marker)
{
    Append(in_literal, in_marker, Piece::VALUE);
}

std::optional<PRUtils::TextPosition> PRSentText::ToApplication(const PRUtils::TextPosition& in_position) const
{
    if (!m_origin || m_pieces.empty())
        return std::nullopt;
    const std::optional<size_t> offset = OffsetOf(m_text, in_position);
    if (!offset)
        return std::nullopt;
    // The end of the text (where the server reports what is missing) belongs to the last piece.
    const auto piece =
        (*offset == m_text.size())
            ? m_pieces.end() - 1
            : std::upper_bound(m_pieces.begin(), m_pieces.end(), *offset,
                               [](size_t in_at, const Piece& in_piece) { return in_at < in_piece.m_end; });
    // upper_bound gives the first piece ending after the offset. Example: OWN "PREPARE s FROM "
    // ends at 15 and STATEMENT (origin 0) ends at 30. Offset 20 falls in the second piece, whose
    // pieceStart is 15, so inStatement is 0 + 5.
    const size_t pieceStart = (m_pieces.begin() == piece) ? 0 : (piece - 1)->m_end;
    size_t inStatement = 0;
    switch (piece->m_kind)
    {
        case Piece::OWN:
            return std::nullopt;
        case Piece::STATEMENT:
            inStatement = piece->m_origin + (*offset - pieceStart);
            break;
        case Piece::VALUE:
            // Any character of a value maps to its marker.
            inStatement = piece->m_origin;
            break;
    }
    const std::optional<size_t> inText = m_origin->InText(inStatement);
    if (!inText)
        return std::nullopt;
    return PositionOf(m_origin->m_text, *inText);
}

void KeepPreparedText(const PRStatementContext& in_context, const std::string& in_name, std::string_view in_statement)
{
    if ((nullptr == in_context.m_session) || (nullptr == in_context.m_settings))
        return;
    // The session keeps the text in the form the server announced it: for a header encoded, a
    // blank as "+" (as short as the server's own form, under the server's header size).
    std::string text(in_statement);
    if (!in_context.m_settings->m_capabilities.IsPreparedStatementInBody())
    {
        std::string encoded = PrestoAPI::PercentEncode(text);
        text.clear();
        for (size_t i = 0; i < encoded.size(); ++i)
        {
            // Each "%20" becomes one '+', and i skips the other two bytes: "a b" encodes to
            // "a%20b" and is kept as "a+b".
            const bool blank = (0 == encoded.compare(i, 3, "%20"));
            text += blank ? '+' : encoded[i];
            i += blank ? 2 : 0;
        }
    }
    in_context.m_session->ReplacePreparedStatement(in_name, text);
}

PRUtils::PositionMap PreparedTextPositions(const std::shared_ptr<const PRStatementOrigin>& in_origin,
                                           std::string_view in_statement, const PRSentText* in_execute)
{
    if (!in_origin)
        return nullptr;
    auto prepared = std::make_shared<PRSentText>(in_origin);
    prepared->AppendStatement(in_statement, 0);
    const uint64_t lines = CountLines(in_statement);
    return [prepared, lines, in_execute](const PRUtils::TextPosition& in_position) {
        // Lines within the statement's own count belong to the prepared text. Lines below them
        // hold the values an EXECUTE wrote, so they map through in_execute.
        return ((nullptr == in_execute) || (in_position.m_line <= lines)) ? prepared->ToApplication(in_position)
                                                                          : in_execute->ToApplication(in_position);
    };
}

uint64_t CountLines(std::string_view in_text)
{
    // A text without a newline is one line; an empty text counts as one as well.
    return 1 + static_cast<uint64_t>(std::count(in_text.begin(), in_text.end(), '\n'));
}

} // namespace Corvo::Presto
