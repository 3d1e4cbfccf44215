#include "Connection/HandleRegistration.h"

#include "Connection/Connection.h"
#include "Descriptor/AppDescriptor.h"
#include "Driver/Driver.h"
#include "Statement/Statement.h"

namespace Corvo::ODBC {
namespace {
template <typename T>
SQLHANDLE AddressOf(T* in_object)
{
    static_cast<ObjectWithHandle*>(in_object)->SetHandle(static_cast<ObjectWithHandle*>(in_object));
    return static_cast<ObjectWithHandle*>(in_object);
}
} // namespace

SQLHANDLE RegisterConnectionHandle(Connection* in_connection)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->RegisterConnection(in_connection);
    return AddressOf(in_connection);
}

SQLHANDLE RegisterStatementHandle(Statement* in_statement)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->RegisterStatement(in_statement);
    return AddressOf(in_statement);
}

void UnregisterStatementHandle(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        Driver::GetInstanceUnlocked()->UnregisterStatement(in_handle);
}

Statement* FindStatement(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->GetStatement(in_handle);
    return (nullptr == in_handle) ? nullptr : static_cast<Statement*>(static_cast<ObjectWithHandle*>(in_handle));
}

void UnregisterConnectionHandle(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        Driver::GetInstanceUnlocked()->UnregisterConnection(in_handle);
}

Connection* FindConnection(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->GetConnection(in_handle);
    return (nullptr == in_handle) ? nullptr : static_cast<Connection*>(static_cast<ObjectWithHandle*>(in_handle));
}

SQLHANDLE RegisterAppDescriptorHandle(AppDescriptor* in_descriptor)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->RegisterAppDescriptor(in_descriptor);
    return AddressOf(static_cast<Descriptor*>(in_descriptor));
}

void UnregisterAppDescriptorHandle(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        Driver::GetInstanceUnlocked()->UnregisterAppDescriptor(in_handle);
}

AppDescriptor* FindAppDescriptor(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->GetAppDescriptor(in_handle);
    if (nullptr == in_handle)
        return nullptr;
    return dynamic_cast<AppDescriptor*>(static_cast<Descriptor*>(static_cast<ObjectWithHandle*>(in_handle)));
}
} // namespace Corvo::ODBC
