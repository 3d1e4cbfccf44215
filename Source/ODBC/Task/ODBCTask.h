// Task objects: one call of a dispatched ODBC function with its own copy of the arguments, its
// return code and a done flag. The task classes (Tasks.h) derive from ODBCTask<H, T> with H the
// handle class and T the class itself.
#pragma once

#include <atomic>

#include <sql.h>

#include "CriticalSection.h"
#include "ErrorException.h"
#include "ThreadPool.h"
#include "Task/AsyncConfig.h"

namespace Corvo::ODBC {
class IODBCTask : public Support::ITask
{
public:
    // The ODBC SQL_API number of the task's function; a pending task is only collected by a call
    // of the same function.
    virtual uint16_t GetFunctionID() const = 0;
    virtual bool IsDone() = 0;
    virtual SQLRETURN GetResult() = 0;

    // SQLCancel on the handle while the task waits for a worker or runs: a task that has not
    // started its call yet ends with HY008 without making it; a running call is canceled by the
    // handle itself.
    void RequestCancel() { m_cancelRequested.store(true, std::memory_order_release); }
    bool IsCancelRequested() const { return m_cancelRequested.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelRequested{false};
};

template <typename H, typename T>
class ODBCTask : public IODBCTask
{
public:
    using HandleType = H;

    ODBCTask() = default;

    static constexpr uint16_t GetFunctionIDStatic() { return TASK_API_IDS[T::CONFIG_ID]; }
    static constexpr const char* GetTaskName() { return TASK_NAMES[T::CONFIG_ID]; }

    uint16_t GetFunctionID() const override { return GetFunctionIDStatic(); }
    H* GetHandle() const { return m_handle; }

    SQLRETURN GetResult() override
    {
        Support::CriticalSectionLock lock(m_lock);
        return m_result;
    }

    bool IsDone() override
    {
        Support::CriticalSectionLock lock(m_lock);
        return m_isDone;
    }

    // Stores the final return code; the done flag and the code change together.
    void SetResult(SQLRETURN in_result)
    {
        Support::CriticalSectionLock lock(m_lock);
        m_result = in_result;
        m_isDone = true;
    }

    // The call on a pool thread, with the task's own copies of the arguments (TaskInstance.h).
    virtual SQLRETURN RunBody() = 0;

    // Defined in Task/ODBCTaskRun.h.
    void Run() override;
    void LogError(Support::DiagState in_state, const char* in_key) noexcept;
    void LogErrorException(const Support::ErrorException& in_exception) noexcept;

protected:
    void AttachHandle(H* in_handle) { m_handle = in_handle; }

    H* m_handle = nullptr;
    Support::CriticalSection m_lock;
    SQLRETURN m_result = SQL_STILL_EXECUTING;
    bool m_isDone = false;
};
} // namespace Corvo::ODBC
