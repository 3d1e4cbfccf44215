// Releases a prepared statement made on the server outside a query executor (the capability
// probe's) when the scope that made it ends: DEALLOCATE PREPARE, then the name leaves the
// connection's prepared statements. Failures are logged, never thrown.
#pragma once

#include <string>

namespace Corvo::Support {
class ILogger;
}

namespace Corvo::Presto {
class PrestoAPI;
class PRSessionState;

class PRPreparedStmtAutoDeallocate
{
public:
    PRPreparedStmtAutoDeallocate(std::string in_name, PrestoAPI& in_api, Support::ILogger* in_log,
                                 PRSessionState& in_session);
    ~PRPreparedStmtAutoDeallocate();

    PRPreparedStmtAutoDeallocate(const PRPreparedStmtAutoDeallocate&) = delete;
    PRPreparedStmtAutoDeallocate& operator=(const PRPreparedStmtAutoDeallocate&) = delete;

private:
    std::string m_name;
    PrestoAPI& m_api;
    Support::ILogger* m_log;
    PRSessionState& m_session;
};
} // namespace Corvo::Presto
