#include "corvo_strtod.h"

#include "Corvo.h"
#include "tools/crt.h"

#include <fast_float/fast_float.h>

#include <algorithm>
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

    std::uint64_t whole = static_cast<std::uint64_t>(magnitude);
    const std::int32_t wholeDigits = (0 == whole) ? 0 : CountDigits(whole);
    const std::int32_t fractionDigits = precision - std::min(precision, wholeDigits) + leadingZeros;
    const std::uint64_t scale = POW10[fractionDigits];

    const double scaled = (magnitude - static_cast<double>(whole)) * static_cast<double>(scale);
    std::uint64_t fraction = static_cast<std::uint64_t>(scaled);
    const double diff = scaled - static_cast<double>(fraction);
    if ((diff > 0.5) || ((0.5 == diff) && ((0 == fraction) || (1 == (fraction & 1)))))
    {
        ++fraction;
        if (fraction >= scale)
        {
            fraction = 0;
            ++whole;
        }
    }

    // Digits are produced least significant first, then the text is reversed.
    char* p = out_buffer;
    if ((fractionDigits > 0) && (0 != fraction))
    {
        std::int32_t remaining = fractionDigits;
        while ((0 == (fraction % 10)) && (remaining > 0))
        {
            fraction /= 10;
            --remaining;
        }
        for (; remaining > 0; --remaining)
        {
            *p++ = static_cast<char>('0' + (fraction % 10));
            fraction /= 10;
        }
        *p++ = '.';
    }
    do
    {
        *p++ = static_cast<char>('0' + (whole % 10));
        whole /= 10;
    } while (0 != whole);
    if (in_value < 0.0)
    {
        *p++ = '-';
    }
    *p = '\0';
    std::reverse(out_buffer, p);
    return static_cast<std::int32_t>(p - out_buffer);
}
} // namespace Support
} // namespace Corvo
