// Vocabulary shared by the message source, manager, cache and XML reader.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "corvo_wstring.h"

namespace Corvo::DSI {
// Display names that replace the component names of the message files.
using ComponentNameMap = std::map<std::int32_t, Support::corvo_wstring>;

// A message as the cache stores it: its full text and its native error code.
struct CachedMessage
{
    Support::corvo_wstring m_text;
    std::int32_t m_nativeErrorCode = 0;
};

// The messages of one locale: component identifier, then key.
using ComponentMessageMap = std::map<std::int32_t, std::map<Support::corvo_wstring, CachedMessage>>;

// Native error code of a text that was built as a fallback instead of read from a file.
inline constexpr std::int32_t DSI_INVALID_ERRORCODE = -1;

inline constexpr const char* DEFAULT_LOCALE = "en-US";
} // namespace Corvo::DSI
