// Counts the heap allocations of one thread, for the tests that prove a road allocates nothing or
// that a structure holds no more than it must.
// Include it in one file of a test program only: it replaces the global operator new and delete.
#pragma once

#include <cstdlib>
#include <new>

namespace CorvoTest {
// Heap allocations made on this thread while counting.
inline thread_local bool t_counting = false;
inline thread_local int t_allocations = 0;
// Their bytes.
inline thread_local std::size_t t_allocatedBytes = 0;

inline void* CountedAllocation(std::size_t in_size) noexcept
{
    if (t_counting)
    {
        ++t_allocations;
        t_allocatedBytes += in_size;
    }
    return std::malloc(in_size ? in_size : 1);
}
} // namespace CorvoTest

// Every form that pairs with the replaced delete is replaced, the nothrow new too: a form left out
// is the sanitizer runtime's own in a sanitized build, whose memory free() must not be given.
// The replacements pair malloc with free throughout; GCC cannot see that through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t in_size)
{
    if (void* memory = CorvoTest::CountedAllocation(in_size))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t in_size, const std::nothrow_t&) noexcept
{
    return CorvoTest::CountedAllocation(in_size);
}

void operator delete(void* in_memory) noexcept
{
    std::free(in_memory);
}

void operator delete(void* in_memory, std::size_t) noexcept
{
    std::free(in_memory);
}

void operator delete(void* in_memory, const std::nothrow_t&) noexcept
{
    std::free(in_memory);
}
#pragma GCC diagnostic pop
