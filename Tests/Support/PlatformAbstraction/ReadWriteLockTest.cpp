#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ReadWriteLock.h"

using namespace Corvo::Support;

TEST(ReadWriteLockTest, ReadersShareWritersExclude)
{
    ReadWriteLock lock;
    std::atomic<bool> writerTrying{false};
    std::atomic<bool> writerDone{false};
    std::thread writer;
    {
        SharedLockGuard first(lock);
        // A second reader gets in while the first holds the lock: both are inside at once.
        std::atomic<bool> secondInside{false};
        std::thread reader([&] {
            SharedLockGuard second(lock);
            secondInside = true;
        });
        reader.join();
        EXPECT_TRUE(secondInside);
        writer = std::thread([&] {
            writerTrying = true;
            ExclusiveLockGuard exclusive(lock);
            writerDone = true;
        });
        // The writer has run up to its lock call: only the reader still inside can hold it off.
        while (!writerTrying)
        {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(writerDone);
    }
    // Leaving the scope released the reader and let the writer in.
    writer.join();
    EXPECT_TRUE(writerDone);
    ExclusiveLockGuard again(lock);
}

// Readers and writers hammering one lock: a writer is always alone inside, a reader never meets a
// writer there.
TEST(ReadWriteLockTest, WritersAreAloneUnderContention)
{
    ReadWriteLock lock;
    std::atomic<int> readersInside{0};
    std::atomic<int> writersInside{0};
    std::atomic<int> violations{0};
    long long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
            {
                if (0 == (t % 3))
                {
                    ExclusiveLockGuard exclusive(lock);
                    if ((0 != writersInside.fetch_add(1)) || (0 != readersInside.load()))
                    {
                        ++violations;
                    }
                    ++counter; // unsynchronised but for the lock
                    writersInside.fetch_sub(1);
                }
                else
                {
                    SharedLockGuard shared(lock);
                    readersInside.fetch_add(1);
                    if (0 != writersInside.load())
                    {
                        ++violations;
                    }
                    readersInside.fetch_sub(1);
                }
            }
        });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(0, violations.load());
    EXPECT_EQ(2 * 2000, counter);
}

TEST(ReadWriteLockTest, UuidsDiffer)
{
    uint8_t a[16];
    uint8_t b[16];
    EXPECT_EQ(0, CreateSequentialUuid(a));
    EXPECT_EQ(0, CreateSequentialUuid(b));
    EXPECT_NE(0, std::memcmp(a, b, 16));
    EXPECT_EQ(0x40, a[6] & 0xF0);
}
