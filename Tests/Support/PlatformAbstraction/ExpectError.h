// Checks on the ErrorException a statement throws: its class, message key and parameters.
#pragma once

#include "ErrorException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CorvoTest {
// Returns the message key of the exception's diagnostic as UTF-8, so it can be compared with a
// plain std::string key.
inline std::string KeyOf(const Corvo::Support::ErrorException& in_exception)
{
    return in_exception.GetDiagnostic().GetMessageKey().GetAsUTF8();
}

// Collects the diagnostic's parameters as UTF-8 text in the order the diagnostic holds them; an
// exception with no parameters gives an empty vector, which matches a CORVO_EXPECT_ERROR call
// given no parameters.
inline std::vector<std::string> ParametersOf(const Corvo::Support::ErrorException& in_exception)
{
    std::vector<std::string> result;
    // Each parameter is turned into text with ToString, so the comparison is by rendered text and
    // not by the parameter's type or raw value.
    for (const auto& parameter : in_exception.GetDiagnostic().GetParameters())
    {
        result.push_back(parameter.ToString().GetAsUTF8());
    }
    // The caller compares the whole vector, so both the count and the order of the parameters must
    // match.
    return result;
}
} // namespace CorvoTest

// The statement must throw ExceptionT with the key and parameters given.
#define CORVO_EXPECT_ERROR(statement, ExceptionT, key, ...)                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        try                                                                                                            \
        {                                                                                                              \
            statement;                                                                                                 \
            ADD_FAILURE() << "no exception from " #statement;                                                          \
        }                                                                                                              \
        catch (const ExceptionT& e)                                                                                    \
        {                                                                                                              \
            EXPECT_EQ(std::string(key), ::CorvoTest::KeyOf(e)) << #statement;                                          \
            EXPECT_EQ((std::vector<std::string>{__VA_ARGS__}), ::CorvoTest::ParametersOf(e)) << #statement;            \
        }                                                                                                              \
    } while (0)
