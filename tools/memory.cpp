/*
 * Implements checked allocation, bounded copies and the scratch-block header scheme. _malloca_mark
 * stamps a marker word at a block's start and returns the address 16 bytes further on;
 * _getMallocaType and _freea read that word back to tell stack blocks from heap blocks. A block
 * given to either must carry such a header, or the process ends.
 */
#include "tools/memory.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "tools/trace.h"

namespace Corvo {

namespace {
[[noreturn]] void ThrowBadAlloc(const char* in_function, int in_line)
{
    corvo_trace_throw(in_function, __FILE__, in_line, "std::bad_alloc()");
    throw std::bad_alloc();
}
} // namespace

void* MALLOC(size_t in_size)
{
    void* result = malloc(in_size);
    // malloc may return null for size 0, and that is not treated as failure.
    if (!result && in_size != 0)
        ThrowBadAlloc("Corvo::MALLOC", __LINE__);
    return result;
}

void* CALLOC(size_t in_count, size_t in_size)
{
    void* result = calloc(in_count, in_size);
    if (!result && in_count != 0 && in_size != 0)
        ThrowBadAlloc("Corvo::CALLOC", __LINE__);
    return result;
}

void* REALLOC(void** io_block, size_t in_size, bool in_freeOnFailure)
{
    // Size 0 frees the block and nulls the caller's pointer instead of calling realloc.
    if (in_size == 0)
    {
        free(*io_block);
        *io_block = nullptr;
        return nullptr;
    }
    void* result = realloc(*io_block, in_size);
    if (!result)
    {
        // With in_freeOnFailure false, the caller's pointer still holds the old, valid block when
        // the throw happens.
        if (in_freeOnFailure)
        {
            free(*io_block);
            *io_block = nullptr;
        }
        ThrowBadAlloc("Corvo::REALLOC", __LINE__);
    }
    *io_block = result;
    return result;
}

char* STRDUP(const char* in_text)
{
    char* result = strdup(in_text);
    if (!result)
        ThrowBadAlloc("Corvo::STRDUP", __LINE__);
    return result;
}

void* corvo_memcpy(void* out_dest, size_t in_destSize, const void* in_src, size_t in_sizeToCopy)
{
    if (in_destSize < in_sizeToCopy)
        TABORT("in_destSize = %zu < %zu = in_size_toCopy", in_destSize, in_sizeToCopy);
    if (in_sizeToCopy)
        memcpy(out_dest, in_src, in_sizeToCopy);
    return out_dest;
}

void* corvo_memmove(void* out_dest, size_t in_destSize, const void* in_src, size_t in_sizeToCopy)
{
    if (in_sizeToCopy == 0)
        return out_dest;
    if (out_dest && in_src && in_destSize >= in_sizeToCopy)
        return memmove(out_dest, in_src, in_sizeToCopy);
    // Sets errno to tell a too-small destination (ERANGE) from a null pointer (EINVAL) before
    // ending the process.
    errno = (out_dest && in_src) ? ERANGE : EINVAL;
    TABORT("out_dest=%p in_src=%p in_sizeToCopy=%zu in_destSize=%zu", out_dest, in_src, in_sizeToCopy, in_destSize);
}

int corvo_memcpy_s(void* out_dest, size_t in_destSize, const void* in_src, size_t in_sizeToCopy)
{
    if (in_sizeToCopy == 0)
        return 0;
    // Unlike the aborting copies, this one returns failures as an errno value, which it also
    // stores in errno.
    if (!out_dest || !in_src)
        return errno = EINVAL;
    if (in_destSize < in_sizeToCopy)
        return errno = ERANGE;
    memcpy(out_dest, in_src, in_sizeToCopy);
    return 0;
}

char* corvocopy(char* out_dest, size_t in_destSize, const char* in_src, ptrdiff_t in_count)
{
    // A negative count copies the text with its terminator: "ab" copies 3 bytes.
    size_t count = in_count < 0 ? strlen(in_src) + 1 : static_cast<size_t>(in_count);
    return static_cast<char*>(corvo_memcpy(out_dest, in_destSize, in_src, count));
}

char* corvocat(char* out_dest, size_t in_destSize, const char* in_src, ptrdiff_t in_count)
{
    // Appends at the current end of the text; the terminator is copied only for a negative count.
    size_t used = strlen(out_dest);
    if (used > in_destSize)
        return nullptr;
    return corvocopy(out_dest + used, in_destSize - used, in_src, in_count);
}

void* _malloca_mark(void* in_block, uint32_t in_marker)
{
    if (!in_block)
        return nullptr;
    *static_cast<uint32_t*>(in_block) = in_marker;
    return static_cast<char*>(in_block) + _MALLOCA_HEADER;
}

void* _handle_malloca_result(void* in_block)
{
    if (!in_block)
        ThrowBadAlloc("Corvo::_handle_malloca_result", __LINE__);
    return in_block;
}

uint32_t _getMallocaType(const void* in_block)
{
    uint32_t type = *reinterpret_cast<const uint32_t*>(static_cast<const char*>(in_block) - _MALLOCA_HEADER);
    if (type != _malloca_heap_marker && type != _malloca_stack_marker)
        TABORT("Assertion failed: %s", "(_malloca_heap_marker == type) || (_malloca_stack_marker == type)");
    return type;
}

void _freea(void* in_block)
{
    // Stack-marked blocks need no release; a heap one is freed from its header start, the address
    // malloc returned.
    if (in_block && _getMallocaType(in_block) == _malloca_heap_marker)
        free(static_cast<char*>(in_block) - _MALLOCA_HEADER);
}

} // namespace Corvo
