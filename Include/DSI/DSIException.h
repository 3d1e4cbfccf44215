// Failures of the data store interface layer. Each class is a distinct type only so that it can
// be caught selectively; none adds a member to ErrorException.
#pragma once

#include <vector>

#include "ErrorException.h"

namespace Corvo::DSI {
class DSIException : public Support::ErrorException
{
public:
    using ErrorException::ErrorException;
    // State, key and parameters of the DSI message file.
    DSIException(Support::DiagState in_state, const Support::corvo_wstring& in_key,
                 const std::vector<Support::corvo_wstring>& in_parameters, corvo_int64 in_row = -1,
                 corvo_int32 in_column = -1)
        : ErrorException(in_state, Support::DSI_ERROR, in_key, in_parameters, in_row, in_column)
    {}
    DSIException(Support::DiagState in_state, const Support::corvo_wstring& in_key, corvo_int64 in_row = -1,
                 corvo_int32 in_column = -1)
        : ErrorException(in_state, Support::DSI_ERROR, in_key, in_row, in_column)
    {}
    ~DSIException() override;
};

// A column that the result does not have (DSI_ERROR, HY000).
class BadColumnException : public DSIException
{
public:
    BadColumnException(const Support::corvo_wstring& in_key, const std::vector<Support::corvo_wstring>& in_parameters,
                       corvo_int64 in_row, corvo_int32 in_column);
    BadColumnException(const Support::corvo_wstring& in_key, corvo_int64 in_row, corvo_int32 in_column);
    BadColumnException(Support::LocalizableDiagnostic in_diagnostic, corvo_int64 in_row, corvo_int32 in_column);
    ~BadColumnException() override;
};

// HY008.
class OperationCanceledException : public Support::ErrorException
{
public:
    OperationCanceledException(corvo_int32 in_component, const Support::corvo_wstring& in_key);
    OperationCanceledException(corvo_int32 in_component, const Support::corvo_wstring& in_key,
                               const std::vector<Support::corvo_wstring>& in_parameters);
    ~OperationCanceledException() override;
};

// Thrown by the ODBC layer's descriptors and parameter sources while the DSI calls back into
// them; always HY000.
class CallbackException : public Support::ErrorException
{
public:
    CallbackException(corvo_int32 in_component, const Support::corvo_wstring& in_key,
                      const std::vector<Support::corvo_wstring>& in_parameters, corvo_int64 in_row,
                      corvo_int32 in_column);
    CallbackException(corvo_int32 in_component, const Support::corvo_wstring& in_key, corvo_int64 in_row,
                      corvo_int32 in_column);
    // Turns a caught exception's diagnostic, row and column into a callback exception.
    CallbackException(Support::LocalizableDiagnostic in_diagnostic, corvo_int64 in_row, corvo_int32 in_column);
    ~CallbackException() override;
};

#define CORVO_DSI_CALLBACK_EXCEPTION(Name)                                                                             \
    class Name : public CallbackException                                                                              \
    {                                                                                                                  \
    public:                                                                                                            \
        using CallbackException::CallbackException;                                                                    \
        Name(corvo_int32 in_component, const Support::corvo_wstring& in_key)                                           \
            : CallbackException(in_component, in_key, -1, -1)                                                          \
        {}                                                                                                             \
        Name(corvo_int32 in_component, const Support::corvo_wstring& in_key,                                           \
             const std::vector<Support::corvo_wstring>& in_parameters)                                                 \
            : CallbackException(in_component, in_key, in_parameters, -1, -1)                                           \
        {}                                                                                                             \
        ~Name() override;                                                                                              \
    };
CORVO_DSI_CALLBACK_EXCEPTION(BadStateException)
CORVO_DSI_CALLBACK_EXCEPTION(NoDataInputParamException)
CORVO_DSI_CALLBACK_EXCEPTION(ReadFromOutputParamException)
CORVO_DSI_CALLBACK_EXCEPTION(WriteToDefaultParamException)
CORVO_DSI_CALLBACK_EXCEPTION(WriteToInputParamException)
CORVO_DSI_CALLBACK_EXCEPTION(BadDefaultParamException)
#undef CORVO_DSI_CALLBACK_EXCEPTION

// Rejects a current catalog the connection does not know; not a DSIException.
class InvalidCatalogException : public Support::ErrorException
{
public:
    InvalidCatalogException(corvo_int32 in_component, const Support::corvo_wstring& in_key,
                            const std::vector<Support::corvo_wstring>& in_parameters);
    ~InvalidCatalogException() override;
};

class DSIExceptionUtilities
{
public:
    // DSIException "FuncNotSupported", HYC00.
    [[noreturn]] static void DSIThrowFunctionNotSupportedException();
    // DSIException "DSIReqSettingNotFound" with the setting name, 28000.
    [[noreturn]] static void DSIThrowReqSettingNotFoundException(const Support::corvo_wstring& in_settingName);
};
} // namespace Corvo::DSI
