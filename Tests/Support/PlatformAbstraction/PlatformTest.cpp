/*
 * Exercises the platform singleton's counted start-up and shutdown and its sticky trace flag. It
 * also covers the fatal assertions on misuse, stderr logging and process and path queries. A
 * ThreadSafeLazy is checked to build its instance only once under concurrent first use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform.h"
#include "SingletonWrapperT.h"

using namespace Corvo::Support;

TEST(Platform, CountedInitialisation)
{
    // Each InitializePlatform call adds one to a count and returns the same platform.
    Platform* first = Platform::InitializePlatform(false, DRIVER);
    EXPECT_EQ(first, Platform::InitializePlatform(false, DRIVER));
    EXPECT_FALSE(Platform::GetTraceToStdErr());
    Platform::InitializePlatform(true, DRIVER);
    Platform::InitializePlatform(false, DRIVER);
    EXPECT_TRUE(Platform::GetTraceToStdErr()); // a later false never clears it
    first->AddDriverType(DRIVER);
    EXPECT_EQ(DRIVER, first->GetDriverType());
    // A driver type that was never added is reported absent.
    EXPECT_FALSE(first->HasDriverType(static_cast<DriverType>(3)));
    EXPECT_FALSE(first->GetLocaleName().empty());
    // Four initialisations need four uninitialisations; only after the last does GetPlatform
    // return null.
    for (int i = 0; i < 4; ++i)
        Platform::UninitializePlatform();
    EXPECT_EQ(nullptr, Platform::GetPlatform());
    // The trace flag outlives the platform, so it is reset for later tests.
    Platform::SetTraceToStdErr(false);
}

TEST(PlatformDeath, Misuse)
{
    // Uninitialising with nothing initialised trips an assertion on s_initCount.
    EXPECT_DEATH(Platform::UninitializePlatform(), "s_initCount");
    EXPECT_DEATH(
        {
            Platform* p = Platform::InitializePlatform(false, DRIVER);
            p->AddDriverType(SERVER);
        },
        "SERVER can't be combined");
    // Asking for the instance before one was set trips an assertion on s_instance.
    EXPECT_DEATH(SingletonWrapperT<int>::GetInstance(), "s_instance");
}

TEST(Platform, LogToStdErrFollowsTheFlag)
{
    testing::internal::CaptureStderr();
    Platform::SetTraceToStdErr(false);
    Platform::LogToStdErr("hidden");
    Platform::SetTraceToStdErr(true);
    Platform::LogToStdErr("shown");
    Platform::SetTraceToStdErr(false);
    // Only the message logged while the flag was on appears, with a newline added.
    EXPECT_EQ("shown\n", testing::internal::GetCapturedStderr());
}

TEST(Platform, ProcessQueries)
{
    EXPECT_FALSE(Platform::GetCurrentUserName().empty());
    EXPECT_NE(std::string::npos, Platform::GetApplicationPath().find("SupportTests"));
    EXPECT_EQ(std::to_string(getpid()), Platform::GetCurrentProcessIdString());
    // An empty path counts as relative.
    EXPECT_TRUE(IsRelativePath(""));
    EXPECT_TRUE(IsRelativePath("./x"));
    EXPECT_TRUE(IsRelativePath("sub/file.ini"));
    EXPECT_FALSE(IsRelativePath("/etc/file.ini"));
    EXPECT_EQ(GetModuleDirectory() + GetModuleName(), GetModulePath());
}

namespace {
struct Counted
{
    // Counts constructions for the whole process and is never reset. It is atomic because several
    // threads may construct at once.
    static inline std::atomic<int> created{0};
    Counted() { ++created; }
};
struct CountedLazy : ThreadSafeLazy<Counted, CountedLazy, AutoPtr_DefaultDeallocator, void>
{
    Counted* DoCreateInstance() override { return new Counted; }
};
} // namespace

// Eight threads race into GetInstance; exactly one construction must happen and every thread must
// see the same pointer.
TEST(ThreadSafeLazy, CreatesOneInstanceAcrossThreads)
{
    CountedLazy lazy;
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = lazy.GetInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1, Counted::created);
    for (Counted* c : seen)
        EXPECT_EQ(seen[0], c);
}
