// The base of forward-only result sets: the driver supplies row movement, cell retrieval, its
// columns, its row count and its close; the base answers the rest of the protocol.
#pragma once

#include <vector>

#include "IResult.h"

namespace Corvo::DSI {
class DSISimpleResultSet : public IResult
{
public:
    DSISimpleResultSet() = default;
    ~DSISimpleResultSet() override = default;

    // Steps the row counter as Move does, then DoBulkFetch.
    uint64_t BulkFetch(uint64_t in_rowsetSize, const std::vector<IBulkProcessor*>& in_bulkProcessors) override;
    void CloseCursor() override;
    void SetDataNeeded(uint16_t in_column, bool in_isNeeded) override;
    bool GetDataNeeded(uint16_t in_column) override;
    using IResult::RetrieveData;
    // The driver retrieves one cell of the current row; an invalid column number is a
    // BadColumnException.
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, uint64_t in_offset,
                      int64_t in_maxSize) override = 0;
    // Throws "CellmarkingNotSupported".
    void MarkCell(uint16_t in_column, const void* in_cellMark) override;
    DSIResultType GetResultType() override { return RESULT_SET; }
    bool IsBulkFetchSupported(const std::set<uint16_t>& in_boundColumns) override { return false; }
    // Only DSI_FORWARD_ONLY; another type throws "CursorTypeNotSupported".
    void SetCursorType(int32_t in_cursorType) override;
    void SetFetchRowsetSize(uint64_t in_rowsetSize) override {}
    // Only DSI_DIR_NEXT (the offset is ignored); another direction throws
    // "ResultSetTraverseDirNotSupported".
    bool Move(int32_t in_direction, int64_t in_offset) override;

protected:
    // The driver releases its cursor.
    virtual void DoCloseCursor() = 0;
    // Throws "FuncNotSupported".
    virtual uint64_t DoBulkFetch(uint64_t in_rowsetSize, const std::vector<IBulkProcessor*>& in_bulkProcessors);
    // The driver advances one row; true when a row was reached.
    virtual bool MoveToNextRow() = 0;

    // The zero-based number of the row the cursor last reached.
    int64_t GetCurrentRow() const { return m_currentRow; }

private:
    void StepRowCounter();

    bool m_hasStartedFetch = false;
    int64_t m_currentRow = 0;
    std::vector<uint8_t> m_dataNeededColumns;
};
} // namespace Corvo::DSI
