/*
 * Keeps a handle's pending task and its synchronous-call marker in step. SetTask installs or
 * clears the task: it sets or clears the TASK bit in the shared state word once no synchronous
 * call runs, and calls OnAsyncStart or OnAsyncFinish around the change. Synchronous calls claim
 * BUSY with a compare-exchange and give it back in EndSynchronous, which takes the lock only when
 * a task bit or waiters sit beside BUSY. WaitWhileBusy parks a thread on the condition variable
 * until that release. ReleaseTask waits for a worker to finish before it frees the task.
 */
#include "Task/ODBCTaskContainer.h"

#include "Corvo.h"
#include "Driver/Driver.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "Task/ODBCTask.h"

#include <chrono>
#include <thread>

namespace Corvo::ODBC {
ODBCTaskContainer::ODBCTaskContainer() = default;

ODBCTaskContainer::~ODBCTaskContainer()
{
    // Destruction blocks here until any worker has finished with the task.
    ReleaseTask();
}

IODBCTask* ODBCTaskContainer::SetTask(std::unique_ptr<IODBCTask> in_task)
{
    IODBCTask* newTask = in_task.get();
    // Only the step from no task to a task, and back, touches TASK and the hooks. Replacing one
    // task by another, or null by null, only swaps the pointer.
    if (!m_task && newTask)
    {
        // Claims the handle against a synchronous call that starts without the lock, and waits for
        // one that did.
        std::uint32_t state = m_state.load();
        // The loop ends only after TASK was set on a word without BUSY. A failed weak exchange
        // reloads state and tries again.
        while (!(0 == (state & BUSY) && m_state.compare_exchange_weak(state, state | TASK)))
        {
            if (0 != (state & BUSY))
            {
                WaitWhileBusy();
                // Another thread installed a task while this one waited, so a second one is a
                // sequence error. in_task still owns the new task.
                if (m_task)
                {
                    CORVO_THROW(
                        Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR, u"FuncSeqErr"));
                }
                state = m_state.load();
            }
        }
        try
        {
            // Throws before anything else changed; in_task then deletes the new task.
            OnAsyncStart(newTask);
        }
        catch (...)
        {
            m_state.fetch_and(~TASK);
            throw;
        }
    }
    else if (m_task && !newTask)
    {
        OnAsyncFinish(newTask);
        m_state.fetch_and(~TASK);
    }
    m_task = std::move(in_task);
    return newTask;
}

void ODBCTaskContainer::WaitWhileBusy()
{
    std::uint32_t state = m_state.load();
    // Returns at once when no synchronous call runs. Each waiter adds 4, so with BUSY set and two
    // waiters the word is 9.
    while (0 != (state & BUSY))
    {
        // Counted only while BUSY still holds: the call that clears it then takes the lock.
        if (m_state.compare_exchange_weak(state, state + WAITER))
        {
            m_condition.Wait();
            // The wait is not followed by a recheck of BUSY, so the caller reloads the state
            // itself, as SetTask does.
            m_state.fetch_sub(WAITER);
            return;
        }
    }
}

bool ODBCTaskContainer::TryBeginSynchronousLocked()
{
    std::uint32_t state = m_state.load();
    // Fails when a synchronous call runs or a task is installed; unlike TryBeginSynchronous,
    // registered waiters do not block it.
    while (0 == (state & (BUSY | TASK)))
    {
        if (m_state.compare_exchange_weak(state, state | BUSY, std::memory_order_acquire))
        {
            return true;
        }
    }
    return false;
}

void ODBCTaskContainer::EndSynchronous()
{
    std::uint32_t busy = BUSY;
    // Succeeds only when the word is exactly BUSY. With one waiter the word is 5, so the slow path
    // clears BUSY to 4 and wakes it.
    if (m_state.compare_exchange_strong(busy, 0, std::memory_order_release, std::memory_order_relaxed))
    {
        return;
    }
    Support::CriticalSectionLock lock(m_condition);
    m_state.fetch_and(~BUSY, std::memory_order_release);
    m_condition.NotifyAll();
}

void ODBCTaskContainer::SetExecutionModeAtomic(bool in_asynchronous)
{
    Support::CriticalSectionLock lock(m_condition);
    if (in_asynchronous && Driver::IsAsyncExecutionDisabled())
    {
        CORVO_LOG_INFO(GetLog(), "Corvo::ODBC", "ODBCTaskContainer", "SetExecutionModeAtomic", "%s",
                       "Cannot enable async execution as it has been disabled driver-wide via the "
                       "'DisableOdbcAsyncExecution' CorvoSettingReader setting.");
        CORVO_THROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                            u"SetAsyncEnabNotSupported"));
    }
    m_asynchronous = in_asynchronous;
}

bool ODBCTaskContainer::HasRunningTask()
{
    Support::CriticalSectionLock lock(m_condition);
    return m_task && !m_task->IsDone();
}

void ODBCTaskContainer::CancelPendingTask()
{
    Support::CriticalSectionLock lock(m_condition);
    if (m_task && !m_task->IsDone())
    {
        m_task->RequestCancel();
    }
}

void ODBCTaskContainer::ReleaseTask()
{
    Support::CriticalSectionLock lock(m_condition);
    if (!m_task)
    {
        return;
    }
    // A worker may still run the task; it touches nothing of the task once it is done.
    while (!m_task->IsDone())
    {
        // Sleeps 1 ms at a time with the lock released, so the worker and other calls on the
        // handle can go on.
        Support::CriticalSectionUnlock unlock(m_condition);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_task.reset();
}

} // namespace Corvo::ODBC
