/*
 * Parses interval text for each interval kind described by a traits class Tr, helped by free
 * functions in IntervalDetail that raise errors, convert numbers and format fields. Parse reads an
 * optional sign, then one number for single-field kinds. Other kinds are split into fields at
 * separators named by Tr, optionally with a fraction after a point. Each failure either throws,
 * when in_throwOnError is set, or marks the object invalid through SetInvalid. ApplyZeroRule is
 * the last step of both branches.
 */
#include "TypedDataWrapper/TDWInterval.h"

#include <algorithm>
#include <cstdio>

#include "NumberConverter.h"
#include "Exceptions/SupportErrors.h"

namespace Corvo::Support {
namespace IntervalDetail {
void ThrowValueError(int32_t in_code, const std::string& in_text)
{
    Errors::ThrowSupport(static_cast<SupportErrorType>(in_code), {in_text});
}

void ThrowPrecisionError(bool in_leading, uint32_t in_precision)
{
    Errors::ThrowSupport(in_leading ? SI_ERR_LEADING_PRECISION_EXCEEDED : SI_ERR_FRACTIONAL_PRECISION_EXCEEDED,
                         {std::to_string(in_precision)});
}

void ThrowArithOverflow(const char* in_operation)
{
    Errors::ThrowSupport(SI_ERR_INTERVAL_ARITH_OVERFLOW, {in_operation});
}

void ThrowDivisionByZero()
{
    // SQLSTATE 22012; a zero divisor comes from data, so it is an error, never a fault.
    Errors::ThrowDiagError(35, "DivisionByZero");
}

void ThrowInvalidToString(const char* in_file, int in_line)
{
    Errors::ThrowInvalidOperation("ToString", in_file, in_line);
}

void ThrowFractionTooLong(const char* in_file, int in_line)
{
    Errors::ThrowInvalidArg(in_file, in_line);
}

// Turns the converter's NumberConversionException into a false return, so callers can report
// failure through their own path.
bool ToUInt32(const char* in_text, size_t in_length, uint32_t& out_value)
{
    try
    {
        out_value = NumberConverter::ConvertStringToUInt32(in_text, in_length, true);
        return true;
    }
    catch (const NumberConversionException&)
    {
        return false;
    }
}

uint32_t CountDigits(uint32_t in_value)
{
    return NumberConverter::GetNumberOfDigits(in_value);
}

// The first field is printed unpadded, with a minus when negative. Each later field i gets at
// least two digits after in_separators[i-1], and the fraction is zero-padded to in_fractionDigits
// after a point. Example: fields 3, 4, 5 with separators " :" and negative give "-3 04:05".
std::string FormatFields(const uint32_t* in_fields, size_t in_whole, const char* in_separators, bool in_negative,
                         bool in_withFraction, uint32_t in_fraction, uint32_t in_fractionDigits)
{
    char buffer[96];
    int n = std::snprintf(buffer, sizeof(buffer), "%s%u", in_negative ? "-" : "", in_fields[0]);
    for (size_t i = 1; i < in_whole; ++i)
    {
        n += std::snprintf(buffer + n, sizeof(buffer) - n, "%c%.2u", in_separators[i - 1], in_fields[i]);
    }
    if (in_withFraction)
    {
        n += std::snprintf(buffer + n, sizeof(buffer) - n, ".%.*u", static_cast<int>(in_fractionDigits), in_fraction);
    }
    return std::string(buffer, static_cast<size_t>(n));
}

void AssertValid(bool in_valid)
{
    CORVO_ASSERT(in_valid);
}
} // namespace IntervalDetail

template <class Tr>
void TDWInterval<Tr>::Parse(const char* in_value, size_t in_length, uint32_t in_leadingPrecision,
                            uint32_t in_fractionalPrecision, bool in_withPrecisions, bool in_throwOnError)
{
    CORVO_ASSERT(in_value);
    m_isNegative = false;
    size_t pos = 0;
    // Only one leading sign is consumed. The rest is what value errors quote.
    if (in_length > 0 && ('-' == in_value[0] || '+' == in_value[0]))
    {
        m_isNegative = '-' == in_value[0];
        pos = 1;
    }
    const char* rest = in_value + pos;
    const size_t restLength = in_length - pos;
    const std::string restText(rest, restLength);
    // In 64 bits: a leading precision of 10 admits every 32-bit field.
    const uint64_t threshold = GetPowerOfTen(std::min<uint32_t>(in_leadingPrecision, 19));

    // Each failure throws or stores the invalid marker.
    auto failValue = [&]() {
        if (in_throwOnError)
        {
            IntervalDetail::ThrowValueError(Tr::ERROR, restText);
        }
        SetInvalid();
    };
    auto failPrecision = [&](bool in_leading, uint32_t in_precision) {
        if (in_throwOnError)
        {
            IntervalDetail::ThrowPrecisionError(in_leading, in_precision);
        }
        SetInvalid();
    };

    if constexpr (Tr::SINGLE)
    {
        uint32_t v = 0;
        if (!IntervalDetail::ToUInt32(rest, restLength, v))
        {
            return failValue();
        }
        m_fields[0] = v;
        // The field is stored before the precision test. Example: leading precision 2 gives
        // threshold 100, so "99" passes and "123" fails.
        if (v >= threshold)
        {
            return failPrecision(true, in_leadingPrecision);
        }
        // Values above MAX_LEADING are rejected only in throwing mode; otherwise parsing goes on
        // with the value stored.
        if (in_throwOnError && v > MAX_LEADING)
        {
            IntervalDetail::ThrowValueError(Tr::ERROR, FieldsText());
        }
        ApplyZeroRule();
        return;
    }
    else
    {
        // REQUIRED separators split the N whole fields. WANTED adds the point when Tr allows a
        // fraction, so hasPoint holds only when FindSeparators found that point as well.
        constexpr size_t REQUIRED = Tr::N - 1;
        constexpr size_t WANTED = REQUIRED + (Tr::FRACTION ? 1 : 0);
        char separators[8] = {};
        for (size_t i = 0; i < REQUIRED; ++i)
        {
            separators[i] = Tr::SEPARATORS[i];
        }
        if (Tr::FRACTION)
        {
            separators[REQUIRED] = '.';
        }
        size_t positions[8] = {};
        const size_t found = FindSeparators(rest, restLength, separators, WANTED, positions);
        const bool hasPoint = Tr::FRACTION && found == WANTED;
        // Without precisions, day to second insists on the fraction's point.
        const bool pointRequired = Tr::FRACTION && !in_withPrecisions && 4 == Tr::N;
        // Empty text, or too few separators, fails as a value error before any conversion.
        if (0 == restLength || found < REQUIRED || (pointRequired && !hasPoint))
        {
            return failValue();
        }
        // ConvertSlices writes each field through these pointers. A slice that is not a number
        // throws NumberConversionException, which becomes a value failure.
        std::array<uint32_t*, FIELD_COUNT> fields;
        for (size_t i = 0; i < FIELD_COUNT; ++i)
        {
            fields[i] = &m_fields[i];
        }
        try
        {
            ConvertSlices(rest, restLength, positions, found, fields);
        }
        catch (const NumberConversionException&)
        {
            return failValue();
        }
        // Precisions are checked only when given. The fraction is then rescaled to
        // in_fractionalPrecision digits. Example: ".5" at fractional precision 3 has 1 digit, so
        // it is multiplied by 10^2 and stored as 500, while ".1234" at precision 3 fails.
        if (in_withPrecisions)
        {
            if (m_fields[0] >= threshold)
            {
                return failPrecision(true, in_leadingPrecision);
            }
            if (hasPoint)
            {
                const size_t digits = restLength - positions[found - 1] - 1;
                if (digits > in_fractionalPrecision)
                {
                    return failPrecision(false, in_fractionalPrecision);
                }
                const uint64_t scale = GetPowerOfTen(std::min<uint64_t>(in_fractionalPrecision - digits, 19));
                m_fields[FIELD_COUNT - 1] =
                    static_cast<uint32_t>(m_fields[FIELD_COUNT - 1] * static_cast<uint32_t>(scale));
            }
        }
        // In throwing mode, fields that IsValid rejects throw here; otherwise they stay as parsed.
        if (in_throwOnError && !IsValid())
        {
            IntervalDetail::ThrowValueError(Tr::ERROR, restText);
        }
        ApplyZeroRule();
    }
}

CORVO_TDW_INTERVAL_INSTANTIATION(SingleField);
CORVO_TDW_INTERVAL_INSTANTIATION(YearMonth);
CORVO_TDW_INTERVAL_INSTANTIATION(DayHour);
CORVO_TDW_INTERVAL_INSTANTIATION(DayMinute);
CORVO_TDW_INTERVAL_INSTANTIATION(HourMinute);
CORVO_TDW_INTERVAL_INSTANTIATION(DaySecond);
CORVO_TDW_INTERVAL_INSTANTIATION(HourSecond);
CORVO_TDW_INTERVAL_INSTANTIATION(MinuteSecond);
CORVO_TDW_INTERVAL_INSTANTIATION(Second);
} // namespace Corvo::Support
