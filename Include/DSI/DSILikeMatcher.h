// LIKE matching of catalog search patterns on UTF-16 code units: % any run, _ exactly one code
// unit, an optional one-unit escape character that escapes %, _ or itself. No case folding;
// blanks after the matched text are ignored, and a literal's trailing blanks and tabs match
// blanks and tabs of the value.
#pragma once

#include <cstdint>
#include <vector>

#include "corvo_wstring.h"

namespace Corvo::DSI {
class DSILikeMatcher
{
public:
    // An escape character that is not one code unit, or is % or _, throws "InvalidEscapeChar"
    // (22019); an escape followed by anything else, or last, throws "InvalidEscapeSequence" (22025).
    // An empty or NULL escape disables escaping.
    DSILikeMatcher(const Support::corvo_wstring& in_pattern, const Support::corvo_wstring& in_escape);

    bool Like(const char16_t* in_value, size_t in_length) const;
    bool Like(const Support::corvo_wstring& in_value) const;

private:
    enum class Kind : uint8_t
    {
        Literal,
        One,
        Any
    };
    struct Token
    {
        Kind m_kind;
        char16_t m_unit;
        // A blank or tab of the literal text's trailing run: matches a blank or a tab.
        bool m_isTrailingBlank;
    };
    std::vector<Token> m_tokens;
};
} // namespace Corvo::DSI
