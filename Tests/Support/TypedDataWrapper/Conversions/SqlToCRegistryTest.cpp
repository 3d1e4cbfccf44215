/*
 * Checks the SQL-to-C conversion table held by SqlConverterFactory and the TypeConversionInfo
 * mappings around it. HasSqlToC says whether a (source, target) cell is filled, and
 * CreateSqlToCConverter builds the converter for that cell. The tests count filled cells per
 * source row, then build and run a converter for every filled cell. They then drive
 * ConversionHarness through single conversions to check default C types, error parameters,
 * encoding choice and which settings object applies. The harness hands out source metadata through
 * Source and runs values through RunValue, RunText and RunWideText, each returning an Outcome
 * whose state, length and bytes are inspected.
 */
#include <gtest/gtest.h>

#include "ConversionHarness.h"
#include "ErrorException.h"
#include "SupportException.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
// Counts the filled cells in one source row by asking HasSqlToC about every target code below
// TYPE_CODES; a source with no conversions yields 0.
int32_t FilledCells(const SqlConverterFactory& in_registry, int32_t in_source)
{
    int32_t count = 0;
    for (int32_t c = 0; c < SqlConverterFactory::TYPE_CODES; ++c)
        count += in_registry.HasSqlToC(in_source, c) ? 1 : 0;
    return count;
}
} // namespace

TEST(SqlToCRegistryTest, TheTableHasItsDocumentedShape)
{
    SqlConverterFactory registry;
    int32_t total = 0;
    for (int32_t s = 0; s < SqlConverterFactory::TYPE_CODES; ++s)
        total += FilledCells(registry, s);
    // 887 is the sum of the per-row counts below, for example 35 + 35 + 4 × 34 = 206 for the six
    // character rows, so any source code not listed in rows must have an empty row.
    EXPECT_EQ(887, total);

    struct Row
    {
        int32_t source;
        int32_t cells;
    };
    // Neighbouring rows differ by exactly the gaps checked further down: VARCHAR has 34 against
    // CHAR's 35 because of its TDW_C_LONG cell, SINTEGER 30 against 31, and INTERVAL_MINUTE 24
    // against INTERVAL_HOUR's 25.
    const Row rows[] = {{TDW_SQL_CHAR, 35},
                        {TDW_SQL_LONGVARCHAR, 35},
                        {TDW_SQL_VARCHAR, 34},
                        {TDW_SQL_WCHAR, 34},
                        {TDW_SQL_WVARCHAR, 34},
                        {TDW_SQL_WLONGVARCHAR, 34},
                        {TDW_SQL_BIT, 31},
                        {TDW_SQL_BINARY, 3},
                        {TDW_SQL_VARBINARY, 3},
                        {TDW_SQL_LONGVARBINARY, 3},
                        {TDW_SQL_NUMERIC, 31},
                        {TDW_SQL_DECIMAL, 31},
                        {TDW_SQL_STINYINT, 31},
                        {TDW_SQL_UTINYINT, 31},
                        {TDW_SQL_SSMALLINT, 31},
                        {TDW_SQL_USMALLINT, 31},
                        {TDW_SQL_SINTEGER, 30},
                        {TDW_SQL_UINTEGER, 31},
                        {TDW_SQL_SBIGINT, 31},
                        {TDW_SQL_UBIGINT, 31},
                        {TDW_SQL_REAL, 31},
                        {TDW_SQL_FLOAT, 31},
                        {TDW_SQL_DOUBLE, 31},
                        {TDW_SQL_TYPE_DATE, 5},
                        {TDW_SQL_TYPE_TIME, 5},
                        {TDW_SQL_TYPE_TIMESTAMP, 6},
                        {TDW_SQL_INTERVAL_DAY, 25},
                        {TDW_SQL_INTERVAL_DAY_TO_HOUR, 13},
                        {TDW_SQL_INTERVAL_DAY_TO_MINUTE, 13},
                        {TDW_SQL_INTERVAL_DAY_TO_SECOND, 13},
                        {TDW_SQL_INTERVAL_HOUR, 25},
                        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 13},
                        {TDW_SQL_INTERVAL_HOUR_TO_SECOND, 13},
                        {TDW_SQL_INTERVAL_MINUTE, 24},
                        {TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 13},
                        {TDW_SQL_INTERVAL_MONTH, 18},
                        {TDW_SQL_INTERVAL_SECOND, 25},
                        {TDW_SQL_INTERVAL_YEAR, 18},
                        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, 6},
                        {TDW_SQL_GUID, 4},
                        {TDW_SQL_NOTYPE, 0},
                        {TDW_SQL_CUSTOM, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(row.cells, FilledCells(registry, row.source)) << GetTDWTypeName(row.source);
    // No row has a cell for TDW_C_DEFAULT or TDW_C_XML, so neither code can be reached as a table
    // target.
    for (int32_t s = 0; s < SqlConverterFactory::TYPE_CODES; ++s)
    {
        EXPECT_FALSE(registry.HasSqlToC(s, TDW_C_DEFAULT));
        EXPECT_FALSE(registry.HasSqlToC(s, TDW_C_XML));
    }
    // The six gaps inside otherwise filled rows.
    const std::pair<int32_t, int32_t> gaps[] = {{TDW_SQL_VARCHAR, TDW_C_LONG},
                                                {TDW_SQL_WCHAR, TDW_C_LONG},
                                                {TDW_SQL_WVARCHAR, TDW_C_LONG},
                                                {TDW_SQL_WLONGVARCHAR, TDW_C_LONG},
                                                {TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE_TO_SECOND},
                                                {TDW_SQL_INTERVAL_MINUTE, TDW_C_TINYINT}};
    for (const auto& [s, c] : gaps)
        EXPECT_FALSE(registry.HasSqlToC(s, c)) << GetTDWTypeName(s) << " " << GetTDWTypeName(c);
    // The same targets are filled in a neighbouring row, which is what makes the six entries above
    // gaps rather than empty columns.
    EXPECT_TRUE(registry.HasSqlToC(TDW_SQL_CHAR, TDW_C_LONG));
    EXPECT_TRUE(registry.HasSqlToC(TDW_SQL_STINYINT, TDW_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_TRUE(registry.HasSqlToC(TDW_SQL_INTERVAL_HOUR, TDW_C_TINYINT));
}

TEST(SqlToCRegistryTest, EveryFilledCellMakesAConverter)
{
    ConversionHarness harness;
    // The INTEGER metadata only carries the source: its m_tdwType is overwritten for each code
    // from CHAR to GUID.
    SqlTypeMetadata& source = harness.Source(SQL_INTEGER);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    for (int32_t s = TDW_SQL_CHAR; s <= TDW_SQL_GUID; ++s)
    {
        source.m_tdwType = s;
        for (int32_t c = 0; c <= TDW_C_GUID; ++c)
        {
            if (!harness.Registry().HasSqlToC(s, c))
                continue;
            // The C metadata is built from the ODBC number of c, then m_tdwType is set back to c,
            // because several TDW codes can share one ODBC number (SQL_C_LONG reads as
            // TDW_C_SLONG) and the cell under test is the one for c.
            const int16_t odbc = TypeConversionInfo::GetODBCTypeFromTDWType(c);
            std::unique_ptr<SqlCTypeMetadata> target(cFactory.CreateNewSqlCTypeMetadata(odbc));
            target->m_tdwType = c;
            EXPECT_NE(nullptr, harness.Registry().CreateSqlToCConverter(source, *target));
        }
    }
}

// Every cell converts a start value into buffers of several sizes and into none: whatever it
// reports, it writes nothing past the buffer it was given.
TEST(SqlToCRegistryTest, EveryCellStaysWithinTheBuffer)
{
    SqlConverterFactory registry;
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory sqlFactory(&utilities, ENC_UTF8, ENC_UTF16_LE);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    SqlDataFactory dataFactory;
    int32_t conversions = 0;
    // Only sources from CHAR to GUID and targets up to TDW_C_GUID are visited; the final count of
    // 887 × 8 requires every filled cell to lie inside these ranges.
    for (int32_t s = TDW_SQL_CHAR; s <= TDW_SQL_GUID; ++s)
    {
        std::unique_ptr<SqlTypeMetadata> source(sqlFactory.CreateNewSqlTypeMetadata(SQL_INTEGER));
        source->m_tdwType = s;
        // Wide character sources get UTF-16 LE so their two-byte value reads as one code unit; all
        // others are UTF-8.
        source->m_encoding = (s >= TDW_SQL_WCHAR && s <= TDW_SQL_WLONGVARCHAR) ? ENC_UTF16_LE : ENC_UTF8;
        std::unique_ptr<SqlData> value = dataFactory.CreateNewSqlData(source.get());
        // Source codes up to LONGVARBINARY receive the first two bytes of the u"1" code unit as
        // their value; the others keep whatever value CreateNewSqlData gave them.
        if (s <= TDW_SQL_LONGVARBINARY)
        {
            const char16_t text[] = u"1";
            value->SetLength(2);
            std::memcpy(value->GetBuffer(), text, 2);
        }
        for (int32_t c = 0; c <= TDW_C_GUID; ++c)
        {
            if (!registry.HasSqlToC(s, c))
                continue;
            SqlCData target(&cFactory, TypeConversionInfo::GetODBCTypeFromTDWType(c));
            target.GetMetadata()->m_tdwType = c;
            auto converter = registry.CreateSqlToCConverter(*source, *target.GetMetadata());
            for (int64_t capacity : {0, 1, 7, 64})
            {
                // A fixed-length target is sized at its octet length whatever capacity is
                // declared, a variable one at the capacity, so capacity 0 with a variable target
                // leaves only the eight guard bytes.
                const int64_t size =
                    target.GetMetadata()->IsFixedLength() ? target.GetMetadata()->GetOctetLength() : capacity;
                // Eight guard bytes filled with 0xEE follow the usable part; any change in them
                // after a conversion means the converter wrote past its buffer.
                std::vector<uint8_t> buffer(static_cast<size_t>(size) + 8, 0xEE);
                target.m_buffer = buffer.data();
                target.GetMetadata()->m_bufferLength = capacity;
                // Each capacity is converted once with the buffer marked valid and once invalid,
                // so four capacities give eight conversions per filled cell, hence 887 × 8 at the
                // end.
                for (bool valid : {true, false})
                {
                    target.m_isBufferValid = valid;
                    converter->Convert(*value, target);
                    ++conversions;
                }
                for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i)
                    ASSERT_EQ(0xEE, buffer[i]) << GetTDWTypeName(s) << " " << GetTDWTypeName(c) << " " << capacity;
            }
        }
    }
    EXPECT_EQ(887 * 8, conversions);
}

TEST(SqlToCRegistryTest, DefaultCTypeFollowsTheSqlType)
{
    ConversionHarness harness;
    // DECIMAL reads as text by default, REAL as FLOAT, the wide types as WCHAR.
    SqlTypeMetadata& decimal = harness.Source(SQL_DECIMAL);
    const TDWExactNumericType value("12.50", true);
    // Both the harness argument and the metadata's m_bufferLength give 20 bytes, room for the five
    // characters.
    Outcome text =
        harness.RunValue(decimal, value, SQL_C_DEFAULT, 20, [](SqlCTypeMetadata& m) { m.m_bufferLength = 20; });
    EXPECT_EQ("12.50", text.Text());

    // Fixed-size defaults: the application's buffer length plays no part.
    SqlTypeMetadata& interval = harness.Source(SQL_INTERVAL_DAY);
    interval.m_intervalPrecision = 3;
    // A buffer length of 0 still yields no state and 28 bytes, with day 12 read back through
    // SQL_INTERVAL_STRUCT.
    const Outcome days = harness.RunValue(interval, TDWSingleFieldInterval(12, false), SQL_C_DEFAULT, 0);
    EXPECT_EQ("", days.state);
    EXPECT_EQ(28, days.length);
    EXPECT_EQ(12u, reinterpret_cast<const SQL_INTERVAL_STRUCT*>(days.bytes.data())->intval.day_second.day);
    SqlTypeMetadata& timestamp = harness.Source(SQL_TYPE_TIMESTAMP);
    timestamp.m_precision = 9;
    const Outcome stamp = harness.RunValue(timestamp, TDWTimestamp(2020, 1, 2, 3, 4, 5, 250000000), SQL_C_DEFAULT, 0);
    EXPECT_EQ("", stamp.state);
    EXPECT_EQ(250000000u, reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(stamp.bytes.data())->fraction);

    struct DefaultRow
    {
        int32_t source;
        int32_t target;
    };
    const DefaultRow defaults[] = {{TDW_SQL_CHAR, TDW_C_CHAR},
                                   {TDW_SQL_WVARCHAR, TDW_C_WCHAR},
                                   {TDW_SQL_DECIMAL, TDW_C_CHAR},
                                   {TDW_SQL_NUMERIC, TDW_C_CHAR},
                                   {TDW_SQL_REAL, TDW_C_FLOAT},
                                   {TDW_SQL_FLOAT, TDW_C_DOUBLE},
                                   {TDW_SQL_SINTEGER, TDW_C_SLONG},
                                   {TDW_SQL_UTINYINT, TDW_C_UTINYINT},
                                   {TDW_SQL_VARBINARY, TDW_C_BINARY},
                                   {TDW_SQL_CUSTOM, TDW_C_BINARY},
                                   {TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIME},
                                   {TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH},
                                   {TDW_SQL_GUID, TDW_C_GUID}};
    for (const DefaultRow& row : defaults)
        EXPECT_EQ(row.target, TypeConversionInfo::GetCDefaultType(row.source)) << GetTDWTypeName(row.source);
    // GetCDefaultType throws ErrorException for NOTYPE and for a C code passed in place of an SQL
    // code.
    EXPECT_THROW(TypeConversionInfo::GetCDefaultType(TDW_SQL_NOTYPE), ErrorException);
    EXPECT_THROW(TypeConversionInfo::GetCDefaultType(TDW_C_CHAR), ErrorException);
}

TEST(SqlToCRegistryTest, UnsupportedPairNamesBothTypes)
{
    ConversionHarness harness;
    SqlTypeMetadata& guid = harness.Source(SQL_GUID);
    try
    {
        // GUID to C NUMERIC is an empty cell, so the run must throw before any Outcome is
        // returned.
        harness.RunValue(guid, TDWGuid(), SQL_C_NUMERIC, 19);
        FAIL() << "no exception";
    }
    catch (const InvalidTypeConversionException& e)
    {
        // The key carries exactly two parameters, the SQL type name first and the C type name
        // second.
        EXPECT_EQ("DataConvAlgorithmNotSupported", e.GetMessageKey().GetAsUTF8());
        ASSERT_EQ(2u, e.GetMessageParameters().size());
        EXPECT_EQ("SQL_GUID", e.GetMessageParameters()[0].GetAsUTF8());
        EXPECT_EQ("SQL_C_NUMERIC", e.GetMessageParameters()[1].GetAsUTF8());
    }
    SqlTypeMetadata& varchar = harness.Source(SQL_VARCHAR);
    // SQL_C_LONG reaches the table as SLONG; the LONG column is only for metadata that asks for it.
    const auto asLong = [](SqlCTypeMetadata& m) { m.m_tdwType = TDW_C_LONG; };
    // VARCHAR to TDW_C_LONG is one of the table's gaps, so it throws, while CHAR has that cell and
    // turns "7" into 7.
    EXPECT_THROW(harness.RunText(varchar, "1", SQL_C_LONG, 4, asLong), InvalidTypeConversionException);
    SqlTypeMetadata& character = harness.Source(SQL_CHAR);
    EXPECT_EQ(7, harness.RunText(character, "7", SQL_C_LONG, 4, asLong).As<int32_t>());
}

TEST(SqlToCRegistryTest, TypeConversionInfoMapsBothNumberings)
{
    const TypeConversionInfo& info = TypeConversionInfo::GetDefault();
    EXPECT_EQ(TDW_SQL_UTINYINT, info.GetTDWSqlType(SQL_TINYINT));
    EXPECT_EQ(TDW_SQL_SINTEGER, info.GetTDWSqlType(SQL_INTEGER));
    EXPECT_EQ(TDW_SQL_TYPE_DATE, info.GetTDWSqlType(SQL_DATE));
    EXPECT_EQ(TDW_C_SLONG, info.GetTDWCType(SQL_C_LONG));
    EXPECT_EQ(TDW_C_TYPE_TIMESTAMP, info.GetTDWCType(SQL_C_TIMESTAMP));
    EXPECT_EQ(TDW_C_INTERVAL_YEAR_TO_MONTH, info.GetTDWCType(SQL_C_INTERVAL_YEAR_TO_MONTH));
    // The C and SQL YEAR_TO_MONTH codes map to the same ODBC number, while TDW_C_XML maps to 0.
    EXPECT_EQ(107, TypeConversionInfo::GetODBCTypeFromTDWType(TDW_C_INTERVAL_YEAR_TO_MONTH));
    EXPECT_EQ(107, TypeConversionInfo::GetODBCTypeFromTDWType(TDW_SQL_INTERVAL_YEAR_TO_MONTH));
    EXPECT_EQ(0, TypeConversionInfo::GetODBCTypeFromTDWType(TDW_C_XML));
    EXPECT_EQ(-16, TypeConversionInfo::GetODBCTypeFromTDWType(TDW_C_SLONG));
    EXPECT_TRUE(info.IsSupportedCType(SQL_C_DEFAULT));
    // IsSupportedCType refuses 0, 114, 0x4000 and every value from 12 to 90, yet accepts
    // SQL_C_DEFAULT.
    EXPECT_FALSE(info.IsSupportedCType(114));
    EXPECT_FALSE(info.IsSupportedCType(0));
    for (int16_t n = 12; n <= 90; ++n)
        EXPECT_FALSE(info.IsSupportedCType(n)) << n;
    EXPECT_FALSE(info.IsSupportedCType(0x4000));
    EXPECT_TRUE(info.IsSupportedSQLType(SQL_TYPE_TIMESTAMP));
    EXPECT_FALSE(info.IsSupportedSQLType(0));
    // CanConvertSqlToC agrees with the table: VARCHAR to a C date is filled, GUID to NUMERIC is
    // empty, and a DEFAULT target is accepted for GUID.
    EXPECT_TRUE(info.CanConvertSqlToC(SQL_VARCHAR, SQL_C_TYPE_DATE));
    EXPECT_FALSE(info.CanConvertSqlToC(SQL_GUID, SQL_C_NUMERIC));
    EXPECT_TRUE(info.CanConvertSqlToC(SQL_GUID, SQL_C_DEFAULT));
    SqlCTypeMetadata cMeta(SQL_C_DEFAULT);
    cMeta.m_tdwType = TDW_C_NOTYPE;
    EXPECT_EQ("UNKNOWN", info.GetNameStringForTypeMetadata(&cMeta).GetAsUTF8());
}

TEST(SqlToCRegistryTest, CharacterPairsChooseByEncoding)
{
    // Equal encodings copy code units whole; different ones transcode.
    ConversionHarness harness;
    SqlTypeMetadata& narrow = harness.Source(SQL_VARCHAR);
    // The text is six UTF-8 bytes: h, two for é, then llo. A 4-byte buffer holds h and é plus a
    // terminator, so 01004 is raised while length still reports all 6.
    Outcome same = harness.RunText(narrow, "h\xC3\xA9llo", SQL_C_CHAR, 4);
    EXPECT_EQ("01004", same.state);
    EXPECT_EQ(6, same.length);
    EXPECT_EQ(std::string("h\xC3\xA9"), same.Text());

    WideEncodingScope utf16(ENC_UTF16_LE);
    // In UTF-16 the five characters take 10 bytes; bytes[2] is the low byte of é in little-endian
    // order.
    Outcome widened = harness.RunText(narrow, "h\xC3\xA9llo", SQL_C_WCHAR, 64);
    EXPECT_EQ("", widened.state);
    EXPECT_EQ(10, widened.length);
    EXPECT_EQ(0xE9, widened.bytes[2]);
    // Not room for all: a cut with a terminator, the full length.
    Outcome cut = harness.RunText(narrow, "h\xC3\xA9llo", SQL_C_WCHAR, 6);
    EXPECT_EQ("01004", cut.state);
    EXPECT_EQ(10, cut.length);
    EXPECT_EQ(0, cut.bytes[4]);
    EXPECT_EQ(0, cut.bytes[5]);
    // A length query converts nothing and reports the whole length.
    Outcome query = harness.RunText(narrow, "h\xC3\xA9llo", SQL_C_WCHAR, 6, {}, true);
    EXPECT_EQ("", query.state);
    EXPECT_EQ(10, query.length);

    SqlTypeMetadata& wide = harness.Source(SQL_WVARCHAR);
    // Three UTF-16 code units are 6 bytes, the whole buffer, so only "ab" fits beside the
    // terminator and 01004 is raised.
    Outcome wideCopy = harness.RunWideText(wide, u"abc", SQL_C_WCHAR, 6);
    EXPECT_EQ("01004", wideCopy.state);
    EXPECT_EQ(6, wideCopy.length);
    EXPECT_EQ("ab", wideCopy.Text(2));
    // From UTF-16 back to UTF-8 each é becomes two bytes, so the three characters take five.
    Outcome narrowed = harness.RunWideText(wide, u"\u00e9t\u00e9", SQL_C_CHAR, 16);
    EXPECT_EQ("", narrowed.state);
    EXPECT_EQ(std::string("\xC3\xA9t\xC3\xA9"), narrowed.Text());
}

TEST(SqlToCRegistryTest, RegistrySettingsWinOverTheSourceFactorys)
{
    // Every answer comes from keep except TruncateNumStringZero, which is always true, so the two
    // instances differ only in the keep-controlled options.
    struct Settings : IConversionSettings
    {
        bool keep;
        explicit Settings(bool in_keep) : keep(in_keep) {}
        bool KeepNumStringLeadingZero() const override { return keep; }
        bool TruncateNumStringZero() const override { return true; }
        bool PadLeadingIntervalField() const override { return keep; }
        bool KeepTimestampStringFractionZero() const override { return keep; }
        bool KeepTimeStringFractionZero() const override { return keep; }
    };
    Settings sourceSettings(false);
    Settings registrySettings(true);
    ConversionHarness harness;
    harness.SqlFactory().SetTypeUtilities(&sourceSettings);
    SqlTypeMetadata& decimal = harness.Source(SQL_DECIMAL);
    const TDWExactNumericType half("0.5", true);
    // With only the source factory's settings, keep false, the decimal 0.5 loses its leading zero.
    EXPECT_EQ(".5", harness.RunValue(decimal, half, SQL_C_CHAR, 10).Text());
    // Once the registry has its own settings those are applied, and keep true restores the zero.
    harness.Registry().SetConversionSettings(&registrySettings);
    EXPECT_EQ("0.5", harness.RunValue(decimal, half, SQL_C_CHAR, 10).Text());
}
