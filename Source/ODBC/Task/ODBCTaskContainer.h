// The task-container part of Connection and Statement: the lock that dispatched calls on the
// handle take, the handle's pending asynchronous task, its asynchronous mode and the marker of a
// synchronous call in progress. Dispatched calls on one handle run one at a time: a call that
// finds a synchronous call running waits on the condition variable.
//
// The marker, the presence of a task and the number of waiting threads share one atomic word, so
// that a synchronous call on an idle handle (no task, no call, nobody waiting) claims the handle
// and gives it back with one atomic exchange each, without the lock and without a notification.
// Everything else (a task, a waiter, a busy handle) goes through the lock as before.
#pragma once

#include <atomic>
#include <cstdint>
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
    // caller holds the container lock; a new task waits for a synchronous call that runs.
    IODBCTask* SetTask(std::unique_ptr<IODBCTask> in_task);

    // Switches the handle's asynchronous mode; switching it on is refused (HYC00) while
    // asynchronous execution is disabled driver-wide.
    void SetExecutionModeAtomic(bool in_asynchronous);

    // Without the lock: marks a synchronous call when the handle is idle and nobody waits, and
    // answers whether it did. The call ends with EndSynchronous.
    bool TryBeginSynchronous() noexcept
    {
        std::uint32_t idle = 0;
        return m_state.compare_exchange_strong(idle, BUSY, std::memory_order_acquire, std::memory_order_relaxed);
    }
    // Without the lock: whether no task is installed, no synchronous call runs and nobody waits.
    bool IsIdle() const noexcept { return 0 == m_state.load(std::memory_order_acquire); }
    // Under the lock: marks a synchronous call when none runs and no task is installed, and
    // answers whether it did.
    bool TryBeginSynchronousLocked();
    // Under the lock, while a synchronous call runs: waits until it ends (the lock is given up
    // meanwhile).
    void WaitWhileBusy();
    // Clears the mark; takes the lock and wakes the waiters only when there are any.
    void EndSynchronous();

    // Whether a task is installed and has not finished; takes the container lock.
    bool HasRunningTask();

    // Asks the pending task, if it has not finished, to end with HY008 (SQLCancel on the handle);
    // takes the container lock.
    void CancelPendingTask();

    // Read under the container lock, or without it where a stale answer is harmless.
    bool IsAsynchronous() const { return m_asynchronous.load(std::memory_order_relaxed); }
    bool IsOperationExecutingSynchronously() const { return 0 != (m_state.load() & BUSY); }

protected:
    // Called under the container lock when a task is set where none was, and when the task is
    // cleared.
    virtual void OnAsyncStart(IODBCTask* in_task) {}
    virtual void OnAsyncFinish(IODBCTask* in_task) {}

    // Waits for a running task and deletes it; for the destructors of the handles, which must
    // not free a task that a worker still runs.
    void ReleaseTask();

private:
    // The state word: a synchronous call runs; a task is installed; a count of waiting threads.
    static constexpr std::uint32_t BUSY = 1;
    static constexpr std::uint32_t TASK = 2;
    static constexpr std::uint32_t WAITER = 4;

    Support::ConditionVariable m_condition;
    std::unique_ptr<IODBCTask> m_task;
    std::atomic<bool> m_asynchronous{false};
    // BUSY and TASK are never set together. BUSY is set by a compare-exchange from a state
    // without BUSY and TASK (from 0 without the lock); TASK and the waiter count change under the
    // lock only. A waiter registers only while BUSY is set, so the call that clears BUSY finds it
    // and wakes it under the lock, which the waiter holds from its registration to its wait.
    std::atomic<std::uint32_t> m_state{0};
};

// Marks a synchronous call on the container for its scope: from TryBeginSynchronousLocked or
// TryBeginSynchronous to EndSynchronous. Built once either has claimed the container, with the
// container lock held or not; it does not touch the lock.
class SynchronousOperationGuard
{
public:
    explicit SynchronousOperationGuard(ODBCTaskContainer& io_container) : m_container(io_container) {}
    ~SynchronousOperationGuard() { m_container.EndSynchronous(); }
    SynchronousOperationGuard(const SynchronousOperationGuard&) = delete;
    SynchronousOperationGuard& operator=(const SynchronousOperationGuard&) = delete;

private:
    ODBCTaskContainer& m_container;
};
} // namespace Corvo::ODBC
