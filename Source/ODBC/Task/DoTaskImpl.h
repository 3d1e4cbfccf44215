// The dispatcher's body, for the translation unit that instantiates it (Task/DoTask.cpp). The
// asynchronous start belongs with the thread-pool tasks; here a call runs at once (asynchronous
// execution disabled driver-wide), is collected from a finished task, or runs synchronously while
// the handle is marked busy so that other calls on it wait.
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
} // namespace TaskDispatch

template <typename T>
SQLRETURN DoTask(const char* in_functionName, SQLHANDLE in_handle, const typename T::TaskParameters& in_params)
{
    using H = typename T::HandleType;
    CInterface::ProfileLogger profile(in_functionName);
    H* handle = nullptr;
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
        Support::CriticalSectionLock lock(container.GetTaskLock());
        if (IODBCTask* task = container.GetTask())
        {
            if (task->GetFunctionID() != T::GetFunctionIDStatic())
            {
                // Another function's task is pending: the driver manager's sequence check.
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
        while (container.IsOperationExecutingSynchronously())
        {
            corvo_trace(2, "DoTask", __FILE__, __LINE__, "%s", "Waiting for synchronous operation to finish...");
            container.GetTaskLock().Wait();
        }
        // Clear the handle's diagnostics as the call starts: the body's own entry clears them again.
        GetDiagManagerOf(handle)->Clear();
        // A handle in asynchronous mode starts a pool task here once the asynchronous branch is
        // built; until then every call runs synchronously.
        SynchronousOperationGuard busy(container);
        return TaskDispatch::RunWithEvents<T>(handle, in_params);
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
