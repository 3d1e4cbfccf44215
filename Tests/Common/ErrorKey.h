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
} // namespace CorvoTest
