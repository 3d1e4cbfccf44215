// The conversion-result listener of one bound column in a bulk fetch: string truncations are
// recorded (the cursor posts them grouped, with their rows), every other outcome is posted at once
// with its row and column and remembered as a warning or error row.
#pragma once

#include <cstdint>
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
    // Appends the truncated cells in posting order and forgets them.
    void TakeTruncatedCells(std::vector<TruncatedCell>& io_cells);

private:
    uint16_t m_columnNumber;
    uint64_t* m_rowCounter;
    std::vector<uint64_t> m_truncatedRows;
};
} // namespace Corvo::ODBC
