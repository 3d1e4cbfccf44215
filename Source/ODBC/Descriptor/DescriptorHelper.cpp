/*
 * Classifies descriptor field identifiers and converts between ODBC type codes for the descriptor
 * code. A compile-time catalogue, kept sorted by identifier and searched by binary search, gives
 * each field it knows a storage type, a string flag and a log name. Identifiers outside the
 * catalogue are typed through the connection's type utilities and named from a second table. The
 * type functions derive verbose types and datetime or interval subcodes from concise types and
 * back, and swap the date and time codes between their ODBC 2 and ODBC 3 forms. Failures leave as
 * exceptions that carry a diagnostic state or message key, for callers to turn into return codes.
 */
#include "Descriptor/DescriptorHelper.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "Corvo.h"
#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"
#include "IDiagnosticSink.h"
#include "ODBCDiagStates.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Variant.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// One catalogue row. m_isString is true exactly for the rows typed DESC_FIELD_WSTRING, and
// IsStringField reads this flag rather than m_type.
struct FieldInfo
{
    int16_t m_id;
    const char* m_name; // null: not in the field-name table
    DescFieldType m_type;
    bool m_isString;
};

// The fixed catalogue, ordered by identifier. The driver-typed identifiers (SQL_DESC_MAXIMUM_SCALE,
// the collation and character-set fields ...) are absent: the connection types them.
#define CORVO_DESC_FIELDS(X)                                                                                           \
    X(SQL_DESC_CONCISE_TYPE, "SQL_DESC_CONCISE_TYPE", DESC_FIELD_INT16, false)                                         \
    X(SQL_COLUMN_LENGTH, "SQL_COLUMN_LENGTH", DESC_FIELD_INT_NATIVE, false)                                            \
    X(SQL_COLUMN_PRECISION, "SQL_COLUMN_PRECISION", DESC_FIELD_INT32, false)                                           \
    X(SQL_COLUMN_SCALE, "SQL_COLUMN_SCALE", DESC_FIELD_INT16, false)                                                   \
    X(SQL_DESC_DISPLAY_SIZE, "SQL_DESC_DISPLAY_SIZE", DESC_FIELD_INT_NATIVE, false)                                    \
    X(SQL_DESC_UNSIGNED, "SQL_DESC_UNSIGNED", DESC_FIELD_INT16, false)                                                 \
    X(SQL_DESC_FIXED_PREC_SCALE, "SQL_DESC_FIXED_PREC_SCALE", DESC_FIELD_INT16, false)                                 \
    X(SQL_DESC_UPDATABLE, "SQL_DESC_UPDATABLE", DESC_FIELD_INT16, false)                                               \
    X(SQL_DESC_AUTO_UNIQUE_VALUE, "SQL_DESC_AUTO_UNIQUE_VALUE", DESC_FIELD_INT32, false)                               \
    X(SQL_DESC_CASE_SENSITIVE, "SQL_DESC_CASE_SENSITIVE", DESC_FIELD_INT32, false)                                     \
    X(SQL_DESC_SEARCHABLE, "SQL_DESC_SEARCHABLE", DESC_FIELD_INT16, false)                                             \
    X(SQL_DESC_TYPE_NAME, "SQL_DESC_TYPE_NAME", DESC_FIELD_WSTRING, true)                                              \
    X(SQL_DESC_TABLE_NAME, "SQL_DESC_TABLE_NAME", DESC_FIELD_WSTRING, true)                                            \
    X(SQL_DESC_SCHEMA_NAME, "SQL_DESC_SCHEMA_NAME", DESC_FIELD_WSTRING, true)                                          \
    X(SQL_DESC_CATALOG_NAME, "SQL_DESC_CATALOG_NAME", DESC_FIELD_WSTRING, true)                                        \
    X(SQL_DESC_LABEL, "SQL_DESC_LABEL", DESC_FIELD_WSTRING, true)                                                      \
    X(SQL_DESC_ARRAY_SIZE, "SQL_DESC_ARRAY_SIZE", DESC_FIELD_UINT_NATIVE, false)                                       \
    X(SQL_DESC_ARRAY_STATUS_PTR, "SQL_DESC_ARRAY_STATUS_PTR", DESC_FIELD_POINTER, false)                               \
    X(SQL_DESC_BASE_COLUMN_NAME, "SQL_DESC_BASE_COLUMN_NAME", DESC_FIELD_WSTRING, true)                                \
    X(SQL_DESC_BASE_TABLE_NAME, "SQL_DESC_BASE_TABLE_NAME", DESC_FIELD_WSTRING, true)                                  \
    X(SQL_DESC_BIND_OFFSET_PTR, "SQL_DESC_BIND_OFFSET_PTR", DESC_FIELD_POINTER, false)                                 \
    X(SQL_DESC_BIND_TYPE, "SQL_DESC_BIND_TYPE", DESC_FIELD_UINT_NATIVE, false)                                         \
    X(SQL_DESC_DATETIME_INTERVAL_PRECISION, "SQL_DESC_DATETIME_INTERVAL_PRECISION", DESC_FIELD_INT32, false)           \
    X(SQL_DESC_LITERAL_PREFIX, "SQL_DESC_LITERAL_PREFIX", DESC_FIELD_WSTRING, true)                                    \
    X(SQL_DESC_LITERAL_SUFFIX, "SQL_DESC_LITERAL_SUFFIX", DESC_FIELD_WSTRING, true)                                    \
    X(SQL_DESC_LOCAL_TYPE_NAME, "SQL_DESC_LOCAL_TYPE_NAME", DESC_FIELD_WSTRING, true)                                  \
    X(SQL_DESC_NUM_PREC_RADIX, "SQL_DESC_NUM_PREC_RADIX", DESC_FIELD_INT32, false)                                     \
    X(SQL_DESC_PARAMETER_TYPE, "SQL_DESC_PARAMETER_TYPE", DESC_FIELD_INT16, false)                                     \
    X(SQL_DESC_ROWS_PROCESSED_PTR, "SQL_DESC_ROWS_PROCESSED_PTR", DESC_FIELD_POINTER, false)                           \
    X(SQL_DESC_ROWVER, "SQL_DESC_ROWVER", DESC_FIELD_INT16, false)                                                     \
    X(SQL_DESC_COUNT, "SQL_DESC_COUNT", DESC_FIELD_INT16, false)                                                       \
    X(SQL_DESC_TYPE, "SQL_DESC_TYPE", DESC_FIELD_INT16, false)                                                         \
    X(SQL_DESC_LENGTH, "SQL_DESC_LENGTH", DESC_FIELD_UINT_NATIVE, false)                                               \
    X(SQL_DESC_OCTET_LENGTH_PTR, "SQL_DESC_OCTET_LENGTH_PTR", DESC_FIELD_POINTER, false)                               \
    X(SQL_DESC_PRECISION, "SQL_DESC_PRECISION", DESC_FIELD_INT16, false)                                               \
    X(SQL_DESC_SCALE, "SQL_DESC_SCALE", DESC_FIELD_INT16, false)                                                       \
    X(SQL_DESC_DATETIME_INTERVAL_CODE, "SQL_DESC_DATETIME_INTERVAL_CODE", DESC_FIELD_INT16, false)                     \
    X(SQL_DESC_NULLABLE, "SQL_DESC_NULLABLE", DESC_FIELD_INT16, false)                                                 \
    X(SQL_DESC_INDICATOR_PTR, "SQL_DESC_INDICATOR_PTR", DESC_FIELD_POINTER, false)                                     \
    X(SQL_DESC_DATA_PTR, "SQL_DESC_DATA_PTR", DESC_FIELD_POINTER, false)                                               \
    X(SQL_DESC_NAME, "SQL_DESC_NAME", DESC_FIELD_WSTRING, true)                                                        \
    X(SQL_DESC_UNNAMED, "SQL_DESC_UNNAMED", DESC_FIELD_INT16, false)                                                   \
    X(SQL_DESC_OCTET_LENGTH, "SQL_DESC_OCTET_LENGTH", DESC_FIELD_INT_NATIVE, false)                                    \
    X(SQL_DESC_ALLOC_TYPE, "SQL_DESC_ALLOC_TYPE", DESC_FIELD_INT16, false)                                             \
    X(SQL_DESC_DATA_SOURCE_TYPE, "SQL_DESC_DATA_SOURCE_TYPE", DESC_FIELD_INT16, false)                                 \
    X(SQL_DESC_CHAR_ENCODING, nullptr, DESC_FIELD_INT32, false)                                                        \
    X(SQL_DESC_AUX_TYPE_INFO, nullptr, DESC_FIELD_INT16, false)

// Each X(...) row becomes one FieldInfo initializer, with the identifier narrowed to int16_t, so
// FIELDS holds the 47 rows in the order written above.
#define CORVO_DESC_FIELD_ROW(id, name, type, isString) FieldInfo{static_cast<int16_t>(id), name, type, isString},
constexpr FieldInfo FIELDS[] = {CORVO_DESC_FIELDS(CORVO_DESC_FIELD_ROW)};
#undef CORVO_DESC_FIELD_ROW

// The names of the driver-typed identifiers, which the log knows although the catalogue does not type them.
constexpr std::pair<int16_t, const char*> DRIVER_TYPED_NAMES[] = {
    {SQL_DESC_MAXIMUM_SCALE, "SQL_DESC_MAXIMUM_SCALE"},
    {SQL_DESC_MINIMUM_SCALE, "SQL_DESC_MINIMUM_SCALE"},
    {36, "SQL_DESC_MIME_TYPE"},
    {1015, "SQL_DESC_COLLATION_CATALOG"},
    {1016, "SQL_DESC_COLLATION_SCHEMA"},
    {1017, "SQL_DESC_COLLATION_NAME"},
    {1018, "SQL_DESC_CHARACTER_SET_CATALOG"},
    {1019, "SQL_DESC_CHARACTER_SET_SCHEMA"},
    {1020, "SQL_DESC_CHARACTER_SET_NAME"},
    {1026, "SQL_DESC_USER_DEFINED_TYPE_CATALOG"},
    {1027, "SQL_DESC_USER_DEFINED_TYPE_SCHEMA"},
    {1028, "SQL_DESC_USER_DEFINED_TYPE_NAME"},
};

// Counts the names the log can print: the 12 driver-typed names plus the 45 catalogue rows that
// have a name. The two rows with a null name are left out, which gives 57.
constexpr std::size_t CountNamed()
{
    std::size_t count = std::size(DRIVER_TYPED_NAMES);
    for (const FieldInfo& field : FIELDS)
    {
        count += (nullptr != field.m_name) ? 1 : 0;
    }
    return count;
}
// Adding a row, or giving a row a name, without updating this count stops the build, so the two
// name tables cannot drift apart unnoticed.
static_assert(CountNamed() == 57, "the field-name table holds 57 names");
// FindField's lower_bound is only correct on ascending identifiers, so a row inserted out of order
// fails here at compile time instead of failing lookups at run time.
static_assert(std::is_sorted(std::begin(FIELDS), std::end(FIELDS),
                             [](const FieldInfo& a, const FieldInfo& b) { return a.m_id < b.m_id; }));

// Binary search over the sorted catalogue. Returns nullptr for any identifier without a row,
// including the driver-typed ones.
const FieldInfo* FindField(int16_t in_field)
{
    // lower_bound yields the first row whose identifier is not below in_field, which may be the
    // next larger identifier or the end.
    const auto it = std::lower_bound(std::begin(FIELDS), std::end(FIELDS), in_field,
                                     [](const FieldInfo& in_info, int16_t in_id) { return in_info.m_id < in_id; });
    // The equality test rejects that neighbour. An identifier falling between two rows lands on
    // the larger row and returns nullptr.
    return ((std::end(FIELDS) != it) && (it->m_id == in_field)) ? it : nullptr;
}

// Raises the inconsistent-descriptor-information error with the given message key. Being noreturn,
// callers need no value after the call.
[[noreturn]] void ThrowHY021(const char16_t* in_key)
{
    throw(ErrorException(DIAG_INCONSISTENT_DSCPTR_INFO, ODBC_ERROR, corvo_wstring(in_key)));
}
} // namespace

// Gives a field's storage type. Catalogue rows win, and only identifiers missing from the
// catalogue ask the connection's utilities.
DescFieldType DescriptorHelper::MapToDescFieldType(int16_t in_field, const SqlDataTypeUtilities* in_utilities)
{
    if (const FieldInfo* info = FindField(in_field))
    {
        return info->m_type;
    }
    // The base type utilities type every driver-defined field as a 32-bit unsigned value.
    const int32_t attributeType =
        (nullptr != in_utilities) ? in_utilities->GetCustomValue() : static_cast<int32_t>(ATTR_UINT32);
    return MapAttributeTypeToDescFieldType(attributeType);
}

// Maps each of the eight attribute types one to one onto a field type. Any other value, such as an
// unrecognised custom value from the utilities, throws the invalid-field-identifier error.
DescFieldType DescriptorHelper::MapAttributeTypeToDescFieldType(int32_t in_attributeType)
{
    switch (in_attributeType)
    {
        case ATTR_POINTER:
            return DESC_FIELD_POINTER;
        case ATTR_WSTRING:
            return DESC_FIELD_WSTRING;
        case ATTR_INT32:
            return DESC_FIELD_INT32;
        case ATTR_UINT32:
            return DESC_FIELD_UINT32;
        case ATTR_INT16:
            return DESC_FIELD_INT16;
        case ATTR_UINT16:
            return DESC_FIELD_UINT16;
        case ATTR_INT_NATIVE:
            return DESC_FIELD_INT_NATIVE;
        case ATTR_UINT_NATIVE:
            return DESC_FIELD_UINT_NATIVE;
        default:
            throw(ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent"));
    }
}

// False for every identifier outside the catalogue, even when the connection types it as a wide
// string, because only catalogue rows carry the flag.
bool DescriptorHelper::IsStringField(int16_t in_field)
{
    const FieldInfo* info = FindField(in_field);
    return (nullptr != info) && info->m_isString;
}

// "Known" means present in the catalogue. SQL_DESC_MAXIMUM_SCALE and the other driver-typed
// identifiers return false here, although GetFieldIdentifierName has names for them.
bool DescriptorHelper::IsKnownField(int16_t in_field)
{
    return nullptr != FindField(in_field);
}

// Rewrites only the three datetime concise types to the form the environment's version expects and
// passes every other type through. For example, SQL_TYPE_DATE under SQL_OV_ODBC2 becomes SQL_DATE.
int16_t DescriptorHelper::AdaptConciseTypeWithOdbcVersion(int16_t in_conciseType, int32_t in_odbcVersion)
{
    if (SQL_OV_ODBC2 == in_odbcVersion)
    {
        switch (in_conciseType)
        {
            case SQL_TYPE_DATE:
                return SQL_DATE;
            case SQL_TYPE_TIME:
                return SQL_TIME;
            case SQL_TYPE_TIMESTAMP:
                return SQL_TIMESTAMP;
            default:
                return in_conciseType;
        }
    }
    // SQL_OV_ODBC3_80 takes the same ODBC 3 forms as SQL_OV_ODBC3. For example, SQL_TIMESTAMP
    // becomes SQL_TYPE_TIMESTAMP.
    if ((SQL_OV_ODBC3 == in_odbcVersion) || (SQL_OV_ODBC3_80 == in_odbcVersion))
    {
        switch (in_conciseType)
        {
            case SQL_DATE:
                return SQL_TYPE_DATE;
            case SQL_TIME:
                return SQL_TYPE_TIME;
            case SQL_TIMESTAMP:
                return SQL_TYPE_TIMESTAMP;
            default:
                return in_conciseType;
        }
    }
    // Any other version value is an internal failure (GenErr1) and not a descriptor error, since
    // the version comes from the environment and not from the caller's arguments.
    throw(ODBCInternalException(
        LocalizableDiagnostic(ODBC_ERROR, u"GenErr1", std::vector<corvo_wstring>{u"Invalid ODBC version value."})));
}

// The subcode is validated before the arithmetic so that a bad subcode cannot produce some
// unrelated type code. Subcode 1 gives SQL_TYPE_DATE, and subcode 3 gives SQL_TYPE_DATE + 2, which
// is SQL_TYPE_TIMESTAMP in the ODBC headers.
int16_t DescriptorHelper::GetDatetimeConciseType(int16_t in_subcode)
{
    if (!IsValidDatetimeSubcode(in_subcode))
    {
        ThrowHY021(u"InvalidDatetimeSubcodeIdent");
    }
    return static_cast<int16_t>(SQL_TYPE_DATE + in_subcode - 1);
}

// Interval concise codes here are 100 plus the subcode, so subcode 3 gives 103. A subcode that
// fails validation raises the inconsistent-descriptor error.
int16_t DescriptorHelper::GetIntervalConciseType(int16_t in_subcode)
{
    if (!IsValidIntervalSubcode(in_subcode))
    {
        ThrowHY021(u"InvalidIntevalSubcodeIdent");
    }
    return static_cast<int16_t>(100 + in_subcode);
}

// Collapses a concise type to its verbose type. Datetime types of both ODBC generations give
// SQL_DATETIME, the 101 to 113 block gives SQL_INTERVAL, and any other type is its own verbose
// type.
int16_t DescriptorHelper::GetVerboseType(int16_t in_conciseType)
{
    if (((SQL_DATE <= in_conciseType) && (in_conciseType <= SQL_TIMESTAMP)) ||
        ((SQL_TYPE_DATE <= in_conciseType) && (in_conciseType <= SQL_TYPE_TIMESTAMP)))
    {
        return SQL_DATETIME;
    }
    // The same 101 to 113 block that GetIntervalConciseType produces from valid subcodes.
    if ((101 <= in_conciseType) && (in_conciseType <= 113))
    {
        return SQL_INTERVAL;
    }
    return in_conciseType;
}

// Inverse of the concise-type builders. SQL_TIMESTAMP gives 3, SQL_TYPE_TIME gives 2 and 105 gives
// 5, while a non-datetime, non-interval type gives 0.
int16_t DescriptorHelper::GetDatetimeIntervalCode(int16_t in_conciseType)
{
    if ((SQL_DATE <= in_conciseType) && (in_conciseType <= SQL_TIMESTAMP))
    {
        return static_cast<int16_t>(in_conciseType - SQL_DATE + 1);
    }
    if ((SQL_TYPE_DATE <= in_conciseType) && (in_conciseType <= SQL_TYPE_TIMESTAMP))
    {
        return static_cast<int16_t>(in_conciseType - SQL_TYPE_DATE + 1);
    }
    if ((101 <= in_conciseType) && (in_conciseType <= 113))
    {
        return static_cast<int16_t>(in_conciseType - 100);
    }
    return 0;
}

// Copies a wide string into a caller buffer as SQLWCHAR. Lengths count characters or bytes
// according to in_lengthsInChars, and the reported length is always the full string's length,
// whether or not the copy was cut short.
void DescriptorHelper::ExtractStringField(DSI::IDiagnosticSink* in_listener, const corvo_wstring& in_value,
                                          int32_t in_bufferLength, void* out_buffer, int32_t* out_length,
                                          bool in_lengthsInChars)
{
    ODBCStringConverter* converter = Platform::GetPlatform()->GetODBCStringConverter();
    const bool inBytes = !in_lengthsInChars;
    // A null buffer is a length-only query. In that case the buffer length is never checked, so a
    // negative value passes.
    if (nullptr != out_buffer)
    {
        // A negative size alongside a real buffer raises the invalid string-or-buffer-length error
        // before anything is written.
        if (in_bufferLength < 0)
        {
            throw(ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen"));
        }
        bool truncated = false;
        converter->ConvertWStringToSQLWCHARString(in_value, out_buffer, in_bufferLength, inBytes, truncated);
        // Truncation is reported as a warning and not an error. With no listener it is silent, and
        // the caller sees it only by comparing *out_length with in_bufferLength.
        if (truncated && (nullptr != in_listener))
        {
            in_listener->PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, ODBC_ERROR, u"StrRightTruncWarn", -1, -1);
        }
    }
    // Filled even after truncation, so the caller can size a retry from it.
    if (nullptr != out_length)
    {
        *out_length = converter->GetLengthAsSQLWCHARString(in_value, inBytes);
    }
}

// Membership in the fixed set of standard C type codes listed below, SQL_C_DEFAULT included.
bool DescriptorHelper::IsStandardCType(int16_t in_cType)
{
    static constexpr int16_t C_TYPES[] = {SQL_C_CHAR,
                                          SQL_C_WCHAR,
                                          SQL_C_BINARY,
                                          SQL_C_NUMERIC,
                                          SQL_C_BIT,
                                          SQL_C_TINYINT,
                                          SQL_C_STINYINT,
                                          SQL_C_UTINYINT,
                                          SQL_C_SBIGINT,
                                          SQL_C_UBIGINT,
                                          SQL_C_SHORT,
                                          SQL_C_SSHORT,
                                          SQL_C_USHORT,
                                          SQL_C_LONG,
                                          SQL_C_SLONG,
                                          SQL_C_ULONG,
                                          SQL_C_FLOAT,
                                          SQL_C_DOUBLE,
                                          SQL_C_DATE,
                                          SQL_C_TIME,
                                          SQL_C_TIMESTAMP,
                                          SQL_C_TYPE_DATE,
                                          SQL_C_TYPE_TIME,
                                          SQL_C_TYPE_TIMESTAMP,
                                          SQL_C_DEFAULT,
                                          SQL_C_GUID,
                                          SQL_C_INTERVAL_YEAR,
                                          SQL_C_INTERVAL_MONTH,
                                          SQL_C_INTERVAL_DAY,
                                          SQL_C_INTERVAL_HOUR,
                                          SQL_C_INTERVAL_MINUTE,
                                          SQL_C_INTERVAL_SECOND,
                                          SQL_C_INTERVAL_YEAR_TO_MONTH,
                                          SQL_C_INTERVAL_DAY_TO_HOUR,
                                          SQL_C_INTERVAL_DAY_TO_MINUTE,
                                          SQL_C_INTERVAL_DAY_TO_SECOND,
                                          SQL_C_INTERVAL_HOUR_TO_MINUTE,
                                          SQL_C_INTERVAL_HOUR_TO_SECOND,
                                          SQL_C_INTERVAL_MINUTE_TO_SECOND};
    // Linear scan, since the list is not sorted; for example, SQL_C_GUID is found while a
    // driver-specific C type code is not.
    return std::find(std::begin(C_TYPES), std::end(C_TYPES), in_cType) != std::end(C_TYPES);
}

// Name for log messages only. It never throws, and an identifier found in neither table yields
// "Unknown FieldIdentifier".
const char* DescriptorHelper::GetFieldIdentifierName(int16_t in_field)
{
    // SQL_DESC_CHAR_ENCODING and SQL_DESC_AUX_TYPE_INFO have catalogue rows with a null name, so
    // they fall through to the driver-typed table and from there to the unknown text.
    if (const FieldInfo* info = FindField(in_field); (nullptr != info) && (nullptr != info->m_name))
    {
        return info->m_name;
    }
    // Linear scan of the twelve driver-typed names, which the catalogue does not hold.
    for (const auto& [id, name] : DRIVER_TYPED_NAMES)
    {
        if (id == in_field)
        {
            return name;
        }
    }
    return "Unknown FieldIdentifier";
}
} // namespace Corvo::ODBC
