// A counting semaphore (count 0 to 2147483647).
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore>

namespace Corvo {
namespace Support {

class Semaphore
{
public:
    Semaphore();
    explicit Semaphore(int32_t in_initialCount);
    ~Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Up();
    bool Down();
    // True exactly when the count was taken within the time.
    bool Down(uint32_t in_milliseconds);
    bool TryDown() { return Down(0u); }

private:
    static constexpr int32_t MAX_COUNT = INT32_MAX;
    std::counting_semaphore<MAX_COUNT> m_semaphore;
    // std::counting_semaphore cannot report passing its maximum; this count can.
    std::atomic<int64_t> m_count;
};

} // namespace Support
} // namespace Corvo
