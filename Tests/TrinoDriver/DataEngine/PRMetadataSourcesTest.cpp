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
        // Options are rebuilt for each case, so a flag from one row never reaches the next.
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
    // The ESCAPE clause appears only when the LIKE pattern holds the escape character, and "a%"
    // holds none.
    AppendFilterCondition(clause, "TABLE_NAME", "a%", quoteEscape);
    EXPECT_EQ("TABLE_NAME LIKE 'a%'", clause);
    clause.clear();
    // In "a''_%" the first quote escapes the second, leaving _ and % as wildcards. Every quote is
    // then doubled, both in the pattern and in the ESCAPE literal.
    AppendFilterCondition(clause, "TABLE_NAME", "a''_%", quoteEscape);
    EXPECT_EQ("TABLE_NAME LIKE 'a''''_%' ESCAPE ''''", clause);

    // QuoteIdentifier wraps the name in double quotes and doubles any double quote inside it.
    EXPECT_EQ("\"my-cat\"", QuoteIdentifier("my-cat"));
    EXPECT_EQ("\"a\"\"b\"", QuoteIdentifier("a\"b"));
}

TEST(PRMetadataQueryTest, WhereClauses)
{
    // A null text stores a default corvo_wstring(); the catalog test below treats that as a NULL
    // argument rather than an empty string.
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
    // SystemCatalog mode names its columns TABLE_CAT and TABLE_SCHEM and fills in the default
    // catalog when tag 0 is absent. The default mode uses TABLE_SCHEMA, TABLE_NAME and COLUMN_NAME
    // and has no catalog condition.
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
        // Escapes that disarm every wildcard name one catalog; "%" narrows nothing.
        {restrictions({{0, u"hcat\\_x"}, {1, u"%"}}), &system, "TABLE_CAT='hcat_x'"},
        {restrictions({{1, u"%"}, {2, u"my\\_table"}, {10, u"%%"}}), &info, "TABLE_NAME='my_table'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.m_expected, BuildWhereClause(c.m_restrictions, *c.m_inputs, options));

    // A catalog pattern covers every catalog, or stands for the connection's one at a time.
    EXPECT_EQ("TABLE_CAT LIKE 't%'", BuildWhereClause(restrictions({{0, u"t%"}}), system, options));
    // A lone "%" in multi-catalog mode matches every catalog, so no condition is written.
    EXPECT_EQ("", BuildWhereClause(restrictions({{0, u"%"}}), system, options));
    PRWhereInputs oneCatalog = system;
    oneCatalog.m_allowMultipleCatalogs = false;
    // With one catalog at a time, the pattern "m%" is replaced by the default catalog "tpch", even
    // though "m%" would not match it.
    EXPECT_EQ("TABLE_CAT='tpch'", BuildWhereClause(restrictions({{0, u"m%"}}), oneCatalog, options));

    // Without a default catalog, one-catalog mode has nothing to put in TABLE_CAT and throws.
    // Multi-catalog mode just omits the catalog condition.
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

    // Lists the type names of SQLGetTypeInfo under the fixture's settings. Tag 15 carries the
    // requested data type as decimal text, and 0 leaves it out so that every row is listed.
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

    // Returns the first row whose name matches exactly. A miss records a failure and returns a
    // value-initialized row, so later checks fail instead of reading garbage.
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
    // Char support is turned on so that the char row is listed under SQL_WCHAR.
    m_settings.m_capabilities.SetCharSupported(true);
    const std::vector<std::u16string> all = Names(0);
    // Rows come in a fixed order, with boolean first and interval day to second last.
    EXPECT_EQ(u"boolean", all.front());
    EXPECT_EQ(u"interval day to second", all.back());
    EXPECT_EQ((std::vector<std::u16string>{u"integer"}), Names(SQL_INTEGER));
    // An ODBC 3 caller asking for SQL_DATE still finds the date row.
    EXPECT_EQ((std::vector<std::u16string>{u"date"}), Names(SQL_DATE));
    EXPECT_EQ((std::vector<std::u16string>{u"timestamp"}), Names(SQL_TYPE_TIMESTAMP));
    // While the Unicode setting is as constructed, all nine text rows are listed under
    // SQL_WVARCHAR and none under SQL_VARCHAR.
    EXPECT_TRUE(Names(SQL_VARCHAR).empty());
    EXPECT_EQ(9u, Names(SQL_WVARCHAR).size());
    EXPECT_EQ((std::vector<std::u16string>{u"char"}), Names(SQL_WCHAR));

    // Nine fraction digits; Trino's binary literal.
    const PRTypeInfoRow timestamp = RowOf(u"timestamp");
    // 29 is 19 characters for yyyy-mm-dd hh:mm:ss, plus the point and nine fraction digits; for
    // time, 18 is 8 + 1 + 9.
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

    // Turning char support off removes the char row. Narrow types move all nine text rows to
    // SQL_VARCHAR.
    m_settings.m_capabilities.SetCharSupported(false);
    m_settings.m_useUnicodeSqlCharacterTypes = false;
    EXPECT_TRUE(Names(SQL_CHAR).empty());
    EXPECT_EQ(9u, Names(SQL_VARCHAR).size());
}

TEST(PRMetadataQueryTest, CatalogsOfTheTablesAndColumnsQueries)
{
    // This is the list returned by the callback that ChooseCatalogs calls to get the server's
    // catalogs.
    const std::vector<std::string> served = {"memory", "my-Cat x", "tpch"};
    using List = std::vector<std::string>;
    // m_isNamed marks a catalog taken from the restriction text, as opposed to the server's list
    // or the connection's catalog. A literal name is used even in one-catalog mode ("x"), while a
    // pattern there becomes "tpch" whether or not it matches.
    const struct
    {
        const char16_t* m_catalog; // nullptr: no catalog restriction
        bool m_allowMultiple;
        bool m_isIdentifier;
        bool m_isODBC3;
        List m_catalogs;
        const char* m_condition;
        bool m_isNamed;
        bool m_shows; // "SHOW CATALOGS" asked
    } cases[] = {
        {nullptr, true, false, true, served, "", false, true},
        // A name is queried without asking for the catalogs: the condition keeps to its case, and
        // a catalog the server lacks gives no rows.
        {u"memory", true, false, true, {"memory"}, "table_catalog='memory'", true, false},
        {u"MEMORY", true, false, true, {"MEMORY"}, "table_catalog='MEMORY'", true, false},
        {u"it's", true, false, true, {"it's"}, "table_catalog='it''s'", true, false},
        {u"hcat\\_x", true, false, true, {"hcat_x"}, "table_catalog='hcat_x'", true, false},
        {u"", true, false, true, {}, "", false, false},
        // A pattern selects among the server's catalogs.
        {u"m%", true, false, true, served, "table_catalog LIKE 'm%'", false, true},
        {u"%", true, false, true, served, "", false, true},
        {u"m_\\%", true, false, true, served, "table_catalog LIKE 'm_\\%' ESCAPE '\\'", false, true},
        // An identifier matches ignoring case, as the server resolves it.
        {u"MEMORY", true, true, true, {"MEMORY"}, "", true, false},
        // ODBC 2: no patterns.
        {u"m%", true, false, false, {"m%"}, "table_catalog='m%'", true, false},
        // One catalog at a time: a pattern stands for the connection's catalog.
        {u"x", false, false, true, {"x"}, "table_catalog='x'", true, false},
        {u"%", false, false, true, {"tpch"}, "", false, false},
        {u"t_ch", false, false, true, {"tpch"}, "", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_catalog ? corvo_wstring(c.m_catalog).GetAsUTF8() : "<none>");
        PRConnectionSettings settings;
        settings.m_allowMetadataFromMultipleCatalogs = c.m_allowMultiple;
        PRCatalogQueryOptions options;
        options.m_escape = corvo_wstring(u"\\");
        options.m_isIdentifier = c.m_isIdentifier;
        options.m_isODBC3 = c.m_isODBC3;
        DSIMetadataRestrictions restrictions;
        if (c.m_catalog)
            restrictions[0] = corvo_wstring(c.m_catalog);
        bool shown = false;
        // The callback records whether it was called, so m_shows checks that the server list is
        // fetched only for an absent restriction or a pattern in multi-catalog ODBC 3 mode.
        const PRCatalogChoice choice = ChooseCatalogs(restrictions, settings, "tpch", options, [&] {
            shown = true;
            return served;
        });
        EXPECT_EQ(c.m_catalogs, choice.m_catalogs);
        EXPECT_EQ(c.m_condition, choice.m_condition);
        EXPECT_EQ(c.m_isNamed, choice.m_isNamed);
        EXPECT_EQ(c.m_shows, shown);
    }

    PRConnectionSettings settings;
    PRCatalogQueryOptions options;
    auto none = [] { return List{}; };
    // A NULL catalog, or a server without catalogs: nothing to query.
    DSIMetadataRestrictions nullCatalog;
    nullCatalog[0] = corvo_wstring();
    EXPECT_TRUE(ChooseCatalogs(nullCatalog, settings, "", options, none).m_catalogs.empty());
    EXPECT_TRUE(ChooseCatalogs({}, settings, "", options, none).m_catalogs.empty());
    // One catalog at a time and none given: the call names none and the connection has none.
    settings.m_allowMetadataFromMultipleCatalogs = false;
    EXPECT_THROW(ChooseCatalogs({}, settings, "", options, none), Corvo::Support::ErrorException);
    // In one-catalog mode, a lone % also needs the connection's catalog, which is empty here, so
    // it throws as well.
    DSIMetadataRestrictions pattern;
    pattern[0] = corvo_wstring(u"%");
    EXPECT_THROW(ChooseCatalogs(pattern, settings, "", options, none), Corvo::Support::ErrorException);

    // Catalog names are quoted identifiers, whatever they hold.
    EXPECT_EQ("select a from \"my-Cat x\".\"information_schema\".\"tables\" WHERE TABLE_NAME='t' UNION ALL "
              "select a from \"q\"\"\".\"information_schema\".\"tables\" WHERE TABLE_NAME='t'",
              UnionQuery({"my-Cat x", "q\""}, "a", "\"tables\"", "TABLE_NAME='t'", ""));
    // Each catalog yields one select with the condition repeated, joined by UNION ALL. An empty
    // catalog list yields an empty string.
    EXPECT_EQ("", UnionQuery({}, "a", "\"tables\"", "", ""));
}
