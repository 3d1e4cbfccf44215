/*
 * Presents a metadata source as a forward-only result set with optional row filtering.
 * DSIMetadataColumns views two lists owned by the result, the standard output columns followed by
 * the source's custom columns, and column indexes run through both in that order. Move advances
 * the source and, when filtering, skips rows that any filter rejects. RetrieveData then reads the
 * current row from the source, the custom-column path or a NULL derived value.
 */
#include "FilteredMetadataResult.h"

#include "DSIException.h"
#include "NumberConverter.h"
#include "SupportException.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

IColumn* DSIMetadataColumns::GetColumn(uint16_t in_column)
{
    // With 5 standard and 2 custom columns, index 6 maps to custom column 1 and index 7 throws.
    if (in_column < m_columns.size())
        return m_columns[in_column].get();
    if (in_column - m_columns.size() < m_customColumns.size())
        return m_customColumns[in_column - m_columns.size()].get();
    throw BadColumnException(u"InvalidColumnNum", {NumberConverter::ConvertUInt16ToWString(in_column)}, -1, -1);
}

void DSIMetadataColumns::LogColumns(ILogger* in_log)
{
    CORVO_ASSERT(in_log);
    for (const auto& column : m_columns)
        column->LogColumn(in_log);
    for (const auto& column : m_customColumns)
        column->LogColumn(in_log);
}

FilteredMetadataResult::FilteredMetadataResult(std::unique_ptr<DSIMetadataSource> in_source,
                                               DSIOutputMetadataColumnList& io_columns,
                                               DSIMetadataFilterList& io_filters, bool in_isFiltering)
    : m_source(std::move(in_source)), m_columnsView(m_columns, m_customColumns), m_isFiltering(in_isFiltering)
{
    if (!m_source)
    {
        throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"MetadataSourceNotFound"));
    }
    // Filters are prepared while still in io_filters, before the swap takes them.
    if (m_isFiltering)
        m_source->PrepareFilters(io_filters);
    // The swaps take the caller's columns and filters and hand the caller this object's freshly
    // constructed lists.
    m_columns.swap(io_columns);
    m_filters.swap(io_filters);
    m_source->GetCustomColumns(m_customColumns);
}

// Filters and then columns are removed back to front before the source is released; custom columns
// are cleared after it.
FilteredMetadataResult::~FilteredMetadataResult()
{
    // Filters and columns refer to nothing of the source; the source goes last.
    while (!m_filters.empty())
        m_filters.pop_back();
    while (!m_columns.empty())
        m_columns.pop_back();
    m_source.reset();
    m_customColumns.clear();
}

uint64_t FilteredMetadataResult::BulkFetch(uint64_t, const std::vector<IBulkProcessor*>&)
{
    throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"FuncNotSupported"));
}

void FilteredMetadataResult::MarkCell(uint16_t, const void*)
{
    throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"CellmarkingNotSupported"));
}

void FilteredMetadataResult::SetDataNeeded(uint16_t in_column, bool in_isNeeded)
{
    // Grows the flag vector with zeros, so SetDataNeeded(4, true) on an empty vector gives five
    // entries with only index 4 set; columns never set read back as not needed.
    if (in_column >= m_dataNeeded.size())
        m_dataNeeded.resize(static_cast<size_t>(in_column) + 1, 0);
    m_dataNeeded[in_column] = in_isNeeded ? 1 : 0;
}

bool FilteredMetadataResult::GetDataNeeded(uint16_t in_column)
{
    return (in_column < m_dataNeeded.size()) && (0 != m_dataNeeded[in_column]);
}

bool FilteredMetadataResult::RetrieveData(uint16_t in_column, SqlData* io_data, uint64_t in_offset, int64_t in_maxSize)
{
    CORVO_ASSERT(m_source);
    // Cleared first so a source only has to mark NULL cells.
    io_data->SetNull(false);
    if (in_column >= m_columns.size())
    {
        const size_t custom = in_column - m_columns.size();
        if (custom < m_customColumns.size())
        {
            return m_source->GetCustomMetadata(m_customColumns[custom]->GetColumnTag(), io_data,
                                               static_cast<int64_t>(in_offset), in_maxSize);
        }
        throw BadColumnException(u"InvalidColumnNum", {NumberConverter::ConvertUInt16ToWString(in_column)}, -1, -1);
    }
    const DSIOutputMetadataColumn& column = *m_columns[in_column];
    // Standard columns are read from the source by tag unless their derived ID says otherwise, as
    // for the N entries of the catalog-only lists.
    if (DSI_DERIVED_FROM_SOURCE == column.GetDerivedID())
        return m_source->GetMetadata(column.GetColumnTag(), io_data, static_cast<int64_t>(in_offset), in_maxSize);
    return GetDerivedMetadata(column.GetDerivedID(), io_data, static_cast<int64_t>(in_offset), in_maxSize);
}

bool FilteredMetadataResult::GetDerivedMetadata(int32_t in_derivedId, SqlData* io_data, int64_t, int64_t)
{
    CORVO_ASSERT(DSI_DERIVED_NULL == in_derivedId);
    io_data->SetNull(true);
    return false;
}

bool FilteredMetadataResult::GetRowCount(uint64_t& out_rowCount)
{
    // With active filters the number of rows that survive is unknown, so no count is given.
    if (m_isFiltering && !m_filters.empty())
        return false;
    const int64_t count = m_source->GetRowCount();
    out_rowCount = static_cast<uint64_t>(count);
    // A source count of -1 means unknown and gives false.
    return -1 != count;
}

bool FilteredMetadataResult::HasRowCount()
{
    uint64_t count = 0;
    return GetRowCount(count);
}

void FilteredMetadataResult::SetCursorType(int32_t in_cursorType)
{
    if (DSI_FORWARD_ONLY != in_cursorType)
    {
        throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"CursorTypeNotSupported"),
                           std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_cursorType)});
    }
}

bool FilteredMetadataResult::Move(int32_t in_direction, int64_t in_offset)
{
    // Without filtering, filters are ignored and every source row is returned.
    if (!m_isFiltering)
        return m_source->Move(in_direction, in_offset);
    // Keeps moving until a row passes every filter or the source runs out. Filters are checked in
    // list order, and the first rejection skips the row.
    while (m_source->Move(in_direction, in_offset))
    {
        bool accepted = true;
        for (const auto& filter : m_filters)
        {
            SqlData* buffer = filter->GetDataBuffer();
            // Each cell starts as not NULL; the source marks a NULL one.
            buffer->SetNull(false);
            // Offset 0 and RETRIEVE_ALL_DATA fetch the whole value into the filter's own buffer
            // for matching.
            m_source->GetMetadata(filter->GetColumnTag(), buffer, 0, RETRIEVE_ALL_DATA);
            if (!filter->MatchesCurrentValue())
            {
                accepted = false;
                break;
            }
        }
        if (accepted)
            return true;
    }
    return false;
}
