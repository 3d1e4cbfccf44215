/*
 * Parses text into the fixed-size C values: integers, bit, float and double, exact numerics, date,
 * time, timestamp, GUID and intervals. Each parser trims the blanks, strips an ODBC escape where
 * the type allows one, and reports a failure or a loss through the Listener. The interval parsers
 * instead return an outcome code that PostIntervalParseOutcome turns into a post: 0 for success, 1
 * for bad text, 2 to 4 for overflows. Fraction digits finer than nanoseconds pass from
 * ParseTimestamp to CheckFraction as picoseconds. Interval text is tried first as an INTERVAL
 * literal, through a parser the caller keeps, and then as a bare value.
 */
#include "TypedDataWrapper/ConversionFunctors/CharParsers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "ErrorException.h"
#include "NumberConverter.h"
#include "tools/ascii.h"
#include "TypedDataWrapper/ConversionFunctors/DateTimeFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/IntervalFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/NumericFunctors.h"

namespace Corvo::Support::Conv {
namespace {
enum class Special
{
    NONE,
    POSITIVE_INFINITY,
    NEGATIVE_INFINITY,
    NOT_A_NUMBER
};

// 'INF' up to 'INFINITY', '-INF' up to '-INFINITY', 'NaN', in any letter case; a plus sign never
// makes a special text.
Special SpecialText(std::string_view in_trimmed)
{
    // Any prefix of at least three letters matches, so "inf", "Infin" and "INFINITY" all give
    // positive infinity.
    constexpr std::string_view INF = "INFINITY";
    constexpr std::string_view NEG_INF = "-INFINITY";
    const size_t n = in_trimmed.size();
    if (n >= 3 && n <= INF.size() && Ascii::EqualsIgnoreCase(in_trimmed, INF.substr(0, n)))
        return Special::POSITIVE_INFINITY;
    if (n >= 4 && n <= NEG_INF.size() && Ascii::EqualsIgnoreCase(in_trimmed, NEG_INF.substr(0, n)))
        return Special::NEGATIVE_INFINITY;
    if (3 == n && Ascii::EqualsIgnoreCase(in_trimmed, std::string_view("NaN")))
        return Special::NOT_A_NUMBER;
    return Special::NONE;
}

// NaN has no direction, so it maps to the unknown overflow.
int32_t SpecialRangeInfo(Special in_special)
{
    return Special::POSITIVE_INFINITY == in_special
               ? CONV_OVERFLOW_TOO_LARGE
               : (Special::NEGATIVE_INFINITY == in_special ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_UNKNOWN);
}

// An ODBC escape such as {d '...'}: the inner text when the whole text is one.
bool StripEscape(std::string_view in_text, std::string_view in_opening, std::string_view& out_inner)
{
    constexpr std::string_view CLOSING = "'}";
    // The text must hold the opening and the closing "'}" without overlap. For example, "{t
    // '12:00:00'}" with opening "{t '" leaves "12:00:00".
    if (in_text.size() < in_opening.size() + CLOSING.size() || in_text.substr(0, in_opening.size()) != in_opening ||
        in_text.substr(in_text.size() - CLOSING.size()) != CLOSING)
        return false;
    out_inner = in_text.substr(in_opening.size(), in_text.size() - in_opening.size() - CLOSING.size());
    return true;
}

// Text that starts with "{" must be one of the escapes, and is then its inner text.
bool StripEscapes(std::string_view in_text, std::initializer_list<std::string_view> in_openings,
                  std::string_view& out_text)
{
    // Text that does not start with "{" passes through unchanged and counts as accepted. Only text
    // that starts with "{" and matches none of the openings is refused.
    out_text = in_text;
    if (in_text.empty() || '{' != in_text[0])
        return true;
    for (const std::string_view opening : in_openings)
    {
        if (StripEscape(in_text, opening, out_text))
            return true;
    }
    return false;
}

// The server's finest times and timestamps have twelve fraction digits, and text may write them
// all whatever its target: the value holds the first nine (nanoseconds), out_picoseconds the rest.
// Whether the target keeps those is CheckFraction's to say.
constexpr size_t MAX_FRACTION_DIGITS = 12;

bool ParseTimestamp(std::string_view in_text, TDWTimestamp& out_value, uint32_t& out_picoseconds)
{
    // The last dot starts the fraction, and every character after it counts as a fraction digit.
    const size_t point = in_text.rfind('.');
    const size_t digits = (std::string_view::npos == point) ? 0 : in_text.size() - point - 1;
    std::string_view nanoseconds = in_text;
    out_picoseconds = 0;
    // With 10 to 12 fraction digits, the digits from the tenth on become picoseconds, padded with
    // zeros on the right. For example, ".1234567891" gives picoseconds 100, and the text is cut to
    // nine fraction digits before parsing. Texts with more than 12 digits are handed whole to
    // TDWTimestamp.
    if ((digits > 9) && (digits <= MAX_FRACTION_DIGITS))
    {
        const std::string_view finer = in_text.substr(point + 10);
        for (size_t i = 0; i < 3; ++i)
        {
            // Only the digits past the ninth are checked here; the first nine are left to
            // TDWTimestamp::Set.
            if ((i < finer.size()) && !Ascii::IsDigit(finer[i]))
                return false;
            out_picoseconds = out_picoseconds * 10 + ((i < finer.size()) ? static_cast<uint32_t>(finer[i] - '0') : 0);
        }
        nanoseconds = in_text.substr(0, point + 10);
    }
    out_value.Set(nanoseconds.data(), nanoseconds.size(), false);
    return out_value.IsValid();
}

// Fraction digits written beyond the precision: zeros are dropped; others are cut (01S07) or,
// strictly, 22008. A target that keeps picoseconds takes a precision up to 12, any other up to 9.
void CheckFraction(std::string_view in_text, uint32_t& io_fraction, uint32_t& io_picoseconds, int16_t in_precision,
                   bool in_keepsPicoseconds, bool in_strict, Listener& in_listener)
{
    const size_t point = in_text.rfind('.');
    const size_t written = std::string_view::npos == point ? 0 : in_text.size() - point - 1;
    const int16_t p = in_keepsPicoseconds
                          ? static_cast<int16_t>(std::clamp<int16_t>(in_precision, 0, MAX_FRACTION_DIGITS))
                          : ClampFractionDigits(in_precision);
    // The second's fraction is measured in picoseconds here, so p digits keep total rounded down
    // to a multiple of 10^(12-p). For example, fraction 123456789 ns with precision 3 gives total
    // 123456789000 and rest 456789000, which is cut to 123000000 ns. When no picoseconds are kept,
    // p is at most 9, so any picoseconds always fall into rest.
    uint64_t total = static_cast<uint64_t>(io_fraction) * 1000 + io_picoseconds;
    const uint64_t rest = total % Pow10(static_cast<int32_t>(MAX_FRACTION_DIGITS) - p);
    // Digits beyond the precision that are all zeros leave rest at 0 and pass silently. For
    // example, ".1200" at precision 2 passes.
    if ((written > static_cast<size_t>(p)) && (0 != rest))
    {
        if (in_strict)
            return PostDatetimeOverflow(in_listener);
        PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
        total -= rest;
    }
    io_fraction = static_cast<uint32_t>(total / 1000);
    io_picoseconds = static_cast<uint32_t>(total % 1000);
}

// Interval literal type codes, their field masks and the ranges the literal form checks.
constexpr uint32_t TYPE_MASKS[13] = {2, 1, 3, 1, 2, 4, 8, 3, 7, 15, 6, 14, 12};
constexpr uint32_t DAY_BIT = 1, HOUR_BIT = 2, MINUTE_BIT = 4, SECOND_BIT = 8;

bool IsDigitAt(std::string_view in_text, size_t in_at)
{
    return in_at < in_text.size() && Ascii::IsDigit(in_text[in_at]);
}

// An interval value's text without its surrounding blanks and its sign ("-" sets io_negative);
// false when the text is blank.
bool StripBlanksAndSign(std::string_view& io_text, bool& io_negative)
{
    // Only spaces count as blanks. At most one sign is taken, and only right after the leading
    // blanks.
    const size_t first = io_text.find_first_not_of(' ');
    if (std::string_view::npos == first)
        return false;
    io_text.remove_prefix(first);
    if ('+' == io_text[0] || '-' == io_text[0])
    {
        io_negative = '-' == io_text[0];
        io_text.remove_prefix(1);
    }
    // The text is known not to be all blanks here, so find_last_not_of never returns npos.
    io_text = io_text.substr(0, io_text.find_last_not_of(' ') + 1);
    return true;
}

// The C interval codes, in their order, as the literal type codes.
constexpr int32_t C_TO_LITERAL_TYPE[13] = {3, 7, 8, 9, 4, 10, 11, 5, 12, 0, 6, 1, 2};

// The kind of the interval every text is read as: all day-time fields, or years and months.
constexpr const IntervalKind& ALL_DAY_TIME = INTERVAL_KINDS[TDW_C_INTERVAL_DAY_TO_SECOND - TDW_C_INTERVAL_DAY];
constexpr const IntervalKind& ALL_YEAR_MONTH = INTERVAL_KINDS[TDW_C_INTERVAL_YEAR_TO_MONTH - TDW_C_INTERVAL_DAY];
} // namespace

namespace {
// Strict reading refuses a fraction it would have to cut (22001) where the lenient one cuts it (01S07).
class StrictFraction final : public IConversionResultListener
{
public:
    explicit StrictFraction(Listener& in_inner) : m_inner(in_inner) {}
    void PostResult(const ConversionResult& in_result) override
    {
        // Only fractional truncation is changed; every other result goes through as it came.
        m_inner.PostResult(CONV_FRACTIONAL_TRUNCATION == in_result.GetConversionState()
                               ? ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR()
                               : in_result);
    }

private:
    Listener& m_inner;
};
} // namespace

std::string_view TrimBlanks(std::string_view in_text)
{
    // Tabs and other whitespace are kept. All-blank or empty text gives an empty view.
    const size_t first = in_text.find_first_not_of(' ');
    if (std::string_view::npos == first)
        return {};
    return in_text.substr(first, in_text.find_last_not_of(' ') - first + 1);
}

template <typename T>
void ConvertCharToInteger(std::string_view in_text, bool in_strict, void* out_target, Listener& in_listener)
{
    // Special words are refused as out of range, in the direction of the infinity. Any other text
    // must parse as an exact numeric before ExactIntoNumber narrows it to T.
    const std::string_view trimmed = TrimBlanks(in_text);
    if (trimmed.empty())
        return PostInvalidChar(in_listener);
    const Special special = SpecialText(trimmed);
    if (Special::NONE != special)
        return PostOutOfRange(in_listener, SpecialRangeInfo(special));
    const TDWExactNumericType value(trimmed.data(), trimmed.size(), false);
    if (!value.IsValid())
        return PostInvalidChar(in_listener);
    if (!in_strict)
        return ExactIntoNumber<T>(value, out_target, in_listener);
    StrictFraction strict(in_listener);
    ExactIntoNumber<T>(value, out_target, strict);
}
// The parser is defined here, so only these eight integer types can be used with it.
template void ConvertCharToInteger<int8_t>(std::string_view, bool, void*, Listener&);
template void ConvertCharToInteger<uint8_t>(std::string_view, bool, void*, Listener&);
template void ConvertCharToInteger<int16_t>(std::string_view, bool, void*, Listener&);
template void ConvertCharToInteger<uint16_t>(std::string_view, bool, void*, Listener&);
template void ConvertCharToInteger<int32_t>(std::string_view, bool, void*, Listener&);
template void ConvertCharToInteger<uint32_t>(std::string_view, bool, void*, Listener&);
template void ConvertCharToInteger<int64_t>(std::string_view, bool, void*, Listener&);
template void ConvertCharToInteger<uint64_t>(std::string_view, bool, void*, Listener&);

void ConvertCharToBit(std::string_view in_text, bool in_strict, void* out_target, Listener& in_listener)
{
    const std::string_view trimmed = TrimBlanks(in_text);
    if (trimmed.empty())
        return PostInvalidChar(in_listener);
    // The fast path takes exactly "0" or "1" with no leading blank; trailing blanks were already
    // trimmed away. Other text goes through the exact numeric parser and ExactIntoBit.
    if (1 == trimmed.size() && trimmed.data() == in_text.data() && ('0' == trimmed[0] || '1' == trimmed[0]))
        return StoreFixed(out_target, static_cast<uint8_t>('1' == trimmed[0] ? 1 : 0));
    if (Special::NONE != SpecialText(trimmed))
        return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    const TDWExactNumericType value(trimmed.data(), trimmed.size(), false);
    if (!value.IsValid())
        return PostInvalidChar(in_listener);
    // A parameter has no fraction to drop: ODBC refuses what lies strictly between 0 and 2 but 1.
    if (in_strict && value > 0 && value < 2 && value != 1)
        return in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
    ExactIntoBit(value, out_target, in_listener);
}

void ConvertCharToApproxNum(std::string_view in_text, bool in_double, void* out_target, Listener& in_listener)
{
    const std::string_view trimmed = TrimBlanks(in_text);
    if (trimmed.empty())
        return PostInvalidChar(in_listener);
    double value = 0;
    const Special special = SpecialText(trimmed);
    if (Special::NONE != special)
    {
        // The special words are stored as they are, without the range and tiny-value checks that
        // parsed digits get.
        value = Special::NOT_A_NUMBER == special
                    ? std::numeric_limits<double>::quiet_NaN()
                    : (Special::POSITIVE_INFINITY == special ? std::numeric_limits<double>::infinity()
                                                             : -std::numeric_limits<double>::infinity());
    }
    else
    {
        try
        {
            // A parse failure comes back as an ErrorException and becomes an invalid-character
            // post.
            value = Float_only_Impl<double>::ConvertStringToFloatingPoint(trimmed.data(), trimmed.size(), true);
        }
        catch (const ErrorException&)
        {
            return PostInvalidChar(in_listener);
        }
        // The direction of an overflow comes from a leading minus in the trimmed text.
        const bool minus = '-' == trimmed[0];
        // Digits too large for a double read as infinity: that is an overflow, not the word.
        if (std::isinf(value))
            return PostOutOfRange(in_listener, RangeInfo(minus));
        if (in_double)
        {
            // Magnitudes below the smallest normal value are stored as zero, for doubles here and
            // for floats against FLT_MIN.
            if (std::fabs(value) < DBL_MIN)
                value = 0;
        }
        else
        {
            float single = 0;
            if (!ToSingle(value, single))
                return PostOutOfRange(in_listener, RangeInfo(minus));
            value = single;
            if (std::fabs(value) < double(FLT_MIN))
                value = 0;
        }
    }
    if (in_double)
        StoreFixed(out_target, value);
    else
        StoreFixed(out_target, static_cast<float>(value));
}

bool ConvertCharToNumeric(std::string_view in_text, TDWExactNumericType& out_value, Listener& in_listener)
{
    const std::string_view trimmed = TrimBlanks(in_text);
    if (trimmed.empty())
    {
        PostInvalidChar(in_listener);
        return false;
    }
    const Special special = SpecialText(trimmed);
    if (Special::NONE != special)
    {
        PostOutOfRange(in_listener, SpecialRangeInfo(special));
        return false;
    }
    try
    {
        // The true flag lets Set throw, and the catch below sorts bad text from too many digits by
        // whether the value is still valid.
        out_value.Set(trimmed.data(), trimmed.size(), true);
        return true;
    }
    catch (const ErrorException&)
    {
        // More significant digits than the type holds is a range problem, not bad text.
        if (!out_value.IsValid())
            PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        else
            PostInvalidChar(in_listener);
        return false;
    }
}

void ConvertCharToDate(std::string_view in_text, bool in_strict, SQL_DATE_STRUCT& out_date, Listener& in_listener,
                       bool& out_written)
{
    out_written = false;
    // An escape counts only at the very start of the text.
    std::string_view text = TrimBlanks(in_text);
    // Only the date and timestamp escapes are accepted. Text that starts with a blank skips escape
    // stripping altogether.
    if (text.empty() || ('{' == in_text[0] && !StripEscapes(text, {"{d '", "{ts '"}, text)))
        return PostInvalidChar(in_listener);
    TDWTimestamp value;
    uint32_t picoseconds = 0;
    // The first dash must be at index 4, or at index 5 after a leading minus. A bare time such as
    // "12:00:00" therefore fails as a date.
    const size_t dash = ('-' == text[0]) ? 5 : 4;
    if (!ParseTimestamp(text, value, picoseconds) || text.size() <= dash || '-' != text[dash])
        return PostInvalidChar(in_listener);
    // The fields are stored and out_written is set before the time part is checked. A nonzero time
    // therefore still leaves the date written, with a truncation warning or, when strict, a
    // datetime overflow.
    out_date.year = value.Year;
    out_date.month = value.Month;
    out_date.day = value.Day;
    out_written = true;
    if (0 != value.Hour || 0 != value.Minute || 0 != value.Second || 0 != value.Fraction || 0 != picoseconds)
    {
        if (in_strict)
            PostDatetimeOverflow(in_listener);
        else
            PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
    }
}

void ConvertCharToTime(std::string_view in_text, bool in_strict, int16_t in_precision, SQL_TIME_STRUCT& out_time,
                       Listener& in_listener, bool& out_written, uint32_t* out_fraction, uint32_t* out_picoseconds)
{
    out_written = false;
    std::string_view text = TrimBlanks(in_text);
    // Unlike the date and timestamp parsers, the escape is looked for after the leading blanks
    // have been trimmed.
    if (text.empty() || !StripEscapes(text, {"{t '", "{ts '"}, text))
        return PostInvalidChar(in_listener);
    TDWTimestamp value;
    uint32_t picoseconds = 0;
    if (!ParseTimestamp(text, value, picoseconds))
        return PostInvalidChar(in_listener);
    // A date alone is not a time.
    if (0 == value.Hour && 0 == value.Minute && 0 == value.Second && std::string_view::npos == text.find(':'))
        return PostInvalidChar(in_listener);
    out_time.hour = value.Hour;
    out_time.minute = value.Minute;
    out_time.second = value.Second;
    out_written = true;
    uint32_t fraction = value.Fraction;
    // Keeping picoseconds is chosen by the caller passing out_picoseconds. Without it the
    // precision is clamped to nine digits and any picoseconds are cut.
    CheckFraction(text, fraction, picoseconds, in_precision, nullptr != out_picoseconds, in_strict, in_listener);
    if (out_fraction)
        *out_fraction = fraction;
    if (out_picoseconds)
        *out_picoseconds = picoseconds;
}

void ConvertCharToTimestamp(std::string_view in_text, bool in_strict, int16_t in_precision,
                            SQL_TIMESTAMP_STRUCT& out_timestamp, Listener& in_listener, bool& out_written,
                            uint32_t* out_picoseconds)
{
    out_written = false;
    // A date alone has midnight, a time alone today's date.
    std::string_view text = TrimBlanks(in_text);
    if (text.empty() || ('{' == in_text[0] && !StripEscapes(text, {"{ts '", "{d '", "{t '"}, text)))
        return PostInvalidChar(in_listener);
    TDWTimestamp value;
    uint32_t picoseconds = 0;
    if (!ParseTimestamp(text, value, picoseconds))
        return PostInvalidChar(in_listener);
    uint32_t fraction = value.Fraction;
    // A value with no fraction skips CheckFraction, so no fraction warning can be posted for it.
    if ((0 != fraction) || (0 != picoseconds))
        CheckFraction(text, fraction, picoseconds, in_precision, nullptr != out_picoseconds, in_strict, in_listener);
    if (out_picoseconds)
        *out_picoseconds = picoseconds;
    out_timestamp.year = value.Year;
    out_timestamp.month = value.Month;
    out_timestamp.day = value.Day;
    out_timestamp.hour = value.Hour;
    out_timestamp.minute = value.Minute;
    out_timestamp.second = value.Second;
    out_timestamp.fraction = fraction;
    out_written = true;
}

void ConvertCharToSqlGuid(std::string_view in_text, SQLGUID& out_guid, Listener& in_listener, bool& out_written)
{
    out_written = false;
    std::string_view text = TrimBlanks(in_text);
    // An empty GUID text is posted as out of range, the same as malformed GUID text, not as an
    // invalid character.
    if (text.empty())
        return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    // The escape is recognised only at 45 characters or more: the seven of "{guid '", 36 GUID
    // characters and the closing two. Shorter text that starts with "{" goes straight to TDWGuid.
    if ('{' == text[0] && text.size() >= 45)
    {
        std::string_view inner;
        if (!StripEscape(text, "{guid '", inner))
            return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        text = inner;
    }
    TDWGuid value;
    value.Set(text.data(), text.size(), false);
    if (!value.IsValid)
        return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
    out_guid.Data1 = value.m_data1;
    out_guid.Data2 = value.m_data2;
    out_guid.Data3 = value.m_data3;
    std::memcpy(out_guid.Data4, value.m_data4, sizeof(out_guid.Data4));
    out_written = true;
}

int32_t ParseDayTimeIntervalValue(std::string_view in_text, ParsedInterval& io_fields, int32_t in_readType,
                                  int16_t in_fractionPrecision)
{
    std::string_view text = in_text;
    // Outcome 1 means bad text, 2 a fraction with more than nine digits, and 3 or 4 a leading
    // field too long for a negative or a positive value.
    if (!StripBlanksAndSign(text, io_fields.negative) || text.empty())
        return 1;
    // The first field: from the character after the leading digits.
    size_t at = 0;
    while (IsDigitAt(text, at))
        ++at;
    int32_t field = 0;
    // The first field is chosen by what follows the leading digits. The end or a blank means days,
    // a dot means seconds, and a colon means hours, unless a dot follows the next digits, which
    // means minutes. For example, "12:30" is hours and minutes, and "12:30.5" is minutes, seconds
    // and a fraction.
    if (at == text.size() || ' ' == text[at])
        field = 0;
    else if ('.' == text[at])
        field = 3;
    else if (':' == text[at])
    {
        size_t next = at + 1;
        while (IsDigitAt(text, next))
            ++next;
        field = (next < text.size() && '.' == text[next]) ? 2 : 1;
    }
    else
        return 1;
    constexpr char SEPARATORS[4] = {' ', ':', ':', '.'};
    const bool firstField = true;
    size_t pos = 0;
    // Field 4 is the fraction. Each field must start with a digit and be followed by its separator
    // from SEPARATORS. A separator at the very end ends the reading with no further field.
    for (bool leading = firstField; field <= 4; leading = false)
    {
        if (!IsDigitAt(text, pos))
            return 1;
        if (4 == field)
        {
            uint64_t fraction = 0;
            int16_t digits = 0;
            // At most nine fraction digits are read. A tenth digit gives outcome 2, and any other
            // leftover character gives outcome 1.
            while (IsDigitAt(text, pos) && digits < 9)
            {
                fraction = fraction * 10 + static_cast<uint64_t>(text[pos++] - '0');
                ++digits;
            }
            if (pos < text.size())
                return IsDigitAt(text, pos) ? 2 : 1;
            const int16_t precision = ClampFractionDigits(in_fractionPrecision);
            // The fraction is scaled up to the target precision. For example, ".5" at precision 6
            // becomes 500000 with six digits.
            if (digits < precision)
            {
                fraction *= Pow10(precision - digits);
                digits = precision;
            }
            io_fields.fraction = static_cast<uint32_t>(fraction);
            io_fields.fractionDigits = digits;
            break;
        }
        uint64_t value = 0;
        size_t digits = 0;
        // Only the first field may have up to nine digits. A later field with a third digit is bad
        // text, not an overflow.
        const size_t limit = leading ? 9 : 2;
        while (IsDigitAt(text, pos))
        {
            if (digits == limit)
                return leading ? (io_fields.negative ? 3 : 4) : 1;
            value = value * 10 + static_cast<uint64_t>(text[pos++] - '0');
            ++digits;
        }
        io_fields.unit[field] = static_cast<uint32_t>(value);
        io_fields.mask |= 1u << field;
        if (pos == text.size())
            break;
        if (text[pos] != SEPARATORS[field])
            return 1;
        ++pos;
        if (pos == text.size())
            break;
        ++field;
    }
    // A lone number, or hours and minutes, read as the fields of the type.
    const uint32_t mask = io_fields.mask;
    auto move = [&](int32_t in_from, int32_t in_to) {
        io_fields.unit[in_to] = io_fields.unit[in_from];
        io_fields.unit[in_from] = 0;
    };
    // A lone number goes into the type's leading field. For example, "90" read as type 5 or 12
    // becomes 90 minutes. Hours and minutes read as types 6 or 12 move down one field, so "12:30"
    // becomes 12 minutes 30 seconds.
    if (DAY_BIT == mask && (4 == in_readType || 10 == in_readType || 11 == in_readType))
    {
        move(0, 1);
        io_fields.mask = HOUR_BIT;
    }
    else if (DAY_BIT == mask && (5 == in_readType || 12 == in_readType))
    {
        move(0, 2);
        io_fields.mask = MINUTE_BIT;
    }
    else if (DAY_BIT == mask && 6 == in_readType)
    {
        move(0, 3);
        io_fields.mask = SECOND_BIT;
    }
    else if ((HOUR_BIT | MINUTE_BIT) == mask && (6 == in_readType || 12 == in_readType))
    {
        move(2, 3);
        move(1, 2);
        io_fields.mask = MINUTE_BIT | SECOND_BIT;
    }
    return 0;
}

int32_t ParseYearMonthIntervalValue(std::string_view in_text, ParsedInterval& io_fields, int32_t in_readType)
{
    std::string_view text = in_text;
    // The text must start with a digit after the blanks and the sign. Years may have up to nine
    // digits; a tenth digit is an overflow in the sign's direction.
    if (!StripBlanksAndSign(text, io_fields.negative) || !IsDigitAt(text, 0))
        return 1;
    size_t pos = 0;
    uint64_t years = 0;
    while (IsDigitAt(text, pos))
    {
        if (9 == pos)
            return io_fields.negative ? 3 : 4;
        years = years * 10 + static_cast<uint64_t>(text[pos++] - '0');
    }
    io_fields.unit[0] = static_cast<uint32_t>(years);
    if (pos == text.size())
    {
        io_fields.singleField = true;
        // A single number sets mask 2 for read type 0 and mask 1 otherwise. ConvertCharToInterval
        // later moves the mask-2 case from unit[0] into months.
        io_fields.mask = 0 == in_readType ? 2 : 1;
        return 0;
    }
    if ('-' != text[pos++] || !IsDigitAt(text, pos))
        return 1;
    io_fields.singleField = false;
    io_fields.mask = 3;
    uint32_t months = 0;
    size_t digits = 0;
    while (IsDigitAt(text, pos))
    {
        if (2 == digits)
            return 1;
        months = months * 10 + static_cast<uint32_t>(text[pos++] - '0');
        ++digits;
    }
    // Months take at most two digits and must not exceed 11, and nothing may follow them.
    if (pos != text.size() || months > 11)
        return 1;
    io_fields.unit[1] = months;
    return 0;
}

namespace {
// The literal form INTERVAL '...' <qualifier>; false when the text is not one.
bool ParseLiteral(std::string_view in_text, std::unique_ptr<IntervalParser>& io_parser, IntervalData& out_data)
{
    // Text with no quote cannot be a literal, and the parser is then not even built.
    if (std::string_view::npos == in_text.find('\''))
        return false;
    if (!io_parser)
        io_parser = std::make_unique<IntervalParser>();
    out_data = IntervalData();
    try
    {
        // Success requires both a parse and the value string inside the quotes. out_data is reset
        // first so nothing from a previous call remains.
        return io_parser->Parse(in_text, out_data) && out_data.m_intervalString.has_value();
    }
    catch (const NumberConversionException&)
    {
        // A precision beyond 32 bits: no literal, so the text is no interval either.
        return false;
    }
}
} // namespace

int32_t IntervalReadType(int32_t in_cType)
{
    // in_cType must be one of the 13 interval C types, because it indexes C_TO_LITERAL_TYPE
    // directly.
    return C_TO_LITERAL_TYPE[in_cType - TDW_C_INTERVAL_DAY];
}

int32_t ConvertCharToDayTimeInterval(std::string_view in_text, ParsedInterval& out_fields, int32_t in_askedType,
                                     std::unique_ptr<IntervalParser>& io_parser, int16_t in_fractionPrecision)
{
    IntervalData literal;
    if (!ParseLiteral(in_text, io_parser, literal))
        return ParseDayTimeIntervalValue(in_text, out_fields, in_askedType, in_fractionPrecision);
    out_fields.literalLeadingPrecision = literal.m_leadingPrecision;
    out_fields.literalLeadingGiven = literal.m_hasLeadingPrecision;
    out_fields.literalFractionPrecision = literal.m_fractionalPrecision;
    out_fields.literalFractionGiven = literal.m_hasFractionalPrecision;
    const int32_t kind = literal.m_intervalKind;
    // The inner value is read as the literal's own kind, using the literal's fractional precision
    // when one is given. The literal's sign then replaces any sign inside the quotes.
    const int32_t outcome = ParseDayTimeIntervalValue(*literal.m_intervalString, out_fields, kind,
                                                      literal.m_hasFractionalPrecision ? literal.m_fractionalPrecision
                                                                                       : in_fractionPrecision);
    out_fields.negative = 0 != literal.m_isNegative;
    // The literal must name exactly the asked type, be a day-time kind, and fill exactly that
    // kind's fields. Any mismatch is bad text, and this test comes before the value's own outcome.
    if (kind != in_askedType || kind < 3 || kind > 12 || out_fields.mask != TYPE_MASKS[kind])
        return 1;
    const uint32_t* u = out_fields.unit;
    const bool hourBounded = 7 == kind || 8 == kind || 9 == kind;
    const bool minuteBounded = 8 == kind || 9 == kind || 10 == kind || 11 == kind;
    const bool secondBounded = 9 == kind || 11 == kind || 12 == kind;
    // A field below the leading one is bounded: hours at most 23, and minutes and seconds at most
    // 59. The leading field is left to the leading-precision check.
    if ((hourBounded && u[1] > 23) || (minuteBounded && u[2] > 59) || (secondBounded && u[3] > 59))
        return 1;
    return outcome;
}

int32_t ConvertCharToYearMonthInterval(std::string_view in_text, ParsedInterval& out_fields, int32_t in_askedType,
                                       std::unique_ptr<IntervalParser>& io_parser)
{
    IntervalData literal;
    if (!ParseLiteral(in_text, io_parser, literal))
        return ParseYearMonthIntervalValue(in_text, out_fields, in_askedType);
    out_fields.literalLeadingPrecision = literal.m_leadingPrecision;
    out_fields.literalLeadingGiven = literal.m_hasLeadingPrecision;
    const int32_t kind = literal.m_intervalKind;
    const int32_t outcome = ParseYearMonthIntervalValue(*literal.m_intervalString, out_fields, kind);
    out_fields.negative = 0 != literal.m_isNegative;
    // Mismatches are tested before the value's outcome, as in the day-time case, but only kinds 0
    // to 2 are accepted.
    if (kind != in_askedType || kind < 0 || kind > 2 || out_fields.mask != TYPE_MASKS[kind])
        return 1;
    return outcome;
}

void PostIntervalParseOutcome(int32_t in_outcome, Listener& in_listener)
{
    // Outcome 0 and any unknown code post nothing.
    switch (in_outcome)
    {
        case 1:
            return PostInvalidChar(in_listener);
        case 2:
            return PostIntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
        case 3:
            return PostIntervalOverflow(in_listener, CONV_OVERFLOW_TOO_SMALL);
        case 4:
            return PostIntervalOverflow(in_listener, CONV_OVERFLOW_TOO_LARGE);
        case 5:
            return PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_UP);
        case 6:
            return PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
        default:
            return;
    }
}

void ConvertCharToInterval(std::string_view in_text, int32_t in_cType, int32_t in_leadingPrecision,
                           int16_t in_fractionPrecision, std::unique_ptr<IntervalParser>& io_parser, void* out_target,
                           Listener& in_listener)
{
    const IntervalKind& target = KindOfCInterval(in_cType);
    const int32_t asked = IntervalReadType(in_cType);
    // The clamped precision is used both for padding the parsed fraction and as the target's
    // precision in FoldInterval.
    const int16_t fractionPrecision = ClampFractionDigits(in_fractionPrecision);
    ParsedInterval parsed;
    const int32_t outcome = target.yearMonth
                                ? ConvertCharToYearMonthInterval(in_text, parsed, asked, io_parser)
                                : ConvertCharToDayTimeInterval(in_text, parsed, asked, io_parser, fractionPrecision);
    // Only outcome 0 reaches the folding below; every other code is posted and nothing is stored.
    if (0 != outcome)
        return PostIntervalParseOutcome(outcome, in_listener);
    // A single number for MONTH counts months.
    if (target.yearMonth && parsed.singleField && 0 == asked)
    {
        parsed.unit[1] = parsed.unit[0];
        parsed.unit[0] = 0;
    }
    IntervalFields fields;
    for (int i = 0; i < 4; ++i)
        fields.unit[i] = parsed.unit[i];
    fields.negative = parsed.negative;
    fields.fraction = parsed.fraction;
    int16_t digits = parsed.fractionDigits;
    bool cut = false;
    // A literal's own fractional precision drops the digits typed beyond it.
    if (parsed.literalFractionGiven && digits > parsed.literalFractionPrecision)
    {
        const uint64_t divisor = Pow10(digits - ClampFractionDigits(parsed.literalFractionPrecision));
        cut = 0 != fields.fraction % divisor;
        fields.fraction = static_cast<uint32_t>(fields.fraction / divisor);
        digits = ClampFractionDigits(parsed.literalFractionPrecision);
    }
    const IntervalKind& source = target.yearMonth ? ALL_YEAR_MONTH : ALL_DAY_TIME;
    const FoldedInterval folded = FoldInterval(fields, source, target, digits, fractionPrecision);
    const int64_t leadingDigits = CountDigits(folded.lead);
    // The folded leading value must fit both the literal's leading precision, when one was given,
    // and the target's leading precision.
    if ((parsed.literalLeadingGiven && parsed.literalLeadingPrecision < leadingDigits) ||
        in_leadingPrecision < leadingDigits)
        return PostIntervalOverflow(in_listener, RangeInfo(parsed.negative));
    if (folded.lead > 999999999)
        return PostInvalidChar(in_listener);
    // A fraction cut by the literal or dropped by the folding posts a warning, but the value is
    // still stored.
    if (cut || folded.dropped)
        PostFraction(in_listener, FracInfo(parsed.negative));
    StoreFixed(out_target, folded.value);
}

bool NarrowWideText(const void* in_source, int64_t in_length, EncodingType in_encoding, std::string& out_text)
{
    const int32_t unit = UnitWidth(in_encoding);
    // A trailing partial code unit is ignored. Code units are assembled in the encoding's byte
    // order; for example, UTF-16LE bytes 0x41 0x00 give 'A'.
    const int64_t count = in_length < 0 ? 0 : in_length / unit;
    const bool bigEndian = ENC_UTF16_BE == in_encoding || ENC_UTF32_BE == in_encoding;
    const auto* bytes = static_cast<const unsigned char*>(in_source);
    out_text.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
    {
        const unsigned char* u = bytes + i * unit;
        uint32_t code = 0;
        for (int32_t b = 0; b < unit; ++b)
            code |= static_cast<uint32_t>(u[bigEndian ? unit - 1 - b : b]) << (8 * b);
        // Any code unit above 0xFF fails the whole text, leaving out_text partly filled.
        if (code > 0xFF)
            return false;
        out_text[static_cast<size_t>(i)] = static_cast<char>(code);
    }
    return true;
}
} // namespace Corvo::Support::Conv
