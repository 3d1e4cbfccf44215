// The parameter-marker finder: it counts exactly the "?" outside string literals, quoted
// identifiers and comments (fewer only where a row pattern's quantifiers may stand, after the word
// PATTERN), and putting the values' literals in their place leaves every one of those as it was
// and makes no new one.
#include <string>
#include <vector>

#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/SqlScan.h"
#include "PRParameterLiterals.h"
#include "tools/ascii.h"

using namespace Corvo::Presto;
using namespace CorvoFuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    const std::string text(reinterpret_cast<const char*>(in_data), in_size);
    const std::vector<SqlPiece> pieces = ScanSql(text);
    size_t markers = 0;
    for (const SqlPiece& piece : pieces)
        if (!piece.m_isNonCode)
            for (const char c : piece.m_text)
                markers += '?' == c ? 1 : 0;
    const size_t counted = CountParameterMarkers(text);
    if (std::string::npos == Corvo::Ascii::UpperCopy(text).find("PATTERN"))
        FUZZ_CHECK(counted == std::min<size_t>(markers, UINT16_MAX), text);
    FUZZ_CHECK(counted <= markers, text);
    markers = counted;
    if (markers > 256)
        return 0;

    // Literals as the values give them: negative numbers, strings, typed literals.
    static const char* const LITERALS[] = {"-1", "'?'", "DOUBLE '-1.5'", "X'00'", "null"};
    std::vector<std::string> literals;
    auto expected = CountNonCode(pieces);
    for (size_t i = 0; i < markers; ++i)
    {
        literals.emplace_back(LITERALS[(i + text.size()) % std::size(LITERALS)]);
        for (const SqlPiece& piece : ScanSql(literals.back()))
            if (piece.m_isNonCode)
                ++expected[std::string(piece.m_text)];
    }
    const std::string substituted = SubstituteParameterMarkers(text, literals);
    FUZZ_CHECK(CountNonCode(ScanSql(substituted)) == expected, text, substituted);

    literals.emplace_back("1");
    try
    {
        SubstituteParameterMarkers(text, literals);
        FUZZ_CHECK(!"one literal too many is refused", text);
    }
    catch (const Corvo::Support::ErrorException&)
    {}
    return 0;
}
