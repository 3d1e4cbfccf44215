// What the driver reports for one server column: its SQL and TDW type codes and the size,
// precision and scale the type text, the type signature and the settings give. Built from an
// element of a page's "columns" array or from a DESCRIBE OUTPUT row; turned into DSI column
// metadata by the result set.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::Presto {

struct PRColumnSettings
{
    bool m_useUnicodeSqlCharacterTypes = true;
    bool m_removeTypeNameParameters = false;
    uint32_t m_maxComplexTypeColumnLength = 2048;
    uint32_t m_maxDefaultVarCharLength = 2048;
};

struct PRColumnDescription
{
    std::string m_name;
    // The type text the mapping used (lower-cased, parameters removed when the setting says so).
    std::string m_typeName;
    std::string m_catalogName;
    std::string m_schemaName;
    std::string m_tableName;
    int16_t m_sqlType = 0;
    int32_t m_tdwType = 0;
    // Unset values keep the type metadata's defaults.
    std::optional<uint32_t> m_columnSize;
    std::optional<int16_t> m_precision;
    std::optional<int16_t> m_scale;
    std::optional<int16_t> m_intervalLeadingPrecision;
    // Character columns whose size is set are UTF-8.
    bool m_isUtf8 = false;
    // A time or timestamp precision above 9 was cut to 9.
    bool m_isPrecisionTruncated = false;
    // A type without a length of its own (varchar, json, unknown, an array, varbinary): its size is
    // a default (MaxDefaultVarCharLength, MaxComplexTypeColumnLength, 2048 bytes).
    bool m_hasNoLength = false;
};

// The finest fraction the server takes: a time's or timestamp's picoseconds.
inline constexpr int16_t PR_MAX_FRACTION_DIGITS = 12;

// The fraction digits a time or timestamp type text names ("timestamp(6)": 6; 3 without them, as
// the server's default), up to the server's 12.
int16_t TimeFractionDigits(std::string_view in_type);

// The TDW code of an ODBC SQL type the type mapping answers; 0 for any other.
int32_t TdwTypeForSqlType(int16_t in_sqlType);

// An element of "columns": "name", "type" and, for character and decimal columns,
// "typeSignature" are required ("PRJSONParseError" with "<member> member not found.").
PRColumnDescription DescribeJsonColumn(const rapidjson::Value& in_column, const PRColumnSettings& in_settings);

// A row of DESCRIBE OUTPUT (name, catalog, schema, table, type text).
PRColumnDescription DescribeOutputColumn(std::string_view in_name, std::string_view in_catalog,
                                         std::string_view in_schema, std::string_view in_table,
                                         std::string_view in_type, const PRColumnSettings& in_settings);

// The type metadata of a column so described (a marker of its type is described from it too).
std::unique_ptr<Support::SqlTypeMetadata> MakeTypeMetadata(const PRColumnDescription& in_column,
                                                           Support::SqlTypeMetadataFactory& in_factory);

// Whether DESCRIBE OUTPUT describes the row count of a statement without rows rather than a
// column: its only row, a "rows" column of type bigint that comes from no table and is no alias
// (a prepared "SELECT a, count(*) AS rows" keeps its columns, and so does "SELECT count(*) AS rows").
bool IsRowCountMarker(std::string_view in_name, std::string_view in_type, std::string_view in_table, bool in_isAliased,
                      bool in_isOnlyRow);

} // namespace Corvo::Presto
