/*
 * Each function forwards to the Driver's register, unregister or lookup call when a Driver
 * instance exists. Without one, registering makes the object's own address its handle,
 * unregistering does nothing, and lookup returns null.
 */
#include "Connection/HandleRegistration.h"

#include "Connection/Connection.h"
#include "Descriptor/AppDescriptor.h"
#include "Driver/Driver.h"
#include "Statement/Statement.h"

namespace Corvo::ODBC {
namespace {
// Binds to the ObjectWithHandle base, records that base's address as the object's handle and
// returns it, so the handle is the base subobject's address, which need not equal the derived
// object's address.
template <typename T>
SQLHANDLE AddressOf(T& io_object)
{
    ObjectWithHandle& object = io_object;
    object.SetHandle(&object);
    return &object;
}
} // namespace

SQLHANDLE RegisterConnectionHandle(Connection* in_connection)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->RegisterConnection(in_connection);
    return AddressOf(*in_connection);
}

SQLHANDLE RegisterStatementHandle(Statement* in_statement)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->RegisterStatement(in_statement);
    return AddressOf(*in_statement);
}

// Without a Driver nothing was registered, so there is nothing to undo.
void UnregisterStatementHandle(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        Driver::GetInstanceUnlocked()->UnregisterStatement(in_handle);
}

void UnregisterConnectionHandle(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        Driver::GetInstanceUnlocked()->UnregisterConnection(in_handle);
}

SQLHANDLE RegisterAppDescriptorHandle(AppDescriptor* in_descriptor)
{
    if (Driver::HasInstance())
        return Driver::GetInstanceUnlocked()->RegisterAppDescriptor(in_descriptor);
    // Goes through the Descriptor base before AddressOf binds the ObjectWithHandle reference.
    return AddressOf(*static_cast<Descriptor*>(in_descriptor));
}

void UnregisterAppDescriptorHandle(SQLHANDLE in_handle)
{
    if (Driver::HasInstance())
        Driver::GetInstanceUnlocked()->UnregisterAppDescriptor(in_handle);
}

AppDescriptor* FindAppDescriptor(SQLHANDLE in_handle)
{
    return Driver::HasInstance() ? Driver::GetInstanceUnlocked()->GetAppDescriptor(in_handle) : nullptr;
}
} // namespace Corvo::ODBC
