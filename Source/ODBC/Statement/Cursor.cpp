/*
 * Implements a forward-only cursor that moves through a data-engine result, fills the columns the
 * application bound in its ARD, and serves SQLGetData for single cells. FetchRowset locks the ARD
 * when needed and calls DoFetchRowset. DoFetchRowset refreshes the cached bindings through
 * UpdateBoundColumns and applies the row limit. It then lets FetchBulk hand the whole rowset to
 * bulk converters, or else moves row by row while FetchRow converts each bound cell through a
 * streaming CellOutput or a FixedWidthCellConverter. Cursor location, first row and rowset size
 * are shared by both roads, and truncations are collected and posted grouped by row, then column.
 * GetData keeps per-column state between calls, so a cell can be read in parts and its converter
 * reused for the next row.
 */
#include "Statement/Cursor.h"

#include <algorithm>
#include <limits>
#include <set>

#include "DataProcessing/SqlToCConversion.h"
#include "DSISqlToCBulkConverterFactory.h"
#include "Descriptor/AppDescriptor.h"
#include "Exceptions/ODBCInternalException.h"
#include "IColumn.h"
#include "IConnection.h"
#include "IResult.h"
#include "LogAndTrace.h"
#include "ODBCDiagStates.h"
#include "ODBCDiagnostics/DataWarningOrError.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// True for the C types that receive text or bytes and so may be delivered in pieces; the callers
// shown resolve SQL_C_DEFAULT to a concrete type before asking.
bool IsTextOrBinaryCType(int16_t in_cType)
{
    return (SQL_C_CHAR == in_cType) || (SQL_C_WCHAR == in_cType) || (SQL_C_BINARY == in_cType) ||
           (SQL_C_DEFAULT == in_cType);
}

// Builds an empty SqlData for the metadata using the connection's factory, or a
// default-constructed SqlDataFactory when there is no connection or it has no factory.
std::unique_ptr<SqlData> MakeSource(DSI::IConnection* in_connection, SqlTypeMetadata* in_metadata)
{
    SqlDataFactory* factory = (nullptr != in_connection) ? in_connection->GetSqlDataFactory() : nullptr;
    if (nullptr != factory)
    {
        return factory->CreateNewSqlData(in_metadata);
    }
    SqlDataFactory fallback;
    return fallback.CreateNewSqlData(in_metadata);
}

// A conversion outcome: string truncation is reported by the caller (grouped), the rest are
// posted as warnings or thrown as errors with the cell's row and column.
ConverterOutput CheckResult(std::unique_ptr<ConversionResult> in_result, DiagManager* in_diag, uint16_t in_column,
                            int64_t in_row)
{
    // A conversion that yields no result object has nothing to report.
    if (!in_result)
    {
        return CONVERTER_DONE;
    }
    // Truncation is returned rather than checked, so that the caller can post it together with the
    // other truncated cells.
    if (CONV_STRING_RIGHT_TRUNCATION == in_result->GetConversionState())
    {
        return CONVERTER_TRUNCATED;
    }
    // Errors are thrown; a warning makes the row's status SQL_ROW_SUCCESS_WITH_INFO.
    in_result->Check(in_diag, in_column, in_row, true);
    return CONVERTER_WITH_INFO;
}

// Marks status entries from in_from up to, but not including, in_rowsetSize as SQL_ROW_NOROW, and
// does nothing when there is no status array; for example, from 3 with size 5 it marks entries 3
// and 4.
void MarkNoRows(SQLUSMALLINT* out_rowStatus, uint64_t in_from, uint64_t in_rowsetSize)
{
    for (uint64_t r = in_from; (nullptr != out_rowStatus) && (r < in_rowsetSize); ++r)
    {
        out_rowStatus[r] = SQL_ROW_NOROW;
    }
}
} // namespace

// ---- FixedWidthCellConverter ----

FixedWidthCellConverter::FixedWidthCellConverter(const CursorContext& in_context, DSI::IResult* in_result,
                                                 uint16_t in_column, const SqlTypeMetadata& in_metadata)
    : m_context(in_context), m_result(in_result), m_column(in_column), m_metadata(in_metadata.Clone())
{
    // The source holds the cell whenever the result cannot hand out its own typed cell; it is
    // built on this converter's own clone of the metadata.
    m_source = MakeSource(m_context.m_connection, m_metadata.get());
}

FixedWidthCellConverter::~FixedWidthCellConverter() = default;
FixedWidthCellConverter::FixedWidthCellConverter(FixedWidthCellConverter&&) noexcept = default;

// Must be called before Convert. It picks the converter for the source and target types and asks
// it for a plain copy routine; when one is given, Convert copies m_copyLength bytes instead of
// running the converter.
void FixedWidthCellConverter::SetTarget(SqlCData* in_target)
{
    m_target = in_target;
    m_converter = CreateSqlToCConverter(m_context.m_connection, *m_source, *m_target, m_context.m_diagManager);
    m_copy = m_converter->GetCopy(m_copyLength);
}

ConverterOutput FixedWidthCellConverter::Convert(SQLLEN* out_length, SQLLEN* out_indicator, int64_t in_row)
{
    CORVO_ASSERT(nullptr != m_target);
    // The result's own typed cell when it has one, else a copy of the cell in the source value:
    // the same value and length reach the same converter either way.
    const void* value = nullptr;
    int64_t length = BULK_NULL_LENGTH;
    // Once the result declines to give a direct cell, m_direct stays false and every later row
    // goes through RetrieveData. Column numbers are 1-based here and 0-based in the result.
    m_direct = m_direct && m_result->GetCurrentCell(static_cast<uint16_t>(m_column - 1), value, length);
    if (!m_direct)
    {
        // The null flag is cleared before retrieval, so the flag read afterwards comes from this
        // row's cell and not from the previous one.
        m_source->SetNull(false);
        m_result->RetrieveData(static_cast<uint16_t>(m_column - 1), m_source.get(), int64_t{0}, DSI::RETRIEVE_ALL_DATA);
        if (!m_source->IsNull())
        {
            value = m_source->GetBuffer();
            length = static_cast<int64_t>(m_source->GetLength());
        }
    }
    // A null cell needs an indicator; without one, the caller posts the null-indicator error for
    // this cell.
    if (IsNullLength(length))
    {
        if (nullptr == out_indicator)
        {
            return CONVERTER_NULL_WITHOUT_INDICATOR;
        }
        *out_indicator = SQL_NULL_DATA;
        return CONVERTER_DONE;
    }
    if (nullptr != m_copy)
    {
        // Nothing to report: what the converter would write, without its frame.
        if (m_target->IsBufferValid())
        {
            // With no valid target buffer nothing is copied, but the length and indicator are
            // still reported.
            m_copy(value, m_target->GetBufferAtOffset());
        }
        m_target->m_isNull = false;
        m_target->m_length = m_copyLength;
        if (nullptr != out_indicator)
        {
            *out_indicator = 0;
        }
        if (nullptr != out_length)
        {
            *out_length = m_copyLength;
        }
        return CONVERTER_DONE;
    }
    std::unique_ptr<ConversionResult> result = m_converter->ConvertValue(value, length, *m_target);
    // The length is written before an error is raised, as the bulk road writes it for every row.
    if (nullptr != out_indicator)
    {
        *out_indicator = 0;
    }
    if (nullptr != out_length)
    {
        *out_length = (m_target->m_length < 0) ? SQL_NO_TOTAL : static_cast<SQLLEN>(m_target->m_length);
    }
    return CheckResult(std::move(result), m_context.m_diagManager, m_column, in_row);
}

// ---- ForwardOnlyCursor ----

ForwardOnlyCursor::ForwardOnlyCursor(const CursorContext& in_context, DSI::IResult* in_result)
    : m_context(in_context), m_result(in_result)
{
    CORVO_ASSERT(nullptr != m_result);
    CORVO_ASSERT(nullptr != m_context.m_diagManager);
    DSI::IColumns* columns = m_result->GetSelectColumns();
    // A result without select columns gives zero columns, and the cursor then treats it as a row
    // count, as the warning below logs.
    m_columnCount = (nullptr != columns) ? columns->GetColumnCount() : 0;
    m_columns.resize(m_columnCount);
    // Bound columns are indexed by their 1-based column number, so slot 0 (the bookmark position)
    // is never filled.
    m_boundColumns.resize(static_cast<std::size_t>(m_columnCount) + 1);
    m_getDataStates.resize(m_columnCount);
    for (uint16_t i = 0; i < m_columnCount; ++i)
    {
        ColumnInfo& info = m_columns[i];
        info.m_metadata = columns->GetColumn(i)->GetMetadata();
        info.m_sqlType = info.m_metadata->GetSqlType();
        // Character and binary columns are the only ones whose cells can be streamed in parts (see
        // IsStreamed).
        info.m_isCharOrBinary = info.m_metadata->IsAnyCharacterType() || info.m_metadata->IsBinaryType();
    }
    if (0 == m_columnCount)
    {
        CORVO_LOG_WARNING(m_context.m_log, "Corvo::ODBC", "Cursor", "Cursor",
                          "Treating the result set as a row count because no columns have been returned.");
    }
    m_result->SetCursorType(DSI::DSI_FORWARD_ONLY);
}

// A destructor must not throw. A failure to close the result is posted as a warning, keeping its
// custom state when it has one, or as a general error for an unknown exception; a failure while
// posting is swallowed.
ForwardOnlyCursor::~ForwardOnlyCursor()
{
    try
    {
        m_result->CloseCursor();
    }
    catch (const ErrorException& e)
    {
        try
        {
            m_context.m_diagManager->PostWarning(e,
                                                 e.HasCustomState() ? e.GetCustomState() : SQLState(e.GetDiagState()));
        }
        catch (...)
        {}
    }
    catch (...)
    {
        try
        {
            m_context.m_diagManager->PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, u"GenErr", -1, -1);
        }
        catch (...)
        {}
    }
}

uint64_t ForwardOnlyCursor::GetCursorRow() const
{
    // The row number has meaning only while the cursor is on a rowset; before the first fetch or
    // past the end it is an invalid cursor state.
    if (IN_RESULT_SET != m_location)
    {
        throw ErrorException(DIAG_INVALID_CURSOR_STATE, ODBC_ERROR, u"InvalidCursorPos");
    }
    return m_firstRowOfRowset;
}

void ForwardOnlyCursor::CheckForIllegalConversion(int16_t in_sqlType, int16_t in_cType, uint16_t in_column)
{
    // A refused SQL-to-C pair raises a restricted data type error tied to the column, with row 0
    // because no row is involved.
    if (!CanConvertSqlToC(m_context.m_connection, in_sqlType, in_cType))
    {
        throw ErrorException(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, ODBC_ERROR, u"DataConvNotSupported", 0,
                             in_column);
    }
}

// Streamed pairs go through CellOutput, which can deliver a long cell over several calls; every
// other pair goes through a FixedWidthCellConverter.
bool ForwardOnlyCursor::IsStreamed(const ColumnInfo& in_column, int16_t in_cType) const
{
    return in_column.m_isCharOrBinary && IsTextOrBinaryCType(in_cType);
}

SqlData& ForwardOnlyCursor::GetSource(uint16_t in_column)
{
    // The source SqlData is made lazily, once per column, and kept in that column's GetData state,
    // where bound fetches and GetData share it.
    GetDataState& state = m_getDataStates[in_column - 1];
    if (!state.m_source)
    {
        state.m_source =
            MakeSource(m_context.m_connection, const_cast<SqlTypeMetadata*>(m_columns[in_column - 1].m_metadata));
    }
    return *state.m_source;
}

// Syncs the bound-column cache with the ARD and returns whether any binding changed. The work is
// skipped while the cache is current, the ARD is the same descriptor and its change count has not
// moved. For each record, the ARD's per-record change count decides whether its C type must be
// checked again.
bool ForwardOnlyCursor::UpdateBoundColumns(AppDescriptor* in_ard)
{
    // A different ARD identity means another descriptor, so every cached record is dropped to keep
    // a stale record from being taken as current.
    const bool ardChanged = !m_lastArdId.has_value() || (*m_lastArdId != in_ard->GetIdentity());
    if (m_bindingsCurrent && !ardChanged && (in_ard->GetChangeCount() == m_lastArdChangeCount))
    {
        return false;
    }
    m_bindingsCurrent = false;
    uint16_t highest = 0;
    bool result = false;
    for (uint16_t i = 1; i <= m_columnCount; ++i)
    {
        BoundColumn& entry = m_boundColumns[i];
        if (ardChanged)
        {
            entry.m_changed = (nullptr != entry.m_record);
            entry.m_record = nullptr;
            entry.m_recordVersion.reset();
        }
        // Only records within the ARD's count are looked at, and a record without a data pointer
        // counts as unbound.
        AppDescriptorRecord* record = (static_cast<int16_t>(i) <= static_cast<int16_t>(in_ard->GetHeader().m_count))
                                          ? in_ard->FindRecord(i)
                                          : nullptr;
        if ((nullptr != record) && (nullptr != record->GetDataPtr()))
        {
            const uint64_t version = in_ard->GetRecordChangeCount(static_cast<int16_t>(i));
            // A record is checked again when it is a different record, has no remembered version,
            // or its version has moved.
            if ((entry.m_record != record) || !entry.m_recordVersion || (*entry.m_recordVersion != version))
            {
                int16_t cType = record->GetConciseType();
                if (SQL_C_DEFAULT == cType)
                {
                    cType = GetDefaultCType(*m_columns[i - 1].m_metadata);
                }
                // A pair that cannot be converted throws here, before the binding is recorded.
                CheckForIllegalConversion(m_columns[i - 1].m_sqlType, cType, i);
                entry.m_record = record;
                entry.m_recordVersion = version;
                entry.m_changed = true;
            }
            highest = i;
        }
        else if (nullptr != entry.m_record)
        {
            entry.m_record = nullptr;
            entry.m_recordVersion.reset();
            entry.m_changed = true;
        }
        result = result || entry.m_changed;
        // Without the GetData restriction, the result is asked for every column, bound or not.
        if (!m_context.m_restrictGetData)
        {
            m_result->SetDataNeeded(static_cast<uint16_t>(i - 1), true);
        }
    }
    // FetchRow and the offset loops stop at this column, so columns past the highest bound one are
    // never visited.
    m_highestBoundRecord = highest;
    const std::size_t previous = m_retrievableColumns.size();
    // Resizing fills only the entries it adds: 0 under the GetData restriction and 1 otherwise.
    // Slot 0 stands for the bookmark column and is cleared when the vector is first built.
    m_retrievableColumns.resize(static_cast<std::size_t>(m_columnCount) + 1, m_context.m_restrictGetData ? 0 : 1);
    if (0 == previous)
    {
        m_retrievableColumns[0] = 0;
    }
    if (m_context.m_restrictGetData)
    {
        // Under the restriction, columns after the highest bound one are made retrievable; for
        // example, with 5 columns and columns 1 and 3 bound, columns 4 and 5 are marked.
        for (uint16_t i = static_cast<uint16_t>(highest + 1); i <= m_columnCount; ++i)
        {
            m_retrievableColumns[i] = 1;
        }
        for (uint16_t i = 1; i <= m_columnCount; ++i)
        {
            // Under the restriction, the result is asked only for columns that are retrievable or
            // bound.
            m_result->SetDataNeeded(static_cast<uint16_t>(i - 1),
                                    (0 != m_retrievableColumns[i]) || (nullptr != m_boundColumns[i].m_record));
        }
    }
    // A new ARD makes every column forget its remembered GetData C type.
    if (ardChanged)
    {
        m_lastArdId = in_ard->GetIdentity();
        for (GetDataState& state : m_getDataStates)
        {
            state.m_lastCType.reset();
        }
    }
    m_lastArdChangeCount = in_ard->GetChangeCount();
    m_bindingsCurrent = true;
    return result;
}

// Gives each bound column its converter. A streamed pair gets a CellOutput, remade when the
// binding changed or the C type differs. Any other pair gets a FixedWidthCellConverter aimed at
// the record's C data, and re-aimed when the binding changed. Unbound columns lose both
// converters. Clearing m_changed at the end lets the next call keep what was built.
void ForwardOnlyCursor::PrepareBoundColumnConverters()
{
    for (uint16_t i = 1; i <= m_columnCount; ++i)
    {
        BoundColumn& entry = m_boundColumns[i];
        if (nullptr == entry.m_record)
        {
            entry.m_output.reset();
            entry.m_fixed.reset();
            continue;
        }
        const ColumnInfo& column = m_columns[i - 1];
        int16_t cType = entry.m_record->GetConciseType();
        if (SQL_C_DEFAULT == cType)
        {
            cType = GetDefaultCType(*column.m_metadata);
        }
        if (IsStreamed(column, cType))
        {
            if (!entry.m_output || entry.m_changed || (entry.m_output->GetCType() != cType))
            {
                entry.m_output = std::make_unique<CellOutput>(*column.m_metadata, cType);
            }
            // A column keeps only one of its two converters, and FetchRow picks the road by which
            // one is present.
            entry.m_fixed.reset();
        }
        else
        {
            if (!entry.m_fixed)
            {
                entry.m_fixed = std::make_unique<FixedWidthCellConverter>(m_context, m_result, i, *column.m_metadata);
                entry.m_output.reset();
                entry.m_fixed->SetTarget(&entry.m_record->GetCData());
            }
            else if (entry.m_changed)
            {
                entry.m_fixed->SetTarget(&entry.m_record->GetCData());
            }
        }
        entry.m_changed = false;
    }
}

// Converts each bound cell of the current row into the application's buffers for rowset row in_row
// (1-based). A failing cell posts an error carrying its row and column, and the loop goes on, so
// every bound cell is tried. Any failure makes the row SQL_ROW_ERROR; otherwise any truncation or
// warning makes it SQL_ROW_SUCCESS_WITH_INFO.
SQLUSMALLINT ForwardOnlyCursor::FetchRow(uint64_t in_row)
{
    bool failed = false;
    bool truncated = false;
    for (uint16_t i = 1; i <= m_highestBoundRecord; ++i)
    {
        BoundColumn& entry = m_boundColumns[i];
        if (nullptr == entry.m_record)
        {
            continue;
        }
        AppDescriptorRecord& record = *entry.m_record;
        SQLLEN* length = record.GetOctetLengthAddress(in_row);
        SQLLEN* indicator = record.GetIndicatorAddress(in_row);
        ConverterOutput output = CONVERTER_DONE;
        try
        {
            if (entry.m_output)
            {
                entry.m_output->SetMaxLength(m_context.m_limits.m_maxLength);
                entry.m_output->Load(m_result, static_cast<uint16_t>(i - 1), GetSource(i));
                output = entry.m_output->Deliver(record.GetDataAddress(), record.GetCMetadata().m_bufferLength, length,
                                                 indicator);
            }
            else
            {
                output = entry.m_fixed->Convert(length, indicator, static_cast<int64_t>(in_row));
            }
        }
        catch (...)
        {
            // Any exception, whatever its type, becomes an error diagnostic for this cell.
            ErrorException error = ErrorException::GetCurrentExceptionAsErrorException();
            error.SetRowNumber(static_cast<int64_t>(in_row), false);
            error.SetColumnNumber(i, false);
            m_context.m_diagManager->PostError(error);
            failed = true;
            continue;
        }
        // A null cell bound without an indicator fails the row.
        if (CONVERTER_NULL_WITHOUT_INDICATOR == output)
        {
            m_context.m_diagManager->PostDataWarningOrError(DataWarningOrError(
                true, DIAG_NULL_IND_PTR_NOT_SUPPLIED, u"NullIndPtrNotSupplied", static_cast<int64_t>(in_row), i));
            failed = true;
        }
        else if (CONVERTER_TRUNCATED == output)
        {
            // The truncation is buffered here, not posted, so it can be reported together with the
            // others.
            AddTruncationWarning(in_row, i);
            truncated = true;
        }
        else if (CONVERTER_WITH_INFO == output)
        {
            truncated = true;
        }
    }
    if (failed)
    {
        return SQL_ROW_ERROR;
    }
    return truncated ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS;
}

void ForwardOnlyCursor::AddTruncationWarning(uint64_t in_row, uint16_t in_column)
{
    // Truncations are buffered in a fixed-size array. When the array is full, the buffered cells
    // are posted first, so none is lost and the row-then-column order is kept.
    if (m_truncatedCells.size() == m_truncatedCellCount)
    {
        FlushTruncationWarnings();
    }
    m_truncatedCells[m_truncatedCellCount++] = TruncatedCell{static_cast<corvo_int64>(in_row), in_column};
}

void ForwardOnlyCursor::FlushTruncationWarnings()
{
    if (0 != m_truncatedCellCount)
    {
        m_context.m_diagManager->PostTruncationWarnings(m_truncatedCells.data(), m_truncatedCellCount);
        m_truncatedCellCount = 0;
    }
}

// The entry point for fetching a rowset. When in_rowsetSize is given it overrides the ARD's array
// size, and an ARD that requires a lock stays locked for the whole fetch because the fetch reads
// its records. After the fetch, the GetData state is reset for the new position: no column is
// being continued, each streamed output is kept as a spare for reuse, and a repeat call on a
// finished column returns SQL_NO_DATA.
SQLRETURN ForwardOnlyCursor::FetchRowset(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                         std::optional<uint64_t> in_rowsetSize, AppDescriptor* in_ard,
                                         SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched)
{
    std::optional<CriticalSectionLock> ardLock;
    if (in_ard->RequiresLock())
    {
        ardLock.emplace(in_ard->GetLock());
    }
    const uint64_t rowsetSize = in_rowsetSize.value_or(in_ard->GetHeader().m_arraySize);
    // Back at single rows after a block fetch: the retrievable marks must be rebuilt, or a valid
    // SQLGetData would be refused.
    if ((1 == rowsetSize) && m_retrievableColumns.empty())
    {
        m_bindingsCurrent = false;
    }
    const SQLRETURN rc = DoFetchRowset(in_orientation, in_offset, rowsetSize, in_ard, out_rowStatus, out_rowsFetched);
    // A rowset is available to GetData only if the fetch left the cursor inside the result set.
    m_hasRowset = (IN_RESULT_SET == m_location);
    m_hasLastGetDataColumn = false;
    m_lastGetDataColumn = 0;
    m_noDataOnRepeat = true;
    for (GetDataState& state : m_getDataStates)
    {
        state.m_isDone = false;
        if (state.m_output)
        {
            state.m_spareOutput = std::move(state.m_output);
        }
    }
    // After a block fetch, the retrievable marks are emptied; the next single-row fetch rebuilds
    // them through the check above.
    if (1 != rowsetSize)
    {
        m_retrievableColumns.clear();
    }
    return rc;
}

// Only SQL_FETCH_NEXT is supported, and the offset is ignored. Once the cursor is past the end,
// each call returns SQL_NO_DATA and marks the whole rowset as having no rows.
SQLRETURN ForwardOnlyCursor::DoFetchRowset(SQLUSMALLINT in_orientation, SQLLEN, uint64_t in_rowsetSize,
                                           AppDescriptor* in_ard, SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched)
{
    if (SQL_FETCH_NEXT != in_orientation)
    {
        throw ErrorException(DIAG_INVALID_FETCH_ORIENTATION, ODBC_ERROR, u"FetchTypeNotSupported");
    }
    uint64_t rows = in_rowsetSize;
    if (AFTER_RESULT_SET == m_location)
    {
        if (nullptr != out_rowsFetched)
        {
            *out_rowsFetched = 0;
        }
        MarkNoRows(out_rowStatus, 0, in_rowsetSize);
        return SQL_NO_DATA;
    }
    // Bindings are refreshed first, because the offset loops and both fetch roads rely on the
    // records and m_highestBoundRecord it sets.
    const bool changed = UpdateBoundColumns(in_ard);
    // The row limit clips the rowset. For example, with a limit of 25 and a rowset size of 10,
    // fetches return rows 1-10, 11-20 and 21-25; the fourth fetch sees a last row of 25, which is
    // at or above the limit, so it returns SQL_NO_DATA.
    if (0 != m_context.m_maxRows)
    {
        if (BEFORE_RESULT_SET == m_location)
        {
            rows = std::min(rows, m_context.m_maxRows);
        }
        else
        {
            const uint64_t last = m_firstRowOfRowset + m_rowsInRowset - 1;
            if (m_context.m_maxRows <= last)
            {
                m_location = AFTER_RESULT_SET;
                if (nullptr != out_rowsFetched)
                {
                    *out_rowsFetched = 0;
                }
                MarkNoRows(out_rowStatus, 0, in_rowsetSize);
                return SQL_NO_DATA;
            }
            rows = std::min(rows, m_context.m_maxRows - last);
        }
    }
    // The result is told the rowset size only when it differs from the last size sent.
    if (rows != m_lastRowsetSize)
    {
        m_result->SetFetchRowsetSize(rows);
        m_lastRowsetSize = rows;
    }
    // The bind offset is read once per fetch and applied to each bound record. Row 1 places the
    // records on the rowset's first row, which is where the bulk bindings start.
    const SQLLEN bindOffset =
        (nullptr != in_ard->GetHeader().m_bindOffsetPtr) ? *in_ard->GetHeader().m_bindOffsetPtr : 0;
    in_ard->SetCurrentBindOffset(bindOffset);
    const uint64_t bindType = in_ard->GetHeader().m_bindType;
    for (uint16_t i = 1; i <= m_highestBoundRecord; ++i)
    {
        if (nullptr != m_boundColumns[i].m_record)
        {
            m_boundColumns[i].m_record->SetOffset(bindType, bindOffset, 1);
        }
    }
    // A binding change forces both the bulk converters and the row converters to be rebuilt before
    // they are used again.
    if (changed)
    {
        m_bulkBindingsChanged = true;
        m_rowConvertersStale = true;
    }
    // The result leaves the current rowset from here on.
    m_hasRowset = false;
    SQLRETURN bulkCode = SQL_SUCCESS;
    // When the bulk road takes the rowset, its code is the answer and the row loop is skipped.
    if (FetchBulk(in_ard, rows, in_rowsetSize, out_rowStatus, out_rowsFetched, bulkCode))
    {
        return bulkCode;
    }
    if (m_rowConvertersStale)
    {
        PrepareBoundColumnConverters();
        m_rowConvertersStale = false;
    }
    // The truncation buffer starts empty for this rowset.
    m_truncatedCellCount = 0;
    uint64_t errors = 0;
    uint64_t noRows = 0;
    bool withInfo = false;
    for (uint64_t r = 1; r <= rows; ++r)
    {
        CORVO_ASSERT(AFTER_RESULT_SET != m_location);
        // When Move fails, the result is exhausted. For example, with 10 rows asked and the
        // failure at r = 4, rows 4 to 10 (7 entries) count as no rows and 3 rows are fetched.
        if (!m_result->Move(DSI::DSI_DIR_NEXT, 0))
        {
            m_location = AFTER_RESULT_SET;
            FlushTruncationWarnings();
            // If not even the first row exists, the fetch returns SQL_NO_DATA rather than an empty
            // rowset.
            if (1 == r)
            {
                if (nullptr != out_rowsFetched)
                {
                    *out_rowsFetched = 0;
                }
                MarkNoRows(out_rowStatus, 0, in_rowsetSize);
                return SQL_NO_DATA;
            }
            noRows += rows - r + 1;
            break;
        }
        for (uint16_t i = 1; i <= m_highestBoundRecord; ++i)
        {
            if (nullptr != m_boundColumns[i].m_record)
            {
                // Each record is moved to row r's slot, following the bind type: column-wise
                // arrays or row-wise structures.
                m_boundColumns[i].m_record->SetOffset(bindType, bindOffset, r);
            }
        }
        // With retrieval off the fetch only positions: the bound buffers keep what they hold.
        const SQLUSMALLINT status = m_context.m_limits.m_retrieveData ? FetchRow(r) : SQLUSMALLINT{SQL_ROW_SUCCESS};
        if (SQL_ROW_ERROR == status)
        {
            ++errors;
        }
        else if (SQL_ROW_SUCCESS_WITH_INFO == status)
        {
            withInfo = true;
        }
        if (nullptr != out_rowStatus)
        {
            out_rowStatus[r - 1] = status;
        }
    }
    FlushTruncationWarnings();
    // Every entry of the application's rowset past the last row returned: past the end of the
    // result, or past the row limit.
    MarkNoRows(out_rowStatus, rows - noRows, in_rowsetSize);
    // The rows fetched exclude the rows counted as missing.
    if (nullptr != out_rowsFetched)
    {
        *out_rowsFetched = rows - noRows;
    }
    if (AFTER_RESULT_SET != m_location)
    {
        m_location = IN_RESULT_SET;
    }
    // For example, a first fetch of 10 rows sets the first row to 1; the next fetch moves it on by
    // the 10 rows just held, to 11.
    m_firstRowOfRowset += (0 == m_firstRowOfRowset) ? 1 : m_rowsInRowset;
    m_rowsInRowset = rows - noRows;
    if (0 == errors)
    {
        return withInfo ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
    // The rowset fails as a whole only when no row succeeded. For example, with 5 rows asked, 2
    // returned and both in error, 2 + 3 = 5 gives SQL_ERROR.
    return (errors + noRows == rows) ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
}

BulkColumnBinding ForwardOnlyCursor::BindingOf(const AppDescriptorRecord& in_record) const
{
    // The record's offsets stand on the rowset's first row.
    BulkColumnBinding binding;
    binding.m_data = in_record.GetDataAddress();
    binding.m_elementSize = in_record.GetCMetadata().GetOctetLength();
    binding.m_dataStride = in_record.GetDataStride();
    // The length and indicator addresses of row 1 are given; the bulk converter steps through the
    // later rows using the strides.
    binding.m_lengths = in_record.GetOctetLengthAddress(1);
    binding.m_indicators = in_record.GetIndicatorAddress(1);
    binding.m_lengthStride = in_record.GetLengthStride();
    return binding;
}

// Builds one bulk converter per bound column, in column order because std::set sorts the 0-based
// indexes. It returns false, leaving no converters, when nothing is bound, the result refuses bulk
// fetch for these columns, the connection has no bulk factory, or any converter cannot be made.
// m_bulkProcessors holds plain pointers to the converters that m_bulkConverters owns.
bool ForwardOnlyCursor::PrepareBulkConverters(AppDescriptor*)
{
    m_bulkConverters.clear();
    m_bulkProcessors.clear();
    std::set<uint16_t> bound;
    for (uint16_t i = 1; i <= m_highestBoundRecord; ++i)
    {
        if (nullptr != m_boundColumns[i].m_record)
        {
            bound.insert(static_cast<uint16_t>(i - 1));
        }
    }
    if (bound.empty() || !m_result->IsBulkFetchSupported(bound))
    {
        return false;
    }
    DSI::IConnection* connection = m_context.m_connection;
    DSI::DSISqlToCBulkConverterFactory* factory =
        (nullptr != connection) ? connection->GetSqlToCBulkConverterFactory() : nullptr;
    if (nullptr == factory)
    {
        return false;
    }
    try
    {
        for (uint16_t index : bound)
        {
            AppDescriptorRecord& record = *m_boundColumns[index + 1].m_record;
            m_bulkConverters.push_back(
                std::make_unique<SqlToCBulkConverterWrapper>(index, *m_columns[index].m_metadata, record.GetCMetadata(),
                                                             BindingOf(record), m_context.m_diagManager, *factory));
            m_bulkProcessors.push_back(m_bulkConverters.back().get());
        }
    }
    catch (...)
    {
        // A pair without bulk converter: this rowset, and the next ones, go row by row.
        CORVO_LOG_WARNING(m_context.m_log, "Corvo::ODBC", "Cursor", "FetchBulk",
                          "No bulk converter for a bound column; fetching row by row.");
        m_bulkConverters.clear();
        m_bulkProcessors.clear();
        return false;
    }
    CORVO_LOG_DEBUG(m_context.m_log, "Corvo::ODBC", "Cursor", "FetchBulk",
                    "Fetching rowsets of %u bound columns in bulk.", static_cast<unsigned>(m_bulkConverters.size()));
    return true;
}

// Returns true when the rowset was fetched in bulk, with the return code in out_code; false sends
// the caller to the row-by-row loop. Converters are rebuilt when bulk was off or the bindings
// changed; otherwise they are only re-pointed at the records' current addresses, which move with
// the bind offset.
bool ForwardOnlyCursor::FetchBulk(AppDescriptor* in_ard, uint64_t in_rows, uint64_t in_rowsetSize,
                                  SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched, SQLRETURN& out_code)
{
    // One row, or a fetch that only positions, takes the row-by-row road.
    if ((in_rows <= 1) || !m_context.m_limits.m_retrieveData)
    {
        // Leaving bulk mode marks the bindings as changed, so the converters are rebuilt when bulk
        // is used again.
        if (m_bulkFetchEnabled)
        {
            m_bulkFetchEnabled = false;
            m_bulkBindingsChanged = true;
        }
        return false;
    }
    if (!m_bulkFetchEnabled || m_bulkBindingsChanged)
    {
        m_bulkFetchEnabled = PrepareBulkConverters(in_ard);
        // After a failed preparation the flag stays set, so every later bulk-eligible fetch tries
        // preparing again.
        m_bulkBindingsChanged = !m_bulkFetchEnabled;
        if (!m_bulkFetchEnabled)
        {
            return false;
        }
    }
    else
    {
        for (const std::unique_ptr<SqlToCBulkConverterWrapper>& converter : m_bulkConverters)
        {
            converter->Rebind(BindingOf(*m_boundColumns[converter->GetColumn() + 1].m_record));
        }
    }
    for (const std::unique_ptr<SqlToCBulkConverterWrapper>& converter : m_bulkConverters)
    {
        converter->SetMaxLength(m_context.m_limits.m_maxLength);
    }

    uint64_t fetched = 0;
    // The result may give fewer rows per call than asked, so it is called until the rowset is full
    // or a call returns 0; for example, with 10 asked, calls might give 6 and then 4. More rows
    // than asked is an internal error.
    while (fetched < in_rows)
    {
        const uint64_t got = m_result->BulkFetch(in_rows - fetched, m_bulkProcessors);
        if (0 == got)
        {
            break;
        }
        if (got > in_rows - fetched)
        {
            throw ODBCInternalException(u"BulkFetchTooManyRows");
        }
        fetched += got;
    }
    if (nullptr != out_rowsFetched)
    {
        *out_rowsFetched = fetched;
    }
    if (0 == fetched)
    {
        m_location = AFTER_RESULT_SET;
        MarkNoRows(out_rowStatus, 0, in_rowsetSize);
        out_code = SQL_NO_DATA;
        return true;
    }
    // A short rowset means the result ran out, so the cursor is past its end.
    m_location = (fetched < in_rows) ? AFTER_RESULT_SET : IN_RESULT_SET;
    m_firstRowOfRowset += (0 == m_firstRowOfRowset) ? 1 : m_rowsInRowset;
    m_rowsInRowset = fetched;

    // Statuses: an error in any column fails the row, a warning in any other marks it.
    m_bulkStatuses.assign(fetched, SQL_ROW_SUCCESS);
    m_bulkTruncatedCells.clear();
    for (const std::unique_ptr<SqlToCBulkConverterWrapper>& converter : m_bulkConverters)
    {
        TruncationRecordingListener& listener = converter->GetListener();
        for (uint64_t row : listener.GetErrorRows())
        {
            // Listener rows are 1-based within this rowset, and rows outside 1..fetched are
            // ignored.
            if ((row >= 1) && (row <= fetched))
            {
                m_bulkStatuses[row - 1] = SQL_ROW_ERROR;
            }
        }
        listener.TakeTruncatedCells(m_bulkTruncatedCells);
    }
    bool withInfo = false;
    for (const std::unique_ptr<SqlToCBulkConverterWrapper>& converter : m_bulkConverters)
    {
        for (uint64_t row : converter->GetListener().GetWarningRows())
        {
            // A warning never overrides an error already set for that row.
            if ((row >= 1) && (row <= fetched) && (SQL_ROW_SUCCESS == m_bulkStatuses[row - 1]))
            {
                m_bulkStatuses[row - 1] = SQL_ROW_SUCCESS_WITH_INFO;
                withInfo = true;
            }
        }
    }
    if (!m_bulkTruncatedCells.empty())
    {
        // Grouped as the row-by-row road groups them: row by row, then column by column.
        std::sort(m_bulkTruncatedCells.begin(), m_bulkTruncatedCells.end(),
                  [](const TruncatedCell& in_a, const TruncatedCell& in_b) {
                      return (in_a.m_row != in_b.m_row) ? (in_a.m_row < in_b.m_row) : (in_a.m_column < in_b.m_column);
                  });
        m_context.m_diagManager->PostTruncationWarnings(m_bulkTruncatedCells.data(), m_bulkTruncatedCells.size());
    }
    const auto errors = static_cast<uint64_t>(std::count(m_bulkStatuses.begin(), m_bulkStatuses.end(), SQL_ROW_ERROR));
    if (nullptr != out_rowStatus)
    {
        std::copy(m_bulkStatuses.begin(), m_bulkStatuses.end(), out_rowStatus);
    }
    MarkNoRows(out_rowStatus, fetched, in_rowsetSize);
    if (0 == errors)
    {
        out_code = withInfo ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
    else
    {
        // Here only fetched rows are counted. For example, with 4 rows fetched and all 4 in error,
        // the code is SQL_ERROR; with 3 in error, it is SQL_SUCCESS_WITH_INFO.
        out_code = (errors == fetched) ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
    }
    return true;
}

// Checks for SQLGetData, in a fixed order: a multi-row rowset, the bookmark column 0, a column
// past the count, a column not marked retrievable, a backward read under the restriction, and a
// cursor not on a row. Because of this order, a block rowset is refused before the column number
// is even looked at.
void ForwardOnlyCursor::CheckForGetDataErrors(uint16_t in_column)
{
    if (m_rowsInRowset >= 2)
    {
        throw ErrorException(static_cast<DiagState>(98), ODBC_ERROR, u"InvalidCursorPos", 0, in_column);
    }
    if (0 == in_column)
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
    }
    if (in_column > m_columnCount)
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidColNumInResultSet", 0, in_column);
    }
    if ((m_retrievableColumns.size() <= in_column) || (0 == m_retrievableColumns[in_column]))
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidColNumInResultSet", 0, in_column);
    }
    if (m_context.m_restrictGetData && m_hasLastGetDataColumn && (in_column < m_lastGetDataColumn))
    {
        // After this refusal, a repeat call on a finished column throws instead of returning
        // SQL_NO_DATA until the next fetch.
        m_noDataOnRepeat = false;
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"NotAllowedToGetSpecifiedColumn", 0, in_column);
    }
    if ((IN_RESULT_SET != m_location) || !m_hasRowset)
    {
        throw ErrorException(DIAG_INVALID_CURSOR_STATE, ODBC_ERROR, u"InvalidCursorPos");
    }
}

// Reads one cell of the current row into the caller's buffer, keeping that column's state between
// calls. A call on the same column as the last one recorded continues that cell, while any other
// call starts the cell afresh. The single pointer SQLGetData has is passed both as the length and
// as the indicator.
SQLRETURN ForwardOnlyCursor::GetData(AppDescriptor* in_ard, uint16_t in_column, int16_t in_targetType,
                                     SQLPOINTER out_target, SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator)
{
    // SQL_ARD_TYPE reads the ARD's record, which the descriptor functions and other statements
    // change under the lock of an explicit ARD.
    std::optional<CriticalSectionLock> ardLock;
    if ((SQL_ARD_TYPE == in_targetType) && in_ard->RequiresLock())
    {
        ardLock.emplace(in_ard->GetLock());
    }
    CheckForGetDataErrors(in_column);
    GetDataState& state = m_getDataStates[in_column - 1];
    const bool continuing = m_hasLastGetDataColumn && (in_column == m_lastGetDataColumn);
    // The fast path needs a target type set by an earlier fixed-width, non-ARD call on this
    // column, a column that is not being continued, and a buffer.
    if ((state.m_readyType == in_targetType) && !continuing && (nullptr != out_target))
    {
        // The next cell of a column read into the same C type as before: the road below with its
        // decisions already made (converter, target, conversion check).
        const int16_t cType = state.m_readyCType;
        AimFixedWidthTarget(state, cType, out_target, in_bufferLength);
        const ConverterOutput output = state.m_fixed->Convert(out_lengthOrIndicator, out_lengthOrIndicator, 1);
        state.m_isDone = true;
        return FinishGetData(in_column, state, cType, output);
    }
    const ColumnInfo& column = m_columns[in_column - 1];
    int16_t cType = in_targetType;
    if (SQL_ARD_TYPE == in_targetType)
    {
        AppDescriptorRecord* record = in_ard->FindRecord(static_cast<int16_t>(in_column));
        // SQL_ARD_TYPE needs an ARD record for the column within the ARD's count.
        if ((nullptr == record) || (in_column > in_ard->GetHeader().m_count))
        {
            throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
        }
        cType = record->GetConciseType();
    }
    if (SQL_C_DEFAULT == cType)
    {
        cType = GetDefaultCType(*column.m_metadata);
    }
    if (continuing)
    {
        // A streamed cell asks its output whether bytes remain, while a fixed-width cell is
        // finished after one call.
        const bool more = state.m_output ? state.m_output->HasMoreData() : !state.m_isDone;
        if (!more)
        {
            // A repeat call after the last part returns SQL_NO_DATA, unless a refused backward
            // read since the fetch has turned that into an error.
            if (m_noDataOnRepeat)
            {
                CORVO_LOG_WARNING(m_context.m_log, "Corvo::ODBC", "Cursor", "GetData",
                                  "Tried to fetch past the end of a column?");
                return SQL_NO_DATA;
            }
            throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"NotAllowedToGetSpecifiedColumn", 0,
                                 in_column);
        }
        // A multipart read must keep the C type it started with.
        if (state.m_lastCType && (*state.m_lastCType != cType))
        {
            throw ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, u"ChangeTypesInMultipartSQLGetDataNotSupported", 0,
                                 in_column);
        }
    }
    ConverterOutput output = CONVERTER_DONE;
    if (IsStreamed(column, cType))
    {
        // A new cell, or a continuation that has lost its output, loads afresh. The spare output
        // from an earlier row is reused when it has the same C type, which skips the conversion
        // check it already passed.
        if (!continuing || !state.m_output)
        {
            state.m_fixed.reset();
            state.m_readyType.reset();
            if (state.m_spareOutput && (state.m_spareOutput->GetCType() == cType))
            {
                // The next text cell of a column: checked already, and no allocation once the
                // buffer has grown.
                state.m_output = std::move(state.m_spareOutput);
            }
            else
            {
                CheckForIllegalConversion(column.m_sqlType, cType, in_column);
                state.m_output = std::make_unique<CellOutput>(*column.m_metadata, cType);
            }
            state.m_output->SetMaxLength(m_context.m_limits.m_maxLength);
            try
            {
                state.m_output->Load(m_result, static_cast<uint16_t>(in_column - 1), GetSource(in_column));
            }
            catch (...)
            {
                // A failed load leaves no output, so the next call starts over rather than
                // delivering a half-loaded cell.
                state.m_output.reset();
                throw;
            }
        }
        output = state.m_output->Deliver(out_target, in_bufferLength, out_lengthOrIndicator, out_lengthOrIndicator);
    }
    else
    {
        // A value needs a place to go (the driver manager says so too).
        if (nullptr == out_target)
        {
            throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidArgumentValue");
        }
        // The converter is made once per target type and reused for every row.
        bool retarget = false;
        // The target is remade only when the C type changes, and retargeting the converter
        // follows.
        if (!state.m_target || (state.m_target->GetMetadata()->GetCType() != cType))
        {
            state.m_target = std::make_unique<SqlCData>(m_context.m_cTypeFactory, cType);
            retarget = true;
        }
        if (SQL_ARD_TYPE == in_targetType)
        {
            // The ARD record's precision and scale shape the value (SQL_C_NUMERIC, intervals).
            const SqlCTypeMetadata& recordMetadata = in_ard->GetRecord(static_cast<int16_t>(in_column)).GetCMetadata();
            SqlCTypeMetadata& target = *state.m_target->GetMetadata();
            target.SetPrecision(recordMetadata.GetPrecision());
            target.SetScale(recordMetadata.GetScale());
            target.m_intervalPrecision = recordMetadata.m_intervalPrecision;
            retarget = true;
        }
        state.m_output.reset();
        state.m_readyType.reset();
        // The target is pointed at the caller's buffer on every call, because the address and
        // length may differ between calls.
        AimFixedWidthTarget(state, cType, out_target, in_bufferLength);
        if (!state.m_fixed)
        {
            CheckForIllegalConversion(column.m_sqlType, cType, in_column);
            state.m_fixed.emplace(m_context, m_result, in_column, *column.m_metadata);
            retarget = true;
        }
        if (retarget)
        {
            try
            {
                state.m_fixed->SetTarget(state.m_target.get());
            }
            catch (...)
            {
                // Without its converter it is made again by the next call, which fails alike.
                state.m_fixed.reset();
                throw;
            }
        }
        // The ARD's precision and scale are read again at every call.
        if (SQL_ARD_TYPE != in_targetType)
        {
            // Remembering the type lets the next row's call on this column take the fast path
            // above.
            state.m_readyType = in_targetType;
            state.m_readyCType = cType;
        }
        output = state.m_fixed->Convert(out_lengthOrIndicator, out_lengthOrIndicator, 1);
        state.m_isDone = true;
    }
    return FinishGetData(in_column, state, cType, output);
}

// Points the reusable target at the caller's buffer with offset 0 and the caller's buffer length;
// for SQL_C_CHAR, the buffer length also becomes the target's length.
void ForwardOnlyCursor::AimFixedWidthTarget(GetDataState& io_state, int16_t in_cType, SQLPOINTER out_target,
                                            SQLLEN in_bufferLength)
{
    SqlCData& target = *io_state.m_target;
    target.m_buffer = static_cast<uint8_t*>(out_target);
    target.m_offset = 0;
    target.GetMetadata()->m_bufferLength = in_bufferLength;
    if (SQL_C_CHAR == in_cType)
    {
        target.GetMetadata()->m_length = in_bufferLength;
    }
}

// Turns a converter outcome into an SQLGetData return code, posting any diagnostic against row 1,
// the only row GetData allows.
SQLRETURN ForwardOnlyCursor::ReportGetDataOutput(uint16_t in_column, ConverterOutput in_output)
{
    switch (in_output)
    {
        case CONVERTER_DONE:
            return SQL_SUCCESS;
        case CONVERTER_WITH_INFO:
            return SQL_SUCCESS_WITH_INFO;
        case CONVERTER_NULL_WITHOUT_INDICATOR:
            m_context.m_diagManager->PostDataWarningOrError(
                DataWarningOrError(true, DIAG_NULL_IND_PTR_NOT_SUPPLIED, u"NullIndPtrNotSupplied", 1, in_column));
            return SQL_ERROR;
        case CONVERTER_TRUNCATED:
        {
            const TruncatedCell cell{1, in_column};
            m_context.m_diagManager->PostTruncationWarnings(&cell, 1);
            return SQL_SUCCESS_WITH_INFO;
        }
    }
    // Reached only for a value outside the enum, which aborts.
    CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_output));
}
} // namespace Corvo::ODBC
