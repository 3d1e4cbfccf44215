/*
 * Implements a calendar date with a signed year from -9999 to 9999 and no year 0, plus a month and
 * day. Dates are parsed from fixed-width text, formatted back, validated, and moved by days,
 * months or years. Parsing checks only shape and digits, and range checks come from IsValid, which
 * constructors call when asked to throw. Day arithmetic walks month by month and skips year 0,
 * while month and year arithmetic go through GetAddYearResult and clamp the day to the end of the
 * month. Dates also yield a day count from 1899-12-30, a hash, and a fixed-length sort key that
 * one constructor reads back.
 */
#include "TypedDataWrapper/TDWDate.h"

#include <cstdio>
#include <cstring>

#include "ByteHash.h"
#include "TypedDataWrapper/DataTypeUtilities.h"
#include "TypedDataWrapper/SortKey.h"
#include "Exceptions/SupportErrors.h"
#include "tools/ascii.h"

namespace Corvo::Support {
namespace {
constexpr uint16_t DAYS_IN_MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before each month's first day in a non-leap year; GetDayNumber adds one after February in
// leap years.
constexpr int32_t CUMULATIVE_DAYS[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

using Ascii::IsDigit;

// Leap years counted astronomically from year 1 through year y (y may be <= 0).
int64_t LeapsThrough(int64_t y)
{
    // floorDiv rounds toward negative infinity so the counts stay right below year 1. For example,
    // LeapsThrough(-1) is -1, because astronomical year 0 is a leap year.
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400);
}

std::string FieldsText(int32_t in_year, uint32_t in_month, uint32_t in_day)
{
    char buffer[48];
    // %.4d zero-pads to four digits after any sign, so year -12, month 3 and day 4 give
    // -0012-03-04.
    std::snprintf(buffer, sizeof(buffer), "%.4d-%.2u-%.2u", in_year, in_month, in_day);
    return buffer;
}
} // namespace

TDWDate::TDWDate(int16_t in_year, uint16_t in_month, uint16_t in_day) : Year(in_year), Month(in_month), Day(in_day)
{
    // Unlike the text constructors, this one always validates and throws.
    if (!IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_DATETIME_VALUE);
    }
}

// Starts from the default date and then parses. Without in_throwOnError, an invalid result is kept
// for the caller to test with IsValid.
TDWDate::TDWDate(const char* in_value, size_t in_length, bool in_throwOnError) : TDWDate()
{
    Set(in_value, in_length, in_throwOnError);
    if (in_throwOnError && !IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_DATE_VALUE, {std::string(in_value, in_length)});
    }
}

TDWDate::TDWDate(const std::string& in_value, bool in_throwOnError)
    : TDWDate(in_value.data(), in_value.size(), in_throwOnError)
{}

// A null pointer becomes an empty string, which Set rejects as a format error.
TDWDate::TDWDate(const char* in_value, bool in_throwOnError)
    : TDWDate(in_value ? in_value : "", in_value ? std::strlen(in_value) : 0, in_throwOnError)
{}

TDWDate::TDWDate(const uint8_t* in_sortKeyBuff, size_t in_length, bool in_throwOnError)
{
    CORVO_ASSERT(in_sortKeyBuff);
    CORVO_ASSERT(in_length == TDWDate::SORTKEY_LENGTH);
    // Reads the fields in the order GetSortKey writes them: year, month, day.
    const uint8_t* p = ReadSortKeyInteger(Year, in_sortKeyBuff);
    p = ReadSortKeyInteger(Month, p);
    ReadSortKeyInteger(Day, p);
    if (in_throwOnError && !IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_DATETIME_VALUE);
    }
}

void TDWDate::Set(const char* in_value, bool in_throwOnError)
{
    Set(in_value, in_value ? std::strlen(in_value) : 0, in_throwOnError);
}

void TDWDate::Set(const char* in_value, size_t in_length, bool in_throwOnError)
{
    // On failure, throws the matching error if asked; otherwise it stores sentinel fields that
    // IsValid rejects.
    auto fail = [&](SupportErrorType in_code) {
        if (in_throwOnError)
        {
            Errors::ThrowSupport(in_code, {in_value ? std::string(in_value, in_length) : std::string()});
        }
        Year = 32767;
        Month = 65535;
        Day = 65535;
    };
    if (nullptr == in_value)
    {
        return fail(SI_ERR_INVALID_DATE_FORMAT);
    }
    // An optional leading minus is skipped and later negates the year. The rest must be exactly 10
    // characters, with separators at offsets 4 and 7.
    const size_t n = (in_length > 0 && '-' == in_value[0]) ? 1 : 0;
    const char* t = in_value + n;
    if (in_length != 10 + n || TDW_DATE_SEPARATOR != t[4] || TDW_DATE_SEPARATOR != t[7])
    {
        return fail(SI_ERR_INVALID_DATE_FORMAT);
    }
    if (!IsDigit(t[0]) || !IsDigit(t[1]) || !IsDigit(t[2]) || !IsDigit(t[3]) || !IsDigit(t[5]) || !IsDigit(t[6]) ||
        !IsDigit(t[8]) || !IsDigit(t[9]))
    {
        return fail(SI_ERR_INVALID_DATE_VALUE);
    }
    // Only shape and digits are checked here. Month 13 or 31 February parse fine and are left for
    // IsValid to reject.
    const int32_t year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
    Year = static_cast<int16_t>(n ? -year : year);
    Month = static_cast<uint16_t>((t[5] - '0') * 10 + (t[6] - '0'));
    Day = static_cast<uint16_t>((t[8] - '0') * 10 + (t[9] - '0'));
}

std::string TDWDate::ToString() const
{
    if (!IsValid())
    {
        Errors::ThrowInvalidOperation("ToString", __FILE__, __LINE__);
    }
    return FieldsText(Year, Month, Day);
}

bool TDWDate::IsLeapYear(int32_t in_year)
{
    // Shifts years to astronomical numbering first, so year -1, the year before 1, counts as a
    // leap year.
    const int32_t y = in_year <= 0 ? in_year + 1 : in_year;
    return 0 == y % 4 && (0 != y % 100 || 0 == y % 400);
}

uint16_t TDWDate::GetDaysInMonth(int32_t in_year, uint16_t in_month)
{
    // Requires a month in 1..12; IsValid checks that before calling here.
    return (2 == in_month && IsLeapYear(in_year)) ? 29 : DAYS_IN_MONTH[in_month - 1];
}

bool TDWDate::IsValid(int32_t in_year, int32_t in_month, int32_t in_day)
{
    // Year 0 does not exist, and the day must fit the month, so 29 February passes only in leap
    // years.
    return 0 != in_year && in_year >= -9999 && in_year <= 9999 && in_month >= 1 && in_month <= 12 && in_day >= 1 &&
           in_day <= GetDaysInMonth(in_year, static_cast<uint16_t>(in_month));
}

double TDWDate::GetDayNumber() const
{
    // Astronomical year; 1899-12-30 is day 0.
    const int64_t y = Year <= 0 ? Year + 1 : Year;
    const int64_t daysBeforeYear = (y - 1) * 365 + LeapsThrough(y - 1);
    int64_t days = daysBeforeYear + CUMULATIVE_DAYS[Month - 1] + (Month > 2 && IsLeapYear(Year) ? 1 : 0) + (Day - 1);
    // Day number of 1899-12-30 counted the same way.
    constexpr int64_t EPOCH = 1898 * 365 + (1898 / 4 - 1898 / 100 + 1898 / 400) + 334 + 29;
    // For example, 1900-01-01 lies 365 days past the start of 1899, while the epoch lies 363 days
    // past it, giving day number 2.
    return static_cast<double>(days - EPOCH);
}

void TDWDate::CheckValid() const
{
    if (!IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_DATE_VALUE, {FieldsText(Year, Month, Day)});
    }
}

TDWDate TDWDate::AddDays(int64_t in_days) const
{
    CheckValid();
    TDWDate d(*this);
    int64_t n = in_days;
    while (n > 0)
    {
        // Moving left days lands on the 1st of the next month: from 30 January, left is 2. A
        // smaller n stays within the month, so 30 January + 5 ends on 4 February in a non-leap
        // year.
        const int64_t left = GetDaysInMonth(d.Year, d.Month) - d.Day + 1;
        if (n < left)
        {
            d.Day = static_cast<uint16_t>(d.Day + n);
            break;
        }
        d.Day = 1;
        if (12 == d.Month)
        {
            d.Month = 1;
            // December of year -1 rolls into year 1, skipping year 0.
            d.Year = static_cast<int16_t>(-1 == d.Year ? 1 : d.Year + 1);
        }
        else
        {
            ++d.Month;
        }
        n -= left;
        if (d.Year > 9999)
        {
            // Far past the last valid date: nothing further can become valid again.
            break;
        }
    }
    return d;
}

TDWDate TDWDate::SubtractDays(int64_t in_days) const
{
    CheckValid();
    TDWDate d(*this);
    int64_t n = in_days;
    while (n > 0)
    {
        // Moving back d.Day days lands on the previous month's last day. For example, 3 March - 5
        // steps to 28 February with 2 days left, ending on 26 February in a non-leap year.
        if (n < d.Day)
        {
            d.Day = static_cast<uint16_t>(d.Day - n);
            break;
        }
        const uint16_t oldDay = d.Day;
        if (1 == d.Month)
        {
            d.Month = 12;
            // Year 1 rolls back to -1, skipping year 0.
            d.Year = static_cast<int16_t>(1 == d.Year ? -1 : d.Year - 1);
        }
        else
        {
            --d.Month;
        }
        d.Day = GetDaysInMonth(d.Year, d.Month);
        n -= oldDay;
        // Stops once past the lower range so the loop ends; operator+ then rejects the result.
        if (d.Year < -9999)
        {
            break;
        }
    }
    return d;
}

TDWDate TDWDate::operator+(int64_t in_days) const
{
    // Negative counts go to SubtractDays. INT64_MIN cannot be negated, so it becomes INT64_MAX,
    // which still runs out of range and throws.
    const TDWDate d = in_days < 0 ? SubtractDays(in_days == INT64_MIN ? INT64_MAX : -in_days) : AddDays(in_days);
    if (!d.IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_DATE_VALUE, {FieldsText(d.Year, d.Month, d.Day)});
    }
    return d;
}

int16_t TDWDate::GetAddYearResult(int32_t in_year, int64_t in_years)
{
    // The bounds keep the sum small, and the result then skips year 0: -3 + 5 gives 3, and 1 - 1
    // gives -1.
    if (in_year < -9999 || in_year > 9999 || in_years < -20000 || in_years > 20000)
    {
        Errors::ThrowSupport(SI_ERR_DATETIME_FIELD_OVERFLOW);
    }
    int64_t r = in_year + in_years;
    if (in_year < 0 && r >= 0)
    {
        ++r;
    }
    else if (in_year > 0 && r <= 0)
    {
        --r;
    }
    if (r < -9999 || r > 9999)
    {
        Errors::ThrowSupport(SI_ERR_DATETIME_FIELD_OVERFLOW);
    }
    return static_cast<int16_t>(r);
}

TDWDate TDWDate::AddMonths(int64_t in_months) const
{
    CheckValid();
    // ±240000 months is ±20000 years, matching GetAddYearResult's limit.
    if (in_months > 240000 || in_months < -240000)
    {
        Errors::ThrowSupport(SI_ERR_DATETIME_FIELD_OVERFLOW);
    }
    const int64_t m = Month + in_months;
    int64_t yearChange = 0;
    TDWDate d(*this);
    if (m <= 0)
    {
        // An m of 0 or below maps back into 1..12 with a year borrow. January - 1 gives m 0, month
        // 12 and a year change of -1, while m of -11 gives month 1 and -1.
        d.Month = static_cast<uint16_t>(m % 12 + 12);
        yearChange = m / 12 - 1;
    }
    else if (m >= 13)
    {
        // An m of 13 or more wraps around, so 14 gives February one year later.
        d.Month = static_cast<uint16_t>((m - 1) % 12 + 1);
        yearChange = (m - 1) / 12;
    }
    else
    {
        d.Month = static_cast<uint16_t>(m);
    }
    d.Year = GetAddYearResult(Year, yearChange);
    // Clamps cases such as 31 January + 1 month to 28 or 29 February, then validates.
    d.ClampToLastDayOfMonth();
    return d;
}

TDWDate TDWDate::AddYears(int64_t in_years) const
{
    CheckValid();
    TDWDate d(*this);
    d.Year = GetAddYearResult(Year, in_years);
    d.ClampToLastDayOfMonth();
    return d;
}

void TDWDate::ClampToLastDayOfMonth()
{
    CORVO_ASSERT(1 <= Month && 12 >= Month);
    const uint16_t last = GetDaysInMonth(Year, Month);
    if (Day > last)
    {
        Day = last;
    }
    CheckValid();
}

TDWDate& TDWDate::operator-()
{
    Year = static_cast<int16_t>(-Year);
    CheckValid();
    return *this;
}

uint64_t TDWDate::GetHashCode(uint32_t in_seed) const
{
    // The six field bytes as held in memory.
    uint8_t fields[6];
    std::memcpy(fields, &Year, 2);
    std::memcpy(fields + 2, &Month, 2);
    std::memcpy(fields + 4, &Day, 2);
    return HashBytes(fields, sizeof(fields), in_seed);
}

size_t TDWDate::GetSortKey(uint8_t* io_buffer, size_t in_length) const
{
    CORVO_ASSERT(io_buffer);
    CORVO_ASSERT(in_length >= TDWDate::SORTKEY_LENGTH);
    // Writes year, month and day in the order the sort-key constructor reads them back; the buffer
    // must hold SORTKEY_LENGTH bytes.
    uint8_t* p = WriteSortKeyInteger(Year, io_buffer);
    p = WriteSortKeyInteger(Month, p);
    WriteSortKeyInteger(Day, p);
    return SORTKEY_LENGTH;
}
} // namespace Corvo::Support
