// The base of the catalog sources that answer by running SQL on the server: runs one query (or
// one per catalog, chaining their rows), collects first columns, reads cells as text, and builds
// the WHERE conditions of the information-schema and system-catalog queries from the catalog
// function's restrictions. Every value that reaches the SQL text is a quoted literal and every
// catalog name a quoted identifier, so no argument can change what the query does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DSIMetadataSource.h"
#include "IQueryExecutor.h"
#include "IResult.h"
#include "PRStatementContext.h"

namespace Corvo::Presto {

// 'text' with every ' doubled.
std::string QuoteLiteral(std::string_view in_text);
// "name" with every " doubled.
std::string QuoteIdentifier(std::string_view in_name);

// The options BuildWhereClause and AppendFilterCondition follow.
struct PRFilterOptions
{
    std::string m_escape;
    bool m_isIdentifier = false;
    bool m_isMSQuery = false;
    bool m_useEqual = false;
};

// Whether a search-pattern value holds a wildcard that no escape disarms; out_plain is then
// unspecified, else the value without its escapes (the one name it stands for).
bool IsSearchPattern(std::string_view in_value, std::string_view in_escape, std::string& out_plain);

// A pattern of "%" alone: every name matches.
bool IsMatchAll(std::string_view in_value);

// One condition on one column: = for a plain value (escapes removed), LIKE ... ESCAPE for a
// pattern, = of the lower-cased value for an identifier.
void AppendFilterCondition(std::string& io_clause, std::string_view in_column, std::string_view in_value,
                           const PRFilterOptions& in_options);

enum class PRWhereMode
{
    InformationSchema,
    SystemCatalog,
};

struct PRWhereInputs
{
    PRWhereMode m_mode = PRWhereMode::InformationSchema;
    std::string m_defaultCatalog;
    std::string m_defaultSchema;
    bool m_allowMultipleCatalogs = true;
    bool m_useDSNSchema = false;
    bool m_isODBC3 = true;
};

// The conditions of the restrictions, joined by AND, without the word WHERE. A pattern that
// matches every name adds none.
std::string BuildWhereClause(const DSI::DSIMetadataRestrictions& in_restrictions, const PRWhereInputs& in_inputs,
                             const PRFilterOptions& in_options);

// " WHERE " and the clause with the condition joined by AND; empty when both are.
std::string WhereOf(const std::string& in_clause, const std::string& in_condition);

// One UNION ALL query over the catalogs (quoted identifiers) of in_table of their
// information_schema, each part narrowed by the clause and the catalog condition.
std::string UnionQuery(const std::vector<std::string>& in_catalogs, const char* in_columns, const char* in_table,
                       const std::string& in_clause, const std::string& in_catalogCondition);

// The restriction's text as UTF-8; nothing when the tag is absent, an empty optional text for NULL.
std::optional<std::string> RestrictionOf(const DSI::DSIMetadataRestrictions& in_restrictions, int32_t in_tag,
                                         bool* out_isNull = nullptr);

class PRQueryMetadataSource : public DSI::DSIMetadataSource
{
public:
    PRQueryMetadataSource(const PRStatementContext& in_context, const DSI::DSIMetadataRestrictions& in_restrictions);
    ~PRQueryMetadataSource() override;

    bool Move(int32_t in_direction, int64_t in_offset) override;
    void CloseCursor() override;

protected:
    void ExecuteQuery(const std::string& in_query);
    // ExecuteQuery of a query on a catalog the caller named without asking the server for its
    // catalogs: a catalog the server does not have gives no rows, as a name that names nothing
    // does for every other argument.
    void ExecuteNamedCatalogQuery(const std::string& in_query);
    // One query per catalog; a catalog whose query fails gives no rows.
    // "select <columns> from "catalog".<tail>" per catalog, each ordered as the whole answer is.
    // With in_mergeColumn the rows are merged by that column's text (byte order), then by catalog
    // order; without it the catalogs follow one another.
    void ExecuteQueryPerCatalog(const std::vector<std::string>& in_catalogs, const std::string& in_columns,
                                const std::string& in_tail, std::optional<uint16_t> in_mergeColumn = std::nullopt);
    // The information-schema table in_table ("tables", "columns") of the catalogs, narrowed by the
    // clause and the catalog condition, ordered by in_order: one UNION ALL query, or with
    // IgnoreBrokenCatalog one query per catalog (merged by in_mergeColumn when given).
    // in_isNamed: one catalog the caller named (ExecuteNamedCatalogQuery).
    void ExecuteInformationSchemaQuery(const std::vector<std::string>& in_catalogs, bool in_isNamed,
                                       const char* in_columns, const char* in_table, const std::string& in_clause,
                                       const std::string& in_catalogCondition, const char* in_order,
                                       std::optional<uint16_t> in_mergeColumn);
    void CollectFirstColumn(const std::string& in_query, std::vector<std::string>& io_values);
    // The text of a column of the current row; NULL for SQL NULL.
    Support::corvo_wstring GetStringValue(uint16_t in_column);
    // Passes a column of the current row to the caller's cell.
    bool RetrieveColumn(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize);
    // The catalog names of "SHOW CATALOGS".
    std::vector<std::string> ShowCatalogs();
    PRFilterOptions FilterOptions(const Support::corvo_wstring& in_escape, bool in_isIdentifier) const;
    PRWhereInputs WhereInputs(PRWhereMode in_mode, bool in_isODBC3) const;

    PRStatementContext m_context;

private:
    bool MergeMove(int32_t in_direction, int64_t in_offset);

    std::unique_ptr<DSI::IQueryExecutor> m_queryExecutor;
    std::vector<std::unique_ptr<DSI::IQueryExecutor>> m_catalogExecutors;
    DSI::IResult* m_result = nullptr;
    std::vector<DSI::IResult*> m_pendingResults;
    // Merging per-catalog results: each live result stands on its next row.
    std::optional<uint16_t> m_mergeColumn;
    bool m_isMergeStarted = false;
    std::vector<DSI::IResult*> m_liveResults;
    size_t m_currentLive = 0;
    std::unique_ptr<Support::SqlTypeMetadata> m_textMetadata;
    std::unique_ptr<Support::SqlData> m_textData;
};

} // namespace Corvo::Presto
