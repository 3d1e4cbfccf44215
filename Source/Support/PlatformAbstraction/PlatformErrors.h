// The exceptions the platform layer throws, built in one place: each carries a message key of the
// Support component and its parameters (UTF-8), and is traced as its throw site wrote it.
#pragma once

#include <string>
#include <vector>

namespace Corvo {
namespace Support {
namespace PlatformErrors {

struct ThrowSite
{
    const char* function;
    const char* file;
    int line;
    const char* text;
};

// SupportException for a SupportErrorType code.
[[noreturn]] void ThrowSupport(const ThrowSite& in_site, int in_code, std::vector<std::string> in_parameters = {});
// ProductException with a Support message key.
[[noreturn]] void ThrowProduct(const ThrowSite& in_site, const char* in_key,
                               std::vector<std::string> in_parameters = {});
// StartupInitException made from the message text.
[[noreturn]] void ThrowStartupInit(const ThrowSite& in_site, const std::string& in_message);
// ErrorException with the general-error state and a Support message key.
[[noreturn]] void ThrowGeneral(const ThrowSite& in_site, const char* in_key);

// The text of the exception being handled; for traces and last-resort reports. Never throws.
std::string CurrentExceptionText() noexcept;
// Traces the exception being handled at level 1 under the function name. Never throws.
void TraceCurrentException(const char* in_function) noexcept;

} // namespace PlatformErrors
} // namespace Support
} // namespace Corvo

#define CORVO_THROW_SITE(text)                                                                                         \
    (::Corvo::Support::PlatformErrors::ThrowSite{__PRETTY_FUNCTION__, __FILE__, __LINE__, text})
