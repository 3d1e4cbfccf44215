/*
 * Turns one SQL-typed value in a buffer into text, either as UTF-8 bytes or as a corvo_wstring.
 * Character values are copied or decoded, using the database default when the encoding is
 * ENC_INVALID. Every other type goes through CommonText, which casts the buffer to the C type or
 * wrapper class for its SQL type and formats it. Binary values become uppercase hex, and GUIDs
 * become the 36-character grouped form. ConvertToUTF8String drives this from a SqlData cell and
 * its metadata.
 */
#include "TypeConverter.h"

#include "Corvo.h"
#include "NumberConverter.h"
#include "Exceptions/SupportErrors.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTime.h"

#include <algorithm>
#include <cstring>

namespace Corvo {
namespace Support {

namespace {

enum OdbcSqlType : std::int16_t
{
    T_CHAR = 1,
    T_VARCHAR = 12,
    T_LONGVARCHAR = -1,
    T_NUMERIC = 2,
    T_DECIMAL = 3,
    T_DATE = 9,
    T_TYPE_DATE = 91,
    T_TIME = 10,
    T_TYPE_TIME = 92,
    T_TIMESTAMP = 11,
    T_TYPE_TIMESTAMP = 93,
    T_GUID = -11,
    T_WCHAR = -8,
    T_WVARCHAR = -9,
    T_WLONGVARCHAR = -10,
    T_BIT = -7,
    T_BINARY = -2,
    T_VARBINARY = -3,
    T_LONGVARBINARY = -4,
    T_INTEGER = 4,
    T_SMALLINT = 5,
    T_TINYINT = -6,
    T_BIGINT = -5,
    T_REAL = 7,
    T_FLOAT = 6,
    T_DOUBLE = 8
};

[[noreturn]] void ThrowBadType()
{
    Errors::ThrowInvalidArgParam("in_sqlType", __FILE__, __LINE__);
}

// in_data must hold exactly the C type its SQL type maps to: TINYINT is one byte, SMALLINT two,
// INTEGER four, BIGINT eight, REAL a float, and FLOAT or DOUBLE a double. in_isUnsigned picks the
// signed or unsigned reading, and any other type throws.
std::string NumberText(const void* in_data, std::int16_t in_sqlType, bool in_isUnsigned)
{
    switch (in_sqlType)
    {
        case T_INTEGER:
            return in_isUnsigned ? NumberConverter::ConvertUInt32ToString(*static_cast<const std::uint32_t*>(in_data))
                                 : NumberConverter::ConvertInt32ToString(*static_cast<const std::int32_t*>(in_data));
        case T_SMALLINT:
            return in_isUnsigned ? NumberConverter::ConvertUInt16ToString(*static_cast<const std::uint16_t*>(in_data))
                                 : NumberConverter::ConvertInt16ToString(*static_cast<const std::int16_t*>(in_data));
        case T_TINYINT:
            return in_isUnsigned ? NumberConverter::ConvertUInt8ToString(*static_cast<const std::uint8_t*>(in_data))
                                 : NumberConverter::ConvertInt8ToString(*static_cast<const std::int8_t*>(in_data));
        case T_BIGINT:
            return in_isUnsigned ? NumberConverter::ConvertUInt64ToString(*static_cast<const std::uint64_t*>(in_data))
                                 : NumberConverter::ConvertInt64ToString(*static_cast<const std::int64_t*>(in_data));
        case T_REAL:
            return NumberConverter::ConvertToString(*static_cast<const float*>(in_data));
        case T_FLOAT:
        case T_DOUBLE:
            return NumberConverter::ConvertToString(*static_cast<const double*>(in_data));
        default:
            ThrowBadType();
    }
}

std::string HexText(const void* in_data, std::uint32_t in_length, std::uint32_t in_maxLength)
{
    // Only enough bytes for in_maxLength digits plus one are converted, and the text is then cut
    // to in_maxLength or to two digits per byte. Example: with in_length 10 and in_maxLength 5,
    // min(3, 10) = 3 bytes give 6 digits and the first 5 are kept; with in_maxLength 40, all 10
    // bytes give 20 digits.
    const std::uint64_t bytes = std::min<std::uint64_t>(in_maxLength / 2 + 1, in_length);
    std::string text(bytes * 2, '\0');
    TypeConverter::ConvertBinaryToHexChars(static_cast<const std::uint8_t*>(in_data), bytes, text.data());
    text.resize(std::min<std::uint64_t>(in_maxLength, 2ull * in_length));
    return text;
}

EncodingType OrDefault(EncodingType in_encoding, EncodingType in_default)
{
    return in_encoding == ENC_INVALID ? in_default : in_encoding;
}

corvo_wstring Decode(const void* in_data, std::uint32_t in_bytes, EncodingType in_encoding)
{
    return corvo_wstring(in_data, NumericCast<corvo_int32>(in_bytes, __PRETTY_FUNCTION__, __FILE__, __LINE__),
                         in_encoding);
}

// The text both forms share; the wide form differs only for character data and TIME.
std::string CommonText(const SqlDataTypeUtilities& in_utilities, const void* in_data, std::int16_t in_sqlType,
                       std::uint32_t in_length, std::uint32_t in_maxLength, std::int16_t in_fractionPrecision,
                       bool in_isUnsigned)
{
    // Types that in_utilities classes as integer or approximate go to NumberText, whose switch
    // throws for any type it does not list.
    if (in_utilities.IsIntegerType(in_sqlType) || in_utilities.IsApproximateNumericType(in_sqlType))
        return NumberText(in_data, in_sqlType, in_isUnsigned);
    switch (in_sqlType)
    {
        case T_NUMERIC:
        case T_DECIMAL:
            return static_cast<const TDWExactNumericType*>(in_data)->ToString();
        case T_DATE:
        case T_TYPE_DATE:
            return static_cast<const TDWDate*>(in_data)->ToString();
        case T_TIME:
        case T_TYPE_TIME:
            // A negative fraction precision is clamped to zero before it becomes the unsigned
            // digit count.
            return static_cast<const TDWTime*>(in_data)->ToString(
                static_cast<std::uint16_t>(std::max<std::int16_t>(0, in_fractionPrecision)), false);
        case T_TIMESTAMP:
        case T_TYPE_TIMESTAMP:
            return static_cast<const TDWTimestamp*>(in_data)->ToString(
                static_cast<std::uint16_t>(std::max<std::int16_t>(0, in_fractionPrecision)), false);
        case T_GUID:
            return GuidToString(in_data);
        case T_BIT:
            // BIT is read as one byte and printed as a decimal number, not as a word.
            return std::to_string(*static_cast<const std::uint8_t*>(in_data));
        case T_BINARY:
        case T_VARBINARY:
        case T_LONGVARBINARY:
            // Binary types are the only ones here that use in_length and in_maxLength.
            return HexText(in_data, in_length, in_maxLength);
        default:
            ThrowBadType();
    }
}

bool IsChar(std::int16_t in_type)
{
    return in_type == T_CHAR || in_type == T_VARCHAR || in_type == T_LONGVARCHAR;
}

bool IsWChar(std::int16_t in_type)
{
    return in_type == T_WCHAR || in_type == T_WVARCHAR || in_type == T_WLONGVARCHAR;
}

} // namespace

void TypeConverter::ConvertBinaryToHexChars(const std::uint8_t* in_bytes, std::uint64_t in_length, char* out_chars,
                                            bool in_reverse)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    for (std::uint64_t i = 0; i < in_length; ++i)
    {
        // With in_reverse the bytes are read last to first, while the digits are still written
        // left to right, high nibble first. out_chars needs 2 * in_length characters and gets no
        // terminator. Example: bytes 0x12 0xAB give "12AB", or "AB12" when reversed.
        const std::uint8_t b = in_bytes[in_reverse ? in_length - 1 - i : i];
        out_chars[2 * i] = DIGITS[b >> 4];
        out_chars[2 * i + 1] = DIGITS[b & 0x0F];
    }
}

void GuidToCharArray(const void* in_guid, char* out_text, bool in_terminate)
{
    // out_text needs 36 characters, or 37 with in_terminate, laid out as groups of 8-4-4-4-12
    // digits with hyphens at 8, 13, 18 and 23.
    const auto* g = static_cast<const std::uint8_t*>(in_guid);
    // The three numeric fields are little-endian in memory: reversed, most significant first.
    TypeConverter::ConvertBinaryToHexChars(g, 4, out_text, true);
    out_text[8] = '-';
    TypeConverter::ConvertBinaryToHexChars(g + 4, 2, out_text + 9, true);
    out_text[13] = '-';
    TypeConverter::ConvertBinaryToHexChars(g + 6, 2, out_text + 14, true);
    out_text[18] = '-';
    // The last two groups, eight bytes in all, are written in memory order.
    TypeConverter::ConvertBinaryToHexChars(g + 8, 2, out_text + 19);
    out_text[23] = '-';
    TypeConverter::ConvertBinaryToHexChars(g + 10, 6, out_text + 24);
    if (in_terminate)
        out_text[36] = 0;
}

std::string GuidToString(const void* in_guid)
{
    char text[37];
    GuidToCharArray(in_guid, text, true);
    return std::string(text, 36);
}

std::string TypeConverter::ConvertToString(const SqlDataTypeUtilities& in_utilities, const void* in_data,
                                           std::int16_t in_sqlType, std::uint32_t in_length, std::uint32_t in_maxLength,
                                           std::int16_t in_fractionPrecision, std::int16_t, bool in_isUnsigned,
                                           EncodingType in_encoding)
{
    // A null buffer yields empty text rather than an error, whatever the type.
    if (!in_data)
        return std::string();
    // The cap applies only to character data; the other types receive both lengths unchanged.
    const std::uint32_t bytes = std::min(in_length, in_maxLength);
    if (IsChar(in_sqlType))
        return std::string(static_cast<const char*>(in_data), bytes);
    if (IsWChar(in_sqlType))
        return Decode(in_data, bytes, OrDefault(in_encoding, corvo_wstring::GetDatabaseWCharEncoding())).GetAsUTF8();
    return CommonText(in_utilities, in_data, in_sqlType, in_length, in_maxLength, in_fractionPrecision, in_isUnsigned);
}

corvo_wstring TypeConverter::ConvertToWString(const SqlDataTypeUtilities& in_utilities, const void* in_data,
                                              std::int16_t in_sqlType, std::uint32_t in_length,
                                              std::uint32_t in_maxLength, std::int16_t in_fractionPrecision,
                                              std::int16_t, bool in_isUnsigned, EncodingType in_encoding)
{
    if (!in_data)
        return corvo_wstring();
    const std::uint32_t bytes = std::min(in_length, in_maxLength);
    if (IsChar(in_sqlType))
        return Decode(in_data, bytes, OrDefault(in_encoding, corvo_wstring::GetDatabaseCharEncoding()));
    if (IsWChar(in_sqlType))
        return Decode(in_data, bytes, OrDefault(in_encoding, corvo_wstring::GetDatabaseWCharEncoding()));
    // In the wide form TIME never prints a fraction, whatever in_fractionPrecision holds, while
    // TIMESTAMP keeps its fraction.
    if (in_sqlType == T_TIME || in_sqlType == T_TYPE_TIME)
        in_fractionPrecision = 0;
    corvo_wstring text;
    text.SetFromUTF8(
        CommonText(in_utilities, in_data, in_sqlType, in_length, in_maxLength, in_fractionPrecision, in_isUnsigned));
    return text;
}

void TypeConverter::ConvertToUTF8String(const SqlDataTypeUtilities& in_utilities, SqlData* in_source,
                                        std::string& out_text)
{
    CORVO_ASSERT(in_source);
    out_text.clear();
    // A null cell and a zero-length cell both give empty text.
    if (in_source->IsNull() || in_source->GetLength() == 0)
        return;
    const SqlTypeMetadata* metadata = in_source->GetMetadata();
    // The maximum passed is twice the data length, so binary data is never cut: n bytes fit in 2n
    // digits. The scale goes to the unnamed parameter, which is ignored.
    if (!metadata->IsCharacterType() && !metadata->IsWideCharacterType())
    {
        out_text = ConvertToString(in_utilities, in_source->GetBuffer(), metadata->GetSqlType(), in_source->GetLength(),
                                   2 * in_source->GetLength(), metadata->GetPrecision(), metadata->GetScale(),
                                   metadata->IsUnsigned(), ENC_INVALID);
        return;
    }
    const EncodingType encoding = static_cast<EncodingType>(metadata->GetEncoding());
    const char* bytes = static_cast<const char*>(in_source->GetBuffer());
    // US-ASCII is a subset of UTF-8, so both are copied without conversion.
    if (encoding == ENC_UTF8 || encoding == ENC_US_ASCII)
    {
        out_text.assign(bytes, in_source->GetLength());
        return;
    }
    // Any other encoding is decoded with the metadata's own encoding and re-encoded as UTF-8. No
    // database default applies here, and the length is not capped.
    out_text = Decode(bytes, in_source->GetLength(), encoding).GetAsAnsiString(ENC_UTF8);
}

} // namespace Support
} // namespace Corvo
