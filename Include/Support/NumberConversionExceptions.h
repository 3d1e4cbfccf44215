// Failures of the conversions between text and numbers.
#pragma once

#include <stdexcept>
#include <string>

namespace Corvo
{
namespace Support
{
    class NumberConversionException : public std::runtime_error
    {
    public:
        explicit NumberConversionException(const std::string& in_key, std::string in_parameter = std::string())
            : std::runtime_error(in_key), m_key(in_key), m_parameter(std::move(in_parameter))
        {
        }
        const std::string& GetKey() const { return m_key; }
        const std::string& GetParameter() const { return m_parameter; }

    private:
        std::string m_key;
        std::string m_parameter;
    };

    class NumberConversionInvalidDataException : public NumberConversionException
    {
        using NumberConversionException::NumberConversionException;
    };

    class NumberConversionOutOfRangeException : public NumberConversionException
    {
        using NumberConversionException::NumberConversionException;
    };
}
}
