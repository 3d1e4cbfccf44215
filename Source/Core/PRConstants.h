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

// 01000: a warning of the server, passed on.
inline constexpr Corvo::Support::DiagState PR_DIAG_WARNING = static_cast<Corvo::Support::DiagState>(0);
// 28000: the server refused who we are.
inline constexpr Corvo::Support::DiagState PR_DIAG_AUTHORIZATION = static_cast<Corvo::Support::DiagState>(47);
// HYC00: a setting whose machinery this build does not have.
inline constexpr Corvo::Support::DiagState PR_DIAG_NOT_IMPLEMENTED = Corvo::Support::DIAG_OPTL_FEAT_NOT_IMPLD;
} // namespace Corvo::Presto
