// The bridge between ODBC type numbers (what applications and descriptors speak) and TDW codes
// (what values, metadata and the registry speak): the maps both ways, the default C type of each
// SQL type, type names for messages, and which ODBC numbers are supported and convertible.
#pragma once

#include <array>
#include <cstdint>

#include "corvo_wstring.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Support {
class SqlConverterFactory;
class SqlDataTypeUtilities;
class TypeMetadata;

// Driver-defined C types start here.
inline constexpr int32_t SQL_DRIVER_C_TYPE_BASE_NUMBER = 0x4000;

class TypeConversionInfo
{
public:
    static constexpr int32_t C_TYPE_MIN = -28;
    static constexpr int32_t C_TYPE_MAX = 113;
    static constexpr size_t MAP_SIZE = C_TYPE_MAX - C_TYPE_MIN + 1;

    // Null collaborators stand for the process-wide ones.
    TypeConversionInfo(const SqlDataTypeUtilities* in_sqlTypeUtils, const SqlConverterFactory* in_factory);
    TypeConversionInfo();

    // The process-wide instance without collaborators.
    static const TypeConversionInfo& GetDefault();

    // The TDW C type used for SQL_C_DEFAULT; a code without one throws "InvalidArgumentParam".
    static int32_t GetCDefaultType(int32_t in_srcTDWType);
    // ODBC number of a TDW code; 0 for codes without one.
    static int16_t GetODBCTypeFromTDWType(int32_t in_tdwType);
    static bool IsSqlType(int32_t in_tdwType) { return in_tdwType > TDW_C_NOTYPE; }
    corvo_wstring GetNameStringForTypeMetadata(const TypeMetadata* in_typeMetadata) const;

    // TDW codes of ODBC numbers; TDW_SQL_NOTYPE when unmapped.
    int32_t GetTDWSqlType(int32_t in_odbcSqlType) const;
    int32_t GetTDWCType(int32_t in_odbcCType) const;

    bool IsSupportedCType(int16_t in_sqlCType) const;
    bool IsSupportedSQLType(int16_t in_sqlType) const;
    // Whether the pair has a converter in the registry; SQL_C_DEFAULT always converts.
    bool CanConvertSqlToC(int16_t in_sqlType, int16_t in_cType) const;
    bool CanConvertCToSql(int16_t in_cType, int16_t in_sqlType) const;

private:
    const SqlConverterFactory& Factory() const;

    std::array<int32_t, MAP_SIZE> m_sqlToTDWMap;
    std::array<int32_t, MAP_SIZE> m_cToTDWMap;
    const SqlConverterFactory* m_converterFactory;
    const SqlDataTypeUtilities* m_sqlTypeUtils;
};
} // namespace Corvo::Support
