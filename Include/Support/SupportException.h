// The Support library's exception classes. Each adds only its type to ErrorException, so a
// handler can tell the cause by the class it catches.
#pragma once

#include <vector>

#include "ErrorException.h"
#include "SupportError.h"

namespace Corvo {
namespace Support {
// The constructors of the exceptions built from a SupportError: its state, row and column,
// and a keyed diagnostic of SUPPORT_ERROR with its key and the site's parameters.
template <typename Base>
class SupportErrorExceptionBase : public Base
{
public:
    explicit SupportErrorExceptionBase(const SupportError& in_error)
        : Base(in_error.GetDiagState(), LocalizableDiagnostic(SUPPORT_ERROR, in_error.GetMessageKey()),
               in_error.GetRowNumber(), in_error.GetColumnNumber())
    {}

    SupportErrorExceptionBase(const SupportError& in_error, const std::vector<corvo_wstring>& in_parameters)
        : Base(in_error.GetDiagState(), LocalizableDiagnostic(SUPPORT_ERROR, in_error.GetMessageKey(), in_parameters),
               in_error.GetRowNumber(), in_error.GetColumnNumber())
    {}

    SupportErrorExceptionBase(const SupportError& in_error, LocalizableStringVec in_parameters)
        : Base(in_error.GetDiagState(),
               LocalizableDiagnostic(SUPPORT_ERROR, in_error.GetMessageKey(), std::move(in_parameters)),
               in_error.GetRowNumber(), in_error.GetColumnNumber())
    {}

protected:
    // For subclasses that take their state and diagnostic from the throw site.
    SupportErrorExceptionBase(DiagState in_diagState, LocalizableDiagnostic in_diagnostic, corvo_int64 in_rowNumber,
                              corvo_int32 in_columnNumber)
        : Base(in_diagState, std::move(in_diagnostic), in_rowNumber, in_columnNumber)
    {}
};

#define CORVO_DECLARE_SUPPORT_EXCEPTION(Name, Base, BaseName)                                                          \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using Base::BaseName;                                                                                          \
        ~Name() override;                                                                                              \
    };

CORVO_DECLARE_SUPPORT_EXCEPTION(SupportException, SupportErrorExceptionBase<ErrorException>, SupportErrorExceptionBase)
CORVO_DECLARE_SUPPORT_EXCEPTION(BadTypeMetadataException, SupportException, SupportException)
CORVO_DECLARE_SUPPORT_EXCEPTION(BadPrecisionException, BadTypeMetadataException, BadTypeMetadataException)
CORVO_DECLARE_SUPPORT_EXCEPTION(BadScaleException, BadTypeMetadataException, BadTypeMetadataException)
CORVO_DECLARE_SUPPORT_EXCEPTION(InvalidTypeConversionException, SupportException, SupportException)
CORVO_DECLARE_SUPPORT_EXCEPTION(InvalidArgumentException, SupportErrorExceptionBase<ErrorException>,
                                SupportErrorExceptionBase)
// An operation the object's state or type refuses. Beside the SupportError forms, a given state
// with a component and the error's key or a key of its own, or with a built diagnostic.
class InvalidOperationException : public SupportErrorExceptionBase<ErrorException>
{
public:
    using SupportErrorExceptionBase::SupportErrorExceptionBase;
    InvalidOperationException(DiagState in_diagState, corvo_int32 in_componentId, const SupportError& in_error,
                              const std::vector<corvo_wstring>& in_parameters);
    InvalidOperationException(DiagState in_diagState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                              const std::vector<corvo_wstring>& in_parameters);
    InvalidOperationException(DiagState in_diagState, LocalizableDiagnostic in_diagnostic);
    ~InvalidOperationException() override;
};

// DIAG_GENERAL_ERROR with a keyed diagnostic of SUPPORT_ERROR, or any given diagnostic.
class ProductException : public ErrorException
{
public:
    explicit ProductException(const corvo_wstring& in_key);
    ProductException(const corvo_wstring& in_key, const std::vector<corvo_wstring>& in_parameters);
    explicit ProductException(LocalizableDiagnostic in_diagnostic);
    ~ProductException() override;
};

CORVO_DECLARE_SUPPORT_EXCEPTION(StartupInitException, ProductException, ProductException)

#undef CORVO_DECLARE_SUPPORT_EXCEPTION
} // namespace Support
} // namespace Corvo
