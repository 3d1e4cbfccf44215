// The executor of one statement text: classifies it, prepares it on the server where that is
// wanted, and runs it once per execution, as a result set or as a statement without rows whose
// row count it reports.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "IParameterSource.h"
#include "IQueryExecutor.h"
#include "PRParameterLiterals.h"
#include "PRPrestoQueryClient.h"
#include "PRResultPager.h"
#include "PRSentText.h"
#include "PRStatementContext.h"
#include "PRStatementKind.h"
#include "corvo_wstring.h"

namespace Corvo::Presto {
class PRResultSet;

class PRQueryExecutor : public DSI::IQueryExecutor, private IPRPageHandler
{
public:
    // May run PREPARE (and DESCRIBE OUTPUT) on the server and throw their errors. The ODBC escapes
    // and TOP of an application's statement (in_isApplications) are rewritten here, unless the
    // statement's SQL_ATTR_NOSCAN is on; the driver's own statements go as they are.
    PRQueryExecutor(const PRStatementContext& in_context, const Support::corvo_wstring& in_statement, bool in_isDirect,
                    bool in_isApplications = false);
    // Deallocates the server-side prepared statement; never throws.
    ~PRQueryExecutor() override;

    void CancelExecute() override;
    void ClearCancel() override;
    void PopulateParameters(DSI::IParameterRegistrar* in_registrar) override;
    void PushParamData(uint64_t in_parameterSet, DSI::IParameterSource* in_source) override;
    void FinalizePushedParamData() override;
    void Execute(Support::IDiagnosticSink* in_listener, DSI::IParameterSetIter* in_inputs,
                 DSI::IParameterSetIter* in_outputs, DSI::IParameterSetStatusSet* io_statuses) override;
    DSI::IResults* GetResults() override { return &m_results; }
    uint16_t GetNumParams() override { return m_numParams; }

    const Support::corvo_wstring& GetPreparedName() const { return m_preparedName; }
    const Support::corvo_wstring& GetQuery() const { return m_query; }

private:
    [[noreturn]] void OnServerError(const PRPage& in_page) override;
    void OnPage(const PRPage& in_page) override;
    // DESCRIBE INPUT of the prepared statement: one description per marker.
    void DescribeInput();
    // Marks the sets of a query's array up to the one that failed, and names its row in the error.
    static void MarkFailedSet(DSI::IParameterSetIter& in_inputs, DSI::IParameterSetStatusSet& io_statuses,
                              Support::ErrorException& io_error);
    // Runs a statement without rows once per parameter set; a failing set is reported and the
    // others still run.
    void ExecutePerSet(Support::IDiagnosticSink* in_listener, DSI::IParameterSetIter& in_inputs,
                       DSI::IParameterSetStatusSet* io_statuses);
    // The statement of one execution (the values in place of the markers, or an EXECUTE); its
    // error positions map through m_sent from then on.
    std::string StatementWith(const std::vector<std::string>& in_literals);
    // Positions in m_sent.
    PRUtils::PositionMap SentTextPositions() const;
    // DEALLOCATE PREPARE of the server-side prepared statement, if any; failures are logged.
    void Deallocate() noexcept;

    PRStatementContext m_context;
    Support::ILogger* m_log;
    PRPrestoQueryClient m_client;
    PRUpdateRunner m_runner;
    DSI::DSIResults m_results;
    PRStatementKind m_kind;
    Support::corvo_wstring m_query;
    // The statement as the server takes it (m_query before a PREPARE went around it).
    std::string m_statement;
    Support::corvo_wstring m_preparedName;
    PRResultSet* m_resultSet = nullptr;
    uint16_t m_numParams = 0;
    std::vector<DSI::ParameterDescription> m_parameters;
    // What the server and the rewriting told of the markers' types, for their values' literals.
    PRMarkerTypes m_markerTypes;
    // Not prepared on the server: the values replace the markers of the text.
    bool m_substitutesMarkers = false;
    bool m_isDirect;
    bool m_isPrepareFallback = false;
    // The text of the request under way, and how its error positions reach the application's text.
    PRSentText m_sent;
    PRUtils::PositionMap m_positions;
    // The fallback statement's first run, made when it was prepared, has not been handed out yet.
    bool m_hasWaitingRows = true;
};

} // namespace Corvo::Presto
