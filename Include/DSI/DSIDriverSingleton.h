// The process's registered DSI driver.
#pragma once

#include "IDriver.h"

namespace Corvo::DSI {
class DSIDriverSingleton
{
public:
    // Registers a driver, or with null unregisters the current one. The driver's log becomes
    // a sink of the global logger in place of the previous driver's. The singleton does not
    // own the driver.
    static void SetInstance(IDriver* in_driver, void* in_moduleHandle);

    // The registered driver; null while none is registered.
    static IDriver* GetDSIDriver();
};
} // namespace Corvo::DSI
