// What the connected server can do: the type names it knows, whether PREPARE and DESCRIBE work,
// and how prepared statements travel. Set from the server version at connect, overridden by
// connection keys, and the two prepare flags corrected by one probe per connection.
#pragma once

#include "CriticalSection.h"
#include "ILogger.h"

#include <cstdint>

namespace Corvo::Presto {
class PrestoAPI;
class PRSessionState;

class PRServerCapabilities
{
public:
    // The lock is the connection's capability lock; it outlives this record.
    explicit PRServerCapabilities(Corvo::Support::CriticalSection* in_lock);

    bool IsRowsColumnRowCount() const { return m_isRowsColumnRowCount; }
    bool IsCharSupported() const { return m_isCharSupported; }
    bool IsDecimalSupported() const { return m_isDecimalSupported; }
    bool IsDescribeInputOutputSupported() const;
    bool IsFloatSupported() const { return m_isFloatSupported; }
    bool IsIntegerSupported() const { return m_isIntegerSupported; }
    bool IsPrepareSupported() const;
    bool IsPreparedStatementInBody() const { return m_isPreparedStatementInBody; }
    bool IsRealSupported() const { return m_isRealSupported; }
    bool IsTinyIntSmallIntSupported() const { return m_isTinyIntSmallIntSupported; }
    bool IsCharLiteralCastDisabled() const { return m_isCharLiteralCastDisabled; }
    bool IsPrepareSupportDetected() const { return m_isPrepareSupportDetected; }

    void SetCharSupported(bool in_value) { m_isCharSupported = in_value; }
    void SetDescribeInputOutputSupported(bool in_value) { m_isDescribeInputOutputSupported = in_value; }
    void SetRealSupported(bool in_value) { m_isRealSupported = in_value; }
    void SetPrepareDetectedAndInBody(bool in_value)
    {
        m_isPrepareSupportDetected = in_value;
        m_isPreparedStatementInBody = in_value;
    }

    void SetPreparedStatementInBody(bool in_value) { m_isPreparedStatementInBody = in_value; }

    // Distribution 1 is the Nimbusway distribution; every other code is treated alike.
    void UpdateForServerVersion(std::uint32_t in_major, std::uint32_t in_minor, std::int32_t in_distro);

    // Probes PREPARE and DESCRIBE OUTPUT once per connection through the given client; a failed
    // probe lowers the flags and is logged, only the client's own exceptions leave.
    void DetectPrepareSupport(PrestoAPI& in_client, Corvo::Support::ILogger* in_log, PRSessionState& in_session);

    // Re-points the lock after the record was copied into another connection's settings.
    void SetLock(Corvo::Support::CriticalSection* in_lock) { m_lock = in_lock; }

private:
    Corvo::Support::CriticalSection* m_lock;
    bool m_isRowsColumnRowCount = true;
    bool m_isPrepareSupportDetected = false;
    bool m_isCharSupported = true;
    bool m_isDecimalSupported = true;
    bool m_isDescribeInputOutputSupported = true;
    bool m_isFloatSupported = false;
    bool m_isIntegerSupported = true;
    bool m_isPrepareSupported = true;
    bool m_isPreparedStatementInBody = false;
    bool m_isRealSupported = true;
    bool m_isTinyIntSmallIntSupported = false;
    bool m_isCharLiteralCastDisabled = false;
};
} // namespace Corvo::Presto
