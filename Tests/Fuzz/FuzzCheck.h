// What the fuzz targets share: a failed property stops the run as a finding, with the input
// saved by libFuzzer as the reproducer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition, ...)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            ::CorvoFuzz::Fail(__FILE__, __LINE__, #condition, ##__VA_ARGS__);                                          \
    } while (0)

namespace CorvoFuzz {
[[noreturn]] inline void Fail(const char* in_file, int in_line, const char* in_condition, std::string_view in_a = {},
                              std::string_view in_b = {})
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n", in_file, in_line, in_condition);
    // An empty view may hold a null pointer, which %.*s must never be given.
    if (!in_a.empty() || !in_b.empty())
        std::fprintf(stderr, "  first:  [%.*s]\n  second: [%.*s]\n", static_cast<int>(in_a.size()),
                     in_a.empty() ? "" : in_a.data(), static_cast<int>(in_b.size()), in_b.empty() ? "" : in_b.data());
    std::abort();
}

// The input as text; the first byte, when asked for, picks a variant of the target.
struct Input
{
    Input(const uint8_t* in_data, size_t in_size) : m_data(in_data), m_size(in_size) {}
    uint8_t TakeByte()
    {
        if (0 == m_size)
            return 0;
        --m_size;
        return *m_data++;
    }
    std::string Rest() const { return std::string(reinterpret_cast<const char*>(m_data), m_size); }

    const uint8_t* m_data;
    size_t m_size;
};
} // namespace CorvoFuzz
