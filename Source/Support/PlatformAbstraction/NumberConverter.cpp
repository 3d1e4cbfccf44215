/*
 * Parses text into integers, float and double, and formats those values back to text, for the
 * integer types listed by CORVO_NUMBER_INTEGER_TYPES. Integer parsing walks characters through a
 * NUL-terminated or a length-bounded iterator into StringToInteger, which holds the value in 128
 * bits to detect overflow. Floating parsing recognises infinity and NaN spellings itself and hands
 * the rest to corvo_strtod. Integer formatting writes digits right to left from the end of the
 * buffer and returns a pointer to the first character, while floating formatting fills the buffer
 * from its start and widens exponents to three digits. Strict callers get exceptions for malformed
 * text, and lenient callers get zero or the value read so far.
 */
#include "NumberConverter.h"

#include "corvo_strtod.h"
#include "Corvo.h"
#include "Exceptions/SupportErrors.h"
#include "tools/memory.h"
#include "tools/ascii.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

using namespace Corvo::Support;

namespace {
// These spellings are written for non-finite values and matched, case-insensitively and as
// prefixes, when parsing.
const char TEXT_INFINITY[] = "INFINITY";
const char TEXT_NEG_INFINITY[] = "-INFINITY";
const char TEXT_NAN[] = "NaN";
// Written verbatim for the 64-bit minimum, whose magnitude has no positive signed counterpart.
const char TEXT_INT64_MIN[] = "-9223372036854775808";
const char TEXT_EMPTY_INTEGER[] = "Cannot convert an empty string to an integer";
// The smallest buffer DoubleToCharArrayHelper accepts, and the size of the stack buffers it is
// given.
constexpr std::size_t FLOAT_BUFFER_SIZE = 25;

// Message keys are plain ASCII and become corvo_wstring for the exception types.
corvo_wstring Key(const char* in_key)
{
    return corvo_wstring(std::string_view(in_key), ENC_US_ASCII);
}

[[noreturn]] void ThrowNumberInvalidData(const char* in_key, const corvo_wstring& in_parameter)
{
    CORVO_THROW(NumberConversionInvalidDataException(QAD_LOCALIZABLE_DIAG1(SUPPORT_ERROR, Key(in_key), in_parameter)));
}

// Narrow text is turned into diagnostic text before the key-plus-parameter message is built.
[[noreturn]] void ThrowNumberInvalidData(const char* in_key, const std::string& in_parameter)
{
    ThrowNumberInvalidData(in_key, Errors::NarrowDiagnosticText(in_parameter.data(), in_parameter.size()));
}

[[noreturn]] void ThrowNumberInvalidData(const char* in_key)
{
    CORVO_THROW(NumberConversionInvalidDataException(Key(in_key)));
}

[[noreturn]] void ThrowNumberOutOfRange(const char* in_key, const std::string& in_parameter)
{
    CORVO_THROW(NumberConversionOutOfRangeException(QAD_LOCALIZABLE_DIAG1(
        SUPPORT_ERROR, Key(in_key), Errors::NarrowDiagnosticText(in_parameter.data(), in_parameter.size()))));
}

// Converts a length to the int that the printf-style %.*s needs, through NumericCast.
int NarrowLength(std::size_t in_length)
{
    return NumericCast<corvo_int32>(in_length, "`anonymous-namespace'::ConvertStringToDoubleImpl", __FILE__, __LINE__);
}

// Marks the bytes '0' to '9' with 1 and all others with 0. It has 256 entries, so any byte cast to
// unsigned char is a valid index.
constexpr std::array<std::uint8_t, 256> DIGIT_TABLE = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
    {
        table[c] = 1;
    }
    return table;
}();

// Holds all pairs 00 to 99 in order, so the two characters of n sit at 2n and 2n+1: 47 gives
// indexes 94 and 95, which hold '4' and '7'.
constexpr char TWO_DIGITS[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

// ---- Reading ----------------------------------------------------------------------------

class NullTerminatedCharIterator
{
public:
    // Iterates up to the first NUL. Orig copies the whole original text for error messages,
    // wherever the position is.
    explicit NullTerminatedCharIterator(const char* in_start) : m_start(in_start), m_pos(in_start) {}
    bool AtEnd() const { return '\0' == *m_pos; }
    char Current() const { return *m_pos; }
    void Advance() { ++m_pos; }
    std::string Orig() const { return std::string(m_start); }

private:
    const char* m_start;
    const char* m_pos;
};

template <int>
class CharArrayIterator
{
public:
    // Iterates exactly in_length bytes, so an embedded NUL is treated as an ordinary character.
    CharArrayIterator(const char* in_start, std::size_t in_length)
        : m_pos(in_start), m_start(in_start), m_remaining(in_length), m_length(in_length)
    {}
    bool AtEnd() const { return 0 == m_remaining; }
    char Current() const { return *m_pos; }
    void Advance()
    {
        ++m_pos;
        --m_remaining;
    }
    std::string Orig() const { return std::string(m_start, m_length); }

private:
    const char* m_pos;
    const char* m_start;
    std::size_t m_remaining;
    std::size_t m_length;
};

// Parses an optional sign and decimal digits into T. Strict mode throws on text without digits or
// with any non-digit, while lenient mode returns 0 for no digits and stops at the first non-digit.
// Out-of-range values throw in both modes.
template <typename T, bool CHECKED, typename IteratorT>
T StringToInteger(IteratorT in_charIterator, bool in_strict)
{
    bool negative = false;
    if (!in_charIterator.AtEnd())
    {
        const char sign = in_charIterator.Current();
        if ('-' == sign)
        {
            // A leading '-' on an unsigned type is rejected as out of range, even for "-0".
            if constexpr (std::is_unsigned_v<T>)
            {
                ThrowNumberOutOfRange("StrToNumConvFailedUnsigned", in_charIterator.Orig());
            }
            negative = true;
            in_charIterator.Advance();
        }
        else if ('+' == sign)
        {
            in_charIterator.Advance();
        }
    }
    // Reached with empty text or a bare sign.
    if (in_charIterator.AtEnd())
    {
        if (in_strict)
        {
            ThrowNumberInvalidData("StrToNumConvFailed", in_charIterator.Orig());
        }
        return 0;
    }

    // Wide enough for value * 10 + any byte, so the range test never overflows itself; a
    // negative number is accumulated downward so that each type's minimum reads exactly.
    constexpr __int128 MAX = std::numeric_limits<T>::max();
    constexpr __int128 MIN = std::numeric_limits<T>::min();
    __int128 value = 0;
    bool outOfRange = false;
    for (; !in_charIterator.AtEnd(); in_charIterator.Advance())
    {
        const char c = in_charIterator.Current();
        // When CHECKED is false no character is tested, so callers must pass digits only.
        if (CHECKED && !DIGIT_TABLE[static_cast<unsigned char>(c)])
        {
            if (in_strict)
            {
                ThrowNumberInvalidData("StrToNumConvFailed", in_charIterator.Orig());
            }
            // Lenient mode keeps what was read: "12ab" gives 12.
            break;
        }
        // After an overflow the loop keeps scanning without arithmetic, so in strict mode a later
        // non-digit still reports invalid data first.
        if (outOfRange)
        {
            continue;
        }
        const int digit = static_cast<signed char>(c) - '0';
        // For int8_t, "-128" steps 0, -1, -12, -128 and fits MIN, while "128" reaches 128 > 127
        // and is flagged.
        const __int128 next = negative ? (value * 10 - digit) : (value * 10 + digit);
        if ((next > MAX) || (next < MIN))
        {
            outOfRange = true;
            continue;
        }
        value = next;
    }
    if (outOfRange)
    {
        // The message key follows the sign: too negative is underflow, too positive is overflow.
        ThrowNumberOutOfRange(negative ? "StrToNumConvFailedUnderflow" : "StrToNumConvFailedOverflow",
                              in_charIterator.Orig());
    }
    return static_cast<T>(value);
}

template <typename T, bool CHECKED>
T StringToInteger(const char* in_strValue, bool in_strict)
{
    CORVO_ASSERT(in_strValue);
    return StringToInteger<T, CHECKED>(NullTerminatedCharIterator(in_strValue), in_strict);
}

template <typename T, bool CHECKED>
T StringToInteger(const char* in_strValue, std::size_t in_length, bool in_strict)
{
    CORVO_ASSERT(in_strValue);
    // A zero length never reaches the iterator. Unchecked parsing returns 0, and checked parsing
    // throws whatever in_strict says, unlike the NUL-terminated overload, which returns 0 for
    // empty text in lenient mode.
    if (0 == in_length)
    {
        if constexpr (!CHECKED)
        {
            return 0;
        }
        ThrowNumberInvalidData("StrToNumConvFailed", std::string(TEXT_EMPTY_INTEGER));
    }
    return StringToInteger<T, CHECKED>(CharArrayIterator<0>(in_strValue, in_length), in_strict);
}

// The text is a prefix of the constant ("inf" of "INFINITY"), in any ASCII case: the locale must
// not change what "inf" means.
bool EqualsIgnoreCase(const char* in_text, const char* in_constant, std::size_t in_length)
{
    // Argument order matters, because the constant must start with the text: "inf" and "INFIN"
    // match "INFINITY", but "infinityx" does not.
    return Corvo::Ascii::StartsWithIgnoreCase(std::string_view(in_constant), std::string_view(in_text, in_length));
}

double ConvertStringToDoubleImpl(const char* in_source, std::size_t in_length, bool in_strict, bool* out_failed)
{
    // errno is cleared so that only an error from this call is seen.
    errno = 0;
    char* end = nullptr;
    const double result = corvo_strtod(in_source, in_source + in_length, &end);
    const int error = errno;
    // A zero result with ENOMEM is treated as an allocation failure, not as bad input.
    if ((0.0 == result) && (ENOMEM == error))
    {
        CORVO_THROW(std::bad_alloc());
    }
    // Success needs the whole span consumed. Results flagged ERANGE (overflow or underflow) are
    // returned as produced rather than rejected.
    if (((0 == error) || (ERANGE == error)) && (end == in_source + in_length))
    {
        return result;
    }
    CORVO_TRACE(1, "Failed to convert \"%.*s\"", NarrowLength(in_length), in_source);
    // Strict callers get an exception; lenient ones get 0.0 and, if they passed a flag, see it
    // set.
    if (in_strict)
    {
        ThrowNumberInvalidData("StrToNumConvFailed", std::string(in_source, in_length));
    }
    if (nullptr != out_failed)
    {
        *out_failed = true;
    }
    return 0.0;
}

// ---- Writing ----------------------------------------------------------------------------

[[noreturn]] void ThrowNumToStr()
{
    ThrowNumberInvalidData("NumToStrConvFailed");
}

// in_spanEnd: index one past the last byte the text may use.
char* CopyStringToBufferEnd(const char* in_string, std::size_t in_length, char* io_buffer, std::size_t in_spanEnd)
{
    // Right-aligns the text so it ends just before in_spanEnd and returns its first character, and
    // throws when the text is longer than the span. For example, a span end of 21 places the
    // 20-character minimum at index 1.
    if (in_spanEnd < in_length)
    {
        ThrowNumberInvalidData("StrToNumConvFailed",
                               corvo_wstring(std::string_view(in_string, in_length), ENC_US_ASCII));
    }
    char* first = io_buffer + (in_spanEnd - in_length);
    Corvo::corvo_memcpy(first, in_spanEnd - (first - io_buffer), in_string, in_length);
    return first;
}

// The writers work right to left on indexes (never on pointers before the buffer).
template <bool BOUNDED>
char* WriteDigits(std::uint64_t in_magnitude, bool in_negative, char* io_buffer, std::ptrdiff_t in_pos)
{
    // p is the index of the last free slot. Digits go leftwards in pairs and then singly, and
    // lowest reserves index 0 for a '-'. Tracing 1234 from p 4: "34" fills 3 and 4, "12" fills 1
    // and 2, p ends at 0 and buffer+1 is returned.
    std::ptrdiff_t p = in_pos;
    const std::ptrdiff_t lowest = in_negative ? 1 : 0;
    // Unbounded callers size their buffer with MaxIntegerText and skip the room checks, while
    // bounded ones stop pairing once a pair would cross lowest.
    while ((in_magnitude >= 10) && (!BOUNDED || (p - 1 >= lowest)))
    {
        const std::size_t pair = static_cast<std::size_t>(in_magnitude % 100) * 2;
        io_buffer[p - 1] = TWO_DIGITS[pair];
        io_buffer[p] = TWO_DIGITS[pair + 1];
        in_magnitude /= 100;
        p -= 2;
    }
    while (0 != in_magnitude)
    {
        // Bounded mode throws when a digit would land on the sign slot or before the buffer.
        if (BOUNDED && (p < lowest))
        {
            ThrowNumToStr();
        }
        io_buffer[p] = static_cast<char>('0' + (in_magnitude % 10));
        in_magnitude /= 10;
        --p;
    }
    if (in_negative)
    {
        io_buffer[p] = '-';
        --p;
    }
    return io_buffer + p + 1;
}

// Steps common to both writers: the NUL, and the last index digits may use.
std::ptrdiff_t StartPosition(std::size_t in_bufferLength, char* io_buffer, bool in_nullTerminate)
{
    // Returns the last index digits may use: bufferLength - 1, or one less after a NUL is written
    // there. An empty buffer, or a one-byte buffer that can hold only the NUL, leaves no room and
    // throws.
    CORVO_ASSERT(io_buffer);
    if (0 == in_bufferLength)
    {
        ThrowNumToStr();
    }
    std::ptrdiff_t p = static_cast<std::ptrdiff_t>(in_bufferLength) - 1;
    if (in_nullTerminate)
    {
        io_buffer[p] = '\0';
        --p;
        if (1 == in_bufferLength)
        {
            ThrowNumToStr();
        }
    }
    return p;
}

// IntegerToString and UIntegerToString in one: narrower types arrive widened to 64 bits.
template <bool BOUNDED, typename WideT>
char* WideIntegerToString(WideT in_value, std::size_t in_bufferLength, char* io_buffer, bool in_nullTerminate)
{
    const std::ptrdiff_t p = StartPosition(in_bufferLength, io_buffer, in_nullTerminate);
    // Zero is written directly because WriteDigits emits nothing for a zero magnitude.
    if (0 == in_value)
    {
        io_buffer[p] = '0';
        return io_buffer + p;
    }
    bool negative = false;
    if constexpr (std::is_signed_v<WideT>)
    {
        // The smallest value has no positive counterpart to write digits from.
        if (std::numeric_limits<WideT>::min() == in_value)
        {
            // Only the int64 minimum reaches this, since narrower signed types arrive widened. Its
            // text ends at p, right before any NUL.
            return CopyStringToBufferEnd(TEXT_INT64_MIN, sizeof(TEXT_INT64_MIN) - 1, io_buffer,
                                         static_cast<std::size_t>(p + 1));
        }
        negative = in_value < 0;
    }
    // Negating in unsigned arithmetic gives the magnitude without signed overflow: -5 becomes 5.
    const std::uint64_t magnitude =
        negative ? (0 - static_cast<std::uint64_t>(in_value)) : static_cast<std::uint64_t>(in_value);
    return WriteDigits<BOUNDED>(magnitude, negative, io_buffer, p);
}

template <typename T, bool BOUNDED>
char* AnyIntegerToString(T in_value, std::size_t in_bufferLength, char* io_buffer, bool in_nullTerminate)
{
    using WideT = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
    // Signed types widen to int64_t and unsigned types to uint64_t, so one body serves them all.
    return WideIntegerToString<BOUNDED, WideT>(in_value, in_bufferLength, io_buffer, in_nullTerminate);
}

// Longest text of the type plus its NUL.
template <typename T>
constexpr std::size_t MaxIntegerText()
{
    // digits10 plus one gives the full digit count, followed by a sign for signed types and the
    // NUL: int32_t gets 9 + 1 + 1 + 1 = 12.
    return std::numeric_limits<T>::digits10 + 1 + (std::is_signed_v<T> ? 1 : 0) + 1;
}
static_assert(MaxIntegerText<std::int8_t>() == 5 && MaxIntegerText<std::uint8_t>() == 4);
static_assert(MaxIntegerText<std::int32_t>() == 12 && MaxIntegerText<std::uint32_t>() == 11);
static_assert(MaxIntegerText<std::int64_t>() == 21 && MaxIntegerText<std::uint64_t>() == 21);

template <typename T>
std::string IntegerToStdString(T in_value)
{
    char buffer[MaxIntegerText<T>()];
    // The buffer always fits, so the unbounded writer is used. The result is right-aligned, so the
    // string starts at first, not at buffer.
    const char* first = AnyIntegerToString<T, false>(in_value, sizeof(buffer), buffer, true);
    return std::string(first);
}

// Formats a double into out_buffer from index 0 and returns its character count. Buffers under
// FLOAT_BUFFER_SIZE throw even for short results, and NaN and the infinities are written as the
// fixed texts, with the count leaving out their NUL.
std::size_t DoubleToCharArrayHelper(double in_value, std::uint16_t in_precision, char* out_buffer,
                                    std::size_t in_bufferLen)
{
    CORVO_ASSERT(out_buffer);
    if (in_bufferLen < FLOAT_BUFFER_SIZE)
    {
        CORVO_TRACE(1, "in_bufferLen=%zu", in_bufferLen);
        ThrowNumToStr();
    }
    const auto copy = [out_buffer, in_bufferLen](const char* in_text, std::size_t in_size) {
        Corvo::corvo_memcpy(out_buffer, in_bufferLen, in_text, in_size);
        return in_size - 1;
    };
    if (std::isnan(in_value))
    {
        return copy(TEXT_NAN, sizeof(TEXT_NAN));
    }
    if (std::isinf(in_value))
    {
        return (in_value > 0) ? copy(TEXT_INFINITY, sizeof(TEXT_INFINITY))
                              : copy(TEXT_NEG_INFINITY, sizeof(TEXT_NEG_INFINITY));
    }

    const std::int32_t numCharacters = DoubleToCharArray(in_value, out_buffer, in_precision);
    CORVO_ASSERT(numCharacters <= 25);
    std::int32_t n = numCharacters;
    // "e+20" becomes "e+020": exponents always carry three digits.
    if ((n > 4) && ('e' == out_buffer[n - 4]))
    {
        // With "1e+20" (n 5), the two exponent digits move from indexes 3-4 to 4-5, index 3
        // becomes '0', index 6 gets a NUL and n becomes 6.
        Corvo::corvo_memmove(out_buffer + n - 1, in_bufferLen - (n - 1), out_buffer + n - 2, 2);
        out_buffer[n - 2] = '0';
        out_buffer[n + 1] = '\0';
        ++n;
    }
    // A bare trailing point is dropped: "5." becomes "5".
    if ('.' == out_buffer[n - 1])
    {
        out_buffer[--n] = '\0';
    }
    else if ((n >= 6) && ('.' == out_buffer[n - 6]) && ('e' == out_buffer[n - 5]))
    {
        // A point left just before the exponent is removed by shifting the exponent left, so
        // "1.e+020" (n 7) becomes "1e+020" (n 6).
        Corvo::corvo_memmove(out_buffer + n - 6, in_bufferLen - (n - 6), out_buffer + n - 5, 5);
        out_buffer[--n] = '\0';
    }
    return static_cast<std::size_t>(n);
}

template <typename T>
constexpr std::uint16_t PRECISION = std::is_same_v<T, float> ? 9 : 17;

// Counts the decimal digits of the magnitude by comparing it against successive powers of ten, so
// 0 counts as 1 and 999 as 3. The cap of 20 ends the loop before power, which wraps past 10^19, is
// compared again.
template <typename T>
std::uint8_t CountDigits(T in_value)
{
    std::uint64_t magnitude;
    if constexpr (std::is_signed_v<T>)
    {
        magnitude = (in_value < 0) ? (0 - static_cast<std::uint64_t>(in_value)) : static_cast<std::uint64_t>(in_value);
    }
    else
    {
        magnitude = in_value;
    }
    std::uint8_t digits = 1;
    for (std::uint64_t power = 10; (digits < 20) && (magnitude >= power); power *= 10)
    {
        ++digits;
    }
    return digits;
}
} // namespace

NumberConversionException::~NumberConversionException() = default;
NumberConversionInvalidDataException::~NumberConversionInvalidDataException() = default;
NumberConversionOutOfRangeException::~NumberConversionOutOfRangeException() = default;

// ---- Int_And_Float_Impl and Float_only_Impl ----------------------------------------------------

template <typename T>
char* Int_And_Float_Impl<T>::ConvertToString(T in_value, std::size_t in_bufferLength, char* io_buffer,
                                             bool in_nullTerminate)
{
    // Floating values are written from the start of io_buffer with no NUL, and io_buffer is
    // returned. Integers are written right-aligned with bounds checks, and the returned pointer is
    // where their text begins.
    if constexpr (std::is_floating_point_v<T>)
    {
        CORVO_ASSERT(!in_nullTerminate);
        DoubleToCharArrayHelper(in_value, PRECISION<T>, io_buffer, in_bufferLength);
        return io_buffer;
    }
    else
    {
        return AnyIntegerToString<T, true>(in_value, in_bufferLength, io_buffer, in_nullTerminate);
    }
}

template <typename T>
std::string Int_And_Float_Impl<T>::ConvertToString(T in_value)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        char buffer[FLOAT_BUFFER_SIZE];
        // The stack buffer is exactly FLOAT_BUFFER_SIZE, the minimum the helper accepts.
        const std::size_t n = DoubleToCharArrayHelper(in_value, PRECISION<T>, buffer, sizeof(buffer));
        return std::string(buffer, n);
    }
    else
    {
        return IntegerToStdString(in_value);
    }
}

template <typename T>
T Float_only_Impl<T>::ConvertStringToFloatingPoint(const char* in_source, std::size_t in_length, bool in_strict,
                                                   bool* out_failed)
{
    CORVO_ASSERT(in_source);
    if (nullptr != out_failed)
    {
        *out_failed = false;
    }
    // Lengths 3 to 9 cover "NaN" and "inf" up to "-INFINITY". The lead letter after an optional
    // '-' screens out ordinary numbers before any comparison.
    if ((in_length >= 3) && (in_length <= 9))
    {
        const char lead = ('-' == in_source[0]) ? in_source[1] : in_source[0];
        if (('i' == lead) || ('I' == lead) || ('n' == lead) || ('N' == lead))
        {
            // Any prefix of INFINITY from three letters up matches, for example "InFin". The
            // negative form needs more than three characters, so "-in" is not accepted here.
            if (EqualsIgnoreCase(in_source, TEXT_INFINITY, in_length))
            {
                return std::numeric_limits<T>::infinity();
            }
            if ((in_length > 3) && EqualsIgnoreCase(in_source, TEXT_NEG_INFINITY, in_length))
            {
                return -std::numeric_limits<T>::infinity();
            }
            // NaN must be exactly three characters, so a signed "-nan" is left to corvo_strtod.
            if ((3 == in_length) && EqualsIgnoreCase(in_source, TEXT_NAN, in_length))
            {
                return std::numeric_limits<T>::quiet_NaN();
            }
        }
    }
    // Narrowing to float needs no range check: out-of-range values become infinities or zero.
    return static_cast<T>(ConvertStringToDoubleImpl(in_source, in_length, in_strict, out_failed));
}

// Emits the class definitions for each listed integer type, followed by float and double.
#define CORVO_NUMBER_INSTANTIATE(Name, Type) template class Corvo::Support::Int_And_Float_Impl<Type>;
CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_INSTANTIATE)
#undef CORVO_NUMBER_INSTANTIATE
template class Corvo::Support::Int_And_Float_Impl<float>;
template class Corvo::Support::Int_And_Float_Impl<double>;
template class Corvo::Support::Float_only_Impl<float>;
template class Corvo::Support::Float_only_Impl<double>;

// ---- NumberConverter ---------------------------------------------------------------------------

#define CORVO_NUMBER_DEFINE_PARSE(Name, Type)                                                                          \
    Type NumberConverter::ConvertStringTo##Name(const std::string& in_strValue, bool in_strict)                        \
    {                                                                                                                  \
        return StringToInteger<Type, true>(NullTerminatedCharIterator(in_strValue.c_str()), in_strict);                \
    }                                                                                                                  \
    Type NumberConverter::ConvertStringTo##Name(const char* in_strValue, bool in_strict)                               \
    {                                                                                                                  \
        return StringToInteger<Type, true>(in_strValue, in_strict);                                                    \
    }                                                                                                                  \
    Type NumberConverter::ConvertStringTo##Name(const char* in_strValue, std::size_t in_length, bool in_strict)        \
    {                                                                                                                  \
        return StringToInteger<Type, true>(in_strValue, in_length, in_strict);                                         \
    }
// The std::string overloads use the NUL-terminated iterator, so parsing stops at an embedded NUL.
CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DEFINE_PARSE)
CORVO_NUMBER_NATIVE_TYPES(CORVO_NUMBER_DEFINE_PARSE)

#define CORVO_NUMBER_DEFINE_WPARSE(Name, Type)                                                                         \
    Type NumberConverter::ConvertWStringTo##Name(const corvo_wstring& in_value, bool in_strict)                        \
    {                                                                                                                  \
        return ConvertStringTo##Name(in_value.GetAsUTF8(), in_strict);                                                 \
    }
CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DEFINE_WPARSE)
CORVO_NUMBER_NATIVE_TYPES(CORVO_NUMBER_DEFINE_WPARSE)
#undef CORVO_NUMBER_DEFINE_WPARSE

double NumberConverter::ConvertWStringToDouble(const corvo_wstring& in_value, bool in_strict)
{
    // The wide text is converted to UTF-8 and parsed with its length, without a failure flag.
    const std::string utf8 = in_value.GetAsUTF8();
    return Float_only_Impl<double>::ConvertStringToFloatingPoint(utf8.data(), utf8.size(), in_strict, nullptr);
}
#undef CORVO_NUMBER_DEFINE_PARSE

// Unchecked parsers skip digit validation and are always lenient. Their std::string overload uses
// the length, so an empty string gives 0.
#define CORVO_NUMBER_DEFINE_UNCHECKED(Name, Type)                                                                      \
    Type NumberConverter::ConvertStringTo##Name(const std::string& in_strValue)                                        \
    {                                                                                                                  \
        return StringToInteger<Type, false>(in_strValue.data(), in_strValue.size(), false);                            \
    }                                                                                                                  \
    Type NumberConverter::ConvertStringTo##Name(const char* in_strValue)                                               \
    {                                                                                                                  \
        return StringToInteger<Type, false>(in_strValue, false);                                                       \
    }                                                                                                                  \
    Type NumberConverter::ConvertStringTo##Name(const char* in_strValue, std::size_t in_length)                        \
    {                                                                                                                  \
        return StringToInteger<Type, false>(in_strValue, in_length, false);                                            \
    }
CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DEFINE_UNCHECKED)
#undef CORVO_NUMBER_DEFINE_UNCHECKED

#define CORVO_NUMBER_DEFINE_WUNCHECKED(Name, Type)                                                                     \
    Type NumberConverter::ConvertWStringTo##Name(const corvo_wstring& in_value)                                        \
    {                                                                                                                  \
        return ConvertStringTo##Name(in_value.GetAsUTF8());                                                            \
    }
CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DEFINE_WUNCHECKED)
#undef CORVO_NUMBER_DEFINE_WUNCHECKED

template <typename T>
T NumberConverter::ConvertStringTo(const char* in_value, std::size_t in_length, bool in_strict)
{
    // Floating types go through the infinity/NaN handling and corvo_strtod, and integers through
    // the checked parser.
    if constexpr (std::is_floating_point_v<T>)
    {
        return Float_only_Impl<T>::ConvertStringToFloatingPoint(in_value, in_length, in_strict, nullptr);
    }
    else
    {
        return StringToInteger<T, true>(in_value, in_length, in_strict);
    }
}

template <typename T>
T NumberConverter::ConvertWStringTo(const corvo_wstring& in_value, bool in_strict)
{
    const std::string utf8 = in_value.GetAsUTF8();
    return ConvertStringTo<T>(utf8.data(), utf8.size(), in_strict);
}

template <typename T>
T NumberConverter::ConvertStringTo(const std::string& in_value, bool in_strict)
{
    return ConvertStringTo<T>(in_value.data(), in_value.size(), in_strict);
}

template <typename T>
T NumberConverter::ConvertStringTo(const char* in_value, bool in_strict)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        const char* in_source = in_value;
        CORVO_ASSERT(in_source);
        // The length is measured here so the floating parser always works on a bounded span.
        return Float_only_Impl<T>::ConvertStringToFloatingPoint(in_source, std::strlen(in_source), in_strict, nullptr);
    }
    else
    {
        return StringToInteger<T, true>(in_value, in_strict);
    }
}

// Instantiates the four generic parsers for each listed integer type and for float and double.
#define CORVO_NUMBER_INSTANTIATE_PARSE(Type)                                                                           \
    template Type NumberConverter::ConvertStringTo<Type>(const std::string&, bool);                                    \
    template Type NumberConverter::ConvertStringTo<Type>(const char*, std::size_t, bool);                              \
    template Type NumberConverter::ConvertStringTo<Type>(const char*, bool);                                           \
    template Type NumberConverter::ConvertWStringTo<Type>(const corvo_wstring&, bool);
#define CORVO_NUMBER_INSTANTIATE_PARSE_X(Name, Type) CORVO_NUMBER_INSTANTIATE_PARSE(Type)
CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_INSTANTIATE_PARSE_X)
CORVO_NUMBER_INSTANTIATE_PARSE(float)
CORVO_NUMBER_INSTANTIATE_PARSE(double)
#undef CORVO_NUMBER_INSTANTIATE_PARSE_X
#undef CORVO_NUMBER_INSTANTIATE_PARSE

#define CORVO_NUMBER_DEFINE_FORMAT(Name, Type)                                                                         \
    const char* NumberConverter::Convert##Name##ToString(Type in_value, std::size_t in_bufferLength, char* io_buffer)  \
    {                                                                                                                  \
        return AnyIntegerToString<Type, true>(in_value, in_bufferLength, io_buffer, true);                             \
    }                                                                                                                  \
    std::string NumberConverter::Convert##Name##ToString(Type in_value)                                                \
    {                                                                                                                  \
        return IntegerToStdString(in_value);                                                                           \
    }                                                                                                                  \
    std::uint8_t NumberConverter::GetNumberOfDigits(Type in_value)                                                     \
    {                                                                                                                  \
        return CountDigits(in_value);                                                                                  \
    }                                                                                                                  \
    corvo_wstring NumberConverter::Convert##Name##ToWString(Type in_value)                                             \
    {                                                                                                                  \
        return corvo_wstring(IntegerToStdString(in_value));                                                            \
    }                                                                                                                  \
    corvo_wstring NumberConverter::ConvertToWString(Type in_value)                                                     \
    {                                                                                                                  \
        return corvo_wstring(IntegerToStdString(in_value));                                                            \
    }
CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DEFINE_FORMAT)
#undef CORVO_NUMBER_DEFINE_FORMAT

std::string NumberConverter::ConvertIntNativeToString(std::int64_t in_value)
{
    // Integer formatting to std::string uses a stack buffer sized by MaxIntegerText for the
    // argument type, here 21 bytes.
    return IntegerToStdString(in_value);
}

std::string NumberConverter::ConvertUIntNativeToString(std::uint64_t in_value)
{
    return IntegerToStdString(in_value);
}

corvo_wstring NumberConverter::ConvertIntNativeToWString(std::int64_t in_value)
{
    return corvo_wstring(IntegerToStdString(in_value));
}

corvo_wstring NumberConverter::ConvertUIntNativeToWString(std::uint64_t in_value)
{
    return corvo_wstring(IntegerToStdString(in_value));
}

corvo_wstring NumberConverter::ConvertToWString(float in_value)
{
    return corvo_wstring(Int_And_Float_Impl<float>::ConvertToString(in_value));
}

corvo_wstring NumberConverter::ConvertToWString(double in_value)
{
    return corvo_wstring(Int_And_Float_Impl<double>::ConvertToString(in_value));
}

std::string NumberConverter::ConvertToString(float in_value)
{
    return Int_And_Float_Impl<float>::ConvertToString(in_value);
}

std::string NumberConverter::ConvertToString(double in_value)
{
    return Int_And_Float_Impl<double>::ConvertToString(in_value);
}

// The caller's buffer must hold at least FLOAT_BUFFER_SIZE bytes, the size assumed here. The float
// is widened to double and formatted with 9 significant digits.
std::size_t NumberConverter::ConvertFloatToCharArray(float in_value, char* out_buffer)
{
    return DoubleToCharArrayHelper(in_value, PRECISION<float>, out_buffer, FLOAT_BUFFER_SIZE);
}

std::size_t NumberConverter::ConvertFloatToCharArray(float in_value, char* out_buffer, std::size_t in_bufferLen)
{
    return DoubleToCharArrayHelper(in_value, PRECISION<float>, out_buffer, in_bufferLen);
}

std::size_t NumberConverter::ConvertDoubleToCharArray(double in_value, char* out_buffer)
{
    return DoubleToCharArrayHelper(in_value, PRECISION<double>, out_buffer, FLOAT_BUFFER_SIZE);
}

std::size_t NumberConverter::ConvertDoubleToCharArray(double in_value, char* out_buffer, std::size_t in_bufferLen)
{
    return DoubleToCharArrayHelper(in_value, PRECISION<double>, out_buffer, in_bufferLen);
}

// True only for NaN; infinities and finite values give false.
bool NumberConverter::GetNonFiniteClass(float in_value)
{
    return std::isnan(in_value);
}

bool NumberConverter::GetNonFiniteClass(double in_value)
{
    return std::isnan(in_value);
}
