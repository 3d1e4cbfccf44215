// What a result set that fetches in bulk hands its chunks to: one processor per bound column.
#pragma once

#include <cstdint>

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
};
} // namespace Corvo::DSI
