// Process-wide singleton holders: SingletonWrapperT, a pointer set once at start-up, and
// ThreadSafeLazy, an object created on first use under a lock.
#pragma once

#include <atomic>

#include "Corvo.h"
#include "CriticalSection.h"

namespace Corvo {
namespace Support {

template <typename T>
class SingletonWrapperT
{
public:
    static T* GetInstance()
    {
        CORVO_ASSERT(s_instance);
        return s_instance;
    }

    // Replaces (and deletes) the current instance.
    static void SetInstance(T* in_instance)
    {
        CORVO_ASSERT(in_instance);
        T* old = s_instance;
        s_instance = in_instance;
        if (old != in_instance)
            delete old;
    }

    static bool HasInstance() { return s_instance != nullptr; }

    // Deletes the instance and clears the pointer (shut-down).
    static void DeleteInstance()
    {
        delete s_instance;
        s_instance = nullptr;
    }

private:
    static inline T* s_instance = nullptr;
};

struct AutoPtr_DefaultDeallocator
{
    template <typename T>
    void operator()(T* in_instance) const
    {
        delete in_instance;
    }
};

struct NonDeleter
{
    template <typename T>
    void operator()(T*) const
    {}
};

// TSingleton overrides the DoCreateInstance it needs; TDeleter disposes of the instance.
template <typename T, typename TSingleton, typename TDeleter, typename TConcreteCreator>
class ThreadSafeLazy
{
public:
    ThreadSafeLazy() = default;
    virtual ~ThreadSafeLazy()
    {
        if (T* instance = m_instance.load())
            TDeleter()(instance);
    }
    ThreadSafeLazy(const ThreadSafeLazy&) = delete;
    ThreadSafeLazy& operator=(const ThreadSafeLazy&) = delete;

    T* GetInstance(const TConcreteCreator* in_creator = nullptr)
    {
        if (T* instance = m_instance.load(std::memory_order_acquire))
            return instance;
        CriticalSectionLock lock(m_lock);
        if (!m_instance.load(std::memory_order_relaxed))
        {
            T* result = in_creator ? CreateWith(in_creator) : Create();
            CORVO_ASSERT(result);
            m_instance.store(result, std::memory_order_release);
        }
        return m_instance.load(std::memory_order_relaxed);
    }

protected:
    virtual T* DoCreateInstance(const TConcreteCreator*)
    {
        CORVO_ABORT("%s", "Implement DoCreateInstance(const TConcreteCreator*) in your ThreadSafeLazy subclass");
    }
    virtual T* DoCreateInstance() { CORVO_ABORT("%s", "Implement DoCreateInstance() in your ThreadSafeLazy subclass"); }
    virtual T* CreateWith(const TConcreteCreator* in_creator) { return DoCreateInstance(in_creator); }
    virtual T* Create() { return DoCreateInstance(); }

private:
    CriticalSection m_lock;
    std::atomic<T*> m_instance{nullptr};
};

} // namespace Support
} // namespace Corvo
