// Helpers shared by the typed-value tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Exceptions/SupportErrors.h"

namespace Corvo::Support::Test {
// Runs in_fn and returns the message key of the ErrorException it throws ("" when none).
template <typename F>
std::string ThrownKey(F&& in_fn)
{
    try
    {
        in_fn();
    }
    catch (const ErrorException& e)
    {
        return e.GetMessageKey().GetAsUTF8();
    }
    return "";
}

template <typename F>
std::string ThrownFirstParam(F&& in_fn)
{
    try
    {
        in_fn();
    }
    catch (const ErrorException& e)
    {
        return e.GetMessageParameters().empty() ? "<none>" : e.GetMessageParameters()[0].GetAsUTF8();
    }
    return "";
}

// A value's sort key in upper-case hexadecimal.
template <class T>
std::string SortKeyHex(const T& in_value)
{
    uint8_t key[T::SORTKEY_LENGTH];
    in_value.GetSortKey(key, sizeof(key));
    std::string hex;
    char pair[4];
    for (uint8_t k : key)
    {
        std::snprintf(pair, sizeof(pair), "%02X", k);
        hex += pair;
    }
    return hex;
}
} // namespace Corvo::Support::Test
