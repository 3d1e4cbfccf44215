// The failures the string and number code raises, gathered so each has one home.
#pragma once

#include "Corvo.h"
#include "EncodingType.h"

#include <string>

namespace Corvo
{
namespace Support
{
    /// "EncodingNotRecog": an encoding value or name nothing resolves.
    [[noreturn]] void ThrowEncodingNotRecog();

    class corvo_wstring;

    /// A length that does not fit the string's 32-bit lengths.
    [[noreturn]] void ThrowNumberCastError(const char* in_site, std::uint64_t in_value);

    /// "ICURegexError" with the pattern as its parameter.
    [[noreturn]] void ThrowICURegexError(const corvo_wstring& in_pattern);

    /// "ICUError" (SI_ERR_ICU) naming the ICU function and ICU's status name.
    [[noreturn]] void ThrowICUError(const char* in_function, const char* in_statusName);

    /// ICU's allocation failure becomes std::bad_alloc, any other failure an error naming the
    /// status; warnings pass.
    void CheckConversionStatus(int in_status);

    /// A start-up line for the standard error stream and the trace.
    void LogStartupLine(const std::string& in_text);

    /// A start-up failure with its message.
    [[noreturn]] void ThrowStartupError(const std::string& in_message);

    /// The application encoding from the settings; ENC_INVALID when none is set.
    EncodingType ReadAppCharEncodingSetting();

    /// A negative count given where an unsigned one is needed.
    [[noreturn]] void ThrowNegativeToUnsignedCast(const char* in_site, std::int64_t in_value);
}
}
