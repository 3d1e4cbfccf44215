// The process's pool of worker threads for asynchronous ODBC calls. Workers are created lazily,
// one at a time, when a task finds no idle worker; Stop drains the queue and joins every worker.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <vector>

#include "ConditionVariable.h"
#include "Thread.h"

namespace Corvo {
namespace Support {

class ITask
{
public:
    virtual ~ITask() = default;
    virtual void Run() = 0;
    // Called on the worker instead of ending the process when Run lets an exception out; the
    // task records it as its own failure. The default traces it.
    virtual void RunFailed(std::exception_ptr in_exception) noexcept;
};

class IThreadPool
{
public:
    virtual ~IThreadPool() = default;
    virtual bool RemoveTask(ITask* in_task) = 0;
    virtual bool IsTaskPending() { return false; }
    virtual void PostTask(ITask* in_task) = 0;
};

class ThreadPool : public IThreadPool
{
public:
    // (0, 0) when a worker starts serving, (1, 0) when it ends.
    using ThreadCallback = void (*)(int in_event, int in_reserved);

    ThreadPool();
    explicit ThreadPool(uint32_t in_maxThreads);
    ~ThreadPool() override;

    void Start();
    void Stop();
    bool IsStopped();
    // Queues the task. Throws when the pool is inactive or stopping, and when no worker exists
    // and none can be started (the task is then not queued).
    void PostTask(ITask* in_task) override;
    bool RemoveTask(ITask* in_task) override;
    void SetThreadCallback(ThreadCallback in_callback);
    ThreadCallback GetThreadCallback();
    size_t GetThreadCount();

    class PooledThread : public Thread
    {
    public:
        explicit PooledThread(ThreadPool* in_pool) : m_pool(in_pool) {}
        ~PooledThread() override { Join(); }

    protected:
        void DoExecute() override;

    private:
        ThreadPool* m_pool;
    };

protected:
    // Builds a worker for this pool; a seam for tests that need a start to fail.
    virtual PooledThread* CreatePooledThread();

private:
    void DoPostTask(ITask* in_task);
    void StartNewThread();
    bool NewThreadBeingStarted() const { return !m_threads.empty() && !m_threads.back(); }
    ITask* GetNextTask();

    std::deque<ITask*> m_tasks;
    std::vector<PooledThread*> m_threads;
    uint32_t m_idleThreads = 0;
    ConditionVariable m_lock;
    uint32_t m_startCount = 0;
    uint32_t m_maxThreads;
    bool m_isStopping = false;
    ThreadCallback m_threadCallback = nullptr;
};

} // namespace Support
} // namespace Corvo
