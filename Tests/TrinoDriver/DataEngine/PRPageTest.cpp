#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "PRJson.h"
#include "PRPage.h"

using Corvo::Presto::PRPage;

namespace {
bool Load(PRPage& io_page, const std::string& in_text)
{
    io_page.Text() = in_text;
    int32_t code = -1;
    return io_page.Parse(code);
}

std::string RowsPage(int in_rows)
{
    std::string text =
        R"({"id":"q1","nextUri":"http://h/v1/statement/q1/2","columns":[{"name":"a","type":"varchar"}],"data":[)";
    for (int i = 0; i < in_rows; ++i)
        text += (i ? "," : "") + std::string(R"(["value number )") + std::to_string(i) + R"("])";
    return text + "]}";
}
} // namespace

TEST(PRPageTest, ParsesInPlaceAndReadsItsMembers)
{
    PRPage page;
    ASSERT_TRUE(Load(page, R"({"id":"20240101_1","nextUri":"http://h/2","data":[["a\u0000b",1]],"error":null})"));
    EXPECT_EQ("20240101_1", page.GetString("id"));
    EXPECT_EQ("http://h/2", page.GetString("nextUri"));
    EXPECT_EQ("", page.GetString("updateType"));
    EXPECT_TRUE(page.HasMember("error"));
    EXPECT_EQ(nullptr, page.Find("columns"));

    const auto* rows = page.Find("data");
    ASSERT_TRUE(rows && rows->IsArray());
    const auto& cell = (*rows)[0][0];
    // Decoded in place: the string lives in the page text, embedded NUL included.
    EXPECT_EQ(std::string("a\0b", 3), std::string(cell.GetString(), cell.GetStringLength()));
    const char* text = page.GetText().data();
    EXPECT_TRUE(cell.GetString() >= text && cell.GetString() < text + page.GetText().size());
}

TEST(PRPageTest, RefusesWhatIsNotOneJsonObject)
{
    for (const char* body : {"", "{", "[1,2]", "<html>Bad gateway</html>", "{\"a\":1} trailing"})
    {
        SCOPED_TRACE(body);
        PRPage page;
        page.Text() = body;
        int32_t code = 0;
        const bool parsed = page.Parse(code);
        // Trailing text after a complete object is not looked at.
        if (std::string(body) == "{\"a\":1} trailing")
        {
            EXPECT_TRUE(parsed);
            continue;
        }
        EXPECT_FALSE(parsed);
        EXPECT_NE(0, code);
        EXPECT_FALSE(page.IsParsed());
        EXPECT_EQ(nullptr, page.Find("a"));
    }
}

TEST(PRPageTest, SwapMovesTextAndDocumentTogether)
{
    PRPage first, second;
    ASSERT_TRUE(Load(first, R"({"id":"one","data":[["x"]]})"));
    ASSERT_TRUE(Load(second, R"({"id":"two"})"));
    first.Swap(second);
    EXPECT_EQ("two", first.GetString("id"));
    EXPECT_EQ("one", second.GetString("id"));
    EXPECT_STREQ("x", (*second.Find("data"))[0][0].GetString());

    // Even a text short enough to live inside the string object keeps its document valid.
    ASSERT_TRUE(Load(first, R"({"a":"b"})"));
    first.Swap(second);
    EXPECT_EQ("b", second.GetString("a"));
}

TEST(PRPageTest, ArenaGrowsToTheLargestPageAndIsReused)
{
    PRPage page;
    // No arena before the first page, and a small one for a small page: a held page of one row
    // holds a few kilobytes.
    EXPECT_EQ(0u, page.GetArenaCapacity());
    ASSERT_TRUE(Load(page, RowsPage(1)));
    EXPECT_LE(page.GetArenaCapacity(), 4096u);
    const size_t initial = page.GetArenaCapacity();
    const std::string big = RowsPage(20000);
    ASSERT_TRUE(Load(page, big));
    ASSERT_TRUE(Load(page, big));
    const size_t grown = page.GetArenaCapacity();
    EXPECT_GT(grown, initial);
    const char* textBuffer = page.GetText().data();
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(Load(page, big));
        EXPECT_EQ(20000u, page.Find("data")->Size());
    }
    // Same-sized pages neither grow the arena nor move the text.
    EXPECT_EQ(grown, page.GetArenaCapacity());
    EXPECT_EQ(textBuffer, page.GetText().data());

    page.Clear();
    EXPECT_FALSE(page.IsParsed());
    EXPECT_TRUE(page.GetText().empty());
}

// Numbers read exactly and typed as RapidJSON types them, in place and read-only alike; a zero
// with a far exponent is zero (RapidJSON's own reader gave some other value).
TEST(PRPageTest, NumbersAreReadExactly)
{
    const std::string text = "{\"data\":[0e100,0.0000000000000000000000000,-0,-0.0,-2147483648,-2147483649,4294967295,"
                             "4294967296,18446744073709551615,18446744073709551616,-9223372036854775808,0.1,1e-400,"
                             "2.2250738585072011e-308,1.7976931348623157e308,5e-324]}";
    PRPage page;
    ASSERT_TRUE(Load(page, text));
    rapidjson::Document readOnly;
    ASSERT_FALSE(Corvo::Presto::ParseJson(readOnly, text.data(), text.size()).IsError());
    for (const rapidjson::Value* data : {page.Find("data"), static_cast<const rapidjson::Value*>(&readOnly["data"])})
    {
        const rapidjson::Value& v = *data;
        EXPECT_TRUE(v[0].IsDouble() && 0.0 == v[0].GetDouble());
        EXPECT_TRUE(v[1].IsDouble() && 0.0 == v[1].GetDouble());
        EXPECT_TRUE(v[2].IsInt() && 0 == v[2].GetInt());
        EXPECT_TRUE(v[3].IsDouble() && std::signbit(v[3].GetDouble()));
        EXPECT_TRUE(v[4].IsInt() && INT32_MIN == v[4].GetInt());
        EXPECT_TRUE(!v[5].IsInt() && v[5].IsInt64() && -2147483649LL == v[5].GetInt64());
        EXPECT_TRUE(v[6].IsUint() && UINT32_MAX == v[6].GetUint());
        EXPECT_TRUE(!v[7].IsUint() && v[7].IsInt64() && 4294967296LL == v[7].GetInt64());
        EXPECT_TRUE(!v[8].IsInt64() && v[8].IsUint64() && UINT64_MAX == v[8].GetUint64());
        EXPECT_TRUE(v[9].IsDouble() && 18446744073709551616.0 == v[9].GetDouble());
        EXPECT_TRUE(v[10].IsInt64() && INT64_MIN == v[10].GetInt64());
        EXPECT_EQ(0.1, v[11].GetDouble());
        EXPECT_EQ(0.0, v[12].GetDouble());
        EXPECT_EQ(2.2250738585072011e-308, v[13].GetDouble());
        EXPECT_EQ(1.7976931348623157e308, v[14].GetDouble());
        EXPECT_EQ(5e-324, v[15].GetDouble());
    }
    // Beyond the largest double: too big, as RapidJSON says of longer exponents.
    for (const char* tooBig : {"{\"a\":1.8e308}", "{\"a\":-1e400}"})
    {
        int32_t code = 0;
        page.Text() = tooBig;
        EXPECT_FALSE(page.Parse(code)) << tooBig;
        EXPECT_EQ(rapidjson::kParseErrorNumberTooBig, code) << tooBig;
    }
}
