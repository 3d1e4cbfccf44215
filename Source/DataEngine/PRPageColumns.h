// The rows of one page decoded into typed columns, once, on whichever thread decodes the page:
// the row-by-row road copies one cell at a time into a DSI value, the bulk road hands whole runs of
// rows to the converters as chunks. Both read the same decoded values, so both roads see the same
// value, the same length and the same error for every cell.
//
// Fixed-width values lie side by side in one array per column, in the in-memory form of the
// column's SQL type (integers and floats native, TDWExactNumericType, TDWDate, TDWTime,
// TDWTimestamp, the interval classes); text and bytes are (pointer, length) cells into the page's
// own storage. Every row has a length: BULK_NULL_LENGTH for NULL, else the value's length (a time
// or timestamp whose text had non-zero digits beyond the nanosecond is one byte longer, so that
// every conversion reports the loss). A cell that could not be read keeps its error, raised when
// the cell is retrieved or converted. Buffers keep their capacity from page to page: decoding
// allocates nothing per cell once they have grown.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "TypedDataWrapper/SqlToCBulkConverter.h"

namespace Corvo::Support {
class SqlData;
}
namespace Corvo::DSI {
class IBulkProcessor;
}

namespace Corvo::Presto {
struct PRCell;

// What decoding needs to know of a column.
struct PRColumnSpec
{
    int32_t m_tdwType = 0;
    // Year-month intervals: the leading precision of the column's metadata.
    uint32_t m_intervalPrecision = 0;

    bool operator==(const PRColumnSpec&) const = default;
};

// Text and bytes that are not in the page's own text (compact JSON of composite cells, decoded
// base64): copied into blocks kept from page to page. A copy stays valid until Clear.
class PRTextArena
{
public:
    std::string_view Copy(std::string_view in_text);
    void Clear();

private:
    struct Block
    {
        std::unique_ptr<char[]> m_bytes;
        size_t m_size = 0;
    };
    std::vector<Block> m_blocks;
    size_t m_block = 0;
    size_t m_used = 0;
};

class PRDecodedColumn
{
public:
    int32_t GetTdwType() const { return m_spec.m_tdwType; }
    // Bytes per value of a fixed-width column; 0 for text and binary columns (cells).
    uint32_t GetWidth() const { return m_width; }
    uint64_t GetRowCount() const { return (0 == m_width) ? m_cells.size() : m_lengths.size(); }

    bool IsNull(uint64_t in_row) const { return Support::BULK_NULL_LENGTH == GetLength(in_row); }
    bool IsError(uint64_t in_row) const { return ERROR_LENGTH == GetLength(in_row); }
    int64_t GetLength(uint64_t in_row) const { return (0 == m_width) ? m_cells[in_row].m_length : m_lengths[in_row]; }
    // The value of a row that is neither NULL nor an error.
    const void* GetValue(uint64_t in_row) const
    {
        return (0 == m_width) ? m_cells[in_row].m_data
                              : reinterpret_cast<const uint8_t*>(m_values.data()) + in_row * m_width;
    }
    // A row as GetLength and GetValue give it (the value is not read for NULL and error rows);
    // false beyond the last row.
    bool GetCell(uint64_t in_row, const void*& out_value, int64_t& out_length) const
    {
        if (0 == m_width)
        {
            if (in_row >= m_cells.size())
                return false;
            out_value = m_cells[in_row].m_data;
            out_length = m_cells[in_row].m_length;
            return true;
        }
        if (in_row >= m_lengths.size())
            return false;
        out_length = m_lengths[in_row];
        out_value = reinterpret_cast<const uint8_t*>(m_values.data()) + in_row * m_width;
        return true;
    }
    // The error of an error row, as it was thrown.
    const std::exception_ptr& GetError(uint64_t in_row) const;
    // The rows with errors, ascending.
    const std::vector<std::pair<uint64_t, std::exception_ptr>>& GetErrors() const { return m_errors; }

    // in_count rows from in_first, none of them an error row.
    Support::BulkColumnChunk Chunk(uint64_t in_first, uint64_t in_count) const;

private:
    friend class PRPageColumns;
    // Reserved below every length a value can have; never handed to a converter.
    static constexpr int64_t ERROR_LENGTH = Support::BULK_NULL_LENGTH + 1;

    void Reset(const PRColumnSpec& in_spec);
    // The slot of the next row's value (fixed-width columns).
    void* NextSlot()
    {
        const size_t offset = m_lengths.size() * m_width;
        if (offset + m_width > m_values.size() * sizeof(uint64_t))
            Grow();
        return reinterpret_cast<uint8_t*>(m_values.data()) + offset;
    }
    void Grow();

    PRColumnSpec m_spec;
    uint32_t m_width = 0;
    // Fixed-width values, m_width bytes apart (8-byte words: every value type's alignment divides 8),
    // and their lengths.
    std::vector<uint64_t> m_values;
    std::vector<int64_t> m_lengths;
    // Text and binary values with their lengths.
    std::vector<Support::BulkCell> m_cells;
    std::vector<std::pair<uint64_t, std::exception_ptr>> m_errors;
};

class PRPageColumns
{
public:
    // Starts decoding a page: no data, one column per spec.
    void Reset(const std::vector<PRColumnSpec>& in_specs);
    // Forgets the page: nothing decoded.
    void Clear();

    // Whether the page was decoded for columns of these specs.
    bool IsDecodedFor(const std::vector<PRColumnSpec>& in_specs) const { return m_isDecoded && (m_specs == in_specs); }
    const std::vector<PRColumnSpec>& GetSpecs() const { return m_specs; }
    // The page has a "data" array (its rows, possibly none, are the rows here).
    bool HasData() const { return m_hasData; }
    void SetHasData() { m_hasData = true; }
    uint64_t GetRowCount() const { return m_rowCount; }
    uint16_t GetColumnCount() const { return static_cast<uint16_t>(m_columns.size()); }
    const PRDecodedColumn& GetColumn(uint16_t in_column) const { return m_columns[in_column]; }

    // Decoding adds whole rows: BeginRow, then one cell per column in column order.
    void BeginRow() { ++m_rowCount; }
    // The decoded cell as a value of the column's type (text in the decoder's scratch is copied).
    // Throws what the value type refuses, leaving the row without this cell: add the error then.
    void AddCell(uint16_t in_column, const PRCell& in_cell);
    // The exception being handled as the cell's value.
    void AddCurrentError(uint16_t in_column);

    // What AddCell does for the commonest cells, for a decoder that knows the column's kind: text
    // that lies in the page of a character column, a number of a column of that C type (range
    // checked), NULL of any column.
    void AddText(uint16_t in_column, std::string_view in_text)
    {
        // An empty value is a value: never a null address, which reads as NULL downstream.
        m_columns[in_column].m_cells.push_back(
            Support::BulkCell{in_text.empty() ? "" : in_text.data(), static_cast<int64_t>(in_text.size())});
    }
    template <typename T>
    void AddNumber(uint16_t in_column, T in_value)
    {
        PRDecodedColumn& column = m_columns[in_column];
        std::memcpy(column.NextSlot(), &in_value, sizeof(T));
        column.m_lengths.push_back(sizeof(T));
    }
    void AddNull(uint16_t in_column)
    {
        PRDecodedColumn& column = m_columns[in_column];
        if (0 == column.m_width)
            column.m_cells.push_back(Support::BulkCell{nullptr, Support::BULK_NULL_LENGTH});
        else
            column.m_lengths.push_back(Support::BULK_NULL_LENGTH);
    }

private:
    std::vector<PRColumnSpec> m_specs;
    std::vector<PRDecodedColumn> m_columns;
    PRTextArena m_arena;
    uint64_t m_rowCount = 0;
    bool m_isDecoded = false;
    bool m_hasData = false;
};

// Row in_row of a decoded column into a DSI value of the column's type: text from in_offset, at
// most in_maxSize bytes of it (true when more remains). An error row throws its error.
bool StoreCell(const PRDecodedColumn& in_column, uint64_t in_row, uint16_t in_columnNumber, Support::SqlData* io_data,
               uint64_t in_offset, int64_t in_maxSize);

// Rows in_first to in_first + in_count - 1 of the page to each processor's column: runs of rows as
// chunks, and each cell that could not be read as its own failed row.
void ConvertRows(const PRPageColumns& in_columns, uint64_t in_first, uint64_t in_count,
                 const std::vector<DSI::IBulkProcessor*>& in_processors);

} // namespace Corvo::Presto
