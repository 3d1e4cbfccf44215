/*
 * Renders an ErrorException for logs. When a driver is registered, its message source formats the
 * text in the default locale; otherwise the unformatted key and parameters are returned as UTF-8.
 */
#include "GeneralUtils/DSErrorUtils.h"

#include "DSIDriverSingleton.h"
#include "DSIMessageTypes.h"

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
std::string GetErrorMessageEnUs(const ErrorException& in_error)
{
    Corvo::DSI::IDriver* driver = Corvo::DSI::DSIDriverSingleton::GetDSIDriver();
    if (nullptr == driver)
    {
        return in_error.ToUnformattedString().GetAsUTF8();
    }
    corvo_wstring message;
    in_error.GetMessage(message, driver->GetMessageSource(), Corvo::DSI::DEFAULT_LOCALE);
    return message.GetAsUTF8();
}
} // namespace Corvo::DriverSupport
