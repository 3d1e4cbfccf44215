// The object behind an ODBC environment handle: the data-engine environment, the connections
// allocated on it, its attributes and its diagnostics. Every function on it is carried out by the
// environment's current state (no connection yet, or one or more connections).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "CriticalSection.h"
#include "Driver/ObjectWithHandle.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "SharedPtr.h"

namespace Corvo::DSI {
class IEnvironment;
}

namespace Corvo::ODBC {
class Connection;
class Environment;
class EnvironmentAttributes;

// One state of an environment. A call answers the state that follows (null: stay).
class EnvironmentState
{
public:
    explicit EnvironmentState(Environment& in_environment) : m_environment(in_environment) {}
    virtual ~EnvironmentState() = default;

    virtual std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> SQLAllocHandle(SQLSMALLINT in_handleType,
                                                                                   SQLHANDLE in_inputHandle,
                                                                                   SQLHANDLE* out_outputHandle) = 0;
    virtual std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> SQLEndTran(SQLSMALLINT in_completionType) = 0;
    virtual std::unique_ptr<EnvironmentState> SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) = 0;
    virtual void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) = 0;
    void SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                       SQLINTEGER* out_stringLength);

protected:
    // Creates the connection (with local credentials when the driver asks for them).
    std::unique_ptr<Connection> CreateConnection();

    Environment& m_environment;
};

// No connection allocated.
class EnvironmentState1Allocated : public EnvironmentState
{
public:
    using EnvironmentState::EnvironmentState;
    std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> SQLAllocHandle(SQLSMALLINT in_handleType,
                                                                           SQLHANDLE in_inputHandle,
                                                                           SQLHANDLE* out_outputHandle) override;
    std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> SQLEndTran(SQLSMALLINT in_completionType) override;
    std::unique_ptr<EnvironmentState> SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
    void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) override;
};

// One or more connections.
class EnvironmentState2Connection : public EnvironmentState
{
public:
    using EnvironmentState::EnvironmentState;
    std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> SQLAllocHandle(SQLSMALLINT in_handleType,
                                                                           SQLHANDLE in_inputHandle,
                                                                           SQLHANDLE* out_outputHandle) override;
    std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> SQLEndTran(SQLSMALLINT in_completionType) override;
    std::unique_ptr<EnvironmentState> SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle) override;
    void SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) override;
};

class Environment : public ObjectWithHandle
{
public:
    // Built by the Driver around the data-engine environment it created.
    explicit Environment(std::unique_ptr<DSI::IEnvironment> in_environment);
    // Destroys the connections still listed, then the state, the attributes and the data-engine
    // environment.
    ~Environment() override;

    // The environment's ODBC functions; each clears the diagnostics first and never throws.
    SQLRETURN SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle);
    SQLRETURN SQLEndTran(SQLSMALLINT in_completionType);
    // Frees a connection of this environment.
    SQLRETURN SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
    SQLRETURN SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                            SQLINTEGER* out_stringLength);
    SQLRETURN SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength);

    // Counts a transaction a connection begins; refuses a second one where the connection cannot
    // run several at once, and any where it has no transactions.
    void BeginTransaction(Connection& in_connection);
    void EndTransaction();
    corvo_int32 GetTransactionCount();

    // Commit or roll back every connection with an open transaction, each with its own records.
    // Any that fails makes the call fail (25S01 on the environment) once all were tried.
    SQLRETURN CommitAllConnections();
    SQLRETURN RollbackAllConnections();

    void AddConnection(std::unique_ptr<Connection> in_connection);
    // Hands the connection back to the caller (null when it is not listed).
    std::unique_ptr<Connection> RemoveConnection(Connection* in_connection);
    std::size_t GetConnectionCount();
    // The listed connection registered under the handle, or null; the handle is never dereferenced.
    Connection* FindConnectionByHandle(SQLHANDLE in_handle);

    EnvironmentAttributes* GetAttributes() { return m_attributes.get(); }
    Support::ILogger* GetLog() { return m_log; }
    DSI::IEnvironment* GetDSIEnvironment() { return m_dsiEnvironment.get(); }
    DiagManager& GetDiagManager() { return m_diagManager; }
    Support::SharedPtr<Support::IMessageSource> GetMessageSource();

private:
    SQLRETURN EndAllConnections(SQLSMALLINT in_completionType);
    // Inside a catch handler: posts the exception being handled and gives the return code.
    SQLRETURN HandleEntryException(const char* in_function, bool in_isAllocation);
    // Runs the body under the environment's lock, unless in_locked is false (the body locks what
    // it reads itself).
    template <typename Body>
    SQLRETURN RunEntry(const char* in_function, bool in_isAllocation, Body&& in_body, bool in_locked = true);
    void SwapState(std::unique_ptr<EnvironmentState> in_next);

    std::unique_ptr<DSI::IEnvironment> m_dsiEnvironment;
    corvo_int32 m_transactionCount = 0;
    Support::CriticalSection m_transactionLock;
    // Shared with an SQLEndTran, which runs its state without the environment's lock.
    std::shared_ptr<EnvironmentState> m_state;
    Support::ILogger* m_log;
    DiagManager m_diagManager;
    std::unique_ptr<EnvironmentAttributes> m_attributes;
    Support::CriticalSection m_environmentLock;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
} // namespace Corvo::ODBC
