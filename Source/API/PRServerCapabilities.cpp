/*
 * Holds the server's capability flags. The connect derives them from the server version and
 * distribution, and a probe sends PREPARE and DESCRIBE OUTPUT once per connection to correct the
 * two prepare flags. Copy, assignment and the two prepare getters take the lock that the probe
 * holds, while the other flags are read and written without it.
 */
#include "PRServerCapabilities.h"

#include "LogAndTrace.h"
#include "PRConstants.h"
#include "PRPreparedStmtAutoDeallocate.h"
#include "PRSessionState.h"
#include "PRUtils.h"
#include "PrestoAPI.h"

using namespace Corvo::Support;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRServerCapabilities";
constexpr const char* PROBE_NAME = "prepare_test_stmt";
constexpr const char* PROBE_TEXT = "PREPARE prepare_test_stmt FROM SELECT 1";

} // namespace

PRServerCapabilities::PRServerCapabilities(const PRServerCapabilities& in_other) : m_flags(in_other.GetFlags())
{}

PRServerCapabilities& PRServerCapabilities::operator=(const PRServerCapabilities& in_other)
{
    // The other object's flags are read under its own lock before this lock is taken, so the two
    // locks are never held at once.
    const Flags flags = in_other.GetFlags();
    CriticalSectionLock lock(m_lock);
    m_flags = flags;
    return *this;
}

PRServerCapabilities::Flags PRServerCapabilities::GetFlags() const
{
    CriticalSectionLock lock(m_lock);
    return m_flags;
}

bool PRServerCapabilities::IsDescribeInputOutputSupported() const
{
    CriticalSectionLock lock(m_lock);
    return m_flags.m_isDescribeInputOutputSupported;
}

bool PRServerCapabilities::IsPrepareSupported() const
{
    CriticalSectionLock lock(m_lock);
    return m_flags.m_isPrepareSupported;
}

void PRServerCapabilities::UpdateForServerVersion(std::uint32_t in_major, std::uint32_t in_minor,
                                                  std::int32_t in_distro)
{
    // With major 0 and minor 150 on distribution 0, char is false (needs 153), float is true (149
    // to 151), real is false (needs 152) and rows-column count is true. Any nonzero major sets
    // every flag except float, and in-body only for distribution 1.
    const bool n = (1 == in_distro);
    const bool m = (0 != in_major);
    m_flags.m_isCharSupported = m || (n ? (in_minor >= 148) : (in_minor >= 153));
    m_flags.m_isDecimalSupported = m || (in_minor >= 145);
    m_flags.m_isIntegerSupported = m || (in_minor >= 145);
    m_flags.m_isFloatSupported = !m && (in_minor <= 151) && (n ? (in_minor >= 148) : (in_minor >= 149));
    m_flags.m_isRealSupported = m || (in_minor >= 152);
    m_flags.m_isTinyIntSmallIntSupported = m || (in_minor >= 148);
    m_flags.m_isPreparedStatementInBody = n && (m || (in_minor >= 152));
    m_flags.m_isRowsColumnRowCount = !n || m || (in_minor >= 155);
    m_flags.m_isCharLiteralCastDisabled = m || (in_minor >= 206);
}

void PRServerCapabilities::DetectPrepareSupport(PrestoAPI& in_client, ILogger* in_log, PRSessionState& in_session)
{
    PR_LOG_ENTRANCE(in_log, CLASS_NAME);
    // Held across both server round trips, so the prepare getters wait until the probe ends.
    CriticalSectionLock lock(m_lock);
    if (m_flags.m_isPrepareSupportDetected)
    {
        return;
    }
    // Marks the probe done on every exit, including an exception from Execute, so it is never
    // retried on this connection.
    struct MarkDetected
    {
        bool& m_flag;
        ~MarkDetected() { m_flag = true; }
    } mark{m_flags.m_isPrepareSupportDetected};

    std::string body;
    in_client.Execute(std::string(PROBE_TEXT), body);
    if (PRUtils::LogFailedAnswer(body, in_log, CLASS_NAME, __func__, "prepare test query",
                                 "Error returned from server while executing prepare test query."))
    {
        m_flags.m_isPrepareSupported = false;
        m_flags.m_isDescribeInputOutputSupported = false;
        return;
    }
    m_flags.m_isPrepareSupported = true;
    // Recorded before DESCRIBE runs. A name already present is kept as it is.
    if (!in_session.HasPreparedStatement(PROBE_NAME))
    {
        in_session.AddPreparedStatement(PROBE_NAME, PROBE_TEXT);
    }
    // Released on every way out; a failed release is only logged.
    PRPreparedStmtAutoDeallocate deallocator(PROBE_NAME, in_client, in_log, in_session);
    // The deallocator is declared above this call, so DEALLOCATE follows this DESCRIBE even when
    // it throws.
    in_client.Execute(std::string("DESCRIBE OUTPUT ") + PROBE_NAME, body);
    m_flags.m_isDescribeInputOutputSupported =
        !PRUtils::LogFailedAnswer(body, in_log, CLASS_NAME, __func__, "DESCRIBE OUTPUT test query",
                                  "Error returned from server while executing DESCRIBE OUTPUT test query.");
}
} // namespace Corvo::Presto
