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
    ReleaseTask();
}

IODBCTask* ODBCTaskContainer::SetTask(std::unique_ptr<IODBCTask> in_task)
{
    CORVO_ASSERT(!m_operationExecutingSynchronously);
    IODBCTask* newTask = in_task.get();
    if (!m_task && newTask)
    {
        // Throws before anything changed; in_task then deletes the new task.
        OnAsyncStart(newTask);
    }
    else if (m_task && !newTask)
    {
        OnAsyncFinish(newTask);
    }
    m_task = std::move(in_task);
    return newTask;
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
        Support::CriticalSectionUnlock unlock(m_condition);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_task.reset();
}

SynchronousOperationGuard::SynchronousOperationGuard(ODBCTaskContainer& io_container) : m_container(io_container)
{
    m_container.m_operationExecutingSynchronously = true;
    m_container.m_condition.Leave();
}

SynchronousOperationGuard::~SynchronousOperationGuard()
{
    m_container.m_condition.Enter();
    m_container.m_operationExecutingSynchronously = false;
    m_container.m_condition.NotifyAll();
}
} // namespace Corvo::ODBC
