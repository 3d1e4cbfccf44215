// One result of an execution: a result set with rows and columns, or a row count. The protocol by
// which the ODBC layer moves the cursor and reads cells.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "IColumn.h"
#include "TypedDataWrapper/SqlData.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IBulkProcessor;

enum DSIResultType : int32_t
{
    ROW_COUNT = 0,
    RESULT_SET = 1,
};

enum DSIDirection : int32_t
{
    DSI_DIR_NEXT = 2,
};

enum DSICursorType : int32_t
{
    DSI_FORWARD_ONLY = 0,
};

// RetrieveData's maximum size for the whole value.
inline constexpr int64_t RETRIEVE_ALL_DATA = -1;
// All 64 bits set: the row count is not known.
inline constexpr uint64_t DSI_ROWCOUNT_UNKNOWN = UINT64_MAX;
// What the length form of RetrieveData answers while more of the value remains (SQL_NO_TOTAL).
inline constexpr int64_t DSI_NO_TOTAL = -4;

// The statement kind reported in SQL_DIAG_DYNAMIC_FUNCTION_CODE and SQL_DIAG_DYNAMIC_FUNCTION.
struct DSIDynamicFunction
{
    DSIDynamicFunction(int16_t in_code, Support::corvo_wstring&& io_text) : m_code(in_code), m_text(std::move(io_text))
    {}
    int16_t m_code;
    Support::corvo_wstring m_text;
};

class IResult
{
public:
    virtual ~IResult() = default;

    virtual uint64_t BulkFetch(uint64_t in_rowsetSize, const std::vector<IBulkProcessor*>& in_bulkProcessors) = 0;
    virtual void CloseCursor() = 0;
    virtual void SetDataNeeded(uint16_t in_column, bool in_isNeeded) = 0;
    virtual bool GetDataNeeded(uint16_t in_column) = 0;
    // The form the ODBC layer calls: the bytes now in io_data, 0 for NULL, or DSI_NO_TOTAL while
    // more remains. A negative offset throws "NumberCastError".
    virtual int64_t RetrieveData(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize);
    // The driver's form: fills io_data with the cell of the current row from in_offset, at most
    // in_maxSize bytes (RETRIEVE_ALL_DATA: all); true while more of the value remains.
    virtual bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, uint64_t in_offset, int64_t in_maxSize);
    // The current row's cell of a column as the bulk road hands it over (SqlToCBulkConverter.h):
    // a fixed-width value in the in-memory form of the column's SQL type, text in the encoding of
    // the column's metadata, bytes as they are; its length, Support::BULK_NULL_LENGTH for NULL. A
    // cell that could not be read throws what RetrieveData throws. False when the result keeps the
    // column's cells otherwise: the caller then reads the cell with RetrieveData.
    virtual bool GetCurrentCell(uint16_t in_column, const void*& out_value, int64_t& out_length) { return false; }
    virtual void MarkCell(uint16_t in_column, const void* in_cellMark) = 0;
    virtual DSIResultType GetResultType() = 0;
    virtual bool HasRowCount() = 0;
    // False while the count is unknown.
    virtual bool GetRowCount(uint64_t& out_rowCount);
    // Throws InvalidOperationException unless a result overrides it.
    virtual uint64_t GetRowCount();
    // Stays the result's; null for a row count.
    virtual IColumns* GetSelectColumns() = 0;
    virtual bool IsBulkFetchSupported(const std::set<uint16_t>& in_boundColumns) = 0;
    virtual void SetCursorType(int32_t in_cursorType) = 0;
    virtual void SetFetchRowsetSize(uint64_t in_rowsetSize) = 0;
    // True while the cursor stands on a row.
    virtual bool Move(int32_t in_direction, int64_t in_offset) = 0;
    // Code 0 and an empty text unless a result says otherwise.
    virtual const DSIDynamicFunction& GetDynamicFunction();
};
} // namespace Corvo::DSI
