// Functors of the numeric sources (BIT, the eight integers, REAL/FLOAT/DOUBLE, NUMERIC/DECIMAL)
// to every C target but BINARY: one template per target family over the source value type.
#pragma once

#include <cmath>
#include <limits>
#include <charconv>
#include <string>
#include <utility>

#include "TypedDataWrapper/ConversionFunctors/ConversionCore.h"

namespace Corvo::Support::Conv {
// ---------------------------------------------------------------------------------------------
// Shared rules.

// Every value of From is a value of To: integers within the range, floating point with at least
// the precision and the exponent range.
template <typename From, typename To>
constexpr bool HoldsEveryValue()
{
    using F = std::numeric_limits<From>;
    using T = std::numeric_limits<To>;
    if constexpr (std::is_integral_v<From> && std::is_integral_v<To>)
        return std::in_range<To>(F::min()) && std::in_range<To>(F::max());
    else if constexpr (std::is_floating_point_v<From> && std::is_floating_point_v<To>)
        return (T::digits >= F::digits) && (T::max_exponent >= F::max_exponent) && (T::min_exponent <= F::min_exponent);
    else
        return false;
}

// An integer source into an integer target: the range test decides, a value outside is never cut.
template <typename To, typename From>
void IntegerIntoInteger(From in_value, void* out_target, Listener& in_listener)
{
    if (!std::in_range<To>(in_value))
    {
        PostOutOfRange(in_listener, RangeInfo(in_value < From(0)));
        return;
    }
    StoreFixed(out_target, static_cast<To>(in_value));
}

// An approximate value into an integer target. Every test comes before the cast, so NaN and the
// infinities never reach one.
template <typename To, typename From>
void ApproxIntoInteger(From x, void* out_target, Listener& in_listener)
{
    if (std::isnan(x))
    {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    }
    constexpr int BITS = std::numeric_limits<To>::digits;
    // 2^BITS is exactly representable: the first value beyond the maximum.
    const From upper = std::ldexp(From(1), BITS);
    const From lower = std::is_signed_v<To> ? -upper : From(0);
    // Compared exactly before any cut: 127.5 is beyond a signed byte.
    if (x >= upper || x > upper - From(1))
    {
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        return;
    }
    if (x < lower)
    {
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        return;
    }
    if (x != std::floor(x))
        PostFraction(in_listener, FracInfo(x < 0));
    StoreFixed(out_target, static_cast<To>(std::trunc(x)));
}

// A BIT, integer or approximate value into BIT: 0 and 1 convert, a fraction between 0 and 2 is
// cut (01S07); every other value, NaN included, is 22003 and nothing is written.
template <typename From>
void NumberIntoBitByte(From x, void* out_target, Listener& in_listener)
{
    if constexpr (std::is_floating_point_v<From>)
    {
        if (std::isnan(x))
            return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        if (x >= From(2))
            return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        if (x < From(0))
            return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        if (x != From(0) && x != From(1))
            PostFraction(in_listener, CONV_FRAC_TRUNC_ROUNDED_DOWN);
        StoreFixed(out_target, static_cast<uint8_t>(x < From(1) ? 0 : 1));
    }
    else
    {
        if (x > From(1))
            return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        if (x < From(0))
            return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        StoreFixed(out_target, static_cast<uint8_t>(x));
    }
}

// An exact value into an integer (a dropped fraction is 01S07) or an approximate target.
template <typename To>
void ExactIntoNumber(const TDWExactNumericType& in_value, void* out_target, Listener& in_listener)
{
    bool outOfRange = false;
    To result{};
    if constexpr (std::is_same_v<To, float>)
        result = in_value.GetSingle(outOfRange);
    else if constexpr (std::is_same_v<To, double>)
        result = in_value.GetDouble(outOfRange);
    else if constexpr (std::is_same_v<To, int8_t>)
        result = in_value.GetInt8(outOfRange);
    else if constexpr (std::is_same_v<To, uint8_t>)
        result = in_value.GetUInt8(outOfRange);
    else if constexpr (std::is_same_v<To, int16_t>)
        result = in_value.GetInt16(outOfRange);
    else if constexpr (std::is_same_v<To, uint16_t>)
        result = in_value.GetUInt16(outOfRange);
    else if constexpr (std::is_same_v<To, int32_t>)
        result = in_value.GetInt32(outOfRange);
    else if constexpr (std::is_same_v<To, uint32_t>)
        result = in_value.GetUInt32(outOfRange);
    else if constexpr (std::is_same_v<To, int64_t>)
        result = in_value.GetInt64(outOfRange);
    else
        result = in_value.GetUInt64(outOfRange);
    if (outOfRange)
        return PostOutOfRange(in_listener, RangeInfo(!in_value.IsNonNegative()));
    if constexpr (std::is_integral_v<To>)
    {
        if (in_value.GetScale() > 0 && in_value.HasFractionalPart())
            PostFraction(in_listener, FracInfo(!in_value.IsNonNegative()));
    }
    StoreFixed(out_target, result);
}

// An exact value into the numeric structure at the target's precision and scale.
void ExactIntoNumericStruct(const TDWExactNumericType& in_value, int16_t in_precision, int16_t in_scale,
                            void* out_target, Listener& in_listener);
void ExactIntoBit(const TDWExactNumericType& in_value, void* out_target, Listener& in_listener);
// A signed magnitude into a single-field interval (integer and BIT sources).
void WholeIntoSingleInterval(uint64_t in_magnitude, bool in_negative, const IntervalKind& in_kind,
                             int32_t in_leadingPrecision, void* out_target, Listener& in_listener);
void ExactIntoSingleInterval(const TDWExactNumericType& in_value, const IntervalKind& in_kind,
                             int32_t in_leadingPrecision, int16_t in_fractionPrecision, void* out_target,
                             Listener& in_listener);
template <typename From>
void ApproxIntoSingleInterval(From x, const IntervalKind& in_kind, int32_t in_leadingPrecision,
                              int16_t in_fractionPrecision, void* out_target, Listener& in_listener);

// Approximate text with the significant digits of the type (7 for REAL, 15 otherwise) and
// three-digit exponents; NaN and the infinities as words.
std::string FormatApproximate(double in_value, int in_digits);
// The same text, on the stack.
void FormatApproximate(double in_value, int in_digits, ShortText& out_text);
// The value as the fewest digits that read back as the same double, or float when in_single (at
// most 17 or 9), laid out as FormatApproximate lays out 15 or 7 digits: text that goes to the
// server in place of the number must not change it. NaN, the infinities and -0 are written as the
// server reads them ("NaN", "Infinity", "-Infinity", "-0"), not as the display writes them.
void FormatApproximateRoundTrip(double in_value, bool in_single, ShortText& out_text);
// Text of which only the digits after the mantissa's point may be dropped (01004): its whole part
// and its exponent reach the application or nothing does.
void DeliverApproximateText(std::string_view in_text, const TextTarget& in_to, void* out_target, int64_t* io_length,
                            Listener& in_listener);
void DeliverExactText(const TDWExactNumericType& in_value, const TextSettings& in_settings, const TextTarget& in_to,
                      void* out_target, int64_t* io_length, Listener& in_listener);

// ---------------------------------------------------------------------------------------------
// Families. Each is constructed from the creation context and keeps only what it needs.

// BIT, integer and approximate sources into BIT, the integers, FLOAT and DOUBLE.
template <typename From, typename To, bool BIT_TARGET>
class NumberToNumberFunctor
{
public:
    explicit NumberToNumberFunctor(const SqlToCFunctorContext&) {}
    // Every value of the source is one of the target: the value itself, nothing to report.
    static void Copy(const void* in_source, void* out_target) requires(!BIT_TARGET && HoldsEveryValue<From, To>())
    {
        StoreFixed(out_target, static_cast<To>(LoadSource<From>(in_source)));
    }
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        if (!BeginFixed<To>(out_target, io_length, in_listener))
            return;
        const From x = LoadSource<From>(in_source);
        if constexpr (BIT_TARGET)
        {
            NumberIntoBitByte(x, out_target, in_listener);
        }
        else if constexpr (std::is_floating_point_v<To>)
        {
            if constexpr (std::is_same_v<To, float> && std::is_same_v<From, double>)
            {
                // Beyond the single range the value cannot be written.
                float single = 0;
                if (!ToSingle(x, single))
                    return PostOutOfRange(in_listener, RangeInfo(x < 0));
                return StoreFixed(out_target, single);
            }
            StoreFixed(out_target, static_cast<To>(x));
        }
        else if constexpr (std::is_floating_point_v<From>)
        {
            ApproxIntoInteger<To>(x, out_target, in_listener);
        }
        else
        {
            IntegerIntoInteger<To>(x, out_target, in_listener);
        }
    }
};

// BIT, integer and approximate sources into the numeric structure.
template <typename From, bool BIT>
class NumberToNumericFunctor
{
public:
    explicit NumberToNumericFunctor(const SqlToCFunctorContext& in_context)
        : m_precision(in_context.target.GetPrecision()), m_scale(in_context.target.GetScale())
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        if (!BeginFixed<SQL_NUMERIC_STRUCT>(out_target, io_length, in_listener))
            return;
        const From x = LoadSource<From>(in_source);
        if constexpr (BIT)
        {
            // A BIT is one digit at scale 0 whatever the target asks.
            SQL_NUMERIC_STRUCT value;
            std::memset(&value, 0, sizeof(value));
            value.precision = 1;
            value.sign = 1;
            value.val[0] = x ? 1 : 0;
            StoreFixed(out_target, value);
        }
        else if constexpr (std::is_floating_point_v<From>)
        {
            if (std::isnan(x))
                return PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
            if (std::isinf(x))
                return PostOutOfRange(in_listener, RangeInfo(x < 0));
            ExactIntoNumericStruct(TDWExactNumericType(x), m_precision, m_scale, out_target, in_listener);
        }
        else
        {
            ExactIntoNumericStruct(TDWExactNumericType(x), m_precision, m_scale, out_target, in_listener);
        }
    }

private:
    int16_t m_precision;
    int16_t m_scale;
};

// Numeric sources into a single-field interval.
template <typename From>
class NumberToSingleIntervalFunctor
{
public:
    explicit NumberToSingleIntervalFunctor(const SqlToCFunctorContext& in_context)
        : m_kind(&KindOfCInterval(in_context.targetCode)), m_leadingPrecision(in_context.target.GetIntervalPrecision()),
          m_fractionPrecision(in_context.target.GetPrecision())
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        if (!BeginFixed<SQL_INTERVAL_STRUCT>(out_target, io_length, in_listener))
            return;
        const IntervalKind& kind = *m_kind;
        if constexpr (std::is_same_v<From, TDWExactNumericType>)
        {
            ExactIntoSingleInterval(*static_cast<const TDWExactNumericType*>(in_source), kind, m_leadingPrecision,
                                    m_fractionPrecision, out_target, in_listener);
        }
        else if constexpr (std::is_floating_point_v<From>)
        {
            ApproxIntoSingleInterval(LoadSource<From>(in_source), kind, m_leadingPrecision, m_fractionPrecision,
                                     out_target, in_listener);
        }
        else
        {
            const From x = LoadSource<From>(in_source);
            const bool negative = x < From(0);
            const uint64_t magnitude =
                negative ? uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
            WholeIntoSingleInterval(magnitude, negative, kind, m_leadingPrecision, out_target, in_listener);
        }
    }

private:
    const IntervalKind* m_kind;
    int32_t m_leadingPrecision;
    int16_t m_fractionPrecision;
};

// A number has no single meaning in an interval of several fields.
class MultiFieldIntervalRejectFunctor
{
public:
    explicit MultiFieldIntervalRejectFunctor(const SqlToCFunctorContext&) {}
    void operator()(const void*, int64_t, void*, int64_t*, Listener& in_listener)
    {
        PostIntervalOverflow(in_listener, CONV_OVERFLOW_UNKNOWN);
    }
};

// BIT and integer sources as decimal text: never cut, whole or 22003.
template <typename From, bool WIDE>
class IntegerToTextFunctor
{
public:
    explicit IntegerToTextFunctor(const SqlToCFunctorContext& in_context)
        : m_to(MakeTextTarget(WIDE, in_context.target))
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        char text[24];
        const char* end = std::to_chars(text, text + sizeof(text), LoadSource<From>(in_source)).ptr;
        DeliverWholeText(std::string_view(text, static_cast<size_t>(end - text)), m_to, out_target, io_length,
                         in_listener);
    }

private:
    TextTarget m_to;
};

template <bool WIDE>
class BitToTextFunctor
{
public:
    explicit BitToTextFunctor(const SqlToCFunctorContext& in_context) : m_to(MakeTextTarget(WIDE, in_context.target)) {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        const char text = LoadSource<uint8_t>(in_source) ? '1' : '0';
        DeliverWholeText(std::string_view(&text, 1), m_to, out_target, io_length, in_listener);
    }

private:
    TextTarget m_to;
};

template <typename From, bool WIDE>
class ApproxToTextFunctor
{
public:
    explicit ApproxToTextFunctor(const SqlToCFunctorContext& in_context) : m_to(MakeTextTarget(WIDE, in_context.target))
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        const From x = LoadSource<From>(in_source);
        ShortText text;
        FormatApproximate(x, std::is_same_v<From, float> ? 7 : 15, text);
        DeliverApproximateText(text, m_to, out_target, io_length, in_listener);
    }

private:
    TextTarget m_to;
};

// NUMERIC and DECIMAL sources.
template <bool WIDE>
class ExactToTextFunctor
{
public:
    explicit ExactToTextFunctor(const SqlToCFunctorContext& in_context)
        : m_to(MakeTextTarget(WIDE, in_context.target)), m_settings(ReadSettings(in_context.settings))
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        DeliverExactText(*static_cast<const TDWExactNumericType*>(in_source), m_settings, m_to, out_target, io_length,
                         in_listener);
    }
    const TextSettings& GetSettings() const { return m_settings; }

private:
    TextTarget m_to;
    TextSettings m_settings;
};

template <typename To, bool BIT_TARGET>
class ExactToNumberFunctor
{
public:
    explicit ExactToNumberFunctor(const SqlToCFunctorContext& in_context)
        : m_precision(in_context.target.GetPrecision()), m_scale(in_context.target.GetScale())
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        if (!BeginFixed<To>(out_target, io_length, in_listener))
            return;
        const auto& value = *static_cast<const TDWExactNumericType*>(in_source);
        if constexpr (BIT_TARGET)
        {
            ExactIntoBit(value, out_target, in_listener);
        }
        else if constexpr (std::is_same_v<To, SQL_NUMERIC_STRUCT>)
        {
            ExactIntoNumericStruct(value, m_precision, m_scale, out_target, in_listener);
        }
        else
        {
            ExactIntoNumber<To>(value, out_target, in_listener);
        }
    }

private:
    int16_t m_precision;
    int16_t m_scale;
};
} // namespace Corvo::Support::Conv
