/*
 * Checks how column descriptions are built from the server's JSON column entries and from rows of
 * a described output. For each type name and set of settings, it checks the SQL type, the wrapper
 * type, and the length, precision and scale. It also checks the parse errors raised when a
 * required member is absent, and which row counts as the row-count marker. The helpers wrap one
 * column object into a page's "columns" array, parse it and describe its first element, so every
 * JSON case goes through the same page parse.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "ErrorException.h"
#include "PRColumnDescription.h"
#include "PRPage.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo::Presto;
using namespace Corvo::Support;

namespace {
// Parse failure is only recorded by EXPECT_TRUE and does not throw. Exceptions from
// DescribeJsonColumn reach the caller, and MissingMembers relies on that to catch them.
PRColumnDescription FromJson(const std::string& in_column, const PRColumnSettings& in_settings = {})
{
    PRPage page;
    page.Text() = "{\"columns\":[" + in_column + "]}";
    int32_t code = 0;
    EXPECT_TRUE(page.Parse(code));
    return DescribeJsonColumn((*page.Find("columns"))[0], in_settings);
}

// The default typeSignature has no arguments, so a case using it shows what the type text alone
// yields. For example, "decimal(10,2)" then leaves precision and scale unset, while "varchar(10)"
// still gets length 10.
std::string Column(const char* in_type, const char* in_signature = R"({"rawType":"x","arguments":[]})")
{
    return std::string(R"({"name":"c","type":")") + in_type + R"(","typeSignature":)" + in_signature + "}";
}

// Maps an empty optional to a sentinel (0 or -1) so that unset members can be compared in the
// table like any other value.
template <typename T>
T Or(const std::optional<T>& in_value, T in_unset)
{
    return in_value ? *in_value : in_unset;
}
} // namespace

TEST(PRColumnDescriptionTest, ColumnsFromPages)
{
    // Holds one expectation per column entry; -1 in precision or scale means the member must be
    // unset.
    struct Case
    {
        std::string m_column;
        int16_t m_sqlType;
        int32_t m_tdwType;
        uint32_t m_size; // 0: unset
        int16_t m_precision;
        int16_t m_scale;
    };
    // Lengths of 3000 and 4000 come from the settings below: 3000 for unbounded varchar and
    // unknown connector types, 4000 for json and nested types. The 2048 (time zone types, uuid,
    // ipaddress, varbinary) and 255 (unbounded char) do not depend on those two settings.
    const Case cases[] = {
        {Column("varchar"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 3000, -1, -1},
        {Column("varchar(10)"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 10, -1, -1},
        // A bounded varchar keeps its own length, beyond the setting too (as in SQLColumns).
        {Column("varchar(100000)"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 100000, -1, -1},
        {Column("VARCHAR(10)"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 10, -1, -1},
        {Column("char"), SQL_WCHAR, TDW_SQL_WCHAR, 255, -1, -1},
        {Column("char(3)", R"({"literalArguments":[3]})"), SQL_WCHAR, TDW_SQL_WCHAR, 3, -1, -1},
        {Column("char(3)"), SQL_WCHAR, TDW_SQL_WCHAR, 3, -1, -1},
        {Column("timestamp(3) with time zone"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 2048, -1, -1},
        {Column("time with time zone"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 2048, -1, -1},
        {Column("uuid"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 2048, -1, -1},
        {Column("ipaddress"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 2048, -1, -1},
        {Column("json"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 4000, -1, -1},
        {Column("array(map(varchar,row(a integer)))"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 4000, -1, -1},
        {Column("varbinary"), SQL_VARBINARY, TDW_SQL_VARBINARY, 2048, -1, -1},
        {Column("decimal(10,2)", R"({"arguments":[{"kind":"LONG","value":10},{"kind":"LONG","value":2}]})"),
         SQL_DECIMAL, TDW_SQL_DECIMAL, 0, 10, 2},
        {Column("decimal(10,2)"), SQL_DECIMAL, TDW_SQL_DECIMAL, 0, -1, -1},
        {Column("timestamp(12)"), SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, 0, 9, 12},
        {Column("timestamp(6)"), SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, 0, 6, 12},
        {Column("timestamp"), SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, 0, 3, 12},
        {Column("time(0)"), SQL_TYPE_TIME, TDW_SQL_TYPE_TIME, 0, 0, 12},
        {Column("interval day to second"), SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND, 0, 3, -1},
        {Column("interval year to month"), SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH, 0, 3, -1},
        // A connector's own types: text of the unbounded varchar's length.
        {Column("geometry"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 3000, -1, -1},
        {Column("color"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 3000, -1, -1},
        {Column("JsonPath"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 3000, -1, -1},
        {Column("ObjectId(12)", R"({"literalArguments":[12]})"), SQL_WVARCHAR, TDW_SQL_WVARCHAR, 3000, -1, -1},
        {Column("bigint"), SQL_BIGINT, TDW_SQL_SBIGINT, 0, -1, -1},
        {Column("boolean"), SQL_BIT, TDW_SQL_BIT, 0, -1, -1},
        {R"({"name":"n","type":"double"})", SQL_DOUBLE, TDW_SQL_DOUBLE, 0, -1, -1},
    };
    // Both limits are set to values no type yields by itself, so the table can tell which lengths
    // come from the settings.
    PRColumnSettings settings;
    settings.m_maxComplexTypeColumnLength = 4000;
    settings.m_maxDefaultVarCharLength = 3000;
    // SCOPED_TRACE tags each failure with the column text, since every case runs through the same
    // assertions.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_column);
        const PRColumnDescription column = FromJson(c.m_column, settings);
        EXPECT_EQ(c.m_sqlType, column.m_sqlType);
        EXPECT_EQ(c.m_tdwType, column.m_tdwType);
        // An unset m_columnSize reads as 0, which matches the table's 0 for numeric, decimal,
        // date-time and interval types.
        EXPECT_EQ(c.m_size, Or(column.m_columnSize, 0u));
        EXPECT_EQ(c.m_precision, Or<int16_t>(column.m_precision, -1));
        EXPECT_EQ(c.m_scale, Or<int16_t>(column.m_scale, -1));
        // Only the timestamp(12) row pairs precision 9 with scale 12. Its twelve fraction digits
        // become nine, and the truncation flag must be set for that row alone.
        EXPECT_EQ(c.m_precision == 9 && c.m_scale == 12, column.m_isPrecisionTruncated);
    }
    // Default settings are used here because the table loop does not check leading precision;
    // interval day to second yields 9.
    const PRColumnDescription interval = FromJson(Column("interval day to second"));
    EXPECT_EQ(9, Or<int16_t>(interval.m_intervalLeadingPrecision, -1));
}

TEST(PRColumnDescriptionTest, SettingsChangeNarrowTypesAndParameters)
{
    PRColumnSettings settings;
    // With Unicode character types off, the narrow codes are reported: SQL_VARCHAR and SQL_CHAR
    // instead of SQL_WVARCHAR and SQL_WCHAR.
    settings.m_useUnicodeSqlCharacterTypes = false;
    settings.m_removeTypeNameParameters = true;
    const PRColumnDescription text = FromJson(Column("varchar(10)"), settings);
    EXPECT_EQ(SQL_VARCHAR, text.m_sqlType);
    EXPECT_EQ(TDW_SQL_VARCHAR, text.m_tdwType);
    EXPECT_EQ("varchar", text.m_typeName);
    // Once "(10)" is removed from the name, the bounded length is dropped too, so varchar(10)
    // reports 2048 and char(3) reports 255.
    EXPECT_EQ(2048u, *text.m_columnSize);
    const PRColumnDescription fixed = FromJson(Column("char(3)"), settings);
    EXPECT_EQ(SQL_CHAR, fixed.m_sqlType);
    EXPECT_EQ(255u, *fixed.m_columnSize);
    // A parameter in the middle of the name is removed as well, not only a trailing one.
    EXPECT_EQ("timestamp with time zone", FromJson(Column("timestamp(3) with time zone"), settings).m_typeName);
}

TEST(PRColumnDescriptionTest, MissingMembers)
{
    struct Case
    {
        const char* m_column;
        const char* m_key;
        const char* m_parameter;
    };
    // Each entry lacks a member, and the single message parameter names the first one found
    // missing, in the order name, type, typeSignature. typeSignature is required for decimal and
    // for unknown type names too.
    for (const Case& c :
         {Case{R"({"type":"bigint"})", "PRJSONParseError", "name member not found."},
          Case{R"({"name":"a"})", "PRJSONParseError", "type member not found."},
          Case{R"({"name":"a","type":"varchar"})", "PRJSONParseError", "typeSignature member not found."},
          Case{R"j({"name":"a","type":"decimal(3,1)"})j", "PRJSONParseError", "typeSignature member not found."},
          Case{R"({"name":"a","type":"geometry"})", "PRJSONParseError", "typeSignature member not found."}})
    {
        SCOPED_TRACE(c.m_column);
        try
        {
            FromJson(c.m_column);
            // Runs only when nothing was thrown, so an accepted column fails the case instead of
            // passing silently.
            ADD_FAILURE() << "accepted";
        }
        catch (const ErrorException& e)
        {
            EXPECT_EQ(c.m_key, e.GetMessageKey().GetAsUTF8());
            // ASSERT_EQ ends the whole test before [0] is indexed if the count is not exactly one.
            ASSERT_EQ(1u, e.GetMessageParameters().size());
            EXPECT_EQ(c.m_parameter, e.GetMessageParameters()[0].GetAsUTF8());
        }
    }
}

TEST(PRColumnDescriptionTest, DescribeOutputRows)
{
    // With default settings, an unbounded varchar and an unknown type both report 2048.
    const PRColumnSettings settings;
    // The arguments after the name are catalog, schema and table. The type text is lower-cased
    // into m_typeName, and its length becomes the column size.
    const PRColumnDescription text = DescribeOutputColumn("n", "tpch", "tiny", "nation", "VARCHAR(25)", settings);
    EXPECT_EQ("varchar(25)", text.m_typeName);
    EXPECT_EQ(SQL_WVARCHAR, text.m_sqlType);
    EXPECT_EQ(25u, *text.m_columnSize);
    EXPECT_EQ("nation", text.m_tableName);
    EXPECT_EQ("tpch", text.m_catalogName);

    // No typeSignature exists here, so precision and scale are read from the type text itself; a
    // bare "decimal" leaves precision unset.
    const PRColumnDescription number = DescribeOutputColumn("d", "", "", "", "decimal(12,2)", settings);
    EXPECT_EQ(12, *number.m_precision);
    EXPECT_EQ(2, *number.m_scale);
    EXPECT_FALSE(DescribeOutputColumn("d", "", "", "", "decimal", settings).m_precision);
    EXPECT_EQ(6, *DescribeOutputColumn("t", "", "", "", "timestamp(6)", settings).m_precision);
    EXPECT_EQ(2048u, *DescribeOutputColumn("v", "", "", "", "varchar", settings).m_columnSize);
    // A bounded length above 2048 is kept as given.
    EXPECT_EQ(5000u, *DescribeOutputColumn("v", "", "", "", "varchar(5000)", settings).m_columnSize);
    // An unknown name, whatever its case, falls back to a UTF-8 wide varchar.
    const PRColumnDescription unknown = DescribeOutputColumn("g", "", "", "", "Geometry", settings);
    EXPECT_EQ(SQL_WVARCHAR, unknown.m_sqlType);
    EXPECT_EQ(2048u, *unknown.m_columnSize);
    EXPECT_TRUE(unknown.m_isUtf8);

    // The row-count marker: only the sole, unaliased, table-less "rows" bigint row.
    EXPECT_TRUE(IsRowCountMarker("rows", "bigint", "", false, true));
    // Each false case changes one condition of the true case: not the sole column, aliased, has a
    // table, not bigint, and a name differing only in case. The last one shows that the name match
    // is case-sensitive.
    EXPECT_FALSE(IsRowCountMarker("rows", "bigint", "", false, false));
    EXPECT_FALSE(IsRowCountMarker("rows", "bigint", "", true, true));
    EXPECT_FALSE(IsRowCountMarker("rows", "bigint", "t", false, true));
    EXPECT_FALSE(IsRowCountMarker("rows", "integer", "", false, true));
    EXPECT_FALSE(IsRowCountMarker("Rows", "bigint", "", false, true));
}
