/*
 * Implements ErrorException, which carries a diagnostic state, an optional custom SQL state, a
 * localizable diagnostic, and row and column numbers, where -1 means unknown. It also provides
 * helpers that turn the exception currently being handled into a diagnostic or a message. Most
 * constructors delegate to one of two constructors: one takes the diagnostic state only, the other
 * adds a custom state. Texts computed from const methods (what, GetMessageParameters, GetMessage)
 * are cached in m_record, a shared pointer to a MessageRecord. Each cache fill builds a new record
 * and swaps the pointer instead of editing the shared record, so copies that share a record are
 * not changed under them.
 */
#include "ErrorException.h"

#include <stdexcept>

#include "Corvo.h"
#include "NumberConverter.h"
#include "QuotedText.h"

namespace Corvo {
namespace Support {
namespace {
const char WHAT_FALLBACK[] = "Failed to generate message for std::exception::what().";
const char16_t UNKNOWN_EXCEPTION[] = u"Unknown exception type.";

// Narrow text from an exception. It may hold any bytes even before the application
// encoding is known; a conversion must not fail inside a catch-all handler, so such
// text is read as UTF-8.
corvo_wstring FromNarrow(const char* in_text)
{
    try
    {
        return corvo_wstring(in_text);
    }
    catch (const std::runtime_error&)
    {
        corvo_wstring text;
        text.SetFromUTF8(in_text);
        return text;
    }
}

corvo_wstring FromPlatformWide(const wchar_t* in_text)
{
    // wchar_t text is read as UTF-32 little-endian.
    return corvo_wstring(in_text, CORVO_NTS, ENC_UTF32_LE);
}

corvo_wstring FromPlatformWide(const std::wstring& in_text)
{
    // The length is given in bytes; for example, 3 characters with a 4-byte wchar_t give 12, and
    // NumericCast checks that the result fits corvo_int32.
    return corvo_wstring(in_text.data(),
                         NumericCast<corvo_int32>(in_text.size() * sizeof(wchar_t), "Corvo::Support::FromPlatformWide",
                                                  __FILE__, __LINE__),
                         ENC_UTF32_LE);
}


corvo_wstring NumberOrUnknown(corvo_int64 in_value)
{
    // -1 is the unknown row or column; for example, -1 gives "UNKNOWN" and 5 gives "5".
    return (-1 == in_value) ? corvo_wstring(u"UNKNOWN") : NumberConverter::ConvertInt64ToWString(in_value);
}
} // namespace

ErrorException::ErrorException(DiagState in_diagState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                               corvo_int64 in_rowNumber, corvo_int32 in_columnNumber)
    : ErrorException(in_diagState, LocalizableDiagnostic(in_componentId, in_key), in_rowNumber, in_columnNumber)
{}

ErrorException::ErrorException(DiagState in_diagState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                               const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_rowNumber,
                               corvo_int32 in_columnNumber)
    : ErrorException(in_diagState, LocalizableDiagnostic(in_componentId, in_key, in_parameters), in_rowNumber,
                     in_columnNumber)
{}

// m_customState is default-constructed here, so IsSet on it is false in ToUnformattedString.
ErrorException::ErrorException(DiagState in_diagState, LocalizableDiagnostic in_diagnostic, corvo_int64 in_rowNumber,
                               corvo_int32 in_columnNumber)
    : m_diagState(in_diagState), m_customState(), m_diagnostic(std::move(in_diagnostic)), m_rowNumber(in_rowNumber),
      m_columnNumber(in_columnNumber), m_record(GetEmptyRecord())
{}

ErrorException::ErrorException(SQLState in_customState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                               corvo_int64 in_rowNumber, corvo_int32 in_columnNumber)
    : ErrorException(DIAG_GENERAL_ERROR, in_customState, LocalizableDiagnostic(in_componentId, in_key), in_rowNumber,
                     in_columnNumber)
{}

ErrorException::ErrorException(SQLState in_customState, corvo_int32 in_componentId, const corvo_wstring& in_key,
                               const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_rowNumber,
                               corvo_int32 in_columnNumber)
    : ErrorException(DIAG_GENERAL_ERROR, in_customState, LocalizableDiagnostic(in_componentId, in_key, in_parameters),
                     in_rowNumber, in_columnNumber)
{}

ErrorException::ErrorException(SQLState in_customState, LocalizableDiagnostic in_diagnostic, corvo_int64 in_rowNumber,
                               corvo_int32 in_columnNumber)
    : ErrorException(DIAG_GENERAL_ERROR, in_customState, std::move(in_diagnostic), in_rowNumber, in_columnNumber)
{}

ErrorException::ErrorException(DiagState in_diagState, SQLState in_customState, LocalizableDiagnostic in_diagnostic,
                               corvo_int64 in_rowNumber, corvo_int32 in_columnNumber)
    : m_diagState(in_diagState), m_customState(in_customState), m_diagnostic(std::move(in_diagnostic)),
      m_rowNumber(in_rowNumber), m_columnNumber(in_columnNumber), m_record(GetEmptyRecord())
{}

ErrorException::ErrorException(DiagState in_diagState, SQLState in_customState, corvo_int32 in_nativeErrorCode,
                               const corvo_wstring& in_text, corvo_int64 in_rowNumber, corvo_int32 in_columnNumber)
    : ErrorException(in_diagState, in_customState, LocalizableDiagnostic(in_text, in_nativeErrorCode), in_rowNumber,
                     in_columnNumber)
{}

ErrorException::ErrorException(PreformattedTag, DiagState in_diagState, corvo_int32 in_nativeErrorCode,
                               const corvo_wstring& in_text, corvo_int64 in_rowNumber, corvo_int32 in_columnNumber)
    : ErrorException(in_diagState, LocalizableDiagnostic(in_text, in_nativeErrorCode), in_rowNumber, in_columnNumber)
{}

ErrorException::ErrorException(PreformattedTag, SQLState in_customState, corvo_int32 in_nativeErrorCode,
                               const corvo_wstring& in_text, corvo_int64 in_rowNumber, corvo_int32 in_columnNumber)
    : ErrorException(DIAG_GENERAL_ERROR, in_customState, LocalizableDiagnostic(in_text, in_nativeErrorCode),
                     in_rowNumber, in_columnNumber)
{}

ErrorException::ErrorException(LocalizableDiagnostic in_diagnostic)
    : ErrorException(DIAG_GENERAL_ERROR, std::move(in_diagnostic), -1, -1)
{}

ErrorException::ErrorException(corvo_wstring in_text, corvo_int32 in_nativeErrorCode)
    : ErrorException(DIAG_GENERAL_ERROR, LocalizableDiagnostic(std::move(in_text), in_nativeErrorCode), -1, -1)
{}

// Keeps the states and numbers of in_other but starts from the empty record, because cached texts
// belong to the old diagnostic.
ErrorException::ErrorException(const ErrorException& in_other, LocalizableDiagnostic in_diagnostic)
    : std::exception(in_other), m_diagState(in_other.m_diagState), m_customState(in_other.m_customState),
      m_diagnostic(std::move(in_diagnostic)), m_rowNumber(in_other.m_rowNumber),
      m_columnNumber(in_other.m_columnNumber), m_record(GetEmptyRecord())
{}

ErrorException& ErrorException::operator=(const ErrorException& in_other)
{
    m_diagState = in_other.m_diagState;
    m_customState = in_other.m_customState;
    m_diagnostic = in_other.m_diagnostic;
    m_rowNumber = in_other.m_rowNumber;
    m_columnNumber = in_other.m_columnNumber;
    // Shares the other exception's cache record; this works because cache fills replace the record
    // rather than edit it.
    m_record = in_other.m_record;
    return *this;
}

ErrorException::~ErrorException() = default;

const ErrorException::RecordPtr& ErrorException::GetEmptyRecord()
{
    // Created once, on the first call, and shared by every exception until a cache fill replaces
    // it.
    static const RecordPtr empty = std::make_shared<const MessageRecord>();
    return empty;
}

const char* ErrorException::what() const noexcept
{
    // An empty cached text counts as not cached, so it is computed again on the next call.
    if (!m_record->m_narrowText.empty())
    {
        return m_record->m_narrowText.c_str();
    }
    try
    {
        // Copies the current record so cached parameter and message texts carry over; any throw
        // here falls back to WHAT_FALLBACK, as what() is noexcept.
        auto record = std::make_shared<MessageRecord>(*m_record);
        record->m_narrowText = ToUnformattedString().GetAsUTF8();
        m_record = std::move(record);
        return m_record->m_narrowText.c_str();
    }
    catch (...)
    {
        return WHAT_FALLBACK;
    }
}

void ErrorException::SetRowNumber(corvo_int64 in_rowNumber, bool in_overwrite)
{
    // Only an unknown row is set unless overwriting is forced; with row 7 stored, SetRowNumber(9,
    // false) keeps 7.
    if (-1 == m_rowNumber || in_overwrite)
    {
        m_rowNumber = in_rowNumber;
    }
}

void ErrorException::SetColumnNumber(corvo_int32 in_columnNumber, bool in_overwrite)
{
    if (-1 == m_columnNumber || in_overwrite)
    {
        m_columnNumber = in_columnNumber;
    }
}

bool ErrorException::IsPreformatted() const
{
    // Also true once GetMessage has cached a formatted text.
    return !m_record->m_messageText.IsNull() || m_diagnostic.IsPreformatted();
}

const corvo_wstring& ErrorException::GetMessageKey() const
{
    // After GetMessage has run, this returns the formatted text in place of the key.
    return m_record->m_messageText.IsNull() ? m_diagnostic.GetMessageKey() : m_record->m_messageText;
}

void ErrorException::GetMessageKey(corvo_wstring& out_key) const
{
    out_key = GetMessageKey();
}

const std::vector<corvo_wstring>& ErrorException::GetMessageParameters() const
{
    const LocalizableStringVec& parameters = m_diagnostic.GetParameters();
    // Built once from the parameters' ToString; an empty parameter list leaves the cache empty,
    // and it is checked again on each call.
    if (m_record->m_parameterTexts.empty() && !parameters.empty())
    {
        auto record = std::make_shared<MessageRecord>(*m_record);
        record->m_parameterTexts.reserve(parameters.size());
        for (const LocalizableString& parameter : parameters)
        {
            record->m_parameterTexts.push_back(parameter.ToString());
        }
        m_record = std::move(record);
    }
    return m_record->m_parameterTexts;
}

void ErrorException::GetMessage(corvo_wstring& out_message, const IMessageSource* in_source,
                                const std::string& in_locale) const
{
    // A preformatted diagnostic's key is its text, so no source lookup and no caching take place.
    if (m_diagnostic.IsPreformatted())
    {
        out_message = m_diagnostic.GetMessageKey();
        return;
    }
    // Only the first call looks up the text; later calls return the cached text even when they
    // pass another source or locale.
    if (m_record->m_messageText.IsNull())
    {
        corvo_wstring text;
        corvo_int32 nativeErrorCode = 0;
        m_diagnostic.GetMessage(in_source, in_locale, text, nativeErrorCode);
        // A fresh record, not a copy: its narrow text is taken from the formatted message, so
        // what() then returns that message, and the parameter texts are carried over.
        auto record = std::make_shared<MessageRecord>();
        record->m_nativeErrorCode = nativeErrorCode;
        record->m_narrowText = text.GetAsUTF8();
        record->m_messageText = std::move(text);
        record->m_parameterTexts = m_record->m_parameterTexts;
        m_record = std::move(record);
    }
    out_message = m_record->m_messageText;
}

corvo_int32 ErrorException::GetNativeErrorCode(const IMessageSource* in_source, const std::string& in_locale) const
{
    if (m_diagnostic.IsPreformatted())
    {
        return m_diagnostic.GetNativeErrorCode();
    }
    // The native code is known only after the lookup, so the message is fetched and then
    // discarded.
    corvo_wstring message;
    GetMessage(message, in_source, in_locale);
    return m_record->m_nativeErrorCode;
}

corvo_wstring ErrorException::ToUnformattedString() const
{
    // The order is: cached formatted text, then preformatted text, then a debugging description
    // built from the diagnostic, component, row, column, custom state if set, and diagnostic
    // state.
    if (!m_record->m_messageText.IsNull())
    {
        return m_record->m_messageText;
    }
    if (m_diagnostic.IsPreformatted())
    {
        return m_diagnostic.GetMessageKey();
    }
    corvo_wstring text(u"Unformatted ErrorException: {Message=");
    Impl::AppendQuoted(text, m_diagnostic.ToString());
    text += corvo_wstring(u" ComponentID=");
    text += NumberConverter::ConvertInt32ToWString(GetComponentId());
    text += corvo_wstring(u"' RowNumber=");
    text += NumberOrUnknown(m_rowNumber);
    text += corvo_wstring(u" ColumnNumber=");
    text += NumberOrUnknown(m_columnNumber);
    if (m_customState.IsSet())
    {
        text += corvo_wstring(u" CustomState=");
        Impl::AppendQuoted(text, corvo_wstring(m_customState.GetChars()));
    }
    text += corvo_wstring(u" DiagState=");
    text += NumberConverter::ConvertInt32ToWString(m_diagState);
    text += corvo_wstring(u"}");
    return text;
}

ErrorException ErrorException::GetCurrentExceptionAsErrorException(corvo_int32 in_nativeErrorCode)
{
    try
    {
        // A bare throw rethrows the exception being handled, so this must be called from inside a
        // catch block.
        throw;
    }
    catch (const ErrorException& e)
    {
        // Returns a copy, which shares the cached record.
        return e;
    }
    catch (...)
    {
        // Any other type becomes a general error with row and column -1.
        return ErrorException(DIAG_GENERAL_ERROR, GetCurrentExceptionAsLocalizableDiagnostic(in_nativeErrorCode), -1,
                              -1);
    }
}

LocalizableDiagnostic ErrorException::GetCurrentExceptionAsLocalizableDiagnostic(corvo_int32 in_nativeErrorCode)
{
    // Catch order matters: ErrorException and LocalizableDiagnostic are matched first, and a
    // LocalizableString is wrapped under the SUPPORT_ERROR "WrapperMessage" key.
    // in_nativeErrorCode is used only for the clauses that build a diagnostic from text.
    try
    {
        throw;
    }
    catch (const ErrorException& e)
    {
        return e.GetDiagnostic();
    }
    catch (const LocalizableDiagnostic& d)
    {
        return d;
    }
    catch (const LocalizableString& s)
    {
        return LocalizableDiagnosticBuilder(SUPPORT_ERROR, corvo_wstring(u"WrapperMessage"))
            .AddParameter(LocalizableString(s))
            .Build();
    }
    catch (const std::exception& e)
    {
        return LocalizableDiagnostic(FromNarrow(e.what()), in_nativeErrorCode);
    }
    catch (const std::u16string& s)
    {
        return LocalizableDiagnostic(corvo_wstring(s), in_nativeErrorCode);
    }
    catch (const std::wstring& s)
    {
        return LocalizableDiagnostic(FromPlatformWide(s), in_nativeErrorCode);
    }
    catch (const std::string& s)
    {
        return LocalizableDiagnostic(FromNarrow(s.c_str()), in_nativeErrorCode);
    }
    catch (const corvo_wstring& s)
    {
        return LocalizableDiagnostic(s, in_nativeErrorCode);
    }
    catch (const char* s)
    {
        return LocalizableDiagnostic(FromNarrow(s), in_nativeErrorCode);
    }
    catch (const char16_t* s)
    {
        return LocalizableDiagnostic(corvo_wstring(s), in_nativeErrorCode);
    }
    catch (const wchar_t* s)
    {
        return LocalizableDiagnostic(FromPlatformWide(s), in_nativeErrorCode);
    }
    catch (...)
    {
        return LocalizableDiagnostic(corvo_wstring(UNKNOWN_EXCEPTION), in_nativeErrorCode);
    }
}

corvo_wstring GetCurrentExceptionMessage(const IMessageSource* in_source, const std::string& in_locale)
{
    try
    {
        throw;
    }
    catch (ErrorException& e)
    {
        // A null source gives the unformatted text; otherwise GetMessage formats the text and
        // caches it on e.
        if (nullptr == in_source)
        {
            return e.ToUnformattedString();
        }
        corvo_wstring message;
        e.GetMessage(message, in_source, in_locale);
        return message;
    }
    catch (const std::exception& e)
    {
        return FromNarrow(e.what());
    }
    catch (const std::string& s)
    {
        return FromNarrow(s.c_str());
    }
    catch (const std::u16string& s)
    {
        return corvo_wstring(s);
    }
    catch (const std::wstring& s)
    {
        return FromPlatformWide(s);
    }
    catch (const corvo_wstring& s)
    {
        return s;
    }
    catch (const LocalizableString& s)
    {
        // With no source the string's own ToString is used; otherwise it is looked up in the
        // source for the locale.
        return (nullptr == in_source) ? s.ToString() : s.GetString(*in_source, in_locale);
    }
    catch (const char* s)
    {
        return FromNarrow(s);
    }
    catch (const char16_t* s)
    {
        return corvo_wstring(s);
    }
    catch (const wchar_t* s)
    {
        return FromPlatformWide(s);
    }
    catch (...)
    {
        return corvo_wstring(UNKNOWN_EXCEPTION);
    }
}

corvo_wstring GetCurrentExceptionMessage()
{
    return GetCurrentExceptionMessage(nullptr, std::string());
}

corvo_wstring GetCurrentExceptionMessage(SharedPtr<IMessageSource> in_source, const std::string& in_locale)
{
    return GetCurrentExceptionMessage(in_source.Get(), in_locale);
}
} // namespace Support
} // namespace Corvo
