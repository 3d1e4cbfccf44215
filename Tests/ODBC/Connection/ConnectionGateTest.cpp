#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Common/Watchdog.h"
#include "Connection/ConnectionGate.h"

using Corvo::ODBC::ConnectionGate;
using Corvo::ODBC::ExclusiveConnectionUse;
using Corvo::ODBC::SharedConnectionUse;

namespace {
struct Waiting : std::runtime_error
{
    Waiting() : std::runtime_error("waiting") {}
};

// Whether an execution would wait now (its check is called only while it waits): a request for
// sole use is held or queued.
bool ExecutionWaits(ConnectionGate& io_gate)
{
    try
    {
        SharedConnectionUse use(io_gate, [] { throw Waiting(); });
        return false;
    }
    catch (const Waiting&)
    {
        return true;
    }
}

// An execution on its own thread, inside the gate from its construction until End.
class RunningExecution
{
public:
    explicit RunningExecution(ConnectionGate& io_gate)
        : m_thread([this, &io_gate] {
              SharedConnectionUse use(io_gate, [] {});
              m_executing = true;
              while (!m_end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
          })
    {
        while (!m_executing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RunningExecution() { End(); }
    void End()
    {
        m_end = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_executing{false};
    std::atomic<bool> m_end{false};
    std::thread m_thread;
};

// Until another thread's request for sole use waits at the gate.
void UntilSoleUseIsQueued(ConnectionGate& io_gate)
{
    while (!ExecutionWaits(io_gate))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

// A short function (freeing, closing) shares the connection without queueing behind a request for
// sole use, which itself waits for a long execution; an execution queues behind it, so that no
// statement issued after a commit runs in the transaction being committed.
TEST(ConnectionGateTest, AShortFunctionPassesAWaitingRequestForSoleUseThatAnExecutionQueuesBehind)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "the gate's uses");
    ConnectionGate gate;
    std::atomic<bool> soleUseHeld{false};
    RunningExecution execution(gate);
    std::thread commit([&] {
        ExclusiveConnectionUse use(gate);
        soleUseHeld = true;
    });
    UntilSoleUseIsQueued(gate);
    {
        SharedConnectionUse freeing(gate);
        EXPECT_FALSE(soleUseHeld.load());
    }
    EXPECT_TRUE(ExecutionWaits(gate));
    execution.End();
    commit.join();
    EXPECT_TRUE(soleUseHeld.load());
    EXPECT_FALSE(ExecutionWaits(gate));
}

// While a thread uses the connection alone (a commit walking its statements), a short function
// on another thread waits; on the holder's own thread every use nests.
TEST(ConnectionGateTest, AShortFunctionWaitsWhileSoleUseIsHeldAndNestsInsideItsOwn)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "the gate's uses");
    ConnectionGate gate;
    std::atomic<bool> released{false};
    std::atomic<bool> enteredBeforeRelease{false};
    std::thread freeing;
    {
        ExclusiveConnectionUse commit(gate);
        {
            SharedConnectionUse nested(gate);
            SharedConnectionUse nestedExecution(gate, [] { throw Waiting(); });
            ExclusiveConnectionUse nestedSoleUse(gate);
        }
        freeing = std::thread([&] {
            SharedConnectionUse use(gate);
            enteredBeforeRelease = !released.load();
        });
        // Time for the other thread to reach the gate; what is checked is the order of its entry.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
    }
    freeing.join();
    EXPECT_FALSE(enteredBeforeRelease.load());
}

// Short functions on several threads whose uses overlap without end never keep a request for sole
// use out: once no execution is inside, new ones queue behind it, and it gets in when the ones
// inside have left.
TEST(ConnectionGateTest, ARequestForSoleUseGetsInPastOverlappingShortFunctions)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "a request for sole use among short functions");
    ConnectionGate gate;
    std::atomic<bool> stop{false};
    std::atomic<int> uses{0};
    std::vector<std::thread> preparing;
    for (int i = 0; i < 4; ++i)
    {
        preparing.emplace_back([&] {
            while (!stop)
            {
                SharedConnectionUse use(gate);
                ++uses;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    for (int round = 0; round < 20; ++round)
    {
        // The short functions overlap again before each request.
        for (const int before = uses.load(); uses.load() < before + 8;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ExclusiveConnectionUse commit(gate);
    }
    stop = true;
    for (std::thread& thread : preparing)
        thread.join();
}

// A request that waited for an execution: the short functions that passed it meanwhile are waited
// for, and one that comes once the execution has left queues behind the request.
TEST(ConnectionGateTest, AShortFunctionQueuesBehindARequestOnceNoExecutionIsInside)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "the gate's uses");
    ConnectionGate gate;
    std::atomic<bool> endFreeing{false};
    std::atomic<bool> freeing{false};
    std::atomic<bool> soleUseHeld{false};
    std::atomic<bool> lateEnteredBeforeSoleUse{false};
    RunningExecution execution(gate);
    std::thread commit([&] {
        ExclusiveConnectionUse use(gate);
        soleUseHeld = true;
    });
    UntilSoleUseIsQueued(gate);
    std::thread passing([&] {
        SharedConnectionUse use(gate);
        freeing = true;
        while (!endFreeing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!freeing)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    execution.End();
    std::thread late([&] {
        SharedConnectionUse use(gate);
        lateEnteredBeforeSoleUse = !soleUseHeld.load();
    });
    // Time for the late one to reach the gate; what is checked is the order of the entries.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(soleUseHeld.load());
    endFreeing = true;
    passing.join();
    commit.join();
    late.join();
    EXPECT_TRUE(soleUseHeld.load());
    EXPECT_FALSE(lateEnteredBeforeSoleUse.load());
}
