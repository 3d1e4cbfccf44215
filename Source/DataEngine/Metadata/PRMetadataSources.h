// The catalog sources that run SQL on the server: catalogs, schemas, tables and columns.
#pragma once

#include <functional>

#include "Metadata/PRQueryMetadataSource.h"

namespace Corvo::Presto {

// SQLTables' catalog list: "SHOW CATALOGS"; answers tag 0.
class PRCatalogOnlyMetadataSource : public PRQueryMetadataSource
{
public:
    PRCatalogOnlyMetadataSource(const PRStatementContext& in_context,
                                const DSI::DSIMetadataRestrictions& in_restrictions);
    bool GetMetadata(int32_t in_columnTag, Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize) override;
};

// SQLTables' schema list: the schemas of the catalog restriction (the connection's catalog),
// else of every catalog when several are allowed, else of the session's catalog, in name order;
// answers tag 1.
class PRSchemaOnlyMetadataSource : public PRQueryMetadataSource
{
public:
    PRSchemaOnlyMetadataSource(const PRStatementContext& in_context,
                               const DSI::DSIMetadataRestrictions& in_restrictions);
    bool GetMetadata(int32_t in_columnTag, Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize) override;
    bool Move(int32_t in_direction, int64_t in_offset) override;
    void CloseCursor() override {}

private:
    Support::corvo_wstring m_currentSchema;
    std::vector<std::string> m_schemas;
    size_t m_nextSchema = 0;
};

struct PRCatalogQueryOptions
{
    Support::corvo_wstring m_escape;
    bool m_isIdentifier = false;
    bool m_isODBC3 = true;
};

struct PRConnectionSettings;

// The catalogs a tables or columns query covers.
struct PRCatalogChoice
{
    // In query order; empty: no query and no rows.
    std::vector<std::string> m_catalogs;
    // A condition on table_catalog that every part of the query adds: a catalog pattern, or the
    // exact name of a catalog that is not looked up first (the server resolves catalog names
    // ignoring case; the answer keeps to the name as given).
    std::string m_condition;
    // One catalog named by the caller, queried without "SHOW CATALOGS": when the server has no
    // such catalog, there are no rows.
    bool m_isNamed = false;
};

// in_catalog is the connection's catalog (the session's default); in_show lists the server's
// catalogs (one round trip), called only for a catalog pattern or when no catalog is given.
PRCatalogChoice ChooseCatalogs(const DSI::DSIMetadataRestrictions& in_restrictions,
                               const PRConnectionSettings& in_settings, const std::string& in_catalog,
                               const PRCatalogQueryOptions& in_options,
                               const std::function<std::vector<std::string>()>& in_show);

// SQLTables: catalog, schema, table name and type of the tables of the chosen catalogs.
class PRTablesMetadataSource : public PRQueryMetadataSource
{
public:
    PRTablesMetadataSource(const PRStatementContext& in_context, const DSI::DSIMetadataRestrictions& in_restrictions,
                           const PRCatalogQueryOptions& in_options);
    bool GetMetadata(int32_t in_columnTag, Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize) override;
};

// SQLColumns: the columns of the chosen tables with the ODBC description of their types.
class PRColumnsMetadataSource : public PRQueryMetadataSource
{
public:
    PRColumnsMetadataSource(const PRStatementContext& in_context, const DSI::DSIMetadataRestrictions& in_restrictions,
                            const PRCatalogQueryOptions& in_options);
    ~PRColumnsMetadataSource() override;
    bool GetMetadata(int32_t in_columnTag, Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize) override;
    bool Move(int32_t in_direction, int64_t in_offset) override;

private:
    struct RowType;
    // The current row's type, classified on first use.
    const RowType& ClassifiedRow();

    std::unique_ptr<RowType> m_row;
    std::unique_ptr<Support::SqlTypeMetadata> m_bigintMetadata;
    std::unique_ptr<Support::SqlData> m_bigintData;
    bool m_isODBC3;
};

} // namespace Corvo::Presto
