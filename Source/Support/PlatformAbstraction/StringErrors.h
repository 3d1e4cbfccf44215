// The failures the string and encoding code raises, gathered so each has one home.
#pragma once

#include "Corvo.h"
#include "EncodingType.h"

#include <cstddef>
#include <string>

namespace Corvo {
namespace Support {
class corvo_wstring;

/// "EncodingNotRecog": an encoding value or name nothing resolves.
[[noreturn]] void ThrowEncodingNotRecog();

/// "ICURegexError" with the pattern as its parameter.
[[noreturn]] void ThrowICURegexError(const corvo_wstring& in_pattern);

/// "ICUError" (SI_ERR_ICU) naming the ICU function and ICU's status name.
[[noreturn]] void ThrowICUError(const char* in_function, const char* in_statusName);

/// ICU's allocation failure becomes std::bad_alloc, any other failure "ICUError" naming the
/// function; warnings pass.
void CheckICUStatus(int in_status, const char* in_function);

/// StartupInitException carrying the message.
[[noreturn]] void ThrowStartupError(const std::string& in_message);

/// Narrow text for a diagnostic parameter: in the application encoding once it is known, as
/// UTF-8 before (a failure report must not fail on the text it quotes).
corvo_wstring NarrowDiagnosticText(const char* in_text, std::size_t in_length);
} // namespace Support
} // namespace Corvo
