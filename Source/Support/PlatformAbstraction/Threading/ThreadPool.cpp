/*
 * Runs posted ITask objects on worker threads, started lazily up to m_maxThreads, that all wait on
 * one lock. PostTask queues a task and then either wakes an idle worker or starts a new one. Each
 * worker takes tasks through GetNextTask until that returns null, which happens only while
 * stopping and with an empty queue. Start and Stop are counted, so only the Stop that brings the
 * count to zero joins and deletes the workers, and Start waits while such a stop runs.
 */
#include "ThreadPool.h"

#include <algorithm>
#include <memory>

#include "Corvo.h"
#include "Exceptions/SupportErrors.h"
#include "ProcessExit.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

void ITask::RunFailed(std::exception_ptr in_exception) noexcept
{
    try
    {
        std::rethrow_exception(in_exception);
    }
    catch (...)
    {
        Errors::TraceCurrentException("Corvo::Support::ITask::RunFailed");
    }
}

ThreadPool::ThreadPool() : ThreadPool(0)
{}

// A limit of zero means no limit, stored as UINT32_MAX.
ThreadPool::ThreadPool(uint32_t in_maxThreads) : m_maxThreads(in_maxThreads == 0 ? UINT32_MAX : in_maxThreads)
{}

ThreadPool::~ThreadPool()
{
    if (!m_threads.empty())
    {
        // Joining here could wait for ever on workers of a pool that was never stopped.
        CORVO_TRACE(1, "Need to leak remaining thread objects to prevent attempting to join them!");
        // clear() drops the raw pointers without deleting the workers, so their joins never run.
        m_threads.clear();
    }
}

void ThreadPool::Start()
{
    CriticalSectionLock lock(m_lock);
    CORVO_ASSERT(UINT32_MAX != m_startCount);
    while (m_isStopping)
        m_lock.Wait();
    ++m_startCount;
}

void ThreadPool::Stop()
{
    std::vector<PooledThread*> threads;
    {
        CriticalSectionLock lock(m_lock);
        CORVO_ASSERT(m_startCount);
        // Every Stop except the one that brings the count to zero returns here.
        if (--m_startCount != 0)
            return;
        // The list is taken and m_isStopping is set under the lock, so idle workers drain the
        // queue and then get null; the joins then run without the lock the workers need.
        threads.swap(m_threads);
        m_isStopping = true;
        m_lock.NotifyAll();
    }
    try
    {
        for (auto it = threads.rbegin(); it != threads.rend(); ++it)
        {
            (*it)->Join();
            delete *it;
        }
    }
    catch (...)
    {
        CORVO_ABORT("Unexpected exception occurred: %s", corvo_getCurrentExceptionMessageNoFail());
    }
    CriticalSectionLock lock(m_lock);
    // Clearing the flag and notifying releases any Start that is blocked in its wait.
    m_isStopping = false;
    m_lock.NotifyAll();
}

bool ThreadPool::IsStopped()
{
    CriticalSectionLock lock(m_lock);
    return m_startCount == 0 && !m_isStopping;
}

void ThreadPool::PostTask(ITask* in_task)
{
    CORVO_ASSERT(in_task);
    DoPostTask(in_task);
}

void ThreadPool::DoPostTask(ITask* in_task)
{
    CriticalSectionLock lock(m_lock);
    if (m_isStopping || m_startCount == 0 || ProcessExit::HasBegun())
        Errors::ThrowGeneral(CORVO_THROW_SITE("ErrorException(DIAG_GENERAL_ERROR, QAD_LOCALIZABLE_DIAG(SUPPORT_ERROR, "
                                              "L\"CannotPostTaskToInactiveThreadPool\"))"),
                             "CannotPostTaskToInactiveThreadPool");
    // Tasks go in at the front and workers take them from the back, so they run in posting order.
    m_tasks.push_front(in_task);
    if (m_idleThreads != 0)
    {
        m_lock.NotifyOne();
        return;
    }
    if (m_threads.size() >= m_maxThreads || NewThreadBeingStarted())
        return;
    try
    {
        StartNewThread();
    }
    catch (...)
    {
        Errors::TraceCurrentException("Corvo::Support::ThreadPool::DoPostTask");
        if (!m_threads.empty())
            return; // an existing worker will take the task
        // No worker exists and none could be started: nothing would ever run the task.
        auto queued = std::find(m_tasks.begin(), m_tasks.end(), in_task);
        if (queued != m_tasks.end())
            m_tasks.erase(queued);
        Errors::ThrowGeneral(CORVO_THROW_SITE("ErrorException(DIAG_GENERAL_ERROR, "
                                              "QAD_LOCALIZABLE_DIAG(SUPPORT_ERROR, L\"ThreadCreationFailed\"))"),
                             "ThreadCreationFailed");
    }
}

ThreadPool::PooledThread* ThreadPool::CreatePooledThread()
{
    return new PooledThread(this);
}

void ThreadPool::StartNewThread()
{
    CORVO_ASSERT(!NewThreadBeingStarted());
    // The null placeholder counts against m_maxThreads while the lock is released to create and
    // start the worker. On failure it is popped again; otherwise it is replaced by the new worker.
    m_threads.push_back(nullptr);
    std::unique_ptr<PooledThread> thread;
    try
    {
        CriticalSectionUnlock unlock(m_lock);
        thread.reset(CreatePooledThread());
        thread->Start();
    }
    catch (...)
    {
        thread.reset();
        CORVO_ASSERT(!m_threads.back());
        m_threads.pop_back();
        CORVO_RETHROW();
    }
    m_threads.back() = thread.release();
}

bool ThreadPool::RemoveTask(ITask* in_task)
{
    CriticalSectionLock lock(m_lock);
    auto queued = std::find(m_tasks.begin(), m_tasks.end(), in_task);
    // The null check comes after the search, so a null in_task returns false even though nulled
    // slots would match it.
    if (queued == m_tasks.end() || !in_task)
        return false;
    *queued = nullptr;
    return true;
}

void ThreadPool::SetThreadCallback(ThreadCallback in_callback)
{
    CriticalSectionLock lock(m_lock);
    m_threadCallback = in_callback;
}

ThreadPool::ThreadCallback ThreadPool::GetThreadCallback()
{
    CriticalSectionLock lock(m_lock);
    return m_threadCallback;
}

size_t ThreadPool::GetThreadCount()
{
    CriticalSectionLock lock(m_lock);
    return m_threads.size();
}

ITask* ThreadPool::GetNextTask()
{
    CriticalSectionLock lock(m_lock);
    CORVO_ASSERT(UINT32_MAX != m_idleThreads);
    ++m_idleThreads;
    ITask* task = nullptr;
    for (;;)
    {
        if (!m_tasks.empty())
        {
            task = m_tasks.back();
            m_tasks.pop_back();
            if (task)
                break;
            continue;
        }
        // Stopping ends the wait only once the queue is empty, so tasks posted before Stop still
        // run.
        if (m_isStopping)
            break;
        m_lock.Wait();
    }
    CORVO_ASSERT(m_idleThreads);
    --m_idleThreads;
    return task;
}

void ThreadPool::PooledThread::DoExecute()
{
    // The callback is read once per worker. It is called with (0, 0) before the loop and with (1,
    // 0) however the loop ends.
    ThreadCallback callback = m_pool->GetThreadCallback();
    struct CallbackScope
    {
        ThreadCallback callback;
        CallbackScope(ThreadCallback in_callback) : callback(in_callback)
        {
            if (callback)
                callback(0, 0);
        }
        ~CallbackScope()
        {
            if (callback)
                callback(1, 0);
        }
    } scope(callback);
    while (ITask* task = m_pool->GetNextTask())
    {
        // A task touches the driver's static objects: once the process's exit began it waits for
        // the end instead, and the exit waits for one under way.
        const ProcessExit::Work work;
        try
        {
            task->Run();
        }
        catch (...)
        {
            // A task's exception goes to its own RunFailed, which by default traces it, so the
            // worker goes on to the next task.
            task->RunFailed(std::current_exception());
        }
    }
}

} // namespace Support
} // namespace Corvo
