// The Driver's connections and what the C interface and the dispatcher need of them.
#include "CInterface/EventHandlerHelper.h"
#include "Connection/Connection.h"
#include "Driver/Driver.h"
#include "LogAndTrace.h"
#include "Task/HandleAccess.h"

namespace Corvo::ODBC {
// The handle comes from the connection map, and GetConnection later resolves it back to this
// connection through the same map until UnregisterConnection removes it.
SQLHANDLE Driver::RegisterConnection(Connection* in_connection)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "RegisterConnection");
    return m_connections->GenerateHandle(in_connection);
}

DiagManager* GetDiagManagerOf(Connection* in_connection)
{
    return &in_connection->GetDiagManager();
}

// The Connection is itself the task container, so the returned reference is the connection object
// seen through that base.
ODBCTaskContainer& GetTaskContainerOf(Connection* in_connection)
{
    return *in_connection;
}

Environment* GetParentEnvironmentOf(Connection* in_connection)
{
    return &in_connection->GetParentEnvironment();
}

void StartFunctionEvent(EventHandlerHelper& io_helper, Connection* in_connection)
{
    io_helper.StartConnectionFunction(in_connection->GetDSIConnection());
}

SQLRETURN AllocateOn(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                     SQLHANDLE* out_outputHandle)
{
    return in_connection->SQLAllocHandle(in_handleType, in_inputHandle, out_outputHandle);
}

// A browse connect that is still in progress counts as open, like a completed connection.
bool IsConnectionOpen(Connection* in_connection)
{
    return in_connection->IsConnected() || in_connection->GetStateManager().IsBrowseConnectInProgress();
}

bool HasStatementsRunningAsync(Connection* in_connection)
{
    return in_connection->HasChildStatementsInAsync();
}

// A null connection gives a null handle instead of being dereferenced, so callers may pass a
// connection that a lookup did not find.
SQLHANDLE HandleOf(Connection* in_connection)
{
    return (nullptr != in_connection) ? in_connection->GetHandle() : nullptr;
}

void EndDescriptorCalls(Connection* in_connection)
{
    in_connection->EndDescriptorCalls();
}

SQLRETURN FreeOn(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    return in_connection->SQLFreeHandle(in_handleType, in_handle);
}

// The cast gives the connection's stored value the Support::EncodingType that the handle-level
// encoding lookups return.
Support::EncodingType GetAppCharEncodingOf(Connection* in_connection)
{
    return static_cast<Support::EncodingType>(in_connection->GetAppCharEncoding());
}
} // namespace Corvo::ODBC
