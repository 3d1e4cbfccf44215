/*
 * Builds a PRColumnDescription for a result column, either from a page's JSON column object
 * ("name", "type", "typeSignature") or from the separate text parts of an output-column
 * description. Both paths lower-case the type text, optionally strip its parameters, and map it to
 * an ODBC SQL type and then, through TDW_TYPES, to a TDW code. They then fill size, precision,
 * scale and interval precision by type family. MakeTypeMetadata turns the finished description
 * into an SqlTypeMetadata, setting only the optional fields that were filled. TimeFractionDigits
 * and IsRowCountMarker are standalone helpers used by these paths and by callers elsewhere.
 */
#include "PRColumnDescription.h"

#include <algorithm>
#include <charconv>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <vector>

#include "ErrorException.h"
#include "PRAscii.h"
#include "PRConstants.h"
#include "PRTypeNames.h"
#include "TypedDataWrapper/TypeDefs.h"
#include "corvo_wstring.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;

struct TdwMapping
{
    int16_t m_sqlType;
    int32_t m_tdwType;
};

// Searched linearly by TdwTypeForSqlType; an SQL code not listed maps to 0.
constexpr TdwMapping TDW_TYPES[] = {
    {SQL_BIT, Support::TDW_SQL_BIT},
    {SQL_TINYINT, Support::TDW_SQL_STINYINT},
    {SQL_SMALLINT, Support::TDW_SQL_SSMALLINT},
    {SQL_INTEGER, Support::TDW_SQL_SINTEGER},
    {SQL_BIGINT, Support::TDW_SQL_SBIGINT},
    {SQL_REAL, Support::TDW_SQL_REAL},
    {SQL_DOUBLE, Support::TDW_SQL_DOUBLE},
    {SQL_DECIMAL, Support::TDW_SQL_DECIMAL},
    {SQL_INTERVAL_YEAR_TO_MONTH, Support::TDW_SQL_INTERVAL_YEAR_TO_MONTH},
    {SQL_WVARCHAR, Support::TDW_SQL_WVARCHAR},
    {SQL_VARCHAR, Support::TDW_SQL_VARCHAR},
    {SQL_WCHAR, Support::TDW_SQL_WCHAR},
    {SQL_CHAR, Support::TDW_SQL_CHAR},
    {SQL_VARBINARY, Support::TDW_SQL_VARBINARY},
    {SQL_TYPE_DATE, Support::TDW_SQL_TYPE_DATE},
    {SQL_TYPE_TIME, Support::TDW_SQL_TYPE_TIME},
    {SQL_TYPE_TIMESTAMP, Support::TDW_SQL_TYPE_TIMESTAMP},
    {SQL_INTERVAL_DAY_TO_SECOND, Support::TDW_SQL_INTERVAL_DAY_TO_SECOND},
};
// Every answer of the type-name mapping has its code.
static_assert(std::size(TDW_TYPES) == 18);

// Sizes for character types without a length of their own: 255 for fixed char and wchar, 2048 for
// the others.
constexpr uint32_t FIXED_CHAR_DEFAULT_SIZE = 255;
constexpr uint32_t VARIABLE_CHAR_DEFAULT_SIZE = 2048;
constexpr uint32_t BINARY_SIZE = 2048;
// Used when a time or timestamp text has no "(n)", e.g. "timestamp" gives 3.
constexpr int16_t DEFAULT_TIME_PRECISION = 3;
constexpr int16_t MAX_TIME_PRECISION = 9;
constexpr int16_t TIME_SCALE = 12;
// Both interval kinds get the same precision and leading precision, whatever their type text says.
constexpr int16_t INTERVAL_PRECISION = 3;
constexpr int16_t INTERVAL_LEADING_PRECISION = 9;

bool IsCharacterType(int16_t in_sqlType)
{
    return (in_sqlType == SQL_CHAR) || (in_sqlType == SQL_VARCHAR) || (in_sqlType == SQL_WCHAR) ||
           (in_sqlType == SQL_WVARCHAR);
}

bool IsFixedCharacterType(int16_t in_sqlType)
{
    return (in_sqlType == SQL_CHAR) || (in_sqlType == SQL_WCHAR);
}

// A case-sensitive prefix test on the lower-cased text, so any type beginning "row", "map", "json"
// or "array" counts; plain "json" matches here too.
bool IsComplexType(std::string_view in_type)
{
    return StartsWithExact(in_type, "row") || StartsWithExact(in_type, "map") || StartsWithExact(in_type, "json") ||
           StartsWithExact(in_type, "array");
}

// Also used when a member is present but has the wrong JSON kind, so the message names the member
// either way.
[[noreturn]] void ThrowMissingMember(const char* in_member)
{
    throw Support::ErrorException(
        Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError",
        std::vector<corvo_wstring>{corvo_wstring(std::string(in_member) + " member not found.")});
}

// A non-object column or signature is reported as if the member were missing.
const rapidjson::Value& RequiredMember(const rapidjson::Value& in_object, const char* in_member)
{
    if (!in_object.IsObject())
        ThrowMissingMember(in_member);
    const auto member = in_object.FindMember(in_member);
    if (member == in_object.MemberEnd())
        ThrowMissingMember(in_member);
    return member->value;
}

std::string_view RequiredString(const rapidjson::Value& in_object, const char* in_member)
{
    const rapidjson::Value& value = RequiredMember(in_object, in_member);
    if (!value.IsString())
        ThrowMissingMember(in_member);
    return {value.GetString(), value.GetStringLength()};
}

// The leading decimal digits of the text as a number; false when there are none.
bool LeadingNumber(std::string_view in_text, int64_t& out_value)
{
    // from_chars stops at the first non-digit, so "6) with time zone" gives 6; text without
    // leading digits, or a number overflowing int64, gives false.
    const auto [end, error] = std::from_chars(in_text.data(), in_text.data() + in_text.size(), out_value);
    return (error == std::errc()) && (end != in_text.data());
}

// The fraction digits of a time or timestamp column, at most the 9 a value reads (a cut is noted).
void SetTimePrecision(std::string_view in_type, PRColumnDescription& io_column)
{
    // TimeFractionDigits may return up to PR_MAX_FRACTION_DIGITS. Anything above 9 is capped at 9,
    // and m_isPrecisionTruncated records the cut.
    int16_t value = TimeFractionDigits(in_type);
    if (value > MAX_TIME_PRECISION)
    {
        io_column.m_isPrecisionTruncated = true;
        value = MAX_TIME_PRECISION;
    }
    io_column.m_precision = value;
    io_column.m_scale = TIME_SCALE;
}

std::string MappedTypeText(std::string_view in_type, const PRColumnSettings& in_settings)
{
    // Lower-cased so the prefix checks and the name mapping see one spelling, e.g. "VARCHAR(10)"
    // becomes "varchar(10)".
    std::string type = Ascii::LowerCopy(in_type);
    if (in_settings.m_removeTypeNameParameters)
        type = TypeText::RemoveTypeParameters(type);
    return type;
}

void SetTypes(PRColumnDescription& io_column, const PRColumnSettings& in_settings)
{
    // The TDW code follows from the SQL type, so the cell decoders read a column the way its SQL
    // type was chosen here.
    io_column.m_sqlType =
        GetSqlTypeForTypeName(std::string_view(io_column.m_typeName), in_settings.m_useUnicodeSqlCharacterTypes);
    io_column.m_tdwType = TdwTypeForSqlType(io_column.m_sqlType);
}

bool IsInterval(int16_t in_sqlType)
{
    return (in_sqlType == SQL_INTERVAL_YEAR_TO_MONTH) || (in_sqlType == SQL_INTERVAL_DAY_TO_SECOND);
}

bool IsTimeOrTimestamp(int16_t in_sqlType)
{
    return (in_sqlType == SQL_TYPE_TIME) || (in_sqlType == SQL_TYPE_TIMESTAMP);
}

// Reads an argument of the form {"value": n}; any other shape, or a value that is not unsigned,
// gives 0.
int16_t DecimalArgument(const rapidjson::Value& in_argument)
{
    if (in_argument.IsObject())
    {
        const auto value = in_argument.FindMember("value");
        if ((value != in_argument.MemberEnd()) && value->value.IsUint())
            return static_cast<int16_t>(static_cast<uint16_t>(value->value.GetUint()));
    }
    return 0;
}

// Text of any length: a json value, or a marker the server has not typed.
bool HasNoLength(std::string_view in_type)
{
    return ("json" == in_type) || ("unknown" == in_type);
}

// A type without a length of its own takes a default size.
void SetDefaultSize(PRColumnDescription& io_column, uint32_t in_size)
{
    // m_hasNoLength marks a size taken from a default or setting rather than from the type itself.
    io_column.m_columnSize = in_size;
    io_column.m_hasNoLength = true;
}
} // namespace

// Reads the digits after the first "(", e.g. "time(6)" gives 6. A missing or non-numeric argument
// gives 3, and a negative one is clamped to 0.
int16_t TimeFractionDigits(std::string_view in_type)
{
    const size_t open = in_type.find('(');
    int64_t value = DEFAULT_TIME_PRECISION;
    if ((std::string_view::npos == open) || !LeadingNumber(in_type.substr(open + 1), value))
        return DEFAULT_TIME_PRECISION;
    return static_cast<int16_t>(std::clamp<int64_t>(value, 0, PR_MAX_FRACTION_DIGITS));
}

int32_t TdwTypeForSqlType(int16_t in_sqlType)
{
    for (const TdwMapping& mapping : TDW_TYPES)
    {
        if (mapping.m_sqlType == in_sqlType)
            return mapping.m_tdwType;
    }
    return 0;
}

// "name" and "type" must be strings, or "PRJSONParseError" is thrown; "typeSignature" is required
// only for character and decimal columns.
PRColumnDescription DescribeJsonColumn(const rapidjson::Value& in_column, const PRColumnSettings& in_settings)
{
    PRColumnDescription column;
    column.m_name = std::string(RequiredString(in_column, "name"));
    column.m_typeName = MappedTypeText(RequiredString(in_column, "type"), in_settings);
    SetTypes(column, in_settings);
    const std::string_view type(column.m_typeName);

    if (IsInterval(column.m_sqlType))
    {
        column.m_precision = INTERVAL_PRECISION;
        column.m_intervalLeadingPrecision = INTERVAL_LEADING_PRECISION;
    }
    else if (IsCharacterType(column.m_sqlType))
    {
        // Fetched before the branches, so a character column without "typeSignature" throws even
        // when its branch never reads it.
        const rapidjson::Value& signature = RequiredMember(in_column, "typeSignature");
        uint32_t length = 0;
        // Order matters: unknown names, then complex types, then varchar, then untyped text, and
        // only then the length from the text or the signature.
        if (!IsKnownTypeName(type))
            SetDefaultSize(column, in_settings.m_maxDefaultVarCharLength);
        else if (IsComplexType(type))
            SetDefaultSize(column, in_settings.m_maxComplexTypeColumnLength);
        else if (StartsWithExact(type, "varchar"))
        {
            // A bounded varchar reports its own length, as SQLColumns does; the setting sizes the
            // unbounded one.
            if (TypeText::ParseTypeLength(type, length))
                column.m_columnSize = length;
            else
                SetDefaultSize(column, in_settings.m_maxDefaultVarCharLength);
        }
        else if (HasNoLength(type))
            SetDefaultSize(column, VARIABLE_CHAR_DEFAULT_SIZE);
        else if (!signature.IsObject() || !signature.HasMember("literalArguments"))
        {
            // In "with time zone" types the parentheses hold fraction digits, not a length, so the
            // default size is used instead of, e.g., 3 from "time(3) with time zone".
            if (ContainsExact(type, "with time zone") || !TypeText::ParseTypeLength(type, length))
                column.m_columnSize =
                    IsFixedCharacterType(column.m_sqlType) ? FIXED_CHAR_DEFAULT_SIZE : VARIABLE_CHAR_DEFAULT_SIZE;
            else
                column.m_columnSize = length;
        }
        else
        {
            // The first literal argument is taken as the length; any other shape leaves the size
            // unset for the fixed-char fallback below.
            const rapidjson::Value& literals = signature["literalArguments"];
            if (literals.IsArray() && !literals.Empty() && literals[0].IsUint())
                column.m_columnSize = literals[0].GetUint();
        }
        column.m_isUtf8 = true;
        // A char(n) without its length in the text (parameters removed) still has the default.
        if (!column.m_columnSize && IsFixedCharacterType(column.m_sqlType))
            column.m_columnSize = FIXED_CHAR_DEFAULT_SIZE;
    }
    else if (column.m_sqlType == SQL_VARBINARY)
        SetDefaultSize(column, BINARY_SIZE);
    else if (column.m_sqlType == SQL_DECIMAL)
    {
        const rapidjson::Value& signature = RequiredMember(in_column, "typeSignature");
        // The signature's arguments are precision then scale, e.g. [10, 2] for decimal(10,2);
        // fewer than two leaves both unset.
        const auto arguments = signature.IsObject() ? signature.FindMember("arguments") : signature.MemberEnd();
        if (signature.IsObject() && (arguments != signature.MemberEnd()) && arguments->value.IsArray() &&
            (arguments->value.Size() > 1))
        {
            column.m_precision = DecimalArgument(arguments->value[0]);
            column.m_scale = DecimalArgument(arguments->value[1]);
        }
    }
    else if (IsTimeOrTimestamp(column.m_sqlType))
        SetTimePrecision(type, column);
    return column;
}

// Same result shape as DescribeJsonColumn, but built from text alone: lengths and decimal
// arguments are read from the type text, since no signature is available.
PRColumnDescription DescribeOutputColumn(std::string_view in_name, std::string_view in_catalog,
                                         std::string_view in_schema, std::string_view in_table,
                                         std::string_view in_type, const PRColumnSettings& in_settings)
{
    PRColumnDescription column;
    column.m_name = std::string(in_name);
    column.m_catalogName = std::string(in_catalog);
    column.m_schemaName = std::string(in_schema);
    column.m_tableName = std::string(in_table);
    // Lower-cased like the type texts of the pages, so both roads map a type alike.
    column.m_typeName = MappedTypeText(in_type, in_settings);
    SetTypes(column, in_settings);
    const std::string_view type(column.m_typeName);

    if (IsInterval(column.m_sqlType))
    {
        column.m_precision = INTERVAL_PRECISION;
        column.m_intervalLeadingPrecision = INTERVAL_LEADING_PRECISION;
    }
    else if (IsCharacterType(column.m_sqlType))
    {
        uint32_t length = 0;
        if (!IsKnownTypeName(type))
            SetDefaultSize(column, in_settings.m_maxDefaultVarCharLength);
        else if (IsComplexType(type))
            SetDefaultSize(column, in_settings.m_maxComplexTypeColumnLength);
        else if (!ContainsExact(type, "with time zone") && TypeText::ParseTypeLength(type, length))
            column.m_columnSize = length;
        else if (StartsWithExact(type, "varchar"))
            SetDefaultSize(column, in_settings.m_maxDefaultVarCharLength);
        else if (HasNoLength(type))
            SetDefaultSize(column, VARIABLE_CHAR_DEFAULT_SIZE);
        else
            column.m_columnSize =
                IsFixedCharacterType(column.m_sqlType) ? FIXED_CHAR_DEFAULT_SIZE : VARIABLE_CHAR_DEFAULT_SIZE;
        column.m_isUtf8 = true;
    }
    else if (column.m_sqlType == SQL_VARBINARY)
        SetDefaultSize(column, BINARY_SIZE);
    else if (column.m_sqlType == SQL_DECIMAL)
    {
        const size_t open = type.find('(');
        const size_t comma = type.find(',');
        int64_t precision = 0;
        int64_t scale = 0;
        // Needs "(" before ",", e.g. "decimal(10,2)" gives precision 10 and scale 2; anything else
        // leaves both unset.
        if ((std::string_view::npos != open) && (std::string_view::npos != comma) && (open < comma) &&
            LeadingNumber(type.substr(open + 1), precision) && LeadingNumber(type.substr(comma + 1), scale))
        {
            column.m_precision = static_cast<int16_t>(precision);
            column.m_scale = static_cast<int16_t>(scale);
        }
    }
    else if (IsTimeOrTimestamp(column.m_sqlType))
        SetTimePrecision(type, column);
    return column;
}

std::unique_ptr<Support::SqlTypeMetadata> MakeTypeMetadata(const PRColumnDescription& in_column,
                                                           Support::SqlTypeMetadataFactory& in_factory)
{
    // The factory builds the metadata for the SQL type; only the fields the description holds are
    // then overridden.
    std::unique_ptr<Support::SqlTypeMetadata> metadata(in_factory.CreateNewSqlTypeMetadata(in_column.m_sqlType, false));
    // The lower-cased, possibly parameter-stripped text is converted from UTF-8 and used as both
    // the type name and the local type name.
    const corvo_wstring typeName = corvo_wstring::CreateFromUTF8(in_column.m_typeName.data(),
                                                                 static_cast<corvo_int32>(in_column.m_typeName.size()));
    metadata->SetTypeName(typeName);
    metadata->SetLocalTypeName(typeName);
    if (in_column.m_columnSize)
    {
        metadata->SetColumnSize(*in_column.m_columnSize);
        // Text and binary types keep their size as the length: that is what describes them.
        if (metadata->IsAnyCharacterType() || metadata->IsBinaryType())
            metadata->m_length = *in_column.m_columnSize;
    }
    if (in_column.m_precision)
        metadata->SetPrecision(*in_column.m_precision);
    if (in_column.m_scale)
        metadata->SetScale(*in_column.m_scale);
    if (in_column.m_intervalLeadingPrecision)
        metadata->m_intervalPrecision = *in_column.m_intervalLeadingPrecision;
    if (in_column.m_isUtf8)
        metadata->m_encoding = Support::ENC_UTF8;
    // As the server writes them (and SQLGetTypeInfo reports them): X'0102', compared case-sensitively.
    if (metadata->IsBinaryType())
    {
        metadata->SetLiteralPrefix(corvo_wstring(u"X'"));
        metadata->SetLiteralSuffix(corvo_wstring(u"'"));
    }
    // Only character types are reported case-sensitive.
    metadata->SetCaseSensitive(metadata->IsAnyCharacterType());
    return metadata;
}

// True only if all five hold: in_isOnlyRow is set, the column is not aliased, it has no table, its
// name is exactly "rows", and its type is bigint in any letter case.
bool IsRowCountMarker(std::string_view in_name, std::string_view in_type, std::string_view in_table, bool in_isAliased,
                      bool in_isOnlyRow)
{
    return in_isOnlyRow && !in_isAliased && in_table.empty() && (in_name == "rows") && AsciiIEquals(in_type, "bigint");
}

} // namespace Corvo::Presto
