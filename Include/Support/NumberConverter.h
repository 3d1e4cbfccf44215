// Conversions between decimal text and numbers. Integer text is plain ASCII digits with an
// optional sign, overflow is reported exactly and never wraps; floating-point text uses "." and
// 9 (float) or 17 (double) significant digits with exponents of at least three digits.
#pragma once

#include "NumberConversionExceptions.h"
#include "corvo_wstring.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Corvo {
namespace Support {
// X(operation name, type) for every integer target; the native names are 64-bit here.
#define CORVO_NUMBER_INTEGER_TYPES(X)                                                                                  \
    X(Int8, std::int8_t)                                                                                               \
    X(UInt8, std::uint8_t)                                                                                             \
    X(Int16, std::int16_t)                                                                                             \
    X(UInt16, std::uint16_t)                                                                                           \
    X(Int32, std::int32_t)                                                                                             \
    X(UInt32, std::uint32_t)                                                                                           \
    X(Int64, std::int64_t)                                                                                             \
    X(UInt64, std::uint64_t)

#define CORVO_NUMBER_NATIVE_TYPES(X)                                                                                   \
    X(IntNative, std::int64_t)                                                                                         \
    X(UIntNative, std::uint64_t)

/// Integer and floating-point writers; T is one of the eight integer types, float or double.
template <typename T>
class Int_And_Float_Impl
{
public:
    /// Integers: the text right-aligned at the end of the buffer (NUL last when asked for);
    /// returns its first character. float/double: in_nullTerminate must be false; the text
    /// (always NUL-terminated) starts at the buffer.
    static char* ConvertToString(T in_value, std::size_t in_bufferLength, char* io_buffer, bool in_nullTerminate);

    static std::string ConvertToString(T in_value);
};

/// Floating-point reader; T is float or double.
template <typename T>
class Float_only_Impl
{
public:
    /// Strict reading throws for text that is not a whole number; lenient reading returns 0
    /// and sets *out_failed (when given).
    static T ConvertStringToFloatingPoint(const char* in_source, std::size_t in_length, bool in_strict,
                                          bool* out_failed = nullptr);
};

class NumberConverter
{
public:
    // Checked parsing: strict reading accepts only a complete number, lenient reading takes
    // the leading digits. Out-of-range values and '-' before an unsigned number always throw.
#define CORVO_NUMBER_DECLARE_PARSE(Name, Type)                                                                         \
    static Type ConvertStringTo##Name(const std::string& in_strValue, bool in_strict);                                 \
    static Type ConvertStringTo##Name(const char* in_strValue, bool in_strict);                                        \
    static Type ConvertStringTo##Name(const char* in_strValue, std::size_t in_length, bool in_strict);
    CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DECLARE_PARSE)
    CORVO_NUMBER_NATIVE_TYPES(CORVO_NUMBER_DECLARE_PARSE)
#undef CORVO_NUMBER_DECLARE_PARSE

    // The UTF-8 form of the value read as the standard-string form; NULL reads as empty text.
#define CORVO_NUMBER_DECLARE_WPARSE(Name, Type)                                                                        \
    static Type ConvertWStringTo##Name(const corvo_wstring& in_value, bool in_strict);
    CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DECLARE_WPARSE)
    CORVO_NUMBER_NATIVE_TYPES(CORVO_NUMBER_DECLARE_WPARSE)
#undef CORVO_NUMBER_DECLARE_WPARSE

    static double ConvertWStringToDouble(const corvo_wstring& in_value, bool in_strict);

    // Unchecked parsing, for text already known to hold decimal digits only.
#define CORVO_NUMBER_DECLARE_UNCHECKED(Name, Type)                                                                     \
    static Type ConvertStringTo##Name(const std::string& in_strValue);                                                 \
    static Type ConvertStringTo##Name(const char* in_strValue);                                                        \
    static Type ConvertStringTo##Name(const char* in_strValue, std::size_t in_length);
    CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DECLARE_UNCHECKED)
#undef CORVO_NUMBER_DECLARE_UNCHECKED

#define CORVO_NUMBER_DECLARE_WUNCHECKED(Name, Type) static Type ConvertWStringTo##Name(const corvo_wstring& in_value);
    CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DECLARE_WUNCHECKED)
#undef CORVO_NUMBER_DECLARE_WUNCHECKED

    /// Reads all of the string's bytes; T is an integer type, float or double.
    template <typename T>
    static T ConvertStringTo(const std::string& in_value, bool in_strict);

    template <typename T>
    static T ConvertStringTo(const char* in_value, std::size_t in_length, bool in_strict);

    template <typename T>
    static T ConvertStringTo(const char* in_value, bool in_strict);

    /// All bytes of the value's UTF-8 form.
    template <typename T>
    static T ConvertWStringTo(const corvo_wstring& in_value, bool in_strict);

    // Integer to text into the caller's buffer, right-aligned and NUL-terminated; returns
    // the first character. Throws "NumToStrConvFailed" when the text does not fit.
#define CORVO_NUMBER_DECLARE_FORMAT(Name, Type)                                                                        \
    static const char* Convert##Name##ToString(Type in_value, std::size_t in_bufferLength, char* io_buffer);           \
    static std::string Convert##Name##ToString(Type in_value);
    CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DECLARE_FORMAT)
#undef CORVO_NUMBER_DECLARE_FORMAT

#define CORVO_NUMBER_DECLARE_WFORMAT(Name, Type)                                                                       \
    static corvo_wstring Convert##Name##ToWString(Type in_value);                                                      \
    static corvo_wstring ConvertToWString(Type in_value);
    CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DECLARE_WFORMAT)
#undef CORVO_NUMBER_DECLARE_WFORMAT

    static corvo_wstring ConvertIntNativeToWString(std::int64_t in_value);
    static corvo_wstring ConvertUIntNativeToWString(std::uint64_t in_value);
    static corvo_wstring ConvertToWString(float in_value);
    static corvo_wstring ConvertToWString(double in_value);

    static std::string ConvertIntNativeToString(std::int64_t in_value);
    static std::string ConvertUIntNativeToString(std::uint64_t in_value);

    static std::string ConvertToString(float in_value);
    static std::string ConvertToString(double in_value);

    /// Floating point into a buffer of at least 25 bytes; returns the characters written.
    static std::size_t ConvertFloatToCharArray(float in_value, char* out_buffer);
    static std::size_t ConvertFloatToCharArray(float in_value, char* out_buffer, std::size_t in_bufferLen);
    static std::size_t ConvertDoubleToCharArray(double in_value, char* out_buffer);
    static std::size_t ConvertDoubleToCharArray(double in_value, char* out_buffer, std::size_t in_bufferLen);

    /// Decimal digits of the magnitude; 0 has one.
#define CORVO_NUMBER_DECLARE_DIGITS(Name, Type) static std::uint8_t GetNumberOfDigits(Type in_value);
    CORVO_NUMBER_INTEGER_TYPES(CORVO_NUMBER_DECLARE_DIGITS)
#undef CORVO_NUMBER_DECLARE_DIGITS

    /// True exactly for NaN.
    static bool GetNonFiniteClass(float in_value);
    static bool GetNonFiniteClass(double in_value);
};
} // namespace Support
} // namespace Corvo
