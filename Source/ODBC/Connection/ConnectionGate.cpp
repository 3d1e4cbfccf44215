#include "Connection/ConnectionGate.h"

namespace Corvo::ODBC {
thread_local const ConnectionGate* ConnectionGate::t_sharedHere = nullptr;

bool ConnectionGate::EnterNested()
{
    if (IsOwnedHere())
    {
        ++m_ownerDepth;
        return true;
    }
    // Inside the thread's own executing statement: waiting for the statements to end would wait
    // for itself.
    return this == t_sharedHere;
}

void ConnectionGate::LeaveNested()
{
    if (IsOwnedHere())
    {
        --m_ownerDepth;
    }
}

bool ConnectionGate::EnterExclusive()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (EnterNested())
    {
        return true;
    }
    ++m_exclusiveWaiting;
    m_changed.wait(lock, [this] { return (0 == m_shared) && (0 == m_ownerDepth); });
    --m_exclusiveWaiting;
    m_owner = std::this_thread::get_id();
    m_ownerDepth = 1;
    return false;
}

bool ConnectionGate::EnterSharedPromptly()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (EnterNested())
    {
        return true;
    }
    m_changed.wait(lock, [this] { return 0 == m_ownerDepth; });
    ++m_shared;
    t_sharedHere = this;
    return false;
}

void ConnectionGate::LeaveExclusive(bool in_nested)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (in_nested)
    {
        LeaveNested();
        return;
    }
    if (0 == --m_ownerDepth)
    {
        m_owner = std::thread::id();
        m_changed.notify_all();
    }
}

void ConnectionGate::LeaveShared(bool in_nested)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (in_nested)
    {
        LeaveNested();
        return;
    }
    t_sharedHere = nullptr;
    if (0 == --m_shared)
    {
        m_changed.notify_all();
    }
}
} // namespace Corvo::ODBC
