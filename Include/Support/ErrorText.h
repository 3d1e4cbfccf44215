// The system's texts for error numbers (errno on this platform) and the open-descriptor test.
#pragma once

#include <string>

#include "corvo_wstring.h"

namespace Corvo {
namespace Support {

// The text of the calling thread's last error (errno).
corvo_wstring GetLastErrorText();
corvo_wstring GetLastErrorText(int in_errorCode);
// Whether the value is an open file descriptor; a closed one leaves a trace line.
bool IsValidHandle(int in_handle);

// The case mappings of a platform wide string, through corvo_wstring in the default locale.
void WStringToLower(std::wstring& io_string);
void WStringToUpper(std::wstring& io_string);

} // namespace Support
} // namespace Corvo
