#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Driver/HandleGenerator.h"
#include "Driver/HandleMap.h"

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

TEST(HandleMapTest, GeneratedMapsShareOneGeneratorAndFindOnlyTheirOwnHandles)
{
    HandleGenerator generator;
    GeneratedHandleMap<Item> environments(&generator);
    GeneratedHandleMap<Item> connections(&generator);
    Item env, conn;
    const SQLHANDLE envHandle = environments.GenerateHandle(&env);
    const SQLHANDLE connHandle = connections.GenerateHandle(&conn);
    EXPECT_EQ(1u, Value(envHandle));
    EXPECT_EQ(2u, Value(connHandle));
    EXPECT_EQ(envHandle, env.GetHandle());
    EXPECT_EQ(connHandle, conn.m_lastHook);

    EXPECT_EQ(&env, environments.GetObject(envHandle));
    // Another kind, the null handle and a value beyond the table are absent.
    EXPECT_EQ(nullptr, connections.GetObject(envHandle));
    EXPECT_EQ(nullptr, environments.GetObject(nullptr));
    EXPECT_EQ(nullptr, environments.GetObject(reinterpret_cast<SQLHANDLE>(uintptr_t{1000})));

    connections.RemoveHandle(connHandle);
    EXPECT_EQ(nullptr, connections.GetObject(connHandle));
    // The freed value goes to the next object of any kind.
    Item other;
    EXPECT_EQ(connHandle, environments.GenerateHandle(&other));
    EXPECT_EQ(&other, environments.GetObject(connHandle));
}

TEST(HandleMapTest, TableGrowsByDoubling)
{
    HandleGenerator generator;
    GeneratedHandleMap<Item> map(&generator);
    std::vector<Item> items(5);
    map.GenerateHandle(&items[0]);
    const size_t first = map.GetCapacity();
    EXPECT_GE(first, 1u);
    for (size_t i = 1; i < items.size(); ++i)
    {
        map.GenerateHandle(&items[i]);
    }
    EXPECT_GE(map.GetCapacity(), 5u);
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(&items[i], map.GetObject(items[i].GetHandle()));
    }
}

TEST(HandleMapTest, LookupsTakeNoLockAndStayRightWhileOtherHandlesComeAndGo)
{
    // The readers look up without a lock while the table grows and other handles are freed.
    HandleGenerator generator;
    GeneratedHandleMap<Item> map(&generator);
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
    // A value beyond the table is absent.
    EXPECT_EQ(nullptr, map.GetObject(reinterpret_cast<SQLHANDLE>(uintptr_t{1} << 40)));
}

TEST(HandleMapTest, PointerMapHandleIsTheObjectsAddress)
{
    PointerHandleMap<Item> map;
    Item item;
    const SQLHANDLE handle = map.GenerateHandle(&item);
    EXPECT_EQ(static_cast<void*>(&item), handle);
    EXPECT_EQ(&item, map.GetObject(handle));
    EXPECT_EQ(nullptr, map.GetObject(nullptr));
}

TEST(HandleMapTest, InvalidHandleValueCannotBeSet)
{
    Item item;
    EXPECT_DEATH(item.SetHandle(ObjectWithHandle::INVALID_HANDLE_VALUE), "SQL_INVALID_HANDLE");
}
