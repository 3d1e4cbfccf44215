// The process's exit and the driver's threads: the exit hook runs before every static object made
// after it was armed, waits for the work under way on other threads, and holds back work that would
// begin later. Each case exits a forked child for real, so that the exit's hooks run.
#include "ProcessExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace Corvo::Support;
using namespace std::chrono_literals;

namespace {
void SayHookRan()
{
    std::fputs("the hook ran\n", stderr);
}

// Made on first use, after the hook was armed: its destruction must come after the hook.
struct Witness
{
    ~Witness()
    {
        if (!ProcessExit::HasBegun())
        {
            std::fputs("a static object went before the exit hook\n", stderr);
            std::_Exit(3);
        }
    }
};

Witness& LateStatic()
{
    static Witness s_witness;
    return s_witness;
}
} // namespace

TEST(ProcessExitDeathTest, TheHookRunsBeforeEveryStaticObjectMadeAfterIt)
{
    EXPECT_EXIT(
        {
            ASSERT_TRUE(ProcessExit::Arm(&SayHookRan, 1s));
            LateStatic();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "the hook ran");
}

// The exit waits for the work under way and for work that begins while it waits (the cancel a
// stopped call sends); once it stopped waiting, work that would begin is held back.
TEST(ProcessExitDeathTest, TheExitWaitsForWorkUnderWayAndHoldsBackLaterWork)
{
    EXPECT_EXIT(
        {
            std::atomic<int> stage{0};
            std::atomic<bool> joinerIn{false};
            std::atomic<bool> joinerDone{false};
            std::atomic<bool> exitReturned{false};
            std::atomic<bool> laterWorkBegan{false};
            // The work under way lasts until work begun during the exit's wait is open too.
            std::thread worker([&] {
                {
                    const ProcessExit::Work work;
                    stage = 1;
                    while (!joinerIn.load())
                        std::this_thread::sleep_for(1ms);
                    stage = 2;
                }
                while (!exitReturned.load())
                    std::this_thread::sleep_for(1ms);
                const ProcessExit::Work later;
                laterWorkBegan = true;
            });
            std::thread joiner([&] {
                while (!ProcessExit::HasBegun())
                    std::this_thread::sleep_for(1ms);
                const ProcessExit::Work work;
                joinerIn = true;
                std::this_thread::sleep_for(100ms);
                joinerDone = true;
            });
            worker.detach();
            joiner.detach();
            while (1 != stage.load())
                std::this_thread::sleep_for(1ms);
            EXPECT_TRUE(ProcessExit::Begin(10s));
            EXPECT_EQ(2, stage.load()) << "the exit did not wait for the work under way";
            EXPECT_TRUE(joinerDone.load()) << "the exit did not wait for work that began during its wait";
            exitReturned = true;
            std::this_thread::sleep_for(100ms);
            EXPECT_FALSE(laterWorkBegan.load()) << "work began after the exit stopped waiting";
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProcessExitDeathTest, TheExitWaitsNoLongerThanItsLimit)
{
    EXPECT_EXIT(
        {
            std::atomic<int> working{0};
            std::thread stuck([&] {
                const ProcessExit::Work work;
                ++working;
                std::this_thread::sleep_for(1h);
            });
            std::thread calling([&] {
                const ProcessExit::Call call;
                ++working;
                std::this_thread::sleep_for(1h);
            });
            stuck.detach();
            calling.detach();
            while (2 != working.load())
                std::this_thread::sleep_for(1ms);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(ProcessExit::Begin(200ms));
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProcessExitDeathTest, AnExitFromWorkDoesNotWaitForItself)
{
    EXPECT_EXIT(
        {
            const ProcessExit::Work work;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(ProcessExit::Begin(10s));
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// An application's calls never wake into the exit: one waiting on the server, and one that would
// return, wait for the process's end where they are, and the exit does not wait for them there;
// the driver's own thread at work still ends its wait (as a cancel) and is waited for.
TEST(ProcessExitDeathTest, ApplicationCallsWaitForTheEndInsteadOfWaking)
{
    EXPECT_EXIT(
        {
            std::atomic<int> inside{0};
            std::atomic<bool> woke{false};
            std::atomic<bool> returned{false};
            std::atomic<bool> callEnding{false};
            std::atomic<bool> lateCallRan{false};
            std::atomic<bool> driverEnded{false};
            std::thread waiting([&] {
                const ProcessExit::Call call;
                ++inside;
                while (!ProcessExit::HasBegun())
                    std::this_thread::sleep_for(1ms);
                ProcessExit::ParkApplicationCall();
                woke = true;
            });
            std::thread returning([&] {
                {
                    const ProcessExit::Call call;
                    ++inside;
                    while (!ProcessExit::HasBegun())
                        std::this_thread::sleep_for(1ms);
                    // Still at work when the exit began: the exit waits for it.
                    std::this_thread::sleep_for(50ms);
                    callEnding = true;
                }
                returned = true;
            });
            std::thread late([&] {
                while (!ProcessExit::HasBegun())
                    std::this_thread::sleep_for(1ms);
                const ProcessExit::Call call;
                lateCallRan = true;
            });
            std::thread driver([&] {
                const ProcessExit::Work work;
                ++inside;
                while (!ProcessExit::HasBegun())
                    std::this_thread::sleep_for(1ms);
                ProcessExit::ParkApplicationCall();
                std::this_thread::sleep_for(50ms);
                driverEnded = true;
            });
            waiting.detach();
            returning.detach();
            driver.detach();
            late.detach();
            while (3 != inside.load())
                std::this_thread::sleep_for(1ms);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(ProcessExit::Begin(10s));
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            EXPECT_TRUE(driverEnded.load()) << "the exit did not wait for the driver's work";
            EXPECT_TRUE(callEnding.load()) << "the exit did not wait for a call under way";
            std::this_thread::sleep_for(100ms);
            EXPECT_FALSE(woke.load()) << "a call waiting on the server woke into the exit";
            EXPECT_FALSE(returned.load()) << "a call returned into the exit";
            EXPECT_FALSE(lateCallRan.load()) << "a call that began after the exit ran";
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A child of fork() has none of its parent's other threads: the work they had open is not waited
// for at the child's exit.
TEST(ProcessExitDeathTest, AForkedChildDoesNotWaitForItsParentsWork)
{
    EXPECT_EXIT(
        {
            ASSERT_TRUE(ProcessExit::Arm(&SayHookRan, 10s));
            std::atomic<bool> working{false};
            std::thread stuck([&] {
                const ProcessExit::Work work;
                working = true;
                std::this_thread::sleep_for(1h);
            });
            stuck.detach();
            while (!working.load())
                std::this_thread::sleep_for(1ms);
            const pid_t child = fork();
            if (0 == child)
                std::_Exit(ProcessExit::Begin(10s) ? 0 : 1);
            int status = -1;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && (0 == WEXITSTATUS(status)))
                << "the child waited for its parent's work or calls";
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
