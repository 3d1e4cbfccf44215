// Helpers shared by the typed-value tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Source/Support/TypedDataWrapper/TDWErrors.h"

namespace Corvo::Support::Test
{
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
}
