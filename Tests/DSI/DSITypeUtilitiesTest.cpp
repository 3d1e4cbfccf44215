/*
 * Tests DSITypeUtilities helpers: hex conversion in both directions with its errors, and writing
 * binary or text values into SqlData cells in parts, given an offset and a maximum size, with a
 * report of whether data remains. CellFixture builds cells of a chosen SQL type and buffer
 * ownership, and keeps each metadata in m_metadata because the cell is created from a raw pointer
 * to it. ThrownKey runs a call and returns the key of the ErrorException it throws.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DSITypeUtilities.h"
#include "IResult.h"
#include "TestDriver/TestDriver.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
struct CellFixture : ::testing::Test
{
    Corvo::DSI::Test::PlatformScope m_platform;
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_factory{&m_utilities, ENC_UTF8, ENC_UTF16_LE};
    SqlDataFactory m_dataFactory;
    std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;

    std::unique_ptr<SqlData> Cell(int16_t in_sqlType, int32_t in_ownership = TDW_BUFFER_OWNED)
    {
        m_metadata.emplace_back(m_factory.CreateNewSqlTypeMetadata(in_sqlType, false, in_ownership));
        return m_dataFactory.CreateNewSqlData(m_metadata.back().get());
    }

    static std::string Bytes(SqlData& in_cell)
    {
        // Reads GetLength bytes from the cell's buffer; a length of zero gives an empty string.
        return std::string(static_cast<const char*>(in_cell.GetBuffer()), in_cell.GetLength());
    }
};

// Returns "<nothing thrown>" when the call returns normally; exceptions of other types pass
// through. When asked, it also returns the exception's first parameter.
std::string ThrownKey(const std::function<void()>& in_call, std::string* out_parameter = nullptr)
{
    try
    {
        in_call();
    }
    catch (const ErrorException& e)
    {
        if ((nullptr != out_parameter) && !e.GetMessageParameters().empty())
        {
            *out_parameter = e.GetMessageParameters().front().GetAsUTF8();
        }
        return e.GetMessageKey().GetAsUTF8();
    }
    return "<nothing thrown>";
}
} // namespace

TEST(DSITypeUtilitiesHex, BytesAndDigits)
{
    const uint8_t bytes[] = {0x0F, 0xA0};
    char hex[4] = {};
    // Output uses upper-case digits: 0x0F and 0xA0 give "0FA0".
    DSITypeUtilities::BinaryToHexString(bytes, 2, hex);
    EXPECT_EQ("0FA0", std::string(hex, 4));

    uint8_t out[2] = {};
    // Lower-case and mixed-case digits are accepted; the length counts characters, two per byte.
    DSITypeUtilities::HexStringToBinary("ff", 2, out);
    EXPECT_EQ(255, out[0]);
    DSITypeUtilities::HexStringToBinary("0fA0", 4, out);
    EXPECT_EQ(0x0F, out[0]);
    EXPECT_EQ(0xA0, out[1]);
    // Three characters cannot make whole bytes, so the call throws before converting anything.
    EXPECT_EQ("DSIHexToBinaryConversionOddLengthError",
              ThrownKey([&] { DSITypeUtilities::HexStringToBinary("abc", 3, out); }));
    std::string bad;
    // The offending character is passed as the exception's first parameter.
    EXPECT_EQ("DSIHexToBinaryConversionInvalidCharacterError",
              ThrownKey([&] { DSITypeUtilities::HexStringToBinary("0G", 2, out); }, &bad));
    EXPECT_EQ("G", bad);
}

// Parts of a value: (offset, maximum) -> bytes delivered and whether more remains. An offset at
// or past the end delivers nothing and says so, instead of copying a length that wrapped.
TEST_F(CellFixture, BinaryPartsFromAnOffset)
{
    const std::string value = "0123456789";
    struct Case
    {
        int64_t m_offset;
        int64_t m_maxSize;
        std::string m_part;
        bool m_more;
    };
    // For example, {4, 5} copies bytes 4 to 8, "45678", and one byte remains, so the result is
    // true. {10, 5} starts at the end and delivers nothing.
    const Case cases[] = {
        {0, RETRIEVE_ALL_DATA, "0123456789", false},
        {4, 6, "456789", false},
        {4, 5, "45678", true},
        {10, 5, "", false},
        {25, 5, "", false},
        {9, RETRIEVE_ALL_DATA, "9", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_offset) + "/" + std::to_string(c.m_maxSize));
        // A fresh cell for each case keeps one case's length from carrying over to the next.
        auto cell = Cell(-3 /* VARBINARY */);
        EXPECT_EQ(c.m_more, DSITypeUtilities::OutputBinaryData(value.data(), 10, cell.get(), c.m_offset, c.m_maxSize));
        EXPECT_EQ(c.m_part, Bytes(*cell));
        EXPECT_FALSE(cell->IsNull());
    }
    auto cell = Cell(-3);
    // A null source of length 0 leaves the cell null and reports no more data.
    EXPECT_FALSE(DSITypeUtilities::OutputBinaryData(nullptr, 0, cell.get(), 0, -1));
    EXPECT_TRUE(cell->IsNull());

    // Attached parts report a part that ends exactly at the end as cut short, as drivers expect.
    auto attached = Cell(-3, TDW_BUFFER_ATTACHED);
    // With an offset of 4, a maximum of 6 delivers all six remaining bytes and still returns true.
    // A maximum of 7 returns false, and an offset of 12 returns false with an empty cell.
    EXPECT_TRUE(DSITypeUtilities::OutputVarBinaryData(value.data(), 10, attached.get(), 4, 6));
    EXPECT_EQ("456789", Bytes(*attached));
    EXPECT_FALSE(DSITypeUtilities::OutputVarBinaryData(value.data(), 10, attached.get(), 4, 7));
    EXPECT_FALSE(DSITypeUtilities::OutputVarBinaryData(value.data(), 10, attached.get(), 12, 7));
    EXPECT_EQ(0u, attached->GetLength());
}

// Text into a cell of another encoding comes in pieces that never split a character, and the
// pieces make up the whole text.
TEST_F(CellFixture, TextInPiecesKeepsCharactersWhole)
{
    const corvo_wstring text(u"a\u00e9\u20ac\U0001F600z"); // 1, 2, 3 and 4 UTF-8 bytes
    const std::string utf8 = text.GetAsUTF8();
    // The offset passed is the number of bytes delivered so far, so each call continues where the
    // previous piece ended.
    for (int64_t maxSize : {int64_t(1), int64_t(2), int64_t(3), int64_t(5), RETRIEVE_ALL_DATA})
    {
        SCOPED_TRACE(maxSize);
        auto cell = Cell(12 /* VARCHAR */);
        ASSERT_EQ(ENC_UTF8, cell->GetMetadata()->GetEncoding());
        std::string whole;
        bool more = true;
        int pieces = 0;
        while (more)
        {
            more = DSITypeUtilities::OutputWVarCharStringData(text, cell.get(), static_cast<int64_t>(whole.size()),
                                                              maxSize);
            const std::string piece = Bytes(*cell);
            // A piece that ended mid-character is expected not to survive decoding and re-encoding
            // unchanged.
            EXPECT_EQ(piece, corvo_wstring::CreateFromUTF8(piece).GetAsUTF8()) << "a whole number of characters";
            whole += piece;
            // Stops the loop if the pieces stop advancing.
            ASSERT_LT(++pieces, 20);
        }
        EXPECT_EQ(utf8, whole);
    }
    auto cell = Cell(12);
    // An empty text leaves the cell null and reports no more data.
    EXPECT_FALSE(DSITypeUtilities::OutputWVarCharStringData(corvo_wstring(), cell.get(), 0, -1));
    EXPECT_TRUE(cell->IsNull());

    // Same encoding: cut at the code unit.
    auto wide = Cell(-9 /* WVARCHAR */);
    const char16_t units[] = u"abcdef";
    // The source length is in bytes, 12 for six UTF-16 units. With offset 3 and maximum 4, the
    // cell receives 3 bytes and the call reports that more remains.
    EXPECT_TRUE(DSITypeUtilities::OutputConvertedStringData(units, 12, ENC_UTF16_LE, wide.get(), 3, 4));
    EXPECT_EQ(3u, wide->GetLength());
}
