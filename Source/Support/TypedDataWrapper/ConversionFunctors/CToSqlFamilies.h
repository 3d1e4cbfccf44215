// The C-to-SQL family templates: one reader of the source family joined to the writer of the
// target family. The table instantiates one of them per supported pair.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>

#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctors.h"

namespace Corvo::Support::Conv {
// ---------------------------------------------------------------------------------------------
// Writers of numbers, shared by the number sources and the single-field interval sources.

// A listener that tells whether an error went through it.
class ErrorWatch final : public IConversionResultListener
{
public:
    // Wraps the caller's listener by reference, so the listener must outlive the watch; every
    // result is passed on unchanged, and the watch only records whether one counted as a failure.
    explicit ErrorWatch(Listener& in_inner) : m_inner(in_inner) {}
    void PostResult(const ConversionResult& in_result) override
    {
        const ConversionState state = in_result.GetConversionState();
        // Fractional and string right truncations count as warnings; any other posted state marks
        // the conversion as failed.
        if (CONV_FRACTIONAL_TRUNCATION != state && CONV_STRING_RIGHT_TRUNCATION != state)
            m_failed = true;
        m_inner.PostResult(in_result);
    }
    bool Failed() const { return m_failed; }

private:
    Listener& m_inner;
    bool m_failed = false;
};

// The longest number text a character target is given room for when its column size is 0.
constexpr int64_t MAX_NUMBER_TEXT = 400;

// Writes a NumberValue into the SQL type S chosen at compile time: character targets get text, and
// the rest get their fixed-size binary form. The target's precision, scale, interval leading
// precision and text settings are read once, at construction.
template <int32_t S>
class NumberWriter
{
public:
    explicit NumberWriter(const CToSqlFunctorContext& in_context)
        : m_text(MakeSqlTextTarget(in_context.target, IsWideSql(S))), m_precision(in_context.target.GetPrecision()),
          m_scale(in_context.target.GetScale()), m_leadingPrecision(in_context.target.GetIntervalPrecision()),
          m_settings(ReadCToSqlSettings(in_context))
    {}
    int64_t TargetSize() const
    {
        // Character targets reserve room through the text target, bounded by MAX_NUMBER_TEXT;
        // every other target needs exactly its fixed size.
        if constexpr (IsCharacterSql(S))
            return TextReserve(m_text, MAX_NUMBER_TEXT);
        else
            return FixedSqlSize(S);
    }
    void Write(const NumberValue& in_value, void* out_target, int64_t* io_length, Listener& in_listener) const
    {
        if constexpr (IsCharacterSql(S))
        {
            // A C float or double becomes text the server reads back into a number: every digit
            // that tells the value apart goes, not the 15 or 7 of its display.
            std::string text = NumberText(in_value, m_settings, ApproxText::ROUND_TRIP);
            // An exact value goes as its value: the zeros its scale adds would make "12.000" of a
            // whole number, which the server does not cast to an integer (pyodbc scales a Decimal
            // to the decimal digits described). Settings that keep a zero's scale keep them.
            if ((NumberValue::EXACT == in_value.kind) && m_settings.truncateNumStringZero)
                DropFractionZeros(text);
            DeliverSqlText(text, m_text, out_target, io_length, in_listener);
        }
        else
        {
            // A buffer smaller than the fixed size gets an overflow and no write. Otherwise
            // *io_length is set to the fixed size before converting, so it stays set even if the
            // conversion below posts an error.
            if (*io_length < FixedSqlSize(S))
                return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
            *io_length = FixedSqlSize(S);
            if constexpr (S == TDW_SQL_BIT)
                NumberIntoBit(in_value, out_target, in_listener);
            else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL)
                NumberIntoExact(in_value, m_precision, m_scale, FractionLoss::CUT, out_target, in_listener);
            else if constexpr (IsIntegerSql(S))
                NumberIntoInteger<SourceValue<S>>(in_value, out_target, in_listener);
            else if constexpr (S == TDW_SQL_REAL || S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE)
                NumberIntoApprox(in_value, S == TDW_SQL_REAL, out_target, in_listener);
            else
            {
                // Any S not matched above must be an interval type; the static_assert stops any
                // other type from compiling.
                static_assert(IsIntervalSql(S));
                IntervalValue interval;
                // A number that does not fit the interval kind is reported by NumberToInterval,
                // and nothing is written.
                if (NumberToInterval(in_value, KindOfSqlInterval(S), interval, in_listener))
                    WriteInterval(interval, KindOfSqlInterval(S), m_leadingPrecision, m_precision, out_target,
                                  in_listener);
            }
        }
    }

private:
    SqlTextTarget m_text;
    int16_t m_precision;
    int16_t m_scale;
    int32_t m_leadingPrecision;
    TextSettings m_settings;
};

// ---------------------------------------------------------------------------------------------
// Number sources: BIT, NUMERIC, the eleven integers, FLOAT and DOUBLE.

template <int32_t C, int32_t S>
class NumberSourceFunctor
{
public:
    // The source scale is kept for C NUMERIC, whose value is built with the parameter's scale
    // rather than a scale stored in the structure.
    explicit NumberSourceFunctor(const CToSqlFunctorContext& in_context)
        : m_writer(in_context), m_sourceScale(in_context.source.GetScale())
    {}
    int64_t TargetSize(int64_t) const { return m_writer.TargetSize(); }
    // Each C value is read into a NumberValue: float and double as APPROX, NUMERIC as EXACT, and
    // every other type as a sign plus a 64-bit magnitude. The shared writer then converts it to S.
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        NumberValue value;
        if constexpr (C == TDW_C_FLOAT || C == TDW_C_DOUBLE)
        {
            value.kind = NumberValue::APPROX;
            value.approx = LoadSource<TargetValue<C>>(in_source);
            value.single = C == TDW_C_FLOAT;
            // signbit also marks -0.0 as negative, which a comparison with 0 would miss.
            value.negative = std::signbit(value.approx);
        }
        else if constexpr (C == TDW_C_NUMERIC)
        {
            const auto numeric = LoadSource<SQL_NUMERIC_STRUCT>(in_source);
            // The sign is 1 (positive) or 0 (negative); anything else is no value.
            if (numeric.sign > 1)
            {
                *io_length = 0;
                return PostInvalidChar(in_listener);
            }
            value.kind = NumberValue::EXACT;
            value.exact = TDWExactNumericType(numeric.val, SQL_MAX_NUMERIC_LEN, 1 == numeric.sign, m_sourceScale);
            value.negative = !value.exact.IsNonNegative();
        }
        else
        {
            const auto x = LoadSource<TargetValue<C>>(in_source);
            // A bit is 0 or 1; any other byte is no value of the type.
            if (C == TDW_C_BIT && x > 1)
            {
                *io_length = 0;
                return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
            }
            value.negative = x < 0;
            // The magnitude is computed in unsigned arithmetic, so the most negative value works:
            // INT64_MIN gives 2^63 without overflow. For unsigned sources x < 0 is always false.
            value.magnitude =
                x < 0 ? uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
        }
        m_writer.Write(value, out_target, io_length, in_listener);
    }

private:
    NumberWriter<S> m_writer;
    int16_t m_sourceScale;
};

// ---------------------------------------------------------------------------------------------
// Interval sources.

template <int32_t C, int32_t S>
class IntervalSourceFunctor
{
public:
    // Three kinds of targets are served: character text, another interval, and any other type
    // through the NumberWriter in m_number.
    explicit IntervalSourceFunctor(const CToSqlFunctorContext& in_context)
        : m_text(MakeSqlTextTarget(in_context.target, IsWideSql(S))), m_number(in_context),
          m_sourcePrecision(in_context.source.GetPrecision()), m_precision(in_context.target.GetPrecision()),
          m_leadingPrecision(in_context.target.GetIntervalPrecision()),
          m_padLeading(ReadCToSqlSettings(in_context).padLeadingIntervalField)
    {}
    int64_t TargetSize(int64_t) const
    {
        if constexpr (IsCharacterSql(S))
            return TextReserve(m_text, 40);
        else
            return FixedSqlSize(S);
    }
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        constexpr const IntervalKind& KIND = KindOfCInterval(C);
        IntervalValue value;
        // ReadCInterval reads the C structure with the source precision and reports through the
        // listener; on failure the length is set to 0 and nothing is written.
        if (!ReadCInterval(LoadSource<SQL_INTERVAL_STRUCT>(in_source), KIND, m_sourcePrecision, value, in_listener))
        {
            *io_length = 0;
            return;
        }
        if constexpr (IsCharacterSql(S))
            DeliverSqlText(IntervalText(value, KIND, m_sourcePrecision, m_padLeading), m_text, out_target, io_length,
                           in_listener);
        else if constexpr (IsIntervalSql(S))
        {
            // The interval target needs its full fixed size; the leading and fraction precisions
            // of the target are applied by WriteInterval.
            if (*io_length < FixedSqlSize(S))
                return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
            *io_length = FixedSqlSize(S);
            WriteInterval(value, KindOfSqlInterval(S), m_leadingPrecision, m_precision, out_target, in_listener);
        }
        else
            m_number.Write(IntervalToNumber(value, KIND), out_target, io_length, in_listener);
    }

private:
    SqlTextTarget m_text;
    NumberWriter<S> m_number;
    int16_t m_sourcePrecision;
    int16_t m_precision;
    int32_t m_leadingPrecision;
    bool m_padLeading;
};

// ---------------------------------------------------------------------------------------------
// Date, time and timestamp sources.

template <int32_t C, int32_t S>
class DateTimeSourceFunctor
{
public:
    // Keeping a zero fraction is a setting that applies only to timestamp sources; for dates and
    // times the flag is false.
    explicit DateTimeSourceFunctor(const CToSqlFunctorContext& in_context)
        : m_text(MakeSqlTextTarget(in_context.target, IsWideSql(S))), m_precision(in_context.target.GetPrecision()),
          m_keepZeroFraction(C == TDW_C_TYPE_TIMESTAMP && ReadCToSqlSettings(in_context).keepTimestampFractionZero)
    {}
    int64_t TargetSize(int64_t) const
    {
        if constexpr (IsCharacterSql(S))
            return TextReserve(m_text, 32);
        else
            return FixedSqlSize(S);
    }
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        // Every source is widened to a timestamp structure zeroed first, so a date's time fields
        // and a time's fraction are 0.
        SQL_TIMESTAMP_STRUCT value;
        std::memset(&value, 0, sizeof(value));
        if constexpr (C == TDW_C_TYPE_DATE)
        {
            const auto date = LoadSource<SQL_DATE_STRUCT>(in_source);
            value.year = date.year;
            value.month = date.month;
            value.day = date.day;
        }
        else if constexpr (C == TDW_C_TYPE_TIME)
        {
            const auto time = LoadSource<SQL_TIME_STRUCT>(in_source);
            // A time alone takes the current date, so that it can be checked and written as a full
            // timestamp.
            const SQL_DATE_STRUCT today = CurrentDate();
            value.year = today.year;
            value.month = today.month;
            value.day = today.day;
            value.hour = time.hour;
            value.minute = time.minute;
            value.second = time.second;
        }
        else
            value = LoadSource<SQL_TIMESTAMP_STRUCT>(in_source);

        // An impossible date or time posts a datetime overflow with length 0 before any target is
        // touched.
        if (!IsValidDate(value.year, value.month, value.day) ||
            !IsValidTime(value.hour, value.minute, value.second, value.fraction))
        {
            *io_length = 0;
            return PostDatetimeOverflow(in_listener);
        }
        if constexpr (IsCharacterSql(S))
        {
            const std::string text =
                TimestampText(value, C != TDW_C_TYPE_TIME, C != TDW_C_TYPE_DATE, m_keepZeroFraction);
            return DeliverSqlText(text, m_text, out_target, io_length, in_listener);
        }
        else
        {
            if (*io_length < FixedSqlSize(S))
                return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
            *io_length = FixedSqlSize(S);
            if constexpr (S == TDW_SQL_TYPE_DATE)
            {
                // A timestamp with a time of day is no date.
                if (value.hour || value.minute || value.second || value.fraction)
                    return PostDatetimeOverflow(in_listener);
                StoreFixed(out_target, SQL_DATE_STRUCT{value.year, value.month, value.day});
            }
            else
            {
                uint32_t nanos = value.fraction;
                // The fraction is cut to the digits the target precision keeps; a true result from
                // TruncateNanos is posted as a datetime overflow, and nothing is stored.
                if (TruncateNanos(nanos, KeptFractionDigits(m_precision)))
                    return PostDatetimeOverflow(in_listener);
                if constexpr (S == TDW_SQL_TYPE_TIME)
                {
                    TDWTime time;
                    time.Hour = value.hour;
                    time.Minute = value.minute;
                    time.Second = value.second;
                    time.Fraction = nanos;
                    StoreFixed(out_target, time);
                }
                else
                {
                    StoreFixed(out_target, value);
                }
            }
        }
    }

private:
    SqlTextTarget m_text;
    int16_t m_precision;
    bool m_keepZeroFraction;
};

// ---------------------------------------------------------------------------------------------
// GUID sources.

template <int32_t S>
class GuidSourceFunctor
{
public:
    // Character targets reserve 36 characters, the length of a GUID in its hyphenated text form.
    explicit GuidSourceFunctor(const CToSqlFunctorContext& in_context)
        : m_text(MakeSqlTextTarget(in_context.target, IsWideSql(S)))
    {}
    int64_t TargetSize(int64_t) const
    {
        if constexpr (IsCharacterSql(S))
            return TextReserve(m_text, 36);
        else
            return FixedSqlSize(S);
    }
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        const auto guid = LoadSource<SQLGUID>(in_source);
        if constexpr (IsCharacterSql(S))
            DeliverSqlText(GuidText(guid), m_text, out_target, io_length, in_listener);
        else
        {
            if (*io_length < FixedSqlSize(S))
                return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
            *io_length = FixedSqlSize(S);
            // The SQLGUID is stored as a TDWGuid image of the fixed size.
            StoreFixed(out_target, TDWGuid(guid));
        }
    }

private:
    SqlTextTarget m_text;
};

// ---------------------------------------------------------------------------------------------
// Character sources into every non-character target. Wide text is narrowed to one byte per code
// unit first: no value of these types has a character beyond ASCII.

template <bool WIDE, int32_t S>
class TextSourceFunctor
{
public:
    // When the parameter names no encoding, wide text is read as UTF-16LE and narrow text as
    // UTF-8.
    explicit TextSourceFunctor(const CToSqlFunctorContext& in_context)
        : m_sourceEncoding(OrDefaultEncoding(in_context.source.GetEncoding(), WIDE ? ENC_UTF16_LE : ENC_UTF8)),
          m_columnSize(in_context.target.GetLength()), m_precision(in_context.target.GetPrecision()),
          m_scale(in_context.target.GetScale()), m_leadingPrecision(in_context.target.GetIntervalPrecision())
    {}
    int64_t TargetSize(int64_t in_sourceLength) const
    {
        if constexpr (IsBinarySql(S))
        {
            // Two hex digits make one byte, each digit taking one code unit: 20 bytes of UTF-16
            // give 20/4+1 = 6. A smaller positive column size caps this at the column size plus 1,
            // so a column of 4 gives 5.
            const int64_t bytes = in_sourceLength / (2 * (WIDE ? UnitWidth(m_sourceEncoding) : 1)) + 1;
            return m_columnSize > 0 && m_columnSize < bytes ? m_columnSize + 1 : bytes;
        }
        else if constexpr (S == TDW_SQL_TYPE_TIME || S == TDW_SQL_TYPE_TIMESTAMP)
            return FixedSqlSize(S) + (KeepsPicoseconds() ? static_cast<int64_t>(sizeof(TDWPicoseconds)) : 0);
        else
            return FixedSqlSize(S);
    }
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener)
    {
        if constexpr (WIDE)
        {
            std::string narrow;
            // Wide text that cannot be narrowed is reported as an invalid character, with length
            // 0.
            if (!NarrowWideText(in_source, in_sourceLength, m_sourceEncoding, narrow))
            {
                *io_length = 0;
                return PostInvalidChar(in_listener);
            }
            Convert(narrow, out_target, io_length, in_listener);
        }
        else
            Convert(std::string_view(static_cast<const char*>(in_source), static_cast<size_t>(in_sourceLength)),
                    out_target, io_length, in_listener);
    }

private:
    void Convert(std::string_view in_text, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        if constexpr (IsBinarySql(S))
        {
            *io_length = HexToBytes(in_text, m_columnSize, out_target, *io_length, in_listener);
            return;
        }
        else
        {
            if (*io_length < FixedSqlSize(S))
                return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
            // Picoseconds are kept only when the precision exceeds 9 and the buffer has room past
            // the fixed image. This must be read before *io_length is overwritten with the fixed
            // size on the next line.
            [[maybe_unused]] const bool keepsPicoseconds =
                KeepsPicoseconds() && (*io_length >= FixedSqlSize(S) + static_cast<int64_t>(sizeof(TDWPicoseconds)));
            *io_length = FixedSqlSize(S);
            if constexpr (S == TDW_SQL_BIT)
                ConvertCharToBit(in_text, true, out_target, in_listener);
            else if constexpr (IsIntegerSql(S))
                ConvertCharToInteger<SourceValue<S>>(in_text, true, out_target, in_listener);
            else if constexpr (S == TDW_SQL_REAL || S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE)
                ConvertCharToApproxNum(in_text, S != TDW_SQL_REAL, out_target, in_listener);
            else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL)
            {
                NumberValue value;
                value.kind = NumberValue::EXACT;
                // Text into NUMERIC and DECIMAL passes FractionLoss::REFUSE, where the number
                // sources pass CUT.
                if (ConvertCharToNumeric(in_text, value.exact, in_listener))
                {
                    value.negative = !value.exact.IsNonNegative();
                    NumberIntoExact(value, m_precision, m_scale, FractionLoss::REFUSE, out_target, in_listener);
                }
            }
            else if constexpr (S == TDW_SQL_TYPE_DATE)
            {
                SQL_DATE_STRUCT date{};
                bool written = false;
                ConvertCharToDate(in_text, true, date, in_listener, written);
                if (written)
                    StoreFixed(out_target, date);
            }
            else if constexpr (S == TDW_SQL_TYPE_TIME)
            {
                SQL_TIME_STRUCT time{};
                uint32_t fraction = 0;
                uint32_t picoseconds = 0;
                bool written = false;
                ErrorWatch watch(in_listener);
                // With picoseconds kept the reader gets the full precision; otherwise it gets only
                // the digits KeptFractionDigits allows.
                ConvertCharToTime(in_text, true, keepsPicoseconds ? m_precision : KeptFractionDigits(m_precision), time,
                                  watch, written, &fraction, keepsPicoseconds ? &picoseconds : nullptr);
                // The time is stored only when the reader wrote it and nothing but a truncation
                // warning came through the watch.
                if (written && !watch.Failed())
                {
                    TDWTime value;
                    value.Hour = time.hour;
                    value.Minute = time.minute;
                    value.Second = time.second;
                    value.Fraction = fraction;
                    StoreFixed(out_target, value);
                    StorePicoseconds(picoseconds, out_target, io_length);
                }
            }
            else if constexpr (S == TDW_SQL_TYPE_TIMESTAMP)
            {
                SQL_TIMESTAMP_STRUCT stamp{};
                uint32_t picoseconds = 0;
                bool written = false;
                ErrorWatch watch(in_listener);
                ConvertCharToTimestamp(in_text, true, keepsPicoseconds ? m_precision : KeptFractionDigits(m_precision),
                                       stamp, watch, written, keepsPicoseconds ? &picoseconds : nullptr);
                // The timestamp is stored whenever the reader wrote it, and its picoseconds follow
                // only when no error came through the watch.
                if (written)
                    StoreFixed(out_target, stamp);
                if (written && !watch.Failed())
                    StorePicoseconds(picoseconds, out_target, io_length);
            }
            else if constexpr (S == TDW_SQL_GUID)
            {
                SQLGUID guid{};
                bool written = false;
                // Text that is no GUID cannot be cast, whatever the reader says about it.
                RetainingConversionResultListener own;
                // The reader reports into its own retaining listener, so none of its results reach
                // the caller; the only outcome used is whether it wrote a GUID.
                ConvertCharToSqlGuid(in_text, guid, own, written);
                if (!written)
                    return PostInvalidChar(in_listener);
                StoreFixed(out_target, TDWGuid(guid));
            }
            else
            {
                static_assert(IsIntervalSql(S));
                // A fraction precision above 9 is refused before parsing, and a negative one
                // counts as 0.
                if (m_precision > 9)
                    return in_listener.PostResult(MakeInvalidPrecisionResult());
                const int16_t precision = m_precision < 0 ? 0 : m_precision;
                // Maps the SQL interval code to the C interval code at the same offset, which
                // holds only while both enumerations list the interval kinds in the same order.
                constexpr int32_t C_KIND = TDW_C_INTERVAL_DAY + (S - TDW_SQL_INTERVAL_DAY);
                SQL_INTERVAL_STRUCT parsed;
                std::memset(&parsed, 0, sizeof(parsed));
                ErrorWatch watch(in_listener);
                // m_parser is passed in so that the parser made on first use is reused for later
                // rows.
                ConvertCharToInterval(in_text, C_KIND, m_leadingPrecision, precision, m_parser, &parsed, watch);
                IntervalValue value;
                // The parsed structure is read back under the target's kind and precision, and
                // written only when no failure came through the watch.
                if (!watch.Failed() && ReadCInterval(parsed, KindOfSqlInterval(S), precision, value, in_listener))
                    WriteInterval(value, KindOfSqlInterval(S), m_leadingPrecision, precision, out_target, in_listener);
            }
        }
    }

    // A data source's time or timestamp may hold more fraction digits than the nanoseconds of the
    // value: text keeps those beyond behind the value (TDWPicoseconds).
    bool KeepsPicoseconds() const { return m_precision > 9; }
    // Zero picoseconds leave the image and length at the fixed size. Otherwise they are written
    // right after the image and the length grows by their size, which relies on the caller having
    // checked the room through keepsPicoseconds.
    static void StorePicoseconds(uint32_t in_picoseconds, void* out_target, int64_t* io_length)
    {
        if (0 == in_picoseconds)
            return;
        const TDWPicoseconds picoseconds = static_cast<TDWPicoseconds>(in_picoseconds);
        std::memcpy(static_cast<uint8_t*>(out_target) + FixedSqlSize(S), &picoseconds, sizeof(picoseconds));
        *io_length = FixedSqlSize(S) + static_cast<int64_t>(sizeof(picoseconds));
    }

    EncodingType m_sourceEncoding;
    int64_t m_columnSize;
    int16_t m_precision;
    int16_t m_scale;
    int32_t m_leadingPrecision;
    // Made by the first text in the literal form, then kept.
    std::unique_ptr<IntervalParser> m_parser;
};

// ---------------------------------------------------------------------------------------------
// Character to character.

// Text already in the target's encoding: copied whole when it fits the column size, else 22001.
template <int32_t N>
class CharIdentFunctor
{
public:
    // N is the code-unit width in bytes; without a named encoding the target defaults to UTF-8 for
    // 1 and UTF-16LE otherwise.
    explicit CharIdentFunctor(const CToSqlFunctorContext& in_context)
        : m_encoding(OrDefaultEncoding(in_context.target.GetEncoding(), N == 1 ? ENC_UTF8 : ENC_UTF16_LE)),
          m_columnSize(in_context.target.GetLength())
    {}
    // Lengths round down to whole code units: 7 bytes with N of 2 count as 6.
    int64_t TargetSize(int64_t in_sourceLength) const { return in_sourceLength / N * N; }
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener)
    {
        const int64_t length = in_sourceLength / N * N;
        // The column size counts characters, not bytes, and 0 means no limit; text over it gets a
        // right-truncation error with length 0.
        if (m_columnSize > 0 && CountCharacters(in_source, length, m_encoding) > m_columnSize)
        {
            *io_length = 0;
            return in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
        }
        // Within the column size, as much text as the buffer holds is copied in whole units, and
        // no truncation is posted.
        const int64_t copied = length < *io_length ? length : *io_length / N * N;
        if (copied > 0)
            std::memcpy(out_target, in_source, static_cast<size_t>(copied));
        *io_length = copied;
    }

private:
    EncodingType m_encoding;
    int64_t m_columnSize;
};

// Text between two encodings, through a stream converter made on first use and kept.
class CharDiffFunctor
{
public:
    explicit CharDiffFunctor(const CToSqlFunctorContext& in_context);
    int64_t TargetSize(int64_t in_sourceLength) const;
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener);

private:
    EncodingType m_sourceEncoding;
    EncodingType m_targetEncoding;
    int64_t m_columnSize;
    std::unique_ptr<IWideStreamConverter> m_converter;
};

// ---------------------------------------------------------------------------------------------
// BINARY sources: the bytes themselves, never interpreted as text or hexadecimal.

template <int32_t S>
class BinarySourceFunctor
{
public:
    explicit BinarySourceFunctor(const CToSqlFunctorContext& in_context) : m_precision(in_context.target.GetPrecision())
    {
        // For character targets the column's limit in characters becomes a limit in bytes, using
        // the unit width of the target's encoding.
        if constexpr (IsCharacterSql(S))
            m_columnMaximum =
                in_context.target.GetLength() *
                UnitWidth(OrDefaultEncoding(in_context.target.GetEncoding(), IsWideSql(S) ? ENC_UTF16_LE : ENC_UTF8));
        else
            m_columnMaximum = in_context.target.GetLength();
        // A negative column length becomes 0, which the check below treats as no limit.
        if (m_columnMaximum < 0)
            m_columnMaximum = 0;
    }
    int64_t TargetSize(int64_t in_sourceLength) const
    {
        if constexpr (IsCharacterSql(S) || IsBinarySql(S))
            return in_sourceLength;
        else
            return FixedSqlSize(S);
    }
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener)
    {
        const int64_t capacity = *io_length;
        *io_length = 0;
        if constexpr (IsCharacterSql(S) || IsBinarySql(S))
        {
            // Bytes are never cut: a value longer than the column limit or the buffer gets a
            // right-truncation error, with length 0.
            if ((m_columnMaximum > 0 && in_sourceLength > m_columnMaximum) || in_sourceLength > capacity)
                return in_listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION_ERROR());
            if (in_sourceLength > 0)
                std::memcpy(out_target, in_source, static_cast<size_t>(in_sourceLength));
            *io_length = in_sourceLength;
        }
        else
        {
            constexpr int64_t SIZE = FixedSqlSize(S);
            // A time may come packed, without the fill before its fraction.
            const bool packedTime = S == TDW_SQL_TYPE_TIME && 10 == in_sourceLength;
            if ((SIZE != in_sourceLength && !packedTime) || capacity < SIZE)
                return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
            alignas(8) uint8_t image[SIZE];
            // Zeroed so that the fill bytes of a packed time are 0 in the image that is checked
            // and copied.
            std::memset(image, 0, sizeof(image));
            if (packedTime)
            {
                std::memcpy(image, in_source, 6);
                std::memcpy(image + 8, static_cast<const uint8_t*>(in_source) + 6, 4);
            }
            else
                std::memcpy(image, in_source, SIZE);
            bool dateTime = false;
            // IsValidImage sets dateTime, which chooses between an invalid datetime format error
            // and an invalid character value error.
            if (!IsValidImage(S, image, SIZE, dateTime))
                return in_listener.PostResult(dateTime ? ConversionResult::MAKE_INVALID_DATETIME_FORMAT()
                                                       : ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
            if constexpr (S == TDW_SQL_TYPE_TIME || S == TDW_SQL_TYPE_TIMESTAMP)
            {
                // An image holds the parameter's fraction digits at most, as a structure does.
                uint32_t nanos = 0;
                if constexpr (S == TDW_SQL_TYPE_TIME)
                    nanos = LoadSource<TDWTime>(image).Fraction;
                else
                    nanos = LoadSource<SQL_TIMESTAMP_STRUCT>(image).fraction;
                // A fraction with more digits than the target precision keeps is posted as a
                // datetime overflow, and nothing is copied.
                if (TruncateNanos(nanos, KeptFractionDigits(m_precision)))
                    return PostDatetimeOverflow(in_listener);
            }
            std::memcpy(out_target, image, SIZE);
            *io_length = SIZE;
        }
    }

private:
    int16_t m_precision;
    // The column limit in bytes for character and binary targets; 0 means no limit.
    int64_t m_columnMaximum = 0;
};
} // namespace Corvo::Support::Conv
