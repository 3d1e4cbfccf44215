// Locale-free ASCII helpers for keywords and type names: the host program's C locale (a Turkish
// one folds "I" to a dotless i) never changes what the driver parses.
#pragma once

#include <algorithm>
#include <string_view>

namespace Corvo::Presto {

template <typename CharT>
constexpr CharT AsciiLower(CharT in_c)
{
    return ((in_c >= CharT('A')) && (in_c <= CharT('Z'))) ? static_cast<CharT>(in_c - CharT('A') + CharT('a')) : in_c;
}

template <typename CharT>
constexpr CharT AsciiUpper(CharT in_c)
{
    return ((in_c >= CharT('a')) && (in_c <= CharT('z'))) ? static_cast<CharT>(in_c - CharT('a') + CharT('A')) : in_c;
}

template <typename CharT>
constexpr bool IsAsciiLetter(CharT in_c)
{
    return ((in_c >= CharT('a')) && (in_c <= CharT('z'))) || ((in_c >= CharT('A')) && (in_c <= CharT('Z')));
}

template <typename CharT>
constexpr bool IsAsciiDigit(CharT in_c)
{
    return (in_c >= CharT('0')) && (in_c <= CharT('9'));
}

// Blank, tab, line feed, vertical tab, form feed, carriage return.
template <typename CharT>
constexpr bool IsAsciiSpace(CharT in_c)
{
    return (in_c == CharT(' ')) || ((in_c >= CharT('\t')) && (in_c <= CharT('\r')));
}

// in_text equals in_ascii (an ASCII word) ignoring ASCII case.
template <typename CharT>
constexpr bool AsciiIEquals(std::basic_string_view<CharT> in_text, std::string_view in_ascii)
{
    return (in_text.size() == in_ascii.size()) &&
           std::equal(in_text.begin(), in_text.end(), in_ascii.begin(),
                      [](CharT a, char b) { return AsciiLower(a) == static_cast<CharT>(AsciiLower(b)); });
}

template <typename CharT>
constexpr bool AsciiIStartsWith(std::basic_string_view<CharT> in_text, std::string_view in_ascii)
{
    return (in_text.size() >= in_ascii.size()) && AsciiIEquals(in_text.substr(0, in_ascii.size()), in_ascii);
}

template <typename CharT>
constexpr bool StartsWithExact(std::basic_string_view<CharT> in_text, std::string_view in_ascii)
{
    return (in_text.size() >= in_ascii.size()) &&
           std::equal(in_ascii.begin(), in_ascii.end(), in_text.begin(),
                      [](char a, CharT b) { return static_cast<CharT>(a) == b; });
}

template <typename CharT>
constexpr bool ContainsExact(std::basic_string_view<CharT> in_text, std::string_view in_ascii)
{
    if (in_ascii.size() > in_text.size())
        return false;
    for (size_t i = 0; i + in_ascii.size() <= in_text.size(); ++i)
    {
        if (StartsWithExact(in_text.substr(i), in_ascii))
            return true;
    }
    return false;
}

} // namespace Corvo::Presto
