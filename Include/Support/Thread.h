// The abstract worker thread: refuses a second start, tolerates concurrent joins, and never lets
// an exception of its work leave the thread.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "CriticalSection.h"

namespace Corvo {
namespace Support {

class IThreadObserver
{
public:
    virtual ~IThreadObserver() = default;
    virtual void OnThreadCompleted() = 0;
};

class Thread
{
public:
    explicit Thread(IThreadObserver* in_observer = nullptr);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Start();
    void Join();
    void Stop();
    bool IsRunning();
    void Execute();

    static unsigned StartThreadFunction(void* in_thread);
    static uint32_t GetCurrentThreadId();

protected:
    virtual void DoExecute() = 0;
    virtual void DoStop() {}

private:
    CriticalSection m_lock;
    std::unique_ptr<std::thread> m_thread;
    IThreadObserver* m_observer;
    bool m_isJoining = false;
    bool m_isRunning = false;
};

} // namespace Support
} // namespace Corvo
