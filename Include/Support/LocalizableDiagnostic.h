// Messages that name their text instead of carrying it: a component, a message key and ordered
// parameters, turned into text only when somebody asks, through a message source and a locale.
// Copies share one immutable implementation and only move a reference count.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <vector>

#include "EncodingType.h"
#include "IMessageSource.h"
#include "SharedPtr.h"
#include "corvo_wstring.h"

namespace Corvo {
namespace Support {
// Component identifiers: they select the message files of a layer.
inline constexpr corvo_int32 ODBC_ERROR = 1;
inline constexpr corvo_int32 DSI_ERROR = 2;
inline constexpr corvo_int32 SUPPORT_ERROR = 3;
inline constexpr corvo_int32 DS_ERROR = 110;

// One message parameter: literal text, or a whole nested diagnostic.
class LocalizableString
{
public:
    class Impl : public ThreadSafeSharedObject
    {
    public:
        virtual corvo_wstring GetString(const IMessageSource& in_source, const std::string& in_locale) const = 0;
        virtual corvo_wstring ToString() const = 0;
        virtual bool IsDiagnostic() const { return false; }
    };

    class LiteralImpl;

    LocalizableString(corvo_wstring in_text);
    explicit LocalizableString(SharedPtr<Impl> in_impl) : m_impl(std::move(in_impl)) {}

    LocalizableString(const LocalizableString&) = default;
    LocalizableString(LocalizableString&&) noexcept = default;
    LocalizableString& operator=(const LocalizableString&) = default;
    LocalizableString& operator=(LocalizableString&&) noexcept = default;
    virtual ~LocalizableString() = default;

    // Both give N when the implementation is gone (a moved-from object).
    corvo_wstring GetString(const IMessageSource& in_source, const std::string& in_locale) const;
    corvo_wstring ToString() const;

    virtual bool IsDiagnostic() const { return false; }

    // The refusal to make a diagnostic of a string that holds none.
    [[noreturn]] static void ThrowInvalidAssignmentException();

protected:
    SharedPtr<Impl> m_impl;
};

// The ordered parameters of a message; parameter 1 of the text is element 0.
using LocalizableStringVec = std::vector<LocalizableString>;

// The message of every ErrorException: keyed (component, key, parameters), preformatted
// (final text and native error code), or empty (moved from).
class LocalizableDiagnostic : public LocalizableString
{
public:
    class Impl : public LocalizableString::Impl
    {
    public:
        bool IsDiagnostic() const override { return true; }
        virtual void GetMessage(corvo_wstring& out_message, const IMessageSource& in_source,
                                const std::string& in_locale, corvo_int32& out_nativeErrorCode) const = 0;
        virtual corvo_int32 GetComponentId() const = 0;
        virtual const corvo_wstring& GetMessageKey() const = 0;
        virtual const LocalizableStringVec& GetParameters() const = 0;
        virtual corvo_int32 GetNativeErrorCode() const = 0;
        virtual corvo_int32 GetNativeErrorCode(const IMessageSource& in_source) const = 0;
        virtual bool IsPreformatted() const = 0;
    };

    class KeyedImpl;
    class PreformattedImpl;
    class EmptyImpl;

    // Keyed: each text becomes a literal parameter, in order.
    LocalizableDiagnostic(corvo_int32 in_componentId, corvo_wstring in_key,
                          const std::vector<corvo_wstring>& in_parameters);
    LocalizableDiagnostic(corvo_int32 in_componentId, corvo_wstring in_key,
                          LocalizableStringVec in_parameters = LocalizableStringVec());

    // Preformatted.
    LocalizableDiagnostic(corvo_wstring in_text, corvo_int32 in_nativeErrorCode);

    // Shares the diagnostic the string holds; a string that holds none is refused.
    explicit LocalizableDiagnostic(const LocalizableString& in_string);

    LocalizableDiagnostic(const LocalizableDiagnostic&) = default;
    LocalizableDiagnostic(LocalizableDiagnostic&&) noexcept = default;
    LocalizableDiagnostic& operator=(const LocalizableDiagnostic&) = default;
    LocalizableDiagnostic& operator=(LocalizableDiagnostic&&) noexcept = default;

    corvo_int32 GetComponentId() const { return GetDiagnosticImpl().GetComponentId(); }
    const corvo_wstring& GetMessageKey() const { return GetDiagnosticImpl().GetMessageKey(); }
    const LocalizableStringVec& GetParameters() const { return GetDiagnosticImpl().GetParameters(); }

    // Only for a preformatted diagnostic: anything else is a programming error.
    corvo_int32 GetNativeErrorCode() const { return GetDiagnosticImpl().GetNativeErrorCode(); }
    corvo_int32 GetNativeErrorCode(const IMessageSource& in_source) const
    {
        return GetDiagnosticImpl().GetNativeErrorCode(in_source);
    }

    bool IsPreformatted() const { return GetDiagnosticImpl().IsPreformatted(); }

    corvo_wstring ToString() const { return GetDiagnosticImpl().ToString(); }

    // Without a source: "Cannot create a message with a NULL message source." and -1.
    void GetMessage(const IMessageSource* in_source, const std::string& in_locale, corvo_wstring& out_message,
                    corvo_int32& out_nativeErrorCode) const;

    bool IsDiagnostic() const override { return true; }

    static const Impl& GetEmptyImpl();

private:
    friend class LocalizableDiagnosticBuilder;

    explicit LocalizableDiagnostic(SharedPtr<LocalizableString::Impl> in_impl) : LocalizableString(std::move(in_impl))
    {}

    const Impl& GetDiagnosticImpl() const { return m_impl ? static_cast<const Impl&>(*m_impl) : GetEmptyImpl(); }
};

// The parameter kinds the builders accept, each turned into one parameter.
class LocalizableParameterList
{
public:
    explicit LocalizableParameterList(std::size_t in_expectedCount) { m_parameters.reserve(in_expectedCount); }

    void Add(corvo_wstring in_text) { m_parameters.emplace_back(std::move(in_text)); }
    void Add(LocalizableString in_string) { m_parameters.push_back(std::move(in_string)); }
    void Add(const char* in_text) { Add(corvo_wstring(in_text)); }
    void Add(const std::string& in_text) { Add(corvo_wstring(in_text)); }
    void Add(const std::u16string& in_text) { Add(corvo_wstring(in_text)); }
    void Add(const void* in_buffer, corvo_int32 in_length, EncodingType in_encoding)
    {
        Add(corvo_wstring(in_buffer, in_length, in_encoding));
    }
    // Code units, or CORVO_NTS for text ending at its first 0 unit.
    void Add(const char16_t* in_text, corvo_int32 in_length) { Add(corvo_wstring(in_text, in_length)); }
    void Add(std::signed_integral auto in_value) { AddInt64(static_cast<corvo_int64>(in_value)); }
    void Add(std::unsigned_integral auto in_value) { AddUInt64(static_cast<corvo_uint64>(in_value)); }
    // 17 significant digits.
    void Add(double in_value);

    LocalizableStringVec& Get() { return m_parameters; }
    const LocalizableStringVec& Get() const { return m_parameters; }

private:
    void AddInt64(corvo_int64 in_value);
    void AddUInt64(corvo_uint64 in_value);

    LocalizableStringVec m_parameters;
};

// Builds a parameter list in one expression.
class LocalizableStringVecBuilder
{
public:
    explicit LocalizableStringVecBuilder(std::size_t in_expectedCount) : m_parameters(in_expectedCount) {}

    template <typename... Args>
    LocalizableStringVecBuilder& AddParameter(Args&&... in_args)
    {
        m_parameters.Add(std::forward<Args>(in_args)...);
        return *this;
    }

    const LocalizableStringVec& GetParameters() const { return m_parameters.Get(); }
    operator const LocalizableStringVec&() const { return m_parameters.Get(); }

private:
    LocalizableParameterList m_parameters;
};

// Builds a keyed diagnostic: construction with component and key, AddParameter calls, Build.
class LocalizableDiagnosticBuilder
{
public:
    LocalizableDiagnosticBuilder(corvo_int32 in_componentId, corvo_wstring in_key, std::size_t in_expectedCount = 0);

    template <typename... Args>
    LocalizableDiagnosticBuilder& AddParameter(Args&&... in_args)
    {
        CheckHasKey("LocalizableDiagnosticBuilder::AddParameter", __LINE__);
        m_parameters.Add(std::forward<Args>(in_args)...);
        return *this;
    }

    // With in_keep false the key and parameters move into the diagnostic and the builder
    // refuses any further use.
    LocalizableDiagnostic Build(bool in_keep = false);

private:
    void CheckHasKey(const char* in_method, corvo_int32 in_line) const;

    corvo_wstring m_key;
    corvo_int32 m_componentId;
    LocalizableParameterList m_parameters;
};
} // namespace Support
} // namespace Corvo

#define QAD_LOCALIZABLE_STRING_VEC1(p1)                                                                                \
    (::Corvo::Support::LocalizableStringVecBuilder(1).AddParameter(p1).GetParameters())
#define QAD_LOCALIZABLE_STRING_VEC2(p1, p2)                                                                            \
    (::Corvo::Support::LocalizableStringVecBuilder(2).AddParameter(p1).AddParameter(p2).GetParameters())
#define QAD_LOCALIZABLE_STRING_VEC3(p1, p2, p3)                                                                        \
    (::Corvo::Support::LocalizableStringVecBuilder(3)                                                                  \
         .AddParameter(p1)                                                                                             \
         .AddParameter(p2)                                                                                             \
         .AddParameter(p3)                                                                                             \
         .GetParameters())

#define QAD_LOCALIZABLE_DIAG1(component, key, p1)                                                                      \
    (::Corvo::Support::LocalizableDiagnosticBuilder((component), (key), 1).AddParameter(p1).Build())
#define QAD_LOCALIZABLE_DIAG2(component, key, p1, p2)                                                                  \
    (::Corvo::Support::LocalizableDiagnosticBuilder((component), (key), 2).AddParameter(p1).AddParameter(p2).Build())
#define QAD_LOCALIZABLE_DIAG3(component, key, p1, p2, p3)                                                              \
    (::Corvo::Support::LocalizableDiagnosticBuilder((component), (key), 3)                                             \
         .AddParameter(p1)                                                                                             \
         .AddParameter(p2)                                                                                             \
         .AddParameter(p3)                                                                                             \
         .Build())
#define QAD_LOCALIZABLE_DIAG4(component, key, p1, p2, p3, p4)                                                          \
    (::Corvo::Support::LocalizableDiagnosticBuilder((component), (key), 4)                                             \
         .AddParameter(p1)                                                                                             \
         .AddParameter(p2)                                                                                             \
         .AddParameter(p3)                                                                                             \
         .AddParameter(p4)                                                                                             \
         .Build())
#define QAD_LOCALIZABLE_DIAG5(component, key, p1, p2, p3, p4, p5)                                                      \
    (::Corvo::Support::LocalizableDiagnosticBuilder((component), (key), 5)                                             \
         .AddParameter(p1)                                                                                             \
         .AddParameter(p2)                                                                                             \
         .AddParameter(p3)                                                                                             \
         .AddParameter(p4)                                                                                             \
         .AddParameter(p5)                                                                                             \
         .Build())
