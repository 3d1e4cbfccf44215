// Re-entrant lock of the system, with a scoped lock and a scoped release.
#pragma once

#include <mutex>

namespace Corvo {
namespace Support {

class CriticalSection
{
public:
    CriticalSection() = default;
    virtual ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter()
    {
        if (m_hasReadPass) [[unlikely]]
        {
            EnterWithReadPass();
            return;
        }
        m_mutex.lock();
    }
    void Leave() { m_mutex.unlock(); }

protected:
    friend class ConditionVariable;
    // A section whose pass holder reads without entering (BiasedSection.h) enters its own way.
    virtual void EnterWithReadPass() { m_mutex.lock(); }

    std::recursive_mutex m_mutex;
    bool m_hasReadPass = false;
};

class CriticalSectionLock
{
public:
    explicit CriticalSectionLock(CriticalSection& io_section) : m_section(&io_section) { m_section->Enter(); }
    explicit CriticalSectionLock(CriticalSection* io_section) : CriticalSectionLock(*io_section) {}
    ~CriticalSectionLock() { m_section->Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection* m_section;
};

// Leaves a held section for the scope and enters it again at the end, also during unwinding.
class CriticalSectionUnlock
{
public:
    explicit CriticalSectionUnlock(CriticalSection& io_section) : m_section(&io_section) { m_section->Leave(); }
    ~CriticalSectionUnlock() { m_section->Enter(); }
    CriticalSectionUnlock(const CriticalSectionUnlock&) = delete;
    CriticalSectionUnlock& operator=(const CriticalSectionUnlock&) = delete;

private:
    CriticalSection* m_section;
};

} // namespace Support
} // namespace Corvo
