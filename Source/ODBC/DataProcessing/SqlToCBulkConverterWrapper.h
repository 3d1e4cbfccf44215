// One bound column of a bulk rowset fetch: aims the column's bulk converter at the application's
// arrays, chunk after chunk, and leaves the lengths, indicators and diagnostics exactly as the
// row-by-row road leaves them (the cursor then reads the rows with errors and warnings).
#pragma once

#include <sql.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DataProcessing/TruncationRecordingListener.h"
#include "IBulkProcessor.h"
#include "ODBCDiagnostics/DiagManager.h"

namespace Corvo::DSI {
class IDSISqlToCBulkConverterFactory;
}

namespace Corvo::ODBC {
// Where a column's rows go: the first row's addresses (after the bind offset) and the strides.
struct BulkColumnBinding
{
    uint8_t* m_data = nullptr;
    int64_t m_elementSize = 0;
    int64_t m_dataStride = 0;
    SQLLEN* m_lengths = nullptr;
    SQLLEN* m_indicators = nullptr;
    int64_t m_lengthStride = 0;
};

class SqlToCBulkConverterWrapper final : public DSI::IBulkProcessor
{
public:
    // Throws InvalidTypeConversionException "DataConvAlgorithmNotSupported" when the pair has no
    // bulk converter.
    SqlToCBulkConverterWrapper(uint16_t in_column, const Support::SqlTypeMetadata& in_sqlMeta,
                               const Support::SqlCTypeMetadata& in_cMeta, const BulkColumnBinding& in_binding,
                               DiagManager* in_diagManager, DSI::IDSISqlToCBulkConverterFactory& in_factory);

    // A new rowset: rows count from 1 again and the recorded outcomes are forgotten.
    void Rebind(const BulkColumnBinding& in_binding);
    void SetMaxLength(uint64_t in_maxLength) { m_converter->SetMaxLength(in_maxLength); }

    uint16_t GetColumn() const override { return m_column; }
    uint64_t Convert(const Support::BulkColumnChunk& in_chunk) override;
    void FailRow(const std::exception_ptr& in_error) override;

    TruncationRecordingListener& GetListener() { return m_listener; }

private:
    enum LengthTarget
    {
        LENGTHS_ARE_INDICATORS,
        SEPARATE_LENGTHS_AND_INDICATORS,
        INDICATORS_ONLY,
        LENGTHS_ONLY,
        NO_LENGTHS
    };
    void Finish(LengthTarget in_mode, int64_t* in_cells, int64_t in_cellStride, uint64_t in_rows, uint64_t in_startRow);
    void PostThrown(uint64_t in_row);

    std::unique_ptr<Support::ISqlToCBulkConverter> m_converter;
    uint16_t m_column;
    BulkColumnBinding m_binding;
    DiagManager* m_diagManager;
    uint64_t m_currentRow = 1;
    uint64_t m_rowsDone = 0;
    TruncationRecordingListener m_listener;
    std::vector<int64_t> m_scratch;
    // Rows whose conversion threw in this chunk: their cells stay as the application left them.
    std::vector<uint64_t> m_thrownRows;
};
} // namespace Corvo::ODBC
