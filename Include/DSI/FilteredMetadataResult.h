// The result of every catalog function: the rows of a metadata source that pass the filters,
// under the standard catalog result columns. Forward-only and read-only.
#pragma once

#include <memory>
#include <vector>

#include "DSIMetadataFilter.h"
#include "DSIMetadataSource.h"
#include "DSIOutputMetadataColumn.h"
#include "IResult.h"

namespace Corvo::DSI {
class FilteredMetadataResult : public IResult
{
public:
    // Takes the source and both lists (the caller's lists come back empty). in_isFiltering: the
    // result applies the filters itself. A null source throws.
    FilteredMetadataResult(std::unique_ptr<DSIMetadataSource> in_source, DSIOutputMetadataColumnList& io_columns,
                           DSIMetadataFilterList& io_filters, bool in_isFiltering);
    ~FilteredMetadataResult() override;

    uint64_t BulkFetch(uint64_t, const std::vector<IBulkProcessor*>&) override;
    void CloseCursor() override { m_source->CloseCursor(); }
    void SetDataNeeded(uint16_t in_column, bool in_isNeeded) override;
    bool GetDataNeeded(uint16_t in_column) override;
    using IResult::RetrieveData;
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, uint64_t in_offset, int64_t in_maxSize) override;
    void MarkCell(uint16_t, const void*) override;
    DSIResultType GetResultType() override { return RESULT_SET; }
    bool HasRowCount() override;
    using IResult::GetRowCount;
    bool GetRowCount(uint64_t& out_rowCount) override;
    IColumns* GetSelectColumns() override { return &m_columnsView; }
    bool IsBulkFetchSupported(const std::set<uint16_t>&) override { return false; }
    void SetCursorType(int32_t in_cursorType) override;
    void SetFetchRowsetSize(uint64_t) override {}
    bool Move(int32_t in_direction, int64_t in_offset) override;

    // Cells of columns that the source is not asked for (201: NULL).
    virtual bool GetDerivedMetadata(int32_t in_derivedId, Support::SqlData* io_data, int64_t in_offset,
                                    int64_t in_maxSize);

private:
    std::unique_ptr<DSIMetadataSource> m_source;
    DSIOutputMetadataColumnList m_columns;
    DSICustomMetadataColumnList m_customColumns;
    DSIMetadataFilterList m_filters;
    std::vector<uint8_t> m_dataNeeded;
    DSIMetadataColumns m_columnsView;
    bool m_isFiltering;
};
} // namespace Corvo::DSI
