// The tools library's diagnostic trace and its fatal abort.
//
// One process-wide trace, switched on by the environment variable TR4CE (or the driver-wide
// setting of that name): "<level><flags>[:<file>]". Call sites test the mode word before they
// build any argument, so a disabled trace costs one load and one compare.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Corvo {
// The trace mode word: low byte the level, bits 8 to 15 the flags, 0 off.
// CORVO_TRACE_UNREAD until the first trace call has read the setting.
inline constexpr std::int32_t CORVO_TRACE_UNREAD = 2147483647;
extern std::atomic<std::int32_t> corvo_trace_mode;

// Flag bits, each switched on by its letter in the setting.
inline constexpr std::int32_t TRACE_FLAG_FLUSH = 0x0100;   // f
inline constexpr std::int32_t TRACE_FLAG_SECONDS = 0x0200; // s
inline constexpr std::int32_t TRACE_FLAG_THREAD = 0x0400;  // t
inline constexpr std::int32_t TRACE_FLAG_NO_FILE = 0x0800; // n
inline constexpr std::int32_t TRACE_FLAG_PID = 0x1000;     // p
inline constexpr std::int32_t TRACE_FLAG_LOCK = 0x2000;    // l
inline constexpr std::int32_t TRACE_FLAG_TIME = 0x8000;    // T
inline constexpr std::int32_t TRACE_SEPARATOR_MASK = 0xE600;

void corvo_trace(int in_level, const char* in_function, const char* in_file, int in_line, const char* in_format, ...)
    __attribute__((format(printf, 5, 6)));
void corvo_vtrace(int in_level, const char* in_function, const char* in_file, int in_line, const char* in_format,
                  va_list in_args) __attribute__((format(printf, 5, 0)));

// Reads TR4CE from the environment and hands it to _corvo_trace_check.
void corvo_trace_init();

// Parses a setting value ("3", "4fT:/tmp/trace", null for off) and opens the trace stream.
void _corvo_trace_check(const char* in_value);

// The current trace level (the low byte of the word), reading the setting first if needed.
int corvo_trace_level();

// True when a line of the given level would be written. Cheap: one load and compare.
inline bool corvo_trace_enabled(int in_level)
{
    const std::int32_t mode = corvo_trace_mode.load(std::memory_order_relaxed);
    return (CORVO_TRACE_UNREAD == mode) || ((mode & 0xFF) >= in_level && 0 != mode);
}

void corvo_trace_stack(int in_level, const char* in_function, const char* in_file, int in_line);

void corvo_tdump(int in_level, const char* in_function, const char* in_file, int in_line, const unsigned char* in_data,
                 std::size_t in_length, const char* in_name);

void corvo_trace_ints(int in_level, const int* in_values, int in_count);

// Writes finished text to the trace stream in one write. A stream that fails is replaced by
// the standard error stream, and tracing stops if that fails too: the host process never
// ends because of its trace.
void corvo_trace_write(const char* in_text, std::size_t in_length, bool in_flush);

void corvo_trace_flush();

void corvo_trace_lock_file(bool in_lock);

// Receives each line of a stack walk: (context, flush request, printf format, arguments).
using StackLineCallback = void (*)(void* in_context, bool in_flush, const char* in_format, ...);

void corvo_walk_stack(void* in_context, StackLineCallback in_callback);

void corvo_print_stack(FILE* in_stream);

// The name of an error number ("ENOENT"); never null.
const char* errname(int in_number);

// Writes the qualified function name of a compiler function signature (or a plain name)
// into the buffer: "void Corvo::X::F(int) const" gives "Corvo::X::F".
void corvo_function_name(const char* in_signature, char* out_buffer, std::size_t in_size);

// The throw trace: "Throwing: %s" and the stack, both at level 1, when tracing is on.
inline void corvo_trace_throw(const char* in_function, const char* in_file, int in_line, const char* in_expression)
{
    if (0 != corvo_trace_mode.load(std::memory_order_relaxed))
    {
        corvo_trace(1, in_function, in_file, in_line, "Throwing: %s", in_expression);
        if (0 != corvo_trace_mode.load(std::memory_order_relaxed))
        {
            corvo_trace_stack(1, in_function, in_file, in_line);
        }
    }
}

// The record of one TABORT, on the failing function's stack.
struct tabort_record
{
    const char* m_function;
    const char* m_file;
    int m_line;
    const char* m_args;
    bool m_printed;
};

tabort_record* tabort_begin(tabort_record* io_record, const char* in_function, const char* in_file, int in_line,
                            const char* in_args);
void tabort_printf(tabort_record* io_record, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void tabort_end(tabort_record* io_record);
} // namespace Corvo

#define CORVO_TRACE(level, ...)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (Corvo::corvo_trace_enabled(level))                                                                         \
        {                                                                                                              \
            Corvo::corvo_trace((level), __PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__);                         \
        }                                                                                                              \
    } while (0)

// Throws the expression after tracing its source text.
#define CORVO_THROW(...)                                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        Corvo::corvo_trace_throw(__PRETTY_FUNCTION__, __FILE__, __LINE__, #__VA_ARGS__);                               \
        throw __VA_ARGS__;                                                                                             \
    } while (0)

// Passes the exception being handled on.
#define CORVO_RETHROW()                                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (0 != Corvo::corvo_trace_mode.load(std::memory_order_relaxed))                                              \
        {                                                                                                              \
            Corvo::corvo_trace(1, __PRETTY_FUNCTION__, __FILE__, __LINE__, "%s", "Rethrowing current exception");      \
        }                                                                                                              \
        throw;                                                                                                         \
    } while (0)

// The tools library's fatal abort, for broken invariants only. It ends the process even when
// evaluating the reason throws.
#define TABORT(...)                                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        Corvo::tabort_record tabortRecord_;                                                                            \
        Corvo::tabort_begin(&tabortRecord_, __PRETTY_FUNCTION__, __FILE__, __LINE__, #__VA_ARGS__);                    \
        try                                                                                                            \
        {                                                                                                              \
            Corvo::tabort_printf(&tabortRecord_, __VA_ARGS__);                                                         \
        }                                                                                                              \
        catch (...)                                                                                                    \
        {}                                                                                                             \
        Corvo::tabort_end(&tabortRecord_);                                                                             \
    } while (0)

#define TASSERT(condition)                                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            TABORT("Assertion failed: %s", #condition);                                                                \
        }                                                                                                              \
    } while (0)
