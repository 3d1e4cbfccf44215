// Who may use a connection at a time. Statements that execute share it: each waits on the server
// for its own query, with its own HTTP handle, so none needs the others to finish. The functions
// that add, free or close what the statements share (statement and descriptor handles, cursors,
// prepared statements) share it too, promptly. A connection function that changes what they all
// share (a commit, a connect attribute, a disconnect) uses it alone, re-entrantly on its thread: it
// may walk the statements knowing that none is freed or closed beside it.
//
// A request for sole use is never starved. Executions that come after it queue behind it. Prompt
// shares pass it only while an execution that was inside when it came is still inside (it waits
// for a long query then, and a short function must not wait for another statement's query); once
// only prompt shares remain, new ones queue behind it too. So the request gets in once the
// executions inside at its arrival and the prompt shares inside when the last of them left have
// returned: none of those waits for it (the lock order puts the gate below every lock they take
// inside), and no new share enters meanwhile. An execution that waits gives up when its own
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
        ++m_executions;
        t_sharedHere = this;
        return false;
    }
    // Shared use by a short function (freeing, closing, preparing): waits while another thread
    // uses the connection alone, and behind a waiting request for sole use unless that request
    // still waits for an execution (a long query). That use ends within its own network waits.
    // Nests like EnterShared.
    bool EnterSharedPromptly();
    // in_execution: the use was entered by EnterShared (not EnterSharedPromptly).
    void LeaveShared(bool in_nested, bool in_execution);

private:
    // How often a waiting statement looks at its cancel and its deadline.
    static constexpr std::chrono::milliseconds CHECK_INTERVAL{20};

    // The gate this thread's executing statement shares; a statement executes on one connection.
    static thread_local const ConnectionGate* t_sharedHere;

    // Under the lock: a use inside this thread's own use, which only nests.
    bool EnterNested();
    void LeaveNested();

    // Under the lock, not nested: waits until no share is inside and nobody uses the connection alone.
    void WaitForSoleUse(std::unique_lock<std::mutex>& io_lock);

    bool IsOwnedHere() const { return (0 != m_ownerDepth) && (std::this_thread::get_id() == m_owner); }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The shared uses inside (nested ones not counted): executions and prompt ones. While a request
    // for sole use waits no execution enters, so every execution inside was there at its arrival.
    int m_executions = 0;
    int m_prompts = 0;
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
        : m_gate(io_gate), m_execution(true), m_nested(io_gate.EnterShared(in_check))
    {}
    // A short function's use (EnterSharedPromptly).
    explicit SharedConnectionUse(ConnectionGate& io_gate)
        : m_gate(io_gate), m_execution(false), m_nested(io_gate.EnterSharedPromptly())
    {}
    ~SharedConnectionUse() { m_gate.LeaveShared(m_nested, m_execution); }
    SharedConnectionUse(const SharedConnectionUse&) = delete;
    SharedConnectionUse& operator=(const SharedConnectionUse&) = delete;

private:
    ConnectionGate& m_gate;
    bool m_execution;
    bool m_nested;
};
} // namespace Corvo::ODBC
