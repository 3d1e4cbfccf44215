// The one place the Support library raises its failures: each throw builds the exception with its
// message key (of the Support component unless said otherwise) and UTF-8 parameters, and traces
// it. The forms taking a ThrowSite (CORVO_THROW_SITE) trace the text the throw site wrote; the
// others trace through CORVO_THROW.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Corvo.h"
#include "ErrorException.h"
#include "SupportError.h"

namespace Corvo::Support {
class corvo_wstring;

// Code 5 has no name of its own in the error table: a numeric value out of range (22003).
inline constexpr SupportErrorType SI_ERR_NUMERIC_VALUE_OUT_OF_RANGE = SI_ERR_CODE_5;
} // namespace Corvo::Support

namespace Corvo::Support::Errors {

struct ThrowSite
{
    const char* function;
    const char* file;
    int line;
    const char* text;
};

// ---- Support exceptions ------------------------------------------------------------------------

// SupportException of a SupportErrorType code.
[[noreturn]] void ThrowSupport(const ThrowSite& in_site, int in_code, std::vector<std::string> in_parameters = {});
[[noreturn]] void ThrowSupport(SupportErrorType in_code, std::initializer_list<std::string> in_parameters = {});
// InvalidArgumentException(SI_ERR_INVALID_ARG_PARAM, {what, file, line}).
[[noreturn]] void ThrowInvalidArgParam(const char* in_what, const char* in_file, int in_line);
// InvalidArgumentException(SI_ERR_INVALID_ARG, {file, line}).
[[noreturn]] void ThrowInvalidArg(const char* in_file, int in_line);
// InvalidOperationException(SI_ERR_INVALID_OPR, {what, file, line}).
[[noreturn]] void ThrowInvalidOperation(const char* in_what, const char* in_file, int in_line);

// ---- Keyed and general errors ------------------------------------------------------------------

// ProductException with a message key.
[[noreturn]] void ThrowProduct(const ThrowSite& in_site, const char* in_key,
                               std::vector<std::string> in_parameters = {});
// ErrorException with the general-error state and a message key.
[[noreturn]] void ThrowGeneral(const ThrowSite& in_site, const char* in_key,
                               std::vector<std::string> in_parameters = {});
// ErrorException of a diagnostic state, for states no SupportError names.
[[noreturn]] void ThrowDiagError(int32_t in_diagState, const char* in_key,
                                 std::initializer_list<std::string> in_parameters = {}, int32_t in_component = 3);
// StartupInitException carrying the finished message text.
[[noreturn]] void ThrowStartupInit(const ThrowSite& in_site, const std::string& in_message);

// ---- Strings, encodings and ICU ----------------------------------------------------------------

// "InvalidStrOrBuffLen": DIAG_INVALID_STR_OR_BUFFER_LENGTH (HY090) of the ODBC component.
[[noreturn]] void ThrowInvalidLength(const ThrowSite& in_site);
// "EncodingNotRecog": an encoding value or name nothing resolves.
[[noreturn]] void ThrowEncodingNotRecog();
// "ICURegexError" with the pattern as its parameter.
[[noreturn]] void ThrowICURegexError(const corvo_wstring& in_pattern);
// "ICUError" (SI_ERR_ICU) naming the ICU function and ICU's status name.
[[noreturn]] void ThrowICUError(const char* in_function, const char* in_statusName);
// "ICUConvError" of a converter with the status number and ICU's name of it.
[[noreturn]] void ThrowICUConversionError(const ThrowSite& in_site, int in_status);
// ICU's allocation failure becomes std::bad_alloc, any other failure "ICUError" naming the
// function; warnings pass.
void CheckICUStatus(int in_status, const char* in_function);

// ---- Texts for diagnostics and traces ----------------------------------------------------------

// Narrow text for a diagnostic parameter: in the application encoding once it is known, as UTF-8
// before (a failure report must not fail on the text it quotes).
corvo_wstring NarrowDiagnosticText(const char* in_text, std::size_t in_length);
// Upper-case hexadecimal digits of up to in_max leading bytes.
std::string HexBytes(const void* in_bytes, std::size_t in_length, std::size_t in_max);
// The text of the exception being handled; for traces and last-resort reports. Never throws.
std::string CurrentExceptionText() noexcept;
// Traces the exception being handled at level 1 under the function name. Never throws.
void TraceCurrentException(const char* in_function) noexcept;

} // namespace Corvo::Support::Errors

#define CORVO_THROW_SITE(text) (::Corvo::Support::Errors::ThrowSite{__PRETTY_FUNCTION__, __FILE__, __LINE__, text})
