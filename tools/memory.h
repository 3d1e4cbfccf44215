// Checked allocation, bounded copies and stack-or-heap scratch blocks of the tools library.
#pragma once

#include <alloca.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace Corvo {

// Each throws std::bad_alloc (after the throw trace) where the C library would return null.
void* MALLOC(size_t in_size);
void* CALLOC(size_t in_count, size_t in_size);
void* REALLOC(void** io_block, size_t in_size, bool in_freeOnFailure);
char* STRDUP(const char* in_text);

// Bounded copies: a destination that is too small ends the process rather than being overrun.
void* corvo_memcpy(void* out_dest, size_t in_destSize, const void* in_src, size_t in_sizeToCopy);
void* corvo_memmove(void* out_dest, size_t in_destSize, const void* in_src, size_t in_sizeToCopy);
int corvo_memcpy_s(void* out_dest, size_t in_destSize, const void* in_src, size_t in_sizeToCopy);
char* corvocopy(char* out_dest, size_t in_destSize, const char* in_src, ptrdiff_t in_count = -1);
char* corvocat(char* out_dest, size_t in_destSize, const char* in_src, ptrdiff_t in_count = -1);

// Scratch blocks: a 16-byte header whose first word tells where the block came from.
constexpr uint32_t _malloca_stack_marker = 0xCCCC;
constexpr uint32_t _malloca_heap_marker = 0xDDDD;
constexpr size_t _MALLOCA_HEADER = 16;
constexpr size_t _MALLOCA_STACK_LIMIT = 1024;

void* _malloca_mark(void* in_block, uint32_t in_marker);
void* _handle_malloca_result(void* in_block);
uint32_t _getMallocaType(const void* in_block);
void _freea(void* in_block);

inline bool _malloca_on_stack(size_t in_size)
{
    return in_size <= _MALLOCA_STACK_LIMIT - _MALLOCA_HEADER;
}

} // namespace Corvo

// Must stay a macro: the small block lives in the caller's frame.
#define MALLOCA(n)                                                                                                     \
    ::Corvo::_handle_malloca_result(                                                                                   \
        ::Corvo::_malloca_on_stack(n)                                                                                  \
            ? ::Corvo::_malloca_mark(alloca((n) + ::Corvo::_MALLOCA_HEADER), ::Corvo::_malloca_stack_marker)           \
            : ::Corvo::_malloca_mark(                                                                                  \
                  ((n) > SIZE_MAX - ::Corvo::_MALLOCA_HEADER) ? nullptr : malloc((n) + ::Corvo::_MALLOCA_HEADER),      \
                  ::Corvo::_malloca_heap_marker))
#define FREEA(p) ::Corvo::_freea(p)
