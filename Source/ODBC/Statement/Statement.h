// The object behind an ODBC statement handle: the data-engine statement, the attributes, the four
// implicit descriptors, the state of the ODBC statement state machine, the query manager of the
// current statement text and the cursor name. Every statement function enters through one method
// of the same name; all but SQLCancel share one entry frame (locks, cancel section, diagnostics,
// the state table, the error funnel).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <optional>
#include <vector>

#include "BiasedSection.h"
#include "CriticalSection.h"
#include "Descriptor/Descriptor.h"
#include "Driver/HandleSlot.h"
#include "Driver/ObjectWithHandle.h"
#include "ILogger.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Statement/Cursor.h"
#include "Statement/StatementAttributes.h"
#include "Statement/StatementStateTable.h"
#include "Task/ODBCTaskContainer.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IStatement;
class IDataEngine;
class IConnection;
class IResult;
} // namespace Corvo::DSI

namespace Corvo::ODBC {
class AppDescriptor;
class ImplParamDescriptor;
class ImplRowDescriptor;
class QueryManager;
class StatementAttributes;
class Cursor;
class ConnectionGate;

// The statement's link to its connection, which the connection implements: what a statement asks
// of the connection it lives in. Kept narrow so that statements can be tested without one.
class IStatementParent
{
public:
    virtual ~IStatementParent() = default;
    virtual DSI::IConnection* GetDSIConnection() = 0;
    virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;
    virtual int32_t GetOdbcVersion() = 0;
    virtual std::string GetLocale() = 0;
    // The connection's gate, which the entries that use the connection alone pass.
    virtual ConnectionGate* GetConnectionGate() = 0;
    // Refuses (throws) a name too long or one another statement of the connection uses, and
    // otherwise gives it to io_statement (Statement::StoreCursorName), both under the lock of the
    // connection's statement list. Called under io_statement's lock.
    virtual void ClaimCursorName(const Support::corvo_wstring& in_name, Statement& io_statement) = 0;
    virtual void OnCursorOpened() {}
    virtual void OnCursorClosed() {}
    virtual void OnEnteringNeedData() {}
    virtual void OnExitingNeedData() {}
    // An asynchronous call is installed on the statement, until its result is collected.
    virtual void OnEnteringAsync() {}
    virtual void OnExitingAsync() {}
    // SQL_CB_DELETE, SQL_CB_CLOSE or SQL_CB_PRESERVE for a commit (in_isCommit) or a rollback.
    virtual uint16_t GetCursorBehavior(bool in_isCommit) { return SQL_CB_PRESERVE; }
    virtual bool AllowsCursorAbandonment() { return false; }
    // SQLGetData on any column in any order.
    virtual bool AllowsGetDataInAnyOrder() { return true; }
    // Statement text goes through the connection's ToNativeSQL before it is prepared.
    virtual bool ConvertsToNativeSql() { return false; }
    virtual uint16_t GetMaxColumnsInSelect() { return 0; }
    // An application descriptor allocated on this connection, by handle (null when none).
    virtual AppDescriptor* GetExplicitAppDescriptor(SQLHANDLE in_handle) { return nullptr; }
    // The driver's handle maps: the statement's implicit descriptors are registered for as long as it lives.
    virtual void RegisterDescriptor(Descriptor* in_descriptor, bool in_isApplication) {}
    virtual void UnregisterDescriptor(Descriptor* in_descriptor, bool in_isApplication) {}
};

class Statement : public ObjectWithHandle,
                  public ODBCTaskContainer,
                  public IAppDescriptorListener,
                  public IDescriptorContext
{
public:
    // Makes the data-engine statement through the connection's data-engine connection.
    explicit Statement(IStatementParent* in_parent);
    // Takes a data-engine statement made elsewhere (tests).
    Statement(IStatementParent* in_parent, std::unique_ptr<DSI::IStatement> in_dsiStatement);
    ~Statement() override;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // ---- Entry points: one per statement function ----
    SQLRETURN SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_targetType, SQLPOINTER in_targetValue,
                         SQLLEN in_bufferLength, SQLLEN* in_lengthOrIndicator);
    SQLRETURN SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType, SQLSMALLINT in_valueType,
                               SQLSMALLINT in_parameterType, SQLULEN in_columnSize, SQLSMALLINT in_decimalDigits,
                               SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_lengthOrIndicator);
    SQLRETURN SQLCancel();
    // At the process's exit, which runs no call that waits for a pool thread: the queries of the
    // statements whose asynchronous fetch is pending are cancelled, without waiting for the server.
    static void CancelPendingFetchesForExit() noexcept;
    SQLRETURN SQLCloseCursor();
    SQLRETURN SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field, SQLPOINTER out_characterAttribute,
                               SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength,
                               SQLLEN* out_numericAttribute);
    SQLRETURN SQLDescribeColW(SQLUSMALLINT in_column, SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                              SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                              SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable);
    SQLRETURN SQLDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType, SQLULEN* out_parameterSize,
                               SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable);
    SQLRETURN SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_textLength);
    SQLRETURN SQLExecute();
    SQLRETURN SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, SQLULEN* out_rowCount,
                               SQLUSMALLINT* out_rowStatus);
    SQLRETURN SQLFetch();
    SQLRETURN SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset);
    SQLRETURN SQLFreeStmt(SQLUSMALLINT in_option);
    SQLRETURN SQLGetCursorNameW(SQLWCHAR* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength);
    SQLRETURN SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_targetType, SQLPOINTER out_target,
                         SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator);
    SQLRETURN SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                              SQLINTEGER* out_stringLength);
    SQLRETURN SQLMoreResults();
    SQLRETURN SQLNumParams(SQLSMALLINT* out_count);
    SQLRETURN SQLNumResultCols(SQLSMALLINT* out_count);
    SQLRETURN SQLParamData(SQLPOINTER* out_value);
    SQLRETURN SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_textLength);
    SQLRETURN SQLPutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator);
    SQLRETURN SQLRowCount(SQLLEN* out_rowCount);
    SQLRETURN SQLSetCursorNameW(SQLWCHAR* in_name, SQLSMALLINT in_nameLength);
    SQLRETURN SQLSetPos(SQLSETPOSIROW in_row, SQLUSMALLINT in_operation, SQLUSMALLINT in_lockType);
    SQLRETURN SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength);
    // Called by the connection for every statement when a transaction ends; keeps the diagnostics.
    SQLRETURN EndTransaction(SQLSMALLINT in_completionType, bool in_cursorStays);
    // A statement attribute set on the connection: taken as SQLSetStmtAttr would take it, with the
    // statement's diagnostics kept (a call clears only its own handle's records) and nothing
    // posted; a statement that cannot take it now (a cursor attribute with a cursor open) keeps
    // its value.
    void TakeConnectionAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value);
    // Every catalog function (SQLTables, SQLColumns ...): its id and its arguments in the order of the
    // ODBC function's parameters, a null string standing for a null pointer.
    SQLRETURN ExecuteCatalogFunction(int32_t in_functionId, const std::vector<Support::Variant>& in_arguments);

    // ---- Services for the connection, the descriptors and the query layer ----
    DiagManager& GetDiagManager() { return m_diagManager; }
    Support::ILogger* GetLog() override { return m_log; }
    DSI::IStatement* GetDSIStatement() const { return m_dsiStatement.get(); }
    IStatementParent* GetParent() const { return m_parent; }
    StatementAttributes& GetAttributes() { return *m_attributes; }
    AppDescriptor* GetArd() const { return m_ard; }
    AppDescriptor* GetApd() const { return m_apd; }
    AppDescriptor* GetImplicitArd() const { return m_implicitArd.get(); }
    AppDescriptor* GetImplicitApd() const { return m_implicitApd.get(); }
    ImplRowDescriptor* GetIrd() const { return m_ird.get(); }
    ImplParamDescriptor* GetIpd() const { return m_ipd.get(); }
    void SetArd(AppDescriptor* in_descriptor);
    void SetApd(AppDescriptor* in_descriptor);
    // The cursor name as it stands; other statements of the connection read it to refuse a second
    // use, so it has a lock of its own.
    Support::corvo_wstring GetCursorName() const;
    // Refuses a name with the reserved prefixes (34000), else takes it; for ClaimCursorName.
    void StoreCursorName(const Support::corvo_wstring& in_name);
    bool IsPrepared() const { return m_isPrepared; }
    // The IRD describes the prepared statement (its columns before any execution), or nothing when
    // none is prepared: what stays once the current result goes. Under the statement's lock.
    void DescribePreparedStatement();
    bool IsCursorOpen();
    bool IsExecuting() const { return m_isExecuting.load(); }
    StatementStateId GetState();
    QueryManager* GetQueryManager() const { return m_queryManager.get(); }
    DSI::IDataEngine* GetDataEngine();
    CursorContext MakeCursorContext();
    // SQL_ATTR_MAX_LENGTH and SQL_ATTR_RETRIEVE_DATA as they stand now: read for every fetch and
    // every SQLGetData, looked up again only after an attribute changed.
    const CursorDataLimits& GetDataLimits()
    {
        if (m_attributes->GetVersion() != m_limitsVersion)
            ReadDataLimits();
        return m_limits;
    }
    // Throws HY008 "OperationCanceled" when SQLCancel reached the running call.
    void CheckAndThrowCanceledOperation();
    // A fetch that a cancel failed: the open cursor stays, on no row, for the next function to
    // close; a fetch or SQLGetData on it answers HY008.
    void MarkCursorCanceled();

    // For a free (its own, or the disconnect's): closes the statement's descriptors to calls (the
    // statement's own handle the caller closes) and ends what runs in it, for good: the running
    // call is cancelled as SQLCancel cancels it (its query on the server too), and every call that
    // still gets in cancels at once. What to wait for goes to io_withdrawn.
    void EndCallsForFree(std::vector<WithdrawnHandle>& io_withdrawn);

    // An execution, from before it waits for its connection to its end: SQLCancel reaches it
    // from the start, and CheckWait ends the wait with HY008 after a cancel or HYT00 once the
    // query timeout passed. The statement's own entry inside it keeps the cancel it recorded.
    class ExecutionScope
    {
    public:
        explicit ExecutionScope(Statement& io_statement);
        ~ExecutionScope();
        ExecutionScope(const ExecutionScope&) = delete;
        ExecutionScope& operator=(const ExecutionScope&) = delete;
        void CheckWait();
        // The execution ended before its entry ran: in_error is the call's only record.
        void Fail(const Support::ErrorException& in_error);

    private:
        Statement& m_statement;
        uint64_t m_timeout;
        std::chrono::steady_clock::time_point m_deadline;
    };
    // An execution of this statement runs on another thread than the caller's.
    bool IsExecutingElsewhere() const;
    static bool IsCursorAttribute(SQLINTEGER in_attribute);

    void DropDescriptor(Descriptor* in_descriptor) override;
    // Goes back to its own descriptor where it uses in_descriptor (every explicit one when null),
    // under its lock.
    void ReleaseExplicitDescriptor(Descriptor* in_descriptor);

    // IDescriptorContext: the type services of the data-engine connection.
    const Support::SqlDataTypeUtilities* GetSqlTypeUtilities() override;
    Support::SqlCTypeMetadataFactory* GetCTypeMetadataFactory() override;
    Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() override;
    bool IsSupportedCType(int16_t in_cType) override;
    bool IsSupportedSqlType(int16_t in_sqlType) override;
    int32_t GetOdbcVersion() override;
    uint64_t GetUseBookmarks() override;

protected:
    void OnHandleSet(SQLHANDLE in_handle) override;
    void OnAsyncStart(IODBCTask* in_task) override;
    void OnAsyncFinish(IODBCTask* in_task) override;

private:
    friend class CancelableSection;
    friend class NonCancelableSection;
    friend class StatementEntry;
    friend class PriorityStatementEntry;
    enum class Section
    {
        NONE,
        CANCELABLE,
        NON_CANCELABLE
    };

    template <typename Body>
    SQLRETURN RunEntry(StatementFunction in_function, const char* in_method, Section in_section, bool in_connectionLock,
                       Body&& in_body);
    // HY008 for a fetch or SQLGetData on a cursor whose query a cancel ended.
    void ThrowIfCursorCanceled();
    // After a cancel that found nothing running on a statement with a cursor: ends the cursor's
    // query as SQLFreeStmt(SQL_CLOSE) would (the transaction stays usable), under the connection's
    // gate and the statement's lock. The cursor stays open for the next function to close.
    void EndCanceledCursorQuery();
    // The state table's verdict: throws the sequence error, or gives the code of a call that
    // does nothing in this state, or nothing when the call runs.
    std::optional<SQLRETURN> Admit(StatementFunction in_function);
    void ConsumeCancelRequest();
    // The cancelable sections nest: only the outermost consumes an earlier cancel request and
    // marks the statement executing.
    void EnterCancelable();
    void LeaveCancelable();
    // Installs the next state and tells the connection when a cursor or the need-data exchange starts or ends.
    void SwapState(StatementStateId in_next, int in_needDataSource = -1);
    void SetQueryManager(std::unique_ptr<QueryManager> in_manager);
    void InitializeDescriptors();
    void Initialize();

    // Workers of the states.
    std::unique_ptr<QueryManager> InternalPrepare(SQLWCHAR* in_text, SQLINTEGER in_textLength, bool in_executeDirect);
    SQLRETURN InternalExecute(QueryManager* in_manager);
    void CompleteExecution(QueryManager* in_manager, SQLRETURN in_rc);
    SQLRETURN DoExecDirect(SQLWCHAR* in_text, SQLINTEGER in_textLength);
    // The state after an execution that returned in_rc with the statement's current result.
    StatementStateId StateAfterExecution(SQLRETURN in_rc);
    StatementStateId PreparedState();
    void DoCloseCursor();
    // Tells the data-engine statement and the current query of a cancel; neither waits.
    void CancelQuery(bool in_isExecuting);
    // Closes a cursor whose query a cancel ended, as SQLFreeStmt(SQL_CLOSE) would, and answers
    // whether it did. The driver manager took that cancel for a close of the cursor: a function
    // that needs none open must not be refused because of it.
    bool CloseCanceledCursor();
    // A cursor state meets a new statement: refused unless the connection lets the cursor go.
    void AbandonCursorOrThrow();
    void ReadDataLimits();
    // SQLGetData's work, with the statement's lock or its pass.
    SQLRETURN DoGetData(SQLUSMALLINT in_column, SQLSMALLINT in_targetType, SQLPOINTER out_target,
                        SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator);
    // Without in_rowsetSize, the rowset is the ARD's array size.
    SQLRETURN DoFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, std::optional<uint64_t> in_rowsetSize,
                      SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched, StatementStateId in_nextState);
    void DoColAttributeAllFields(SQLUSMALLINT in_column, SQLUSMALLINT in_field, SQLPOINTER out_characterAttribute,
                                 SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength,
                                 SQLLEN* out_numericAttribute);
    void DoColAttributeOnlyCount(SQLUSMALLINT in_field, SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttribute);
    void DoExecuteCatalogFunction(int32_t in_functionId, const std::vector<Support::Variant>& in_arguments);

    IStatementParent* m_parent;
    std::unique_ptr<DSI::IStatement> m_dsiStatement;
    DiagManager m_diagManager;
    Support::ILogger* m_log;
    std::unique_ptr<StatementAttributes> m_attributes;
    // SQL_ATTR_MAX_LENGTH and SQL_ATTR_RETRIEVE_DATA as read at m_attributes' version m_limitsVersion.
    CursorDataLimits m_limits;
    uint64_t m_limitsVersion = UINT64_MAX;
    std::unique_ptr<ImplParamDescriptor> m_ipd;
    std::unique_ptr<ImplRowDescriptor> m_ird;
    std::unique_ptr<AppDescriptor> m_implicitApd;
    std::unique_ptr<AppDescriptor> m_implicitArd;
    AppDescriptor* m_ard = nullptr;
    AppDescriptor* m_apd = nullptr;
    // The statement's lock. The thread that reads cells has its pass: its SQLGetData skips the lock
    // until another thread enters it (BiasedSection.h).
    Support::BiasedSection m_statementLock;
    // Entries of the statement's lock that the statement's calls do not overtake (a thread that
    // calls in a loop takes the lock again at once): an explicit descriptor that goes waits only
    // for the call in progress. A call waits for them before it enters the lock, unless its
    // thread is inside an entry of the statement already (m_entryThread).
    std::atomic<int> m_priorityEntries{0};
    std::mutex m_priorityLock;
    std::condition_variable m_priorityDone;
    std::atomic<std::thread::id> m_entryThread{};
    Support::CriticalSection m_cancelLock;
    bool m_isCancelRequested = false;
    // Being freed (EndCallsForFree): under m_cancelLock, every cancelable section is cancelled.
    bool m_isEnding = false;
    // A cancel ended the query of the open cursor, which stays until a function needs it closed;
    // under m_cancelLock, cleared when the cursor closes or a new one opens.
    // Written under m_cancelLock; atomic for SQLGetData, which reads it with the statement's pass.
    std::atomic<bool> m_isCursorCanceled{false};
    // Written under m_cancelLock; read without it by IsExecuting from other threads.
    std::atomic<bool> m_isExecuting{false};
    int m_cancelableDepth = 0;
    // SQLCancel calls so far. An asynchronous call was installed when the count stood at
    // m_cancelsAtTaskStart: the first cancelable section of its body keeps a cancel recorded
    // since and drops an earlier one.
    std::atomic<uint64_t> m_cancelRequests{0};
    std::atomic<uint64_t> m_cancelsAtTaskStart{0};
    std::atomic<bool> m_keepsCancelForTask{false};
    // The thread of the execution in progress (ExecutionScope); none between executions.
    std::atomic<std::thread::id> m_executionThread{};
    mutable Support::CriticalSection m_cursorNameLock;
    Support::corvo_wstring m_cursorName;
    bool m_isPrepared = false;
    StatementStateId m_state = StatementStateId::S1;
    // 0 when SQLExecDirect entered the need-data states, 1 when SQLExecute did.
    int m_needDataSource = 0;
    std::unique_ptr<DSI::IDataEngine> m_dataEngine;
    std::unique_ptr<QueryManager> m_queryManager;
};
} // namespace Corvo::ODBC
