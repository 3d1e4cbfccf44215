// The bulk road of a rowset fetch against the row-by-row road, through the C functions and the
// test driver: every pair of SQL type and C type converts a column of valid, boundary, NULL and
// garbage values into the same buffers, lengths, row statuses, return codes and diagnostics on
// both roads.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DSI/TestDriver/TestDriver.h"
#include "ODBC/CInterface/ConnectedStatement.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"

using namespace Corvo::Support;
using Corvo::DSI::Test::TypedTestColumn;
using Corvo::DSI::Test::TypedTestResult;

namespace {
using Cell = std::optional<std::vector<uint8_t>>;

template <typename T>
Cell Bytes(const T& in_value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &in_value, sizeof(T));
    return bytes;
}
Cell Text(std::string_view in_text)
{
    return std::vector<uint8_t>(in_text.begin(), in_text.end());
}
Cell Utf16(std::string_view in_ascii)
{
    std::vector<uint8_t> bytes;
    for (char c : in_ascii)
    {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}
const Cell NONE = std::nullopt;

// Text that every parser meets: numbers, dates, intervals, GUIDs, blanks, multibyte and broken
// UTF-8, and a long value.
const std::vector<std::string> TEXTS = {"123",
                                        "-45.60",
                                        "1",
                                        "0",
                                        "",
                                        "  7  ",
                                        "1e10",
                                        "99999999999999999999999",
                                        "2024-02-29",
                                        "12:34:56",
                                        "2024-02-29 12:34:56.123",
                                        "5 12:30:00",
                                        "-3",
                                        "01234567-89ab-cdef-0123-456789abcdef",
                                        "abc",
                                        "h\xC3\xA9llo w\xC3\xB6rld \xF0\x9F\x98\x80",
                                        "\xFF\xFE broken",
                                        std::string(120, 'x')};

TypedTestColumn Column(int16_t in_sqlType, std::vector<Cell> in_cells, bool in_unsigned = false)
{
    TypedTestColumn column;
    column.m_sqlType = in_sqlType;
    column.m_isUnsigned = in_unsigned;
    column.m_cells = std::move(in_cells);
    return column;
}

TypedTestColumn TextColumn(int16_t in_sqlType, EncodingType in_encoding)
{
    std::vector<Cell> cells;
    for (const std::string& text : TEXTS)
    {
        cells.push_back((ENC_UTF8 == in_encoding) ? Text(text) : Utf16(text));
    }
    cells.insert(cells.begin() + 3, NONE);
    TypedTestColumn column = Column(in_sqlType, std::move(cells));
    column.m_encoding = in_encoding;
    return column;
}

template <typename T>
TypedTestColumn NumberColumn(int16_t in_sqlType, std::vector<T> in_values, bool in_unsigned = false)
{
    std::vector<Cell> cells;
    for (const T& value : in_values)
    {
        cells.push_back(Bytes(value));
    }
    cells.insert(cells.begin() + 1, NONE);
    return Column(in_sqlType, std::move(cells), in_unsigned);
}

TDWDate BadDate()
{
    TDWDate date;
    date.Month = 13;
    return date;
}
TDWTime BadTime()
{
    TDWTime time;
    time.Hour = 25;
    return time;
}
TDWTimestamp BadTimestamp()
{
    TDWTimestamp timestamp;
    timestamp.Day = 32;
    return timestamp;
}

std::vector<TypedTestColumn> Sources()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<TypedTestColumn> sources = {
        TextColumn(SQL_CHAR, ENC_UTF8),
        TextColumn(SQL_VARCHAR, ENC_UTF8),
        TextColumn(SQL_LONGVARCHAR, ENC_UTF8),
        TextColumn(SQL_WCHAR, ENC_UTF8),
        TextColumn(SQL_WVARCHAR, ENC_UTF16_LE),
        TextColumn(SQL_WLONGVARCHAR, ENC_UTF8),
        NumberColumn<uint8_t>(SQL_BIT, {0, 1, 2, 255}),
        NumberColumn<int8_t>(SQL_TINYINT, {-128, 127, 0, -1, 5}),
        NumberColumn<uint8_t>(SQL_TINYINT, {0, 255, 100}, true),
        NumberColumn<int16_t>(SQL_SMALLINT, {-32768, 32767, 0, 1000}),
        NumberColumn<uint16_t>(SQL_SMALLINT, {0, 65535, 300}, true),
        NumberColumn<int32_t>(SQL_INTEGER, {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0,
                                            5, 100000, -86400}),
        NumberColumn<uint32_t>(SQL_INTEGER, {0, std::numeric_limits<uint32_t>::max(), 70000}, true),
        NumberColumn<int64_t>(SQL_BIGINT,
                              {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0, 86400, -7}),
        NumberColumn<uint64_t>(SQL_BIGINT, {0, std::numeric_limits<uint64_t>::max(), 12}, true),
        NumberColumn<float>(SQL_REAL, {1.5f, -0.0f, 3.4e38f, std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity(), 1e-45f, 123456.789f, 255.5f}),
        NumberColumn<double>(SQL_FLOAT, {1.5, -2.25, 1e308, nan, -inf, 0.1, 1e-320, 40000.75}),
        NumberColumn<double>(SQL_DOUBLE, {1.5, -2.25, 1e308, nan, inf, 0.1, 1e-320, -129.0}),
        NumberColumn<TDWDate>(SQL_TYPE_DATE, {TDWDate(2024, 2, 29), TDWDate(1, 1, 1), TDWDate(9999, 12, 31),
                                              TDWDate(-44, 3, 15), BadDate()}),
        NumberColumn<TDWTime>(SQL_TYPE_TIME, {TDWTime(0, 0, 0, 0), TDWTime(23, 59, 59, 999999999),
                                              TDWTime(13, 5, 9, 500000000), BadTime()}),
        NumberColumn<TDWTimestamp>(SQL_TYPE_TIMESTAMP,
                                   {TDWTimestamp(2020, 1, 2, 3, 4, 5, 123456789), TDWTimestamp(1, 1, 1, 0, 0, 0, 0),
                                    TDWTimestamp(2024, 2, 29, 0, 0, 0, 0), BadTimestamp()}),
    };
    for (const int16_t exact : {SQL_NUMERIC, SQL_DECIMAL})
    {
        TypedTestColumn column = NumberColumn<TDWExactNumericType>(
            exact, {TDWExactNumericType("123.45", true), TDWExactNumericType("-0.001", true),
                    TDWExactNumericType("99999999999999999999999999999999999999", true), TDWExactNumericType("0", true),
                    TDWExactNumericType("255.5", true), TDWExactNumericType("-86400", true)});
        column.m_precision = 38;
        column.m_scale = 3;
        sources.push_back(column);
    }
    for (const int16_t single :
         {SQL_INTERVAL_DAY, SQL_INTERVAL_HOUR, SQL_INTERVAL_MINUTE, SQL_INTERVAL_MONTH, SQL_INTERVAL_YEAR})
    {
        sources.push_back(NumberColumn<TDWSingleFieldInterval>(
            single,
            {TDWSingleFieldInterval(5, false), TDWSingleFieldInterval(0u, false), TDWSingleFieldInterval(99, true),
             TDWSingleFieldInterval(123456, false), TDWSingleFieldInterval(999999999u, true)}));
    }
    sources.push_back(NumberColumn<TDWSecondInterval>(SQL_INTERVAL_SECOND, {TDWSecondInterval(5, 250000, false),
                                                                            TDWSecondInterval(0u, 0u, false),
                                                                            TDWSecondInterval(123456, 999999, true)}));
    sources.push_back(NumberColumn<TDWYearMonthInterval>(
        SQL_INTERVAL_YEAR_TO_MONTH, {TDWYearMonthInterval(1, 11, false), TDWYearMonthInterval(123u, 0u, true)}));
    sources.push_back(NumberColumn<TDWDayHourInterval>(
        SQL_INTERVAL_DAY_TO_HOUR, {TDWDayHourInterval(1, 23, false), TDWDayHourInterval(300u, 0u, true)}));
    sources.push_back(NumberColumn<TDWDayMinuteInterval>(
        SQL_INTERVAL_DAY_TO_MINUTE, {TDWDayMinuteInterval(1, 2, 3, false), TDWDayMinuteInterval(99, 23, 59, true)}));
    sources.push_back(NumberColumn<TDWDaySecondInterval>(
        SQL_INTERVAL_DAY_TO_SECOND,
        {TDWDaySecondInterval(1, 2, 3, 4, 500000, false), TDWDaySecondInterval(12345u, 0u, 0u, 0u, 0u, true)}));
    sources.push_back(NumberColumn<TDWHourMinuteInterval>(
        SQL_INTERVAL_HOUR_TO_MINUTE, {TDWHourMinuteInterval(2, 30, false), TDWHourMinuteInterval(100u, 0u, true)}));
    sources.push_back(NumberColumn<TDWHourSecondInterval>(
        SQL_INTERVAL_HOUR_TO_SECOND,
        {TDWHourSecondInterval(2, 3, 4, 7, false), TDWHourSecondInterval(0u, 0u, 1u, 0u, true)}));
    sources.push_back(NumberColumn<TDWMinuteSecondInterval>(
        SQL_INTERVAL_MINUTE_TO_SECOND,
        {TDWMinuteSecondInterval(3, 4, 0, false), TDWMinuteSecondInterval(1000, 59, 999999999, true)}));
    SQLGUID guid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    sources.push_back(NumberColumn<TDWGuid>(SQL_GUID, {TDWGuid(guid), TDWGuid()}));
    for (const int16_t binary : {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY})
    {
        sources.push_back(Column(
            binary, {Text(""), NONE, Text(std::string("\x00\xFF", 2)), Text("1234"), Text(std::string(40, '\xAB'))}));
    }
    return sources;
}

const std::vector<SQLSMALLINT> C_TYPES = {
    SQL_C_CHAR,
    SQL_C_WCHAR,
    SQL_C_BINARY,
    SQL_C_BIT,
    SQL_C_NUMERIC,
    SQL_C_STINYINT,
    SQL_C_UTINYINT,
    SQL_C_TINYINT,
    SQL_C_SBIGINT,
    SQL_C_UBIGINT,
    SQL_C_SSHORT,
    SQL_C_USHORT,
    SQL_C_SHORT,
    SQL_C_SLONG,
    SQL_C_ULONG,
    SQL_C_LONG,
    SQL_C_FLOAT,
    SQL_C_DOUBLE,
    SQL_C_TYPE_DATE,
    SQL_C_TYPE_TIME,
    SQL_C_TYPE_TIMESTAMP,
    SQL_C_INTERVAL_YEAR,
    SQL_C_INTERVAL_MONTH,
    SQL_C_INTERVAL_DAY,
    SQL_C_INTERVAL_HOUR,
    SQL_C_INTERVAL_MINUTE,
    SQL_C_INTERVAL_SECOND,
    SQL_C_INTERVAL_YEAR_TO_MONTH,
    SQL_C_INTERVAL_DAY_TO_HOUR,
    SQL_C_INTERVAL_DAY_TO_MINUTE,
    SQL_C_INTERVAL_DAY_TO_SECOND,
    SQL_C_INTERVAL_HOUR_TO_MINUTE,
    SQL_C_INTERVAL_HOUR_TO_SECOND,
    SQL_C_INTERVAL_MINUTE_TO_SECOND,
    SQL_C_GUID,
    SQL_C_DEFAULT,
};

// How the application binds and what it asks of the fetch.
struct Binding
{
    SQLLEN bufferLength = 9;
    // Row-wise binding with this row size, 0 for column-wise.
    SQLULEN rowSize = 0;
    enum Arrays
    {
        SHARED,
        SEPARATE,
        LENGTHS_ONLY,
        INDICATORS_ONLY,
        NEITHER
    } arrays = SHARED;
    SQLULEN maxLength = 0;
    bool retrieveData = true;
    SQLULEN extraRows = 3;
};

// Everything the application can see after two fetches: the rowset and the one past the end.
struct Observation
{
    std::vector<SQLRETURN> codes;
    std::vector<SQLULEN> fetched;
    std::vector<std::vector<SQLUSMALLINT>> statuses;
    std::vector<uint8_t> data;
    std::vector<SQLLEN> lengths;
    std::vector<SQLLEN> indicators;
    std::vector<std::string> diagnostics;
    bool operator==(const Observation&) const = default;
};

std::string Describe(const Observation& in_observation)
{
    std::string text;
    for (std::size_t f = 0; f < in_observation.codes.size(); ++f)
    {
        text += "fetch " + std::to_string(f) + ": rc " + std::to_string(in_observation.codes[f]) + " fetched " +
                std::to_string(in_observation.fetched[f]) + " statuses";
        for (SQLUSMALLINT status : in_observation.statuses[f])
        {
            text += " " + std::to_string(status);
        }
        text += "\n";
    }
    text += "lengths";
    for (SQLLEN length : in_observation.lengths)
    {
        text += " " + std::to_string(length);
    }
    text += "\nindicators";
    for (SQLLEN indicator : in_observation.indicators)
    {
        text += " " + std::to_string(indicator);
    }
    text += "\n";
    for (const std::string& record : in_observation.diagnostics)
    {
        text += record + "\n";
    }
    return text;
}

class BulkFetchTest : public CorvoTest::ConnectedStatement
{
protected:
    void TearDown() override
    {
        TypedTestResult::s_current.reset();
        ConnectedStatement::TearDown();
    }

    std::vector<std::string> Diagnostics()
    {
        std::vector<std::string> records;
        for (SQLSMALLINT i = 1;; ++i)
        {
            std::string state, message;
            if (!Record(SQL_HANDLE_STMT, m_stmt, i, state, message))
            {
                break;
            }
            SQLLEN row = 0;
            SQLINTEGER column = 0;
            SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, i, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
            SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, i, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
            records.push_back(state + " row " + std::to_string(row) + " col " + std::to_string(column) + " " + message);
        }
        return records;
    }

    // One execution of the column fetched into the C type, on the chosen road.
    Observation Fetch(const TypedTestColumn& in_column, SQLSMALLINT in_cType, const Binding& in_binding, bool in_bulk)
    {
        auto spec = std::make_shared<TypedTestResult>();
        spec->m_columns = {in_column};
        spec->m_bulk = in_bulk;
        spec->m_chunkRows = 3;
        TypedTestResult::s_current = spec;
        const SQLULEN rows = in_column.m_cells.size() + in_binding.extraRows;
        Observation seen;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(m_stmt, SQL_CLOSE)));
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(m_stmt, SQL_UNBIND)));
        std::vector<SQLUSMALLINT> statuses(rows, 0xBEEF);
        SQLULEN fetched = 0xBEEF;
        EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0));
        EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_STATUS_PTR, statuses.data(), 0));
        EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        EXPECT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(in_binding.rowSize), 0));
        EXPECT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(m_stmt, SQL_ATTR_MAX_LENGTH, reinterpret_cast<SQLPOINTER>(in_binding.maxLength), 0));
        EXPECT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(m_stmt, SQL_ATTR_RETRIEVE_DATA,
                                 reinterpret_cast<SQLPOINTER>(in_binding.retrieveData ? SQL_RD_ON : SQL_RD_OFF), 0));
        SQLCHAR sql[] = "SELECT TYPED";
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, sql, SQL_NTS));

        // Room for the widest element of every row, whatever the binding's stride.
        const std::size_t element = std::max<std::size_t>(static_cast<std::size_t>(in_binding.bufferLength), 64);
        const std::size_t stride = (0 != in_binding.rowSize) ? in_binding.rowSize : element;
        seen.data.assign(stride * rows + element, 0xEE);
        seen.lengths.assign(rows * (0 != in_binding.rowSize ? in_binding.rowSize / sizeof(SQLLEN) : 1), 0x5A5A);
        seen.indicators.assign(seen.lengths.size(), 0x6B6B);
        const bool hasLengths =
            (Binding::INDICATORS_ONLY != in_binding.arrays) && (Binding::NEITHER != in_binding.arrays);
        SQLLEN* first = hasLengths
                            ? seen.lengths.data()
                            : ((Binding::INDICATORS_ONLY == in_binding.arrays) ? seen.indicators.data() : nullptr);
        const SQLRETURN bound = SQLBindCol(m_stmt, 1, in_cType, seen.data.data(), in_binding.bufferLength, first);
        if (!SQL_SUCCEEDED(bound))
        {
            seen.codes.push_back(bound);
            seen.diagnostics = Diagnostics();
            return seen;
        }
        SQLHDESC ard = nullptr;
        EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
        switch (in_binding.arrays)
        {
            case Binding::SEPARATE:
                EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, seen.indicators.data(), 0));
                break;
            case Binding::LENGTHS_ONLY:
                EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, nullptr, 0));
                break;
            case Binding::INDICATORS_ONLY:
                EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_OCTET_LENGTH_PTR, nullptr, 0));
                break;
            default:
                break;
        }
        for (int fetch = 0; fetch < 2; ++fetch)
        {
            const int before = TypedTestResult::s_bulkFetches;
            seen.codes.push_back(SQLFetch(m_stmt));
            seen.fetched.push_back(fetched);
            seen.statuses.push_back(statuses);
            if (!in_bulk || !in_binding.retrieveData)
            {
                EXPECT_EQ(before, TypedTestResult::s_bulkFetches) << "the row-by-row road fetched in bulk";
            }
            else if ((0 == fetch) && SQL_SUCCEEDED(seen.codes.back()))
            {
                EXPECT_LT(before, TypedTestResult::s_bulkFetches) << "the bulk road was not taken";
            }
            std::vector<std::string> records = Diagnostics();
            seen.diagnostics.insert(seen.diagnostics.end(), records.begin(), records.end());
            statuses.assign(rows, 0xBEEF);
        }
        return seen;
    }

    void ExpectSameOnBothRoads(const TypedTestColumn& in_column, SQLSMALLINT in_cType, const Binding& in_binding)
    {
        const Observation rowByRow = Fetch(in_column, in_cType, in_binding, false);
        const Observation bulk = Fetch(in_column, in_cType, in_binding, true);
        EXPECT_TRUE(rowByRow == bulk) << "SQL type " << in_column.m_sqlType
                                      << (in_column.m_isUnsigned ? " unsigned" : "") << " into C type " << in_cType
                                      << "\nrow by row:\n"
                                      << Describe(rowByRow) << "bulk:\n"
                                      << Describe(bulk);
        if (rowByRow.data != bulk.data)
        {
            for (std::size_t i = 0; i < bulk.data.size(); ++i)
            {
                if (rowByRow.data[i] != bulk.data[i])
                {
                    ADD_FAILURE() << "first differing data byte " << i;
                    break;
                }
            }
        }
    }
};
} // namespace

TEST_F(BulkFetchTest, EveryPairConvertsAlikeOnBothRoads)
{
    for (const TypedTestColumn& column : Sources())
    {
        for (SQLSMALLINT cType : C_TYPES)
        {
            ExpectSameOnBothRoads(column, cType, Binding{});
            if ((SQL_C_CHAR == cType) || (SQL_C_WCHAR == cType) || (SQL_C_BINARY == cType))
            {
                Binding wide;
                wide.bufferLength = 300;
                ExpectSameOnBothRoads(column, cType, wide);
            }
        }
    }
}

TEST_F(BulkFetchTest, MaxLengthRetrievalAndBindingLayoutsAlikeOnBothRoads)
{
    const std::vector<TypedTestColumn> sources = Sources();
    Binding maxLength;
    maxLength.bufferLength = 300;
    maxLength.maxLength = 5;
    Binding noRetrieval;
    noRetrieval.retrieveData = false;
    Binding rowWise;
    rowWise.rowSize = 96;
    Binding separate;
    separate.arrays = Binding::SEPARATE;
    Binding lengthsOnly;
    lengthsOnly.arrays = Binding::LENGTHS_ONLY;
    Binding indicatorsOnly;
    indicatorsOnly.arrays = Binding::INDICATORS_ONLY;
    Binding neither;
    neither.arrays = Binding::NEITHER;
    for (const Binding& binding : {maxLength, noRetrieval, rowWise, separate, lengthsOnly, indicatorsOnly, neither})
    {
        for (const TypedTestColumn& column : sources)
        {
            for (SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY, SQL_C_SLONG, SQL_C_DOUBLE,
                                      SQL_C_TYPE_TIMESTAMP, SQL_C_NUMERIC})
            {
                ExpectSameOnBothRoads(column, cType, binding);
            }
        }
    }
}

// Past the end of the result, every entry of the rowset that got no row reads SQL_ROW_NOROW.
TEST_F(BulkFetchTest, RowsPastTheEndReadNoRowOnBothRoads)
{
    const TypedTestColumn column = NumberColumn<int32_t>(SQL_INTEGER, {1, 2});
    for (const bool bulk : {false, true})
    {
        SCOPED_TRACE(bulk ? "bulk" : "row by row");
        Binding binding;
        const Observation seen = Fetch(column, SQL_C_SLONG, binding, bulk);
        ASSERT_EQ(2u, seen.codes.size());
        EXPECT_EQ(SQL_SUCCESS, seen.codes[0]);
        EXPECT_EQ(3u, seen.fetched[0]);
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_NOROW,
                                             SQL_ROW_NOROW, SQL_ROW_NOROW}),
                  seen.statuses[0]);
        EXPECT_EQ(SQL_NO_DATA, seen.codes[1]);
        EXPECT_EQ(0u, seen.fetched[1]);
        EXPECT_EQ(std::vector<SQLUSMALLINT>(6, SQL_ROW_NOROW), seen.statuses[1]);
    }
}

// A conversion error fails its own row only; the rowset goes on.
TEST_F(BulkFetchTest, AConversionErrorFailsOnlyItsRow)
{
    const TypedTestColumn column = NumberColumn<int32_t>(SQL_INTEGER, {1, 300, 2});
    Binding binding;
    binding.extraRows = 0;
    const Observation seen = Fetch(column, SQL_C_STINYINT, binding, true);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, seen.codes[0]);
    EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS}),
              seen.statuses[0]);
    ASSERT_FALSE(seen.diagnostics.empty());
    EXPECT_EQ(0u, seen.diagnostics[0].rfind("22003 row 3 col 1", 0)) << seen.diagnostics[0];
    // One byte per row: the rows after the failed one are converted.
    EXPECT_EQ(2, static_cast<int8_t>(seen.data[3]));
}
