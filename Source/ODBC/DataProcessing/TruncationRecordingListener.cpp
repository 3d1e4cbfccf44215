#include "DataProcessing/TruncationRecordingListener.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
void TruncationRecordingListener::PostResult(const ConversionResult& in_result)
{
    if ((CONV_STRING_RIGHT_TRUNCATION == in_result.GetConversionState()) && !in_result.customState.IsSet())
    {
        m_truncatedRows.push_back(*m_rowCounter);
        RecordWarningRow();
        return;
    }
    RowStatusConversionResultListener::PostResult(in_result);
}

void TruncationRecordingListener::Clear()
{
    m_truncatedRows.clear();
    RowStatusConversionResultListener::Clear();
}

void TruncationRecordingListener::TakeTruncatedCells(std::vector<TruncatedCell>& io_cells)
{
    for (uint64_t row : m_truncatedRows)
    {
        io_cells.push_back(TruncatedCell{static_cast<corvo_int64>(row), m_columnNumber});
    }
    m_truncatedRows.clear();
}
} // namespace Corvo::ODBC
