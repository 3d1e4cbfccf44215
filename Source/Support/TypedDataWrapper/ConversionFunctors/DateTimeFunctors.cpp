/*
 * Formats date, time and timestamp values as literal text held in a stack-based ShortText, then
 * delivers that text to narrow or wide targets. DateText, TimeText and TimestampText each fill a
 * DateTimeText with the text, a validity flag and mandatory, the number of leading characters that
 * must fit. DeliverDateTimeText posts an overflow for an invalid value and a range error when even
 * the mandatory part does not fit. When fraction digits are cut or finer is set, it posts a string
 * truncation instead. LocalToday reads the local date, and CutFraction drops nanosecond digits
 * beyond a precision.
 */
#include "TypedDataWrapper/ConversionFunctors/DateTimeFunctors.h"

#include <charconv>
#include <ctime>

namespace Corvo::Support::Conv {
namespace {
// The decimal digits of in_value, zero-padded to in_width. Dates and times are formatted for every
// cell of a column, so without printf's format parsing (and without its locale).
void AppendPadded(ShortText& io_text, uint32_t in_value, int in_width)
{
    char digits[10];
    // Ten digits hold any uint32_t; a value wider than in_width is written whole, so year 12345
    // with width 4 gives five digits.
    char* end = std::to_chars(digits, digits + sizeof(digits), in_value).ptr;
    for (auto n = static_cast<int>(end - digits); n < in_width; ++n)
        io_text.push_back('0');
    io_text.append(std::string_view(digits, static_cast<size_t>(end - digits)));
}

// "HH:MM:SS" and, when shown, "." and the first precision digits of the nanoseconds.
void AppendTimeOfDay(ShortText& io_text, uint32_t in_hour, uint32_t in_minute, uint32_t in_second, uint32_t in_fraction,
                     int16_t in_precision, bool in_keepZeroFraction)
{
    AppendPadded(io_text, in_hour, 2);
    io_text.push_back(':');
    AppendPadded(io_text, in_minute, 2);
    io_text.push_back(':');
    AppendPadded(io_text, in_second, 2);
    // A precision of zero never shows a fraction; a zero fraction is dropped unless the setting
    // keeps it.
    if (0 == in_precision || (0 == in_fraction && !in_keepZeroFraction))
        return;
    ShortText fraction;
    // The nanoseconds are padded to nine digits so the leading digits are the significant ones:
    // 5000000 with precision 3 gives ".005".
    AppendPadded(fraction, in_fraction, 9);
    io_text.push_back('.');
    io_text.append(std::string_view(fraction).substr(0, static_cast<size_t>(in_precision)));
}

void AppendDate(ShortText& io_text, int32_t in_year, uint32_t in_month, uint32_t in_day)
{
    // Years above 9999 get a '+' to mark the extra digit; 0u minus the year negates without signed
    // overflow.
    if (in_year < 0)
        io_text.push_back('-');
    else if (in_year > 9999)
        io_text.push_back('+');
    AppendPadded(io_text, in_year < 0 ? 0u - static_cast<uint32_t>(in_year) : static_cast<uint32_t>(in_year), 4);
    io_text.push_back('-');
    AppendPadded(io_text, in_month, 2);
    io_text.push_back('-');
    AppendPadded(io_text, in_day, 2);
}
} // namespace

DateTimeText DateText(const TDWDate& in_value)
{
    DateTimeText result;
    // Beyond the ODBC years (or the year 0 of the server's calendar) any real calendar day is text.
    const int32_t year = in_value.Year;
    // The Gregorian leap rule, under which year 0 counts as leap; a leap February allows 29 days,
    // and other months take the length reported for year 1.
    const bool leap = 0 == year % 4 && (0 != year % 100 || 0 == year % 400);
    result.valid = in_value.IsValid() ||
                   ((0 == year || year > 9999 || year < -9999) && in_value.Month >= 1 && in_value.Month <= 12 &&
                    in_value.Day >= 1 &&
                    in_value.Day <= (2 == in_value.Month && leap ? 29 : TDWDate::GetDaysInMonth(1, in_value.Month)));
    if (result.valid)
        AppendDate(result.text, in_value.Year, in_value.Month, in_value.Day);
    // The whole date is mandatory, so a date is never cut; an invalid one has no text and a
    // mandatory length of zero.
    result.mandatory = result.text.size();
    return result;
}

DateTimeText TimeText(const TDWTime& in_value, int16_t in_precision, bool in_keepZeroFraction)
{
    DateTimeText result;
    result.valid = in_value.IsValid();
    if (!result.valid)
        return result;
    AppendTimeOfDay(result.text, in_value.Hour, in_value.Minute, in_value.Second, in_value.Fraction, in_precision,
                    in_keepZeroFraction);
    // "HH:MM:SS" must always fit whole.
    result.mandatory = 8;
    return result;
}

DateTimeText TimestampText(const TDWTimestamp& in_value, int16_t in_precision, bool in_keepZeroFraction)
{
    DateTimeText result;
    // Fields beyond their digits would not fit the literal: such a value is reported, not written.
    result.valid = in_value.IsValid();
    if (!result.valid)
        return result;
    AppendDate(result.text, in_value.Year, in_value.Month, in_value.Day);
    result.text.push_back(' ');
    AppendTimeOfDay(result.text, in_value.Hour, in_value.Minute, in_value.Second, in_value.Fraction, in_precision,
                    in_keepZeroFraction);
    // Everything before the fraction's point is mandatory; without a point, the whole text is.
    result.mandatory = result.text.find('.');
    if (std::string_view::npos == result.mandatory)
        result.mandatory = result.text.size();
    return result;
}

void DeliverDateTimeText(const DateTimeText& in_text, const TextTarget& in_to, void* out_target, int64_t* io_length,
                         Listener& in_listener)
{
    if (!in_text.valid)
        return PostDatetimeOverflow(in_listener);
    const ShortText& text = in_text.text;
    const int64_t capacity = *io_length;
    const int32_t unit = in_to.Width();
    *io_length = static_cast<int64_t>(text.size()) * unit;
    if (!out_target)
        return;
    // Characters that fit, with one unit kept for the terminator: 40 bytes of UTF-16 give room for
    // 19.
    const int64_t room = capacity / unit - 1;
    if (room < static_cast<int64_t>(in_text.mandatory))
        return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    size_t keep = room >= static_cast<int64_t>(text.size()) ? text.size() : static_cast<size_t>(room);
    // A cut ending right after the point drops the point as well: "03:04:05.123" with room 9 keeps
    // the 8 characters "03:04:05".
    if (keep < text.size() && '.' == text[keep - 1])
        --keep;
    // The return value goes unchecked because keep is at most room, so keep characters plus a
    // terminator always fit the capacity.
    WriteAscii(text.data(), keep, out_target, capacity, in_to.wide ? in_to.encoding : ENC_UTF8, true);
    // Only fraction digits can have gone, but the length says more than was written: ODBC's 01004.
    if (keep < text.size() || in_text.finer)
        PostStringTruncation(in_listener);
}

void LocalToday(SQLSMALLINT& out_year, SQLUSMALLINT& out_month, SQLUSMALLINT& out_day)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form writes into the local tm; tm_year counts from 1900 and tm_mon from 0.
    localtime_r(&now, &local);
    out_year = static_cast<SQLSMALLINT>(local.tm_year + 1900);
    out_month = static_cast<SQLUSMALLINT>(local.tm_mon + 1);
    out_day = static_cast<SQLUSMALLINT>(local.tm_mday);
}

bool CutFraction(SQLUINTEGER& io_fraction, int16_t in_precision)
{
    // When the clamped precision is 3, the unit is 10^6, so 123456789 becomes 123000000 and the
    // call returns true.
    const uint64_t unit = Pow10(9 - ClampFractionDigits(in_precision));
    const uint64_t rest = io_fraction % unit;
    io_fraction = static_cast<SQLUINTEGER>(io_fraction - rest);
    return 0 != rest;
}
} // namespace Corvo::Support::Conv
