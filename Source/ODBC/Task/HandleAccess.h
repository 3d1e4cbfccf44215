// What the task machinery and the boundary need of the handle classes, as overloads defined with
// those classes (Task/HandleAccess.cpp): their diagnostics, their task containers and the start
// event with their data-engine object.
#pragma once

#include "EncodingType.h"

namespace Corvo::ODBC {
class Environment;
class Connection;
class Statement;
class Descriptor;
class DiagManager;
class ODBCTaskContainer;
class EventHandlerHelper;

DiagManager* GetDiagManagerOf(Environment* in_environment);
DiagManager* GetDiagManagerOf(Connection* in_connection);
DiagManager* GetDiagManagerOf(Statement* in_statement);
DiagManager* GetDiagManagerOf(Descriptor* in_descriptor);

ODBCTaskContainer& GetTaskContainerOf(Connection* in_connection);
ODBCTaskContainer& GetTaskContainerOf(Statement* in_statement);

void StartFunctionEvent(EventHandlerHelper& io_helper, Connection* in_connection);
void StartFunctionEvent(EventHandlerHelper& io_helper, Statement* in_statement);

// The application's ANSI encoding for the handle's connection.
Support::EncodingType GetAppCharEncodingOf(Connection* in_connection);
Support::EncodingType GetAppCharEncodingOf(Statement* in_statement);
} // namespace Corvo::ODBC
