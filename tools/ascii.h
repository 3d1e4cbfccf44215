// Locale-free ASCII character classes and letter case. Identifiers, keywords, setting names and
// encoding names are compared with these: the C library's toupper/isspace/strcasecmp follow the
// program's locale, and under a Turkish locale 'i' no longer upper-cases to 'I'. Bytes and code
// units outside ASCII belong to no class and keep their case; user text goes through ICU instead.
// Every function takes char, unsigned char, char16_t, char32_t or wchar_t alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvo::Ascii {

// The code point of a character of any width; a plain char is read as a byte.
template <typename C>
constexpr char32_t CodeOf(C in_char)
{
    if constexpr (sizeof(C) == 1)
    {
        return static_cast<unsigned char>(in_char);
    }
    else
    {
        return static_cast<char32_t>(in_char);
    }
}

// The six blanks: space, tab, line feed, vertical tab, form feed, carriage return.
template <typename C>
constexpr bool IsBlank(C in_char)
{
    const char32_t c = CodeOf(in_char);
    return (U' ' == c) || ((U'\t' <= c) && (c <= U'\r'));
}

// Space or tab only: the blanks inside a line.
template <typename C>
constexpr bool IsSpaceOrTab(C in_char)
{
    const char32_t c = CodeOf(in_char);
    return (U' ' == c) || (U'\t' == c);
}

template <typename C>
constexpr bool IsDigit(C in_char)
{
    const char32_t c = CodeOf(in_char);
    return (U'0' <= c) && (c <= U'9');
}

template <typename C>
constexpr bool IsUpper(C in_char)
{
    const char32_t c = CodeOf(in_char);
    return (U'A' <= c) && (c <= U'Z');
}

template <typename C>
constexpr bool IsLower(C in_char)
{
    const char32_t c = CodeOf(in_char);
    return (U'a' <= c) && (c <= U'z');
}

template <typename C>
constexpr bool IsAlpha(C in_char)
{
    return IsUpper(in_char) || IsLower(in_char);
}

template <typename C>
constexpr bool IsAlnum(C in_char)
{
    return IsAlpha(in_char) || IsDigit(in_char);
}

// The value 0..15 of a hexadecimal digit of either case, -1 for anything else.
template <typename C>
constexpr int HexValue(C in_char)
{
    const char32_t c = CodeOf(in_char);
    if ((U'0' <= c) && (c <= U'9'))
    {
        return static_cast<int>(c - U'0');
    }
    if ((U'a' <= c) && (c <= U'f'))
    {
        return static_cast<int>(c - U'a') + 10;
    }
    if ((U'A' <= c) && (c <= U'F'))
    {
        return static_cast<int>(c - U'A') + 10;
    }
    return -1;
}

template <typename C>
constexpr bool IsHexDigit(C in_char)
{
    return HexValue(in_char) >= 0;
}

template <typename C>
constexpr C ToUpper(C in_char)
{
    return IsLower(in_char) ? static_cast<C>(in_char - ('a' - 'A')) : in_char;
}

template <typename C>
constexpr C ToLower(C in_char)
{
    return IsUpper(in_char) ? static_cast<C>(in_char + ('a' - 'A')) : in_char;
}

// The value a unit of C compares by against text of Other: a byte beyond ASCII is part of a
// multi-byte sequence, not a code point, so against wider text it equals nothing.
template <typename C, typename Other>
constexpr char32_t UnitOf(C in_char)
{
    const char32_t code = CodeOf(in_char);
    if constexpr ((sizeof(C) == 1) && (sizeof(Other) != 1))
    {
        return (code < 0x80) ? code : code + 0x110000;
    }
    return code;
}

// Three-way comparison of the lower-cased texts (as strcasecmp orders them), shorter first on a
// common prefix. The two texts may be of different widths (UTF-16 text against an ASCII word).
template <typename A, typename B>
constexpr int CompareIgnoreCase(std::basic_string_view<A> in_left, std::basic_string_view<B> in_right)
{
    const std::size_t n = (in_left.size() < in_right.size()) ? in_left.size() : in_right.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const char32_t a = UnitOf<A, B>(ToLower(in_left[i]));
        const char32_t b = UnitOf<B, A>(ToLower(in_right[i]));
        if (a != b)
        {
            return (a < b) ? -1 : 1;
        }
    }
    return (in_left.size() == in_right.size()) ? 0 : ((in_left.size() < in_right.size()) ? -1 : 1);
}

template <typename A, typename B>
constexpr bool EqualsIgnoreCase(std::basic_string_view<A> in_left, std::basic_string_view<B> in_right)
{
    return (in_left.size() == in_right.size()) && (0 == CompareIgnoreCase(in_left, in_right));
}

template <typename A, typename B>
constexpr bool StartsWithIgnoreCase(std::basic_string_view<A> in_text, std::basic_string_view<B> in_prefix)
{
    return (in_prefix.size() <= in_text.size()) && EqualsIgnoreCase(in_text.substr(0, in_prefix.size()), in_prefix);
}

template <typename A, typename B>
constexpr bool EndsWithIgnoreCase(std::basic_string_view<A> in_text, std::basic_string_view<B> in_suffix)
{
    return (in_suffix.size() <= in_text.size()) &&
           EqualsIgnoreCase(in_text.substr(in_text.size() - in_suffix.size()), in_suffix);
}

// Overloads for the usual spellings of text (string, literal, view): each width against itself,
// and each wide text against a narrow ASCII word.
#define CORVO_ASCII_TEXT_OVERLOADS(A, B)                                                                               \
    constexpr int CompareIgnoreCase(std::basic_string_view<A> in_left, std::basic_string_view<B> in_right)             \
    {                                                                                                                  \
        return CompareIgnoreCase<A, B>(in_left, in_right);                                                             \
    }                                                                                                                  \
    constexpr bool EqualsIgnoreCase(std::basic_string_view<A> in_left, std::basic_string_view<B> in_right)             \
    {                                                                                                                  \
        return EqualsIgnoreCase<A, B>(in_left, in_right);                                                              \
    }                                                                                                                  \
    constexpr bool StartsWithIgnoreCase(std::basic_string_view<A> in_text, std::basic_string_view<B> in_prefix)        \
    {                                                                                                                  \
        return StartsWithIgnoreCase<A, B>(in_text, in_prefix);                                                         \
    }                                                                                                                  \
    constexpr bool EndsWithIgnoreCase(std::basic_string_view<A> in_text, std::basic_string_view<B> in_suffix)          \
    {                                                                                                                  \
        return EndsWithIgnoreCase<A, B>(in_text, in_suffix);                                                           \
    }
CORVO_ASCII_TEXT_OVERLOADS(char, char)
CORVO_ASCII_TEXT_OVERLOADS(char16_t, char16_t)
CORVO_ASCII_TEXT_OVERLOADS(char32_t, char32_t)
CORVO_ASCII_TEXT_OVERLOADS(wchar_t, wchar_t)
CORVO_ASCII_TEXT_OVERLOADS(char16_t, char)
CORVO_ASCII_TEXT_OVERLOADS(char32_t, char)
CORVO_ASCII_TEXT_OVERLOADS(wchar_t, char)
#undef CORVO_ASCII_TEXT_OVERLOADS

// In-place and copying case mapping of whole texts.
template <typename C>
void MakeUpper(std::basic_string<C>& io_text)
{
    for (C& c : io_text)
    {
        c = ToUpper(c);
    }
}

template <typename C>
void MakeLower(std::basic_string<C>& io_text)
{
    for (C& c : io_text)
    {
        c = ToLower(c);
    }
}

template <typename C>
std::basic_string<C> UpperCopy(std::basic_string_view<C> in_text)
{
    std::basic_string<C> result(in_text);
    MakeUpper(result);
    return result;
}

template <typename C>
std::basic_string<C> LowerCopy(std::basic_string_view<C> in_text)
{
    std::basic_string<C> result(in_text);
    MakeLower(result);
    return result;
}

inline std::string UpperCopy(std::string_view in_text)
{
    return UpperCopy<char>(in_text);
}

inline std::string LowerCopy(std::string_view in_text)
{
    return LowerCopy<char>(in_text);
}

inline std::u16string UpperCopy(std::u16string_view in_text)
{
    return UpperCopy<char16_t>(in_text);
}

inline std::u16string LowerCopy(std::u16string_view in_text)
{
    return LowerCopy<char16_t>(in_text);
}

// Orders keys without regard to ASCII case, for maps of setting names; transparent, so that a
// map keyed by std::string is searched with a string_view or a literal without a copy.
struct LessIgnoreCase
{
    using is_transparent = void;
    constexpr bool operator()(std::string_view in_left, std::string_view in_right) const
    {
        return CompareIgnoreCase(in_left, in_right) < 0;
    }
    constexpr bool operator()(std::u16string_view in_left, std::u16string_view in_right) const
    {
        return CompareIgnoreCase(in_left, in_right) < 0;
    }
};

} // namespace Corvo::Ascii
