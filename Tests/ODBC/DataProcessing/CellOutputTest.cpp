#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DataProcessing/CellOutput.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
class CellOutputTest : public testing::Test
{
protected:
    std::unique_ptr<SqlTypeMetadata> Metadata(int16_t in_sqlType)
    {
        return std::unique_ptr<SqlTypeMetadata>(m_factory.CreateNewSqlTypeMetadata(in_sqlType));
    }

    SqlDataTypeUtilities m_types;
    SqlTypeMetadataFactory m_factory{&m_types};
};
} // namespace

TEST_F(CellOutputTest, TextReadInPiecesJoinsExactly)
{
    std::string value;
    for (int i = 0; i < 10000; ++i)
    {
        value.push_back(static_cast<char>('a' + (i % 26)));
    }
    auto metadata = Metadata(SQL_VARCHAR);
    metadata->m_encoding = ENC_UTF8;
    CellOutput output(*metadata, SQL_C_CHAR);
    output.LoadBytes(value.data(), value.size(), false);
    std::string joined;
    int pieces = 0;
    while (output.HasMoreData())
    {
        char buffer[256];
        SQLLEN length = 0;
        const ConverterOutput result = output.Deliver(buffer, sizeof(buffer), &length, &length);
        EXPECT_EQ(static_cast<SQLLEN>(value.size() - joined.size()), length);
        joined += buffer;
        ++pieces;
        EXPECT_EQ(output.HasMoreData() ? CONVERTER_TRUNCATED : CONVERTER_DONE, result);
    }
    EXPECT_EQ(value, joined);
    EXPECT_EQ((10000 + 254) / 255, pieces);
}

TEST_F(CellOutputTest, OneUnitBufferTruncatesOnlyWhatDoesNotFit)
{
    auto metadata = Metadata(SQL_VARCHAR);
    metadata->m_encoding = ENC_UTF8;
    const struct
    {
        const char* m_value;
        ConverterOutput m_expected;
        SQLLEN m_length;
    } cases[] = {{"", CONVERTER_DONE, 0}, {"x", CONVERTER_TRUNCATED, 1}};
    for (const auto& c : cases)
    {
        CellOutput output(*metadata, SQL_C_CHAR);
        output.LoadBytes(c.m_value, std::char_traits<char>::length(c.m_value), false);
        char buffer[1] = {'?'};
        SQLLEN length = -99;
        EXPECT_EQ(c.m_expected, output.Deliver(buffer, 1, &length, &length)) << c.m_value;
        EXPECT_EQ(c.m_length, length);
        EXPECT_EQ('\0', buffer[0]);
    }
}

TEST_F(CellOutputTest, NullsAndIndicators)
{
    auto metadata = Metadata(SQL_VARCHAR);
    CellOutput output(*metadata, SQL_C_CHAR);
    output.LoadBytes(nullptr, 0, true);
    SQLLEN indicator = 0;
    EXPECT_EQ(CONVERTER_DONE, output.Deliver(nullptr, 0, nullptr, &indicator));
    EXPECT_EQ(SQL_NULL_DATA, indicator);
    output.LoadBytes(nullptr, 0, true);
    EXPECT_EQ(CONVERTER_NULL_WITHOUT_INDICATOR, output.Deliver(nullptr, 0, nullptr, nullptr));
}

TEST_F(CellOutputTest, EveryPieceFillsTheBufferAndThePiecesMakeTheValue)
{
    // Characters of one to four UTF-8 bytes, a surrogate pair in UTF-16, a value of faces only, and
    // hexadecimal digits of bytes.
    const struct
    {
        int16_t m_sqlType;
        int16_t m_cType;
        std::string m_value;
    } cases[] = {
        {SQL_VARCHAR, SQL_C_CHAR, "ab\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z\xF0\x9F\x98\x80"},
        {SQL_VARCHAR, SQL_C_WCHAR, "ab\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z\xF0\x9F\x98\x80"},
        {SQL_VARCHAR, SQL_C_WCHAR, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {SQL_VARBINARY, SQL_C_CHAR, "\x01\xAB\xFF\x00\x10"},
    };
    for (const auto& c : cases)
    {
        auto metadata = Metadata(c.m_sqlType);
        metadata->m_encoding = ENC_UTF8;
        CellOutput whole(*metadata, c.m_cType);
        whole.LoadBytes(c.m_value.data(), c.m_value.size(), false);
        std::vector<uint8_t> expected(256);
        SQLLEN total = 0;
        ASSERT_EQ(CONVERTER_DONE, whole.Deliver(expected.data(), 256, &total, nullptr));
        expected.resize(static_cast<size_t>(total));
        const size_t unit = (SQL_C_WCHAR == c.m_cType) ? sizeof(SQLWCHAR) : 1;

        // From the smallest buffer that holds a unit and the terminator to one that holds it all.
        for (size_t size = 2 * unit; size <= expected.size() + unit; ++size)
        {
            CellOutput output(*metadata, c.m_cType);
            output.LoadBytes(c.m_value.data(), c.m_value.size(), false);
            std::vector<uint8_t> joined;
            for (int piece = 0; output.HasMoreData() && (piece < 1000); ++piece)
            {
                std::vector<uint8_t> buffer(size, 0xEE);
                SQLLEN length = 0;
                const ConverterOutput result =
                    output.Deliver(buffer.data(), static_cast<int64_t>(size), &length, nullptr);
                ASSERT_EQ(static_cast<SQLLEN>(expected.size() - joined.size()), length);
                const size_t written = std::min<size_t>(static_cast<size_t>(length), (size / unit - 1) * unit);
                if (CONVERTER_TRUNCATED == result)
                {
                    EXPECT_EQ((size / unit - 1) * unit, written) << "a cut piece stops short, buffer " << size;
                }
                joined.insert(joined.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
                EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(written),
                                        buffer.begin() + static_cast<std::ptrdiff_t>(written + unit),
                                        [](uint8_t in_byte) { return 0 == in_byte; }))
                    << "terminated, buffer " << size;
            }
            EXPECT_EQ(expected, joined) << "buffer of " << size << " bytes, C type " << c.m_cType;
        }
    }
}

TEST_F(CellOutputTest, WideTargetsAndBinary)
{
    auto text = Metadata(SQL_VARCHAR);
    text->m_encoding = ENC_UTF8;
    CellOutput wide(*text, SQL_C_WCHAR);
    wide.LoadBytes("abc", 3, false);
    SQLWCHAR buffer[8] = {};
    SQLLEN length = 0;
    EXPECT_EQ(CONVERTER_DONE, wide.Deliver(buffer, sizeof(buffer), &length, nullptr));
    EXPECT_EQ(static_cast<SQLLEN>(3 * sizeof(SQLWCHAR)), length);
    EXPECT_EQ(SQLWCHAR('c'), buffer[2]);
    EXPECT_EQ(SQLWCHAR(0), buffer[3]);

    // Binary into text is hexadecimal; binary into binary is not terminated.
    auto binary = Metadata(SQL_VARBINARY);
    const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
    CellOutput hex(*binary, SQL_C_CHAR);
    hex.LoadBytes(bytes, sizeof(bytes), false);
    char hexBuffer[16];
    EXPECT_EQ(CONVERTER_DONE, hex.Deliver(hexBuffer, sizeof(hexBuffer), &length, nullptr));
    EXPECT_STREQ("01ABFF", hexBuffer);
    CellOutput raw(*binary, SQL_C_BINARY);
    raw.LoadBytes(bytes, sizeof(bytes), false);
    unsigned char rawBuffer[2];
    EXPECT_EQ(CONVERTER_TRUNCATED, raw.Deliver(rawBuffer, sizeof(rawBuffer), &length, nullptr));
    EXPECT_EQ(3, length);
    EXPECT_EQ(0xAB, rawBuffer[1]);
    EXPECT_EQ(CONVERTER_DONE, raw.Deliver(rawBuffer, sizeof(rawBuffer), &length, nullptr));
    EXPECT_EQ(1, length);
    EXPECT_EQ(0xFF, rawBuffer[0]);
}
