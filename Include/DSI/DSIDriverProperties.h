// The driver and environment property keys.
#pragma once

#include <cstdint>

namespace Corvo::DSI {
// X(key, name)
#define CORVO_DSI_DRIVER_PROPERTY_TABLE(X)                                                                             \
    X(1, DSI_DRIVER_PROPERTY_1)                                                                                        \
    X(2, DSI_DRIVER_PROPERTY_2)                                                                                        \
    X(3, DSI_DRIVER_DRIVER_NAME)                                                                                       \
    X(4, DSI_DRIVER_DRIVER_ODBC_VER)                                                                                   \
    X(5, DSI_DRIVER_DRIVER_VER)                                                                                        \
    X(6, DSI_DRIVER_PROPERTY_6)                                                                                        \
    X(7, DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_FOR_LENGTH)                                                                  \
    X(8, DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE)                                                                \
    X(9, DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_CHUNK_SIZE)                                                                  \
    X(10, DSI_DRIVER_USE_NATIVE_SQL)                                                                                   \
    X(11, DSI_DRIVER_PROPERTY_11)                                                                                      \
    X(12, DSI_DRIVER_GETDATA_ANY_ORDER)                                                                                \
    X(13, DSI_DRIVER_PROPERTY_13)                                                                                      \
    X(14, DSI_DRIVER_STRING_DATA_ENCODING)                                                                             \
    X(15, DSI_DRIVER_WIDE_STRING_DATA_ENCODING)                                                                        \
    X(16, DSI_DRIVER_XOPEN_CLI_YEAR)                                                                                   \
    X(17, DSI_DRIVER_KEEP_NUMSTRING_LEADING_ZERO)                                                                      \
    X(18, DSI_DRIVER_MEMORY_MANAGER_STRATEGY)                                                                          \
    X(19, DSI_DRIVER_MEMORY_MANAGER_MEMORY_LIMIT)                                                                      \
    X(20, DSI_DRIVER_CREATE_CONNECTION_WITH_CREDENTIALS)                                                               \
    X(21, DSI_DRIVER_PAD_LEADING_INTERVAL_FIELD)                                                                       \
    X(22, DSI_DRIVER_PROPERTY_22)                                                                                      \
    X(23, DSI_DRIVER_MEMORY_MANAGER_THRESHOLD_PERCENT)                                                                 \
    X(24, DSI_DRIVER_PROPERTY_24)                                                                                      \
    X(25, DSI_DRIVER_KEEP_TIMESTAMPSTRING_FRACTION_ZERO)                                                               \
    X(26, DSI_DRIVER_KEEP_TIMESTRING_FRACTION_ZERO)                                                                    \
    X(27, DSI_DRIVER_TRUNCATE_NUMSTRING_ZERO)                                                                          \
    X(28, DSI_DRIVER_PROPERTY_28)                                                                                      \
    X(29, DSI_DRIVER_SKIP_CONNECTION_LOCK)                                                                             \
    X(30, DSI_DRIVER_APPROX_NUMERIC_SIZE_FROM_PRECISION)                                                               \
    X(31, DSI_DRIVER_MEMORY_MANAGER_SWAP_DISK_LIMIT)                                                                   \
    X(32, DSI_DRIVER_ENABLE_DEFAULT_ENCODING_FOR_BINARY_CONVERSION)                                                    \
    X(33, DSI_DRIVER_ENCRYPT_SWAP_FILES)                                                                               \
    X(34, DSI_DRIVER_MIN_UPDATE_SETTINGS_CALLS)                                                                        \
    X(35, DSI_DRIVER_NO_DELAYED_AUTOCOMMIT_OFF)                                                                        \
    X(36, DSI_DRIVER_STATE_FROM_EXECUTION_RESULT)                                                                      \
    X(37, DSI_DRIVER_ALLOW_TRANSLATE_ATTRIBUTES)                                                                       \
    X(38, DSI_DRIVER_PROPERTY_38)                                                                                      \
    X(39, DSI_DRIVER_PROPERTY_39)                                                                                      \
    X(40, DSI_DRIVER_QUERY_LOG_LEVEL)

// Generated from the table, so a new driver property needs only a new table row. Each row becomes
// one enumerator with its given value: X(5, DSI_DRIVER_DRIVER_VER) yields DSI_DRIVER_DRIVER_VER =
// 5. The enum is unscoped with an int32_t base, so the names pass straight to the int32_t keys of
// GetProperty and SetProperty.
enum DSIDriverPropertyKey : int32_t
{
// Turns one table row into "name = key,". The macro is undefined right after the expansion so that
// its name is not left defined for later code.
#define CORVO_DSI_DRIVER_ENUM(key, name) name = key,
    // The last row also ends in a comma, which C++ allows in an enumerator list.
    CORVO_DSI_DRIVER_PROPERTY_TABLE(CORVO_DSI_DRIVER_ENUM)
#undef CORVO_DSI_DRIVER_ENUM
};

// Environment keys are numbered apart from the driver keys, and both start at 1. A number
// therefore means something only with the property map it indexes: 3 is DSI_ENV_ODBC_VERSION in an
// environment but DSI_DRIVER_DRIVER_NAME in a driver.
enum DSIEnvPropertyKey : int32_t
{
    DSI_ENV_OUTPUT_NTS = 1,
    DSI_ENV_MAX_DRIVER_CONNECTIONS = 2,
    DSI_ENV_ODBC_VERSION = 3,
    // No default: the ODBC layer stores the int32 0 right after creating an environment; 3 marks
    // a client that follows the OLE DB schema conventions.
    DSI_ENV_CLIENT_INTERFACE = 4,
    DSI_ENV_APPLICATION_KEY = 5,
    DSI_ENV_PRIVATE_DRIVER_LOCATION = 6,
};
} // namespace Corvo::DSI
