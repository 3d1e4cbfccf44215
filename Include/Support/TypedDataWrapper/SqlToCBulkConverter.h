// Bulk SQL-to-C conversion: a whole chunk of one result column into the application's bound
// array in one call.
//
// The chunk contract (what a result set that fetches in bulk hands over):
// - Layout BULK_CHUNK_STRIDED: m_data points at the first row's value, m_dataStride bytes apart;
//   m_lengths at the first row's signed 64-bit source length, m_lengthStride bytes apart. Fixed-width
//   values (integers, doubles, dates ...) in one contiguous array with a length array beside it.
// - Layout BULK_CHUNK_ARRAY: m_cells points at m_rowCount (pointer, length) cells: text and binary
//   values where they lie (the memory stays valid until the chunk is converted).
// - A source length of BULK_NULL_LENGTH (INT64_MIN) is a NULL row; its value pointer is not read.
//   Every other length is the value's length in bytes and goes to the functor unchanged.
// - Values are in the in-memory form of the column's SQL type, the form the single-value
//   converters read (the source column of SqlToCSelection.h), text in the encoding of the column's
//   metadata.
// - Layouts from BULK_CHUNK_CUSTOM_BASE up belong to a derived converter (ConvertCustom); any other
//   layout is refused with InvalidArgumentException before anything is written.
//
// After a call, each row's length/indicator cell holds SQL_NULL_DATA (-1) for a NULL row,
// SQL_NO_TOTAL (-4) when the functor left a negative length, else the functor's length. The
// listener's row counter holds the row being converted while its functor runs (so posted results
// are charged to it) and ends advanced by the chunk's row count.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "SupportException.h"
#include "TypedDataWrapper/ConversionUtilities.h"
#include "TypedDataWrapper/SqlToCConverter.h"
#include "corvo_wstring.h"

namespace Corvo::Support {
enum BulkChunkLayout : uint32_t
{
    BULK_CHUNK_STRIDED = 1,
    BULK_CHUNK_ARRAY = 2,
    BULK_CHUNK_CUSTOM_BASE = 0x8000
};

// The source length of a NULL row.
inline constexpr int64_t BULK_NULL_LENGTH = std::numeric_limits<int64_t>::min();
// The lowest six lengths are reserved: NULL and five codes above it.
inline constexpr int64_t BULK_LAST_RESERVED_LENGTH = BULK_NULL_LENGTH + 5;

inline constexpr bool IsNullLength(int64_t in_length)
{
    return BULK_NULL_LENGTH == in_length;
}
inline constexpr bool IsUnreservedNegativeLength(int64_t in_length)
{
    return in_length < 0 && in_length > BULK_LAST_RESERVED_LENGTH;
}

// One row of an array-layout chunk.
struct BulkCell
{
    const void* m_data;
    int64_t m_length;
};

// One chunk of one column's source rows, owned by the result set; converters only read it.
struct BulkColumnChunk
{
    uint32_t m_layout = 0;
    uint64_t m_rowCount = 0;
    // Strided layout.
    const void* m_data = nullptr;
    int64_t m_dataStride = 0;
    const int64_t* m_lengths = nullptr;
    int64_t m_lengthStride = 0;
    // Array layout.
    const BulkCell* m_cells = nullptr;

    static BulkColumnChunk Strided(uint64_t in_rowCount, const void* in_data, int64_t in_dataStride,
                                   const int64_t* in_lengths, int64_t in_lengthStride)
    {
        BulkColumnChunk chunk;
        chunk.m_layout = BULK_CHUNK_STRIDED;
        chunk.m_rowCount = in_rowCount;
        chunk.m_data = in_data;
        chunk.m_dataStride = in_dataStride;
        chunk.m_lengths = in_lengths;
        chunk.m_lengthStride = in_lengthStride;
        return chunk;
    }
    static BulkColumnChunk Cells(uint64_t in_rowCount, const BulkCell* in_cells)
    {
        BulkColumnChunk chunk;
        chunk.m_layout = BULK_CHUNK_ARRAY;
        chunk.m_rowCount = in_rowCount;
        chunk.m_cells = in_cells;
        return chunk;
    }
    // The same rows from row in_first (counted from 0) on.
    BulkColumnChunk From(uint64_t in_first) const
    {
        BulkColumnChunk rest = *this;
        rest.m_rowCount = (in_first < m_rowCount) ? (m_rowCount - in_first) : 0;
        const auto skip = static_cast<int64_t>(in_first);
        if (BULK_CHUNK_STRIDED == m_layout)
        {
            rest.m_data = static_cast<const uint8_t*>(m_data) + skip * m_dataStride;
            rest.m_lengths =
                reinterpret_cast<const int64_t*>(reinterpret_cast<const uint8_t*>(m_lengths) + skip * m_lengthStride);
        }
        else if (BULK_CHUNK_ARRAY == m_layout)
        {
            rest.m_cells = m_cells + skip;
        }
        return rest;
    }
};

class ISqlToCBulkConverter
{
public:
    virtual ~ISqlToCBulkConverter() = default;

    // Converts the chunk into in_rowCount target elements of in_targetLength bytes, in_targetStride
    // apart (a null target asks for lengths only), and writes each row's length/indicator cell
    // (never null), in_lengthStride apart. Returns the chunk's row count.
    virtual uint64_t Convert(const BulkColumnChunk& in_chunk, void* io_target, int64_t in_targetLength,
                             int64_t in_targetStride, int64_t* io_lengths, int64_t in_lengthStride,
                             IBulkConversionResultListener& in_listener) = 0;

    // Whether the cells hold ODBC lengths after Convert (SQL_NULL_DATA, SQL_NO_TOTAL, byte counts).
    virtual bool WritesOdbcIndicators() const { return false; }

    // SQL_ATTR_MAX_LENGTH (0: none) for the converters of character and binary columns into
    // character and binary targets; the others take no notice.
    virtual void SetMaxLength(uint64_t) {}
};

namespace BulkImpl {
[[noreturn]] void ThrowInvalidLayout(uint32_t in_layout);
[[noreturn]] void ThrowCustomLayout();
// The lengths a custom conversion left: NULL as SQL_NULL_DATA, other unreserved negatives as
// SQL_NO_TOTAL, the reserved codes and lengths unchanged.
void FixCustomLengths(int64_t* io_lengths, int64_t in_lengthStride, uint64_t in_rowCount);

template <typename T>
inline void AdvancePointer(T*& io_pointer, int64_t in_stride)
{
    io_pointer = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(io_pointer) + static_cast<uintptr_t>(in_stride));
}
template <typename T>
inline void AdvancePointerIfNotNull(T*& io_pointer, int64_t in_stride)
{
    if (nullptr != io_pointer)
        AdvancePointer(io_pointer, in_stride);
}
} // namespace BulkImpl

// The one bulk converter template: every supported (SQL type, C type) pair is an instance over
// the pair's single-value functor F, so both roads convert a value with the same code.
template <typename F, int N = 0>
class SqlToCBulkConverter : public ISqlToCBulkConverter
{
public:
    template <typename... A>
    explicit SqlToCBulkConverter(A&&... in_args) : m_functor(std::forward<A>(in_args)...)
    {}

    uint64_t Convert(const BulkColumnChunk& in_chunk, void* io_target, int64_t in_targetLength, int64_t in_targetStride,
                     int64_t* io_lengths, int64_t in_lengthStride, IBulkConversionResultListener& in_listener) override
    {
        const uint32_t layout = in_chunk.m_layout;
        // Functors that read the clock (TIME into TIMESTAMP takes today's date) read it once per chunk.
        if constexpr (requires(F & f) { f.BeginChunk(); })
            m_functor.BeginChunk();
        if (BULK_CHUNK_STRIDED == layout)
        {
            return ConvertStridedLayout(in_chunk, io_target, in_targetLength, in_targetStride, io_lengths,
                                        in_lengthStride, in_listener);
        }
        if (BULK_CHUNK_ARRAY == layout)
        {
            return ConvertArrayLayout(in_chunk, io_target, in_targetLength, in_targetStride, io_lengths,
                                      in_lengthStride, in_listener);
        }
        if (layout >= BULK_CHUNK_CUSTOM_BASE)
        {
            const uint64_t rows = ConvertCustom(in_chunk, io_target, in_targetLength, in_targetStride, io_lengths,
                                                in_lengthStride, in_listener);
            BulkImpl::FixCustomLengths(io_lengths, in_lengthStride, rows);
            return rows;
        }
        BulkImpl::ThrowInvalidLayout(layout);
    }

    bool WritesOdbcIndicators() const override { return true; }

    void SetMaxLength(uint64_t in_maxLength) override
    {
        if constexpr (requires(F & f) { f.SetMaxLength(in_maxLength); })
            m_functor.SetMaxLength(in_maxLength);
    }

    // A layout of a derived converter's own; this template knows none.
    virtual uint64_t ConvertCustom(const BulkColumnChunk&, void*, int64_t, int64_t, int64_t*, int64_t,
                                   IBulkConversionResultListener&)
    {
        BulkImpl::ThrowCustomLayout();
    }

    // One row: NULL, or the functor's value and length. The length lives in a local while the
    // functor runs, so a functor that throws leaves the row's cell as it was.
    void ConvertSingleRow(const void* in_source, int64_t in_sourceLength, int64_t in_targetLength,
                          int64_t* io_lengthOrIndicator, void* out_target, IConversionResultListener& in_listener)
    {
        if (IsNullLength(in_sourceLength))
        {
            *io_lengthOrIndicator = SQL_NULL_DATA;
            return;
        }
        int64_t length = in_targetLength;
        m_functor(in_source, in_sourceLength, out_target, &length, in_listener);
        *io_lengthOrIndicator = (length < 0) ? SQL_NO_TOTAL : length;
    }

private:
    uint64_t ConvertStridedLayout(const BulkColumnChunk& in_chunk, void* io_target, int64_t in_targetLength,
                                  int64_t in_targetStride, int64_t* io_lengths, int64_t in_lengthStride,
                                  IBulkConversionResultListener& in_listener)
    {
        const void* data = in_chunk.m_data;
        const int64_t* sourceLengths = in_chunk.m_lengths;
        const int64_t dataStride = in_chunk.m_dataStride;
        const int64_t sourceLengthStride = in_chunk.m_lengthStride;
        return Loop(in_chunk.m_rowCount, io_target, in_targetLength, in_targetStride, io_lengths, in_lengthStride,
                    in_listener, [&](const void*& out_data, int64_t& out_length) {
                        out_data = data;
                        out_length = *sourceLengths;
                        BulkImpl::AdvancePointer(data, dataStride);
                        BulkImpl::AdvancePointer(sourceLengths, sourceLengthStride);
                    });
    }

    uint64_t ConvertArrayLayout(const BulkColumnChunk& in_chunk, void* io_target, int64_t in_targetLength,
                                int64_t in_targetStride, int64_t* io_lengths, int64_t in_lengthStride,
                                IBulkConversionResultListener& in_listener)
    {
        const BulkCell* cell = in_chunk.m_cells;
        return Loop(in_chunk.m_rowCount, io_target, in_targetLength, in_targetStride, io_lengths, in_lengthStride,
                    in_listener, [&](const void*& out_data, int64_t& out_length) {
                        out_data = cell->m_data;
                        out_length = cell->m_length;
                        ++cell;
                    });
    }

    template <typename NextRow>
    uint64_t Loop(uint64_t in_rowCount, void* io_target, int64_t in_targetLength, int64_t in_targetStride,
                  int64_t* io_lengths, int64_t in_lengthStride, IBulkConversionResultListener& in_listener,
                  NextRow&& in_next)
    {
        uint64_t& counter = *in_listener.GetRowCounter();
        const uint64_t end = counter + in_rowCount;
        void* target = io_target;
        int64_t* cell = io_lengths;
        while (counter < end)
        {
            const void* data;
            int64_t sourceLength;
            in_next(data, sourceLength);
            ConvertSingleRow(data, sourceLength, in_targetLength, cell, target, in_listener);
            ++counter;
            BulkImpl::AdvancePointer(cell, in_lengthStride);
            BulkImpl::AdvancePointerIfNotNull(target, in_targetStride);
        }
        return in_rowCount;
    }

    F m_functor;
};
} // namespace Corvo::Support
