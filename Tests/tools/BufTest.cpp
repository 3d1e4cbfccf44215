/*
 * Exercises the allocation wrappers and the growable byte buffer. It covers zero-size and
 * oversized allocations, the stack-or-heap choice of MALLOCA and the scratch macros, and bounded
 * copies that abort or return an error code when the destination is too short. It follows a
 * buffer's get and put positions through append, consume, compact and shrink. A buffer starts in a
 * stack scratch area and moves to the heap when it grows, doubling from then on, while a mapped
 * buffer refuses to grow. The last tests cover formatting, detaching, errno preservation, and
 * saving and loading files, with links and folders refused.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "tools/buf.h"

#include "Common/TempFolder.h"

using namespace Corvo;

TEST(Allocation, ZeroSizesAreNotFailures)
{
    free(MALLOC(0));
    void* block = MALLOC(16);
    // Reallocating to size 0 frees the block, clears the caller's pointer through the address
    // passed, and returns null without counting as a failure.
    EXPECT_EQ(nullptr, REALLOC(&block, 0, false));
    EXPECT_EQ(nullptr, block);
    // A request of SIZE_MAX / 2 cannot be met and is reported by throwing bad_alloc rather than by
    // returning null.
    EXPECT_THROW(MALLOC(SIZE_MAX / 2), std::bad_alloc);
}

TEST(Allocation, MallocaTakesTheStackUpToTheLimit)
{
    // 1008 bytes plus the header still fit the 1024-byte stack limit; one more goes to the heap.
    void* small = MALLOCA(1008);
    void* large = MALLOCA(1009);
    EXPECT_EQ(_malloca_stack_marker, _getMallocaType(small));
    EXPECT_EQ(_malloca_heap_marker, _getMallocaType(large));
    FREEA(small);
    FREEA(large);
}

TEST(BoundedCopy, ExactFitCopiesOneLessAborts)
{
    char dest[4] = {};
    // A destination exactly as large as the copy is accepted.
    corvo_memcpy(dest, 4, "abcd", 4);
    EXPECT_EQ(0, memcmp(dest, "abcd", 4));
    // A destination one byte short aborts, and the abort message names both sizes.
    EXPECT_DEATH(corvo_memcpy(dest, 3, "abcd", 4), "in_destSize = 3 < 4 = in_size_toCopy");
    EXPECT_EQ(nullptr, corvo_memmove(nullptr, 0, nullptr, 0)); // count 0 touches nothing
    // The _s form returns an error code instead: EINVAL for a null destination, and ERANGE when a
    // 2-byte copy meets a destination of size 1.
    EXPECT_EQ(EINVAL, corvo_memcpy_s(nullptr, 4, "a", 1));
    EXPECT_EQ(ERANGE, corvo_memcpy_s(dest, 1, "ab", 2));
}

TEST(Buf, FormattingMovesScratchToHeapAndDoubles)
{
    // The buffer starts as BUF_SCRATCH_SIZE bytes of stack scratch, marked with _BUF_STACK.
    CORVO_STACK_BUF(b);
    EXPECT_EQ(BUF_SCRATCH_SIZE, b.size);
    EXPECT_EQ(_BUF_STACK, b.flag);
    // The first formatted write moves the buffer to a 1024-byte heap block and clears the flag.
    // The 1500 further bytes need 1505 in all, so the size doubles once to 2048.
    buf_printf(&b, "%s", "short");
    EXPECT_EQ(1024u, b.size);
    EXPECT_EQ(0, b.flag);
    std::string longText(1500, 'x');
    buf_printf(&b, "%s", longText.c_str());
    EXPECT_EQ(2048u, b.size);
    // Unread content runs from base + get for buf_len bytes.
    EXPECT_EQ("short" + longText, std::string(b.base + b.get, buf_len(&b)));
    buf_free(&b);
    EXPECT_EQ(nullptr, b.base);
}

TEST(Buf, GrowthAndPositions)
{
    buf b = {};
    // An empty buffer asked to fit 1 byte gets 8, the smallest size.
    _buf_fit(&b, 1);
    EXPECT_EQ(8u, b.size);
    buf_append(&b, "abcdef", 6);
    // buf_get returns the byte at get and advances it, so losing 5 more leaves get equal to put
    // and nothing unread.
    EXPECT_EQ('a', buf_get(&b));
    buf_lose(&b, 5);
    EXPECT_EQ(0u, buf_len(&b));
    // Compacting an empty buffer moves both positions back to 0.
    buf_compact(&b);
    EXPECT_EQ(0u, b.get);
    EXPECT_EQ(0u, b.put);
    // Ten bytes overflow the 8-byte block and force growth. After losing 2, buf_fix moves the
    // remaining 8 bytes to the front and shrinks the block back to 8.
    buf_append_cstr(&b, "0123456789");
    buf_lose(&b, 2);
    buf_fix(&b);
    EXPECT_EQ(8u, b.size);
    EXPECT_EQ("23456789", std::string(b.base, b.put));
    // Losing 9 of 8 remaining bytes and reading from an empty buffer both abort on their
    // assertions.
    EXPECT_DEATH(buf_lose(&b, 9), "my->get \\+ n <= my->put");
    buf_lose(&b, 8);
    EXPECT_DEATH(buf_get(&b), "buf_leng\\(my\\)");
    buf_free(&b);
}

TEST(Buf, MappedBufferRefusesToGrow)
{
    char memory[4];
    // A buffer over the caller's 4-byte array, flagged as mapped, with both positions 0.
    buf b = {memory, sizeof(memory), _BUF_MAPPED, 0, 0};
    // Growing or shrinking a mapped buffer throws runtime_error instead of reallocating memory it
    // does not own.
    EXPECT_THROW(_buf_fit(&b, 8), std::runtime_error);
    EXPECT_THROW(buf_fix(&b), std::runtime_error);
    buf_free(&b); // owns nothing
}

TEST(Buf, ScratchBufferChoosesStackOrHeap)
{
    {
        // As with MALLOCA, 1008 bytes is the largest size kept on the stack, and 1009 goes to the
        // heap with the flag 0. Each buffer lives in its own block.
        CORVO_SCRATCH_BUF(small, 1008);
        EXPECT_EQ(_BUF_STACK, small.flag);
        EXPECT_EQ(1008u, small.size);
    }
    {
        CORVO_SCRATCH_BUF(large, 1009);
        EXPECT_EQ(0, large.flag);
        buf_append(&large, "x", 1);
    }
}

TEST(Buf, ReleaseKeepsErrno)
{
    buf b = {};
    buf_append(&b, "x", 1);
    // errno set before the release calls must come out unchanged from both buf_free and
    // corvo_free(nullptr).
    errno = ENOSPC;
    buf_free(&b);
    corvo_free(nullptr);
    EXPECT_EQ(ENOSPC, errno);
}

TEST(Buf, DetachCopiesScratchContent)
{
    CORVO_STACK_BUF(b);
    buf_append(&b, "abc", 3);
    // Detaching a stack buffer yields a heap copy flagged 0. The stack original is still passed to
    // buf_free afterwards.
    buf d = buf_detach(&b);
    EXPECT_EQ(0, d.flag);
    EXPECT_EQ("abc", std::string(d.base, buf_len(&d)));
    buf_free(&d);
    buf_free(&b);
}

TEST(Buf, AsprintfReturnsTerminatedHeapText)
{
    char* text = nullptr;
    // The return is the text length without the terminator: "12-ab" is 5.
    EXPECT_EQ(5, corvo_asprintf(&text, "%d-%s", 12, "ab"));
    EXPECT_STREQ("12-ab", text);
    free(text);
    // A null output pointer gives -1.
    EXPECT_EQ(-1, corvo_asprintf(nullptr, "x"));
}

TEST(Buf, SaveAndLoadRoundTrip)
{
    const Corvo::Test::TempFolder folder;
    std::string path = folder.Path() + "buf_roundtrip.txt";
    buf out = {};
    buf_append_cstr(&out, "line one\nline two\n");
    // Saving consumes the buffer, which is why its length is 0 afterwards.
    ASSERT_EQ(0, buf_save(&out, path.c_str()));
    EXPECT_EQ(0u, buf_len(&out));
    buf in = {};
    ASSERT_EQ(0, buf_load(&in, path.c_str()));
    EXPECT_EQ("line one\nline two\n", std::string(in.base, buf_len(&in)));
    buf_append_cstr(&out, "short");
    // A shorter second save truncates the file, so only "short" remains.
    ASSERT_EQ(0, buf_save(&out, path.c_str()));
    EXPECT_EQ("short", Corvo::Test::TempFolder::Read(path));
    buf_free(&out);
    buf_free(&in);
    buf none = {};
    buf_append_cstr(&none, "x");
    // A path under a folder that does not exist fails with -1 for both save and load.
    EXPECT_EQ(-1, buf_save(&none, "/nonexistent-dir/x"));
    EXPECT_EQ(-1, buf_load(&none, "/nonexistent-dir/x"));
    buf_free(&none);
}

// The buffer's files open as the file layer opens them: a final link is not followed and a file of
// more than one name is not truncated (a planted link cannot redirect a write), and a folder is
// refused with EISDIR.
TEST(Buf, SaveAndLoadRefuseLinksAndFolders)
{
    const Corvo::Test::TempFolder folder;
    const std::string target = folder.Write("target.txt", "secret");
    const std::string link = folder.Path() + "link.txt";
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    buf data = {};
    buf_append_cstr(&data, "overwritten");
    errno = 0;
    // The final symbolic link is not followed: the save fails with ELOOP and the target keeps its
    // text.
    EXPECT_EQ(-1, buf_save(&data, link.c_str()));
    EXPECT_EQ(ELOOP, errno);
    EXPECT_EQ("secret", Corvo::Test::TempFolder::Read(target));
    const std::string hardLink = folder.Path() + "hardlink.txt";
    ASSERT_EQ(0, ::link(target.c_str(), hardLink.c_str()));
    errno = 0;
    // A file with a second hard link is refused with EACCES rather than truncated.
    EXPECT_EQ(-1, buf_save(&data, hardLink.c_str()));
    EXPECT_EQ(EACCES, errno);
    EXPECT_EQ("secret", Corvo::Test::TempFolder::Read(target));
    buf in = {};
    EXPECT_EQ(-1, buf_load(&in, link.c_str()));
    errno = 0;
    // Loading a folder fails with EISDIR and leaves the buffer empty.
    EXPECT_EQ(-1, buf_load(&in, folder.Path().c_str()));
    EXPECT_EQ(EISDIR, errno);
    EXPECT_EQ(0u, buf_len(&in));
    buf_free(&data);
    buf_free(&in);
}
