/*
 * Builds and throws the ErrorExceptions of the string converters. Every public thrower funnels
 * into Throw, which turns the UTF-8 parameters into corvo_wstrings and records the throw site with
 * corvo_trace_throw. It then throws with the diagnostic state, component and message key. HexBytes
 * formats raw bytes for use as such parameters.
 */
#include "PlatformAbstraction/ICU/ConversionErrors.h"

#include "ErrorException.h"
#include "LocalizableDiagnostic.h"
#include "SQLState.h"
#include "tools/trace.h"

#include <unicode/utypes.h>

namespace Corvo {
namespace Support {
namespace ConversionErrors {

namespace {
[[noreturn]] void Throw(const PlatformErrors::ThrowSite& in_site, DiagState in_state, corvo_int32 in_component,
                        const char* in_key, const std::vector<std::string>& in_parameters)
{
    std::vector<corvo_wstring> parameters;
    for (const std::string& p : in_parameters)
    {
        corvo_wstring text;
        text.SetFromUTF8(p);
        parameters.push_back(text);
    }
    corvo_trace_throw(in_site.function, in_site.file, in_site.line, in_site.text);
    throw ErrorException(in_state, in_component, corvo_wstring(in_key), parameters);
}
} // namespace

void ThrowGeneral(const PlatformErrors::ThrowSite& in_site, const char* in_key, std::vector<std::string> in_parameters)
{
    Throw(in_site, DIAG_GENERAL_ERROR, SUPPORT_ERROR, in_key, in_parameters);
}

void ThrowInvalidLength(const PlatformErrors::ThrowSite& in_site)
{
    Throw(in_site, DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, "InvalidStrOrBuffLen", {});
}

void ThrowIcuError(const PlatformErrors::ThrowSite& in_site, int in_status)
{
    // The parameters are the status as a decimal number and the symbolic name ICU gives it.
    ThrowGeneral(in_site, "ICUConvError", {std::to_string(in_status), u_errorName(static_cast<UErrorCode>(in_status))});
}

std::string HexBytes(const void* in_bytes, size_t in_length, size_t in_max)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    const auto* bytes = static_cast<const unsigned char*>(in_bytes);
    // Two digits per byte, high nibble first: bytes 0x0A 0xFF give "0AFF", and at most in_max
    // bytes are written.
    for (size_t i = 0; i < in_length && i < in_max; ++i)
    {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace ConversionErrors
} // namespace Support
} // namespace Corvo
