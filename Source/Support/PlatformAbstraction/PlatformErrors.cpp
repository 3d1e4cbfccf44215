/*
 * Builds and throws the platform layer's exceptions and reports the exception currently being
 * handled. Each Throw function converts its UTF-8 parameters to wide strings, traces the throw
 * site and throws. The two reporting functions catch anything their own work throws, so they can
 * serve noexcept paths.
 */
#include "PlatformAbstraction/PlatformErrors.h"

#include "ErrorException.h"
#include "SupportException.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {
namespace PlatformErrors {

namespace {
std::vector<corvo_wstring> Texts(const std::vector<std::string>& in_parameters)
{
    std::vector<corvo_wstring> texts;
    texts.reserve(in_parameters.size());
    for (const std::string& parameter : in_parameters)
        texts.push_back(corvo_wstring::CreateFromUTF8(parameter));
    return texts;
}

void TraceSite(const ThrowSite& in_site)
{
    corvo_trace_throw(in_site.function, in_site.file, in_site.line, in_site.text);
}
} // namespace

// The exception is fully built before the site is traced, so a trace is written only for an
// exception that is actually thrown.
void ThrowSupport(const ThrowSite& in_site, int in_code, std::vector<std::string> in_parameters)
{
    SupportException exception(SupportError(static_cast<SupportErrorType>(in_code)), Texts(in_parameters));
    TraceSite(in_site);
    throw exception;
}

void ThrowProduct(const ThrowSite& in_site, const char* in_key, std::vector<std::string> in_parameters)
{
    ProductException exception(corvo_wstring::CreateFromUTF8(in_key), Texts(in_parameters));
    TraceSite(in_site);
    throw exception;
}

void ThrowStartupInit(const ThrowSite& in_site, const std::string& in_message)
{
    StartupInitException exception(corvo_wstring::CreateFromUTF8(in_message));
    TraceSite(in_site);
    throw exception;
}

void ThrowGeneral(const ThrowSite& in_site, const char* in_key)
{
    ErrorException exception(DIAG_GENERAL_ERROR, SUPPORT_ERROR, corvo_wstring::CreateFromUTF8(in_key));
    TraceSite(in_site);
    throw exception;
}

// Meant for use while an exception is being handled; if converting it to an ErrorException throws,
// a fixed text is returned instead.
std::string CurrentExceptionText() noexcept
{
    try
    {
        return ErrorException::GetCurrentExceptionAsErrorException().what();
    }
    catch (...)
    {
        return "Failed to get the current exception's text.";
    }
}

void TraceCurrentException(const char* in_function) noexcept
{
    // Returns at once when level 1 tracing is off, so no conversion work is done.
    if (!corvo_trace_enabled(1))
        return;
    try
    {
        ErrorException exception = ErrorException::GetCurrentExceptionAsErrorException();
        corvo_trace(1, in_function, __FILE__, __LINE__, "%s", exception.what());
    }
    catch (...)
    {
        corvo_trace(1, in_function, __FILE__, __LINE__, "%s",
                    "CORVO_ERROR_TRACE(ErrorException::GetCurrentExceptionAsErrorException()) threw!");
    }
}

} // namespace PlatformErrors
} // namespace Support
} // namespace Corvo
