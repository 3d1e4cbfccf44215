/*
 * Provides the process's fail-fast abort path and a way to get the current exception's message
 * that never throws. An abort works on one corvo_abort_record in three steps. corvo_abort fills
 * the record and prints a header to stderr. corvo_abort_reason traces and prints the formatted
 * reason and marks the record formatted. corvo_abort_finish prints a fallback reason if none was
 * written, traces and prints the stack, flushes, and calls std::abort. The variadic overloads run
 * all three steps; a number-cast failure either throws an ErrorException or aborts through the
 * same steps.
 */
#include "Corvo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <cxxabi.h>

#include "ErrorException.h"

namespace {
const char OUT_OF_MEMORY_TEXT[] =
    "Out-of-memory occurred in corvo_getCurrentExceptionMessageNoFail() while attempting to get "
    "exception message.";
const char EXCEPTION_TEXT[] = "Exception occurred in corvo_getCurrentExceptionMessageNoFail() while attempting to get "
                              "exception message.";

const char NUMBER_CAST_FORMAT[] =
    "The cast failed: source value: (%s), source type: (%s), destination type: (%s). Failed Check: (%s).";
} // namespace

corvo_abort_record& corvo_abort(corvo_abort_record& io_record, const char* in_function, const char* in_file,
                                corvo_int32 in_line, const char* in_args)
{
    // errno is restored after the header is printed, so the reason and trace printed later still
    // see the value from the point of failure.
    const int savedErrno = errno;
    io_record.m_function = in_function;
    io_record.m_file = in_file;
    io_record.m_line = in_line;
    io_record.m_args = in_args;
    // corvo_abort_finish reads this flag and prints m_args with the current exception's message
    // when no reason was written.
    io_record.m_formatted = false;
    // Stays "<UNKNOWN>" when in_function is null; corvo_function_name is given the buffer size as
    // its limit.
    char name[512] = "<UNKNOWN>";
    if (nullptr != in_function)
    {
        Corvo::corvo_function_name(in_function, name, sizeof(name));
    }
    std::fprintf(stderr, "corvo_abort() called from %s%s at %s:%d for reason: ", name,
                 (nullptr != in_function) ? "()" : "", nullptr == in_file ? "?" : in_file, in_line);
    errno = savedErrno;
    return io_record;
}

int corvo_vabort_reason(corvo_abort_record& io_record, const char* in_format, va_list in_args)
{
    // The header printed by corvo_abort ends in "reason: ", so the reason starts after a blank
    // line.
    std::fputs("\n\n", stderr);
    va_list forTrace;
    // A va_list can be read only once, so the trace reads a copy and vfprintf reads the original.
    va_copy(forTrace, in_args);
    Corvo::corvo_vtrace(1, io_record.m_function, io_record.m_file, io_record.m_line, in_format, forTrace);
    va_end(forTrace);
    std::vfprintf(stderr, in_format, in_args);
    const int result = std::fputs("\n", stderr);
    io_record.m_formatted = true;
    return result;
}

int corvo_abort_reason(corvo_abort_record& io_record, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    const int result = corvo_vabort_reason(io_record, in_format, args);
    va_end(args);
    return result;
}

void corvo_abort_finish(corvo_abort_record& io_record)
{
    if (!io_record.m_formatted)
    {
        corvo_abort_reason(io_record, "Exception occurred while evaluating abort message [%s]: %s", io_record.m_args,
                           corvo_getCurrentExceptionMessageNoFail());
    }
    Corvo::corvo_trace_stack(1, io_record.m_function, io_record.m_file, io_record.m_line);
    Corvo::corvo_print_stack(stderr);
    // Flushes every output stream before std::abort, which need not flush buffered stdio output.
    std::fflush(nullptr);
    // The fail-fast end: no handler, destructor or exit routine runs.
    std::abort();
}

void corvo_vabort(const char* in_function, const char* in_file, corvo_int32 in_line, const char* in_format,
                  va_list in_args)
{
    corvo_abort_record record;
    corvo_abort(record, in_function, in_file, in_line, in_format);
    corvo_vabort_reason(record, in_format, in_args);
    corvo_abort_finish(record);
}

void corvo_abort(const char* in_function, const char* in_file, corvo_int32 in_line, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    // corvo_vabort ends in std::abort and does not return.
    corvo_vabort(in_function, in_file, in_line, in_format, args);
}

void corvo_abort(const char* in_file, corvo_int32 in_line, const char* in_format, ...)
{
    const char notice[] = "corvo_abort(const char*, int, const char*) is deprecated. Use corvo_abort(const char*, "
                          "const char*, const char*, int, const char*, ...) instead.";
    Corvo::corvo_trace(1, "corvo_abort", __FILE__, __LINE__, "%s", notice);
    std::fprintf(stderr, "%s\n", notice);
    va_list args;
    va_start(args, in_format);
    // With no function name, the header shows "<UNKNOWN>" and omits the "()".
    corvo_vabort(nullptr, in_file, in_line, in_format, args);
}

void corvo_abort(const char* in_file, corvo_int32 in_line, const std::string& in_message)
{
    const char notice[] = "corvo_abort(const char*, int, const corvo_string&) is deprecated. Use corvo_abort(const "
                          "char*, const char*, const char*, int, const char*, ...) instead.";
    Corvo::corvo_trace(1, "corvo_abort", __FILE__, __LINE__, "%s", notice);
    std::fprintf(stderr, "%s\n", notice);
    // The message goes through "%s", so any '%' in it is printed literally.
    corvo_abort(nullptr, in_file, in_line, "%s", in_message.c_str());
}

// Returns either a strdup copy or a pointer to one of the static texts above; *out_failed is set
// true exactly when a static text is returned, so it also tells whether the result was allocated.
const char* corvo_getCurrentExceptionMessageNoFail(bool* out_failed)
{
    if (nullptr != out_failed)
    {
        *out_failed = false;
    }
    bool outOfMemory = false;
    try
    {
        // GetCurrentExceptionMessage rethrows the exception being handled; a null source gives the
        // unformatted text.
        char* copy = strdup(Corvo::Support::GetCurrentExceptionMessage(nullptr, std::string()).GetAsUTF8().c_str());
        if (nullptr != copy)
        {
            return copy;
        }
        // A null result from strdup means the allocation failed.
        outOfMemory = true;
    }
    catch (const std::bad_alloc&)
    {
        outOfMemory = true;
    }
    catch (...)
    {
        // The failure is traced only when tracing is on; the inner try keeps a failed conversion
        // from escaping this function.
        if (0 != Corvo::corvo_trace_mode.load(std::memory_order_relaxed))
        {
            try
            {
                const Corvo::Support::ErrorException current =
                    Corvo::Support::ErrorException::GetCurrentExceptionAsErrorException(0);
                Corvo::corvo_trace(1, "corvo_getCurrentExceptionMessageNoFail", __FILE__, __LINE__, "%s",
                                   current.what());
            }
            catch (...)
            {
                Corvo::corvo_trace(1, "corvo_getCurrentExceptionMessageNoFail", __FILE__, __LINE__, "%s",
                                   "CORVO_ERROR_TRACE(ErrorException::GetCurrentExceptionAsErrorException()) threw!");
            }
        }
    }
    if (nullptr != out_failed)
    {
        *out_failed = true;
    }
    return outOfMemory ? OUT_OF_MEMORY_TEXT : EXCEPTION_TEXT;
}

namespace Corvo::Support {
// Traces the cast failure, then throws a general error under the "NumberCastError" key with seven
// parameters in this order: value, source type, target type, failed check, function, line, file;
// row and column are -1.
void ThrowNumberCastError(const char* in_function, corvo_int32 in_line, const char* in_value, const char* in_sourceType,
                          const char* in_targetType, const char* in_file, const char* in_failedCheck)
{
    Corvo::corvo_trace(1, in_function, in_file, in_line, NUMBER_CAST_FORMAT, in_value, in_sourceType, in_targetType,
                       in_failedCheck);
    const std::vector<corvo_wstring> parameters = {corvo_wstring(in_value),      corvo_wstring(in_sourceType),
                                                   corvo_wstring(in_targetType), corvo_wstring(in_failedCheck),
                                                   corvo_wstring(in_function),   corvo_wstring(std::to_string(in_line)),
                                                   corvo_wstring(in_file)};
    CORVO_THROW(
        ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, corvo_wstring(u"NumberCastError"), parameters, -1, -1));
}

namespace Impl {
std::string TypeName(const std::type_info& in_type)
{
    int status = 0;
    // __cxa_demangle returns a malloc buffer, freed here by std::free, and sets status to 0 on
    // success; on any failure the raw name is returned. For example, "i" becomes "int".
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(in_type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return (0 == status && demangled) ? std::string(demangled.get()) : std::string(in_type.name());
}

void AbortNumberCast(const char* in_function, const char* in_file, corvo_int32 in_line, const char* in_value,
                     const char* in_sourceType, const char* in_targetType, const char* in_failedCheck)
{
    corvo_abort_record record;
    // The format string is passed as the args text, so corvo_abort_finish can show it if the
    // reason was not written.
    corvo_abort(record, in_function, in_file, in_line, NUMBER_CAST_FORMAT);
    corvo_abort_reason(record, NUMBER_CAST_FORMAT, in_value, in_sourceType, in_targetType, in_failedCheck);
    corvo_abort_finish(record);
}
} // namespace Impl
} // namespace Corvo::Support
