// The cursor over the current result of an executed statement: fetches rowsets forward, converts
// the bound columns of each row into the application's buffers, and serves SQLGetData with its
// per-column state (a value read in parts continues where the last call stopped).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "DataProcessing/CellOutput.h"
#include "DataProcessing/SqlToCBulkConverterWrapper.h"
#include "ILogger.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlToCConverter.h"

namespace Corvo::DSI {
class IConnection;
class IResult;
} // namespace Corvo::DSI

namespace Corvo::ODBC {
class AppDescriptor;
class AppDescriptorRecord;

// The statement attributes that shape the data a fetch returns; they may change while the cursor
// is open, so the statement hands them over before each fetch and SQLGetData.
struct CursorDataLimits
{
    // SQL_ATTR_MAX_LENGTH: the most bytes of a character or binary value returned, 0 for no limit.
    uint64_t m_maxLength = 0;
    // SQL_ATTR_RETRIEVE_DATA: off, a fetch positions the cursor without filling the bound buffers.
    bool m_retrieveData = true;
};

// What the cursor needs of its statement's connection, settings and diagnostics.
struct CursorContext
{
    DSI::IConnection* m_connection = nullptr;
    DiagManager* m_diagManager = nullptr;
    Support::ILogger* m_log = nullptr;
    Support::SqlCTypeMetadataFactory* m_cTypeFactory = nullptr;
    // SQL_ATTR_MAX_ROWS: 0 for no limit.
    uint64_t m_maxRows = 0;
    // SQLGetData only on unbound columns after the last bound one, in ascending order.
    bool m_restrictGetData = false;
    CursorDataLimits m_limits;
};

// One cell of the current row converted into a fixed-width C target (numbers, dates ...), through
// a converter made once per target type and reused across rows.
class FixedWidthCellConverter
{
public:
    FixedWidthCellConverter(const CursorContext& in_context, DSI::IResult* in_result, uint16_t in_column,
                            const Support::SqlTypeMetadata& in_metadata);
    ~FixedWidthCellConverter();
    FixedWidthCellConverter(FixedWidthCellConverter&&) noexcept;

    // (Re)makes the converter for the target.
    void SetTarget(Support::SqlCData* in_target);
    ConverterOutput Convert(SQLLEN* out_length, SQLLEN* out_indicator, int64_t in_row);

private:
    const CursorContext& m_context;
    DSI::IResult* m_result;
    uint16_t m_column;
    std::unique_ptr<Support::SqlTypeMetadata> m_metadata;
    std::unique_ptr<Support::SqlData> m_source;
    Support::SqlCData* m_target = nullptr;
    std::unique_ptr<Support::ISqlToCConverter> m_converter;
    // The converter's plain copy for a pair with nothing to report, and the target's size.
    Support::ISqlToCConverter::Copy m_copy = nullptr;
    int64_t m_copyLength = 0;
    // The result hands the column's cells over as they are (IResult::GetCurrentCell) until it says
    // it cannot.
    bool m_direct = true;
};

class ForwardOnlyCursor
{
public:
    enum Location
    {
        BEFORE_RESULT_SET = 0,
        IN_RESULT_SET = 1,
        AFTER_RESULT_SET = 2
    };

    ForwardOnlyCursor(const CursorContext& in_context, DSI::IResult* in_result);
    ~ForwardOnlyCursor();
    ForwardOnlyCursor(const ForwardOnlyCursor&) = delete;
    ForwardOnlyCursor& operator=(const ForwardOnlyCursor&) = delete;

    // One rowset of in_rowsetSize rows (without one, the ARD's array size) into the ARD's bindings;
    // statuses and the count of rows fetched when the application gave room for them. An
    // explicit ARD, which other statements and the descriptor functions change, is read under its
    // lock for the whole fetch.
    SQLRETURN FetchRowset(SQLUSMALLINT in_orientation, SQLLEN in_offset, std::optional<uint64_t> in_rowsetSize,
                          AppDescriptor* in_ard, SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched);
    SQLRETURN GetData(AppDescriptor* in_ard, uint16_t in_column, int16_t in_targetType, SQLPOINTER out_target,
                      SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator);
    // The number of the first row of the current rowset.
    uint64_t GetCursorRow() const;
    void SetDataLimits(const CursorDataLimits& in_limits) { m_context.m_limits = in_limits; }
    Location GetLocation() const { return m_location; }
    uint16_t GetColumnCount() const { return m_columnCount; }

private:
    struct ColumnInfo
    {
        const Support::SqlTypeMetadata* m_metadata = nullptr;
        int16_t m_sqlType = 0;
        bool m_isCharOrBinary = false;
    };
    struct BoundColumn
    {
        AppDescriptorRecord* m_record = nullptr;
        std::optional<uint64_t> m_recordVersion;
        bool m_changed = false;
        std::unique_ptr<CellOutput> m_output;
        std::unique_ptr<FixedWidthCellConverter> m_fixed;
    };
    struct GetDataState
    {
        std::optional<int16_t> m_lastCType;
        std::unique_ptr<Support::SqlCData> m_target;
        // The streamed value of the current row (none before its first SQLGetData), and the one of
        // an earlier row, kept with its buffer for the next row's value of the same C type.
        std::unique_ptr<CellOutput> m_output;
        std::unique_ptr<CellOutput> m_spareOutput;
        // Held in place: read at every call.
        std::optional<FixedWidthCellConverter> m_fixed;
        std::unique_ptr<Support::SqlData> m_source;
        // The target type of the application's call for which m_fixed and m_target are ready;
        // none for SQL_ARD_TYPE, whose record may change between calls.
        std::optional<int16_t> m_readyType;
        // The C type m_target was made for, while m_readyType is set.
        int16_t m_readyCType = 0;
        bool m_isDone = false;
    };

    void CheckForGetDataErrors(uint16_t in_column);
    // Points the state's target (made for in_cType) at the application's buffer of this call.
    void AimFixedWidthTarget(GetDataState& io_state, int16_t in_cType, SQLPOINTER out_target, SQLLEN in_bufferLength);
    // The column's read is done: the state the next call checks, and the call's code.
    SQLRETURN FinishGetData(uint16_t in_column, GetDataState& io_state, int16_t in_cType, ConverterOutput in_output)
    {
        io_state.m_lastCType = in_cType;
        m_lastGetDataColumn = in_column;
        m_hasLastGetDataColumn = true;
        m_noDataOnRepeat = true;
        return (CONVERTER_DONE == in_output) ? SQL_SUCCESS : ReportGetDataOutput(in_column, in_output);
    }
    // The code and the diagnostics of an outcome other than CONVERTER_DONE.
    SQLRETURN ReportGetDataOutput(uint16_t in_column, ConverterOutput in_output);
    void CheckForIllegalConversion(int16_t in_sqlType, int16_t in_cType, uint16_t in_column);
    bool UpdateBoundColumns(AppDescriptor* in_ard);
    void PrepareBoundColumnConverters();
    SQLUSMALLINT FetchRow(uint64_t in_row);
    // The whole rowset in bulk when the result offers it for the bound columns; false leaves the
    // rowset to the row-by-row road untouched.
    bool FetchBulk(AppDescriptor* in_ard, uint64_t in_rows, uint64_t in_rowsetSize, SQLUSMALLINT* out_rowStatus,
                   SQLULEN* out_rowsFetched, SQLRETURN& out_code);
    bool PrepareBulkConverters(AppDescriptor* in_ard);
    BulkColumnBinding BindingOf(const AppDescriptorRecord& in_record) const;
    SQLRETURN DoFetchRowset(SQLUSMALLINT in_orientation, SQLLEN in_offset, uint64_t in_rowsetSize,
                            AppDescriptor* in_ard, SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched);
    void AddTruncationWarning(uint64_t in_row, uint16_t in_column);
    void FlushTruncationWarnings();
    bool IsStreamed(const ColumnInfo& in_column, int16_t in_cType) const;
    Support::SqlData& GetSource(uint16_t in_column);

    CursorContext m_context;
    DSI::IResult* m_result;
    uint16_t m_columnCount = 0;
    std::vector<ColumnInfo> m_columns;
    std::vector<BoundColumn> m_boundColumns;
    std::vector<GetDataState> m_getDataStates;
    uint16_t m_highestBoundRecord = 0;
    Location m_location = BEFORE_RESULT_SET;
    // The result holds the rows of the current rowset. A fetch that fails while it moves (a cancel,
    // a timeout, a page that did not come) leaves none, whatever m_location says.
    bool m_hasRowset = false;
    std::optional<std::array<uint8_t, 16>> m_lastArdId;
    uint64_t m_lastArdChangeCount = 0;
    bool m_bindingsCurrent = false;
    // Nonzero: SQLGetData may read the column (index = column number).
    std::vector<uint8_t> m_retrievableColumns;
    uint16_t m_lastGetDataColumn = 0;
    bool m_hasLastGetDataColumn = false;
    bool m_noDataOnRepeat = true;
    std::array<TruncatedCell, 100> m_truncatedCells{};
    std::size_t m_truncatedCellCount = 0;
    uint64_t m_firstRowOfRowset = 0;
    uint64_t m_rowsInRowset = 1;
    uint64_t m_lastRowsetSize = 0;
    // The bulk road: one wrapper per bound column while the result fetches in bulk.
    std::vector<std::unique_ptr<SqlToCBulkConverterWrapper>> m_bulkConverters;
    std::vector<DSI::IBulkProcessor*> m_bulkProcessors;
    std::vector<SQLUSMALLINT> m_bulkStatuses;
    std::vector<TruncatedCell> m_bulkTruncatedCells;
    bool m_bulkFetchEnabled = false;
    // The bindings changed since the bulk wrappers, or the row converters, were made.
    bool m_bulkBindingsChanged = true;
    bool m_rowConvertersStale = true;
};
} // namespace Corvo::ODBC
