#include "TypedDataWrapper/TextCellDelivery.h"

#include <cstring>
#include <string>
#include <string_view>

#include "EncodingInfo.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "TypedDataWrapper/ConversionResult.h"
#include "corvo_wstring.h"
#include "tools/siconv.h"

namespace Corvo::Support {
namespace {
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

TextCellFormat::TargetKind KindOfTarget(int32_t in_tdwCType)
{
    if (TDW_C_WCHAR == in_tdwCType)
        return TextCellFormat::TARGET_WCHAR;
    return (TDW_C_BINARY == in_tdwCType) ? TextCellFormat::TARGET_BINARY : TextCellFormat::TARGET_CHAR;
}

// Encodings in which the hexadecimal digits are their ASCII bytes, widened to the code unit.
bool HexIsAscii(EncodingType in_encoding)
{
    return SICONV_TYPE_COUNT != siconv_type_of_encoding(in_encoding);
}
} // namespace

TextCellFormat::TextCellFormat(int32_t in_sourceEncoding, bool in_sourceIsBinary, TargetKind in_target)
    : m_target(in_target),
      m_sourceEncoding((in_sourceEncoding >= 0) ? static_cast<EncodingType>(in_sourceEncoding) : ENC_UTF8),
      m_sourceIsBinary(in_sourceIsBinary)
{
    if (TARGET_BINARY != m_target)
    {
        m_targetEncoding = (TARGET_WCHAR == m_target) ? corvo_wstring::GetDriverManagerEncoding()
                                                      : corvo_wstring::GetAppCharEncoding();
        m_unit = EncodingInfo::GetNumBytesInCodeUnit(m_targetEncoding);
        m_siconvSource = siconv_type_of_encoding(m_sourceEncoding);
        m_siconvTarget = siconv_type_of_encoding(m_targetEncoding);
        m_transcode = siconv_mem_func(m_siconvSource, m_siconvTarget);
    }
}

std::pair<const uint8_t*, std::size_t> TextCellFormat::Prepare(const uint8_t* in_bytes, std::size_t in_length,
                                                               std::vector<uint8_t>& io_scratch) const
{
    // Binary targets take the bytes as they are; text already in the target's encoding too.
    if ((TARGET_BINARY == m_target) || (!m_sourceIsBinary && (m_sourceEncoding == m_targetEncoding)))
        return {in_bytes, in_length};
    if (!PrepareFast(in_bytes, in_length, io_scratch))
        PrepareThroughIcu(in_bytes, in_length, io_scratch);
    return {io_scratch.data(), io_scratch.size()};
}

bool TextCellFormat::PrepareFast(const uint8_t* in_bytes, std::size_t in_length, std::vector<uint8_t>& io_scratch) const
{
    if (m_sourceIsBinary)
    {
        if (!HexIsAscii(m_targetEncoding))
            return false;
        // Two digits per byte, each in the low-order byte of its code unit.
        const bool bigEndian = (ENC_UTF16_BE == m_targetEncoding) || (ENC_UTF32_BE == m_targetEncoding);
        io_scratch.assign(in_length * 2 * m_unit, 0);
        uint8_t* out = io_scratch.data() + (bigEndian ? m_unit - 1 : 0);
        for (std::size_t i = 0; i < in_length; ++i)
        {
            out[0] = static_cast<uint8_t>(HEX_DIGITS[in_bytes[i] >> 4]);
            out[m_unit] = static_cast<uint8_t>(HEX_DIGITS[in_bytes[i] & 0x0F]);
            out += 2 * m_unit;
        }
        return true;
    }
    if (nullptr == m_transcode)
        return false;
    const int32_t bound = siconv_size(m_siconvSource, m_siconvTarget, in_length);
    if (bound < 0)
        return false;
    io_scratch.resize(static_cast<std::size_t>(bound));
    siconv_io io{in_bytes, in_length, 0, io_scratch.data(), io_scratch.size(), 0};
    if (SICONV_OK != m_transcode(io, SICONV_FINAL | SICONV_STRICT))
        return false;
    io_scratch.resize(io.dstPos);
    return true;
}

void TextCellFormat::PrepareThroughIcu(const uint8_t* in_bytes, std::size_t in_length,
                                       std::vector<uint8_t>& io_scratch) const
{
    corvo_wstring text;
    if (m_sourceIsBinary)
    {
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
        text = corvo_wstring(std::string_view(reinterpret_cast<const char*>(in_bytes), in_length), m_sourceEncoding);
    }
    if (text.IsNull())
        text = corvo_wstring(u"");
    if (TARGET_WCHAR == m_target)
    {
        ODBCStringConverter* converter = Platform::GetPlatform()->GetODBCStringConverter();
        const corvo_int32 bytes = converter->GetLengthAsSQLWCHARString(text, true);
        io_scratch.resize(static_cast<std::size_t>(bytes) + m_unit);
        bool truncated = false;
        converter->ConvertWStringToSQLWCHARString(text, io_scratch.data(), static_cast<corvo_int32>(io_scratch.size()),
                                                  true, truncated);
        io_scratch.resize(static_cast<std::size_t>(bytes));
        return;
    }
    const std::string narrow =
        (ENC_UTF8 == m_targetEncoding) ? text.GetAsUTF8() : text.GetAsAnsiString(m_targetEncoding);
    io_scratch.assign(narrow.begin(), narrow.end());
}

std::size_t TextCellFormat::CutAtCharacter(const uint8_t* in_value, std::size_t in_size, std::size_t in_position,
                                           std::size_t in_room) const
{
    std::size_t cut = in_room - (in_room % m_unit);
    const std::size_t end = in_position + cut;
    if ((TARGET_BINARY == m_target) || (end >= in_size))
        return cut;
    // Two digits stand for one byte: a cut never leaves half a byte.
    if (m_sourceIsBinary)
        return cut - (cut % (2 * m_unit));
    if ((ENC_UTF8 == m_targetEncoding) && (1 == m_unit))
    {
        // Back off to the start of the character the cut would split.
        std::size_t at = end;
        while ((at > in_position) && (0x80 == (in_value[at] & 0xC0)))
            --at;
        return at - in_position;
    }
    if ((2 == m_unit) && (cut >= 2))
    {
        const bool littleEndian = (ENC_UTF16_BE != m_targetEncoding);
        const uint8_t high = littleEndian ? in_value[end - 1] : in_value[end - 2];
        if (0xD8 == (high & 0xFC))
            cut -= 2;
    }
    return cut;
}

std::size_t TextCellFormat::ApplyMaxLength(const uint8_t* in_value, std::size_t in_size, uint64_t in_maxLength) const
{
    if ((0 == in_maxLength) || (in_size <= in_maxLength))
        return in_size;
    return CutAtCharacter(in_value, in_size, 0, static_cast<std::size_t>(in_maxLength));
}

std::size_t TextCellFormat::Deliver(const uint8_t* in_value, std::size_t in_size, std::size_t in_position,
                                    void* out_buffer, int64_t in_bufferLength) const
{
    if ((nullptr == out_buffer) || (in_bufferLength <= 0))
        return 0;
    const std::size_t terminator = IsTextTarget() ? m_unit : 0;
    const std::size_t remaining = in_size - in_position;
    const auto capacity = static_cast<std::size_t>(in_bufferLength);
    // Text keeps one code unit for the terminator; a buffer too small for it gets nothing. A piece
    // fills the buffer to its terminator in whole code units, even where that splits a surrogate
    // pair or a multi-byte character: ODBC counts a buffer in code units, applications take a cut
    // piece as a full buffer, and the next piece goes on from the split, so that the pieces put
    // together are the value (a piece that stopped short would leave a gap, or none of the next
    // character would ever fit).
    const std::size_t room = (capacity >= terminator) ? (capacity - terminator) : 0;
    const std::size_t written = (remaining <= room) ? remaining : room - (room % m_unit);
    if (0 != written)
        std::memcpy(out_buffer, in_value + in_position, written);
    if ((0 != terminator) && (capacity >= terminator))
        std::memset(static_cast<uint8_t*>(out_buffer) + written, 0, terminator);
    return written;
}

TextCellFunctor::TextCellFunctor(const SqlToCFunctorContext& in_context)
    : m_format(in_context.source.GetEncoding(), in_context.source.IsBinaryType(), KindOfTarget(in_context.targetCode))
{}

void TextCellFunctor::operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                                 IConversionResultListener& in_listener)
{
    const auto [value, prepared] =
        m_format.Prepare(static_cast<const uint8_t*>(in_source),
                         (in_sourceLength < 0) ? 0 : static_cast<std::size_t>(in_sourceLength), m_scratch);
    const std::size_t size = m_format.ApplyMaxLength(value, prepared, m_maxLength);
    const std::size_t written = m_format.Deliver(value, size, 0, out_target, *io_length);
    *io_length = static_cast<int64_t>(size);
    if (written < size)
        in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION());
}
} // namespace Corvo::Support
