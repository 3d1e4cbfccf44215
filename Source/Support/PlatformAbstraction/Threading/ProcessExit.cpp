#include "ProcessExit.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include <pthread.h>

#if CORVO_WRAP_CXA_ATEXIT
// Linked with --wrap=__cxa_atexit: __real___cxa_atexit is the C library's.
extern "C" int __real___cxa_atexit(void (*in_function)(void*), void* in_argument, void* in_dso);
extern "C" void* __dso_handle;
#else
#include <cstdlib>
#endif

namespace Corvo {
namespace Support {
namespace ProcessExit {
namespace {
std::atomic<bool> s_begun{false};
// The Work scopes open on every thread, and the mark that the exit stopped waiting for them: from
// then on a scope that opens holds its thread back. One word, so that a scope that opens and the
// exit that closes see each other.
constexpr std::int64_t CLOSED = std::int64_t{1} << 62;
std::atomic<std::int64_t> s_state{0};
// The Calls running, counted apart from the work: every export opens one, and application threads
// calling at once on one shared word would queue for its cache line. Each thread counts on a
// counter of its own line (threads beyond their number share them); a call that begins after the
// exit has begun sees it and parks, so the exit's sum misses none it must wait for.
constexpr std::size_t CALL_COUNTERS = 64;
struct alignas(64) CallCounter
{
    std::atomic<std::int64_t> m_calls{0};
};
CallCounter s_callCounters[CALL_COUNTERS];
std::atomic<std::size_t> s_nextCallCounter{0};
// The calling thread's own, in one place (one lookup of the thread's storage per call).
struct ThreadScopes
{
    // An exit begun on a thread at work does not wait for itself, and a thread that parks takes
    // its own calls out of the count.
    std::int64_t m_working = 0;
    std::int64_t m_calling = 0;
    CallCounter* m_counter = nullptr;
    // The thread that runs the exit: it never parks.
    bool m_exiting = false;
};
thread_local ThreadScopes t_own;

struct Waiter
{
    std::mutex m_lock;
    std::condition_variable m_ended;
};

// Never destroyed: the scopes use it while the process's static objects go.
Waiter& TheWaiter()
{
    static Waiter* const s_waiter = new Waiter();
    return *s_waiter;
}

[[noreturn]] void WaitForTheEnd() noexcept
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

CallCounter& OwnCallCounter() noexcept
{
    if (nullptr == t_own.m_counter)
        t_own.m_counter = &s_callCounters[s_nextCallCounter.fetch_add(1, std::memory_order_relaxed) % CALL_COUNTERS];
    return *t_own.m_counter;
}

std::int64_t RunningCalls() noexcept
{
    std::int64_t calls = 0;
    for (const CallCounter& counter : s_callCounters)
        calls += counter.m_calls.load();
    return calls;
}

void NotifyExit() noexcept
{
    if (s_begun.load())
    {
        Waiter& waiter = TheWaiter();
        std::lock_guard<std::mutex> lock(waiter.m_lock);
        waiter.m_ended.notify_all();
    }
}

void LeaveWork() noexcept
{
    --t_own.m_working;
    s_state.fetch_sub(1);
    NotifyExit();
}

void LeaveCall() noexcept
{
    --t_own.m_calling;
    OwnCallCounter().m_calls.fetch_sub(1);
    NotifyExit();
}

// An application's call stops where it is: it leaves the exit's count and never returns, so it
// touches nothing the exit destroys. It holds no lock of this file.
[[noreturn]] void Park() noexcept
{
    const std::int64_t calls = t_own.m_calling;
    t_own.m_calling = 0;
    OwnCallCounter().m_calls.fetch_sub(calls);
    NotifyExit();
    WaitForTheEnd();
}

bool MayPark() noexcept
{
    return (0 != t_own.m_calling) && (0 == t_own.m_working) && !t_own.m_exiting;
}

void EnterWork() noexcept
{
    ++t_own.m_working;
    if (0 != (s_state.fetch_add(1) & CLOSED))
    {
        LeaveWork();
        WaitForTheEnd();
    }
}

void EnterCall() noexcept
{
    ++t_own.m_calling;
    OwnCallCounter().m_calls.fetch_add(1);
    // After the count: the exit that began before this sees the call, or the call sees the exit.
    if (s_begun.load() && MayPark())
        Park();
}

// A child of fork() has the forking thread alone: the scopes that the parent's other threads
// opened never close there, and the exit's lock is not left held by one of them.
void PrepareFork() noexcept
{
    TheWaiter().m_lock.lock();
}

void AfterForkInParent() noexcept
{
    TheWaiter().m_lock.unlock();
}

void AfterForkInChild() noexcept
{
    s_state.store((s_state.load() & CLOSED) | t_own.m_working);
    for (CallCounter& counter : s_callCounters)
        counter.m_calls.store(0);
    OwnCallCounter().m_calls.store(t_own.m_calling);
    TheWaiter().m_lock.unlock();
}

std::atomic<void (*)()> s_first{nullptr};
std::atomic<std::int64_t> s_waitMilliseconds{0};
std::atomic<bool> s_hasRun{false};

void RunExitHook(void*) noexcept
{
    if (s_hasRun.exchange(true))
        return;
    if (void (*const first)() = s_first.load())
    {
        try
        {
            first();
        }
        catch (...)
        {}
    }
    Begin(std::chrono::milliseconds(s_waitMilliseconds.load()));
}

#if CORVO_WRAP_CXA_ATEXIT
int RegisterExitHook() noexcept
{
    return __real___cxa_atexit(&RunExitHook, nullptr, &__dso_handle);
}
#else
// Without the wrap the hook runs before the static objects made before it only.
void RunExitHookWithoutArgument() noexcept
{
    RunExitHook(nullptr);
}

int RegisterExitHook() noexcept
{
    return std::atexit(&RunExitHookWithoutArgument);
}
#endif
} // namespace

bool Arm(void (*in_first)(), std::chrono::milliseconds in_wait) noexcept
{
    // Once per load of the library; the C library drops the handlers again at its unload.
    static const int s_forkHandlers = pthread_atfork(&PrepareFork, &AfterForkInParent, &AfterForkInChild);
    static_cast<void>(s_forkHandlers);
    s_first.store(in_first);
    s_waitMilliseconds.store(in_wait.count());
    return 0 == RegisterExitHook();
}

bool HasBegun() noexcept
{
    return s_begun.load(std::memory_order_relaxed);
}

void ParkApplicationCall() noexcept
{
    if (s_begun.load() && MayPark())
        Park();
}

bool Begin(std::chrono::milliseconds in_wait) noexcept
{
    if (s_begun.exchange(true))
        return true;
    t_own.m_exiting = true;
    const std::int64_t ownWork = t_own.m_working;
    const std::int64_t ownCalls = t_own.m_calling;
    // Closed only when no scope but this thread's own is open at that very moment; work that began
    // during the wait (a cancel's request on its way) is waited for too. A call that begins now
    // parks, unless it runs inside work, which the closing counts.
    const auto close = [&] {
        std::int64_t expected = ownWork;
        return (ownCalls == RunningCalls()) && s_state.compare_exchange_strong(expected, ownWork | CLOSED);
    };
    const auto deadline = std::chrono::steady_clock::now() + in_wait;
    Waiter& waiter = TheWaiter();
    std::unique_lock<std::mutex> lock(waiter.m_lock);
    for (;;)
    {
        if (close())
            return true;
        if (std::cv_status::timeout == waiter.m_ended.wait_until(lock, deadline))
        {
            if (close())
                return true;
            s_state.fetch_or(CLOSED);
            return false;
        }
    }
}

Work::Work() noexcept
{
    EnterWork();
}

Work::~Work()
{
    LeaveWork();
}

Call::Call() noexcept
{
    EnterCall();
}

Call::~Call()
{
    // The call's result would wake the application into the exit.
    if (s_begun.load() && MayPark())
        Park();
    LeaveCall();
}

} // namespace ProcessExit
} // namespace Support
} // namespace Corvo

// Every registration of a static object's destructor in code linked with the Support layer comes
// here. The exit runs its hooks last registered first: once armed, the exit hook goes in again
// after each, so it runs before any of them is destroyed, whenever the object was made. Each adds
// one registration (a static object is made once), and only the first run works.
#if CORVO_WRAP_CXA_ATEXIT
extern "C" int __wrap___cxa_atexit(void (*in_function)(void*), void* in_argument, void* in_dso)
{
    const int result = __real___cxa_atexit(in_function, in_argument, in_dso);
    if ((0 == result) && (nullptr != Corvo::Support::ProcessExit::s_first.load()))
        Corvo::Support::ProcessExit::RegisterExitHook();
    return result;
}
#endif
