/*
 * Runs DoExecute on a std::thread that the object owns, with m_lock guarding the running and
 * joining flags. Start spawns the thread and marks it running. Execute, on the new thread, traces
 * any exception, clears the flag and then tells the observer. Join waits outside the lock and then
 * frees the thread object, and the destructor joins.
 */
#include "Thread.h"

#include <system_error>
#include <unistd.h>

#include "Corvo.h"
#include "Exceptions/SupportErrors.h"

namespace Corvo {
namespace Support {

Thread::Thread(IThreadObserver* in_observer) : m_observer(in_observer)
{}

Thread::~Thread()
{
    Join();
}

void Thread::Start()
{
    CriticalSectionLock lock(m_lock);
    if (m_isRunning)
        Errors::ThrowProduct(CORVO_THROW_SITE("ProductException(L\"ThreadAlreadyStarted\")"), "ThreadAlreadyStarted");
    CORVO_ASSERT(!m_thread);
    try
    {
        // The lock is held while the thread starts, so it cannot clear m_isRunning before it is set.
        m_thread = std::make_unique<std::thread>(&Thread::StartThreadFunction, this);
    }
    catch (const std::system_error&)
    {
        Errors::ThrowProduct(CORVO_THROW_SITE("ProductException(L\"ThreadCreationFailed\")"), "ThreadCreationFailed");
    }
    m_isRunning = true;
}

unsigned Thread::StartThreadFunction(void* in_thread)
{
    CORVO_ASSERT(in_thread);
    static_cast<Thread*>(in_thread)->Execute();
    return 0;
}

void Thread::Execute()
{
    try
    {
        DoExecute();
    }
    catch (...)
    {
        Errors::TraceCurrentException("Corvo::Support::Thread::Execute");
    }
    {
        CriticalSectionLock lock(m_lock);
        m_isRunning = false;
    }
    if (m_observer)
        m_observer->OnThreadCompleted();
}

void Thread::Join()
{
    std::thread* thread;
    {
        CriticalSectionLock lock(m_lock);
        // A second Join that arrives while one is already under way returns at once instead of
        // joining the same thread twice, so it does not wait for the first to finish.
        if (m_isJoining || !m_thread)
            return;
        m_isJoining = true;
        thread = m_thread.get();
    }
    try
    {
        // The join runs without the lock because Execute must take that lock to clear m_isRunning
        // before the thread can end.
        thread->join();
    }
    catch (const std::system_error& e)
    {
        CORVO_ABORT("WaitForSingleObject() failed: %s", e.what());
    }
    CriticalSectionLock lock(m_lock);
    m_thread.reset();
    m_isJoining = false;
}

void Thread::Stop()
{
    CriticalSectionLock lock(m_lock);
    if (m_isRunning)
    {
        // Stop calls DoStop under the lock and clears the flag itself, but it does not wait for
        // the thread to end.
        DoStop();
        m_isRunning = false;
    }
}

bool Thread::IsRunning()
{
    CriticalSectionLock lock(m_lock);
    return m_isRunning;
}

uint32_t Thread::GetCurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

} // namespace Support
} // namespace Corvo
