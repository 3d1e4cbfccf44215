// Which (SQL type, C type) pairs convert, as data: one mask of C codes per SQL code. The counts
// are checked at compile time; the fill walks the masks and instantiates one create function per
// set bit.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Support::SqlToCPairs {
constexpr uint64_t Bit(int32_t c)
{
    return uint64_t(1) << c;
}
constexpr uint64_t Range(int32_t first, int32_t last)
{
    uint64_t mask = 0;
    for (int32_t c = first; c <= last; ++c)
        mask |= Bit(c);
    return mask;
}

// The targets every kind of text can reach: everything from CHAR to GUID.
constexpr uint64_t ALL = Range(TDW_C_CHAR, TDW_C_GUID);
constexpr uint64_t TEXT_AND_BINARY = Bit(TDW_C_CHAR) | Bit(TDW_C_WCHAR) | Bit(TDW_C_BINARY);
// Numbers reach text, BIT, the numerics, the floats and every interval.
constexpr uint64_t NUMBER = Range(TDW_C_CHAR, TDW_C_DOUBLE) | Range(TDW_C_INTERVAL_DAY, TDW_C_INTERVAL_YEAR_TO_MONTH);
constexpr uint64_t DAY_TIME =
    TEXT_AND_BINARY | Range(TDW_C_INTERVAL_DAY, TDW_C_INTERVAL_MINUTE_TO_SECOND) | Bit(TDW_C_INTERVAL_SECOND);
constexpr uint64_t YEAR_MONTH =
    TEXT_AND_BINARY | Bit(TDW_C_INTERVAL_MONTH) | Bit(TDW_C_INTERVAL_YEAR) | Bit(TDW_C_INTERVAL_YEAR_TO_MONTH);
// A single-field interval also reaches NUMERIC and the eleven integers.
constexpr uint64_t SINGLE_FIELD_EXTRA = Bit(TDW_C_NUMERIC) | Range(TDW_C_STINYINT, TDW_C_LONG);

constexpr uint64_t TargetsOf(int32_t s)
{
    switch (s)
    {
        case TDW_SQL_CHAR:
        case TDW_SQL_LONGVARCHAR:
            return ALL;
        case TDW_SQL_VARCHAR:
        case TDW_SQL_WCHAR:
        case TDW_SQL_WVARCHAR:
        case TDW_SQL_WLONGVARCHAR:
            return ALL & ~Bit(TDW_C_LONG);
        case TDW_SQL_BINARY:
        case TDW_SQL_VARBINARY:
        case TDW_SQL_LONGVARBINARY:
            return TEXT_AND_BINARY;
        case TDW_SQL_SINTEGER:
            return NUMBER & ~Bit(TDW_C_INTERVAL_MINUTE_TO_SECOND);
        case TDW_SQL_TYPE_DATE:
            return TEXT_AND_BINARY | Bit(TDW_C_TYPE_DATE) | Bit(TDW_C_TYPE_TIMESTAMP);
        case TDW_SQL_TYPE_TIME:
            return TEXT_AND_BINARY | Bit(TDW_C_TYPE_TIME) | Bit(TDW_C_TYPE_TIMESTAMP);
        case TDW_SQL_TYPE_TIMESTAMP:
            return TEXT_AND_BINARY | Range(TDW_C_TYPE_DATE, TDW_C_TYPE_TIMESTAMP);
        case TDW_SQL_INTERVAL_DAY:
        case TDW_SQL_INTERVAL_HOUR:
        case TDW_SQL_INTERVAL_SECOND:
            return DAY_TIME | SINGLE_FIELD_EXTRA;
        case TDW_SQL_INTERVAL_MINUTE:
            return (DAY_TIME | SINGLE_FIELD_EXTRA) & ~Bit(TDW_C_TINYINT);
        case TDW_SQL_INTERVAL_DAY_TO_HOUR:
        case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
        case TDW_SQL_INTERVAL_DAY_TO_SECOND:
        case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
        case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
        case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
            return DAY_TIME;
        case TDW_SQL_INTERVAL_MONTH:
        case TDW_SQL_INTERVAL_YEAR:
            return YEAR_MONTH | SINGLE_FIELD_EXTRA;
        case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            return YEAR_MONTH;
        case TDW_SQL_GUID:
            return TEXT_AND_BINARY | Bit(TDW_C_GUID);
        case TDW_SQL_BIT:
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
        case TDW_SQL_STINYINT:
        case TDW_SQL_UTINYINT:
        case TDW_SQL_SSMALLINT:
        case TDW_SQL_USMALLINT:
        case TDW_SQL_UINTEGER:
        case TDW_SQL_SBIGINT:
        case TDW_SQL_UBIGINT:
        case TDW_SQL_REAL:
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            return NUMBER;
        default:
            return 0;
    }
}

constexpr bool Supported(int32_t s, int32_t c)
{
    return c >= 0 && c < 64 && 0 != (TargetsOf(s) & Bit(c));
}

constexpr int32_t CountAll()
{
    int32_t count = 0;
    for (int32_t s = 0; s <= TDW_SQL_CUSTOM; ++s)
        count += std::popcount(TargetsOf(s));
    return count;
}

// The table's shape as the converters' documentation states it: 887 cells, with six gaps inside
// otherwise filled rows.
static_assert(887 == CountAll());
static_assert(35 == std::popcount(TargetsOf(TDW_SQL_CHAR)) && 34 == std::popcount(TargetsOf(TDW_SQL_VARCHAR)));
static_assert(30 == std::popcount(TargetsOf(TDW_SQL_SINTEGER)) && 31 == std::popcount(TargetsOf(TDW_SQL_BIT)));
static_assert(25 == std::popcount(TargetsOf(TDW_SQL_INTERVAL_DAY)) &&
              24 == std::popcount(TargetsOf(TDW_SQL_INTERVAL_MINUTE)));
static_assert(18 == std::popcount(TargetsOf(TDW_SQL_INTERVAL_MONTH)) &&
              6 == std::popcount(TargetsOf(TDW_SQL_INTERVAL_YEAR_TO_MONTH)));
static_assert(!Supported(TDW_SQL_VARCHAR, TDW_C_LONG) && !Supported(TDW_SQL_WCHAR, TDW_C_LONG) &&
              !Supported(TDW_SQL_WVARCHAR, TDW_C_LONG) && !Supported(TDW_SQL_WLONGVARCHAR, TDW_C_LONG) &&
              !Supported(TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE_TO_SECOND) &&
              !Supported(TDW_SQL_INTERVAL_MINUTE, TDW_C_TINYINT));
} // namespace Corvo::Support::SqlToCPairs
