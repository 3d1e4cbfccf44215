/*
 * Exercises MemoryManager through its public calls: the low-memory threshold for file blocks,
 * per-token reservations, allocations, releases and transfers, and the reuse of released tokens.
 * It also covers waits that end by release, timeout or cancellation, and the process-wide instance
 * built from a registered test driver's properties. Effects are observed through
 * GetAllocatedMemorySize and through the message keys of thrown ErrorExceptions, which KeyOf
 * collects. A final test checks the SQL states and the fields that DSI exception types carry.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Common/TempFolder.h"
#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "SwapFile.h"
#include "TestDriver/TestDriver.h"
#include "MemoryFileBlock.h"
#include "MemoryManager.h"

using namespace Corvo::DSI;

namespace {
// One mebibyte, 2^20 bytes; the last memory test expects the driver's memory and swap limits in
// these units.
constexpr uint64_t MIB = 1048576;

// Stands in for a query with a fixed query ID and wait timeout. The manager reads the cancel flag
// through a pointer, so a test can set m_isCanceled before a reservation.
class Requester : public IMemoryRequester
{
public:
    Requester(uintptr_t in_queryID, uint32_t in_timeout) : m_queryID(in_queryID), m_timeout(in_timeout) {}
    const bool* GetCancelFlag() override { return &m_isCanceled; }
    uintptr_t GetQueryID() override { return m_queryID; }
    uint32_t GetWaitTimeout() override { return m_timeout; }
    bool m_isCanceled = false;

private:
    uintptr_t m_queryID;
    uint32_t m_timeout;
};

// Runs in_call and answers the message key of the ErrorException it throws, or a marker when
// nothing is thrown; exceptions of other types pass through to the test.
std::string KeyOf(const std::function<void()>& in_call)
{
    try
    {
        in_call();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        return e.GetMessageKey().GetAsUTF8();
    }
    return "<nothing thrown>";
}

// A token held by the test for its own life.
struct Token
{
    // Each Token is declared after the manager it refers to, so it is destroyed first and the
    // reference is still valid when the destructor releases the token.
    MemoryManager& m_manager;
    uintptr_t m_token = MemoryManager::GetUniqueMemoryToken();
    ~Token() { m_manager.ReleaseMemoryToken(m_token); }
};
} // namespace

// Blocks are granted while the allocated total stays below the threshold; the block that
// reaches it is the last.
TEST(MemoryManagerTest, BlocksStopAtTheLowMemoryThreshold)
{
    MemoryManager manager(1 * MIB, 50);
    EXPECT_EQ(1 * MIB, manager.GetMaximumMemorySize());
    // The threshold is a percentage of the limit: 50% of 1048576 is 524288.
    EXPECT_EQ(524288u, manager.GetLowMemoryThreshold());
    // The manager counts the block's size plus BLOCK_OVERHEAD, so this block brings the total to
    // exactly the threshold.
    MemoryFileBlock* block = manager.AllocateMemoryFileBlock(524288 - MemoryManager::BLOCK_OVERHEAD);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(524288u, manager.GetAllocatedMemorySize());
    // With the total at the threshold, even a one-byte block is refused with null rather than an
    // exception.
    EXPECT_EQ(nullptr, manager.AllocateMemoryFileBlock(1));
    EXPECT_FALSE(manager.IsMemoryAvailable(1));
    // A zero size is rejected with an exception, unlike a block that merely does not fit.
    EXPECT_EQ("InvalidArgument", KeyOf([&] { manager.AllocateMemoryFileBlock(0); }));
    EXPECT_TRUE(manager.ReleaseMemoryFileBlock(block));
    EXPECT_TRUE(manager.ReleaseMemoryFileBlock(nullptr));
    EXPECT_EQ(0u, manager.GetAllocatedMemorySize());
    EXPECT_TRUE(manager.IsMemoryAvailable(1));
    EXPECT_EQ(1 * MIB, MemoryManager(1 * MIB, 100).GetLowMemoryThreshold());
}

TEST(MemoryManagerTest, ReservationsAllocationsAndTransfers)
{
    MemoryManager manager(3000000, 100);
    Requester requester(1, 0);
    Token first{manager};
    Token second{manager};

    // ReserveMax needs an existing record for the token, and none exists until the first
    // reservation below.
    EXPECT_EQ("DSIMemAllocErr", KeyOf([&] { manager.ReserveMax(first.m_token); })) << "no record yet";
    manager.ReserveBlocks(&requester, first.m_token, 10, 100);
    EXPECT_EQ(1000u, manager.GetAllocatedMemorySize());
    EXPECT_EQ(999666u, manager.ReserveMax(first.m_token));

    // Reserved blocks come out of the reservation.
    EXPECT_EQ(4u, manager.AllocateBlocks(&requester, first.m_token, 4, 100, true));
    // The total is 1000 reserved plus the 999666 from ReserveMax; blocks taken from the
    // reservation leave it unchanged.
    EXPECT_EQ(1000666u, manager.GetAllocatedMemorySize());

    // Unreserved blocks: as many as fit.
    MemoryManager small(1100, 100);
    Token token{small};
    Requester other(2, 0);
    EXPECT_TRUE(small.AllocateMemory(&other, token.m_token, 550));
    // 550 + 5 × 100 = 1050 fits the limit of 1100, while a sixth block would make 1150, so five of
    // the ten are granted.
    EXPECT_EQ(5u, small.AllocateBlocks(&other, token.m_token, 10, 100, false));
    EXPECT_EQ(1050u, small.GetAllocatedMemorySize());
    EXPECT_EQ("DSIMemAllocErr", KeyOf([&] { small.AllocateBlocks(&other, token.m_token, 1, 100, true); }))
        << "nothing reserved";
    // Returns 500 of the token's 1050, leaving the 550 from AllocateMemory.
    small.ReleaseBlock(token.m_token, 500);
    EXPECT_EQ(550u, small.GetAllocatedMemorySize());
    Token target{small};
    // Moves 300 of the token's 550 to target; the total stays the same.
    small.TransferAllocationBetweenRequesters(token.m_token, target.m_token, &other, 300);
    EXPECT_EQ(550u, small.GetAllocatedMemorySize());
    // The source has 250 left after the transfer, so asking for 251 fails.
    EXPECT_EQ("DSIMemAllocErr",
              KeyOf([&] { small.TransferAllocationBetweenRequesters(token.m_token, target.m_token, &other, 251); }));
    // A token cannot be both the source and the target of a transfer.
    EXPECT_EQ("DSIMemAllocErr",
              KeyOf([&] { small.TransferAllocationBetweenRequesters(token.m_token, token.m_token, &other, 1); }));
    small.ReleaseTokenMemory(token.m_token);
    small.ReleaseTokenMemory(target.m_token);
    EXPECT_EQ(0u, small.GetAllocatedMemorySize());
    // Drops the records of query 2, the ID of the requester other, after its tokens are emptied.
    small.CleanupMemoryRecords(2);

    // A query may not ask for more than the limit in all.
    EXPECT_EQ("DSIMemAllocErr", KeyOf([&] { manager.ReserveBlocks(&requester, second.m_token, 1, 3000000); }));
    EXPECT_EQ("DSIMemAllocErr", KeyOf([&] {
                  Requester wrongQuery(9, 0);
                  manager.AllocateMemory(&wrongQuery, first.m_token, 1);
              }))
        << "a token belongs to one query";
}

TEST(MemoryManagerTest, ReleasedTokensAreHandedOutAgain)
{
    MemoryManager manager(MIB, 100);
    const uintptr_t a = MemoryManager::GetUniqueMemoryToken();
    const uintptr_t b = MemoryManager::GetUniqueMemoryToken();
    EXPECT_NE(a, b);
    manager.ReleaseMemoryToken(b);
    // The most recently released token is the next one handed out.
    EXPECT_EQ(b, MemoryManager::GetUniqueMemoryToken());
    manager.ReleaseMemoryToken(b);
    manager.ReleaseMemoryToken(a);
}

// A reservation waits for memory others give back, within the query's wait budget.
TEST(MemoryManagerTest, ReservationsWaitForMemoryAndTimeOut)
{
    MemoryManager manager(1000, 100);
    Requester holder(10, 0);
    Token held{manager};
    // Leaves 100 of the 1000-byte limit free, less than the 200 the next reservation asks for.
    manager.ReserveBlocks(&holder, held.m_token, 9, 100);

    // The wait timeout is 100, and the checks below expect the failure after at least 90 ms, so
    // the unit is milliseconds.
    Requester patient(11, 100);
    Token waiting{manager};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("DSIMemAllocErr", KeyOf([&] { manager.ReserveBlocks(&patient, waiting.m_token, 2, 100); }));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(900u, manager.GetAllocatedMemorySize()) << "a failed reservation takes nothing";

    // With a timeout of 0, the reservation waits until the other thread releases held's 900 after
    // 50 ms, then takes 200 of the freed space.
    Requester unlimited(12, 0);
    Token later{manager};
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        manager.ReleaseTokenMemory(held.m_token);
    });
    manager.ReserveBlocks(&unlimited, later.m_token, 2, 100);
    release.join();
    EXPECT_EQ(200u, manager.GetAllocatedMemorySize());

    Requester canceled(13, 0);
    canceled.m_isCanceled = true;
    Token filler{manager};
    // Brings the total back to 1000 (200 + 800), so the next reservation of 100 cannot be granted
    // at once.
    manager.ReserveBlocks(&holder, filler.m_token, 8, 100);
    Token last{manager};
    // NotifyWaiters wakes the waiting reservation, which then ends with OperationCanceled because
    // the requester's flag was set before the call.
    std::thread wake([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        manager.NotifyWaiters();
    });
    EXPECT_EQ("OperationCanceled", KeyOf([&] { manager.ReserveBlocks(&canceled, last.m_token, 1, 100); }));
    wake.join();
}

// The process-wide manager takes its limit, threshold and the swap budget from the registered
// driver: swap files then grow within that budget and no further.
TEST(MemoryManagerTest, TheProcessManagerFollowsTheDriversSettings)
{
    Corvo::DSI::Test::PlatformScope platform;
    Corvo::DSI::Test::TestDriver driver;
    driver.SetProperty(DSI_DRIVER_MEMORY_MANAGER_STRATEGY,
                       Corvo::Support::AttributeData::MakeNewUInt16AttributeData(2));
    driver.SetProperty(DSI_DRIVER_MEMORY_MANAGER_MEMORY_LIMIT,
                       Corvo::Support::AttributeData::MakeNewUIntNativeAttributeData(3));
    driver.SetProperty(DSI_DRIVER_MEMORY_MANAGER_THRESHOLD_PERCENT,
                       Corvo::Support::AttributeData::MakeNewUInt16AttributeData(50));
    driver.SetProperty(DSI_DRIVER_MEMORY_MANAGER_SWAP_DISK_LIMIT,
                       Corvo::Support::AttributeData::MakeNewUIntNativeAttributeData(1));
    DSIDriverSingleton::SetInstance(&driver, nullptr);
    MemoryManager* manager = MemoryManager::GetInstance();
    // The singleton is cleared right after GetInstance, yet the next call returns the same
    // pointer, so the manager is built once and kept.
    DSIDriverSingleton::SetInstance(nullptr, nullptr);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(manager, MemoryManager::GetInstance());
    EXPECT_EQ(3 * MIB, manager->GetMaximumMemorySize());
    // A limit of 3 MiB at 50 percent gives 1572864.
    EXPECT_EQ(3 * MIB / 2, manager->GetLowMemoryThreshold());
    EXPECT_TRUE(manager->IsSwappingEnabled());
    EXPECT_EQ(&driver, manager->SelectByStrategy(&driver));

    Corvo::Test::TempFolder folder;
    std::unique_ptr<Corvo::Support::SwapFile> swap = Corvo::Support::SwapFile::CreateInFolder(
        Corvo::Support::corvo_wstring(folder.Path()), driver.GetDriverLog(), false);
    // The 1 MiB swap budget admits half a mebibyte but not a further whole mebibyte on top of it.
    EXPECT_NO_THROW(swap->ReserveSpace(MIB / 2));
    EXPECT_THROW(swap->ReserveSpace(MIB), Corvo::Support::ErrorException);
    swap->FreeSpace(MIB / 2);
    swap.reset();
    // Resets the swap file limit that the driver's settings put on SwapFile, so it does not carry
    // into later tests.
    Corvo::Support::SwapFile::SetSwapFileLimit(0);
}

TEST(DSIExceptions, StatesKeysAndCatchability)
{
    try
    {
        // NoDataInputParamException is caught as a CallbackException; with no row or column given,
        // both read as -1.
        throw NoDataInputParamException(Corvo::Support::ODBC_ERROR,
                                        Corvo::Support::corvo_wstring(u"CannotReadFromPushedParam"));
    }
    catch (const CallbackException& e)
    {
        EXPECT_EQ("HY000", std::string(Corvo::Support::SQLState(e.GetDiagState()).GetChars(), 5));
        EXPECT_EQ(-1, e.GetRowNumber());
        EXPECT_EQ(-1, e.GetColumnNumber());
    }
    // Like KeyOf, but answers five characters of the SQL state: the custom state when the
    // exception has one, otherwise the state derived from its diagnostic state.
    const auto stateOf = [](const std::function<void()>& in_call) {
        try
        {
            in_call();
        }
        catch (const Corvo::Support::ErrorException& e)
        {
            return e.HasCustomState() ? std::string(e.GetCustomState().GetChars(), 5)
                                      : std::string(Corvo::Support::SQLState(e.GetDiagState()).GetChars(), 5);
        }
        return std::string("<nothing thrown>");
    };
    EXPECT_EQ("HYC00", stateOf([] { DSIExceptionUtilities::DSIThrowFunctionNotSupportedException(); }));
    EXPECT_EQ("28000", stateOf([] {
                  DSIExceptionUtilities::DSIThrowReqSettingNotFoundException(Corvo::Support::corvo_wstring(u"Host"));
              }));
    EXPECT_EQ("HY008", stateOf([] {
                  throw OperationCanceledException(Corvo::Support::ODBC_ERROR,
                                                   Corvo::Support::corvo_wstring(u"OperationCanceled"));
              }));

    // A callback exception made from another's diagnostic keeps its key, row and column, with
    // its own state.
    const Corvo::Support::ErrorException original(Corvo::Support::DIAG_INVALID_ATTR_VAL, Corvo::Support::ODBC_ERROR,
                                                  Corvo::Support::corvo_wstring(u"InvalidAttrVal"), 7, 3);
    const CallbackException callback(original.GetDiagnostic(), original.GetRowNumber(), original.GetColumnNumber());
    EXPECT_EQ("InvalidAttrVal", callback.GetMessageKey().GetAsUTF8());
    EXPECT_EQ(7, callback.GetRowNumber());
    EXPECT_EQ(3, callback.GetColumnNumber());
    EXPECT_EQ(Corvo::Support::DIAG_GENERAL_ERROR, callback.GetDiagState());
}
