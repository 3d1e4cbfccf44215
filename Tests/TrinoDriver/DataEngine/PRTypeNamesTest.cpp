#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "PRTypeNames.h"

using namespace Corvo::Presto;

namespace {
struct TypeCase
{
    const char* m_name;
    std::int16_t m_narrow;
    std::int16_t m_wide;
    std::int16_t m_userType;
};

// Every type the server names, as its columns carry them.
constexpr TypeCase TYPE_CASES[] = {
    {"boolean", SQL_BIT, SQL_BIT, 0},
    {"BOOLEAN", SQL_BIT, SQL_BIT, 0},
    {"tinyint", SQL_TINYINT, SQL_TINYINT, 0},
    {"smallint", SQL_SMALLINT, SQL_SMALLINT, 0},
    {"integer", SQL_INTEGER, SQL_INTEGER, 0},
    {"bigint", SQL_BIGINT, SQL_BIGINT, 0},
    {"real", SQL_REAL, SQL_REAL, 0},
    {"float", SQL_REAL, SQL_REAL, 0},
    {"double", SQL_DOUBLE, SQL_DOUBLE, 0},
    {"decimal(38,0)", SQL_DECIMAL, SQL_DECIMAL, 0},
    {"decimalx", SQL_DECIMAL, SQL_DECIMAL, 0},
    {"varchar", SQL_VARCHAR, SQL_WVARCHAR, 0},
    {"varchar(20)", SQL_VARCHAR, SQL_WVARCHAR, 0},
    {"char(3)", SQL_CHAR, SQL_WCHAR, 0},
    {"varbinary", SQL_VARBINARY, SQL_VARBINARY, 0},
    {"hyperloglog", SQL_VARBINARY, SQL_VARBINARY, 0},
    {"p4hyperloglog", SQL_VARBINARY, SQL_VARBINARY, 0},
    {"qdigest(bigint)", SQL_VARBINARY, SQL_VARBINARY, 0},
    {"tdigest", SQL_VARBINARY, SQL_VARBINARY, 0},
    {"setdigest", SQL_VARBINARY, SQL_VARBINARY, 0},
    {"json", SQL_VARCHAR, SQL_WVARCHAR, PR_UDT_JSON},
    {"Json", SQL_VARCHAR, SQL_WVARCHAR, 0},
    {"date", SQL_TYPE_DATE, SQL_TYPE_DATE, 0},
    {"time", SQL_TYPE_TIME, SQL_TYPE_TIME, 0},
    {"time(6)", SQL_TYPE_TIME, SQL_TYPE_TIME, 0},
    {"time(6) with time zone", SQL_VARCHAR, SQL_WVARCHAR, PR_UDT_TIME_WITH_TIME_ZONE},
    {"timestamp(3)", SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 0},
    {"timestamp(3) with time zone", SQL_VARCHAR, SQL_WVARCHAR, PR_UDT_TIMESTAMP_WITH_TIME_ZONE},
    {"interval year to month", SQL_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL_YEAR_TO_MONTH, 0},
    {"interval day to second", SQL_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_DAY_TO_SECOND, 0},
    {"array(varchar)", SQL_VARCHAR, SQL_WVARCHAR, PR_UDT_ARRAY},
    {"map(varchar,integer)", SQL_VARCHAR, SQL_WVARCHAR, PR_UDT_MAP},
    {"row(a integer)", SQL_VARCHAR, SQL_WVARCHAR, PR_UDT_ROW},
    {"uuid", SQL_VARCHAR, SQL_WVARCHAR, 0},
    {"ipaddress", SQL_VARCHAR, SQL_WVARCHAR, 0},
    {"unknown", SQL_VARCHAR, SQL_WVARCHAR, 0},
};

} // namespace

TEST(PRTypeNamesTest, MapsEveryServerTypeNarrowAndWide)
{
    for (const TypeCase& c : TYPE_CASES)
    {
        SCOPED_TRACE(c.m_name);
        EXPECT_EQ(c.m_narrow, GetSqlTypeForTypeName(std::string_view(c.m_name), false));
        EXPECT_EQ(c.m_wide, GetSqlTypeForTypeName(std::string_view(c.m_name), true));
        EXPECT_EQ(c.m_wide, GetSqlTypeForTypeName(Corvo::Support::corvo_wstring(c.m_name), true));
        EXPECT_EQ(c.m_userType, GetUserDataType(std::string_view(c.m_name)));
    }
}

TEST(PRTypeNamesTest, NamesNoRuleKnowsAreText)
{
    // A connector's own types, an upper-case prefix (prefix tests are exact, unlike whole-name
    // tests) and a malformed interval: the character type, wide only with the wide flag.
    for (const char* name :
         {"geometry", "color", "jsonpath", "JsonPath", "ObjectId", "Varchar", "interval day to second(3)", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsKnownTypeName(name));
        EXPECT_EQ(SQL_VARCHAR, GetSqlTypeForTypeName(std::string_view(name), false));
        EXPECT_EQ(SQL_WVARCHAR, GetSqlTypeForTypeName(std::string_view(name), true));
        EXPECT_EQ(SQL_WVARCHAR, GetSqlTypeForTypeName(Corvo::Support::corvo_wstring(name), true));
        EXPECT_EQ(0, GetUserDataType(std::string_view(name)));
    }
    for (const TypeCase& c : TYPE_CASES)
        EXPECT_TRUE(IsKnownTypeName(c.m_name)) << c.m_name;
}

TEST(PRTypeNamesTest, TypeLengthAndParameterRemoval)
{
    struct LengthCase
    {
        const char* m_text;
        bool m_found;
        std::uint32_t m_length;
    };
    for (const LengthCase& c :
         {LengthCase{"varchar(10)", true, 10}, LengthCase{"char(255)", true, 255}, LengthCase{"varchar", false, 0},
          LengthCase{"varchar(", false, 0}, LengthCase{"varchar()", false, 0}, LengthCase{"varchar(-1)", false, 0},
          LengthCase{"varchar(1x)", false, 0}, LengthCase{"decimal(10,2)", false, 0}})
    {
        SCOPED_TRACE(c.m_text);
        std::uint32_t length = 12345;
        EXPECT_EQ(c.m_found, TypeText::ParseTypeLength(c.m_text, length));
        EXPECT_EQ(c.m_found ? c.m_length : 12345u, length);
    }
    EXPECT_EQ("varchar", TypeText::RemoveTypeParameters("varchar(10)"));
    EXPECT_EQ("varchar", TypeText::RemoveTypeParameters("varchar"));
    EXPECT_EQ("timestamp with time zone", TypeText::RemoveTypeParameters("timestamp(3) with time zone"));
    EXPECT_EQ("time with time zone", TypeText::RemoveTypeParameters("time(6) with time zone"));
    EXPECT_EQ("array", TypeText::RemoveTypeParameters("array(varchar(3))"));
}
