/*
 * Sends DEALLOCATE PREPARE for one prepared statement's name when the object is destroyed, then
 * drops the name from the session's prepared statements. The constructor only keeps references to
 * the API client and the session, so both must outlive the object. Every failure in the destructor
 * is caught and logged, and nothing leaves it.
 */
#include "PRPreparedStmtAutoDeallocate.h"

#include <utility>

#include "ErrorException.h"
#include "LogAndTrace.h"
#include "PRConstants.h"
#include "PRSessionState.h"
#include "PRUtils.h"
#include "PrestoAPI.h"

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRPreparedStmtAutoDeallocate";
}

PRPreparedStmtAutoDeallocate::PRPreparedStmtAutoDeallocate(std::string in_name, PrestoAPI& in_api,
                                                           Support::ILogger* in_log, PRSessionState& in_session)
    : m_name(std::move(in_name)), m_api(in_api), m_log(in_log), m_session(in_session)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
}

PRPreparedStmtAutoDeallocate::~PRPreparedStmtAutoDeallocate()
{
    try
    {
        PR_LOG_ENTRANCE(m_log, CLASS_NAME);
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRPreparedStmtAutoDeallocate",
                        "Deallocating prepared statement: %s", m_name.c_str());
        std::string body;
        // If Execute throws, the removal and the answer check below are skipped, and only a catch
        // handler logs.
        m_api.Execute("DEALLOCATE PREPARE " + m_name, body);
        // The name goes whatever the server answered: later requests must not carry it.
        m_session.RemovePreparedStatement(m_name);
        PRUtils::LogFailedAnswer(body, m_log, CLASS_NAME, __func__, "DEALLOCATE PREPARE request",
                                 "Error occurred while deallocating prepared statement.");
    }
    catch (const Support::ErrorException&)
    {
        // Logging can throw too. These inner catches keep every exception inside the destructor,
        // where an escaping one would terminate the program.
        try
        {
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRPreparedStmtAutoDeallocate",
                            "Error occurred while deallocating prepared statement. %s",
                            Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
        }
        catch (...)
        {}
    }
    catch (...)
    {
        try
        {
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRPreparedStmtAutoDeallocate",
                            "Unknown error occurred while deallocating prepared statement.");
        }
        catch (...)
        {}
    }
}
} // namespace Corvo::Presto
