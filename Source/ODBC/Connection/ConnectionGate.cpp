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
    WaitForSoleUse(lock);
    return false;
}

void ConnectionGate::WaitForSoleUse(std::unique_lock<std::mutex>& io_lock)
{
    ++m_exclusiveWaiting;
    m_changed.wait(io_lock, [this] { return (0 == m_executions) && (0 == m_prompts) && (0 == m_ownerDepth); });
    --m_exclusiveWaiting;
    m_owner = std::this_thread::get_id();
    m_ownerDepth = 1;
}

bool ConnectionGate::EnterSharedPromptly()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (EnterNested())
    {
        return true;
    }
    // Behind a waiting request only once it no longer waits for an execution: then it waits for
    // prompt shares alone, and new ones would keep it out for ever.
    m_changed.wait(lock, [this] { return (0 == m_ownerDepth) && ((0 == m_exclusiveWaiting) || (0 != m_executions)); });
    ++m_prompts;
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

void ConnectionGate::LeaveShared(bool in_nested, bool in_execution)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (in_nested)
    {
        LeaveNested();
        return;
    }
    t_sharedHere = nullptr;
    int& count = in_execution ? m_executions : m_prompts;
    if ((0 == --count) && (0 != m_exclusiveWaiting))
    {
        m_changed.notify_all();
    }
}
} // namespace Corvo::ODBC
