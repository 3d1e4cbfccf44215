// Locale-independent conversions between decimal text and double.
#pragma once

#include <cstdint>

namespace Corvo {
namespace Support {
/// strtod over [in_start, in_end) with "." as the decimal point whatever the locale. Sets errno
/// on every call: 0, EINVAL (no number) or ERANGE (overflow to infinity, underflow to zero).
double corvo_strtod(const char* in_start, const char* in_end, char** out_end);

/// The same over a NUL-terminated string.
double corvo_strtod(const char* in_start, char** out_end);

/// Writes a finite value with in_precision significant digits (at most 17) into a buffer of at
/// least 25 bytes; returns the characters written without the NUL, or -1 when the text was cut.
std::int32_t DoubleToCharArray(double in_value, char* out_buffer, std::uint16_t in_precision);
} // namespace Support
} // namespace Corvo
