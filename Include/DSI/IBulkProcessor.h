// What a result set that fetches in bulk hands its chunks to: one processor per bound column.
#pragma once

#include <cstdint>
#include <exception>

#include "TypedDataWrapper/SqlToCBulkConverter.h"

namespace Corvo::DSI {
class IBulkProcessor
{
public:
    virtual ~IBulkProcessor() = default;
    // The column, counted from 0.
    virtual uint16_t GetColumn() const = 0;
    // Converts the chunk's rows into the rows of the rowset after those of earlier chunks of this
    // fetch; returns the rows converted.
    virtual uint64_t Convert(const Support::BulkColumnChunk& in_chunk) = 0;
    // The next row is a value the result could not read: the row fails with the error, as the
    // row-by-row road's RetrieveData would raise it, and the row's buffers stay untouched.
    virtual void FailRow(const std::exception_ptr& in_error) = 0;
};
} // namespace Corvo::DSI
