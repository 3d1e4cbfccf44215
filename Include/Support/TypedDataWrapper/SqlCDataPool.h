// Released C values kept for reuse, so that repeated conversions do not allocate a value and its
// metadata each time. Reuse is last in, first out; the lock is held only while the list changes.
#pragma once

#include <memory>
#include <vector>

#include "CriticalSection.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"

namespace Corvo::Support {
class SqlCDataPool
{
public:
    // The factory is not owned and must outlive the pool and the values it hands out.
    explicit SqlCDataPool(SqlCTypeMetadataFactory* in_metadataFactory);
    ~SqlCDataPool();
    SqlCDataPool(const SqlCDataPool&) = delete;
    SqlCDataPool& operator=(const SqlCDataPool&) = delete;

    // A value of the ODBC C type, reused (its state cleared, its metadata reset or replaced) or new.
    std::unique_ptr<SqlCData> Acquire(int16_t in_cType);
    // Takes the value back; the caller's holder is left empty.
    void Release(std::unique_ptr<SqlCData>& io_data);
    size_t GetFreeCount();

private:
    std::vector<std::unique_ptr<SqlCData>> m_freeList;
    CriticalSection m_lock;
    SqlCTypeMetadataFactory* m_metadataFactory;
};
} // namespace Corvo::Support
