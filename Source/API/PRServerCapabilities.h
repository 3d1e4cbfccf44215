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
    PRServerCapabilities() = default;
    // The flags are copied under the lock (a connection keeps those of its connect for a reset).
    PRServerCapabilities(const PRServerCapabilities& in_other);
    PRServerCapabilities& operator=(const PRServerCapabilities& in_other);

    bool IsRowsColumnRowCount() const { return m_flags.m_isRowsColumnRowCount; }
    bool IsCharSupported() const { return m_flags.m_isCharSupported; }
    bool IsDecimalSupported() const { return m_flags.m_isDecimalSupported; }
    bool IsDescribeInputOutputSupported() const;
    bool IsFloatSupported() const { return m_flags.m_isFloatSupported; }
    bool IsIntegerSupported() const { return m_flags.m_isIntegerSupported; }
    bool IsPrepareSupported() const;
    bool IsPreparedStatementInBody() const { return m_flags.m_isPreparedStatementInBody; }
    bool IsRealSupported() const { return m_flags.m_isRealSupported; }
    bool IsTinyIntSmallIntSupported() const { return m_flags.m_isTinyIntSmallIntSupported; }
    bool IsCharLiteralCastDisabled() const { return m_flags.m_isCharLiteralCastDisabled; }
    bool IsPrepareSupportDetected() const { return m_flags.m_isPrepareSupportDetected; }

    void SetCharSupported(bool in_value) { m_flags.m_isCharSupported = in_value; }
    void SetDescribeInputOutputSupported(bool in_value) { m_flags.m_isDescribeInputOutputSupported = in_value; }
    void SetRealSupported(bool in_value) { m_flags.m_isRealSupported = in_value; }
    void SetPrepareDetectedAndInBody(bool in_value)
    {
        m_flags.m_isPrepareSupportDetected = in_value;
        m_flags.m_isPreparedStatementInBody = in_value;
    }

    void SetPreparedStatementInBody(bool in_value) { m_flags.m_isPreparedStatementInBody = in_value; }

    // Distribution 1 is the Nimbusway distribution; every other code is treated alike.
    void UpdateForServerVersion(std::uint32_t in_major, std::uint32_t in_minor, std::int32_t in_distro);

    // Probes PREPARE and DESCRIBE OUTPUT once per connection through the given client; a failed
    // probe lowers the flags and is logged, only the client's own exceptions leave.
    void DetectPrepareSupport(PrestoAPI& in_client, Corvo::Support::ILogger* in_log, PRSessionState& in_session);

private:
    struct Flags
    {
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
    Flags GetFlags() const;

    // The connect sets the flags before any statement exists. Afterwards only the prepare probe
    // changes the two prepare flags: it runs under this lock, and their reads take it.
    mutable Corvo::Support::CriticalSection m_lock;
    Flags m_flags;
};
} // namespace Corvo::Presto
