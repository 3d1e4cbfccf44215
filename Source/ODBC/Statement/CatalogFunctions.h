// The catalog functions by number (SQLTables with its three listing forms, SQLColumns ... SQLGetTypeInfo),
// the metadata table each asks the data engine for, and the ODBC argument rules checked before.
#pragma once

#include <cstdint>
#include <vector>

#include "Variant.h"

namespace Corvo::ODBC {
#define CORVO_CATALOG_FUNCTIONS(X)                                                                                     \
    X(0, CATALOG_TABLES, "SQLTables")                                                                                  \
    X(1, CATALOG_TABLES_CATALOGS, "SQLTables (catalogs)")                                                              \
    X(2, CATALOG_TABLES_SCHEMAS, "SQLTables (schemas)")                                                                \
    X(3, CATALOG_TABLES_TABLE_TYPES, "SQLTables (table types)")                                                        \
    X(4, CATALOG_TABLE_PRIVILEGES, "SQLTablePrivileges")                                                               \
    X(5, CATALOG_COLUMNS, "SQLColumns")                                                                                \
    X(6, CATALOG_COLUMN_PRIVILEGES, "SQLColumnPrivileges")                                                             \
    X(7, CATALOG_FOREIGN_KEYS, "SQLForeignKeys")                                                                       \
    X(8, CATALOG_PRIMARY_KEYS, "SQLPrimaryKeys")                                                                       \
    X(9, CATALOG_SPECIAL_COLUMNS, "SQLSpecialColumns")                                                                 \
    X(10, CATALOG_STATISTICS, "SQLStatistics")                                                                         \
    X(11, CATALOG_PROCEDURES, "SQLProcedures")                                                                         \
    X(12, CATALOG_PROCEDURE_COLUMNS, "SQLProcedureColumns")                                                            \
    X(13, CATALOG_TYPE_INFO, "SQLGetTypeInfo")

enum CatalogFunctionId : int32_t
{
#define CORVO_CATALOG_ENUM(id, name, text) name = id,
    CORVO_CATALOG_FUNCTIONS(CORVO_CATALOG_ENUM)
#undef CORVO_CATALOG_ENUM
};

class CatalogFunctionInfo
{
public:
    // The DSI metadata table id (the identity for the 14 functions); another id is an internal error.
    static int32_t GetDSIMetadataTableIdForCatalogFunctionId(int32_t in_functionId);
    static const char* GetCatalogFunctionName(int32_t in_functionId);
};

// What the argument checks need of the connection: its limits on names (0: none), its
// search-pattern escape, whether it has catalogs and schemas, and the application's ODBC version.
struct CatalogCheckContext
{
    uint16_t m_maxCatalogNameLength = 0;
    uint16_t m_maxSchemaNameLength = 0;
    uint16_t m_maxTableNameLength = 0;
    uint16_t m_maxProcedureNameLength = 0;
    uint16_t m_maxColumnNameLength = 0;
    Support::corvo_wstring m_escape{u"\\"};
    // SQL_CATALOG_NAME is "Y".
    bool m_catalogNameSupported = true;
    bool m_hasCatalogSupport = true;
    bool m_hasSchemaSupport = true;
    bool m_isOdbc2Application = false;
};

class CatalogFunctionUtilities
{
public:
    // SQLTables with "%" as the only catalog, schema or table-type argument lists that kind of object.
    static int32_t GetEffectiveCatalogFunctionId(int32_t in_functionId,
                                                 const std::vector<Support::Variant>& in_arguments, bool in_metadataId);
    // The ODBC rules on null and over-long arguments (HY009, HY090).
    static void ValidateParametersForCatalogFunction(int32_t in_functionId,
                                                     const std::vector<Support::Variant>& in_arguments,
                                                     bool in_metadataId, const CatalogCheckContext& in_context = {});
    // Catalog and schema names the data source cannot honour (HYC00).
    static void CheckOptionalFeaturesSupportedForCatalogFunction(int32_t in_functionId,
                                                                 const std::vector<Support::Variant>& in_arguments,
                                                                 bool in_metadataId,
                                                                 const CatalogCheckContext& in_context = {});
    // Whether an argument (by its catalog-result column code) takes a search pattern.
    static bool SupportsSearchPattern(int32_t in_functionId, int32_t in_code);
    // The number of characters a pattern matches at most: escapes count as the character they escape.
    static uint64_t GetPatternLength(const Support::corvo_wstring& in_pattern, const Support::corvo_wstring& in_escape);
    // The current catalog standing in for a null catalog, escaped for a pattern when asked; NULL when empty.
    static Support::corvo_wstring GetFilterForNullCatalog(const Support::corvo_wstring& in_currentCatalog,
                                                          bool in_escape, const Support::corvo_wstring& in_escapeChar);
};
} // namespace Corvo::ODBC
