/*
 * Defines the out-of-line destructors of the Support exception classes and the constructors of
 * InvalidOperationException and ProductException. InvalidOperationException can start from a
 * SupportError, taking its message key and its row and column numbers, or from a key or a finished
 * diagnostic, both of which give row and column -1. ProductException always carries
 * DIAG_GENERAL_ERROR; given a key, it also uses the SUPPORT_ERROR component.
 */
#include "SupportException.h"

namespace Corvo {
namespace Support {
SupportException::~SupportException() = default;
BadTypeMetadataException::~BadTypeMetadataException() = default;
BadPrecisionException::~BadPrecisionException() = default;
BadScaleException::~BadScaleException() = default;
InvalidTypeConversionException::~InvalidTypeConversionException() = default;
InvalidArgumentException::~InvalidArgumentException() = default;
InvalidOperationException::~InvalidOperationException() = default;

InvalidOperationException::InvalidOperationException(DiagState in_diagState, corvo_int32 in_componentId,
                                                     const SupportError& in_error,
                                                     const std::vector<corvo_wstring>& in_parameters)
    : SupportErrorExceptionBase(in_diagState,
                                LocalizableDiagnostic(in_componentId, in_error.GetMessageKey(), in_parameters),
                                in_error.GetRowNumber(), in_error.GetColumnNumber())
{}

// Delegates to the diagnostic constructor, so a key-built exception has row and column -1 rather
// than a SupportError's numbers.
InvalidOperationException::InvalidOperationException(DiagState in_diagState, corvo_int32 in_componentId,
                                                     const corvo_wstring& in_key,
                                                     const std::vector<corvo_wstring>& in_parameters)
    : InvalidOperationException(in_diagState, LocalizableDiagnostic(in_componentId, in_key, in_parameters))
{}

InvalidOperationException::InvalidOperationException(DiagState in_diagState, LocalizableDiagnostic in_diagnostic)
    : SupportErrorExceptionBase(in_diagState, std::move(in_diagnostic), -1, -1)
{}
StartupInitException::~StartupInitException() = default;

ProductException::ProductException(const corvo_wstring& in_key)
    : ErrorException(DIAG_GENERAL_ERROR, LocalizableDiagnostic(SUPPORT_ERROR, in_key))
{}

ProductException::ProductException(const corvo_wstring& in_key, const std::vector<corvo_wstring>& in_parameters)
    : ErrorException(DIAG_GENERAL_ERROR, LocalizableDiagnostic(SUPPORT_ERROR, in_key, in_parameters))
{}

// Keeps the diagnostic's own component instead of SUPPORT_ERROR; only the state is fixed.
ProductException::ProductException(LocalizableDiagnostic in_diagnostic)
    : ErrorException(DIAG_GENERAL_ERROR, std::move(in_diagnostic))
{}

ProductException::~ProductException() = default;
} // namespace Support
} // namespace Corvo
