// The text of an error for the driver's own logs.
#pragma once

#include "ErrorException.h"

#include <string>

namespace Corvo::DriverSupport {
// The message in "en-US" through the driver's message source; without a driver, the unformatted
// key and parameters.
std::string GetErrorMessageEnUs(const Corvo::Support::ErrorException& in_error);
} // namespace Corvo::DriverSupport
