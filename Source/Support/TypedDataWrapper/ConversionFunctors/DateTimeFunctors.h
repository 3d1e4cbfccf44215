// Functors of the DATE, TIME and TIMESTAMP sources: text in the ODBC literal forms and the ODBC
// date, time and timestamp structures.
#pragma once

#include <string>

#include "TypedDataWrapper/ConversionFunctors/ConversionCore.h"

namespace Corvo::Support::Conv {
inline int16_t ClampFractionDigits(int32_t in_precision)
{
    return static_cast<int16_t>(in_precision < 0 ? 0 : (in_precision > 9 ? 9 : in_precision));
}

// The literal text of a value, and how many leading characters must reach the application (the
// fraction digits after them may be cut).
struct DateTimeText
{
    ShortText text;
    size_t mandatory = 0;
    bool valid = true;
    // Digits beyond the nanosecond were lost before the text was made.
    bool finer = false;
};
// Whether a time or timestamp source had digits beyond the nanosecond (see SqlToCConverter.h).
template <typename T>
bool HasFinerDigits(int64_t in_sourceLength)
{
    return in_sourceLength > static_cast<int64_t>(sizeof(T));
}
// Any calendar date the value's fields hold, years beyond four digits with their sign as the
// server writes them (+10000-01-01).
DateTimeText DateText(const TDWDate& in_value);
DateTimeText TimeText(const TDWTime& in_value, int16_t in_precision, bool in_keepZeroFraction);
DateTimeText TimestampText(const TDWTimestamp& in_value, int16_t in_precision, bool in_keepZeroFraction);
// Invalid values give 22008; a cut keeps every field before the fraction and posts 01004 (so does
// a text that lost digits before it was made); the length is always the whole text's.
void DeliverDateTimeText(const DateTimeText& in_text, const TextTarget& in_to, void* out_target, int64_t* io_length,
                         Listener& in_listener);

template <int32_t S, bool WIDE>
class DateTimeToTextFunctor
{
public:
    explicit DateTimeToTextFunctor(const SqlToCFunctorContext& in_context)
        : m_to(MakeTextTarget(WIDE, in_context.target)),
          m_precision(ClampFractionDigits(in_context.source.GetPrecision())),
          m_keepZeroFraction(S == TDW_SQL_TYPE_TIME ? ReadSettings(in_context.settings).keepTimeFractionZero
                                                    : ReadSettings(in_context.settings).keepTimestampFractionZero)
    {}
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener)
    {
        DateTimeText text;
        if constexpr (S == TDW_SQL_TYPE_DATE)
            text = DateText(*static_cast<const TDWDate*>(in_source));
        else if constexpr (S == TDW_SQL_TYPE_TIME)
        {
            text = TimeText(*static_cast<const TDWTime*>(in_source), m_precision, m_keepZeroFraction);
            text.finer = HasFinerDigits<TDWTime>(in_sourceLength);
        }
        else
        {
            text = TimestampText(*static_cast<const TDWTimestamp*>(in_source), m_precision, m_keepZeroFraction);
            text.finer = HasFinerDigits<TDWTimestamp>(in_sourceLength);
        }
        DeliverDateTimeText(text, m_to, out_target, io_length, in_listener);
    }

private:
    TextTarget m_to;
    int16_t m_precision;
    bool m_keepZeroFraction;
};

// Today's local calendar date, for a TIME read into a timestamp.
void LocalToday(SQLSMALLINT& out_year, SQLUSMALLINT& out_month, SQLUSMALLINT& out_day);
// The fraction cut to the digits of the precision; true when something non-zero went.
bool CutFraction(SQLUINTEGER& io_fraction, int16_t in_precision);

template <int32_t S, int32_t C>
class DateTimeToStructFunctor
{
public:
    using To = TargetValue<C>;
    static constexpr bool READS_CLOCK = S == TDW_SQL_TYPE_TIME && C == TDW_C_TYPE_TIMESTAMP;
    explicit DateTimeToStructFunctor(const SqlToCFunctorContext& in_context)
        : m_sourcePrecision(ClampFractionDigits(in_context.source.GetPrecision())),
          m_targetPrecision(ClampFractionDigits(in_context.target.GetPrecision()))
    {
        if constexpr (READS_CLOCK)
            BeginChunk();
    }
    // A DATE into a date or timestamp structure: the fields themselves, nothing to report.
    static void Copy(const void* in_source,
                     void* out_target) requires(S == TDW_SQL_TYPE_DATE &&
                                                (C == TDW_C_TYPE_DATE || C == TDW_C_TYPE_TIMESTAMP))
    {
        const auto& d = *static_cast<const TDWDate*>(in_source);
        To result;
        std::memset(&result, 0, sizeof(result));
        result.year = d.Year;
        result.month = d.Month;
        result.day = d.Day;
        StoreFixed(out_target, result);
    }
    // A TIME read into a timestamp takes today's date: read once per conversion call (one value,
    // or one chunk of a column), never per row.
    void BeginChunk() requires READS_CLOCK { LocalToday(m_today.year, m_today.month, m_today.day); }
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener)
    {
        if (!BeginFixed<To>(out_target, io_length, in_listener))
            return;
        To result;
        std::memset(&result, 0, sizeof(result));
        bool truncated = HasFinerDigits<SourceValue<S>>(in_sourceLength) && S != TDW_SQL_TYPE_DATE;
        if constexpr (S == TDW_SQL_TYPE_DATE)
        {
            const auto& d = *static_cast<const TDWDate*>(in_source);
            result.year = d.Year;
            result.month = d.Month;
            result.day = d.Day;
        }
        else if constexpr (S == TDW_SQL_TYPE_TIME)
        {
            const auto& t = *static_cast<const TDWTime*>(in_source);
            if (!TDWTime::IsValid(t.Hour, t.Minute, t.Second, 0))
                return PostDatetimeOverflow(in_listener);
            result.hour = t.Hour;
            result.minute = t.Minute;
            result.second = t.Second;
            if constexpr (C == TDW_C_TYPE_TIME)
            {
                truncated = truncated || 0 != t.Fraction;
            }
            else
            {
                result.year = m_today.year;
                result.month = m_today.month;
                result.day = m_today.day;
                result.fraction = t.Fraction;
                truncated = CutFraction(result.fraction, m_targetPrecision) || truncated;
            }
        }
        else
        {
            const auto& t = *static_cast<const TDWTimestamp*>(in_source);
            if constexpr (C == TDW_C_TYPE_DATE)
            {
                result.year = t.Year;
                result.month = t.Month;
                result.day = t.Day;
                truncated = truncated || 0 != t.Hour || 0 != t.Minute || 0 != t.Second || 0 != t.Fraction;
            }
            else if constexpr (C == TDW_C_TYPE_TIME)
            {
                result.hour = t.Hour;
                result.minute = t.Minute;
                result.second = t.Second;
                truncated = truncated || 0 != t.Fraction;
            }
            else
            {
                result.year = t.Year;
                result.month = t.Month;
                result.day = t.Day;
                result.hour = t.Hour;
                result.minute = t.Minute;
                result.second = t.Second;
                result.fraction = t.Fraction;
                truncated = CutFraction(result.fraction, m_sourcePrecision) || truncated;
            }
        }
        if (truncated)
            PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
        StoreFixed(out_target, result);
    }

private:
    int16_t m_sourcePrecision;
    int16_t m_targetPrecision;
    struct
    {
        SQLSMALLINT year = 0;
        SQLUSMALLINT month = 0;
        SQLUSMALLINT day = 0;
    } m_today;
};
} // namespace Corvo::Support::Conv
