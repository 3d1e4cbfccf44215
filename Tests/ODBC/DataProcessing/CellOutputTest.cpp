#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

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

TEST_F(CellOutputTest, UtfEightIsCutAtCharacterBoundaries)
{
    auto metadata = Metadata(SQL_VARCHAR);
    metadata->m_encoding = ENC_UTF8;
    const std::string value = "ab\xC3\xA9\xC3\xA9"; // "abéé"
    CellOutput output(*metadata, SQL_C_CHAR);
    output.LoadBytes(value.data(), value.size(), false);
    char buffer[4];
    SQLLEN length = 0;
    EXPECT_EQ(CONVERTER_TRUNCATED, output.Deliver(buffer, sizeof(buffer), &length, nullptr));
    EXPECT_STREQ("ab", buffer);
    EXPECT_EQ(CONVERTER_TRUNCATED, output.Deliver(buffer, sizeof(buffer), &length, nullptr));
    EXPECT_STREQ("\xC3\xA9", buffer);
    EXPECT_EQ(CONVERTER_DONE, output.Deliver(buffer, sizeof(buffer), &length, nullptr));
    EXPECT_EQ(2, length);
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
