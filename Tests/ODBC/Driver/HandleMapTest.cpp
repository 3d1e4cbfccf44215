#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Common/Watchdog.h"
#include "Driver/Driver.h"
#include "Driver/HandleGenerator.h"
#include "Driver/HandleMap.h"
#include "Driver/HandleSlot.h"

using namespace Corvo::ODBC;

namespace {
struct Item : ObjectWithHandle
{
    SQLHANDLE m_lastHook = nullptr;
    void OnHandleSet(SQLHANDLE in_handle) override { m_lastHook = in_handle; }
};

uint64_t Value(SQLHANDLE in_handle)
{
    return reinterpret_cast<uintptr_t>(in_handle);
}
} // namespace

TEST(HandleGeneratorTest, ReusesFreedHandlesOldestFirstBeforeNewOnes)
{
    HandleGenerator generator;
    for (uint64_t expected = 1; expected <= 7; ++expected)
    {
        EXPECT_EQ(expected, generator.GenerateHandle());
    }
    generator.RemoveHandle(2);
    generator.RemoveHandle(4);
    EXPECT_EQ(2u, generator.GenerateHandle());
    generator.RemoveHandle(6);
    EXPECT_EQ(4u, generator.GenerateHandle());
    EXPECT_EQ(6u, generator.GenerateHandle());
    EXPECT_EQ(8u, generator.GenerateHandle());
}

TEST(HandleGeneratorTest, BoundedGeneratorReportsExhaustion)
{
    HandleGenerator generator(2);
    EXPECT_EQ(1u, generator.GenerateHandle());
    EXPECT_EQ(2u, generator.GenerateHandle());
    EXPECT_EQ(0u, generator.GenerateHandle());
    generator.RemoveHandle(1);
    EXPECT_EQ(1u, generator.GenerateHandle());
}

TEST(HandleGeneratorTest, GivingBackAHandleNeverIssuedIsFatal)
{
    HandleGenerator generator;
    EXPECT_DEATH(generator.RemoveHandle(5), "never generated");
}

// Sets how handles are written for one test: numbers (validation on) or slot addresses.
class HandleModeTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_saved = Driver::s_handlesAreAddresses.load();
        Driver::s_handlesAreAddresses = GetParam();
    }
    void TearDown() override { Driver::s_handlesAreAddresses = m_saved; }

private:
    bool m_saved = false;
};

INSTANTIATE_TEST_SUITE_P(BothModes, HandleModeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& in_info) {
                             return in_info.param ? "Addresses" : "Numbers";
                         });

TEST_P(HandleModeTest, MapsFindOnlyTheirOwnKindAndNothingOnceGivenBack)
{
    HandleMap<Item> environments(HANDLE_ENVIRONMENT);
    HandleMap<Item> connections(HANDLE_CONNECTION);
    Item env, conn;
    const SQLHANDLE envHandle = environments.GenerateHandle(&env);
    const SQLHANDLE connHandle = connections.GenerateHandle(&conn);
    EXPECT_EQ(envHandle, env.GetHandle());
    EXPECT_EQ(connHandle, conn.m_lastHook);
    EXPECT_NE(nullptr, env.GetSlot());
    if (GetParam())
    {
        EXPECT_EQ(static_cast<void*>(env.GetSlot()), envHandle);
    }
    else
    {
        EXPECT_LT(Value(envHandle), uint64_t{1} << 20);
    }

    EXPECT_EQ(&env, environments.GetObject(envHandle));
    // Another kind and the null handle are absent; so is a number beyond the table.
    EXPECT_EQ(nullptr, connections.GetObject(envHandle));
    EXPECT_EQ(nullptr, environments.GetObject(nullptr));
    if (!GetParam())
    {
        EXPECT_EQ(nullptr, environments.GetObject(reinterpret_cast<SQLHANDLE>(uintptr_t{1} << 40)));
    }
    // A map gives back only a slot of its own kind.
    environments.RemoveHandle(connHandle);
    EXPECT_EQ(&conn, connections.GetObject(connHandle));
    connections.RemoveHandle(connHandle);
    EXPECT_EQ(nullptr, connections.GetObject(connHandle));
    environments.RemoveHandle(envHandle);
}

TEST_P(HandleModeTest, LookupsTakeNoLockAndStayRightWhileOtherHandlesComeAndGo)
{
    // The readers look up without a lock while the table grows and other handles are given back.
    HandleMap<Item> map(HANDLE_STATEMENT);
    Item kept;
    const SQLHANDLE keptHandle = map.GenerateHandle(&kept);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
    {
        readers.emplace_back([&] {
            while (!done.load())
            {
                if (&kept != map.GetObject(keptHandle))
                {
                    ++wrong;
                }
            }
        });
    }
    std::vector<Item> others(2000);
    for (Item& other : others)
    {
        map.GenerateHandle(&other);
    }
    for (size_t i = 0; i < others.size(); i += 2)
    {
        map.RemoveHandle(others[i].GetHandle());
        EXPECT_EQ(nullptr, map.GetObject(others[i].GetHandle()));
    }
    done = true;
    for (std::thread& reader : readers)
    {
        reader.join();
    }
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(&others[1], map.GetObject(others[1].GetHandle()));
    for (size_t i = 1; i < others.size(); i += 2)
    {
        map.RemoveHandle(others[i].GetHandle());
    }
    map.RemoveHandle(keptHandle);
}

// A call counts itself in on an open slot of its kind; a withdrawal refuses every later call, the
// free waits for the calls inside but its own, and once the slot is given back the freeing call's
// own count is dropped (its leave changes nothing) and the handle names nothing.
TEST(HandleSlotTest, WithdrawalRefusesNewCallsAndTheFreeWaitsForThoseInside)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(1), "the slot's calls");
    HandleMap<Item> map(HANDLE_STATEMENT);
    Item item;
    const SQLHANDLE handle = map.GenerateHandle(&item);
    HandleSlot* slot = item.GetSlot();

    std::atomic<bool> inside{false};
    std::atomic<bool> leave{false};
    std::atomic<bool> left{false};
    std::thread call([&] {
        HeldHandles held(HANDLE_STATEMENT, handle);
        EXPECT_TRUE(HeldHandles::IsHeldHere(slot));
        inside = true;
        while (!leave)
            std::this_thread::yield();
        left = true;
    });
    while (!inside)
        std::this_thread::yield();
    {
        HeldHandles wrongKind(HANDLE_CONNECTION, handle);
        EXPECT_FALSE(HeldHandles::IsHeldHere(slot));
    }
    HeldHandles free(HeldHandles::OF_TYPE, SQL_HANDLE_STMT, handle);
    ASSERT_TRUE(HeldHandles::IsHeldHere(slot));
    EXPECT_EQ(2u, slot->GetCallCount());
    EXPECT_TRUE(free.Withdraw());
    EXPECT_FALSE(free.Withdraw());
    {
        HeldHandles late(HANDLE_STATEMENT, handle);
        EXPECT_EQ(2u, slot->GetCallCount());
    }
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        leave = true;
    });
    free.WaitForOtherCalls();
    EXPECT_TRUE(left.load());
    EXPECT_EQ(1u, slot->GetCallCount());
    map.RemoveHandle(handle);
    EXPECT_EQ(nullptr, map.GetObject(handle));
    EXPECT_EQ(0u, slot->GetCallCount());
    call.join();
    release.join();
}

// An implicit free (a disconnect's of a statement) waits for the calls of the object it ends, or for
// its slot to be given back by another free that withdrew it first.
TEST(HandleSlotTest, AnImplicitFreeWaitsForTheGenerationAnotherFreeEnds)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(1), "the slot's calls");
    HandleMap<Item> map(HANDLE_CONNECTION);
    Item item;
    const SQLHANDLE handle = map.GenerateHandle(&item);
    std::vector<WithdrawnHandle> withdrawn;
    std::atomic<bool> freed{false};
    std::thread explicitFree([&] {
        HeldHandles free(HANDLE_CONNECTION, handle);
        ASSERT_TRUE(free.Withdraw());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        freed = true;
        map.RemoveHandle(handle);
    });
    while (item.GetSlot()->IsOpen())
        std::this_thread::yield();
    WithdrawHandle(&item, withdrawn);
    ASSERT_EQ(1u, withdrawn.size());
    withdrawn[0].WaitForCalls();
    EXPECT_TRUE(freed.load());
    explicitFree.join();
}

// Calls on a handle beside its frees and reallocations: a call that gets in always finds the
// object of the generation it entered, alive until it leaves.
TEST(HandleSlotTest, NoCallReadsAnObjectAfterItsFree)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "the slot's calls");
    struct Tracked : Item
    {
        std::atomic<bool> m_alive{true};
    };
    HandleMap<Tracked> map(HANDLE_STATEMENT);
    std::atomic<SQLHANDLE> current{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> deadReads{0};
    std::atomic<long> calls{0};
    auto first = std::make_unique<Tracked>();
    current = map.GenerateHandle(first.get());
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
    {
        callers.emplace_back([&] {
            while (!done)
            {
                const SQLHANDLE handle = current.load();
                HeldHandles held(HANDLE_STATEMENT, handle);
                if (!HeldHandles::IsHeldHere(HandleSlot::Find(handle)))
                    continue;
                if (Tracked* object = map.GetObject(handle))
                {
                    ++calls;
                    if (!object->m_alive.load())
                        ++deadReads;
                }
            }
        });
    }
    std::unique_ptr<Tracked> live = std::move(first);
    // Enough rounds, and enough calls among them, whatever the scheduling.
    for (int round = 0; (round < 20000) || (calls.load() < 20000); ++round)
    {
        const SQLHANDLE handle = live->GetHandle();
        {
            HeldHandles free(HANDLE_STATEMENT, handle);
            ASSERT_TRUE(free.Withdraw());
            free.WaitForOtherCalls();
            live->m_alive = false;
        }
        auto next = std::make_unique<Tracked>();
        map.RemoveHandle(handle);
        live.reset();
        current = map.GenerateHandle(next.get());
        live = std::move(next);
    }
    done = true;
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(0, deadReads.load());
    map.RemoveHandle(live->GetHandle());
}

// A handle a call was given as a value is held as its own: a free waits for the call; one withdrawn
// or of another kind is refused, and one given again is held once.
TEST(HandleSlotTest, AHandleGivenAsAValueIsHeldForTheRestOfTheCall)
{
    HandleMap<Item> statements(HANDLE_STATEMENT);
    HandleMap<Item> descriptors(HANDLE_APP_DESCRIPTOR);
    Item statement, descriptor, withdrawn;
    const SQLHANDLE statementHandle = statements.GenerateHandle(&statement);
    const SQLHANDLE descriptorHandle = descriptors.GenerateHandle(&descriptor);
    const SQLHANDLE withdrawnHandle = descriptors.GenerateHandle(&withdrawn);
    HandleSlot* slot = descriptor.GetSlot();
    {
        HeldHandles call(HANDLE_STATEMENT, statementHandle);
        HeldHandles& held = *HeldHandles::OfThisCall();
        EXPECT_FALSE(held.HoldValue(statement.GetSlot(), HANDLE_APP_DESCRIPTOR));
        ASSERT_TRUE(held.HoldValue(slot, HANDLE_APP_DESCRIPTOR));
        EXPECT_TRUE(HeldHandles::IsHeldHere(slot));
        EXPECT_TRUE(held.HoldValue(slot, HANDLE_APP_DESCRIPTOR));
        EXPECT_EQ(1u, slot->GetCallCount());
        EXPECT_FALSE(held.HoldValue(withdrawn.GetSlot(), HANDLE_APP_DESCRIPTOR));
        EXPECT_TRUE(slot->Withdraw());
        EXPECT_EQ(1u, slot->GetCallCount());
    }
    EXPECT_EQ(0u, slot->GetCallCount());
    {
        HeldHandles call(HANDLE_STATEMENT, statementHandle);
        ASSERT_TRUE(withdrawn.GetSlot()->Withdraw());
        EXPECT_FALSE(HeldHandles::OfThisCall()->HoldValue(withdrawn.GetSlot(), HANDLE_APP_DESCRIPTOR));
        EXPECT_FALSE(HeldHandles::IsRefusedHere());
    }
    descriptors.RemoveHandle(descriptorHandle);
    descriptors.RemoveHandle(withdrawnHandle);
    statements.RemoveHandle(statementHandle);
}

TEST(HandleMapTest, InvalidHandleValueCannotBeSet)
{
    Item item;
    EXPECT_DEATH(item.SetHandle(ObjectWithHandle::INVALID_HANDLE_VALUE), "SQL_INVALID_HANDLE");
}
