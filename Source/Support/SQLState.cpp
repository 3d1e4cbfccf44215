/*
 * Holds a five-character SQLSTATE, taken either from a diagnostic state's entry in a table built
 * by the CORVO_DIAG_STATE_TABLE macro or from text trimmed of blanks. IsSet reports whether any of
 * the five characters is nonzero.
 */
#include "SQLState.h"

#include <cstring>
#include <iterator>

#include "Corvo.h"
#include "tools/ascii.h"

namespace Corvo {
namespace Support {
namespace {
#define CORVO_DIAG_STATE_TEXT(value, text) text,
// One string per diagnostic state, in the table's order, so a DiagState value indexes its own text
// directly; the static_assert below keeps the count in step with LAST_ERROR.
constexpr const char* SQL_STATES[] = {CORVO_DIAG_STATE_TABLE(CORVO_DIAG_STATE_TEXT)};
#undef CORVO_DIAG_STATE_TEXT
static_assert(std::size(SQL_STATES) == LAST_ERROR + 1);

using Ascii::IsBlank;
} // namespace

SQLState::SQLState(DiagState in_diagState) : m_chars{}
{
    CORVO_ASSERT(((FIRST_WARNING <= in_diagState) && (LAST_WARNING >= in_diagState)) ||
                 ((FIRST_ERROR <= in_diagState) && (LAST_ERROR >= in_diagState)));
    const char* in_sqlState = SQL_STATES[in_diagState];
    CORVO_ASSERT(in_sqlState);
    std::memcpy(m_chars, in_sqlState, 5);
}

SQLState::SQLState(const std::string& in_text) : m_chars{'0', '0', '0', '0', '0'}
{
    std::size_t first = 0;
    std::size_t last = in_text.size();
    while (first < last && IsBlank(in_text[first]))
    {
        ++first;
    }
    while (last > first && IsBlank(in_text[last - 1]))
    {
        --last;
    }
    // At most five characters are taken, and shorter text keeps the '0' fill behind it: " 42 "
    // trims to "42" and gives "42000", empty text gives "00000".
    const std::size_t count = (last - first < 5) ? last - first : 5;
    std::memcpy(m_chars, in_text.data() + first, count);
}

bool SQLState::IsSet() const
{
    for (const char c : m_chars)
    {
        if ('\0' != c)
        {
            return true;
        }
    }
    return false;
}
} // namespace Support
} // namespace Corvo
