/*
 * Checks the SQL-to-SQL converter registry as a whole: which source and target pairs it fills,
 * what an unsupported pair throws, how converters take settings when they are made, and how every
 * filled cell behaves on NULL and on many kinds of input. Helpers in the anonymous namespace build
 * raw byte images for each source type code (valid, zero, boundary and garbage) and set precisions
 * on type metadata for sweeps. The sweep tests walk the codes from TDW_SQL_CHAR to TDW_SQL_GUID
 * and skip pairs that HasSqlToSql rejects. They expect to meet 1168 cells, the same total as the
 * full matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <ranges>

#include "ErrorException.h"
#include "SqlToSqlHarness.h"
#include "SupportException.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctors.h"

using namespace Corvo::Support;
using namespace Corvo::Support::Test;

namespace {
// Counts how many target codes from 0 to TYPE_CODES - 1 have a converter from in_source.
int32_t FilledCells(const SqlConverterFactory& in_registry, int32_t in_source)
{
    const auto codes = std::views::iota(0, SqlConverterFactory::TYPE_CODES);
    return static_cast<int32_t>(
        std::ranges::count_if(codes, [&](int32_t t) { return in_registry.HasSqlToSql(in_source, t); }));
}

// True for the character and binary codes; this relies on each of those two families forming a
// contiguous range of codes.
bool IsVariable(int32_t in_code)
{
    return (in_code >= TDW_SQL_CHAR && in_code <= TDW_SQL_WLONGVARCHAR) ||
           (in_code >= TDW_SQL_BINARY && in_code <= TDW_SQL_LONGVARBINARY);
}

// Copies the object representation of in_value, so the image has the machine's byte order and any
// padding of T.
template <typename T>
std::vector<uint8_t> ImageOf(const T& in_value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), static_cast<const void*>(&in_value), sizeof(T));
    return bytes;
}

// Narrow text keeps its bytes. Wide text gets a zero byte after each char, which is UTF-16LE only
// for 7-bit characters.
std::vector<uint8_t> TextImage(const std::string& in_text, bool in_wide)
{
    if (!in_wide)
        return std::vector<uint8_t>(in_text.begin(), in_text.end());
    std::vector<uint8_t> bytes;
    for (const char c : in_text)
    {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// Zero, one, two and both limits. T(-1) is -1 for signed types and repeats the maximum for
// unsigned ones.
template <typename T>
void AddIntegers(std::vector<std::vector<uint8_t>>& io_images)
{
    for (const T x : {T(0), T(1), T(2), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(-1)})
        io_images.push_back(ImageOf(x));
}

// Both signed zeros, fractions, 2^63 (past SBIGINT), 999999999.5 (past a nine-digit leading
// precision before truncation), NaN, both infinities, the extremes and the smallest subnormal.
template <typename T>
void AddFloats(std::vector<std::vector<uint8_t>>& io_images)
{
    for (const T x :
         {T(0), -T(0), T(1.5), T(-2.5), T(0.1), T(1e10), T(9223372036854775808.0), T(999999999.5),
          std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
          std::numeric_limits<T>::max(), std::numeric_limits<T>::lowest(), std::numeric_limits<T>::denorm_min()})
        io_images.push_back(ImageOf(x));
}

// Interval images: zero, a value within every bound, every field at its largest, and a fraction
// and sign byte no converter writes.
std::vector<std::vector<uint8_t>> IntervalImages(int32_t in_code)
{
    // One 4-byte word per whole field, plus one for a fraction, then a 4-byte tail that begins
    // with the sign byte; two whole fields and a fraction make 16 bytes. Every word gets the same
    // value, so 4 values times 3 sign bytes make 12 images.
    const size_t words = (static_cast<size_t>(Conv::KindOfSqlInterval(in_code).wholeFields) +
                          (Conv::KindOfSqlInterval(in_code).fraction ? 1 : 0));
    std::vector<std::vector<uint8_t>> images;
    for (const uint32_t field : {0u, 5u, 999999999u, 0xFFFFFFFFu})
    {
        for (const uint8_t sign : {uint8_t(0), uint8_t(1), uint8_t(0x7F)})
        {
            std::vector<uint8_t> bytes(4 * words + 4, 0);
            for (size_t w = 0; w < words; ++w)
                std::memcpy(bytes.data() + 4 * w, &field, 4);
            bytes[4 * words] = sign;
            images.push_back(bytes);
        }
    }
    return images;
}

// Valid, zero, boundary and garbage images of a source code's values.
std::vector<std::vector<uint8_t>> ImagesOf(int32_t in_code)
{
    std::vector<std::vector<uint8_t>> images;
    // Every character code gets the same texts, covering numbers, datetimes, intervals, GUIDs,
    // hex, special values, empty text and fragments. Codes from TDW_SQL_WCHAR on are wide.
    if (in_code >= TDW_SQL_CHAR && in_code <= TDW_SQL_WLONGVARCHAR)
    {
        const bool wide = in_code >= TDW_SQL_WCHAR;
        for (const std::string text : {"",
                                       "0",
                                       "1",
                                       "  -12.5e3  ",
                                       "1.5",
                                       "2024-02-29 13:45:00.123456789",
                                       "12:34:56.5",
                                       "1 02:03:04.5",
                                       "-5",
                                       "3-05",
                                       "{guid '00112233-4455-6677-8899-AABBCCDDEEFF'}",
                                       "00112233-4455-6677-8899-AABBCCDDEEFF",
                                       "0aFf",
                                       "ZZ",
                                       "INFINITY",
                                       "-inf",
                                       "NaN",
                                       "99999999999999999999999",
                                       "1e400",
                                       ".",
                                       "-",
                                       "{d '"})
            images.push_back(TextImage(text, wide));
        // 300 digits, far longer than the largest room of 64 bytes that the sweep gives the
        // caller's memory.
        images.push_back(TextImage(std::string(300, '9'), wide));
        // Bytes that are no text of the encoding: broken UTF-8, a lone surrogate, a character
        // beyond one byte.
        images.push_back(wide ? std::vector<uint8_t>{0x00, 0xD8, 0x41, 0x00} : std::vector<uint8_t>{0xC3, 0x28, 0xFF});
        images.push_back(wide ? std::vector<uint8_t>{0xAC, 0x20} : std::vector<uint8_t>{0xE2, 0x82, 0xAC});
        images.push_back(wide ? std::vector<uint8_t>{0x41} : std::vector<uint8_t>{0x80});
        return images;
    }
    // Binary sources get an empty image, one byte, and 300 bytes of 0xFF.
    if (in_code >= TDW_SQL_BINARY && in_code <= TDW_SQL_LONGVARBINARY)
        return {{}, {0x0A}, std::vector<uint8_t>(300, 0xFF)};
    switch (in_code)
    {
        case TDW_SQL_BIT:
        case TDW_SQL_UTINYINT:
            AddIntegers<uint8_t>(images);
            break;
        case TDW_SQL_STINYINT:
            AddIntegers<int8_t>(images);
            break;
        case TDW_SQL_SSMALLINT:
            AddIntegers<int16_t>(images);
            break;
        case TDW_SQL_USMALLINT:
            AddIntegers<uint16_t>(images);
            break;
        case TDW_SQL_SINTEGER:
            AddIntegers<int32_t>(images);
            break;
        case TDW_SQL_UINTEGER:
            AddIntegers<uint32_t>(images);
            break;
        case TDW_SQL_SBIGINT:
            AddIntegers<int64_t>(images);
            break;
        case TDW_SQL_UBIGINT:
            AddIntegers<uint64_t>(images);
            break;
        case TDW_SQL_REAL:
            AddFloats<float>(images);
            break;
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            AddFloats<double>(images);
            break;
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            // Exact values from zero up to 38 nines, plus exponents far out of range on both
            // sides; 134 nines follow as the longest digit string.
            for (const char* text : {"0", "1", "12.345", "-0.005", "1.999", "-128.5", "4294967296",
                                     "99999999999999999999999999999999999999", "-1E+100", "1E-60"})
                images.push_back(ImageOf(TDWExactNumericType(text, true)));
            images.push_back(ImageOf(TDWExactNumericType(std::string(134, '9'), true)));
            break;
        case TDW_SQL_TYPE_DATE:
            for (const TDWDate& d : {TDWDate(2024, 2, 29), TDWDate(-44, 3, 15), TDWDate(9999, 12, 31)})
                images.push_back(ImageOf(d));
            // Two raw six-byte images that TDWDate did not build, the second with every bit set.
            images.push_back(std::vector<uint8_t>{0, 0, 13, 0, 0, 0});
            images.push_back(std::vector<uint8_t>(6, 0xFF));
            break;
        case TDW_SQL_TYPE_TIME:
            images.push_back(ImageOf(TDWTime(0, 0, 0, 0)));
            // Seconds at 61 with nine-digit nanoseconds as an upper boundary.
            images.push_back(ImageOf(TDWTime(23, 59, 61, 999999999)));
            images.push_back(ImageOf(TDWTime(13, 45, 30, 123456789)));
            images.push_back(std::vector<uint8_t>(sizeof(TDWTime), 0xFF));
            break;
        case TDW_SQL_TYPE_TIMESTAMP:
            images.push_back(ImageOf(TDWTimestamp(2024, 2, 29, 8, 0, 0, 0)));
            images.push_back(ImageOf(TDWTimestamp(-44, 3, 15, 12, 0, 0, 5)));
            images.push_back(ImageOf(TDWTimestamp(9999, 12, 31, 23, 59, 59, 999999999)));
            images.push_back(std::vector<uint8_t>(sizeof(TDWTimestamp), 0xFF));
            break;
        case TDW_SQL_GUID:
        {
            // A default-constructed GUID, then one with every bit set.
            TDWGuid guid;
            images.push_back(ImageOf(guid));
            guid.m_data1 = 0xFFFFFFFFu;
            guid.m_data2 = guid.m_data3 = 0xFFFF;
            std::memset(guid.m_data4, 0xFF, sizeof(guid.m_data4));
            images.push_back(ImageOf(guid));
            break;
        }
        default:
            // Each code not listed above is taken as an interval code.
            return IntervalImages(in_code);
    }
    return images;
}

// Source metadata of the code, with the given leading and seconds precisions where they apply.
SqlTypeMetadata& SweepType(SqlToSqlHarness& io_harness, int32_t in_code, int32_t in_leading, int16_t in_precision,
                           bool in_attached = false)
{
    // Leading precision is set only for intervals. Precision is set for intervals, TIME, TIMESTAMP
    // and exact numerics, and exact numerics also get scale precision / 2, so 9 digits give scale
    // 4 and 0 gives 0.
    SqlTypeMetadata& type = io_harness.Type(in_code, in_attached);
    if (type.IsIntervalType())
        type.m_intervalPrecision = in_leading;
    if (type.IsIntervalType() || TDW_SQL_TYPE_TIME == in_code || TDW_SQL_TYPE_TIMESTAMP == in_code ||
        type.IsExactNumericType())
        type.m_precision = in_precision;
    if (type.IsExactNumericType())
        type.SetScale(static_cast<int16_t>(in_precision / 2));
    return type;
}

bool IsWarning(const std::string& in_state)
{
    // Success (empty), 01004 and 01S07 are the states that still deliver a value.
    return in_state.empty() || "01004" == in_state || "01S07" == in_state;
}
} // namespace

TEST(SqlToSqlRegistryTest, TheMatrixHasItsDocumentedShape)
{
    // 1168 filled cells in total, with none in any row below TDW_SQL_CHAR. The pairs below pin
    // single empty and filled cells in rows that are otherwise filled.
    SqlConverterFactory registry;
    int32_t total = 0;
    for (int32_t s = 0; s < SqlConverterFactory::TYPE_CODES; ++s)
        total += FilledCells(registry, s);
    EXPECT_EQ(1168, total);
    for (int32_t s = 0; s < TDW_SQL_CHAR; ++s)
        EXPECT_EQ(0, FilledCells(registry, s)) << s;

    // Empty cells of otherwise filled rows.
    const std::pair<int32_t, int32_t> empty[] = {{TDW_SQL_CHAR, TDW_SQL_NOTYPE},
                                                 {TDW_SQL_WVARCHAR, TDW_SQL_CUSTOM},
                                                 {TDW_SQL_BIT, TDW_SQL_TYPE_DATE},
                                                 {TDW_SQL_BIT, TDW_SQL_GUID},
                                                 {TDW_SQL_VARBINARY, TDW_SQL_BIT},
                                                 {TDW_SQL_VARBINARY, TDW_SQL_GUID},
                                                 {TDW_SQL_DOUBLE, TDW_SQL_TYPE_TIMESTAMP},
                                                 {TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME},
                                                 {TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_DATE},
                                                 {TDW_SQL_TYPE_DATE, TDW_SQL_SINTEGER},
                                                 {TDW_SQL_INTERVAL_DAY, TDW_SQL_BIT},
                                                 {TDW_SQL_INTERVAL_SECOND, TDW_SQL_DOUBLE},
                                                 {TDW_SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_MONTH},
                                                 {TDW_SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_DAY},
                                                 {TDW_SQL_GUID, TDW_SQL_BINARY},
                                                 {TDW_SQL_GUID, TDW_SQL_BIT}};
    for (const auto& [s, t] : empty)
        EXPECT_FALSE(registry.HasSqlToSql(s, t)) << GetTDWTypeName(s) << " " << GetTDWTypeName(t);
    const std::pair<int32_t, int32_t> filled[] = {{TDW_SQL_CHAR, TDW_SQL_GUID},
                                                  {TDW_SQL_BIT, TDW_SQL_INTERVAL_YEAR_TO_MONTH},
                                                  {TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP},
                                                  {TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_DATE},
                                                  {TDW_SQL_INTERVAL_MONTH, TDW_SQL_UBIGINT},
                                                  {TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_VARBINARY},
                                                  {TDW_SQL_GUID, TDW_SQL_GUID}};
    for (const auto& [s, t] : filled)
        EXPECT_TRUE(registry.HasSqlToSql(s, t)) << GetTDWTypeName(s) << " " << GetTDWTypeName(t);
    // Codes outside the table, here -1 and 81, are answered false.
    EXPECT_FALSE(registry.HasSqlToSql(-1, TDW_SQL_CHAR));
    EXPECT_FALSE(registry.HasSqlToSql(TDW_SQL_CHAR, 81));
}

TEST(SqlToSqlRegistryTest, AnUnsupportedPairIs07006NamingBothTypes)
{
    // GUID to INTEGER has no cell. The request throws InvalidTypeConversionException, whose two
    // parameters name the source type and then the target.
    SqlToSqlHarness harness;
    const TDWGuid guid;
    try
    {
        harness.RunValue(harness.Type(TDW_SQL_GUID), guid, harness.Type(TDW_SQL_SINTEGER));
        FAIL() << "no exception";
    }
    catch (const InvalidTypeConversionException& e)
    {
        EXPECT_EQ("DataConvAlgorithmNotSupported", e.GetMessageKey().GetAsUTF8());
        ASSERT_EQ(2u, e.GetMessageParameters().size());
        EXPECT_EQ("SQL_GUID", e.GetMessageParameters()[0].GetAsUTF8());
        EXPECT_EQ("SQL_INTEGER", e.GetMessageParameters()[1].GetAsUTF8());
    }
}

// The settings a converter keeps are those of its making; each request makes a new object.
TEST(SqlToSqlRegistryTest, ConvertersKeepTheSettingsOfTheirMaking)
{
    // padLeading is read when a converter is made. padded is created with it on, plain after it is
    // turned off, and each keeps its own value.
    TestSettings settings;
    settings.padLeading = true;
    SqlToSqlHarness harness;
    harness.Registry().SetConversionSettings(&settings);
    SqlTypeMetadata& day = harness.Interval(TDW_SQL_INTERVAL_DAY, 3);
    SqlTypeMetadata& varchar = harness.Type(TDW_SQL_VARCHAR);
    // A DAY interval with leading precision 3; the true flag gives a negative value, as the
    // expected -5 shows.
    const TDWSingleFieldInterval five(5, true);
    auto source = harness.Value(day, &five, sizeof(five));
    Corvo::DSI::IDiagnosticSink* sink = harness.Sink();
    SqlDataFactory dataFactory;
    auto target = dataFactory.CreateNewSqlData(&varchar);
    auto padded = harness.Registry().CreateNewSqlToSqlConverter(*source, *target, sink);
    settings.padLeading = false;
    auto plain = harness.Registry().CreateNewSqlToSqlConverter(*source, *target, sink);
    ASSERT_NE(padded.get(), plain.get());
    // padded writes -005, the 5 padded to leading precision 3. After padded is destroyed, plain
    // converts the same target without padding, so the length is 2.
    EXPECT_EQ(nullptr, padded->Convert(*source, *target));
    EXPECT_EQ("-005", std::string(static_cast<const char*>(target->GetBuffer()), 4));
    padded.reset();
    EXPECT_EQ(nullptr, plain->Convert(*source, *target));
    EXPECT_EQ(2, target->GetConvertedLength());
    EXPECT_EQ("-5", std::string(static_cast<const char*>(target->GetBuffer()), 2));

    // The exact numerics ask the leading-zero setting before the zero one.
    settings.asked.clear();
    // asked records each settings query in order. Decimal 0.5 asks keep and then truncate, and
    // with these settings it prints .5.
    SqlTypeMetadata& decimal = harness.Type(TDW_SQL_DECIMAL);
    const TDWExactNumericType half("0.5", true);
    EXPECT_EQ(".5", harness.RunValue(decimal, half, varchar).Text());
    EXPECT_EQ((std::vector<std::string>{"keep", "truncate"}), settings.asked);
}

// A settings query that throws leaves no converter behind, and the next query is not asked.
TEST(SqlToSqlRegistryTest, AThrowingSettingsQueryMakesNoConverter)
{
    TestSettings settings;
    // failFirst makes the first query throw. The runtime_error reaches the caller, and the
    // truncate query never follows.
    settings.failFirst = true;
    SqlToSqlHarness harness;
    harness.Registry().SetConversionSettings(&settings);
    const TDWExactNumericType one("1", true);
    EXPECT_THROW(harness.RunValue(harness.Type(TDW_SQL_NUMERIC), one, harness.Type(TDW_SQL_VARCHAR)),
                 std::runtime_error);
    EXPECT_EQ(std::vector<std::string>{"keep"}, settings.asked);
    // Families without text settings ask nothing.
    EXPECT_EQ("1", harness.RunValue(harness.Type(TDW_SQL_SINTEGER), int32_t(1), harness.Type(TDW_SQL_VARCHAR)).Text());
    EXPECT_EQ(1u, settings.asked.size());
}

// A NULL source gives a NULL target and nothing else, in every cell; no length is left over from
// the value before.
TEST(SqlToSqlRegistryTest, NullIsCopiedThroughEveryCell)
{
    SqlToSqlHarness harness;
    Corvo::DSI::IDiagnosticSink* sink = harness.Sink();
    SqlDataFactory dataFactory;
    int32_t cells = 0;
    for (int32_t s = TDW_SQL_CHAR; s <= TDW_SQL_GUID; ++s)
    {
        SqlTypeMetadata& sourceType = harness.Type(s);
        // The last image of each source is used, and the final true argument makes the value NULL,
        // as the expectations show.
        const std::vector<uint8_t> image = ImagesOf(s).back();
        auto source = harness.Value(sourceType, image.data(), image.size(), true);
        for (int32_t t = TDW_SQL_CHAR; t <= TDW_SQL_GUID; ++t)
        {
            if (!harness.Registry().HasSqlToSql(s, t))
                continue;
            auto target = dataFactory.CreateNewSqlData(&harness.Type(t));
            // Preset to 99, so a converter that leaves the length alone fails the check for 0.
            target->SetConvertedLength(99);
            auto converter = harness.Registry().CreateNewSqlToSqlConverter(*source, *target, sink);
            EXPECT_EQ(nullptr, converter->Convert(*source, *target)) << GetTDWTypeName(s) << " " << GetTDWTypeName(t);
            EXPECT_TRUE(target->IsNull());
            EXPECT_EQ(0, target->GetConvertedLength());
            ++cells;
        }
    }
    // Matching the matrix total shows that every filled cell lies between CHAR and GUID.
    EXPECT_EQ(1168, cells);
}

// The converted length is what the last conversion wrote: an error after a value leaves none of it.
TEST(SqlToSqlRegistryTest, TheConvertedLengthIsWhatWasWritten)
{
    SqlToSqlHarness harness;
    SqlTypeMetadata& real = harness.Type(TDW_SQL_DOUBLE);
    SqlDataFactory dataFactory;
    // One target is reused for all four sources, to show that each conversion replaces the
    // previous length.
    auto target = dataFactory.CreateNewSqlData(&harness.Type(TDW_SQL_SINTEGER));
    const double values[] = {12.0, 1e20, 7.5, std::nan("")};
    // 12.0 writes 4 bytes. 1e20 is out of range and clears the length to 0. 7.5 is cut to 7 and
    // writes 4. NaN is out of range and leaves 0.
    const int64_t lengths[] = {4, 0, 4, 0};
    for (size_t i = 0; i < std::size(values); ++i)
    {
        auto source = harness.Value(real, &values[i], sizeof(double));
        auto converter = harness.Registry().CreateNewSqlToSqlConverter(*source, *target, harness.Sink());
        converter->Convert(*source, *target);
        EXPECT_EQ(lengths[i], target->GetConvertedLength()) << values[i];
    }
}

// Every filled cell converts valid, zero, boundary and garbage images into targets that grow and
// into the caller's memory of several sizes. Whatever it reports, it never writes beyond a buffer,
// an error writes no length, and a success writes the length of what it wrote. The sanitized build
// runs this for memory and undefined-behaviour faults.
TEST(SqlToSqlRegistryTest, EveryCellConvertsEveryKindOfImageSafely)
{
    SqlToSqlHarness harness;
    int32_t cells = 0;
    for (int32_t s = TDW_SQL_CHAR; s <= TDW_SQL_GUID; ++s)
    {
        const std::vector<std::vector<uint8_t>> images = ImagesOf(s);
        for (int32_t t = TDW_SQL_CHAR; t <= TDW_SQL_GUID; ++t)
        {
            if (!harness.Registry().HasSqlToSql(s, t))
                continue;
            ++cells;
            // Precisions at their usual values and at the ends of their ranges.
            const std::pair<int32_t, int16_t> precisions[] = {{2, 6}, {0, 0}, {9, 9}};
            for (const auto& [leading, digits] : precisions)
            {
                SqlTypeMetadata& sourceType = SweepType(harness, s, leading, digits);
                SqlTypeMetadata& ownedTarget = SweepType(harness, t, leading, digits);
                // Each entry pairs a target type with the room in bytes for attached targets; an
                // empty optional marks a target that grows.
                std::vector<std::pair<SqlTypeMetadata*, std::optional<size_t>>> targets{{&ownedTarget, {}}};
                if (IsVariable(t))
                {
                    // Rooms from none up to 64 bytes, so refusals, cuts and whole results all
                    // occur.
                    for (const size_t room : {size_t(0), size_t(1), size_t(3), size_t(64)})
                        targets.emplace_back(&SweepType(harness, t, leading, digits, true), room);
                }
                for (const std::vector<uint8_t>& image : images)
                {
                    for (const auto& [targetType, attached] : targets)
                    {
                        SqlSqlOutcome outcome;
                        try
                        {
                            outcome = harness.Run(sourceType, image.data(), image.size(), *targetType, attached);
                        }
                        catch (const ErrorException&)
                        {
                            // Only text no converter can decode leaves as an exception.
                            EXPECT_TRUE(IsVariable(s) && IsVariable(t) && s < TDW_SQL_BIT && t < TDW_SQL_BIT)
                                << GetTDWTypeName(s) << " " << GetTDWTypeName(t);
                            continue;
                        }
                        // The label names both types, the image size and the room, with 999
                        // standing for a growing target.
                        const std::string where = std::string(GetTDWTypeName(s)) + " " + GetTDWTypeName(t) + " " +
                                                  std::to_string(image.size()) + " " +
                                                  std::to_string(attached.value_or(999));
                        EXPECT_FALSE(outcome.isNull) << where;
                        // A refusal must leave converted at 0.
                        if (!IsWarning(outcome.state))
                        {
                            EXPECT_EQ(0, outcome.converted) << where << " " << outcome.state;
                        }
                        if (IsVariable(t))
                        {
                            // Converted never exceeds the buffer's length, and for a growing
                            // target a success fills it exactly.
                            EXPECT_LE(outcome.converted, static_cast<int64_t>(outcome.length)) << where;
                            if (!attached && IsWarning(outcome.state))
                            {
                                EXPECT_EQ(outcome.converted, static_cast<int64_t>(outcome.length)) << where;
                            }
                        }
                        else if (IsWarning(outcome.state))
                        {
                            // A fixed-size target that succeeds writes exactly the size of its
                            // type.
                            EXPECT_EQ(Conv::FixedSqlSize(t), outcome.converted) << where << " " << outcome.state;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(1168, cells);
}
