// The object behind an ODBC connection handle. It owns the data-engine connection, the connection
// attributes, the diagnostics, the settings of a browse connect in progress, its statements and
// the descriptors the application allocated on it. Every connection-level function enters through
// the method of its name, which takes the connection's locks, clears the diagnostics, hands the
// call to the current connection state and turns the outcome into the ODBC return code.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "Connection/ConnectionManagers.h"
#include "Connection/ConnectionGate.h"
#include "ConditionVariable.h"
#include "CriticalSection.h"
#include "Descriptor/DescriptorContext.h"
#include "Driver/ObjectWithHandle.h"
#include "ICredentialFactory.h"
#include "ILogger.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Statement/Statement.h"
#include "Task/ODBCTaskContainer.h"
#include "Variant.h"

namespace Corvo::DSI {
class IConnection;
class ODBCSemantics;
} // namespace Corvo::DSI

namespace Corvo::ODBC {
class ConnectionAttributes;
class ConnectionSettings;
struct ConnectionSettingsContext;
class Environment;
class ExplicitAppDescriptor;
class Statement;

class Connection : public ODBCTaskContainer, public ObjectWithHandle, public IDescriptorContext, public IStatementParent
{
public:
    Connection(Environment& in_environment, std::unique_ptr<DSI::IConnection> in_dsiConnection,
               std::unique_ptr<Support::ICredentials> in_credentials);
    // Deletes the statements, disconnects when still connected, frees the explicit descriptors
    // (withdrawing their handles) and the data-engine connection.
    ~Connection() override;

    // ---- Entry methods: one per ODBC function; none lets an exception out ----
    SQLRETURN SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle);
    SQLRETURN SQLBrowseConnectW(SQLWCHAR* in_connectionString, SQLSMALLINT in_length, SQLWCHAR* out_connectionString,
                                SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);
    SQLRETURN SQLCancelHandle();
    SQLRETURN SQLConnectW(SQLWCHAR* in_serverName, SQLSMALLINT in_nameLength1, SQLWCHAR* in_userName,
                          SQLSMALLINT in_nameLength2, SQLWCHAR* in_authentication, SQLSMALLINT in_nameLength3);
    SQLRETURN SQLDisconnect();
    SQLRETURN SQLDriverConnectW(SQLHWND in_windowHandle, SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length,
                                SQLUSMALLINT in_driverCompletion);
    // in_handleType: SQL_HANDLE_DBC from the application, SQL_HANDLE_ENV through the environment.
    SQLRETURN SQLEndTran(SQLSMALLINT in_handleType, SQLSMALLINT in_completionType);
    SQLRETURN SQLExecDirectW(Statement* in_statement, SQLWCHAR* in_text, SQLINTEGER in_textLength);
    SQLRETURN SQLExecute(Statement* in_statement);
    // Statement and descriptor handles of this connection.
    SQLRETURN SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
    SQLRETURN SQLGetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                SQLINTEGER* out_length);
    SQLRETURN SQLGetFunctions(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported);
    SQLRETURN SQLGetInfoW(SQLUSMALLINT in_infoType, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                          SQLSMALLINT* out_length);
    SQLRETURN SQLNativeSqlW(SQLWCHAR* in_text, SQLINTEGER in_textLength, SQLWCHAR* out_text, SQLINTEGER in_bufferLength,
                            SQLINTEGER* out_textLength);
    SQLRETURN SQLSetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length);
    SQLRETURN ExecuteCatalogFunction(Statement* in_statement, corvo_int32 in_functionId,
                                     const std::vector<Support::Variant>& in_arguments);

    // ---- For the states, the managers, the environment and the statements ----
    // Connects the data-engine connection with complete settings.
    void CompleteConnection(ConnectionSettings& io_settings);
    void AddStatement(std::unique_ptr<Statement> in_statement);
    void DeleteStatement(Statement* in_statement);
    // Closes the statements to calls and waits for the calls inside (EndStatementCalls), then
    // deletes them.
    void DeleteAllStatements();
    // Closes the descriptors the application allocated here to calls and waits for the calls
    // inside them (a free of one under way included): before the connection goes with them.
    void EndDescriptorCalls();
    void AddExplicitAppDescriptor(std::unique_ptr<ExplicitAppDescriptor> in_descriptor);
    void DeleteExplicitAppDescriptor(ExplicitAppDescriptor* in_descriptor);
    ExplicitAppDescriptor* FindExplicitAppDescriptor(SQLHANDLE in_handle);
    void OnChildStatementStartAsync();
    void OnChildStatementFinishAsync();
    // A statement runs on the thread pool: it holds the connection until it ends.
    bool HasChildStatementsInAsync();
    void OnChildStatementEnteringNeedData();
    void OnChildStatementExitingNeedData();
    void SetDelayedAutocommitOff(bool in_isOff);
    void ApplyDelayedAutocommitSetting();
    // The SQLGetInfo value from the driver, environment and connection properties or the
    // connection's own values; null when none has it.
    Support::AttributeData* GetInfoProperty(SQLUSMALLINT in_infoType);
    // The same value as a copy, for SQLGetInfo, which reads beside the connection's other calls.
    std::unique_ptr<Support::AttributeData> CopyInfoProperty(SQLUSMALLINT in_infoType);

    ConnectionAttributes* GetAttributes() { return m_attributes.get(); }
    Environment& GetParentEnvironment() { return m_environment; }
    Support::ILogger* GetLog() override { return m_log; }
    ConnectionSettings* GetConnectionSettings() { return m_connectionSettings.get(); }
    void SetConnectionSettings(std::unique_ptr<ConnectionSettings> in_settings);
    ConnectionSettingsContext GetSettingsContext();
    std::uint64_t GetDefaultQueryTimeout() const { return m_defaultQueryTimeout; }
    void SetDefaultQueryTimeout(std::uint64_t in_timeout) { m_defaultQueryTimeout = in_timeout; }
    bool HasStatements();
    // Calls in_visit for every statement of the connection. The walk runs on a snapshot without the
    // list's lock (a visit takes the statement's lock, which comes first in the driver's lock
    // order), and no statement of the snapshot is freed before the walk ends.
    void ForEachStatement(const std::function<void(Statement&)>& in_visit);
    // The child statement registered under the handle, or null; the handle is never dereferenced.
    Statement* FindStatementByHandle(SQLHANDLE in_handle);
    bool HasOpenCursors() { return m_stateManager.HasOpenCursors(); }
    bool IsConnected() { return m_stateManager.IsConnected(); }
    void NotifyCursorOpened() { m_stateManager.NotifyCursorOpened(); }
    void NotifyCursorClosed() { m_stateManager.NotifyCursorClosed(1); }
    bool IsInTransaction() { return m_transactionManager.IsInTransaction(); }
    bool IsAutoCommit() { return m_transactionManager.IsAutoCommit(); }
    void SetAutoCommit(bool in_isAutoCommit) { m_transactionManager.SetAutoCommit(in_isAutoCommit); }
    bool IsTransactionSupported();
    void UpdateAutoCommitState();
    bool BeginTransaction(Statement* in_statement) { return m_transactionManager.BeginTransaction(in_statement); }
    void CommitAllTransactions(bool in_flag) { m_transactionManager.CommitAllTransactions(in_flag); }
    void RollbackAllTransactions(bool in_flag) { m_transactionManager.RollbackAllTransactions(in_flag); }
    void NotifyStatementsOfTransactionEnd() { m_transactionManager.NotifyStatementsOfTransactionEnd(); }
    // Passes SQL_ATTR_ASYNC_ENABLE to every statement of the connection.
    void SetAsyncEnableOnStatements(std::uint64_t in_mode);
    // A statement attribute set on the connection reaches every statement of it.
    void SetStatementAttributeOnStatements(SQLINTEGER in_attribute, SQLPOINTER in_value);
    // A new statement takes the statement attributes set on the connection and the default query
    // timeout.
    void InheritStatementAttributes(Statement& io_statement);

    DiagManager& GetDiagManager() { return m_diagManager; }
    ConnectionStateManager& GetStateManager() { return m_stateManager; }
    ConnectionTransactionManager& GetTransactionManager() { return m_transactionManager; }
    // The ODBC version of the environment (SQL_ATTR_ODBC_VERSION).
    SQLINTEGER GetEnvironmentODBCVersion();
    // The driver's behaviour hooks, or null without a Driver.
    DSI::ODBCSemantics* GetSemantics();
    bool IsExecutingCancelable();
    corvo_int32 GetAppCharEncoding() const { return m_appCharEncoding; }

    // ---- IStatementParent: what the connection's statements ask of it ----
    DSI::IConnection* GetDSIConnection() override { return m_dsiConnection.get(); }
    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
    std::string GetLocale() override { return m_diagManager.GetLocale(); }
    ConnectionGate* GetConnectionGate() override { return &m_connectionGate; }
    void ClaimCursorName(const Support::corvo_wstring& in_name, Statement& io_statement) override;
    void OnCursorOpened() override { m_stateManager.NotifyCursorOpened(); }
    void OnCursorClosed() override { m_stateManager.NotifyCursorClosed(1); }
    void OnEnteringNeedData() override { OnChildStatementEnteringNeedData(); }
    void OnExitingNeedData() override { OnChildStatementExitingNeedData(); }
    void OnEnteringAsync() override { OnChildStatementStartAsync(); }
    void OnExitingAsync() override { OnChildStatementFinishAsync(); }
    uint16_t GetCursorBehavior(bool in_isCommit) override;
    AppDescriptor* GetExplicitAppDescriptor(SQLHANDLE in_handle) override;
    void RegisterDescriptor(Descriptor* in_descriptor, bool in_isApplication) override;
    void UnregisterDescriptor(Descriptor* in_descriptor, bool in_isApplication) override;
    // Asynchronous connection functions (SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE); a statement's mode
    // is its own SQL_ATTR_ASYNC_ENABLE.
    bool IsAsynchronous();

    // ---- IDescriptorContext, for the descriptors the application allocates here ----
    const Support::SqlDataTypeUtilities* GetSqlTypeUtilities() override;
    Support::SqlCTypeMetadataFactory* GetCTypeMetadataFactory() override;
    Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() override;
    bool IsSupportedCType(int16_t in_cType) override;
    bool IsSupportedSqlType(int16_t in_sqlType) override;
    int32_t GetOdbcVersion() override { return m_diagManager.GetODBCVersion(); }
    uint64_t GetUseBookmarks() override { return SQL_UB_OFF; }

private:
    friend class CancelSection;
    enum class CancelKind
    {
        // Not cancelable: the functions that read the connection and those that allocate or free
        // handles, which a cancel of the connection never concerns.
        NONE,
        CANCELABLE_CLEARING,
        CANCELABLE_KEEPING,
    };
    // How an entry passes the connection's gate (ConnectionGate.h; the table in docs/DESIGN.md).
    enum class GateUse
    {
        // Sole use: the functions that change what every statement shares.
        EXCLUSIVE,
        // Sole use once the statements are closed to calls and the calls inside have left (a
        // disconnect, which frees them).
        EXCLUSIVE_ENDING_STATEMENTS,
        // An execution of m_executing, queued behind a request for sole use.
        SHARED,
        // Allocating and freeing handles: shared, not queued behind a waiting request.
        SHARED_PROMPTLY,
        // The read-only functions, which read values guarded where they live.
        NONE,
    };
    struct EntryOptions
    {
        const char* m_function;
        CancelKind m_cancelKind;
        GateUse m_gateUse = GateUse::EXCLUSIVE;
        // The statement of an execution (GateUse::SHARED).
        Statement* m_executing = nullptr;
        const char* m_stepName = nullptr;
        // SQLGetConnectAttr answers SQL_NO_DATA for a NoDataException.
        bool m_noDataAllowed = false;
        // SQLFreeHandle of a statement or a descriptor: the handle it was called with.
        SQLSMALLINT m_freedType = 0;
        SQLHANDLE m_freed = nullptr;
    };
    // The read-only functions, which take no part of the gate, against a disconnect: it waits for
    // those inside, and those that come meanwhile wait for it to end (then they find the
    // connection closed). So none reads what the disconnect and a connect after it change.
    class ReadingScope;
    class DisconnectingScope;
    template <typename Body>
    SQLRETURN RunEntry(const EntryOptions& in_options, Body&& in_body);
    SQLRETURN FormResult(SQLRETURN in_stateResult);
    // Whether the entry was called with the connection's handle: only such a call clears and posts
    // the connection's records.
    static bool IsConnectionCall(const EntryOptions& in_options);
    // The records of the handle the entry was called with, looked up when an error is to be posted:
    // a statement or descriptor being freed may be gone by then (null).
    DiagManager* DiagnosticsOfCall(const EntryOptions& in_options);
    // Under m_statementsLock, held once: until no walk of ForEachStatement is under way.
    void WaitForStatementWalks();
    // HY010 at once, without waiting for the connection, while a statement runs asynchronously.
    bool RefuseWhileStatementsRunAsync(const char* in_function);
    // Closes every statement and its descriptors to calls, ends what runs in them as a cancel does
    // (for good) and waits for the calls inside to leave. Never under the gate: a call inside may
    // wait there.
    void EndStatementCalls();
    // Under the gate: a statement still open to calls, or with a call inside (another thread's free
    // of it under way).
    bool HasStatementCalls();
    // Clears the diagnostics and posts HY010.
    void RefuseWithSequenceError(const char* in_function, const char* in_reason);
    void AfterConnect(SQLRETURN in_result, bool in_isBrowse, bool in_setLocale);
    void ReadAppCharEncoding();
    void LogCatalogFunction(corvo_int32 in_functionId, const std::vector<Support::Variant>& in_arguments);
    void SetInfoValue(SQLUSMALLINT in_infoType, std::unique_ptr<Support::AttributeData> in_value);
    // Where an information value lives: the driver's, the environment's, the engine's properties
    // (in_fromEngine with the key) or the connection's own values; in_take turns a found value (or
    // null) into the result, under the lock of the connection's own values.
    template <typename Value, typename FromEngine, typename Take>
    Value LookUpInfoProperty(SQLUSMALLINT in_infoType, FromEngine&& in_fromEngine, Take&& in_take);

    ConnectionTransactionManager m_transactionManager;
    ConnectionStateManager m_stateManager;
    std::unique_ptr<DSI::IConnection> m_dsiConnection;
    DiagManager m_diagManager;
    Environment& m_environment;
    Support::ILogger* m_log = nullptr;
    std::unique_ptr<ConnectionAttributes> m_attributes;
    std::unique_ptr<ConnectionSettings> m_connectionSettings;
    std::vector<std::unique_ptr<ExplicitAppDescriptor>> m_explicitAppDescriptors;
    ConnectionGate m_connectionGate;
    Support::CriticalSection m_explicitDescriptorLock;
    // Held while an explicit descriptor goes, and while a statement that goes leaves the explicit
    // descriptors it uses: neither reaches the other after it is gone.
    Support::CriticalSection m_descriptorUseLock;
    Support::CriticalSection m_cancelLock;
    Support::CriticalSection m_infoLock;
    // The statement list's lock; DeleteStatement waits on it for the walks of ForEachStatement.
    Support::ConditionVariable m_statementsLock;
    std::vector<std::unique_ptr<Statement>> m_statements;
    int m_statementWalks = 0;
    std::map<SQLUSMALLINT, std::unique_ptr<Support::AttributeData>> m_infoValues;
    std::uint64_t m_defaultQueryTimeout = 0;
    // The cancelable sections running (statements execute side by side).
    int m_cancelableSections = 0;
    std::unique_ptr<Support::ICredentials> m_credentials;
    bool m_delayedAutocommitOff = false;
    Support::CriticalSection m_childStatementLock;
    std::uint32_t m_numChildStatementsInAsync = 0;
    std::uint32_t m_numChildStatementsInNeedData = 0;
    bool m_isCancelRequested = false;
    std::mutex m_readersLock;
    std::condition_variable m_readersChanged;
    int m_readers = 0;
    bool m_disconnecting = false;
    // While a disconnect ends the statements: no statement or descriptor is allocated.
    std::atomic<bool> m_endingStatements{false};
    // Set by the connects; read by the narrow forms of the functions that take no gate.
    std::atomic<corvo_int32> m_appCharEncoding{0};
    // The data-access context handed to the data-engine connection: the API kind 0 (ODBC).
    std::int32_t m_dataAccessApiContext = 0;
};
} // namespace Corvo::ODBC
