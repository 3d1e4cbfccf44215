/*
 * Checks ODBCFunctionsHelper's two function tables against fixed expectations, its per-version
 * answer for single functions, and the name lookups used for logging. The ODBC 3 table is a bitmap
 * read through SQL_FUNC_EXISTS. The ODBC 2 table is an array of 100 entries indexed directly by
 * function identifier.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Connection/ODBCNames.h"
#include "Environment/ODBCFunctionsHelper.h"

using namespace Corvo::ODBC;

TEST(ODBCFunctionsHelperTest, TablesOfBothVersions)
{
    SQLUSMALLINT bitmap[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    ODBCFunctionsHelper::GetFunctionsODBC3(bitmap);
    SQLUSMALLINT odbc2[100];
    ODBCFunctionsHelper::GetFunctionsODBC2(odbc2);

    const std::vector<SQLUSMALLINT> odbc3Supported = {
        4,    5,    6,    7,    8,    9,    11,   12,   13,   16,   17,   18,   19,   20,   21,
        40,   41,   43,   44,   45,   47,   48,   49,   52,   53,   54,   55,   56,   57,   58,
        59,   60,   61,   62,   63,   65,   66,   67,   70,   71,   72,   1001, 1003, 1004, 1005,
        1006, 1007, 1008, 1009, 1010, 1011, 1012, 1014, 1016, 1017, 1018, 1019, 1020, 1021, 1550};
    // Guards the expected list itself: the loop below only tests membership, so a dropped or
    // duplicated entry would otherwise go unnoticed.
    ASSERT_EQ(60u, odbc3Supported.size());
    for (unsigned id = 0; id < 4000; ++id)
    {
        const bool expected = std::find(odbc3Supported.begin(), odbc3Supported.end(), id) != odbc3Supported.end();
        EXPECT_EQ(expected, SQL_FUNC_EXISTS(bitmap, id) == SQL_TRUE) << id;
    }
    for (unsigned id = 0; id < 100; ++id)
    {
        // Identifiers 1 to 23, 40 to 67 and 70 to 72 must read SQL_TRUE; every other entry, 0
        // included, must read SQL_FALSE.
        const bool expected = (id >= 1 && id <= 23) || (id >= 40 && id <= 67) || (id >= 70 && id <= 72);
        EXPECT_EQ(expected ? SQL_TRUE : SQL_FALSE, odbc2[id]) << id;
    }
}

TEST(ODBCFunctionsHelperTest, OneFunctionUnderEachVersion)
{
    const struct
    {
        SQLUSMALLINT m_id;
        SQLUSMALLINT m_odbc2;
        SQLUSMALLINT m_odbc3;
    } cases[] = {{SQL_API_SQLALLOCCONNECT, SQL_TRUE, SQL_TRUE},     {SQL_API_SQLSETPOS, SQL_FALSE, SQL_FALSE},
                 {SQL_API_SQLBULKOPERATIONS, SQL_FALSE, SQL_FALSE}, {2000, SQL_FALSE, SQL_FALSE},
                 {SQL_API_SQLSETPARAM, SQL_TRUE, SQL_TRUE},         {SQL_API_SQLEXECDIRECT, SQL_TRUE, SQL_TRUE},
                 {SQL_API_SQLBINDPARAM, SQL_FALSE, SQL_FALSE}};
    for (const auto& c : cases)
    {
        // answer starts at 7, which is neither SQL_TRUE nor SQL_FALSE, so a call that writes
        // nothing fails the check.
        SQLUSMALLINT answer = 7;
        ODBCFunctionsHelper::GetFunction(c.m_id, &answer, SQL_OV_ODBC2);
        EXPECT_EQ(c.m_odbc2, answer) << c.m_id;
        ODBCFunctionsHelper::GetFunction(c.m_id, &answer, SQL_OV_ODBC3);
        EXPECT_EQ(c.m_odbc3, answer) << c.m_id;
    }
}

// Identifiers without a name return a fixed "Unknown" string rather than null, so they can be
// logged as they are.
TEST(ODBCNamesTest, NamesForTheLog)
{
    EXPECT_STREQ("Unknown Attribute", GetAttributeName(110));
    EXPECT_STREQ("SQL_ATTR_AUTOCOMMIT", GetAttributeName(102));
    EXPECT_STREQ("SQL_OWNER_USAGE", GetInfoTypeName(91));
    EXPECT_STREQ("SQL_MAX_CATALOG_NAME_LEN", GetInfoTypeName(34));
    EXPECT_STREQ("SQL_ACTIVE_CONNECTIONS", GetInfoTypeName(0));
    EXPECT_STREQ("SQL_CONVERT_GUID", GetInfoTypeName(173));
    EXPECT_STREQ("SQL_ASYNC_NOTIFICATION", GetInfoTypeName(10025));
    EXPECT_STREQ("Unknown InfoType", GetInfoTypeName(174));
    EXPECT_STREQ("Unknown InfoType", GetInfoTypeName(10020));
}
