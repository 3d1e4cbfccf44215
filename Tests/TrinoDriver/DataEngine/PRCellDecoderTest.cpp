/*
 * Tests how PRCellDecoder turns one JSON cell of a parsed page into a PRCell for a given column
 * number and SQL type, checking its kind (text, binary, boolean, integer, real or NULL) and its
 * value, or the message key of the ErrorException it throws. Each case builds a one-row page with
 * Row, so cells go through the same PRPage parse as server pages. Decode or ErrorKey then run the
 * decoder on that row. RunOnSmallStack moves the decode of a deeply nested cell onto a thread
 * whose stack a recursive writer would overflow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <pthread.h>

#include "Common/ErrorKey.h"
#include "ErrorException.h"
#include "PRCellDecoder.h"
#include "PRConstants.h"
#include "PRPage.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo::Presto;
using namespace Corvo::Support;

namespace {
// One row of cells, parsed as a page would be.
class Row
{
public:
    explicit Row(const std::string& in_cells)
    {
        // Wraps the cells in the page's {"data":[...]} so that element 0 of data is exactly this
        // row.
        m_page.Text() = "{\"data\":[" + in_cells + "]}";
        int32_t code = 0;
        // Only the boolean result is checked, and a failure is reported with the cells; the parse
        // code is ignored.
        EXPECT_TRUE(m_page.Parse(code)) << in_cells;
    }
    // Returns the whole row array, not a cell; the decoder picks the cell by column number.
    const rapidjson::Value& Get() const { return (*m_page.Find("data"))[0]; }

private:
    PRPage m_page;
};

PRCell Decode(PRCellDecoder& io_decoder, const std::string& in_cells, int32_t in_type, uint16_t in_column = 0)
{
    Row row(in_cells);
    PRCell cell;
    io_decoder.Decode(row.Get(), in_column, in_type, cell);
    // Text values that live in the page do not outlive it; copy for the checks.
    static std::string kept;
    // kept is static, so the returned text stays valid only until the next call to Decode
    // overwrites it; every check reads it before decoding again.
    kept.assign(cell.m_text);
    cell.m_text = kept;
    return cell;
}

// On a thread with a 64 KiB stack, where one frame per level of a deep value would not fit.
void RunOnSmallStack(std::function<void()> in_body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create needs. in_body is passed by address and outlives the thread because
    // pthread_join waits for the thread before returning.
    ASSERT_EQ(0, pthread_create(
                     &thread, &attributes,
                     [](void* in_body) -> void* {
                         (*static_cast<std::function<void()>*>(in_body))();
                         return nullptr;
                     },
                     &in_body));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Returns "" when decoding succeeds, so any non-empty result means something was thrown;
// exceptions other than ErrorException pass through to the test.
std::string ErrorKey(PRCellDecoder& io_decoder, const std::string& in_cells, int32_t in_type, uint16_t in_column = 0)
{
    try
    {
        Decode(io_decoder, in_cells, in_type, in_column);
    }
    catch (const ErrorException& e)
    {
        return e.GetMessageKey().GetAsUTF8();
    }
    return "";
}
} // namespace

TEST(PRCellDecoderTest, CharacterCells)
{
    PRCellDecoder decoder;
    struct Case
    {
        const char* m_cells;
        int32_t m_type;
        std::string m_text;
    };
    const Case cases[] = {
        {R"(["abc"])", TDW_SQL_VARCHAR, "abc"},
        // Embedded NUL characters stay, narrow and wide alike.
        {R"(["a\u0000b"])", TDW_SQL_VARCHAR, std::string("a\0b", 3)},
        {R"(["a\u0000b"])", TDW_SQL_WVARCHAR, std::string("a\0b", 3)},
        {R"(["\u00e9\u4e2d"])", TDW_SQL_WCHAR, "\xC3\xA9\xE4\xB8\xAD"},
        {R"([["a","b"]])", TDW_SQL_WVARCHAR, R"(["a","b"])"},
        {R"([{"k": [1, null, 2.5], "m": {"x": true}}])", TDW_SQL_VARCHAR, R"({"k":[1,null,2.5],"m":{"x":true}})"},
        {R"([""])", TDW_SQL_CHAR, ""},
        // A connector's own type may send numbers or booleans: their JSON text.
        {"[5]", TDW_SQL_VARCHAR, "5"},
        {"[2.5]", TDW_SQL_WVARCHAR, "2.5"},
        {"[true]", TDW_SQL_WVARCHAR, "true"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_cells);
        // The kind is TEXT even for numbers and booleans, which become their JSON text.
        const PRCell cell = Decode(decoder, c.m_cells, c.m_type);
        EXPECT_EQ(PRCell::TEXT, cell.m_kind);
        EXPECT_EQ(c.m_text, std::string(cell.m_text));
    }
}

TEST(PRCellDecoderTest, IntegersBeyondTheirTypeAreOutOfRange)
{
    // The limits of each type pass; one step beyond is 22003, never a number cut to its low bits.
    struct Case
    {
        const char* m_cell;
        int32_t m_type;
        int64_t m_value; // 0 with m_fits false
        bool m_fits;
    };
    // 18446744073709551615 fits an unsigned 64-bit value but not SBIGINT, so it must be refused
    // rather than cut to its low bits.
    const Case cases[] = {
        {"[127]", TDW_SQL_STINYINT, 127, true},
        {"[-128]", TDW_SQL_STINYINT, -128, true},
        {"[300]", TDW_SQL_STINYINT, 0, false},
        {"[-129]", TDW_SQL_STINYINT, 0, false},
        {"[-32768]", TDW_SQL_SSMALLINT, -32768, true},
        {"[32768]", TDW_SQL_SSMALLINT, 0, false},
        {"[2147483647]", TDW_SQL_SINTEGER, 2147483647, true},
        {"[3000000000]", TDW_SQL_SINTEGER, 0, false},
        {"[-2147483649]", TDW_SQL_SINTEGER, 0, false},
        {"[9223372036854775807]", TDW_SQL_SBIGINT, INT64_MAX, true},
        {"[18446744073709551615]", TDW_SQL_SBIGINT, 0, false},
    };
    PRCellDecoder decoder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_cell);
        if (c.m_fits)
        {
            EXPECT_EQ(c.m_value, Decode(decoder, c.m_cell, c.m_type).m_integer);
            continue;
        }
        try
        {
            Decode(decoder, c.m_cell, c.m_type);
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const ErrorException& e)
        {
            // Both the message key and the SQLSTATE derived from the diag state are checked.
            EXPECT_EQ("PRValueOutOfRange", e.GetMessageKey().GetAsUTF8());
            EXPECT_STREQ("22003", SQLState(e.GetDiagState()).GetChars());
        }
    }
}

TEST(PRCellDecoderTest, DeeplyNestedCellsAreWrittenWithoutRecursion)
{
    // As deep as a page may nest (the page and its row take three levels), on a thread whose
    // stack would not hold one frame per level of a recursive writer.
    const size_t depth = PR_JSON_MAX_DEPTH - 3;
    // The cell is depth nested arrays around 1. The page object, the data array and the row array
    // add three more levels, so the deepest value sits exactly at PR_JSON_MAX_DEPTH.
    const std::string cell = std::string(depth, '[') + "1" + std::string(depth, ']');
    const Row row("[" + cell + "]");
    std::string written;
    RunOnSmallStack([&] {
        PRCellDecoder decoder;
        PRCell decoded;
        decoder.Decode(row.Get(), 0, TDW_SQL_WVARCHAR, decoded);
        written.assign(decoded.m_text);
    });
    // The written text matches the input byte for byte because the input has no spaces to drop.
    EXPECT_EQ(cell, written);

    PRPage deeper;
    // depth + 1 empty arrays inside the row put the innermost one a level past the limit, and the
    // page parse refuses it before any decode.
    deeper.Text() = "{\"data\":[[" + std::string(depth + 1, '[') + std::string(depth + 1, ']') + "]]}";
    EXPECT_EQ("PRJSONTooDeep", CorvoTest::ThrownKey([&] { deeper.ParseOrThrow(); }));
}

TEST(PRCellDecoderTest, NullOfEveryTypeAndMissingCells)
{
    PRCellDecoder decoder;
    for (int32_t type : {TDW_SQL_VARCHAR, TDW_SQL_BIT, TDW_SQL_VARBINARY, TDW_SQL_SBIGINT, TDW_SQL_DOUBLE,
                         TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_DECIMAL})
        EXPECT_EQ(PRCell::NULL_VALUE, Decode(decoder, "[1, null]", type, 1).m_kind) << type;
    // A row shorter than the columns is a broken page, not a NULL.
    EXPECT_EQ("PRUnexpectedCellValue", ErrorKey(decoder, "[1]", TDW_SQL_SINTEGER, 1));
}

TEST(PRCellDecoderTest, NumbersAndBooleans)
{
    PRCellDecoder decoder;
    // INT64_MIN is written as -max - 1 because the literal 9223372036854775808 does not fit a
    // signed 64-bit value.
    EXPECT_EQ(-9223372036854775807LL - 1, Decode(decoder, "[-9223372036854775808]", TDW_SQL_SBIGINT).m_integer);
    EXPECT_EQ(127, Decode(decoder, "[127]", TDW_SQL_STINYINT).m_integer);
    EXPECT_EQ(PRCell::BOOLEAN, Decode(decoder, "[true]", TDW_SQL_BIT).m_kind);
    EXPECT_EQ(1, Decode(decoder, "[true]", TDW_SQL_BIT).m_integer);
    EXPECT_EQ(0, Decode(decoder, "[false]", TDW_SQL_BIT).m_integer);
    EXPECT_EQ(1.5, Decode(decoder, "[1.5]", TDW_SQL_DOUBLE).m_real);
    // A JSON integer is accepted for REAL and read as a real number.
    EXPECT_EQ(3.0, Decode(decoder, "[3]", TDW_SQL_REAL).m_real);
    // Full precision: the double the server printed comes back unchanged.
    EXPECT_EQ(0.1 + 0.2, Decode(decoder, "[0.30000000000000004]", TDW_SQL_DOUBLE).m_real);
    // NaN and the infinities arrive as JSON strings and are read for both DOUBLE and REAL.
    EXPECT_TRUE(std::isnan(Decode(decoder, R"(["NaN"])", TDW_SQL_DOUBLE).m_real));
    EXPECT_EQ(-INFINITY, Decode(decoder, R"(["-Infinity"])", TDW_SQL_DOUBLE).m_real);
    EXPECT_EQ(INFINITY, Decode(decoder, R"(["Infinity"])", TDW_SQL_REAL).m_real);

    // Each wrong JSON kind for the type gets the same key: a string for an integer, a fraction for
    // BIGINT, a number for BIT and an array for DOUBLE.
    EXPECT_EQ("PRUnexpectedCellValue", ErrorKey(decoder, R"(["12"])", TDW_SQL_SINTEGER));
    EXPECT_EQ("PRUnexpectedCellValue", ErrorKey(decoder, "[1.5]", TDW_SQL_SBIGINT));
    EXPECT_EQ("PRUnexpectedCellValue", ErrorKey(decoder, "[1]", TDW_SQL_BIT));
    EXPECT_EQ("PRUnexpectedCellValue", ErrorKey(decoder, "[[1]]", TDW_SQL_DOUBLE));
    // A string that is not a whole number fails, and any key is accepted here.
    EXPECT_FALSE(ErrorKey(decoder, R"(["1.5x"])", TDW_SQL_DOUBLE).empty());
}

TEST(PRCellDecoderTest, VarbinaryIsStrictBase64)
{
    PRCellDecoder decoder;
    struct Case
    {
        const char* m_text;
        const char* m_bytes;
        size_t m_length;
    };
    // Padding shortens the result: "AAE=" gives 2 bytes and "AA==" gives 1. "/+" covers the two
    // non-alphanumeric characters of the standard alphabet.
    for (const Case& c :
         {Case{"", "", 0}, Case{"AAEC", "\x00\x01\x02", 3}, Case{"AAE=", "\x00\x01", 2}, Case{"AA==", "\x00", 1},
          Case{"/+/+AAEC", "\xFF\xEF\xFE\x00\x01\x02", 6}, Case{"aGVsbG8gd29ybGQ=", "hello world", 11}})
    {
        SCOPED_TRACE(c.m_text);
        const PRCell cell = Decode(decoder, std::string("[\"") + c.m_text + "\"]", TDW_SQL_VARBINARY);
        EXPECT_EQ(PRCell::BINARY, cell.m_kind);
        EXPECT_EQ(std::string(c.m_bytes, c.m_length), std::string(cell.m_text));
    }
    // Refused cases: a length not a multiple of four, misplaced, leading or excess padding, a
    // space, a JSON \n escape, the URL-safe characters "-" and "_", and text after padding. The
    // last two literals join into the single string "AAECAA==x".
    for (const char* bad : {"AAE", "A===", "AA=A", "AA E", "AAE\\n", "AA-_", "=AAA", "AAEC=",
                            "AAECAA=="
                            "x"})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ("PRInvalidBase64", ErrorKey(decoder, std::string("[\"") + bad + "\"]", TDW_SQL_VARBINARY));
    }
    // A JSON number is a wrong kind for VARBINARY, reported as such rather than as bad base64.
    EXPECT_EQ("PRUnexpectedCellValue", ErrorKey(decoder, "[12]", TDW_SQL_VARBINARY));
}

TEST(PRCellDecoderTest, TextOfExactAndDateTimeTypes)
{
    PRCellDecoder decoder;
    struct Case
    {
        const char* m_cells;
        int32_t m_type;
        const char* m_text;
    };
    for (const Case& c : {
             Case{R"(["-12.30"])", TDW_SQL_DECIMAL, "-12.30"},
             Case{R"(["2024-02-29"])", TDW_SQL_TYPE_DATE, "2024-02-29"},
             Case{R"(["10:00:00.123"])", TDW_SQL_TYPE_TIME, "10:00:00.123"},
             // Every fraction digit reaches the value's conversion, which reports what it cannot hold.
             Case{R"(["2024-01-02 03:04:05.123456789012"])", TDW_SQL_TYPE_TIMESTAMP,
                  "2024-01-02 03:04:05.123456789012"},
             Case{R"(["2024-01-02 03:04:05.123456789"])", TDW_SQL_TYPE_TIMESTAMP, "2024-01-02 03:04:05.123456789"},
             Case{R"(["2024-01-02 03:04:05"])", TDW_SQL_TYPE_TIMESTAMP, "2024-01-02 03:04:05"},
             Case{R"(["1 02:03:04.500"])", TDW_SQL_INTERVAL_DAY_TO_SECOND, "1 02:03:04.500"},
             Case{R"(["-1-2"])", TDW_SQL_INTERVAL_YEAR_TO_MONTH, "-1-2"},
         })
    {
        SCOPED_TRACE(c.m_cells);
        const PRCell cell = Decode(decoder, c.m_cells, c.m_type);
        EXPECT_EQ(PRCell::TEXT, cell.m_kind);
        EXPECT_EQ(c.m_text, std::string(cell.m_text));
    }
    // A date written as a JSON number is a wrong kind for DATE, even though the digits spell a
    // date.
    EXPECT_EQ("PRUnexpectedCellValue", ErrorKey(decoder, "[20240101]", TDW_SQL_TYPE_DATE));
    EXPECT_EQ("PRUnexpectedCellValue", ErrorKey(decoder, R"(["x"])", TDW_SQL_GUID));
}
