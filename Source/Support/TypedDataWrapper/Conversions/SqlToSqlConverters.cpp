/*
 * Converts one SQL value into a value of another SQL type. Reader helpers give text as narrow
 * bytes and intervals as fields. Shared rules turn numbers, text, intervals and dates into the
 * target's form. Writer helpers place text, byte images or fixed values in the target and post
 * truncation, fraction and overflow results to the listener. A target that owns its buffer is
 * sized through ReserveRoom before writing and trimmed by EndValue after, while an attached buffer
 * keeps its length and only its room is used. Converters that transcode keep a stream converter in
 * m_converter across calls, and every failure posts a result and returns 0 bytes.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlConverters.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "EncodingInfo.h"
#include "ErrorException.h"

namespace Corvo::Support::SqlToSqlPairs {
namespace {
// Only a buffer the SqlData owns may be resized; an attached one belongs to the caller.
bool IsOwned(const SqlData& in_value)
{
    return TDW_BUFFER_ATTACHED != in_value.GetMetadata()->GetBufferOwnership();
}

// The fields after the leading one stay below their next larger unit, the leading one within the
// nine digits a field has.
bool WithinFieldLimits(const Conv::IntervalFields& in_value, const Conv::IntervalKind& in_kind)
{
    // The leading field may use up to MAX_LEADING. Each later field must stay below the UnitFactor
    // from the unit before it to its own.
    if (in_value.unit[in_kind.first] > TDWSingleFieldInterval::MAX_LEADING)
        return false;
    for (int32_t u = in_kind.first + 1; u <= in_kind.last; ++u)
    {
        if (in_value.unit[u] >= Conv::UnitFactor(in_kind.yearMonth, u - 1, u))
            return false;
    }
    return true;
}

// The longest text within in_room characters that loses only digits after the point of a number's
// text: the sign, the whole digits and an exponent stay, and a point is never left last. Empty when
// they do not fit, and for a fraction without whole digits, which cut would read as another number
// (".005" cut to ".").
std::string FractionCut(std::string_view in_text, size_t in_room)
{
    // Trace: "-12.345e5" with room 7 gives e=7, point=3, exponent=2, keep=5, so the result is
    // "-12.3e5". With room 6, keep=4 equals point+1 and becomes 3, giving "-12e5". A missing
    // exponent makes find_first_of return npos, which min turns into the end.
    const size_t e = std::min(in_text.find_first_of("eE"), in_text.size());
    const size_t point = in_text.substr(0, e).find('.');
    const size_t exponent = in_text.size() - e;
    // No point means no fraction to drop. A room below the sign, whole digits and exponent cannot
    // hold the number, and text with no digit before the point is refused.
    if (std::string_view::npos == point || in_room < point + exponent ||
        std::string_view::npos == in_text.substr(0, point).find_first_of("0123456789"))
        return {};
    // What is left after the exponent is kept from the left; a cut that would end on the point
    // drops the point as well.
    size_t keep = in_room - exponent;
    if (keep == point + 1)
        keep = point;
    return std::string(in_text.substr(0, keep)).append(in_text.substr(e));
}

// Posts and returns 0 so callers can return the result in one statement.
int64_t IntervalOverflow(Listener& in_listener, int32_t in_info)
{
    Conv::PostIntervalOverflow(in_listener, in_info);
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Reading sources, writing targets.

EncodingType EncodingOf(const SqlTypeMetadata& in_metadata)
{
    // When the metadata names no encoding, wide character types are read as UTF-16LE and all
    // others as UTF-8.
    return Conv::OrDefaultEncoding(in_metadata.GetEncoding(),
                                   in_metadata.IsWideCharacterType() ? ENC_UTF16_LE : ENC_UTF8);
}

int32_t LeadingPrecision(const SqlTypeMetadata& in_metadata)
{
    // Kept between 0 and the nine digits a field has; a negative precision counts as 0, which
    // leaves no room for any leading digit.
    return std::clamp(in_metadata.GetIntervalPrecision(), 0, 9);
}

IntervalSource ReadInterval(SqlData& in_source)
{
    const SqlTypeMetadata& source = *in_source.GetMetadata();
    const Conv::IntervalKind& kind = Conv::KindOfSqlInterval(source.GetTDWType());
    // Fraction digits matter only for kinds with a seconds fraction; all others carry 0.
    return {kind, Conv::ReadIntervalSource(in_source.GetBuffer(), kind),
            kind.fraction ? Conv::ClampFractionDigits(source.GetPrecision()) : int16_t(0)};
}

// One-byte text is viewed in place. Wider text is narrowed into io_scratch, which out_text then
// views, so the scratch must outlive the view. A null buffer reads as empty text.
bool ReadText(SqlData& in_source, std::string& io_scratch, std::string_view& out_text, Listener& in_listener)
{
    const auto* bytes = static_cast<const char*>(in_source.GetBuffer());
    const int64_t length = bytes ? static_cast<int64_t>(in_source.GetLength()) : 0;
    const EncodingType encoding = EncodingOf(*in_source.GetMetadata());
    if (1 == Conv::UnitWidth(encoding))
    {
        out_text = bytes ? std::string_view(bytes, static_cast<size_t>(length)) : std::string_view();
        return true;
    }
    if (!Conv::NarrowWideText(bytes, length, encoding, io_scratch))
    {
        Conv::PostInvalidChar(in_listener);
        return false;
    }
    out_text = io_scratch;
    return true;
}

// An owned target is resized to the request, clamped to what a uint32_t length holds. The return
// is the usable room, 0 without a buffer. An attached target ignores the request and offers its
// current length.
int64_t ReserveRoom(SqlData& io_target, int64_t in_bytes)
{
    if (IsOwned(io_target))
    {
        constexpr int64_t MOST = std::numeric_limits<uint32_t>::max();
        io_target.SetLength(static_cast<uint32_t>(std::clamp<int64_t>(in_bytes, 0, MOST)));
    }
    return io_target.GetBuffer() ? static_cast<int64_t>(io_target.GetLength()) : 0;
}

// Trims an owned target to what was written, so no stale tail stays counted in its length.
int64_t EndValue(SqlData& io_target, int64_t in_written)
{
    if (IsOwned(io_target))
        io_target.SetLength(static_cast<uint32_t>(in_written));
    return in_written;
}

// The text is ASCII and is written at the target's code-unit width. Example: "123.45" into a
// UTF-16 target needs 12 bytes. With 10 bytes of room, FractionCut gets 5 characters and returns
// "123.4", so 10 bytes are written and a fraction truncation is posted.
int64_t PutText(SqlData& io_target, const std::string& in_text, TextCut in_cut, Listener& in_listener)
{
    const EncodingType encoding = EncodingOf(*io_target.GetMetadata());
    const int32_t width = Conv::UnitWidth(encoding);
    const int64_t room = ReserveRoom(io_target, static_cast<int64_t>(in_text.size()) * width);
    if (room >= static_cast<int64_t>(in_text.size()) * width)
    {
        // Empty text writes nothing but still sets the length to 0.
        if (!in_text.empty())
            Conv::WriteAscii(in_text.data(), in_text.size(), io_target.GetBuffer(), room, encoding, false);
        return EndValue(io_target, static_cast<int64_t>(in_text.size()) * width);
    }
    // The sign picks which fraction-truncation direction is reported.
    const bool negative = !in_text.empty() && '-' == in_text[0];
    // Only FRACTION mode may shorten the text; NONE leaves the cut empty and so fails.
    const std::string cut =
        TextCut::FRACTION == in_cut ? FractionCut(in_text, static_cast<size_t>(room / width)) : std::string();
    if (cut.empty())
    {
        // No direction: the value is in range, the room is not.
        if (TextCut::FRACTION == in_cut)
            Conv::PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        else
            in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
        // On failure nothing is written and an owned target ends with length 0.
        return EndValue(io_target, 0);
    }
    Conv::WriteAscii(cut.data(), cut.size(), io_target.GetBuffer(), room, encoding, false);
    Conv::PostFraction(in_listener, Conv::FracInfo(negative));
    return EndValue(io_target, static_cast<int64_t>(cut.size()) * width);
}

// All or nothing: a byte image is never cut, so short room posts out-of-range and writes 0.
int64_t PutImage(SqlData& io_target, const unsigned char* in_image, size_t in_size, Listener& in_listener)
{
    const auto size = static_cast<int64_t>(in_size);
    if (ReserveRoom(io_target, size) < size)
    {
        Conv::PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return EndValue(io_target, 0);
    }
    std::memcpy(io_target.GetBuffer(), in_image, in_size);
    return EndValue(io_target, size);
}

// Does not resize: the target must already have a buffer of at least in_size bytes.
int64_t PutBytes(SqlData& io_target, const void* in_value, size_t in_size, Listener& in_listener)
{
    // Only a value of another size (a derived type's) can be too short.
    if (!io_target.GetBuffer() || io_target.GetLength() < in_size)
    {
        Conv::PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return 0;
    }
    std::memcpy(io_target.GetBuffer(), in_value, in_size);
    return static_cast<int64_t>(in_size);
}

// ---------------------------------------------------------------------------------------------
// Shared rules.

int64_t ExactIntoExact(TDWExactNumericType in_value, SqlData& io_target, bool in_checkPrecision, Listener& in_listener)
{
    // The scale is applied first, because it can throw or drop digits; precision is compared after
    // rescaling. A fraction truncation is posted only when a value was actually written.
    const SqlTypeMetadata& target = *io_target.GetMetadata();
    const bool negative = !in_value.IsNonNegative();
    bool dropped = false;
    try
    {
        // True when rescaling lost digits after the point.
        dropped = in_value.SetScale(target.GetScale());
    }
    catch (const ErrorException&)
    {
        // More digits than the value type holds once the scale is applied.
        Conv::PostOutOfRange(in_listener, Conv::RangeInfo(negative));
        return 0;
    }
    // A target precision of 0 or less is not checked, and neither is any target when
    // in_checkPrecision is false.
    if (in_checkPrecision && target.GetPrecision() > 0 && in_value.GetPrecision() > target.GetPrecision())
    {
        Conv::PostOutOfRange(in_listener, Conv::RangeInfo(negative));
        return 0;
    }
    const int64_t written = PutFixed(io_target, in_value, in_listener);
    if (0 != written && dropped)
        Conv::PostFraction(in_listener, Conv::FracInfo(negative));
    return written;
}

// On success out_value holds the exact digits. A NaN has no sign and so reports an unknown
// direction, while an infinity reports its own.
bool ApproxAsExact(double in_value, bool in_single, TDWExactNumericType& out_value, Listener& in_listener)
{
    // Never built from NaN or an infinity: they have no digits.
    if (std::isnan(in_value))
    {
        Conv::PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return false;
    }
    if (std::isinf(in_value))
    {
        Conv::PostOutOfRange(in_listener, Conv::RangeInfo(in_value < 0));
        return false;
    }
    // A single-precision source is narrowed to float first, so the digits are the float's and not
    // those of the widened double.
    out_value = in_single ? TDWExactNumericType(static_cast<float>(in_value)) : TDWExactNumericType(in_value);
    return true;
}

// Steps: reject large approximate values, convert with the error watch, check the leading digits
// against the target's precision, build the image, report fraction digits lost from an exact
// value, then copy the fixed-size image.
int64_t NumberIntoInterval(const Conv::NumberValue& in_value, SqlData& io_target, Listener& in_listener)
{
    const SqlTypeMetadata& target = *io_target.GetMetadata();
    const Conv::IntervalKind& kind = Conv::KindOfSqlInterval(target.GetTDWType());
    const int32_t leading = LeadingPrecision(target);
    // An approximate value beyond the largest field overflows even when its whole part would fit.
    constexpr double LARGEST_FIELD = TDWSingleFieldInterval::MAX_LEADING;
    if (Conv::NumberValue::APPROX == in_value.kind && std::fabs(in_value.approx) > LARGEST_FIELD)
        return IntervalOverflow(in_listener, Conv::RangeInfo(in_value.approx < 0));
    Conv::ErrorWatch watch(in_listener);
    Conv::IntervalValue value;
    if (!Conv::NumberToInterval(in_value, kind, value, watch))
        return 0;
    // The whole number of the field's unit; a leading precision of 0 holds no value at all.
    const uint64_t lead = value.total / Conv::UnitFactor(kind.yearMonth, kind.first, kind.yearMonth ? 1 : 3);
    if (static_cast<int32_t>(Conv::CountDigits(lead)) > leading)
        return IntervalOverflow(in_listener, Conv::RangeInfo(value.negative));
    // A zeroed scratch image; only FixedSqlSize bytes of it reach the target.
    unsigned char image[4 * 5 + 4] = {};
    Conv::WriteInterval(value, kind, leading, target.GetPrecision(), image, watch);
    if (watch.Failed())
        return 0;
    // Digits beyond the nanoseconds the engine keeps are a truncation too.
    if (Conv::NumberValue::EXACT == in_value.kind)
    {
        // A copy is rescaled only to learn whether digits beyond the kept fraction exist; the
        // value written is not affected.
        const int16_t keep = kind.fraction ? Conv::ClampFractionDigits(target.GetPrecision()) : int16_t(0);
        TDWExactNumericType rest = in_value.exact;
        if (rest.GetScale() > keep && rest.SetScale(keep))
            Conv::PostFraction(in_listener, Conv::FracInfo(in_value.negative));
    }
    return PutBytes(io_target, image, static_cast<size_t>(Conv::FixedSqlSize(target.GetTDWType())), in_listener);
}

// Folds the fields of one interval kind into the target's kind. The leading field must fit the
// target's precision, and a field that was dropped is allowed only when the target has a seconds
// fraction. The fraction truncation is reported after a successful write.
int64_t PutFoldedInterval(const Conv::IntervalFields& in_value, const Conv::IntervalKind& in_from,
                          int16_t in_fromDigits, SqlData& io_target, Listener& in_listener)
{
    const SqlTypeMetadata& target = *io_target.GetMetadata();
    const Conv::IntervalKind& to = Conv::KindOfSqlInterval(target.GetTDWType());
    const Conv::FoldedInterval folded =
        Conv::FoldInterval(in_value, in_from, to, in_fromDigits, Conv::ClampFractionDigits(target.GetPrecision()));
    // The leading field counted exactly: a value beyond 32 bits has ten digits and never fits.
    if (static_cast<int32_t>(Conv::CountDigits(folded.lead)) > LeadingPrecision(target))
        return IntervalOverflow(in_listener, Conv::RangeInfo(in_value.negative));
    // A field the target has no place for is lost; only digits of a fraction of a second may be cut.
    if (folded.dropped && !to.fraction)
        return IntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
    // Gathers up to four whole units, from the target's first field to its last, in the order
    // StoreInterval takes them.
    SQL_INTERVAL_STRUCT fields = folded.value;
    uint32_t whole[4] = {};
    for (int32_t u = to.first; u <= to.last; ++u)
        whole[u - to.first] = Conv::IntervalUnit(fields, to, u);
    unsigned char image[4 * 5 + 4] = {};
    Conv::StoreInterval(image, to, whole, fields.intval.day_second.fraction, in_value.negative);
    const int64_t written =
        PutBytes(io_target, image, static_cast<size_t>(Conv::FixedSqlSize(target.GetTDWType())), in_listener);
    if (0 != written && folded.dropped)
        Conv::PostFraction(in_listener, Conv::FracInfo(in_value.negative));
    return written;
}

// Example: 10 source bytes of a one-byte encoding ask for 10 times the target's most code units
// per character times its unit width, plus one unit for the terminator. An attached target
// converts into a scratch buffer one unit longer than its room, and only the text is copied back.
// The converter is reused through io_converter across calls.
int64_t Transcode(const void* in_source, int64_t in_length, EncodingType in_from, SqlData& io_target,
                  std::unique_ptr<IWideStreamConverter>& io_converter, Listener& in_listener)
{
    // Empty or negative input writes nothing and posts nothing.
    if (in_length <= 0)
        return EndValue(io_target, 0);
    const EncodingType to = EncodingOf(*io_target.GetMetadata());
    const int64_t unit = Conv::UnitWidth(to);
    // The most the text can take in the target's encoding, and one code unit for the terminator
    // that makes the converter end on a whole character; it lies beyond the value.
    const int64_t most =
        in_length / Conv::UnitWidth(in_from) * EncodingInfo::GetMaxCodeUnitsPerCharacter(to) * unit + unit;
    const bool owned = IsOwned(io_target);
    // An attached target ignores the request, so 0 is passed.
    const int64_t room = ReserveRoom(io_target, owned ? most : 0);
    IWideStreamConverter& converter = Conv::ReuseStreamConverter(io_converter, in_from, to, true);
    converter.SetSourceBuffer(in_source, in_length);
    // The caller's memory takes the text only: the terminator goes to a scratch copy.
    std::vector<unsigned char> scratch;
    unsigned char* into = static_cast<unsigned char*>(io_target.GetBuffer());
    int64_t intoLength = room;
    if (!owned)
    {
        scratch.resize(static_cast<size_t>(room + unit));
        into = scratch.data();
        intoLength = room + unit;
    }
    int64_t written = 0;
    // At least one code unit is needed for the converter to write anything.
    if (into && intoLength >= unit)
    {
        converter.SetTargetBuffer(into, intoLength);
        const int32_t converted = converter.Convert(true);
        // A negative count from Convert is taken as nothing written.
        written = converted < 0 ? 0 : converted;
        if (!owned && written > 0)
            std::memcpy(io_target.GetBuffer(), scratch.data(), static_cast<size_t>(written));
    }
    // Source text left over after the room filled up is reported as a string truncation.
    if (converter.HasMoreToConvert())
        Conv::PostStringTruncation(in_listener);
    return EndValue(io_target, written);
}

int64_t CharIntoBinary(std::string_view in_text, SqlData& io_target, Listener& in_listener)
{
    // Two hex characters make one byte, so half the text length is requested.
    const int64_t room = ReserveRoom(io_target, static_cast<int64_t>(in_text.size() / 2));
    const int64_t written = Conv::HexToBytes(in_text, 0, io_target.GetBuffer(), room, in_listener);
    return EndValue(io_target, written);
}

// The text is the bare interval value. It is parsed as the widest kind of its family, YEAR TO
// MONTH or DAY TO SECOND, and then folded into the target's kind. The read type comes from
// shifting the SQL interval code into the C interval range by the same offset.
int64_t CharIntoInterval(std::string_view in_text, SqlData& io_target, Listener& in_listener)
{
    const int32_t code = CodeOf(io_target);
    const Conv::IntervalKind& kind = Conv::KindOfSqlInterval(code);
    const int32_t readType = Conv::IntervalReadType(code - TDW_SQL_INTERVAL_DAY + TDW_C_INTERVAL_DAY);
    const int16_t digits =
        kind.fraction ? Conv::ClampFractionDigits(io_target.GetMetadata()->GetPrecision()) : int16_t(0);
    // The value part of an interval literal, without keyword, quotes or qualifier.
    Conv::ParsedInterval parsed;
    const int32_t outcome = kind.yearMonth ? Conv::ParseYearMonthIntervalValue(in_text, parsed, readType)
                                           : Conv::ParseDayTimeIntervalValue(in_text, parsed, readType, digits);
    if (0 != outcome)
    {
        Conv::PostIntervalParseOutcome(outcome, in_listener);
        return 0;
    }
    Conv::IntervalFields fields;
    std::copy(std::begin(parsed.unit), std::end(parsed.unit), std::begin(fields.unit));
    fields.fraction = parsed.fraction;
    fields.negative = parsed.negative;
    if (kind.yearMonth && parsed.singleField && TDW_SQL_INTERVAL_MONTH == code)
    {
        // A single number for MONTH counts months.
        fields.unit[1] = fields.unit[0];
        fields.unit[0] = 0;
    }
    // YEAR has no place for a month part, even a zero one.
    if (TDW_SQL_INTERVAL_YEAR == code && !parsed.singleField)
        return IntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
    const Conv::IntervalKind& all =
        Conv::KindOfSqlInterval(kind.yearMonth ? TDW_SQL_INTERVAL_YEAR_TO_MONTH : TDW_SQL_INTERVAL_DAY_TO_SECOND);
    return PutFoldedInterval(fields, all, parsed.fractionDigits, io_target, in_listener);
}

// Each parser sets written only for a valid value, and only then is the value stored. Any code
// other than DATE, TIME or TIMESTAMP is parsed as a GUID.
int64_t CharIntoDateTime(std::string_view in_text, SqlData& io_target, Listener& in_listener)
{
    // The parsers write only values that passed the types' own checks.
    const int16_t precision = io_target.GetMetadata()->GetPrecision();
    bool written = false;
    switch (CodeOf(io_target))
    {
        case TDW_SQL_TYPE_DATE:
        {
            SQL_DATE_STRUCT parsed{};
            Conv::ConvertCharToDate(in_text, false, parsed, in_listener, written);
            return written ? PutFixed(io_target, TDWDate(parsed.year, parsed.month, parsed.day), in_listener) : 0;
        }
        case TDW_SQL_TYPE_TIME:
        {
            SQL_TIME_STRUCT parsed{};
            uint32_t fraction = 0;
            Conv::ConvertCharToTime(in_text, false, precision, parsed, in_listener, written, &fraction);
            return written
                       ? PutFixed(io_target, TDWTime(parsed.hour, parsed.minute, parsed.second, fraction), in_listener)
                       : 0;
        }
        case TDW_SQL_TYPE_TIMESTAMP:
        {
            SQL_TIMESTAMP_STRUCT parsed{};
            Conv::ConvertCharToTimestamp(in_text, false, precision, parsed, in_listener, written);
            if (!written)
                return 0;
            return PutFixed(io_target,
                            TDWTimestamp(parsed.year, parsed.month, parsed.day, parsed.hour, parsed.minute,
                                         parsed.second, parsed.fraction),
                            in_listener);
        }
        default:
        {
            SQLGUID parsed{};
            Conv::ConvertCharToSqlGuid(in_text, parsed, in_listener, written);
            return written ? PutFixed(io_target, TDWGuid(parsed), in_listener) : 0;
        }
    }
}

int64_t RefuseDateTime(Listener& in_listener)
{
    Conv::PostDatetimeOverflow(in_listener);
    return 0;
}

// Invalid text is a datetime overflow. Otherwise, with precision p, fraction digits past p are
// reported as rounded down. Example: p=3 and fraction 123456789 give 123456789 % 10^6 = 456789,
// which is not 0, so a truncation is posted.
int64_t PutDateTimeText(const Conv::DateTimeText& in_text, uint32_t in_fraction, int16_t in_precision,
                        SqlData& io_target, Listener& in_listener)
{
    if (!in_text.valid)
        return RefuseDateTime(in_listener);
    const int64_t written = PutText(io_target, std::string(in_text.text), TextCut::FRACTION, in_listener);
    if (0 != written && in_precision > 0 && 0 != in_fraction % Conv::Pow10(9 - in_precision))
        Conv::PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
    return written;
}

// ---------------------------------------------------------------------------------------------
// Families.

int64_t VarLenIdentityCvt::operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
{
    // A value that fits is copied whole.
    const void* bytes = in_source.GetBuffer();
    const int64_t length = bytes ? static_cast<int64_t>(in_source.GetLength()) : 0;
    const int64_t room = ReserveRoom(io_target, length);
    if (room >= length)
    {
        if (length > 0)
            std::memcpy(io_target.GetBuffer(), bytes, static_cast<size_t>(length));
        return EndValue(io_target, length);
    }
    // Only the caller's memory can be too short: text is cut at a whole character, bytes anywhere.
    if (io_target.GetMetadata()->IsAnyCharacterType())
        return Transcode(bytes, length, EncodingOf(*in_source.GetMetadata()), io_target, m_converter, in_listener);
    if (room > 0)
        std::memcpy(io_target.GetBuffer(), bytes, static_cast<size_t>(room));
    Conv::PostStringTruncation(in_listener);
    return EndValue(io_target, room);
}

// Always transcodes, even between equal encodings, so a short target is cut on a character
// boundary.
int64_t CharToCharCvt::operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
{
    const void* bytes = in_source.GetBuffer();
    const int64_t length = bytes ? static_cast<int64_t>(in_source.GetLength()) : 0;
    return Transcode(bytes, length, EncodingOf(*in_source.GetMetadata()), io_target, m_converter, in_listener);
}

int64_t BinaryCvt::operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
{
    const auto* bytes = static_cast<const uint8_t*>(in_source.GetBuffer());
    const size_t length = bytes ? in_source.GetLength() : 0;
    // One byte beyond the 2n hex digits leaves room for a terminator, and the resize then drops
    // it. The hex is never cut, so a short target is a right-truncation error.
    std::string hex(2 * length + 1, '\0');
    if (length > 0)
        ToBinaryHex(bytes, length, hex.data(), false);
    hex.resize(2 * length);
    return PutText(io_target, hex, TextCut::NONE, in_listener);
}

int64_t IntervalToCharCvt::operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
{
    const auto [kind, value, digits] = ReadInterval(in_source);
    // A field beyond its bounds, or a fraction wider than the digits it is shown in, is no value of
    // the type. Without fraction digits the fraction is not shown at all.
    if (!WithinFieldLimits(value, kind) || (digits > 0 && value.fraction >= Conv::Pow10(digits)))
        return IntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
    const int32_t leading = LeadingPrecision(*in_source.GetMetadata());
    // The leading field is measured against the source's own leading precision, not the target's.
    if (static_cast<int32_t>(Conv::CountDigits(value.unit[kind.first])) > leading)
    {
        in_listener.PostResult(ConversionResult::MAKE_INVALID_LEADING_PRECISION());
        return 0;
    }
    std::string text;
    Conv::IntervalText(value, kind, leading, digits, m_padLeadingField, text);
    return PutText(io_target, text, TextCut::FRACTION, in_listener);
}

int64_t IntervalToIntervalCvt::operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
{
    const auto [from, value, digits] = ReadInterval(in_source);
    // A fraction wider than its digits is no value of the type: rescaled it would be another one.
    if (from.fraction && value.fraction >= Conv::Pow10(digits))
        return IntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
    return PutFoldedInterval(value, from, digits, io_target, in_listener);
}

int64_t GuidToCharCvt::operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
{
    // The GUID's text is never cut: a short target gets a right-truncation error.
    return PutText(io_target, Load<TDWGuid>(in_source).ToString(), TextCut::NONE, in_listener);
}
} // namespace Corvo::Support::SqlToSqlPairs
