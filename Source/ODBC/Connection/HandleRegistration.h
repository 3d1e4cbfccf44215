// How the environment and the connection register the handles of the objects they create with
// the Driver's handle maps. Without a Driver (the objects' own tests) a handle is the object's
// address and nothing is registered.
#pragma once

#include <sql.h>

namespace Corvo::ODBC {
class AppDescriptor;
class Connection;
class Statement;

SQLHANDLE RegisterConnectionHandle(Connection* in_connection);
void UnregisterConnectionHandle(SQLHANDLE in_handle);
SQLHANDLE RegisterStatementHandle(Statement* in_statement);
void UnregisterStatementHandle(SQLHANDLE in_handle);
SQLHANDLE RegisterAppDescriptorHandle(AppDescriptor* in_descriptor);
void UnregisterAppDescriptorHandle(SQLHANDLE in_handle);
// The application descriptor the Driver knows under the handle (null without a Driver).
AppDescriptor* FindAppDescriptor(SQLHANDLE in_handle);
} // namespace Corvo::ODBC
