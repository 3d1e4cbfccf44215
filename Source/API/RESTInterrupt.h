// What ends the requests of one waiting caller before their answers: a cancel from another
// thread, or the deadline of the caller's operation (a query timeout, a login timeout). The HTTP
// handle checks it between its short waits on the network, and every wait of the caller on
// another thread checks it too, so a cancel or a passed deadline ends any wait promptly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Corvo::Presto {

class RESTInterrupt
{
public:
    using Clock = std::chrono::steady_clock;

    enum Reason : std::uint8_t
    {
        NONE = 0,
        CANCELED,
        QUERY_TIMEOUT,
        LOGIN_TIMEOUT
    };

    // From any thread.
    void Cancel() noexcept { m_canceled.store(true); }
    void ClearCancel() noexcept { m_canceled.store(false); }
    bool IsCanceled() const noexcept { return m_canceled.load(); }
    // The cancel flag alone, for work that can only look at a flag (a revocation-list download
    // inside a TLS handshake).
    const std::atomic<bool>* GetCancelFlag() const noexcept { return &m_canceled; }

    // The deadline of an operation that begins now, in_seconds from now; 0 seconds: none. Set and
    // cleared by the waiting thread only.
    void SetDeadline(std::uint64_t in_seconds, Reason in_reason) noexcept;
    void ClearDeadline() noexcept;
    bool HasDeadline() const noexcept;

    // CANCELED when canceled, the deadline's reason once it passed, NONE otherwise.
    Reason Check() const noexcept { return Check(Clock::now()); }
    Reason Check(Clock::time_point in_now) const noexcept;

    // The error of a stop: HY008 for a cancel, HYT00 for a passed deadline.
    [[noreturn]] void Throw(Reason in_reason) const;
    void ThrowIfStopped() const
    {
        if (const Reason reason = Check(); NONE != reason)
            Throw(reason);
    }

private:
    static constexpr Clock::rep NO_DEADLINE = INT64_MAX;

    std::atomic<bool> m_canceled{false};
    std::atomic<Clock::rep> m_deadline{NO_DEADLINE};
    std::atomic<std::uint8_t> m_reason{NONE};
    std::atomic<std::uint64_t> m_seconds{0};
};

// The deadline of one operation on an interrupt: set when the scope begins, cleared when it ends.
// An operation inside another keeps the outer deadline, so a statement's timeout counts from the
// start of the call that the application made.
class RESTDeadlineScope
{
public:
    RESTDeadlineScope(RESTInterrupt* in_interrupt, std::uint64_t in_seconds, RESTInterrupt::Reason in_reason) noexcept;
    ~RESTDeadlineScope();
    RESTDeadlineScope(const RESTDeadlineScope&) = delete;
    RESTDeadlineScope& operator=(const RESTDeadlineScope&) = delete;

private:
    RESTInterrupt* m_interrupt;
};

} // namespace Corvo::Presto
