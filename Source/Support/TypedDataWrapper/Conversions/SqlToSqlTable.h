// Which (SQL type, SQL type) pairs convert, as data: one mask of target codes per source code. The
// counts are checked at compile time; the fill walks the masks and instantiates one create function
// per set bit.
#pragma once

#include <bit>
#include <cstdint>

#include "TypedDataWrapper/Conversions/CToSqlTable.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Support::SqlToSqlPairs {
constexpr int32_t FIRST_CODE = TDW_SQL_CHAR;
// SQL codes 39 to 78 as bits 0 to 39, and the masks of the type families, as the C-to-SQL table
// has them.
using CToSqlPairs::APPROX;
using CToSqlPairs::Bit;
using CToSqlPairs::DAY_TIME;
using CToSqlPairs::EXACT;
using CToSqlPairs::INTEGER;
using CToSqlPairs::Range;
using CToSqlPairs::YEAR_MONTH;

constexpr uint64_t TEXT = CToSqlPairs::CHARACTER;
constexpr uint64_t BINARY = Range(TDW_SQL_BINARY, TDW_SQL_LONGVARBINARY);
// Numbers (BIT, exact, integer, approximate) reach text, their binary image, every number and every
// interval (the multi-field ones only to refuse them).
constexpr uint64_t NUMBER = TEXT | Bit(TDW_SQL_BIT) | BINARY | EXACT | INTEGER | APPROX | DAY_TIME | YEAR_MONTH;
// An interval reaches text, its image, the exact numerics and the integers, and the intervals of its
// own family.
constexpr uint64_t INTERVAL_COMMON = TEXT | BINARY | EXACT | INTEGER;

constexpr uint64_t TargetsOf(int32_t s)
{
    if (s >= TDW_SQL_CHAR && s <= TDW_SQL_WLONGVARCHAR)
        return Range(TDW_SQL_CHAR, TDW_SQL_GUID);
    if (s >= TDW_SQL_BINARY && s <= TDW_SQL_LONGVARBINARY)
        return TEXT | BINARY;
    if (TDW_SQL_BIT == s || (s >= TDW_SQL_NUMERIC && s <= TDW_SQL_DOUBLE))
        return NUMBER;
    if (s >= TDW_SQL_INTERVAL_DAY && s <= TDW_SQL_INTERVAL_YEAR_TO_MONTH)
        return INTERVAL_COMMON | ((0 != (YEAR_MONTH & Bit(s))) ? YEAR_MONTH : DAY_TIME);
    switch (s)
    {
        case TDW_SQL_TYPE_DATE:
            return TEXT | BINARY | Bit(TDW_SQL_TYPE_DATE) | Bit(TDW_SQL_TYPE_TIMESTAMP);
        case TDW_SQL_TYPE_TIME:
            return TEXT | BINARY | Bit(TDW_SQL_TYPE_TIME) | Bit(TDW_SQL_TYPE_TIMESTAMP);
        case TDW_SQL_TYPE_TIMESTAMP:
            return TEXT | BINARY | Range(TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP);
        case TDW_SQL_GUID:
            return TEXT | Bit(TDW_SQL_GUID);
        default:
            // 79 and 80 (custom types) go through the registry's custom hook only.
            return 0;
    }
}

constexpr bool Supported(int32_t s, int32_t t)
{
    return s >= FIRST_CODE && s <= TDW_SQL_CUSTOM && t >= FIRST_CODE && t <= TDW_SQL_CUSTOM &&
           0 != (TargetsOf(s) & Bit(t));
}

constexpr int32_t CountRow(int32_t s)
{
    return std::popcount(TargetsOf(s));
}

constexpr int32_t CountAll()
{
    int32_t count = 0;
    for (int32_t s = FIRST_CODE; s <= TDW_SQL_CUSTOM; ++s)
        count += CountRow(s);
    return count;
}

// The table's shape as the converters' documentation states it: 1,168 of the 1,764 cells with both
// codes in 39 to 80.
static_assert(1168 == CountAll());
static_assert(40 == CountRow(TDW_SQL_CHAR) && 40 == CountRow(TDW_SQL_WLONGVARCHAR) && 36 == CountRow(TDW_SQL_BIT) &&
              9 == CountRow(TDW_SQL_VARBINARY) && 36 == CountRow(TDW_SQL_DECIMAL) && 36 == CountRow(TDW_SQL_DOUBLE));
static_assert(11 == CountRow(TDW_SQL_TYPE_DATE) && 11 == CountRow(TDW_SQL_TYPE_TIME) &&
              12 == CountRow(TDW_SQL_TYPE_TIMESTAMP) && 7 == CountRow(TDW_SQL_GUID));
static_assert(29 == CountRow(TDW_SQL_INTERVAL_DAY) && 29 == CountRow(TDW_SQL_INTERVAL_SECOND) &&
              22 == CountRow(TDW_SQL_INTERVAL_MONTH) && 22 == CountRow(TDW_SQL_INTERVAL_YEAR_TO_MONTH));
static_assert(0 == CountRow(TDW_SQL_NOTYPE) && 0 == CountRow(TDW_SQL_CUSTOM) &&
              !Supported(TDW_SQL_BINARY, TDW_SQL_BIT) && !Supported(TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME) &&
              !Supported(TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_MONTH) &&
              !Supported(TDW_SQL_INTERVAL_YEAR, TDW_SQL_BIT));
} // namespace Corvo::Support::SqlToSqlPairs
