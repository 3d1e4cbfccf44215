// Intrusive, atomically counted sharing: a new object starts at 0, the first SharedPtr makes it
// 1, and the object destroys itself when the count returns to 0.
#pragma once

#include <atomic>
#include <utility>

#include "Corvo.h"

namespace Corvo {
namespace Support {
class ThreadSafeSharedObject
{
public:
    void Retain() { CORVO_ASSERT(m_refCount.fetch_add(1u, std::memory_order_relaxed) + 1 != 0); }

    // The object must not be touched after a Release that may have been the last.
    void Release()
    {
        if (1u == m_refCount.fetch_sub(1u, std::memory_order_acq_rel))
        {
            Destroy();
        }
    }

    bool HasReferences() const { return 0u != m_refCount.load(std::memory_order_relaxed); }

    // For objects handed out with references already owed.
    void OverrideInitialReferenceCount(corvo_uint32 in_count)
    {
        CORVO_ASSERT(!HasReferences());
        m_refCount.exchange(in_count, std::memory_order_seq_cst);
    }

protected:
    ThreadSafeSharedObject() : m_refCount(0) {}
    ThreadSafeSharedObject(const ThreadSafeSharedObject&) : m_refCount(0) {}
    ThreadSafeSharedObject& operator=(const ThreadSafeSharedObject&) { return *this; }

    virtual ~ThreadSafeSharedObject() { CORVO_ASSERT(!m_refCount.load(std::memory_order_relaxed)); }

    // Called once, when the count falls to 0.
    virtual void Destroy() { delete this; }

private:
    std::atomic<corvo_uint32> m_refCount;
};

template <typename T>
class SharedPtr
{
public:
    SharedPtr() noexcept : m_object(nullptr) {}

    SharedPtr(T* in_object) : m_object(in_object)
    {
        if (nullptr != m_object)
        {
            m_object->Retain();
        }
    }

    SharedPtr(const SharedPtr& in_other) : SharedPtr(in_other.m_object) {}

    template <typename U>
    SharedPtr(const SharedPtr<U>& in_other) : SharedPtr(in_other.Get())
    {}

    SharedPtr(SharedPtr&& io_other) noexcept : m_object(io_other.m_object) { io_other.m_object = nullptr; }

    ~SharedPtr()
    {
        if (nullptr != m_object)
        {
            m_object->Release();
        }
    }

    // Retains the new object before releasing the old one, so assigning an object to itself
    // through another SharedPtr is safe.
    SharedPtr& operator=(const SharedPtr& in_other)
    {
        if (this != &in_other)
        {
            Reset(in_other.m_object);
        }
        return *this;
    }

    SharedPtr& operator=(SharedPtr&& io_other) noexcept
    {
        if (this != &io_other)
        {
            T* old = m_object;
            m_object = io_other.m_object;
            io_other.m_object = nullptr;
            if (nullptr != old)
            {
                old->Release();
            }
        }
        return *this;
    }

    void Reset(T* in_object = nullptr)
    {
        if (nullptr != in_object)
        {
            in_object->Retain();
        }
        T* old = m_object;
        m_object = in_object;
        if (nullptr != old)
        {
            old->Release();
        }
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    bool IsNull() const { return nullptr == m_object; }
    explicit operator bool() const { return nullptr != m_object; }

private:
    T* m_object;
};
} // namespace Support
} // namespace Corvo
