/*
 * Turns the exception being handled into a diagnostic record and a trace and log entry, without
 * letting anything escape. PostCurrentException rethrows to sort the exception by type, builds an
 * ErrorException for anything that is not one, and hands it to PostAndLog. PostAndLog posts the
 * record first and only then traces and logs, each step under its own catch.
 */
#include "Statement/ErrorFunnel.h"

#include <new>

#include "ErrorException.h"
#include "LogAndTrace.h"
#include "ODBCDiagStates.h"
#include "ODBCDiagnostics/DiagManager.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Posting comes first. If it fails, only that failure is traced and the function returns, so a
// trace or log entry never stands for a record the application cannot read.
void PostAndLog(DiagManager& io_diagManager, ILogger* in_log, const char* in_className, const char* in_method,
                const ErrorException& in_error) noexcept
{
    try
    {
        io_diagManager.PostError(in_error);
    }
    catch (...)
    {
        Impl::TraceCurrentException(in_method, __FILE__, __LINE__);
        return;
    }
    // Tracing and logging share one guard, which is reached only after the record is posted. A
    // failure here is handed to SwallowLogFailure and the caller still gets its record.
    try
    {
        // Traces only while tracing is on. Logs only with a logger whose level reaches LOG_ERROR.
        if (!Impl::IsTr4ceOff())
        {
            Impl::TraceException(in_method, __FILE__, __LINE__, in_error);
        }
        if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_ERROR))
        {
            Impl::LogErrorException(in_log, MESSAGE_ERROR, false, __FILE__, "Corvo::ODBC", in_className, in_method,
                                    __LINE__, in_error);
        }
    }
    catch (...)
    {
        Impl::SwallowLogFailure(in_log, __FILE__, "Corvo::ODBC", in_className, in_method, __LINE__, "ERROR_LOG");
    }
}
} // namespace

void PostCurrentException(DiagManager& io_diagManager, ILogger* in_log, const char* in_className,
                          const char* in_method) noexcept
{
    try
    {
        // A bare throw rethrows the exception in flight. Called outside a catch handler, with
        // nothing in flight, it calls std::terminate.
        throw;
    }
    catch (const ErrorException& e)
    {
        PostAndLog(io_diagManager, in_log, in_className, in_method, e);
    }
    catch (const std::bad_alloc&)
    {
        // Building the memory-error record may allocate again. A second failure there is only
        // traced.
        try
        {
            PostAndLog(io_diagManager, in_log, in_className, in_method,
                       ErrorException(DIAG_MEM_ALLOC_ERR, ODBC_ERROR, u"MemAllocErr"));
        }
        catch (...)
        {
            Impl::TraceCurrentException(in_method, __FILE__, __LINE__);
        }
    }
    catch (...)
    {
        try
        {
            // The current exception's own text becomes the single argument of the GenErr1 message.
            const LocalizableDiagnostic description = ErrorException::GetCurrentExceptionAsLocalizableDiagnostic(0);
            ErrorException error(DIAG_GENERAL_ERROR,
                                 LocalizableDiagnostic(ODBC_ERROR, u"GenErr1", LocalizableStringVec{description}));
            // Formatting once keeps the text with the exception for the record and the log.
            corvo_wstring text;
            error.GetMessage(text, io_diagManager.GetMessageSource(), io_diagManager.GetLocale());
            PostAndLog(io_diagManager, in_log, in_className, in_method, error);
        }
        catch (...)
        {
            Impl::TraceCurrentException(in_method, __FILE__, __LINE__);
        }
    }
}
} // namespace Corvo::ODBC
