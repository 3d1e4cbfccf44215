// The listener a batch installs on its statement: errors are captured for the batch result,
// warnings pass straight through to the statement's own listener.
#pragma once

#include <vector>

#include "CriticalSection.h"
#include "IDiagnosticSink.h"
#include "IStatement.h"

namespace Corvo::DSI {
class InterceptingWarningListener : public IDiagnosticSink
{
public:
    explicit InterceptingWarningListener(IStatement* in_statement) : m_statement(in_statement) {}

    // Wraps the statement's listener and installs itself in its place.
    void Attach();
    // Posts what is still captured, then gives the statement its listener back.
    void Detach();
    bool HasErrors();
    std::vector<Support::ErrorException> TakeErrors();
    // Posts the captured errors, the last first, to the wrapped listener.
    void FlushErrors();
    void Capture(const Support::ErrorException& in_error);

    std::string GetLocale() const override;
    void PostError(const Support::ErrorException& in_error) override;
    void PostError(const Support::SQLState& in_state, int32_t in_component, const Support::corvo_wstring& in_key,
                   int64_t in_row, int32_t in_column) override;
    void PostError(const Support::SQLState& in_state, int32_t in_component, const Support::corvo_wstring& in_key,
                   const std::vector<Support::corvo_wstring>& in_parameters, int64_t in_row,
                   int32_t in_column) override;
    void PostError(Support::DiagState in_state, int32_t in_component, const Support::corvo_wstring& in_key,
                   int64_t in_row, int32_t in_column) override;
    void PostError(Support::DiagState in_state, int32_t in_component, const Support::corvo_wstring& in_key,
                   const std::vector<Support::corvo_wstring>& in_parameters, int64_t in_row,
                   int32_t in_column) override;
    void PostError(Support::PreformattedTag, const Support::SQLState& in_state, int32_t in_nativeError,
                   const Support::corvo_wstring& in_text, int64_t in_row, int32_t in_column) override;
    void PostError(Support::PreformattedTag, Support::DiagState in_state, int32_t in_nativeError,
                   const Support::corvo_wstring& in_text, int64_t in_row, int32_t in_column) override;
    void PostWarning(Support::PreformattedTag, const Support::SQLState& in_state, int32_t in_nativeError,
                     const Support::corvo_wstring& in_text, int64_t in_row, int32_t in_column) override;
    void PostWarning(Support::PreformattedTag, Support::DiagState in_state, int32_t in_nativeError,
                     const Support::corvo_wstring& in_text, int64_t in_row, int32_t in_column) override;
    void PostWarning(const Support::ErrorException& in_warning, const Support::SQLState& in_state) override;
    void PostWarning(const Support::ErrorException& in_warning, int32_t in_column) override;
    void PostWarning(const Support::SQLState& in_state, int32_t in_component, const Support::corvo_wstring& in_key,
                     const std::vector<Support::corvo_wstring>& in_parameters, int64_t in_row,
                     int32_t in_column) override;
    void PostWarning(Support::DiagState in_state, int32_t in_component, const Support::corvo_wstring& in_key,
                     const std::vector<Support::corvo_wstring>& in_parameters, int64_t in_row,
                     int32_t in_column) override;
    void PostWarning(const Support::SQLState& in_state, int32_t in_component, const Support::corvo_wstring& in_key,
                     int64_t in_row, int32_t in_column) override;
    void PostWarning(Support::DiagState in_state, int32_t in_component, const Support::corvo_wstring& in_key,
                     int64_t in_row, int32_t in_column) override;
    void SetLocale(const std::string& in_locale) override;

private:
    // The wrapped listener, or the statement's own when not attached; under m_lock.
    IDiagnosticSink* Target();
    void FlushErrorsLocked();

    IStatement* m_statement;
    IDiagnosticSink* m_wrapped = nullptr;
    std::vector<Support::ErrorException> m_errors;
    mutable Support::CriticalSection m_lock;
};
} // namespace Corvo::DSI
