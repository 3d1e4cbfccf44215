// The rewriter of ODBC escapes, TOP and bracketed identifiers. It never changes the text of a
// string literal, quoted identifier or comment: each one of the statement is still in the
// rewritten text, where the rewriting's map says it came from, and the rewritten text has no other
// one than those and the literals the rewriting itself writes (a unit such as 'day', or ' '). It
// never drops, repeats or moves a parameter marker: the rewritten text's markers map one by one,
// in order, to the statement's (where no row pattern, after the word PATTERN, may change what a
// "?" is). The end of the rewritten text maps to the end of the statement.
#include <string>
#include <vector>

#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/SqlScan.h"
#include "PRQueryRewriter.h"
#include "PRSqlLexer.h"
#include "tools/ascii.h"

using namespace Corvo::Presto;
using namespace CorvoFuzz;

namespace {
// A literal the rewriting writes itself: ' ', or a word in quotes.
bool IsWrittenLiteral(std::string_view in_text)
{
    if (in_text == "' '")
        return true;
    if (in_text.size() < 3 || '\'' != in_text.front() || '\'' != in_text.back())
        return false;
    for (const char c : in_text.substr(1, in_text.size() - 2))
        if (!Corvo::Ascii::IsAlnum(c) && '_' != c && static_cast<unsigned char>(c) < 0x80)
            return false;
    return true;
}

std::vector<size_t> Markers(std::string_view in_text)
{
    std::vector<size_t> markers;
    ForEachParameterMarker(in_text, [&](const SqlToken& in_token) { markers.push_back(in_token.m_begin); });
    return markers;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    CorvoFuzz::Input input(in_data, in_size);
    const std::string appName = (input.TakeByte() & 1) ? "PowerPivot" : "isql";
    const std::string text = input.Rest();
    RewrittenQuery rewritten;
    try
    {
        rewritten = RewriteQueryMapped(std::string_view(text), std::string_view(appName));
    }
    catch (const Corvo::Support::ErrorException&)
    {
        return 0;
    }
    const std::string& out = rewritten.m_text;
    const RewriteMap& map = rewritten.m_map;
    FUZZ_CHECK(map.ToSource(out.size()) == text.size(), text, out);
    if (std::string::npos == Corvo::Ascii::UpperCopy(text).find("PATTERN"))
    {
        const std::vector<size_t> before = Markers(text);
        const std::vector<size_t> after = Markers(out);
        FUZZ_CHECK(before.size() == after.size(), text, out);
        for (size_t i = 0; i < after.size(); ++i)
            FUZZ_CHECK(map.ToSource(after[i]) == before[i], text, out);
    }
    const auto before = CountNonCode(ScanSql(text));
    const auto after = CountNonCode(ScanSql(out));
    for (const auto& [piece, count] : before)
    {
        const auto found = after.find(piece);
        FUZZ_CHECK(found != after.end() && found->second >= count, piece, out);
    }
    for (const auto& [piece, count] : after)
        FUZZ_CHECK(before.count(piece) || IsWrittenLiteral(piece), piece, out);
    for (const SqlPiece& piece : ScanSql(out))
    {
        if (!piece.m_isNonCode || IsWrittenLiteral(piece.m_text))
            continue;
        const size_t at = map.ToSource(static_cast<size_t>(piece.m_text.data() - out.data()));
        FUZZ_CHECK(std::string_view(text).substr(at, piece.m_text.size()) == piece.m_text, piece.m_text, out);
    }
    return 0;
}
