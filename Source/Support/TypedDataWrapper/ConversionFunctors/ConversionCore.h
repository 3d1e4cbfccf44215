// What every SQL-to-C functor shares: the results it posts, the type of each source and target
// code, fixed-size writes bounded by the call's capacity, text delivery and the interval kinds.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include <sql.h>
#include <sqlext.h>

#include "Corvo.h"
#include "EncodingType.h"
#include "TypedDataWrapper/ConversionResult.h"
#include "TypedDataWrapper/IConversionResultListener.h"
#include "TypedDataWrapper/SqlToCConverter.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Support::Conv {
using Listener = IConversionResultListener;

// Text of a bounded length (a number, a date, a time) built on the stack: a column converts one
// value per row, and none of them may cost a heap allocation.
template <size_t N>
class InlineText
{
public:
    void push_back(char in_c)
    {
        CORVO_ASSERT(m_size < N);
        m_chars[m_size++] = in_c;
    }
    void append(std::string_view in_text)
    {
        CORVO_ASSERT(m_size + in_text.size() <= N);
        // An empty view may hold no pointer at all, which memcpy must never be given.
        if (in_text.empty())
            return;
        std::memcpy(m_chars + m_size, in_text.data(), in_text.size());
        m_size += in_text.size();
    }
    void append(size_t in_count, char in_c)
    {
        CORVO_ASSERT(m_size + in_count <= N);
        std::memset(m_chars + m_size, in_c, in_count);
        m_size += in_count;
    }
    void insert(size_t in_at, char in_c)
    {
        CORVO_ASSERT(m_size < N && in_at <= m_size);
        std::memmove(m_chars + in_at + 1, m_chars + in_at, m_size - in_at);
        m_chars[in_at] = in_c;
        ++m_size;
    }
    // Room for the caller to write into, then resize to what it wrote.
    char* Buffer() { return m_chars; }
    void resize(size_t in_size)
    {
        CORVO_ASSERT(in_size <= N);
        m_size = in_size;
    }
    static constexpr size_t capacity() { return N; }

    const char* data() const { return m_chars; }
    size_t size() const { return m_size; }
    bool empty() const { return 0 == m_size; }
    char operator[](size_t in_at) const { return m_chars[in_at]; }
    char back() const { return m_chars[m_size - 1]; }
    size_t find(char in_c, size_t in_from = 0) const { return std::string_view(*this).find(in_c, in_from); }
    operator std::string_view() const { return {m_chars, m_size}; }

private:
    char m_chars[N];
    size_t m_size = 0;
};
// Numbers, dates and times as text: the longest, a timestamp of a year with sign and nanoseconds,
// or a double in 17 significant digits with a three-digit exponent, stays well below.
using ShortText = InlineText<64>;

inline void PostOutOfRange(Listener& l, int32_t in_info)
{
    l.PostResult(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(in_info));
}
inline void PostFraction(Listener& l, int32_t in_info)
{
    l.PostResult(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(in_info));
}
inline void PostIntervalOverflow(Listener& l, int32_t in_info)
{
    l.PostResult(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(in_info));
}
inline void PostStringTruncation(Listener& l)
{
    l.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION());
}
inline void PostInvalidChar(Listener& l)
{
    l.PostResult(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
}
inline void PostDatetimeOverflow(Listener& l)
{
    l.PostResult(ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
}
// The information of a fractional truncation: 1 for a value of zero or more, 0 below zero.
inline int32_t FracInfo(bool in_negative)
{
    return in_negative ? 0 : 1;
}
// The information of an overflow: 0 above the range, 1 below it.
inline int32_t RangeInfo(bool in_negative)
{
    return in_negative ? 1 : 0;
}

// The in-memory value of each SQL source code.
template <int32_t S>
constexpr auto SourceTag()
{
    if constexpr (S == TDW_SQL_BIT || S == TDW_SQL_UTINYINT)
        return std::type_identity<uint8_t>{};
    else if constexpr (S == TDW_SQL_STINYINT)
        return std::type_identity<int8_t>{};
    else if constexpr (S == TDW_SQL_SSMALLINT)
        return std::type_identity<int16_t>{};
    else if constexpr (S == TDW_SQL_USMALLINT)
        return std::type_identity<uint16_t>{};
    else if constexpr (S == TDW_SQL_SINTEGER)
        return std::type_identity<int32_t>{};
    else if constexpr (S == TDW_SQL_UINTEGER)
        return std::type_identity<uint32_t>{};
    else if constexpr (S == TDW_SQL_SBIGINT)
        return std::type_identity<int64_t>{};
    else if constexpr (S == TDW_SQL_UBIGINT)
        return std::type_identity<uint64_t>{};
    else if constexpr (S == TDW_SQL_REAL)
        return std::type_identity<float>{};
    else if constexpr (S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE)
        return std::type_identity<double>{};
    else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL)
        return std::type_identity<TDWExactNumericType>{};
    else if constexpr (S == TDW_SQL_TYPE_DATE)
        return std::type_identity<TDWDate>{};
    else if constexpr (S == TDW_SQL_TYPE_TIME)
        return std::type_identity<TDWTime>{};
    else if constexpr (S == TDW_SQL_TYPE_TIMESTAMP)
        return std::type_identity<TDWTimestamp>{};
    else if constexpr (S == TDW_SQL_GUID)
        return std::type_identity<TDWGuid>{};
    else
        return std::type_identity<void>{};
}
template <int32_t S>
using SourceValue = typename decltype(SourceTag<S>())::type;

// The C value of each fixed-size target code.
template <int32_t C>
constexpr auto TargetTag()
{
    if constexpr (C == TDW_C_BIT || C == TDW_C_UTINYINT)
        return std::type_identity<uint8_t>{};
    else if constexpr (C == TDW_C_STINYINT || C == TDW_C_TINYINT)
        return std::type_identity<int8_t>{};
    else if constexpr (C == TDW_C_SSHORT || C == TDW_C_SHORT)
        return std::type_identity<int16_t>{};
    else if constexpr (C == TDW_C_USHORT)
        return std::type_identity<uint16_t>{};
    else if constexpr (C == TDW_C_SLONG || C == TDW_C_LONG)
        return std::type_identity<int32_t>{};
    else if constexpr (C == TDW_C_ULONG)
        return std::type_identity<uint32_t>{};
    else if constexpr (C == TDW_C_SBIGINT)
        return std::type_identity<int64_t>{};
    else if constexpr (C == TDW_C_UBIGINT)
        return std::type_identity<uint64_t>{};
    else if constexpr (C == TDW_C_FLOAT)
        return std::type_identity<float>{};
    else if constexpr (C == TDW_C_DOUBLE)
        return std::type_identity<double>{};
    else if constexpr (C == TDW_C_NUMERIC)
        return std::type_identity<SQL_NUMERIC_STRUCT>{};
    else if constexpr (C == TDW_C_TYPE_DATE)
        return std::type_identity<SQL_DATE_STRUCT>{};
    else if constexpr (C == TDW_C_TYPE_TIME)
        return std::type_identity<SQL_TIME_STRUCT>{};
    else if constexpr (C == TDW_C_TYPE_TIMESTAMP)
        return std::type_identity<SQL_TIMESTAMP_STRUCT>{};
    else if constexpr (C >= TDW_C_INTERVAL_DAY && C <= TDW_C_INTERVAL_YEAR_TO_MONTH)
        return std::type_identity<SQL_INTERVAL_STRUCT>{};
    else if constexpr (C == TDW_C_GUID)
        return std::type_identity<SQLGUID>{};
    else
        return std::type_identity<void>{};
}
template <int32_t C>
using TargetValue = typename decltype(TargetTag<C>())::type;

static_assert(sizeof(SQL_NUMERIC_STRUCT) == 19 && sizeof(SQL_INTERVAL_STRUCT) == 28 && sizeof(SQLGUID) == 16 &&
              sizeof(SQL_TIMESTAMP_STRUCT) == 16 && sizeof(SQL_DATE_STRUCT) == 6 && sizeof(SQL_TIME_STRUCT) == 6);

constexpr bool IsIntegerTarget(int32_t c)
{
    return c >= TDW_C_STINYINT && c <= TDW_C_LONG;
}
constexpr bool IsIntervalTarget(int32_t c)
{
    return c >= TDW_C_INTERVAL_DAY && c <= TDW_C_INTERVAL_YEAR_TO_MONTH;
}
// The families of SQL types, whichever side of a conversion they stand on.
constexpr bool IsIntervalSql(int32_t s)
{
    return s >= TDW_SQL_INTERVAL_DAY && s <= TDW_SQL_INTERVAL_YEAR_TO_MONTH;
}
constexpr bool IsCharacterSql(int32_t s)
{
    return s >= TDW_SQL_CHAR && s <= TDW_SQL_WLONGVARCHAR;
}
constexpr bool IsWideSql(int32_t s)
{
    return s >= TDW_SQL_WCHAR && s <= TDW_SQL_WLONGVARCHAR;
}
constexpr bool IsBinarySql(int32_t s)
{
    return s >= TDW_SQL_BINARY && s <= TDW_SQL_LONGVARBINARY;
}
constexpr bool IsIntegerSql(int32_t s)
{
    return s >= TDW_SQL_STINYINT && s <= TDW_SQL_UBIGINT;
}
constexpr bool IsApproxSql(int32_t s)
{
    return s >= TDW_SQL_REAL && s <= TDW_SQL_DOUBLE;
}
constexpr bool IsExactSql(int32_t s)
{
    return s == TDW_SQL_NUMERIC || s == TDW_SQL_DECIMAL;
}

// The thirteen interval kinds, in the alphabetical order both the SQL codes (65 to 77) and the C
// codes (21 to 33) follow. Day-time units: 0 day, 1 hour, 2 minute, 3 second; year-month units:
// 0 year, 1 month.
struct IntervalKind
{
    int32_t odbcCode;
    bool yearMonth;
    int32_t first;
    int32_t last;
    bool fraction;
    uint32_t wholeFields;
};
inline constexpr IntervalKind INTERVAL_KINDS[13] = {
    {SQL_IS_DAY, false, 0, 0, false, 1},
    {SQL_IS_DAY_TO_HOUR, false, 0, 1, false, 2},
    {SQL_IS_DAY_TO_MINUTE, false, 0, 2, false, 3},
    {SQL_IS_DAY_TO_SECOND, false, 0, 3, true, 4},
    {SQL_IS_HOUR, false, 1, 1, false, 1},
    {SQL_IS_HOUR_TO_MINUTE, false, 1, 2, false, 2},
    {SQL_IS_HOUR_TO_SECOND, false, 1, 3, true, 3},
    {SQL_IS_MINUTE, false, 2, 2, false, 1},
    {SQL_IS_MINUTE_TO_SECOND, false, 2, 3, true, 2},
    {SQL_IS_MONTH, true, 1, 1, false, 1},
    {SQL_IS_SECOND, false, 3, 3, true, 1},
    {SQL_IS_YEAR, true, 0, 0, false, 1},
    {SQL_IS_YEAR_TO_MONTH, true, 0, 1, false, 2},
};
constexpr const IntervalKind& KindOfSqlInterval(int32_t s)
{
    return INTERVAL_KINDS[s - TDW_SQL_INTERVAL_DAY];
}
constexpr const IntervalKind& KindOfCInterval(int32_t c)
{
    return INTERVAL_KINDS[c - TDW_C_INTERVAL_DAY];
}
constexpr bool IsSingleFieldInterval(const IntervalKind& k)
{
    return k.first == k.last;
}
// The number of units of the last unit in one of unit u (day-time: 1440 minutes in a day).
constexpr uint64_t UnitFactor(bool in_yearMonth, int32_t in_from, int32_t in_to)
{
    constexpr uint64_t DT[4] = {86400, 3600, 60, 1};
    constexpr uint64_t YM[2] = {12, 1};
    return in_yearMonth ? YM[in_from] / YM[in_to] : DT[in_from] / DT[in_to];
}

// An interval value of any kind, fields by unit.
struct IntervalFields
{
    uint32_t unit[4] = {};
    uint32_t fraction = 0;
    bool negative = false;
};
// A cleared interval structure of the kind, with its type code and sign.
inline SQL_INTERVAL_STRUCT MakeInterval(const IntervalKind& in_kind, bool in_negative)
{
    SQL_INTERVAL_STRUCT result;
    std::memset(&result, 0, sizeof(result));
    result.interval_type = static_cast<SQLINTERVAL>(in_kind.odbcCode);
    result.interval_sign = in_negative ? SQL_TRUE : SQL_FALSE;
    return result;
}
// The field of a unit: year and month, or day, hour, minute and second.
inline SQLUINTEGER& IntervalUnit(SQL_INTERVAL_STRUCT& io_value, const IntervalKind& in_kind, int32_t in_unit)
{
    return in_kind.yearMonth ? (0 == in_unit ? io_value.intval.year_month.year : io_value.intval.year_month.month)
                             : (&io_value.intval.day_second.day)[in_unit];
}

// The five formatting settings as a functor keeps them; without settings the driver's defaults.
struct TextSettings
{
    bool keepLeadingZero = false;
    bool truncateNumStringZero = true;
    bool padLeadingIntervalField = false;
    bool keepTimestampFractionZero = false;
    bool keepTimeFractionZero = false;
};
inline TextSettings ReadSettings(const IConversionSettings* in_settings)
{
    TextSettings result;
    if (in_settings)
    {
        result.keepLeadingZero = in_settings->KeepNumStringLeadingZero();
        result.truncateNumStringZero = in_settings->TruncateNumStringZero();
        result.padLeadingIntervalField = in_settings->PadLeadingIntervalField();
        result.keepTimestampFractionZero = in_settings->KeepTimestampStringFractionZero();
        result.keepTimeFractionZero = in_settings->KeepTimeStringFractionZero();
    }
    return result;
}

// The TDW interval classes keep their fields first and their sign right after them.
IntervalFields ReadIntervalSource(const void* in_source, const IntervalKind& in_kind);

// 10 to the power e for e from 0 to 19; larger exponents give 10^19.
uint64_t Pow10(int32_t in_exponent);
uint32_t CountDigits(uint64_t in_value);

// The byte width of a code unit: 1 for narrow text.
int32_t UnitWidth(EncodingType in_encoding);

// ASCII text widened into code units of the encoding, with a terminator when asked. False, and
// nothing written, when it does not fit the capacity.
bool WriteAscii(const char* in_text, size_t in_length, void* out_target, int64_t in_capacity, EncodingType in_encoding,
                bool in_terminate);

// Where text goes: narrow (one byte per character, encoding ignored) or wide in an encoding.
struct TextTarget
{
    bool wide = false;
    EncodingType encoding = ENC_UTF8;
    int32_t Width() const { return wide ? UnitWidth(encoding) : 1; }
};
// A wide target writes in the encoding of its metadata (the C type metadata factory gives it the
// driver manager's), so one setting decides for every family.
TextTarget MakeTextTarget(bool in_wide, const SqlCTypeMetadata& in_target);

// Text that reaches the application whole or not at all: the length is the text's byte length;
// a target too small for the text and a terminator gets 22003 (information 2) and no byte.
void DeliverWholeText(std::string_view in_text, const TextTarget& in_to, void* out_target, int64_t* io_length,
                      Listener& in_listener);

// Fixed-size targets: the length is the value's size whatever happens; a target narrower than
// the value (only a bulk caller can hand one) gets 22003 with information 2.
template <typename T>
bool BeginFixed(void* out_target, int64_t* io_length, Listener& in_listener)
{
    const int64_t capacity = *io_length;
    *io_length = static_cast<int64_t>(sizeof(T));
    if (out_target && capacity < static_cast<int64_t>(sizeof(T)))
    {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return false;
    }
    return true;
}
// A double as a single: every finite value that rounds to a finite single fits, FLT_MAX's own
// text (3.4028235e38) included, which lies a little above FLT_MAX as a double; the infinities and
// NaN stay what they are. False for a finite value beyond that: it is no single.
inline bool ToSingle(double in_value, float& out_value)
{
    // The midpoint between FLT_MAX and the next power of two rounds to infinity.
    constexpr double LIMIT = 3.4028235677973366e38;
    if (!std::isfinite(in_value))
    {
        out_value = static_cast<float>(in_value);
        return true;
    }
    if (!(in_value < LIMIT && in_value > -LIMIT))
        return false;
    const double clamped =
        in_value > double(FLT_MAX) ? double(FLT_MAX) : (in_value < -double(FLT_MAX) ? -double(FLT_MAX) : in_value);
    out_value = static_cast<float>(clamped);
    return true;
}

// Application buffers need not be aligned: values are copied in whole.
template <typename T>
void StoreFixed(void* out_target, const T& in_value)
{
    if (out_target)
        std::memcpy(out_target, &in_value, sizeof(T));
}
template <typename T>
T LoadSource(const void* in_source)
{
    T value;
    std::memcpy(&value, in_source, sizeof(T));
    return value;
}
} // namespace Corvo::Support::Conv
