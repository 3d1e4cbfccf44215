#include "ConditionVariable.h"

#include <chrono>

namespace Corvo {
namespace Support {

void ConditionVariable::Wait()
{
    ++m_waiters;
    // A wake-up without a permit is spurious or meant for a waiter that has not consumed it yet.
    do
    {
        m_condition.wait(m_mutex);
    } while (m_wakeups == 0);
    --m_waiters;
    --m_wakeups;
}

bool ConditionVariable::Wait(uint32_t in_milliseconds)
{
    if (in_milliseconds == 0)
    {
        Wait();
        return true;
    }
    ++m_waiters;
    do
    {
        if (m_condition.wait_for(m_mutex, std::chrono::milliseconds(in_milliseconds)) == std::cv_status::timeout &&
            m_wakeups == 0)
        {
            --m_waiters;
            return false;
        }
    } while (m_wakeups == 0);
    --m_waiters;
    --m_wakeups;
    return true;
}

void ConditionVariable::NotifyOne()
{
    if (m_wakeups < m_waiters)
        ++m_wakeups;
    m_condition.notify_one();
}

void ConditionVariable::NotifyAll()
{
    m_wakeups = m_waiters;
    m_condition.notify_all();
}

} // namespace Support
} // namespace Corvo
