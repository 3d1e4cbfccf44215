// The ODBC layer's side of one prepared or directly executed statement: owns the data engine's
// executor, runs it, and keeps the results of the last execution for the cursor and SQLMoreResults.
#pragma once

#include <sql.h>

#include <memory>
#include <optional>
#include <vector>

#include "IParameterSource.h"
#include "QueryManager/DataAtExecValues.h"

#include "corvo_wstring.h"

namespace Corvo::DSI {
class IColumns;
class IDataEngine;
class IQueryExecutor;
class IResult;
class IResults;
} // namespace Corvo::DSI

namespace Corvo::ODBC {
class Statement;

class QueryExecutor
{
public:
    enum Mode
    {
        MODE_PREPARE = 0,
        // Prepare and fill the IPD from the data engine's parameter metadata.
        MODE_PREPARE_AUTO_IPD = 1,
        MODE_EXECUTE_DIRECT = 2
    };

    QueryExecutor(Mode in_mode, DSI::IDataEngine* in_dataEngine, const Support::corvo_wstring& in_text,
                  Statement* in_statement);
    ~QueryExecutor();

    // Discards the previous run's results, executes and returns SQL_SUCCESS, SQL_SUCCESS_WITH_INFO,
    // SQL_NO_DATA (nothing but row counts of 0 rows) or SQL_ERROR; SQL_NEED_DATA when values come
    // at execution time, after which CompleteDataAtExec runs the statement.
    SQLRETURN Execute();
    // The token (bound data pointer) of the next value wanted at execution time.
    SQLPOINTER GetNextNeedDataPtr(bool& out_found);
    void PutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator);
    SQLRETURN CompleteDataAtExec();
    void CancelExecution(bool in_isExecuting);
    DSI::IResult* GetCurrentResult();
    bool MoveToNextResult();
    bool HasResultSet();
    DSI::IQueryExecutor* GetDSIQueryExecutor() const { return m_queryExecutor.get(); }
    uint16_t GetNumParams();
    // The data engine's description of parameter in_number (from 1), when it has one.
    std::optional<DSI::ParameterDescription> DescribeParameter(uint16_t in_number);
    DSI::IColumns* GetPrepareMetadata();

private:
    SQLRETURN Run();
    void PopulateIpd();
    void CheckParameterRecords(uint16_t in_parameters);
    void SkipEmptyRowCounts();

    Statement* m_statement;
    std::unique_ptr<DSI::IQueryExecutor> m_queryExecutor;
    DSI::IResults* m_results = nullptr;
    bool m_hasExecuted = false;
    bool m_firstIsResultSet = false;
    std::optional<std::vector<DSI::ParameterDescription>> m_parameterDescriptions;
    DataAtExecValues m_dataAtExec;
};
} // namespace Corvo::ODBC
