/*
 * Builds each Support-library exception from an error code or message key plus UTF-8 parameter
 * texts, then traces the throw and throws it. Parameters converts every narrow parameter to
 * corvo_wstring. The forms taking a ThrowSite go through Raise, which traces the site's function,
 * file, line and text; the others trace through CORVO_THROW. CheckICUStatus turns an ICU status
 * into std::bad_alloc or an ICUError throw. HexBytes, CurrentExceptionText and
 * TraceCurrentException render texts for diagnostics and traces, the last two from inside a
 * handler without letting anything escape.
 */
#include "Exceptions/SupportErrors.h"

#include <new>

#include <unicode/utypes.h>

#include "Corvo.h"
#include "ErrorException.h"
#include "LocalizableDiagnostic.h"
#include "SQLState.h"
#include "SupportException.h"
#include "corvo_wstring.h"
#include "tools/trace.h"

namespace Corvo::Support::Errors {

namespace {
// Accepts any range of std::string (here std::vector and std::initializer_list) and converts each
// element as UTF-8 in order, so message parameter N is input element N.
template <typename Texts>
std::vector<corvo_wstring> Parameters(const Texts& in_parameters)
{
    std::vector<corvo_wstring> texts;
    texts.reserve(in_parameters.size());
    for (const std::string& parameter : in_parameters)
    {
        texts.push_back(corvo_wstring::CreateFromUTF8(parameter));
    }
    return texts;
}

// Traces the throw site, then throws: the exception is built before the trace, so a failure to
// build it is what propagates.
template <typename Exception>
[[noreturn]] void Raise(const ThrowSite& in_site, Exception&& in_exception)
{
    corvo_trace_throw(in_site.function, in_site.file, in_site.line, in_site.text);
    throw std::forward<Exception>(in_exception);
}
} // namespace

// The int code is cast to SupportErrorType as given and wrapped in a SupportError; the trace
// records the ThrowSite fields.
void ThrowSupport(const ThrowSite& in_site, int in_code, std::vector<std::string> in_parameters)
{
    Raise(in_site, SupportException(SupportError(static_cast<SupportErrorType>(in_code)), Parameters(in_parameters)));
}

void ThrowSupport(SupportErrorType in_code, std::initializer_list<std::string> in_parameters)
{
    CORVO_THROW(SupportException(SupportError(in_code), Parameters(in_parameters)));
}

// The line number goes in as decimal text, so ("count", "Foo.cpp", 42) yields the parameters
// count, Foo.cpp and 42 in that order.
void ThrowInvalidArgParam(const char* in_what, const char* in_file, int in_line)
{
    CORVO_THROW(InvalidArgumentException(
        SupportError(SI_ERR_INVALID_ARG_PARAM),
        Parameters(std::initializer_list<std::string>{in_what, in_file, std::to_string(in_line)})));
}

void ThrowInvalidArg(const char* in_file, int in_line)
{
    CORVO_THROW(
        InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG),
                                 Parameters(std::initializer_list<std::string>{in_file, std::to_string(in_line)})));
}

void ThrowInvalidOperation(const char* in_what, const char* in_file, int in_line)
{
    CORVO_THROW(InvalidOperationException(
        SupportError(SI_ERR_INVALID_OPR),
        Parameters(std::initializer_list<std::string>{in_what, in_file, std::to_string(in_line)})));
}

void ThrowProduct(const ThrowSite& in_site, const char* in_key, std::vector<std::string> in_parameters)
{
    Raise(in_site, ProductException(corvo_wstring::CreateFromUTF8(in_key), Parameters(in_parameters)));
}

void ThrowGeneral(const ThrowSite& in_site, const char* in_key, std::vector<std::string> in_parameters)
{
    Raise(in_site, ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, corvo_wstring::CreateFromUTF8(in_key),
                                  Parameters(in_parameters)));
}

// The key uses the corvo_wstring(const char*) constructor rather than CreateFromUTF8, and the
// integer state is cast to DiagState as given.
void ThrowDiagError(int32_t in_diagState, const char* in_key, std::initializer_list<std::string> in_parameters,
                    int32_t in_component)
{
    CORVO_THROW(ErrorException(static_cast<DiagState>(in_diagState), in_component, corvo_wstring(in_key),
                               Parameters(in_parameters)));
}

void ThrowStartupInit(const ThrowSite& in_site, const std::string& in_message)
{
    // A finished text, not a message key.
    Raise(in_site, StartupInitException(LocalizableDiagnostic(corvo_wstring::CreateFromUTF8(in_message), -1)));
}

void ThrowInvalidLength(const ThrowSite& in_site)
{
    Raise(in_site, ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, corvo_wstring(u"InvalidStrOrBuffLen"),
                                  std::vector<corvo_wstring>()));
}

void ThrowEncodingNotRecog()
{
    CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, corvo_wstring(u"EncodingNotRecog")));
}

void ThrowICURegexError(const corvo_wstring& in_pattern)
{
    CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR,
                               LocalizableDiagnosticBuilder(SUPPORT_ERROR, corvo_wstring(u"ICURegexError"), 1)
                                   .AddParameter(in_pattern)
                                   .Build()));
}

void ThrowICUError(const char* in_function, const char* in_statusName)
{
    CORVO_THROW(SupportException(SI_ERR_ICU,
                                 std::vector<corvo_wstring>{corvo_wstring(std::string_view(in_function), ENC_UTF8),
                                                            corvo_wstring(std::string_view(in_statusName), ENC_UTF8)}));
}

// Goes through ThrowGeneral, so the exception gets the general-error state and the Support
// component; the status appears twice, as its decimal number and as u_errorName's text.
void ThrowICUConversionError(const ThrowSite& in_site, int in_status)
{
    ThrowGeneral(in_site, "ICUConvError", {std::to_string(in_status), u_errorName(static_cast<UErrorCode>(in_status))});
}

void CheckICUStatus(int in_status, const char* in_function)
{
    const UErrorCode status = static_cast<UErrorCode>(in_status);
    // Allocation failure is tested first because U_FAILURE is also true for it; in the other order
    // it would surface as an ICUError instead of std::bad_alloc.
    if (U_MEMORY_ALLOCATION_ERROR == status)
    {
        CORVO_THROW(std::bad_alloc());
    }
    // U_FAILURE is true only for codes above U_ZERO_ERROR, so zero and the negative warning codes
    // return without throwing.
    if (U_FAILURE(status))
    {
        ThrowICUError(in_function, u_errorName(status));
    }
}

std::string HexBytes(const void* in_bytes, std::size_t in_length, std::size_t in_max)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    const auto* bytes = static_cast<const unsigned char*>(in_bytes);
    // Stops at the smaller of in_length and in_max; each byte gives two digits, high nibble first,
    // so {0x0A, 0xFF} with in_max 8 gives "0AFF", and a zero length or limit gives "".
    for (std::size_t i = 0; i < in_length && i < in_max; ++i)
    {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

std::string CurrentExceptionText() noexcept
{
    // Any throw while getting or converting the exception is swallowed to keep the noexcept
    // promise, and the fixed text is returned instead.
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
    // Returns before converting the exception when level 1 tracing is off, so the conversion cost
    // is paid only when the text will be written.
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

} // namespace Corvo::Support::Errors
