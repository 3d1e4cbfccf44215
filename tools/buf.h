// The growable byte buffer of the tools library: a plain record the caller owns, with a read
// position (get) and a write position (put); content is [get, put), room is [put, size).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "tools/memory.h"

namespace Corvo {

struct buf
{
    char* base;
    size_t size;
    int flag;
    size_t get;
    size_t put;
};
using BUF = buf;

// Laid over caller memory by buf_map*: its size may not change.
constexpr int _BUF_MAPPED = 1;
// A scratch block (stack or MALLOCA memory) that the buffer does not own on the heap.
constexpr int _BUF_STACK = 2;
// Usable bytes of the scratch block a buffer usually starts on (1024 with its header).
constexpr size_t BUF_SCRATCH_SIZE = _MALLOCA_STACK_LIMIT - _MALLOCA_HEADER;

inline size_t buf_len(const buf* my)
{
    return my->put - my->get;
}
inline size_t buf_left(const buf* my)
{
    return my->size - my->put;
}

void _buf_fit(buf* my, size_t n);
inline void buf_fit(buf* my, size_t n)
{
    if (buf_left(my) < n)
        _buf_fit(my, n);
}

buf* buf_gain(buf* my, size_t n);
int buf_get(buf* my);
buf* buf_lose(buf* my, size_t n);
void buf_compact(buf* my);
void buf_fix(buf* my);
void buf_append(buf* my, const void* in_bytes, size_t n);
void buf_append_cstr(buf* my, const char* in_text, ptrdiff_t n = -1);
void buf_printf(buf* my, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
void buf_vprintf(buf* my, const char* in_format, va_list in_args);
void buf_fill(buf* my, int in_byte);
void buf_add_thread_tag(buf* my);
buf buf_detach(buf* my);
int buf_load(buf* my, const char* in_path);
int buf_save(buf* my, const char* in_path);
void buf_dump(const buf* my, FILE* in_stream);
// Releases what the buffer owns and zeroes the record; keeps errno. A null record is allowed.
void corvo_free(buf* my);
inline void buf_free(buf* my)
{
    corvo_free(my);
}

// A buffer over a 1024-byte block laid out as a stack scratch block (header plus 1008 bytes).
buf buf_on_scratch(char* io_block, size_t in_blockSize);

// Heap copy of the formatted text in *out (free it); its length, or -1.
int corvo_asprintf(char** out, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
void corvo_hexdump(FILE* in_stream, const unsigned char* in_data, size_t in_count, const char* in_label);
// The thread tag of the trace: the thread identifier folded to 16 bits.
unsigned corvo_thread_tag();

// A buffer that releases its memory at the end of its scope.
class Buf : public buf
{
public:
    // Adopts a MALLOCA block as a scratch buffer.
    Buf(void* in_allocatedBuffer, size_t in_size);
    // Heap memory of the given size (the form used above the scratch limit).
    static Buf OnHeap(size_t in_size);
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    ~Buf() { corvo_free(this); }

private:
    Buf(char* in_heapBlock, size_t in_size) : buf{in_heapBlock, in_size, 0, 0, 0} {}
};

} // namespace Corvo

// Declares a buffer `name` that starts on a 1008-byte scratch block in the caller's frame.
#define CORVO_STACK_BUF(name)                                                                                          \
    alignas(16) char name##_scratch[::Corvo::_MALLOCA_STACK_LIMIT];                                                    \
    ::Corvo::buf name = ::Corvo::buf_on_scratch(name##_scratch, sizeof(name##_scratch))

// A scratch buffer of n bytes: in the caller's frame up to 1008 bytes, on the heap above.
#define CORVO_SCRATCH_BUF(name, n)                                                                                     \
    ::Corvo::Buf name = ((n) > ::Corvo::BUF_SCRATCH_SIZE) ? ::Corvo::Buf::OnHeap(n) : ::Corvo::Buf(MALLOCA(n), (n))
