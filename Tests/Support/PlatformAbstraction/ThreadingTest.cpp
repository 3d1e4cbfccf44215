#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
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

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Makes the system calls fail with EPERM on every thread of the process from now on, as a seccomp
// filter that an application installs does; false where the kernel takes no such filter.
bool RefuseSystemCalls(std::initializer_list<long> in_calls)
{
#if defined(__x86_64__)
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const long call : in_calls)
    {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return (0 == prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0)) &&
           (0 == syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter));
#else
    static_cast<void>(in_calls);
    return false;
#endif
}

// Whether a child process can install a filter at all.
bool CanRefuseSystemCalls()
{
    const pid_t child = fork();
    if (0 == child)
        std::_Exit(RefuseSystemCalls({SYS_membarrier}) ? 0 : 1);
    int status = 0;
    return (child > 0) && (child == waitpid(child, &status, 0)) && WIFEXITED(status) && (0 == WEXITSTATUS(status));
}

// A reader holds the pass and is in the middle of a read when the process starts refusing the
// calls; then this thread enters the lock, which takes the pass back. 0 when the entry waited for
// the read's end, left this thread on the processors it had, and nobody gets the pass afterwards.
int EnterBesideAReadOnceRefused(std::initializer_list<long> in_refused)
{
    BiasedSection section;
    std::atomic<bool> isReading{false};
    std::atomic<bool> isEntering{false};
    std::atomic<bool> isReadDone{false};
    std::atomic<int> failure{0};
    std::thread reader([&] {
        if (!TakeThePass(section))
        {
            failure = 10;
            return;
        }
        const BiasedSectionRead read(section);
        isReading = true;
        while (!isEntering)
            std::this_thread::yield();
        // The entry meanwhile takes the pass back; it must wait for this read.
        std::this_thread::sleep_for(20ms);
        isReadDone = true;
    });
    while (!isReading && (0 == failure))
        std::this_thread::yield();
    if (!RefuseSystemCalls(in_refused))
        failure = 11;
    cpu_set_t processors;
    sched_getaffinity(0, sizeof(processors), &processors);
    isEntering = true;
    {
        CriticalSectionLock lock(section);
        if (!isReadDone && (0 == failure))
            failure = 1;
    }
    reader.join();
    cpu_set_t processorsAfter;
    sched_getaffinity(0, sizeof(processorsAfter), &processorsAfter);
    if ((0 == failure) && !CPU_EQUAL(&processors, &processorsAfter))
        failure = 3;
    if ((0 == failure) && TakeThePass(section))
        failure = 2;
    return failure;
}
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

// The barrier refused after the pass was given, by a seccomp filter that the application installs:
// the entry that takes the pass back neither aborts nor runs beside the read in progress, and
// nobody gets the pass any more. The pass then goes back through context switches, and where the
// thread may not move either, after a pause. In a child process, which keeps the filter.
TEST(BiasedSectionDeath, ABarrierRefusedLateEndsThePassesWithoutAbort)
{
    {
        BiasedSection probe;
        if (!TakeThePass(probe))
            GTEST_SKIP() << NO_PASS;
    }
    if (!CanRefuseSystemCalls())
        GTEST_SKIP() << "the kernel takes no seccomp filter here";
    struct Case
    {
        const char* m_name;
        std::initializer_list<long> m_refused;
    };
    const Case cases[] = {
        {"membarrier refused", {SYS_membarrier}},
        {"membarrier and moving a thread refused", {SYS_membarrier, SYS_sched_setaffinity}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EXIT(std::_Exit(EnterBesideAReadOnceRefused(c.m_refused)), ::testing::ExitedWithCode(0), "")
            << c.m_name;
    }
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
