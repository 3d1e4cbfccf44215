// What the task machinery and the boundary need of the handle classes, as overloads defined with
// those classes (Task/HandleAccess.cpp): their diagnostics, their task containers and the start
// event with their data-engine object.
#pragma once

#include <vector>

#include <sql.h>

#include <cstdint>

#include "EncodingType.h"

namespace Corvo::ODBC {
class Environment;
class Connection;
class Statement;
class Descriptor;
class DiagManager;
class ODBCTaskContainer;
class EventHandlerHelper;
struct WithdrawnHandle;

DiagManager* GetDiagManagerOf(Environment* in_environment);
DiagManager* GetDiagManagerOf(Connection* in_connection);
DiagManager* GetDiagManagerOf(Statement* in_statement);
DiagManager* GetDiagManagerOf(Descriptor* in_descriptor);

ODBCTaskContainer& GetTaskContainerOf(Connection* in_connection);
ODBCTaskContainer& GetTaskContainerOf(Statement* in_statement);

void StartFunctionEvent(EventHandlerHelper& io_helper, Connection* in_connection);
void StartFunctionEvent(EventHandlerHelper& io_helper, Statement* in_statement);

// A call whose task a cancel ended before the call began: a fetch fails the statement's cursor as
// a fetch that the cancel ends does. Nothing for the other calls and handles.
void OnCallCanceledBeforeStart(Statement* in_statement, uint16_t in_functionId);
template <typename T>
void OnCallCanceledBeforeStart(T*, uint16_t)
{}

// A statement of the connection runs on the thread pool (and holds the connection until it ends).
bool HasStatementsRunningAsync(Connection* in_connection);

// The handles of the parents a free holds beside its own.
SQLHANDLE HandleOf(Environment* in_environment);
SQLHANDLE HandleOf(Connection* in_connection);
// For SQLFreeHandle of an environment: whether a connection is allocated on it, which refuses the free.
bool HasConnections(Environment* in_environment);
// For SQLFreeHandle of a connection: whether it is connected (or a browse connect is under way),
// which refuses the free.
bool IsConnectionOpen(Connection* in_connection);
// For SQLFreeHandle of a connection: closes the descriptors the application allocated on it to
// calls and waits for those inside.
void EndDescriptorCalls(Connection* in_connection);
// For SQLFreeHandle of a descriptor: whether the handle names one the application allocated on the
// connection (a statement's own is never freed).
bool IsExplicitDescriptorOf(Connection* in_connection, SQLHANDLE in_handle);
// For SQLFreeHandle of a statement: closes its descriptors to calls and ends what runs in it, for
// good (its own handle the free closes itself); what to wait for goes to io_withdrawn.
void EndStatementCallsForFree(Statement* in_statement, std::vector<WithdrawnHandle>& io_withdrawn);

// The parents of the handle objects.
Environment* GetParentEnvironmentOf(Connection* in_connection);
Connection* GetParentConnectionOf(Statement* in_statement);
Connection* GetParentConnectionOf(Descriptor* in_descriptor);

// The start event of a function on the handle (an environment function, a connection function, a
// statement function; a descriptor's is its connection's).
void StartFunctionEvent(EventHandlerHelper& io_helper, Environment* in_environment);
void StartFunctionEvent(EventHandlerHelper& io_helper, Descriptor* in_descriptor);

// Handle allocation and freeing by the parent objects.
SQLRETURN AllocateOn(Environment* in_environment, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                     SQLHANDLE* out_outputHandle);
SQLRETURN AllocateOn(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                     SQLHANDLE* out_outputHandle);
SQLRETURN FreeOn(Environment* in_environment, SQLSMALLINT in_handleType, SQLHANDLE in_handle);
SQLRETURN FreeOn(Connection* in_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle);

// The application's ANSI encoding for the handle's connection.
Support::EncodingType GetAppCharEncodingOf(Connection* in_connection);
Support::EncodingType GetAppCharEncodingOf(Statement* in_statement);
Support::EncodingType GetAppCharEncodingOf(Descriptor* in_descriptor);

// The ANSI encoding of any handle: its connection's, else the process's.
Support::EncodingType GetHandleAppCharEncoding(SQLSMALLINT in_handleType, SQLHANDLE in_handle,
                                               const char* in_functionName);
} // namespace Corvo::ODBC
