/*
 * Checks that QuoteShowSchemasCatalog rewrites a SHOW SCHEMAS statement with a hyphenated catalog
 * into upper-case keywords with the catalog double-quoted and inner quotes doubled. Statements
 * with a plain or already quoted catalog, a trailing LIKE clause, or any other statement are left
 * unchanged.
 */
#include <gtest/gtest.h>

#include "PRDataEngine.h"

using Corvo::Presto::QuoteShowSchemasCatalog;
using Corvo::Support::corvo_wstring;

TEST(PRDataEngineTest, HyphenatedCatalogOfShowSchemasIsQuoted)
{
    struct Case
    {
        const char* m_in;
        const char* m_out;
    };
    // Extra blanks, a tab and a trailing semicolon are dropped in the rewrite.
    for (const Case& c : {Case{"show schemas from my-cat", "SHOW SCHEMAS FROM \"my-cat\""},
                          Case{"  SHOW  SCHEMAS\tFROM x-y ;", "SHOW SCHEMAS FROM \"x-y\""},
                          Case{"SHOW SCHEMAS FROM a\"-b", "SHOW SCHEMAS FROM \"a\"\"-b\""},
                          Case{"SHOW SCHEMAS FROM mycat", "SHOW SCHEMAS FROM mycat"},
                          Case{"SHOW SCHEMAS FROM \"my-cat\"", "SHOW SCHEMAS FROM \"my-cat\""},
                          Case{"SHOW SCHEMAS FROM my-cat LIKE 'a-%'", "SHOW SCHEMAS FROM my-cat LIKE 'a-%'"},
                          Case{"SELECT 'a-b' FROM t", "SELECT 'a-b' FROM t"}})
    {
        EXPECT_EQ(c.m_out, QuoteShowSchemasCatalog(corvo_wstring(c.m_in)).GetAsUTF8()) << c.m_in;
    }
}
