/*
 * Checks the catalog-function helpers: which listing form an SQLTables call takes, which NULL or
 * over-long names are refused, how patterns are measured and escaped, and how a data source
 * without catalogs is handled. It also checks lookups in the statement attribute tables. Name
 * builds each argument; a default-constructed string stands for NULL and is handled differently
 * from the empty string.
 */
#include <gtest/gtest.h>

#include "ErrorException.h"
#include "Statement/CatalogFunctions.h"
#include "Statement/StatementAttributes.h"

using namespace Corvo::ODBC;
using Corvo::Support::corvo_wstring;
using Corvo::Support::Variant;

namespace {
Variant Name(const char16_t* in_text)
{
    return (nullptr == in_text) ? Variant(corvo_wstring()) : Variant(corvo_wstring(in_text));
}
} // namespace

TEST(CatalogFunctionsTest, SQLTablesListingForms)
{
    // These are ODBC's special SQLTables forms. A "%" catalog with empty schema and table lists
    // catalogs, a "%" schema lists schemas, and a "%" type lists table types. Treating arguments
    // as identifiers (metadata ID true), or giving NULL instead of empty strings, turns the first
    // form back into an ordinary table listing.
    const struct
    {
        const char16_t* m_args[4];
        bool m_metadataId;
        int32_t m_expected;
    } cases[] = {
        {{u"%", u"", u"", nullptr}, false, CATALOG_TABLES_CATALOGS},
        {{u"%", u"", u"", nullptr}, true, CATALOG_TABLES},
        {{u"%", nullptr, nullptr, nullptr}, false, CATALOG_TABLES},
        {{u"", u"%", u"", nullptr}, false, CATALOG_TABLES_SCHEMAS},
        {{u"", u"", u"", u"%"}, false, CATALOG_TABLES_TABLE_TYPES},
        {{u"tpch", u"tiny", u"%", nullptr}, false, CATALOG_TABLES},
    };
    for (const auto& c : cases)
    {
        std::vector<Variant> args;
        for (const char16_t* arg : c.m_args)
        {
            args.push_back(Name(arg));
        }
        EXPECT_EQ(c.m_expected,
                  CatalogFunctionUtilities::GetEffectiveCatalogFunctionId(CATALOG_TABLES, args, c.m_metadataId));
    }
    EXPECT_EQ(7, CatalogFunctionInfo::GetDSIMetadataTableIdForCatalogFunctionId(7));
    EXPECT_THROW(CatalogFunctionInfo::GetDSIMetadataTableIdForCatalogFunctionId(14), Corvo::Support::ErrorException);
    EXPECT_STREQ("SQLTables (schemas)", CatalogFunctionInfo::GetCatalogFunctionName(2));
}

TEST(CatalogFunctionsTest, NullTableNamesAreRefused)
{
    const std::vector<Variant> noTable = {Name(u"c"), Name(u"s"), Name(nullptr)};
    // A primary-key call with a NULL table name is refused. A foreign-key call with every argument
    // NULL names neither table and is refused too.
    EXPECT_THROW(CatalogFunctionUtilities::ValidateParametersForCatalogFunction(CATALOG_PRIMARY_KEYS, noTable, false),
                 Corvo::Support::ErrorException);
    const std::vector<Variant> noKeys = {Name(nullptr), Name(nullptr), Name(nullptr),
                                         Name(nullptr), Name(nullptr), Name(nullptr)};
    EXPECT_THROW(CatalogFunctionUtilities::ValidateParametersForCatalogFunction(CATALOG_FOREIGN_KEYS, noKeys, false),
                 Corvo::Support::ErrorException);
    const std::vector<Variant> patterns = {Name(nullptr), Name(nullptr), Name(u"%"), Name(nullptr)};
    // With metadata ID off, a NULL catalog, schema and column are accepted; with it on, the same
    // NULLs are refused.
    EXPECT_NO_THROW(CatalogFunctionUtilities::ValidateParametersForCatalogFunction(CATALOG_COLUMNS, patterns, false));
    EXPECT_THROW(CatalogFunctionUtilities::ValidateParametersForCatalogFunction(CATALOG_COLUMNS, patterns, true),
                 Corvo::Support::ErrorException);
}

TEST(StatementAttributesTest, ValuesTheDriverAccepts)
{
    // SQL_UNSPECIFIED, the default the driver reports, is accepted when set back.
    EXPECT_TRUE(StatementAttributes::IsValidAttributeValue(SQL_ATTR_CURSOR_SENSITIVITY, SQL_UNSPECIFIED));
    EXPECT_TRUE(StatementAttributes::IsValidAttributeValue(SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE));
    EXPECT_FALSE(StatementAttributes::IsValidAttributeValue(SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE));
    EXPECT_FALSE(StatementAttributes::IsValidAttributeValue(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC));
    EXPECT_TRUE(StatementAttributes::IsValidAttributeValue(SQL_ROWSET_SIZE, 0));
    EXPECT_EQ(SQL_CONCUR_READ_ONLY, StatementAttributes::GetDefaultValue(SQL_ATTR_CONCURRENCY));
    EXPECT_STREQ("SQL_ATTR_ROW_ARRAY_SIZE",
                 StatementAttributesInfo::GetStatementAttributeName(SQL_ATTR_ROW_ARRAY_SIZE));
    EXPECT_STREQ("Unknown Attribute", StatementAttributesInfo::GetStatementAttributeName(8));
    // The entry maps SQL_ATTR_ROWS_FETCHED_PTR onto the IRD header field
    // SQL_DESC_ROWS_PROCESSED_PTR.
    const StatementAttributeInfo* rows = StatementAttributesInfo::Find(SQL_ATTR_ROWS_FETCHED_PTR);
    ASSERT_NE(nullptr, rows);
    EXPECT_EQ(StmtAttrDescriptor::IRD, rows->m_descriptor);
    EXPECT_EQ(SQL_DESC_ROWS_PROCESSED_PTR, rows->m_headerField);
}

TEST(CatalogFunctionsTest, NameLengthsCountPatternsByWhatTheyMatch)
{
    // An escaped character counts once and "%" counts nothing, so nine letters plus the escaped
    // "_" give 10. A trailing escape with nothing after it counts as a character, so "a\" gives 2.
    // An escape string of two characters is refused.
    EXPECT_EQ(10u, CatalogFunctionUtilities::GetPatternLength(corvo_wstring(u"abcdefghi\\_%"), corvo_wstring(u"\\")));
    EXPECT_EQ(2u, CatalogFunctionUtilities::GetPatternLength(corvo_wstring(u"a\\"), corvo_wstring(u"\\")));
    EXPECT_THROW(CatalogFunctionUtilities::GetPatternLength(corvo_wstring(u"a"), corvo_wstring(u"\\\\")),
                 Corvo::Support::ErrorException);

    CatalogCheckContext context;
    // The limit of 10 equals the pattern's measured length, so the tables call passes.
    context.m_maxTableNameLength = 10;
    const std::vector<Variant> tablesPattern = {Name(nullptr), Name(nullptr), Name(u"abcdefghi\\_%"), Name(nullptr)};
    EXPECT_NO_THROW(
        CatalogFunctionUtilities::ValidateParametersForCatalogFunction(CATALOG_TABLES, tablesPattern, false, context));
    const std::vector<Variant> longTable = {Name(nullptr), Name(nullptr), Name(u"abcdefghijk")};
    try
    {
        CatalogFunctionUtilities::ValidateParametersForCatalogFunction(CATALOG_PRIMARY_KEYS, longTable, false, context);
        ADD_FAILURE() << "an 11-character table name passed";
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        EXPECT_EQ(corvo_wstring(u"TableNameTooLong"), e.GetMessageKey());
        ASSERT_EQ(1u, e.GetMessageParameters().size());
        EXPECT_EQ(corvo_wstring(u"abcdefghijk"), e.GetMessageParameters()[0]);
    }
    // A limit of 0 turns the length check off.
    context.m_maxTableNameLength = 0;
    EXPECT_NO_THROW(CatalogFunctionUtilities::ValidateParametersForCatalogFunction(CATALOG_PRIMARY_KEYS, longTable,
                                                                                   false, context));
}

TEST(CatalogFunctionsTest, CatalogsTheDataSourceCannotHonour)
{
    CatalogCheckContext context;
    context.m_hasCatalogSupport = false;
    // Without catalog support, a "%" catalog is accepted when arguments are patterns. It is
    // refused when metadata ID is on or the application is ODBC 2. An empty catalog passes even
    // with metadata ID on.
    const std::vector<Variant> anyCatalog = {Name(u"%"), Name(nullptr), Name(nullptr), Name(nullptr)};
    EXPECT_NO_THROW(CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(
        CATALOG_TABLES, anyCatalog, false, context));
    EXPECT_THROW(CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(CATALOG_TABLES, anyCatalog,
                                                                                            true, context),
                 Corvo::Support::ErrorException);
    context.m_isOdbc2Application = true;
    EXPECT_THROW(CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(CATALOG_TABLES, anyCatalog,
                                                                                            false, context),
                 Corvo::Support::ErrorException);
    const std::vector<Variant> emptyCatalog = {Name(u""), Name(nullptr), Name(nullptr), Name(nullptr)};
    EXPECT_NO_THROW(CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(
        CATALOG_TABLES, emptyCatalog, true, context));

    // With the escape "\", "a_b%c" becomes "a\_b\%c", so the wildcards match only themselves; an
    // empty name gives a null result.
    EXPECT_EQ(corvo_wstring(u"a\\_b\\%c"),
              CatalogFunctionUtilities::GetFilterForNullCatalog(corvo_wstring(u"a_b%c"), true, corvo_wstring(u"\\")));
    EXPECT_TRUE(
        CatalogFunctionUtilities::GetFilterForNullCatalog(corvo_wstring(u""), true, corvo_wstring(u"\\")).IsNull());
}
