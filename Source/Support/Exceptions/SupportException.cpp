#include "SupportException.h"

namespace Corvo
{
namespace Support
{
    SupportException::~SupportException() = default;
    BadTypeMetadataException::~BadTypeMetadataException() = default;
    BadPrecisionException::~BadPrecisionException() = default;
    BadScaleException::~BadScaleException() = default;
    InvalidTypeConversionException::~InvalidTypeConversionException() = default;
    InvalidArgumentException::~InvalidArgumentException() = default;
    InvalidOperationException::~InvalidOperationException() = default;
    StartupInitException::~StartupInitException() = default;

    ProductException::ProductException(const corvo_wstring& in_key)
        : ErrorException(DIAG_GENERAL_ERROR, LocalizableDiagnostic(SUPPORT_ERROR, in_key))
    {
    }

    ProductException::ProductException(const corvo_wstring& in_key, const std::vector<corvo_wstring>& in_parameters)
        : ErrorException(DIAG_GENERAL_ERROR, LocalizableDiagnostic(SUPPORT_ERROR, in_key, in_parameters))
    {
    }

    ProductException::ProductException(LocalizableDiagnostic in_diagnostic)
        : ErrorException(DIAG_GENERAL_ERROR, std::move(in_diagnostic))
    {
    }

    ProductException::~ProductException() = default;
}
}
