/*
 * Wraps an ICU regular expression so that each ICU call's status becomes either an exception or a
 * trace. Each object owns one URegularExpression, opened with a raised backtracking stack limit or
 * cloned from another object, and closes it in the destructor. SetText must come before Find, and
 * the group bounds describe the last match.
 */
#include "SafeRegex.h"

#include "Corvo.h"
#include "Exceptions/SupportErrors.h"

#include <unicode/uregex.h>

#include <new>

using namespace Corvo::Support;

namespace {
// Long connection strings need far more backtracking room than ICU's default.
constexpr std::int32_t STACK_LIMIT = 1070000000;

// ICU failure codes are positive and warnings negative. Memory exhaustion becomes std::bad_alloc,
// other failures throw through ThrowICUError, and warnings are only traced at level 3.
void CheckStatus(UErrorCode in_status, const char* in_function)
{
    if (U_MEMORY_ALLOCATION_ERROR == in_status)
    {
        CORVO_THROW(std::bad_alloc());
    }
    if (U_FAILURE(in_status))
    {
        Errors::ThrowICUError(in_function, u_errorName(in_status));
    }
    if (in_status < U_ZERO_ERROR)
    {
        CORVO_TRACE(3, "%s() => %s", in_function, u_errorName(in_status));
    }
}
} // namespace

// Shared by GetGroupStart and GetGroupEnd; in_function names the ICU call only for error messages.
corvo_int32 SafeRegex::GroupBound(std::int32_t (*in_bound)(URegularExpression*, std::int32_t, UErrorCode*),
                                  const char* in_function, corvo_int32 in_group)
{
    UErrorCode status = U_ZERO_ERROR;
    const corvo_int32 bound = in_bound(m_regex, in_group, &status);
    CheckStatus(status, in_function);
    return bound;
}

SafeRegex::SafeRegex(const char* in_pattern, std::uint32_t in_flags) : m_regex(nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    m_regex = uregex_openC(in_pattern, in_flags, nullptr, &status);
    CheckStatus(status, "uregex_openC");
    CORVO_ASSERT(m_regex);
    // The destructor does not run if this constructor throws, so a failed stack-limit call closes
    // the expression here.
    try
    {
        status = U_ZERO_ERROR;
        uregex_setStackLimit(m_regex, STACK_LIMIT, &status);
        CheckStatus(status, "uregex_setStackLimit");
    }
    catch (...)
    {
        uregex_close(m_regex);
        CORVO_RETHROW();
    }
}

SafeRegex::SafeRegex(const SafeRegex& in_other) : m_regex(nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    m_regex = uregex_clone(in_other.m_regex, &status);
    CheckStatus(status, "uregex_clone");
    CORVO_ASSERT(m_regex);
}

SafeRegex::~SafeRegex()
{
    uregex_close(m_regex);
}

void SafeRegex::SetText(const corvo_wstring& in_text)
{
    UErrorCode status = U_ZERO_ERROR;
    static const char16_t EMPTY[] = u"";
    const char16_t* text = in_text.GetConstBuffer();
    // A string without a buffer is passed as an empty literal, so ICU always gets a valid pointer
    // together with the length.
    uregex_setText(m_regex, (nullptr == text) ? EMPTY : text, in_text.GetLength(), &status);
    CheckStatus(status, "uregex_setText");
}

bool SafeRegex::Find(corvo_int32 in_startIndex)
{
    UErrorCode status = U_ZERO_ERROR;
    const bool found = uregex_find(m_regex, in_startIndex, &status);
    CheckStatus(status, "uregex_find");
    return found;
}

corvo_int32 SafeRegex::GetGroupStart(corvo_int32 in_group)
{
    return GroupBound(uregex_start, "uregex_start", in_group);
}

corvo_int32 SafeRegex::GetGroupEnd(corvo_int32 in_group)
{
    return GroupBound(uregex_end, "uregex_end", in_group);
}

// ICU reports -1 as the start of a group that did not take part in the last match.
bool SafeRegex::HasGroup(corvo_int32 in_group)
{
    return -1 != GetGroupStart(in_group);
}
