// Functors of the thirteen SQL interval sources: to the interval structures of their family, to
// text, and (single-field kinds) to NUMERIC and the integers. The kinds are data captured at
// creation, so one class serves every pair of a target family.
#pragma once

#include "TypedDataWrapper/ConversionFunctors/ConversionCore.h"
#include "TypedDataWrapper/ConversionFunctors/NumericFunctors.h"

namespace Corvo::Support::Conv {
// A value re-expressed in the fields of another kind of its family, with its leading field in 64
// bits and whether anything non-zero was dropped.
struct FoldedInterval
{
    SQL_INTERVAL_STRUCT value;
    uint64_t lead = 0;
    bool dropped = false;
};
FoldedInterval FoldInterval(const IntervalFields& in_value, const IntervalKind& in_sourceKind,
                            const IntervalKind& in_targetKind, int16_t in_sourceFraction, int16_t in_targetFraction);

// Re-expresses a value in the fields of another kind of its family. Sums run in 64 bits; a
// leading field beyond 32 bits or beyond the leading precision is 22015.
void ConvertIntervalFields(const IntervalFields& in_value, const IntervalKind& in_sourceKind,
                           const IntervalKind& in_targetKind, int16_t in_sourceFraction, int16_t in_targetFraction,
                           int32_t in_leadingPrecision, void* out_target, Listener& in_listener);

class IntervalToIntervalFunctor
{
public:
    explicit IntervalToIntervalFunctor(const SqlToCFunctorContext& in_context)
        : m_sourceKind(&KindOfSqlInterval(in_context.sourceCode)),
          m_targetKind(&KindOfCInterval(in_context.targetCode)),
          m_leadingPrecision(in_context.target.GetIntervalPrecision()),
          m_sourceFraction(in_context.source.GetPrecision()), m_targetFraction(in_context.target.GetPrecision())
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        if (!BeginFixed<SQL_INTERVAL_STRUCT>(out_target, io_length, in_listener))
            return;
        ConvertIntervalFields(ReadIntervalSource(in_source, *m_sourceKind), *m_sourceKind, *m_targetKind,
                              m_sourceFraction, m_targetFraction, m_leadingPrecision, out_target, in_listener);
    }

private:
    const IntervalKind* m_sourceKind;
    const IntervalKind* m_targetKind;
    int32_t m_leadingPrecision;
    int16_t m_sourceFraction;
    int16_t m_targetFraction;
};

// The interval text of ODBC: the leading field (zero-padded to its precision when the setting asks),
// then the other fields in two digits and the fraction in the source's digits.
void IntervalText(const IntervalFields& in_value, const IntervalKind& in_kind, int32_t in_leadingPrecision,
                  int16_t in_fractionDigits, bool in_pad, std::string& out_text);
// Only fraction digits may be cut (01004); everything before them fits or the call gets 22003.
void DeliverIntervalText(const std::string& in_text, const TextTarget& in_to, void* out_target, int64_t* io_length,
                         Listener& in_listener);

template <bool WIDE>
class IntervalToTextFunctor
{
public:
    explicit IntervalToTextFunctor(const SqlToCFunctorContext& in_context)
        : m_to(MakeTextTarget(WIDE, in_context.target)), m_kind(&KindOfSqlInterval(in_context.sourceCode)),
          m_leadingPrecision(in_context.source.GetIntervalPrecision()),
          m_fractionDigits(m_kind->fraction ? in_context.source.GetPrecision() : int16_t(0)),
          m_padLeadingField(ReadSettings(in_context.settings).padLeadingIntervalField)
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        const IntervalFields value = ReadIntervalSource(in_source, *m_kind);
        // Written into a buffer the functor keeps: no allocation per value.
        IntervalText(value, *m_kind, m_leadingPrecision, m_fractionDigits, m_padLeadingField, m_text);
        DeliverIntervalText(m_text, m_to, out_target, io_length, in_listener);
    }

private:
    std::string m_text;
    TextTarget m_to;
    const IntervalKind* m_kind;
    int32_t m_leadingPrecision;
    int16_t m_fractionDigits;
    bool m_padLeadingField;
};

// A single-field or SECOND value as an integer: the leading field with the interval's sign, a
// dropped fraction of a second 01S07.
template <typename To>
void IntervalIntoInteger(const IntervalFields& in_value, const IntervalKind& in_kind, void* out_target,
                         Listener& in_listener)
{
    const uint32_t lead = in_value.unit[in_kind.first];
    const int64_t signedValue = in_value.negative ? -static_cast<int64_t>(lead) : static_cast<int64_t>(lead);
    if (in_value.negative && std::is_unsigned_v<To> && 0 != lead)
        return PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
    if (!std::in_range<To>(signedValue))
        return PostOutOfRange(in_listener, RangeInfo(in_value.negative));
    if (in_kind.fraction && 0 != in_value.fraction)
        PostFraction(in_listener, FracInfo(in_value.negative));
    StoreFixed(out_target, static_cast<To>(signedValue));
}

// Single-field kinds and SECOND to the integers: the leading field with the interval's sign.
template <typename To>
class IntervalToIntegerFunctor
{
public:
    explicit IntervalToIntegerFunctor(const SqlToCFunctorContext& in_context)
        : m_kind(&KindOfSqlInterval(in_context.sourceCode))
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        if (!BeginFixed<To>(out_target, io_length, in_listener))
            return;
        IntervalIntoInteger<To>(ReadIntervalSource(in_source, *m_kind), *m_kind, out_target, in_listener);
    }

private:
    const IntervalKind* m_kind;
};

// A single-field or SECOND value as an exact number, the seconds with their fraction digits; false
// after 22015 for a fraction wider than its digits.
bool IntervalAsExact(const IntervalFields& in_value, const IntervalKind& in_kind, int16_t in_fractionDigits,
                     TDWExactNumericType& out_value, Listener& in_listener);

class IntervalToNumericFunctor
{
public:
    explicit IntervalToNumericFunctor(const SqlToCFunctorContext& in_context)
        : m_kind(&KindOfSqlInterval(in_context.sourceCode)), m_sourceFraction(in_context.source.GetPrecision()),
          m_precision(in_context.target.GetPrecision()), m_scale(in_context.target.GetScale())
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener);

private:
    const IntervalKind* m_kind;
    int16_t m_sourceFraction;
    int16_t m_precision;
    int16_t m_scale;
};
} // namespace Corvo::Support::Conv
