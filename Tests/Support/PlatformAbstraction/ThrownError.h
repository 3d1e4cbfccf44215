// What a thrown platform error says: its message key followed by its parameters, blank-separated.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

inline std::string ErrorText(const std::function<void()>& in_action)
{
    try {
        in_action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}
