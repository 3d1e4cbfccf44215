// Functors of the C-to-SQL direction (parameters). Each source family reads the application's
// value into one of a few neutral forms (a number, an interval, a date-time, text, bytes); the
// writers of each target family take those forms into the SQL value. A family template then joins
// one reader to one writer, so every pair of the table is an instantiation, not a class of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "TypedDataWrapper/CToSqlConverter.h"
#include "TypedDataWrapper/ConversionFunctors/CharParsers.h"
#include "TypedDataWrapper/ConversionFunctors/ConversionCore.h"
#include "WideStreamConverter.h"

namespace Corvo::Support::Conv {
// ---------------------------------------------------------------------------------------------
// Target sizes.

// Interval values hold their fields, the fraction when they have seconds, then the negative flag.
constexpr int64_t IntervalFieldCount(const IntervalKind& in_kind)
{
    return in_kind.wholeFields + (in_kind.fraction ? 1 : 0);
}

// The bytes of each fixed-size SQL value; 0 for the variable-length ones.
constexpr int64_t FixedSqlSize(int32_t s)
{
    if (IsIntervalSql(s))
        return 4 * IntervalFieldCount(KindOfSqlInterval(s)) + 4;
    switch (s)
    {
        case TDW_SQL_BIT:
        case TDW_SQL_STINYINT:
        case TDW_SQL_UTINYINT:
            return 1;
        case TDW_SQL_SSMALLINT:
        case TDW_SQL_USMALLINT:
            return 2;
        case TDW_SQL_SINTEGER:
        case TDW_SQL_UINTEGER:
        case TDW_SQL_REAL:
            return 4;
        case TDW_SQL_SBIGINT:
        case TDW_SQL_UBIGINT:
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            return 8;
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            return 68;
        case TDW_SQL_TYPE_DATE:
            return 6;
        case TDW_SQL_TYPE_TIME:
            return 12;
        case TDW_SQL_TYPE_TIMESTAMP:
            return 16;
        case TDW_SQL_GUID:
            return 20;
        default:
            return 0;
    }
}

// The sizes of the values the SQL data factory makes.
static_assert(FixedSqlSize(TDW_SQL_NUMERIC) == sizeof(TDWExactNumericType) &&
              FixedSqlSize(TDW_SQL_TYPE_DATE) == sizeof(TDWDate) &&
              FixedSqlSize(TDW_SQL_TYPE_TIME) == sizeof(TDWTime) &&
              FixedSqlSize(TDW_SQL_TYPE_TIMESTAMP) == sizeof(TDWTimestamp) &&
              FixedSqlSize(TDW_SQL_GUID) == sizeof(TDWGuid));
static_assert(FixedSqlSize(TDW_SQL_INTERVAL_DAY) == sizeof(TDWSingleFieldInterval) &&
              FixedSqlSize(TDW_SQL_INTERVAL_DAY_TO_HOUR) == sizeof(TDWDayHourInterval) &&
              FixedSqlSize(TDW_SQL_INTERVAL_DAY_TO_MINUTE) == sizeof(TDWDayMinuteInterval) &&
              FixedSqlSize(TDW_SQL_INTERVAL_DAY_TO_SECOND) == sizeof(TDWDaySecondInterval) &&
              FixedSqlSize(TDW_SQL_INTERVAL_HOUR_TO_MINUTE) == sizeof(TDWHourMinuteInterval) &&
              FixedSqlSize(TDW_SQL_INTERVAL_HOUR_TO_SECOND) == sizeof(TDWHourSecondInterval) &&
              FixedSqlSize(TDW_SQL_INTERVAL_MINUTE_TO_SECOND) == sizeof(TDWMinuteSecondInterval) &&
              FixedSqlSize(TDW_SQL_INTERVAL_SECOND) == sizeof(TDWSecondInterval) &&
              FixedSqlSize(TDW_SQL_INTERVAL_YEAR_TO_MONTH) == sizeof(TDWYearMonthInterval));

// Results of the application's own errors, not of its data.
const ConversionResult& MakeInvalidPrecisionResult(); // HY104

// ---------------------------------------------------------------------------------------------
// Character targets.

struct SqlTextTarget
{
    EncodingType encoding = ENC_UTF8;
    int32_t width = 1;
    // In characters; 0 when the application gave none, and then the value's own length counts.
    int64_t columnSize = 0;
};
SqlTextTarget MakeSqlTextTarget(const SqlTypeMetadata& in_target, bool in_wide);
// The bytes to reserve for a text of at most in_maxChars characters.
int64_t TextReserve(const SqlTextTarget& in_to, int64_t in_maxChars);

// ASCII text into a character target, whole: text longer than the column (or the room reserved)
// is refused with 22001 and nothing is written. A cut number or date would be another value.
void DeliverSqlText(const std::string& in_text, const SqlTextTarget& in_to, void* out_target, int64_t* io_length,
                    Listener& in_listener);

// ---------------------------------------------------------------------------------------------
// Numbers.

struct NumberValue
{
    enum Kind : uint8_t
    {
        WHOLE,
        APPROX,
        EXACT
    };
    Kind kind = WHOLE;
    bool negative = false;
    uint64_t magnitude = 0;
    double approx = 0;
    // An approximate value read from FLOAT: its text has the digits of a single.
    bool single = false;
    TDWExactNumericType exact;
};

// The number as a whole value, its fraction cut toward zero (silently, as ODBC allows for exact
// targets); false after a posted result (NaN and overflow 22003).
bool NumberToWhole(const NumberValue& in_value, bool& out_negative, uint64_t& out_magnitude, Listener& in_listener);
template <typename T>
void NumberIntoInteger(const NumberValue& in_value, void* out_target, Listener& in_listener)
{
    bool negative = false;
    uint64_t magnitude = 0;
    if (!NumberToWhole(in_value, negative, magnitude, in_listener))
        return;
    T result;
    if (negative && 0 != magnitude)
    {
        if constexpr (std::is_unsigned_v<T>)
            return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        else
        {
            if (magnitude > uint64_t(std::numeric_limits<T>::max()) + 1)
                return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
            result = static_cast<T>(0 - static_cast<T>(magnitude - 1) - 1);
        }
    }
    else
    {
        if (magnitude > uint64_t(std::numeric_limits<T>::max()))
            return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        result = static_cast<T>(magnitude);
    }
    StoreFixed(out_target, result);
}
void NumberIntoBit(const NumberValue& in_value, void* out_target, Listener& in_listener);
// What a fraction beyond the scale does: a number is cut toward zero (01S07), text is refused
// (22001), as ODBC's numeric and character tables say.
enum class FractionLoss
{
    CUT,
    REFUSE
};
void NumberIntoExact(const NumberValue& in_value, int16_t in_precision, int16_t in_scale, FractionLoss in_loss,
                     void* out_target, Listener& in_listener);
void NumberIntoApprox(const NumberValue& in_value, bool in_single, void* out_target, Listener& in_listener);
// Text of a decimal number without the zeros that end its fraction, nor a point left alone
// ("1.50" is "1.5", "12.00" is "12", ".000" is "0").
void DropFractionZeros(std::string& io_text);
// How approximate values are written: with the significant digits of their type (15, or 7 for a
// single), or with the fewest digits that read back as the same value.
enum class ApproxText : uint8_t
{
    TYPE_DIGITS,
    ROUND_TRIP
};
// Exact values follow the two number-text settings: a leading zero before the point, and a zero
// with a scale written as "0".
std::string NumberText(const NumberValue& in_value, const TextSettings& in_settings = TextSettings(),
                       ApproxText in_approx = ApproxText::TYPE_DIGITS);

// ---------------------------------------------------------------------------------------------
// The interval engine: a value as a total of its smallest unit (months or seconds, with the
// nanoseconds apart), read from any source and written into any interval kind of its class.

struct IntervalValue
{
    bool yearMonth = false;
    bool negative = false;
    uint64_t total = 0;
    uint32_t nanos = 0;
};
// Every field of an interval value of the kind: the whole fields from the leading one on, the
// fraction, the negative flag.
void StoreInterval(void* out_target, const IntervalKind& in_kind, const uint32_t* in_fields, uint32_t in_fraction,
                   bool in_negative);
// An application interval structure of the kind, its fraction in in_precision digits. False
// after a posted result (a field beyond its limit 22015, a precision above 9 HY104).
bool ReadCInterval(const SQL_INTERVAL_STRUCT& in_value, const IntervalKind& in_kind, int16_t in_precision,
                   IntervalValue& out_value, Listener& in_listener);
// Every field of the target is written; a leading field beyond its precision is 22015, a dropped
// fraction digit or trailing field 01S07.
void WriteInterval(const IntervalValue& in_value, const IntervalKind& in_kind, int32_t in_leadingPrecision,
                   int16_t in_fractionPrecision, void* out_target, Listener& in_listener);
// A number into the single-field kind (NaN 22015).
bool NumberToInterval(const NumberValue& in_value, const IntervalKind& in_kind, IntervalValue& out_value,
                      Listener& in_listener);
// A single-field interval as a number (the seconds with their fraction).
NumberValue IntervalToNumber(const IntervalValue& in_value, const IntervalKind& in_kind);
// The leading field takes two digits at least when in_padLeading.
std::string IntervalText(const IntervalValue& in_value, const IntervalKind& in_kind, int16_t in_precision,
                         bool in_padLeading = false);

// ---------------------------------------------------------------------------------------------
// Dates and times.

bool IsValidDate(int32_t in_year, int32_t in_month, int32_t in_day);
bool IsValidTime(uint32_t in_hour, uint32_t in_minute, uint32_t in_second, uint32_t in_fraction);
// Today's date for a time that becomes a timestamp.
SQL_DATE_STRUCT CurrentDate();
// A zero fraction is written (".0") only when in_keepZeroFraction.
std::string TimestampText(const SQL_TIMESTAMP_STRUCT& in_value, bool in_date, bool in_time,
                          bool in_keepZeroFraction = false);
// A fraction in nanoseconds cut to in_precision digits; true when digits were dropped.
bool TruncateNanos(uint32_t& io_nanos, int16_t in_precision);
// The fraction digits a time or timestamp parameter keeps of a value: its precision, of which a
// value fills at most the nine of its nanoseconds (a data source's type may hold more).
inline int16_t KeptFractionDigits(int16_t in_precision)
{
    return (in_precision < 0) ? int16_t{0} : ((in_precision > 9) ? int16_t{9} : in_precision);
}

// ---------------------------------------------------------------------------------------------
// Text and bytes.

// Hexadecimal text into bytes: 22018 for an odd count, an inner blank or a non-hex character,
// 22001 beyond the column size. Returns the bytes written.
int64_t HexToBytes(std::string_view in_text, int64_t in_columnSize, void* out_target, int64_t in_capacity,
                   Listener& in_listener);
// The number of characters of text in an encoding.
int64_t CountCharacters(const void* in_text, int64_t in_length, EncodingType in_encoding);
// A fixed-size SQL value image from C BINARY: false when it is no valid value of the type.
bool IsValidImage(int32_t in_sqlType, const void* in_image, int64_t in_length, bool& out_dateTime);
std::string GuidText(const SQLGUID& in_guid);

// The settings a converter copies when it is made: the registry's when it has any, else those of
// the factory that made the target metadata; the driver's defaults without either.
inline TextSettings ReadCToSqlSettings(const CToSqlFunctorContext& in_context)
{
    return ReadSettings(in_context.settings ? in_context.settings : in_context.target.GetTypeUtilities());
}

inline EncodingType OrDefaultEncoding(int32_t in_encoding, EncodingType in_default)
{
    return ENC_INVALID == in_encoding ? in_default : static_cast<EncodingType>(in_encoding);
}
} // namespace Corvo::Support::Conv
