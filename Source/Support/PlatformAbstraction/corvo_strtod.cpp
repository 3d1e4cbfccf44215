#include "corvo_strtod.h"

#include "Corvo.h"
#include "tools/crt.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "tools/ascii.h"

namespace {
using Corvo::Ascii::IsDigit;

// fast_float 3.9 stores infinity or zero for out-of-range text without saying so; tell them
// apart from the words "inf" and "nan" and from a true zero by looking at the text it took.
bool IsOutOfRange(double in_value, const char* in_begin, const char* in_end)
{
    const char* p = in_begin;
    if ((p != in_end) && ('-' == *p))
    {
        ++p;
    }
    const bool numeric = (p != in_end) && (IsDigit(*p) || ('.' == *p));
    if (!numeric)
    {
        return false;
    }
    if (std::isinf(in_value))
    {
        return true;
    }
    if (0.0 != in_value)
    {
        return false;
    }
    for (; (p != in_end) && ('e' != *p) && ('E' != *p); ++p)
    {
        if (('1' <= *p) && (*p <= '9'))
        {
            return true;
        }
    }
    return false;
}

constexpr std::uint64_t POW10[18] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL};

constexpr double NEG_POW10[18] = {1e0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,
                                  1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17};

std::int32_t CountDigits(std::uint64_t in_value)
{
    std::int32_t digits = 0;
    while ((digits < 18) && (in_value >= POW10[digits]))
    {
        ++digits;
    }
    return digits;
}
} // namespace

namespace Corvo {
namespace Support {
double corvo_strtod(const char* in_start, const char* in_end, char** out_end)
{
    CORVO_ASSERT(in_start);
    CORVO_ASSERT(in_end);

    const char* p = in_start;
    while ((p != in_end) && Corvo::Ascii::IsBlank(*p))
    {
        ++p;
    }
    if ((p != in_end) && ('+' == *p))
    {
        if (((p + 1) != in_end) && ('-' == p[1]))
        {
            if (nullptr != out_end)
            {
                *out_end = const_cast<char*>(p + 1);
            }
            errno = EINVAL;
            return 0.0;
        }
        ++p;
    }

    double value = 0.0;
    const fast_float::parse_options options(fast_float::chars_format::general, '.');
    const fast_float::from_chars_result result = fast_float::from_chars_advanced(p, in_end, value, options);
    if (std::errc() != result.ec)
    {
        if (nullptr != out_end)
        {
            *out_end = const_cast<char*>(p);
        }
        errno = EINVAL;
        return 0.0;
    }
    if (nullptr != out_end)
    {
        *out_end = const_cast<char*>(result.ptr);
    }
    errno = IsOutOfRange(value, p, result.ptr) ? ERANGE : 0;
    return value;
}

double corvo_strtod(const char* in_start, char** out_end)
{
    CORVO_ASSERT(in_start);
    return corvo_strtod(in_start, in_start + std::strlen(in_start), out_end);
}

std::int32_t DoubleToCharArray(double in_value, char* out_buffer, std::uint16_t in_precision)
{
    constexpr std::size_t BUFFER_SIZE = 25;
    if (0.0 == in_value)
    {
        in_value = 0.0;
    }
    const std::int32_t precision = std::min<std::int32_t>(in_precision, 17);
    const double magnitude = std::fabs(in_value);

    // Below 1 the zeros after the point are not significant: they widen the fraction, and a
    // fraction wider than the 17 digits the integer path can hold goes to printf. Without this
    // 1e-10 at precision 17 would keep only 8 significant digits and not read back exactly.
    std::int32_t leadingZeros = 0;
    while ((leadingZeros < 17) && (magnitude < NEG_POW10[leadingZeros + 1]))
    {
        ++leadingZeros;
    }
    if ((magnitude > 2147483647.0) || (magnitude < NEG_POW10[precision]) || (precision + leadingZeros > 17))
    {
        const int written = Corvo::corvo_snprintf(out_buffer, BUFFER_SIZE, "%.*g", precision, in_value);
        return written;
    }

    const std::uint64_t truncated = static_cast<std::uint64_t>(magnitude);
    const std::int32_t wholeDigits = (0 == truncated) ? 0 : CountDigits(truncated);
    const std::int32_t fractionDigits = precision - std::min(precision, wholeDigits) + leadingZeros;

    // The digits come from std::to_chars, which rounds the exact binary value: scaling the
    // fraction by 10^17 in double arithmetic lost the last digits of about one value in 400.
    char digits[64];
    char* end = digits;
    if (0 == fractionDigits)
    {
        // No fraction is kept: an exact half goes up (2.5 gives 3), where to_chars would go to even.
        const double rest = magnitude - static_cast<double>(truncated); // exact below 2^31
        end = std::to_chars(digits, digits + sizeof(digits), truncated + ((rest >= 0.5) ? 1u : 0u)).ptr;
    }
    else
    {
        end = std::to_chars(digits, digits + sizeof(digits), magnitude, std::chars_format::fixed, fractionDigits).ptr;
        // Trailing zeros of the fraction go, and the point with them when nothing is left.
        while ('0' == end[-1])
        {
            --end;
        }
        if ('.' == end[-1])
        {
            --end;
        }
    }
    char* p = out_buffer;
    if (in_value < 0.0)
    {
        *p++ = '-';
    }
    p = std::copy(digits, end, p);
    *p = '\0';
    return static_cast<std::int32_t>(p - out_buffer);
}
} // namespace Support
} // namespace Corvo
