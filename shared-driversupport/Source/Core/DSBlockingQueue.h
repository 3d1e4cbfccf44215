// Blocking first-in, first-out queues through which the page-prefetch worker and the reading
// thread hand page buffers to each other. Waits sleep on counting semaphores; the lock covers only
// constant-time work on the store and is never held while a thread waits.
#pragma once

#include <cstdint>
#include <deque>
#include <new>

#include "CriticalSection.h"
#include "Semaphore.h"
#include "SupportError.h"
#include "SupportException.h"

namespace Corvo {
namespace DriverSupport {

template <typename T>
class DSBlockingQueue
{
public:
    DSBlockingQueue() : m_available(0) {}
    DSBlockingQueue(const DSBlockingQueue&) = delete;
    DSBlockingQueue& operator=(const DSBlockingQueue&) = delete;

    // Never waits for room. The element is stored before it is announced, so a consumer whose
    // wait succeeds always finds one.
    void Push(const T& in_element)
    {
        {
            Support::CriticalSectionLock lock(m_lock);
            m_store.push_back(in_element);
        }
        m_available.Up();
    }

    void Pop(T& out_element)
    {
        m_available.Down();
        TakeFront(out_element);
    }

    // 0 waits without limit; otherwise false, with nothing changed, when no element came in time.
    bool TryPop(T& out_element, uint32_t in_milliseconds)
    {
        if (0 == in_milliseconds)
        {
            Pop(out_element);
            return true;
        }
        if (!m_available.Down(in_milliseconds))
            return false;
        TakeFront(out_element);
        return true;
    }

    bool IsEmpty()
    {
        Support::CriticalSectionLock lock(m_lock);
        return m_store.empty();
    }

    uint64_t GetSize()
    {
        Support::CriticalSectionLock lock(m_lock);
        return m_store.size();
    }

private:
    void TakeFront(T& out_element)
    {
        Support::CriticalSectionLock lock(m_lock);
        out_element = m_store.front();
        m_store.pop_front();
    }

    Support::CriticalSection m_lock;
    Support::Semaphore m_available;
    std::deque<T> m_store;
};

template <typename T>
class DSBoundedBlockingQueue
{
public:
    explicit DSBoundedBlockingQueue(uint32_t in_capacity) : m_freeSlots(CheckedCapacity(in_capacity)) {}
    DSBoundedBlockingQueue(const DSBoundedBlockingQueue&) = delete;
    DSBoundedBlockingQueue& operator=(const DSBoundedBlockingQueue&) = delete;

    void Push(const T& in_element)
    {
        m_freeSlots.Down();
        StoreInSlot(in_element);
    }

    // 0 waits without limit; otherwise false, storing nothing, when no slot came free in time.
    bool TryPush(const T& in_element, uint32_t in_milliseconds)
    {
        if (0 == in_milliseconds)
        {
            Push(in_element);
            return true;
        }
        if (!m_freeSlots.Down(in_milliseconds))
            return false;
        StoreInSlot(in_element);
        return true;
    }

    void Pop(T& out_element)
    {
        m_queue.Pop(out_element);
        m_freeSlots.Up();
    }

    // 0 waits without limit; otherwise false, with nothing changed, when no element came in time.
    bool TryPop(T& out_element, uint32_t in_milliseconds)
    {
        if (!m_queue.TryPop(out_element, in_milliseconds))
            return false;
        m_freeSlots.Up();
        return true;
    }

    bool IsEmpty() { return m_queue.IsEmpty(); }
    uint64_t GetSize() { return m_queue.GetSize(); }

private:
    // A store that cannot grow gives its slot back, so the capacity stays whole.
    void StoreInSlot(const T& in_element)
    {
        try
        {
            m_queue.Push(in_element);
        }
        catch (const std::bad_alloc&)
        {
            m_freeSlots.Up();
            throw;
        }
    }

    static int32_t CheckedCapacity(uint32_t in_capacity)
    {
        if (in_capacity > static_cast<uint32_t>(INT32_MAX))
            throw Support::SupportException(Support::SI_ERR_SEM_MAX_VALUE);
        return static_cast<int32_t>(in_capacity);
    }

    Support::Semaphore m_freeSlots;
    DSBlockingQueue<T> m_queue;
};

} // namespace DriverSupport
} // namespace Corvo
