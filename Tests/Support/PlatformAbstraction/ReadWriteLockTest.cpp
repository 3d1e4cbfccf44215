#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "ReadWriteLock.h"

using namespace Corvo::Support;

TEST(ReadWriteLockTest, ReadersShareWritersExclude)
{
    ReadWriteLock lock;
    std::atomic<bool> writerDone{false};
    std::thread writer;
    {
        SharedLockGuard first(lock);
        std::thread reader([&] { SharedLockGuard second(lock); });
        reader.join(); // a second reader is not blocked
        writer = std::thread([&] {
            ExclusiveLockGuard exclusive(lock);
            writerDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(writerDone);
    }
    // Leaving the scope released the reader and let the writer in.
    writer.join();
    EXPECT_TRUE(writerDone);
    ExclusiveLockGuard again(lock);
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
