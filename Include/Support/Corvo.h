// The Support library's base: the fatal abort behind every assertion, the allocation check and
// the integer casts that refuse to lose a value.
//
// Assertions stay on in release builds. They guard broken invariants only: anything a caller,
// the data or a setting can cause throws instead.
#pragma once

#include <cstdarg>
#include <new>
#include <string>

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
corvo_abort_record& corvo_abort(corvo_abort_record& io_record, const char* in_function,
                                const char* in_file, corvo_int32 in_line, const char* in_args);

// Writes the reason to stderr and to the trace.
int corvo_abort_reason(corvo_abort_record& io_record, const char* in_format, ...)
    __attribute__((format(printf, 2, 3)));
int corvo_vabort_reason(corvo_abort_record& io_record, const char* in_format, va_list in_args)
    __attribute__((format(printf, 2, 0)));

// Writes the stack to the trace and stderr, flushes every stream and ends the process.
[[noreturn]] void corvo_abort_finish(corvo_abort_record& io_record);

// One-call forms: the format is the argument text.
[[noreturn]] void corvo_abort(const char* in_function, const char* in_file, corvo_int32 in_line,
                              const char* in_format, ...) __attribute__((format(printf, 4, 5)));
[[noreturn]] void corvo_vabort(const char* in_function, const char* in_file, corvo_int32 in_line,
                               const char* in_format, va_list in_args)
    __attribute__((format(printf, 4, 0)));

// Deprecated forms without a function name.
[[noreturn]] void corvo_abort(const char* in_file, corvo_int32 in_line, const char* in_format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void corvo_abort(const char* in_file, corvo_int32 in_line, const std::string& in_message);

// The text of the exception being handled, as a heap copy the caller frees, or a static text
// when that cannot be had (out_failed then reads true). Never throws.
const char* corvo_getCurrentExceptionMessageNoFail(bool* out_failed = nullptr);

#define CORVO_ABORT(...)                                                                         \
    do                                                                                           \
    {                                                                                            \
        corvo_abort_record corvoAbortRecord_;                                                    \
        corvo_abort(corvoAbortRecord_, __PRETTY_FUNCTION__, __FILE__, __LINE__, #__VA_ARGS__);   \
        try                                                                                      \
        {                                                                                        \
            corvo_abort_reason(corvoAbortRecord_, __VA_ARGS__);                                  \
        }                                                                                        \
        catch (...)                                                                              \
        {                                                                                        \
            corvo_abort_finish(corvoAbortRecord_);                                               \
        }                                                                                        \
        corvo_abort_finish(corvoAbortRecord_);                                                   \
    } while (0)

#define CORVO_ASSERT(expression)                                                                 \
    do                                                                                           \
    {                                                                                            \
        if (!(expression))                                                                       \
        {                                                                                        \
            CORVO_ABORT("Assertion Failed: %s", #expression);                                    \
        }                                                                                        \
    } while (0)

namespace Corvo::Support
{
    // Turns a null allocation result (ICU's allocator reports failure so) into std::bad_alloc.
    template <typename T>
    T* corvo_check_alloc(T* in_pointer)
    {
        if (nullptr == in_pointer)
        {
            Corvo::corvo_trace_throw("Corvo::Support::corvo_check_alloc", __FILE__, __LINE__,
                                     "std::bad_alloc()");
            throw std::bad_alloc();
        }
        return in_pointer;
    }
}
