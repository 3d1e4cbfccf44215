#include "DataProcessing/CellOutput.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string_view>

#include "EncodingInfo.h"
#include "IResult.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "corvo_wstring.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
}

CellOutput::CellOutput(const SqlTypeMetadata& in_sourceMetadata, int16_t in_cType)
    : m_cType(in_cType), m_sourceEncoding(in_sourceMetadata.GetEncoding()),
      m_sourceIsText(in_sourceMetadata.IsAnyCharacterType()), m_sourceIsBinary(in_sourceMetadata.IsBinaryType())
{
    if (SQL_C_WCHAR == m_cType)
    {
        m_targetEncoding = corvo_wstring::GetDriverManagerEncoding();
        m_unit = EncodingInfo::GetNumBytesInCodeUnit(m_targetEncoding);
    }
    else if (SQL_C_CHAR == m_cType)
    {
        m_targetEncoding = GetAppCharEncoding();
        m_unit = EncodingInfo::GetNumBytesInCodeUnit(m_targetEncoding);
    }
}

EncodingType CellOutput::GetAppCharEncoding()
{
    return corvo_wstring::GetAppCharEncoding();
}

void CellOutput::Load(DSI::IResult* in_result, uint16_t in_columnIndex, SqlData& io_holder)
{
    io_holder.SetNull(false);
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
    m_value.clear();
    m_hasMoreData = !in_isNull;
    if (!in_isNull)
    {
        Prepare(static_cast<const uint8_t*>(in_bytes), in_length);
        if ((0 != m_maxLength) && (m_value.size() > m_maxLength))
        {
            m_value.resize(CutAtCharacter(static_cast<std::size_t>(m_maxLength)));
        }
    }
}

void CellOutput::Prepare(const uint8_t* in_bytes, std::size_t in_length)
{
    const bool textTarget = (SQL_C_CHAR == m_cType) || (SQL_C_WCHAR == m_cType);
    if (!textTarget)
    {
        // Binary targets take the bytes as they are; text in its own encoding.
        m_value.assign(in_bytes, in_bytes + in_length);
        return;
    }
    corvo_wstring text;
    if (m_sourceIsBinary)
    {
        // Binary into text: two hexadecimal digits per byte.
        std::string hex;
        hex.reserve(in_length * 2);
        for (std::size_t i = 0; i < in_length; ++i)
        {
            hex.push_back(HEX_DIGITS[in_bytes[i] >> 4]);
            hex.push_back(HEX_DIGITS[in_bytes[i] & 0x0F]);
        }
        text = corvo_wstring(std::string_view(hex), ENC_UTF8);
    }
    else
    {
        const EncodingType source = (m_sourceEncoding >= 0) ? static_cast<EncodingType>(m_sourceEncoding) : ENC_UTF8;
        if (source == m_targetEncoding)
        {
            m_value.assign(in_bytes, in_bytes + in_length);
            return;
        }
        text = corvo_wstring(std::string_view(reinterpret_cast<const char*>(in_bytes), in_length), source);
    }
    if (text.IsNull())
    {
        text = corvo_wstring(u"");
    }
    if (SQL_C_WCHAR == m_cType)
    {
        ODBCStringConverter* converter = Platform::GetPlatform()->GetODBCStringConverter();
        const corvo_int32 bytes = converter->GetLengthAsSQLWCHARString(text, true);
        m_value.resize(static_cast<std::size_t>(bytes) + static_cast<std::size_t>(m_unit));
        bool truncated = false;
        converter->ConvertWStringToSQLWCHARString(text, m_value.data(), static_cast<corvo_int32>(m_value.size()), true,
                                                  truncated);
        m_value.resize(static_cast<std::size_t>(bytes));
        return;
    }
    const std::string narrow =
        (ENC_UTF8 == m_targetEncoding) ? text.GetAsUTF8() : text.GetAsAnsiString(m_targetEncoding);
    m_value.assign(narrow.begin(), narrow.end());
}

std::size_t CellOutput::CutAtCharacter(std::size_t in_room) const
{
    std::size_t cut = in_room - (in_room % static_cast<std::size_t>(m_unit));
    const std::size_t end = m_position + cut;
    if ((SQL_C_BINARY == m_cType) || (end >= m_value.size()))
    {
        return cut;
    }
    if ((ENC_UTF8 == m_targetEncoding) && (1 == m_unit))
    {
        // Back off to the start of the character the cut would split.
        std::size_t at = end;
        while ((at > m_position) && (0x80 == (m_value[at] & 0xC0)))
        {
            --at;
        }
        return at - m_position;
    }
    if ((2 == m_unit) && (cut >= 2))
    {
        const bool littleEndian = (ENC_UTF16_BE != m_targetEncoding);
        const uint8_t high = littleEndian ? m_value[end - 1] : m_value[end - 2];
        if (0xD8 == (high & 0xFC))
        {
            cut -= 2;
        }
    }
    return cut;
}

ConverterOutput CellOutput::Deliver(void* out_buffer, int64_t in_bufferLength, SQLLEN* out_length,
                                    SQLLEN* out_indicator)
{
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
    const bool terminated = (SQL_C_BINARY != m_cType);
    const std::size_t terminator = terminated ? static_cast<std::size_t>(m_unit) : 0;
    const std::size_t remaining = m_value.size() - m_position;
    std::size_t written = 0;
    if ((nullptr != out_buffer) && (in_bufferLength > 0))
    {
        const auto capacity = static_cast<std::size_t>(in_bufferLength);
        // Text targets keep one code unit for the terminator; a buffer too small for it gets nothing.
        const std::size_t room = (capacity >= terminator) ? (capacity - terminator) : 0;
        written = (remaining <= room) ? remaining : CutAtCharacter(room);
        if (0 != written)
        {
            std::memcpy(out_buffer, m_value.data() + m_position, written);
        }
        if (terminated && (capacity >= terminator))
        {
            std::memset(static_cast<uint8_t*>(out_buffer) + written, 0, terminator);
        }
    }
    if (nullptr != out_indicator)
    {
        *out_indicator = 0;
    }
    if (nullptr != out_length)
    {
        *out_length = static_cast<SQLLEN>(remaining);
    }
    m_position += written;
    // Only a value that did not fit is truncated: an empty value fits any buffer.
    m_hasMoreData = (m_position < m_value.size());
    return m_hasMoreData ? CONVERTER_TRUNCATED : CONVERTER_DONE;
}
} // namespace Corvo::ODBC
