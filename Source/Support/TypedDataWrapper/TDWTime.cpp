/*
 * Parses, validates, formats and does arithmetic on TIME and TIMESTAMP values held as separate
 * fields, with the fraction in billionths of a second. Both types read their time part with
 * ParseTime, which checks layout and digits but not ranges. So the constructors test IsValid
 * afterwards and throw in throwing mode, while Set alone can leave out-of-range fields in place.
 * Sort keys write and read the fields in one fixed order. Timestamp arithmetic hands date work to
 * TDWDate and time work to TDWTime::AddSeconds, which reports the days crossed so the date can
 * follow.
 */
#include "TypedDataWrapper/TDWTime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "NumberConverter.h"
#include "TypedDataWrapper/SortKey.h"
#include "Exceptions/SupportErrors.h"
#include "tools/ascii.h"

namespace Corvo::Support {
namespace {
// Fraction units per second; a valid Fraction is below this.
constexpr uint32_t NANOS = 1000000000u;

using Ascii::IsDigit;

// FORMAT means a bad length or a misplaced colon; VALUE means a bad digit, point or fraction.
enum class TimeParse
{
    OK,
    FORMAT,
    VALUE
};

// The time part shared by TIME and TIMESTAMP text: hh:mm:ss, optionally '.' and 1 to 9 digits.
// The three two-digit fields are stored before their digits are judged.
TimeParse ParseTime(const char* in_value, size_t in_length, uint16_t& out_hour, uint16_t& out_minute,
                    uint16_t& out_second, uint32_t& out_fraction)
{
    // 8 characters is hh:mm:ss; 18 adds the point and 9 fraction digits.
    if (nullptr == in_value || in_length < 8 || in_length > 18)
    {
        return TimeParse::FORMAT;
    }
    if (':' != in_value[2] || ':' != in_value[5])
    {
        return TimeParse::FORMAT;
    }
    auto pair = [&](size_t i) { return static_cast<uint16_t>((in_value[i] - '0') * 10 + (in_value[i + 1] - '0')); };
    out_hour = pair(0);
    out_minute = pair(3);
    out_second = pair(6);
    bool digits = true;
    for (size_t i : {0, 1, 3, 4, 6, 7})
    {
        digits = digits && IsDigit(in_value[i]);
    }
    if (8 == in_length)
    {
        out_fraction = 0;
    }
    else
    {
        if ('.' != in_value[8])
        {
            return TimeParse::VALUE;
        }
        for (size_t i = 9; i < in_length; ++i)
        {
            if (!IsDigit(in_value[i]))
            {
                return TimeParse::VALUE;
            }
        }
        // Fewer than 9 digits are scaled up to billionths. Example: ".5" has k 1 and becomes 5 *
        // 10^8 = 500000000, while ".000001" becomes 1000.
        const size_t k = in_length - 9;
        try
        {
            out_fraction = NumberConverter::ConvertStringToUInt32(in_value + 9, k, true) *
                           static_cast<uint32_t>(GetPowerOfTen(9 - k));
        }
        catch (const NumberConversionException&)
        {
            return TimeParse::VALUE;
        }
    }
    // A non-digit in the hour, minute or second is reported only here, after the fraction was
    // read. The fields keep the values computed from those characters.
    return digits ? TimeParse::OK : TimeParse::VALUE;
}

std::string Text(const char* in_value, size_t in_length)
{
    return in_value ? std::string(in_value, in_length) : std::string();
}

// Prints all 9 fraction digits, then cuts the string so that only in_precision of them remain,
// which truncates rather than rounds. Example: 12:00:05 with fraction 123456789 at precision 3
// prints "12:00:05.123456789" and keeps "12:00:05.123".
std::string TimeText(uint32_t h, uint32_t m, uint32_t s, uint32_t f, uint16_t in_precision)
{
    char buffer[64];
    if (0 == in_precision)
    {
        std::snprintf(buffer, sizeof(buffer), "%.2u:%.2u:%.2u", h, m, s);
        return buffer;
    }
    const int n = std::snprintf(buffer, sizeof(buffer), "%.2u:%.2u:%.2u.%.*u", h, m, s, 9, f);
    return std::string(buffer, static_cast<size_t>(n) - (9 - std::min<uint16_t>(in_precision, 9)));
}
} // namespace

// ---- TDWTime ----

TDWTime::TDWTime(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
    : Hour(in_hour), Minute(in_minute), Second(in_second), Fraction(in_fraction)
{
    if (!IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_DATETIME_VALUE);
    }
}

TDWTime::TDWTime(const char* in_value, size_t in_length, bool in_throwOnError) : TDWTime()
{
    Set(in_value, in_length, in_throwOnError);
    // Set accepts in-range-unchecked text such as "25:00:00"; this check rejects it in throwing
    // mode. Without throwing, the object keeps hour 25 and reports itself invalid.
    if (in_throwOnError && !IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_TIME_VALUE, {Text(in_value, in_length)});
    }
}

TDWTime::TDWTime(const std::string& in_value, bool in_throwOnError)
    : TDWTime(in_value.data(), in_value.size(), in_throwOnError)
{}

// A null pointer becomes empty text, which ParseTime rejects as a format error.
TDWTime::TDWTime(const char* in_value, bool in_throwOnError)
    : TDWTime(in_value ? in_value : "", in_value ? std::strlen(in_value) : 0, in_throwOnError)
{}

// Reads Hour, Minute, Second and Fraction in GetSortKey's order. With in_check false the fields
// are taken as they are; with it, invalid fields throw, quoting the raw key bytes as text.
TDWTime::TDWTime(const uint8_t* in_sortkeyBuffer, size_t in_length, bool in_check)
{
    CORVO_ASSERT(in_sortkeyBuffer);
    CORVO_ASSERT(in_length == TDWTime::SORTKEY_LENGTH);
    const uint8_t* p = ReadSortKeyInteger(Hour, in_sortkeyBuffer);
    p = ReadSortKeyInteger(Minute, p);
    p = ReadSortKeyInteger(Second, p);
    ReadSortKeyInteger(Fraction, p);
    if (in_check && !IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_TIME_VALUE,
                             {std::string(reinterpret_cast<const char*>(in_sortkeyBuffer), in_length)});
    }
}

void TDWTime::Set(const char* in_value, bool in_throwOnError)
{
    Set(in_value, in_value ? std::strlen(in_value) : 0, in_throwOnError);
}

void TDWTime::Set(const char* in_value, size_t in_length, bool in_throwOnError)
{
    // ParseTime writes straight into the members. A failed parse keeps those partial fields until
    // SetInvalid replaces them; in throwing mode they stay as written.
    const TimeParse result = ParseTime(in_value, in_length, Hour, Minute, Second, Fraction);
    if (TimeParse::OK == result)
    {
        return;
    }
    if (in_throwOnError)
    {
        Errors::ThrowSupport(TimeParse::FORMAT == result ? SI_ERR_INVALID_TIME_FORMAT : SI_ERR_INVALID_TIME_VALUE,
                             {Text(in_value, in_length)});
    }
    SetInvalid();
}

bool TDWTime::IsValid(uint32_t in_hour, uint32_t in_minute, uint32_t in_second, uint32_t in_fraction)
{
    // Seconds up to 61 are accepted, and the fraction must stay below one second.
    return in_hour <= 23 && in_minute <= 59 && in_second <= 61 && in_fraction < NANOS;
}

std::string TDWTime::FieldsText(uint16_t in_fractionalPrecision) const
{
    return TimeText(Hour, Minute, Second, Fraction, in_fractionalPrecision);
}

std::string TDWTime::ToString(uint16_t in_fractionalPrecision, bool in_forceFraction) const
{
    if (!IsValid())
    {
        Errors::ThrowInvalidOperation("ToString", __FILE__, __LINE__);
    }
    if (in_fractionalPrecision > 9)
    {
        Errors::ThrowInvalidArg(__FILE__, __LINE__);
    }
    // Example: 12:30:05 with a zero fraction at precision 3 prints "12:30:05", or "12:30:05.000"
    // with in_forceFraction.
    const bool noFraction = 0 == in_fractionalPrecision || (0 == Fraction && !in_forceFraction);
    return TimeText(Hour, Minute, Second, Fraction, noFraction ? 0 : in_fractionalPrecision);
}

size_t TDWTime::GetSortKey(uint8_t* io_buffer, size_t in_length) const
{
    CORVO_ASSERT(in_length >= TDWTime::SORTKEY_LENGTH);
    CORVO_ASSERT(io_buffer);
    uint8_t* p = WriteSortKeyInteger(Hour, io_buffer);
    p = WriteSortKeyInteger(Minute, p);
    p = WriteSortKeyInteger(Second, p);
    WriteSortKeyInteger(Fraction, p);
    return SORTKEY_LENGTH;
}

// Takes the signed difference in billionths, splits its magnitude into hours, minutes, seconds and
// fraction, and keeps the sign apart. Example: 10:00:00 minus 11:30:00.5 is -5400.5 s, giving 1
// hour, 30 minutes, 0 seconds, fraction 500000000 and m_isNegative true.
TDWHourSecondInterval TDWTime::operator-(const TDWTime& in_other) const
{
    const int64_t d = ((int64_t(Hour) * 60 + Minute - int64_t(in_other.Hour) * 60 - in_other.Minute) * 60 + Second -
                       in_other.Second) *
                          int64_t(NANOS) +
                      Fraction - int64_t(in_other.Fraction);
    const uint64_t magnitude = d < 0 ? uint64_t(-d) : uint64_t(d);
    const uint64_t seconds = magnitude / NANOS;
    TDWHourSecondInterval result;
    result.m_fields[0] = static_cast<uint32_t>(seconds / 3600);
    result.m_fields[1] = static_cast<uint32_t>((seconds % 3600) / 60);
    result.m_fields[2] = static_cast<uint32_t>(seconds % 60);
    result.m_fields[3] = static_cast<uint32_t>(magnitude % NANOS);
    result.m_isNegative = d < 0;
    return result;
}

// in_fractions takes the sign of in_seconds, with zero counting as positive, so AddSeconds(-1,
// 500000000) moves back 1.5 s. A fraction that leaves the range of one second becomes a carry of
// plus or minus one second.
TDWTime TDWTime::AddSeconds(int64_t in_seconds, uint32_t in_fractions, int64_t& out_days) const
{
    if (!IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_TIMESTAMP_VALUE, {FieldsText(0)});
    }
    if (in_fractions >= NANOS)
    {
        Errors::ThrowSupport(SI_ERR_FRACTIONAL_PRECISION_EXCEEDED, {std::to_string(in_fractions)});
    }
    int64_t f = in_seconds >= 0 ? int64_t(Fraction) + in_fractions : int64_t(Fraction) - in_fractions;
    int64_t carry = 0;
    if (f >= int64_t(NANOS))
    {
        carry = 1;
    }
    else if (f < 0)
    {
        carry = -1;
    }
    f -= carry * int64_t(NANOS);
    // Whole days first, so that every 64-bit second count works without overflow.
    const int64_t wholeDays = in_seconds / 86400;
    // in_seconds % 86400 keeps the sign of in_seconds, so t may be negative or beyond one day, and
    // crossed is the floor of t / 86400. Example: 23:00:00 plus 7200 gives t 90000, crossed 1,
    // 01:00:00 and out_days 1. 00:30:00 plus -3600 gives t -1800, crossed -1, time of day 84600
    // (23:30:00) and out_days -1.
    const int64_t t = int64_t(Hour) * 3600 + Minute * 60 + Second + in_seconds % 86400 + carry;
    const int64_t crossed = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    out_days = wholeDays + crossed;
    const int64_t timeOfDay = t - crossed * 86400;
    TDWTime result;
    result.Hour = static_cast<uint16_t>(timeOfDay / 3600);
    result.Minute = static_cast<uint16_t>((timeOfDay % 3600) / 60);
    result.Second = static_cast<uint16_t>(timeOfDay % 60);
    result.Fraction = static_cast<uint32_t>(f);
    return result;
}

TDWTime TDWTime::AddSeconds(int64_t in_seconds, uint32_t in_fractions) const
{
    int64_t days = 0;
    return AddSeconds(in_seconds, in_fractions, days);
}

TDWTime TDWTime::SubtractSeconds(int64_t in_seconds, uint32_t in_fractions) const
{
    // INT64_MIN has no positive counterpart, so its negation is replaced by INT64_MAX. The
    // fraction follows the negated sign.
    return AddSeconds(in_seconds == INT64_MIN ? INT64_MAX : -in_seconds, in_fractions);
}

// ---- TDWTimestamp ----

TDWTimestamp::TDWTimestamp(int16_t in_year, uint16_t in_month, uint16_t in_day, uint16_t in_hour, uint16_t in_minute,
                           uint16_t in_second, uint32_t in_fraction)
    : Year(in_year), Month(in_month), Day(in_day), Hour(in_hour), Minute(in_minute), Second(in_second),
      Fraction(in_fraction)
{
    if (!IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_DATETIME_VALUE);
    }
}

TDWTimestamp::TDWTimestamp(const char* in_value, size_t in_length, bool in_throwOnError) : TDWTimestamp()
{
    Set(in_value, in_length, in_throwOnError);
    if (in_throwOnError && !IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_TIMESTAMP_VALUE, {Text(in_value, in_length)});
    }
}

TDWTimestamp::TDWTimestamp(const std::string& in_value, bool in_throwOnError)
    : TDWTimestamp(in_value.data(), in_value.size(), in_throwOnError)
{}

TDWTimestamp::TDWTimestamp(const char* in_value, bool in_throwOnError)
    : TDWTimestamp(in_value ? in_value : "", in_value ? std::strlen(in_value) : 0, in_throwOnError)
{}

// Reads the fields in TDWTimestamp::GetSortKey's order, Year first. An in_check failure reports
// SI_ERR_INVALID_TIME_VALUE with the raw key bytes.
TDWTimestamp::TDWTimestamp(const uint8_t* in_sortKeyBuff, size_t in_length, bool in_check)
{
    CORVO_ASSERT(in_length == TDWTimestamp::SORTKEY_LENGTH);
    CORVO_ASSERT(in_sortKeyBuff);
    const uint8_t* p = ReadSortKeyInteger(Year, in_sortKeyBuff);
    p = ReadSortKeyInteger(Month, p);
    p = ReadSortKeyInteger(Day, p);
    p = ReadSortKeyInteger(Hour, p);
    p = ReadSortKeyInteger(Minute, p);
    p = ReadSortKeyInteger(Second, p);
    ReadSortKeyInteger(Fraction, p);
    if (in_check && !IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_TIME_VALUE,
                             {std::string(reinterpret_cast<const char*>(in_sortKeyBuff), in_length)});
    }
}

// Hour 0xFFFF fails TDWTime::IsValid, so IsValid() returns false whatever TDWDate makes of the
// date fields.
void TDWTimestamp::SetInvalid()
{
    Year = 32767;
    Month = Day = Hour = Minute = Second = 0xFFFF;
    Fraction = 0xFFFFFFFFu;
}

void TDWTimestamp::Set(const char* in_value, bool in_throwOnError)
{
    Set(in_value, in_value ? std::strlen(in_value) : 0, in_throwOnError);
}

// Accepted shapes are: "[-]yyyy?mm?dd" where ? is TDW_DATE_SEPARATOR; that date plus one space and
// an optional time; or a time alone, which takes today's local date. Month and day are not
// range-checked here; the constructors do that through IsValid.
void TDWTimestamp::Set(const char* in_value, size_t in_length, bool in_throwOnError)
{
    auto fail = [&](SupportErrorType in_code, const std::string& in_param) {
        if (in_throwOnError)
        {
            Errors::ThrowSupport(in_code, {in_param});
        }
        SetInvalid();
    };
    const std::string whole = Text(in_value, in_length);
    // Requiring 7 characters keeps in_value[4 + n] in range for the separator test.
    if (nullptr == in_value || in_length < 7)
    {
        return fail(SI_ERR_INVALID_TIMESTAMP_FORMAT, whole);
    }
    const size_t n = '-' == in_value[0] ? 1 : 0;
    const char* timePart = in_value;
    size_t timeLength = in_length;
    if (TDW_DATE_SEPARATOR != in_value[4 + n])
    {
        // No date: today's date in the local time zone.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        CORVO_ASSERT(local.tm_year + 1900 <= 65535 && local.tm_mon >= 0 && local.tm_mon <= 11 && local.tm_mday >= 1 &&
                     local.tm_mday <= 31);
        Year = static_cast<int16_t>(local.tm_year + 1900);
        Month = static_cast<uint16_t>(local.tm_mon + 1);
        Day = static_cast<uint16_t>(local.tm_mday);
    }
    else
    {
        // After an optional minus, the date needs 10 characters, with a second separator at 7 + n.
        if (in_length < 10 + n || TDW_DATE_SEPARATOR != in_value[7 + n])
        {
            return fail(SI_ERR_INVALID_TIMESTAMP_FORMAT, whole);
        }
        const char* d = in_value + n;
        if ('+' == in_value[0] || '+' == d[5] || '+' == d[8])
        {
            return fail(SI_ERR_INVALID_TIMESTAMP_VALUE, whole);
        }
        for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        {
            if (!IsDigit(d[i]))
            {
                return fail(SI_ERR_INVALID_TIMESTAMP_VALUE, whole);
            }
        }
        const int32_t year = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0');
        Year = static_cast<int16_t>(n ? -year : year);
        Month = static_cast<uint16_t>((d[5] - '0') * 10 + (d[6] - '0'));
        Day = static_cast<uint16_t>((d[8] - '0') * 10 + (d[9] - '0'));
        const size_t dateEnd = 10 + n;
        // A date alone returns here and leaves Hour through Fraction as they were.
        if (in_length == dateEnd)
        {
            return;
        }
        if (' ' != in_value[dateEnd])
        {
            return fail(SI_ERR_INVALID_TIMESTAMP_FORMAT, std::string(in_value + dateEnd, in_length - dateEnd));
        }
        timePart = in_value + dateEnd + 1;
        timeLength = in_length - dateEnd - 1;
        // A date followed by one space and nothing else means midnight.
        if (0 == timeLength)
        {
            Hour = Minute = Second = 0;
            Fraction = 0;
            return;
        }
    }
    const TimeParse result = ParseTime(timePart, timeLength, Hour, Minute, Second, Fraction);
    if (TimeParse::OK != result)
    {
        // A time after a date names only itself; a time alone is the whole text.
        return fail(TimeParse::FORMAT == result ? SI_ERR_INVALID_TIMESTAMP_FORMAT : SI_ERR_INVALID_TIMESTAMP_VALUE,
                    std::string(timePart, timeLength));
    }
}

// Reads every field from fixed offsets with no digit or separator checks, so the text must be a
// full "[-]yyyy?mm?dd hh:mm:ss", optionally with a point and 1 to 9 fraction digits. afterDate
// counts the characters after the date and its space: 8 means no fraction, and 12 with a point at
// offset 19 gives k 3 digits scaled by 10^6.
void TDWTimestamp::UncheckedSet(const char* in_value, size_t in_length)
{
    const size_t n = '-' == in_value[0] ? 1 : 0;
    CORVO_ASSERT(TDW_DATE_SEPARATOR == in_value[4 + n]);
    const char* d = in_value + n;
    auto two = [&](size_t i) { return static_cast<uint16_t>((d[i] - '0') * 10 + (d[i + 1] - '0')); };
    const int32_t year = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0');
    Year = static_cast<int16_t>(n ? -year : year);
    Month = two(5);
    Day = two(8);
    Hour = two(11);
    Minute = two(14);
    Second = two(17);
    CORVO_ASSERT(0u < in_length - n - 11);
    const size_t afterDate = in_length - n - 11;
    if (afterDate < 9)
    {
        Fraction = 0;
    }
    else if ('.' == d[19])
    {
        const size_t k = afterDate - 9;
        Fraction =
            NumberConverter::ConvertStringToUInt32(d + 20, k, true) * static_cast<uint32_t>(GetPowerOfTen(9 - k));
    }
}

bool TDWTimestamp::IsValid(int32_t in_year, uint32_t in_month, uint32_t in_day, uint32_t in_hour, uint32_t in_minute,
                           uint32_t in_second, uint32_t in_fraction)
{
    return TDWDate::IsValid(in_year, static_cast<int32_t>(in_month), static_cast<int32_t>(in_day)) &&
           TDWTime::IsValid(in_hour, in_minute, in_second, in_fraction);
}

bool TDWTimestamp::IsValid() const
{
    return IsValid(Year, Month, Day, Hour, Minute, Second, Fraction);
}

std::string TDWTimestamp::FieldsText() const
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.4d-%.2u-%.2u ", Year, Month, Day);
    return buffer + TimeText(Hour, Minute, Second, Fraction, 9);
}

// out_buffer must hold min(precision, 9) + 23 bytes. The widest int16_t year, "-32768", takes 21
// characters with the rest of "yyyy-mm-dd hh:mm:ss", then come a point, p digits and the
// terminator. Precision above 9 is clamped, the fraction is truncated to p digits, and the return
// value excludes the terminator.
size_t TDWTimestamp::ToCharArray(char* out_buffer, uint16_t in_fractionalPrecision, bool in_forceFraction) const
{
    if (!IsValid())
    {
        Errors::ThrowInvalidOperation("ToCharArray", __FILE__, __LINE__);
    }
    const uint16_t p = std::min<uint16_t>(in_fractionalPrecision, 9);
    const size_t length = p + 23u;
    int written =
        std::snprintf(out_buffer, length, "%.4d-%.2u-%.2u %.2u:%.2u:%.2u", Year, Month, Day, Hour, Minute, Second);
    CORVO_ASSERT(written > 0 && static_cast<size_t>(written) < length);
    if (0 == in_fractionalPrecision || (0 == Fraction && !in_forceFraction))
    {
        return static_cast<size_t>(written);
    }
    char fraction[16];
    std::snprintf(fraction, sizeof(fraction), "%.9u", Fraction);
    out_buffer[written++] = '.';
    std::memcpy(out_buffer + written, fraction, p);
    written += p;
    out_buffer[written] = '\0';
    return static_cast<size_t>(written);
}

char* TDWTimestamp::ToCharArray(uint16_t in_fractionalPrecision, bool in_forceFraction) const
{
    // The caller owns the array and frees it with delete[]; it is freed here if formatting throws.
    char* buffer = new char[std::min<uint16_t>(in_fractionalPrecision, 9) + 23u];
    try
    {
        ToCharArray(buffer, in_fractionalPrecision, in_forceFraction);
    }
    catch (...)
    {
        delete[] buffer;
        throw;
    }
    return buffer;
}

std::string TDWTimestamp::ToString(uint16_t in_fractionalPrecision, bool in_forceFraction) const
{
    // Sized for the widest output, then shrunk to the length actually written.
    std::string s(std::min<uint16_t>(in_fractionalPrecision, 9) + 23u, '\0');
    s.resize(ToCharArray(s.data(), in_fractionalPrecision, in_forceFraction));
    return s;
}

size_t TDWTimestamp::GetSortKey(uint8_t* io_buffer, size_t in_length) const
{
    CORVO_ASSERT(in_length >= TDWTimestamp::SORTKEY_LENGTH);
    CORVO_ASSERT(io_buffer);
    uint8_t* p = WriteSortKeyInteger(Year, io_buffer);
    p = WriteSortKeyInteger(Month, p);
    p = WriteSortKeyInteger(Day, p);
    p = WriteSortKeyInteger(Hour, p);
    p = WriteSortKeyInteger(Minute, p);
    p = WriteSortKeyInteger(Second, p);
    WriteSortKeyInteger(Fraction, p);
    return SORTKEY_LENGTH;
}

int TDWTimestamp::Compare(const TDWTimestamp& in_other) const
{
    // Compares field by field from Year to Fraction, so a negative Year sorts first. Validity
    // plays no part.
    const int64_t a[] = {Year, Month, Day, Hour, Minute, Second, Fraction};
    const int64_t b[] = {in_other.Year,   in_other.Month,  in_other.Day,     in_other.Hour,
                         in_other.Minute, in_other.Second, in_other.Fraction};
    for (size_t i = 0; i < 7; ++i)
    {
        if (a[i] != b[i])
        {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

void TDWTimestamp::CheckValid() const
{
    if (!IsValid())
    {
        Errors::ThrowSupport(SI_ERR_INVALID_TIMESTAMP_VALUE, {FieldsText()});
    }
}

TDWDate TDWTimestamp::DatePart() const
{
    return TDWDate(Year, Month, Day);
}

// Negates Year in place, then throws if the result is invalid; this object stays changed either
// way.
TDWTimestamp& TDWTimestamp::operator-()
{
    Year = static_cast<int16_t>(-Year);
    CheckValid();
    return *this;
}

// Only the date parts are subtracted; the time of day plays no part.
double TDWTimestamp::operator-(const TDWTimestamp& in_other) const
{
    return DatePart() - in_other.DatePart();
}

// Moves the date through TDWDate and copies the time unchanged. Unlike AddDays, there is no
// validity check here.
TDWTimestamp TDWTimestamp::operator+(int64_t in_days) const
{
    const TDWDate d = DatePart() + in_days;
    TDWTimestamp result(*this);
    result.Year = d.Year;
    result.Month = d.Month;
    result.Day = d.Day;
    return result;
}

TDWTimestamp TDWTimestamp::operator-(int64_t in_days) const
{
    return *this + (in_days == INT64_MIN ? INT64_MAX : -in_days);
}

TDWTimestamp TDWTimestamp::AddDays(int64_t in_days) const
{
    CheckValid();
    return *this + in_days;
}

TDWTimestamp TDWTimestamp::SubtractDays(int64_t in_days) const
{
    return AddDays(in_days == INT64_MIN ? INT64_MAX : -in_days);
}

TDWTimestamp TDWTimestamp::AddMonths(int64_t in_months) const
{
    CheckValid();
    const TDWDate d = DatePart().AddMonths(in_months);
    TDWTimestamp result(*this);
    result.Year = d.Year;
    result.Month = d.Month;
    result.Day = d.Day;
    return result;
}

TDWTimestamp TDWTimestamp::SubtractMonths(int64_t in_months) const
{
    return AddMonths(in_months == INT64_MIN ? INT64_MAX : -in_months);
}

// The time moves through TDWTime::AddSeconds, and the days it crossed move the date. The new time
// fields then replace those of the shifted copy.
TDWTimestamp TDWTimestamp::AddSeconds(int64_t in_seconds, uint32_t in_fractions) const
{
    CheckValid();
    int64_t days = 0;
    const TDWTime t = TDWTime(Hour, Minute, Second, Fraction).AddSeconds(in_seconds, in_fractions, days);
    TDWTimestamp result = *this + days;
    result.Hour = t.Hour;
    result.Minute = t.Minute;
    result.Second = t.Second;
    result.Fraction = t.Fraction;
    return result;
}

TDWTimestamp TDWTimestamp::SubtractSeconds(int64_t in_seconds, uint32_t in_fractions) const
{
    return AddSeconds(in_seconds == INT64_MIN ? INT64_MAX : -in_seconds, in_fractions);
}
} // namespace Corvo::Support
