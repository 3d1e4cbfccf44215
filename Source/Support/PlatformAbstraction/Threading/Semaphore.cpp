/*
 * Wraps a counting semaphore with a second, atomic count that Up raises before it releases and
 * that each successful Down lowers after it acquires, so Up can refuse to go past MAX_COUNT.
 */
#include "Semaphore.h"

#include <chrono>

#include "Exceptions/SupportErrors.h"

namespace Corvo {
namespace Support {

Semaphore::Semaphore() : Semaphore(0)
{}

Semaphore::Semaphore(int32_t in_initialCount)
    : m_semaphore(in_initialCount < 0 ? 0 : in_initialCount), m_count(in_initialCount)
{
    if (in_initialCount < 0)
        Errors::ThrowSupport(CORVO_THROW_SITE("SupportException((SI_ERR_SEM_MAX_VALUE))"), SI_ERR_SEM_MAX_VALUE);
}

void Semaphore::Up()
{
    // fetch_add returns the old count, so when that count had already reached MAX_COUNT the
    // increment is undone and no permit is released before the throw.
    if (m_count.fetch_add(1) >= MAX_COUNT)
    {
        m_count.fetch_sub(1);
        Errors::ThrowSupport(CORVO_THROW_SITE("SupportException((SI_ERR_SEM_MAX_VALUE))"), SI_ERR_SEM_MAX_VALUE);
    }
    m_semaphore.release();
}

bool Semaphore::Down()
{
    m_semaphore.acquire();
    m_count.fetch_sub(1);
    return true;
}

bool Semaphore::Down(uint32_t in_milliseconds)
{
    bool taken = in_milliseconds == 0 ? m_semaphore.try_acquire()
                                      : m_semaphore.try_acquire_for(std::chrono::milliseconds(in_milliseconds));
    if (taken)
        m_count.fetch_sub(1);
    return taken;
}

} // namespace Support
} // namespace Corvo
