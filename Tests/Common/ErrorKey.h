// The message key of what a call throws, whichever exception type carries it.
#pragma once

#include "ErrorException.h"

#include <exception>
#include <string>

namespace CorvoTest {
// "" when nothing is thrown; for other exceptions, the first word of what().
template <typename Body>
std::string ThrownKey(Body in_body)
{
    try
    {
        in_body();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        return e.GetMessageKey().GetAsUTF8();
    }
    catch (const std::exception& e)
    {
        const std::string what = e.what();
        return what.substr(0, what.find(' '));
    }
    return "";
}

// The key and first parameter of the ErrorException a call throws, as "Key(parameter)".
template <typename Body>
std::string ThrownKeyAndParameter(Body in_body)
{
    try
    {
        in_body();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        return e.GetMessageKey().GetAsUTF8() + "(" +
               (e.GetMessageParameters().empty() ? std::string() : e.GetMessageParameters()[0].GetAsUTF8()) + ")";
    }
    return "<nothing thrown>";
}
} // namespace CorvoTest
