// The pool-thread side of a task: Run performs the call and captures every failure as the handle's
// one diagnostic record and SQL_ERROR; no exception leaves Run, LogError or LogErrorException.
#pragma once

#include <new>

#include "CInterface/EntryFrame.h"
#include "CInterface/EventHandlerHelper.h"
#include "Driver/Driver.h"
#include "LogAndTrace.h"
#include "ODBCDiagStates.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Task/HandleAccess.h"
#include "Task/ODBCTask.h"

namespace Corvo::ODBC {
template <typename H, typename T>
void ODBCTask<H, T>::Run()
{
    // The worker may have inherited the traps of the thread that created it; a trap must not end
    // the application's process from a pool thread.
    CInterface::FPExceptionDisabler fpGuard;
    EventHandlerHelper events(GetFunctionIDStatic());
    try
    {
        StartFunctionEvent(events, m_handle);
        if (this->IsCancelRequested())
        {
            OnCallCanceledBeforeStart(m_handle, GetFunctionIDStatic());
            CORVO_THROW(Support::ErrorException(DIAG_OPERATION_CANCELED, Support::ODBC_ERROR, u"OperationCanceled"));
        }
        SQLRETURN result = SQL_ERROR;
        {
            // The dispatcher cleared the handle's records when it started the task; what calls
            // refused meanwhile posted stays.
            DiagManager::KeepRecordsScope keep;
            result = static_cast<T*>(this)->RunBody();
        }
        SetResult(result);
        return;
    }
    catch (const Support::ErrorException& e)
    {
        LogErrorException(e);
    }
    catch (const std::bad_alloc&)
    {
        LogError(static_cast<Support::DiagState>(64), "MemAllocErr");
    }
    catch (...)
    {
        try
        {
            LogErrorException(Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, u"GenErr1",
                                                      {Support::GetCurrentExceptionMessage()}, -1, -1));
        }
        catch (...)
        {
            Support::ILogger* log = Driver::HasInstance() ? Driver::GetInstanceUnlocked()->GetDriverLog() : nullptr;
            CORVO_LOG_CURRENT_EXCEPTION(log, "Corvo::ODBC", GetTaskName(), "Run");
        }
    }
    // The record is posted before the result becomes visible.
    SetResult(SQL_ERROR);
}

template <typename H, typename T>
void ODBCTask<H, T>::LogError(Support::DiagState in_state, const char* in_key) noexcept
{
    try
    {
        LogErrorException(
            Support::ErrorException(in_state, Support::ODBC_ERROR, Support::corvo_wstring(in_key), -1, -1));
    }
    catch (...)
    {
        Support::Impl::TraceCurrentException(__PRETTY_FUNCTION__, __FILE__, __LINE__);
    }
}

template <typename H, typename T>
void ODBCTask<H, T>::LogErrorException(const Support::ErrorException& in_exception) noexcept
{
    try
    {
        Support::ILogger* log = nullptr;
        try
        {
            if (!Support::Impl::IsTr4ceOff())
            {
                Support::Impl::TraceException(__PRETTY_FUNCTION__, __FILE__, __LINE__, in_exception);
            }
            log = Driver::HasInstance() ? Driver::GetInstanceUnlocked()->GetDriverLog() : nullptr;
            if (Support::Impl::ShouldLog(log, Support::LOG_ERROR) && (nullptr != log))
            {
                Support::ErrorException copy(in_exception);
                log->LogError("Corvo::ODBC", GetTaskName(), "Run", copy);
            }
        }
        catch (...)
        {
            CORVO_LOG_CURRENT_EXCEPTION(log, "Corvo::ODBC", GetTaskName(), "Run");
        }
        DiagManager* diagnostics = GetDiagManagerOf(m_handle);
        diagnostics->Clear();
        diagnostics->PostError(in_exception);
    }
    catch (...)
    {
        Support::Impl::TraceCurrentException(__PRETTY_FUNCTION__, __FILE__, __LINE__);
    }
}
} // namespace Corvo::ODBC
