// The maps from ODBC handles to the driver's objects, one per kind of object. A handle leads to a
// slot of the process's slot table (HandleSlot.h): with handle validation on
// (EnableODBCHandleValidation) it is a small number that the table checks, with it off the slot's
// address. A handle of another kind, freed or never given out by the table is found absent. No
// lookup takes a lock.
#pragma once

#include <sql.h>

#include "Corvo.h"
#include "Driver/HandleSlot.h"
#include "Driver/ObjectWithHandle.h"

namespace Corvo::ODBC {
template <typename T>
class HandleMap
{
public:
    explicit HandleMap(HandleKind in_kind) : m_kind(in_kind) {}
    HandleMap(const HandleMap&) = delete;
    HandleMap& operator=(const HandleMap&) = delete;

    // Gives the object a slot, open to calls, and stores its handle in it.
    SQLHANDLE GenerateHandle(T* in_object)
    {
        ObjectWithHandle* object = static_cast<ObjectWithHandle*>(in_object);
        HandleSlot* slot = HandleSlot::Allocate(object, m_kind);
        const SQLHANDLE handle = slot->GetHandle();
        try
        {
            object->SetSlot(slot);
            object->SetHandle(handle);
        }
        catch (...)
        {
            object->SetSlot(nullptr);
            slot->Release();
            corvo_trace(1, __PRETTY_FUNCTION__, __FILE__, __LINE__, "%s", "Rethrowing current exception");
            throw;
        }
        return handle;
    }

    // Gives the slot back once the object is destroyed (a slot of another kind is left alone).
    void RemoveHandle(SQLHANDLE in_handle)
    {
        HandleSlot* slot = HandleSlot::Find(in_handle);
        if ((nullptr != slot) && (0 != (slot->GetKind() & m_kind)))
            slot->Release();
    }

    // The object registered under the handle, or null.
    T* GetObject(SQLHANDLE in_handle) const { return FromHandle(in_handle, m_kind); }

    static T* FromHandle(SQLHANDLE in_handle, uint8_t in_kinds)
    {
        const HandleSlot* slot = HandleSlot::Find(in_handle);
        return (nullptr == slot) ? nullptr : static_cast<T*>(slot->GetObject(in_kinds));
    }

private:
    HandleKind m_kind;
};
} // namespace Corvo::ODBC
