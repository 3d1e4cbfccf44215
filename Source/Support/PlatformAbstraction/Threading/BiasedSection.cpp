#include "BiasedSection.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Corvo.h"

namespace Corvo::Support {
namespace {
// Registers the process for expedited private barriers once; false where the kernel refuses.
bool HasProcessBarrier()
{
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    static const bool s_registered = (0 == syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0));
    return s_registered;
#endif
}

// Every running thread of the process passes a full memory barrier before this returns. The
// registration that gave out the pass keeps the command available for the process's life (a child
// of fork inherits it); a refusal for want of memory passes, so the call is made again.
void ProcessBarrier()
{
    for (;;)
    {
        if (0 == syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0))
            return;
        const int error = errno;
        CORVO_ASSERT(((ENOMEM == error) || (EINTR == error) || (EAGAIN == error)) && "membarrier refused");
        std::this_thread::yield();
    }
}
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
