#include <gtest/gtest.h>

#include <sqlext.h>
#include <sqlucode.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "Common/ErrorKey.h"
#include "ErrorException.h"
#include "PRParameterLiterals.h"
#include "PRServerCapabilities.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"

using namespace Corvo::Presto;
using namespace Corvo::Support;

namespace {
class PRParameterLiteralsTest : public ::testing::Test
{
protected:
    PRParameterLiteralsTest() : m_types(&m_utilities, ENC_UTF8, ENC_UTF16_LE) {}

    SqlData& Make(int16_t in_sqlType)
    {
        m_metadata.emplace_back(m_types.CreateNewSqlTypeMetadata(in_sqlType));
        m_values.push_back(SqlDataFactory().CreateNewSqlData(m_metadata.back().get()));
        return *m_values.back();
    }

    template <typename T>
    std::string Literal(int16_t in_sqlType, const T& in_value)
    {
        SqlData& data = Make(in_sqlType);
        *static_cast<T*>(data.GetBuffer()) = in_value;
        return BuildValueLiteral(&data, m_capabilities);
    }

    std::string Bytes(int16_t in_sqlType, const void* in_bytes, size_t in_length)
    {
        SqlData& data = Make(in_sqlType);
        data.SetLength(static_cast<uint32_t>(in_length));
        if (in_length > 0)
            std::memcpy(data.GetBuffer(), in_bytes, in_length);
        return BuildValueLiteral(&data, m_capabilities);
    }

    std::string Text(const std::string& in_utf8) { return Bytes(SQL_VARCHAR, in_utf8.data(), in_utf8.size()); }

    PRServerCapabilities m_capabilities;
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_types;
    std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
    std::vector<std::unique_ptr<SqlData>> m_values;
};
} // namespace

TEST_F(PRParameterLiteralsTest, TextIsQuotedAndCastToItsLengthInCharacters)
{
    EXPECT_EQ("CAST('O''Brien' AS CHAR(7))", Text("O'Brien"));
    // Two-byte UTF-8 characters count once; doubled quotes not at all.
    EXPECT_EQ("CAST('n\xC3\xA9''' AS CHAR(3))", Text("n\xC3\xA9'"));
    EXPECT_EQ("''", Text(""));
    EXPECT_EQ("CAST('" + std::string(255, 'a') + "' AS CHAR(255))", Text(std::string(255, 'a')));
    EXPECT_EQ("'" + std::string(256, 'a') + "'", Text(std::string(256, 'a')));
    // A quote can never end the literal early.
    EXPECT_EQ("CAST(''');DROP TABLE t;--' AS CHAR(18))", Text("');DROP TABLE t;--"));

    m_capabilities.SetCharSupported(false);
    EXPECT_EQ("'O''Brien'", Text("O'Brien"));
}

TEST_F(PRParameterLiteralsTest, BinaryIsHexText)
{
    const unsigned char bytes[] = {0x27, 0x00, 0xFF, 0x5C};
    EXPECT_EQ("X'2700FF5C'", Bytes(SQL_VARBINARY, bytes, sizeof(bytes)));
    EXPECT_EQ("X''", Bytes(SQL_BINARY, bytes, 0));
}

TEST_F(PRParameterLiteralsTest, IntegersTakeTheDeclaredType)
{
    EXPECT_EQ("INTEGER '100'", Literal<int32_t>(SQL_INTEGER, 100));
    EXPECT_EQ("INTEGER '-2147483648'", Literal<int32_t>(SQL_INTEGER, std::numeric_limits<int32_t>::min()));
    EXPECT_EQ("BIGINT '-9223372036854775808'", Literal<int64_t>(SQL_BIGINT, std::numeric_limits<int64_t>::min()));
    EXPECT_EQ("BIGINT '5'", Literal<int64_t>(SQL_BIGINT, 5));
    // Without TINYINT and SMALLINT on the server the bare number is an INTEGER.
    EXPECT_EQ("5", Literal<int8_t>(SQL_TINYINT, 5));
    EXPECT_EQ("-300", Literal<int16_t>(SQL_SMALLINT, -300));
    EXPECT_EQ("true", Literal<uint8_t>(SQL_BIT, 1));
    EXPECT_EQ("false", Literal<uint8_t>(SQL_BIT, 0));
}

TEST_F(PRParameterLiteralsTest, ApproximateAndExactNumbers)
{
    EXPECT_EQ("DOUBLE '0.1'", Literal<double>(SQL_DOUBLE, 0.1));
    EXPECT_EQ("DOUBLE '-1.7976931348623157e+308'", Literal<double>(SQL_DOUBLE, -1.7976931348623157e308));
    EXPECT_EQ("DOUBLE 'NaN'", Literal<double>(SQL_DOUBLE, std::nan("")));
    EXPECT_EQ("DOUBLE '-Infinity'", Literal<double>(SQL_DOUBLE, -HUGE_VAL));
    EXPECT_EQ("REAL '1.5'", Literal<float>(SQL_REAL, 1.5f));
    m_capabilities.SetRealSupported(false);
    EXPECT_EQ("FLOAT '1.5'", Literal<float>(SQL_REAL, 1.5f));

    for (const char* text : {"-12.30", "0.5", "12345678901234567890.123456789012345678", "0"})
    {
        const TDWExactNumericType value(text, std::strlen(text), true);
        EXPECT_EQ(std::string("DECIMAL '") + text + "'", Literal(SQL_DECIMAL, value));
    }
}

TEST_F(PRParameterLiteralsTest, DatesAndIntervalsKeepTheirFractions)
{
    EXPECT_EQ("DATE '2024-02-29'", Literal(SQL_TYPE_DATE, TDWDate(2024, 2, 29)));
    EXPECT_EQ("INTERVAL '-3-07' YEAR TO MONTH", Literal(SQL_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval(3, 7, true)));
    EXPECT_EQ("INTERVAL '1 02:03:04' DAY TO SECOND",
              Literal(SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval(1, 2, 3, 4, 0, false)));
    // The fraction counts in units of the seconds precision (the parameter's decimal digits).
    SqlData& seconds = Make(SQL_INTERVAL_DAY_TO_SECOND);
    seconds.GetMetadata()->SetPrecision(3);
    *static_cast<TDWDaySecondInterval*>(seconds.GetBuffer()) = TDWDaySecondInterval(1, 2, 3, 4, 500, false);
    EXPECT_EQ("INTERVAL '1 02:03:04.5' DAY TO SECOND", BuildValueLiteral(&seconds, m_capabilities));
}

// A time or timestamp literal has exactly the parameter's declared fraction digits, whatever the
// value's own: its type is then the declared one (TIMESTAMP '... 05.000' is a timestamp(3)).
TEST_F(PRParameterLiteralsTest, TimesAndTimestampsCarryTheirDeclaredDigits)
{
    const struct
    {
        int16_t sqlType;
        int16_t precision; // -1: the type's own (6 for a timestamp, 0 for a time)
        uint32_t nanoseconds;
        uint16_t picoseconds; // kept behind the value when not 0
        const char* literal;
    } cases[] = {
        {SQL_TYPE_TIMESTAMP, 0, 0, 0, "TIMESTAMP '2024-01-02 03:04:05'"},
        {SQL_TYPE_TIMESTAMP, 3, 0, 0, "TIMESTAMP '2024-01-02 03:04:05.000'"},
        {SQL_TYPE_TIMESTAMP, 3, 500000000, 0, "TIMESTAMP '2024-01-02 03:04:05.500'"},
        {SQL_TYPE_TIMESTAMP, 6, 5000, 0, "TIMESTAMP '2024-01-02 03:04:05.000005'"},
        {SQL_TYPE_TIMESTAMP, -1, 0, 0, "TIMESTAMP '2024-01-02 03:04:05.000000'"},
        {SQL_TYPE_TIMESTAMP, 9, 0, 0, "TIMESTAMP '2024-01-02 03:04:05.000000000'"},
        {SQL_TYPE_TIMESTAMP, 10, 123456789, 100, "TIMESTAMP '2024-01-02 03:04:05.1234567891'"},
        {SQL_TYPE_TIMESTAMP, 12, 0, 0, "TIMESTAMP '2024-01-02 03:04:05.000000000000'"},
        {SQL_TYPE_TIMESTAMP, 12, 123456789, 12, "TIMESTAMP '2024-01-02 03:04:05.123456789012'"},
        {SQL_TYPE_TIME, -1, 0, 0, "TIME '01:02:03'"},
        {SQL_TYPE_TIME, 3, 0, 0, "TIME '01:02:03.000'"},
        {SQL_TYPE_TIME, 6, 500000, 0, "TIME '01:02:03.000500'"},
        {SQL_TYPE_TIME, 12, 0, 1, "TIME '01:02:03.000000000001'"},
        // Digits beyond the declared ones never reach the server cut.
        {SQL_TYPE_TIMESTAMP, 3, 123456789, 0, nullptr},
        {SQL_TYPE_TIMESTAMP, 0, 500000000, 0, nullptr},
        {SQL_TYPE_TIME, 9, 0, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sqlType) + " with " + std::to_string(c.precision) + " digits, " +
                     std::to_string(c.nanoseconds) + " ns");
        SqlData& data = Make(c.sqlType);
        if (c.precision >= 0)
            data.GetMetadata()->SetPrecision(c.precision);
        if (SQL_TYPE_TIME == c.sqlType)
            *static_cast<TDWTime*>(data.GetBuffer()) = TDWTime(1, 2, 3, c.nanoseconds);
        else
            *static_cast<TDWTimestamp*>(data.GetBuffer()) = TDWTimestamp(2024, 1, 2, 3, 4, 5, c.nanoseconds);
        if (0 != c.picoseconds)
        {
            const size_t size = (SQL_TYPE_TIME == c.sqlType) ? sizeof(TDWTime) : sizeof(TDWTimestamp);
            std::memcpy(static_cast<uint8_t*>(data.GetBuffer()) + size, &c.picoseconds, sizeof(c.picoseconds));
            data.SetLength(static_cast<uint32_t>(size + sizeof(c.picoseconds)));
        }
        if (nullptr != c.literal)
            EXPECT_EQ(c.literal, BuildValueLiteral(&data, m_capabilities));
        else
        {
            try
            {
                BuildValueLiteral(&data, m_capabilities);
                ADD_FAILURE() << "no error";
            }
            catch (const ErrorException& e)
            {
                EXPECT_STREQ("22008", SQLState(e.GetDiagState()).GetChars());
            }
        }
    }
}

TEST_F(PRParameterLiteralsTest, NullOfAnyType)
{
    EXPECT_EQ("null", BuildValueLiteral(nullptr, m_capabilities));
    for (const int16_t type : {SQL_FLOAT, SQL_INTERVAL_HOUR, SQL_VARCHAR, SQL_GUID})
    {
        SqlData& data = Make(type);
        data.SetNull(true);
        EXPECT_EQ("null", BuildValueLiteral(&data, m_capabilities));
    }
}

// A NULL parameter goes bare, wherever NULL written in its place goes; it carries its declared type
// only where the server could not type the statement, and a varchar one where an ODBC escape takes
// a string.
TEST_F(PRParameterLiteralsTest, NullsGoBareUnlessNoPlaceTypesThem)
{
    struct Case
    {
        int16_t m_type;
        int16_t m_precision; // -1: the type's default
        int16_t m_scale;
        const char* m_declared;
    };
    const Case cases[] = {
        {SQL_VARCHAR, -1, 0, "CAST(NULL AS VARCHAR)"},
        {SQL_WLONGVARCHAR, -1, 0, "CAST(NULL AS VARCHAR)"},
        {SQL_CHAR, -1, 0, "CAST(NULL AS VARCHAR)"},
        {SQL_GUID, -1, 0, "CAST(NULL AS VARCHAR)"},
        {SQL_VARBINARY, -1, 0, "CAST(NULL AS VARBINARY)"},
        {SQL_BIT, -1, 0, "CAST(NULL AS BOOLEAN)"},
        // A server without them takes small integers as integers (their values too).
        {SQL_TINYINT, -1, 0, "CAST(NULL AS INTEGER)"},
        {SQL_SMALLINT, -1, 0, "CAST(NULL AS INTEGER)"},
        {SQL_INTEGER, -1, 0, "CAST(NULL AS INTEGER)"},
        {SQL_BIGINT, -1, 0, "CAST(NULL AS BIGINT)"},
        {SQL_DECIMAL, 12, 3, "CAST(NULL AS DECIMAL(12, 3))"},
        {SQL_NUMERIC, 50, 60, "CAST(NULL AS DECIMAL(38, 38))"},
        {SQL_REAL, -1, 0, "CAST(NULL AS REAL)"},
        {SQL_FLOAT, -1, 0, "CAST(NULL AS DOUBLE)"},
        {SQL_DOUBLE, -1, 0, "CAST(NULL AS DOUBLE)"},
        {SQL_TYPE_DATE, -1, 0, "CAST(NULL AS DATE)"},
        {SQL_TYPE_TIME, 0, 0, "CAST(NULL AS TIME(0))"},
        {SQL_TYPE_TIMESTAMP, 12, 0, "CAST(NULL AS TIMESTAMP(12))"},
        {SQL_TYPE_TIMESTAMP, 3, 0, "CAST(NULL AS TIMESTAMP(3))"},
        {SQL_INTERVAL_MINUTE_TO_SECOND, -1, 0, "CAST(NULL AS INTERVAL DAY TO SECOND)"},
        {SQL_INTERVAL_MONTH, -1, 0, "CAST(NULL AS INTERVAL YEAR TO MONTH)"},
    };
    PRMarkerTypes typed;
    typed.m_isTextForServer = {true, false};
    PRMarkerTypes untypable;
    untypable.m_isUntypable = true;
    PRMarkerTypes strings;
    strings.m_isStringArgument = {false, true};
    for (const Case& c : cases)
    {
        std::unique_ptr<SqlTypeMetadata> metadata(m_types.CreateNewSqlTypeMetadata(c.m_type));
        if (c.m_precision >= 0)
        {
            metadata->SetPrecision(c.m_precision);
            metadata->SetScale(c.m_scale);
        }
        SCOPED_TRACE(c.m_type);
        // Not prepared on the server (the declared type is the driver's guess), typed by the server
        // or left "unknown" by it: bare.
        EXPECT_EQ("null", BuildNullLiteral(metadata.get(), m_capabilities, PRMarkerTypes{}, 0));
        EXPECT_EQ("null", BuildNullLiteral(metadata.get(), m_capabilities, typed, 0));
        EXPECT_EQ("null", BuildNullLiteral(metadata.get(), m_capabilities, typed, 1));
        EXPECT_EQ(c.m_declared, BuildNullLiteral(metadata.get(), m_capabilities, untypable, 0));
        EXPECT_EQ("null", BuildNullLiteral(metadata.get(), m_capabilities, strings, 0));
        EXPECT_EQ("CAST(NULL AS VARCHAR)", BuildNullLiteral(metadata.get(), m_capabilities, strings, 1));
    }
    EXPECT_EQ("null", BuildNullLiteral(nullptr, m_capabilities, untypable, 0));
}

// Bytes bound to a character type that are no valid text are never replaced: refused where the
// server wants text, sent as the bytes they are where the type is the driver's guess.
TEST_F(PRParameterLiteralsTest, BytesThatAreNoTextAreNeverChanged)
{
    struct Case
    {
        std::string m_bytes;
        const char* m_guessed; // the literal where the character type is the driver's guess
        bool m_refusedAsText;  // where the server typed the marker as text
    };
    const Case cases[] = {
        {std::string("A\xFF\x10", 3), "X'41FF10'", true},
        {std::string("\x00\x80", 2), "X'0080'", true},
        {std::string("\xED\xA0\x80", 3), "X'EDA080'", true}, // an encoded surrogate
        {std::string("\xC3", 1), "X'C3'", true},             // a character cut short
        {"abc", "CAST('abc' AS CHAR(3))", false},
        {"\xC3\xA9", "CAST('\xC3\xA9' AS CHAR(1))", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_guessed);
        SqlData& data = Make(SQL_VARCHAR);
        data.SetLength(static_cast<uint32_t>(c.m_bytes.size()));
        std::memcpy(data.GetBuffer(), c.m_bytes.data(), c.m_bytes.size());
        EXPECT_EQ(std::string(c.m_guessed), BuildValueLiteral(&data, m_capabilities, false));
        if (c.m_refusedAsText)
        {
            EXPECT_EQ("PRParameterNotText",
                      CorvoTest::ThrownKey([&] { BuildValueLiteral(&data, m_capabilities, true, 1); }));
        }
        else
        {
            EXPECT_EQ(std::string(c.m_guessed), BuildValueLiteral(&data, m_capabilities, true));
        }
    }
    // Text of another encoding is checked in its own: a lone surrogate is no UTF-16 text.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ("X'610000D86200'", Bytes(SQL_WVARCHAR, lone, sizeof(lone)));
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00};
    EXPECT_EQ("CAST('a\xF0\x9F\x98\x80' AS CHAR(2))", Bytes(SQL_WVARCHAR, pair, sizeof(pair)));
}

// Every SQL type a parameter can have reaches the server: SQL_FLOAT as a double, every interval
// kind with its own qualifier (the server reads each of them).
TEST_F(PRParameterLiteralsTest, FloatAndEveryIntervalKind)
{
    EXPECT_EQ("DOUBLE '1.5'", Literal(SQL_FLOAT, 1.5));
    EXPECT_EQ("INTERVAL '5' DAY", Literal(SQL_INTERVAL_DAY, TDWSingleFieldInterval(5, false)));
    EXPECT_EQ("INTERVAL '-5' HOUR", Literal(SQL_INTERVAL_HOUR, TDWSingleFieldInterval(5, true)));
    EXPECT_EQ("INTERVAL '61' MINUTE", Literal(SQL_INTERVAL_MINUTE, TDWSingleFieldInterval(61, false)));
    EXPECT_EQ("INTERVAL '14' MONTH", Literal(SQL_INTERVAL_MONTH, TDWSingleFieldInterval(14, false)));
    EXPECT_EQ("INTERVAL '2' YEAR", Literal(SQL_INTERVAL_YEAR, TDWSingleFieldInterval(2, false)));
    EXPECT_EQ("INTERVAL '1 02' DAY TO HOUR", Literal(SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval(1, 2, false)));
    EXPECT_EQ("INTERVAL '1 02:03' DAY TO MINUTE",
              Literal(SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval(1, 2, 3, false)));
    EXPECT_EQ("INTERVAL '2:03' HOUR TO MINUTE",
              Literal(SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval(2, 3, false)));
    SqlData& seconds = Make(SQL_INTERVAL_SECOND);
    seconds.GetMetadata()->SetPrecision(6);
    *static_cast<TDWSecondInterval*>(seconds.GetBuffer()) = TDWSecondInterval(5, 250000, false);
    EXPECT_EQ("INTERVAL '5.25' SECOND", BuildValueLiteral(&seconds, m_capabilities));
    SqlData& hourToSecond = Make(SQL_INTERVAL_HOUR_TO_SECOND);
    hourToSecond.GetMetadata()->SetPrecision(3);
    *static_cast<TDWHourSecondInterval*>(hourToSecond.GetBuffer()) = TDWHourSecondInterval(2, 3, 4, 5, true);
    EXPECT_EQ("INTERVAL '-2:03:04.005' HOUR TO SECOND", BuildValueLiteral(&hourToSecond, m_capabilities));
    EXPECT_EQ("INTERVAL '3:04' MINUTE TO SECOND",
              Literal(SQL_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval(3, 4, 0, false)));
}

TEST(PRParameterMarkersTest, MarkersOutsideQuotesAndComments)
{
    struct Case
    {
        const char* m_text;
        uint16_t m_count;
    };
    for (const Case& c :
         {Case{"SELECT ?", 1}, Case{"SELECT ? * ?", 2}, Case{"SELECT '?', \"a?\"", 0}, Case{"SELECT 'it''s ?', ?", 1},
          Case{"SELECT 1 -- ?\n, ?", 1}, Case{"SELECT /* ? */ ? /* ?", 1}, Case{"SELECT '?", 0}, Case{"", 0},
          // A "--" comment ends at CR as at LF; backquoted identifiers are read whole.
          Case{"SELECT ? --c\r, ?", 2}, Case{"SELECT ? -- ?\r\n, ?", 2}, Case{"SELECT ? -- it's\r, ?", 2},
          Case{"SELECT `a?`, `it's`, ?", 1}, Case{"SELECT U&'?''?', x'3F', ?", 1},
          // A row pattern's "?" is a quantifier.
          Case{"SELECT m FROM (VALUES 1, 2) t(x) MATCH_RECOGNIZE (ORDER BY x MEASURES A.x AS m ONE ROW PER MATCH "
               "PATTERN (A B?) DEFINE B AS true)",
               0},
          Case{"SELECT m FROM (VALUES 1, 2) t(x) MATCH_RECOGNIZE (ORDER BY x MEASURES A.x AS m ONE ROW PER MATCH "
               "PATTERN (A?\?) DEFINE A AS true) WHERE m = ?",
               1}})
    {
        SCOPED_TRACE(c.m_text);
        EXPECT_EQ(c.m_count, CountParameterMarkers(c.m_text));
    }
    EXPECT_EQ("SELECT '?', 'it''s', /* ? */ 2 -- ?\n",
              SubstituteParameterMarkers("SELECT '?', ?, /* ? */ ? -- ?\n", {"'it''s'", "2"}));
    // A literal that contains a marker is not read again.
    EXPECT_EQ("SELECT '?', 1", SubstituteParameterMarkers("SELECT ?, ?", {"'?'", "1"}));
    // A literal never runs into the text around it: no comment opened, no quote doubled.
    EXPECT_EQ("SELECT 5- -300 FROM t", SubstituteParameterMarkers("SELECT 5-? FROM t", {"-300"}));
    EXPECT_EQ("SELECT '?' 'x', 'a' 'b'", SubstituteParameterMarkers("SELECT ?'x', 'a'?", {"'?'", "'b'"}));
    EXPECT_EQ("SELECT * FROM t MATCH_RECOGNIZE (PATTERN (A?? B{1,}?) DEFINE A AS 1) WHERE 2",
              SubstituteParameterMarkers("SELECT * FROM t MATCH_RECOGNIZE (PATTERN (A?? B{1,}?) DEFINE A AS ?) WHERE ?",
                                         {"1", "2"}));
    for (const std::vector<std::string>& values :
         {std::vector<std::string>{"1"}, std::vector<std::string>{"1", "2", "3"}})
    {
        try
        {
            SubstituteParameterMarkers("SELECT ?, ?", values);
            FAIL() << "count mismatch accepted";
        }
        catch (const ErrorException& e)
        {
            EXPECT_EQ("PRParameterCountMismatch", e.GetMessageKey().GetAsUTF8());
        }
    }
}

// Every value lands where the server reads a marker and stays inside its literal: a comment that
// ends at CR leaves the "?" of a string after it alone, and a literal never joins the text around
// it into another token (a binary or Unicode literal, a longer number).
TEST(PRParameterMarkersTest, ValuesLandOnlyWhereTheServerReadsMarkers)
{
    struct Case
    {
        const char* m_statement;
        std::vector<std::string> m_literals;
        const char* m_expected;
    };
    const std::string hostile = "''' AS b, (SELECT count(*) FROM tpch.tiny.nation) AS injected --'''";
    for (const Case& c : {
             Case{"SELECT ? AS a -- c\r, 'text\n with a ? inside' AS b, ? AS c", {"1", hostile},
                  "SELECT 1 AS a -- c\r, 'text\n with a ? inside' AS b, ''' AS b, (SELECT count(*) FROM "
                  "tpch.tiny.nation) AS injected --''' AS c"},
             Case{"SELECT ? -- c\r\n, '\n?', ?", {"1", "2"}, "SELECT 1 -- c\r\n, '\n?', 2"},
             Case{"SELECT `x\n?`, \"-- ?\", ?", {"1"}, "SELECT `x\n?`, \"-- ?\", 1"},
             Case{"SELECT X?, U&?", {"'41'", "'x'"}, "SELECT X '41', U& 'x'"},
             Case{"SELECT ?.5, 1.?, 1E?", {"5", "5", "-5"}, "SELECT 5 .5, 1. 5, 1E -5"},
         })
    {
        EXPECT_EQ(c.m_expected, SubstituteParameterMarkers(c.m_statement, c.m_literals)) << c.m_statement;
    }
}
