// The Driver's descriptors and what the C interface needs of them.
#include "CInterface/EventHandlerHelper.h"
#include "Connection/Connection.h"
#include "Corvo.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/Descriptor.h"
#include "Driver/Driver.h"
#include "LogAndTrace.h"
#include "Statement/Statement.h"
#include "Task/HandleAccess.h"

namespace Corvo::ODBC {
SQLHANDLE Driver::RegisterImplDescriptor(Descriptor* in_descriptor)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "RegisterImplDescriptor");
    // Implementation descriptors get their handles from a map kept apart from application
    // descriptors; GetDescriptor searches this map first.
    return m_implDescriptors->GenerateHandle(in_descriptor);
}

SQLHANDLE Driver::RegisterAppDescriptor(AppDescriptor* in_descriptor)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "RegisterAppDescriptor");
    return m_appDescriptors->GenerateHandle(in_descriptor);
}

DiagManager* GetDiagManagerOf(Descriptor* in_descriptor)
{
    return &in_descriptor->GetDiagManager();
}

Connection* GetParentConnectionOf(Descriptor* in_descriptor)
{
    // An application-allocated descriptor lives on its connection, the others on their statement.
    IDescriptorContext* context = in_descriptor->GetContext();
    // The context's runtime type decides the path. A context that is neither a connection nor a
    // statement gives null, and callers must handle that.
    if (Connection* connection = dynamic_cast<Connection*>(context))
    {
        return connection;
    }
    if (Statement* statement = dynamic_cast<Statement*>(context))
    {
        // For a statement context, this reaches the connection through the statement overload.
        return GetParentConnectionOf(statement);
    }
    return nullptr;
}

bool IsExplicitDescriptorOf(Connection* in_connection, SQLHANDLE in_handle)
{
    // This is true only when the connection is non-null and finds the handle among its explicitly
    // allocated application descriptors.
    return (nullptr != in_connection) && (nullptr != in_connection->FindExplicitAppDescriptor(in_handle));
}

void StartFunctionEvent(EventHandlerHelper& io_helper, Descriptor* in_descriptor)
{
    Connection* connection = GetParentConnectionOf(in_descriptor);
    // Events can only start against a connection, so a descriptor whose context gives no
    // connection would fail here.
    CORVO_ASSERT(connection);
    io_helper.StartConnectionFunction(connection->GetDSIConnection());
}

Support::EncodingType GetAppCharEncodingOf(Descriptor* in_descriptor)
{
    Connection* connection = GetParentConnectionOf(in_descriptor);
    // With no parent connection, this falls back to the process-wide application encoding.
    return (nullptr != connection) ? GetAppCharEncodingOf(connection) : Support::corvo_wstring::GetAppCharEncoding();
}
} // namespace Corvo::ODBC
