// The sink of conversion outcomes: functors, single-value converters and bulk converters post every
// result other than plain success here.
#pragma once

#include "TypedDataWrapper/ConversionResult.h"

namespace Corvo::Support {
class IConversionResultListener
{
public:
    virtual ~IConversionResultListener() = default;
    // The result stays the poster's (usually one of the shared static results): a listener that
    // needs it later keeps a Clone().
    virtual void PostResult(const ConversionResult& in_result) = 0;
};
} // namespace Corvo::Support
