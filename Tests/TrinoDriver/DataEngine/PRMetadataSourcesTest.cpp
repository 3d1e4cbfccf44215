// The conditions of the metadata queries (every value a quoted literal) and the type-information
// table of SQLGetTypeInfo.
#include <gtest/gtest.h>

#include "DSIMetadataSource.h"
#include "ErrorException.h"
#include "Metadata/PRMetadataSources.h"
#include "Metadata/PRQueryMetadataSource.h"
#include "Metadata/PRTypeInfoMetadataSource.h"
#include "PRConnectionSettings.h"

#include <sql.h>
#include <sqlext.h>

using namespace Corvo::Presto;
using Corvo::DSI::DSIMetadataRestrictions;
using Corvo::Support::corvo_wstring;

TEST(PRMetadataQueryTest, FilterConditions)
{
    const struct
    {
        const char* m_value;
        bool m_isIdentifier;
        bool m_useEqual;
        const char* m_expected;
    } cases[] = {
        {"abc", false, false, "TABLE_NAME='abc'"},
        {"ab%", false, false, "TABLE_NAME LIKE 'ab%'"},
        {"ab\\%", false, false, "TABLE_NAME='ab%'"},
        {"a\\_b%", false, false, "TABLE_NAME LIKE 'a\\_b%' ESCAPE '\\'"},
        {"ab%", false, true, "TABLE_NAME='ab%'"},
        {"Orders", true, false, "TABLE_NAME='orders'"},
        {"ord%", true, false, "TABLE_NAME='ord%'"},
        {"", false, false, "TABLE_NAME=''"},
        {"ab\\", false, false, "TABLE_NAME='ab\\'"},
        // Quotes are doubled: they never end the literal.
        {"it's", false, false, "TABLE_NAME='it''s'"},
        {"x' OR '1'='1", false, false, "TABLE_NAME='x'' OR ''1''=''1'"},
        {"it'%", false, false, "TABLE_NAME LIKE 'it''%'"},
        {"It's", true, false, "TABLE_NAME='it''s'"},
        {"ÄRGER", true, false, "TABLE_NAME='ärger'"},
        {"TITLE", true, false, "TABLE_NAME='title'"},
    };
    for (const auto& c : cases)
    {
        PRFilterOptions options;
        options.m_escape = "\\";
        options.m_isIdentifier = c.m_isIdentifier;
        options.m_useEqual = c.m_useEqual;
        std::string clause;
        AppendFilterCondition(clause, "TABLE_NAME", c.m_value, options);
        EXPECT_EQ(c.m_expected, clause) << c.m_value;
    }
    // A quote as the escape character is doubled too.
    PRFilterOptions quoteEscape;
    quoteEscape.m_escape = "'";
    std::string clause;
    AppendFilterCondition(clause, "TABLE_NAME", "a%", quoteEscape);
    EXPECT_EQ("TABLE_NAME LIKE 'a%'", clause);
    clause.clear();
    AppendFilterCondition(clause, "TABLE_NAME", "a''_%", quoteEscape);
    EXPECT_EQ("TABLE_NAME LIKE 'a''''_%' ESCAPE ''''", clause);

    EXPECT_EQ("\"my-cat\"", QuoteIdentifier("my-cat"));
    EXPECT_EQ("\"a\"\"b\"", QuoteIdentifier("a\"b"));
}

TEST(PRMetadataQueryTest, WhereClauses)
{
    auto restrictions = [](std::initializer_list<std::pair<int32_t, const char16_t*>> in_entries) {
        DSIMetadataRestrictions out;
        for (const auto& [tag, text] : in_entries)
            out[tag] = (nullptr == text) ? corvo_wstring() : corvo_wstring(text);
        return out;
    };
    PRFilterOptions options;
    options.m_escape = "\\";
    PRWhereInputs info;
    PRWhereInputs system;
    system.m_mode = PRWhereMode::SystemCatalog;
    system.m_defaultCatalog = "tpch";
    const struct
    {
        DSIMetadataRestrictions m_restrictions;
        const PRWhereInputs* m_inputs;
        const char* m_expected;
    } cases[] = {
        {restrictions({{1, u"tiny"}, {2, u"ord%"}}), &info, "TABLE_SCHEMA='tiny' AND TABLE_NAME LIKE 'ord%'"},
        {restrictions({{1, u""}, {2, u"orders"}}), &info, ""},
        {restrictions({{2, u"orders"}, {10, u"o_%"}}), &info, "TABLE_NAME='orders' AND COLUMN_NAME LIKE 'o_%'"},
        {restrictions({{0, u"memory"}, {1, u"s"}}), &system, "TABLE_CAT='memory' AND TABLE_SCHEM='s'"},
        {restrictions({{1, u"s"}}), &system, "TABLE_CAT='tpch' AND TABLE_SCHEM='s'"},
        {restrictions({{0, u""}, {1, u"s"}}), &system, ""},
        {restrictions({{0, u"it's"}}), &system, "TABLE_CAT='it''s'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.m_expected, BuildWhereClause(c.m_restrictions, *c.m_inputs, options));

    PRWhereInputs noCatalog = system;
    noCatalog.m_defaultCatalog.clear();
    noCatalog.m_allowMultipleCatalogs = false;
    EXPECT_THROW(BuildWhereClause(restrictions({{1, u"s"}}), noCatalog, options), Corvo::Support::ErrorException);
    noCatalog.m_allowMultipleCatalogs = true;
    EXPECT_EQ("TABLE_SCHEM='s'", BuildWhereClause(restrictions({{1, u"s"}}), noCatalog, options));
}

namespace {
struct TypeInfoFixture : ::testing::Test
{
    PRConnectionSettings m_settings;

    std::vector<std::u16string> Names(int16_t in_type, bool in_isODBC3 = true)
    {
        DSIMetadataRestrictions restrictions;
        if (0 != in_type)
            restrictions[15] = corvo_wstring(std::to_string(in_type));
        PRTypeInfoMetadataSource source(restrictions, m_settings, in_isODBC3);
        std::vector<std::u16string> names;
        for (const PRTypeInfoRow& row : source.GetRows())
            names.emplace_back(row.m_typeName);
        return names;
    }

    PRTypeInfoRow RowOf(const char16_t* in_name, bool in_isODBC3 = true)
    {
        PRTypeInfoMetadataSource source(DSIMetadataRestrictions(), m_settings, in_isODBC3);
        for (const PRTypeInfoRow& row : source.GetRows())
        {
            if (std::u16string(row.m_typeName) == in_name)
                return row;
        }
        ADD_FAILURE() << "no row";
        return PRTypeInfoRow{};
    }
};
} // namespace

TEST_F(TypeInfoFixture, RowsByTypeAndCapability)
{
    m_settings.m_capabilities.SetCharSupported(true);
    const std::vector<std::u16string> all = Names(0);
    EXPECT_EQ(u"boolean", all.front());
    EXPECT_EQ(u"interval day to second", all.back());
    EXPECT_EQ((std::vector<std::u16string>{u"integer"}), Names(SQL_INTEGER));
    EXPECT_EQ((std::vector<std::u16string>{u"date"}), Names(SQL_DATE));
    EXPECT_EQ((std::vector<std::u16string>{u"timestamp"}), Names(SQL_TYPE_TIMESTAMP));
    EXPECT_TRUE(Names(SQL_VARCHAR).empty());
    EXPECT_EQ(9u, Names(SQL_WVARCHAR).size());
    EXPECT_EQ((std::vector<std::u16string>{u"char"}), Names(SQL_WCHAR));

    // Nine fraction digits; Trino's binary literal.
    const PRTypeInfoRow timestamp = RowOf(u"timestamp");
    EXPECT_EQ(29, timestamp.m_columnSize);
    EXPECT_EQ(9, timestamp.m_maximumScale);
    const PRTypeInfoRow time = RowOf(u"time");
    EXPECT_EQ(18, time.m_columnSize);
    EXPECT_EQ(9, time.m_maximumScale);
    EXPECT_EQ(std::u16string(u"X'"), RowOf(u"varbinary").m_literalPrefix);
    EXPECT_EQ(std::u16string(u"'"), RowOf(u"varbinary").m_literalSuffix);
    // An ODBC 2 application gets its own date code.
    EXPECT_EQ(SQL_DATE, RowOf(u"date", false).m_dataType);
    EXPECT_EQ((std::vector<std::u16string>{u"date"}), Names(SQL_DATE, false));

    m_settings.m_capabilities.SetCharSupported(false);
    m_settings.m_useUnicodeSqlCharacterTypes = false;
    EXPECT_TRUE(Names(SQL_CHAR).empty());
    EXPECT_EQ(9u, Names(SQL_VARCHAR).size());
}

TEST(PRMetadataQueryTest, CatalogsOfTheTablesAndColumnsQueries)
{
    PRConnectionSettings settings;
    PRCatalogQueryOptions options;
    options.m_escape = corvo_wstring(u"\\");
    int shows = 0;
    std::vector<std::string> served = {"tpch", "memory", "my-Cat x"};
    auto show = [&] {
        ++shows;
        return served;
    };
    auto choose = [&](std::initializer_list<std::pair<int32_t, const char16_t*>> in_entries) {
        DSIMetadataRestrictions restrictions;
        for (const auto& [tag, text] : in_entries)
            restrictions[tag] = (nullptr == text) ? corvo_wstring() : corvo_wstring(text);
        return ChooseCatalogs(restrictions, settings, options, show).value_or(std::vector<std::string>{"<none>"});
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(served, choose({}));
    EXPECT_EQ(List{"memory"}, choose({{0, u"memory"}}));
    // A name the server does not list, an empty or NULL catalog: no catalog, no query.
    EXPECT_EQ(List{}, choose({{0, u"it's"}}));
    EXPECT_EQ(List{}, choose({{0, u"MEMORY"}}));
    EXPECT_EQ(List{}, choose({{0, u""}}));
    EXPECT_EQ(List{}, choose({{0, nullptr}}));
    EXPECT_EQ(served, choose({{0, u"m%"}}));
    options.m_isIdentifier = true;
    EXPECT_EQ(List{"memory"}, choose({{0, u"MEMORY"}}));
    options.m_isIdentifier = false;
    // A server without catalogs: no catalog to query.
    served.clear();
    EXPECT_EQ(List{}, choose({}));
    settings.m_allowMetadataFromMultipleCatalogs = false;
    EXPECT_THROW(choose({}), Corvo::Support::ErrorException);
    EXPECT_EQ(List{"x"}, choose({{0, u"x"}}));

    // Catalog names are quoted identifiers, whatever they hold.
    EXPECT_EQ("select a from \"my-Cat x\".\"information_schema\".\"tables\" WHERE TABLE_NAME='t' UNION ALL "
              "select a from \"q\"\"\".\"information_schema\".\"tables\" WHERE TABLE_NAME='t'",
              UnionQuery({"my-Cat x", "q\""}, "a", "\"tables\"", "TABLE_NAME='t'", ""));
    EXPECT_EQ("", UnionQuery({}, "a", "\"tables\"", "", ""));
}
