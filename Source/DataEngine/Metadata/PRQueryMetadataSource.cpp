/*
 * Turns catalog-function restrictions into WHERE conditions, runs the resulting SQL through
 * PRQueryExecutor and hands the rows to the caller one at a time. The free functions build the SQL
 * text: QuoteLiteral and QuoteIdentifier escape every value, AppendFilterCondition picks =, LIKE
 * or LIKE ... ESCAPE for each column, BuildWhereClause joins those conditions, and WhereOf and
 * UnionQuery assemble whole queries. A subclass calls one of the Execute methods first; these
 * leave the current result in m_result and any further per-catalog results in m_pendingResults.
 * Move then walks those results, either chaining them or, with a merge column, interleaving them
 * by key, while GetStringValue reads cells of m_result through one reused text cell.
 */
#include "Metadata/PRQueryMetadataSource.h"

#include "DSIException.h"
#include "IConnection.h"
#include "IResults.h"
#include "IStatement.h"
#include "PRAscii.h"
#include "PRConnectionSettings.h"
#include "PRSessionState.h"
#include "PRConstants.h"
#include "PRQueryExecutor.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>

namespace Corvo::Presto {

using Support::corvo_wstring;

// Wraps the text in single quotes and doubles each quote inside, so O'Brien becomes 'O''Brien' and
// the value stays a single SQL string literal.
std::string QuoteLiteral(std::string_view in_text)
{
    std::string quoted = "'";
    for (char c : in_text)
    {
        quoted.push_back(c);
        if ('\'' == c)
            quoted.push_back('\'');
    }
    quoted.push_back('\'');
    return quoted;
}

// Uses the same scheme with double quotes: a"b becomes "a""b", which the server reads as one
// identifier.
std::string QuoteIdentifier(std::string_view in_name)
{
    std::string quoted = "\"";
    for (char c : in_name)
    {
        quoted.push_back(c);
        if ('"' == c)
            quoted.push_back('"');
    }
    quoted.push_back('"');
    return quoted;
}

std::optional<std::string> RestrictionOf(const DSI::DSIMetadataRestrictions& in_restrictions, int32_t in_tag,
                                         bool* out_isNull)
{
    const auto found = in_restrictions.find(in_tag);
    // Cleared up front so that an absent tag also reports not-NULL; only a restriction that is
    // present and NULL sets it.
    if (out_isNull)
        *out_isNull = false;
    if (in_restrictions.end() == found)
        return std::nullopt;
    // A NULL restriction returns an empty string rather than nullopt, so a caller that tests only
    // the optional treats NULL as present and empty.
    if (found->second.IsNull())
    {
        if (out_isNull)
            *out_isNull = true;
        return std::string();
    }
    return found->second.GetAsUTF8();
}

// Walks the value once, copying characters to out_plain and stopping at the first bare % or _. An
// escape is consumed only when %, _ or another escape follows it; otherwise it is copied as text,
// and so is an escape at the very end. Example with escape \: "a\_b" gives false with out_plain
// "a_b", while "a_b" gives true at index 1.
bool IsSearchPattern(std::string_view in_value, std::string_view in_escape, std::string& out_plain)
{
    out_plain.clear();
    for (size_t i = 0; i < in_value.size(); ++i)
    {
        const char c = in_value[i];
        if (('%' == c) || ('_' == c))
            return true;
        if (!in_escape.empty() && (0 == in_value.compare(i, in_escape.size(), in_escape)) &&
            (i + in_escape.size() < in_value.size()))
        {
            const std::string_view next = in_value.substr(i + in_escape.size());
            const bool isEscapedEscape = (0 == next.compare(0, in_escape.size(), in_escape));
            if (('%' == next.front()) || ('_' == next.front()) || isEscapedEscape)
            {
                const size_t nextLength = isEscapedEscape ? in_escape.size() : 1;
                out_plain.append(next.substr(0, nextLength));
                // Skips the escape and the character it protects; the minus one offsets the loop's
                // ++i. For a one-character escape before _, i moves by 1 here and by 1 more from
                // the loop.
                i += in_escape.size() + nextLength - 1;
                continue;
            }
        }
        out_plain.push_back(c);
    }
    return false;
}

// True for "%", "%%" and so on; the empty string is not treated as match-all.
bool IsMatchAll(std::string_view in_value)
{
    return !in_value.empty() && (std::string_view::npos == in_value.find_first_not_of('%'));
}

// Appends the column name and then one comparison, chosen in this order: identifier mode compares
// the lower-cased value with =, a value with no live wildcard compares its unescaped form with =,
// and a real pattern uses = only when MS Query or equal mode is set, and LIKE otherwise. Example:
// TABLE_NAME with "Sales" as an identifier gives TABLE_NAME='sales'; "a%" as a pattern gives
// TABLE_NAME LIKE 'a%'.
void AppendFilterCondition(std::string& io_clause, std::string_view in_column, std::string_view in_value,
                           const PRFilterOptions& in_options)
{
    io_clause.append(in_column);
    if (in_options.m_isIdentifier)
    {
        // Trino folds unquoted names as English does, whatever the process locale.
        corvo_wstring lower = corvo_wstring::CreateFromUTF8(std::string(in_value));
        lower.ToLower(Support::CASE_LOCALE_US);
        io_clause.append("=").append(QuoteLiteral(lower.GetAsUTF8()));
        return;
    }
    const std::string& escape = in_options.m_escape;
    std::string plain;
    if (!IsSearchPattern(in_value, escape, plain))
    {
        io_clause.append("=").append(QuoteLiteral(plain));
        return;
    }
    if (in_options.m_isMSQuery || in_options.m_useEqual)
    {
        io_clause.append("=").append(QuoteLiteral(in_value));
        return;
    }
    io_clause.append(" LIKE ").append(QuoteLiteral(in_value));
    // ESCAPE is added only when the escape text actually occurs in the value, so a pattern with no
    // escapes produces a bare LIKE.
    if (!escape.empty() && (std::string_view::npos != in_value.find(escape)))
        io_clause.append(" ESCAPE ").append(QuoteLiteral(escape));
}

// Adds conditions in a fixed order: catalog (restriction tag 0, system-catalog mode only), then
// schema (tag 1), table (tag 2) and column (tag 10). Each goes through add, which skips match-all
// patterns unless the values are identifiers.
std::string BuildWhereClause(const DSI::DSIMetadataRestrictions& in_restrictions, const PRWhereInputs& in_inputs,
                             const PRFilterOptions& in_options)
{
    const bool isSystem = (PRWhereMode::SystemCatalog == in_inputs.m_mode);
    std::string clause;
    auto add = [&](std::string_view in_column, std::string_view in_value) {
        // A pattern that matches every name narrows nothing.
        if (!in_options.m_isIdentifier && IsMatchAll(in_value))
            return;
        if (!clause.empty())
            clause.append(" AND ");
        AppendFilterCondition(clause, in_column, in_value, in_options);
    };
    if (isSystem)
    {
        std::string catalog;
        const std::optional<std::string> restriction = RestrictionOf(in_restrictions, 0);
        // A catalog whose wildcards are all escaped names one catalog.
        std::string plain;
        // Only an ODBC 3 caller's catalog is read as a pattern; for other callers isPattern stays
        // false and the catalog is taken as a plain name.
        const bool isPattern =
            restriction && in_inputs.m_isODBC3 && IsSearchPattern(*restriction, in_options.m_escape, plain);
        if (restriction && (in_options.m_isIdentifier || !isPattern))
        {
            // An empty or NULL catalog restriction ends the build here and returns a clause with
            // no conditions at all.
            if (restriction->empty())
                return clause;
            catalog = *restriction;
        }
        else if (restriction && in_inputs.m_allowMultipleCatalogs)
        {
            // A pattern over every catalog, as the information-schema queries read them.
            catalog = *restriction;
        }
        else
        {
            // With no usable restriction, falls back to the session's default catalog, and fails
            // with PRCatalogNotSpecified when there is none and multiple catalogs are not allowed.
            catalog = in_inputs.m_defaultCatalog;
            if (catalog.empty() && !in_inputs.m_allowMultipleCatalogs)
                throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRCatalogNotSpecified");
        }
        // An empty default with multiple catalogs allowed adds no catalog condition, which leaves
        // every catalog in scope.
        if (!catalog.empty())
            add("TABLE_CAT", catalog);
    }
    std::string schema;
    if (const std::optional<std::string> restriction = RestrictionOf(in_restrictions, 1))
    {
        // An empty or NULL schema returns whatever was built so far, so no schema, table or column
        // condition follows.
        if (restriction->empty())
            return clause;
        schema = *restriction;
    }
    else if (in_inputs.m_useDSNSchema)
    {
        // With no schema restriction, the default schema narrows the query only when
        // m_useDSNSchema is set.
        schema = in_inputs.m_defaultSchema;
    }
    if (!schema.empty())
        add(isSystem ? "TABLE_SCHEM" : "TABLE_SCHEMA", schema);
    if (const std::optional<std::string> table = RestrictionOf(in_restrictions, 2))
        add("TABLE_NAME", *table);
    if (const std::optional<std::string> column = RestrictionOf(in_restrictions, 10))
        add("COLUMN_NAME", *column);
    return clause;
}

// Examples: ("A", "B") gives " WHERE A AND B", ("", "B") gives " WHERE B", and ("", "") gives an
// empty string, so callers can append the result unconditionally.
std::string WhereOf(const std::string& in_clause, const std::string& in_condition)
{
    std::string clause = in_clause;
    if (!in_condition.empty())
        clause.append(clause.empty() ? "" : " AND ").append(in_condition);
    return clause.empty() ? std::string() : " WHERE " + clause;
}

// For catalogs a and b the result is select <columns> from "a"."information_schema".<table><where>
// UNION ALL the same for "b". in_table is inserted as given, so the caller passes it already
// quoted. An empty catalog list gives an empty string.
std::string UnionQuery(const std::vector<std::string>& in_catalogs, const char* in_columns, const char* in_table,
                       const std::string& in_clause, const std::string& in_catalogCondition)
{
    std::string query;
    for (const std::string& catalog : in_catalogs)
    {
        if (!query.empty())
            query.append(" UNION ALL ");
        query.append("select ").append(in_columns).append(" from ");
        query.append(QuoteIdentifier(catalog)).append(".\"information_schema\".").append(in_table);
        query.append(WhereOf(in_clause, in_catalogCondition));
    }
    return query;
}

// Creates one wide-varchar type and one data cell from the parent connection's factories.
// GetStringValue reuses that cell for every read, and the cell is built over m_textMetadata.
PRQueryMetadataSource::PRQueryMetadataSource(const PRStatementContext& in_context,
                                             const DSI::DSIMetadataRestrictions& in_restrictions)
    : DSI::DSIMetadataSource(in_restrictions), m_context(in_context)
{
    DSI::IConnection* connection = m_context.m_statement->GetParentConnection();
    m_textMetadata.reset(connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(SQL_WVARCHAR, false));
    m_textData = connection->GetSqlDataFactory()->CreateNewSqlData(m_textMetadata.get());
}

PRQueryMetadataSource::~PRQueryMetadataSource()
{
    // Releases the cell in the body, before the members are destroyed, so it never outlives the
    // metadata it was created from.
    m_textData.reset();
}

void PRQueryMetadataSource::ExecuteQuery(const std::string& in_query)
{
    // m_result points into the old executor's results, so it is cleared before that executor is
    // destroyed.
    m_result = nullptr;
    m_queryExecutor.reset();
    m_queryExecutor = std::make_unique<PRQueryExecutor>(m_context, corvo_wstring::CreateFromUTF8(in_query), true);
    DSI::EmptyParameterSetIterator inputs;
    DSI::EmptyParameterSetIterator outputs;
    DSI::EmptyParamSetStatusSet statuses;
    m_queryExecutor->Execute(m_context.m_statement->GetWarningListener(), &inputs, &outputs, &statuses);
    // The current result may be null; CollectFirstColumn checks for that case.
    m_result = m_queryExecutor->GetResults()->GetCurrentResult();
}

namespace {
// Trino's code for a catalog it does not have (CATALOG_NOT_FOUND), the second parameter of
// "PRQueryError".
constexpr const char* CATALOG_NOT_FOUND_CODE = "44";

// True only for a PRQueryError whose second parameter is CATALOG_NOT_FOUND_CODE; an error with
// fewer than two parameters never matches.
bool IsCatalogNotFound(const Support::ErrorException& in_error)
{
    const std::vector<corvo_wstring>& parameters = in_error.GetMessageParameters();
    return ("PRQueryError" == in_error.GetMessageKey().GetAsUTF8()) && (2 <= parameters.size()) &&
           (CATALOG_NOT_FOUND_CODE == parameters[1].GetAsUTF8());
}
} // namespace

void PRQueryMetadataSource::ExecuteNamedCatalogQuery(const std::string& in_query)
{
    try
    {
        ExecuteQuery(in_query);
    }
    catch (const Support::ErrorException& e)
    {
        // Other errors propagate. A missing catalog leaves m_result null and no executor, so Move
        // finds no current result.
        if (!IsCatalogNotFound(e))
            throw;
        m_result = nullptr;
        m_queryExecutor.reset();
    }
}

// Gives each catalog its own executor and query, and queues each non-null result in
// m_pendingResults for Move or MergeMove to take up. m_result starts null so that the first Move
// pulls the first queued result.
void PRQueryMetadataSource::ExecuteQueryPerCatalog(const std::vector<std::string>& in_catalogs,
                                                   const std::string& in_columns, const std::string& in_tail,
                                                   std::optional<uint16_t> in_mergeColumn)
{
    m_result = nullptr;
    m_queryExecutor.reset();
    m_catalogExecutors.clear();
    m_mergeColumn = in_mergeColumn;
    for (const std::string& catalog : in_catalogs)
    {
        auto executor = std::make_unique<PRQueryExecutor>(
            m_context,
            corvo_wstring::CreateFromUTF8("select " + in_columns + " from " + QuoteIdentifier(catalog) + "." + in_tail),
            true);
        try
        {
            // A failing catalog's error is swallowed below, so one broken catalog does not fail
            // the whole call.
            executor->Execute(m_context.m_statement->GetWarningListener(), nullptr, nullptr, nullptr);
            if (DSI::IResult* result = executor->GetResults()->GetCurrentResult())
                m_pendingResults.push_back(result);
        }
        catch (const Support::ErrorException&)
        {
            // A broken catalog contributes no rows.
        }
        // The executor is kept even after a failure; queued results belong to their executor, so
        // it must live as long as those pointers are used.
        m_catalogExecutors.push_back(std::move(executor));
    }
}

void PRQueryMetadataSource::ExecuteInformationSchemaQuery(const std::vector<std::string>& in_catalogs, bool in_isNamed,
                                                          const char* in_columns, const char* in_table,
                                                          const std::string& in_clause,
                                                          const std::string& in_catalogCondition, const char* in_order,
                                                          std::optional<uint16_t> in_mergeColumn)
{
    // The table name is quoted once here and passed, already quoted, into both query shapes.
    const std::string table = QuoteIdentifier(in_table);
    if (m_context.m_settings->m_ignoreBrokenCatalog)
    {
        // The tail looks like "information_schema"."tables" WHERE <clause> followed by in_order;
        // ExecuteQueryPerCatalog puts select <columns> from "<catalog>". in front of it.
        ExecuteQueryPerCatalog(in_catalogs, in_columns,
                               "\"information_schema\"." + table + WhereOf(in_clause, in_catalogCondition) + in_order,
                               in_mergeColumn);
        return;
    }
    const std::string query =
        UnionQuery(in_catalogs, in_columns, table.c_str(), in_clause, in_catalogCondition) + in_order;
    // Only a caller-named catalog turns catalog-not-found into an empty answer; with a catalog
    // list read from the server, such errors propagate.
    if (in_isNamed)
        ExecuteNamedCatalogQuery(query);
    else
        ExecuteQuery(query);
}

// Appends to io_values without clearing it and skips NULL cells, so a NULL in the first column
// adds nothing.
void PRQueryMetadataSource::CollectFirstColumn(const std::string& in_query, std::vector<std::string>& io_values)
{
    ExecuteQuery(in_query);
    if (nullptr == m_result)
        return;
    while (m_result->Move(DSI::DSI_DIR_NEXT, 0))
    {
        const corvo_wstring value = GetStringValue(0);
        if (!value.IsNull())
            io_values.push_back(value.GetAsUTF8());
    }
}

std::vector<std::string> PRQueryMetadataSource::ShowCatalogs()
{
    std::vector<std::string> catalogs;
    CollectFirstColumn("SHOW CATALOGS", catalogs);
    return catalogs;
}

corvo_wstring PRQueryMetadataSource::GetStringValue(uint16_t in_column)
{
    // Clears any null flag left by an earlier read, then retrieves the whole value from offset 0
    // into the shared cell.
    m_textData->SetNull(false);
    m_result->RetrieveData(in_column, m_textData.get(), static_cast<uint64_t>(0), DSI::RETRIEVE_ALL_DATA);
    return corvo_wstring(m_textData.get());
}

bool PRQueryMetadataSource::RetrieveColumn(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset,
                                           int64_t in_maxSize)
{
    return m_result->RetrieveData(in_column, io_data, static_cast<uint64_t>(in_offset), in_maxSize);
}

// Without a merge column, results are read back to back: when the current one runs out, the next
// queued result is taken and moved with the same arguments. Example: result A with two rows, B
// with none and C with one yields A, A, C, then false with m_result null.
bool PRQueryMetadataSource::Move(int32_t in_direction, int64_t in_offset)
{
    if (m_mergeColumn)
        return MergeMove(in_direction, in_offset);
    while (true)
    {
        if ((nullptr != m_result) && m_result->Move(in_direction, in_offset))
            return true;
        if (m_pendingResults.empty())
        {
            m_result = nullptr;
            return false;
        }
        m_result = m_pendingResults.front();
        // Taking from the front keeps catalog order.
        m_pendingResults.erase(m_pendingResults.begin());
    }
}

// Merges the per-catalog results by key. The first call moves every queued result onto its first
// row; each later call advances only the result that supplied the previous row and drops it when
// it is exhausted. Then every live result's key is read and the smallest is chosen. Example: A
// holds a, c and B holds b, so the calls give a (A), b (B), c (A), then false.
bool PRQueryMetadataSource::MergeMove(int32_t in_direction, int64_t in_offset)
{
    if (!m_isMergeStarted)
    {
        // Every result steps onto its first row; those without rows drop out.
        m_isMergeStarted = true;
        for (DSI::IResult* result : m_pendingResults)
        {
            if (result->Move(in_direction, in_offset))
                m_liveResults.push_back(result);
        }
        m_pendingResults.clear();
    }
    else if (!m_liveResults.empty() && !m_liveResults[m_currentLive]->Move(in_direction, in_offset))
    {
        // Erasing shifts the later indexes, but m_currentLive is chosen afresh below.
        m_liveResults.erase(m_liveResults.begin() + static_cast<std::ptrdiff_t>(m_currentLive));
    }
    if (m_liveResults.empty())
    {
        m_result = nullptr;
        return false;
    }
    // The smallest key wins; on equal keys the earlier catalog.
    std::string best;
    for (size_t i = 0; i < m_liveResults.size(); ++i)
    {
        // GetStringValue reads from m_result, so m_result is pointed at each candidate in turn.
        m_result = m_liveResults[i];
        const corvo_wstring value = GetStringValue(*m_mergeColumn);
        // A NULL key compares as the empty string, so it sorts before any text.
        std::string key = value.IsNull() ? std::string() : value.GetAsUTF8();
        if ((0 == i) || (key < best))
        {
            best = std::move(key);
            m_currentLive = i;
        }
    }
    // m_result ends on the winner, whose current row the caller then reads.
    m_result = m_liveResults[m_currentLive];
    return true;
}

// Closes the current result and every queued one. Among the live ones it skips m_result, since
// that was already closed above.
void PRQueryMetadataSource::CloseCursor()
{
    if (nullptr != m_result)
        m_result->CloseCursor();
    for (DSI::IResult* result : m_pendingResults)
        result->CloseCursor();
    for (DSI::IResult* result : m_liveResults)
    {
        if (result != m_result)
            result->CloseCursor();
    }
}

PRFilterOptions PRQueryMetadataSource::FilterOptions(const corvo_wstring& in_escape, bool in_isIdentifier) const
{
    PRFilterOptions options;
    // A NULL escape becomes empty, which turns off escape handling in IsSearchPattern and the
    // ESCAPE suffix.
    options.m_escape = in_escape.IsNull() ? std::string() : in_escape.GetAsUTF8();
    options.m_isIdentifier = in_isIdentifier;
    // The data store layer applies the search patterns to every row the query returns (the
    // driver keeps its filtering on), so the query only pre-selects and must keep every row a
    // pattern matches: = of a pattern (UseEqualInMetadataFilters, MS Query) would take it as a
    // name and lose rows the filters accept. Patterns are narrowed with LIKE.
    options.m_isMSQuery = false;
    options.m_useEqual = false;
    return options;
}

// Copies the session's default catalog and schema and the two metadata settings at call time, so a
// clause built from these inputs reflects the state at that moment.
PRWhereInputs PRQueryMetadataSource::WhereInputs(PRWhereMode in_mode, bool in_isODBC3) const
{
    PRWhereInputs inputs;
    inputs.m_mode = in_mode;
    inputs.m_defaultCatalog = m_context.m_session->GetDefaultCatalog();
    inputs.m_defaultSchema = m_context.m_session->GetDefaultSchema();
    inputs.m_allowMultipleCatalogs = m_context.m_settings->m_allowMetadataFromMultipleCatalogs;
    inputs.m_useDSNSchema = m_context.m_settings->m_useDSNSchemaForMetadata;
    inputs.m_isODBC3 = in_isODBC3;
    return inputs;
}

} // namespace Corvo::Presto
