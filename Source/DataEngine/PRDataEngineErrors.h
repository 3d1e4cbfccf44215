// The message component and the diagnostic states of the data engine's failures.
#pragma once

#include <cstdint>

#include "SQLState.h"

namespace Corvo::Presto {
// The driver's message component (message file "PRMessages").
inline constexpr std::int32_t PR_DATA_ENGINE_COMPONENT = 101;
inline constexpr const char* PR_DATA_ENGINE_LOG_NAMESPACE = "Nimbusway";
} // namespace Corvo::Presto
