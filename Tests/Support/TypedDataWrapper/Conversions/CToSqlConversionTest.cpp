// Parameters: application values of every C family into the SQL values the driver sends.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SupportException.h"
#include "TypedDataWrapper/ConversionFunctors/NumericFunctors.h"
#include "CToSqlHarness.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctors.h"
#include "TypedDataWrapper/Conversions/CToSqlTable.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

namespace Corvo::Support::Test {
namespace {
// One row of a text table: the source text, the target type with its column size, precision and
// scale, the expected SQLSTATE ("" for success) and the expected value.
struct TextCase
{
    const char* text;
    int16_t sqlType;
    int64_t columnSize;
    int16_t precision;
    int16_t scale;
    const char* state;
    const char* value; // the value read back as text ("" to skip)
};

// The SQL value of a fixed-size target as text, so one table covers every family.
std::string ValueText(const SqlOutcome& in_outcome, int16_t in_sqlType)
{
    // Large enough for the longest format below, the timestamp.
    char buffer[96] = {};
    switch (in_sqlType)
    {
        case SQL_BIT:
            // BIT and TINYINT are read as 8-bit integers, and std::to_string prints them as
            // numbers, not characters.
            return std::to_string(in_outcome.As<uint8_t>());
        case SQL_TINYINT:
            return std::to_string(in_outcome.As<int8_t>());
        case SQL_SMALLINT:
            return std::to_string(in_outcome.As<int16_t>());
        case SQL_INTEGER:
            return std::to_string(in_outcome.As<int32_t>());
        case SQL_BIGINT:
            return std::to_string(in_outcome.As<int64_t>());
        case SQL_REAL:
            // Nine significant digits tell any two floats apart, and the seventeen below do the
            // same for doubles, so a wrong value always prints differently.
            std::snprintf(buffer, sizeof(buffer), "%.9g", in_outcome.As<float>());
            return buffer;
        case SQL_DOUBLE:
        case SQL_FLOAT:
            std::snprintf(buffer, sizeof(buffer), "%.17g", in_outcome.As<double>());
            return buffer;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            return in_outcome.As<TDWExactNumericType>().ToString(true);
        case SQL_TYPE_DATE:
        {
            const auto d = in_outcome.As<SQL_DATE_STRUCT>();
            std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02u", d.year, d.month, d.day);
            return buffer;
        }
        case SQL_TYPE_TIME:
        {
            const auto t = in_outcome.As<TDWTime>();
            // The fraction prints as nine digits of nanoseconds, for example ".500000000" for half
            // a second.
            std::snprintf(buffer, sizeof(buffer), "%02u:%02u:%02u.%09u", t.Hour, t.Minute, t.Second, t.Fraction);
            return buffer;
        }
        case SQL_TYPE_TIMESTAMP:
        {
            const auto t = in_outcome.As<SQL_TIMESTAMP_STRUCT>();
            std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day, t.hour,
                          t.minute, t.second, static_cast<unsigned>(t.fraction));
            return buffer;
        }
        case SQL_GUID:
        {
            const auto g = in_outcome.As<SQLGUID>();
            // Only Data1 to Data3 and the first two bytes of Data4 are printed, which is why
            // expected GUID values end at "0123".
            std::snprintf(buffer, sizeof(buffer), "%08X-%04X-%04X-%02X%02X", static_cast<unsigned>(g.Data1), g.Data2,
                          g.Data3, g.Data4[0], g.Data4[1]);
            return buffer;
        }
        case SQL_BINARY:
        case SQL_VARBINARY:
        {
            // Binary is compared as uppercase hex, two digits per byte.
            std::string hex;
            for (const uint8_t b : in_outcome.bytes)
            {
                std::snprintf(buffer, sizeof(buffer), "%02X", b);
                hex += buffer;
            }
            return hex;
        }
        case SQL_CHAR:
        case SQL_VARCHAR:
            return in_outcome.Text();
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            // Wide targets are read as 2-byte units.
            return in_outcome.Text(2);
        default:
        {
            // Intervals: every field, then the negative flag.
            std::string text;
            // An interval image is a run of 4-byte fields followed by a sign flag. A day-to-second
            // value of 24 bytes gives (24 - 4) / 4 = 5 fields, and the flag is the byte at offset
            // 20.
            const size_t fields = (in_outcome.bytes.size() - 4) / 4;
            for (size_t i = 0; i < fields; ++i)
            {
                uint32_t field = 0;
                std::memcpy(&field, in_outcome.bytes.data() + 4 * i, 4);
                text += (i ? "," : "") + std::to_string(field);
            }
            // A nonzero flag byte adds " neg".
            return text + (in_outcome.bytes[4 * fields] ? " neg" : "");
        }
    }
}

void Check(CToSqlHarness& io_harness, const SqlOutcome& in_outcome, const TextCase& in_case, const std::string& in_what)
{
    SCOPED_TRACE(in_what);
    EXPECT_EQ(in_case.state, in_outcome.state);
    // The value is compared only when the case expects one and the state is success or begins with
    // '0'. A warning such as 01S07 still delivers a value.
    if (*in_case.value && (in_outcome.state.empty() || '0' == in_outcome.state[0]))
    {
        EXPECT_EQ(in_case.value, ValueText(in_outcome, in_case.sqlType));
    }
    // The length reported is the bytes of the value, never more than the target holds.
    EXPECT_EQ(static_cast<int64_t>(in_outcome.bytes.size()), in_outcome.length);
    (void)io_harness;
}
} // namespace

// Checks the registry against CToSqlPairs for every pair of type codes, and the bit masks against
// fixed row counts. A change to the table must update these counts, the total 789, and the 789 in
// EveryCellConvertsAnyBytesSafely.
TEST(CToSqlRegistryTest, TheTableHoldsExactlyTheDocumentedCells)
{
    CToSqlHarness harness;
    const SqlConverterFactory& registry = harness.Registry();
    int32_t total = 0;
    for (int32_t c = 0; c < SqlConverterFactory::TYPE_CODES; ++c)
    {
        int32_t row = 0;
        for (int32_t s = 0; s < SqlConverterFactory::TYPE_CODES; ++s)
        {
            const bool has = registry.HasCToSql(c, s);
            EXPECT_EQ(CToSqlPairs::Supported(c, s), has) << c << " to " << s;
            row += has ? 1 : 0;
        }
        // TargetsOf holds one bit per supported target, so its bit count must equal the cells the
        // registry reports for this source.
        EXPECT_EQ(std::popcount(CToSqlPairs::TargetsOf(c)), row) << "row " << c;
        total += row;
    }
    EXPECT_EQ(789, total);
    // Row counts of the matrix, source by source.
    const int32_t rows[] = {40, 26, 40, 40, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 8,
                            8,  9,  26, 16, 16, 16, 26, 16, 16, 26, 16, 19, 26, 19, 9,  7,  0,  0};
    // Checks the masks themselves against the fixed counts, one entry per source code.
    for (int32_t c = 0; c < static_cast<int32_t>(std::size(rows)); ++c)
        EXPECT_EQ(rows[c], std::popcount(CToSqlPairs::TargetsOf(c))) << "row " << c;
}

TEST(CToSqlRegistryTest, AnUnsupportedPairIsRefusedWhenTheConverterIsMade)
{
    CToSqlHarness harness;
    SqlTypeMetadata& binary = harness.Target(SQL_BINARY, 4);
    const uint8_t bit = 1;
    // The refusal comes as InvalidTypeConversionException when the converter is made, not as a
    // state in the outcome.
    EXPECT_THROW(harness.RunValue(SQL_C_BIT, bit, binary), InvalidTypeConversionException);
    SqlTypeMetadata& date = harness.Target(SQL_TYPE_TIME);
    const SQL_DATE_STRUCT day{2024, 2, 29};
    try
    {
        harness.RunValue(SQL_C_TYPE_DATE, day, date);
        FAIL() << "no exception";
    }
    catch (const InvalidTypeConversionException& e)
    {
        // Restricted data type attribute violation, with both type names.
        EXPECT_EQ(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, e.GetDiagState());
        // The message has two parameters, and the source C type name comes first.
        ASSERT_EQ(2u, e.GetMessageParameters().size());
        EXPECT_EQ("SQL_C_TYPE_DATE", e.GetMessageParameters()[0].GetAsUTF8());
    }
}

TEST(CToSqlFrameTest, NullAndInvalidLengthsNeverReachTheFunctor)
{
    CToSqlHarness harness;
    SqlTypeMetadata& target = harness.Target(SQL_INTEGER);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    SqlCData source(&cFactory, SQL_C_CHAR);
    SqlDataFactory dataFactory;
    std::unique_ptr<SqlData> value = dataFactory.CreateNewSqlData(&target);
    auto converter =
        harness.Registry().CreateNewCToSqlConverter(source, *value, reinterpret_cast<DSI::IDiagnosticSink*>(&harness));
    source.m_isNull = true;
    // A null source returns no result, and the target is set to null.
    EXPECT_EQ(nullptr, converter->Convert(source, *value));
    EXPECT_TRUE(value->IsNull());
    // A negative length is the application's error, reported, not a reason to stop.
    char text[] = "42";
    source.m_isNull = false;
    source.m_buffer = reinterpret_cast<uint8_t*>(text);
    // A negative length gives a result object with HY090, not an exception.
    source.m_length = -5;
    auto result = converter->Convert(source, *value);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ("HY090", StateOfAny(*result));
    // The same converter still works afterwards: "42" with length 2 gives 42, and success returns
    // nullptr.
    source.m_length = 2;
    EXPECT_EQ(nullptr, converter->Convert(source, *value));
    EXPECT_FALSE(value->IsNull());
    EXPECT_EQ(42, static_cast<SqlFixedLengthType<int32_t>&>(*value).GetValue());
}

TEST(CToSqlCharTest, TextIntoEveryFamily)
{
    // Numbers ignore surrounding spaces, but text that loses a fraction is refused with 22001,
    // text that is not a number with 22018, and a value beyond the type with 22003. Binary text
    // takes hex pairs in either case. Spaces around the pairs are trimmed, but spaces inside, odd
    // digit counts and bad digits give 22018. More bytes than the column size give 22001. A column
    // size of 0 sets no limit, as "abcd" into VARCHAR shows.
    const TextCase cases[] = {
        {"42", SQL_INTEGER, 0, 0, 0, "", "42"},
        {" 42 ", SQL_INTEGER, 0, 0, 0, "", "42"},
        {"4.5", SQL_INTEGER, 0, 0, 0, "22001", ""},
        {"4x", SQL_INTEGER, 0, 0, 0, "22018", ""},
        {"300", SQL_TINYINT, 0, 0, 0, "22003", ""},
        {"-9223372036854775808", SQL_BIGINT, 0, 0, 0, "", "-9223372036854775808"},
        {"1", SQL_BIT, 0, 0, 0, "", "1"},
        {"1.5", SQL_NUMERIC, 10, 10, 2, "", "1.50"},
        {"1.555", SQL_DECIMAL, 10, 10, 2, "22001", ""},
        {"123456", SQL_DECIMAL, 5, 5, 0, "22003", ""},
        {"3.4028235e38", SQL_REAL, 0, 0, 0, "", "3.40282347e+38"},
        {"1e39", SQL_REAL, 0, 0, 0, "22003", ""},
        {"2.5", SQL_DOUBLE, 0, 0, 0, "", "2.5"},
        {"{d '2024-02-29'}", SQL_TYPE_DATE, 0, 0, 0, "", "2024-02-29"},
        {"2024-02-29", SQL_TYPE_DATE, 0, 0, 0, "", "2024-02-29"},
        {"2023-02-29", SQL_TYPE_DATE, 0, 0, 0, "22018", ""},
        {"12:34:56", SQL_TYPE_TIME, 0, 0, 0, "", "12:34:56.000000000"},
        {"12:34:56.25", SQL_TYPE_TIME, 0, 3, 0, "", "12:34:56.250000000"},
        {"{t '12:34:56'}", SQL_TYPE_TIME, 0, 0, 0, "", "12:34:56.000000000"},
        {"{ts '2024-01-02 03:04:05.5'}", SQL_TYPE_TIMESTAMP, 0, 1, 0, "", "2024-01-02 03:04:05.500000000"},
        {"2024-01-02 03:04:05.55", SQL_TYPE_TIMESTAMP, 0, 1, 0, "22008", ""},
        {"2024-01-02 03:04:05.123", SQL_TYPE_TIMESTAMP, 0, 3, 0, "", "2024-01-02 03:04:05.123000000"},
        {"0AFF", SQL_VARBINARY, 4, 0, 0, "", "0AFF"},
        {" 0aff ", SQL_VARBINARY, 0, 0, 0, "", "0AFF"},
        {"0A FF", SQL_VARBINARY, 4, 0, 0, "22018", ""},
        {"0AZF", SQL_VARBINARY, 4, 0, 0, "22018", ""},
        {"0AF", SQL_VARBINARY, 4, 0, 0, "22018", ""},
        {"0102030405", SQL_VARBINARY, 4, 0, 0, "22001", ""},
        {"01234567-89AB-CDEF-0123-456789ABCDEF", SQL_GUID, 0, 0, 0, "", "01234567-89AB-CDEF-0123"},
        {"not a guid", SQL_GUID, 0, 0, 0, "22018", ""},
        {"abc", SQL_VARCHAR, 3, 0, 0, "", "abc"},
        {"abcd", SQL_VARCHAR, 3, 0, 0, "22001", ""},
        {"abcd", SQL_VARCHAR, 0, 0, 0, "", "abcd"},
        {"3 04:05:06.5", SQL_INTERVAL_DAY_TO_SECOND, 2, 6, 0, "", "3,4,5,6,500000"},
        {"-12", SQL_INTERVAL_HOUR, 2, 0, 0, "", "12 neg"},
        {"123", SQL_INTERVAL_HOUR, 2, 0, 0, "22015", ""},
        {"1-11", SQL_INTERVAL_YEAR_TO_MONTH, 2, 0, 0, "", "1,11"},
    };
    for (const TextCase& c : cases)
    {
        // A fresh harness per case, so no metadata or state carries over between rows.
        CToSqlHarness harness;
        SqlTypeMetadata& target = harness.Target(c.sqlType, c.columnSize, c.precision, c.scale);
        Check(harness, harness.RunText(c.text, target), c, std::string(c.text) + " as " + std::to_string(c.sqlType));
    }
}

// A data source's time or timestamp may hold twelve fraction digits: text keeps those beyond the
// nanosecond behind the value (its length then covers them). Text may write twelve digits for any
// precision: zeros beyond it are dropped, other digits refused (22008) as they are within nine.
TEST(CToSqlCharTest, FractionDigitsBeyondTheNanosecond)
{
    // One fraction case: the precision of the target, the expected nanoseconds, and the
    // picoseconds kept after them.
    const struct
    {
        const char* text;
        int16_t sqlType;
        int16_t precision;
        const char* state;
        uint32_t fraction;
        int32_t picoseconds; // -1: none kept
    } cases[] = {
        {"2024-01-02 03:04:05.123456789012", SQL_TYPE_TIMESTAMP, 12, "", 123456789, 12},
        {"{ts '2024-01-02 03:04:05.000000000001'}", SQL_TYPE_TIMESTAMP, 12, "", 0, 1},
        {"2024-01-02 03:04:05.1234567891", SQL_TYPE_TIMESTAMP, 10, "", 123456789, 100},
        {"2024-01-02 03:04:05.1234567890", SQL_TYPE_TIMESTAMP, 12, "", 123456789, -1},
        {"2024-01-02 03:04:05.123456789010", SQL_TYPE_TIMESTAMP, 11, "", 123456789, 10},
        {"2024-01-02 03:04:05.123456789012", SQL_TYPE_TIMESTAMP, 11, "22008", 0, -1},
        {"2024-01-02 03:04:05.123456789000", SQL_TYPE_TIMESTAMP, 9, "", 123456789, -1},
        {"2024-01-02 03:04:05.123000000000", SQL_TYPE_TIMESTAMP, 3, "", 123000000, -1},
        {"{ts '2024-01-02 03:04:05.0000000000'}", SQL_TYPE_TIMESTAMP, 0, "", 0, -1},
        {"2024-01-02 03:04:05.123000000001", SQL_TYPE_TIMESTAMP, 3, "22008", 0, -1},
        {"2024-01-02 03:04:05.1234567891", SQL_TYPE_TIMESTAMP, 9, "22008", 0, -1},
        {"2024-01-02 03:04:05.12345678901x", SQL_TYPE_TIMESTAMP, 12, "22018", 0, -1},
        {"2024-01-02 03:04:05.12345678901x", SQL_TYPE_TIMESTAMP, 3, "22018", 0, -1},
        // No time or timestamp has more than twelve digits.
        {"2024-01-02 03:04:05.1234567890123", SQL_TYPE_TIMESTAMP, 12, "22018", 0, -1},
        {"2024-01-02 03:04:05.0000000000000", SQL_TYPE_TIMESTAMP, 3, "22018", 0, -1},
        {"03:04:05.123456789012", SQL_TYPE_TIME, 12, "", 123456789, 12},
        {"03:04:05.123000000000", SQL_TYPE_TIME, 3, "", 123000000, -1},
        {"03:04:05.123456789012", SQL_TYPE_TIME, 9, "22008", 0, -1},
        {"{t '03:04:05.000000000001'}", SQL_TYPE_TIME, 0, "22008", 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.precision) + " digits");
        CToSqlHarness harness;
        const SqlOutcome out = harness.RunText(c.text, harness.Target(c.sqlType, 0, c.precision));
        EXPECT_EQ(c.state, out.state);
        // A refused case is checked for its state only.
        if (!out.state.empty())
            continue;
        const size_t size = (SQL_TYPE_TIME == c.sqlType) ? sizeof(TDWTime) : sizeof(TDWTimestamp);
        // The value is the time or timestamp structure, followed by a TDWPicoseconds field only
        // when digits beyond the nanosecond were kept.
        EXPECT_EQ(size + ((c.picoseconds < 0) ? 0 : sizeof(TDWPicoseconds)), out.bytes.size());
        EXPECT_EQ(c.fraction,
                  (SQL_TYPE_TIME == c.sqlType) ? out.As<TDWTime>().Fraction : out.As<SQL_TIMESTAMP_STRUCT>().fraction);
        // The field is read only when the bytes hold it, so a size already reported wrong is not
        // read past its end.
        if ((c.picoseconds >= 0) && (out.bytes.size() >= size + sizeof(TDWPicoseconds)))
        {
            TDWPicoseconds picoseconds = 0;
            std::memcpy(&picoseconds, out.bytes.data() + size, sizeof(picoseconds));
            EXPECT_EQ(c.picoseconds, picoseconds);
        }
    }
    // A C timestamp holds nanoseconds only.
    CToSqlHarness harness;
    // The C structure's fraction is nanoseconds, so even a twelve-digit target gets no picosecond
    // field.
    const SQL_TIMESTAMP_STRUCT stamp{2024, 1, 2, 3, 4, 5, 123456789};
    EXPECT_EQ(sizeof(TDWTimestamp),
              harness.RunValue(SQL_C_TYPE_TIMESTAMP, stamp, harness.Target(SQL_TYPE_TIMESTAMP, 0, 12)).bytes.size());
}

TEST(CToSqlCharTest, WideTextNarrowsOrTranscodes)
{
    // Wide text is read as UTF-16LE while the scope lasts.
    WideEncodingScope utf16(ENC_UTF16_LE);
    CToSqlHarness harness;
    const std::u16string number = u" 42";
    SqlTypeMetadata& integer = harness.Target(SQL_INTEGER);
    // Six bytes are three UTF-16 units, " 42", narrowed and parsed as an integer.
    EXPECT_EQ(42, harness.Run(SQL_C_WCHAR, number.data(), 6, integer).As<int32_t>());
    const std::u16string nonAscii = u"4\u00e92";
    // A digit string with a non-ASCII character in it is not a number.
    EXPECT_EQ("22018", harness.Run(SQL_C_WCHAR, nonAscii.data(), 6, integer).state);
    // Wide into narrow text: transcoded, the column size counted in characters.
    const std::u16string word = u"gr\u00fcn";
    SqlTypeMetadata& narrow = harness.Target(SQL_VARCHAR, 4);
    // Eight bytes are the four characters of "grün". They fit VARCHAR(4) although the UTF-8 result
    // is five bytes.
    const SqlOutcome out = harness.Run(SQL_C_WCHAR, word.data(), 8, narrow);
    EXPECT_EQ("", out.state);
    EXPECT_EQ("gr\xc3\xbcn", std::string(out.bytes.begin(), out.bytes.end()));
    SqlTypeMetadata& tooNarrow = harness.Target(SQL_VARCHAR, 3);
    EXPECT_EQ("22001", harness.Run(SQL_C_WCHAR, word.data(), 8, tooNarrow).state);
    // Wide text with an unpaired surrogate is no text: refused, never written with U+FFFD.
    const std::u16string lones[] = {{u'a', 0xD800, u'b'}, {u'a', u'b', 0xDBFF}, {0xDC00, u'a', u'b'}};
    for (const std::u16string& lone : lones)
    {
        const SqlOutcome refused = harness.Run(SQL_C_WCHAR, lone.data(), 6, narrow);
        EXPECT_EQ("22018", refused.state);
        // A refused value also reports a length of zero.
        EXPECT_EQ(0, refused.length);
    }
    // Six bytes are three units: "a" plus a surrogate pair that becomes one four-byte UTF-8
    // character.
    const std::u16string pair = u"a\U0001F600";
    EXPECT_EQ("a\xf0\x9f\x98\x80", harness.Run(SQL_C_WCHAR, pair.data(), 6, narrow).Text());
    // Narrow UTF-8 into the same encoding counts characters, not bytes.
    const std::string utf8 = "gr\xc3\xbcn";
    // Five UTF-8 bytes but four characters, so the text fits VARCHAR(4).
    EXPECT_EQ("", harness.Run(SQL_C_CHAR, utf8.data(), 5, narrow).state);
}

TEST(CToSqlNumberTest, NumbersIntoEveryTarget)
{
    struct NumberCase
    {
        int16_t cType;
        // Each value is cast to the C type named by cType, so an integer case holds a whole
        // number.
        double value; // converted to the C type first
        int16_t sqlType;
        int64_t columnSize;
        int16_t precision;
        int16_t scale;
        const char* state;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const NumberCase cases[] = {
        {SQL_C_SLONG, -1234567, SQL_VARCHAR, 5, 0, 0, "22001", ""},
        {SQL_C_SLONG, -1234567, SQL_VARCHAR, 0, 0, 0, "", "-1234567"},
        {SQL_C_SLONG, -1234567, SQL_VARCHAR, 8, 0, 0, "", "-1234567"},
        {SQL_C_DOUBLE, 123.456, SQL_VARCHAR, 5, 0, 0, "22001", ""},
        {SQL_C_DOUBLE, 0.1 + 0.2, SQL_VARCHAR, 18, 0, 0, "22001", ""},
        {SQL_C_DOUBLE, 0.1 + 0.2, SQL_VARCHAR, 19, 0, 0, "", "0.30000000000000004"},
        {SQL_C_FLOAT, 0.1, SQL_VARCHAR, 0, 0, 0, "", "0.1"},
        {SQL_C_DOUBLE, nan, SQL_INTEGER, 0, 0, 0, "22003", ""},
        {SQL_C_DOUBLE, nan, SQL_BIT, 0, 0, 0, "22003", ""},
        {SQL_C_DOUBLE, nan, SQL_NUMERIC, 10, 10, 2, "22003", ""},
        {SQL_C_DOUBLE, nan, SQL_INTERVAL_DAY, 2, 0, 0, "22015", ""},
        {SQL_C_DOUBLE, 3.7, SQL_INTEGER, 0, 0, 0, "", "3"},
        {SQL_C_DOUBLE, -4e9, SQL_INTEGER, 0, 0, 0, "22003", ""},
        {SQL_C_DOUBLE, double(FLT_MAX), SQL_REAL, 0, 0, 0, "", "3.40282347e+38"},
        {SQL_C_DOUBLE, 1e39, SQL_REAL, 0, 0, 0, "22003", ""},
        {SQL_C_DOUBLE, 1.25, SQL_NUMERIC, 10, 10, 2, "", "1.25"},
        {SQL_C_DOUBLE, 1.255, SQL_NUMERIC, 10, 10, 2, "01S07", "1.25"},
        {SQL_C_DOUBLE, 123.456, SQL_DECIMAL, 10, 10, 3, "", "123.456"},
        {SQL_C_DOUBLE, 0.1, SQL_DECIMAL, 5, 5, 1, "", "0.1"},
        {SQL_C_FLOAT, 0.1, SQL_DECIMAL, 5, 5, 1, "", "0.1"},
        {SQL_C_DOUBLE, 0.5, SQL_BIT, 0, 0, 0, "22001", ""},
        {SQL_C_SLONG, 2, SQL_BIT, 0, 0, 0, "22003", ""},
        {SQL_C_BIT, 1, SQL_VARCHAR, 0, 0, 0, "", "1"},
        {SQL_C_BIT, 1, SQL_BIGINT, 0, 0, 0, "", "1"},
        {SQL_C_BIT, 2, SQL_BIGINT, 0, 0, 0, "22003", ""},
        {SQL_C_SLONG, 0, SQL_INTERVAL_SECOND, 2, 3, 0, "", "0,0"},
        {SQL_C_DOUBLE, -0.0001, SQL_INTERVAL_SECOND, 2, 3, 0, "01S07", "0,0"},
        {SQL_C_STINYINT, -5, SQL_SMALLINT, 0, 0, 0, "", "-5"},
        {SQL_C_SSHORT, -1, SQL_TINYINT, 0, 0, 0, "", "-1"},
        {SQL_C_SLONG, 12345, SQL_DECIMAL, 4, 4, 0, "22003", ""},
        {SQL_C_SLONG, 12345, SQL_DECIMAL, 7, 7, 2, "", "12345.00"},
        {SQL_C_SBIGINT, 42, SQL_DOUBLE, 0, 0, 0, "", "42"},
        {SQL_C_SLONG, -7, SQL_INTERVAL_DAY, 2, 0, 0, "", "7 neg"},
        {SQL_C_SLONG, 123, SQL_INTERVAL_DAY, 2, 0, 0, "22015", ""},
        {SQL_C_DOUBLE, 1.5, SQL_INTERVAL_SECOND, 2, 3, 0, "", "1,500"},
        {SQL_C_DOUBLE, 1.5, SQL_INTERVAL_MINUTE, 2, 0, 0, "01S07", "1"},
        {SQL_C_SLONG, 14, SQL_INTERVAL_MONTH, 2, 0, 0, "", "14"},
    };
    for (const NumberCase& c : cases)
    {
        CToSqlHarness harness;
        SqlTypeMetadata& target = harness.Target(c.sqlType, c.columnSize, c.precision, c.scale);
        SqlOutcome out;
        // Builds the C value in the exact type named by cType, so RunValue passes bytes of the
        // size the converter reads. SQL_C_SLONG takes the default branch.
        switch (c.cType)
        {
            case SQL_C_DOUBLE:
                out = harness.RunValue(c.cType, c.value, target);
                break;
            case SQL_C_FLOAT:
                out = harness.RunValue(c.cType, static_cast<float>(c.value), target);
                break;
            case SQL_C_SBIGINT:
                out = harness.RunValue(c.cType, static_cast<int64_t>(c.value), target);
                break;
            case SQL_C_SSHORT:
                out = harness.RunValue(c.cType, static_cast<int16_t>(c.value), target);
                break;
            case SQL_C_STINYINT:
                out = harness.RunValue(c.cType, static_cast<int8_t>(c.value), target);
                break;
            case SQL_C_BIT:
                out = harness.RunValue(c.cType, static_cast<uint8_t>(c.value), target);
                break;
            default:
                out = harness.RunValue(c.cType, static_cast<int32_t>(c.value), target);
                break;
        }
        // Runs the shared Check through a TextCase with no source text.
        const TextCase asText{"", c.sqlType, c.columnSize, c.precision, c.scale, c.state, c.text};
        Check(harness, out, asText,
              std::to_string(c.cType) + ": " + std::to_string(c.value) + " as " + std::to_string(c.sqlType) + "(" +
                  std::to_string(c.columnSize) + ")");
    }
}

// A C float or double written as text for the server carries every digit that tells it apart,
// in the layout of its display text (an exponent of three digits where that has one), and reads
// back as the same value: 15 or 7 digits would change it.
TEST(CToSqlNumberTest, ApproximateTextReadsBackAsTheSameValue)
{
    struct ApproxCase
    {
        double value;
        bool single;
        const char* text;
    };
    // Where text has an exponent, the exponent has three digits, as in "1e+020". Whole values such
    // as 3e10 print without one. Singles print the fewest digits that still read back as the same
    // float.
    const ApproxCase cases[] = {
        {1.0 / 3, false, "0.3333333333333333"},
        {0.1 + 0.2, false, "0.30000000000000004"},
        {std::sqrt(2.0), false, "1.4142135623730951"},
        {1e300 / 3, false, "3.3333333333333335e+299"},
        {std::numeric_limits<double>::denorm_min(), false, "5e-324"},
        {DBL_MAX, false, "1.7976931348623157e+308"},
        {-DBL_MAX, false, "-1.7976931348623157e+308"},
        {123.456, false, "123.456"},
        {1e20, false, "1e+020"},
        {1e-5, false, "1e-005"},
        {0.001, false, "0.001"},
        {3e10, false, "30000000000"},
        {-2147483647.25, false, "-2147483647.25"},
        {16777217.0 / 3, true, "5592405.5"},
        {FLT_MAX, true, "3.4028235e+038"},
        {FLT_MIN, true, "1.1754944e-038"},
        {0.1, true, "0.1"},
        {1.0 / 3, true, "0.33333334"},
        // As the server reads and writes them (it refuses "INFINITY"); -0.0 keeps its sign.
        {std::numeric_limits<double>::infinity(), false, "Infinity"},
        {-std::numeric_limits<double>::infinity(), false, "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), false, "NaN"},
        {-0.0, false, "-0"},
        {0.0, false, "0"},
        {std::numeric_limits<double>::infinity(), true, "Infinity"},
        {-std::numeric_limits<double>::infinity(), true, "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), true, "NaN"},
        {-0.0, true, "-0"},
    };
    // The same value: NaN is NaN, and a zero has its sign.
    const auto same = [](double in_sent, double in_back) {
        // NaN never equals itself, so it is matched by isnan. Comparing signbit keeps -0 apart
        // from 0.
        return std::isnan(in_sent) ? std::isnan(in_back)
                                   : (in_sent == in_back) && (std::signbit(in_sent) == std::signbit(in_back));
    };
    for (const ApproxCase& c : cases)
    {
        // Each value goes into narrow, variable and wide text, all without a size limit.
        for (const int16_t sqlType : {SQL_CHAR, SQL_VARCHAR, SQL_WVARCHAR})
        {
            CToSqlHarness harness;
            SqlTypeMetadata& target = harness.Target(sqlType, 0);
            const SqlOutcome out = c.single ? harness.RunValue(SQL_C_FLOAT, static_cast<float>(c.value), target)
                                            : harness.RunValue(SQL_C_DOUBLE, c.value, target);
            // Wide text is read as 2-byte units.
            const std::string text = out.Text(SQL_WVARCHAR == sqlType ? 2 : 1);
            SCOPED_TRACE(std::string(c.text) + " as " + std::to_string(sqlType));
            EXPECT_EQ("", out.state);
            EXPECT_EQ(c.text, text);
            if (c.single)
                EXPECT_TRUE(same(static_cast<float>(c.value), std::strtof(text.c_str(), nullptr)));
            else
                EXPECT_TRUE(same(c.value, std::strtod(text.c_str(), nullptr)));
        }
    }
}

TEST(CToSqlNumberTest, NumericStructTakesItsScaleFromTheDescriptor)
{
    CToSqlHarness harness;
    SQL_NUMERIC_STRUCT numeric{};
    numeric.precision = 5;
    numeric.scale = 0; // the descriptor's scale counts, not the structure's
    numeric.sign = 0;
    // val holds the magnitude least significant byte first: 0x3039 is 12345. A sign of 0 marks the
    // value negative.
    numeric.val[0] = 0x39; // 12345
    numeric.val[1] = 0x30;
    // Sets the scale on the C descriptor that the converter reads.
    auto scale2 = [](SqlCTypeMetadata& meta) { meta.SetScale(2); };
    SqlTypeMetadata& decimal = harness.Target(SQL_DECIMAL, 10, 10, 2);
    // 12345 at scale 2 is 123.45, and sign 0 makes it -123.45.
    EXPECT_EQ("-123.45",
              harness.RunValue(SQL_C_NUMERIC, numeric, decimal, scale2).As<TDWExactNumericType>().ToString());
    SqlTypeMetadata& text = harness.Target(SQL_VARCHAR, 0);
    EXPECT_EQ("-123.45", harness.RunValue(SQL_C_NUMERIC, numeric, text, scale2).Text());
    // A sign that is neither 0 nor 1 makes the structure invalid.
    numeric.sign = 7;
    EXPECT_EQ("22018", harness.RunValue(SQL_C_NUMERIC, numeric, decimal, scale2).state);
    // Text goes as the value, without the zeros its scale adds: pyodbc scales a Decimal to the
    // decimal digits described (12 for a marker the server leaves untyped), and the server does not
    // cast "12.000000000000" to an integer.
    numeric.sign = 1;
    numeric.val[0] = 0xB0; // 1200
    numeric.val[1] = 0x04;
    // 1200 at scale 2 is 12.00, sent as "12". At scale 4 it is 0.1200, sent as ".12" without a
    // leading zero under the default settings.
    EXPECT_EQ("12", harness.RunValue(SQL_C_NUMERIC, numeric, text, scale2).Text());
    auto scale4 = [](SqlCTypeMetadata& meta) { meta.SetScale(4); };
    EXPECT_EQ(".12", harness.RunValue(SQL_C_NUMERIC, numeric, text, scale4).Text());
    // An exact numeric target keeps the scale: 12.00.
    EXPECT_EQ("12.00", harness.RunValue(SQL_C_NUMERIC, numeric, decimal, scale2).As<TDWExactNumericType>().ToString());
}

TEST(CToSqlDateTimeTest, DatesTimesAndTimestamps)
{
    CToSqlHarness harness;
    SqlTypeMetadata& date = harness.Target(SQL_TYPE_DATE);
    SqlTypeMetadata& stamp3 = harness.Target(SQL_TYPE_TIMESTAMP, 0, 3);
    SqlTypeMetadata& text = harness.Target(SQL_VARCHAR, 0);
    SqlTypeMetadata& text19 = harness.Target(SQL_VARCHAR, 19);
    SqlTypeMetadata& text5 = harness.Target(SQL_VARCHAR, 5);

    const SQL_DATE_STRUCT leap{2024, 2, 29};
    EXPECT_EQ("2024-02-29", ValueText(harness.RunValue(SQL_C_TYPE_DATE, leap, date), SQL_TYPE_DATE));
    EXPECT_EQ("2024-02-29", harness.RunValue(SQL_C_TYPE_DATE, leap, text).Text());
    // "2024-02-29" has ten characters, too many for VARCHAR(5).
    EXPECT_EQ("22001", harness.RunValue(SQL_C_TYPE_DATE, leap, text5).state);
    const SQL_DATE_STRUCT month13{2024, 13, 1};
    // Month 13 is not a valid date.
    EXPECT_EQ("22008", harness.RunValue(SQL_C_TYPE_DATE, month13, date).state);

    const SQL_TIMESTAMP_STRUCT ts{2024, 1, 2, 3, 4, 5, 123456789};
    SqlOutcome out = harness.RunValue(SQL_C_TYPE_TIMESTAMP, ts, stamp3);
    // Nine fraction digits into a timestamp of precision 3 would lose 456789 ns, so the value is
    // refused.
    EXPECT_EQ("22008", out.state);
    // A timestamp with a time of day cannot become a date without loss. Midnight, below, can.
    EXPECT_EQ("22008", harness.RunValue(SQL_C_TYPE_TIMESTAMP, ts, date).state);
    EXPECT_EQ("2024-01-02 03:04:05.123456789", harness.RunValue(SQL_C_TYPE_TIMESTAMP, ts, text).Text());
    // The full text has 29 characters, so 19 is too short.
    EXPECT_EQ("22001", harness.RunValue(SQL_C_TYPE_TIMESTAMP, ts, text19).state);
    const SQL_TIMESTAMP_STRUCT midnight{2024, 1, 2, 0, 0, 0, 0};
    EXPECT_EQ("2024-01-02", ValueText(harness.RunValue(SQL_C_TYPE_TIMESTAMP, midnight, date), SQL_TYPE_DATE));

    // A time becomes a timestamp of today.
    const SQL_TIME_STRUCT time{13, 14, 15};
    // The date part comes from today's date.
    out = harness.RunValue(SQL_C_TYPE_TIME, time, stamp3);
    EXPECT_EQ("", out.state);
    const auto value = out.As<SQL_TIMESTAMP_STRUCT>();
    EXPECT_EQ(Conv::CurrentDate().year, value.year);
    EXPECT_EQ(13, value.hour);
    const SQL_TIME_STRUCT badTime{24, 0, 0};
    // Hour 24 is out of range.
    EXPECT_EQ("22008", harness.RunValue(SQL_C_TYPE_TIME, badTime, harness.Target(SQL_TYPE_TIME)).state);
}
namespace {
// Builds a day-to-second interval structure. The fraction is read at the precision set by
// Precision, so 500000 at 6 is half a second.
SQL_INTERVAL_STRUCT DayToSecond(uint32_t d, uint32_t h, uint32_t m, uint32_t s, uint32_t f, bool negative = false)
{
    SQL_INTERVAL_STRUCT value{};
    value.interval_type = SQL_IS_DAY_TO_SECOND;
    value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    value.intval.day_second = {d, h, m, s, f};
    return value;
}
// Returns a setup that sets the fraction precision on the C descriptor.
auto Precision(int16_t in_precision)
{
    return [in_precision](SqlCTypeMetadata& meta) { meta.SetPrecision(in_precision); };
}
} // namespace

TEST(CToSqlIntervalTest, IntervalStructuresIntoIntervalsNumbersAndText)
{
    CToSqlHarness harness;
    const SQL_INTERVAL_STRUCT value = DayToSecond(1, 2, 3, 4, 500000);
    struct Case
    {
        int16_t sqlType;
        int64_t leading;
        int16_t precision;
        const char* state;
        const char* text;
    };
    // With precision 3 the half second becomes 500. With 0 it is cut and warns 01S07. In
    // HOUR_TO_MINUTE, 1 day and 2 hours become 26 hours and the seconds are lost. In SECOND the
    // total is 1*86400 + 2*3600 + 3*60 + 4 = 93784, which needs a leading precision of 6, so 2
    // overflows. The text "1 02:03:04.500000" has 17 characters, too many for 14.
    const Case cases[] = {
        {SQL_INTERVAL_DAY_TO_SECOND, 2, 6, "", "1,2,3,4,500000"},
        {SQL_INTERVAL_DAY_TO_SECOND, 2, 3, "", "1,2,3,4,500"},
        {SQL_INTERVAL_DAY_TO_SECOND, 2, 0, "01S07", "1,2,3,4,0"},
        {SQL_INTERVAL_HOUR_TO_MINUTE, 2, 0, "01S07", "26,3"},
        {SQL_INTERVAL_SECOND, 6, 1, "", "93784,5"},
        {SQL_INTERVAL_SECOND, 2, 1, "22015", ""},
        {SQL_INTERVAL_DAY, 2, 0, "01S07", "1"},
        {SQL_VARCHAR, 0, 0, "", "1 02:03:04.500000"},
        {SQL_VARCHAR, 14, 0, "22001", ""},
    };
    for (const Case& c : cases)
    {
        // One harness for all cases: each call to Target makes separate metadata.
        SqlTypeMetadata& target = harness.Target(c.sqlType, c.leading, c.precision);
        const SqlOutcome out = harness.RunValue(SQL_C_INTERVAL_DAY_TO_SECOND, value, target, Precision(6));
        const TextCase asText{"", c.sqlType, c.leading, c.precision, 0, c.state, c.text};
        Check(harness, out, asText, std::to_string(c.sqlType) + "(" + std::to_string(c.precision) + ")");
    }

    // A field beyond its limit and a fraction precision beyond 9 are refused.
    SqlTypeMetadata& dayToSecond = harness.Target(SQL_INTERVAL_DAY_TO_SECOND, 2, 6);
    // Hour 24 exceeds its field in a day-to-second interval.
    EXPECT_EQ(
        "22015",
        harness.RunValue(SQL_C_INTERVAL_DAY_TO_SECOND, DayToSecond(1, 24, 0, 0, 0), dayToSecond, Precision(6)).state);
    // A fraction precision of 10 is beyond the nine allowed.
    EXPECT_EQ("HY104", harness.RunValue(SQL_C_INTERVAL_DAY_TO_SECOND, value, dayToSecond, Precision(10)).state);
}

TEST(CToSqlIntervalTest, SingleFieldIntervalsAsNumbers)
{
    CToSqlHarness harness;
    SQL_INTERVAL_STRUCT seconds{};
    seconds.interval_type = SQL_IS_SECOND;
    seconds.interval_sign = SQL_FALSE;
    seconds.intval.day_second.second = 1;
    // A fraction of 5 at precision 1 is half a second, so the value is 1.5 s.
    seconds.intval.day_second.fraction = 5;
    // 1.5 s into NUMERIC(10,2) is 1.50: significant digits decide, not the scale.
    SqlTypeMetadata& numeric = harness.Target(SQL_NUMERIC, 10, 10, 2);
    SqlOutcome out = harness.RunValue(SQL_C_INTERVAL_SECOND, seconds, numeric, Precision(1));
    EXPECT_EQ("", out.state);
    EXPECT_EQ("1.50", out.As<TDWExactNumericType>().ToString());
    SqlTypeMetadata& integer = harness.Target(SQL_INTEGER);
    // A single-field interval loses its fraction in an integer as a number does, silently.
    out = harness.RunValue(SQL_C_INTERVAL_SECOND, seconds, integer, Precision(1));
    EXPECT_EQ("", out.state);
    EXPECT_EQ(1, out.As<int32_t>());
    seconds.intval.day_second.fraction = 0;
    seconds.interval_sign = SQL_TRUE;
    // A negative single-field interval gives a negative number.
    out = harness.RunValue(SQL_C_INTERVAL_SECOND, seconds, integer, Precision(1));
    EXPECT_EQ("", out.state);
    EXPECT_EQ(-1, out.As<int32_t>());

    SQL_INTERVAL_STRUCT months{};
    months.interval_type = SQL_IS_MONTH;
    months.intval.year_month.month = 30;
    SqlTypeMetadata& yearToMonth = harness.Target(SQL_INTERVAL_YEAR_TO_MONTH, 2);
    // Thirty months into a year-to-month interval are 2 years and 6 months.
    EXPECT_EQ("2,6",
              ValueText(harness.RunValue(SQL_C_INTERVAL_MONTH, months, yearToMonth), SQL_INTERVAL_YEAR_TO_MONTH));
}

TEST(CToSqlIntervalTest, EveryFieldIsWrittenAfterAnEarlierValue)
{
    // The same target takes a value with fraction and sign, then a whole positive one: nothing of
    // the first may stay.
    CToSqlHarness harness;
    SqlTypeMetadata& target = harness.Target(SQL_INTERVAL_SECOND, 6, 3);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    SqlDataFactory dataFactory;
    std::unique_ptr<SqlData> value = dataFactory.CreateNewSqlData(&target);
    for (const int16_t cType : {SQL_C_DOUBLE, SQL_C_BIT, SQL_C_SLONG})
    {
        SqlCData source(&cFactory, cType);
        auto converter = harness.Registry().CreateNewCToSqlConverter(source, *value,
                                                                     reinterpret_cast<DSI::IDiagnosticSink*>(&harness));
        // Converts -2.25 first, setting a fraction and the negative flag that the next value must
        // clear.
        double first = -2.25;
        SqlCData doubleSource(&cFactory, SQL_C_DOUBLE);
        doubleSource.m_buffer = reinterpret_cast<uint8_t*>(&first);
        doubleSource.m_length = sizeof(first);
        auto firstConverter = harness.Registry().CreateNewCToSqlConverter(
            doubleSource, *value, reinterpret_cast<DSI::IDiagnosticSink*>(&harness));
        EXPECT_EQ(nullptr, firstConverter->Convert(doubleSource, *value));
        // A 1 in the first byte reads as the value 1 for a one-byte BIT and a four-byte SLONG. For
        // DOUBLE it is overwritten with 1.0.
        uint8_t bytes[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        source.m_buffer = bytes;
        // One byte for BIT, four for SLONG, eight for DOUBLE.
        source.m_length = SQL_C_BIT == cType ? 1 : (SQL_C_SLONG == cType ? 4 : 8);
        if (SQL_C_DOUBLE == cType)
        {
            const double one = 1;
            std::memcpy(bytes, &one, 8);
        }
        EXPECT_EQ(nullptr, converter->Convert(source, *value));
        uint8_t image[12];
        std::memcpy(image, value->GetBuffer(), 12);
        // The first nine bytes are the seconds field, the fraction field and the flag: seconds 1,
        // fraction 0, no sign. The last three bytes are copied from the image, so only nine are
        // compared.
        const uint8_t expected[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, image[9], image[10], image[11]};
        EXPECT_EQ(0, std::memcmp(expected, image, 9)) << cType;
    }
}

TEST(CToSqlGuidTest, GuidsAsTextAndValues)
{
    CToSqlHarness harness;
    const SQLGUID guid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    SqlTypeMetadata& text = harness.Target(SQL_VARCHAR, 36);
    EXPECT_EQ("01234567-89AB-CDEF-0123-456789ABCDEF", harness.RunValue(SQL_C_GUID, guid, text).Text());
    SqlTypeMetadata& wide = harness.Target(SQL_WVARCHAR, 0);
    const SqlOutcome out = harness.RunValue(SQL_C_GUID, guid, wide);
    // 36 characters at two bytes each.
    EXPECT_EQ(72, out.length);
    EXPECT_EQ("01234567-89AB-CDEF-0123-456789ABCDEF", out.Text(2));
    // The 36 characters do not fit in ten.
    EXPECT_EQ("22001", harness.RunValue(SQL_C_GUID, guid, harness.Target(SQL_VARCHAR, 10)).state);
    const SqlOutcome value = harness.RunValue(SQL_C_GUID, guid, harness.Target(SQL_GUID));
    EXPECT_EQ("01234567-89AB-CDEF-0123", ValueText(value, SQL_GUID));
    EXPECT_EQ(1, value.bytes[16]);
}

TEST(CToSqlBinaryTest, BytesAreCopiedAndImagesValidated)
{
    CToSqlHarness harness;
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ("22001", harness.Run(SQL_C_BINARY, five, 5, harness.Target(SQL_VARBINARY, 4)).state);
    EXPECT_EQ("01020304",
              ValueText(harness.Run(SQL_C_BINARY, five, 4, harness.Target(SQL_VARBINARY, 4)), SQL_VARBINARY));
    EXPECT_EQ("0102030405",
              ValueText(harness.Run(SQL_C_BINARY, five, 5, harness.Target(SQL_VARBINARY, 0)), SQL_VARBINARY));
    const char raw[] = "abc";
    EXPECT_EQ("abc", harness.Run(SQL_C_BINARY, raw, 3, harness.Target(SQL_VARCHAR, 3)).Text());

    const int32_t number = -42;
    // A binary source is taken as the image of the target value, here four bytes of an int32_t.
    EXPECT_EQ(-42, harness.RunValue(SQL_C_BINARY, number, harness.Target(SQL_INTEGER)).As<int32_t>());
    // Three bytes are not the size of an integer image.
    EXPECT_EQ("22003", harness.Run(SQL_C_BINARY, &number, 3, harness.Target(SQL_INTEGER)).state);
    const SQL_DATE_STRUCT month13{2024, 13, 1};
    // An invalid date image gives 22007, not the 22008 that a date structure gives.
    EXPECT_EQ("22007", harness.RunValue(SQL_C_BINARY, month13, harness.Target(SQL_TYPE_DATE)).state);
    const SQL_DATE_STRUCT leap{2024, 2, 29};
    EXPECT_EQ("2024-02-29",
              ValueText(harness.RunValue(SQL_C_BINARY, leap, harness.Target(SQL_TYPE_DATE)), SQL_TYPE_DATE));
    TDWExactNumericType exact(12345, 2);
    EXPECT_EQ("123.45", harness.RunValue(SQL_C_BINARY, exact, harness.Target(SQL_DECIMAL, 10, 10, 2))
                            .As<TDWExactNumericType>()
                            .ToString());
    uint8_t broken[sizeof(TDWExactNumericType)];
    std::memcpy(broken, &exact, sizeof(broken));
    // Overwriting its last eight bytes makes an image the converter rejects.
    std::memset(broken + sizeof(broken) - 8, 0x7F, 8);
    EXPECT_EQ("22018", harness.RunValue(SQL_C_BINARY, broken, harness.Target(SQL_DECIMAL, 10, 10, 2)).state);
    const uint8_t bit = 2;
    EXPECT_EQ("22018", harness.RunValue(SQL_C_BINARY, bit, harness.Target(SQL_BIT)).state);
    // Minute to second: minute, second, fraction, then the flag. The second stays below 60.
    uint32_t interval[4] = {61, 59, 0, 0};
    EXPECT_EQ("61,59,0",
              ValueText(harness.RunValue(SQL_C_BINARY, interval, harness.Target(SQL_INTERVAL_MINUTE_TO_SECOND, 2)),
                        SQL_INTERVAL_MINUTE_TO_SECOND));
    interval[1] = 60;
    EXPECT_EQ("22018",
              harness.RunValue(SQL_C_BINARY, interval, harness.Target(SQL_INTERVAL_MINUTE_TO_SECOND, 2)).state);
    // A time or timestamp image holds the parameter's fraction digits at most, as a structure does.
    const TDWTimestamp stamp(2024, 1, 2, 3, 4, 5, 123000000);
    EXPECT_EQ(123000000u, harness.RunValue(SQL_C_BINARY, stamp, harness.Target(SQL_TYPE_TIMESTAMP, 0, 3))
                              .As<SQL_TIMESTAMP_STRUCT>()
                              .fraction);
    // 123000000 ns needs three fraction digits, so precision 2 refuses it.
    EXPECT_EQ("22008", harness.RunValue(SQL_C_BINARY, stamp, harness.Target(SQL_TYPE_TIMESTAMP, 0, 2)).state);
    const TDWTime time(3, 4, 5, 500000000);
    EXPECT_EQ("22008", harness.RunValue(SQL_C_BINARY, time, harness.Target(SQL_TYPE_TIME, 0, 0)).state);
    EXPECT_EQ(500000000u,
              harness.RunValue(SQL_C_BINARY, time, harness.Target(SQL_TYPE_TIME, 0, 12)).As<TDWTime>().Fraction);
}
// Conv::ToSingle accepts any double that rounds to a finite float, even slightly above FLT_MAX,
// and refuses those that round past it. Infinity and NaN pass as they are, and 1e-50 is accepted.
TEST(CToSqlNumberTest, SinglesAcceptEveryValueThatRoundsToOne)
{
    // FLT_MAX's own text reads as a double a little above FLT_MAX; it still is a single.
    const struct
    {
        double value;
        bool fits;
    } cases[] = {{double(FLT_MAX), true}, {3.4028235e38, true},
                 {-3.4028235e38, true},   {3.4028236e38, false},
                 {-1e39, false},          {std::numeric_limits<double>::infinity(), true},
                 {1e-50, true},           {std::numeric_limits<double>::quiet_NaN(), true}};
    for (const auto& c : cases)
    {
        float single = 0;
        EXPECT_EQ(c.fits, Conv::ToSingle(c.value, single)) << c.value;
        if (c.fits && std::isfinite(c.value))
        {
            EXPECT_TRUE(std::isfinite(single)) << c.value;
        }
    }
    // The same rule for a SQL DOUBLE read into SQL_C_FLOAT.
    ConversionHarness harness;
    EXPECT_EQ("", harness.RunValue(harness.Source(SQL_DOUBLE), 3.4028235e38, SQL_C_FLOAT, 0).state);
    EXPECT_EQ("22003", harness.RunValue(harness.Source(SQL_DOUBLE), 3.5e38, SQL_C_FLOAT, 0).state);
}
namespace {
// Turns on each text option checked below: a leading zero, zeros kept in a zero, padding of the
// leading interval field, and fraction zeros in timestamps and times.
class FixedSettings final : public IConversionSettings
{
public:
    bool KeepNumStringLeadingZero() const override { return true; }
    bool TruncateNumStringZero() const override { return false; }
    bool PadLeadingIntervalField() const override { return true; }
    bool KeepTimestampStringFractionZero() const override { return true; }
    bool KeepTimeStringFractionZero() const override { return true; }
};
} // namespace

TEST(CToSqlSettingsTest, TextFollowsTheSettingsOfTheRegistry)
{
    CToSqlHarness harness;
    SQL_NUMERIC_STRUCT half{};
    half.sign = 1;
    // A magnitude of 5 at scale 1 is 0.5.
    half.val[0] = 5;
    const auto scale1 = [](SqlCTypeMetadata& meta) { meta.SetScale(1); };
    const auto scale2 = [](SqlCTypeMetadata& meta) { meta.SetScale(2); };
    SQL_NUMERIC_STRUCT zero{};
    zero.sign = 1;
    const SQL_TIMESTAMP_STRUCT midnight{2024, 1, 2, 0, 0, 0, 0};
    const SQL_INTERVAL_STRUCT interval = DayToSecond(1, 2, 3, 4, 0);

    // The driver's defaults: no leading zero, a zero is "0", no padding, no zero fraction.
    SqlTypeMetadata& text = harness.Target(SQL_VARCHAR, 0);
    EXPECT_EQ(".5", harness.RunValue(SQL_C_NUMERIC, half, text, scale1).Text());
    EXPECT_EQ("0", harness.RunValue(SQL_C_NUMERIC, zero, text, scale2).Text());
    EXPECT_EQ("2024-01-02 00:00:00", harness.RunValue(SQL_C_TYPE_TIMESTAMP, midnight, text).Text());
    EXPECT_EQ("1 02:03:04", harness.RunValue(SQL_C_INTERVAL_DAY_TO_SECOND, interval, text, Precision(0)).Text());

    // The registry's settings win over those of the metadata.
    FixedSettings settings;
    // Settings set on the registry override those of the metadata for every later conversion.
    harness.Registry().SetConversionSettings(&settings);
    EXPECT_EQ("0.5", harness.RunValue(SQL_C_NUMERIC, half, text, scale1).Text());
    EXPECT_EQ("0.00", harness.RunValue(SQL_C_NUMERIC, zero, text, scale2).Text());
    SQL_NUMERIC_STRUCT fifteen{};
    fifteen.sign = 1;
    fifteen.val[0] = 150;
    // With zeros kept, 150 at scale 2 is "1.50", not "1.5".
    EXPECT_EQ("1.50", harness.RunValue(SQL_C_NUMERIC, fifteen, text, scale2).Text());
    EXPECT_EQ("2024-01-02 00:00:00.0", harness.RunValue(SQL_C_TYPE_TIMESTAMP, midnight, text).Text());
    // The day field is padded to the leading precision of 2.
    EXPECT_EQ("01 02:03:04", harness.RunValue(SQL_C_INTERVAL_DAY_TO_SECOND, interval, text, Precision(0)).Text());
    // A value that is no text ignores them.
    const int32_t seven = 7;
    EXPECT_EQ("7", harness.RunValue(SQL_C_SLONG, seven, text).Text());
}
// Every cell converts values that are valid, zero and garbage: whatever it reports, it never
// throws, never reports a length beyond the value's buffer, and a fixed-size value keeps its size.
TEST(CToSqlRegistryTest, EveryCellConvertsAnyBytesSafely)
{
    SqlConverterFactory registry;
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory sqlFactory(&utilities, ENC_UTF8, ENC_UTF16_LE);
    SqlCTypeMetadataFactory cFactory(ENC_UTF8);
    SqlDataFactory dataFactory;
    DSI::IDiagnosticSink* sink = reinterpret_cast<DSI::IDiagnosticSink*>(&registry);
    // All zero bytes, all 0xFF bytes, bytes that read as "1" and "1.5" in 16-bit units, and no
    // bytes at all.
    const std::vector<std::vector<uint8_t>> patterns = {std::vector<uint8_t>(32, 0),
                                                        std::vector<uint8_t>(32, 0xFF),
                                                        {'1', 0, 0, 0, 0, 0, 0, 0},
                                                        {'1', 0, '.', 0, '5', 0, 0, 0},
                                                        {}};
    int32_t conversions = 0;
    for (int32_t c = 0; c <= TDW_C_GUID; ++c)
    {
        for (int32_t s = TDW_SQL_CHAR; s <= TDW_SQL_GUID; ++s)
        {
            // Only the pairs the registry supports. The count at the end checks that each of them
            // is reached.
            if (!registry.HasCToSql(c, s))
                continue;
            for (const int64_t columnSize : {0, 3})
            {
                // Created as INTEGER and then given the type, length and encoding of cell s, so
                // one factory call makes a target of any type.
                std::unique_ptr<SqlTypeMetadata> target(sqlFactory.CreateNewSqlTypeMetadata(SQL_INTEGER));
                target->m_tdwType = s;
                target->m_length = columnSize;
                target->m_encoding = Conv::IsWideSql(s) ? ENC_UTF16_LE : ENC_UTF8;
                // A fixed-size target comes from the data factory. Others are owned buffers whose
                // capacity bounds the reported length.
                std::unique_ptr<SqlData> value = (Conv::FixedSqlSize(s) > 0)
                                                     ? dataFactory.CreateNewSqlData(target.get())
                                                     : std::make_unique<SqlVarLengthOwnedType>(target.get());
                SqlCData source(&cFactory, TypeConversionInfo::GetODBCTypeFromTDWType(c));
                source.GetMetadata()->m_tdwType = c;
                auto converter = registry.CreateNewCToSqlConverter(source, *value, sink);
                ASSERT_NE(nullptr, converter);
                // A fixed-size source gets its octet length. Others get the pattern's own size,
                // which is 0 for the empty pattern.
                const int64_t fixedSource =
                    source.GetMetadata()->IsFixedLength() ? source.GetMetadata()->GetTypeOctetLength() : -1;
                for (const std::vector<uint8_t>& pattern : patterns)
                {
                    std::vector<uint8_t> bytes = pattern;
                    // Padded to 32 bytes so a fixed-size read stays inside the buffer.
                    bytes.resize(32, 0);
                    source.m_buffer = bytes.data();
                    source.m_length = fixedSource >= 0 ? fixedSource : static_cast<int64_t>(pattern.size());
                    EXPECT_NO_THROW(converter->Convert(source, *value))
                        << GetTDWTypeName(c) << " " << GetTDWTypeName(s);
                    ++conversions;
                    if (Conv::FixedSqlSize(s) > 0)
                        EXPECT_EQ(Conv::FixedSqlSize(s), value->GetLength())
                            << GetTDWTypeName(c) << " " << GetTDWTypeName(s);
                    else
                        EXPECT_LE(value->GetLength(), static_cast<SqlVarLengthOwnedType&>(*value).GetCapacity())
                            << GetTDWTypeName(c) << " " << GetTDWTypeName(s);
                }
            }
        }
    }
    // 789 cells, two column sizes and five patterns, as counted in
    // TheTableHoldsExactlyTheDocumentedCells.
    EXPECT_EQ(789 * 2 * 5, conversions);
}

// ---------------------------------------------------------------------------------------------
// Parameters never lose data silently: one table per rule.
namespace {
// One case: a label, a function that builds and converts the value, the target's description, and
// the expected state and value text.
struct ParameterCase
{
    std::string name;
    std::function<SqlOutcome(CToSqlHarness&, SqlTypeMetadata&)> run;
    int16_t sqlType;
    int64_t columnSize;
    int16_t precision;
    int16_t scale;
    const char* state;
    const char* value; // "" to skip
};
// Captures the value by copy and sets the C scale before converting. The scale defaults to 0.
template <typename T>
std::function<SqlOutcome(CToSqlHarness&, SqlTypeMetadata&)> From(int16_t in_cType, T in_value, int16_t in_scale = 0)
{
    return [=](CToSqlHarness& h, SqlTypeMetadata& t) {
        return h.RunValue(in_cType, in_value, t, [=](SqlCTypeMetadata& m) { m.SetScale(in_scale); });
    };
}
std::function<SqlOutcome(CToSqlHarness&, SqlTypeMetadata&)> Text(std::string in_text)
{
    return [=](CToSqlHarness& h, SqlTypeMetadata& t) { return h.RunText(in_text, t); };
}
// Copies the four bytes of the magnitude into val. A sign of 0 marks the value negative.
SQL_NUMERIC_STRUCT Numeric(uint32_t in_magnitude, bool in_negative = false)
{
    SQL_NUMERIC_STRUCT value{};
    value.sign = in_negative ? 0 : 1;
    std::memcpy(value.val, &in_magnitude, sizeof(in_magnitude));
    return value;
}
// A fresh harness per case, with the case name as the trace.
void RunParameterCases(const std::vector<ParameterCase>& in_cases)
{
    for (const ParameterCase& c : in_cases)
    {
        CToSqlHarness harness;
        SqlTypeMetadata& target = harness.Target(c.sqlType, c.columnSize, c.precision, c.scale);
        const TextCase asText{"", c.sqlType, c.columnSize, c.precision, c.scale, c.state, c.value};
        Check(harness, c.run(harness, target), asText, c.name);
    }
}
} // namespace

TEST(CToSqlLossTest, FractionsIntoExactTypesAreCutNotRefused)
{
    // Fractions into integers are cut toward zero, so -1.9 gives -1 and -0.5 gives 0, without a
    // warning. Exact decimals warn 01S07: 123.45 into DECIMAL(4,1) keeps 123.4. 12345.6 needs four
    // digits before the point where DECIMAL(4,1) has room for three, so it overflows.
    RunParameterCases({
        {"double 1.5 into INTEGER", From(SQL_C_DOUBLE, 1.5), SQL_INTEGER, 0, 0, 0, "", "1"},
        {"double -1.9 into INTEGER", From(SQL_C_DOUBLE, -1.9), SQL_INTEGER, 0, 0, 0, "", "-1"},
        {"float 2.5 into SMALLINT", From(SQL_C_FLOAT, 2.5f), SQL_SMALLINT, 0, 0, 0, "", "2"},
        {"double -0.5 into INTEGER", From(SQL_C_DOUBLE, -0.5), SQL_INTEGER, 0, 0, 0, "", "0"},
        {"double 3e9 into INTEGER", From(SQL_C_DOUBLE, 3e9), SQL_INTEGER, 0, 0, 0, "22003", ""},
        {"numeric 1.5 into BIGINT", From(SQL_C_NUMERIC, Numeric(15), 1), SQL_BIGINT, 0, 0, 0, "", "1"},
        {"numeric 123.45 into DECIMAL(4,1)", From(SQL_C_NUMERIC, Numeric(12345), 2), SQL_DECIMAL, 0, 4, 1, "01S07",
         "123.4"},
        {"numeric -123.45 into NUMERIC(4,1)", From(SQL_C_NUMERIC, Numeric(12345, true), 2), SQL_NUMERIC, 0, 4, 1,
         "01S07", "-123.4"},
        {"numeric 12345.6 into DECIMAL(4,1)", From(SQL_C_NUMERIC, Numeric(123456), 1), SQL_DECIMAL, 0, 4, 1, "22003",
         ""},
        {"double 1.255 into NUMERIC(10,2)", From(SQL_C_DOUBLE, 1.255), SQL_NUMERIC, 0, 10, 2, "01S07", "1.25"},
        {"double 0.001 into DECIMAL(5,2)", From(SQL_C_DOUBLE, 0.001), SQL_DECIMAL, 0, 5, 2, "01S07", "0.00"},
        // BIT has no fraction to cut: ODBC refuses what lies strictly between 0 and 2 but 1.
        {"double 1.5 into BIT", From(SQL_C_DOUBLE, 1.5), SQL_BIT, 0, 0, 0, "22001", ""},
        {"numeric 0.5 into BIT", From(SQL_C_NUMERIC, Numeric(5), 1), SQL_BIT, 0, 0, 0, "22001", ""},
        {"double 1 into BIT", From(SQL_C_DOUBLE, 1.0), SQL_BIT, 0, 0, 0, "", "1"},
        {"double 2 into BIT", From(SQL_C_DOUBLE, 2.0), SQL_BIT, 0, 0, 0, "22003", ""},
        // Text keeps ODBC's character rule: a lost fraction refuses the value.
        {"text 4.5 into INTEGER", Text("4.5"), SQL_INTEGER, 0, 0, 0, "22001", ""},
        {"text 1.25 into DECIMAL(4,1)", Text("1.25"), SQL_DECIMAL, 0, 4, 1, "22001", ""},
    });
}

TEST(CToSqlLossTest, TextThatDoesNotFitTheColumnIsRefusedWhole)
{
    const SQL_DATE_STRUCT date{2024, 2, 29};
    const SQL_TIME_STRUCT time{13, 14, 15};
    const SQL_TIMESTAMP_STRUCT stamp{2024, 1, 2, 3, 4, 5, 123000000};
    SQL_INTERVAL_STRUCT interval{};
    interval.interval_type = SQL_IS_DAY;
    interval.intval.day_second.day = 12345;
    // Every text here is longer than its column. 123.456 has seven characters, the date ten, the
    // time eight, and the timestamp with milliseconds 23. The day interval 12345 has five digits.
    RunParameterCases({
        {"double into VARCHAR(5)", From(SQL_C_DOUBLE, 123.456), SQL_VARCHAR, 5, 0, 0, "22001", ""},
        {"double into WVARCHAR(5)", From(SQL_C_DOUBLE, 123.456), SQL_WVARCHAR, 5, 0, 0, "22001", ""},
        {"double into VARCHAR(7)", From(SQL_C_DOUBLE, 123.456), SQL_VARCHAR, 7, 0, 0, "", "123.456"},
        {"double with exponent", From(SQL_C_DOUBLE, 1.2345678e-100), SQL_VARCHAR, 8, 0, 0, "22001", ""},
        {"float into CHAR(2)", From(SQL_C_FLOAT, 0.5f), SQL_CHAR, 2, 0, 0, "22001", ""},
        {"long into VARCHAR(5)", From(SQL_C_SLONG, int32_t{-1234567}), SQL_VARCHAR, 5, 0, 0, "22001", ""},
        {"numeric into VARCHAR(4)", From(SQL_C_NUMERIC, Numeric(12345), 2), SQL_VARCHAR, 4, 0, 0, "22001", ""},
        {"date into VARCHAR(9)", From(SQL_C_TYPE_DATE, date), SQL_VARCHAR, 9, 0, 0, "22001", ""},
        {"time into VARCHAR(7)", From(SQL_C_TYPE_TIME, time), SQL_WVARCHAR, 7, 0, 0, "22001", ""},
        {"timestamp into VARCHAR(19)", From(SQL_C_TYPE_TIMESTAMP, stamp), SQL_VARCHAR, 19, 0, 0, "22001", ""},
        {"timestamp into VARCHAR(23)", From(SQL_C_TYPE_TIMESTAMP, stamp), SQL_VARCHAR, 23, 0, 0, "",
         "2024-01-02 03:04:05.123"},
        {"interval into VARCHAR(4)", From(SQL_C_INTERVAL_DAY, interval), SQL_VARCHAR, 4, 0, 0, "22001", ""},
    });
}

TEST(CToSqlLossTest, InfinityIsNeverTheLargestSingle)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // A value beyond the float range is refused (22003) even if it parses to infinity. Only
    // explicit infinity, as text or a double, is stored as one.
    RunParameterCases({
        {"text 1e400 into REAL", Text("1e400"), SQL_REAL, 0, 0, 0, "22003", ""},
        {"text -1e400 into REAL", Text("-1e400"), SQL_REAL, 0, 0, 0, "22003", ""},
        {"text 1e39 into REAL", Text("1e39"), SQL_REAL, 0, 0, 0, "22003", ""},
        {"text 1e400 into DOUBLE", Text("1e400"), SQL_DOUBLE, 0, 0, 0, "22003", ""},
        {"text Infinity into REAL", Text("Infinity"), SQL_REAL, 0, 0, 0, "", "inf"},
        {"double infinity into REAL", From(SQL_C_DOUBLE, infinity), SQL_REAL, 0, 0, 0, "", "inf"},
        {"double -infinity into REAL", From(SQL_C_DOUBLE, -infinity), SQL_REAL, 0, 0, 0, "", "-inf"},
        {"double 1e39 into REAL", From(SQL_C_DOUBLE, 1e39), SQL_REAL, 0, 0, 0, "22003", ""},
        {"double FLT_MAX into REAL", From(SQL_C_DOUBLE, double(FLT_MAX)), SQL_REAL, 0, 0, 0, "", "3.40282347e+38"},
    });
}

TEST(CToSqlLossTest, TimestampFractionsBeyondTheColumnAreRefused)
{
    const SQL_TIMESTAMP_STRUCT stamp{2024, 1, 2, 3, 4, 5, 123456789};
    const SQL_TIMESTAMP_STRUCT millis{2024, 1, 2, 3, 4, 5, 123000000};
    // The full nanoseconds need nine fraction digits, so TIMESTAMP(3) and TIME(3) refuse them. The
    // 29-character text does not fit 25.
    RunParameterCases({
        {"into TIMESTAMP(3)", From(SQL_C_TYPE_TIMESTAMP, stamp), SQL_TYPE_TIMESTAMP, 0, 3, 0, "22008", ""},
        {"into TIMESTAMP(9)", From(SQL_C_TYPE_TIMESTAMP, stamp), SQL_TYPE_TIMESTAMP, 0, 9, 0, "",
         "2024-01-02 03:04:05.123456789"},
        {"millis into TIMESTAMP(3)", From(SQL_C_TYPE_TIMESTAMP, millis), SQL_TYPE_TIMESTAMP, 0, 3, 0, "",
         "2024-01-02 03:04:05.123000000"},
        {"into TIME(3)", From(SQL_C_TYPE_TIMESTAMP, stamp), SQL_TYPE_TIME, 0, 3, 0, "22008", ""},
        {"millis into TIME(3)", From(SQL_C_TYPE_TIMESTAMP, millis), SQL_TYPE_TIME, 0, 3, 0, "", "03:04:05.123000000"},
        {"into VARCHAR(25)", From(SQL_C_TYPE_TIMESTAMP, stamp), SQL_VARCHAR, 25, 0, 0, "22001", ""},
    });
}

TEST(CToSqlLossTest, BitTextFollowsTheParameterRules)
{
    // A BIT must be exactly 0 or 1 after spaces and trailing zeros are removed. A fraction gives
    // 22001, another number 22003, and text that is no number, including empty text, 22018.
    RunParameterCases({
        {"1.230", Text("1.230"), SQL_BIT, 0, 0, 0, "22001", ""},
        {"0.5", Text("0.5"), SQL_BIT, 0, 0, 0, "22001", ""},
        {"1.000", Text("1.000"), SQL_BIT, 0, 0, 0, "", "1"},
        {" 0 ", Text(" 0 "), SQL_BIT, 0, 0, 0, "", "0"},
        {"2", Text("2"), SQL_BIT, 0, 0, 0, "22003", ""},
        {"-1", Text("-1"), SQL_BIT, 0, 0, 0, "22003", ""},
        {"abc", Text("abc"), SQL_BIT, 0, 0, 0, "22018", ""},
        {"empty", Text(""), SQL_BIT, 0, 0, 0, "22018", ""},
    });
}

TEST(CToSqlLossTest, DateAndTimeTextInTheFormsOdbcAllows)
{
    // A time accepts a timestamp, whose date is dropped. A date accepts a timestamp only at
    // midnight. Interval text carries overflowing fields upward: 25 hours are 1 day and 1 hour,
    // and 61 minutes are 1 hour and 1 minute.
    RunParameterCases({
        // A timestamp for a time: the date part is ignored; a fraction beyond the precision is refused.
        {"timestamp into TIME", Text("2024-01-02 10:20:30"), SQL_TYPE_TIME, 0, 0, 0, "", "10:20:30.000000000"},
        {"timestamp with fraction into TIME(3)", Text("2024-01-02 10:20:30.5"), SQL_TYPE_TIME, 0, 3, 0, "",
         "10:20:30.500000000"},
        {"timestamp with fraction into TIME(0)", Text("2024-01-02 10:20:30.5"), SQL_TYPE_TIME, 0, 0, 0, "22008", ""},
        {"time fraction beyond TIME(0)", Text("10:20:30.5"), SQL_TYPE_TIME, 0, 0, 0, "22008", ""},
        {"ts escape into TIME", Text("{ts '2024-01-02 10:20:30.25'}"), SQL_TYPE_TIME, 0, 2, 0, "",
         "10:20:30.250000000"},
        // Escapes for dates and timestamps.
        {"d escape into DATE", Text("{d '2024-01-02'}"), SQL_TYPE_DATE, 0, 0, 0, "", "2024-01-02"},
        {"ts escape into DATE", Text("{ts '2024-01-02 00:00:00'}"), SQL_TYPE_DATE, 0, 0, 0, "", "2024-01-02"},
        {"ts escape with a time into DATE", Text("{ts '2024-01-02 10:00:00'}"), SQL_TYPE_DATE, 0, 0, 0, "22008", ""},
        {"d escape into TIMESTAMP", Text("{d '2024-01-02'}"), SQL_TYPE_TIMESTAMP, 0, 0, 0, "",
         "2024-01-02 00:00:00.000000000"},
        {"ts escape into TIMESTAMP", Text("{ts '2024-01-02 10:20:30'}"), SQL_TYPE_TIMESTAMP, 0, 0, 0, "",
         "2024-01-02 10:20:30.000000000"},
        {"broken escape into TIMESTAMP", Text("{ts '2024-01-02"), SQL_TYPE_TIMESTAMP, 0, 0, 0, "22018", ""},
        {"empty into DATE", Text(""), SQL_TYPE_DATE, 0, 0, 0, "22018", ""},
        // Interval text carries an out-of-range field into the larger ones: no value is lost.
        {"25 hours carry into days", Text("1 25:00:00"), SQL_INTERVAL_DAY_TO_SECOND, 2, 0, 0, "", "2,1,0,0,0"},
        {"61 minutes carry into hours", Text("0 00:61:00"), SQL_INTERVAL_DAY_TO_SECOND, 2, 0, 0, "", "0,1,1,0,0"},
    });
}
} // namespace Corvo::Support::Test
