// The plain copy a converter offers for a pair with nothing to report writes, for the extremes and
// the special values of its source, the bytes and the length its converter writes, and the
// converter reports nothing for them.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "ConversionHarness.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
using Bytes = std::vector<uint8_t>;

// Turns each value into its raw bytes, sizeof(T) of them in native order, so every source type can
// be fed to a converter the same way.
template <typename T>
std::vector<Bytes> Values(std::initializer_list<T> in_values)
{
    std::vector<Bytes> values;
    for (const T& value : in_values)
    {
        Bytes bytes(sizeof(T));
        std::memcpy(bytes.data(), &value, sizeof(T));
        values.push_back(std::move(bytes));
    }
    return values;
}

template <typename T>
std::vector<Bytes> Extremes()
{
    using L = std::numeric_limits<T>;
    // Floating types add signed zero, the smallest normal and denormal values, both infinities and
    // a quiet NaN to their range limits.
    if constexpr (std::is_floating_point_v<T>)
        return Values<T>({T(0), -T(0), T(1.5), L::max(), L::lowest(), L::min(), L::denorm_min(), L::infinity(),
                          -L::infinity(), L::quiet_NaN()});
    else
        return Values<T>({L::min(), L::max(), T(0), T(1)});
}

// One SQL source type, whether it is read as unsigned, and the raw values tried for it.
struct Source
{
    int16_t m_sqlType;
    bool m_isUnsigned;
    std::vector<Bytes> m_values;
};
} // namespace

TEST(SqlToCCopyTest, ACopyWritesWhatItsConverterWrites)
{
    // The dates include a leap day, both ends of the four-digit years, a negative year and a month
    // and day out of range. A copy must match its converter even for these.
    const Source sources[] = {
        {SQL_BIT, false, Values<uint8_t>({0, 1})},
        {SQL_TINYINT, false, Extremes<int8_t>()},
        {SQL_TINYINT, true, Extremes<uint8_t>()},
        {SQL_SMALLINT, false, Extremes<int16_t>()},
        {SQL_SMALLINT, true, Extremes<uint16_t>()},
        {SQL_INTEGER, false, Extremes<int32_t>()},
        {SQL_INTEGER, true, Extremes<uint32_t>()},
        {SQL_BIGINT, false, Extremes<int64_t>()},
        {SQL_BIGINT, true, Extremes<uint64_t>()},
        {SQL_REAL, false, Extremes<float>()},
        {SQL_FLOAT, false, Extremes<double>()},
        {SQL_DOUBLE, false, Extremes<double>()},
        {SQL_TYPE_DATE, false,
         Values<TDWDate>(
             {DateOf(2024, 2, 29), DateOf(1, 1, 1), DateOf(9999, 12, 31), DateOf(-44, 3, 15), DateOf(2024, 13, 40)})},
    };
    const SQLSMALLINT cTypes[] = {
        SQL_C_BIT,       SQL_C_STINYINT,  SQL_C_UTINYINT,       SQL_C_TINYINT,      SQL_C_SSHORT,
        SQL_C_USHORT,    SQL_C_SHORT,     SQL_C_SLONG,          SQL_C_ULONG,        SQL_C_LONG,
        SQL_C_SBIGINT,   SQL_C_UBIGINT,   SQL_C_FLOAT,          SQL_C_DOUBLE,       SQL_C_NUMERIC,
        SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, SQL_C_INTERVAL_DAY, SQL_C_INTERVAL_YEAR_TO_MONTH};
    // copies records each source and C type pair that offered a copy, for the check after the
    // loops.
    ConversionHarness harness;
    std::vector<std::pair<int16_t, SQLSMALLINT>> copies;
    for (const Source& source : sources)
    {
        SqlTypeMetadata& metadata = harness.Source(source.m_sqlType, source.m_isUnsigned);
        for (const SQLSMALLINT cType : cTypes)
        {
            SqlCData target(&harness.CFactory(), cType);
            // Pairs with no registered conversion are skipped. Every other pair is tried for a
            // copy.
            if (!harness.Registry().HasSqlToC(metadata.GetTDWType(), target.GetMetadata()->GetTDWType()))
                continue;
            const auto converter = harness.Registry().CreateSqlToCConverter(metadata, *target.GetMetadata());
            int64_t size = 0;
            // A null copy means the pair has no plain copy. Otherwise size is set to the number of
            // bytes the copy writes.
            const ISqlToCConverter::Copy copy = converter->GetCopy(size);
            if (nullptr == copy)
                continue;
            copies.emplace_back(source.m_sqlType, cType);
            for (const Bytes& value : source.m_values)
            {
                SCOPED_TRACE(testing::Message()
                             << "SQL type " << source.m_sqlType << (source.m_isUnsigned ? " unsigned" : "")
                             << " into C type " << cType);
                // One byte more than size, filled with 0xEE, so a write past size shows up. The
                // copy's buffer starts out the same, so the two must agree on the untouched byte
                // as well.
                Bytes converted(static_cast<std::size_t>(size) + 1, 0xEE);
                target.m_buffer = converted.data();
                // The converter must report nothing and write exactly size bytes.
                EXPECT_EQ(nullptr, converter->ConvertValue(value.data(), static_cast<int64_t>(value.size()), target));
                EXPECT_EQ(size, target.m_length);
                Bytes copied(converted.size(), 0xEE);
                // The copy is given only the source bytes and the destination, never a length.
                copy(value.data(), copied.data());
                EXPECT_EQ(converted, copied);
            }
        }
    }
    // The pairs pyodbc reads fixed-width cells with are among them.
    for (const auto& pair : {std::pair<int16_t, SQLSMALLINT>{SQL_BIGINT, SQL_C_SBIGINT},
                             {SQL_INTEGER, SQL_C_LONG},
                             {SQL_DOUBLE, SQL_C_DOUBLE},
                             {SQL_TYPE_DATE, SQL_C_TYPE_TIMESTAMP}})
    {
        // Each listed pair must have offered a copy in the loops above.
        EXPECT_NE(copies.end(), std::find(copies.begin(), copies.end(), pair))
            << "SQL type " << pair.first << " into C type " << pair.second;
    }
}
