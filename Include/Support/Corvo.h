// The Support library's base: the fatal abort behind every assertion, the allocation check and
// the integer casts that refuse to lose a value.
//
// Assertions stay on in release builds. They guard broken invariants only: anything a caller,
// the data or a setting can cause throws instead.
#pragma once

#include <cstdarg>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "CorvoTypes.h"
#include "tools/trace.h"

// One abort in progress; it only borrows the site's literals.
struct corvo_abort_record
{
    const char* m_function;
    const char* m_file;
    corvo_int32 m_line;
    const char* m_args;
    bool m_formatted;
};

// Fills the record and writes the report's header to stderr.
corvo_abort_record& corvo_abort(corvo_abort_record& io_record, const char* in_function, const char* in_file,
                                corvo_int32 in_line, const char* in_args);

// Writes the reason to stderr and to the trace.
int corvo_abort_reason(corvo_abort_record& io_record, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
int corvo_vabort_reason(corvo_abort_record& io_record, const char* in_format, va_list in_args)
    __attribute__((format(printf, 2, 0)));

// Writes the stack to the trace and stderr, flushes every stream and ends the process.
[[noreturn]] void corvo_abort_finish(corvo_abort_record& io_record);

// One-call forms: the format is the argument text.
[[noreturn]] void corvo_abort(const char* in_function, const char* in_file, corvo_int32 in_line, const char* in_format,
                              ...) __attribute__((format(printf, 4, 5)));
[[noreturn]] void corvo_vabort(const char* in_function, const char* in_file, corvo_int32 in_line, const char* in_format,
                               va_list in_args) __attribute__((format(printf, 4, 0)));

// Deprecated forms without a function name.
[[noreturn]] void corvo_abort(const char* in_file, corvo_int32 in_line, const char* in_format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void corvo_abort(const char* in_file, corvo_int32 in_line, const std::string& in_message);

// The text of the exception being handled, as a heap copy the caller frees, or a static text
// when that cannot be had (out_failed then reads true). Never throws.
const char* corvo_getCurrentExceptionMessageNoFail(bool* out_failed = nullptr);

#define CORVO_ABORT(...)                                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        corvo_abort_record corvoAbortRecord_;                                                                          \
        corvo_abort(corvoAbortRecord_, __PRETTY_FUNCTION__, __FILE__, __LINE__, #__VA_ARGS__);                         \
        try                                                                                                            \
        {                                                                                                              \
            corvo_abort_reason(corvoAbortRecord_, __VA_ARGS__);                                                        \
        }                                                                                                              \
        catch (...)                                                                                                    \
        {                                                                                                              \
            corvo_abort_finish(corvoAbortRecord_);                                                                     \
        }                                                                                                              \
        corvo_abort_finish(corvoAbortRecord_);                                                                         \
    } while (0)

#define CORVO_ASSERT(expression)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(expression))                                                                                             \
        {                                                                                                              \
            CORVO_ABORT("Assertion Failed: %s", #expression);                                                          \
        }                                                                                                              \
    } while (0)

namespace Corvo::Support {
// Turns a null allocation result (ICU's allocator reports failure so) into std::bad_alloc.
template <typename T>
T* corvo_check_alloc(T* in_pointer)
{
    if (nullptr == in_pointer)
    {
        Corvo::corvo_trace_throw("Corvo::Support::corvo_check_alloc", __FILE__, __LINE__, "std::bad_alloc()");
        throw std::bad_alloc();
    }
    return in_pointer;
}
} // namespace Corvo::Support

namespace Corvo::Support {
// The one failure path of every NumericCast: traces the failure and throws the ErrorException
// "NumberCastError" with seven parameters (value, source type, target type, check, function,
// line, file).
[[noreturn]] void ThrowNumberCastError(const char* in_function, corvo_int32 in_line, const char* in_value,
                                       const char* in_sourceType, const char* in_targetType, const char* in_file,
                                       const char* in_failedCheck);

namespace Impl {
// The name of a type as the run-time type information spells it ("long", "unsigned int").
std::string TypeName(const std::type_info& in_type);

[[noreturn]] void AbortNumberCast(const char* in_function, const char* in_file, corvo_int32 in_line,
                                  const char* in_value, const char* in_sourceType, const char* in_targetType,
                                  const char* in_failedCheck);

// The text of the first check the cast fails, or null when the value fits. Only the checks
// that can fail for the pair of types cost anything.
template <typename To, typename From>
constexpr const char* FailedCastCheck(From in_value, To& out_converted) noexcept
{
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
    const To converted = static_cast<To>(in_value);
    if constexpr (std::is_signed_v<From> && std::is_unsigned_v<To>)
    {
        if (in_value < 0)
        {
            return "trying to assign a negative number to an unsigned type.";
        }
    }
    if constexpr (std::is_signed_v<To>)
    {
        if constexpr (std::is_signed_v<From>)
        {
            if (in_value < 0 && !(converted < 0))
            {
                return "due to being outside the minimum bound of the new type.";
            }
            if (!(in_value < 0) && converted < 0)
            {
                return "due to being outside the maximum bound of the new type.";
            }
        }
        else
        {
            if (converted < 0)
            {
                return "due to being outside the maximum bound of the new type.";
            }
        }
    }
    if constexpr (sizeof(To) < sizeof(From))
    {
        if (static_cast<From>(converted) != in_value)
        {
            return "due to being outside the bound of the new type.";
        }
    }
    out_converted = converted;
    return nullptr;
}

template <typename From>
std::string ValueText(From in_value)
{
    return std::to_string(in_value);
}
} // namespace Impl

// The value in the target type when it fits exactly; otherwise the ErrorException
// "NumberCastError" naming the value, both types and the calling place.
template <typename To, typename From>
To NumericCast(From in_value, const char* in_function, const char* in_file, corvo_int32 in_line)
{
    To converted{};
    const char* failedCheck = Impl::FailedCastCheck<To, From>(in_value, converted);
    if (nullptr != failedCheck) [[unlikely]]
    {
        ThrowNumberCastError(in_function, in_line, Impl::ValueText(in_value).c_str(),
                             Impl::TypeName(typeid(From)).c_str(), Impl::TypeName(typeid(To)).c_str(), in_file,
                             failedCheck);
    }
    return converted;
}

// The same checks, for places where a failure means a broken invariant: it ends the process.
template <typename To, typename From>
To NumericCastOrAbort(From in_value, const char* in_function, const char* in_file, corvo_int32 in_line)
{
    To converted{};
    const char* failedCheck = Impl::FailedCastCheck<To, From>(in_value, converted);
    if (nullptr != failedCheck) [[unlikely]]
    {
        Impl::AbortNumberCast(in_function, in_file, in_line, Impl::ValueText(in_value).c_str(),
                              Impl::TypeName(typeid(From)).c_str(), Impl::TypeName(typeid(To)).c_str(), failedCheck);
    }
    return converted;
}

template <typename To, typename From>
To AssertNumericCast(From in_value, const char* in_function, const char* in_file, corvo_int32 in_line)
{
    return NumericCastOrAbort<To, From>(in_value, in_function, in_file, in_line);
}
} // namespace Corvo::Support

// The casts with the calling place filled in.
#define CORVO_NUMERIC_CAST(To, value)                                                                                  \
    ::Corvo::Support::NumericCast<To>((value), __PRETTY_FUNCTION__, __FILE__, __LINE__)
#define CORVO_NUMERIC_CAST_OR_ABORT(To, value)                                                                         \
    ::Corvo::Support::NumericCastOrAbort<To>((value), __PRETTY_FUNCTION__, __FILE__, __LINE__)
