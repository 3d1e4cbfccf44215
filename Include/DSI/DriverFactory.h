// The hook through which the data store interface obtains the process's driver. The Trino
// driver defines it; a program that links the layers without the Trino driver (a test program)
// defines its own. A weak fallback in the DSI layer throws "DSINoDriverFactory", so the driver
// library links and fails its first environment allocation cleanly while no factory exists.
#pragma once

#include "IDriver.h"

namespace Corvo::Presto {
// A new driver, owned by the caller; out_moduleHandle receives the driver library's handle.
DSI::IDriver* DriverFactory(void*& out_moduleHandle);
} // namespace Corvo::Presto
