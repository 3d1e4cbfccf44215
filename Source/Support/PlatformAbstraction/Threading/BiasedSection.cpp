#include "BiasedSection.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Corvo.h"

namespace Corvo::Support {
namespace {
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see the barrier: nobody gets the pass there, so none is taken back.
bool HasProcessBarrier()
{
    return false;
}
void ProcessBarrier() {}
#else
// Set when the barrier is refused after the registration allowed it (a seccomp filter that the
// application installed since): from then on nobody gets the pass.
std::atomic<bool> s_isBarrierRefused{false};

// Registers the process for expedited private barriers once; false where the kernel refuses, or
// refused a barrier since.
bool HasProcessBarrier()
{
    static const bool s_registered = (0 == syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0));
    return s_registered && !s_isBarrierRefused.load(std::memory_order_relaxed);
}

// Every thread of the process that ran when this began passes a context switch before it returns,
// and the scheduler makes each switch a full memory barrier: the calling thread moves onto every
// processor in turn, and a processor runs one thread at a time (the kernel's own barrier without
// the expedited command works the same way). Slow, but only the passes still out when the
// expedited barrier was refused need it. False where the thread may not move.
bool BarrierBySwitches()
{
    cpu_set_t original;
    if (0 != sched_getaffinity(0, sizeof(original), &original))
        return false;
    const long processors = sysconf(_SC_NPROCESSORS_CONF);
    bool moved = false;
    bool refused = false;
    for (long cpu = 0; (cpu < processors) && (cpu < CPU_SETSIZE) && !refused; ++cpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (0 == sched_setaffinity(0, sizeof(one), &one))
            moved = true;
        else
            // A processor that is offline, or outside the process's set, runs none of its threads.
            refused = (EINVAL != errno);
    }
    // The thread's own processors again, whatever happened.
    sched_setaffinity(0, sizeof(original), &original);
    return moved && !refused;
}

// Every running thread of the process passes a full memory barrier before this returns. A refusal
// for want of memory passes, so the call is made again. One for good (a seccomp filter installed
// after the registration) ends the passes: none is given any more, and this one is taken back
// through context switches. A process that may not even move its thread gets a pause instead: a
// store that a reader made before the holder was cleared leaves its processor's store buffer
// within microseconds, long before the pause ends.
void ProcessBarrier()
{
    for (;;)
    {
        if (0 == syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0))
            return;
        const int error = errno;
        if ((ENOMEM != error) && (EINTR != error) && (EAGAIN != error))
            break;
        std::this_thread::yield();
    }
    s_isBarrierRefused.store(true, std::memory_order_relaxed);
    if (BarrierBySwitches())
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
#endif
} // namespace

void BiasedSection::GivePass() noexcept
{
    if (HasProcessBarrier())
        m_passHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void BiasedSection::TakePassBack() noexcept
{
    if (std::thread::id() == m_passHolder.load(std::memory_order_relaxed))
        return;
    m_passHolder.store(std::thread::id(), std::memory_order_relaxed);
    ProcessBarrier();
    // A read is one cell's conversion: short, but a large text cell takes a while, so the wait
    // backs off from yields to short sleeps rather than keep a core busy.
    for (int spins = 0; m_reading.load(std::memory_order_acquire); ++spins)
    {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void BiasedSection::EnterWithReadPass()
{
    const std::thread::id self = std::this_thread::get_id();
    CORVO_ASSERT(
        !((m_passHolder.load(std::memory_order_relaxed) == self) && m_reading.load(std::memory_order_relaxed)) &&
        "entered during its own read");
    m_mutex.lock();
    // Only a thread that holds the lock gives or takes the pass: what is read now stays so.
    if (m_passHolder.load(std::memory_order_relaxed) != self)
        TakePassBack();
}
} // namespace Corvo::Support
