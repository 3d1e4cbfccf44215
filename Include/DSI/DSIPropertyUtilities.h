// Groups of connection properties that belong together, written with one call and read as one
// yes/no answer.
#pragma once

#include <cstdint>

namespace Corvo::DSI {
class IConnection;

// The SQL_TXN_CAPABLE values, reported to the application unchanged.
enum DSITransactionCapability : uint16_t
{
    DSI_TC_NONE = 0,
    DSI_TC_DML = 1,
    DSI_TC_ALL = 2,
    DSI_TC_DDL_COMMIT = 3,
    DSI_TC_DDL_IGNORE = 4,
};

class DSIPropertyUtilities
{
public:
    static void SetCatalogSupport(IConnection* in_connection, bool in_isSupported);
    static void SetSchemaSupport(IConnection* in_connection, bool in_isSupported);
    static void SetStoredProcedureSupport(IConnection* in_connection, bool in_isSupported);
    static void SetReadOnly(IConnection* in_connection, bool in_isReadOnly);
    static void SetTransactionSupport(IConnection* in_connection, uint16_t in_txnLevel);

    static bool HasCatalogSupport(IConnection* in_connection);
    static bool HasSchemaSupport(IConnection* in_connection);
    static bool HasStoredProcedureSupport(IConnection* in_connection);
    static bool HasTransactionSupport(IConnection* in_connection);
    static bool IsReadOnly(IConnection* in_connection);
};
} // namespace Corvo::DSI
