// Columns of every SQL type the test driver's typed result returns (valid, boundary, NULL and
// garbage values), and every C type an application may ask for: the sources of the tests that
// compare the roads of a fetch or of SQLGetData.
#pragma once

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
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"

namespace CorvoTest::TypedColumns {
using namespace Corvo::Support;
using Corvo::DSI::Test::TypedTestColumn;
using Cell = std::optional<std::vector<uint8_t>>;

// Copies the raw object representation into a cell of exactly sizeof(T) bytes, so a float or a TDW
// struct enters the column as its memory image, padding bytes included. For example, an int32_t of
// 5 gives four bytes, low byte first on a little-endian host.
template <typename T>
inline Cell Bytes(const T& in_value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &in_value, sizeof(T));
    return bytes;
}
// Copies the characters with no terminator. An empty view still gives a present, zero-length cell,
// which differs from NONE.
inline Cell Text(std::string_view in_text)
{
    return std::vector<uint8_t>(in_text.begin(), in_text.end());
}
// Widens each byte with a zero high byte, which is UTF-16LE only for ASCII input. A two-byte UTF-8
// sequence becomes two code units, not one, and a bare high byte such as 0xFF becomes the code
// unit 0x00FF.
inline Cell Utf16(std::string_view in_ascii)
{
    std::vector<uint8_t> bytes;
    for (char c : in_ascii)
    {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}
// The absent cell: columns insert it at a fixed index so that every source holds one NULL row.
inline const Cell NONE = std::nullopt;

// Text that every parser meets: numbers, dates, intervals, GUIDs, blanks, multibyte and broken
// UTF-8, and a long value.
inline const std::vector<std::string> TEXTS = {"123",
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

// Sets only the SQL type, the signedness flag and the cells. Precision, scale and encoding keep
// TypedTestColumn's defaults unless the caller assigns them afterwards, as TextColumn and the
// exact-numeric loop do.
inline TypedTestColumn Column(int16_t in_sqlType, std::vector<Cell> in_cells, bool in_unsigned = false)
{
    TypedTestColumn column;
    column.m_sqlType = in_sqlType;
    column.m_isUnsigned = in_unsigned;
    column.m_cells = std::move(in_cells);
    return column;
}

inline TypedTestColumn TextColumn(int16_t in_sqlType, EncodingType in_encoding)
{
    std::vector<Cell> cells;
    for (const std::string& text : TEXTS)
    {
        // Any encoding other than ENC_UTF8 takes the widened form.
        cells.push_back((ENC_UTF8 == in_encoding) ? Text(text) : Utf16(text));
    }
    // Puts NULL at row 3, between "1" and "0". The 18 texts then become 19 cells, and every text
    // after "1" moves down one row.
    cells.insert(cells.begin() + 3, NONE);
    TypedTestColumn column = Column(in_sqlType, std::move(cells));
    column.m_encoding = in_encoding;
    return column;
}

// Each value becomes one raw cell. NULL always lands at row 1, so the first value stays at row 0
// and the rest shift. For example, SQL_BIT {0, 1, 2, 255} gives 0, NULL, 1, 2, 255. The list needs
// at least one value for the insert position to exist.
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

// Starts from a default TDWDate and pushes one field out of range (month 13), giving a garbage
// value next to the valid dates.
inline TDWDate BadDate()
{
    TDWDate date;
    date.Month = 13;
    return date;
}
// Same pattern: a default TDWTime with hour 25.
inline TDWTime BadTime()
{
    TDWTime time;
    time.Hour = 25;
    return time;
}
// Same pattern: a default TDWTimestamp with day 32.
inline TDWTimestamp BadTimestamp()
{
    TDWTimestamp timestamp;
    timestamp.Day = 32;
    return timestamp;
}

// Lists the sources in a fixed order. The six text kinds come first. Each integer SQL type appears
// twice, as signed and as unsigned with in_unsigned set. Floating types, datetimes, exact
// numerics, intervals, GUID and binary follow. Only SQL_WVARCHAR carries UTF-16 cells; SQL_WCHAR
// and SQL_WLONGVARCHAR carry UTF-8.
inline std::vector<TypedTestColumn> Sources()
{
    // The two double columns differ at index 4: SQL_FLOAT gets -inf and SQL_DOUBLE gets +inf.
    // 1e-320 and the float 1e-45f are subnormal, and 3.4e38f lies near the float maximum.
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
    // NUMERIC and DECIMAL share six values built from strings. NumberColumn takes no precision or
    // scale, so both are assigned afterwards.
    for (const int16_t exact : {SQL_NUMERIC, SQL_DECIMAL})
    {
        TypedTestColumn column = NumberColumn<TDWExactNumericType>(
            exact, {TDWExactNumericType("123.45", true), TDWExactNumericType("-0.001", true),
                    TDWExactNumericType("99999999999999999999999999999999999999", true), TDWExactNumericType("0", true),
                    TDWExactNumericType("255.5", true), TDWExactNumericType("-86400", true)});
        // A scale of 3 matches the three fractional digits of "-0.001". The 38-digit value has as
        // many digits as the precision allows.
        column.m_precision = 38;
        column.m_scale = 3;
        sources.push_back(column);
    }
    // Each of the five single-field interval kinds gets the same five values, and the flag is set
    // only on 99 and 999999999.
    for (const int16_t single :
         {SQL_INTERVAL_DAY, SQL_INTERVAL_HOUR, SQL_INTERVAL_MINUTE, SQL_INTERVAL_MONTH, SQL_INTERVAL_YEAR})
    {
        sources.push_back(NumberColumn<TDWSingleFieldInterval>(
            single,
            {TDWSingleFieldInterval(5, false), TDWSingleFieldInterval(0u, false), TDWSingleFieldInterval(99, true),
             TDWSingleFieldInterval(123456, false), TDWSingleFieldInterval(999999999u, true)}));
    }
    // Seconds carry a second field, which is 250000 in the first value and 999999 in the last.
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
    // The initializer fills Data1, Data2, Data3 and the eight Data4 bytes in that order. The
    // second cell is a default-constructed TDWGuid.
    SQLGUID guid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    sources.push_back(NumberColumn<TDWGuid>(SQL_GUID, {TDWGuid(guid), TDWGuid()}));
    // Binary columns call Column directly rather than NumberColumn, so the NULL at row 1 is
    // written by hand.
    for (const int16_t binary : {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY})
    {
        // The two-byte value passes its length explicitly because its embedded zero byte would
        // otherwise end the string at the first character. The last cell is 40 bytes of 0xAB.
        sources.push_back(Column(
            binary, {Text(""), NONE, Text(std::string("\x00\xFF", 2)), Text("1234"), Text(std::string(40, '\xAB'))}));
    }
    return sources;
}

// These are the targets tested against every source. Signed, unsigned and plain variants of
// TINYINT, SHORT and LONG all appear. SQL_C_DEFAULT asks for the column's default C type, as ODBC
// defines it.
inline const std::vector<SQLSMALLINT> C_TYPES = {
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
} // namespace CorvoTest::TypedColumns
