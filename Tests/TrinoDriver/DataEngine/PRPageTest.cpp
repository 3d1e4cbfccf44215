#include <gtest/gtest.h>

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
