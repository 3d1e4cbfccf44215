#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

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
    std::atomic<bool> executing{false};
    std::atomic<bool> endExecution{false};
    std::atomic<bool> soleUseHeld{false};
    std::thread execution([&] {
        SharedConnectionUse use(gate, [] {});
        executing = true;
        while (!endExecution)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!executing)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    endExecution = true;
    execution.join();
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
