// The worker behind the double-buffered result fetch: while the reader consumes one page, the
// worker fills the next. It knows nothing of pages: it moves opaque page pointers between a queue
// of empty buffers and a bounded queue of filled ones and calls the owner's fetch callback. The
// null page is the end mark.
#pragma once

#include <cstdint>
#include <memory>

#include "Core/DSBlockingQueue.h"
#include "Thread.h"

namespace Corvo {
namespace DriverSupport {

class DSFetchThread : public Support::Thread
{
public:
    using Page = void*;
    // Non-zero hands the page to the reader; zero ends the worker (no more pages, or an error the
    // callback recorded where the reader finds it).
    using FetchCallback = int (*)(DSFetchThread* in_thread, void* in_context, Page io_page);

    // The worker polls its running flag between waits of this length.
    static constexpr uint32_t POLL_MILLISECONDS = 50;

    static std::unique_ptr<DSFetchThread> Create();
    ~DSFetchThread() override;

    // Never waits.
    void ReturnPage(Page in_page);
    void SetFetchCallback(FetchCallback in_callback) { m_callback = in_callback; }
    void SetFetchContext(void* in_context) { m_context = in_context; }

    // Makes the filled-page queue with one slot per empty buffer queued now, and starts the worker.
    void InitializeQueue();

    // Waits for the next filled page; the end mark when the worker stopped or the pages ran out.
    Page TakePage();
    // The same, waiting at most in_milliseconds (0: without limit); false when no page came, so
    // that the reader can look at its own reasons to stop between waits.
    bool TryTakePage(Page& out_page, uint32_t in_milliseconds);

    // Stops the worker and empties the filled queue; end marks then release a blocked reader and
    // a worker waiting for a buffer. Nothing happens before InitializeQueue.
    void DrainQueue();

    // Joins a worker that may still run, then destroys it.
    static void StopAndDelete(std::unique_ptr<DSFetchThread>& io_thread);

    uint64_t GetCapacity() const { return m_capacity; }

protected:
    void DoExecute() override;

private:
    DSFetchThread() = default;

    std::unique_ptr<DSBoundedBlockingQueue<Page>> m_fullQueue;
    DSBlockingQueue<Page> m_emptyQueue;
    FetchCallback m_callback = nullptr;
    void* m_context = nullptr;
    uint64_t m_capacity = 0;
};

} // namespace DriverSupport
} // namespace Corvo
