// A zeroed buffer of a fixed size, the unit in which memory files take memory from the memory
// manager.
#pragma once

#include <cstdint>
#include <memory>

namespace Corvo::DSI {
class MemoryFileBlock
{
public:
    explicit MemoryFileBlock(uint64_t in_size) : m_buffer(new uint8_t[in_size]()), m_size(in_size) {}
    uint8_t* GetBuffer() const { return m_buffer.get(); }
    uint64_t GetSize() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_size;
};
} // namespace Corvo::DSI
