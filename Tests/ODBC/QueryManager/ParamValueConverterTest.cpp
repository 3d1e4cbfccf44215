/*
 * Checks three helpers of parameter conversion. SafeAbs is tested on the extreme int64 values, and
 * GetLengthOfSourceData on explicit, SQL_NTS, missing and negative lengths. ConvertParameter is
 * tested on the default and data-at-execution length markers, which it answers without any
 * converter.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <limits>

#include "Descriptor/ImplParamDescriptor.h"
#include "ErrorException.h"
#include "ODBC/Common/FakeDescriptorContext.h"
#include "QueryManager/ParamValueConverter.h"
#include "QueryManager/ParameterSources.h"
#include "Support/FakeMessageSource.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

TEST(ParamValueConverterTest, MagnitudeOfTheLowestValuesIsExact)
{
    const struct
    {
        int64_t m_value;
        uint64_t m_magnitude;
    } cases[] = {{std::numeric_limits<int64_t>::min(), 9223372036854775808ull},
                 {std::numeric_limits<int64_t>::min() + 1, 9223372036854775807ull},
                 {-9223372036854775803LL, 9223372036854775803ull},
                 {-1, 1},
                 {0, 0},
                 {std::numeric_limits<int64_t>::max(), 9223372036854775807ull}};
    for (const auto& c : cases)
    {
        // The magnitude comes back as uint64_t because that of INT64_MIN, 9223372036854775808, is
        // one more than the largest int64_t, so negating it in int64_t would overflow.
        EXPECT_EQ(c.m_magnitude, SafeAbs(c.m_value)) << c.m_value;
    }
}

TEST(ParamValueConverterTest, LengthOfTextAndBinary)
{
    char data[] = "abc";
    SQLLEN nts = SQL_NTS;
    SQLLEN five = 5;
    SQLLEN zero = 0;
    SQLLEN negative = -7;
    // An explicit length comes back as given, and SQL_NTS or a missing length pointer comes back
    // as SQL_NTS. A null data pointer is accepted only with a length of 0, and a negative length
    // throws.
    EXPECT_EQ(5, ParamValueConverter::GetLengthOfSourceData(data, &five, 1, 1));
    EXPECT_EQ(SQL_NTS, ParamValueConverter::GetLengthOfSourceData(data, &nts, 1, 1));
    EXPECT_EQ(SQL_NTS, ParamValueConverter::GetLengthOfSourceData(data, nullptr, 1, 1));
    // No data: only an empty value.
    EXPECT_EQ(0, ParamValueConverter::GetLengthOfSourceData(nullptr, &zero, 1, 1));
    EXPECT_THROW(ParamValueConverter::GetLengthOfSourceData(nullptr, &five, 1, 1), ErrorException);
    EXPECT_THROW(ParamValueConverter::GetLengthOfSourceData(data, &negative, 1, 1), ErrorException);
    EXPECT_THROW(ParamValueConverter::GetLengthOfSourceData(nullptr, nullptr, 1, 1), ErrorException);
}

TEST(ParamValueConverterTest, DefaultAndDataAtExecutionMarkersNeedNoConverter)
{
    CorvoTest::FakeDescriptorContext context;
    ImplParamDescriptorRecord record(&context, 1);
    const int16_t type = SQL_INTEGER;
    record.SetField(SQL_DESC_CONCISE_TYPE, &type, 0);
    SqlDataFactory factory;
    ExecuteParamSource source(record, factory.CreateNewSqlData(&record.GetMetadata()));
    SqlCData cData(&context.m_cFactory, static_cast<int16_t>(SQL_C_SLONG));
    int32_t value = 5;
    cData.m_buffer = reinterpret_cast<uint8_t*>(&value);
    // The converter is built from two null pointers; the markers below are answered without them.
    ParamValueConverter converter(nullptr, nullptr);

    SQLLEN marker = SQL_DEFAULT_PARAM;
    EXPECT_TRUE(converter.ConvertParameter(&marker, &marker, cData, 1, 1, source));
    EXPECT_TRUE(source.IsInputDefaultValue());
    // -100 and -150 are SQL_LEN_DATA_AT_EXEC(0) and SQL_LEN_DATA_AT_EXEC(50). A false result means
    // no value was converted, and the default flag set by the call above is cleared each time.
    for (SQLLEN dataAtExec : {SQLLEN{SQL_DATA_AT_EXEC}, SQLLEN{-100}, SQLLEN{-150}})
    {
        EXPECT_FALSE(converter.ConvertParameter(&dataAtExec, &dataAtExec, cData, 1, 1, source)) << dataAtExec;
        EXPECT_FALSE(source.IsInputDefaultValue());
    }
    // A value with no data pointer that is neither NULL, default nor at execution.
    cData.m_buffer = nullptr;
    SQLLEN length = 4;
    EXPECT_THROW(converter.ConvertParameter(&length, nullptr, cData, 1, 1, source), ErrorException);
}
