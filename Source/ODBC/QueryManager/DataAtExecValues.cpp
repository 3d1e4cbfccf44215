/*
 * Tracks parameter values an application sends at execution time. Collect walks the descriptor's
 * rows and parameters and records, in order, each slot marked data-at-exec. Next steps through
 * those entries the way SQLParamData asks for them and hands back the slot's bound data address as
 * the token. PutData appends SQLPutData pieces to the current entry and enforces the piece rules,
 * and Find later lets the execution read the gathered bytes. The required order is Collect, then
 * Next and PutData in turn, then Find. m_current is SIZE_MAX before the first Next.
 */
#include "QueryManager/DataAtExecValues.h"

#include <sqlext.h>

#include <cstring>

#include "Descriptor/AppDescriptor.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "ODBCDiagStates.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Character and binary values may come in several pieces; every other value in one.
bool TakesPieces(int16_t in_cType)
{
    // SQL_C_DEFAULT counts as taking pieces here, and PutData also skips the fixed-length check
    // for it.
    return (SQL_C_CHAR == in_cType) || (SQL_C_WCHAR == in_cType) || (SQL_C_BINARY == in_cType) ||
           (SQL_C_DEFAULT == in_cType);
}
} // namespace

bool DataAtExecValues::IsDataAtExec(const SQLLEN* in_octetLength, const SQLLEN* in_indicator)
{
    // Without a length pointer nothing can be marked data-at-exec. A NULL indicator wins over any
    // length marker.
    if ((nullptr == in_octetLength) || ((nullptr != in_indicator) && (SQL_NULL_DATA == *in_indicator)))
    {
        return false;
    }
    // SQL_LEN_DATA_AT_EXEC(n) yields values at or below the offset. For example,
    // SQL_LEN_DATA_AT_EXEC(10) is -110, which is at most -100.
    return (SQL_DATA_AT_EXEC == *in_octetLength) || (*in_octetLength <= SQL_LEN_DATA_AT_EXEC_OFFSET);
}

void DataAtExecValues::Collect(AppDescriptor& io_apd, uint16_t in_parameterCount, const std::vector<uint64_t>& in_rows)
{
    // Resets m_current as well, so the first Next after a new Collect starts at the first entry.
    Clear();
    for (uint64_t row : in_rows)
    {
        for (uint16_t parameter = 1; parameter <= in_parameterCount; ++parameter)
        {
            AppDescriptorRecord& record = io_apd.GetRecord(static_cast<int16_t>(parameter));
            // The addresses read next depend on bind type, bind offset and row, so the record must
            // be positioned on this row first.
            record.SetOffset(io_apd.GetHeader().m_bindType, io_apd.GetCurrentBindOffset(), row);
            if (IsDataAtExec(record.GetOctetLengthAddress(row), record.GetIndicatorAddress(row)))
            {
                // Rows form the outer loop and parameters the inner one, giving SQLParamData's
                // order.
                m_values.push_back(Entry{row, parameter, {}});
            }
        }
    }
}

void DataAtExecValues::Clear()
{
    m_values.clear();
    m_current = SIZE_MAX;
}

bool DataAtExecValues::Next(AppDescriptor& io_apd, SQLPOINTER& out_token, uint64_t& out_row)
{
    // A value that received nothing is asked for again.
    if (SIZE_MAX == m_current)
    {
        m_current = 0;
    }
    else if ((m_current < m_values.size()) && m_values[m_current].m_value.m_hasData)
    {
        // The cursor advances only past an entry that has data. With entries A and B: Next gives
        // A, Next without a PutData gives A again, then PutData, then Next gives B.
        ++m_current;
    }
    // Past the end, m_current stays at the size, so any later PutData raises the sequence error.
    if (m_current >= m_values.size())
    {
        return false;
    }
    const Entry& entry = m_values[m_current];
    // The address of the row's own element, as the value of any other parameter of that row is
    // read: applications keep per-row state there (pyodbc's row-wise arrays under a bind offset).
    // A parameter bound without a pointer answers null.
    AppDescriptorRecord& record = io_apd.GetRecord(static_cast<int16_t>(entry.m_parameter));
    record.SetOffset(io_apd.GetHeader().m_bindType, io_apd.GetCurrentBindOffset(), entry.m_row);
    out_token = record.GetDataAddress();
    out_row = entry.m_row;
    return true;
}

void DataAtExecValues::PutData(AppDescriptor& io_apd, const void* in_data, SQLLEN in_length)
{
    // There is no current value either before the first Next or after every value is delivered.
    if (m_current >= m_values.size())
    {
        throw ErrorException(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, u"FuncSeqErr");
    }
    Entry& entry = m_values[m_current];
    DataAtExecValue& value = entry.m_value;
    const auto row = static_cast<int64_t>(entry.m_row);
    const int32_t column = entry.m_parameter;
    const SqlCTypeMetadata& cMetadata =
        *io_apd.GetRecord(static_cast<int16_t>(entry.m_parameter)).GetCData().GetMetadata();
    const int16_t cType = cMetadata.GetCType();
    // A second piece is refused for any type that cannot arrive in pieces.
    if (value.m_hasData && !TakesPieces(cType))
    {
        throw ErrorException(DIAG_NON_CHAR_NON_BINARY_SENT_IN_PIECES, ODBC_ERROR, u"SendNonCharBinaryConcatData", row,
                             column);
    }
    const bool isNullOrDefault = (SQL_NULL_DATA == in_length) || (SQL_DEFAULT_PARAM == in_length);
    // A closed value takes no more pieces. A value that already has data cannot then become NULL,
    // default or a null pointer.
    if (value.m_isClosed || (value.m_hasData && (isNullOrDefault || (nullptr == in_data))))
    {
        throw ErrorException(DIAG_NULL_CONCAT, ODBC_ERROR, u"SendConcatDataForDefaultOrNullParam", row, column);
    }
    if (isNullOrDefault)
    {
        // A NULL or default piece closes the value at once, with no bytes.
        value.m_isNull = (SQL_NULL_DATA == in_length);
        value.m_isDefault = !value.m_isNull;
        value.m_hasData = true;
        value.m_isClosed = true;
        return;
    }
    size_t length = 0;
    // For a type that takes one piece, or a fixed-length one, the length argument is ignored and
    // the C type's own octet length is read. The value then closes.
    if (!TakesPieces(cType) || ((SQL_C_DEFAULT != cType) && cMetadata.IsFixedLength()))
    {
        if (nullptr == in_data)
        {
            throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidNullPointerInputParamConv", row, column);
        }
        length = static_cast<size_t>(cMetadata.GetTypeOctetLength());
        value.m_isClosed = true;
    }
    else if (SQL_NTS == in_length)
    {
        if (nullptr == in_data)
        {
            throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidNullPointerInputParamConv", row, column);
        }
        // Wide text is measured in its declared encoding. Narrow text and binary are measured with
        // strlen, so NTS binary stops at its first zero byte.
        length = (SQL_C_WCHAR == cType) ? EncodingInfo::GetNullTerminatedStringLength(
                                              in_data, static_cast<EncodingType>(cMetadata.GetEncoding()))
                                        : std::strlen(static_cast<const char*>(in_data));
    }
    else if (in_length < 0)
    {
        // Negative lengths other than SQL_NTS, NULL and default are rejected.
        throw ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen", row, column);
    }
    else
    {
        // A null pointer with length zero is accepted. It adds no bytes but still counts as data,
        // which gives an empty value.
        if ((nullptr == in_data) && (0 != in_length))
        {
            throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidNullPointerInputParamConv", row, column);
        }
        length = static_cast<size_t>(in_length);
    }
    const auto* bytes = static_cast<const uint8_t*>(in_data);
    if (length > 0)
    {
        // Pieces are joined in arrival order.
        value.m_bytes.insert(value.m_bytes.end(), bytes, bytes + length);
    }
    // This is set even for a zero-length piece, so the next Next moves on.
    value.m_hasData = true;
}

const DataAtExecValue* DataAtExecValues::Find(uint64_t in_row, uint16_t in_parameter) const
{
    // A linear search that returns the first entry for the row and parameter.
    for (const Entry& entry : m_values)
    {
        if ((entry.m_row == in_row) && (entry.m_parameter == in_parameter))
        {
            return &entry.m_value;
        }
    }
    return nullptr;
}
} // namespace Corvo::ODBC
