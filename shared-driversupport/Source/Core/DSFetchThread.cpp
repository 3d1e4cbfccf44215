#include "Core/DSFetchThread.h"

#include <limits>

#include "ProcessExit.h"

namespace Corvo {
namespace DriverSupport {

std::unique_ptr<DSFetchThread> DSFetchThread::Create()
{
    return std::unique_ptr<DSFetchThread>(new DSFetchThread());
}

DSFetchThread::~DSFetchThread()
{
    // The base joins too, but only after these members are gone; the worker uses them to the end.
    Join();
    if (m_fullQueue)
    {
        while (!m_fullQueue->IsEmpty())
        {
            Page dropped = nullptr;
            m_fullQueue->Pop(dropped);
        }
    }
}

void DSFetchThread::ReturnPage(Page in_page)
{
    m_emptyQueue.Push(in_page);
}

void DSFetchThread::InitializeQueue()
{
    m_capacity = m_emptyQueue.GetSize();
    const uint32_t capacity = m_capacity > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                                : static_cast<uint32_t>(m_capacity);
    m_fullQueue = std::make_unique<DSBoundedBlockingQueue<Page>>(capacity);
    Start();
}

DSFetchThread::Page DSFetchThread::TakePage()
{
    Page page = nullptr;
    m_fullQueue->Pop(page);
    return page;
}

bool DSFetchThread::TryTakePage(Page& out_page, uint32_t in_milliseconds)
{
    out_page = nullptr;
    return m_fullQueue->TryPop(out_page, in_milliseconds);
}

void DSFetchThread::DoExecute()
{
    while (IsRunning())
    {
        Page page = nullptr;
        while (!m_emptyQueue.TryPop(page, POLL_MILLISECONDS))
        {
            if (!IsRunning())
                return;
        }
        // The end mark in the empty queue is the owner telling the worker to leave.
        if ((nullptr == page) || !IsRunning())
            return;

        int more = 0;
        if (m_callback)
        {
            // The fetch touches the driver's static objects (the transfer, the log, its errors):
            // the process's exit waits for one under way, and none begins after it.
            const Support::ProcessExit::Work work;
            more = m_callback(this, m_context, page);
        }
        if (!IsRunning())
            return;

        if (0 == more)
        {
            // A reader may be blocked in TakePage. Once stopped, the drain posts the end mark for
            // it, so a worker that waits here for a slot cannot hold up the join.
            while (!m_fullQueue->TryPush(nullptr, POLL_MILLISECONDS))
            {
                if (!IsRunning())
                    return;
            }
            return;
        }

        while (!m_fullQueue->TryPush(page, POLL_MILLISECONDS))
        {
            if (!IsRunning())
                return;
        }
    }
}

void DSFetchThread::DrainQueue()
{
    if (!m_fullQueue)
        return;
    Stop();
    while (!m_fullQueue->IsEmpty())
    {
        Page dropped = nullptr;
        m_fullQueue->Pop(dropped);
    }
    // Any entry left in the filled queue (the worker's own end mark or last page) wakes a reader
    // as well, so a queue without a free slot needs no further mark.
    while (!m_fullQueue->TryPush(nullptr, POLL_MILLISECONDS))
    {
        if (!m_fullQueue->IsEmpty() || (0 == m_capacity))
            break;
    }
    m_emptyQueue.Push(nullptr);
}

void DSFetchThread::StopAndDelete(std::unique_ptr<DSFetchThread>& io_thread)
{
    if (!io_thread)
        return;
    io_thread->Join();
    io_thread.reset();
}

} // namespace DriverSupport
} // namespace Corvo
