/*
 * Exercises DSBlockingQueue and DSBoundedBlockingQueue through their push and pop calls. The tests
 * cover element order, including null pointers; timed pops that give up; a zero timeout that waits
 * until a push arrives; and a bounded queue that blocks or refuses pushes while full. Timing uses
 * steady_clock, so wall-clock changes cannot skew the measured waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Core/DSBlockingQueue.h"

using namespace Corvo::DriverSupport;
using Clock = std::chrono::steady_clock;

TEST(DSBlockingQueueTest, ElementsComeOutInOrderNullIncluded)
{
    int a = 1, b = 2;
    DSBlockingQueue<int*> queue;
    queue.Push(&a);
    queue.Push(nullptr);
    queue.Push(&b);
    EXPECT_EQ(3u, queue.GetSize());

    // out starts non-null so that popping the stored nullptr is seen to overwrite it.
    int* out = &a;
    queue.Pop(out);
    EXPECT_EQ(&a, out);
    ASSERT_TRUE(queue.TryPop(out, 50));
    EXPECT_EQ(nullptr, out);
    queue.Pop(out);
    EXPECT_EQ(&b, out);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(DSBlockingQueueTest, TimedPopOnEmptyQueueTimesOutAndChangesNothing)
{
    DSBlockingQueue<int> queue;
    int out = 7;
    const auto start = Clock::now();
    EXPECT_FALSE(queue.TryPop(out, 50));
    // The 5 ms of slack below the 50 ms timeout allows for timer granularity.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_EQ(7, out);
    EXPECT_EQ(0u, queue.GetSize());
}

TEST(DSBlockingQueueTest, PopWithZeroTimeWaitsForAPush)
{
    DSBlockingQueue<int> queue;
    // Timed from before the producer exists: a reader held up by a busy machine cannot shorten
    // the measured wait.
    const auto start = Clock::now();
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        queue.Push(42);
    });
    int out = 0;
    // A timeout of 0 waits with no limit here instead of returning at once; the pop succeeds only
    // after the producer's 80 ms sleep.
    EXPECT_TRUE(queue.TryPop(out, 0));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(80));
    EXPECT_EQ(42, out);
    producer.join();
}

TEST(DSBoundedBlockingQueueTest, FullQueueRefusesTimedPushUntilAPop)
{
    DSBoundedBlockingQueue<int> queue(2);
    queue.Push(1);
    EXPECT_TRUE(queue.TryPush(2, 50));
    // With capacity 2 and two elements held, a third timed push fails after 50 ms, and the size
    // stays 2.
    EXPECT_FALSE(queue.TryPush(3, 50));
    EXPECT_EQ(2u, queue.GetSize());

    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        queue.Push(4);
        pushed = true;
    });
    // 60 ms gives the untimed Push time to block; pushed still being false shows it is waiting for
    // room.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(pushed);
    int out = 0;
    queue.Pop(out);
    EXPECT_EQ(1, out);
    producer.join();
    EXPECT_TRUE(pushed);

    // 4 went in after 1 and 2 were popped, so the order stays first-in first-out across the
    // blocked push: 2, then 4, then 5.
    queue.Pop(out);
    EXPECT_EQ(2, out);
    EXPECT_TRUE(queue.TryPush(5, 50));
    queue.Pop(out);
    EXPECT_EQ(4, out);
    queue.Pop(out);
    EXPECT_EQ(5, out);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(DSBoundedBlockingQueueTest, CapacityZeroAcceptsNothing)
{
    DSBoundedBlockingQueue<int> queue(0);
    EXPECT_FALSE(queue.TryPush(1, 20));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(DSBoundedBlockingQueueTest, CapacityBeyondSemaphoreRangeFails)
{
    try
    {
        // 2147483648 is one more than the largest 32-bit signed value. The semaphore refuses it
        // with ErrSemaphoreMaxValue, while 2147483647 below is accepted.
        DSBoundedBlockingQueue<int> queue(2147483648u);
        FAIL() << "constructed";
    }
    catch (const Corvo::Support::SupportException& e)
    {
        EXPECT_EQ("ErrSemaphoreMaxValue", e.GetMessageKey().GetAsUTF8());
    }
    DSBoundedBlockingQueue<int> largest(2147483647u);
    // A 1 ms timeout is enough because the queue is empty and has room.
    EXPECT_TRUE(largest.TryPush(1, 1));
}
