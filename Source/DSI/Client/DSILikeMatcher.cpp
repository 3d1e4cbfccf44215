/*
 * Compiles a SQL LIKE pattern of UTF-16 units into a token list once, in the constructor, and then
 * matches values against that list. Compilation checks the escape, turns escaped units into
 * literals, merges runs of % into one Any token and moves _ ahead of a preceding %. It also flags
 * blank or tab literals that end a literal run so that they match either a blank or a tab. Like
 * walks tokens and value side by side, backtracks only to the last % it has seen, and accepts
 * trailing spaces in the value once the pattern is used up.
 */
#include "DSILikeMatcher.h"

#include "DSIException.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
constexpr char16_t PERCENT = u'%';
constexpr char16_t UNDERSCORE = u'_';

bool IsBlankOrTab(char16_t in_unit)
{
    return (u' ' == in_unit) || (u'\t' == in_unit);
}
} // namespace

DSILikeMatcher::DSILikeMatcher(const corvo_wstring& in_pattern, const corvo_wstring& in_escape)
{
    // A null or empty escape string means there is no escape character.
    const bool hasEscape = !in_escape.IsNull() && (0 < in_escape.GetLength());
    char16_t escape = 0;
    if (hasEscape)
    {
        // An escape must be exactly one unit and may not be % or _; anything else throws
        // InvalidEscapeChar.
        if ((1 != in_escape.GetLength()) || (PERCENT == in_escape.CodeUnitAt(0)) ||
            (UNDERSCORE == in_escape.CodeUnitAt(0)))
        {
            throw ErrorException(DIAG_INVALID_ESC_CHAR, DSI_ERROR, u"InvalidEscapeChar",
                                 std::vector<corvo_wstring>{in_escape});
        }
        escape = in_escape.CodeUnitAt(0);
    }
    // A null pattern gives no tokens, which Like then matches only against an empty or all-space
    // value.
    const int32_t length = in_pattern.IsNull() ? 0 : in_pattern.GetLength();
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t unit = in_pattern.CodeUnitAt(i);
        if (hasEscape && (escape == unit))
        {
            // Only %, _ and the escape itself may follow; the escaped unit is always literal.
            if ((i + 1 >= length) ||
                ((PERCENT != in_pattern.CodeUnitAt(i + 1)) && (UNDERSCORE != in_pattern.CodeUnitAt(i + 1)) &&
                 (escape != in_pattern.CodeUnitAt(i + 1))))
            {
                throw ErrorException(DIAG_INVALID_ESC_SQNCE, DSI_ERROR, u"InvalidEscapeSequence");
            }
            // Steps over the escaped unit so the loop does not read it again as a wildcard.
            ++i;
            m_tokens.push_back({Kind::Literal, in_pattern.CodeUnitAt(i), false});
        }
        else if (PERCENT == unit)
        {
            // %% is one %; %_ is _%.
            if (m_tokens.empty() || (Kind::Any != m_tokens.back().m_kind))
                m_tokens.push_back({Kind::Any, 0, false});
        }
        else if (UNDERSCORE == unit)
        {
            // An _ right after % is placed before it, so "%_" and "_%" both compile to One, Any;
            // "%_%" compiles to the same thing.
            if (!m_tokens.empty() && (Kind::Any == m_tokens.back().m_kind))
                m_tokens.insert(m_tokens.end() - 1, Token{Kind::One, 0, false});
            else
                m_tokens.push_back({Kind::One, 0, false});
        }
        else
        {
            m_tokens.push_back({Kind::Literal, unit, false});
        }
    }
    // Blanks and tabs that end a run of literal text compare equal to blanks and tabs.
    for (size_t i = 0; i < m_tokens.size(); ++i)
    {
        if ((Kind::Literal != m_tokens[i].m_kind) || !IsBlankOrTab(m_tokens[i].m_unit))
            continue;
        // j moves to the end of the run of blank or tab literals that starts at i.
        size_t j = i;
        while ((j < m_tokens.size()) && (Kind::Literal == m_tokens[j].m_kind) && IsBlankOrTab(m_tokens[j].m_unit))
            ++j;
        // A run is flagged only when it ends the pattern or is followed by a wildcard: in "a b"
        // the blank stays exact because b follows it, while in "ab %" the blank is flagged.
        if ((j == m_tokens.size()) || (Kind::Literal != m_tokens[j].m_kind))
        {
            for (size_t k = i; k < j; ++k)
                m_tokens[k].m_isTrailingBlank = true;
        }
        // The token at j is never a blank literal, so skipping it with the loop's ++i misses no
        // run.
        i = j;
    }
}

bool DSILikeMatcher::Like(const corvo_wstring& in_value) const
{
    // A null value never matches, not even against "%".
    if (in_value.IsNull())
        return false;
    return Like(in_value.GetConstBuffer(), static_cast<size_t>(in_value.GetLength()));
}

bool DSILikeMatcher::Like(const char16_t* in_value, size_t in_length) const
{
    // Iterative wildcard match with one back-track point at the last %; the rest of the value
    // after the pattern may be blanks.
    auto restIsBlank = [&](size_t in_from) {
        for (size_t i = in_from; i < in_length; ++i)
        {
            // Only spaces count here; a trailing tab in the value must be matched by a flagged
            // token.
            if (u' ' != in_value[i])
                return false;
        }
        return true;
    };
    auto unitMatches = [&](const Token& in_token, char16_t in_unit) {
        switch (in_token.m_kind)
        {
            case Kind::One:
                return true;
            case Kind::Literal:
                return (in_token.m_unit == in_unit) || (in_token.m_isTrailingBlank && IsBlankOrTab(in_unit));
            default:
                // Any tokens are handled in the main loop and never reach this lambda.
                return false;
        }
    };
    size_t t = 0;
    size_t v = 0;
    // SIZE_MAX means no % has been seen yet, so any mismatch fails at once.
    size_t starToken = SIZE_MAX;
    size_t starValue = 0;
    const size_t tokenCount = m_tokens.size();
    while (true)
    {
        // When all tokens are used, the value must be exhausted or hold only spaces; if not,
        // control falls through to backtracking.
        if (t == tokenCount)
        {
            if ((v == in_length) || restIsBlank(v))
                return true;
        }
        else if (Kind::Any == m_tokens[t].m_kind)
        {
            // Records the % and the current value position; the % first tries to match zero units.
            starToken = t++;
            starValue = v;
            continue;
        }
        else if ((v < in_length) && unitMatches(m_tokens[t], in_value[v]))
        {
            ++t;
            ++v;
            continue;
        }
        // Backtracking lets the last % absorb one more unit and resumes just after it. For "%b"
        // against "ab", the b token fails on 'a', starValue becomes 1, and b then matches 'b'.
        // With no % seen or no unit left to absorb, the match fails.
        if ((SIZE_MAX == starToken) || (starValue >= in_length))
            return false;
        t = starToken + 1;
        v = ++starValue;
    }
}
