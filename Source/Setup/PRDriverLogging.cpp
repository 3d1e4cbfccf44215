#include "PRDriverLogging.h"

#include "DSIDriverSingleton.h"

using namespace Corvo::Support;

namespace Corvo::Presto {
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
    Corvo::DSI::IDriver* driver = Corvo::DSI::DSIDriverSingleton::GetDSIDriver();
    if (nullptr == driver)
    {
        return corvo_wstring();
    }
    corvo_wstring message;
    in_error.GetMessage(message, driver->GetMessageSource(), "en-US");
    return message;
}
} // namespace Corvo::Presto
