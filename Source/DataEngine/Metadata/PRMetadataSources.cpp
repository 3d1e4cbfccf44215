/*
 * Answers the ODBC catalog functions by running SQL on the server and mapping its rows to the ODBC
 * column tags. Each source runs its query in its constructor. Catalogs come from SHOW CATALOGS.
 * Schemas are gathered into a sorted in-memory list that the schema source walks with its own
 * Move. Tables and columns come either from one system.jdbc query or from information_schema
 * queries over the catalogs ChooseCatalogs picks. GetMetadata maps each tag to a server column or
 * to a value derived from it. The columns source classifies a row's type text once and keeps the
 * result until the next Move.
 */
#include "Metadata/PRMetadataSources.h"

#include <algorithm>

#include "DSIException.h"
#include "DSITypeUtilities.h"
#include "IConnection.h"
#include "IStatement.h"
#include "NumberConverter.h"
#include "PRAscii.h"
#include "PRColumnDescription.h"
#include "PRConnectionSettings.h"
#include "PRSessionState.h"
#include "PRConstants.h"
#include "PRTypeNames.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>

namespace Corvo::Presto {

using Support::corvo_wstring;
using Support::SqlData;

namespace {
// Each GetMetadata below ends here for a tag it does not serve; the tag is reported as text in the
// column error.
[[noreturn]] void ThrowBadTag(int32_t in_tag)
{
    throw DSI::BadColumnException(u"InvalidColumnNum", {Support::NumberConverter::ConvertInt32ToWString(in_tag)}, -1,
                                  -1);
}

// Returns false, as the number helper does, since nothing of the value is left for a later call.
bool OutputNull(SqlData* io_data)
{
    io_data->SetNull(true);
    return false;
}

template <typename T>
bool OutputNumber(SqlData* io_data, T in_value)
{
    // The buffer is written as T, so the caller must pick T to match the column's SQL type:
    // int16_t for small integer columns and int32_t for integer ones. Null is cleared first so
    // that a value written after a null row is not still marked null.
    io_data->SetNull(false);
    *static_cast<T*>(io_data->GetBuffer()) = in_value;
    return false;
}

// Passes the offset and maximum size through, so a long string can be fetched in pieces; the
// result is whatever the utility reports.
bool OutputText(const corvo_wstring& in_text, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
{
    return DSI::DSITypeUtilities::OutputWVarCharStringData(in_text, io_data, in_offset, in_maxSize);
}

} // namespace

// Picks the catalogs for a tables or columns query from the catalog restriction. With no
// restriction, every catalog is listed, which needs the multiple-catalog setting. A pattern such
// as "h%" with that setting lists every catalog and adds a table_catalog filter; without the
// setting, it gives the connection's catalog. A plain name such as "hive" gives {"hive"}, marked
// as named.
PRCatalogChoice ChooseCatalogs(const DSI::DSIMetadataRestrictions& in_restrictions,
                               const PRConnectionSettings& in_settings, const std::string& in_catalog,
                               const PRCatalogQueryOptions& in_options,
                               const std::function<std::vector<std::string>()>& in_show)
{
    bool isNull = false;
    // Index 0 is the catalog restriction; isNull tells a restriction given as null apart from one
    // not given at all.
    const std::optional<std::string> restriction = RestrictionOf(in_restrictions, 0, &isNull);
    const bool allowMultiple = in_settings.m_allowMetadataFromMultipleCatalogs;
    // A null escape becomes the empty string, which is then handed to the pattern checks and the
    // filter.
    const std::string escape = in_options.m_escape.IsNull() ? std::string() : in_options.m_escape.GetAsUTF8();
    PRCatalogChoice choice;
    if (!restriction)
    {
        if (!allowMultiple)
            throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRCatalogNotSpecified");
        choice.m_catalogs = in_show();
        return choice;
    }
    // A catalog given as null or as an empty string yields an empty choice, which the callers
    // treat as no query and no rows.
    if (isNull || restriction->empty())
        return choice;
    std::string name = *restriction;
    // Only ODBC 3 arguments that are not identifiers are read as patterns; ODBC 2 and identifier
    // arguments take the text as a literal name.
    if (in_options.m_isODBC3 && !in_options.m_isIdentifier)
    {
        std::string plain;
        if (IsSearchPattern(*restriction, escape, plain))
        {
            if (!allowMultiple)
            {
                // One catalog at a time: the connection's, which the pattern does not narrow.
                if (in_catalog.empty())
                    throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRCatalogNotSpecified");
                choice.m_catalogs.push_back(in_catalog);
                return choice;
            }
            choice.m_catalogs = in_show();
            // A match-all pattern adds no condition, so the rows of every listed catalog pass.
            if (!IsMatchAll(*restriction))
            {
                PRFilterOptions options;
                options.m_escape = escape;
                AppendFilterCondition(choice.m_condition, "table_catalog", *restriction, options);
            }
            return choice;
        }
        // Escapes that disarm every wildcard leave one name.
        name = plain;
    }
    // Example: restriction "hive" in ODBC 2 gives catalogs {"hive"}, m_isNamed true and the
    // condition table_catalog= followed by the quoted literal of "hive".
    choice.m_catalogs.push_back(name);
    choice.m_isNamed = true;
    // An identifier matches ignoring case, as the server resolves it; a name matches exactly.
    if (!in_options.m_isIdentifier)
        choice.m_condition = "table_catalog=" + QuoteLiteral(name);
    return choice;
}

namespace {
// The driver's table type of a row, computed by the server so that it can order by it: views are
// VIEW, the tables of information_schema SYSTEM TABLE, the rest TABLE.
#define PR_TABLE_TYPE_OF(type, schema)                                                                                 \
    "CASE WHEN " type " = 'VIEW' THEN 'VIEW' WHEN " schema " = 'information_schema' THEN 'SYSTEM TABLE' "              \
    "ELSE 'TABLE' END"
// The fifth column is the driver's table type, computed by the server from table_type and
// table_schema.
constexpr const char* TABLE_COLUMNS =
    "table_catalog, table_schema, table_name, table_type, " PR_TABLE_TYPE_OF("table_type", "table_schema");
// The same five columns as TABLE_COLUMNS, under the upper-case names of system.jdbc.tables, so
// GetMetadata reads both paths the same way.
constexpr const char* SYSTEM_TABLE_COLUMNS =
    "TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, " PR_TABLE_TYPE_OF("TABLE_TYPE", "TABLE_SCHEM");
#undef PR_TABLE_TYPE_OF
// The column of the table type above.
constexpr uint16_t TABLE_TYPE_COLUMN = 4;
// ODBC's order of SQLTables: TABLE_TYPE, TABLE_CAT, TABLE_SCHEM, TABLE_NAME.
constexpr const char* TABLES_ORDER = " ORDER BY 5, 1, 2, 3";

// Positions used by the columns source: 3 is column_name, 4 ordinal_position, 5 column_default, 6
// is_nullable and 7 data_type.
constexpr const char* COLUMN_COLUMNS =
    "table_catalog, table_schema, table_name, column_name, ordinal_position, column_default, is_nullable, data_type";
// ODBC's order of SQLColumns: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, ORDINAL_POSITION.
constexpr const char* COLUMNS_ORDER = " ORDER BY 1, 2, 3, 5";

} // namespace

// ---- Catalogs --------------------------------------------------------------------------------

PRCatalogOnlyMetadataSource::PRCatalogOnlyMetadataSource(const PRStatementContext& in_context,
                                                         const DSI::DSIMetadataRestrictions& in_restrictions)
    : PRQueryMetadataSource(in_context, in_restrictions)
{
    // SHOW CATALOGS takes no restriction; its rows are walked by the base class's Move, and tag 0
    // reads its only column.
    ExecuteQuery("SHOW CATALOGS");
}

bool PRCatalogOnlyMetadataSource::GetMetadata(int32_t in_columnTag, SqlData* io_data, int64_t in_offset,
                                              int64_t in_maxSize)
{
    // Tag 0 is the only column this source answers.
    if (0 != in_columnTag)
        ThrowBadTag(in_columnTag);
    return RetrieveColumn(0, io_data, in_offset, in_maxSize);
}

// ---- Schemas ---------------------------------------------------------------------------------

PRSchemaOnlyMetadataSource::PRSchemaOnlyMetadataSource(const PRStatementContext& in_context,
                                                       const DSI::DSIMetadataRestrictions& in_restrictions)
    : PRQueryMetadataSource(in_context, in_restrictions)
{
    // A catalog restriction that is present and non-empty narrows the list to that catalog's
    // schemas.
    const std::optional<std::string> catalog = RestrictionOf(m_restrictions, 0);
    if (catalog && !catalog->empty())
    {
        CollectFirstColumn("SHOW SCHEMAS FROM " + QuoteIdentifier(*catalog), m_schemas);
    }
    else if (m_context.m_settings->m_allowMetadataFromMultipleCatalogs)
    {
        // One SHOW SCHEMAS per catalog, each a round trip, appended in the order ShowCatalogs
        // returns them.
        for (const std::string& name : ShowCatalogs())
            CollectFirstColumn("SHOW SCHEMAS FROM " + QuoteIdentifier(name), m_schemas);
    }
    else
    {
        // Without FROM, the server answers for the session's catalog.
        CollectFirstColumn("SHOW SCHEMAS", m_schemas);
    }
    // ODBC orders the list by name; the schemas of several catalogs come one catalog after another.
    std::stable_sort(m_schemas.begin(), m_schemas.end());
}

bool PRSchemaOnlyMetadataSource::GetMetadata(int32_t in_columnTag, SqlData* io_data, int64_t in_offset,
                                             int64_t in_maxSize)
{
    // Tag 1 is served from the in-memory list, not from a server result set.
    if (1 != in_columnTag)
        ThrowBadTag(in_columnTag);
    return OutputText(m_currentSchema, io_data, in_offset, in_maxSize);
}

// Walks m_schemas instead of a server cursor, forward only; the offset is ignored. After the end,
// false is returned and m_currentSchema still holds the last schema.
bool PRSchemaOnlyMetadataSource::Move(int32_t in_direction, int64_t)
{
    if (DSI::DSI_DIR_NEXT != in_direction)
        throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRResultSetTraverseDirNotSupported");
    if (m_nextSchema >= m_schemas.size())
        return false;
    // Converted once per move, so repeated GetMetadata calls with growing offsets read the same
    // wide string.
    m_currentSchema = corvo_wstring::CreateFromUTF8(m_schemas[m_nextSchema++]);
    return true;
}

// ---- Tables ----------------------------------------------------------------------------------

PRTablesMetadataSource::PRTablesMetadataSource(const PRStatementContext& in_context,
                                               const DSI::DSIMetadataRestrictions& in_restrictions,
                                               const PRCatalogQueryOptions& in_options)
    : PRQueryMetadataSource(in_context, in_restrictions)
{
    const PRConnectionSettings& settings = *m_context.m_settings;
    const PRFilterOptions filter = FilterOptions(in_options.m_escape, in_options.m_isIdentifier);
    // The system catalog path is one query over system.jdbc.tables, with every restriction in its
    // WHERE clause; no catalogs are chosen.
    if (settings.m_useSystemCatalogForMetadata)
    {
        const std::string clause =
            BuildWhereClause(m_restrictions, WhereInputs(PRWhereMode::SystemCatalog, in_options.m_isODBC3), filter);
        ExecuteQuery(std::string("select ") + SYSTEM_TABLE_COLUMNS + " FROM system.jdbc.tables" +
                     WhereOf(clause, std::string()) + TABLES_ORDER);
        return;
    }
    // The lambda runs only when ChooseCatalogs needs the server's catalog list, which saves a
    // round trip for a named catalog.
    const PRCatalogChoice catalogs = ChooseCatalogs(m_restrictions, settings, m_context.m_session->GetDefaultCatalog(),
                                                    in_options, [this] { return ShowCatalogs(); });
    // An empty choice (a null or empty catalog) leaves the source without any query.
    if (catalogs.m_catalogs.empty())
        return;
    const std::string clause =
        BuildWhereClause(m_restrictions, WhereInputs(PRWhereMode::InformationSchema, in_options.m_isODBC3), filter);
    // With one query per catalog the table type leads the order: the catalogs' rows are merged by it.
    ExecuteInformationSchemaQuery(catalogs.m_catalogs, catalogs.m_isNamed, TABLE_COLUMNS, "tables", clause,
                                  catalogs.m_condition, TABLES_ORDER, TABLE_TYPE_COLUMN);
}

// Tags 0 to 2 read server columns 0 to 2 directly.
bool PRTablesMetadataSource::GetMetadata(int32_t in_columnTag, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
{
    switch (in_columnTag)
    {
        case 0:
        case 1:
        case 2:
            return RetrieveColumn(static_cast<uint16_t>(in_columnTag), io_data, in_offset, in_maxSize);
        case 3:
            // Tag 3 reads the computed column 4, not the raw table_type, so views show VIEW and
            // information_schema tables show SYSTEM TABLE.
            return RetrieveColumn(TABLE_TYPE_COLUMN, io_data, in_offset, in_maxSize);
        case 4:
            // Tag 4 is always null.
            return OutputNull(io_data);
        default:
            ThrowBadTag(in_columnTag);
    }
}

// ---- Columns ---------------------------------------------------------------------------------

struct PRColumnsMetadataSource::RowType
{
    // The type text as received, and what the type mapping makes of it.
    std::string m_typeText;
    // The full description DescribeOutputColumn gives for m_typeText, which is the source of
    // precision, scale and column size.
    PRColumnDescription m_description;
    // The type reported to the caller; under ODBC 2 it can differ from m_description.m_sqlType for
    // date and time types.
    int16_t m_sqlType = 0;
    // Derived from the lower-cased type text; answered on tag 72.
    int16_t m_userDataType = 0;
    // Rows the filters reject are never classified.
    bool m_isClassified = false;
};

PRColumnsMetadataSource::PRColumnsMetadataSource(const PRStatementContext& in_context,
                                                 const DSI::DSIMetadataRestrictions& in_restrictions,
                                                 const PRCatalogQueryOptions& in_options)
    : PRQueryMetadataSource(in_context, in_restrictions), m_row(std::make_unique<RowType>()),
      m_isODBC3(in_options.m_isODBC3)
{
    DSI::IConnection* connection = m_context.m_statement->GetParentConnection();
    // A BIGINT wrapper through which tag 26 reads ordinal_position as a 64-bit value.
    m_bigintMetadata.reset(connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(SQL_BIGINT, false));
    m_bigintData = connection->GetSqlDataFactory()->CreateNewSqlData(m_bigintMetadata.get());

    const PRConnectionSettings& settings = *m_context.m_settings;
    const PRFilterOptions filter = FilterOptions(in_options.m_escape, in_options.m_isIdentifier);
    if (settings.m_useSystemCatalogForMetadata)
    {
        const std::string clause =
            BuildWhereClause(m_restrictions, WhereInputs(PRWhereMode::SystemCatalog, in_options.m_isODBC3), filter);
        // Lists the same eight columns in the same order as COLUMN_COLUMNS, so GetMetadata's
        // indices 3 to 7 hold on both paths.
        ExecuteQuery("SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEF, "
                     "IS_NULLABLE, TYPE_NAME FROM system.jdbc.columns" +
                     WhereOf(clause, std::string()) + COLUMNS_ORDER);
        return;
    }
    // The catalog of SQLColumns is a name, never a pattern.
    PRCatalogQueryOptions catalogOptions = in_options;
    // With m_isODBC3 false, ChooseCatalogs skips IsSearchPattern, so a catalog such as "a_b" stays
    // one literal name. Only the catalog choice uses this copy; the WHERE clause keeps the
    // caller's ODBC version.
    catalogOptions.m_isODBC3 = false;
    const PRCatalogChoice catalogs = ChooseCatalogs(m_restrictions, settings, m_context.m_session->GetDefaultCatalog(),
                                                    catalogOptions, [this] { return ShowCatalogs(); });
    if (catalogs.m_catalogs.empty())
        return;
    const std::string clause =
        BuildWhereClause(m_restrictions, WhereInputs(PRWhereMode::InformationSchema, in_options.m_isODBC3), filter);
    // The catalog leads the order and the catalogs come in order: one after another.
    ExecuteInformationSchemaQuery(catalogs.m_catalogs, catalogs.m_isNamed, COLUMN_COLUMNS, "columns", clause,
                                  catalogs.m_condition, COLUMNS_ORDER, std::nullopt);
}

// The data wrapper, made from m_bigintMetadata, is released first.
PRColumnsMetadataSource::~PRColumnsMetadataSource()
{
    m_bigintData.reset();
}

bool PRColumnsMetadataSource::Move(int32_t in_direction, int64_t in_offset)
{
    // Clearing the flag on every move makes the next type tag classify the new row, rather than
    // reporting the previous row's type.
    m_row->m_isClassified = false;
    return PRQueryMetadataSource::Move(in_direction, in_offset);
}

const PRColumnsMetadataSource::RowType& PRColumnsMetadataSource::ClassifiedRow()
{
    // Each row is classified at most once, however many type tags are read.
    if (m_row->m_isClassified)
        return *m_row;
    // Index 7 is data_type (or TYPE_NAME); a null type gives empty text.
    const corvo_wstring type = GetStringValue(7);
    m_row->m_typeText = type.IsNull() ? std::string() : type.GetAsUTF8();
    const PRConnectionSettings& settings = *m_context.m_settings;
    PRColumnSettings columnSettings;
    columnSettings.m_useUnicodeSqlCharacterTypes = settings.m_useUnicodeSqlCharacterTypes;
    columnSettings.m_removeTypeNameParameters = settings.m_removeTypeNameParameters;
    columnSettings.m_maxComplexTypeColumnLength = settings.m_maxComplexTypeColumnLength;
    // Only these four settings reach the type mapping.
    columnSettings.m_maxDefaultVarCharLength = settings.m_maxDefaultVarCharLength;
    // The same type mapping as the columns of a result, so SQLColumns and SQLDescribeCol agree.
    m_row->m_description = DescribeOutputColumn("", "", "", "", m_row->m_typeText, columnSettings);
    int16_t sqlType = m_row->m_description.m_sqlType;
    // ODBC 2 expects the old date and time codes: 91 becomes 9 (SQL_DATE), 92 becomes 10
    // (SQL_TIME) and 93 becomes 11 (SQL_TIMESTAMP).
    if (!m_isODBC3 && (SQL_TYPE_DATE <= sqlType) && (sqlType <= SQL_TYPE_TIMESTAMP))
        sqlType = static_cast<int16_t>(sqlType - 82);
    m_row->m_sqlType = sqlType;
    // The lower-cased copy is used only for GetUserDataType; m_typeText keeps the server's case
    // for tag 16.
    std::string lower = m_row->m_typeText;
    for (char& c : lower)
        c = static_cast<char>(Ascii::ToLower(c));
    m_row->m_userDataType = GetUserDataType(std::string_view(lower));
    m_row->m_isClassified = true;
    return *m_row;
}

namespace {
bool IsIntegerType(int16_t in_type)
{
    return (SQL_TINYINT == in_type) || (SQL_SMALLINT == in_type) || (SQL_INTEGER == in_type) || (SQL_BIGINT == in_type);
}

bool IsCharacterType(int16_t in_type)
{
    switch (in_type)
    {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return true;
        default:
            return false;
    }
}

bool IsTimeType(int16_t in_type)
{
    return (SQL_TIME == in_type) || (SQL_TYPE_TIME == in_type);
}

bool IsTimestampType(int16_t in_type)
{
    return (SQL_TIMESTAMP == in_type) || (SQL_TYPE_TIMESTAMP == in_type);
}

bool IsDateType(int16_t in_type)
{
    return (SQL_DATE == in_type) || (SQL_TYPE_DATE == in_type);
}

bool IsIntervalType(int16_t in_type)
{
    // Covers 101 (SQL_INTERVAL_YEAR) through 113 (SQL_INTERVAL_MINUTE_TO_SECOND).
    return (SQL_INTERVAL_YEAR <= in_type) && (in_type <= SQL_INTERVAL_MINUTE_TO_SECOND);
}
} // namespace

// Tags 0 to 2 and 10 read server columns before any classification, so rows can be filtered on
// names without parsing their types.
bool PRColumnsMetadataSource::GetMetadata(int32_t in_columnTag, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
{
    switch (in_columnTag)
    {
        // The names, read by the filters, need no type.
        case 0:
        case 1:
        case 2:
            return RetrieveColumn(static_cast<uint16_t>(in_columnTag), io_data, in_offset, in_maxSize);
        case 10:
            // Tag 10 is the column name, server column 3.
            return RetrieveColumn(3, io_data, in_offset, in_maxSize);
        default:
            break;
    }
    const RowType& row = ClassifiedRow();
    const int16_t type = row.m_sqlType;
    const PRColumnDescription& description = row.m_description;
    // Fraction digits of times and timestamps: the type's precision (3 when the text names none).
    const int16_t fraction = description.m_precision.value_or(3);
    // An absent precision, or one above 38, gives 38.
    const int32_t decimalPrecision = std::min<int32_t>(description.m_precision.value_or(38), 38);
    // Evaluated only by the tags that call it, so a type with no size throws PRInvalidSqlType for
    // those tags alone.
    auto columnSize = [&]() -> std::optional<int32_t> {
        if (IsCharacterType(type))
            return static_cast<int32_t>(
                description.m_columnSize.value_or(m_context.m_settings->m_maxDefaultVarCharLength));
        if (IsTimeType(type))
            return 8 + ((0 < fraction) ? 1 + fraction : 0);
        // A timestamp with the default fraction 3 gives 19+1+3 = 23, a time gives 8+1+3 = 12, and
        // fraction 0 gives 19 and 8.
        if (IsTimestampType(type))
            return 19 + ((0 < fraction) ? 1 + fraction : 0);
        switch (type)
        {
            case SQL_DECIMAL:
            case SQL_NUMERIC:
                return decimalPrecision;
            case SQL_INTEGER:
                return 10;
            case SQL_SMALLINT:
                return 5;
            case SQL_TINYINT:
                return 3;
            case SQL_BIGINT:
                return 19;
            case SQL_FLOAT:
            case SQL_DOUBLE:
                return 53;
            case SQL_REAL:
                return 7;
            case SQL_BIT:
                return 1;
            case SQL_DATE:
            case SQL_TYPE_DATE:
                return 10;
            // Only these two interval types have a size here; other intervals throw on tags 17 and
            // 25, while tag 18 gives 34 without asking.
            case SQL_INTERVAL_YEAR_TO_MONTH:
                return 5;
            case SQL_INTERVAL_DAY_TO_SECOND:
                return 18;
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
                return 2048;
            default:
                throw Support::ErrorException(
                    Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRInvalidSqlType",
                    std::vector<corvo_wstring>{Support::NumberConverter::ConvertInt16ToWString(type)});
        }
    };
    switch (in_columnTag)
    {
        case 4:
            // Tag 4 is always null.
            return OutputNull(io_data);
        case 15:
            // Tag 15 is the possibly remapped type from ClassifiedRow.
            return OutputNumber<int16_t>(io_data, type);
        case 16:
        {
            // With the setting on, the type text is passed through RemoveTypeParameters; otherwise
            // server column 7 is returned as received, with offsets intact.
            if (m_context.m_settings->m_removeTypeNameParameters)
                return OutputText(corvo_wstring::CreateFromUTF8(TypeText::RemoveTypeParameters(row.m_typeText)),
                                  io_data, in_offset, in_maxSize);
            return RetrieveColumn(7, io_data, in_offset, in_maxSize);
        }
        case 17:
            // The lambda either returns a value or throws, so the dereference always finds a
            // value.
            return OutputNumber<int32_t>(io_data, *columnSize());
        // Examples: a decimal of precision 10 gives 12 (precision plus 2); bigint gives 20, date
        // and time 6, timestamp 16 and any interval 34.
        case 18:
        {
            int32_t length = 0;
            if (IsCharacterType(type) || (SQL_VARBINARY == type) || (SQL_LONGVARBINARY == type))
                length = *columnSize();
            else if ((SQL_DECIMAL == type) || (SQL_NUMERIC == type))
                length = decimalPrecision + 2;
            else if ((SQL_INTEGER == type) || (SQL_SMALLINT == type) || (SQL_TINYINT == type))
                length = *columnSize();
            else if (SQL_BIGINT == type)
                length = 20;
            else if ((SQL_FLOAT == type) || (SQL_DOUBLE == type))
                length = 8;
            else if (SQL_REAL == type)
                length = 4;
            else if (IsDateType(type) || IsTimeType(type))
                length = 6;
            else if (IsTimestampType(type))
                length = 16;
            else if (IsIntervalType(type))
                length = 34;
            else
                length = *columnSize();
            return OutputNumber<int32_t>(io_data, length);
        }
        // Tag 19 gives 0 for integers, the scale (default 0) for decimals, the fraction digits for
        // times and timestamps, and null otherwise.
        case 19:
            if (IsIntegerType(type))
                return OutputNumber<int16_t>(io_data, 0);
            if ((SQL_DECIMAL == type) || (SQL_NUMERIC == type))
                return OutputNumber<int16_t>(io_data, description.m_scale.value_or(0));
            if (IsTimeType(type) || IsTimestampType(type))
                return OutputNumber<int16_t>(io_data, fraction);
            return OutputNull(io_data);
        // Tag 20 gives 2 for approximate numerics, 10 for exact ones, and null otherwise.
        case 20:
            if ((SQL_FLOAT == type) || (SQL_REAL == type) || (SQL_DOUBLE == type))
                return OutputNumber<int32_t>(io_data, 2);
            if (IsIntegerType(type) || (SQL_DECIMAL == type) || (SQL_NUMERIC == type))
                return OutputNumber<int32_t>(io_data, 10);
            return OutputNull(io_data);
        case 21:
        {
            // Only the exact text "YES" or "NO" counts; null or any other text gives
            // SQL_NULLABLE_UNKNOWN.
            const corvo_wstring nullable = GetStringValue(6);
            int16_t value = SQL_NULLABLE_UNKNOWN;
            if (corvo_wstring(u"YES") == nullable)
                value = SQL_NULLABLE;
            else if (corvo_wstring(u"NO") == nullable)
                value = SQL_NO_NULLS;
            return OutputNumber<int16_t>(io_data, value);
        }
        case 22:
            // Tag 22 is column_default, server column 5, read as text.
            return RetrieveColumn(5, io_data, in_offset, in_maxSize);
        // Date, time and timestamp collapse to SQL_DATETIME and intervals to SQL_INTERVAL; every
        // other type repeats tag 15.
        case 23:
            if (IsDateType(type) || IsTimeType(type) || IsTimestampType(type))
                return OutputNumber<int16_t>(io_data, SQL_DATETIME);
            if (IsIntervalType(type))
                return OutputNumber<int16_t>(io_data, SQL_INTERVAL);
            return OutputNumber<int16_t>(io_data, type);
        case 24:
            if (IsDateType(type))
                return OutputNumber<int16_t>(io_data, SQL_CODE_DATE);
            if (IsTimeType(type))
                return OutputNumber<int16_t>(io_data, SQL_CODE_TIME);
            if (IsTimestampType(type))
                return OutputNumber<int16_t>(io_data, SQL_CODE_TIMESTAMP);
            // Example: SQL_INTERVAL_DAY_TO_SECOND, 110, gives 10, its SQL_CODE_DAY_TO_SECOND.
            if (IsIntervalType(type))
                return OutputNumber<int16_t>(io_data, static_cast<int16_t>(type - 100));
            return OutputNull(io_data);
        case 25:
            // For character and binary types this repeats the column size unchanged.
            if (IsCharacterType(type) || (SQL_VARBINARY == type) || (SQL_LONGVARBINARY == type))
                return OutputNumber<int32_t>(io_data, *columnSize());
            return OutputNull(io_data);
        case 26:
        {
            // Clearing null first makes IsNull report this read alone, not a null left by an
            // earlier row.
            m_bigintData->SetNull(false);
            RetrieveColumn(4, m_bigintData.get(), 0, DSI::RETRIEVE_ALL_DATA);
            if (m_bigintData->IsNull())
                return OutputNull(io_data);
            // The 64-bit ordinal is narrowed to 32 bits for output.
            return OutputNumber<int32_t>(io_data,
                                         static_cast<int32_t>(*static_cast<int64_t*>(m_bigintData->GetBuffer())));
        }
        case 27:
            // Tag 27 is is_nullable, the server's text from column 6.
            return RetrieveColumn(6, io_data, in_offset, in_maxSize);
        case 72:
            // Tag 72 holds the user data type computed in ClassifiedRow.
            return OutputNumber<int16_t>(io_data, row.m_userDataType);
        default:
            ThrowBadTag(in_columnTag);
    }
}

} // namespace Corvo::Presto
