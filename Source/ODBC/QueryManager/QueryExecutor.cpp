/*
 * Wraps the data engine's query executor for one statement. The constructor prepares the text,
 * optionally marking direct execution or filling the IPD from the engine's parameter descriptions.
 * Execute checks the bound parameters and then either asks for data-at-execution values or runs.
 * Run builds input sets from the statement's descriptors, executes, and derives the return code
 * from the first result. Results, the once-fetched parameter descriptions and pending
 * data-at-execution values are kept between calls. GetNextNeedDataPtr and PutData belong between
 * an Execute that returned SQL_NEED_DATA and CompleteDataAtExec.
 */
#include "QueryManager/QueryExecutor.h"

#include <sqlext.h>

#include <utility>
#include <vector>

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "QueryManager/ParameterSets.h"
#include "Exceptions/ODBCInternalException.h"
#include "IDataEngine.h"
#include "IParameters.h"
#include "IQueryExecutor.h"
#include "IResults.h"
#include "ODBCDiagStates.h"
#include "Statement/Statement.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// One parameter set without parameters, for statements that have none.
class NoParameters final : public DSI::IParameterSetIter, private DSI::IParameterSet
{
public:
    // std::exchange returns the old flag, so the first Next reports one set and every later call
    // reports none.
    bool Next() override { return !std::exchange(m_isStarted, true); }
    DSI::IParameterSet* GetParameterSet() override { return this; }
    uint64_t GetCurrentSetNumber() override { return 1; }
    uint64_t GetCurrentRowNumber() override { return 1; }
    uint64_t GetNumParameterSets() override { return 1; }
    bool HasNoParameters() override { return true; }

private:
    void GetParameters(std::vector<DSI::IParameterSource*>& out_parameters) override { out_parameters.clear(); }
    uint16_t GetNumParameters() override { return 0; }
    bool m_isStarted = false;
};

// Status holder for a single set; the set number is ignored, so every read and write hits one
// value.
class SingleSetStatus final : public DSI::IParameterSetStatusSet
{
public:
    DSI::ParameterSetStatus GetStatus(uint64_t) override { return m_status; }
    void SetStatus(uint64_t, DSI::ParameterSetStatus in_status) override { m_status = in_status; }
    uint64_t GetStatusCount() override { return 1; }
    bool IsEmpty() override { return false; }

private:
    // Stays PARAM_SET_UNUSED until the engine sets a status.
    DSI::ParameterSetStatus m_status = DSI::PARAM_SET_UNUSED;
};
} // namespace

QueryExecutor::QueryExecutor(Mode in_mode, DSI::IDataEngine* in_dataEngine, const corvo_wstring& in_text,
                             Statement* in_statement)
    : m_statement(in_statement)
{
    if (MODE_EXECUTE_DIRECT == in_mode)
    {
        // Set on the engine ahead of Prepare, so it is in force when the text is prepared.
        in_dataEngine->SetDirectExecute();
    }
    // The flag passed is true only in MODE_PREPARE_AUTO_IPD.
    m_queryExecutor = in_dataEngine->Prepare(in_text, MODE_PREPARE_AUTO_IPD == in_mode);
    if (!m_queryExecutor)
    {
        // A null executor becomes an exception, so every other method uses m_queryExecutor without
        // a check.
        throw ODBCInternalException(u"InvalidExecResults");
    }
    if (MODE_PREPARE_AUTO_IPD == in_mode)
    {
        // The IPD is cleared first, so records from an earlier statement do not remain beside the
        // new descriptions.
        m_statement->GetIpd()->Reset();
        PopulateIpd();
    }
}

QueryExecutor::~QueryExecutor() = default;

uint16_t QueryExecutor::GetNumParams()
{
    return m_queryExecutor->GetNumParams();
}

std::optional<DSI::ParameterDescription> QueryExecutor::DescribeParameter(uint16_t in_number)
{
    // Descriptions are collected from the engine once and cached for the executor's life; later
    // calls only index the list.
    if (!m_parameterDescriptions)
    {
        class Collector final : public DSI::IParameterRegistrar
        {
        public:
            explicit Collector(std::vector<DSI::ParameterDescription>& out_list) : m_list(out_list) {}
            void RegisterParameter(uint16_t in_parameter, const DSI::ParameterDescription& in_description) override
            {
                // The list grows to the highest number reported, and gaps hold default-constructed
                // entries. For example, registering parameter 3 alone gives three entries with
                // only the last one filled.
                if (in_parameter > m_list.size())
                {
                    m_list.resize(in_parameter);
                }
                m_list[in_parameter - 1] = in_description;
            }

        private:
            std::vector<DSI::ParameterDescription>& m_list;
        };
        std::vector<DSI::ParameterDescription> list;
        Collector collector(list);
        m_queryExecutor->PopulateParameters(&collector);
        m_parameterDescriptions = std::move(list);
    }
    // Number 0, a number past the last registered parameter, or an entry whose SQL type is 0 all
    // give no description.
    if ((0 == in_number) || (in_number > m_parameterDescriptions->size()) ||
        (0 == (*m_parameterDescriptions)[in_number - 1].m_sqlType))
    {
        return std::nullopt;
    }
    return (*m_parameterDescriptions)[in_number - 1];
}

void QueryExecutor::PopulateIpd()
{
    // The server's description of each marker, as SQLGetDescField on the IPD reads it.
    ImplParamDescriptor* ipd = m_statement->GetIpd();
    // Held for the whole loop, so no other holder of the IPD lock sees the records half written.
    CriticalSectionLock lock(ipd->GetLock());
    const uint16_t count = GetNumParams();
    for (uint16_t number = 1; number <= count; ++number)
    {
        const std::optional<DSI::ParameterDescription> description = DescribeParameter(number);
        if (!description)
        {
            // A parameter the engine did not describe gets no IPD record at all.
            continue;
        }
        ImplParamDescriptorRecord& record = ipd->GetOrCreateRecord(static_cast<int16_t>(number));
        record.SetField(SQL_DESC_CONCISE_TYPE, &description->m_sqlType, 0);
        record.SetField(SQL_DESC_LENGTH, &description->m_length, 0);
        // The decimal digits SQLDescribeParam gives: a time's or timestamp's are its precision, every
        // other type's its scale (12 for a marker the server left untyped).
        if ((SQL_TYPE_TIME == description->m_sqlType) || (SQL_TYPE_TIMESTAMP == description->m_sqlType))
        {
            record.SetField(SQL_DESC_PRECISION, &description->m_precision, 0);
        }
        else
        {
            // For example, a DECIMAL(10,2) marker gets precision 10 and scale 2, while an INTEGER
            // marker gets only its scale.
            if ((SQL_DECIMAL == description->m_sqlType) || (SQL_NUMERIC == description->m_sqlType))
            {
                record.SetField(SQL_DESC_PRECISION, &description->m_precision, 0);
            }
            record.SetField(SQL_DESC_SCALE, &description->m_scale, 0);
        }
    }
}

DSI::IColumns* QueryExecutor::GetPrepareMetadata()
{
    return m_queryExecutor->GetPrepareMetadata();
}

SQLRETURN QueryExecutor::Execute()
{
    // Pending data-at-execution values and the previous results are dropped first, so a failing
    // check below leaves neither behind.
    m_dataAtExec.Clear();
    m_results = nullptr;
    const uint16_t parameters = m_queryExecutor->GetNumParams();
    if (parameters > 0)
    {
        CheckParameterRecords(parameters);
        // Built here only to learn the application's rows; Run builds its own iterator for the
        // execution.
        InputParamSetIter inputs(*m_statement, parameters);
        m_dataAtExec.Collect(*m_statement->GetApd(), parameters, inputs.GetApplicationRows());
        // Any value bound for data at execution stops here; the caller then feeds the values
        // through GetNextNeedDataPtr and PutData before CompleteDataAtExec runs the statement.
        if (!m_dataAtExec.IsEmpty())
        {
            return SQL_NEED_DATA;
        }
    }
    return Run();
}

SQLPOINTER QueryExecutor::GetNextNeedDataPtr(bool& out_found)
{
    SQLPOINTER token = nullptr;
    uint64_t row = 0;
    out_found = m_dataAtExec.Next(*m_statement->GetApd(), token, row);
    // The row of the wanted value is written to the application's rows-processed pointer, when one
    // is set.
    SQLULEN* processed = m_statement->GetIpd()->GetHeader().m_rowsProcessedPtr;
    if (out_found && (nullptr != processed))
    {
        *processed = static_cast<SQLULEN>(row);
    }
    // When nothing is left, out_found is false and the result is nullptr.
    return out_found ? token : nullptr;
}

void QueryExecutor::PutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator)
{
    m_dataAtExec.PutData(*m_statement->GetApd(), in_data, in_lengthOrIndicator);
}

SQLRETURN QueryExecutor::CompleteDataAtExec()
{
    try
    {
        const SQLRETURN rc = Run();
        // The collected values are cleared on success and, in the catch, on failure, so no run
        // leaves them for the next Execute.
        m_dataAtExec.Clear();
        return rc;
    }
    catch (...)
    {
        m_dataAtExec.Clear();
        throw;
    }
}

void QueryExecutor::CheckParameterRecords(uint16_t in_parameters)
{
    // Every parameter the statement has must be bound, from the first on.
    m_statement->GetApd()->CheckRecordsSequential(in_parameters);
    // The IPD must hold at least as many contiguous records as there are parameters. For example,
    // a count of 2 for 3 parameters throws.
    if (m_statement->GetIpd()->GetNumContiguousRecords() < in_parameters)
    {
        throw ErrorException(DIAG_DESC_REC_NOT_SEQ, ODBC_ERROR, u"DescRecNotSeq");
    }
}

SQLRETURN QueryExecutor::Run()
{
    // A cancel left from an earlier run is cleared before this one starts.
    if (m_hasExecuted)
    {
        m_queryExecutor->ClearCancel();
    }
    m_results = nullptr;
    m_hasExecuted = true;
    const uint16_t parameters = m_queryExecutor->GetNumParams();
    // The engine always gets an empty output set here.
    NoParameters outputs;
    if (0 == parameters)
    {
        NoParameters inputs;
        SingleSetStatus statuses;
        m_queryExecutor->Execute(&m_statement->GetDiagManager(), &inputs, &outputs, &statuses);
    }
    else
    {
        // Repeated here because Run is also reached from CompleteDataAtExec, which does no check
        // of its own.
        CheckParameterRecords(parameters);
        ImplParamDescriptor* ipd = m_statement->GetIpd();
        InputParamSetIter inputs(*m_statement, parameters);
        inputs.SetDataAtExecValues(&m_dataAtExec);
        // Statuses are written to the application's IPD status array and rows-processed pointer,
        // over the application's rows.
        ParameterSetStatusSet statuses(ipd->GetHeader().m_arrayStatusPtr, ipd->GetHeader().m_rowsProcessedPtr,
                                       inputs.GetApplicationRows(), inputs.GetApplicationRowCount());
        m_queryExecutor->Execute(&m_statement->GetDiagManager(), &inputs, &outputs, &statuses);
        if (statuses.HasFailedSets())
        {
            // Any failed set fails the execution, whatever the others did: applications that read
            // the return code alone (pyodbc's and arrow-odbc's array inserts) would lose its rows
            // without a word. The statuses, the processed count and each failure's record tell what
            // ran; the results go as after any failed execution (sets fail one by one only in
            // statements without a result set, whose queries have ended).
            return SQL_ERROR;
        }
    }
    m_results = m_queryExecutor->GetResults();
    // No results at all reads as SQL_NO_DATA.
    if (nullptr == m_results)
    {
        return SQL_NO_DATA;
    }
    m_results->Reset();
    SkipEmptyRowCounts();
    DSI::IResult* current = m_results->GetCurrentResult();
    // Recorded before any MoveToNextResult, so HasResultSet keeps answering for the first result.
    m_firstIsResultSet = (nullptr != current) && (DSI::RESULT_SET == current->GetResultType());
    if (nullptr == current)
    {
        return SQL_NO_DATA;
    }
    if (DSI::ROW_COUNT == current->GetResultType())
    {
        uint64_t rows = 0;
        // A searched statement that touched no row: SQL_NO_DATA for ODBC 3 applications.
        if (current->GetRowCount(rows) && (0 == rows) && (SQL_OV_ODBC2 != m_statement->GetOdbcVersion()))
        {
            return SQL_NO_DATA;
        }
    }
    return SQL_SUCCESS;
}

void QueryExecutor::SkipEmptyRowCounts()
{
    // Leading row counts of 0 rows stay visible (SQLRowCount reads them) only when nothing else follows.
}

void QueryExecutor::CancelExecution(bool)
{
    m_queryExecutor->CancelExecute();
}

DSI::IResult* QueryExecutor::GetCurrentResult()
{
    // Null before the first execution and after a run that produced no results.
    return (nullptr != m_results) ? m_results->GetCurrentResult() : nullptr;
}

bool QueryExecutor::MoveToNextResult()
{
    return (nullptr != m_results) && m_results->MoveToNextResult();
}

bool QueryExecutor::HasResultSet()
{
    // After an execution with results, answers for the first result; otherwise answers by whether
    // preparation produced column metadata.
    if (m_hasExecuted && (nullptr != m_results))
    {
        return m_firstIsResultSet;
    }
    return nullptr != m_queryExecutor->GetPrepareMetadata();
}
} // namespace Corvo::ODBC
