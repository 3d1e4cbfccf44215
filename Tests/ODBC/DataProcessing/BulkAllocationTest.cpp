// The bulk road allocates nothing per row once a column's buffers have grown: wide text narrowed
// for parsing, intervals and binary as text, text transcoded for WCHAR, TIME read into TIMESTAMP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Common/CountingNew.h"
#include "DSISqlToCBulkConverterFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"

using CorvoTest::t_allocations;
using CorvoTest::t_counting;

using namespace Corvo::Support;

namespace {
class Listener : public IBulkConversionResultListener
{
public:
    void PostResult(const ConversionResult&) override { ++m_results; }
    uint64_t* GetRowCounter() override { return &m_row; }
    int m_results = 0;
    void SetCurrentRow(const uint64_t& in_row) override { m_row = in_row; }
    uint64_t m_row = 1;
};

struct Column
{
    const char* name;
    int16_t sqlType;
    EncodingType encoding;
    int16_t cType;
    std::vector<std::vector<uint8_t>> values;
};

template <typename T>
std::vector<uint8_t> Bytes(const T& in_value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &in_value, sizeof(T));
    return bytes;
}
std::vector<uint8_t> Utf16(const std::string& in_ascii)
{
    std::vector<uint8_t> bytes;
    for (char c : in_ascii)
    {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}
std::vector<uint8_t> Text(const std::string& in_text)
{
    return std::vector<uint8_t>(in_text.begin(), in_text.end());
}
} // namespace

TEST(BulkAllocationTest, ConvertingAColumnAllocatesNothingPerRow)
{
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory sqlFactory(&utilities, ENC_UTF8, ENC_UTF16_LE);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    const std::string longText = "a rather long text value that no small-string buffer holds";
    const Column columns[] = {
        {"wide text into an integer",
         SQL_WVARCHAR,
         ENC_UTF16_LE,
         SQL_C_SLONG,
         {Utf16("        123456789        "), Utf16("42")}},
        {"interval as text",
         SQL_INTERVAL_DAY_TO_SECOND,
         ENC_UTF8,
         SQL_C_CHAR,
         {Bytes(TDWDaySecondInterval(123456, 23, 59, 59, 999999, true))}},
        {"time into a timestamp", SQL_TYPE_TIME, ENC_UTF8, SQL_C_TYPE_TIMESTAMP, {Bytes(TDWTime(13, 5, 9, 5))}},
        {"text transcoded for WCHAR", SQL_VARCHAR, ENC_UTF8, SQL_C_WCHAR, {Text(longText)}},
        {"text copied for CHAR", SQL_VARCHAR, ENC_UTF8, SQL_C_CHAR, {Text(longText)}},
        {"binary as wide text", SQL_VARBINARY, ENC_UTF8, SQL_C_WCHAR, {Text(longText)}},
    };
    Corvo::DSI::DSISqlToCBulkConverterFactory factory(nullptr);
    for (const Column& column : columns)
    {
        SCOPED_TRACE(column.name);
        std::unique_ptr<SqlTypeMetadata> source(sqlFactory.CreateNewSqlTypeMetadata(column.sqlType));
        source->m_encoding = column.encoding;
        source->SetPrecision(6);
        SqlCData target(&cFactory, column.cType);
        target.GetMetadata()->m_bufferLength = 512;
        std::unique_ptr<ISqlToCBulkConverter> converter = factory.Create(*source, *target.GetMetadata(), nullptr);
        ASSERT_NE(nullptr, converter);
        const std::size_t rows = 64;
        std::vector<BulkCell> cells;
        for (std::size_t i = 0; i < rows; ++i)
        {
            const std::vector<uint8_t>& value = column.values[i % column.values.size()];
            cells.push_back(BulkCell{value.data(), static_cast<int64_t>(value.size())});
        }
        std::vector<uint8_t> buffer(512 * rows);
        std::vector<int64_t> lengths(rows);
        Listener listener;
        const BulkColumnChunk chunk = BulkColumnChunk::Cells(rows, cells.data());
        // The first chunk grows the column's buffers; the next ones reuse them.
        converter->Convert(chunk, buffer.data(), 512, 512, lengths.data(), 8, listener);
        t_allocations = 0;
        t_counting = true;
        converter->Convert(chunk, buffer.data(), 512, 512, lengths.data(), 8, listener);
        t_counting = false;
        EXPECT_EQ(0, t_allocations);
        EXPECT_LT(0, lengths[0]);
    }
}

TEST(BulkAllocationTest, EveryPairOfTheTrinoSourcesAllocatesNothingPerRow)
{
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory sqlFactory(&utilities, ENC_UTF8, ENC_UTF16_LE);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    struct Source
    {
        int16_t sqlType;
        std::vector<uint8_t> value;
    };
    // Values as long as the types hold: every digit of a DECIMAL(38,10), nine fraction digits.
    const Source sources[] = {
        {SQL_BIT, Bytes(uint8_t{1})},
        {SQL_TINYINT, Bytes(int8_t{-100})},
        {SQL_SMALLINT, Bytes(int16_t{-30000})},
        {SQL_INTEGER, Bytes(int32_t{-2000000000})},
        {SQL_BIGINT, Bytes(int64_t{-9000000000000000000})},
        {SQL_REAL, Bytes(-1.2345678e-30f)},
        {SQL_DOUBLE, Bytes(-1.2345678901234567e-300)},
        {SQL_DECIMAL, Bytes(TDWExactNumericType("-1234567890123456789012345678.1234567890", true))},
        {SQL_VARCHAR, Text("a rather long text value that no small-string buffer holds")},
        {SQL_VARCHAR, Text("               -123456789.123456789012345678901234567890")},
        {SQL_VARCHAR, Text("2024-02-29 23:59:59.123456789")},
        {SQL_WVARCHAR, Utf16("-12345.1234567890123456789")},
        {SQL_WVARCHAR, Utf16("  12151fd2-7586-11e9-8f9e-2a86e4085a59   ")},
        {SQL_VARBINARY, Text("a rather long binary value that no small-string buffer holds")},
        {SQL_TYPE_DATE, Bytes(TDWDate(2024, 2, 29))},
        {SQL_TYPE_TIME, Bytes(TDWTime(23, 59, 59, 999999999))},
        {SQL_TYPE_TIMESTAMP, Bytes(TDWTimestamp(2024, 2, 29, 23, 59, 59, 999999999))},
        {SQL_INTERVAL_DAY_TO_SECOND, Bytes(TDWDaySecondInterval(123456, 23, 59, 59, 999999, true))},
        {SQL_INTERVAL_YEAR_TO_MONTH, Bytes(TDWYearMonthInterval(123456789, 11, true))},
    };
    const int16_t cTypes[] = {SQL_C_CHAR,
                              SQL_C_WCHAR,
                              SQL_C_BINARY,
                              SQL_C_BIT,
                              SQL_C_STINYINT,
                              SQL_C_UTINYINT,
                              SQL_C_SSHORT,
                              SQL_C_USHORT,
                              SQL_C_SLONG,
                              SQL_C_ULONG,
                              SQL_C_SBIGINT,
                              SQL_C_UBIGINT,
                              SQL_C_FLOAT,
                              SQL_C_DOUBLE,
                              SQL_C_NUMERIC,
                              SQL_C_TYPE_DATE,
                              SQL_C_TYPE_TIME,
                              SQL_C_TYPE_TIMESTAMP,
                              SQL_C_GUID,
                              SQL_C_INTERVAL_YEAR,
                              SQL_C_INTERVAL_MONTH,
                              SQL_C_INTERVAL_YEAR_TO_MONTH,
                              SQL_C_INTERVAL_DAY,
                              SQL_C_INTERVAL_HOUR,
                              SQL_C_INTERVAL_MINUTE,
                              SQL_C_INTERVAL_SECOND,
                              SQL_C_INTERVAL_DAY_TO_HOUR,
                              SQL_C_INTERVAL_DAY_TO_MINUTE,
                              SQL_C_INTERVAL_DAY_TO_SECOND,
                              SQL_C_INTERVAL_HOUR_TO_MINUTE,
                              SQL_C_INTERVAL_HOUR_TO_SECOND,
                              SQL_C_INTERVAL_MINUTE_TO_SECOND};
    Corvo::DSI::DSISqlToCBulkConverterFactory factory(nullptr);
    int pairs = 0;
    int clean = 0;
    for (const Source& source : sources)
    {
        std::unique_ptr<SqlTypeMetadata> metadata(sqlFactory.CreateNewSqlTypeMetadata(source.sqlType));
        metadata->m_encoding = ENC_UTF8;
        if (SQL_DECIMAL == source.sqlType)
        {
            metadata->SetPrecision(38);
            metadata->SetScale(10);
        }
        else if (metadata->IsIntervalType() || (SQL_TYPE_TIME == source.sqlType) ||
                 (SQL_TYPE_TIMESTAMP == source.sqlType))
            metadata->SetPrecision(9);
        if (metadata->IsIntervalType())
            metadata->m_intervalPrecision = 9;
        for (const int16_t cType : cTypes)
        {
            SqlCData target(&cFactory, cType);
            target.GetMetadata()->m_bufferLength = 512;
            std::unique_ptr<ISqlToCBulkConverter> converter = factory.Create(*metadata, *target.GetMetadata(), nullptr);
            if (!converter)
                continue;
            SCOPED_TRACE(std::to_string(source.sqlType) + " into " + std::to_string(cType));
            ++pairs;
            const std::size_t rows = 16;
            std::vector<BulkCell> cells(rows, BulkCell{source.value.data(), static_cast<int64_t>(source.value.size())});
            std::vector<uint8_t> buffer(512 * rows);
            std::vector<int64_t> lengths(rows);
            Listener listener;
            const BulkColumnChunk chunk = BulkColumnChunk::Cells(rows, cells.data());
            // The first chunk grows the column's buffers. A value the target does not take is a
            // diagnostic, which has its text: only rows without one must allocate nothing.
            converter->Convert(chunk, buffer.data(), 512, 512, lengths.data(), 8, listener);
            listener.m_results = 0;
            t_allocations = 0;
            t_counting = true;
            converter->Convert(chunk, buffer.data(), 512, 512, lengths.data(), 8, listener);
            t_counting = false;
            if (0 == listener.m_results)
            {
                ++clean;
                EXPECT_EQ(0, t_allocations);
            }
        }
    }
    EXPECT_LT(300, pairs);
    EXPECT_LT(100, clean);
}
