// Failures of the data store interface layer.
#pragma once

#include "ErrorException.h"

namespace Corvo::DSI {
class DSIException : public Support::ErrorException
{
public:
    using ErrorException::ErrorException;
    ~DSIException() override;
};
} // namespace Corvo::DSI
