// The root object of the ODBC layer: at most one per process, alive from the first environment
// allocation until the last environment is freed. It holds the DSI driver's log and event handler,
// the process-wide flags read from the driver settings, the handle maps and the environments.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <sql.h>

#include "CriticalSection.h"
#include "Driver/HandleMap.h"
#include "IDriver.h"
#include "ILogger.h"
#include "ODBCSemantics.h"


namespace Corvo::ODBC {
class Environment;
class Connection;
class Statement;
class Descriptor;
class AppDescriptor;
class DiagManager;

class Driver
{
public:
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The Driver, created and initialized on first use; an exception of the creation leaves the
    // holder empty.
    static Driver* GetInstance();
    // The existing Driver, without the holder's lock; there must be one.
    static Driver* GetInstanceUnlocked();
    static bool HasInstance();
    // Empties the holder and gives the Driver to the caller; it must list no environment.
    static std::unique_ptr<Driver> TakeDriver();

    // SQL_SUCCESS with the new handle written, or SQL_ERROR (logged) with the output untouched.
    SQLRETURN CreateEnvironment(SQLHANDLE* out_handle);
    // SQL_INVALID_HANDLE for a handle that is not a registered environment. Freeing the last
    // environment moves the Driver itself into io_taken; the caller destroys it outside the lock.
    SQLRETURN FreeEnvironment(SQLHANDLE in_handle, std::unique_ptr<Driver>& io_taken);

    Support::ILogger* GetDriverLog() { return m_driverLog; }
    DSI::DSIEventHandler GetEventHandler() { return m_eventHandler; }
    DSI::IDriver* GetDSIDriver() { return m_dsiDriver; }
    DSI::ODBCSemantics* GetSemantics() { return m_semantics.get(); }

    SQLHANDLE RegisterEnvironment(Environment* in_environment);
    SQLHANDLE RegisterConnection(Connection* in_connection);
    SQLHANDLE RegisterStatement(Statement* in_statement);
    SQLHANDLE RegisterImplDescriptor(Descriptor* in_descriptor);
    SQLHANDLE RegisterAppDescriptor(AppDescriptor* in_descriptor);
    void UnregisterEnvironment(SQLHANDLE in_handle);
    void UnregisterConnection(SQLHANDLE in_handle);
    void UnregisterStatement(SQLHANDLE in_handle);
    void UnregisterImplDescriptor(SQLHANDLE in_handle);
    void UnregisterAppDescriptor(SQLHANDLE in_handle);

    Environment* GetEnvironment(SQLHANDLE in_handle);
    Connection* GetConnection(SQLHANDLE in_handle);
    Statement* GetStatement(SQLHANDLE in_handle);
    // Implementation descriptors first, then application descriptors.
    Descriptor* GetDescriptor(SQLHANDLE in_handle);
    AppDescriptor* GetAppDescriptor(SQLHANDLE in_handle);
    HandleMap<Connection>* GetConnectionMap() { return m_connections.get(); }
    HandleMap<Statement>* GetStatementMap() { return m_statements.get(); }

    // The handle's diagnostics, or null for an unknown type, an unregistered handle or one the
    // calling thread's call does not hold.
    DiagManager* GetDiagManager(SQLSMALLINT in_handleType, SQLHANDLE in_handle);

    size_t GetEnvironmentCount();

    // Flags of the process, set while a Driver initializes and read without a lock.
    static bool IsAsyncExecutionDisabled() { return s_disableOdbcAsyncExecution; }
    // Handle validation is off: a handle is the address of its slot (HandleSlot.h).
    static bool AreHandlesAddresses() { return s_handlesAreAddresses.load(std::memory_order_relaxed); }
    static bool IsSqlGetDataCancelableOrAsync() { return s_sqlGetDataCanBeCancelledOrRunAsynchronously; }

    // A driver-wide boolean setting: absent or empty gives the default; "false", "no" in any case
    // and "0", "F", "N", "f", "n" are false; anything else is true.
    static bool ReadBooleanSetting(const char* in_name, bool in_default = false);

    static inline std::atomic<bool> s_disableOdbcAsyncExecution{false};
    static inline std::atomic<bool> s_handlesAreAddresses{false};
    static inline std::atomic<bool> s_sqlGetDataCanBeCancelledOrRunAsynchronously{false};

private:
    Driver();
    void Initialize();
    void InitializeSingletons();
    void TerminateSingletons();
    void LogEncodings();

    Support::CriticalSection m_lock;
    Support::ILogger* m_driverLog = nullptr;
    DSI::IDriver* m_dsiDriver = nullptr;
    std::unique_ptr<DSI::ODBCSemantics> m_semantics;
    DSI::DSIEventHandler m_eventHandler = nullptr;
    std::unique_ptr<HandleMap<Statement>> m_statements;
    std::unique_ptr<HandleMap<Connection>> m_connections;
    std::unique_ptr<HandleMap<Environment>> m_environmentMap;
    std::unique_ptr<HandleMap<Descriptor>> m_implDescriptors;
    std::unique_ptr<HandleMap<AppDescriptor>> m_appDescriptors;
    std::vector<Environment*> m_environments;
    bool m_initialized = false;
};
} // namespace Corvo::ODBC
