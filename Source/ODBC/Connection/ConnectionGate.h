// Who may use a connection at a time. Statements that execute share it: each waits on the server
// for its own query, with its own HTTP handle, so none needs the others to finish. The functions
// that add, free or close what the statements share (statement and descriptor handles, cursors,
// prepared statements) share it too, without queueing behind a waiting commit. A connection
// function that changes what they all share (a commit, a connect attribute, a disconnect) uses it
// alone, re-entrantly on its thread: it may walk the statements knowing that none is freed or
// closed beside it. A request for sole use queues the executions that come after it, so a steady
// stream of statements never starves a commit; an execution that waits gives up when its own
// cancel or time limit says so.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Corvo::ODBC {
class ConnectionGate
{
public:
    ConnectionGate() = default;
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // Sole use: waits for the statements that execute and for another sole user. Inside this
    // thread's own use it only nests. Returns whether it nested (give it to LeaveExclusive).
    bool EnterExclusive();
    void LeaveExclusive(bool in_nested);

    // Shared use by an executing statement: waits while another thread uses the connection alone
    // or has asked to. in_check is called at every wake-up and ends the wait by throwing. Inside
    // this thread's own use it only nests. Returns whether it nested (give it to LeaveShared).
    template <typename Check>
    bool EnterShared(Check&& in_check)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (EnterNested())
        {
            return true;
        }
        while ((0 != m_ownerDepth) || (0 != m_exclusiveWaiting))
        {
            in_check();
            m_changed.wait_for(lock, CHECK_INTERVAL);
        }
        ++m_shared;
        t_sharedHere = this;
        return false;
    }
    // Shared use by a short function (freeing, closing, preparing): waits only while another
    // thread uses the connection alone, never behind a request for sole use that itself waits for
    // a long execution. That use ends within its own network waits. Nests like EnterShared.
    bool EnterSharedPromptly();
    void LeaveShared(bool in_nested);

private:
    // How often a waiting statement looks at its cancel and its deadline.
    static constexpr std::chrono::milliseconds CHECK_INTERVAL{20};

    // The gate this thread's executing statement shares; a statement executes on one connection.
    static thread_local const ConnectionGate* t_sharedHere;

    // Under the lock: a use inside this thread's own use, which only nests.
    bool EnterNested();
    void LeaveNested();

    bool IsOwnedHere() const { return (0 != m_ownerDepth) && (std::this_thread::get_id() == m_owner); }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_shared = 0;
    int m_exclusiveWaiting = 0;
    std::thread::id m_owner;
    int m_ownerDepth = 0;
};

// The scoped forms.
class ExclusiveConnectionUse
{
public:
    explicit ExclusiveConnectionUse(ConnectionGate& io_gate) : m_gate(io_gate), m_nested(io_gate.EnterExclusive()) {}
    ~ExclusiveConnectionUse() { m_gate.LeaveExclusive(m_nested); }
    ExclusiveConnectionUse(const ExclusiveConnectionUse&) = delete;
    ExclusiveConnectionUse& operator=(const ExclusiveConnectionUse&) = delete;

private:
    ConnectionGate& m_gate;
    bool m_nested;
};

class SharedConnectionUse
{
public:
    // An execution's use: queued behind requests for sole use, its wait ended by in_check.
    template <typename Check>
    SharedConnectionUse(ConnectionGate& io_gate, Check&& in_check)
        : m_gate(io_gate), m_nested(io_gate.EnterShared(in_check))
    {}
    // A short function's use (EnterSharedPromptly).
    explicit SharedConnectionUse(ConnectionGate& io_gate) : m_gate(io_gate), m_nested(io_gate.EnterSharedPromptly()) {}
    ~SharedConnectionUse() { m_gate.LeaveShared(m_nested); }
    SharedConnectionUse(const SharedConnectionUse&) = delete;
    SharedConnectionUse& operator=(const SharedConnectionUse&) = delete;

private:
    ConnectionGate& m_gate;
    bool m_nested;
};
} // namespace Corvo::ODBC
