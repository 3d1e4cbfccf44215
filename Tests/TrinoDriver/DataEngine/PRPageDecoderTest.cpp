// Pages decoded into typed columns by the fast decoder (simdjson) give exactly what the document
// road (RapidJSON's document, then the cell decoder) gives: the same values, lengths, NULLs and
// errors for every Trino type, odd cells and odd pages included; and the depth limit holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "PRConstants.h"
#include "PRJson.h"
#include "PRPage.h"
#include "PRPageColumns.h"
#include "TrinoDriver/DataEngine/DecodedColumnsText.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo::Presto;
using namespace Corvo::Support;
using CorvoTest::DecodedColumnsText;

namespace {
// There are fifteen specs, one for each cell of the test rows and in the same order.
const std::vector<PRColumnSpec> SPECS = {
    {TDW_SQL_BIT},
    {TDW_SQL_STINYINT},
    {TDW_SQL_SSMALLINT},
    {TDW_SQL_SINTEGER},
    {TDW_SQL_SBIGINT},
    {TDW_SQL_REAL},
    {TDW_SQL_DOUBLE},
    {TDW_SQL_DECIMAL},
    {TDW_SQL_WVARCHAR},
    {TDW_SQL_VARBINARY},
    {TDW_SQL_TYPE_DATE},
    {TDW_SQL_TYPE_TIME},
    {TDW_SQL_TYPE_TIMESTAMP},
    {TDW_SQL_INTERVAL_DAY_TO_SECOND},
    {TDW_SQL_INTERVAL_YEAR_TO_MONTH, 9},
};

// Holds the result of either decode path in a comparable form: the columns as text, or the parse
// error code with a " too deep" mark. Two paths agree when every field matches.
struct Decoded
{
    std::string m_columns;
    // The fast decoder read the page itself (its document has no "data").
    bool m_isFast = false;
    std::string m_error;
};

// ParseColumns decodes cells while parsing. m_isFast requires both that the resulting document has
// no "data" member and that the columns report data.
Decoded DecodeFast(const std::string& in_text, const std::vector<PRColumnSpec>& in_specs)
{
    PRPage page;
    page.Text() = in_text;
    const PRJsonResult result = page.ParseColumns(in_specs);
    if (result.IsError())
        return {"", false, std::to_string(result.GetCode()) + (result.m_isTooDeep ? " too deep" : "")};
    return {DecodedColumnsText(page.GetColumns()), nullptr == page.Find("data") && page.GetColumns().HasData(), ""};
}

// This is the reference path: a full document parse, then DecodeColumns over it. m_isFast stays
// false here, so only the fast result is checked for it.
Decoded DecodeDocument(const std::string& in_text, const std::vector<PRColumnSpec>& in_specs)
{
    PRPage page;
    page.Text() = in_text;
    const PRJsonResult result = page.Parse();
    if (result.IsError())
        return {"", false, std::to_string(result.GetCode()) + (result.m_isTooDeep ? " too deep" : "")};
    page.DecodeColumns(in_specs);
    return {DecodedColumnsText(page.GetColumns()), false, ""};
}

// Builds in_levels empty arrays nested one inside another, so 3 gives "[[[]]]" and adds three
// levels of depth where it is placed.
std::string Nested(unsigned in_levels)
{
    return std::string(in_levels, '[') + std::string(in_levels, ']');
}
} // namespace

TEST(PRPageDecoderTest, EveryTypeAndEveryOddCellAsTheDocumentRoadDecodesIt)
{
    // Each row has fifteen cells matching SPECS. Row one is all null, rows two and three hold
    // extremes and edge values of each type, and the last rows put unusual number forms (-0, -0e0,
    // underflow, exponents) into the numeric columns and the text column.
    const std::string rows[] = {
        R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
        R"([true,-128,-32768,-2147483648,-9223372036854775808,1.5,-0.0,"-12345678901234567890123456789012.345678",)"
        R"("h\u00e9 \"q\" \\ \ud83d\ude00 \u0000 end","AAEC/w==","+10000-01-01","23:59:59.999999999999",)"
        R"("2024-01-02 03:04:05.123456789012","2147483647 00:00:00.000","-178956970-8"])",
        R"([false,127,32767,2147483647,9223372036854775807,"NaN","Infinity","0","","","0000-02-29","00:00:00",)"
        R"("-0001-12-31 23:59:59.5","-1 02:03:04.500","0-0"])",
        // Kinds the columns do not expect, values beyond their types, composites as text.
        R"([1,128,-32769,1e2,18446744073709551615,"x",99999999999999999999999,12,[1,[2.5,"a"],{"k":null}],)"
        R"(5,"2024-13-01","25:00:00","not a time","99999999999 00:00:00.000","1-13"])",
        R"(["true",1.0,"5",2147483648,"7",3.5e38,1e308,"1e2",{"a":{"b":[true,false,1.0E10,-0]}},"A=A=",)"
        R"("+5877641-06-23",null,"2024-1-02 00:00:00",[],"x"])",
        R"([[],{},[1],{"a":1},-9223372036854775809,"-Infinity",123456789012345678,null,12345678901234567890123,)"
        R"("",null,"10:00:00.000000000001",null,null,null])",
        R"([null,null,null,null,null,-1e-400,4.9e-324,null,true,null,null,null,null,null,null])",
        R"([null,null,null,null,null,null,null,null,-12.5e3,null,null,null,null,null,null])",
        R"([null,null,null,null,null,-0,-0,null,-0,null,null,null,null,null,null])",
        R"([null,null,null,null,null,-0e0,-0.0,null,-0.0,null,null,null,null,null,null])",
    };
    // Members before and after "data", including a nested stats object, make the fast decoder skip
    // them and still hand them to the page's document.
    std::string page = R"({"id":"q","nextUri":"http://h/2","columns":[],"data":[)";
    for (size_t i = 0; i < std::size(rows); ++i)
        page += (i ? "," : "") + rows[i];
    page += R"(],"stats":{"state":"RUNNING","nested":[[[{}]]]},"warnings":[]})";

    const Decoded fast = DecodeFast(page, SPECS);
    const Decoded document = DecodeDocument(page, SPECS);
    // The fast path must succeed and read the rows itself, and its text must equal the document
    // path's, per-cell errors included.
    EXPECT_EQ("", fast.m_error);
    EXPECT_TRUE(fast.m_isFast);
    EXPECT_EQ(document.m_columns, fast.m_columns);
    // Some of the cells are errors, and they are the document road's errors.
    EXPECT_NE(std::string::npos, fast.m_columns.find("PRValueOutOfRange"));
    EXPECT_NE(std::string::npos, fast.m_columns.find("PRUnexpectedCellValue"));
    EXPECT_NE(std::string::npos, fast.m_columns.find("PRInvalidBase64"));

    // The page's other members reach its document as the document road reads them.
    PRPage read;
    read.Text() = page;
    ASSERT_FALSE(read.ParseColumns(SPECS).IsError());
    EXPECT_EQ("q", read.GetString("id"));
    EXPECT_EQ("http://h/2", read.GetString("nextUri"));
    ASSERT_NE(nullptr, read.Find("stats"));
    EXPECT_EQ("RUNNING", std::string((*read.Find("stats"))["state"].GetString()));
    EXPECT_TRUE(read.HasMember("columns"));
}

TEST(PRPageDecoderTest, OddPagesAreTheDocumentsToJudge)
{
    const std::vector<PRColumnSpec> two = {{TDW_SQL_SBIGINT}, {TDW_SQL_WVARCHAR}};
    struct Case
    {
        const char* name;
        std::string text;
        bool fast;
    };
    // fast marks pages that the fast decoder must read itself; for the others only the same error
    // and columns are required. Duplicate "data" keys, an escaped key and blanks between tokens
    // show which layouts still count as fast.
    const Case cases[] = {
        {"plain", R"({"data":[[1,"a"],[null,"b"]]})", true},
        {"no rows", R"({"data":[]})", true},
        {"no data", R"({"nextUri":"x"})", false},
        {"null data", R"({"data":null,"nextUri":"x"})", false},
        {"null data first", R"({"data":null,"data":[[1,"a"]]})", false},
        {"two data members", R"({"data":[[1,"a"]],"data":[[2,"b"]]})", true},
        {"data not an array", R"({"data":{"a":1}})", false},
        {"row not an array", R"({"data":[[1,"a"],5]})", false},
        {"short row", R"({"data":[[1]]})", false},
        {"long row", R"({"data":[[1,"a",true]]})", false},
        {"malformed", R"({"data":[[1,"a"],]})", false},
        {"not an object", R"([1,2])", false},
        {"invalid UTF-8 in text", "{\"data\":[[1,\"\xff\xfe\"]]}", false},
        {"lone surrogate", R"({"data":[[1,"\udc00"]]})", false},
        {"control character in text", "{\"data\":[[1,\"a\x01b\"]]}", false},
        {"blanks around cells", "{ \"data\" : [ [ 1 , \"a b\" ] , [ null , \"\\\"q\\\"\" ] ] }", true},
        {"trailing text", R"({"data":[[1,"a"]]} x)", false},
        {"escaped key", R"({"d\u0061ta":[[1,"a"]]})", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Decoded fast = DecodeFast(c.text, two);
        const Decoded document = DecodeDocument(c.text, two);
        // Both the error code and the decoded text must match, so a page rejected by one path must
        // be rejected by the other with the same code.
        EXPECT_EQ(document.m_error, fast.m_error);
        EXPECT_EQ(document.m_columns, fast.m_columns);
        if (c.fast)
        {
            EXPECT_TRUE(fast.m_isFast);
        }
    }
}

TEST(PRPageDecoderTest, TheDepthLimitHoldsForCellsAndMembers)
{
    const std::vector<PRColumnSpec> text = {{TDW_SQL_WVARCHAR}};
    // The page object, "data" and the row are three levels: a cell may nest the rest.
    const std::string deepest = R"({"data":[[)" + Nested(PR_JSON_MAX_DEPTH - 3) + "]]}";
    // deepest reaches exactly PR_JSON_MAX_DEPTH levels (3 plus the rest), and tooDeep goes one
    // level beyond.
    const std::string tooDeep = R"({"data":[[)" + Nested(PR_JSON_MAX_DEPTH - 2) + "]]}";
    const Decoded fast = DecodeFast(deepest, text);
    EXPECT_EQ("", fast.m_error);
    EXPECT_TRUE(fast.m_isFast);
    EXPECT_EQ(DecodeDocument(deepest, text).m_columns, fast.m_columns);
    // Only the fast path is checked for the too-deep mark here.
    EXPECT_NE(std::string::npos, DecodeFast(tooDeep, text).m_error.find("too deep"));

    // The page object is one level, so PR_JSON_MAX_DEPTH - 1 nested arrays in "stats" reach
    // exactly the limit and PR_JSON_MAX_DEPTH exceeds it. The limit therefore also holds for
    // members outside "data".
    const std::string member = R"({"stats":)" + Nested(PR_JSON_MAX_DEPTH - 1) + R"(,"data":[]})";
    EXPECT_EQ("", DecodeFast(member, text).m_error);
    const std::string deepMember = R"({"stats":)" + Nested(PR_JSON_MAX_DEPTH) + R"(,"data":[]})";
    EXPECT_NE(std::string::npos, DecodeFast(deepMember, text).m_error.find("too deep"));
}
