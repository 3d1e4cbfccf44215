#include "ProcessExit.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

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
// Those of the calling thread: an exit begun on a thread at work does not wait for itself.
thread_local std::int64_t t_working = 0;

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

void Leave() noexcept
{
    --t_working;
    s_state.fetch_sub(1);
    if (s_begun.load())
    {
        Waiter& waiter = TheWaiter();
        std::lock_guard<std::mutex> lock(waiter.m_lock);
        waiter.m_ended.notify_all();
    }
}

void Enter() noexcept
{
    ++t_working;
    if (0 != (s_state.fetch_add(1) & CLOSED))
    {
        Leave();
        WaitForTheEnd();
    }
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
    s_first.store(in_first);
    s_waitMilliseconds.store(in_wait.count());
    return 0 == RegisterExitHook();
}

bool HasBegun() noexcept
{
    return s_begun.load(std::memory_order_relaxed);
}

bool Begin(std::chrono::milliseconds in_wait) noexcept
{
    if (s_begun.exchange(true))
        return true;
    const auto deadline = std::chrono::steady_clock::now() + in_wait;
    Waiter& waiter = TheWaiter();
    std::unique_lock<std::mutex> lock(waiter.m_lock);
    for (;;)
    {
        // Closed only when no scope but this thread's own is open at that very moment; work that
        // began during the wait (a cancel's request on its way) is waited for too.
        std::int64_t expected = t_working;
        if (s_state.compare_exchange_strong(expected, t_working | CLOSED))
            return true;
        if (std::cv_status::timeout == waiter.m_ended.wait_until(lock, deadline))
        {
            expected = t_working;
            if (s_state.compare_exchange_strong(expected, t_working | CLOSED))
                return true;
            s_state.fetch_or(CLOSED);
            return false;
        }
    }
}

Work::Work() noexcept
{
    Enter();
}

Work::~Work()
{
    Leave();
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
