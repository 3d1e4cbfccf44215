/*
 * Keeps process-wide memory accounting for the driver: a singleton, built on first use, whose
 * total limit, low-memory threshold and swap strategy come from driver properties. Callers obtain
 * recycled integer tokens. Each token's UsageRecord counts reserved and used bytes and is bound to
 * a query ID, whose QueryStatus totals usage across that query's tokens and holds its wait budget.
 * Requesters reserve blocks, waiting on the shared condition variable until releases free enough
 * space, then allocate from that reservation. Memory file blocks are counted separately with
 * BLOCK_OVERHEAD. One global lock guards every map and counter, and a query's tokens must all be
 * released before CleanupMemoryRecords.
 */
#include "MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>

#include "Corvo.h"
#include "DSIDriverProperties.h"
#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "MemoryFileBlock.h"
#include "NumberConverter.h"
#include "SupportException.h"
#include "SwapFile.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Bytes per MiB; every limit configured in MiB is multiplied by this.
constexpr uint64_t MEBIBYTE = 1048576;
// Used when the limit property is absent or out of range: 2048 MiB is 2147483648 bytes.
constexpr uint64_t DEFAULT_LIMIT_MIB = 2048;
// (2^44 - 1) MiB times 2^20 bytes is 2^64 - 2^20, so the largest accepted limit still fits a
// uint64_t once converted to bytes.
constexpr uint64_t MAXIMUM_LIMIT_MIB = (uint64_t(1) << 44) - 1;

// The manager's lock: every operation on any manager, its maps and the tokens runs under it,
// and waiting requesters sleep on it.
ConditionVariable& Lock()
{
    // A function-local static is built on first use, so nothing depends on the order in which
    // globals are initialised.
    static ConditionVariable s_condition;
    return s_condition;
}

// Atomic because the static strategy getters read it without the lock; it stays SWAP unless a
// valid property overrides it.
std::atomic<uint16_t> s_strategy{MM_STRATEGY_SWAP};
// Last token issued; pre-increment makes the first token 1, so 0 is never issued and
// GetOrCreateRecord can reject it.
uintptr_t s_nextToken = 0;
// Released tokens, reused from the back before any new number is issued.
std::vector<uintptr_t> s_tokenPool;

std::mutex s_instanceMutex;
std::atomic<MemoryManager*> s_instance{nullptr};

struct InstanceOwner
{
    // exchange clears the pointer as the singleton is deleted at static destruction.
    ~InstanceOwner() { delete s_instance.exchange(nullptr); }
} s_instanceOwner;

[[noreturn]] void ThrowAllocationError()
{
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"DSIMemAllocErr")));
}

// The file name and the caller's line number become the exception's parameters.
[[noreturn]] void ThrowInvalidArgument(int in_line)
{
    const std::vector<corvo_wstring> parameters{corvo_wstring(__FILE__),
                                                NumberConverter::ConvertInt32ToWString(in_line)};
    CORVO_THROW(InvalidArgumentException(SI_ERR_INVALID_ARG, parameters));
}

// Steady clock, so changes to the wall clock cannot stretch or shrink a wait budget.
uint64_t ElapsedMilliseconds(std::chrono::steady_clock::time_point in_start)
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - in_start).count());
}

MemoryManager* CreateFromDriver()
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    // Turns a missing driver or an ErrorException into nullptr, so every property is optional and
    // falls back to a default.
    const auto read = [driver](int32_t in_key) -> AttributeData* {
        if (nullptr == driver)
        {
            return nullptr;
        }
        try
        {
            return driver->GetProperty(in_key);
        }
        catch (const ErrorException&)
        {
            return nullptr;
        }
    };
    if (AttributeData* strategy = read(DSI_DRIVER_MEMORY_MANAGER_STRATEGY))
    {
        const uint16_t value = strategy->GetUInt16Value();
        // Values outside the known strategy range are ignored and the current strategy is kept.
        if ((MM_STRATEGY_NO_SWAP <= value) && (value <= MM_STRATEGY_SWAP_ALTERNATE))
        {
            s_strategy = value;
        }
    }
    uint64_t limit = DEFAULT_LIMIT_MIB;
    if (AttributeData* value = read(DSI_DRIVER_MEMORY_MANAGER_MEMORY_LIMIT))
    {
        const uint64_t configured = value->GetUIntNativeValue();
        // 0 or anything above MAXIMUM_LIMIT_MIB keeps the default; 4096 gives a 4 GiB limit.
        if ((1 <= configured) && (configured <= MAXIMUM_LIMIT_MIB))
        {
            limit = configured;
        }
    }
    const bool noSwap = MM_STRATEGY_NO_SWAP == s_strategy.load();
    // No-swap forces 100 percent, so the threshold equals the maximum; other strategies take the
    // property as given, and the constructor caps values of 100 and above.
    uint16_t threshold = 80;
    if (noSwap)
    {
        threshold = 100;
    }
    else if (AttributeData* value = read(DSI_DRIVER_MEMORY_MANAGER_THRESHOLD_PERCENT))
    {
        threshold = value->GetUInt16Value();
    }
    uint64_t swapLimit = 0;
    if (!noSwap)
    {
        if (AttributeData* value = read(DSI_DRIVER_MEMORY_MANAGER_SWAP_DISK_LIMIT))
        {
            // Converted from MiB to bytes; it stays 0 when swapping is off or the property is
            // absent.
            swapLimit = value->GetUIntNativeValue() * MEBIBYTE;
        }
    }
    SwapFile::SetSwapFileLimit(swapLimit);
    return new MemoryManager(limit * MEBIBYTE, threshold);
}
} // namespace

// The threshold is a share of the maximum: 2147483648 bytes at 80 percent gives 171798691840 / 100
// = 1717986918 bytes.
MemoryManager::MemoryManager(uint64_t in_maximumMemorySize, uint16_t in_thresholdPercent)
    : m_maximumMemorySize(in_maximumMemorySize),
      m_lowMemoryThreshold((100 <= in_thresholdPercent) ? in_maximumMemorySize
                                                        : in_maximumMemorySize * in_thresholdPercent / 100)
{}

// Double-checked creation: the acquire load makes the fast path see a fully built manager, and the
// release store below publishes it.
MemoryManager* MemoryManager::GetInstance()
{
    if (MemoryManager* instance = s_instance.load(std::memory_order_acquire))
    {
        return instance;
    }
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    // Rechecked under the mutex, since another thread may have created the instance between the
    // first load and the lock.
    if (nullptr == s_instance.load(std::memory_order_relaxed))
    {
        MemoryManager* instance = CreateFromDriver();
        CORVO_ASSERT(instance);
        s_instance.store(instance, std::memory_order_release);
    }
    return s_instance.load(std::memory_order_relaxed);
}

uintptr_t MemoryManager::GetUniqueMemoryToken()
{
    CriticalSectionLock lock(Lock());
    uintptr_t token = 0;
    if (!s_tokenPool.empty())
    {
        token = s_tokenPool.back();
        s_tokenPool.pop_back();
    }
    else
    {
        // Stops when the counter nears the top of uintptr_t instead of wrapping back to 0.
        if ((std::numeric_limits<uintptr_t>::max() - 1) <= s_nextToken)
        {
            CORVO_ABORT("%s", "_ALL_ memory tokens returned. This is impossible unless you have a token leak (... or "
                              "are storing the tokens out-of-process?)");
        }
        token = ++s_nextToken;
    }
    CORVO_TRACE(3, "Allocating memory token %p", reinterpret_cast<void*>(token));
    return token;
}

uint64_t MemoryManager::GetAllocatedMemorySize()
{
    CriticalSectionLock lock(Lock());
    return m_allocatedMemorySize;
}

// Caller holds Lock(). Token 0 throws. An existing record must carry the requester's query ID,
// otherwise it throws, so one token cannot serve two queries. A new record is bound to that query
// ID.
MemoryManager::UsageRecord& MemoryManager::GetOrCreateRecord(IMemoryRequester* in_requester, uintptr_t in_token)
{
    const uintptr_t queryID = in_requester->GetQueryID();
    if (0 == in_token)
    {
        CORVO_TRACE(3, "Received NULL reserve token (Query ID %p)", reinterpret_cast<void*>(queryID));
        ThrowAllocationError();
    }
    const auto it = m_memoryUsageMap.find(in_token);
    if (m_memoryUsageMap.end() != it)
    {
        if (it->second.m_queryID != queryID)
        {
            CORVO_TRACE(3, "Unexpected query ID for reserve token %p: Expected %p, Got %p",
                        reinterpret_cast<void*>(in_token), reinterpret_cast<void*>(it->second.m_queryID),
                        reinterpret_cast<void*>(queryID));
            ThrowAllocationError();
        }
        return it->second;
    }
    CORVO_TRACE(3, "Creating record for reserve token %p with query ID %p", reinterpret_cast<void*>(in_token),
                reinterpret_cast<void*>(queryID));
    UsageRecord& record = m_memoryUsageMap[in_token];
    record.m_queryID = queryID;
    return record;
}

// Caller holds Lock(). The budget only applies when the status is created, so whichever call
// creates a query's status first fixes its budget.
MemoryManager::QueryStatus& MemoryManager::GetOrCreateStatus(uintptr_t in_queryID, uint32_t in_waitBudget)
{
    const auto it = m_statusMap.find(in_queryID);
    if (m_statusMap.end() != it)
    {
        return it->second;
    }
    QueryStatus& status = m_statusMap[in_queryID];
    status.m_waitBudget = in_waitBudget;
    return status;
}

bool MemoryManager::AllocateMemory(IMemoryRequester* in_requester, uintptr_t in_token, uint64_t in_size)
{
    CriticalSectionLock lock(Lock());
    // The threshold test comes first, and the threshold never exceeds the maximum, so the
    // subtraction cannot underflow. With maximum 100, threshold 80 and 70 allocated, 30 fits, 31
    // is refused, and at 80 nothing fits.
    if ((m_allocatedMemorySize >= m_lowMemoryThreshold) || (in_size > m_maximumMemorySize - m_allocatedMemorySize))
    {
        return false;
    }
    // Throws on a bad or mismatched token before any counter changes.
    UsageRecord& record = GetOrCreateRecord(in_requester, in_token);
    QueryStatus& status = GetOrCreateStatus(record.m_queryID, 0);
    m_allocatedMemorySize += in_size;
    record.m_usedMemory += in_size;
    status.m_memoryUsage += in_size;
    status.m_users.insert(in_token);
    return true;
}

// Same admission test as AllocateMemory, but the block belongs to no token or query; only the
// global total grows, by the size plus BLOCK_OVERHEAD.
MemoryFileBlock* MemoryManager::AllocateMemoryFileBlock(uint64_t in_blockSize)
{
    if (0 == in_blockSize)
    {
        ThrowInvalidArgument(__LINE__);
    }
    CriticalSectionLock lock(Lock());
    const uint64_t request = in_blockSize + BLOCK_OVERHEAD;
    if ((m_allocatedMemorySize < m_lowMemoryThreshold) && (request <= m_maximumMemorySize - m_allocatedMemorySize))
    {
        try
        {
            auto* block = new MemoryFileBlock(in_blockSize);
            // Charged only after construction succeeds, so a bad_alloc leaves the counters
            // untouched.
            m_allocatedMemorySize += request;
            return block;
        }
        catch (const std::bad_alloc&)
        {
            CORVO_TRACE(3, "Allocation of a memory file block of %llu bytes failed",
                        static_cast<unsigned long long>(in_blockSize));
            return nullptr;
        }
    }
    CORVO_TRACE(3, "Memory file block refused: allocated %llu, threshold %llu, maximum %llu, request %llu, block %llu",
                static_cast<unsigned long long>(m_allocatedMemorySize),
                static_cast<unsigned long long>(m_lowMemoryThreshold),
                static_cast<unsigned long long>(m_maximumMemorySize), static_cast<unsigned long long>(request),
                static_cast<unsigned long long>(in_blockSize));
    return nullptr;
}

bool MemoryManager::ReleaseMemoryFileBlock(MemoryFileBlock* in_block)
{
    if (nullptr != in_block)
    {
        CriticalSectionLock lock(Lock());
        // Must mirror the charge made in AllocateMemoryFileBlock, size plus overhead, then wake
        // ReserveBlocks waiters. A null block is a no-op, and the result is always true.
        m_allocatedMemorySize -= in_block->GetSize() + BLOCK_OVERHEAD;
        delete in_block;
        Lock().NotifyAll();
    }
    return true;
}

bool MemoryManager::IsMemoryAvailable(uint64_t in_size)
{
    if (0 == in_size)
    {
        ThrowInvalidArgument(__LINE__);
    }
    CriticalSectionLock lock(Lock());
    // Same test as AllocateMemory but changes nothing; the answer can be stale once the lock is
    // released.
    return (m_allocatedMemorySize < m_lowMemoryThreshold) && (in_size <= m_maximumMemorySize - m_allocatedMemorySize);
}

void MemoryManager::ReserveBlocks(IMemoryRequester* in_requester, uintptr_t in_token, uint32_t in_blockCount,
                                  uint64_t in_blockSize)
{
    CORVO_ASSERT(0 != in_token);
    const uint64_t size = static_cast<uint64_t>(in_blockCount) * in_blockSize;
    CriticalSectionLock lock(Lock());
    const uintptr_t queryID = in_requester->GetQueryID();
    QueryStatus& status = GetOrCreateStatus(queryID, in_requester->GetWaitTimeout());
    // Per-query limit: with maximum 1000 and 700 already charged to the query, a 400-byte request
    // throws even if memory is free now.
    if (status.m_memoryUsage + size > m_maximumMemorySize)
    {
        CORVO_TRACE(3,
                    "Fulfilling request for %llu bytes for requester %p (Query ID %p, already consuming %llu bytes), "
                    "would exceed the memory limit (%llu bytes)",
                    static_cast<unsigned long long>(size), static_cast<void*>(in_requester),
                    reinterpret_cast<void*>(queryID), static_cast<unsigned long long>(status.m_memoryUsage),
                    static_cast<unsigned long long>(m_maximumMemorySize));
        ThrowAllocationError();
    }
    // Charged before waiting so the query's other reservations see it in the check above; the
    // catch below takes it back on any throw.
    status.m_memoryUsage += size;
    try
    {
        const auto start = std::chrono::steady_clock::now();
        // Waits on free space only; the low-memory threshold is not applied to reservations.
        while (m_maximumMemorySize - m_allocatedMemorySize < size)
        {
            if (0 != status.m_waitBudget)
            {
                const uint64_t elapsed = ElapsedMilliseconds(start);
                // The budget lives in the query status and shrinks by the time since this call
                // began, never below 1. For a 5000 ms budget, 2000 ms in it becomes 3000.
                status.m_waitBudget =
                    (elapsed < status.m_waitBudget) ? static_cast<uint32_t>(status.m_waitBudget - elapsed) : 1;
            }
            CORVO_TRACE(3,
                        "%llu bytes requested for requester %p (query ID %p), only %llu bytes available, waiting up "
                        "to %u milliseconds...",
                        static_cast<unsigned long long>(size), static_cast<void*>(in_requester),
                        reinterpret_cast<void*>(queryID),
                        static_cast<unsigned long long>(m_maximumMemorySize - m_allocatedMemorySize),
                        status.m_waitBudget);
            // False means the wait timed out. A wake-up only leads to a recheck of free space, so
            // releases too small for this request keep it waiting.
            if (!Lock().Wait(status.m_waitBudget))
            {
                CORVO_TRACE(3, "Wait timed out for allocation of %llu bytes to requester %p (query ID %p)",
                            static_cast<unsigned long long>(size), static_cast<void*>(in_requester),
                            reinterpret_cast<void*>(queryID));
                ThrowAllocationError();
            }
            // Tested after every wake-up, so NotifyWaiters lets a cancelled requester stop
            // waiting.
            const bool* cancel = in_requester->GetCancelFlag();
            if ((nullptr != cancel) && *cancel)
            {
                CORVO_THROW(OperationCanceledException(ODBC_ERROR, corvo_wstring(u"OperationCanceled")));
            }
        }
        // The token is checked only once space is found; a mismatch throws into the catch, which
        // undoes the query charge.
        UsageRecord& record = GetOrCreateRecord(in_requester, in_token);
        status.m_users.insert(in_token);
        m_allocatedMemorySize += size;
        // Counted as reserved rather than used; AllocateBlocks moves it to used.
        record.m_reservedMemory += size;
    }
    catch (...)
    {
        status.m_memoryUsage -= size;
        throw;
    }
}

uint32_t MemoryManager::AllocateBlocks(IMemoryRequester* in_requester, uintptr_t in_token, uint32_t in_blockCount,
                                       uint64_t in_blockSize, bool in_isReserved)
{
    if (0 == in_blockCount)
    {
        ThrowInvalidArgument(__LINE__);
    }
    CriticalSectionLock lock(Lock());
    UsageRecord& record = GetOrCreateRecord(in_requester, in_token);
    // A reserved allocation needs a reservation left on the token, unless the block size is 0.
    if (in_isReserved && (0 != in_blockSize) && (0 == record.m_reservedMemory))
    {
        CORVO_TRACE(3,
                    "Trying to allocate the reserved space twice or to allocate unreserved memory for reserve token %p",
                    reinterpret_cast<void*>(in_token));
        ThrowAllocationError();
    }
    uint64_t bytes = static_cast<uint64_t>(in_blockCount) * in_blockSize;
    CORVO_TRACE(3,
                "The reserve flag was set to %d so %llu was reserved and %llu is being requested for reserve token %p",
                in_isReserved ? 1 : 0, static_cast<unsigned long long>(record.m_reservedMemory),
                static_cast<unsigned long long>(bytes), reinterpret_cast<void*>(in_token));
    // Served entirely from the reservation: the query was charged at reserve time, so only the
    // record moves. 10 blocks of 4096 reserved (40960) and 8 requested leaves 8192 reserved.
    if (in_isReserved && (bytes <= record.m_reservedMemory))
    {
        record.m_reservedMemory -= bytes;
        record.m_usedMemory += bytes;
        return in_blockCount;
    }
    QueryStatus& status = GetOrCreateStatus(record.m_queryID, 0);
    if (in_isReserved)
    {
        // The rest of the reservation goes back to the pool even though it is too small. With 8192
        // reserved and 12288 requested, all 12288 are then sought from free memory.
        m_allocatedMemorySize -= record.m_reservedMemory;
        status.m_memoryUsage -= record.m_reservedMemory;
        record.m_reservedMemory = 0;
    }
    // Without a block size nothing can be fitted into the free memory.
    if (0 == in_blockSize)
    {
        return 0;
    }
    // Only whole blocks that fit in free memory are granted: 10000 free with 4096-byte blocks
    // gives 2, so a request for 3 gets 8192 bytes and returns 2.
    const uint64_t fit = (m_maximumMemorySize - m_allocatedMemorySize) / in_blockSize;
    if (fit < in_blockCount)
    {
        bytes = fit * in_blockSize;
    }
    m_allocatedMemorySize += bytes;
    status.m_memoryUsage += bytes;
    status.m_users.insert(in_token);
    record.m_usedMemory += bytes;
    // The count never exceeds in_blockCount, so the cast cannot truncate; 0 means nothing fitted.
    return static_cast<uint32_t>(std::min<uint64_t>(in_blockCount, fit));
}

// Takes bytes off a token's used count, its query and the global total, then wakes waiters; the
// reservation is not touched. An unknown token throws.
void MemoryManager::ReleaseBlock(uintptr_t in_token, uint64_t in_size)
{
    CriticalSectionLock lock(Lock());
    const auto it = m_memoryUsageMap.find(in_token);
    if (m_memoryUsageMap.end() == it)
    {
        CORVO_TRACE(3, "No entry in m_memoryUsageMap for reserve token %p", reinterpret_cast<void*>(in_token));
        ThrowAllocationError();
    }
    UsageRecord& record = it->second;
    CORVO_ASSERT(in_size <= record.m_usedMemory);
    const auto status = m_statusMap.find(record.m_queryID);
    CORVO_ASSERT(m_statusMap.end() != status);
    CORVO_TRACE(3, "Record shows %llu is is used for token %p, and %llu is being freed.",
                static_cast<unsigned long long>(record.m_usedMemory), reinterpret_cast<void*>(in_token),
                static_cast<unsigned long long>(in_size));
    record.m_usedMemory -= in_size;
    status->second.m_memoryUsage -= in_size;
    m_allocatedMemorySize -= in_size;
    Lock().NotifyAll();
}

uint64_t MemoryManager::ReserveMax(uintptr_t in_token)
{
    CORVO_ASSERT(0 != in_token);
    CriticalSectionLock lock(Lock());
    const auto it = m_memoryUsageMap.find(in_token);
    if (m_memoryUsageMap.end() == it)
    {
        CORVO_TRACE(3, "The memory requester %p has not reserved before.", reinterpret_cast<void*>(in_token));
        ThrowAllocationError();
    }
    const auto status = m_statusMap.find(it->second.m_queryID);
    CORVO_ASSERT(m_statusMap.end() != status);
    CORVO_ASSERT(status->second.m_users.count(in_token));
    // The token must already have a record. It is granted a third of free memory, e.g. 300 of 900
    // free, without the threshold or per-query limit.
    const uint64_t amount = (m_maximumMemorySize - m_allocatedMemorySize) / 3;
    m_allocatedMemorySize += amount;
    it->second.m_reservedMemory += amount;
    status->second.m_memoryUsage += amount;
    return amount;
}

uint16_t MemoryManager::GetStrategy()
{
    return s_strategy.load();
}

void* MemoryManager::SelectByStrategy(void* in_pointer)
{
    // Only the SWAP strategy passes the pointer through; NO_SWAP and SWAP_ALTERNATE give nullptr.
    return (MM_STRATEGY_SWAP == s_strategy.load()) ? in_pointer : nullptr;
}

bool MemoryManager::IsSwappingEnabled()
{
    return MM_STRATEGY_NO_SWAP != s_strategy.load();
}

void MemoryManager::NotifyWaiters()
{
    // Wakes every ReserveBlocks waiter so each rechecks free space and its cancel flag.
    CriticalSectionLock lock(Lock());
    Lock().NotifyAll();
}

// Caller holds Lock(). An unknown token is a no-op. The token's reserved and used bytes leave both
// totals and it leaves its query's users; the query status stays until CleanupMemoryRecords.
// Waiters wake only if bytes were freed.
void MemoryManager::ReleaseTokenMemoryLocked(uintptr_t in_token)
{
    const auto it = m_memoryUsageMap.find(in_token);
    if (m_memoryUsageMap.end() == it)
    {
        return;
    }
    const uint64_t removed = it->second.m_reservedMemory + it->second.m_usedMemory;
    m_allocatedMemorySize -= removed;
    const auto status = m_statusMap.find(it->second.m_queryID);
    if (m_statusMap.end() != status)
    {
        status->second.m_memoryUsage -= removed;
        status->second.m_users.erase(in_token);
    }
    m_memoryUsageMap.erase(it);
    if (0 != removed)
    {
        Lock().NotifyAll();
    }
}

void MemoryManager::ReleaseTokenMemory(uintptr_t in_token)
{
    CriticalSectionLock lock(Lock());
    ReleaseTokenMemoryLocked(in_token);
}

void MemoryManager::ReleaseMemoryToken(uintptr_t in_token)
{
    CORVO_TRACE(3, "Releasing memory token %p", reinterpret_cast<void*>(in_token));
    CriticalSectionLock lock(Lock());
    ReleaseTokenMemoryLocked(in_token);
    // The checks reject 0, a number never issued and a token already in the pool. Once pooled, the
    // token can be handed out again.
    CORVO_ASSERT(0 != in_token);
    CORVO_ASSERT(in_token <= s_nextToken);
    CORVO_ASSERT(s_tokenPool.end() == std::find(s_tokenPool.begin(), s_tokenPool.end(), in_token));
    s_tokenPool.push_back(in_token);
}

void MemoryManager::CleanupMemoryRecords(uintptr_t in_queryID)
{
    CriticalSectionLock lock(Lock());
    const auto it = m_statusMap.find(in_queryID);
    if (m_statusMap.end() == it)
    {
        return;
    }
    // Every token of the query must have been released first; otherwise the process aborts.
    if (!it->second.m_users.empty())
    {
        CORVO_TRACE(1, "%zu sub-requesters remain", it->second.m_users.size());
        CORVO_ABORT("%s", "Status map still contains sub-requesters.");
    }
    m_statusMap.erase(it);
}

// Moves used bytes from one token to another, possibly into another query. The global total is
// unchanged, and a target record is created if needed, bound to the target requester's query.
void MemoryManager::TransferAllocationBetweenRequesters(uintptr_t in_sourceToken, uintptr_t in_targetToken,
                                                        IMemoryRequester* in_targetRequester, uint64_t in_size)
{
    CriticalSectionLock lock(Lock());
    if (in_sourceToken == in_targetToken)
    {
        CORVO_TRACE(3, "Source & target tokens are equal (%p)", reinterpret_cast<void*>(in_sourceToken));
        ThrowAllocationError();
    }
    const auto source = m_memoryUsageMap.find(in_sourceToken);
    if (m_memoryUsageMap.end() == source)
    {
        CORVO_TRACE(3, "No record for source token %p.", reinterpret_cast<void*>(in_sourceToken));
        ThrowAllocationError();
    }
    if (source->second.m_usedMemory < in_size)
    {
        CORVO_TRACE(3,
                    "Source token %p (Query ID %p) doesn't have enough memory to transfer. Required: %llu Available: "
                    "%llu",
                    reinterpret_cast<void*>(in_sourceToken), reinterpret_cast<void*>(source->second.m_queryID),
                    static_cast<unsigned long long>(in_size),
                    static_cast<unsigned long long>(source->second.m_usedMemory));
        ThrowAllocationError();
    }
    // The source stays in its query's users even if it has nothing left.
    UsageRecord& target = GetOrCreateRecord(in_targetRequester, in_targetToken);
    QueryStatus& sourceStatus = GetOrCreateStatus(source->second.m_queryID, 0);
    QueryStatus& targetStatus = GetOrCreateStatus(target.m_queryID, 0);
    source->second.m_usedMemory -= in_size;
    sourceStatus.m_memoryUsage -= in_size;
    target.m_usedMemory += in_size;
    targetStatus.m_memoryUsage += in_size;
    targetStatus.m_users.insert(in_targetToken);
}

uint64_t MemoryManager::GetAvailableMemory()
{
    CriticalSectionLock lock(Lock());
    // The result drops to 0 only above the threshold. With maximum 100, threshold 80 and 80
    // allocated it still returns 20.
    return (m_allocatedMemorySize > m_lowMemoryThreshold) ? 0 : m_maximumMemorySize - m_allocatedMemorySize;
}
