// The value of one text or binary cell (a column of the current row) delivered into a character,
// wide-character or binary application buffer, whole or in pieces: each call continues where the
// last one stopped, cuts text at character boundaries, terminates text targets and reports the
// length that remained before the call.
#pragma once

#include <sql.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "EncodingType.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/TextCellDelivery.h"

namespace Corvo::DSI {
class IResult;
}

namespace Corvo::ODBC {
// What a delivery did: the value fit (or was NULL with an indicator), it was NULL without an
// indicator pointer, part of it remains, or a warning was posted.
enum ConverterOutput : int32_t
{
    CONVERTER_DONE = 0,
    CONVERTER_NULL_WITHOUT_INDICATOR = 1,
    CONVERTER_TRUNCATED = 2,
    // Converted, with a warning other than truncation posted (01S07 ...).
    CONVERTER_WITH_INFO = 3
};

class CellOutput
{
public:
    // in_sourceMetadata: the column's metadata; in_cType: SQL_C_CHAR, SQL_C_WCHAR or SQL_C_BINARY.
    CellOutput(const Support::SqlTypeMetadata& in_sourceMetadata, int16_t in_cType);

    int16_t GetCType() const { return m_cType; }
    // Takes the cell's whole value from the result (column counted from 0) for a new row.
    void Load(DSI::IResult* in_result, uint16_t in_columnIndex, Support::SqlData& io_holder);
    // Takes a value held in memory (an output parameter or a test).
    void LoadBytes(const void* in_bytes, std::size_t in_length, bool in_isNull);
    bool HasMoreData() const { return m_hasMoreData; }
    // The most bytes of a value delivered from the next load on (0: all): the rest is dropped
    // silently, at a character boundary for text targets.
    void SetMaxLength(uint64_t in_maxLength) { m_maxLength = in_maxLength; }

    // Writes the next piece into the buffer; the length is what remained before the call.
    ConverterOutput Deliver(void* out_buffer, int64_t in_bufferLength, SQLLEN* out_length, SQLLEN* out_indicator);

    // The application encoding of SQL_C_CHAR data.
    static Support::EncodingType GetAppCharEncoding();

private:
    int16_t m_cType;
    Support::TextCellFormat m_format;
    std::vector<uint8_t> m_value;
    std::size_t m_position = 0;
    uint64_t m_maxLength = 0;
    bool m_isNull = false;
    bool m_hasMoreData = false;
    bool m_isLoaded = false;
};
} // namespace Corvo::ODBC
