/*
 * Out-of-line constructors and destructors for the DSI exception family, plus two helpers that
 * only throw. Each class fixes the SQL state it passes to its base. BadColumnException,
 * CallbackException and InvalidCatalogException use the general error state, while
 * OperationCanceledException uses a shared canceled state. The row and column arguments let a
 * diagnostic point at a single cell.
 */
#include "DSIException.h"

#include "LocalizableDiagnostic.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Operation canceled.
const SQLState& CanceledState()
{
    // Function-local static, built once on first use with thread-safe initialization. It outlives
    // every exception constructed from it.
    static const SQLState s_state(std::string("HY008"));
    return s_state;
}
} // namespace

DSIException::~DSIException() = default;

// BadColumnException takes no component argument and goes through DSIException. CallbackException,
// below, goes to ErrorException directly, so its caller picks the component.
BadColumnException::BadColumnException(const corvo_wstring& in_key, const std::vector<corvo_wstring>& in_parameters,
                                       corvo_int64 in_row, corvo_int32 in_column)
    : DSIException(DIAG_GENERAL_ERROR, in_key, in_parameters, in_row, in_column)
{}

BadColumnException::BadColumnException(const corvo_wstring& in_key, corvo_int64 in_row, corvo_int32 in_column)
    : DSIException(DIAG_GENERAL_ERROR, in_key, in_row, in_column)
{}

BadColumnException::BadColumnException(LocalizableDiagnostic in_diagnostic, corvo_int64 in_row, corvo_int32 in_column)
    : DSIException(DIAG_GENERAL_ERROR, std::move(in_diagnostic), in_row, in_column)
{}

BadColumnException::~BadColumnException() = default;

// Canceled exceptions have no row or column forms, unlike the column and callback exceptions.
OperationCanceledException::OperationCanceledException(corvo_int32 in_component, const corvo_wstring& in_key)
    : ErrorException(CanceledState(), in_component, in_key)
{}

OperationCanceledException::OperationCanceledException(corvo_int32 in_component, const corvo_wstring& in_key,
                                                       const std::vector<corvo_wstring>& in_parameters)
    : ErrorException(CanceledState(), in_component, in_key, in_parameters)
{}

OperationCanceledException::~OperationCanceledException() = default;

CallbackException::CallbackException(corvo_int32 in_component, const corvo_wstring& in_key,
                                     const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row,
                                     corvo_int32 in_column)
    : ErrorException(DIAG_GENERAL_ERROR, in_component, in_key, in_parameters, in_row, in_column)
{}

CallbackException::CallbackException(corvo_int32 in_component, const corvo_wstring& in_key, corvo_int64 in_row,
                                     corvo_int32 in_column)
    : ErrorException(DIAG_GENERAL_ERROR, in_component, in_key, in_row, in_column)
{}

CallbackException::CallbackException(LocalizableDiagnostic in_diagnostic, corvo_int64 in_row, corvo_int32 in_column)
    : ErrorException(DIAG_GENERAL_ERROR, std::move(in_diagnostic), in_row, in_column)
{}

CallbackException::~CallbackException() = default;
BadStateException::~BadStateException() = default;
NoDataInputParamException::~NoDataInputParamException() = default;
ReadFromOutputParamException::~ReadFromOutputParamException() = default;
WriteToDefaultParamException::~WriteToDefaultParamException() = default;
WriteToInputParamException::~WriteToInputParamException() = default;
BadDefaultParamException::~BadDefaultParamException() = default;

// Carries no row or column.
InvalidCatalogException::InvalidCatalogException(corvo_int32 in_component, const corvo_wstring& in_key,
                                                 const std::vector<corvo_wstring>& in_parameters)
    : ErrorException(DIAG_GENERAL_ERROR, in_component, in_key, in_parameters)
{}

InvalidCatalogException::~InvalidCatalogException() = default;

// Raised with the optional-feature-not-implemented state. DSIEnvironment::CreateConnection uses
// the same key with the general error state.
void DSIExceptionUtilities::DSIThrowFunctionNotSupportedException()
{
    CORVO_THROW(DSIException(DIAG_OPTL_FEAT_NOT_IMPLD, corvo_wstring(u"FuncNotSupported")));
}

// The setting name becomes the only message parameter. The state is fixed, and the component is
// always DSI_ERROR.
void DSIExceptionUtilities::DSIThrowReqSettingNotFoundException(const corvo_wstring& in_settingName)
{
    CORVO_THROW(ErrorException(SQLState("28000"), DSI_ERROR, corvo_wstring(u"DSIReqSettingNotFound"),
                               std::vector<corvo_wstring>{in_settingName}));
}
