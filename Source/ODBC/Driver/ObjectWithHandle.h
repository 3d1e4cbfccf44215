// The base of every object the driver hands out an ODBC handle for (environment, connection,
// statement, descriptor). The handle is SQL_INVALID_HANDLE until the Driver's map registers it; the
// slot is the one the handle leads to (HandleSlot.h), null for an object without a Driver.
#pragma once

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

    SQLHANDLE GetHandle() const { return m_handle; }

    void SetHandle(SQLHANDLE in_handle)
    {
        CORVO_ASSERT(INVALID_HANDLE_VALUE != in_handle && "Can't set SQL_INVALID_HANDLE as handle value.");
        m_handle = in_handle;
        OnHandleSet(in_handle);
    }

    HandleSlot* GetSlot() const { return m_slot; }
    void SetSlot(HandleSlot* in_slot) { m_slot = in_slot; }

    // SQL_INVALID_HANDLE (-2) as a handle value.
    static inline const SQLHANDLE INVALID_HANDLE_VALUE = reinterpret_cast<SQLHANDLE>(static_cast<intptr_t>(-2));

protected:
    // Called with every new handle; the statement names its default cursor here.
    virtual void OnHandleSet(SQLHANDLE in_handle) {}

private:
    SQLHANDLE m_handle = INVALID_HANDLE_VALUE;
    HandleSlot* m_slot = nullptr;
};
} // namespace Corvo::ODBC
