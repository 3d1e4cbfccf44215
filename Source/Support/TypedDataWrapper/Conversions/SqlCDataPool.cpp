/*
 * Recycles SqlCData objects. Acquire pops one from a lock-guarded free list, or makes a new one
 * when the list is empty, and gives a reused object the requested C type. Release pushes an object
 * back onto the list.
 */
#include "TypedDataWrapper/SqlCDataPool.h"

#include "Corvo.h"

namespace Corvo::Support {
SqlCDataPool::SqlCDataPool(SqlCTypeMetadataFactory* in_metadataFactory) : m_metadataFactory(in_metadataFactory)
{
    CORVO_ASSERT(in_metadataFactory);
}

SqlCDataPool::~SqlCDataPool() = default;

std::unique_ptr<SqlCData> SqlCDataPool::Acquire(int16_t in_cType)
{
    std::unique_ptr<SqlCData> data;
    {
        CriticalSectionLock lock(m_lock);
        if (!m_freeList.empty())
        {
            data = std::move(m_freeList.back());
            m_freeList.pop_back();
        }
    }
    // Made or re-typed outside the lock; a failure drops the value.
    if (!data)
        return std::make_unique<SqlCData>(m_metadataFactory, in_cType);
    data->SetCType(in_cType);
    return data;
}

// Moves the object out of the caller's pointer, leaving that pointer null. The pool then holds the
// object until a later Acquire.
void SqlCDataPool::Release(std::unique_ptr<SqlCData>& io_data)
{
    CORVO_ASSERT(io_data);
    CriticalSectionLock lock(m_lock);
    m_freeList.push_back(std::move(io_data));
}

// The count is a snapshot that other threads may change as soon as the lock is released.
size_t SqlCDataPool::GetFreeCount()
{
    CriticalSectionLock lock(m_lock);
    return m_freeList.size();
}
} // namespace Corvo::Support
