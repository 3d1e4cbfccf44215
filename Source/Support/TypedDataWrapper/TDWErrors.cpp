/*
 * Implements the throw helpers declared in the header: each one turns its narrow UTF-8 texts into
 * wide parameter strings through one shared converter and raises a specific exception type through
 * CORVO_THROW. The location helpers pass the source file and the line number, rendered in decimal,
 * as trailing parameters after any "what" text. None of them return.
 */
#include "TDWErrors.h"

#include <vector>

#include "SupportException.h"

namespace Corvo::Support::TDW {
namespace {
// Converts each UTF-8 text to a corvo_wstring in the same order; reserving first means one
// allocation, and an empty list yields an empty vector.
std::vector<corvo_wstring> Parameters(std::initializer_list<std::string> in_params)
{
    std::vector<corvo_wstring> parameters;
    parameters.reserve(in_params.size());
    for (const std::string& p : in_params)
    {
        parameters.push_back(corvo_wstring::CreateFromUTF8(p));
    }
    return parameters;
}
} // namespace

void ThrowSupportError(SupportErrorType in_code, std::initializer_list<std::string> in_params)
{
    CORVO_THROW(SupportException(SupportError(in_code), Parameters(in_params)));
}

// Parameter order is what, file, line, so the message for SI_ERR_INVALID_ARG_PARAM can name the
// argument before the location.
void ThrowInvalidArgParam(const char* in_what, const char* in_file, int in_line)
{
    CORVO_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG_PARAM),
                                         Parameters({in_what, in_file, std::to_string(in_line)})));
}

void ThrowInvalidArg(const char* in_file, int in_line)
{
    CORVO_THROW(
        InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG), Parameters({in_file, std::to_string(in_line)})));
}

void ThrowInvalidOperation(const char* in_what, const char* in_file, int in_line)
{
    CORVO_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR),
                                          Parameters({in_what, in_file, std::to_string(in_line)})));
}

// The raw state is cast to DiagState as given, and the key is wrapped as a wide string; the
// component defaults to 3 in the declaration.
void ThrowDiagError(int32_t in_diagState, const char* in_key, std::initializer_list<std::string> in_params,
                    int32_t in_component)
{
    CORVO_THROW(ErrorException(static_cast<DiagState>(in_diagState), in_component, corvo_wstring(in_key),
                               Parameters(in_params)));
}
} // namespace Corvo::Support::TDW
