// The dispatcher's body, for the translation units that instantiate it (Task/DoTask*.cpp): a call
// runs at once (asynchronous execution disabled driver-wide), is collected from a finished task,
// runs synchronously while the handle is marked busy so that other calls on it wait, or becomes a
// task on the process's thread pool.
#pragma once

#include <new>

#include "CInterface/BoundaryErrors.h"
#include "CInterface/EntryFrame.h"
#include "CInterface/EventHandlerHelper.h"
#include "Driver/Driver.h"
#include "Task/DoTask.h"
#include "Task/HandleAccess.h"
#include "Task/ODBCTaskContainer.h"
#include "Task/TaskInstance.h"
#include "SingletonWrapperT.h"
#include "ThreadPool.h"

namespace Corvo::ODBC {
namespace TaskDispatch {
// Runs T's body on the caller's thread between the start and the end event.
template <typename T>
SQLRETURN RunWithEvents(typename T::HandleType* in_handle, const typename T::TaskParameters& in_params)
{
    EventHandlerHelper events(T::GetFunctionIDStatic());
    StartFunctionEvent(events, in_handle);
    return T::DoSynchronously(in_handle, in_params);
}

// The result of a finished task of T's function, with the output hand-over of the classes that
// hold outputs.
template <typename T>
SQLRETURN Collect(IODBCTask* in_task, const typename T::TaskParameters& in_params)
{
    // The other form of the same function shares the function id but holds its own kind of task.
    if (TaskInstance<T>* instance = dynamic_cast<TaskInstance<T>*>(in_task))
    {
        return instance->Collect(in_params);
    }
    return in_task->GetResult();
}

// Whether the call becomes a pool task: SQLSetConnectAttr never does, the others when the handle is
// in asynchronous mode and the function may run asynchronously. Read under the container lock for
// the decision; the fast path reads it without, and a mode switched meanwhile by another thread
// meets the state word's claim.
template <typename T>
bool RunsAsynchronously(const ODBCTaskContainer& in_container)
{
    if constexpr (TASK_ID_SQLSetConnectAttrTask == T::CONFIG_ID)
    {
        return false;
    }
    else
    {
        return in_container.IsAsynchronous() && AsyncConfig::IsAsyncAllowed(T::CONFIG_ID);
    }
}

// Installs a task of T and hands it to the pool; under the container lock. A task the pool refuses
// is taken off again, so that the handle does not answer SQL_STILL_EXECUTING for ever.
template <typename T>
void StartTask(ODBCTaskContainer& io_container, typename T::HandleType* in_handle,
               const typename T::TaskParameters& in_params)
{
    // Built before anything changes: a failure leaves no task installed.
    IODBCTask* task = io_container.SetTask(std::make_unique<TaskInstance<T>>(in_handle, in_params));
    try
    {
        if (!Support::SingletonWrapperT<Support::ThreadPool>::HasInstance())
        {
            CORVO_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::SUPPORT_ERROR,
                                                u"CannotPostTaskToInactiveThreadPool"));
        }
        Support::SingletonWrapperT<Support::ThreadPool>::GetInstance()->PostTask(task);
    }
    catch (...)
    {
        io_container.SetTask(nullptr);
        throw;
    }
}
} // namespace TaskDispatch

template <typename T>
SQLRETURN DoTask(const char* in_functionName, SQLHANDLE in_handle, const typename T::TaskParameters& in_params)
{
    using H = typename T::HandleType;
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    CInterface::ProfileLogger profile(in_functionName);
    H* handle = nullptr;
    // The export's frame holds the handle until the catch clauses below, which post on it, are done.
    try
    {
        handle = CInterface::GetHandleObject<H>(in_handle, in_functionName);
        if (nullptr == handle)
        {
            return SQL_INVALID_HANDLE;
        }
        if (Driver::IsAsyncExecutionDisabled())
        {
            return TaskDispatch::RunWithEvents<T>(handle, in_params);
        }

        ODBCTaskContainer& container = GetTaskContainerOf(handle);
        // An idle handle in synchronous mode: claimed without the lock, and nobody to wake at the end.
        if (!TaskDispatch::RunsAsynchronously<T>(container) && container.TryBeginSynchronous())
        {
            SynchronousOperationGuard busy(container);
            GetDiagManagerOf(handle)->Clear();
            return profile.Leave(TaskDispatch::RunWithEvents<T>(handle, in_params));
        }
        {
            Support::CriticalSectionLock lock(container.GetTaskLock());
            for (;;)
            {
                if (IODBCTask* task = container.GetTask())
                {
                    if (task->GetFunctionID() != T::GetFunctionIDStatic())
                    {
                        // Another function's task is pending. Its result and its records stay: the
                        // sequence error is posted beside them.
                        corvo_trace(2, "DoTask", __FILE__, __LINE__, "%s",
                                    "Another function's asynchronous task is pending on this handle.");
                        GetDiagManagerOf(handle)->PostError(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                                            Support::corvo_wstring(u"FuncSeqErr"), -1, -1);
                        return SQL_ERROR;
                    }
                    if (!task->IsDone())
                    {
                        return SQL_STILL_EXECUTING;
                    }
                    const SQLRETURN result = TaskDispatch::Collect<T>(task, in_params);
                    container.SetTask(nullptr);
                    return result;
                }
                if (container.IsOperationExecutingSynchronously())
                {
                    corvo_trace(2, "DoTask", __FILE__, __LINE__, "%s",
                                "Waiting for synchronous operation to finish...");
                    container.WaitWhileBusy();
                    continue;
                }
                if (TaskDispatch::RunsAsynchronously<T>(container))
                {
                    // Clear the handle's diagnostics as the call starts: the body's own entry clears
                    // them again.
                    GetDiagManagerOf(handle)->Clear();
                    TaskDispatch::StartTask<T>(container, handle, in_params);
                    return SQL_STILL_EXECUTING;
                }
                if (container.TryBeginSynchronousLocked())
                {
                    break;
                }
            }
        }
        SynchronousOperationGuard busy(container);
        GetDiagManagerOf(handle)->Clear();
        // The exit trace comes while the handle is still busy: once it is not, a disconnect on
        // another thread may free the statement, and the driver manager the driver's objects.
        return profile.Leave(TaskDispatch::RunWithEvents<T>(handle, in_params));
    }
    catch (const Support::ErrorException& e)
    {
        CInterface::PostException<H>(in_handle, e, in_functionName);
    }
    catch (const std::bad_alloc&)
    {
        CInterface::PostError<H>(in_handle, CInterface::STATE_MEMORY_ALLOCATION, u"MemAllocErr", in_functionName);
    }
    catch (...)
    {
        CInterface::HandleException<H>(in_handle, in_functionName);
    }
    return SQL_ERROR;
}
} // namespace Corvo::ODBC
