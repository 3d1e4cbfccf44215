// The process's registered DSI driver, its data-transfer limits and its private temporary folder.
#pragma once

#include <cstdint>

#include "IDriver.h"

namespace Corvo::DSI {
class DSIDriverSingleton
{
public:
    // Registers a driver, or with null unregisters the current one. The driver's log becomes a
    // sink of the global logger in place of the previous driver's, and the three limits are read
    // from its properties. The singleton does not own the driver.
    static void SetInstance(IDriver* in_driver, void* in_moduleHandle);

    // The registered driver; null while none is registered.
    static IDriver* GetDSIDriver();

    // DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_CHUNK_SIZE, _PUSH_PARAM_DATA_CHUNK_SIZE and
    // _RETRIEVE_DATA_FOR_LENGTH of the driver last registered (65532 before).
    static int32_t GetRetrieveDataChunkSize();
    static int32_t GetPushParamDataChunkSize();
    static int32_t GetRetrieveDataForLength();

    // The driver's private folder below SWAPFILEPATH (mode 0700, a new unique name per
    // registration), made on first use; the driver removes it with its own files. A null string
    // when it cannot be made private.
    static Support::corvo_wstring GetVantmoorFilePath();
};
} // namespace Corvo::DSI
