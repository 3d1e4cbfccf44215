// Failures of the conversions between text and numbers. Each carries a diagnostic of the Support
// component whose one parameter (when it has one) is the text that failed.
#pragma once

#include "SupportException.h"

namespace Corvo {
namespace Support {
class NumberConversionException : public ProductException
{
public:
    using ProductException::ProductException;
    ~NumberConversionException() override;
};

/// The text is not a number of the requested kind.
class NumberConversionInvalidDataException : public NumberConversionException
{
public:
    using NumberConversionException::NumberConversionException;
    ~NumberConversionInvalidDataException() override;
};

/// The number does not fit the requested type.
class NumberConversionOutOfRangeException : public NumberConversionException
{
public:
    using NumberConversionException::NumberConversionException;
    ~NumberConversionOutOfRangeException() override;
};
} // namespace Support
} // namespace Corvo
