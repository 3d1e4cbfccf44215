// Throw helpers shared by the typed values: every throw of this folder goes through one of these,
// so the trace line and the parameter texts are built in one place.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Corvo.h"
#include "ErrorException.h"
#include "SupportError.h"

namespace Corvo::Support {
// Code 5 has no name of its own in the error table: a numeric value out of range (22003).
inline constexpr SupportErrorType SI_ERR_NUMERIC_VALUE_OUT_OF_RANGE = SI_ERR_CODE_5;
} // namespace Corvo::Support

namespace Corvo::Support::TDW {
// SupportException of the code with the texts as literal parameters.
[[noreturn]] void ThrowSupportError(SupportErrorType in_code, std::initializer_list<std::string> in_params = {});

// InvalidArgumentException(SI_ERR_INVALID_ARG_PARAM, {what, file, line}).
[[noreturn]] void ThrowInvalidArgParam(const char* in_what, const char* in_file, int in_line);

// InvalidArgumentException(SI_ERR_INVALID_ARG, {file, line}).
[[noreturn]] void ThrowInvalidArg(const char* in_file, int in_line);

// InvalidOperationException(SI_ERR_INVALID_OPR, {what, file, line}).
[[noreturn]] void ThrowInvalidOperation(const char* in_what, const char* in_file, int in_line);

// ErrorException of a diagnostic state with a Support message key (for states no SupportError names).
[[noreturn]] void ThrowDiagError(int32_t in_diagState, const char* in_key,
                                 std::initializer_list<std::string> in_params = {}, int32_t in_component = 3);
} // namespace Corvo::Support::TDW
