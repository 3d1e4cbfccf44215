// The failures of the string converters, built in one place: an ErrorException of the Support or
// ODBC component with a message key and its parameters, traced as its throw site wrote it.
#pragma once

#include "PlatformAbstraction/PlatformErrors.h"

#include <string>
#include <vector>

namespace Corvo {
namespace Support {
namespace ConversionErrors {

// DIAG_GENERAL_ERROR, SUPPORT_ERROR.
[[noreturn]] void ThrowGeneral(const PlatformErrors::ThrowSite& in_site, const char* in_key,
                               std::vector<std::string> in_parameters = {});

// "InvalidStrOrBuffLen": DIAG_INVALID_STR_OR_BUFFER_LENGTH (HY090), ODBC_ERROR.
[[noreturn]] void ThrowInvalidLength(const PlatformErrors::ThrowSite& in_site);

// "ICUConvError" with the status number and ICU's name of it.
[[noreturn]] void ThrowIcuError(const PlatformErrors::ThrowSite& in_site, int in_status);

// Upper-case hexadecimal digits of up to in_max leading bytes.
std::string HexBytes(const void* in_bytes, size_t in_length, size_t in_max);

} // namespace ConversionErrors
} // namespace Support
} // namespace Corvo
