/*
 * Tests how type metadata is built and sized. A fixture creates SQL type metadata through a
 * factory bound to SqlDataTypeUtilities, which uses UTF-8 for narrow and UTF-16LE for wide types.
 * Table-driven cases compare every supported SQL type and C type with its expected TDW type,
 * names, sizes, precision and scale. Other cases change precision, scale or m_length after
 * creation and check the derived sizes, the limits enforced by SetPrecision and CheckValidity, and
 * changes of signedness. The remaining cases cover the SqlCData holder's ownership of its
 * metadata, lookups in the utilities, and the defaults of a fresh SqlTypeMetadata.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "EncodingType.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TDWTestUtil.h"
#include "Variant.h"

using namespace Corvo::Support;
using Corvo::Support::Test::ThrownFirstParam;
using Corvo::Support::Test::ThrownKey;

namespace {
// These conversion settings fix every switch to false except keepLeadingZero, which the tests flip
// after metadata already exists.
struct Settings : IConversionSettings
{
    bool keepLeadingZero = false;
    bool KeepNumStringLeadingZero() const override { return keepLeadingZero; }
    bool TruncateNumStringZero() const override { return false; }
    bool PadLeadingIntervalField() const override { return false; }
    bool KeepTimestampStringFractionZero() const override { return false; }
    bool KeepTimeStringFractionZero() const override { return false; }
};

struct MetadataFixture : ::testing::Test
{
    SqlDataTypeUtilities utilities;
    // The factory keeps a pointer to utilities, so utilities must be declared first; members are
    // initialised in declaration order.
    SqlTypeMetadataFactory factory{&utilities, ENC_UTF8, ENC_UTF16_LE};

    // The factory returns a raw pointer, so it is wrapped at once so that each test frees its
    // metadata. Buffer ownership defaults to owned.
    std::unique_ptr<SqlTypeMetadata> Make(int16_t in_type, bool in_unsigned = false,
                                          int32_t in_ownership = TDW_BUFFER_OWNED)
    {
        return std::unique_ptr<SqlTypeMetadata>(factory.CreateNewSqlTypeMetadata(in_type, in_unsigned, in_ownership));
    }
};
} // namespace

TEST_F(MetadataFixture, StandardSizesOfEverySqlType)
{
    struct Row
    {
        int16_t type;
        bool isUnsigned;
        int32_t tdw;
        const char* name;
        const char* local;
        int64_t column;
        int64_t display;
        int64_t octet;
        int16_t precision;
        int16_t scale;
    };
    // Signed integer types show one more display position than unsigned ones, for the sign:
    // INTEGER is 11 signed and 10 unsigned. The old and new date, time and timestamp codes map to
    // the same TDW type and sizes.
    const Row rows[] = {
        {0, false, 79, "", "", 0, 0, 0, 1, 0},
        {1, false, 39, "CHAR", "CHAR", 1, 1, 1, 0, 0},
        {12, false, 40, "VARCHAR", "VARCHAR", 1, 1, 1, 0, 0},
        {-1, false, 41, "LONGVARCHAR", "LONGVARCHAR", 1, 1, 1, 0, 0},
        {-8, false, 42, "WCHAR", "WCHAR", 1, 1, 2, 0, 0},
        {-9, false, 43, "WVARCHAR", "WVARCHAR", 1, 1, 2, 0, 0},
        {-10, false, 44, "WLONGVARCHAR", "WLONGVARCHAR", 1, 1, 2, 0, 0},
        {-7, false, 45, "BIT", "BIT", 1, 1, 1, 1, 0},
        {-2, false, 46, "BINARY", "BINARY", 1, 2, 1, 0, 0},
        {-3, false, 47, "VARBINARY", "VARBINARY", 1, 2, 1, 0, 0},
        {-4, false, 48, "LONGVARBINARY", "LONGVARBINARY", 1, 2, 1, 0, 0},
        {2, false, 49, "NUMERIC", "NUMERIC", 38, 40, 40, 38, 0},
        {3, false, 50, "DECIMAL", "DECIMAL", 38, 136, 136, 38, 0},
        {-6, false, 51, "TINYINT", "STINYINT", 3, 4, 1, 3, 0},
        {-6, true, 52, "TINYINT", "UTINYINT", 3, 3, 1, 3, 0},
        {5, false, 53, "SMALLINT", "SSMALLINT", 5, 6, 2, 5, 0},
        {5, true, 54, "SMALLINT", "USMALLINT", 5, 5, 2, 5, 0},
        {4, false, 55, "INTEGER", "SINTEGER", 10, 11, 4, 10, 0},
        {4, true, 56, "INTEGER", "UINTEGER", 10, 10, 4, 10, 0},
        {-5, false, 57, "BIGINT", "SBIGINT", 19, 20, 20, 19, 0},
        {-5, true, 58, "BIGINT", "UBIGINT", 20, 20, 20, 20, 0},
        {7, false, 59, "REAL", "REAL", 7, 14, 4, 24, 0},
        {6, false, 60, "FLOAT", "FLOAT", 15, 24, 8, 53, 0},
        {8, false, 61, "DOUBLE", "DOUBLE", 15, 24, 8, 53, 0},
        {9, false, 62, "DATE", "DATE", 10, 10, 6, 0, 0},
        {91, false, 62, "TYPE_DATE", "TYPE_DATE", 10, 10, 6, 0, 0},
        {10, false, 63, "TIME", "TIME", 8, 8, 6, 0, 0},
        {92, false, 63, "TYPE_TIME", "TYPE_TIME", 8, 8, 6, 0, 0},
        {11, false, 64, "TIMESTAMP", "TIMESTAMP", 26, 26, 16, 6, 0},
        {93, false, 64, "TYPE_TIMESTAMP", "TYPE_TIMESTAMP", 26, 26, 16, 6, 0},
        {101, false, 76, "INTERVAL_YEAR", "INTERVAL_YEAR", 2, 3, 34, 0, 0},
        {102, false, 74, "INTERVAL_MONTH", "INTERVAL_MONTH", 2, 3, 34, 0, 0},
        {103, false, 65, "INTERVAL_DAY", "INTERVAL_DAY", 2, 3, 34, 0, 0},
        {104, false, 69, "INTERVAL_HOUR", "INTERVAL_HOUR", 2, 3, 34, 0, 0},
        {105, false, 72, "INTERVAL_MINUTE", "INTERVAL_MINUTE", 2, 3, 34, 0, 0},
        {106, false, 75, "INTERVAL_SECOND", "INTERVAL_SECOND", 9, 10, 34, 6, 0},
        {107, false, 77, "INTERVAL_YEAR_TO_MONTH", "INTERVAL_YEAR_TO_MONTH", 5, 6, 34, 0, 0},
        {108, false, 66, "INTERVAL_DAY_TO_HOUR", "INTERVAL_DAY_TO_HOUR", 5, 6, 34, 0, 0},
        {109, false, 67, "INTERVAL_DAY_TO_MINUTE", "INTERVAL_DAY_TO_MINUTE", 8, 9, 34, 0, 0},
        {110, false, 68, "INTERVAL_DAY_TO_SECOND", "INTERVAL_DAY_TO_SECOND", 18, 19, 34, 6, 0},
        {111, false, 70, "INTERVAL_HOUR_TO_MINUTE", "INTERVAL_HOUR_TO_MINUTE", 5, 6, 34, 0, 0},
        {112, false, 71, "INTERVAL_HOUR_TO_SECOND", "INTERVAL_HOUR_TO_SECOND", 15, 16, 34, 6, 0},
        {113, false, 73, "INTERVAL_MINUTE_TO_SECOND", "INTERVAL_MINUTE_TO_SECOND", 12, 13, 34, 6, 0},
        {-11, false, 78, "GUID", "GUID", 36, 36, 16, 0, 0},
    };
    for (const Row& r : rows)
    {
        const auto m = Make(r.type, r.isUnsigned);
        // The SQL type code is added to any failure message, so a failing table row can be found.
        SCOPED_TRACE(r.type);
        EXPECT_EQ(r.tdw, m->GetTDWType());
        EXPECT_EQ(corvo_wstring(r.name), m->GetTypeName());
        EXPECT_EQ(corvo_wstring(r.local), m->GetLocalTypeName());
        EXPECT_EQ(r.column, m->GetColumnSize());
        EXPECT_EQ(r.display, m->GetDisplaySize());
        EXPECT_EQ(r.octet, m->GetOctetLength());
        EXPECT_EQ(r.precision, m->GetPrecision());
        EXPECT_EQ(r.scale, m->GetScale());
        // The interval code and verbose type must agree with what the utilities give for the same
        // SQL type code.
        EXPECT_EQ(utilities.GetDatetimeIntervalCode(r.type), m->GetDatetimeIntervalCode());
        EXPECT_EQ(utilities.GetVerboseSqlType(r.type), m->GetVerboseType());
    }
    // Type 13 is not in the table; the factory refuses it and names it "UNKNOWN".
    EXPECT_EQ("SQLTypeNotSupported", ThrownKey([&] { Make(13); }));
    EXPECT_EQ("UNKNOWN", ThrownFirstParam([&] { Make(13); }));
}

TEST_F(MetadataFixture, DerivedSizesFollowPrecisionAndLength)
{
    auto ts = Make(93);
    // Precision 0 drops the fraction and its point: the timestamp column shrinks from 26 to 19.
    ts->SetPrecision(0);
    EXPECT_EQ(19, ts->GetColumnSize());
    auto time = Make(92);
    // A time at precision 3 displays 8 + 1 + 3 = 12 characters.
    time->SetPrecision(3);
    EXPECT_EQ(12, time->GetDisplaySize());
    auto ds = Make(110);
    // At precision 0 the day-to-second column size is 11 and the display size 13, down from 18 and
    // 19 at the default of 6.
    ds->SetPrecision(0);
    EXPECT_EQ(11, ds->GetColumnSize());
    EXPECT_EQ(13, ds->GetDisplaySize());

    Settings settings;
    // The numeric display size reads these settings each time it is asked, so changing
    // keepLeadingZero later changes the result at once.
    factory.SetTypeUtilities(&settings);
    auto numeric = Make(2);
    numeric->SetPrecision(5);
    numeric->SetScale(5);
    // With precision 5 and scale 5, the display size is 7, which is 5 digits plus 2. Keeping a
    // leading zero adds one more, giving 8.
    EXPECT_EQ(7, numeric->GetDisplaySize());
    settings.keepLeadingZero = true;
    EXPECT_EQ(8, numeric->GetDisplaySize());
    numeric->SetPrecision(10);
    numeric->SetScale(2);
    // With precision 10 and scale 2, the display size is 12, and the octet length matches it.
    // DECIMAL stays at 136 whatever its precision and scale.
    EXPECT_EQ(12, numeric->GetDisplaySize());
    EXPECT_EQ(12, numeric->GetOctetLength());
    auto decimal = Make(3);
    decimal->SetPrecision(10);
    decimal->SetScale(2);
    EXPECT_EQ(136, decimal->GetDisplaySize());
    EXPECT_EQ(136, decimal->GetOctetLength());

    auto varbinary = Make(-3);
    // Setting m_length directly is enough: VARBINARY displays two characters per byte (100 gives
    // 200) and its octet length is the byte count.
    varbinary->m_length = 100;
    EXPECT_EQ(200, varbinary->GetDisplaySize());
    EXPECT_EQ(100, varbinary->GetOctetLength());
    // A length of -1 gives the largest int64_t as the octet length, for VARBINARY and WVARCHAR
    // alike.
    varbinary->m_length = -1;
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), varbinary->GetOctetLength());
    auto wvarchar = Make(-9);
    wvarchar->m_length = 10;
    // A WVARCHAR uses two octets per character, so 10 gives 20.
    EXPECT_EQ(20, wvarchar->GetOctetLength());
    wvarchar->m_length = -1;
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), wvarchar->GetOctetLength());
}

TEST_F(MetadataFixture, PrecisionChecksAndSignedness)
{
    auto interval = Make(110);
    // The refused precision is reported as the parameter, and the earlier precision of 6 stays in
    // place.
    EXPECT_EQ("MaxPrecisionExceeded", ThrownKey([&] { interval->SetPrecision(10); }));
    EXPECT_EQ("10", ThrownFirstParam([&] { interval->SetPrecision(10); }));
    EXPECT_EQ(6, interval->GetPrecision());
    // A time or timestamp of the data source holds up to 12 fraction digits.
    for (const int16_t type : {92, 93})
    {
        auto datetime = Make(type);
        EXPECT_NO_THROW(datetime->SetPrecision(12));
        // With 12 fraction digits, the timestamp column size is 26 + 6 = 32 and the time column
        // size is 8 + 1 + 12 = 21.
        EXPECT_EQ((93 == type) ? 32 : 21, datetime->GetColumnSize());
        EXPECT_EQ("MaxPrecisionExceeded", ThrownKey([&] { datetime->SetPrecision(13); }));
        EXPECT_EQ("PrecLessThanZero", ThrownKey([&] { datetime->SetPrecision(-1); }));
    }
    auto numeric = Make(2);
    EXPECT_EQ("PrecLessThanZero", ThrownKey([&] { numeric->SetPrecision(-1); }));
    // SetPrecision puts no upper limit on NUMERIC precision. A negative scale is accepted when set
    // and only refused by CheckValidity.
    EXPECT_NO_THROW(numeric->SetPrecision(200));
    numeric->SetScale(-1);
    EXPECT_EQ("ScaleLessThanZero", ThrownKey([&] { numeric->CheckValidity(); }));
    numeric->SetPrecision(38);
    // CheckValidity accepts a scale larger than the precision.
    numeric->SetScale(40);
    EXPECT_NO_THROW(numeric->CheckValidity());

    auto integer = Make(4);
    // SetUnsigned switches the TDW type, local name and display size to the unsigned INTEGER row
    // of the table.
    integer->SetUnsigned(true);
    EXPECT_EQ(56, integer->GetTDWType());
    EXPECT_EQ(10, integer->GetDisplaySize());
    EXPECT_EQ(corvo_wstring("UINTEGER"), integer->GetLocalTypeName());
    EXPECT_EQ(10, integer->GetPrecision());
    auto bigint = Make(-5);
    // ApplySignedness on a BIGINT gives the unsigned column and display size of 20, while the
    // length reads 19.
    factory.ApplySignedness(*bigint, true);
    EXPECT_EQ(20, bigint->GetColumnSize());
    EXPECT_EQ(20, bigint->GetDisplaySize());
    EXPECT_EQ(19, bigint->GetLength());

    auto wchar = Make(-8);
    wchar->m_length = 255;
    // Standard defaults keep a WCHAR length of 255 but reset a CHAR length to 1.
    factory.SetStandardTypeDefaults(-8, *wchar);
    EXPECT_EQ(255, wchar->GetLength());
    auto chr = Make(1);
    chr->m_length = 255;
    factory.SetStandardTypeDefaults(1, *chr);
    EXPECT_EQ(1, chr->GetLength());
    // Type 0 is refused here, although the factory creates metadata for it in the table.
    EXPECT_EQ("SQLTypeNotSupported", ThrownKey([&] { factory.SetStandardTypeDefaults(0, *chr); }));
    EXPECT_EQ(TDW_BUFFER_ATTACHED, Make(-9, false, TDW_BUFFER_ATTACHED)->GetBufferOwnership());
    // Attached ownership is kept for WVARCHAR, but INTEGER metadata comes back owned even when
    // attached is asked for.
    EXPECT_EQ(TDW_BUFFER_OWNED, Make(4, false, TDW_BUFFER_ATTACHED)->GetBufferOwnership());
    EXPECT_EQ(corvo_wstring("0x"), Make(-2)->GetLiteralPrefix());
    EXPECT_EQ(ENC_UTF16_LE, Make(-9)->GetEncoding());
    EXPECT_EQ(ENC_UTF8, Make(12)->GetEncoding());
}

TEST(SqlCTypeMetadataTest, StandardSizesOfEveryCType)
{
    struct Row
    {
        int16_t cType;
        int32_t tdw;
        int64_t size;
        int16_t precision;
        int16_t scale;
        int32_t leading;
    };
    // Columns are C type, TDW type, octet length, precision, scale and interval leading precision.
    // Character, binary and type 99 rows report the buffer length of 100 set on each metadata, and
    // interval types report 28 octets and a leading precision of 2.
    const Row rows[] = {
        {1, 0, 100, 1, 0, 0},   {-8, 2, 100, 0, 0, 0},  {-2, 3, 100, 1, 0, 0},   {2, 4, 19, 38, 0, 0},
        {-7, 1, 1, 0, 0, 0},    {-6, 5, 1, 0, 0, 0},    {-26, 5, 1, 0, 0, 0},    {-28, 6, 1, 0, 0, 0},
        {-25, 8, 8, 0, 0, 0},   {-27, 9, 8, 0, 0, 0},   {5, 10, 2, 0, 0, 0},     {-15, 10, 2, 0, 0, 0},
        {-17, 11, 2, 0, 0, 0},  {4, 13, 4, 0, 0, 0},    {-16, 13, 4, 0, 0, 0},   {-18, 14, 4, 0, 0, 0},
        {7, 16, 4, 24, 0, 0},   {8, 17, 8, 53, 0, 0},   {9, 18, 6, 0, 0, 0},     {91, 18, 6, 0, 0, 0},
        {10, 19, 6, 0, 0, 0},   {92, 19, 6, 0, 0, 0},   {11, 20, 16, 6, 6, 0},   {93, 20, 16, 6, 6, 0},
        {99, 35, 100, 0, 0, 0}, {101, 32, 28, 0, 0, 2}, {102, 30, 28, 0, 0, 2},  {103, 21, 28, 0, 0, 2},
        {104, 25, 28, 0, 0, 2}, {105, 28, 28, 0, 0, 2}, {106, 31, 28, 6, 6, 2},  {107, 33, 28, 0, 0, 2},
        {108, 22, 28, 0, 0, 2}, {109, 23, 28, 0, 0, 2}, {110, 24, 28, 6, 6, 2},  {111, 26, 28, 0, 0, 2},
        {112, 27, 28, 6, 6, 2}, {113, 29, 28, 6, 6, 2}, {-11, 34, 16, 16, 0, 0},
    };
    SqlCTypeMetadataFactory factory(ENC_UTF8);
    for (const Row& r : rows)
    {
        std::unique_ptr<SqlCTypeMetadata> m(factory.CreateNewSqlCTypeMetadata(r.cType));
        m->m_bufferLength = 100;
        SCOPED_TRACE(r.cType);
        EXPECT_EQ(r.tdw, m->GetTDWType());
        EXPECT_EQ(r.size, m->GetOctetLength());
        EXPECT_EQ(r.precision, m->GetPrecision());
        EXPECT_EQ(r.scale, m->GetScale());
        EXPECT_EQ(r.leading, m->GetIntervalPrecision());
    }
    // An unknown C type is refused with InvalidArgumentParam, not with the SQLTypeNotSupported key
    // of the SQL side.
    EXPECT_EQ("InvalidArgumentParam", ThrownKey([&] { factory.CreateNewSqlCTypeMetadata(12345); }));
    std::unique_ptr<SqlCTypeMetadata> numeric(factory.CreateNewSqlCTypeMetadata(2));
    // C numeric metadata accepts a negative scale, the reverse of the SQL side, but refuses a
    // negative precision.
    numeric->SetScale(-1);
    EXPECT_NO_THROW(numeric->CheckValidity());
    numeric->SetPrecision(-1);
    EXPECT_EQ("PrecLessThanZero", ThrownKey([&] { numeric->CheckValidity(); }));
}

TEST(SqlCTypeMetadataTest, HolderKeepsOrReplacesItsMetadata)
{
    SqlCTypeMetadataFactory factory(ENC_UTF8);
    // Built from a C type code, the holder creates its own metadata through the factory.
    SqlCData holder(&factory, int16_t(4));
    SqlCTypeMetadata* first = holder.GetMetadata();
    first->SetPrecision(9);
    holder.m_bufferLength = 77;
    holder.m_isNull = true;
    // Setting the same C type again reuses the same metadata object but resets its precision from
    // 9 to 0. It keeps m_bufferLength, clears m_isNull and reports the buffer as valid.
    holder.SetCType(4);
    EXPECT_EQ(first, holder.GetMetadata());
    EXPECT_EQ(0, first->GetPrecision());
    EXPECT_EQ(77, holder.m_bufferLength);
    EXPECT_FALSE(holder.m_isNull);
    EXPECT_TRUE(holder.IsBufferValid());

    SqlCTypeMetadata borrowed(8);
    factory.SetupStandardTypeDefaults(borrowed);
    {
        // The holder starts with metadata it was given. SetCType replaces it with new metadata
        // that the holder owns, leaving the given object alone.
        SqlCData onBorrowed(&factory, &borrowed);
        onBorrowed.SetCType(1);
        EXPECT_NE(&borrowed, onBorrowed.GetMetadata());
        EXPECT_TRUE(onBorrowed.m_ownsMetadata);
    }
    // The holder is destroyed at the end of the inner block, so this checks the given metadata
    // after the holder is gone.
    EXPECT_EQ(8, borrowed.GetCType());
}

TEST(SqlDataTypeUtilitiesTest, Lookups)
{
    const SqlDataTypeUtilities u;
    // For this lookup, true selects the signed INTEGER TDW type.
    EXPECT_EQ(TDW_SQL_SINTEGER, u.GetTDWTypeForSqlType(4, true));
    EXPECT_EQ(TDW_SQL_UINTEGER, u.GetTDWTypeForSqlType(4, false));
    EXPECT_EQ(TDW_SQL_TYPE_DATE, u.GetTDWTypeForSqlType(9, true));
    EXPECT_EQ(TDW_SQL_TYPE_DATE, u.GetTDWTypeForSqlType(91, true));
    EXPECT_EQ(TDW_SQL_NOTYPE, u.GetTDWTypeForSqlType(0, true));
    EXPECT_EQ(corvo_wstring("TDW_SQL_INTERVAL_MINUTE"), u.GetStringForTDWType(72));
    EXPECT_EQ(corvo_wstring("TDW_SQL_NOTYPE"), u.GetStringForTDWType(79));
    // TDW type numbers with no mapping of their own read as TDW_SQL_NOTYPE; 80 reads as
    // TDW_SQL_CUSTOM.
    EXPECT_EQ(corvo_wstring("TDW_SQL_NOTYPE"), u.GetStringForTDWType(38));
    EXPECT_EQ(corvo_wstring("TDW_SQL_CUSTOM"), u.GetStringForTDWType(80));
    EXPECT_EQ(corvo_wstring("UNKNOWN"), u.GetStringForSqlType(0));
    EXPECT_EQ(corvo_wstring("SQL_TIME"), u.GetStringForSqlType(10));
    EXPECT_EQ(corvo_wstring("SQL_TYPE_TIME"), u.GetStringForSqlType(92));
    // The name lookup trims surrounding spaces but is case-sensitive: "sql_char" is not found and
    // gives 0.
    EXPECT_EQ(-11, u.GetSqlTypeForTypeName(corvo_wstring("  SQL_GUID  ")));
    EXPECT_EQ(0, u.GetSqlTypeForTypeName(corvo_wstring("sql_char")));
    for (int16_t t : {9, 10, 11, 91, 92, 93})
        EXPECT_TRUE(u.IsDatetimeType(t)) << t;
    EXPECT_FALSE(u.IsTimeOrTimestampType(9));
    EXPECT_FALSE(u.IsTimeOrTimestampType(91));
    EXPECT_FALSE(u.IsLongDataType(-9));
    EXPECT_TRUE(u.IsLongDataType(-10));
    EXPECT_EQ(0, u.GetDefaultColumnSize(6, false));
    EXPECT_EQ(15, u.GetDefaultColumnSize(8, false));
    // With true, BIGINT gets 20, the unsigned BIGINT column size from the table.
    EXPECT_EQ(20, u.GetDefaultColumnSize(-5, true));
    EXPECT_EQ(129, u.GetOLEDBTypeForSqlType(106, true));
    EXPECT_EQ(3, u.GetOLEDBTypeForSqlType(105, true));
    EXPECT_EQ(13, u.GetDatetimeIntervalCode(113));
    EXPECT_EQ(3, u.GetDatetimeIntervalCode(93));
    // A type with no datetime or interval meaning gets code 0.
    EXPECT_EQ(0, u.GetDatetimeIntervalCode(4));
}

TEST(SqlTypeMetadataTest, NewMetadataStartsUnset)
{
    // Metadata made without utilities starts with no TDW type and an invalid encoding. Its names
    // and literal prefix are null.
    const SqlTypeMetadata m(nullptr);
    EXPECT_EQ(TDW_C_NOTYPE, m.GetTDWType());
    EXPECT_EQ(ENC_INVALID, m.GetEncoding());
    EXPECT_EQ(1, m.m_charTypeOctetLengthBehaviour);
    EXPECT_EQ(1, m.m_binaryTypeOctetLengthBehaviour);
    EXPECT_EQ(1, m.GetStandardLevel());
    EXPECT_TRUE(m.m_isLengthKnown);
    EXPECT_TRUE(m.GetTypeName().IsNull());
    EXPECT_TRUE(m.GetLiteralPrefix().IsNull());
    EXPECT_EQ(0, m.GetColumnSize());
    // An unknown field id is refused, with the method name "TypeMetadata::GetField" as the
    // parameter.
    EXPECT_EQ("InvalidOperation", ThrownKey([&] { m.GetField(16385); }));
    EXPECT_EQ("TypeMetadata::GetField", ThrownFirstParam([&] { m.GetField(16385); }));
    EXPECT_TRUE(m.GetCustomFields().empty());
    // A refused value is still taken over: its string goes with it (the leak checker sees a lost one).
    SqlTypeMetadata writable(nullptr);
    EXPECT_EQ("InvalidOperation", ThrownKey([&] {
                  writable.SetField(16385,
                                    AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"a custom field value")));
              }));
}
