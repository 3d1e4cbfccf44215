#include "ProcessExit.h"

#include <atomic>
#include <condition_variable>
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
// The Work scopes open and the Calls running on every thread, and the mark that the exit stopped
// waiting for them: from then on a scope that opens holds its thread back. One word, so that a
// scope that opens and the exit that closes see each other.
constexpr std::int64_t CLOSED = std::int64_t{1} << 62;
std::atomic<std::int64_t> s_state{0};
// Those of the calling thread: an exit begun on a thread at work does not wait for itself, and a
// thread that parks takes its own out of the count.
thread_local std::int64_t t_working = 0;
thread_local std::int64_t t_calling = 0;
// The thread that runs the exit: it never parks.
thread_local bool t_exiting = false;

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

void NotifyExit() noexcept
{
    if (s_begun.load())
    {
        Waiter& waiter = TheWaiter();
        std::lock_guard<std::mutex> lock(waiter.m_lock);
        waiter.m_ended.notify_all();
    }
}

void Leave(std::int64_t& io_depth) noexcept
{
    --io_depth;
    s_state.fetch_sub(1);
    NotifyExit();
}

// An application's call stops where it is: it leaves the exit's count and never returns, so it
// touches nothing the exit destroys. It holds no lock of this file.
[[noreturn]] void Park() noexcept
{
    const std::int64_t calls = t_calling;
    t_calling = 0;
    s_state.fetch_sub(calls);
    NotifyExit();
    WaitForTheEnd();
}

bool MayPark() noexcept
{
    return (0 != t_calling) && (0 == t_working) && !t_exiting;
}

void EnterWork() noexcept
{
    ++t_working;
    if (0 != (s_state.fetch_add(1) & CLOSED))
    {
        Leave(t_working);
        WaitForTheEnd();
    }
}

void EnterCall() noexcept
{
    ++t_calling;
    if ((0 != (s_state.fetch_add(1) & CLOSED)) && MayPark())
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
    s_state.store((s_state.load() & CLOSED) | (t_working + t_calling));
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
    t_exiting = true;
    const std::int64_t own = t_working + t_calling;
    const auto deadline = std::chrono::steady_clock::now() + in_wait;
    Waiter& waiter = TheWaiter();
    std::unique_lock<std::mutex> lock(waiter.m_lock);
    for (;;)
    {
        // Closed only when no scope but this thread's own is open at that very moment; work that
        // began during the wait (a cancel's request on its way) is waited for too.
        std::int64_t expected = own;
        if (s_state.compare_exchange_strong(expected, own | CLOSED))
            return true;
        if (std::cv_status::timeout == waiter.m_ended.wait_until(lock, deadline))
        {
            expected = own;
            if (s_state.compare_exchange_strong(expected, own | CLOSED))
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
    Leave(t_working);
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
    Leave(t_calling);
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
