// An owned, compiled ICU regular expression with a raised backtracking stack limit. Every ICU
// failure becomes an exception; warnings are traced.
#pragma once

#include "corvo_wstring.h"

#include <cstdint>

#include <unicode/utypes.h>

struct URegularExpression;

namespace Corvo {
namespace Support {
class SafeRegex
{
public:
    /// Compiles the UTF-8 pattern with ICU's flag bits.
    SafeRegex(const char* in_pattern, std::uint32_t in_flags);

    /// Shares the compiled pattern, not the text.
    SafeRegex(const SafeRegex& in_other);

    SafeRegex& operator=(const SafeRegex&) = delete;

    ~SafeRegex();

    /// ICU keeps a pointer to the text's buffer: the string must stay alive and unchanged
    /// while the expression is used on it.
    void SetText(const corvo_wstring& in_text);

    bool Find(corvo_int32 in_startIndex);

    /// Start and end of a group of the last match (0 is the whole match); -1 when the group
    /// took no part in it.
    corvo_int32 GetGroupStart(corvo_int32 in_group);
    corvo_int32 GetGroupEnd(corvo_int32 in_group);
    bool HasGroup(corvo_int32 in_group);

private:
    corvo_int32 GroupBound(std::int32_t (*in_bound)(URegularExpression*, std::int32_t, UErrorCode*),
                           const char* in_function, corvo_int32 in_group);

    URegularExpression* m_regex;
};
} // namespace Support
} // namespace Corvo
