#include "PRQueryExecutor.h"

#include "DSIRowCountResult.h"
#include "IStatement.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "PRResultSet.h"
#include "PRUtils.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;

constexpr const char* CLASS_NAME = "PRQueryExecutor";
// SQLSTATE 01S07.
constexpr Support::DiagState DIAG_FRACTIONAL_TRUNCATION = static_cast<Support::DiagState>(12);

corvo_wstring Trimmed(const corvo_wstring& in_text)
{
    corvo_wstring text(in_text);
    return text.Trim();
}
} // namespace

PRQueryExecutor::PRQueryExecutor(const PRStatementContext& in_context, const corvo_wstring& in_statement,
                                 bool in_isDirect)
    : m_context(in_context), m_log(in_context.m_statement ? in_context.m_statement->GetStatementLog() : nullptr),
      m_client(in_context.m_api, in_context.m_cancelApi), m_runner(&m_client, this), m_query(Trimmed(in_statement)),
      m_isDirect(in_isDirect)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "PRQueryExecutor");
    const std::string text = in_statement.GetAsUTF8();
    // A direct execution with parameter markers is prepared on the server.
    if (std::string::npos != text.find('?'))
        m_isDirect = false;
    m_kind = ClassifyStatement(text);
    if (m_kind.m_isDirect)
        m_isDirect = true;

    const PRConnectionSettings& settings = *m_context.m_settings;
    const PRServerCapabilities& capabilities = settings.m_capabilities;
    if (!m_isDirect && capabilities.IsPrepareSupported() &&
        (m_kind.m_isNoResultStatement || capabilities.IsDescribeInputOutputSupported()))
    {
        const int64_t number = m_context.m_nextStatementId ? m_context.m_nextStatementId() : 1;
        const std::string digits = std::to_string(number);
        const bool tooLong = !capabilities.IsPreparedStatementInBody() &&
                             (m_query.GetAsUTF8().size() + digits.size() > settings.m_maxPreparedQuerySize);
        if (settings.m_forceNoPrepare || tooLong)
            m_isPrepareFallback = true;
        else
        {
            m_preparedName = corvo_wstring("stmt" + digits);
            const corvo_wstring prepare = corvo_wstring(u"PREPARE ") + m_preparedName + u" FROM " + m_query;
            if (m_kind.m_isNoResultStatement)
            {
                m_runner.Run(prepare.GetAsUTF8());
                m_query = prepare;
            }
            else
                m_query = prepare;
        }
    }
    if (!m_kind.m_isNoResultStatement)
    {
        std::unique_ptr<PRResultSet> resultSet;
        try
        {
            resultSet =
                std::make_unique<PRResultSet>(m_context, m_query, m_isDirect, m_preparedName, m_isPrepareFallback);
        }
        catch (...)
        {
            // A failed construction runs no destructor: what the server may hold is released here.
            Deallocate();
            throw;
        }
        m_resultSet = resultSet.get();
        m_results.AddResult(std::move(resultSet));
    }
}

PRQueryExecutor::~PRQueryExecutor()
{
    Deallocate();
}

void PRQueryExecutor::Deallocate() noexcept
{
    if (m_preparedName.IsNull() || (0 == m_preparedName.GetLength()))
        return;
    try
    {
        m_runner.ClearCancel();
        m_runner.Run("DEALLOCATE PREPARE " + m_preparedName.GetAsUTF8());
    }
    catch (...)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRQueryExecutor",
                        "Error occurred while deallocating prepared statement. %s",
                        Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
    }
}

PRResultSet* PRQueryExecutor::GetResultSet()
{
    return m_resultSet;
}

void PRQueryExecutor::OnServerError(const PRPage& in_page)
{
    PRUtils::ParseAndThrowError(in_page.GetDocument(), m_log, m_context.m_settings->m_truncateErrorMessage);
}

void PRQueryExecutor::OnPage(const PRPage& in_page)
{
    if (in_page.HasMember("updateType") && !in_page.HasMember("nextUri") && m_context.m_processUpdateType)
        m_context.m_processUpdateType(in_page.GetDocument());
}

void PRQueryExecutor::Execute(Support::IDiagnosticSink* in_listener, DSI::IParameterSetIter* in_inputs,
                              DSI::IParameterSetIter*, DSI::IParameterSetStatusSet* io_statuses)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Execute");
    m_results.Reset();
    bool truncated = false;
    if (!m_kind.m_isNoResultStatement)
    {
        // A fallback statement ran when it was prepared and its rows wait for the first execution;
        // every later execution runs it again, so that each one delivers all its rows.
        if (!m_isPrepareFallback || !m_hasWaitingRows)
            m_resultSet->Execute(in_inputs);
        m_hasWaitingRows = false;
        truncated = m_resultSet->TakePrecisionTruncated();
    }
    else
    {
        m_results.RemoveAllResults();
        if ((nullptr != in_inputs) && !in_inputs->HasNoParameters())
        {
            throw Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, PR_ERROR,
                                          u"PRParameterValuesNotSupported");
        }
        const bool isPrepared = !m_preparedName.IsNull() && (m_preparedName.GetLength() > 0);
        const std::string statement = isPrepared ? "EXECUTE " + m_preparedName.GetAsUTF8() : m_query.GetAsUTF8();
        const int64_t count = m_runner.Run(statement);
        // A count the server did not give is unknown, not zero.
        m_results.AddResult(std::make_unique<DSI::DSIMutableRowCountResult>(
            count < 0 ? DSI::DSI_ROWCOUNT_UNKNOWN : static_cast<uint64_t>(count), count >= 0));
    }

    if ((nullptr != io_statuses) && (nullptr != in_inputs))
    {
        const uint64_t sets = in_inputs->GetNumParameterSets();
        for (uint64_t set = 1; set <= sets; ++set)
        {
            if (truncated && (nullptr != in_listener))
            {
                in_listener->PostWarning(
                    DIAG_FRACTIONAL_TRUNCATION, PR_ERROR, u"PRMaxPrecisionWarning",
                    std::vector<corvo_wstring>{corvo_wstring(
                        "Timestamp precision exceeds the maximum allowed value of 9. Truncating to 9 decimal places.")},
                    -1, -1);
                io_statuses->SetStatus(set, DSI::PARAM_SET_SUCCESS_WITH_INFO);
                truncated = false;
            }
            else
                io_statuses->SetStatus(set, DSI::PARAM_SET_SUCCESS);
        }
    }
}

void PRQueryExecutor::CancelExecute()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "CancelExecute");
    if (m_kind.m_isNoResultStatement)
        m_runner.Cancel();
    else
        m_resultSet->Cancel();
}

void PRQueryExecutor::ClearCancel()
{
    if (m_kind.m_isNoResultStatement)
        m_runner.ClearCancel();
    else
        m_resultSet->ClearCancel();
}

void PRQueryExecutor::PopulateParameters(DSI::IParameterRegistrar*)
{
    // Parameter descriptions (DESCRIBE INPUT) come with parameter support.
}

void PRQueryExecutor::PushParamData(uint64_t, DSI::IParameterSource*)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "PushParamData");
}

void PRQueryExecutor::FinalizePushedParamData()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "FinalizePushedParamData");
}

} // namespace Corvo::Presto
