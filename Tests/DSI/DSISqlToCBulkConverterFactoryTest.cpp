// The bulk converter factories: which pairs have a builder, the bounds of a lookup, and the
// combined factory's split between its two ranges.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "DSISqlToCBulkConverterFactory.h"
#include "EncodingType.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Counts the non-null builders over every SQL code from in_first to in_last and C codes 0 to 80.
template <typename Range>
int CountBuilders(const Range& in_range, int32_t in_first, int32_t in_last)
{
    int count = 0;
    for (int32_t s = in_first; s <= in_last; ++s)
    {
        for (int32_t c = 0; c < 81; ++c)
        {
            count += (nullptr != in_range.GetBuilder(s, c)) ? 1 : 0;
        }
    }
    return count;
}
} // namespace

TEST(DSISqlToCBulkConverterFactoryTest, TheRangesHoldTheDocumentedPairs)
{
    const DSISqlToCBulkRangeFactoryA low(nullptr);
    const DSISqlToCBulkRangeFactoryB high(nullptr);
    // The low range covers SQL codes 39 to 60 and the high range 61 to 80; the counts are the
    // filled cells in each table.
    EXPECT_EQ(614, CountBuilders(low, 39, 60));
    EXPECT_EQ(270, CountBuilders(high, 61, 80));
    // Cells named by the documentation: present, and the gaps.
    EXPECT_NE(nullptr, low.GetBuilder(TDW_SQL_CHAR, TDW_C_BIT));
    EXPECT_NE(nullptr, low.GetBuilder(TDW_SQL_LONGVARCHAR, TDW_C_LONG));
    EXPECT_NE(nullptr, low.GetBuilder(TDW_SQL_USMALLINT, TDW_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_EQ(nullptr, low.GetBuilder(TDW_SQL_CHAR, TDW_C_LONG));
    EXPECT_EQ(nullptr, low.GetBuilder(TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_EQ(nullptr, low.GetBuilder(TDW_SQL_BINARY, TDW_C_BIT));
    // The default, XML and custom C codes have no builder for any SQL code in either range.
    for (int32_t s = 39; s <= 80; ++s)
    {
        for (int32_t c : {TDW_C_DEFAULT, TDW_C_XML, TDW_C_CUSTOM})
        {
            EXPECT_EQ(nullptr, (s <= 60) ? low.GetBuilder(s, c) : high.GetBuilder(s, c)) << s << " " << c;
        }
    }
    for (int32_t c = 0; c <= TDW_C_CUSTOM; ++c)
    {
        // The no-type and custom SQL codes have no builder for any C code up to TDW_C_CUSTOM.
        EXPECT_EQ(nullptr, high.GetBuilder(TDW_SQL_NOTYPE, c));
        EXPECT_EQ(nullptr, high.GetBuilder(TDW_SQL_CUSTOM, c));
    }
}

TEST(DSISqlToCBulkConverterFactoryTest, LookupsOutsideTheTablesGiveNoConverter)
{
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory sqlFactory(&utilities, ENC_UTF8, ENC_UTF16_LE);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    // Each SqlTypeMetadata is owned by a unique_ptr for the length of the test.
    std::unique_ptr<SqlTypeMetadata> integer(sqlFactory.CreateNewSqlTypeMetadata(SQL_INTEGER));
    std::unique_ptr<SqlTypeMetadata> dbl(sqlFactory.CreateNewSqlTypeMetadata(SQL_DOUBLE));
    SqlCData slong(&cFactory, SQL_C_SLONG);
    SqlCData defaulted(&cFactory, SQL_C_DEFAULT);

    DSISqlToCBulkRangeFactoryA low(nullptr);
    DSISqlToCBulkRangeFactoryB high(nullptr);
    // INTEGER to SLONG lies in the low table and gets a converter.
    EXPECT_NE(nullptr, low.Create(*integer, *slong.GetMetadata(), nullptr));
    // The other range's source, and C codes beyond the table, are refused, not read out of bounds.
    EXPECT_EQ(nullptr, high.Create(*integer, *slong.GetMetadata(), nullptr));
    EXPECT_EQ(nullptr, low.Create(*dbl, *slong.GetMetadata(), nullptr));
    SqlCTypeMetadata wild = *slong.GetMetadata();
    // -1 lies below the table, 81 just past its last column and 4000 far past it; each returns
    // null.
    for (int32_t code : {-1, 81, 4000})
    {
        wild.m_tdwType = code;
        EXPECT_EQ(nullptr, low.Create(*integer, wild, nullptr)) << code;
    }
    // 38 and 61 lie just outside the low range on either side.
    EXPECT_EQ(nullptr, low.GetBuilder(38, 0));
    EXPECT_EQ(nullptr, low.GetBuilder(61, 0));

    // The combined factory: SQL_C_DEFAULT resolved, 60 and below to the first range, above to the second.
    DSISqlToCBulkConverterFactory combined(nullptr);
    // A default C type is accepted by the combined factory, although the ranges themselves hold no
    // builders for it.
    EXPECT_NE(nullptr, combined.Create(*integer, *defaulted.GetMetadata(), nullptr));
    // DOUBLE, which the low range refused, is handed to the high range.
    EXPECT_NE(nullptr, combined.Create(*dbl, *slong.GetMetadata(), nullptr));
    std::unique_ptr<SqlTypeMetadata> flt(sqlFactory.CreateNewSqlTypeMetadata(SQL_FLOAT));
    // FLOAT is confirmed to map to its own TDW code, so the next Create tests that code.
    EXPECT_EQ(TDW_SQL_FLOAT, flt->GetTDWType());
    EXPECT_NE(nullptr, combined.Create(*flt, *slong.GetMetadata(), nullptr));
}
