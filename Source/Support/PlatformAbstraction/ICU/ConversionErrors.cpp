#include "Source/Support/PlatformAbstraction/ICU/ConversionErrors.h"

#include <unicode/utypes.h>

namespace Corvo {
namespace Support {
namespace ConversionErrors {

void ThrowGeneral(const PlatformErrors::ThrowSite& in_site, const char* in_key, std::vector<std::string> in_parameters)
{
    PlatformErrors::ThrowProduct(in_site, in_key, std::move(in_parameters));
}

void ThrowInvalidLength(const PlatformErrors::ThrowSite& in_site)
{
    PlatformErrors::ThrowProduct(in_site, "InvalidStrOrBuffLen");
}

void ThrowIcuError(const PlatformErrors::ThrowSite& in_site, int in_status)
{
    ThrowGeneral(in_site, "ICUConvError", {std::to_string(in_status), u_errorName(static_cast<UErrorCode>(in_status))});
}

std::string HexBytes(const void* in_bytes, size_t in_length, size_t in_max)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    const auto* bytes = static_cast<const unsigned char*>(in_bytes);
    for (size_t i = 0; i < in_length && i < in_max; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace ConversionErrors
} // namespace Support
} // namespace Corvo
