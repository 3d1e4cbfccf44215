// The one exception type that carries a failure across every layer: a diagnostic state (and so a
// SQLSTATE), an optional explicit SQLSTATE, a localizable diagnostic, and the row and column the
// failure concerns. Text is produced on demand and kept.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "IMessageSource.h"
#include "LocalizableDiagnostic.h"
#include "SQLState.h"
#include "corvo_wstring.h"

namespace Corvo {
namespace Support {
// Marks the preformatted constructors (state, native code, text) apart from the keyed ones
// (state, component, key).
struct PreformattedTag
{};

class ErrorException : public std::exception
{
public:
    // What has been produced from the diagnostic so far; never changed once built.
    struct MessageRecord
    {
        corvo_int32 m_nativeErrorCode = 0;
        std::string m_narrowText;
        corvo_wstring m_messageText;
        std::vector<corvo_wstring> m_parameterTexts;
    };

    ErrorException(DiagState in_diagState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                   corvo_int64 in_rowNumber = -1, corvo_int32 in_columnNumber = -1);
    ErrorException(DiagState in_diagState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                   const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_rowNumber = -1,
                   corvo_int32 in_columnNumber = -1);
    ErrorException(DiagState in_diagState, LocalizableDiagnostic in_diagnostic, corvo_int64 in_rowNumber = -1,
                   corvo_int32 in_columnNumber = -1);
    ErrorException(SQLState in_customState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                   corvo_int64 in_rowNumber = -1, corvo_int32 in_columnNumber = -1);
    ErrorException(SQLState in_customState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                   const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_rowNumber = -1,
                   corvo_int32 in_columnNumber = -1);
    ErrorException(SQLState in_customState, LocalizableDiagnostic in_diagnostic, corvo_int64 in_rowNumber = -1,
                   corvo_int32 in_columnNumber = -1);
    ErrorException(DiagState in_diagState, SQLState in_customState, LocalizableDiagnostic in_diagnostic,
                   corvo_int64 in_rowNumber = -1, corvo_int32 in_columnNumber = -1);
    ErrorException(DiagState in_diagState, SQLState in_customState, corvo_int32 in_nativeErrorCode,
                   const corvo_wstring& in_text, corvo_int64 in_rowNumber = -1, corvo_int32 in_columnNumber = -1);
    ErrorException(PreformattedTag, DiagState in_diagState, corvo_int32 in_nativeErrorCode,
                   const corvo_wstring& in_text, corvo_int64 in_rowNumber = -1, corvo_int32 in_columnNumber = -1);
    ErrorException(PreformattedTag, SQLState in_customState, corvo_int32 in_nativeErrorCode,
                   const corvo_wstring& in_text, corvo_int64 in_rowNumber = -1, corvo_int32 in_columnNumber = -1);
    explicit ErrorException(LocalizableDiagnostic in_diagnostic);
    ErrorException(corvo_wstring in_text, corvo_int32 in_nativeErrorCode);
    // Another diagnostic for the same failure: state, custom state, row and column of the
    // other, and nothing produced yet.
    ErrorException(const ErrorException& in_other, LocalizableDiagnostic in_diagnostic);

    // Copies share the message record they were copied with.
    ErrorException(const ErrorException& in_other) = default;
    ErrorException& operator=(const ErrorException& in_other);

    ~ErrorException() override;

    // The formatted message once GetMessage has run, else the unformatted dump; never throws.
    const char* what() const noexcept override;

    DiagState GetDiagState() const { return m_diagState; }
    void SetDiagState(DiagState in_diagState) { m_diagState = in_diagState; }

    bool HasCustomState() const { return m_customState.IsSet(); }
    SQLState GetCustomState() const { return m_customState; }

    corvo_int32 GetComponentId() const { return m_diagnostic.GetComponentId(); }

    corvo_int64 GetRowNumber() const { return m_rowNumber; }
    // Replaces a stored row only when none is stored or in_overwrite says so.
    void SetRowNumber(corvo_int64 in_rowNumber, bool in_overwrite);

    corvo_int32 GetColumnNumber() const { return m_columnNumber; }
    void SetColumnNumber(corvo_int32 in_columnNumber, bool in_overwrite);

    const LocalizableDiagnostic& GetDiagnostic() const { return m_diagnostic; }

    bool HasParameters() const { return !m_diagnostic.GetParameters().empty(); }

    // The text is at hand without a message source.
    bool IsPreformatted() const;

    // The produced message text when there is one, else the key (or a preformatted text).
    const corvo_wstring& GetMessageKey() const;
    void GetMessageKey(corvo_wstring& out_key) const;

    // The parameters as texts, without any message lookup.
    const std::vector<corvo_wstring>& GetMessageParameters() const;

    // The first successful call fixes the text for this object.
    void GetMessage(corvo_wstring& out_message, const IMessageSource* in_source, const std::string& in_locale) const;
    void GetMessage(corvo_wstring& out_message, SharedPtr<IMessageSource> in_source, const std::string& in_locale) const
    {
        GetMessage(out_message, in_source.Get(), in_locale);
    }

    corvo_int32 GetNativeErrorCode(const IMessageSource* in_source, const std::string& in_locale) const;
    corvo_int32 GetNativeErrorCode(SharedPtr<IMessageSource> in_source, const std::string& in_locale) const
    {
        return GetNativeErrorCode(in_source.Get(), in_locale);
    }

    // A text for logs that needs no message source.
    corvo_wstring ToUnformattedString() const;

    // For catch-all handlers; to be called while an exception is being handled.
    static ErrorException GetCurrentExceptionAsErrorException(corvo_int32 in_nativeErrorCode = 0);
    static LocalizableDiagnostic GetCurrentExceptionAsLocalizableDiagnostic(corvo_int32 in_nativeErrorCode);

private:
    using RecordPtr = std::shared_ptr<const MessageRecord>;

    static const RecordPtr& GetEmptyRecord();

    DiagState m_diagState;
    SQLState m_customState;
    LocalizableDiagnostic m_diagnostic;
    corvo_int64 m_rowNumber;
    corvo_int32 m_columnNumber;
    mutable RecordPtr m_record;
};

// The message of the exception being handled: with a source, the localized text; without,
// a text that needs none. To be called while an exception is being handled.
corvo_wstring GetCurrentExceptionMessage(const IMessageSource* in_source, const std::string& in_locale);
corvo_wstring GetCurrentExceptionMessage();
corvo_wstring GetCurrentExceptionMessage(SharedPtr<IMessageSource> in_source, const std::string& in_locale);
} // namespace Support
} // namespace Corvo
