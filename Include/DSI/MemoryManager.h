// The process-wide accountant of the memory the data store interface spends on buffered result
// data: a limit from the settings, a low-memory threshold for memory-file blocks, and
// reservations by requesters identified by tokens, who wait for memory others give back.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "ConditionVariable.h"

namespace Corvo::DSI {
class MemoryFileBlock;

// The requester of reserved memory.
class IMemoryRequester
{
public:
    virtual ~IMemoryRequester() = default;
    virtual void ReservedOperation() {}
    // Becomes true when the requester's operation is canceled.
    virtual const bool* GetCancelFlag() = 0;
    virtual uintptr_t GetQueryID() = 0;
    // How long the query may wait for memory in total, in milliseconds; 0: no limit.
    virtual uint32_t GetWaitTimeout() = 0;
};

// Strategy 1 keeps everything in memory; 2 and 3 let the swap-file users swap.
enum MemoryManagerStrategy : uint16_t
{
    MM_STRATEGY_NO_SWAP = 1,
    MM_STRATEGY_SWAP = 2,
    MM_STRATEGY_SWAP_ALTERNATE = 3,
};

class MemoryManager
{
public:
    // The limit in bytes; a threshold of 100 or more is the limit itself.
    MemoryManager(uint64_t in_maximumMemorySize, uint16_t in_thresholdPercent);
    virtual ~MemoryManager() = default;

    // Made on first use from the registered driver's memory-manager properties.
    static MemoryManager* GetInstance();
    // Tokens start at 1; a released token is handed out again first.
    static uintptr_t GetUniqueMemoryToken();

    virtual bool AllocateMemory(IMemoryRequester* in_requester, uintptr_t in_token, uint64_t in_size);
    // Null when the allocated total is not below the threshold or the block does not fit.
    virtual MemoryFileBlock* AllocateMemoryFileBlock(uint64_t in_blockSize);
    // The number of blocks granted, possibly 0; never waits.
    virtual uint32_t AllocateBlocks(IMemoryRequester* in_requester, uintptr_t in_token, uint32_t in_blockCount,
                                    uint64_t in_blockSize, bool in_isReserved);
    virtual bool ReleaseMemoryFileBlock(MemoryFileBlock* in_block);
    virtual void ReleaseBlock(uintptr_t in_token, uint64_t in_size);
    // Waits while the memory is taken, up to the query's wait budget; "DSIMemAllocErr" past the
    // limit or the budget, OperationCanceledException when the requester is canceled.
    virtual void ReserveBlocks(IMemoryRequester* in_requester, uintptr_t in_token, uint32_t in_blockCount,
                               uint64_t in_blockSize);
    // A third of the free memory.
    virtual uint64_t ReserveMax(uintptr_t in_token);
    virtual bool IsMemoryAvailable(uint64_t in_size);
    virtual uint16_t GetStrategy();
    // in_pointer with strategy 2, else null.
    virtual void* SelectByStrategy(void* in_pointer);
    virtual bool IsSwappingEnabled();
    virtual void NotifyWaiters();

    void ReleaseMemoryToken(uintptr_t in_token);
    // All tokens of the query must have been released.
    void CleanupMemoryRecords(uintptr_t in_queryID);
    void TransferAllocationBetweenRequesters(uintptr_t in_sourceToken, uintptr_t in_targetToken,
                                             IMemoryRequester* in_targetRequester, uint64_t in_size);
    uint64_t GetAvailableMemory();
    // Gives back what the token holds without returning the token.
    void ReleaseTokenMemory(uintptr_t in_token);

    uint64_t GetMaximumMemorySize() const { return m_maximumMemorySize; }
    uint64_t GetLowMemoryThreshold() const { return m_lowMemoryThreshold; }
    uint64_t GetAllocatedMemorySize();

    // The byte count a memory-file block costs beyond its buffer.
    static constexpr uint64_t BLOCK_OVERHEAD = 32;

private:
    struct UsageRecord
    {
        uintptr_t m_queryID = 0;
        uint64_t m_usedMemory = 0;
        uint64_t m_reservedMemory = 0;
    };
    struct QueryStatus
    {
        uint64_t m_memoryUsage = 0;
        uint32_t m_waitBudget = 0;
        std::set<uintptr_t> m_users;
    };

    UsageRecord& GetOrCreateRecord(IMemoryRequester* in_requester, uintptr_t in_token);
    QueryStatus& GetOrCreateStatus(uintptr_t in_queryID, uint32_t in_waitBudget);
    void ReleaseTokenMemoryLocked(uintptr_t in_token);

    uint64_t m_maximumMemorySize;
    uint64_t m_lowMemoryThreshold;
    uint64_t m_allocatedMemorySize = 0;
    std::map<uintptr_t, UsageRecord> m_memoryUsageMap;
    std::map<uintptr_t, QueryStatus> m_statusMap;
};

// The memory-manager settings as the manager reads them from the driver.
struct MemoryManagerSettings
{
    uint16_t m_strategy;
    // In bytes.
    uint64_t m_maximumMemorySize;
    uint16_t m_thresholdPercent;
    // In bytes; 0 with strategy 1.
    uint64_t m_swapDiskLimit;
};
} // namespace Corvo::DSI
