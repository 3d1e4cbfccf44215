/*
 * Builds the output column descriptions for the ODBC catalog result sets. Each result is a fixed
 * list of column tags chosen by table ID, and each tag maps through TAGS to a name, an optional
 * ODBC 2 name and a SQL type. PopulateDSIOutputMetadataColumnList walks the chosen list and asks
 * the catalog helper for sizes and collations. It appends one read-only column per entry, and the
 * entry's derived ID decides whether the value comes from the metadata source or is always NULL.
 * GetColumnName settles names that depend on the catalog function or the ODBC version.
 */
#include "DSIOutputMetadataColumnFactory.h"

#include <iterator>

#include "DSIException.h"
#include "IConnection.h"
#include "IStatement.h"
#include "NumberConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// One entry per column tag: the name reported under ODBC 3, the SQL type the column is built with,
// and the default nullability.
struct TagInfo
{
    int32_t m_tag;
    const char16_t* m_name;
    // Null: the ODBC 3 name.
    const char16_t* m_odbc2Name;
    int16_t m_sqlType;
    bool m_isNullable;
};

// Every tag of the ODBC catalog results. Names that differ between catalog functions are
// settled in ColumnName below.
constexpr TagInfo TAGS[] = {
    {0, u"TABLE_CAT", u"TABLE_QUALIFIER", SQL_WVARCHAR, true},
    {1, u"TABLE_SCHEM", u"TABLE_OWNER", SQL_WVARCHAR, true},
    {2, u"TABLE_NAME", nullptr, SQL_WVARCHAR, false},
    {3, u"TABLE_TYPE", nullptr, SQL_WVARCHAR, true},
    {4, u"REMARKS", nullptr, SQL_WVARCHAR, true},
    {5, u"PROCEDURE_NAME", nullptr, SQL_WVARCHAR, false},
    {6, u"NUM_INPUT_PARAMS", nullptr, SQL_INTEGER, true},
    {7, u"NUM_OUTPUT_PARAMS", nullptr, SQL_INTEGER, true},
    {8, u"NUM_RESULT_SETS", nullptr, SQL_INTEGER, true},
    {9, u"PROCEDURE_TYPE", nullptr, SQL_SMALLINT, true},
    {10, u"COLUMN_NAME", nullptr, SQL_WVARCHAR, false},
    {11, u"GRANTOR", nullptr, SQL_WVARCHAR, true},
    {12, u"GRANTEE", nullptr, SQL_WVARCHAR, false},
    {13, u"PRIVILEGE", nullptr, SQL_WVARCHAR, false},
    {14, u"IS_GRANTABLE", nullptr, SQL_WVARCHAR, true},
    {15, u"DATA_TYPE", nullptr, SQL_SMALLINT, false},
    {16, u"TYPE_NAME", nullptr, SQL_WVARCHAR, false},
    {17, u"COLUMN_SIZE", u"PRECISION", SQL_INTEGER, true},
    {18, u"BUFFER_LENGTH", u"LENGTH", SQL_INTEGER, true},
    {19, u"DECIMAL_DIGITS", u"SCALE", SQL_SMALLINT, true},
    {20, u"NUM_PREC_RADIX", u"RADIX", SQL_INTEGER, true},
    {21, u"NULLABLE", nullptr, SQL_SMALLINT, false},
    {22, u"COLUMN_DEF", nullptr, SQL_WVARCHAR, true},
    {23, u"SQL_DATA_TYPE", nullptr, SQL_SMALLINT, false},
    {24, u"SQL_DATETIME_SUB", nullptr, SQL_SMALLINT, true},
    {25, u"CHAR_OCTET_LENGTH", nullptr, SQL_INTEGER, true},
    {26, u"ORDINAL_POSITION", nullptr, SQL_INTEGER, false},
    {27, u"IS_NULLABLE", nullptr, SQL_WVARCHAR, true},
    {28, u"COLUMN_TYPE", nullptr, SQL_SMALLINT, false},
    {29, u"TABLE_CAT", u"TABLE_QUALIFIER", SQL_WVARCHAR, true},
    {30, u"TABLE_SCHEM", u"TABLE_OWNER", SQL_WVARCHAR, true},
    {31, u"TABLE_NAME", nullptr, SQL_WVARCHAR, false},
    {32, u"COLUMN_NAME", nullptr, SQL_WVARCHAR, false},
    {33, u"PK_NAME", nullptr, SQL_WVARCHAR, true},
    {34, u"FKTABLE_CAT", u"FKTABLE_QUALIFIER", SQL_WVARCHAR, true},
    {35, u"FKTABLE_SCHEM", u"FKTABLE_OWNER", SQL_WVARCHAR, true},
    {36, u"FKTABLE_NAME", nullptr, SQL_WVARCHAR, false},
    {37, u"FKCOLUMN_NAME", nullptr, SQL_WVARCHAR, false},
    {38, u"KEY_SEQ", nullptr, SQL_SMALLINT, false},
    {39, u"UPDATE_RULE", nullptr, SQL_SMALLINT, true},
    {40, u"DELETE_RULE", nullptr, SQL_SMALLINT, true},
    {41, u"FK_NAME", nullptr, SQL_WVARCHAR, true},
    {42, u"DEFERRABILITY", nullptr, SQL_SMALLINT, true},
    {43, u"NON_UNIQUE", nullptr, SQL_SMALLINT, true},
    {44, u"INDEX_QUALIFIER", nullptr, SQL_WVARCHAR, true},
    {45, u"INDEX_NAME", nullptr, SQL_WVARCHAR, true},
    {46, u"TYPE", nullptr, SQL_SMALLINT, false},
    {47, u"ASC_OR_DESC", u"COLLATION", SQL_WCHAR, true},
    {48, u"CARDINALITY", nullptr, SQL_INTEGER, true},
    {49, u"PAGES", nullptr, SQL_INTEGER, true},
    {50, u"FILTER_CONDITION", nullptr, SQL_WVARCHAR, true},
    {53, u"LITERAL_PREFIX", nullptr, SQL_WVARCHAR, true},
    {54, u"LITERAL_SUFFIX", nullptr, SQL_WVARCHAR, true},
    {55, u"CREATE_PARAMS", nullptr, SQL_WVARCHAR, true},
    {56, u"CASE_SENSITIVE", nullptr, SQL_SMALLINT, false},
    {57, u"SEARCHABLE", nullptr, SQL_SMALLINT, false},
    {58, u"UNSIGNED_ATTRIBUTE", nullptr, SQL_SMALLINT, true},
    {59, u"FIXED_PREC_SCALE", u"MONEY", SQL_SMALLINT, false},
    {60, u"AUTO_UNIQUE_VALUE", u"AUTO_INCREMENT", SQL_SMALLINT, true},
    {61, u"LOCAL_TYPE_NAME", nullptr, SQL_WVARCHAR, true},
    {62, u"MINIMUM_SCALE", nullptr, SQL_SMALLINT, true},
    {63, u"MAXIMUM_SCALE", nullptr, SQL_SMALLINT, true},
    {64, u"INTERVAL_PRECISION", nullptr, SQL_SMALLINT, true},
    {65, u"SCOPE", nullptr, SQL_SMALLINT, true},
    {66, u"PSEUDO_COLUMN", nullptr, SQL_SMALLINT, true},
    {71, u"IS RESULT SET COLUMN", nullptr, SQL_SMALLINT, false},
    {72, u"USER_DATA_TYPE", nullptr, SQL_SMALLINT, false},
};

// Linear search of TAGS; unknown tags, including the gaps such as 51, 52 and 67 to 70, give
// nullptr. Being constexpr lets AllTagsKnown use it at compile time.
constexpr const TagInfo* FindTag(int32_t in_tag)
{
    for (const TagInfo& info : TAGS)
    {
        if (info.m_tag == in_tag)
            return &info;
    }
    return nullptr;
}

// One column of a catalog result: its tag and the derived ID that decides where its cell value
// comes from.
struct ColumnDef
{
    int32_t m_tag;
    int32_t m_derivedId;
};

// Short aliases for the lists below: S asks the metadata source for the value, and N makes the
// cell NULL without asking the source.
constexpr int32_t S = DSI_DERIVED_FROM_SOURCE;
constexpr int32_t N = DSI_DERIVED_NULL;

// Entry order is result column order; TABLES takes every SQLTables-shaped column from the source.
constexpr ColumnDef TABLES[] = {{0, S}, {1, S}, {2, S}, {3, S}, {4, S}};
// The catalog-, schema- and table-type-only lists keep the five SQLTables columns but fill all
// except one with NULL, so only the enumerated value comes from the source.
constexpr ColumnDef CATALOG_ONLY[] = {{0, S}, {1, N}, {2, N}, {3, N}, {4, N}};
constexpr ColumnDef SCHEMA_ONLY[] = {{0, N}, {1, S}, {2, N}, {3, N}, {4, N}};
constexpr ColumnDef TABLE_TYPE_ONLY[] = {{0, N}, {1, N}, {2, N}, {3, S}, {4, N}};
constexpr ColumnDef TABLE_PRIVILEGES[] = {{0, S}, {1, S}, {2, S}, {11, S}, {12, S}, {13, S}, {14, S}};
// Tag 4 (REMARKS) comes after tag 21 here and tag 72 ends the list, so column order does not
// follow tag order.
constexpr ColumnDef COLUMNS[] = {{0, S},  {1, S},  {2, S},  {10, S}, {15, S}, {16, S}, {17, S},
                                 {18, S}, {19, S}, {20, S}, {21, S}, {4, S},  {22, S}, {23, S},
                                 {24, S}, {25, S}, {26, S}, {27, S}, {72, S}};
constexpr ColumnDef COLUMN_PRIVILEGES[] = {{0, S}, {1, S}, {2, S}, {10, S}, {11, S}, {12, S}, {13, S}, {14, S}};
// Tags 29 to 32 are renamed to the PKTABLE and PKCOLUMN names by GetColumnName for this table, and
// tag 33 (PK_NAME) comes after FK_NAME.
constexpr ColumnDef FOREIGN_KEYS[] = {{29, S}, {30, S}, {31, S}, {32, S}, {34, S}, {35, S}, {36, S},
                                      {37, S}, {38, S}, {39, S}, {40, S}, {41, S}, {33, S}, {42, S}};
constexpr ColumnDef PRIMARY_KEYS[] = {{29, S}, {30, S}, {31, S}, {32, S}, {38, S}, {33, S}};
constexpr ColumnDef SPECIAL_COLUMNS[] = {{65, S}, {10, S}, {15, S}, {16, S}, {17, S}, {18, S}, {19, S}, {66, S}};
constexpr ColumnDef STATISTICS[] = {{0, S},  {1, S},  {2, S},  {43, S}, {44, S}, {45, S}, {46, S},
                                    {26, S}, {10, S}, {47, S}, {48, S}, {49, S}, {50, S}};
constexpr ColumnDef PROCEDURES[] = {{0, S}, {1, S}, {5, S}, {6, S}, {7, S}, {8, S}, {4, S}, {9, S}};
constexpr ColumnDef PROCEDURE_COLUMNS[] = {{0, S},  {1, S},  {5, S},  {10, S}, {28, S}, {15, S}, {16, S},
                                           {17, S}, {18, S}, {19, S}, {20, S}, {21, S}, {4, S},  {22, S},
                                           {23, S}, {24, S}, {25, S}, {26, S}, {27, S}, {71, S}, {72, S}};
constexpr ColumnDef TYPE_INFO[] = {{16, S}, {15, S}, {17, S}, {53, S}, {54, S}, {55, S}, {21, S},
                                   {56, S}, {57, S}, {58, S}, {59, S}, {60, S}, {61, S}, {62, S},
                                   {63, S}, {23, S}, {24, S}, {20, S}, {64, S}, {72, S}};

struct ColumnList
{
    const ColumnDef* m_columns;
    size_t m_count;
};

template <size_t COUNT>
constexpr ColumnList List(const ColumnDef (&in_columns)[COUNT])
{
    return {in_columns, COUNT};
}

// The position in this array is the table ID that ListOf accepts, so the order must match the DSI
// table ID constants used below, such as DSI_FOREIGN_KEYS_METADATA.
constexpr ColumnList COLUMN_LISTS[] = {
    List(TABLES),     List(CATALOG_ONLY),      List(SCHEMA_ONLY),       List(TABLE_TYPE_ONLY), List(TABLE_PRIVILEGES),
    List(COLUMNS),    List(COLUMN_PRIVILEGES), List(FOREIGN_KEYS),      List(PRIMARY_KEYS),    List(SPECIAL_COLUMNS),
    List(STATISTICS), List(PROCEDURES),        List(PROCEDURE_COLUMNS), List(TYPE_INFO),
};
// These counts stop the build if a list gains or loses a column without the check being updated.
static_assert(std::size(COLUMN_LISTS) == 14);
static_assert(std::size(COLUMNS) == 19);
static_assert(std::size(TYPE_INFO) == 20);
static_assert(std::size(PROCEDURE_COLUMNS) == 21);
static_assert(std::size(FOREIGN_KEYS) == 14);
static_assert(std::size(STATISTICS) == 13);

// Checks at compile time that every tag named in any list has a TAGS entry, so the lookup in
// PopulateDSIOutputMetadataColumnList is not expected to fail.
constexpr bool AllTagsKnown()
{
    for (const ColumnList& list : COLUMN_LISTS)
    {
        for (size_t i = 0; i < list.m_count; ++i)
        {
            if (nullptr == FindTag(list.m_columns[i].m_tag))
                return false;
        }
    }
    return true;
}
static_assert(AllTagsKnown());

[[noreturn]] void ThrowInvalidTag(int32_t in_tag)
{
    throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"InvalidColumnTag"),
                       std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_tag)});
}

const ColumnList& ListOf(int32_t in_tableId)
{
    // Negative IDs and IDs at or past the list count (14) are rejected before indexing.
    if ((in_tableId < 0) || (in_tableId >= static_cast<int32_t>(std::size(COLUMN_LISTS))))
    {
        throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"InvalidMetadataTableID"),
                           std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_tableId)});
    }
    return COLUMN_LISTS[in_tableId];
}

bool IsProcedureTable(int32_t in_tableId)
{
    return (DSI_PROCEDURES_METADATA == in_tableId) || (DSI_PROCEDURE_COLUMNS_METADATA == in_tableId);
}
} // namespace

// Returns nullptr for a tag missing from TAGS. Otherwise table-specific renames come first, then
// the ODBC 2 alias when asked for and present, else the ODBC 3 name. For example, tag 17 gives
// PRECISION under ODBC 2 and COLUMN_SIZE under ODBC 3. Tag 29 gives PKTABLE_QUALIFIER under ODBC 2
// in the foreign-keys result but TABLE_QUALIFIER in the primary-keys result.
const char16_t* DSIOutputMetadataColumnFactory::GetColumnName(int32_t in_tableId, int32_t in_columnTag, bool in_isODBC3)
{
    const TagInfo* info = FindTag(in_columnTag);
    if (nullptr == info)
        return nullptr;
    if (IsProcedureTable(in_tableId))
    {
        if (0 == in_columnTag)
            return in_isODBC3 ? u"PROCEDURE_CAT" : u"PROCEDURE_QUALIFIER";
        if (1 == in_columnTag)
            return in_isODBC3 ? u"PROCEDURE_SCHEM" : u"PROCEDURE_OWNER";
    }
    if (DSI_FOREIGN_KEYS_METADATA == in_tableId)
    {
        switch (in_columnTag)
        {
            // Columns 29 and 30 change name with the ODBC version; 31 and 32 have one name for
            // both.
            case 29:
                return in_isODBC3 ? u"PKTABLE_CAT" : u"PKTABLE_QUALIFIER";
            case 30:
                return in_isODBC3 ? u"PKTABLE_SCHEM" : u"PKTABLE_OWNER";
            case 31:
                return u"PKTABLE_NAME";
            case 32:
                return u"PKCOLUMN_NAME";
            default:
                break;
        }
    }
    // Tag 26 is ORDINAL_POSITION elsewhere, but in the statistics result under ODBC 2 it is named
    // SEQ_IN_INDEX.
    if ((26 == in_columnTag) && (DSI_STATISTICS_METADATA == in_tableId) && !in_isODBC3)
        return u"SEQ_IN_INDEX";
    return (in_isODBC3 || (nullptr == info->m_odbc2Name)) ? info->m_name : info->m_odbc2Name;
}

// Appends one column per entry of the list for in_tableId, in list order, without clearing what
// io_columns already holds. It throws for an unknown table ID or tag, and a throw midway leaves
// the columns added so far in io_columns.
void DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
    IStatement* in_statement, int32_t in_tableId, bool in_isODBC3, DSIOutputMetadataColumnList& io_columns,
    DSIDataEngine::CatalogFunctionHelper& in_helper)
{
    const ColumnList& list = ListOf(in_tableId);
    SqlTypeMetadataFactory* typeFactory = in_statement->GetParentConnection()->GetSqlTypeMetadataFactory();
    for (size_t i = 0; i < list.m_count; ++i)
    {
        const ColumnDef& def = list.m_columns[i];
        // The helper's size is fetched for every column but is used only for character types
        // below.
        const uint16_t size = in_helper.GetColumnSize(def.m_tag, in_tableId);
        const TagInfo* info = FindTag(def.m_tag);
        if (nullptr == info)
            ThrowInvalidTag(def.m_tag);
        const corvo_wstring name(GetColumnName(in_tableId, def.m_tag, in_isODBC3));
        // Only SQL_WVARCHAR and SQL_WCHAR columns get a collation and the helper's size; tag 47 is
        // the only SQL_WCHAR one.
        const bool isCharacter = (SQL_WVARCHAR == info->m_sqlType) || (SQL_WCHAR == info->m_sqlType);
        Support::SharedPtr<ICollation> collation;
        if (isCharacter)
            in_helper.GetCollation(collation, def.m_tag, in_tableId);
        auto columnMetadata = std::make_unique<DSIColumnMetadata>(collation);
        columnMetadata->m_name = name;
        columnMetadata->m_label = name;
        columnMetadata->m_isUnnamed = false;
        // TABLE_NAME may be NULL only in the SQLTables results.
        const bool nullable = (2 == def.m_tag) ? (in_tableId <= DSI_TABLETYPEONLY_METADATA) : info->m_isNullable;
        // For tags other than 2, nullability comes straight from TAGS; for example, tag 15
        // (DATA_TYPE) is SQL_NO_NULLS.
        columnMetadata->m_nullable = nullable ? SQL_NULLABLE : SQL_NO_NULLS;
        // Every catalog column is reported as not searchable, read-only, not case-sensitive and
        // not auto-unique, whatever the table.
        columnMetadata->m_searchable = SQL_PRED_NONE;
        columnMetadata->m_updatable = SQL_ATTR_READONLY;
        columnMetadata->m_isCaseSensitive = false;
        columnMetadata->m_isAutoUnique = false;
        std::unique_ptr<SqlTypeMetadata> metadata(typeFactory->CreateNewSqlTypeMetadata(info->m_sqlType, false));
        // Character columns get both m_length and the column size from the helper's value, while
        // other types keep the factory's defaults.
        if (isCharacter)
        {
            metadata->m_length = size;
            metadata->SetColumnSize(size);
        }
        // Ownership of both metadata objects moves into the new column, together with the tag and
        // derived ID that the result later uses to fetch each cell.
        io_columns.push_back(std::make_unique<DSIOutputMetadataColumn>(std::move(metadata), std::move(columnMetadata),
                                                                       def.m_tag, def.m_derivedId));
    }
}
