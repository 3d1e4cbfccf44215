// Which pairs have a bulk converter and what each is: the pair's single-value functor in the bulk
// loop, except the character and binary columns into CHAR, WCHAR and BINARY, which share the cell
// output's kernel (TextCellFunctor) with the row-by-row road.
#pragma once

#include <array>

#include "TypedDataWrapper/Conversions/SqlToCSelection.h"
#include "TypedDataWrapper/SqlToCBulkBuilders.h"
#include "TypedDataWrapper/TextCellDelivery.h"

namespace Corvo::Support::SqlToCPairs {
constexpr uint64_t BulkTargetsOf(int32_t s)
{
    const bool noLong = TDW_SQL_CHAR == s || TDW_SQL_NUMERIC == s || TDW_SQL_DECIMAL == s;
    return TargetsOf(s) & ~(noLong ? Bit(TDW_C_LONG) : 0);
}
constexpr bool BulkSupported(int32_t s, int32_t c)
{
    return c >= 0 && c < 64 && 0 != (BulkTargetsOf(s) & Bit(c));
}
constexpr int32_t CountBulk(int32_t in_first, int32_t in_last)
{
    int32_t count = 0;
    for (int32_t s = in_first; s <= in_last; ++s)
        count += std::popcount(BulkTargetsOf(s));
    return count;
}
constexpr int32_t BulkCount(int32_t s)
{
    return std::popcount(BulkTargetsOf(s));
}

// 884 pairs: 614 for the SQL types 39 to 60, 270 for 61 to 80.
static_assert(884 == CountBulk(TDW_SQL_CHAR, TDW_SQL_CUSTOM));
static_assert(614 == CountBulk(TDW_SQL_CHAR, TDW_SQL_FLOAT) && 270 == CountBulk(TDW_SQL_DOUBLE, TDW_SQL_CUSTOM));
// Per source, as the converters' documentation lists them.
static_assert(34 == BulkCount(TDW_SQL_CHAR) && 34 == BulkCount(TDW_SQL_VARCHAR) &&
              35 == BulkCount(TDW_SQL_LONGVARCHAR) && 34 == BulkCount(TDW_SQL_WCHAR) &&
              34 == BulkCount(TDW_SQL_WVARCHAR) && 34 == BulkCount(TDW_SQL_WLONGVARCHAR));
static_assert(31 == BulkCount(TDW_SQL_BIT) && 3 == BulkCount(TDW_SQL_BINARY) && 3 == BulkCount(TDW_SQL_VARBINARY) &&
              3 == BulkCount(TDW_SQL_LONGVARBINARY) && 30 == BulkCount(TDW_SQL_NUMERIC) &&
              30 == BulkCount(TDW_SQL_DECIMAL));
static_assert(31 == BulkCount(TDW_SQL_STINYINT) && 31 == BulkCount(TDW_SQL_UTINYINT) &&
              31 == BulkCount(TDW_SQL_SSMALLINT) && 31 == BulkCount(TDW_SQL_USMALLINT) &&
              30 == BulkCount(TDW_SQL_SINTEGER) && 31 == BulkCount(TDW_SQL_UINTEGER) &&
              31 == BulkCount(TDW_SQL_SBIGINT) && 31 == BulkCount(TDW_SQL_UBIGINT) && 31 == BulkCount(TDW_SQL_REAL) &&
              31 == BulkCount(TDW_SQL_FLOAT) && 31 == BulkCount(TDW_SQL_DOUBLE));
static_assert(5 == BulkCount(TDW_SQL_TYPE_DATE) && 5 == BulkCount(TDW_SQL_TYPE_TIME) &&
              6 == BulkCount(TDW_SQL_TYPE_TIMESTAMP));
static_assert(25 == BulkCount(TDW_SQL_INTERVAL_DAY) && 13 == BulkCount(TDW_SQL_INTERVAL_DAY_TO_HOUR) &&
              13 == BulkCount(TDW_SQL_INTERVAL_DAY_TO_MINUTE) && 13 == BulkCount(TDW_SQL_INTERVAL_DAY_TO_SECOND) &&
              25 == BulkCount(TDW_SQL_INTERVAL_HOUR) && 13 == BulkCount(TDW_SQL_INTERVAL_HOUR_TO_MINUTE) &&
              13 == BulkCount(TDW_SQL_INTERVAL_HOUR_TO_SECOND) && 24 == BulkCount(TDW_SQL_INTERVAL_MINUTE) &&
              13 == BulkCount(TDW_SQL_INTERVAL_MINUTE_TO_SECOND) && 18 == BulkCount(TDW_SQL_INTERVAL_MONTH) &&
              25 == BulkCount(TDW_SQL_INTERVAL_SECOND) && 18 == BulkCount(TDW_SQL_INTERVAL_YEAR) &&
              6 == BulkCount(TDW_SQL_INTERVAL_YEAR_TO_MONTH));
static_assert(4 == BulkCount(TDW_SQL_GUID) && 0 == BulkCount(TDW_SQL_NOTYPE) && 0 == BulkCount(TDW_SQL_CUSTOM));
// The gaps: SQL_C_LONG only from LONGVARCHAR among the text and exact sources; no MINUTE TO SECOND
// from INTEGER; no TINYINT from INTERVAL MINUTE; nothing into DEFAULT, XML or a custom C type.
static_assert(!BulkSupported(TDW_SQL_CHAR, TDW_C_LONG) && BulkSupported(TDW_SQL_LONGVARCHAR, TDW_C_LONG) &&
              !BulkSupported(TDW_SQL_NUMERIC, TDW_C_LONG) && !BulkSupported(TDW_SQL_DECIMAL, TDW_C_LONG) &&
              BulkSupported(TDW_SQL_BIT, TDW_C_LONG) &&
              !BulkSupported(TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE_TO_SECOND) &&
              BulkSupported(TDW_SQL_USMALLINT, TDW_C_INTERVAL_MINUTE_TO_SECOND) &&
              !BulkSupported(TDW_SQL_INTERVAL_MINUTE, TDW_C_TINYINT));
static_assert([] {
    for (int32_t s = TDW_SQL_CHAR; s <= TDW_SQL_CUSTOM; ++s)
        if (BulkSupported(s, TDW_C_DEFAULT) || BulkSupported(s, TDW_C_XML) || BulkSupported(s, TDW_C_CUSTOM))
            return false;
    return true;
}());

// The pairs whose single-row road is the cell output (read whole or in pieces).
constexpr bool IsTextCellPair(int32_t s, int32_t c)
{
    return (IsCharacterSql(s) || IsBinarySql(s)) && (TDW_C_CHAR == c || TDW_C_WCHAR == c || TDW_C_BINARY == c);
}

// A fixed-size target is converted with its own size as capacity whatever the binding's
// metadata says, as the single-value converter does.
template <typename F, int64_t FIXED>
class FixedCapacity : public F
{
public:
    using F::F;
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener)
    {
        *io_length = FIXED;
        F::operator()(in_source, in_sourceLength, out_target, io_length, in_listener);
    }
};

template <int32_t S, int32_t C>
std::unique_ptr<ISqlToCBulkConverter> BuildBulk(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target,
                                                const IConversionSettings* in_settings)
{
    const SqlToCFunctorContext context = MakeContext(in_source, in_target, in_settings, S, C);
    if constexpr (IsTextCellPair(S, C))
        return std::make_unique<SqlToCBulkConverter<TextCellFunctor>>(context);
    else if constexpr (C == TDW_C_CHAR || C == TDW_C_WCHAR || C == TDW_C_BINARY)
        return std::make_unique<SqlToCBulkConverter<FunctorOf<S, C>>>(context);
    else
        return std::make_unique<
            SqlToCBulkConverter<FixedCapacity<FunctorOf<S, C>, static_cast<int64_t>(sizeof(TargetValue<C>))>>>(context);
}

template <int32_t S, int32_t C>
constexpr SqlToCBulkBuilderFunc BulkBuilderOf()
{
    if constexpr (!BulkSupported(S, C))
        return nullptr;
    else if constexpr (IsTextCellPair(S, C))
        return &BuildBulk<S, C>;
    else
    {
        static_assert(!std::is_void_v<FunctorOf<S, C>>, "a supported pair without functor");
        return &BuildBulk<S, C>;
    }
}

// One row of the bulk table per SQL code from 39, one column per C code 0 to 37.
inline constexpr int32_t BULK_C_CODES = TDW_C_CUSTOM + 1;
using BulkTable = std::array<SqlToCBulkBuilderFunc, (TDW_SQL_CUSTOM - TDW_SQL_CHAR + 1) * BULK_C_CODES>;
constexpr std::size_t BulkCell(int32_t s, int32_t c)
{
    return static_cast<std::size_t>((s - TDW_SQL_CHAR) * BULK_C_CODES + c);
}

template <int32_t FIRST, int32_t LAST>
void FillBulkRange(BulkTable& io_table)
{
    [&]<int32_t... I>(std::integer_sequence<int32_t, I...>)
    {
        (
            [&]<int32_t S>(std::integral_constant<int32_t, S>) {
                [&]<int32_t... C>(std::integer_sequence<int32_t, C...>)
                {
                    ((io_table[BulkCell(S, C)] = BulkBuilderOf<S, C>()), ...);
                }
                (std::make_integer_sequence<int32_t, BULK_C_CODES>());
            }(std::integral_constant<int32_t, FIRST + I>()),
            ...);
    }
    (std::make_integer_sequence<int32_t, LAST - FIRST + 1>());
}

void FillBulkCharacterRows(BulkTable& io_table);
void FillBulkNumberRows(BulkTable& io_table);
void FillBulkDateTimeBinaryGuidRows(BulkTable& io_table);
void FillBulkIntervalRows(BulkTable& io_table);
} // namespace Corvo::Support::SqlToCPairs
