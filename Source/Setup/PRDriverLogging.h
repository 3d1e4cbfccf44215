// How the driver makes its loggers and turns errors into English text for log lines.
#pragma once

#include "Core/DSLogger.h"
#include "ErrorException.h"
#include "ETWLogger.h"
#include "corvo_wstring.h"

namespace Corvo::Presto {
// The driver-support logger for a log-file name; the caller owns it.
Corvo::DriverSupport::DSLogger* CreateLogger(const Corvo::Support::corvo_wstring& in_logName);

// The driver's event-provider identity, set once by the driver factory before any logger exists.
void SetDriverGuid(const Corvo::DSI::GUID* in_guid);

void ApplyActivityId(const Corvo::Support::corvo_wstring& in_activityId, Corvo::DriverSupport::DSLogger* in_logger);

// The exception's message in en-US through the driver's message source; the NULL string when no
// driver exists.
Corvo::Support::corvo_wstring GetErrorMessageEnUs(const Corvo::Support::ErrorException& in_error);
} // namespace Corvo::Presto
