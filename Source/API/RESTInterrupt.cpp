/*
 * Holds a caller's stop conditions in atomics: a cancel flag and a deadline stored as steady-clock
 * ticks, with the reason and seconds that go with it. Check turns them into a Reason, and Throw
 * turns a Reason into the driver's error. RESTDeadlineScope sets a deadline only when none is
 * active, and only the scope that set it clears it.
 */
#include "RESTInterrupt.h"

#include "DSIException.h"
#include "ErrorException.h"
#include "PRConstants.h"
#include "ProcessExit.h"

#include <string>
#include <vector>

namespace Corvo::Presto {

void RESTInterrupt::SetDeadline(std::uint64_t in_seconds, Reason in_reason) noexcept
{
    if (0 == in_seconds)
    {
        ClearDeadline();
        return;
    }
    // Far beyond any real wait; keeps the sum inside the clock's range.
    const std::uint64_t seconds = std::min<std::uint64_t>(in_seconds, 100ULL * 365 * 24 * 3600);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    // The deadline is stored last, so a Check that sees it passed also sees its reason and its
    // seconds. m_seconds keeps the unclamped value, which is the one the timeout message names.
    m_seconds.store(in_seconds);
    m_reason.store(in_reason);
    m_deadline.store(deadline.time_since_epoch().count());
}

void RESTInterrupt::ClearDeadline() noexcept
{
    // Only the deadline is reset; the reason and seconds stay, but they are read only once a
    // deadline passes.
    m_deadline.store(NO_DEADLINE);
}

bool RESTInterrupt::HasDeadline() const noexcept
{
    return NO_DEADLINE != m_deadline.load();
}

RESTInterrupt::Reason RESTInterrupt::Check(Clock::time_point in_now) const noexcept
{
    // The process's exit stops the waits of the driver's own threads as a cancel does; an
    // application's call waits for the process's end here instead of waking into it.
    if (Support::ProcessExit::HasBegun())
    {
        Support::ProcessExit::ParkApplicationCall();
        return CANCELED;
    }
    if (m_canceled.load())
        return CANCELED;
    // NO_DEADLINE is INT64_MAX, so with no deadline set this never holds. A cancel was checked
    // first, so it wins over a passed deadline.
    if (in_now.time_since_epoch().count() >= m_deadline.load())
        return static_cast<Reason>(m_reason.load());
    return NONE;
}

void RESTInterrupt::Throw(Reason in_reason) const
{
    using Support::corvo_wstring;
    switch (in_reason)
    {
        case QUERY_TIMEOUT:
            throw Support::ErrorException(PR_DIAG_TIMEOUT, PR_ERROR, u"PRQueryTimeout",
                                          std::vector<corvo_wstring>{corvo_wstring(std::to_string(m_seconds.load()))});
        case LOGIN_TIMEOUT:
            throw Support::ErrorException(PR_DIAG_TIMEOUT, PR_ERROR, u"PRLoginTimeout",
                                          std::vector<corvo_wstring>{corvo_wstring(std::to_string(m_seconds.load()))});
        default:
            throw DSI::OperationCanceledException(PR_ERROR, u"OperationCanceledError");
    }
}

RESTDeadlineScope::RESTDeadlineScope(RESTInterrupt* in_interrupt, std::uint64_t in_seconds,
                                     RESTInterrupt::Reason in_reason) noexcept
    : m_interrupt(nullptr)
{
    // A nested scope leaves m_interrupt null and so never clears the outer deadline. With an outer
    // 30 s scope, an inner 10 s scope does nothing, and the 30 s deadline stands.
    if ((nullptr == in_interrupt) || (0 == in_seconds) || in_interrupt->HasDeadline())
        return;
    in_interrupt->SetDeadline(in_seconds, in_reason);
    m_interrupt = in_interrupt;
}

RESTDeadlineScope::~RESTDeadlineScope()
{
    if (nullptr != m_interrupt)
        m_interrupt->ClearDeadline();
}

} // namespace Corvo::Presto
