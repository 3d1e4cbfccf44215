// The base of every object the driver hands out an ODBC handle for (environment, connection,
// statement, descriptor). The handle is SQL_INVALID_HANDLE until the Driver's map registers it; the
// slot is the one the handle leads to (HandleSlot.h), null for an object without a Driver.
#pragma once

#include <atomic>

#include <sql.h>

#include "Corvo.h"

namespace Corvo::ODBC {
class HandleSlot;

class ObjectWithHandle
{
public:
    ObjectWithHandle() = default;
    virtual ~ObjectWithHandle() = default;
    ObjectWithHandle(const ObjectWithHandle&) = delete;
    ObjectWithHandle& operator=(const ObjectWithHandle&) = delete;

    SQLHANDLE GetHandle() const { return m_handle.load(std::memory_order_acquire); }

    void SetHandle(SQLHANDLE in_handle)
    {
        CORVO_ASSERT(INVALID_HANDLE_VALUE != in_handle && "Can't set SQL_INVALID_HANDLE as handle value.");
        m_handle.store(in_handle, std::memory_order_release);
        OnHandleSet(in_handle);
    }

    HandleSlot* GetSlot() const { return m_slot.load(std::memory_order_acquire); }
    void SetSlot(HandleSlot* in_slot) { m_slot.store(in_slot, std::memory_order_release); }

    // SQL_INVALID_HANDLE (-2) as a handle value.
    static inline const SQLHANDLE INVALID_HANDLE_VALUE = reinterpret_cast<SQLHANDLE>(static_cast<intptr_t>(-2));

protected:
    // Called with every new handle; the statement names its default cursor here.
    virtual void OnHandleSet(SQLHANDLE in_handle) {}

private:
    // Atomic: another thread's free looks for a handle among its parent's children (a statement's
    // among the connection's) while a child that is being allocated gets its own.
    std::atomic<SQLHANDLE> m_handle{INVALID_HANDLE_VALUE};
    std::atomic<HandleSlot*> m_slot{nullptr};
};
} // namespace Corvo::ODBC
