// The input parameter sets of one execution: the iterator walks the application's parameter array
// (SQL_ATTR_PARAMSET_SIZE rows, skipping rows marked SQL_PARAM_IGNORE) and converts each set's
// values into the sources the data engine reads; the status set writes the per-set outcome where
// SQL_ATTR_PARAM_STATUS_PTR and SQL_ATTR_PARAMS_PROCESSED_PTR point.
#pragma once

#include <sql.h>

#include <memory>
#include <vector>

#include "IParameters.h"
#include "QueryManager/DataAtExecValues.h"
#include "QueryManager/ParamValueConverter.h"
#include "QueryManager/ParameterSources.h"

namespace Corvo::ODBC {
class Statement;

class ParameterSetStatusSet final : public DSI::IParameterSetStatusSet
{
public:
    // in_rows: the application row (from 1) of each set; the other rows of the application's
    // in_arraySize (ignored ones, wherever they stand) read SQL_PARAM_UNUSED.
    ParameterSetStatusSet(SQLUSMALLINT* in_statusArray, SQLULEN* in_processed, std::vector<uint64_t> in_rows,
                          uint64_t in_arraySize);
    DSI::ParameterSetStatus GetStatus(uint64_t in_set) override;
    void SetStatus(uint64_t in_set, DSI::ParameterSetStatus in_status) override;
    uint64_t GetStatusCount() override { return m_statuses.size(); }
    bool IsEmpty() override { return m_statuses.empty(); }
    bool HasFailedSets() const;

private:
    std::vector<DSI::ParameterSetStatus> m_statuses;
    std::vector<uint64_t> m_rows;
    SQLUSMALLINT* m_statusArray;
    SQLULEN* m_processed;
    uint64_t m_arraySize;
};

class InputParamSetIter final : public DSI::IParameterSetIter, private DSI::IParameterSet
{
public:
    InputParamSetIter(Statement& in_statement, uint16_t in_parameterCount);
    bool Next() override;
    DSI::IParameterSet* GetParameterSet() override { return this; }
    uint64_t GetCurrentSetNumber() override { return m_setNumber; }
    uint64_t GetCurrentRowNumber() override { return (0 == m_setNumber) ? 0 : m_rows[m_setNumber - 1]; }
    uint64_t GetNumParameterSets() override { return m_rows.size(); }
    const std::vector<uint64_t>& GetApplicationRows() const { return m_rows; }
    // SQL_ATTR_PARAMSET_SIZE as the execution took it, ignored rows included.
    uint64_t GetApplicationRowCount() const { return m_rowCount; }
    // Values sent with SQLPutData, read in place of the bound buffers of their rows.
    void SetDataAtExecValues(const DataAtExecValues* in_values) { m_dataAtExec = in_values; }
    bool HasNoParameters() override { return 0 == m_parameterCount; }

private:
    void GetParameters(std::vector<DSI::IParameterSource*>& out_parameters) override;
    uint16_t GetNumParameters() override { return m_parameterCount; }
    void ConvertPushedValue(const DataAtExecValue& in_value, Support::SqlCData& io_cData, uint16_t in_parameter);

    Statement& m_statement;
    uint16_t m_parameterCount;
    // Application rows (from 1) that take part, in order.
    std::vector<uint64_t> m_rows;
    uint64_t m_rowCount = 0;
    uint64_t m_setNumber = 0;
    std::vector<std::unique_ptr<ExecuteParamSource>> m_sources;
    ParamValueConverter m_converter;
    const DataAtExecValues* m_dataAtExec = nullptr;
};
} // namespace Corvo::ODBC
