// The system log behind the ETW logger. Kept apart because <syslog.h> defines LOG_WARNING,
// LOG_INFO and LOG_DEBUG as macros, which would replace the logger levels of the same names.
#pragma once

#include <cstdint>

namespace Corvo::DSI::SystemLog {
void Open(const char* in_ident);
void Close();
// Whether the system log takes events of this level (1 critical to 4 informational).
bool IsEnabled(std::uint8_t in_eventLevel);
void Write(std::uint8_t in_eventLevel, const char* in_text);
} // namespace Corvo::DSI::SystemLog
