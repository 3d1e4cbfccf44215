#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Common/Watchdog.h"
#include "Core/DSFetchThread.h"

using namespace Corvo::DriverSupport;
using Clock = std::chrono::steady_clock;

namespace {
// A source of numbered pages; each buffer is an int that the callback fills.
struct Source
{
    std::atomic<int> next{1};
    int last = 0;
    std::atomic<int> calls{0};
    // Pages filled and handed back to the worker.
    std::atomic<int> filled{0};
    std::chrono::milliseconds delay{0};
};

int FillPage(DSFetchThread*, void* in_context, void* io_page)
{
    auto* source = static_cast<Source*>(in_context);
    ++source->calls;
    if (source->delay.count())
        std::this_thread::sleep_for(source->delay);
    if (source->next > source->last)
        return 0;
    *static_cast<int*>(io_page) = source->next++;
    ++source->filled;
    return 1;
}

struct Worker
{
    explicit Worker(Source& io_source) : thread(DSFetchThread::Create())
    {
        thread->ReturnPage(&buffers[0]);
        thread->ReturnPage(&buffers[1]);
        thread->SetFetchCallback(&FillPage);
        thread->SetFetchContext(&io_source);
        thread->InitializeQueue();
    }

    void Stop()
    {
        if (thread->IsRunning())
            thread->DrainQueue();
        thread->Join();
        DSFetchThread::StopAndDelete(thread);
    }

    int buffers[2] = {0, 0};
    std::unique_ptr<DSFetchThread> thread;
};
} // namespace

TEST(DSFetchThreadTest, DeliversEveryPageOnceInOrderThenTheEndMark)
{
    for (int pages : {0, 1, 5})
    {
        SCOPED_TRACE(pages);
        Source source;
        source.last = pages;
        Worker worker(source);
        EXPECT_EQ(2u, worker.thread->GetCapacity());
        std::vector<int> seen;
        while (void* page = worker.thread->TakePage())
        {
            seen.push_back(*static_cast<int*>(page));
            worker.thread->ReturnPage(page);
        }
        std::vector<int> expected;
        for (int i = 1; i <= pages; ++i)
            expected.push_back(i);
        EXPECT_EQ(expected, seen);
        worker.Stop();
        EXPECT_EQ(pages + 1, source.calls.load());
    }
}

TEST(DSFetchThreadTest, StopWhileBothBuffersWaitFilled)
{
    Source source;
    source.last = 1000;
    Worker worker(source);
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "a stop while both buffers wait filled");
    // The reader takes nothing: the worker fills both buffers, then waits for an empty one.
    while (source.filled < 2)
        std::this_thread::yield();
    worker.Stop();
    EXPECT_LE(source.calls.load(), 3);
}

TEST(DSFetchThreadTest, StopWakesAReaderAndWaitsForTheRequestInFlight)
{
    Source source;
    source.last = 1000;
    source.delay = std::chrono::milliseconds(150);
    Worker worker(source);
    std::atomic<bool> gotEnd{false};
    std::thread reader([&] {
        // Take pages until the end mark; the stop below must release this wait.
        while (void* page = worker.thread->TakePage())
            worker.thread->ReturnPage(page);
        gotEnd = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    worker.thread->DrainQueue();
    reader.join();
    EXPECT_TRUE(gotEnd);
    worker.thread->Join();
    const int calls = source.calls.load();
    DSFetchThread::StopAndDelete(worker.thread);
    EXPECT_EQ(calls, source.calls.load());
}

TEST(DSFetchThreadTest, DrainBeforeStartAndDeleteOfAnEndedWorker)
{
    auto idle = DSFetchThread::Create();
    idle->DrainQueue();
    EXPECT_FALSE(idle->IsRunning());
    DSFetchThread::StopAndDelete(idle);
    EXPECT_EQ(nullptr, idle);

    Source source;
    Worker worker(source);
    EXPECT_EQ(nullptr, worker.thread->TakePage());
    worker.thread->Join();
    DSFetchThread::StopAndDelete(worker.thread);
}
