/*
 * Holds one conversion outcome per row and reports it once the row is over. PostResult replaces a
 * held outcome of the same row, so only the row's last outcome counts. An outcome for a new row
 * first flushes the held one. Flush records a plain string truncation as a truncated row and
 * warning row, and posts any other outcome with its row through the base class. DiscardPending,
 * Clear and TakeTruncatedCells let the bulk wrapper drop outcomes of thrown rows, start a rowset
 * afresh and collect the truncations.
 */
#include "DataProcessing/TruncationRecordingListener.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
void TruncationRecordingListener::PostResult(const ConversionResult& in_result)
{
    const uint64_t row = *m_rowCounter;
    // The row counter has moved on, so the earlier row is finished and its outcome is reported
    // before this one is held.
    if ((PENDING_NONE != m_pending) && (m_pendingRow != row))
    {
        Flush();
    }
    m_pendingRow = row;
    // Only a truncation without a custom state is kept as a bare row. A truncation with a custom
    // state is held and posted like any other outcome.
    if ((CONV_STRING_RIGHT_TRUNCATION == in_result.GetConversionState()) && !in_result.customState.IsSet())
    {
        m_pending = PENDING_TRUNCATION;
        m_pendingResult.reset();
        return;
    }
    // A fresh copy is made unless the outcome posted is the held copy itself.
    if (&in_result != m_pendingResult.get())
    {
        m_pendingResult.reset(in_result.Clone());
    }
    m_pending = PENDING_RESULT;
}

void TruncationRecordingListener::Flush()
{
    // The pending state is cleared before reporting. Even if reporting throws, nothing is left
    // pending to be reported twice.
    const Pending pending = m_pending;
    m_pending = PENDING_NONE;
    if (PENDING_TRUNCATION == pending)
    {
        m_truncatedRows.push_back(m_pendingRow);
        RecordWarningRow(m_pendingRow);
    }
    else if (PENDING_RESULT == pending)
    {
        // Ownership is taken out of the member, so the held copy is released after it is posted.
        const std::unique_ptr<ConversionResult> result = std::move(m_pendingResult);
        PostResultForRow(*result, m_pendingRow);
    }
}

void TruncationRecordingListener::DiscardPending(uint64_t in_row)
{
    if ((PENDING_NONE != m_pending) && (m_pendingRow == in_row))
    {
        m_pending = PENDING_NONE;
        m_pendingResult.reset();
    }
}

void TruncationRecordingListener::Clear()
{
    m_pending = PENDING_NONE;
    m_pendingResult.reset();
    m_truncatedRows.clear();
    // The base class's own records are cleared too, so a new rowset starts with no error or
    // warning rows.
    RowStatusConversionResultListener::Clear();
}

void TruncationRecordingListener::TakeTruncatedCells(std::vector<TruncatedCell>& io_cells)
{
    // Each recorded row becomes one cell with this column's 1-based number, in the order the
    // truncations were recorded.
    for (uint64_t row : m_truncatedRows)
    {
        io_cells.push_back(TruncatedCell{static_cast<corvo_int64>(row), m_columnNumber});
    }
    m_truncatedRows.clear();
}
} // namespace Corvo::ODBC
