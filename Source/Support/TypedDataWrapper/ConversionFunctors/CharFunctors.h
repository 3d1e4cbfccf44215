// Functors of the character sources: parsed into every non-text C type (wide text is narrowed to
// one byte per code unit first), and copied or transcoded into CHAR and WCHAR.
#pragma once

#include <memory>
#include <string>

#include "TypedDataWrapper/ConversionFunctors/CharParsers.h"
#include "TypedDataWrapper/ConversionFunctors/DateTimeFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/NumericFunctors.h"
#include "WideStreamConverter.h"

namespace Corvo::Support::Conv {
template <bool WIDE, int32_t C>
class CharToValueFunctor
{
public:
    explicit CharToValueFunctor(const SqlToCFunctorContext& in_context)
        : m_sourceEncoding(static_cast<EncodingType>(in_context.source.GetEncoding())),
          m_leadingPrecision(in_context.target.GetIntervalPrecision()), m_precision(in_context.target.GetPrecision()),
          m_scale(in_context.target.GetScale())
    {
        if (WIDE && ENC_INVALID == m_sourceEncoding)
            m_sourceEncoding = ENC_UTF16_LE;
    }
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener)
    {
        if constexpr (WIDE)
        {
            // Narrowed into a buffer the functor keeps: no allocation per value.
            if (!NarrowWideText(in_source, in_sourceLength, m_sourceEncoding, m_narrow))
                return PostInvalidChar(in_listener);
            Convert(m_narrow, out_target, io_length, in_listener);
        }
        else
        {
            Convert(std::string_view(static_cast<const char*>(in_source),
                                     static_cast<size_t>(in_sourceLength < 0 ? 0 : in_sourceLength)),
                    out_target, io_length, in_listener);
        }
    }

private:
    void Convert(std::string_view in_text, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        using To = TargetValue<C>;
        if (!BeginFixed<To>(out_target, io_length, in_listener))
            return;
        if constexpr (IsIntervalTarget(C))
        {
            ConvertCharToInterval(in_text, C, m_leadingPrecision, m_precision, m_parser, out_target, in_listener);
        }
        else if constexpr (C == TDW_C_BIT)
        {
            ConvertCharToBit(in_text, false, out_target, in_listener);
        }
        else if constexpr (C == TDW_C_NUMERIC)
        {
            TDWExactNumericType value;
            if (ConvertCharToNumeric(in_text, value, in_listener))
                ExactIntoNumericStruct(value, m_precision, m_scale, out_target, in_listener);
        }
        else if constexpr (C == TDW_C_FLOAT || C == TDW_C_DOUBLE)
        {
            ConvertCharToApproxNum(in_text, C == TDW_C_DOUBLE, out_target, in_listener);
        }
        else if constexpr (IsIntegerTarget(C))
        {
            ConvertCharToInteger<To>(in_text, false, out_target, in_listener);
        }
        else
        {
            To value;
            std::memset(&value, 0, sizeof(value));
            bool written = false;
            if constexpr (C == TDW_C_TYPE_DATE)
                ConvertCharToDate(in_text, false, value, in_listener, written);
            else if constexpr (C == TDW_C_TYPE_TIME)
                ConvertCharToTime(in_text, false, 0, value, in_listener, written);
            else if constexpr (C == TDW_C_TYPE_TIMESTAMP)
                ConvertCharToTimestamp(in_text, false, m_precision, value, in_listener, written);
            else
                ConvertCharToSqlGuid(in_text, value, in_listener, written);
            if (written)
                StoreFixed(out_target, value);
        }
    }

    EncodingType m_sourceEncoding;
    int32_t m_leadingPrecision;
    int16_t m_precision;
    int16_t m_scale;
    // Made by the first text in the literal form, then kept.
    std::unique_ptr<IntervalParser> m_parser;
    std::string m_narrow;
};

// Character data whose encoding is already the target's: copied up to the call's capacity in
// whole code units of N bytes, with a terminator.
template <int32_t N>
class CharToCharIdentEncCvtFunctor
{
public:
    explicit CharToCharIdentEncCvtFunctor(const SqlToCFunctorContext&) {}
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener)
    {
        const int64_t capacity = *io_length;
        const int64_t length = in_sourceLength < 0 ? 0 : in_sourceLength;
        *io_length = length;
        if (!out_target || capacity < N)
            return;
        int64_t copied = length;
        if (capacity < length + N)
        {
            PostStringTruncation(in_listener);
            copied = (capacity - N) / N * N;
        }
        std::memcpy(out_target, in_source, static_cast<size_t>(copied));
        std::memset(static_cast<unsigned char*>(out_target) + copied, 0, N);
    }
};

// The stream converter held for the pair of encodings, reset; or a new one in its place.
IWideStreamConverter& ReuseStreamConverter(std::unique_ptr<IWideStreamConverter>& io_held, EncodingType in_source,
                                           EncodingType in_target, bool in_nulTerminate);

// Character data between two different encodings, through a stream converter made on first use
// and kept.
class CharToFromWCharCvtFunctor
{
public:
    explicit CharToFromWCharCvtFunctor(const SqlToCFunctorContext& in_context);
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener);

private:
    EncodingType m_sourceEncoding;
    EncodingType m_targetEncoding;
    std::unique_ptr<IWideStreamConverter> m_streamConverter;
};
} // namespace Corvo::Support::Conv
