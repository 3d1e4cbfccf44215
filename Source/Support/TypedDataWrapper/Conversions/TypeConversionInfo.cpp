/*
 * Translates ODBC SQL and C type numbers into TDW codes and back, names TDW codes, and answers
 * whether a pair of types converts. The constructor fills two lookup arrays, both indexed from
 * C_TYPE_MIN, from the three mapping tables, and every lookup tests InMap before it calls Index.
 * Questions about whether a pair converts go to the converter factory given, or to the factory's
 * default when none was given. Custom SQL types and their names go to the SQL type utilities
 * given, or to a local default instance. GetDefault holds one shared instance that was built with
 * neither.
 */
#include "TypedDataWrapper/TypeConversionInfo.h"

#include <sql.h>
#include <sqlext.h>

#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Exceptions/SupportErrors.h"

namespace Corvo::Support {
namespace {
// One ODBC number and the TDW code it maps to; several ODBC numbers may share a TDW code, so the
// maps cannot be read backwards.
struct Mapping
{
    int32_t odbc;
    int32_t tdw;
};

// The interval numbers are the same on both sides.
constexpr Mapping INTERVALS_SQL[] = {{101, TDW_SQL_INTERVAL_YEAR},
                                     {102, TDW_SQL_INTERVAL_MONTH},
                                     {103, TDW_SQL_INTERVAL_DAY},
                                     {104, TDW_SQL_INTERVAL_HOUR},
                                     {105, TDW_SQL_INTERVAL_MINUTE},
                                     {106, TDW_SQL_INTERVAL_SECOND},
                                     {107, TDW_SQL_INTERVAL_YEAR_TO_MONTH},
                                     {108, TDW_SQL_INTERVAL_DAY_TO_HOUR},
                                     {109, TDW_SQL_INTERVAL_DAY_TO_MINUTE},
                                     {110, TDW_SQL_INTERVAL_DAY_TO_SECOND},
                                     {111, TDW_SQL_INTERVAL_HOUR_TO_MINUTE},
                                     {112, TDW_SQL_INTERVAL_HOUR_TO_SECOND},
                                     {113, TDW_SQL_INTERVAL_MINUTE_TO_SECOND}};

// SQL_TINYINT maps to the unsigned TDW tinyint, while SMALLINT, INTEGER and BIGINT map to the
// signed codes; SQL_DATE and SQL_TYPE_DATE (likewise TIME and TIMESTAMP) both reach one TDW code,
// so either number is accepted.
constexpr Mapping SQL_TYPES[] = {{SQL_CHAR, TDW_SQL_CHAR},
                                 {SQL_VARCHAR, TDW_SQL_VARCHAR},
                                 {SQL_LONGVARCHAR, TDW_SQL_LONGVARCHAR},
                                 {SQL_WCHAR, TDW_SQL_WCHAR},
                                 {SQL_WVARCHAR, TDW_SQL_WVARCHAR},
                                 {SQL_WLONGVARCHAR, TDW_SQL_WLONGVARCHAR},
                                 {SQL_BIT, TDW_SQL_BIT},
                                 {SQL_BINARY, TDW_SQL_BINARY},
                                 {SQL_VARBINARY, TDW_SQL_VARBINARY},
                                 {SQL_LONGVARBINARY, TDW_SQL_LONGVARBINARY},
                                 {SQL_NUMERIC, TDW_SQL_NUMERIC},
                                 {SQL_DECIMAL, TDW_SQL_DECIMAL},
                                 {SQL_TINYINT, TDW_SQL_UTINYINT},
                                 {SQL_SMALLINT, TDW_SQL_SSMALLINT},
                                 {SQL_INTEGER, TDW_SQL_SINTEGER},
                                 {SQL_BIGINT, TDW_SQL_SBIGINT},
                                 {SQL_REAL, TDW_SQL_REAL},
                                 {SQL_FLOAT, TDW_SQL_FLOAT},
                                 {SQL_DOUBLE, TDW_SQL_DOUBLE},
                                 {SQL_TYPE_DATE, TDW_SQL_TYPE_DATE},
                                 {SQL_DATE, TDW_SQL_TYPE_DATE},
                                 {SQL_TYPE_TIME, TDW_SQL_TYPE_TIME},
                                 {SQL_TIME, TDW_SQL_TYPE_TIME},
                                 {SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP},
                                 {SQL_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP},
                                 {SQL_GUID, TDW_SQL_GUID}};

// SQL_C_TINYINT, SQL_C_SHORT and SQL_C_LONG are signed in ODBC, as the C type metadata has them.
constexpr Mapping C_TYPES[] = {{SQL_C_CHAR, TDW_C_CHAR},
                               {SQL_C_BIT, TDW_C_BIT},
                               {SQL_C_WCHAR, TDW_C_WCHAR},
                               {SQL_C_BINARY, TDW_C_BINARY},
                               {SQL_C_NUMERIC, TDW_C_NUMERIC},
                               {SQL_C_STINYINT, TDW_C_STINYINT},
                               {SQL_C_UTINYINT, TDW_C_UTINYINT},
                               {SQL_C_TINYINT, TDW_C_STINYINT},
                               {SQL_C_SBIGINT, TDW_C_SBIGINT},
                               {SQL_C_UBIGINT, TDW_C_UBIGINT},
                               {SQL_C_SSHORT, TDW_C_SSHORT},
                               {SQL_C_SHORT, TDW_C_SSHORT},
                               {SQL_C_USHORT, TDW_C_USHORT},
                               {SQL_C_SLONG, TDW_C_SLONG},
                               {SQL_C_LONG, TDW_C_SLONG},
                               {SQL_C_ULONG, TDW_C_ULONG},
                               {SQL_C_FLOAT, TDW_C_FLOAT},
                               {SQL_C_DOUBLE, TDW_C_DOUBLE},
                               {SQL_C_TYPE_DATE, TDW_C_TYPE_DATE},
                               {SQL_C_DATE, TDW_C_TYPE_DATE},
                               {SQL_C_TYPE_TIME, TDW_C_TYPE_TIME},
                               {SQL_C_TIME, TDW_C_TYPE_TIME},
                               {SQL_C_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
                               {SQL_C_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
                               {SQL_C_GUID, TDW_C_GUID},
                               {SQL_C_DEFAULT, TDW_C_DEFAULT}};

// The ODBC number of every TDW code (0 where none).
constexpr int16_t ODBC_OF_TDW[81] = {
    1,   -7,  -8,  -2,  2,   -26, -28, -6,  -25, -27, -15, -17, 5,   -16, -18, 4,   7,  8, 91, 92, 93,
    103, 108, 109, 110, 104, 111, 112, 105, 113, 102, 106, 101, 107, -11, 99,  0,   0,  0, 1,  12, -1,
    -8,  -9,  -10, -7,  -2,  -3,  -4,  2,   3,   -6,  -6,  5,   5,   4,   4,   -5,  -5, 7, 6,  8,  91,
    92,  93,  103, 108, 109, 110, 104, 111, 112, 105, 113, 102, 106, 101, 107, -11, 0,  0};

// Indexed by TDW code: 0 to 36 are the C codes, 37 and 38 are empty, and 39 to 78 are the SQL
// codes. Signed and unsigned integer codes share one SQL name, so a name alone does not tell them
// apart.
constexpr const char* NAMES[79] = {"SQL_C_CHAR",
                                   "SQL_C_BIT",
                                   "SQL_C_WCHAR",
                                   "SQL_C_BINARY",
                                   "SQL_C_NUMERIC",
                                   "SQL_C_STINYINT",
                                   "SQL_C_UTINYINT",
                                   "SQL_C_TINYINT",
                                   "SQL_C_SBIGINT",
                                   "SQL_C_UBIGINT",
                                   "SQL_C_SSHORT",
                                   "SQL_C_USHORT",
                                   "SQL_C_SHORT",
                                   "SQL_C_SLONG",
                                   "SQL_C_ULONG",
                                   "SQL_C_LONG",
                                   "SQL_C_FLOAT",
                                   "SQL_C_DOUBLE",
                                   "SQL_C_TYPE_DATE",
                                   "SQL_C_TYPE_TIME",
                                   "SQL_C_TYPE_TIMESTAMP",
                                   "SQL_C_INTERVAL_DAY",
                                   "SQL_C_INTERVAL_DAY_TO_HOUR",
                                   "SQL_C_INTERVAL_DAY_TO_MINUTE",
                                   "SQL_C_INTERVAL_DAY_TO_SECOND",
                                   "SQL_C_INTERVAL_HOUR",
                                   "SQL_C_INTERVAL_HOUR_TO_MINUTE",
                                   "SQL_C_INTERVAL_HOUR_TO_SECOND",
                                   "SQL_C_INTERVAL_MINUTE",
                                   "SQL_C_INTERVAL_MINUTE_TO_SECOND",
                                   "SQL_C_INTERVAL_MONTH",
                                   "SQL_C_INTERVAL_SECOND",
                                   "SQL_C_INTERVAL_YEAR",
                                   "SQL_C_INTERVAL_YEAR_TO_MONTH",
                                   "SQL_C_GUID",
                                   "SQL_C_DEFAULT",
                                   "SQL_C_XML",
                                   nullptr,
                                   nullptr,
                                   "SQL_CHAR",
                                   "SQL_VARCHAR",
                                   "SQL_LONGVARCHAR",
                                   "SQL_WCHAR",
                                   "SQL_WVARCHAR",
                                   "SQL_WLONGVARCHAR",
                                   "SQL_BIT",
                                   "SQL_BINARY",
                                   "SQL_VARBINARY",
                                   "SQL_LONGVARBINARY",
                                   "SQL_NUMERIC",
                                   "SQL_DECIMAL",
                                   "SQL_TINYINT",
                                   "SQL_TINYINT",
                                   "SQL_SMALLINT",
                                   "SQL_SMALLINT",
                                   "SQL_INTEGER",
                                   "SQL_INTEGER",
                                   "SQL_BIGINT",
                                   "SQL_BIGINT",
                                   "SQL_REAL",
                                   "SQL_FLOAT",
                                   "SQL_DOUBLE",
                                   "SQL_TYPE_DATE",
                                   "SQL_TYPE_TIME",
                                   "SQL_TYPE_TIMESTAMP",
                                   "SQL_INTERVAL_DAY",
                                   "SQL_INTERVAL_DAY_TO_HOUR",
                                   "SQL_INTERVAL_DAY_TO_MINUTE",
                                   "SQL_INTERVAL_DAY_TO_SECOND",
                                   "SQL_INTERVAL_HOUR",
                                   "SQL_INTERVAL_HOUR_TO_MINUTE",
                                   "SQL_INTERVAL_HOUR_TO_SECOND",
                                   "SQL_INTERVAL_MINUTE",
                                   "SQL_INTERVAL_MINUTE_TO_SECOND",
                                   "SQL_INTERVAL_MONTH",
                                   "SQL_INTERVAL_SECOND",
                                   "SQL_INTERVAL_YEAR",
                                   "SQL_INTERVAL_YEAR_TO_MONTH",
                                   "SQL_GUID"};

// Offset into both maps. It does no range check, so lookups test InMap first; the constructor
// indexes its table entries without that test, so every ODBC number in the three tables must lie
// between C_TYPE_MIN and C_TYPE_MAX.
size_t Index(int32_t in_number)
{
    return static_cast<size_t>(in_number - TypeConversionInfo::C_TYPE_MIN);
}

bool InMap(int32_t in_number)
{
    return in_number >= TypeConversionInfo::C_TYPE_MIN && in_number <= TypeConversionInfo::C_TYPE_MAX;
}

// A function-local static, built on the first call with thread-safe initialization as C++
// guarantees; it stands in wherever no utilities pointer was given.
const SqlDataTypeUtilities& DefaultSqlTypeUtilities()
{
    static const SqlDataTypeUtilities s_utilities;
    return s_utilities;
}
} // namespace

// Either pointer may be null. The fallback is chosen on each call rather than stored here, so a
// null pointer always means the current defaults.
TypeConversionInfo::TypeConversionInfo(const SqlDataTypeUtilities* in_sqlTypeUtils,
                                       const SqlConverterFactory* in_factory)
    : m_converterFactory(in_factory), m_sqlTypeUtils(in_sqlTypeUtils)
{
    // Filling with TDW_SQL_NOTYPE first makes every number that no table names read as unsupported
    // in GetTDWSqlType, GetTDWCType and the IsSupported checks.
    m_sqlToTDWMap.fill(TDW_SQL_NOTYPE);
    m_cToTDWMap.fill(TDW_SQL_NOTYPE);
    for (const Mapping& m : SQL_TYPES)
        m_sqlToTDWMap[Index(m.odbc)] = m.tdw;
    for (const Mapping& m : C_TYPES)
        m_cToTDWMap[Index(m.odbc)] = m.tdw;
    // The interval loop runs last and writes to both maps, because ODBC uses one number for the
    // SQL interval type and for its C counterpart.
    for (const Mapping& m : INTERVALS_SQL)
    {
        m_sqlToTDWMap[Index(m.odbc)] = m.tdw;
        // The C code is found by offset, which relies on the C and SQL interval blocks listing the
        // same kinds in the same order. For example, with NAMES indices, SQL_INTERVAL_HOUR is 69
        // and SQL_INTERVAL_DAY is 65, so 69 - 65 + 21 gives 25, which is SQL_C_INTERVAL_HOUR.
        m_cToTDWMap[Index(m.odbc)] = m.tdw - TDW_SQL_INTERVAL_DAY + TDW_C_INTERVAL_DAY;
    }
}

TypeConversionInfo::TypeConversionInfo() : TypeConversionInfo(nullptr, nullptr)
{}

// Built on first use with null utilities and a null factory, so it answers from the defaults.
const TypeConversionInfo& TypeConversionInfo::GetDefault()
{
    static const TypeConversionInfo s_default;
    return s_default;
}

// Picks the C type a column of this TDW SQL type reads into by default. NUMERIC and DECIMAL read
// as character text, REAL reads as float, FLOAT and DOUBLE read as double, and custom types read
// as binary. Any code not listed and outside the interval block throws an invalid argument.
int32_t TypeConversionInfo::GetCDefaultType(int32_t in_srcTDWType)
{
    switch (in_srcTDWType)
    {
        case TDW_SQL_CHAR:
        case TDW_SQL_VARCHAR:
        case TDW_SQL_LONGVARCHAR:
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            return TDW_C_CHAR;
        case TDW_SQL_WCHAR:
        case TDW_SQL_WVARCHAR:
        case TDW_SQL_WLONGVARCHAR:
            return TDW_C_WCHAR;
        case TDW_SQL_BIT:
            return TDW_C_BIT;
        case TDW_SQL_BINARY:
        case TDW_SQL_VARBINARY:
        case TDW_SQL_LONGVARBINARY:
        case TDW_SQL_CUSTOM:
            return TDW_C_BINARY;
        case TDW_SQL_STINYINT:
            return TDW_C_STINYINT;
        case TDW_SQL_UTINYINT:
            return TDW_C_UTINYINT;
        case TDW_SQL_SSMALLINT:
            return TDW_C_SSHORT;
        case TDW_SQL_USMALLINT:
            return TDW_C_USHORT;
        case TDW_SQL_SINTEGER:
            return TDW_C_SLONG;
        case TDW_SQL_UINTEGER:
            return TDW_C_ULONG;
        case TDW_SQL_SBIGINT:
            return TDW_C_SBIGINT;
        case TDW_SQL_UBIGINT:
            return TDW_C_UBIGINT;
        case TDW_SQL_REAL:
            return TDW_C_FLOAT;
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            return TDW_C_DOUBLE;
        case TDW_SQL_TYPE_DATE:
            return TDW_C_TYPE_DATE;
        case TDW_SQL_TYPE_TIME:
            return TDW_C_TYPE_TIME;
        case TDW_SQL_TYPE_TIMESTAMP:
            return TDW_C_TYPE_TIMESTAMP;
        case TDW_SQL_GUID:
            return TDW_C_GUID;
        default:
            // Intervals use the same block offset as the constructor. For example,
            // SQL_INTERVAL_SECOND at 75 becomes 75 - 65 + 21, which is 31, SQL_C_INTERVAL_SECOND.
            if (in_srcTDWType >= TDW_SQL_INTERVAL_DAY && in_srcTDWType <= TDW_SQL_INTERVAL_YEAR_TO_MONTH)
                return in_srcTDWType - TDW_SQL_INTERVAL_DAY + TDW_C_INTERVAL_DAY;
            Errors::ThrowInvalidArgParam("in_srcTDWType", __FILE__, __LINE__);
    }
}

int16_t TypeConversionInfo::GetODBCTypeFromTDWType(int32_t in_tdwType)
{
    // Negative codes and codes above TDW_SQL_CUSTOM return 0, the same result as a code in range
    // that has no ODBC number.
    return (in_tdwType >= 0 && in_tdwType <= TDW_SQL_CUSTOM) ? ODBC_OF_TDW[in_tdwType] : int16_t(0);
}

corvo_wstring TypeConversionInfo::GetNameStringForTypeMetadata(const TypeMetadata* in_typeMetadata) const
{
    // The metadata must not be null; the code is read through it before any check.
    CORVO_ASSERT(in_typeMetadata);
    const int32_t code = in_typeMetadata->GetTDWType();
    // A code in the NAMES range with a non-null entry takes its fixed name. The null entries and
    // codes above TDW_SQL_GUID fall through to the NOTYPE and custom tests below.
    if (code >= 0 && code <= TDW_SQL_GUID && NAMES[code])
        return corvo_wstring::CreateFromUTF8(NAMES[code]);
    if (TDW_SQL_NOTYPE == code)
        return corvo_wstring::CreateFromUTF8("SQL_NOTYPE");
    // A custom code is named by the utilities from the metadata's own SQL type. If the metadata is
    // not SqlTypeMetadata, the cast yields null and the result is "UNKNOWN".
    if (TDW_SQL_CUSTOM == code)
    {
        const auto* sql = dynamic_cast<const SqlTypeMetadata*>(in_typeMetadata);
        const SqlDataTypeUtilities& utils = m_sqlTypeUtils ? *m_sqlTypeUtils : DefaultSqlTypeUtilities();
        if (sql)
            return utils.GetStringForSqlType(sql->GetSqlType());
    }
    return corvo_wstring::CreateFromUTF8("UNKNOWN");
}

int32_t TypeConversionInfo::GetTDWSqlType(int32_t in_odbcSqlType) const
{
    // Numbers outside C_TYPE_MIN to C_TYPE_MAX return TDW_SQL_NOTYPE without indexing; numbers
    // inside that range but absent from the tables also return it, through the constructor's fill.
    return InMap(in_odbcSqlType) ? m_sqlToTDWMap[Index(in_odbcSqlType)] : TDW_SQL_NOTYPE;
}

int32_t TypeConversionInfo::GetTDWCType(int32_t in_odbcCType) const
{
    // Same guard as GetTDWSqlType, but on the C map. The sentinel for "none" is still the SQL code
    // TDW_SQL_NOTYPE.
    return InMap(in_odbcCType) ? m_cToTDWMap[Index(in_odbcCType)] : TDW_SQL_NOTYPE;
}

bool TypeConversionInfo::IsSupportedCType(int16_t in_sqlCType) const
{
    // Driver-defined C types belong to a driver with types of its own; the standard set has none.
    if (in_sqlCType >= SQL_DRIVER_C_TYPE_BASE_NUMBER)
        return false;
    return TDW_SQL_NOTYPE != GetTDWCType(in_sqlCType);
}

bool TypeConversionInfo::IsSupportedSQLType(int16_t in_sqlType) const
{
    // Numbers outside the window these three tests bound are answered by the utilities'
    // custom-type check. A number inside the window is supported only if the map has it, and the
    // custom check is never asked about it.
    if (in_sqlType >= 0x4000 || in_sqlType < -11 || in_sqlType > C_TYPE_MAX)
    {
        const SqlDataTypeUtilities& utils = m_sqlTypeUtils ? *m_sqlTypeUtils : DefaultSqlTypeUtilities();
        return utils.IsSupportedCustomType(in_sqlType);
    }
    return TDW_SQL_NOTYPE != GetTDWSqlType(in_sqlType);
}

const SqlConverterFactory& TypeConversionInfo::Factory() const
{
    // The factory given at construction, else the default one, resolved again on each call.
    return m_converterFactory ? *m_converterFactory : SqlConverterFactory::GetDefault();
}

bool TypeConversionInfo::CanConvertSqlToC(int16_t in_sqlType, int16_t in_cType) const
{
    // The SQL number is mapped first because the driver C type branch also passes it, even when it
    // maps to TDW_SQL_NOTYPE.
    const int32_t s = GetTDWSqlType(in_sqlType);
    // Driver-defined C types bypass the C map entirely; the factory's custom hook alone decides.
    if (in_cType >= SQL_DRIVER_C_TYPE_BASE_NUMBER)
        return Factory().CanConvertSqlToCustomC(s, in_cType);
    int32_t c = GetTDWCType(in_cType);
    if (TDW_SQL_NOTYPE == s || TDW_SQL_NOTYPE == c)
        return false;
    // SQL_C_DEFAULT pairs with every mapped SQL type, since the C type it stands for is chosen
    // later (see GetCDefaultType).
    if (TDW_C_DEFAULT == c)
        return true;
    const SqlConverterFactory& factory = Factory();
    // A pair counts as convertible when the factory has a converter in either direction, so
    // CanConvertSqlToC and CanConvertCToSql agree on every standard pair.
    return factory.HasSqlToC(s, c) || factory.HasCToSql(c, s);
}

bool TypeConversionInfo::CanConvertCToSql(int16_t in_cType, int16_t in_sqlType) const
{
    // Same steps as CanConvertSqlToC; only the custom hook differs, taking the C type first.
    const int32_t s = GetTDWSqlType(in_sqlType);
    if (in_cType >= SQL_DRIVER_C_TYPE_BASE_NUMBER)
        return Factory().CanConvertCustomCToSql(in_cType, s);
    const int32_t c = GetTDWCType(in_cType);
    if (TDW_SQL_NOTYPE == s || TDW_SQL_NOTYPE == c)
        return false;
    if (TDW_C_DEFAULT == c)
        return true;
    const SqlConverterFactory& factory = Factory();
    return factory.HasSqlToC(s, c) || factory.HasCToSql(c, s);
}
} // namespace Corvo::Support
