// Which (C type, SQL type) pairs convert, as data: one mask of SQL codes per C code. The counts
// are checked at compile time; the fill walks the masks and instantiates one create function per
// set bit.
#pragma once

#include <bit>
#include <cstdint>

#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Support::CToSqlPairs {
// SQL codes 39 to 78 as bits 0 to 39.
constexpr uint64_t Bit(int32_t s)
{
    // The result is only meaningful for codes from TDW_SQL_CHAR up to 63 above it. Supported tests
    // the range before calling this.
    return uint64_t(1) << (s - TDW_SQL_CHAR);
}
// Both ends are included, and first greater than last yields an empty mask.
constexpr uint64_t Range(int32_t first, int32_t last)
{
    uint64_t mask = 0;
    for (int32_t s = first; s <= last; ++s)
        mask |= Bit(s);
    return mask;
}

// This mask is six codes wide. TargetsOf(TDW_C_GUID), which is CHARACTER plus the GUID bit, is
// asserted to have 7 bits.
constexpr uint64_t CHARACTER = Range(TDW_SQL_CHAR, TDW_SQL_WLONGVARCHAR);
// Covers forty codes, the full width of a table row, as the 40-bit assert on the binary row shows.
constexpr uint64_t ALL = Range(TDW_SQL_CHAR, TDW_SQL_GUID);
constexpr uint64_t EXACT = Bit(TDW_SQL_NUMERIC) | Bit(TDW_SQL_DECIMAL);
constexpr uint64_t INTEGER = Range(TDW_SQL_STINYINT, TDW_SQL_UBIGINT);
constexpr uint64_t APPROX = Range(TDW_SQL_REAL, TDW_SQL_DOUBLE);
constexpr uint64_t SINGLE_FIELD = Bit(TDW_SQL_INTERVAL_DAY) | Bit(TDW_SQL_INTERVAL_HOUR) |
                                  Bit(TDW_SQL_INTERVAL_MINUTE) | Bit(TDW_SQL_INTERVAL_MONTH) |
                                  Bit(TDW_SQL_INTERVAL_SECOND) | Bit(TDW_SQL_INTERVAL_YEAR);
// TDW_SQL_INTERVAL_SECOND is OR-ed in on its own, beside the range from DAY to MINUTE_TO_SECOND.
constexpr uint64_t DAY_TIME =
    Range(TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_MINUTE_TO_SECOND) | Bit(TDW_SQL_INTERVAL_SECOND);
constexpr uint64_t YEAR_MONTH =
    Bit(TDW_SQL_INTERVAL_MONTH) | Bit(TDW_SQL_INTERVAL_YEAR) | Bit(TDW_SQL_INTERVAL_YEAR_TO_MONTH);
// Every number C type gets this row, and the 26-bit assert on TDW_C_DOUBLE fixes its size.
constexpr uint64_t NUMERIC_ROW = CHARACTER | Bit(TDW_SQL_BIT) | EXACT | INTEGER | APPROX | SINGLE_FIELD;

constexpr bool IsSingleFieldCInterval(int32_t c)
{
    return c == TDW_C_INTERVAL_DAY || c == TDW_C_INTERVAL_HOUR || c == TDW_C_INTERVAL_MINUTE ||
           c == TDW_C_INTERVAL_MONTH || c == TDW_C_INTERVAL_SECOND || c == TDW_C_INTERVAL_YEAR;
}
constexpr bool IsYearMonthCInterval(int32_t c)
{
    return c == TDW_C_INTERVAL_MONTH || c == TDW_C_INTERVAL_YEAR || c == TDW_C_INTERVAL_YEAR_TO_MONTH;
}

// Masks of the SQL codes each C code converts to. Codes outside every family, such as
// TDW_C_DEFAULT and TDW_C_XML, get 0 and therefore no cells.
constexpr uint64_t TargetsOf(int32_t c)
{
    if (c == TDW_C_CHAR || c == TDW_C_WCHAR || c == TDW_C_BINARY)
        return ALL;
    if (c == TDW_C_BIT || (c >= TDW_C_NUMERIC && c <= TDW_C_DOUBLE))
        return NUMERIC_ROW;
    if (c == TDW_C_TYPE_DATE)
        return CHARACTER | Bit(TDW_SQL_TYPE_DATE) | Bit(TDW_SQL_TYPE_TIMESTAMP);
    if (c == TDW_C_TYPE_TIME)
        return CHARACTER | Bit(TDW_SQL_TYPE_TIME) | Bit(TDW_SQL_TYPE_TIMESTAMP);
    // Timestamps reach date, time and timestamp: the 6 character bits plus these 3 give the
    // asserted 9.
    if (c == TDW_C_TYPE_TIMESTAMP)
        return CHARACTER | Range(TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP);
    if (c >= TDW_C_INTERVAL_DAY && c <= TDW_C_INTERVAL_YEAR_TO_MONTH)
    {
        // Intervals reach only their own kind, year-month or day-time. Single-field intervals also
        // reach the exact and integer types, which takes INTERVAL_DAY from 16 bits (the count of
        // INTERVAL_DAY_TO_HOUR) to 26.
        const uint64_t own = IsYearMonthCInterval(c) ? YEAR_MONTH : DAY_TIME;
        return CHARACTER | own | (IsSingleFieldCInterval(c) ? EXACT | INTEGER : 0);
    }
    if (c == TDW_C_GUID)
        return CHARACTER | Bit(TDW_SQL_GUID);
    return 0;
}

constexpr bool Supported(int32_t c, int32_t s)
{
    // The range test short-circuits before Bit, so out-of-range SQL codes never reach the shift.
    return c >= 0 && s >= TDW_SQL_CHAR && s <= TDW_SQL_GUID && 0 != (TargetsOf(c) & Bit(s));
}

// Two C types against the six character codes give the 12 character pairs.
constexpr bool IsCharacterPair(int32_t c, int32_t s)
{
    return (c == TDW_C_CHAR || c == TDW_C_WCHAR) && s >= TDW_SQL_CHAR && s <= TDW_SQL_WLONGVARCHAR;
}

// Each set bit is one cell that FillRange gives a create function. The sweep covers every code
// from 0 to TDW_SQL_CUSTOM.
constexpr int32_t CountAll()
{
    int32_t count = 0;
    for (int32_t c = 0; c <= TDW_SQL_CUSTOM; ++c)
        count += std::popcount(TargetsOf(c));
    return count;
}

// The table's documented shape: 789 cells, 12 of them the character pairs.
static_assert(789 == CountAll());
static_assert(40 == std::popcount(TargetsOf(TDW_C_BINARY)) && 26 == std::popcount(TargetsOf(TDW_C_DOUBLE)));
static_assert(8 == std::popcount(TargetsOf(TDW_C_TYPE_DATE)) && 9 == std::popcount(TargetsOf(TDW_C_TYPE_TIMESTAMP)));
static_assert(26 == std::popcount(TargetsOf(TDW_C_INTERVAL_DAY)) &&
              16 == std::popcount(TargetsOf(TDW_C_INTERVAL_DAY_TO_HOUR)));
static_assert(19 == std::popcount(TargetsOf(TDW_C_INTERVAL_MONTH)) &&
              9 == std::popcount(TargetsOf(TDW_C_INTERVAL_YEAR_TO_MONTH)));
static_assert(7 == std::popcount(TargetsOf(TDW_C_GUID)) && 0 == TargetsOf(TDW_C_DEFAULT) && 0 == TargetsOf(TDW_C_XML));
// Pins the edges most easily lost when the masks are edited. Dates and times do not cross, and
// number types reach single-field intervals but neither multi-field intervals nor binary.
// Intervals reach no approximate type and stay within their kind.
static_assert(!Supported(TDW_C_TYPE_DATE, TDW_SQL_TYPE_TIME) && !Supported(TDW_C_TYPE_TIME, TDW_SQL_TYPE_DATE) &&
              !Supported(TDW_C_DOUBLE, TDW_SQL_INTERVAL_DAY_TO_HOUR) && Supported(TDW_C_BIT, TDW_SQL_INTERVAL_MONTH) &&
              !Supported(TDW_C_BIT, TDW_SQL_BINARY) && !Supported(TDW_C_GUID, TDW_SQL_BINARY) &&
              !Supported(TDW_C_INTERVAL_SECOND, TDW_SQL_DOUBLE) &&
              !Supported(TDW_C_INTERVAL_MONTH, TDW_SQL_INTERVAL_DAY));
} // namespace Corvo::Support::CToSqlPairs
