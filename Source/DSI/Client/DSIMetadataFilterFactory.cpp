/*
 * Turns the arguments of an ODBC catalog function into metadata filters, and those filters into
 * restrictions for the data source. A static table lists, for each catalog table id, the rule and
 * column tag of each argument in order. PopulateDSIMetadataFilterList walks that table and picks a
 * filter kind from the rule, whether the argument is an empty string, and the metadata-id flag. It
 * creates each filter through the factory the connection returns. DSIDefaultMetadataFilterFactory
 * builds the standard filters. DSIMetadataRestrictionGenerator visits each filter to fill a map
 * from column tag to string, then adds a few entries for some tables straight from the raw
 * arguments.
 */
#include "DSIMetadataFilterFactory.h"

#include "DSIException.h"
#include "DSIOutputMetadataColumn.h"
#include "IConnection.h"
#include "IEnvironment.h"
#include "NumberConverter.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// How one argument of a catalog function becomes a filter.
enum class Rule : uint8_t
{
    // A string that may be a pattern.
    Pattern,
    // A string that may be a pattern only for an ODBC 3 application (the catalog of SQLTables).
    CatalogPattern,
    // A string compared exactly.
    Exact,
    // A search pattern argument that is never a NULL-or-empty test (the table name and
    // column name patterns).
    PatternOnly,
    // A string compared exactly even when it is empty; it never becomes a NULL-or-empty filter.
    ExactOnly,
    // A comma-separated list of values, built into a VLMetadataFilter.
    ValueList,
    // A SMALLINT argument that always becomes a SmallIntMetadataFilter.
    SmallInt,
    // SQLGetTypeInfo's data type: 0 asks for every type.
    DataType,
    // No filter is made for this argument; DSIMetadataRestrictionGenerator writes tags 67, 68, 69
    // and 70 from the raw arguments instead.
    Skip,
};

struct ArgumentRule
{
    // The rule decides which filter, if any, the argument becomes.
    Rule m_rule;
    // Column tag under which both the filter and its restriction are keyed.
    int32_t m_tag;
};

struct TableRules
{
    // Seven slots; m_count says how many are used, and the rest stay zero-initialised.
    ArgumentRule m_rules[7];
    size_t m_count;
};

// The arguments of each catalog table, in the order the ODBC function declares them.
constexpr TableRules TABLE_RULES[] = {
    /* 0 SQLTables */ {{{Rule::CatalogPattern, 0}, {Rule::Pattern, 1}, {Rule::PatternOnly, 2}, {Rule::ValueList, 3}},
                       4},
    /* 1 */ {{}, 0},
    /* 2 */ {{}, 0},
    /* 3 */ {{}, 0},
    /* 4 SQLTablePrivileges */ {{{Rule::Exact, 0}, {Rule::Pattern, 1}, {Rule::PatternOnly, 2}}, 3},
    /* 5 SQLColumns */ {{{Rule::Exact, 0}, {Rule::Pattern, 1}, {Rule::PatternOnly, 2}, {Rule::PatternOnly, 10}}, 4},
    /* 6 SQLColumnPrivileges */
    {{{Rule::Exact, 0}, {Rule::Exact, 1}, {Rule::ExactOnly, 2}, {Rule::PatternOnly, 10}}, 4},
    /* 7 SQLForeignKeys */
    {{{Rule::Exact, 29},
      {Rule::Exact, 30},
      {Rule::ExactOnly, 31},
      {Rule::Exact, 34},
      {Rule::Exact, 35},
      {Rule::ExactOnly, 36}},
     6},
    /* 8 SQLPrimaryKeys */ {{{Rule::Exact, 29}, {Rule::Exact, 30}, {Rule::ExactOnly, 31}}, 3},
    /* 9 SQLSpecialColumns */
    {{{Rule::Skip, 67},
      {Rule::Exact, 0},
      {Rule::Exact, 1},
      {Rule::ExactOnly, 2},
      {Rule::SmallInt, 65},
      {Rule::Skip, 68}},
     6},
    /* 10 SQLStatistics */
    {{{Rule::Exact, 0}, {Rule::Exact, 1}, {Rule::ExactOnly, 2}, {Rule::Skip, 69}, {Rule::Skip, 70}}, 5},
    /* 11 SQLProcedures */ {{{Rule::Exact, 0}, {Rule::Pattern, 1}, {Rule::PatternOnly, 5}}, 3},
    /* 12 SQLProcedureColumns */
    {{{Rule::Exact, 0}, {Rule::Pattern, 1}, {Rule::PatternOnly, 5}, {Rule::PatternOnly, 10}}, 4},
    /* 13 SQLGetTypeInfo */ {{{Rule::DataType, 15}}, 1},
};
// Table ids 0 to 13 index this array directly; ids 1 to 3 have no rules and produce no filters.
static_assert(std::size(TABLE_RULES) == 14);

[[noreturn]] void ThrowInvalidTable(int32_t in_tableId)
{
    // The bad id is included as text in the error.
    throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"InvalidMetadataTableID"),
                       std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_tableId)});
}
} // namespace

std::unique_ptr<DSIMetadataFilter> DSIMetadataFilterFactory::CreateIsNullOrEmptyFilter(IConnection* in_connection,
                                                                                       int32_t, int32_t in_columnTag,
                                                                                       bool in_isWide)
{
    // The default ignores the table id.
    return std::make_unique<IsNullOrEmptyMetadataFilter>(in_connection, in_columnTag, in_isWide);
}

void DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(const std::vector<Variant>& in_arguments,
                                                             int32_t in_tableId, const corvo_wstring& in_escape,
                                                             const corvo_wstring& in_quote, bool in_isMetadataId,
                                                             DSIMetadataFilterList& io_filters,
                                                             IConnection* in_parentConnection)
{
    CORVO_ASSERT(in_parentConnection);
    IEnvironment* environment = in_parentConnection->GetParentEnvironment();
    // Both values feed the check below that decides whether SQLTables' catalog argument may be a
    // pattern.
    const int32_t clientKind = environment->GetProperty(4)->GetInt32Value();
    const int32_t odbcVersion = environment->GetProperty(3)->GetInt32Value();
    DSIMetadataFilterFactory* factory = in_parentConnection->GetMetadataFilterFactory();
    // The range check comes before the table is indexed.
    if ((in_tableId < 0) || (in_tableId >= static_cast<int32_t>(std::size(TABLE_RULES))))
        ThrowInvalidTable(in_tableId);
    // Catalog patterns apply only when clientKind is 0 and odbcVersion is not 2; otherwise a
    // CatalogPattern argument is compared exactly.
    const bool catalogPatterns = (0 == clientKind) && (2 != odbcVersion);

    // Filters collect in a local list and reach io_filters only after every argument is processed,
    // so a throw along the way leaves io_filters unchanged.
    DSIMetadataFilterList created;
    const TableRules& rules = TABLE_RULES[in_tableId];
    for (size_t i = 0; i < rules.m_count; ++i)
    {
        // The caller must pass at least as many arguments as the table has rules; SQLColumns needs
        // 4, for example.
        if (i >= in_arguments.size())
            throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"CatFnTooFewFilters"));
        const Variant& argument = in_arguments[i];
        const ArgumentRule rule = rules.m_rules[i];
        const corvo_wstring& text = argument.GetWStringValue();
        // Empty means empty but not null; a null argument takes the normal path and yields a
        // filter that matches every row.
        const bool isEmpty = !text.IsNull() && (0 == text.GetLength());
        auto pattern = [&]() {
            // With the metadata-id flag set, every string becomes an identifier filter whatever
            // the rule allows. Every string filter here is created wide.
            return in_isMetadataId ? factory->CreateIDFilter(text, in_escape, in_quote, in_tableId, rule.m_tag, true)
                                   : factory->CreatePVFilter(text, in_escape, in_quote, in_tableId, rule.m_tag, true);
        };
        auto exact = [&]() {
            return in_isMetadataId ? factory->CreateIDFilter(text, in_escape, in_quote, in_tableId, rule.m_tag, true)
                                   : factory->CreateOAFilter(text, in_escape, in_quote, in_tableId, rule.m_tag, true);
        };
        switch (rule.m_rule)
        {
            case Rule::Pattern:
            case Rule::CatalogPattern:
            case Rule::Exact:
            {
                // An Exact rule never allows patterns.
                const bool allowPattern =
                    (Rule::Pattern == rule.m_rule) || ((Rule::CatalogPattern == rule.m_rule) && catalogPatterns);
                // An empty string asks for rows whose column is NULL or empty.
                if (isEmpty)
                    created.push_back(
                        factory->CreateIsNullOrEmptyFilter(in_parentConnection, in_tableId, rule.m_tag, true));
                else
                    created.push_back(allowPattern ? pattern() : exact());
                break;
            }
            case Rule::PatternOnly:
                // There is no empty test here, so an empty pattern goes to PVMetadataFilter, which
                // matches only empty or all-space values.
                created.push_back(pattern());
                break;
            case Rule::ExactOnly:
                created.push_back(exact());
                break;
            case Rule::ValueList:
                created.push_back(factory->CreateVLFilter(text, in_escape, in_quote, in_tableId, rule.m_tag, true));
                break;
            case Rule::SmallInt:
                created.push_back(factory->CreateSmallIntFilter(in_tableId, rule.m_tag, argument.GetInt16Value()));
                break;
            case Rule::DataType:
                // A data type of 0 creates no filter, so every type is returned.
                if (0 != argument.GetInt16Value())
                    created.push_back(factory->CreateSmallIntFilter(in_tableId, rule.m_tag, argument.GetInt16Value()));
                break;
            case Rule::Skip:
                break;
        }
    }
    // Moves the built filters over only once every argument has succeeded.
    for (auto& filter : created)
        io_filters.push_back(std::move(filter));
}

DSIDefaultMetadataFilterFactory::DSIDefaultMetadataFilterFactory(IConnection* in_connection)
    : m_connection(in_connection)
{
    CORVO_ASSERT(m_connection);
}

std::unique_ptr<DSIMetadataFilter> DSIDefaultMetadataFilterFactory::CreateOAFilter(Args in_value, Args, Args, int32_t,
                                                                                   int32_t in_columnTag, bool in_isWide)
{
    // The OA filter uses neither the escape nor the quote.
    return std::make_unique<OAMetadataFilter>(m_connection, in_value, in_columnTag, in_isWide);
}

std::unique_ptr<DSIMetadataFilter> DSIDefaultMetadataFilterFactory::CreatePVFilter(Args in_value, Args in_escape, Args,
                                                                                   int32_t, int32_t in_columnTag,
                                                                                   bool in_isWide)
{
    // The PV filter uses the escape but not the quote.
    return std::make_unique<PVMetadataFilter>(m_connection, in_value, in_escape, in_columnTag, in_isWide);
}

std::unique_ptr<DSIMetadataFilter> DSIDefaultMetadataFilterFactory::CreateIDFilter(Args in_value, Args, Args in_quote,
                                                                                   int32_t, int32_t in_columnTag,
                                                                                   bool in_isWide)
{
    // The ID filter uses the quote but not the escape.
    return std::make_unique<IDMetadataFilter>(m_connection, in_value, in_quote, in_columnTag, in_isWide);
}

std::unique_ptr<DSIMetadataFilter> DSIDefaultMetadataFilterFactory::CreateVLFilter(Args in_value, Args, Args in_quote,
                                                                                   int32_t, int32_t in_columnTag,
                                                                                   bool in_isWide)
{
    // The VL filter gets the quote for stripping quotes from each list item.
    return std::make_unique<VLMetadataFilter>(m_connection, in_value, in_quote, in_columnTag, in_isWide);
}

std::unique_ptr<DSIMetadataFilter> DSIDefaultMetadataFilterFactory::CreateSmallIntFilter(int32_t, int32_t in_columnTag,
                                                                                         int16_t in_value)
{
    return std::make_unique<SmallIntMetadataFilter>(m_connection, in_columnTag, in_value);
}

std::unique_ptr<DSIMetadataFilter> DSIDefaultMetadataFilterFactory::CreateIntegerSetFilter(
    int32_t, int32_t in_columnTag, std::vector<int32_t> in_values)
{
    return std::make_unique<IntegerSetMetadataFilter>(m_connection, in_columnTag, std::move(in_values));
}

// ---- Restrictions ----------------------------------------------------------------------------

void DSIMetadataRestrictionGenerator::GenerateRestrictions(int32_t in_tableId, const std::vector<Variant>& in_arguments,
                                                           const DSIMetadataFilterList& in_filters)
{
    // Filters write their entries through Visit first, and the raw-argument entries below are
    // written afterwards, so those win for the same tag.
    for (const auto& filter : in_filters)
        filter->Accept(this);
    auto number = [&](size_t in_index) {
        // Reads an argument as an unsigned 16-bit number and turns it into text.
        return NumberConverter::ConvertUInt16ToWString(in_arguments.at(in_index).GetUInt16Value());
    };
    // Statistics takes arguments 3 and 4 under tags 69 and 70, and special columns takes arguments
    // 0 and 5 under tags 67 and 68. These are the arguments the rules mark Skip, and nothing is
    // added when too few arguments arrive.
    if ((DSI_STATISTICS_METADATA == in_tableId) && (in_arguments.size() >= 5))
    {
        (*m_restrictions)[69] = number(3);
        (*m_restrictions)[70] = number(4);
    }
    else if ((DSI_SPECIAL_COLUMNS_METADATA == in_tableId) && (in_arguments.size() >= 6))
    {
        (*m_restrictions)[67] = number(0);
        (*m_restrictions)[68] = number(5);
    }
    else if ((DSI_SCHEMAONLY_METADATA == in_tableId) && !in_arguments.empty())
    {
        (*m_restrictions)[0] = in_arguments[0].GetWStringValue();
    }
}

namespace {
[[noreturn]] void ThrowNoFilter()
{
    throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"InvalidFilterInMetadataRestrictionGenerator"));
}
} // namespace

void DSIMetadataRestrictionGenerator::Visit(IDMetadataFilter* in_filter)
{
    if (nullptr == in_filter)
        ThrowNoFilter();
    // A null filter value writes no entry, so the source gets no restriction for that column.
    if (!in_filter->GetFilterValue().IsNull())
        (*m_restrictions)[in_filter->GetColumnTag()] = in_filter->GetFilterValue();
}

void DSIMetadataRestrictionGenerator::Visit(OAMetadataFilter* in_filter)
{
    if (nullptr == in_filter)
        ThrowNoFilter();
    if (!in_filter->GetFilterValue().IsNull())
        (*m_restrictions)[in_filter->GetColumnTag()] = in_filter->GetFilterValue();
}

// An empty-argument filter is written as a null string under its tag, so the entry exists but
// carries no text.
void DSIMetadataRestrictionGenerator::Visit(IsNullOrEmptyMetadataFilter* in_filter)
{
    if (nullptr == in_filter)
        ThrowNoFilter();
    (*m_restrictions)[in_filter->GetColumnTag()] = corvo_wstring();
}

void DSIMetadataRestrictionGenerator::Visit(IntegerSetMetadataFilter* in_filter)
{
    // Writes the comma-joined text of the set, which is "" for an empty set.
    if (nullptr == in_filter)
        ThrowNoFilter();
    (*m_restrictions)[in_filter->GetColumnTag()] = in_filter->GetText();
}

void DSIMetadataRestrictionGenerator::Visit(SmallIntMetadataFilter* in_filter)
{
    // The value is written as decimal text.
    if (nullptr == in_filter)
        ThrowNoFilter();
    (*m_restrictions)[in_filter->GetColumnTag()] = NumberConverter::ConvertInt16ToWString(in_filter->GetFilterValue());
}

void DSIMetadataRestrictionGenerator::Visit(PVMetadataFilter* in_filter)
{
    if (nullptr == in_filter)
        ThrowNoFilter();
    // Patterns go to the source even when the filters decide: it narrows its server query with
    // them (an escaped name becomes an equality), so a name with "_" does not read a whole catalog.
    if (!in_filter->GetFilterValue().IsNull())
        (*m_restrictions)[in_filter->GetColumnTag()] = in_filter->GetFilterValue();
}

void DSIMetadataRestrictionGenerator::Visit(VLMetadataFilter* in_filter)
{
    if (nullptr == in_filter)
        ThrowNoFilter();
    // Value lists reach the source only when the DSI layer is not doing the filtering itself,
    // unlike patterns, which are always passed on.
    if (!m_isDSIFiltering && !in_filter->GetFilterValue().IsNull())
        (*m_restrictions)[in_filter->GetColumnTag()] = in_filter->GetFilterValue();
}
