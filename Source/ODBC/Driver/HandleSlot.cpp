#include "Driver/HandleSlot.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Corvo.h"
#include "Driver/Driver.h"
#include "Driver/HandleGenerator.h"
#include "Driver/ObjectWithHandle.h"
#include "ErrorException.h"

namespace Corvo::ODBC {
// The process's slots: a directory of fixed chunks that never move. A lookup by number reads the
// directory, the chunk and the slot with acquire loads and takes no lock; adding a chunk takes the
// writers' lock, and a grown directory is published whole while the old one stays.
class HandleSlotTable
{
public:
    static HandleSlotTable& Get()
    {
        // Lives as long as the process: a handle may be looked at after everything else went.
        static HandleSlotTable* const s_table = new HandleSlotTable();
        return *s_table;
    }

    HandleSlot* Find(uint64_t in_number) const noexcept
    {
        const Directory* directory = m_directory.load(std::memory_order_acquire);
        const uint64_t chunk = in_number >> CHUNK_BITS;
        if ((nullptr == directory) || (chunk >= directory->m_size))
            return nullptr;
        HandleSlot* slots = directory->m_chunks[chunk].load(std::memory_order_acquire);
        return (nullptr != slots) ? &slots[in_number & (CHUNK_SIZE - 1)] : nullptr;
    }

    // A slot no object uses; freed slots are reused oldest first, so a stale handle names nothing
    // for as long as possible.
    HandleSlot* Take()
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        const uint64_t value = m_numbers->GenerateHandle();
        if (0 == value)
        {
            CORVO_THROW(Support::ErrorException(static_cast<Support::DiagState>(74) /* HY014 */, Support::ODBC_ERROR,
                                                u"TooManyHandles"));
        }
        const uint64_t number = value - 1;
        try
        {
            HandleSlot& slot = MakeRoom(number);
            slot.m_number = number;
            ++m_taken;
            return &slot;
        }
        catch (...)
        {
            // No room for the slot: its number goes back.
            m_numbers->RemoveHandle(value);
            throw;
        }
    }

    void GiveBack(const HandleSlot& in_slot)
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        m_numbers->RemoveHandle(in_slot.m_number + 1);
        --m_taken;
    }

    // With no slot taken, numbers start at 1 again (a new Driver's handles, as a process's first).
    void Restart()
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        if (0 == m_taken)
            m_numbers = std::make_unique<HandleGenerator>();
    }

    // Where the threads that wait for a slot's calls sleep: a few shared pairs, used only by frees.
    struct Waiters
    {
        std::mutex m_lock;
        std::condition_variable m_changed;
    };
    Waiters& WaitersOf(const HandleSlot* in_slot) noexcept
    {
        return m_waiters[(reinterpret_cast<std::uintptr_t>(in_slot) / sizeof(HandleSlot)) % WAITER_STRIPES];
    }

private:
    static constexpr uint64_t CHUNK_BITS = 8;
    static constexpr uint64_t CHUNK_SIZE = uint64_t{1} << CHUNK_BITS;
    static constexpr std::size_t WAITER_STRIPES = 16;

    struct Directory
    {
        explicit Directory(size_t in_size) : m_size(in_size), m_chunks(new std::atomic<HandleSlot*>[in_size]) {}
        size_t m_size;
        std::unique_ptr<std::atomic<HandleSlot*>[]> m_chunks;
    };

    // Under the writers' lock.
    HandleSlot& MakeRoom(uint64_t in_number)
    {
        const uint64_t chunk = in_number >> CHUNK_BITS;
        Directory* directory = m_directory.load(std::memory_order_relaxed);
        if ((nullptr == directory) || (chunk >= directory->m_size))
        {
            const size_t size = std::max<size_t>((nullptr == directory) ? 1 : 2 * directory->m_size, chunk + 1);
            auto grown = std::make_unique<Directory>(size);
            for (size_t i = 0; i < size; ++i)
            {
                grown->m_chunks[i].store((i < m_chunks.size()) ? m_chunks[i].get() : nullptr,
                                         std::memory_order_relaxed);
            }
            directory = grown.get();
            m_directories.push_back(std::move(grown));
            m_directory.store(directory, std::memory_order_release);
        }
        while (m_chunks.size() <= chunk)
        {
            m_chunks.push_back(std::make_unique<HandleSlot[]>(CHUNK_SIZE));
            directory->m_chunks[m_chunks.size() - 1].store(m_chunks.back().get(), std::memory_order_release);
        }
        return m_chunks[chunk][in_number & (CHUNK_SIZE - 1)];
    }

    // Under m_writeLock.
    std::unique_ptr<HandleGenerator> m_numbers = std::make_unique<HandleGenerator>();
    uint64_t m_taken = 0;
    std::atomic<Directory*> m_directory{nullptr};
    // Written under m_writeLock; they own the memory m_directory points into.
    std::vector<std::unique_ptr<Directory>> m_directories;
    std::vector<std::unique_ptr<HandleSlot[]>> m_chunks;
    std::mutex m_writeLock;
    Waiters m_waiters[WAITER_STRIPES];
};

void HandleSlot::RestartNumbers()
{
    HandleSlotTable::Get().Restart();
}

HandleKind HandleKindsOfType(SQLSMALLINT in_handleType)
{
    switch (in_handleType)
    {
        case SQL_HANDLE_ENV:
            return HANDLE_ENVIRONMENT;
        case SQL_HANDLE_DBC:
            return HANDLE_CONNECTION;
        case SQL_HANDLE_STMT:
            return HANDLE_STATEMENT;
        case SQL_HANDLE_DESC:
            return HANDLE_DESCRIPTOR;
        default:
            return HANDLE_NONE;
    }
}

// ---- The slot ---------------------------------------------------------------------------------------

HandleSlot* HandleSlot::Find(SQLHANDLE in_handle) noexcept
{
    if (nullptr == in_handle)
        return nullptr;
    if (Driver::AreHandlesAddresses())
        return static_cast<HandleSlot*>(in_handle);
    return HandleSlotTable::Get().Find(reinterpret_cast<std::uintptr_t>(in_handle) - 1);
}

HandleSlot* HandleSlot::Allocate(ObjectWithHandle* in_object, HandleKind in_kind)
{
    HandleSlot* slot = HandleSlotTable::Get().Take();
    slot->m_object.store(in_object, std::memory_order_relaxed);
    slot->m_kind.store(in_kind, std::memory_order_relaxed);
    // Published with the open mark: a call that gets in reads the object and the kind stored here.
    const uint64_t word = slot->m_word.load(std::memory_order_relaxed);
    slot->m_word.store((word & ~(CALLS | OPEN)) | OPEN, std::memory_order_release);
    return slot;
}

SQLHANDLE HandleSlot::GetHandle() const noexcept
{
    if (Driver::AreHandlesAddresses())
        return const_cast<HandleSlot*>(this);
    return reinterpret_cast<SQLHANDLE>(static_cast<std::uintptr_t>(m_number + 1));
}

void HandleSlot::Release() noexcept
{
    m_object.store(nullptr, std::memory_order_relaxed);
    m_kind.store(HANDLE_NONE, std::memory_order_relaxed);
    const uint64_t word = m_word.load(std::memory_order_relaxed);
    m_word.store(static_cast<uint64_t>(GenerationOf(word) + 1) << GENERATION_SHIFT, std::memory_order_release);
    Notify();
    try
    {
        HandleSlotTable::Get().GiveBack(*this);
    }
    catch (...)
    {
        // The number stays taken: a slot less for the process, nothing else.
    }
}

ObjectWithHandle* HandleSlot::GetObject(uint8_t in_kinds) const noexcept
{
    if (0 == (m_kind.load(std::memory_order_acquire) & in_kinds))
        return nullptr;
    return m_object.load(std::memory_order_acquire);
}

ObjectWithHandle* HandleSlot::Enter(uint8_t in_kinds, uint32_t& out_generation) noexcept
{
    uint64_t word = m_word.load(std::memory_order_acquire);
    for (;;)
    {
        if ((0 == (word & OPEN)) || (CALLS == (word & CALLS)))
            return nullptr;
        // Read between the load of the word and the exchange that expects it unchanged: a slot
        // given back and taken again in between fails the exchange, so these belong to the
        // object the call counts itself in on.
        const uint8_t kind = m_kind.load(std::memory_order_acquire);
        ObjectWithHandle* object = m_object.load(std::memory_order_acquire);
        if ((0 == (kind & in_kinds)) || (nullptr == object))
        {
            if (m_word.load(std::memory_order_acquire) == word)
                return nullptr;
            word = m_word.load(std::memory_order_acquire);
            continue;
        }
        if (m_word.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            out_generation = GenerationOf(word);
            return object;
        }
    }
}

void HandleSlot::Leave(uint32_t in_generation) noexcept
{
    uint64_t word = m_word.load(std::memory_order_acquire);
    for (;;)
    {
        if ((GenerationOf(word) != in_generation) || (0 == (word & CALLS)))
            return;
        if (m_word.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    // Only a free waits, and only on a withdrawn slot.
    if (0 == (word & OPEN))
        Notify();
}

bool HandleSlot::Withdraw() noexcept
{
    uint64_t word = m_word.load(std::memory_order_acquire);
    for (;;)
    {
        if (0 == (word & OPEN))
            return false;
        if (m_word.compare_exchange_weak(word, word & ~OPEN, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

void HandleSlot::WaitForCalls(uint32_t in_generation, uint32_t in_remaining) const noexcept
{
    const auto done = [&] {
        const uint64_t word = m_word.load(std::memory_order_acquire);
        return (GenerationOf(word) != in_generation) || ((word & CALLS) <= in_remaining);
    };
    if (done())
        return;
    HandleSlotTable::Waiters& waiters = HandleSlotTable::Get().WaitersOf(this);
    std::unique_lock<std::mutex> lock(waiters.m_lock);
    waiters.m_changed.wait(lock, done);
}

void HandleSlot::Notify() const noexcept
{
    HandleSlotTable::Waiters& waiters = HandleSlotTable::Get().WaitersOf(this);
    {
        // Between the waiter's look at the word and its sleep this lock is held: the change made
        // before taking it is seen by the look, or the sleeper is woken.
        std::lock_guard<std::mutex> lock(waiters.m_lock);
    }
    waiters.m_changed.notify_all();
}

// ---- Held handles -----------------------------------------------------------------------------------

thread_local HeldHandles* HeldHandles::t_innermost = nullptr;

HeldHandles::HeldHandles(uint8_t in_kinds, SQLHANDLE in_handle) noexcept
{
    Hold(0, in_kinds, in_handle);
    Push();
}

HeldHandles::HeldHandles(uint8_t in_kinds, SQLHANDLE in_handle, uint8_t in_otherKinds, SQLHANDLE in_other) noexcept
{
    Hold(0, in_kinds, in_handle);
    Hold(1, in_otherKinds, in_other);
    Push();
}

HeldHandles::HeldHandles(OfType, SQLSMALLINT in_handleType, SQLHANDLE in_handle) noexcept
{
    const HandleKind kinds = HandleKindsOfType(in_handleType);
    if (HANDLE_NONE != kinds)
        Hold(0, kinds, in_handle);
    Push();
}

void HeldHandles::Hold(int in_index, uint8_t in_kinds, SQLHANDLE in_handle) noexcept
{
    HandleSlot* slot = HandleSlot::Find(in_handle);
    if ((nullptr != slot) && (nullptr != slot->Enter(in_kinds, m_generations[in_index])))
        m_slots[in_index] = slot;
    else
        m_refused = true;
}

void HeldHandles::Push() noexcept
{
    m_outer = t_innermost;
    t_innermost = this;
}

bool HeldHandles::IsHeldHere(const HandleSlot* in_slot) noexcept
{
    if (nullptr == in_slot)
        return false;
    for (const HeldHandles* held = t_innermost; nullptr != held; held = held->m_outer)
    {
        for (int i = 0; i < 2; ++i)
        {
            // A slot the call's own free gave back, and that may name another object now, is no
            // longer held.
            if ((in_slot == held->m_slots[i]) && (in_slot->GetGeneration() == held->m_generations[i]))
                return true;
        }
    }
    return false;
}

bool HeldHandles::HoldValue(HandleSlot* in_slot, uint8_t in_kinds) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        // Given again (a connection's attribute that each of its statements takes): held already.
        if ((nullptr != in_slot) && (in_slot == m_slots[i]) && (in_slot->GetGeneration() == m_generations[i]))
            return nullptr != in_slot->GetObject(in_kinds);
        if (nullptr != m_slots[i])
            continue;
        if ((nullptr == in_slot) || (nullptr == in_slot->Enter(in_kinds, m_generations[i])))
            return false;
        m_slots[i] = in_slot;
        return true;
    }
    return false;
}

HeldHandles::~HeldHandles()
{
    t_innermost = m_outer;
    // The last touch of the handles: a free waiting for them may destroy the objects at once.
    for (int i = 1; i >= 0; --i)
    {
        if (nullptr != m_slots[i])
            m_slots[i]->Leave(m_generations[i]);
    }
}

bool HeldHandles::Withdraw() noexcept
{
    return (nullptr != m_slots[0]) && m_slots[0]->Withdraw();
}

void HeldHandles::WaitForOtherCalls() const noexcept
{
    if (nullptr != m_slots[0])
        m_slots[0]->WaitForCalls(m_generations[0], 1);
}

void WithdrawHandle(ObjectWithHandle* in_object, std::vector<WithdrawnHandle>& io_withdrawn)
{
    if (nullptr == in_object)
        return;
    HandleSlot* slot = in_object->GetSlot();
    if (nullptr == slot)
        return;
    // Read before the withdrawal: the generation of this object, whoever frees it.
    const uint32_t generation = slot->GetGeneration();
    slot->Withdraw();
    io_withdrawn.push_back({slot, generation});
}
} // namespace Corvo::ODBC
