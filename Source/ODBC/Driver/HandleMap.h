// The maps from ODBC handles to the driver's objects, one per handle kind. With handle validation
// on (EnableODBCHandleValidation) a handle is a small integer from the Driver's generator and a
// handle that is not registered in the map, of another kind or freed, is found absent; with it
// off a handle is the object's address and only the null handle is absent. Neither lookup takes a
// lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <sql.h>

#include "Corvo.h"
#include "Driver/HandleGenerator.h"
#include "Driver/ObjectWithHandle.h"
#include "ErrorException.h"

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

// The table is a directory of fixed chunks of entries. A lookup reads the directory, the chunk and
// the entry with acquire loads and takes no lock, so handle validation costs no lock per call;
// adding and removing take the writers' lock. Chunks never move and are freed only with the map,
// and a directory that grows is published whole while the old one stays until the map goes, so a
// lookup beside the SQLFreeHandle of another handle reads only memory that stays valid.
template <typename T>
class GeneratedHandleMap : public HandleMap<T>
{
public:
    explicit GeneratedHandleMap(HandleGenerator* in_generator) : m_generator(in_generator) {}

    void RemoveHandle(SQLHANDLE in_handle) override
    {
        const uint64_t value = HandleValue(in_handle);
        CORVO_ASSERT(value);
        {
            std::lock_guard<std::mutex> guard(m_writeLock);
            if (std::atomic<T*>* entry = Find(value - 1))
            {
                entry->store(nullptr, std::memory_order_release);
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
        const std::atomic<T*>* entry = Find(HandleValue(in_handle) - 1);
        return (nullptr != entry) ? entry->load(std::memory_order_acquire) : nullptr;
    }

    // For tests: the entries the table holds room for.
    size_t GetCapacity() const { return m_chunks.size() * CHUNK_SIZE; }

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
            std::lock_guard<std::mutex> guard(m_writeLock);
            std::atomic<T*>& entry = MakeRoom(value - 1);
            CORVO_ASSERT(!entry.load(std::memory_order_relaxed));
            entry.store(in_object, std::memory_order_release);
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
    static constexpr uint64_t CHUNK_BITS = 8;
    static constexpr uint64_t CHUNK_SIZE = uint64_t{1} << CHUNK_BITS;

    struct Directory
    {
        explicit Directory(size_t in_size) : m_size(in_size), m_chunks(new std::atomic<std::atomic<T*>*>[in_size]) {}
        size_t m_size;
        std::unique_ptr<std::atomic<std::atomic<T*>*>[]> m_chunks;
    };

    static uint64_t HandleValue(SQLHANDLE in_handle) { return reinterpret_cast<uintptr_t>(in_handle); }

    // The entry of an index, or null when the table has no room for it.
    std::atomic<T*>* Find(uint64_t in_index) const
    {
        const Directory* directory = m_directory.load(std::memory_order_acquire);
        const uint64_t chunk = in_index >> CHUNK_BITS;
        if ((nullptr == directory) || (chunk >= directory->m_size))
        {
            return nullptr;
        }
        std::atomic<T*>* entries = directory->m_chunks[chunk].load(std::memory_order_acquire);
        return (nullptr != entries) ? &entries[in_index & (CHUNK_SIZE - 1)] : nullptr;
    }

    // Under the writers' lock: the entry of an index, the directory grown (by doubling) and the
    // chunk made as needed.
    std::atomic<T*>& MakeRoom(uint64_t in_index)
    {
        const uint64_t chunk = in_index >> CHUNK_BITS;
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
            m_chunks.push_back(std::make_unique<std::atomic<T*>[]>(CHUNK_SIZE));
            directory->m_chunks[m_chunks.size() - 1].store(m_chunks.back().get(), std::memory_order_release);
        }
        return m_chunks[chunk][in_index & (CHUNK_SIZE - 1)];
    }

    std::atomic<Directory*> m_directory{nullptr};
    // Written under m_writeLock; they own the memory that m_directory points into.
    std::vector<std::unique_ptr<Directory>> m_directories;
    std::vector<std::unique_ptr<std::atomic<T*>[]>> m_chunks;
    std::mutex m_writeLock;
    HandleGenerator* m_generator;
};

template <typename T>
class PointerHandleMap : public HandleMap<T>
{
public:
    void RemoveHandle(SQLHANDLE) override {}

    // Unchecked: the driver manager passes live handles only. The handle is the address of the
    // object's ObjectWithHandle part, as the handle classes' own code assumes without a Driver.
    T* GetObject(SQLHANDLE in_handle) override { return FromHandle(in_handle); }
    static T* FromHandle(SQLHANDLE in_handle)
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
