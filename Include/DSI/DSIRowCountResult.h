// Results that carry only a row count and refuse every cursor operation.
#pragma once

#include "IResult.h"

namespace Corvo::DSI {
// Only the type questions are answered inline: ROW_COUNT, no select columns, and no bulk fetch
// whatever columns are bound. The count itself comes from a subclass such as
// DSIMutableRowCountResult below.
class DSIRowCountResult : public IResult
{
public:
    // Throws "FuncNotSupported".
    uint64_t BulkFetch(uint64_t in_rowsetSize, const std::vector<IBulkProcessor*>& in_bulkProcessors) override;
    // These throw "CannotPerformCursorOrDataRetrievalOperationOnRowCountResult".
    void CloseCursor() override;
    void SetDataNeeded(uint16_t in_column, bool in_isNeeded) override;
    bool GetDataNeeded(uint16_t in_column) override;
    using IResult::RetrieveData;
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, uint64_t in_offset, int64_t in_maxSize) override;
    void SetCursorType(int32_t in_cursorType) override;
    void SetFetchRowsetSize(uint64_t in_rowsetSize) override;
    bool Move(int32_t in_direction, int64_t in_offset) override;
    // Throws "CellmarkingNotSupported".
    void MarkCell(uint16_t in_column, const void* in_cellMark) override;
    DSIResultType GetResultType() override { return ROW_COUNT; }
    IColumns* GetSelectColumns() override { return nullptr; }
    bool IsBulkFetchSupported(const std::set<uint16_t>& in_boundColumns) override { return false; }
};

// A row count set after construction; DSI_ROWCOUNT_UNKNOWN stands for an unknown count.
class DSIMutableRowCountResult : public DSIRowCountResult
{
public:
    // The flag follows from the value alone: DSI_ROWCOUNT_UNKNOWN gives an unknown count, and any
    // other value is known, 0 included. For example, 5 is stored as a known count of 5.
    explicit DSIMutableRowCountResult(uint64_t in_rowCount)
        : m_rowCount(in_rowCount), m_isKnown(DSI_ROWCOUNT_UNKNOWN != in_rowCount)
    {}
    // The flag is taken as given, so a count equal to DSI_ROWCOUNT_UNKNOWN can still be marked
    // known, and a real count can be marked unknown.
    DSIMutableRowCountResult(uint64_t in_rowCount, bool in_isKnown) : m_rowCount(in_rowCount), m_isKnown(in_isKnown) {}

    // Reads only the flag, never the stored number.
    bool HasRowCount() override { return m_isKnown; }
    using IResult::GetRowCount;
    bool GetRowCount(uint64_t& out_rowCount) override;
    virtual void SetRowCount(uint64_t in_rowCount, bool in_isKnown);
    virtual void SetRowCount(uint64_t in_rowCount);

private:
    // Kept even while the count is unknown; HasRowCount decides from m_isKnown alone.
    uint64_t m_rowCount;
    bool m_isKnown;
};
} // namespace Corvo::DSI
