// One value in an SQL type's buffer layout as text (narrow, UTF-8 or corvo_wstring), and the two
// small text forms the conversion layers share: bytes as hexadecimal digits and the GUID text.
#pragma once

#include "EncodingType.h"
#include "corvo_wstring.h"

#include <cstdint>
#include <string>

namespace Corvo {
namespace Support {

class SqlData;
class SqlDataTypeUtilities;

class TypeConverter
{
public:
    // Two upper-case digits per byte, high nibble first, no terminator; out_chars holds at least
    // twice in_length characters. With in_reverse the bytes are taken last to first.
    static void ConvertBinaryToHexChars(const std::uint8_t* in_bytes, std::uint64_t in_length, char* out_chars,
                                        bool in_reverse = false);

    // in_encoding ENC_INVALID (-1) stands for the default database encoding of the type.
    static std::string ConvertToString(const SqlDataTypeUtilities& in_utilities, const void* in_data,
                                       std::int16_t in_sqlType, std::uint32_t in_length, std::uint32_t in_maxLength,
                                       std::int16_t in_fractionPrecision, std::int16_t in_scale, bool in_isUnsigned,
                                       EncodingType in_encoding);
    static corvo_wstring ConvertToWString(const SqlDataTypeUtilities& in_utilities, const void* in_data,
                                          std::int16_t in_sqlType, std::uint32_t in_length, std::uint32_t in_maxLength,
                                          std::int16_t in_fractionPrecision, std::int16_t in_scale, bool in_isUnsigned,
                                          EncodingType in_encoding);
    static void ConvertToUTF8String(const SqlDataTypeUtilities& in_utilities, SqlData* in_source,
                                    std::string& out_text);
};

// The 36-character GUID text of a 16-byte SQLGUID (a 32-bit, two 16-bit and eight 8-bit fields).
void GuidToCharArray(const void* in_guid, char* out_text, bool in_terminate);
std::string GuidToString(const void* in_guid);

} // namespace Support
} // namespace Corvo
