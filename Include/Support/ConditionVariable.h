// A condition variable whose mutex is the object itself. It counts its waiters and hands out wake
// permits, so a wait returns only after a real notification (never on a spurious wake-up).
#pragma once

#include <condition_variable>
#include <cstdint>

#include "CriticalSection.h"

namespace Corvo {
namespace Support {

class ConditionVariable : public CriticalSection
{
public:
    ConditionVariable() = default;
    ~ConditionVariable() override = default;

    // The caller holds the lock for every operation.
    void Wait();
    // True when notified, false on time-out; 0 milliseconds waits without limit.
    bool Wait(uint32_t in_milliseconds);
    void NotifyOne();
    void NotifyAll();

    int32_t GetWaiterCount() const { return m_waiters; }
    int32_t GetWakeupCount() const { return m_wakeups; }

private:
    std::condition_variable_any m_condition;
    int32_t m_waiters = 0;
    int32_t m_wakeups = 0;
};

} // namespace Support
} // namespace Corvo
