// The task-container part of Connection and Statement: the lock that dispatched calls on the
// handle take, the handle's pending asynchronous task, its asynchronous mode and the marker of a
// synchronous call in progress. Dispatched calls on one handle run one at a time: a call that
// finds a synchronous call running waits on the condition variable.
#pragma once

#include <memory>

#include "ConditionVariable.h"
#include "ILogger.h"

namespace Corvo::ODBC {
class IODBCTask;

class ODBCTaskContainer
{
public:
    ODBCTaskContainer();
    virtual ~ODBCTaskContainer();
    ODBCTaskContainer(const ODBCTaskContainer&) = delete;
    ODBCTaskContainer& operator=(const ODBCTaskContainer&) = delete;

    // The handle's log.
    virtual Support::ILogger* GetLog() = 0;

    // The container lock (its condition variable's own section).
    Support::ConditionVariable& GetTaskLock() { return m_condition; }

    // The pending task, or null. The caller holds the container lock.
    IODBCTask* GetTask() { return m_task.get(); }

    // Replaces the pending task (deleting the old one) and tells the handle when a task starts or
    // ends; on failure the new task is deleted and the old one stays. Returns the new task. The
    // caller holds the container lock; no synchronous call may be running.
    IODBCTask* SetTask(std::unique_ptr<IODBCTask> in_task);

    // Switches the handle's asynchronous mode; switching it on is refused (HYC00) while
    // asynchronous execution is disabled driver-wide.
    void SetExecutionModeAtomic(bool in_asynchronous);

    // Whether a task is installed and has not finished; takes the container lock.
    bool HasRunningTask();

    // Asks the pending task, if it has not finished, to end with HY008 (SQLCancel on the handle);
    // takes the container lock.
    void CancelPendingTask();

    // Read under the container lock.
    bool IsAsynchronous() const { return m_asynchronous; }
    bool IsOperationExecutingSynchronously() const { return m_operationExecutingSynchronously; }

protected:
    // Called under the container lock when a task is set where none was, and when the task is
    // cleared.
    virtual void OnAsyncStart(IODBCTask* in_task) {}
    virtual void OnAsyncFinish(IODBCTask* in_task) {}

    // Waits for a running task and deletes it; for the destructors of the handles, which must
    // not free a task that a worker still runs.
    void ReleaseTask();

private:
    friend class SynchronousOperationGuard;

    Support::ConditionVariable m_condition;
    std::unique_ptr<IODBCTask> m_task;
    bool m_asynchronous = false;
    bool m_operationExecutingSynchronously = false;
};

// Marks a synchronous call on the container for its scope. Built under the container lock, which it
// leaves for the call and takes back at the end, waking the callers that wait.
class SynchronousOperationGuard
{
public:
    explicit SynchronousOperationGuard(ODBCTaskContainer& io_container);
    ~SynchronousOperationGuard();
    SynchronousOperationGuard(const SynchronousOperationGuard&) = delete;
    SynchronousOperationGuard& operator=(const SynchronousOperationGuard&) = delete;

private:
    ODBCTaskContainer& m_container;
};
} // namespace Corvo::ODBC
