/*
 * Holds one cell's text or binary value for the current row and hands it out in pieces. Load, or
 * LoadBytes for a value already in memory, copies the value once. It is first passed through the
 * TextCellFormat, which is built from the source's encoding and binary flag and the target kind,
 * and is then trimmed to the maximum length. Deliver writes the piece that starts at m_position
 * and advances that position. HasMoreData stays true until the value is used up, or stops after
 * the first delivery for a NULL.
 */
#include "DataProcessing/CellOutput.h"

#include <sql.h>
#include <sqlext.h>

#include "IResult.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "corvo_wstring.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Any C type other than SQL_C_WCHAR and SQL_C_CHAR is handed out as binary.
TextCellFormat::TargetKind KindOf(int16_t in_cType)
{
    if (SQL_C_WCHAR == in_cType)
    {
        return TextCellFormat::TARGET_WCHAR;
    }
    return (SQL_C_CHAR == in_cType) ? TextCellFormat::TARGET_CHAR : TextCellFormat::TARGET_BINARY;
}
} // namespace

CellOutput::CellOutput(const SqlTypeMetadata& in_sourceMetadata, int16_t in_cType)
    : m_cType(in_cType), m_format(in_sourceMetadata.GetEncoding(), in_sourceMetadata.IsBinaryType(), KindOf(in_cType))
{}

EncodingType CellOutput::GetAppCharEncoding()
{
    return corvo_wstring::GetAppCharEncoding();
}

void CellOutput::Load(DSI::IResult* in_result, uint16_t in_columnIndex, SqlData& io_holder)
{
    // The result's own cell when it has one: the same bytes, without their copy into the holder.
    const void* value = nullptr;
    int64_t length = BULK_NULL_LENGTH;
    // When the result exposes the cell directly, a null-length marker is turned into a NULL with
    // no bytes.
    if (in_result->GetCurrentCell(in_columnIndex, value, length))
    {
        LoadBytes(value, IsNullLength(length) ? 0 : static_cast<std::size_t>(length), IsNullLength(length));
        return;
    }
    // The null flag is cleared first, so that after the retrieval it reflects only this cell and
    // not an earlier one read into the same holder.
    io_holder.SetNull(false);
    // Reads the whole value from offset 0, so the holder holds all of it before any piece is
    // delivered.
    in_result->RetrieveData(in_columnIndex, &io_holder, int64_t{0}, DSI::RETRIEVE_ALL_DATA);
    if (io_holder.IsNull())
    {
        LoadBytes(nullptr, 0, true);
        return;
    }
    LoadBytes(io_holder.GetBuffer(), io_holder.GetLength(), false);
}

void CellOutput::LoadBytes(const void* in_bytes, std::size_t in_length, bool in_isNull)
{
    m_isLoaded = true;
    m_isNull = in_isNull;
    m_position = 0;
    m_hasMoreData = !in_isNull;
    if (in_isNull)
    {
        m_value.clear();
        return;
    }
    // The value is kept: SQLGetData continues from it in later calls.
    const auto [value, size] = m_format.Prepare(static_cast<const uint8_t*>(in_bytes), in_length, m_value);
    // Prepare may return m_value's own storage, used as its output area, or other memory. Bytes
    // are copied in only in the second case.
    if (value != m_value.data())
    {
        m_value.assign(value, value + size);
    }
    // ApplyMaxLength returns how many bytes to keep, so the resize drops the excess. With a
    // maximum of 0, nothing is dropped.
    m_value.resize(m_format.ApplyMaxLength(m_value.data(), m_value.size(), m_maxLength));
}

ConverterOutput CellOutput::Deliver(void* out_buffer, int64_t in_bufferLength, SQLLEN* out_length,
                                    SQLLEN* out_indicator)
{
    // A NULL is reported once, and later calls see no more data.
    if (m_isNull)
    {
        m_hasMoreData = false;
        if (nullptr == out_indicator)
        {
            return CONVERTER_NULL_WITHOUT_INDICATOR;
        }
        *out_indicator = SQL_NULL_DATA;
        return CONVERTER_DONE;
    }
    // The length is measured before this piece is written, because the caller is told how much
    // remained at the start of the call. For example, with 10 bytes of which 4 were already
    // delivered, the reported length is 6.
    const std::size_t remaining = m_value.size() - m_position;
    const std::size_t written =
        m_format.Deliver(m_value.data(), m_value.size(), m_position, out_buffer, in_bufferLength);
    if (nullptr != out_indicator)
    {
        *out_indicator = 0;
    }
    if (nullptr != out_length)
    {
        *out_length = static_cast<SQLLEN>(remaining);
    }
    // The position moves by what the format actually wrote, which can be less than the buffer when
    // text is cut at a character boundary.
    m_position += written;
    // Only a value that did not fit is truncated: an empty value fits any buffer.
    m_hasMoreData = (m_position < m_value.size());
    return m_hasMoreData ? CONVERTER_TRUNCATED : CONVERTER_DONE;
}
} // namespace Corvo::ODBC
