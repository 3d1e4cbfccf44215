// Where an ODBC handle leads: a slot that outlives every object it ever named. A call looks its
// handle's slot up and counts itself in there before it reads anything of the object, and counts
// itself out there after its last touch of it; a free withdraws the slot at once, so that every
// later call is refused without reading the object, waits there for the calls inside to leave, and
// only then destroys the object and gives the slot back for another object. Slots are never
// freed (the table lives as long as the process), so a handle that is stale, or that names a
// slot given back, is still safe to look at: it names nothing, or a newer object of its own kind.
//
// A handle is the slot's address, or with handle validation on (EnableODBCHandleValidation) the
// slot's number plus 1, which the table checks; a number beyond the table names nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <sql.h>

namespace Corvo::ODBC {
class ObjectWithHandle;

// The kinds of objects a handle names, as bits so that a call may accept several.
enum HandleKind : uint8_t
{
    HANDLE_NONE = 0,
    HANDLE_ENVIRONMENT = 1,
    HANDLE_CONNECTION = 2,
    HANDLE_STATEMENT = 4,
    // A statement's IRD or IPD.
    HANDLE_IMPL_DESCRIPTOR = 8,
    // An ARD or APD: a statement's own, or one the application allocated.
    HANDLE_APP_DESCRIPTOR = 16,
    HANDLE_DESCRIPTOR = HANDLE_IMPL_DESCRIPTOR | HANDLE_APP_DESCRIPTOR,
};

// The kinds a handle of an ODBC handle type may name; HANDLE_NONE for another type.
HandleKind HandleKindsOfType(SQLSMALLINT in_handleType);

class HandleSlot
{
public:
    // The slot a handle names, or null (the null handle, a number beyond the table). With handles as
    // addresses the handle is trusted to be one the driver gave out, as the driver manager ensures.
    static HandleSlot* Find(SQLHANDLE in_handle) noexcept;

    // A slot for a new object, open to calls; with its handle (in the mode of the driver's setting).
    static HandleSlot* Allocate(ObjectWithHandle* in_object, HandleKind in_kind);
    SQLHANDLE GetHandle() const noexcept;

    // A new Driver's handles: with no slot taken, the numbers of validated handles start at 1 again.
    static void RestartNumbers();

    // Gives the slot back once its object is destroyed: the calls still counted (the freeing
    // call's own) are dropped, and the slot may name another object afterwards.
    void Release() noexcept;

    // The object while the slot names one of the kinds in in_kinds, else null. A caller reads the
    // object only while it is counted in (or while it frees it).
    ObjectWithHandle* GetObject(uint8_t in_kinds) const noexcept;
    HandleKind GetKind() const noexcept { return static_cast<HandleKind>(m_kind.load(std::memory_order_acquire)); }

    // Counts a call in while the slot is open and names one of in_kinds: its object, and the
    // slot's generation for Leave; null when it is withdrawn, given back or of another kind.
    ObjectWithHandle* Enter(uint8_t in_kinds, uint32_t& out_generation) noexcept;
    // Counts the call out, unless the slot was given back since (the freeing call's own count).
    void Leave(uint32_t in_generation) noexcept;

    // Closes the slot to calls; true for the caller that closed it (the one that frees the
    // object), false when it was closed already.
    bool Withdraw() noexcept;
    // The generation of the object it names now.
    uint32_t GetGeneration() const noexcept { return GenerationOf(m_word.load(std::memory_order_acquire)); }
    // Waits until at most in_remaining calls of the object of in_generation are inside, or the
    // slot has been given back. Only for a withdrawn slot: an open one may never empty.
    void WaitForCalls(uint32_t in_generation, uint32_t in_remaining) const noexcept;
    bool IsOpen() const noexcept { return 0 != (m_word.load(std::memory_order_acquire) & OPEN); }

    // The calls inside now (a disconnect looks for a statement another thread still frees).
    uint32_t GetCallCount() const noexcept { return static_cast<uint32_t>(m_word.load() & CALLS); }

    HandleSlot() = default;
    HandleSlot(const HandleSlot&) = delete;
    HandleSlot& operator=(const HandleSlot&) = delete;

private:
    friend class HandleSlotTable;

    // The word: the calls inside (bits 0-31), open (bit 32), the generation (bits 33-63), which
    // every Release advances. One compare-exchange decides whether a call gets in, and a call
    // that leaves touches only this word.
    static constexpr uint64_t CALLS = 0xFFFFFFFFu;
    static constexpr uint64_t OPEN = uint64_t{1} << 32;
    static constexpr int GENERATION_SHIFT = 33;
    static uint32_t GenerationOf(uint64_t in_word) { return static_cast<uint32_t>(in_word >> GENERATION_SHIFT); }
    // Wakes the threads waiting on the slot (WaitForCalls).
    void Notify() const noexcept;

    std::atomic<uint64_t> m_word{0};
    std::atomic<ObjectWithHandle*> m_object{nullptr};
    std::atomic<uint8_t> m_kind{HANDLE_NONE};
    uint64_t m_number = 0;
};

// The handles one call holds, from its entry to its return (at most two: SQLCopyDesc's), known to
// the thread while it holds them: the C interface finds an object only through a handle its call
// holds (IsHeldHere), so a call whose handle was withdrawn, or of another kind, finds nothing and
// answers SQL_INVALID_HANDLE without touching it.
class HeldHandles
{
public:
    // A handle of the kinds given; the null handle is never held.
    HeldHandles(uint8_t in_kinds, SQLHANDLE in_handle) noexcept;
    HeldHandles(uint8_t in_kinds, SQLHANDLE in_handle, uint8_t in_otherKinds, SQLHANDLE in_other) noexcept;
    // A handle of an ODBC handle type (SQL_HANDLE_ENV ...); an unknown type holds nothing.
    enum OfType
    {
        OF_TYPE
    };
    HeldHandles(OfType, SQLSMALLINT in_handleType, SQLHANDLE in_handle) noexcept;
    // None: the first environment's allocation.
    HeldHandles() noexcept { Push(); }
    ~HeldHandles();
    HeldHandles(const HeldHandles&) = delete;
    HeldHandles& operator=(const HeldHandles&) = delete;

    // Whether a call of this thread holds the slot now (of the object it entered).
    static bool IsHeldHere(const HandleSlot* in_slot) noexcept;
    // Holds one more handle for the rest of the call: one it was given as a value (a descriptor for
    // SQL_ATTR_APP_ROW_DESC), whose slot the caller found under the lock of the list that names its
    // object. False when the slot is withdrawn (its object is being freed), names another kind, or
    // the call holds two handles already.
    bool HoldValue(HandleSlot* in_slot, uint8_t in_kinds) noexcept;
    // The handles of the innermost call of this thread (a free works on its own).
    static HeldHandles* OfThisCall() noexcept { return t_innermost; }
    // Whether the innermost call of this thread was refused a handle it names (withdrawn, stale, of
    // another kind or null). Such a call holds nothing alive, not even the Driver (the last
    // environment's free may destroy it meanwhile): it answers SQL_INVALID_HANDLE touching nothing
    // but its outputs.
    static bool IsRefusedHere() noexcept { return (nullptr != t_innermost) && t_innermost->m_refused; }

    // For the free of the (first) handle: closes its slot to calls (false when another free did
    // first) and waits for every call but this one to leave. A withdrawal is final.
    bool Withdraw() noexcept;
    void WaitForOtherCalls() const noexcept;

private:
    void Hold(int in_index, uint8_t in_kinds, SQLHANDLE in_handle) noexcept;
    void Push() noexcept;

    HandleSlot* m_slots[2] = {nullptr, nullptr};
    uint32_t m_generations[2] = {0, 0};
    // The call this one runs inside on the same thread (SQLCancelHandle calls SQLCancel).
    HeldHandles* m_outer = nullptr;
    bool m_refused = false;
    static thread_local HeldHandles* t_innermost;
};

// A handle an implicit free closes (a disconnect's statements, a statement's descriptors): the
// slot and the generation to wait for.
struct WithdrawnHandle
{
    HandleSlot* m_slot = nullptr;
    uint32_t m_generation = 0;
    // Waits until no call of that object is inside any more (or it was freed meanwhile).
    void WaitForCalls() const noexcept
    {
        if (nullptr != m_slot)
            m_slot->WaitForCalls(m_generation, 0);
    }
};

// Closes the handle's slot to calls (whoever closed it first frees the object) and notes what to
// wait for; nothing for an object without a slot (the handle classes' own tests).
void WithdrawHandle(ObjectWithHandle* in_object, std::vector<WithdrawnHandle>& io_withdrawn);
} // namespace Corvo::ODBC
