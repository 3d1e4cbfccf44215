// The driver's result set: the pages of one query as DSI rows and typed cells. Columns come from
// the first page that names them, from DESCRIBE OUTPUT of a statement prepared on the server, or
// from a probe or a fixed list for a statement prepared without the server.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "DSIResultSetColumns.h"
#include "DSISimpleResultSet.h"
#include "IParameters.h"
#include "PRColumnDescription.h"
#include "PRPageColumns.h"
#include "PRParameterLiterals.h"
#include "PRPrestoQueryClient.h"
#include "PRResultPager.h"
#include "PRSentText.h"
#include "PRStatementContext.h"
#include "corvo_wstring.h"

namespace Corvo::Presto {

class PRResultSet : public DSI::DSISimpleResultSet, private IPRPageHandler
{
public:
    // With in_executeNow the caller runs Execute. Otherwise the result set is prepared: a
    // prepared-statement name means in_query is the PREPARE statement, run now, and the columns
    // come from DESCRIBE OUTPUT; in_executeOnPrepare runs the query now; else the columns come
    // from a probe (SELECT) or a fixed list.
    PRResultSet(const PRStatementContext& in_context, const Support::corvo_wstring& in_query, bool in_executeNow,
                const Support::corvo_wstring& in_preparedName, bool in_executeOnPrepare);
    ~PRResultSet() override;

    // Runs the query (EXECUTE of the prepared statement when there is one) until its first rows,
    // with the values of the iterator's next parameter set, if it has parameters (written as
    // in_types tells, BuildParameterLiterals).
    void Execute(DSI::IParameterSetIter* in_parameters, const PRMarkerTypes& in_types);
    // The same with the literals of one parameter set.
    void ExecuteWithLiterals(const std::vector<std::string>& in_literals);
    // A statement the server does not prepare takes its values in place of its markers.
    void SetSubstitutesMarkers(bool in_value) { m_substitutesMarkers = in_value; }
    // Another execution of a statement a sibling result set prepared on the server.
    void SetPreparedOnServer(bool in_value) { m_isPreparedOnServer = in_value; }

    using DSI::IResult::RetrieveData;
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, uint64_t in_offset, int64_t in_maxSize) override;
    bool GetCurrentCell(uint16_t in_column, const void*& out_value, int64_t& out_length) override;
    // Whole runs of rows of the bound columns convert at once unless the connection's BulkFetch is off.
    bool IsBulkFetchSupported(const std::set<uint16_t>& in_boundColumns) override;
    bool HasRowCount() override { return false; }
    using DSI::IResult::GetRowCount;
    bool GetRowCount(uint64_t& out_rowCount) override { return false; }
    DSI::IColumns* GetSelectColumns() override { return &m_columns; }

    // From any thread.
    void Cancel() { m_pager.Cancel(); }
    void ClearCancel() { m_pager.ClearCancel(); }

    bool IsPreparedOnServer() const { return m_isPreparedOnServer; }
protected:
    void DoCloseCursor() override { m_pager.Close(); }
    bool MoveToNextRow() override { return m_pager.MoveToNextRow(); }
    uint64_t DoBulkFetch(uint64_t in_rowsetSize, const std::vector<DSI::IBulkProcessor*>& in_processors) override;

private:
    [[noreturn]] void OnServerError(const PRPage& in_page) override;
    void OnPage(const PRPage& in_page) override;

    void InitializeColumns(const PRPage& in_page);
    void InitializePreparedColumns();
    void ProbeColumns(const std::string& in_statement);
    void AddColumn(const PRColumnDescription& in_column);
    void AddFixedColumn(const char* in_name, int16_t in_sqlType);
    void RemoveColumns();
    // The pager decodes every page for the columns as they now stand.
    void PublishColumns();
    void PostWarnings(const PRPage& in_page);
    PRColumnSettings GetColumnSettings() const;
    // The statement without the PREPARE around it: the text prepared on the server.
    std::string PreparedText() const;
    // Positions in m_sent.
    PRUtils::PositionMap SentTextPositions() const;

    PRStatementContext m_context;
    Support::ILogger* m_log;
    PRPrestoQueryClient m_client;
    PRResultPager m_pager;
    DSI::DSIResultSetColumns m_columns;
    std::vector<int32_t> m_columnTypes;
    std::vector<PRColumnSpec> m_specs;
    // Per column: GetCurrentCell hands its cells over (text only when the metadata says UTF-8, the
    // server's encoding).
    std::vector<uint8_t> m_handsCells;
    Support::corvo_wstring m_query;
    Support::corvo_wstring m_preparedName;
    bool m_executeNow;
    bool m_executeOnPrepare;
    bool m_isPreparedOnServer = false;
    bool m_substitutesMarkers = false;
    // The text of the request under way, and how its error positions reach the application's text.
    PRSentText m_sent;
    PRUtils::PositionMap m_positions;
};

} // namespace Corvo::Presto
