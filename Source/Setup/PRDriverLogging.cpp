/*
 * Small logging helpers for the driver: they create a DSLogger for a log name, pass the driver
 * GUID on to DSLogger, set an activity id on a logger when one is given, and return an error's
 * en-US message.
 */
#include "PRDriverLogging.h"

#include "DSIDriverSingleton.h"
#include "GeneralUtils/DSErrorUtils.h"

using namespace Corvo::Support;

namespace Corvo::Presto {
// The caller owns the returned logger.
Corvo::DriverSupport::DSLogger* CreateLogger(const corvo_wstring& in_logName)
{
    return new Corvo::DriverSupport::DSLogger(in_logName);
}

void SetDriverGuid(const Corvo::DSI::GUID* in_guid)
{
    Corvo::DriverSupport::DSLogger::SetDriverGuid(in_guid);
}

void ApplyActivityId(const corvo_wstring& in_activityId, Corvo::DriverSupport::DSLogger* in_logger)
{
    if (nullptr != in_logger)
    {
        in_logger->SetActivityId(in_activityId);
    }
}

corvo_wstring GetErrorMessageEnUs(const ErrorException& in_error)
{
    // With no DSI driver registered, an empty string is returned instead of a message.
    if (nullptr == Corvo::DSI::DSIDriverSingleton::GetDSIDriver())
    {
        return corvo_wstring();
    }
    return corvo_wstring::CreateFromUTF8(Corvo::DriverSupport::GetErrorMessageEnUs(in_error));
}
} // namespace Corvo::Presto
