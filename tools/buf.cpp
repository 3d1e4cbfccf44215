/*
 * Implements the operations on the buf record. Writers make room with buf_fit, which first
 * compacts away bytes already read and then grows the block to a power of two; the first growth
 * moves a scratch block to the heap. Readers advance get with buf_get and buf_lose. The flag
 * decides ownership: zero means a heap block released with free, _BUF_STACK a marked scratch block
 * released through _freea, and _BUF_MAPPED caller memory that never grows. Formatting, loading,
 * saving, detaching and dumping all work through the same get and put positions; allocation
 * failures throw after a trace, and broken preconditions end the process.
 */
#include "tools/buf.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/crt.h"
#include "tools/strutil.h"
#include "tools/sysutil.h"
#include "tools/trace.h"

namespace Corvo {

namespace {

// Room demanded before the first formatting attempt, so most short texts fit without a retry.
constexpr size_t MIN_FORMAT_ROOM = 1024;

// Smallest power of two >= in_needed, and at least 8.
size_t GrownSize(size_t in_needed)
{
    // Subtracting 1 keeps exact powers and OR-ing 7 sets the floor of 8. A need of 1000 gives 999,
    // whose top bit is bit 9, so bits is 10 and the result is 1024; 1024 also gives 1024, and 5
    // gives 8. A need above 2^63 would shift by 64, so it answers SIZE_MAX instead.
    size_t bits = static_cast<size_t>(64 - __builtin_clzll((in_needed - 1) | 7));
    if (bits >= 64)
        return SIZE_MAX;
    return size_t{1} << bits;
}

// Traces the throw before raising it, as every throw in this file does.
[[noreturn]] void ThrowMapped(const char* in_function, const char* in_message)
{
    corvo_trace_throw(in_function, __FILE__, __LINE__, in_message);
    throw std::runtime_error(in_message);
}

// Restores errno at scope exit, so cleanup calls such as fclose and free cannot replace the error
// a caller is about to read.
struct ErrnoKeeper
{
    int saved = errno;
    ~ErrnoKeeper() { errno = saved; }
};

// Writes 32 bytes per line: an optional label and tab, then a printable column with a gap after
// byte 16, padded with spaces on a short last line. That column is why text holds 32 characters,
// one gap and a terminator. The hex bytes follow, with an extra space before the 17th.
void HexLines(FILE* in_stream, const unsigned char* in_data, size_t in_count, const char* in_label, bool in_threadTag)
{
    for (size_t offset = 0; offset < in_count; offset += 32)
    {
        size_t n = in_count - offset < 32 ? in_count - offset : 32;
        if (in_label && *in_label)
            fprintf(in_stream, "%s\t", in_label);
        char text[34];
        size_t t = 0;
        for (size_t i = 0; i < 32; ++i)
        {
            if (i == 16)
                text[t++] = ' ';
            text[t++] = i < n ? corvo_printable(in_data[offset + i]) : ' ';
        }
        text[t] = '\0';
        fprintf(in_stream, "  %s|", text);
        for (size_t i = 0; i < n; ++i)
            fprintf(in_stream, " %s%02X", i == 16 ? " " : "", in_data[offset + i]);
        if (in_threadTag)
            fprintf(in_stream, " #%04X", corvo_thread_tag());
        fputc('\n', in_stream);
    }
}

} // namespace

unsigned corvo_thread_tag()
{
    // Folds the high half into the low half: an id of 0x12345 gives 0x1 ^ 0x2345 = 0x2344.
    unsigned id = static_cast<unsigned>(gettid());
    return ((id >> 16) ^ (id & 0xFFFF)) & 0xFFFF;
}

buf buf_on_scratch(char* io_block, size_t in_blockSize)
{
    // Stamps the stack marker in the block's first word and hands out the bytes after the 16-byte
    // header, so a 1024-byte block yields 1008 usable bytes.
    char* data = static_cast<char*>(_malloca_mark(io_block, _malloca_stack_marker));
    return buf{data, in_blockSize - _MALLOCA_HEADER, _BUF_STACK, 0, 0};
}

void _buf_fit(buf* my, size_t n)
{
    if (buf_left(my) >= n)
        return;
    if (my->flag & _BUF_MAPPED)
        ThrowMapped("Corvo::_buf_fit",
                    "Corvo::_buf_fit(): Cannot grow as size unalterable due to being set by buf_map*()");
    // Sliding the unread bytes to the front may give enough room without allocating.
    buf_compact(my);
    if (buf_left(my) >= n)
        return;
    if (n > SIZE_MAX - my->put)
    {
        corvo_trace_throw("Corvo::_buf_fit", __FILE__, __LINE__, "std::bad_alloc()");
        throw std::bad_alloc();
    }
    // The whole need is rounded: put 600 plus n 1000 asks GrownSize(1600), which is 2048.
    size_t newSize = GrownSize(my->put + n);
    // A scratch block cannot be resized, so the first growth copies the content to a fresh heap
    // block and clears the flag; later growth then goes through REALLOC.
    if (my->flag & _BUF_STACK)
    {
        char* block = static_cast<char*>(MALLOC(newSize));
        corvo_memcpy(block, newSize, my->base, my->put);
        // The scratch block itself stays with its owner; a heap-born MALLOCA block is freed here.
        if (my->base && _getMallocaType(my->base) == _malloca_heap_marker)
            _freea(my->base);
        my->base = block;
        my->flag &= ~_BUF_STACK;
    }
    else
    {
        void* block = my->base;
        // false keeps the old block when realloc fails, so the throw leaves the buffer unchanged.
        REALLOC(&block, newSize, false);
        my->base = static_cast<char*>(block);
    }
    my->size = newSize;
}

buf* buf_gain(buf* my, size_t n)
{
    // Tested as size - put so that a huge n cannot wrap put + n; gain only counts bytes already
    // written into the room.
    if (n > my->size - my->put)
        TABORT("Assertion failed: %s", "my->put + n <= my->size");
    my->put += n;
    return my;
}

int buf_get(buf* my)
{
    if (buf_len(my) == 0)
        TABORT("Assertion failed: %s", "buf_leng(my)");
    // Returned through unsigned char as 0..255, so a 0xFF byte never comes back negative.
    return static_cast<unsigned char>(my->base[my->get++]);
}

buf* buf_lose(buf* my, size_t n)
{
    if (n > my->put - my->get)
        TABORT("Assertion failed: %s", "my->get + n <= my->put");
    my->get += n;
    return my;
}

void buf_compact(buf* my)
{
    if (my->get == 0)
        return;
    if (my->put > my->get)
        corvo_memmove(my->base, my->size, my->base + my->get, my->put - my->get);
    my->put -= my->get;
    my->get = 0;
}

void buf_fix(buf* my)
{
    if (my->flag & _BUF_MAPPED)
        ThrowMapped("Corvo::buf_fix", "Corvo::buf_fix(): Size unalterable due to being set by buf_map*()");
    buf_compact(my);
    // Only a plain heap block (flag 0) is shrunk to its content. An empty one reaches REALLOC with
    // size 0, which frees it and leaves base null and size 0.
    if (my->flag == 0 && my->put < my->size)
    {
        void* block = my->base;
        REALLOC(&block, my->put, false);
        my->base = static_cast<char*>(block);
        my->size = my->put;
    }
}

void buf_append(buf* my, const void* in_bytes, size_t n)
{
    buf_fit(my, n);
    corvo_memcpy(my->base + my->put, buf_left(my), in_bytes, n);
    my->put += n;
}

void buf_append_cstr(buf* my, const char* in_text, ptrdiff_t n)
{
    buf_append(my, in_text, n < 0 ? strlen(in_text) : static_cast<size_t>(n));
}

void buf_printf(buf* my, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    buf_vprintf(my, in_format, args);
    va_end(args);
}

void buf_vprintf(buf* my, const char* in_format, va_list in_args)
{
    if (buf_left(my) < MIN_FORMAT_ROOM)
        _buf_fit(my, MIN_FORMAT_ROOM);
    if (buf_left(my) < MIN_FORMAT_ROOM)
        TABORT("Assertion failed: %s", "available >= minBufferForFormattedStr");
    // vsnprintf reports lengths as int, so the offered room is capped at INT_MAX.
    size_t available = buf_left(my) < INT_MAX ? buf_left(my) : INT_MAX;
    int result;
    // corvo_vsnprintf answers -1 on a cut text. A cut with errno still 0, or ENOMEM, means more
    // room is needed; any other errno is a real failure. The room doubles (1024, 2048, ...) up to
    // INT_MAX, and beyond that bad_alloc is thrown.
    for (;;)
    {
        errno = 0;
        va_list args;
        // Each attempt consumes the argument list, so every retry formats from a fresh copy.
        va_copy(args, in_args);
        result = corvo_vsnprintf(my->base + my->put, available, available - 1, in_format, args);
        va_end(args);
        if (result != -1)
            break;
        if (errno != 0 && errno != ENOMEM)
        {
            int error = errno;
            std::string message =
                "Corvo::buf_vprintf(): corvo_vsnprintf() failed: (" + std::to_string(error) + ") " + errname(error);
            corvo_trace_throw("Corvo::buf_vprintf", __FILE__, __LINE__, "std::runtime_error(message)");
            throw std::runtime_error(message);
        }
        if (available >= INT_MAX)
        {
            corvo_trace_throw("Corvo::buf_vprintf", __FILE__, __LINE__, "std::bad_alloc()");
            throw std::bad_alloc();
        }
        available = available < (size_t{1} << 30) ? available * 2 : INT_MAX;
        buf_fit(my, available);
    }
    if (result < 0)
        TABORT("Assertion failed: %s", "ret >= 0");
    if (static_cast<size_t>(result) >= available)
        TABORT("Assertion failed: %s", "static_cast<size_t>(ret) < available");
    // The terminator vsnprintf wrote stays in the room just past the counted text.
    buf_gain(my, static_cast<size_t>(result));
}

void buf_fill(buf* my, int in_byte)
{
    if (my->size)
        memset(my->base, in_byte, my->size);
    my->get = 0;
    // The whole block becomes content, not just the room.
    my->put = my->size;
}

void buf_add_thread_tag(buf* my)
{
    // Seven bytes: six for the tag and one for the terminator snprintf writes, which gain then
    // leaves outside the content.
    buf_fit(my, 7);
    snprintf(my->base + my->put, 7, " #%04X", corvo_thread_tag());
    buf_gain(my, 6);
}

buf buf_detach(buf* my)
{
    // A plain heap buffer comes back as the same record, sharing its block. Any other kind gets a
    // heap copy of only its unread bytes, with get at 0, and the source is left as it was.
    if (my->flag == 0)
        return *my;
    size_t length = buf_len(my);
    char* block = static_cast<char*>(MALLOC(length));
    corvo_memcpy(block, length, my->base + my->get, length);
    return buf{block, length, 0, 0, length};
}

int buf_load(buf* my, const char* in_path)
{
    // A null path or "-" reads standard input, which is never closed here.
    bool useStdin = !in_path || strcmp(in_path, "-") == 0;
    FILE* file = useStdin ? stdin : corvo_fopen_file(in_path, false);
    if (!file)
        return -1;
    buf_compact(my);
    struct stat info;
    size_t initial = 4096;
    // A regular file's size becomes the first room, so the file usually arrives in one read; pipes
    // and empty files start with 4096.
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        initial = static_cast<size_t>(info.st_size);
    try
    {
        buf_fit(my, initial);
        // Each pass asks for room equal to the current size. A 5000-byte file lands in 8192 bytes;
        // the next fit grows the block to GrownSize(13192), 16384; the empty read then ends the
        // loop, and buf_fix trims a heap block back to 5000.
        for (;;)
        {
            size_t got = fread(my->base + my->put, 1, buf_left(my), file);
            if (got == 0)
                break;
            my->put += got;
            buf_fit(my, my->size);
        }
        buf_fix(my);
    }
    catch (...)
    {
        if (!useStdin)
            fclose(file);
        throw;
    }
    // A read error is told apart from end of file only here, after the loop.
    int result = ferror(file) ? -1 : 0;
    if (!useStdin)
    {
        ErrnoKeeper keep;
        fclose(file);
    }
    return result;
}

int buf_save(buf* my, const char* in_path)
{
    // A null path writes to standard output, which stays open.
    FILE* file = in_path ? corvo_fopen_file(in_path, true) : stdout;
    if (!file)
        return -1;
    size_t length = buf_len(my);
    if (length != 0)
    {
        if (fwrite(my->base + my->get, 1, length, file) != length)
        {
            if (!ferror(file))
                TABORT("Assertion failed: %s", "ferror(fp)");
            int error = errno;
            errno = error;
            corvo_trace(1, "Corvo::buf_save", __FILE__, __LINE__, "Failed to write %zu bytes to %s:", length,
                        in_path ? in_path : "<STDOUT>");
            // A partly written file is removed, but only when it was opened here.
            if (in_path)
            {
                fclose(file);
                rmpath(in_path);
            }
            errno = error;
            return -1;
        }
        my->get = my->put;
    }
    // A failed close of a named file also answers -1, though every byte was written.
    if (in_path && fclose(file) != 0)
        return -1;
    return 0;
}

void buf_dump(const buf* my, FILE* in_stream)
{
    FILE* stream = in_stream ? in_stream : stderr;
    fprintf(stream, "BUF %p { data=%p%s size=%zu get=%zu put=%zu ", static_cast<const void*>(my),
            static_cast<const void*>(my->base), (my->flag & _BUF_MAPPED) ? " mapped" : "", my->size, my->get, my->put);
    size_t length = buf_len(my);
    if (length)
    {
        fputc('\n', stream);
        HexLines(stream, reinterpret_cast<const unsigned char*>(my->base + my->get), length < 1024 ? length : 1024,
                 nullptr, false);
    }
    fputs("}\n", stream);
}

void corvo_free(buf* my)
{
    if (!my)
        return;
    ErrnoKeeper keep;
    // Mapped memory belongs to the caller; _freea releases a scratch block only when its header
    // marks it as heap-born.
    if ((my->flag & _BUF_MAPPED) == 0)
    {
        if (my->flag & _BUF_STACK)
            _freea(my->base);
        else
            free(my->base);
    }
    *my = buf{};
}

int corvo_asprintf(char** out, const char* in_format, ...)
{
    if (!out)
        return -1;
    CORVO_STACK_BUF(buffer);
    va_list args;
    va_start(args, in_format);
    // On failure the buffer is released and -1 returned, with *out left as it was.
    try
    {
        buf_vprintf(&buffer, in_format, args);
    }
    catch (...)
    {
        va_end(args);
        corvo_free(&buffer);
        return -1;
    }
    va_end(args);
    if (buf_len(&buffer) > INT_MAX)
        TABORT("Assertion failed: %s", "buf_len(&buffer) <= INT_MAX");
    // Formatting always leaves the scratch block, and the terminator sits right after the text.
    *out = buffer.base;
    return static_cast<int>(buf_len(&buffer));
}

void corvo_hexdump(FILE* in_stream, const unsigned char* in_data, size_t in_count, const char* in_label)
{
    HexLines(in_stream ? in_stream : stderr, in_data, in_count, in_label, false);
}

Buf::Buf(void* in_allocatedBuffer, size_t in_size) : buf{}
{
    if (!in_allocatedBuffer)
        TABORT("Assertion failed: %s", "in_allocatedBuffer");
    // Called for its check: it ends the process unless the header carries one of the two scratch
    // markers.
    _getMallocaType(in_allocatedBuffer);
    base = static_cast<char*>(in_allocatedBuffer);
    size = in_size;
    flag = _BUF_STACK;
}

Buf Buf::OnHeap(size_t in_size)
{
    // The private constructor leaves flag 0, so the destructor releases the block with free.
    return Buf(static_cast<char*>(MALLOC(in_size)), in_size);
}

} // namespace Corvo
