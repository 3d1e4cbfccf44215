/*
 * Holds text that becomes a message only when a message source and locale are supplied. A
 * LocalizableString or LocalizableDiagnostic keeps a shared pointer, possibly null, to a literal,
 * keyed or preformatted implementation, and one static empty implementation also exists. A keyed
 * diagnostic stores a key, a component id and parameters, and looks the message up through an
 * IMessageSource at format time. Its parameters are LocalizableStrings themselves, so nested
 * diagnostics are resolved through the same source and locale before the outer message is loaded.
 * LocalizableParameterList and LocalizableDiagnosticBuilder gather parameters as text and produce
 * a keyed diagnostic.
 */
#include "LocalizableDiagnostic.h"

#include "NumberConverter.h"
#include "QuotedText.h"
#include "SupportException.h"

namespace Corvo {
namespace Support {
namespace {
// Function-local static, so getters that return a const reference have a long-lived null string to
// point at.
const corvo_wstring& NullString()
{
    static const corvo_wstring null;
    return null;
}

// Same reason as NullString: PreformattedImpl and EmptyImpl have no parameter member, yet
// GetParameters must return a reference.
const LocalizableStringVec& EmptyParameters()
{
    static const LocalizableStringVec empty;
    return empty;
}
} // namespace

// Plain text: the message source and locale are ignored, so the same text comes back in every
// locale.
class LocalizableString::LiteralImpl : public LocalizableString::Impl
{
public:
    explicit LiteralImpl(corvo_wstring in_text) : m_text(std::move(in_text)) {}

    corvo_wstring GetString(const IMessageSource&, const std::string&) const override { return m_text; }
    corvo_wstring ToString() const override { return m_text; }

private:
    const corvo_wstring m_text;
};

class LocalizableDiagnostic::KeyedImpl : public LocalizableDiagnostic::Impl
{
public:
    KeyedImpl(corvo_wstring in_key, LocalizableStringVec in_parameters, corvo_int32 in_componentId)
        : m_key(std::move(in_key)), m_parameters(std::move(in_parameters)), m_componentId(in_componentId)
    {}

    // Resolves through GetMessage and discards the native error code that the source reports.
    corvo_wstring GetString(const IMessageSource& in_source, const std::string& in_locale) const override
    {
        corvo_wstring message;
        corvo_int32 nativeErrorCode = 0;
        GetMessage(message, in_source, in_locale, nativeErrorCode);
        return message;
    }

    // Debug form that needs no message source. With key K, component 5 and literal parameters a
    // and b it yields LocalizableDiagnostic(MessageKey= followed by K as AppendQuoted writes it,
    // then ComponentID=5 Params=[a, b]). The Params part is left out when there are no parameters,
    // and nested diagnostics show their own ToString form.
    corvo_wstring ToString() const override
    {
        corvo_wstring text(u"LocalizableDiagnostic(MessageKey=");
        ::Corvo::Support::Impl::AppendQuoted(text, m_key);
        text += corvo_wstring(u" ComponentID=");
        text += NumberConverter::ConvertInt32ToWString(m_componentId);
        if (!m_parameters.empty())
        {
            text += corvo_wstring(u" Params=[");
            for (std::size_t i = 0; i < m_parameters.size(); ++i)
            {
                if (0 != i)
                {
                    text += corvo_wstring(u", ");
                }
                text += m_parameters[i].ToString();
            }
            text += corvo_wstring(u"]");
        }
        text += corvo_wstring(u")");
        return text;
    }

    // Without parameters, the source overload that takes no texts is used.
    void GetMessage(corvo_wstring& out_message, const IMessageSource& in_source, const std::string& in_locale,
                    corvo_int32& out_nativeErrorCode) const override
    {
        if (m_parameters.empty())
        {
            in_source.LoadMessage(in_locale, m_key, m_componentId, out_message, out_nativeErrorCode);
            return;
        }
        // Nested diagnostics are formatted through the same source and locale.
        std::vector<corvo_wstring> texts;
        texts.reserve(m_parameters.size());
        // Each parameter is reduced to its text first, so a nested diagnostic's own native error
        // code is lost; only the outer load sets out_nativeErrorCode.
        for (const LocalizableString& parameter : m_parameters)
        {
            texts.push_back(parameter.GetString(in_source, in_locale));
        }
        in_source.LoadMessage(in_locale, m_key, m_componentId, texts, out_message, out_nativeErrorCode);
    }

    corvo_int32 GetComponentId() const override { return m_componentId; }
    const corvo_wstring& GetMessageKey() const override { return m_key; }
    const LocalizableStringVec& GetParameters() const override { return m_parameters; }

    // A keyed diagnostic learns its code only from a message source, so callers must use the
    // overload that takes one.
    corvo_int32 GetNativeErrorCode() const override
    {
        CORVO_ABORT("%s", "Should never be called, is not preformatted!");
    }

    corvo_int32 GetNativeErrorCode(const IMessageSource& in_source) const override
    {
        return in_source.GetNativeErrorCode(m_key, m_componentId);
    }

    bool IsPreformatted() const override { return false; }

private:
    const corvo_wstring m_key;
    const LocalizableStringVec m_parameters;
    const corvo_int32 m_componentId;
};

// Text formatted before it was wrapped, with the native error code known at that time; source and
// locale are ignored.
class LocalizableDiagnostic::PreformattedImpl : public LocalizableDiagnostic::Impl
{
public:
    PreformattedImpl(corvo_wstring in_text, corvo_int32 in_nativeErrorCode)
        : m_text(std::move(in_text)), m_nativeErrorCode(in_nativeErrorCode)
    {}

    corvo_wstring GetString(const IMessageSource&, const std::string&) const override { return m_text; }
    corvo_wstring ToString() const override { return m_text; }

    void GetMessage(corvo_wstring& out_message, const IMessageSource&, const std::string&,
                    corvo_int32& out_nativeErrorCode) const override
    {
        out_message = m_text;
        out_nativeErrorCode = m_nativeErrorCode;
    }

    // There is no component and no key, so the component id is 0 and the text itself serves as the
    // message key.
    corvo_int32 GetComponentId() const override { return 0; }
    const corvo_wstring& GetMessageKey() const override { return m_text; }
    const LocalizableStringVec& GetParameters() const override { return EmptyParameters(); }
    corvo_int32 GetNativeErrorCode() const override { return m_nativeErrorCode; }
    corvo_int32 GetNativeErrorCode(const IMessageSource&) const override { return m_nativeErrorCode; }
    bool IsPreformatted() const override { return true; }

private:
    const corvo_wstring m_text;
    const corvo_int32 m_nativeErrorCode;
};

// Answers for a moved-from diagnostic. Never retained, so its count stays 0.
class LocalizableDiagnostic::EmptyImpl : public LocalizableDiagnostic::Impl
{
public:
    corvo_wstring GetString(const IMessageSource&, const std::string&) const override { return corvo_wstring(); }
    corvo_wstring ToString() const override { return corvo_wstring(); }

    // Sets the message to null rather than to empty; the native error code is left as the caller
    // passed it.
    void GetMessage(corvo_wstring& out_message, const IMessageSource&, const std::string&, corvo_int32&) const override
    {
        out_message.SetNull();
    }

    corvo_int32 GetComponentId() const override { return 0; }
    const corvo_wstring& GetMessageKey() const override { return NullString(); }
    const LocalizableStringVec& GetParameters() const override { return EmptyParameters(); }

    // Although IsPreformatted reports true, this overload aborts like the keyed one; the overload
    // taking a source returns 0.
    corvo_int32 GetNativeErrorCode() const override
    {
        CORVO_ABORT("%s", "Should never be called, is not preformatted!");
    }

    corvo_int32 GetNativeErrorCode(const IMessageSource&) const override { return 0; }
    bool IsPreformatted() const override { return true; }
};

// Wraps plain text in a LiteralImpl.
LocalizableString::LocalizableString(corvo_wstring in_text) : m_impl(new LiteralImpl(std::move(in_text)))
{}

corvo_wstring LocalizableString::GetString(const IMessageSource& in_source, const std::string& in_locale) const
{
    // A null impl yields an empty string instead of being dereferenced.
    return m_impl ? m_impl->GetString(in_source, in_locale) : corvo_wstring();
}

corvo_wstring LocalizableString::ToString() const
{
    return m_impl ? m_impl->ToString() : corvo_wstring();
}

void LocalizableString::ThrowInvalidAssignmentException()
{
    CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                               corvo_wstring(u"CannotAssignLocalizableStringToLocalizableDiagnostic")));
}

// Each text becomes a literal LocalizableString, so these parameters are inserted verbatim and
// never looked up in the source. The base starts with an empty pointer, and the impl is set once
// the parameters are built.
LocalizableDiagnostic::LocalizableDiagnostic(corvo_int32 in_componentId, corvo_wstring in_key,
                                             const std::vector<corvo_wstring>& in_parameters)
    : LocalizableString(SharedPtr<LocalizableString::Impl>())
{
    LocalizableStringVec parameters;
    parameters.reserve(in_parameters.size());
    for (const corvo_wstring& text : in_parameters)
    {
        parameters.emplace_back(text);
    }
    m_impl.Reset(new KeyedImpl(std::move(in_key), std::move(parameters), in_componentId));
}

// Takes ready-made LocalizableStrings, which may include nested diagnostics that are resolved at
// format time.
LocalizableDiagnostic::LocalizableDiagnostic(corvo_int32 in_componentId, corvo_wstring in_key,
                                             LocalizableStringVec in_parameters)
    : LocalizableString(SharedPtr<LocalizableString::Impl>(
          new KeyedImpl(std::move(in_key), std::move(in_parameters), in_componentId)))
{}

// Preformatted: GetMessage returns this text as the message, together with in_nativeErrorCode.
LocalizableDiagnostic::LocalizableDiagnostic(corvo_wstring in_text, corvo_int32 in_nativeErrorCode)
    : LocalizableString(
          SharedPtr<LocalizableString::Impl>(new PreformattedImpl(std::move(in_text), in_nativeErrorCode)))
{}

// Accepts only a string whose impl is a diagnostic. A null impl or a literal LocalizableString
// throws rather than producing a diagnostic without a key.
LocalizableDiagnostic::LocalizableDiagnostic(const LocalizableString& in_string) : LocalizableString(in_string)
{
    if (!m_impl || !m_impl->IsDiagnostic())
    {
        ThrowInvalidAssignmentException();
    }
}

void LocalizableDiagnostic::GetMessage(const IMessageSource* in_source, const std::string& in_locale,
                                       corvo_wstring& out_message, corvo_int32& out_nativeErrorCode) const
{
    // A null source gives a fixed message and native error code -1 instead of a dereference.
    if (nullptr == in_source)
    {
        out_message = corvo_wstring(u"Cannot create a message with a NULL message source.");
        out_nativeErrorCode = -1;
        return;
    }
    GetDiagnosticImpl().GetMessage(out_message, *in_source, in_locale, out_nativeErrorCode);
}

// One static EmptyImpl, shared by every caller.
const LocalizableDiagnostic::Impl& LocalizableDiagnostic::GetEmptyImpl()
{
    static const EmptyImpl empty;
    return empty;
}

// Numbers become literal text when they are added, so the message source receives them already
// formatted.
void LocalizableParameterList::AddInt64(corvo_int64 in_value)
{
    Add(NumberConverter::ConvertInt64ToWString(in_value));
}

void LocalizableParameterList::AddUInt64(corvo_uint64 in_value)
{
    Add(NumberConverter::ConvertUInt64ToWString(in_value));
}

void LocalizableParameterList::Add(double in_value)
{
    Add(NumberConverter::ConvertToWString(in_value));
}

// The key is checked at once, so a builder never exists with a null key.
LocalizableDiagnosticBuilder::LocalizableDiagnosticBuilder(corvo_int32 in_componentId, corvo_wstring in_key,
                                                           std::size_t in_expectedCount)
    : m_key(std::move(in_key)), m_componentId(in_componentId), m_parameters(in_expectedCount)
{
    CheckHasKey("LocalizableDiagnosticBuilder::LocalizableDiagnosticBuilder", __LINE__);
}

// Build(true) copies the key and parameters, so the builder can build again. Build(false) moves
// them into the result.
LocalizableDiagnostic LocalizableDiagnosticBuilder::Build(bool in_keep)
{
    CheckHasKey("LocalizableDiagnosticBuilder::Build", __LINE__);
    if (in_keep)
    {
        return LocalizableDiagnostic(m_componentId, m_key, m_parameters.Get());
    }
    return LocalizableDiagnostic(m_componentId, std::move(m_key), std::move(m_parameters.Get()));
}

// Throws InvalidOperationException whose three parameters are the calling method's name, this
// file's name and the line passed in.
void LocalizableDiagnosticBuilder::CheckHasKey(const char* in_method, corvo_int32 in_line) const
{
    if (m_key.IsNull())
    {
        // The names are narrow texts in the application encoding.
        CORVO_THROW(InvalidOperationException(
            SI_ERR_INVALID_OPR, LocalizableStringVecBuilder(3)
                                    .AddParameter(in_method, CORVO_NTS, corvo_wstring::GetAppCharEncoding())
                                    .AddParameter(__FILE__, CORVO_NTS, corvo_wstring::GetAppCharEncoding())
                                    .AddParameter(in_line)
                                    .GetParameters()));
    }
}
} // namespace Support
} // namespace Corvo
