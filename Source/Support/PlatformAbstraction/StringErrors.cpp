/*
 * Builds and throws the support errors raised by string, encoding and ICU code. CheckICUStatus is
 * the one function here that inspects a status and may return normally.
 */
#include "StringErrors.h"

#include "SupportException.h"
#include "corvo_wstring.h"

#include <unicode/utypes.h>

#include <new>

namespace Corvo {
namespace Support {
void ThrowEncodingNotRecog()
{
    CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, corvo_wstring(u"EncodingNotRecog")));
}

void ThrowICURegexError(const corvo_wstring& in_pattern)
{
    CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR,
                               LocalizableDiagnosticBuilder(SUPPORT_ERROR, corvo_wstring(u"ICURegexError"), 1)
                                   .AddParameter(in_pattern)
                                   .Build()));
}

void ThrowICUError(const char* in_function, const char* in_statusName)
{
    // Both the function name and ICU's status name are decoded as UTF-8.
    CORVO_THROW(SupportException(SI_ERR_ICU,
                                 std::vector<corvo_wstring>{corvo_wstring(std::string_view(in_function), ENC_UTF8),
                                                            corvo_wstring(std::string_view(in_statusName), ENC_UTF8)}));
}

void CheckICUStatus(int in_status, const char* in_function)
{
    const UErrorCode status = static_cast<UErrorCode>(in_status);
    // ICU's allocation failure becomes std::bad_alloc, so it reaches the same handlers as other
    // out-of-memory errors. U_FAILURE is true only for codes above U_ZERO_ERROR, so warnings,
    // which are negative, return normally.
    if (U_MEMORY_ALLOCATION_ERROR == status)
    {
        CORVO_THROW(std::bad_alloc());
    }
    if (U_FAILURE(status))
    {
        ThrowICUError(in_function, u_errorName(status));
    }
}

void ThrowStartupError(const std::string& in_message)
{
    CORVO_THROW(StartupInitException(LocalizableDiagnostic(corvo_wstring(std::string_view(in_message), ENC_UTF8), -1)));
}
} // namespace Support
} // namespace Corvo
