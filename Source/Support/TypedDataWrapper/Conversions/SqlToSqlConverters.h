// The SQL-to-SQL converters: one frame for every cell and a family template per kind of source and
// target. A family reads the source value, applies the rule the other two directions already have
// for it (parsers, number formatting, the interval engine) and writes the target: a fixed-size value
// whole, text and bytes into a buffer that grows to them. A buffer over the caller's memory does
// not grow: what does not fit is refused, or cut where the rule allows a cut.
//
// Narrow and wide text are one family: the code-unit width comes from the encoding of the value's
// metadata, never from a C++ character type.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "TypedDataWrapper/ConversionFunctors/BinaryFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFamilies.h"
#include "TypedDataWrapper/ConversionFunctors/CharFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/DateTimeFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/IntervalFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/NumericFunctors.h"
#include "TypedDataWrapper/Conversions/SqlToSqlTable.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "WideStreamConverter.h"

namespace Corvo::Support::SqlToSqlPairs {
using Conv::Listener;

// ---------------------------------------------------------------------------------------------
// The frame.

// The in-memory form of a code's values: a converter made for one pair serves every pair whose
// values have the same forms.
constexpr int32_t ValueKind(int32_t in_code)
{
    if (in_code >= TDW_SQL_CHAR && in_code <= TDW_SQL_WLONGVARCHAR)
        return TDW_SQL_CHAR;
    if (in_code >= TDW_SQL_BINARY && in_code <= TDW_SQL_LONGVARBINARY)
        return TDW_SQL_BINARY;
    switch (in_code)
    {
        case TDW_SQL_BIT:
            return TDW_SQL_UTINYINT;
        case TDW_SQL_DECIMAL:
            return TDW_SQL_NUMERIC;
        case TDW_SQL_DOUBLE:
            return TDW_SQL_FLOAT;
        case TDW_SQL_INTERVAL_HOUR:
        case TDW_SQL_INTERVAL_MINUTE:
        case TDW_SQL_INTERVAL_MONTH:
        case TDW_SQL_INTERVAL_YEAR:
            return TDW_SQL_INTERVAL_DAY;
        default:
            return in_code;
    }
}

// A functor converts one non-NULL value:
//
//   int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
//
// It posts what it has to report and returns the bytes of value it wrote into the target, 0 when
// it wrote none (every error). The frame copies NULL through without a result and records the
// returned count as the target's converted length, so no length outlives its value.
template <typename F>
class QadSqlToSqlConverter final : public ISqlToSqlConverter
{
public:
    QadSqlToSqlConverter(int32_t in_source, int32_t in_target, F&& in_functor)
        : m_sourceKind(ValueKind(in_source)), m_targetKind(ValueKind(in_target)), m_functor(std::move(in_functor))
    {}

    std::unique_ptr<ConversionResult> Convert(SqlData& in_source, SqlData& io_target) override
    {
        CORVO_ASSERT(in_source.GetMetadata() && io_target.GetMetadata());
        CORVO_ASSERT(m_sourceKind == ValueKind(in_source.GetMetadata()->GetTDWType()));
        CORVO_ASSERT(m_targetKind == ValueKind(io_target.GetMetadata()->GetTDWType()));
        io_target.SetConvertedLength(0);
        if (in_source.IsNull())
        {
            io_target.SetNull(true);
            return nullptr;
        }
        io_target.SetNull(false);
        RetainingConversionResultListener listener;
        io_target.SetConvertedLength(m_functor(in_source, io_target, listener));
        return listener.TakeResult();
    }

private:
    int32_t m_sourceKind;
    int32_t m_targetKind;
    F m_functor;
};

// ---------------------------------------------------------------------------------------------
// Reading sources, writing targets.

// The encoding of a character value; without one, UTF-8 for narrow and UTF-16 for wide types.
EncodingType EncodingOf(const SqlTypeMetadata& in_metadata);
// The leading precision of an interval type, within the 0 to 9 digits a field can have.
int32_t LeadingPrecision(const SqlTypeMetadata& in_metadata);
inline int32_t CodeOf(const SqlData& in_value)
{
    return in_value.GetMetadata()->GetTDWType();
}

// An interval source's kind, its fields and the digits of its fraction (0 for a kind without
// seconds).
struct IntervalSource
{
    const Conv::IntervalKind& kind;
    Conv::IntervalFields value;
    int16_t digits;
};
IntervalSource ReadInterval(SqlData& in_source);

template <typename T>
T Load(SqlData& in_source)
{
    return Conv::LoadSource<T>(in_source.GetBuffer());
}
inline const TDWExactNumericType& ExactOf(SqlData& in_source)
{
    return *static_cast<const TDWExactNumericType*>(in_source.GetBuffer());
}

// The text of a character value, one byte per character: wide text is narrowed code unit by code
// unit. False after 22018 when a character does not fit one byte.
bool ReadText(SqlData& in_source, std::string& io_scratch, std::string_view& out_text, Listener& in_listener);

// Room for in_bytes in a variable-length target: an owned buffer grows to them, a buffer over the
// caller's memory keeps its length. Returns the room there is.
int64_t ReserveRoom(SqlData& io_target, int64_t in_bytes);
// Ends an owned buffer where the value ends; returns the value's length.
int64_t EndValue(SqlData& io_target, int64_t in_written);

// What of a text may go when the caller's buffer is too short for it: the fraction digits of a
// number, date, time or interval (01S07; what else does not fit is 22003), or nothing of a text
// whose every character counts, such as hexadecimal or a GUID (22001).
enum class TextCut
{
    FRACTION,
    NONE
};
// Text for a character target, whole unless the caller's buffer is too short; nothing is written
// when what must stay does not fit.
int64_t PutText(SqlData& io_target, const std::string& in_text, TextCut in_cut, Listener& in_listener);
// A binary image whole, or 22003 and nothing when the caller's buffer is too short.
int64_t PutImage(SqlData& io_target, const unsigned char* in_image, size_t in_size, Listener& in_listener);
// The bytes of a fixed-size value; 22003 and nothing for a target without room for them.
int64_t PutBytes(SqlData& io_target, const void* in_value, size_t in_size, Listener& in_listener);

template <typename T>
int64_t PutFixed(SqlData& io_target, const T& in_value, Listener& in_listener)
{
    if constexpr (std::is_trivially_copyable_v<T>)
        return PutBytes(io_target, &in_value, sizeof(T), in_listener);
    else
    {
        if (!io_target.GetBuffer() || io_target.GetLength() < sizeof(T))
        {
            Conv::PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
            return 0;
        }
        *static_cast<T*>(io_target.GetBuffer()) = in_value;
        return static_cast<int64_t>(sizeof(T));
    }
}

// Runs a rule that writes through a pointer into a scratch value; the value reaches the target
// only when the rule posted no error.
template <typename T, typename W>
int64_t WriteFixed(SqlData& io_target, Listener& in_listener, W&& in_write)
{
    Conv::ErrorWatch watch(in_listener);
    T value{};
    in_write(static_cast<void*>(&value), static_cast<Listener&>(watch));
    return watch.Failed() ? 0 : PutFixed(io_target, value, in_listener);
}

// ---------------------------------------------------------------------------------------------
// Shared rules of several families.

// The rescale of an exact value into an exact target: to the target's scale (a dropped non-zero
// digit is 01S07, an overflow 22003), then, when asked, its precision (22003).
int64_t ExactIntoExact(TDWExactNumericType in_value, SqlData& io_target, bool in_checkPrecision, Listener& in_listener);
// An approximate value's significant digits (17, or 9 for a REAL) as an exact value; NaN and the
// infinities are 22003.
bool ApproxAsExact(double in_value, bool in_single, TDWExactNumericType& out_value, Listener& in_listener);
// A number into a single-field or SECOND interval through the interval engine.
int64_t NumberIntoInterval(const Conv::NumberValue& in_value, SqlData& io_target, Listener& in_listener);
// Interval fields re-expressed in the target's kind: a leading field beyond the target's precision
// and a lost field are 22015, lost fraction digits 01S07.
int64_t PutFoldedInterval(const Conv::IntervalFields& in_value, const Conv::IntervalKind& in_from,
                          int16_t in_fromDigits, SqlData& io_target, Listener& in_listener);
// The parsers of character data, for the targets their results need converting for.
int64_t CharIntoBinary(std::string_view in_text, SqlData& io_target, Listener& in_listener);
int64_t CharIntoInterval(std::string_view in_text, SqlData& io_target, Listener& in_listener);
int64_t CharIntoDateTime(std::string_view in_text, SqlData& io_target, Listener& in_listener);
// An invalid date or time: 22008, nothing written.
int64_t RefuseDateTime(Listener& in_listener);
// Date and time text: an invalid value is 22008; fraction digits beyond the source's precision are
// not shown, and a non-zero one among them is 01S07.
int64_t PutDateTimeText(const Conv::DateTimeText& in_text, uint32_t in_fraction, int16_t in_precision,
                        SqlData& io_target, Listener& in_listener);
// Text in one encoding into a character target of another (or the same one, to cut at whole
// characters); what does not fit the caller's buffer is cut with 01004.
int64_t Transcode(const void* in_source, int64_t in_length, EncodingType in_from, SqlData& io_target,
                  std::unique_ptr<IWideStreamConverter>& io_converter, Listener& in_listener);

template <int32_t S>
Conv::NumberValue ReadNumber(SqlData& in_source)
{
    Conv::NumberValue value;
    if constexpr (Conv::IsExactSql(S))
    {
        value.kind = Conv::NumberValue::EXACT;
        value.exact = ExactOf(in_source);
        value.negative = !value.exact.IsNonNegative();
    }
    else if constexpr (Conv::IsApproxSql(S))
    {
        value.kind = Conv::NumberValue::APPROX;
        value.approx = Load<Conv::SourceValue<S>>(in_source);
        value.single = TDW_SQL_REAL == S;
        value.negative = std::signbit(value.approx);
    }
    else
    {
        const auto x = Load<Conv::SourceValue<S>>(in_source);
        value.negative = x < 0;
        value.magnitude =
            value.negative ? uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Families.

// A value copied unchanged between two codes of one fixed-size type.
template <typename V>
class FixedIdentityCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
    {
        return PutFixed(io_target, Load<V>(in_source), in_listener);
    }
};

// Character data of the target's encoding, and binary data: the bytes unchanged.
class VarLenIdentityCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener);

private:
    // Cuts text at a whole character when the caller's buffer is too short.
    std::unique_ptr<IWideStreamConverter> m_converter;
};

// Character data into a character type of another encoding, through a stream converter made on
// first use and kept (so one object serves one thread at a time).
class CharToCharCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener);

private:
    std::unique_ptr<IWideStreamConverter> m_converter;
};

// Character data parsed into every other target type.
template <int32_t T>
class CharToValueCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
    {
        std::string scratch;
        std::string_view text;
        if (!ReadText(in_source, scratch, text, in_listener))
            return 0;
        return Convert(text, io_target, in_listener);
    }

private:
    static int64_t Convert(std::string_view in_text, SqlData& io_target, Listener& in_listener);
};

// BIT, exact, integer and approximate values into another of those types.
template <int32_t S, int32_t T>
class NumToNumCvt
{
public:
    using From = Conv::SourceValue<S>;
    using To = Conv::SourceValue<T>;

    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
    {
        if constexpr (Conv::IsExactSql(T))
        {
            if constexpr (Conv::IsExactSql(S))
                // DECIMAL holds at least its precision, NUMERIC exactly it.
                return ExactIntoExact(ExactOf(in_source), io_target, TDW_SQL_DECIMAL != CodeOf(io_target), in_listener);
            else if constexpr (std::is_floating_point_v<From>)
            {
                TDWExactNumericType value;
                if (!ApproxAsExact(Load<From>(in_source), std::is_same_v<From, float>, value, in_listener))
                    return 0;
                return ExactIntoExact(value, io_target, true, in_listener);
            }
            else
                // A whole number keeps its digits at scale 0, whatever the target declares.
                return PutFixed(io_target, TDWExactNumericType(Load<From>(in_source)), in_listener);
        }
        else
        {
            return WriteFixed<To>(io_target, in_listener, [&](void* out_value, Listener& in_watch) {
                if constexpr (Conv::IsExactSql(S))
                {
                    if constexpr (TDW_SQL_BIT == T)
                        Conv::ExactIntoBit(ExactOf(in_source), out_value, in_watch);
                    else
                        Conv::ExactIntoNumber<To>(ExactOf(in_source), out_value, in_watch);
                }
                else
                {
                    const From x = Load<From>(in_source);
                    if constexpr (TDW_SQL_BIT == T)
                        Conv::NumberIntoBitByte(x, out_value, in_watch);
                    else if constexpr (std::is_floating_point_v<To>)
                        IntoApprox(x, out_value, in_watch);
                    else if constexpr (std::is_floating_point_v<From>)
                        Conv::ApproxIntoInteger<To>(x, out_value, in_watch);
                    else
                        Conv::IntegerIntoInteger<To>(x, out_value, in_watch);
                }
            });
        }
    }

private:
    static void IntoApprox(From x, void* out_value, Listener& in_listener)
    {
        if constexpr (std::is_same_v<To, float> && std::is_same_v<From, double>)
        {
            // Beyond the largest single the value has no REAL; NaN converts as it is.
            constexpr double LARGEST = 3.4028234663852886e38;
            if (x > LARGEST || x < -LARGEST)
                return Conv::PostOutOfRange(in_listener, Conv::RangeInfo(x < 0));
        }
        Conv::StoreFixed(out_value, static_cast<To>(x));
    }
};

// BIT, exact, integer and approximate values as text.
template <int32_t S>
class NumToCharCvt
{
public:
    explicit NumToCharCvt(const IConversionSettings* in_settings)
    {
        // Only the exact numerics have text settings; their order of asking is part of the contract.
        if (Conv::IsExactSql(S) && in_settings)
        {
            m_settings.keepLeadingZero = in_settings->KeepNumStringLeadingZero();
            m_settings.truncateNumStringZero = in_settings->TruncateNumStringZero();
        }
    }
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
    {
        Conv::NumberValue value = ReadNumber<S>(in_source);
        if constexpr (TDW_SQL_BIT == S)
            value.magnitude = value.magnitude ? 1 : 0;
        return PutText(io_target, Conv::NumberText(value, m_settings), TextCut::FRACTION, in_listener);
    }
    const Conv::TextSettings& GetSettings() const { return m_settings; }

private:
    Conv::TextSettings m_settings;
};

// A fixed-size value as the bytes of its image.
template <int32_t S>
class FixedToBinaryCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
    {
        unsigned char image[68];
        size_t size = 0;
        if constexpr (Conv::IsIntervalSql(S))
            size = Conv::IntervalImage(in_source.GetBuffer(), Conv::KindOfSqlInterval(CodeOf(in_source)), image);
        else
            size = Conv::FixedImage<Conv::SourceValue<S>>(in_source.GetBuffer(), image);
        return PutImage(io_target, image, size, in_listener);
    }
};

// BIT, exact, integer and approximate values into an interval: a single-field one or SECOND holds
// the number; one of several fields has no single meaning for it (22015).
template <int32_t S, int32_t N>
class NumToIntervalCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
    {
        if constexpr (!Conv::IsSingleFieldInterval(Conv::KindOfSqlInterval(N)))
        {
            Conv::PostIntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
            return 0;
        }
        else
            return NumberIntoInterval(ReadNumber<S>(in_source), io_target, in_listener);
    }
};

// Binary data as upper-case hexadecimal text.
class BinaryCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener);
};

// DATE, TIME and TIMESTAMP values as their literal text.
template <int32_t S>
class DateTimeToCharCvt
{
public:
    explicit DateTimeToCharCvt(const IConversionSettings* in_settings)
    {
        if constexpr (TDW_SQL_TYPE_TIME == S)
            m_keepZeroFraction = in_settings && in_settings->KeepTimeStringFractionZero();
        else if constexpr (TDW_SQL_TYPE_TIMESTAMP == S)
            m_keepZeroFraction = in_settings && in_settings->KeepTimestampStringFractionZero();
    }
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener);

private:
    bool m_keepZeroFraction = false;
};

// DATE, TIME and TIMESTAMP values into one another.
template <int32_t S, int32_t T>
class DateTimeCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener);
};

// Interval values as their literal text.
class IntervalToCharCvt
{
public:
    explicit IntervalToCharCvt(const IConversionSettings* in_settings)
        : m_padLeadingField(in_settings && in_settings->PadLeadingIntervalField())
    {}
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener);

private:
    bool m_padLeadingField;
};

// Interval values as numbers: a single-field value or SECOND is its leading field (with the
// fraction of a second into an exact numeric); an interval of several fields is no number.
template <int32_t T>
class IntervalToNumCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
    {
        const auto [kind, value, digits] = ReadInterval(in_source);
        if (!Conv::IsSingleFieldInterval(kind))
        {
            in_listener.PostResult(ConversionResult::MAKE_INVALID_MULTI_FIELD_INTERVAL_CONVERSION());
            return 0;
        }
        if constexpr (Conv::IsExactSql(T))
        {
            TDWExactNumericType number;
            if (!Conv::IntervalAsExact(value, kind, digits, number, in_listener))
                return 0;
            return ExactIntoExact(number, io_target, TDW_SQL_DECIMAL != CodeOf(io_target), in_listener);
        }
        else
        {
            using To = Conv::SourceValue<T>;
            // Named copies: clang 14 does not capture structured bindings.
            const auto& fields = value;
            const auto fieldKind = kind;
            return WriteFixed<To>(io_target, in_listener, [&](void* out_value, Listener& in_watch) {
                Conv::IntervalIntoInteger<To>(fields, fieldKind, out_value, in_watch);
            });
        }
    }
};

// Interval values into another interval type of their family.
class IntervalToIntervalCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener);
};

// GUID values as their 36-character text.
class GuidToCharCvt
{
public:
    int64_t operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener);
};

// ---------------------------------------------------------------------------------------------
// Template members.

template <int32_t T>
int64_t CharToValueCvt<T>::Convert(std::string_view in_text, SqlData& io_target, Listener& in_listener)
{
    using To = Conv::SourceValue<T>;
    if constexpr (Conv::IsBinarySql(T))
        return CharIntoBinary(in_text, io_target, in_listener);
    else if constexpr (Conv::IsIntervalSql(T))
        return CharIntoInterval(in_text, io_target, in_listener);
    else if constexpr ((T >= TDW_SQL_TYPE_DATE && T <= TDW_SQL_TYPE_TIMESTAMP) || TDW_SQL_GUID == T)
        return CharIntoDateTime(in_text, io_target, in_listener);
    else if constexpr (Conv::IsExactSql(T))
    {
        TDWExactNumericType value;
        if (!Conv::ConvertCharToNumeric(in_text, value, in_listener))
            return 0;
        return ExactIntoExact(value, io_target, TDW_SQL_DECIMAL != CodeOf(io_target), in_listener);
    }
    else
    {
        return WriteFixed<To>(io_target, in_listener, [&](void* out_value, Listener& in_watch) {
            if constexpr (TDW_SQL_BIT == T)
                Conv::ConvertCharToBit(in_text, false, out_value, in_watch);
            else if constexpr (Conv::IsApproxSql(T))
                Conv::ConvertCharToApproxNum(in_text, TDW_SQL_REAL != T, out_value, in_watch);
            else
                Conv::ConvertCharToInteger<To>(in_text, false, out_value, in_watch);
        });
    }
}

template <int32_t S>
int64_t DateTimeToCharCvt<S>::operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
{
    const int16_t precision = Conv::ClampFractionDigits(in_source.GetMetadata()->GetPrecision());
    if constexpr (TDW_SQL_TYPE_DATE == S)
        return PutDateTimeText(Conv::DateText(Load<TDWDate>(in_source)), 0, 0, io_target, in_listener);
    else if constexpr (TDW_SQL_TYPE_TIME == S)
    {
        const TDWTime value = Load<TDWTime>(in_source);
        return PutDateTimeText(Conv::TimeText(value, precision, m_keepZeroFraction), value.Fraction, precision,
                               io_target, in_listener);
    }
    else
    {
        const TDWTimestamp value = Load<TDWTimestamp>(in_source);
        return PutDateTimeText(Conv::TimestampText(value, precision, m_keepZeroFraction), value.Fraction, precision,
                               io_target, in_listener);
    }
}

template <int32_t S, int32_t T>
int64_t DateTimeCvt<S, T>::operator()(SqlData& in_source, SqlData& io_target, Listener& in_listener)
{
    // Fraction digits beyond the target's precision are dropped (01S07 when one is not zero); so is
    // the time of day a DATE has no place for.
    const int16_t precision = Conv::ClampFractionDigits(io_target.GetMetadata()->GetPrecision());
    Conv::SourceValue<T> result;
    bool cut = false;
    SQLUINTEGER fraction = 0;
    if constexpr (TDW_SQL_TYPE_DATE == S)
    {
        const TDWDate date = Load<TDWDate>(in_source);
        if (!date.IsValid())
            return RefuseDateTime(in_listener);
        result.Year = date.Year;
        result.Month = date.Month;
        result.Day = date.Day;
        result.Hour = 0;
        result.Minute = 0;
        result.Second = 0;
    }
    else if constexpr (TDW_SQL_TYPE_TIME == S)
    {
        const TDWTime time = Load<TDWTime>(in_source);
        if (!time.IsValid())
            return RefuseDateTime(in_listener);
        fraction = time.Fraction;
        cut = Conv::CutFraction(fraction, precision);
        if constexpr (TDW_SQL_TYPE_TIMESTAMP == T)
        {
            // A time of day becomes a moment of today.
            SQLSMALLINT year = 0;
            SQLUSMALLINT month = 0;
            SQLUSMALLINT day = 0;
            Conv::LocalToday(year, month, day);
            result.Year = year;
            result.Month = month;
            result.Day = day;
        }
        result.Hour = time.Hour;
        result.Minute = time.Minute;
        result.Second = time.Second;
    }
    else
    {
        const TDWTimestamp stamp = Load<TDWTimestamp>(in_source);
        if (!stamp.IsValid())
            return RefuseDateTime(in_listener);
        fraction = stamp.Fraction;
        if constexpr (TDW_SQL_TYPE_DATE == T)
        {
            cut = 0 != stamp.Hour || 0 != stamp.Minute || 0 != stamp.Second || 0 != stamp.Fraction;
        }
        else
        {
            cut = Conv::CutFraction(fraction, precision);
            result.Hour = stamp.Hour;
            result.Minute = stamp.Minute;
            result.Second = stamp.Second;
        }
        if constexpr (TDW_SQL_TYPE_TIME != T)
        {
            result.Year = stamp.Year;
            result.Month = stamp.Month;
            result.Day = stamp.Day;
        }
    }
    if constexpr (TDW_SQL_TYPE_DATE != T)
        result.Fraction = static_cast<uint32_t>(fraction);
    const int64_t written = PutFixed(io_target, result, in_listener);
    if (0 != written && cut)
        Conv::PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
    return written;
}
} // namespace Corvo::Support::SqlToSqlPairs
