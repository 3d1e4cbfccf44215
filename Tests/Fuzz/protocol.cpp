// The readers of the protocol's documents other than result rows: a server answer with its
// warnings, its "error" (as logged and as thrown), the link to the next page, the server's
// version text and the HTML page of a refused login. Bad documents end in the driver's own errors.
#include <string>
#include <vector>

#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "IDiagnosticSink.h"
#include "PRConnectionSettings.h"
#include "PRUtils.h"
#include "RESTAction.h"

using namespace Corvo;
using namespace Corvo::Presto;
using Support::corvo_wstring;

namespace {
// Checks that every warning the reader posts carries its text.
class WarningSink : public Support::IDiagnosticSink
{
public:
    // Only the DiagState PostWarning that takes parameters checks anything; every other post is
    // discarded, and the locale is fixed.
    std::string GetLocale() const override { return "en-US"; }
    void PostWarning(Support::DiagState, int32_t, const corvo_wstring&, const std::vector<corvo_wstring>& in_parameters,
                     int64_t, int32_t) override
    {
        // Each warning of this form must carry exactly one parameter, its text.
        FUZZ_CHECK(1 == in_parameters.size());
    }
    using Support::IDiagnosticSink::PostWarning;
    void PostError(const Support::ErrorException&) override {}
    void PostError(const Support::SQLState&, int32_t, const corvo_wstring&, int64_t, int32_t) override {}
    void PostError(const Support::SQLState&, int32_t, const corvo_wstring&, const std::vector<corvo_wstring>&, int64_t,
                   int32_t) override
    {}
    void PostError(Support::DiagState, int32_t, const corvo_wstring&, int64_t, int32_t) override {}
    void PostError(Support::DiagState, int32_t, const corvo_wstring&, const std::vector<corvo_wstring>&, int64_t,
                   int32_t) override
    {}
    void PostError(Support::PreformattedTag, const Support::SQLState&, int32_t, const corvo_wstring&, int64_t,
                   int32_t) override
    {}
    void PostError(Support::PreformattedTag, Support::DiagState, int32_t, const corvo_wstring&, int64_t,
                   int32_t) override
    {}
    void PostWarning(Support::PreformattedTag, const Support::SQLState&, int32_t, const corvo_wstring&, int64_t,
                     int32_t) override
    {}
    void PostWarning(Support::PreformattedTag, Support::DiagState, int32_t, const corvo_wstring&, int64_t,
                     int32_t) override
    {}
    void PostWarning(const Support::ErrorException&, const Support::SQLState&) override {}
    void PostWarning(const Support::ErrorException&, int32_t) override {}
    void PostWarning(const Support::SQLState&, int32_t, const corvo_wstring&, const std::vector<corvo_wstring>&,
                     int64_t, int32_t) override
    {}
    void PostWarning(const Support::SQLState&, int32_t, const corvo_wstring&, int64_t, int32_t) override {}
    void PostWarning(Support::DiagState, int32_t, const corvo_wstring&, int64_t, int32_t) override {}
    void SetLocale(const std::string&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    const std::string body(reinterpret_cast<const char*>(in_data), in_size);
    // The settings are static, default-built, and shared by every input.
    static PRConnectionSettings settings;
    WarningSink sink;
    rapidjson::Document document;
    // It returns true when the body is not JSON, which skips the readers of the "error" member;
    // warnings go to the sink.
    const bool isNotJson = PRUtils::ParseServerResponse(body, document, &settings, nullptr, &sink);
    if (!isNotJson)
    {
        std::string text, code;
        try
        {
            // The error text and code are filled into local strings and never checked; driver
            // errors are caught.
            PRUtils::ParseAndLogError(document, nullptr, text, code);
        }
        catch (const Support::ErrorException&)
        {}
        // The thrown error is produced both with and without truncation.
        for (const bool truncate : {false, true})
        {
            try
            {
                PRUtils::ParseAndThrowError(document, nullptr, truncate);
            }
            catch (const Support::ErrorException&)
            {}
        }
    }
    std::string nextUri;
    try
    {
        // The next-page link is read from the raw body, so it runs even when the body is not JSON.
        RESTAction::ExtractNextUri(body, nextUri);
    }
    catch (const Support::ErrorException&)
    {}

    uint32_t major = 0, minor = 0;
    int32_t distro = 0;
    std::string edition;
    // The version is parsed from the same body without a try, so any exception it throws leaves
    // the entry point; the results are discarded.
    PRUtils::ParseServerVersion(body, major, minor, distro, edition, nullptr);

    std::string message;
    // The loopback address is given as the host text for the HTML login-refusal reader.
    PRUtils::LogHTMLErrorResp(body, message, nullptr, &settings, "127.0.0.1");
    // The reason is extracted from a copy of the body, while the unchanged body goes to
    // ExtractErrorMoreInfo.
    std::string line = body, reason, info;
    PRUtils::ExtractErrorReason(line, reason);
    PRUtils::ExtractErrorMoreInfo(body, info);
    return 0;
}
