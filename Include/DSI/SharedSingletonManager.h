// Start-up and shut-down of the process-wide machinery of the data store interface: the first
// Initialize starts the platform, obtains the driver from the driver factory, logs the versions
// and makes the thread pool and the type singletons; the last Uninitialize tears them down.
// Calls are counted, so any number of matched pairs may follow each other in one process.
#pragma once

#include "Platform.h"

namespace Corvo::DSI {
class SharedSingletonManager
{
public:
    static void Initialize(Support::DriverType in_driverType);
    // SERVER for true, the ODBC driver otherwise.
    static void Initialize(bool in_isServer);
    static void Uninitialize();
    // The number of Initialize calls not yet matched.
    static uint32_t GetInitCount();
};
} // namespace Corvo::DSI
