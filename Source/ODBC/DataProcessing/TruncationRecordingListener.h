// The conversion-result listener of one bound column in a bulk fetch: string truncations are
// recorded (the cursor posts them grouped, with their rows), every other outcome is posted with its
// row and column and remembered as a warning or error row. As on the row-by-row road, a cell
// reports one outcome: the last one its conversion posted, held until the row is done (Flush).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ODBCDiagnostics/DiagManager.h"
#include "TypedDataWrapper/ConversionUtilities.h"

namespace Corvo::ODBC {
class TruncationRecordingListener final : public Support::RowStatusConversionResultListener
{
public:
    TruncationRecordingListener(uint16_t in_columnIndex, uint64_t* in_rowCounter, DSI::IDiagnosticSink* in_sink)
        : RowStatusConversionResultListener(in_columnIndex, in_rowCounter, in_sink),
          m_columnNumber(static_cast<uint16_t>(in_columnIndex + 1)), m_rowCounter(in_rowCounter)
    {}

    void PostResult(const Support::ConversionResult& in_result) override;
    void Clear() override;
    // Reports the outcome held for the last row converted.
    void Flush();
    // Forgets the outcome held for the row (its conversion threw instead).
    void DiscardPending(uint64_t in_row);
    // Appends the truncated cells in posting order and forgets them.
    void TakeTruncatedCells(std::vector<TruncatedCell>& io_cells);

private:
    uint16_t m_columnNumber;
    uint64_t* m_rowCounter;
    std::vector<uint64_t> m_truncatedRows;
    enum Pending
    {
        PENDING_NONE,
        PENDING_TRUNCATION,
        PENDING_RESULT
    } m_pending = PENDING_NONE;
    uint64_t m_pendingRow = 0;
    std::unique_ptr<Support::ConversionResult> m_pendingResult;
};
} // namespace Corvo::ODBC
