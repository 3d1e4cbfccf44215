// The catalogue of descriptor field identifiers (value type, string or not, log name) and the
// small rules on SQL and C type codes that every descriptor kind shares.
#pragma once

#include <cstdint>
#include <cstring>

#include "corvo_wstring.h"

#include "IDiagnosticSink.h"

namespace Corvo::Support {
class SqlDataTypeUtilities;
}

namespace Corvo::ODBC {
// A field value of a fixed-size type to the caller's buffer, and its size to the length.
template <typename T>
inline void WriteValue(T in_value, void* out_value, int32_t* out_length)
{
    if (nullptr != out_value)
    {
        std::memcpy(out_value, &in_value, sizeof(T));
    }
    if (nullptr != out_length)
    {
        *out_length = static_cast<int32_t>(sizeof(T));
    }
}

// A field value of a fixed-size type from the caller's buffer, which may be unaligned.
template <typename T>
inline T ReadValue(const void* in_value)
{
    T value{};
    std::memcpy(&value, in_value, sizeof(T));
    return value;
}

// How a field's value travels: the pointer itself, a text, or an integer of the given width.
enum DescFieldType : uint8_t
{
    DESC_FIELD_POINTER = 0,
    DESC_FIELD_WSTRING = 1,
    DESC_FIELD_INT16 = 2,
    DESC_FIELD_UINT16 = 3,
    DESC_FIELD_INT32 = 4,
    DESC_FIELD_UINT32 = 5,
    DESC_FIELD_INT_NATIVE = 6,
    DESC_FIELD_UINT_NATIVE = 7
};

// The system's own fields beside the ODBC ones.
inline constexpr int16_t SQL_DESC_DATA_SOURCE_TYPE = 16385;
inline constexpr int16_t SQL_DESC_CHAR_ENCODING = 16386;
inline constexpr int16_t SQL_DESC_AUX_TYPE_INFO = 16387;

class DescriptorHelper
{
public:
    // The value type of a field; identifiers outside the fixed catalogue are typed by the
    // connection's type utilities (the base utilities answer 32-bit unsigned).
    static DescFieldType MapToDescFieldType(int16_t in_field, const Support::SqlDataTypeUtilities* in_utilities);
    static DescFieldType MapAttributeTypeToDescFieldType(int32_t in_attributeType);
    static bool IsStringField(int16_t in_field);
    // Whether the identifier is in the fixed catalogue (not typed by the driver).
    static bool IsKnownField(int16_t in_field);

    static int16_t AdaptConciseTypeWithOdbcVersion(int16_t in_conciseType, int32_t in_odbcVersion);
    static int16_t GetDatetimeConciseType(int16_t in_subcode);
    static int16_t GetIntervalConciseType(int16_t in_subcode);
    static int16_t GetVerboseType(int16_t in_conciseType);
    static int16_t GetDatetimeIntervalCode(int16_t in_conciseType);
    static bool IsValidDatetimeSubcode(int16_t in_code) { return (static_cast<uint16_t>(in_code) - 1u) < 3u; }
    static bool IsValidIntervalSubcode(int16_t in_code) { return (static_cast<uint16_t>(in_code) - 1u) < 13u; }

    // Writes a text field into an application buffer in the driver manager's wide encoding; the
    // full length goes to out_length, and a cut text posts 01004 on the listener when given.
    static void ExtractStringField(DSI::IDiagnosticSink* in_listener, const Support::corvo_wstring& in_value,
                                   int32_t in_bufferLength, void* out_buffer, int32_t* out_length,
                                   bool in_lengthsInChars);

    // The C types of ODBC 3.80 (SQL_C_DEFAULT included) that application buffers may hold.
    static bool IsStandardCType(int16_t in_cType);

    // The ODBC name of the field for log lines, or "Unknown FieldIdentifier".
    static const char* GetFieldIdentifierName(int16_t in_field);
};
} // namespace Corvo::ODBC
