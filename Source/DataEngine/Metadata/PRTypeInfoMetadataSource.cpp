/*
 * Answers the type-info catalog function from a fixed table of types instead of querying the
 * server. The constructor copies each table row that the server's capabilities allow and resolves
 * its placeholder type and size from the connection settings. It also maps date and time codes
 * down for ODBC 2 callers and keeps only rows of the requested type. Move then steps forward
 * through m_rows, and GetMetadata serves the current row's cells by column tag, deriving several
 * columns from the row's SQL type.
 */
#include "Metadata/PRTypeInfoMetadataSource.h"

#include <iterator>

#include "DSIException.h"
#include "DSITypeUtilities.h"
#include "NumberConverter.h"
#include "PRConnectionSettings.h"
#include "PRTypeNames.h"

#include <sql.h>
#include <sqlext.h>

namespace Corvo::Presto {

using Support::corvo_wstring;
using Support::SqlData;

namespace {
// Placeholders the row table resolves from the connection.
constexpr int16_t CHAR_TYPE = -1000;
constexpr int16_t VARCHAR_TYPE = -1001;
// VARCHAR_LENGTH and COMPLEX_LENGTH are resolved in the constructor to m_maxDefaultVarCharLength
// and m_maxComplexTypeColumnLength respectively.
constexpr int32_t VARCHAR_LENGTH = -1;
constexpr int32_t COMPLEX_LENGTH = -2;

// Names the server capability a row depends on; Always rows are kept on every server.
enum class Condition : uint8_t
{
    Always,
    Decimal,
    TinyIntSmallInt,
    Integer,
    FloatOrReal,
    Char,
};

struct TypeRowDef
{
    PRTypeInfoRow m_row;
    Condition m_condition;
};

// Serves as both the literal prefix and the literal suffix of the character-like rows.
constexpr const char16_t* Q = u"'";

// Fills the remaining fields of the row with fixed values, so table entries list only what
// differs. The defaults are searchable 2, no prefix, suffix or create parameters,
// case-insensitive, maximum scale 0 and user data type 0.
constexpr PRTypeInfoRow Row(const char16_t* in_name, int16_t in_type, int32_t in_size, int16_t in_searchable = 2,
                            const char16_t* in_prefix = nullptr, const char16_t* in_suffix = nullptr,
                            const char16_t* in_params = nullptr, int16_t in_caseSensitive = 0,
                            int16_t in_maximumScale = 0, int16_t in_userDataType = 0)
{
    return PRTypeInfoRow{in_name,       in_type, in_size, in_prefix, in_suffix, in_params,       1,  in_caseSensitive,
                         in_searchable, 0,       0,       -1,        0,         in_maximumScale, -1, in_userDataType};
}

// Rows come out in this order, after the constructor drops those that the server or the request
// rules out. The complex types array, map, row and json share the placeholder character type and
// differ only by user data type.
constexpr TypeRowDef TYPE_ROWS[] = {
    {Row(u"boolean", SQL_BIT, 1), Condition::Always},
    {Row(u"bigint", SQL_BIGINT, 19), Condition::Always},
    {Row(u"double", SQL_DOUBLE, 53), Condition::Always},
    {Row(u"decimal", SQL_DECIMAL, 38, 2, nullptr, nullptr, u"PRECISION,SCALE", 0, 38), Condition::Decimal},
    {Row(u"tinyint", SQL_TINYINT, 3), Condition::TinyIntSmallInt},
    {Row(u"smallint", SQL_SMALLINT, 5), Condition::TinyIntSmallInt},
    {Row(u"integer", SQL_INTEGER, 10), Condition::Integer},
    {Row(u"real", SQL_REAL, 24), Condition::FloatOrReal},
    {Row(u"varchar", VARCHAR_TYPE, VARCHAR_LENGTH, 3, Q, Q, u"max length"), Condition::Always},
    {Row(u"array", VARCHAR_TYPE, COMPLEX_LENGTH, 3, Q, Q, u"max length", 1, 0, PR_UDT_ARRAY), Condition::Always},
    {Row(u"map", VARCHAR_TYPE, COMPLEX_LENGTH, 3, Q, Q, u"max length", 1, 0, PR_UDT_MAP), Condition::Always},
    {Row(u"row", VARCHAR_TYPE, COMPLEX_LENGTH, 3, Q, Q, u"max length", 1, 0, PR_UDT_ROW), Condition::Always},
    {Row(u"json", VARCHAR_TYPE, COMPLEX_LENGTH, 3, Q, Q, u"max length", 1, 0, PR_UDT_JSON), Condition::Always},
    {Row(u"time with time zone", VARCHAR_TYPE, VARCHAR_LENGTH, 3, Q, Q, u"max length", 0, 0,
         PR_UDT_TIME_WITH_TIME_ZONE),
     Condition::Always},
    {Row(u"timestamp with time zone", VARCHAR_TYPE, VARCHAR_LENGTH, 3, Q, Q, u"max length", 0, 0,
         PR_UDT_TIMESTAMP_WITH_TIME_ZONE),
     Condition::Always},
    {Row(u"ipaddress", VARCHAR_TYPE, VARCHAR_LENGTH, 3, Q, Q, u"max length", 0, 0, PR_UDT_IPADDRESS),
     Condition::Always},
    {Row(u"uuid", VARCHAR_TYPE, VARCHAR_LENGTH, 3, Q, Q, u"max length", 0, 0, PR_UDT_UUID), Condition::Always},
    {Row(u"char", CHAR_TYPE, 255, 3, Q, Q, u"LENGTH", 1), Condition::Char},
    // Trino's binary literal is X'...'.
    {Row(u"varbinary", SQL_VARBINARY, 2048, 2, u"X'", Q, u"max length"), Condition::Always},
    {Row(u"hyperloglog", SQL_VARBINARY, 2048, 2, u"X'", Q, u"max length", 0, 0, PR_UDT_HYPERLOGLOG), Condition::Always},
    {Row(u"p4hyperloglog", SQL_VARBINARY, 2048, 2, u"X'", Q, u"max length", 0, 0, PR_UDT_P4HYPERLOGLOG),
     Condition::Always},
    {Row(u"setdigest", SQL_VARBINARY, 2048, 2, u"X'", Q, u"max length", 0, 0, PR_UDT_SETDIGEST), Condition::Always},
    {Row(u"qdigest", SQL_VARBINARY, 2048, 2, u"X'", Q, u"max length", 0, 0, PR_UDT_QDIGEST), Condition::Always},
    {Row(u"tdigest", SQL_VARBINARY, 2048, 2, u"X'", Q, u"max length", 0, 0, PR_UDT_TDIGEST), Condition::Always},
    {Row(u"date", SQL_TYPE_DATE, 10), Condition::Always},
    // hh:mm:ss.fffffffff and yyyy-mm-dd hh:mm:ss.fffffffff: the driver carries nine fraction digits.
    {Row(u"time", SQL_TYPE_TIME, 18, 2, nullptr, nullptr, nullptr, 0, 9), Condition::Always},
    {Row(u"timestamp", SQL_TYPE_TIMESTAMP, 29, 2, nullptr, nullptr, nullptr, 0, 9), Condition::Always},
    {Row(u"interval year to month", SQL_INTERVAL_YEAR_TO_MONTH, 5), Condition::Always},
    {Row(u"interval day to second", SQL_INTERVAL_DAY_TO_SECOND, 18), Condition::Always},
};
// Pins the row count, so adding or removing an entry fails the build until the count is changed
// too.
static_assert(std::size(TYPE_ROWS) == 29);

bool IsApproximate(int16_t in_type)
{
    return (SQL_FLOAT == in_type) || (SQL_REAL == in_type) || (SQL_DOUBLE == in_type);
}

bool IsExact(int16_t in_type)
{
    return (SQL_NUMERIC == in_type) || (SQL_DECIMAL == in_type);
}

bool IsInteger(int16_t in_type)
{
    return (SQL_TINYINT == in_type) || (SQL_SMALLINT == in_type) || (SQL_INTEGER == in_type) || (SQL_BIGINT == in_type);
}

bool IsNumeric(int16_t in_type)
{
    return IsApproximate(in_type) || IsExact(in_type) || IsInteger(in_type);
}

bool IsTimeOrTimestamp(int16_t in_type)
{
    return (SQL_TIME == in_type) || (SQL_TIMESTAMP == in_type) || (SQL_TYPE_TIME == in_type) ||
           (SQL_TYPE_TIMESTAMP == in_type);
}

bool IsDateTime(int16_t in_type)
{
    return (SQL_TYPE_DATE == in_type) || (SQL_DATE == in_type) || IsTimeOrTimestamp(in_type);
}

bool IsInterval(int16_t in_type)
{
    // The ODBC interval codes run contiguously from SQL_INTERVAL_YEAR to
    // SQL_INTERVAL_MINUTE_TO_SECOND, so one range test covers all of them.
    return (SQL_INTERVAL_YEAR <= in_type) && (in_type <= SQL_INTERVAL_MINUTE_TO_SECOND);
}

// The ODBC 2 date and time codes ask for the ODBC 3 rows.
int16_t RequestedType(int16_t in_type)
{
    // SQL_DATE, SQL_TIME and SQL_TIMESTAMP (9 to 11) become 91 to 93, the SQL_TYPE_ codes; any
    // other value passes through unchanged. For example, 9 gives 91 and 4 stays 4.
    return ((SQL_DATE <= in_type) && (in_type <= SQL_TIMESTAMP)) ? static_cast<int16_t>(in_type + 82) : in_type;
}

// Writes the value straight into the cell's buffer, so T must match the size that the column's
// cell expects. Like every output helper here, it returns false.
template <typename T>
bool OutputNumber(SqlData* io_data, T in_value)
{
    io_data->SetNull(false);
    *static_cast<T*>(io_data->GetBuffer()) = in_value;
    return false;
}

bool OutputNull(SqlData* io_data)
{
    io_data->SetNull(true);
    return false;
}

// A null pointer becomes SQL NULL; otherwise the text goes out as wide varchar, honouring
// in_offset and in_maxSize for piecewise reads.
bool OutputText(const char16_t* in_text, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
{
    if (nullptr == in_text)
        return OutputNull(io_data);
    return DSI::DSITypeUtilities::OutputWVarCharStringData(corvo_wstring(in_text), io_data, in_offset, in_maxSize);
}
} // namespace

PRTypeInfoMetadataSource::PRTypeInfoMetadataSource(const DSI::DSIMetadataRestrictions& in_restrictions,
                                                   const PRConnectionSettings& in_settings, bool in_isODBC3)
    : DSI::DSIMetadataSource(in_restrictions)
{
    int16_t requested = 0;
    // Tag 15 carries the requested type; an absent or NULL restriction leaves 0, which keeps every
    // row.
    const auto found = m_restrictions.find(15);
    if ((m_restrictions.end() != found) && !found->second.IsNull())
        requested = RequestedType(Support::NumberConverter::ConvertWStringToInt16(found->second, true));
    const PRServerCapabilities& capabilities = in_settings.m_capabilities;
    const bool isUnicode = in_settings.m_useUnicodeSqlCharacterTypes;
    for (const TypeRowDef& def : TYPE_ROWS)
    {
        PRTypeInfoRow row = def.m_row;
        // A row whose capability is missing is skipped with continue; the switch's break goes on
        // to resolve the row.
        switch (def.m_condition)
        {
            case Condition::Decimal:
                if (!capabilities.IsDecimalSupported())
                    continue;
                break;
            case Condition::TinyIntSmallInt:
                if (!capabilities.IsTinyIntSmallIntSupported())
                    continue;
                break;
            case Condition::Integer:
                if (!capabilities.IsIntegerSupported())
                    continue;
                break;
            case Condition::FloatOrReal:
                // Float support renames the row to float while its data type stays SQL_REAL; with
                // neither float nor real supported, the row is dropped.
                if (capabilities.IsFloatSupported())
                    row.m_typeName = u"float";
                else if (!capabilities.IsRealSupported())
                    continue;
                break;
            case Condition::Char:
                if (!capabilities.IsCharSupported())
                    continue;
                break;
            case Condition::Always:
                break;
        }
        // Placeholders resolve to the wide types when Unicode SQL character types are enabled, so
        // varchar becomes SQL_WVARCHAR rather than SQL_VARCHAR.
        if (CHAR_TYPE == row.m_dataType)
            row.m_dataType = isUnicode ? SQL_WCHAR : SQL_CHAR;
        else if (VARCHAR_TYPE == row.m_dataType)
            row.m_dataType = isUnicode ? SQL_WVARCHAR : SQL_VARCHAR;
        if (VARCHAR_LENGTH == row.m_columnSize)
            row.m_columnSize = static_cast<int32_t>(in_settings.m_maxDefaultVarCharLength);
        else if (COMPLEX_LENGTH == row.m_columnSize)
            row.m_columnSize = static_cast<int32_t>(in_settings.m_maxComplexTypeColumnLength);
        // ODBC 2 callers get 9, 10 and 11 instead of 91, 92 and 93.
        if (!in_isODBC3 && (SQL_TYPE_DATE <= row.m_dataType) && (row.m_dataType <= SQL_TYPE_TIMESTAMP))
            row.m_dataType = static_cast<int16_t>(row.m_dataType - 82);
        // Both sides are normalized, so an ODBC 2 request for 9 matches a row already mapped to 9,
        // and an ODBC 3 request for 91 matches 91.
        if ((0 != requested) && (RequestedType(requested) != RequestedType(row.m_dataType)))
            continue;
        m_rows.push_back(row);
    }
}

// Moves forward only and ignores direction and offset. The first call lands on row 0 and later
// calls advance once each; past the end, m_current stays at m_rows.size() and every call returns
// false. An empty m_rows makes even the first call return false.
bool PRTypeInfoMetadataSource::Move(int32_t, int64_t)
{
    if (!m_started)
    {
        m_started = true;
        m_current = 0;
    }
    else if (m_current < m_rows.size())
    {
        ++m_current;
    }
    return m_current < m_rows.size();
}

bool PRTypeInfoMetadataSource::GetMetadata(int32_t in_columnTag, SqlData* io_data, int64_t in_offset,
                                           int64_t in_maxSize)
{
    // Before the first Move or past the end, every cell is NULL.
    if (!m_started || (m_current >= m_rows.size()))
        return OutputNull(io_data);
    const PRTypeInfoRow& row = m_rows[m_current];
    const int16_t type = row.m_dataType;
    // The scale columns carry values only for approximate, exact, and time or timestamp types; all
    // other types get NULL.
    const bool hasScale = IsApproximate(type) || IsExact(type) || IsTimeOrTimestamp(type);
    switch (in_columnTag)
    {
        case 15:
            return OutputNumber<int16_t>(io_data, type);
        case 16:
        case 61:
            return OutputText(row.m_typeName, io_data, in_offset, in_maxSize);
        case 17:
            return OutputNumber<int32_t>(io_data, row.m_columnSize);
        // Gives 2 for approximate types, 10 for exact and integer types, and NULL otherwise.
        case 20:
            if (IsApproximate(type))
                return OutputNumber<int32_t>(io_data, 2);
            if (IsExact(type) || IsInteger(type))
                return OutputNumber<int32_t>(io_data, 10);
            return OutputNull(io_data);
        case 21:
            return OutputNumber<int16_t>(io_data, row.m_nullable);
        // Date and time types report SQL_DATETIME, interval types report SQL_INTERVAL, and every
        // other type reports its own code.
        case 23:
            if (IsDateTime(type))
                return OutputNumber<int16_t>(io_data, SQL_DATETIME);
            if (IsInterval(type))
                return OutputNumber<int16_t>(io_data, SQL_INTERVAL);
            return OutputNumber<int16_t>(io_data, type);
        case 24:
            if ((SQL_TYPE_DATE == type) || (SQL_DATE == type))
                return OutputNumber<int16_t>(io_data, SQL_CODE_DATE);
            if ((SQL_TYPE_TIME == type) || (SQL_TIME == type))
                return OutputNumber<int16_t>(io_data, SQL_CODE_TIME);
            if ((SQL_TYPE_TIMESTAMP == type) || (SQL_TIMESTAMP == type))
                return OutputNumber<int16_t>(io_data, SQL_CODE_TIMESTAMP);
            // An interval code minus 100 gives the subcode; for example,
            // SQL_INTERVAL_YEAR_TO_MONTH (107) gives 7.
            if (IsInterval(type))
                return OutputNumber<int16_t>(io_data, static_cast<int16_t>(type - 100));
            return OutputNull(io_data);
        case 53:
            return OutputText(row.m_literalPrefix, io_data, in_offset, in_maxSize);
        case 54:
            return OutputText(row.m_literalSuffix, io_data, in_offset, in_maxSize);
        case 55:
            return OutputText(row.m_createParams, io_data, in_offset, in_maxSize);
        case 56:
            return OutputNumber<int16_t>(io_data, row.m_caseSensitive);
        case 57:
            return OutputNumber<int16_t>(io_data, row.m_searchable);
        case 58:
            // A value of -1 in the row becomes NULL, and non-numeric types always get NULL.
            return (IsNumeric(type) && (-1 != row.m_unsignedAttribute))
                       ? OutputNumber<int16_t>(io_data, row.m_unsignedAttribute)
                       : OutputNull(io_data);
        case 59:
            return OutputNumber<int16_t>(io_data, row.m_fixedPrecScale);
        case 60:
            return (IsNumeric(type) && (-1 != row.m_autoUniqueValue))
                       ? OutputNumber<int16_t>(io_data, row.m_autoUniqueValue)
                       : OutputNull(io_data);
        case 62:
            return hasScale ? OutputNumber<int16_t>(io_data, row.m_minimumScale) : OutputNull(io_data);
        case 63:
            // For the time and timestamp rows this reports 9, the maximum scale set in the table.
            return hasScale ? OutputNumber<int16_t>(io_data, row.m_maximumScale) : OutputNull(io_data);
        case 64:
            // A value of -1 marks no interval precision and yields NULL.
            return (-1 != row.m_intervalPrecision) ? OutputNumber<int16_t>(io_data, row.m_intervalPrecision)
                                                   : OutputNull(io_data);
        case 72:
            return OutputNumber<int16_t>(io_data, row.m_userDataType);
        default:
            // Any tag not handled above is an invalid column and raises BadColumnException
            // carrying the tag number.
            throw DSI::BadColumnException(u"InvalidColumnNum",
                                          {Support::NumberConverter::ConvertInt32ToWString(in_columnTag)}, -1, -1);
    }
}

} // namespace Corvo::Presto
