// The warning listener: errors and warnings are posted into it with the row and column they concern.
// The typed values post their conversion results into it; the ODBC layer's diagnostic managers
// implement it. The data store interface and the layers above know it as IDiagnosticSink.
#pragma once

#include <string>
#include <vector>

#include "ErrorException.h"
#include "SQLState.h"
#include "corvo_wstring.h"

namespace Corvo::Support {
// Posts of finished texts carry PreformattedTag, which keeps them apart from the keyed posts of
// the same shape.

class IDiagnosticSink
{
public:
    virtual ~IDiagnosticSink() = default;
    virtual std::string GetLocale() const = 0;
    virtual void PostError(const ErrorException& in_error) = 0;
    virtual void PostError(const SQLState& in_state, int32_t in_component, const corvo_wstring& in_key, int64_t in_row,
                           int32_t in_column) = 0;
    virtual void PostError(const SQLState& in_state, int32_t in_component, const corvo_wstring& in_key,
                           const std::vector<corvo_wstring>& in_parameters, int64_t in_row, int32_t in_column) = 0;
    virtual void PostError(DiagState in_state, int32_t in_component, const corvo_wstring& in_key, int64_t in_row,
                           int32_t in_column) = 0;
    virtual void PostError(DiagState in_state, int32_t in_component, const corvo_wstring& in_key,
                           const std::vector<corvo_wstring>& in_parameters, int64_t in_row, int32_t in_column) = 0;
    virtual void PostError(PreformattedTag, const SQLState& in_state, int32_t in_nativeError,
                           const corvo_wstring& in_text, int64_t in_row, int32_t in_column) = 0;
    virtual void PostError(PreformattedTag, DiagState in_state, int32_t in_nativeError, const corvo_wstring& in_text,
                           int64_t in_row, int32_t in_column) = 0;
    virtual void PostWarning(PreformattedTag, const SQLState& in_state, int32_t in_nativeError,
                             const corvo_wstring& in_text, int64_t in_row, int32_t in_column) = 0;
    virtual void PostWarning(PreformattedTag, DiagState in_state, int32_t in_nativeError, const corvo_wstring& in_text,
                             int64_t in_row, int32_t in_column) = 0;
    virtual void PostWarning(const ErrorException& in_warning, const SQLState& in_state) = 0;
    virtual void PostWarning(const ErrorException& in_warning, int32_t in_column) = 0;
    virtual void PostWarning(const SQLState& in_state, int32_t in_component, const corvo_wstring& in_key,
                             const std::vector<corvo_wstring>& in_parameters, int64_t in_row, int32_t in_column) = 0;
    virtual void PostWarning(DiagState in_state, int32_t in_component, const corvo_wstring& in_key,
                             const std::vector<corvo_wstring>& in_parameters, int64_t in_row, int32_t in_column) = 0;
    virtual void PostWarning(const SQLState& in_state, int32_t in_component, const corvo_wstring& in_key,
                             int64_t in_row, int32_t in_column) = 0;
    virtual void PostWarning(DiagState in_state, int32_t in_component, const corvo_wstring& in_key, int64_t in_row,
                             int32_t in_column) = 0;
    virtual void SetLocale(const std::string& in_locale) = 0;
};
} // namespace Corvo::Support

namespace Corvo::DSI {
using Support::IDiagnosticSink;
} // namespace Corvo::DSI
