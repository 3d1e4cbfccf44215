// The rewriter of ODBC escapes, TOP and bracketed identifiers. It never changes the text of a
// string literal, quoted identifier or comment: each one of the statement is still in the
// rewritten text, and the rewritten text has no other one than those and the literals the
// rewriting itself writes (a unit such as 'day', or ' '). It keeps the number of parameter markers
// (where no row pattern, after the word PATTERN, may change what a "?" is).
#include <string>

#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/SqlScan.h"
#include "PRParameterLiterals.h"
#include "PRQueryRewriter.h"
#include "tools/ascii.h"

using namespace Corvo::Presto;
using namespace CorvoFuzz;

namespace {
// The functions whose arguments the rewriting drops, with whatever they held.
bool NamesNiladicFunction(std::string_view in_text)
{
    std::string upper(in_text);
    for (char& c : upper)
        c = Corvo::Ascii::ToUpper(c);
    return std::string::npos != upper.find("CURDATE") || std::string::npos != upper.find("CURTIME") ||
           std::string::npos != upper.find("CURRENT_");
}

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    CorvoFuzz::Input input(in_data, in_size);
    const std::string appName = (input.TakeByte() & 1) ? "PowerPivot" : "isql";
    const std::string text = input.Rest();
    std::string rewritten;
    try
    {
        rewritten = RewriteQuery(std::string_view(text), std::string_view(appName));
    }
    catch (const Corvo::Support::ErrorException&)
    {
        return 0;
    }
    if (std::string::npos == Corvo::Ascii::UpperCopy(text).find("PATTERN"))
        FUZZ_CHECK(CountParameterMarkers(text) == CountParameterMarkers(rewritten), text, rewritten);
    const auto before = CountNonCode(ScanSql(text));
    const auto after = CountNonCode(ScanSql(rewritten));
    if (!NamesNiladicFunction(text))
    {
        for (const auto& [piece, count] : before)
        {
            const auto found = after.find(piece);
            FUZZ_CHECK(found != after.end() && found->second >= count, piece, rewritten);
        }
    }
    for (const auto& [piece, count] : after)
        FUZZ_CHECK(before.count(piece) || IsWrittenLiteral(piece), piece, rewritten);
    return 0;
}
