/*
 * Carries the input side of one execution. ParameterSetStatusSet writes each set's outcome into
 * the application's status array and processed count, turning set numbers (1 to n over non-ignored
 * rows) into application row numbers. InputParamSetIter builds the list of taking-part rows and
 * one ExecuteParamSource per parameter. Each Next converts every parameter of the next row,
 * reading values sent with SQLPutData in place of the bound buffer. If a row still holds an unsent
 * data-at-exec value when Next reaches it, Next throws. Set numbers and row numbers differ
 * whenever rows are ignored.
 */
#include "QueryManager/ParameterSets.h"

#include <sqlext.h>

#include <algorithm>
#include <utility>

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "ODBCDiagStates.h"
#include "Statement/Statement.h"
#include "TypedDataWrapper/SqlData.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// PARAM_SET_UNUSED, and any value the switch does not list, both give SQL_PARAM_UNUSED.
SQLUSMALLINT ToOdbcStatus(DSI::ParameterSetStatus in_status)
{
    switch (in_status)
    {
        case DSI::PARAM_SET_SUCCESS:
            return SQL_PARAM_SUCCESS;
        case DSI::PARAM_SET_SUCCESS_WITH_INFO:
            return SQL_PARAM_SUCCESS_WITH_INFO;
        case DSI::PARAM_SET_ERROR:
            return SQL_PARAM_ERROR;
        case DSI::PARAM_SET_DIAG_UNAVAILABLE:
            return SQL_PARAM_DIAG_UNAVAILABLE;
        case DSI::PARAM_SET_UNUSED:
            break;
    }
    return SQL_PARAM_UNUSED;
}
} // namespace

// m_statuses is declared before m_rows, so in_rows.size() is read before in_rows is moved away.
ParameterSetStatusSet::ParameterSetStatusSet(SQLUSMALLINT* in_statusArray, SQLULEN* in_processed,
                                             std::vector<uint64_t> in_rows, uint64_t in_arraySize)
    : m_statuses(in_rows.size(), DSI::PARAM_SET_UNUSED), m_rows(std::move(in_rows)), m_statusArray(in_statusArray),
      m_processed(in_processed), m_arraySize(in_arraySize)
{
    if (nullptr != m_processed)
    {
        *m_processed = 0;
    }
    // Every row starts unused, so an ignored row reads SQL_PARAM_UNUSED wherever it stands, the
    // last one included, and never what the array held before.
    if (nullptr != m_statusArray)
    {
        // The whole application array is filled, not only the rows that take part.
        std::fill(m_statusArray, m_statusArray + in_arraySize, static_cast<SQLUSMALLINT>(SQL_PARAM_UNUSED));
    }
}

DSI::ParameterSetStatus ParameterSetStatusSet::GetStatus(uint64_t in_set)
{
    // Set numbers outside 1 to count read as unused.
    return ((in_set >= 1) && (in_set <= m_statuses.size())) ? m_statuses[in_set - 1] : DSI::PARAM_SET_UNUSED;
}

void ParameterSetStatusSet::SetStatus(uint64_t in_set, DSI::ParameterSetStatus in_status)
{
    if ((in_set < 1) || (in_set > m_statuses.size()))
    {
        return;
    }
    m_statuses[in_set - 1] = in_status;
    const uint64_t row = m_rows[in_set - 1];
    if (nullptr != m_statusArray)
    {
        // With rows {1,3,4}, set 2 writes m_statusArray[2], the slot of application row 3.
        m_statusArray[row - 1] = ToOdbcStatus(in_status);
    }
    // Processed counts the application's rows up to the last one handled, ignored rows included;
    // once the last set is handled the execution has gone through the whole array, so the ignored
    // rows after it count too.
    if ((nullptr != m_processed) && (DSI::PARAM_SET_UNUSED != in_status))
    {
        // With array size 5 and rows {1,3,4}, handling set 2 gives processed 3, and handling set
        // 3, the last, gives 5. The count only grows.
        const uint64_t through = (in_set == m_statuses.size()) ? m_arraySize : row;
        if (through > *m_processed)
        {
            *m_processed = static_cast<SQLULEN>(through);
        }
    }
}

// Only errors count. Success with info and diagnostics unavailable do not.
bool ParameterSetStatusSet::HasFailedSets() const
{
    for (DSI::ParameterSetStatus status : m_statuses)
    {
        if (DSI::PARAM_SET_ERROR == status)
        {
            return true;
        }
    }
    return false;
}

InputParamSetIter::InputParamSetIter(Statement& in_statement, uint16_t in_parameterCount)
    : m_statement(in_statement), m_parameterCount(in_parameterCount),
      m_converter(in_statement.GetParent()->GetDSIConnection(), &in_statement.GetDiagManager())
{
    AppDescriptor& apd = *m_statement.GetApd();
    // An array size of 0 is taken as one row.
    m_rowCount = std::max<uint64_t>(apd.GetHeader().m_arraySize, 1);
    const SQLUSMALLINT* operations = apd.GetHeader().m_arrayStatusPtr;
    for (uint64_t row = 1; row <= m_rowCount; ++row)
    {
        // Without an operation array every row takes part.
        if ((nullptr == operations) || (SQL_PARAM_IGNORE != operations[row - 1]))
        {
            m_rows.push_back(row);
        }
    }
    DSI::IConnection* connection = m_statement.GetParent()->GetDSIConnection();
    // A local factory is used only when the connection gives none, and only to create the SqlData
    // objects in this constructor.
    SqlDataFactory fallback;
    SqlDataFactory* factory = ((nullptr != connection) && (nullptr != connection->GetSqlDataFactory()))
                                  ? connection->GetSqlDataFactory()
                                  : &fallback;
    ImplParamDescriptor& ipd = *m_statement.GetIpd();
    for (uint16_t i = 1; i <= m_parameterCount; ++i)
    {
        ImplParamDescriptorRecord& record = ipd.GetRecord(static_cast<int16_t>(i));
        // One non-input parameter refuses the whole execution before any set is read.
        if (SQL_PARAM_INPUT != record.GetParameterType())
        {
            // Output values need the output parameter sets, which this driver does not offer yet.
            throw ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, u"OutputParametersNotSupported", 0, i);
        }
        m_sources.push_back(
            std::make_unique<ExecuteParamSource>(record, factory->CreateNewSqlData(&record.GetMetadata())));
    }
}

bool InputParamSetIter::Next()
{
    // Once the last set is done it keeps answering false, and m_setNumber stays at the last set.
    if (m_setNumber >= m_rows.size())
    {
        return false;
    }
    ++m_setNumber;
    const uint64_t row = m_rows[m_setNumber - 1];
    AppDescriptor& apd = *m_statement.GetApd();
    for (uint16_t i = 1; i <= m_parameterCount; ++i)
    {
        AppDescriptorRecord& record = apd.GetRecord(static_cast<int16_t>(i));
        // Positions the record on this row so the indicator, length and data addresses are the
        // row's own.
        record.SetOffset(apd.GetHeader().m_bindType, apd.GetCurrentBindOffset(), row);
        SQLLEN* indicator = record.GetIndicatorAddress(row);
        SQLLEN* length = record.GetOctetLengthAddress(row);
        // A value sent with SQLPutData replaces whatever the bound buffer holds.
        const DataAtExecValue* pushed = (nullptr != m_dataAtExec) ? m_dataAtExec->Find(row, i) : nullptr;
        if (nullptr != pushed)
        {
            ConvertPushedValue(*pushed, record.GetCData(), i);
            continue;
        }
        // Reaching here means a data-at-exec value with nothing sent for it.
        if (!m_converter.ConvertParameter(length, indicator, record.GetCData(), row, i, *m_sources[i - 1]))
        {
            throw ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, u"DataAtExecNotSupported",
                                 static_cast<int64_t>(row), i);
        }
    }
    return true;
}

void InputParamSetIter::ConvertPushedValue(const DataAtExecValue& in_value, SqlCData& io_cData, uint16_t in_parameter)
{
    // The whole value, gathered from its pieces, converts like a bound buffer of that length.
    static uint8_t empty = 0;
    // One variable serves as both length and indicator, so SQL_NULL_DATA makes the value NULL,
    // SQL_DEFAULT_PARAM makes it default, and anything else is the byte count.
    SQLLEN length = in_value.m_isNull      ? SQL_NULL_DATA
                    : in_value.m_isDefault ? SQL_DEFAULT_PARAM
                                           : static_cast<SQLLEN>(in_value.m_bytes.size());
    uint8_t* const buffer = io_cData.m_buffer;
    const int64_t offset = io_cData.m_offset;
    // An empty vector's data() may be null, which ConvertParameter would treat as NULL. A static
    // byte gives a non-null buffer, so a zero-length value converts as empty.
    io_cData.m_buffer = in_value.m_bytes.empty() ? &empty : const_cast<uint8_t*>(in_value.m_bytes.data());
    // The gathered bytes start at their own beginning, so no bind offset applies.
    io_cData.m_offset = 0;
    try
    {
        m_converter.ConvertParameter(&length, &length, io_cData, GetCurrentRowNumber(), in_parameter,
                                     *m_sources[in_parameter - 1]);
    }
    catch (...)
    {
        // The application's buffer and offset go back on failure as well, so the record is never
        // left pointing at the gathered bytes.
        io_cData.m_buffer = buffer;
        io_cData.m_offset = offset;
        throw;
    }
    io_cData.m_buffer = buffer;
    io_cData.m_offset = offset;
}

void InputParamSetIter::GetParameters(std::vector<DSI::IParameterSource*>& out_parameters)
{
    // The pointers stay owned by the iterator and are valid as long as it lives.
    out_parameters.clear();
    for (const std::unique_ptr<ExecuteParamSource>& source : m_sources)
    {
        out_parameters.push_back(source.get());
    }
}
} // namespace Corvo::ODBC
