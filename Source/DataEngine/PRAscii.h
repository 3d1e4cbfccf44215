// Comparisons of server text (UTF-8 or UTF-16) with ASCII words, over the locale-free helpers of
// tools/ascii.h.
#pragma once

#include <algorithm>
#include <string_view>

#include "tools/ascii.h"

namespace Corvo::Presto {

using Ascii::IsAlpha;
using Ascii::IsBlank;
using Ascii::IsDigit;

// in_text equals in_ascii ignoring ASCII case.
template <typename CharT>
constexpr bool AsciiIEquals(std::basic_string_view<CharT> in_text, std::string_view in_ascii)
{
    // Case-insensitive equality: both sides go through Ascii::ToLower and are compared by code, so
    // "BIGINT" equals "bigint"; the size test comes first, so std::equal never walks past either
    // view.
    return (in_text.size() == in_ascii.size()) &&
           std::equal(in_text.begin(), in_text.end(), in_ascii.begin(), [](CharT a, char b) {
               return Ascii::CodeOf(Ascii::ToLower(a)) == Ascii::CodeOf(Ascii::ToLower(b));
           });
}

// Case-insensitive prefix test, e.g. "Varchar(10)" starts with "varchar"; the size test
// short-circuits texts shorter than the word.
template <typename CharT>
constexpr bool AsciiIStartsWith(std::basic_string_view<CharT> in_text, std::string_view in_ascii)
{
    return (in_text.size() >= in_ascii.size()) && AsciiIEquals(in_text.substr(0, in_ascii.size()), in_ascii);
}

template <typename CharT>
constexpr bool StartsWithExact(std::basic_string_view<CharT> in_text, std::string_view in_ascii)
{
    // The size test is required here: std::equal with three iterators reads in_ascii.size()
    // characters of in_text, so a shorter text would be read past its end.
    return (in_text.size() >= in_ascii.size()) &&
           std::equal(in_ascii.begin(), in_ascii.end(), in_text.begin(),
                      [](char a, CharT b) { return Ascii::CodeOf(a) == Ascii::CodeOf(b); });
}

// Case-sensitive substring search by trying each start position in turn, e.g. "time(3) with time
// zone" contains "with time zone". An empty in_ascii matches at position 0, even in an empty text.
template <typename CharT>
constexpr bool ContainsExact(std::basic_string_view<CharT> in_text, std::string_view in_ascii)
{
    // The bound is written as i + n <= size rather than i <= size - n, so a word longer than the
    // text leaves the loop unrun instead of underflowing.
    for (size_t i = 0; i + in_ascii.size() <= in_text.size(); ++i)
    {
        if (StartsWithExact(in_text.substr(i), in_ascii))
            return true;
    }
    return false;
}

} // namespace Corvo::Presto
