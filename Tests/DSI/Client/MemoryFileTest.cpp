// Memory files: block-wise writes and reads, seeks past the end, extends, truncation and both
// error modes.
#include <gtest/gtest.h>

#include <string>

#include "DSIException.h"
#include "MemoryFile.h"
#include "MemoryManager.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
constexpr uint64_t MIB = 1024 * 1024;

std::string KeyOf(const std::function<void()>& in_call)
{
    try
    {
        in_call();
    }
    catch (const ErrorException& e)
    {
        return e.GetMessageKey().GetAsUTF8();
    }
    return "<nothing thrown>";
}
} // namespace

TEST(MemoryFileTest, WritesAndReadsAcrossBlocks)
{
    MemoryManager manager(16 * MIB, 90);
    MemoryFile file(4, &manager);
    EXPECT_EQ(0, file.GetPosition());
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ("MemoryFile", file.GetName().GetAsUTF8());
    char buffer[16] = {};
    EXPECT_EQ(0, file.Read(buffer, sizeof(buffer)));

    EXPECT_EQ(10, file.Write("0123456789", 10));
    EXPECT_EQ(10, file.GetPosition());
    EXPECT_EQ(3u, file.GetBlockTableSize());
    EXPECT_EQ(0, file.Seek(0, DIRECTION_FROM_START));
    EXPECT_EQ(10, file.Read(buffer, sizeof(buffer)));
    EXPECT_EQ("0123456789", std::string(buffer, 10));
    // A write ending on a block boundary leaves one empty entry after it.
    EXPECT_EQ(2, file.Write("ab", 2));
    EXPECT_EQ(4u, file.GetBlockTableSize());
    EXPECT_FALSE(file.HasBlock(3));
    EXPECT_EQ(0, file.Seek(0, DIRECTION_FROM_START));
    EXPECT_EQ(12, file.Seek(0, DIRECTION_FROM_END));

    // Truncating modes empty the file, others keep it.
    EXPECT_TRUE(file.ReOpen(OPENMODE_READWRITE));
    EXPECT_EQ(12, file.GetPosition());
    EXPECT_TRUE(file.ReOpen(OPENMODE_READWRITE_NEW));
    EXPECT_EQ(0, file.GetPosition());
    EXPECT_EQ(0u, file.GetBlockTableSize());
    EXPECT_EQ(0u, manager.GetAllocatedMemorySize());
}

TEST(MemoryFileTest, HolesSeeksAndExtends)
{
    MemoryManager manager(16 * MIB, 90);
    MemoryFile file(4, &manager);
    EXPECT_EQ(8, file.Seek(8, DIRECTION_FROM_START));
    EXPECT_EQ(4, file.Write("abcd", 4));
    EXPECT_FALSE(file.HasBlock(0));
    EXPECT_FALSE(file.HasBlock(1));
    EXPECT_EQ(0, file.Seek(0, DIRECTION_FROM_START));
    char buffer[4];
    EXPECT_EQ(-1, file.Read(buffer, 4));
    EXPECT_EQ(0, file.GetPosition());
    file.SetErrorMode(ERROR_MODE_THROW);
    EXPECT_EQ("SwapReadError", KeyOf([&] { file.Read(buffer, 4); }));

    MemoryFile empty(4, &manager);
    EXPECT_EQ(10, empty.Seek(10, DIRECTION_FROM_START));
    empty.SetErrorMode(ERROR_MODE_THROW);
    try
    {
        empty.Seek(11, DIRECTION_BACKWARD);
        ADD_FAILURE() << "no failure";
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("MemFileSeekError", e.GetMessageKey().GetAsUTF8());
        ASSERT_EQ(3u, e.GetMessageParameters().size());
        EXPECT_EQ("11", e.GetMessageParameters()[0].GetAsUTF8());
        EXPECT_EQ("DIRECTION_BACKWARD", e.GetMessageParameters()[1].GetAsUTF8());
        EXPECT_EQ("10", e.GetMessageParameters()[2].GetAsUTF8());
    }
    EXPECT_EQ(10, empty.GetPosition());
    EXPECT_EQ(10, empty.Extend(10));
    EXPECT_EQ(20, empty.Extend(20));
    EXPECT_EQ("BinaryFileExtendTooSmall", KeyOf([&] { empty.Extend(5); }));
    EXPECT_EQ("BinaryFileNegSize", KeyOf([&] { empty.Extend(-1); }));
    empty.SetErrorMode(ERROR_MODE_RETURN);
    EXPECT_EQ(-1, empty.Extend(5));
    EXPECT_EQ(-1, empty.Read(nullptr, 4));
    EXPECT_EQ("InvalidArgument", KeyOf([&] { empty.SetErrorMode(static_cast<ErrorMode>(2)); }));
}

TEST(MemoryFileTest, RefusedBlocks)
{
    // Room for one block of 512 KiB below the threshold.
    MemoryManager manager(1 * MIB, 50);
    const uint64_t blockSize = 524288 - MemoryManager::BLOCK_OVERHEAD;
    MemoryFile file(blockSize, &manager);
    const std::string data(blockSize + 10, 'x');
    // The first block is written, the second refused: the bytes written so far.
    EXPECT_EQ(static_cast<std::int64_t>(blockSize), file.Write(data.data(), static_cast<std::int64_t>(data.size())));
    MemoryFile other(blockSize, &manager);
    EXPECT_EQ(-1, other.Write("x", 1));
    other.SetErrorMode(ERROR_MODE_THROW);
    EXPECT_EQ("DSIMemAllocErr", KeyOf([&] { other.Write("x", 1); }));
}
