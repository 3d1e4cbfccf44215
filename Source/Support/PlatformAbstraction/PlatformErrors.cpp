#include "Source/Support/PlatformAbstraction/PlatformErrors.h"

#include <stdexcept>

#include "tools/trace.h"

namespace Corvo {
namespace Support {
namespace PlatformErrors {

namespace {
std::string Describe(const std::string& in_key, const std::vector<std::string>& in_parameters)
{
    std::string text = in_key;
    for (const std::string& parameter : in_parameters)
        text += " " + parameter;
    return text;
}
} // namespace

void ThrowSupport(const ThrowSite& in_site, int in_code, std::vector<std::string> in_parameters)
{
    corvo_trace_throw(in_site.function, in_site.file, in_site.line, in_site.text);
    static const std::pair<int, const char*> KEYS[] = {
        {38, "ErrSemaphoreMaxValue"}, {39, "ErrSemaphoreInit"}, {60, "IntegratedSecurityAuthFailed"},
        {68, "LibLoadErr"}, {69, "LibsLoadErr"}, {70, "LibFunctLoadErr"}, {74, "InvalidConnStr"},
        {77, "MainProcFunctLoadErr"}, {78, "ProcessHandleError"}};
    std::string key = "SupportError" + std::to_string(in_code);
    for (auto& entry : KEYS)
        if (entry.first == in_code)
            key = entry.second;
    throw std::runtime_error(Describe(key, in_parameters));
}

void ThrowProduct(const ThrowSite& in_site, const char* in_key, std::vector<std::string> in_parameters)
{
    corvo_trace_throw(in_site.function, in_site.file, in_site.line, in_site.text);
    throw std::runtime_error(Describe(in_key, in_parameters));
}

void ThrowStartupInit(const ThrowSite& in_site, const std::string& in_message)
{
    corvo_trace_throw(in_site.function, in_site.file, in_site.line, in_site.text);
    throw std::runtime_error(in_message);
}

void ThrowGeneral(const ThrowSite& in_site, const char* in_key)
{
    corvo_trace_throw(in_site.function, in_site.file, in_site.line, in_site.text);
    throw std::runtime_error(in_key);
}

std::string CurrentExceptionText() noexcept
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void TraceCurrentException(const char* in_function) noexcept
{
    if (!corvo_trace_enabled(1))
        return;
    std::string text = CurrentExceptionText();
    corvo_trace(1, in_function, __FILE__, __LINE__, "%s", text.c_str());
}

} // namespace PlatformErrors
} // namespace Support
} // namespace Corvo
