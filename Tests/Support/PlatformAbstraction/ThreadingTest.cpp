#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BiasedSection.h"
#include "ConditionVariable.h"
#include "Semaphore.h"
#include "Thread.h"
#include "ThreadPool.h"
#include "Support/PlatformAbstraction/ThrownError.h"

using namespace Corvo::Support;
using namespace std::chrono_literals;

namespace {

class LambdaThread : public Thread
{
public:
    explicit LambdaThread(std::function<void()> in_work) : m_work(std::move(in_work)) {}
    ~LambdaThread() override { Join(); }

protected:
    void DoExecute() override { m_work(); }

private:
    std::function<void()> m_work;
};

// Waits, on the calling thread, until the waiter count of the variable reaches the number.
void WaitForWaiters(ConditionVariable& in_cv, int in_count)
{
    for (;;)
    {
        {
            CriticalSectionLock lock(in_cv);
            if (in_cv.GetWaiterCount() >= in_count)
                return;
        }
        std::this_thread::sleep_for(1ms);
    }
}

} // namespace

TEST(ConditionVariable, NotificationWithoutWaiterIsLost)
{
    ConditionVariable cv;
    CriticalSectionLock lock(cv);
    cv.NotifyAll();
    cv.NotifyOne();
    EXPECT_EQ(0, cv.GetWakeupCount());
    EXPECT_FALSE(cv.Wait(20u));
    EXPECT_EQ(0, cv.GetWaiterCount());
}

TEST(ConditionVariable, OnePermitPerWaiter)
{
    ConditionVariable cv;
    std::atomic<int> woken{0};
    LambdaThread waiter([&] {
        CriticalSectionLock lock(cv);
        cv.Wait();
        ++woken;
    });
    waiter.Start();
    WaitForWaiters(cv, 1);
    {
        CriticalSectionLock lock(cv);
        cv.NotifyOne();
        cv.NotifyOne();
        EXPECT_EQ(1, cv.GetWakeupCount());
    }
    waiter.Join();
    EXPECT_EQ(1, woken);
    CriticalSectionLock lock(cv);
    EXPECT_EQ(0, cv.GetWakeupCount());
    EXPECT_EQ(0, cv.GetWaiterCount());
}

TEST(Semaphore, CountsAndTimesOut)
{
    Semaphore semaphore;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.Down(10u));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9ms);
    semaphore.Up();
    EXPECT_TRUE(semaphore.TryDown());
    EXPECT_FALSE(semaphore.TryDown());
    EXPECT_EQ("ErrSemaphoreMaxValue", ErrorText([] { Semaphore(-1); }));
    Semaphore full(INT32_MAX);
    EXPECT_EQ("ErrSemaphoreMaxValue", ErrorText([&] { full.Up(); }));
    EXPECT_TRUE(full.TryDown());
}

TEST(Thread, StartJoinLifecycle)
{
    std::atomic<bool> release{false};
    LambdaThread thread([&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    thread.Join(); // never started: returns at once
    thread.Start();
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ("ThreadAlreadyStarted", ErrorText([&] { thread.Start(); }));
    release = true;
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    thread.Start(); // a joined thread can start again
    thread.Join();
}

TEST(Thread, ExceptionStaysInsideTheThread)
{
    LambdaThread thread([] { throw std::runtime_error("boom"); });
    thread.Start();
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(ThreadDeath, RestartWithoutJoinIsFatal)
{
    EXPECT_DEATH(
        {
            LambdaThread thread([] {});
            thread.Start();
            while (thread.IsRunning())
                std::this_thread::sleep_for(1ms);
            thread.Start();
        },
        "!m_thread");
}

namespace {

class RecordingTask : public ITask
{
public:
    RecordingTask(std::vector<int>& io_log, std::mutex& io_mutex, int in_id, bool in_throws = false)
        : m_log(io_log), m_mutex(io_mutex), m_id(in_id), m_throws(in_throws)
    {}
    void Run() override
    {
        std::this_thread::sleep_for(2ms);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(m_id);
        if (m_throws)
            throw std::runtime_error("task failed");
    }
    void RunFailed(std::exception_ptr) noexcept override { m_failed = true; }
    bool m_failed = false;

private:
    std::vector<int>& m_log;
    std::mutex& m_mutex;
    int m_id;
    bool m_throws;
};

class FailingPool : public ThreadPool
{
protected:
    PooledThread* CreatePooledThread() override { throw std::runtime_error("no threads left"); }
};

} // namespace

TEST(ThreadPool, RunsTasksInOrderAndDrainsOnStop)
{
    ThreadPool pool(1);
    std::vector<int> log;
    std::mutex mutex;
    std::vector<std::unique_ptr<RecordingTask>> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(std::make_unique<RecordingTask>(log, mutex, i, i == 2));
    pool.Start();
    for (auto& task : tasks)
        pool.PostTask(task.get());
    EXPECT_EQ(1u, pool.GetThreadCount());
    pool.Stop(); // returns only after the queue is drained
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), log);
    EXPECT_TRUE(tasks[2]->m_failed); // the escaped exception became the task's failure
    EXPECT_FALSE(tasks[3]->m_failed);
    EXPECT_TRUE(pool.IsStopped());
    EXPECT_EQ(0u, pool.GetThreadCount());
}

TEST(ThreadPool, RefusesPostsWhenInactive)
{
    ThreadPool pool;
    std::vector<int> log;
    std::mutex mutex;
    RecordingTask task(log, mutex, 1);
    EXPECT_EQ("CannotPostTaskToInactiveThreadPool", ErrorText([&] { pool.PostTask(&task); }));
    pool.Start();
    pool.Start();
    pool.Stop(); // still one user: active
    pool.PostTask(&task);
    pool.Stop();
    EXPECT_EQ(std::vector<int>{1}, log);
    EXPECT_EQ("CannotPostTaskToInactiveThreadPool", ErrorText([&] { pool.PostTask(&task); }));
}

TEST(ThreadPool, RemovedTaskNeverRuns)
{
    ThreadPool pool(1);
    std::vector<int> log;
    std::mutex mutex;
    std::atomic<bool> release{false};
    class BlockingTask : public ITask
    {
    public:
        explicit BlockingTask(std::atomic<bool>& in_release) : m_release(in_release) {}
        void Run() override
        {
            while (!m_release)
                std::this_thread::sleep_for(1ms);
        }
        std::atomic<bool>& m_release;
    } blocker(release);
    RecordingTask removed(log, mutex, 7), kept(log, mutex, 8);
    pool.Start();
    pool.PostTask(&blocker);
    pool.PostTask(&removed);
    pool.PostTask(&kept);
    EXPECT_TRUE(pool.RemoveTask(&removed));
    EXPECT_FALSE(pool.RemoveTask(&removed));
    release = true;
    pool.Stop();
    EXPECT_EQ(std::vector<int>{8}, log);
    EXPECT_FALSE(pool.RemoveTask(&kept));
}

TEST(ThreadPool, FailedStartWithNoWorkerFailsThePost)
{
    FailingPool pool;
    std::vector<int> log;
    std::mutex mutex;
    RecordingTask task(log, mutex, 1);
    pool.Start();
    EXPECT_EQ("ThreadCreationFailed", ErrorText([&] { pool.PostTask(&task); }));
    EXPECT_FALSE(pool.RemoveTask(&task)); // not left queued
    pool.Stop();
    EXPECT_TRUE(log.empty());
}

namespace {
// Gives the calling thread the pass, and answers whether it holds it (not where the process has no
// process-wide memory barrier).
bool TakeThePass(BiasedSection& io_section)
{
    {
        CriticalSectionLock lock(io_section);
        io_section.GivePass();
    }
    return static_cast<bool>(BiasedSectionRead(io_section));
}
constexpr const char* NO_PASS = "no process-wide memory barrier here: nobody gets the pass";
} // namespace

// The pass holder reads without the lock until another thread enters it; the holder's own locked
// calls keep the pass, and the next GivePass gives it again.
TEST(BiasedSection, APassLastsUntilAnotherThreadEnters)
{
    BiasedSection section;
    EXPECT_FALSE(BiasedSectionRead(section));
    if (!TakeThePass(section))
        GTEST_SKIP() << NO_PASS;
    {
        CriticalSectionLock lock(section);
    }
    EXPECT_TRUE(BiasedSectionRead(section));
    std::thread([&] { CriticalSectionLock lock(section); }).join();
    EXPECT_FALSE(BiasedSectionRead(section));
    EXPECT_TRUE(TakeThePass(section));
}

// A reader that takes the pass again and again, and a thread that enters the lock again and
// again: a read and the lock never overlap.
TEST(BiasedSection, AReadAndTheLockNeverOverlap)
{
    BiasedSection section;
    std::atomic<bool> reading{false};
    std::atomic<bool> locked{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> reads{0};
    std::atomic<int> entries{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while ((reads < 2000) || (entries < 2000))
        {
            if (const BiasedSectionRead read(section); read)
            {
                reading.store(true, std::memory_order_relaxed);
                overlaps += locked.load(std::memory_order_relaxed) ? 1 : 0;
                std::this_thread::yield();
                overlaps += locked.load(std::memory_order_relaxed) ? 1 : 0;
                reading.store(false, std::memory_order_relaxed);
                ++reads;
                continue;
            }
            if (!TakeThePass(section))
                break;
        }
        stop = true;
    });
    while (!stop)
    {
        CriticalSectionLock lock(section);
        locked.store(true, std::memory_order_relaxed);
        overlaps += reading.load(std::memory_order_relaxed) ? 1 : 0;
        std::this_thread::yield();
        overlaps += reading.load(std::memory_order_relaxed) ? 1 : 0;
        locked.store(false, std::memory_order_relaxed);
        ++entries;
    }
    reader.join();
    EXPECT_EQ(0, overlaps.load());
    if (0 == reads)
        GTEST_SKIP() << NO_PASS;
}

// Entering the lock during one's own read would wait for ever on a thread that takes the pass back.
TEST(BiasedSectionDeath, EnteringDuringOwnReadIsFatal)
{
    BiasedSection section;
    if (!TakeThePass(section))
        GTEST_SKIP() << NO_PASS;
    EXPECT_DEATH(
        {
            const BiasedSectionRead read(section);
            section.Enter();
        },
        "entered during its own read");
}
