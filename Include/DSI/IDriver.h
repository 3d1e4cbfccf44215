// The data store interface's driver, as far as the message and logging classes use it.
#pragma once

#include "ILogger.h"
#include "IMessageSource.h"
#include "SharedPtr.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IDriver
{
public:
    virtual ~IDriver() = default;

    // The driver's message source, retained for the caller; may be null.
    virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;

    // The driver-wide log; never null for a constructed driver.
    virtual Support::ILogger* GetDriverLog() = 0;

    // The folder the driver module was loaded from, ending in a separator; NULL while the
    // driver has not stored it.
    virtual const Support::corvo_wstring& GetDriverDirectory() = 0;
};
} // namespace Corvo::DSI
