#include "PRPreparedStmtAutoDeallocate.h"

#include <rapidjson/document.h>

#include <utility>

#include "ErrorException.h"
#include "LogAndTrace.h"
#include "PRConstants.h"
#include "PRSessionState.h"
#include "PRJson.h"
#include "PRUtils.h"
#include "PrestoAPI.h"

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRPreparedStmtAutoDeallocate";
}

PRPreparedStmtAutoDeallocate::PRPreparedStmtAutoDeallocate(std::string in_name, PrestoAPI& in_api,
                                                           Support::ILogger* in_log, PRSessionState& in_session,
                                                           const PRConnectionSettings* in_settings)
    : m_name(std::move(in_name)), m_api(in_api), m_log(in_log), m_session(in_session), m_settings(in_settings)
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
        m_api.Execute("DEALLOCATE PREPARE " + m_name, body);
        // The name goes whatever the server answered: later requests must not carry it.
        m_session.RemovePreparedStatement(m_name);
        rapidjson::Document response;
        PRJsonResult parsed;
        if (PRUtils::ParseServerResponse(body, response, m_settings, m_log, nullptr, &parsed))
        {
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRPreparedStmtAutoDeallocate",
                            "Error parsing server response for DEALLOCATE PREPARE request. Error code: %d",
                            parsed.GetCode());
        }
        else if (response.IsObject() && response.HasMember("error"))
        {
            std::string text;
            std::string code;
            PRUtils::ParseAndLogError(response, m_log, text, code);
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRPreparedStmtAutoDeallocate",
                            "Error occurred while deallocating prepared statement.                     \n\tError "
                            "message: %s.                     \n\tError code: %s",
                            text.c_str(), code.c_str());
        }
    }
    catch (const Support::ErrorException&)
    {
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
