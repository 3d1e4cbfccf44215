// Identity of the Trino driver's messages and the diagnostic states its failures carry.
#pragma once

#include "SQLState.h"

#include <cstdint>

namespace Corvo::Presto {
// Message component of the driver (message file "PRMessages").
inline constexpr std::int32_t PR_ERROR = 101;
inline constexpr const char* PR_MESSAGES_FILE = "PRMessages";

// The log namespace of the driver's lines.
inline constexpr const char* PR_LOG_NAMESPACE = "Nimbusway";

// The entry line of a function of the driver (CORVO_LOG_FUNCTION_ENTRANCE of LogAndTrace.h, for
// the class cls): the function names itself, so that no name written by hand drifts from it.
#define PR_LOG_ENTRANCE(log, cls) CORVO_LOG_FUNCTION_ENTRANCE((log), ::Corvo::Presto::PR_LOG_NAMESPACE, (cls), __func__)

// 01000: a warning of the server, passed on.
inline constexpr Corvo::Support::DiagState PR_DIAG_WARNING = static_cast<Corvo::Support::DiagState>(0);
// 28000: the server refused who we are.
inline constexpr Corvo::Support::DiagState PR_DIAG_AUTHORIZATION = static_cast<Corvo::Support::DiagState>(47);
// 22003: a value the server sent does not fit its declared type.
inline constexpr Corvo::Support::DiagState PR_DIAG_OUT_OF_RANGE = static_cast<Corvo::Support::DiagState>(32);
// HYT00: a query or login timeout passed.
inline constexpr Corvo::Support::DiagState PR_DIAG_TIMEOUT = static_cast<Corvo::Support::DiagState>(102);
// HYT01: the server did not answer within the connection's time limits.
inline constexpr Corvo::Support::DiagState PR_DIAG_CONNECTION_TIMEOUT = static_cast<Corvo::Support::DiagState>(103);
// 08001: no connection to the server could be made (nothing answered as HTTP).
inline constexpr Corvo::Support::DiagState PR_DIAG_CONNECT_FAILED = static_cast<Corvo::Support::DiagState>(21);
// 08S01: the connection to the server was lost during an exchange.
inline constexpr Corvo::Support::DiagState PR_DIAG_CONNECTION_LOST = static_cast<Corvo::Support::DiagState>(26);

// Limits on what a server's answer may make the driver do, shared by every reader of answers.
// JSON nesting deeper than this is refused before anything walks the document (the limit of
// Trino's own JSON parser).
inline constexpr unsigned PR_JSON_MAX_DEPTH = 1000;
// The default bound of one answer's body, in MiB (key "MaxResponseSizeMB"); Trino's pages are
// 16 MiB by default and at most 128 MiB.
inline constexpr std::uint32_t PR_DEFAULT_MAX_RESPONSE_MB = 256;
// The default time a transfer may make no progress, in seconds (key "StallTimeout").
inline constexpr std::uint32_t PR_DEFAULT_STALL_SECONDS = 120;
} // namespace Corvo::Presto
