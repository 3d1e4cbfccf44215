// What a thrown error says: its message key followed by its parameters, blank-separated.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "ErrorException.h"

inline std::string ErrorText(const std::function<void()>& in_action)
{
    try
    {
        in_action();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        std::string text = e.GetMessageKey().GetAsUTF8();
        for (const auto& parameter : e.GetMessageParameters())
            text += " " + parameter.GetAsUTF8();
        return text;
    }
    catch (const std::exception& e)
    {
        return std::string("std::exception: ") + e.what();
    }
    return "";
}
