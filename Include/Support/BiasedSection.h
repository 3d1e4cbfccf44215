// A re-entrant lock that one thread at a time may skip for short reads. The thread that holds the
// pass reads without entering the lock and without any atomic read-modify-write: it announces the
// read with a plain store and checks that it still holds the pass. Every other thread that enters
// the lock first takes the pass back and waits for a read in progress to end; the next locked
// call of a thread may give the pass again.
//
// The two sides never fence alike (an asymmetric Dekker handshake): the reader stores its mark and
// loads the holder with only the compiler kept from reordering them, and the thread that takes
// the pass back clears the holder and then makes every running thread of the process pass a full
// memory barrier (membarrier on Linux) before it loads the mark. So either it sees the mark and
// waits, or the reader sees the pass gone and takes the lock instead. Where the process cannot
// have that barrier nobody gets the pass, and where ThreadSanitizer watches (it cannot see the
// barrier) neither: every caller then enters the lock. A barrier refused after passes went out (a
// seccomp filter the application installed since) ends the passes the same way; each one still
// out is taken back with every thread of the process made to pass a context switch instead.
//
// A read without the lock must never enter this lock (a thread that takes the pass back holds it
// while it waits for the read): an entry during one's own read is a programming error and aborts.
#pragma once

#include <atomic>
#include <thread>

#include "CriticalSection.h"

namespace Corvo::Support {
class BiasedSection final : public CriticalSection
{
public:
    BiasedSection() { m_hasReadPass = true; }

    // On the calling thread: begins a read without the lock when the thread holds the pass, and
    // answers whether it did. A read that began ends with EndRead.
    bool TryBeginRead() noexcept
    {
        const std::thread::id self = std::this_thread::get_id();
        if (m_passHolder.load(std::memory_order_relaxed) != self)
            return false;
        m_reading.store(true, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (m_passHolder.load(std::memory_order_relaxed) == self)
            return true;
        EndRead();
        return false;
    }
    void EndRead() noexcept { m_reading.store(false, std::memory_order_release); }

    // The caller holds the lock: gives the pass to the calling thread, where the process allows it.
    void GivePass() noexcept;
    // The caller holds the lock: no thread holds the pass afterwards.
    void TakePassBack() noexcept;

private:
    void EnterWithReadPass() override;

    std::atomic<std::thread::id> m_passHolder{};
    std::atomic<bool> m_reading{false};
};

// A read without the lock for the scope when the calling thread holds the pass (true then).
class BiasedSectionRead
{
public:
    explicit BiasedSectionRead(BiasedSection& io_section) noexcept
        : m_section(io_section.TryBeginRead() ? &io_section : nullptr)
    {}
    ~BiasedSectionRead()
    {
        if (nullptr != m_section)
            m_section->EndRead();
    }
    BiasedSectionRead(const BiasedSectionRead&) = delete;
    BiasedSectionRead& operator=(const BiasedSectionRead&) = delete;
    explicit operator bool() const noexcept { return nullptr != m_section; }

private:
    BiasedSection* m_section;
};
} // namespace Corvo::Support
