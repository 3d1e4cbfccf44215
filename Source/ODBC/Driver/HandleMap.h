// The maps from ODBC handles to the driver's objects, one per handle kind. With handle validation
// on (EnableODBCHandleValidation) a handle is a small integer from the Driver's generator and a
// handle that is not registered in the map, of another kind or freed, is found absent; with it
// off a handle is the object's address and only the null handle is absent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <sql.h>

#include "Corvo.h"
#include "Driver/HandleGenerator.h"
#include "Driver/ObjectWithHandle.h"
#include "ErrorException.h"
#include "ReadWriteLock.h"

namespace Corvo::ODBC {
template <typename T>
class HandleMap
{
public:
    virtual ~HandleMap() = default;

    // Withdraws the handle.
    virtual void RemoveHandle(SQLHANDLE in_handle) = 0;

    // The object registered under the handle, or null.
    virtual T* GetObject(SQLHANDLE in_handle) = 0;

    // Enters the object and stores its new handle in it.
    SQLHANDLE GenerateHandle(T* in_object)
    {
        const SQLHANDLE handle = DoGenerateHandle(in_object);
        try
        {
            static_cast<ObjectWithHandle*>(in_object)->SetHandle(handle);
        }
        catch (...)
        {
            RemoveHandle(handle);
            corvo_trace(1, __PRETTY_FUNCTION__, __FILE__, __LINE__, "%s", "Rethrowing current exception");
            throw;
        }
        return handle;
    }

protected:
    virtual SQLHANDLE DoGenerateHandle(T* in_object) = 0;
};

template <typename T>
class GeneratedHandleMap : public HandleMap<T>
{
public:
    explicit GeneratedHandleMap(HandleGenerator* in_generator) : m_generator(in_generator) {}

    void RemoveHandle(SQLHANDLE in_handle) override
    {
        const uint64_t value = HandleValue(in_handle);
        CORVO_ASSERT(value);
        const uint64_t index = value - 1;
        {
            Support::ExclusiveLockGuard guard(m_lock);
            if (index < m_handleMap.size())
            {
                m_handleMap[index] = nullptr;
            }
        }
        // Given back only once its entry is clear, so no lookup finds the old object under a
        // reissued value.
        m_generator->RemoveHandle(value);
    }

    T* GetObject(SQLHANDLE in_handle) override
    {
        if (nullptr == in_handle)
        {
            return nullptr;
        }
        const uint64_t index = HandleValue(in_handle) - 1;
        Support::SharedLockGuard guard(m_lock);
        return (index < m_handleMap.size()) ? m_handleMap[index] : nullptr;
    }

    // For tests: the table's capacity.
    size_t GetCapacity() const { return m_handleMap.capacity(); }

protected:
    SQLHANDLE DoGenerateHandle(T* in_object) override
    {
        // The generator's lock is never taken under the map's lock.
        const uint64_t value = m_generator->GenerateHandle();
        if (0 == value)
        {
            CORVO_THROW(Support::ErrorException(static_cast<Support::DiagState>(74) /* HY014 */, Support::ODBC_ERROR,
                                                u"TooManyHandles"));
        }
        try
        {
            Support::ExclusiveLockGuard guard(m_lock);
            const uint64_t index = value - 1;
            if (index >= m_handleMap.size())
            {
                const size_t wanted = std::max<size_t>(2 * m_handleMap.capacity(), value);
                m_handleMap.reserve(wanted);
                m_handleMap.resize(wanted, nullptr);
            }
            CORVO_ASSERT(!m_handleMap[index]);
            m_handleMap[index] = in_object;
        }
        catch (...)
        {
            m_generator->RemoveHandle(value);
            corvo_trace(1, __PRETTY_FUNCTION__, __FILE__, __LINE__, "%s", "Rethrowing current exception");
            throw;
        }
        return reinterpret_cast<SQLHANDLE>(static_cast<uintptr_t>(value));
    }

private:
    static uint64_t HandleValue(SQLHANDLE in_handle) { return reinterpret_cast<uintptr_t>(in_handle); }

    std::vector<T*> m_handleMap;
    Support::ReadWriteLock m_lock;
    HandleGenerator* m_generator;
};

template <typename T>
class PointerHandleMap : public HandleMap<T>
{
public:
    void RemoveHandle(SQLHANDLE) override {}

    // Unchecked: the driver manager passes live handles only. The handle is the address of the
    // object's ObjectWithHandle part, as the handle classes' own code assumes without a Driver.
    T* GetObject(SQLHANDLE in_handle) override
    {
        return (nullptr == in_handle) ? nullptr : static_cast<T*>(static_cast<ObjectWithHandle*>(in_handle));
    }

protected:
    SQLHANDLE DoGenerateHandle(T* in_object) override
    {
        return static_cast<SQLHANDLE>(static_cast<ObjectWithHandle*>(in_object));
    }
};
} // namespace Corvo::ODBC
