/*
 * Implements the epoch conversions with closed-form calendar arithmetic. DaysOf counts the days of
 * a year, month and day, and CivilFromDays inverts that count by 400-year eras. FloorDivide keeps
 * instants before 1970 on the earlier day. Paths from records to counts refuse only negative
 * years, or, in the file-time variant, out-of-range fields. Paths from counts to records first
 * bound the input so every multiplication stays within 64 bits, then go through
 * ConvertEpochMicrosecondsToTimestampByArithmetic. Every output is written only when the call
 * returns true.
 */
#include "GeneralUtils/DSCalendarConversions.h"

#include <limits>

using Corvo::Support::TDWDate;
using Corvo::Support::TDWTime;
using Corvo::Support::TDWTimestamp;

namespace Corvo::DriverSupport {
namespace {
constexpr std::int64_t SECONDS_PER_DAY = 86400;
// 86,400,000,000 microseconds; the split into a day number and a time within the day divides by
// this.
constexpr std::int64_t MICROSECONDS_PER_DAY = SECONDS_PER_DAY * 1000000;
// Days before each month of a common year.
constexpr std::int64_t DAYS_BEFORE_MONTH[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The Gregorian rule: 2000 and 2024 are leap years, and 1900 is not.
bool IsLeap(std::int64_t in_year)
{
    return (0 == in_year % 400) || ((0 == in_year % 4) && (0 != in_year % 100));
}

// C++ division truncates toward zero, so a negative value with a remainder is moved one step
// lower. For example, -1 / 86,400,000,000 gives quotient 0 and remainder -1, so the result is -1.
std::int64_t FloorDivide(std::int64_t in_value, std::int64_t in_divisor)
{
    const std::int64_t quotient = in_value / in_divisor;
    return ((in_value % in_divisor) < 0) ? quotient - 1 : quotient;
}

// Worked example for 1970-01-01: 719050 + 492 - 19 + 4 - 0 + 0 + 0 + 1 - 719528 = 0. For
// 2000-03-01 it gives 730484 + 59 + 1 + 1 - 719528 = 11017. A month outside 1 to 12 counts as
// January, and the day is not checked, so day 0 or day 32 just shifts the count. A negative year
// is refused by every caller.
std::int64_t DaysOf(std::int64_t in_year, std::int64_t in_month, std::int64_t in_day)
{
    const std::int64_t month = ((in_month >= 1) && (in_month <= 12)) ? in_month : 1;
    return 365 * in_year + in_year / 4 - in_year / 100 + in_year / 400 - (IsLeap(in_year) ? 1 : 0) +
           DAYS_BEFORE_MONTH[month - 1] + (((month > 2) && IsLeap(in_year)) ? 1 : 0) + in_day - 719528;
}

// Year, month and day of a day count, by eras of 146097 days from 0000-03-01.
bool CivilFromDays(std::int64_t in_days, std::int64_t& out_year, std::uint16_t& out_month, std::uint16_t& out_day)
{
    // Worked example for day 0: shifted 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear
    // 306, monthFromMarch 10. That yields day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const std::int64_t shifted = in_days + 719468;
    const std::int64_t era = FloorDivide(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    // yearOfEra stays in 0 to 399 because dayOfEra lies in 0 to 146096 after the floor division.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    out_day = static_cast<std::uint16_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    // Months are counted from March, so indexes 10 and 11 are January and February of the
    // following civil year. That is why the year gains 1 for months up to 2.
    out_month = static_cast<std::uint16_t>((monthFromMarch < 10) ? monthFromMarch + 3 : monthFromMarch - 9);
    out_year = yearOfEra + era * 400 + ((out_month <= 2) ? 1 : 0);
    // Only years in the 16-bit range of the record's Year are accepted. For example, a count
    // landing in year 32768 returns false.
    return (out_year >= std::numeric_limits<std::int16_t>::min()) &&
           (out_year <= std::numeric_limits<std::int16_t>::max());
}

// The fraction is in nanoseconds and is truncated to whole milliseconds. Fields are not
// range-checked, so hour 25 simply adds a day. For example, 01:02:03 with fraction 500,000,000 on
// day 0 gives 3,723,500.
std::int64_t MillisecondsOf(std::int64_t in_days, const TDWTimestamp& in_timestamp)
{
    return (((in_days * 24 + in_timestamp.Hour) * 60 + in_timestamp.Minute) * 60 + in_timestamp.Second) * 1000 +
           in_timestamp.Fraction / 1000000;
}
} // namespace

bool DSCalendarConversions::ConvertDateToDaysSinceEpoch(const TDWDate& in_date, std::int64_t& out_days)
{
    // Year 0 is accepted; only negative years are refused, and out_days is then left as it was.
    if (in_date.Year < 0)
    {
        return false;
    }
    out_days = DaysOf(in_date.Year, in_date.Month, in_date.Day);
    return true;
}

bool DSCalendarConversions::ConvertDaysSinceEpochToDate(std::int64_t in_days, TDWDate& out_date)
{
    // Counts beyond any representable year are refused before the arithmetic could overflow.
    constexpr std::int64_t LIMIT = 366LL * 40000;
    std::int64_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    // The limit is 14,640,000 days, far beyond any 16-bit year, so CivilFromDays' own range check
    // makes the real decision. The limit only keeps its shifts and products well inside 64 bits.
    if ((in_days < -LIMIT) || (in_days > LIMIT) || !CivilFromDays(in_days, year, month, day))
    {
        return false;
    }
    // The record is written only after both checks pass, so a refused count leaves it untouched.
    out_date.Year = static_cast<std::int16_t>(year);
    out_date.Month = month;
    out_date.Day = day;
    return true;
}

bool DSCalendarConversions::ConvertTimeToMillisecondsSinceEpoch(const TDWTime& in_time, std::int64_t& out_milliseconds)
{
    // Fixing the date to 1970-01-01 makes DaysOf return 0, so the result is the time of day alone.
    // For example, 01:02:03.5 gives 3,723,500.
    const TDWTimestamp timestamp(1970, 1, 1, in_time.Hour, in_time.Minute, in_time.Second, in_time.Fraction);
    return ConvertTimestampToMillisecondsSinceEpoch(timestamp, out_milliseconds);
}

bool DSCalendarConversions::ConvertTimestampToMillisecondsSinceEpoch(const TDWTimestamp& in_timestamp,
                                                                     std::int64_t& out_milliseconds)
{
    if (in_timestamp.Year < 0)
    {
        return false;
    }
    out_milliseconds = MillisecondsOf(DaysOf(in_timestamp.Year, in_timestamp.Month, in_timestamp.Day), in_timestamp);
    return true;
}

bool DSCalendarConversions::ConvertTimestampToMillisecondsViaFileTime(const TDWTimestamp& in_timestamp,
                                                                      std::int64_t& out_milliseconds)
{
    // Each field is checked against the calendar. The day is compared with GetDaysInMonth, so
    // February 29 of 2023 is refused. A second of 60 and a fraction of one second or more are
    // refused too. The lower year bound also excludes negative years.
    const bool valid = (in_timestamp.Year >= 1601) && (in_timestamp.Year <= 30827) && (in_timestamp.Month >= 1) &&
                       (in_timestamp.Month <= 12) && (in_timestamp.Day >= 1) &&
                       (in_timestamp.Day <= TDWDate::GetDaysInMonth(in_timestamp.Year, in_timestamp.Month)) &&
                       (in_timestamp.Hour < 24) && (in_timestamp.Minute < 60) && (in_timestamp.Second < 60) &&
                       (in_timestamp.Fraction < 1000000000);
    if (!valid)
    {
        return false;
    }
    out_milliseconds = MillisecondsOf(DaysOf(in_timestamp.Year, in_timestamp.Month, in_timestamp.Day), in_timestamp);
    return true;
}

bool DSCalendarConversions::ConvertMicrosecondsSinceEpochToTimestamp(std::uint64_t in_microseconds,
                                                                     TDWTimestamp& out_timestamp)
{
    // Values above the signed maximum would turn negative in the cast, so they are refused.
    if (in_microseconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    {
        return false;
    }
    return ConvertEpochMicrosecondsToTimestampByArithmetic(static_cast<std::int64_t>(in_microseconds), out_timestamp);
}

bool DSCalendarConversions::ConvertMillisecondsSinceEpochToTimestamp(std::int64_t in_milliseconds,
                                                                     TDWTimestamp& out_timestamp)
{
    // The bound keeps in_milliseconds * 1000 inside the signed 64-bit range on both sides.
    constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max() / 1000;
    if ((in_milliseconds > LIMIT) || (in_milliseconds < -LIMIT))
    {
        return false;
    }
    return ConvertEpochMicrosecondsToTimestampByArithmetic(in_milliseconds * 1000, out_timestamp);
}

bool DSCalendarConversions::ConvertSecondsSinceEpochToTimestamp(std::int64_t in_seconds, TDWTimestamp& out_timestamp)
{
    // The same bound as for milliseconds, scaled so that in_seconds * 1,000,000 cannot overflow.
    constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max() / 1000000;
    if ((in_seconds > LIMIT) || (in_seconds < -LIMIT))
    {
        return false;
    }
    return ConvertEpochMicrosecondsToTimestampByArithmetic(in_seconds * 1000000, out_timestamp);
}

bool DSCalendarConversions::ConvertEpochMicrosecondsToTimestampByArithmetic(std::int64_t in_microseconds,
                                                                            TDWTimestamp& out_timestamp)
{
    TDWDate date;
    // Floor division puts instants just before the epoch on the previous day. For example, -1
    // microsecond falls on day -1, which is 1969-12-31.
    if (!ConvertDaysSinceEpochToDate(FloorDivide(in_microseconds, MICROSECONDS_PER_DAY), date))
    {
        return false;
    }
    // The truncating division makes secondOfDay negative before 1970, and the next line wraps it
    // into 0 to 86399. Worked example for -1 microsecond: seconds -1, secondOfDay -1, daySeconds
    // 86399, which is 23:59:59.
    const std::int64_t secondOfDay = FloorDivide(in_microseconds, 1000000) -
                                     FloorDivide(in_microseconds, 1000000) / SECONDS_PER_DAY * SECONDS_PER_DAY;
    const std::int64_t daySeconds = (secondOfDay < 0) ? secondOfDay + SECONDS_PER_DAY : secondOfDay;
    // The remainder is always 0 to 999,999 because of the floor division. For -1 microsecond it is
    // 999,999.
    const std::int64_t remainder = in_microseconds - FloorDivide(in_microseconds, 1000000) * 1000000;
    out_timestamp.Year = date.Year;
    out_timestamp.Month = date.Month;
    out_timestamp.Day = date.Day;
    out_timestamp.Hour = static_cast<std::uint16_t>(daySeconds / 3600);
    out_timestamp.Minute = static_cast<std::uint16_t>((daySeconds / 60) % 60);
    out_timestamp.Second = static_cast<std::uint16_t>(daySeconds % 60);
    // The record's fraction is in nanoseconds, so microseconds are scaled by 1000. For example,
    // 999,999 becomes 999,999,000.
    out_timestamp.Fraction = static_cast<std::uint32_t>(remainder * 1000);
    return true;
}
} // namespace Corvo::DriverSupport
