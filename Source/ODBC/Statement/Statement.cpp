/*
 * Runs the ODBC statement handle. Each entry point passes its body to RunEntry, which takes the
 * connection gate when asked, then the statement lock and a cancelable or non-cancelable section.
 * RunEntry then clears diagnostics, consults the state table through Admit and funnels any
 * exception into a record. Execution builds a QueryManager: an executor for SQL text, a catalog
 * manager for catalog functions. The manager runs under the APD and IPD locks, its result is
 * described in the IRD, and the S1–S10 state moves through SwapState, which also tells the
 * connection when cursors and need-data exchanges open or close. Cancel state lives under
 * m_cancelLock: SQLCancel from another thread either cancels the running call or marks an idle
 * cursor, which a later call then closes. Asynchronous fetches are registered process-wide so the
 * exit hook can end their queries.
 */
#include "Statement/Statement.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>

#include <pthread.h>

#include "Connection/Connection.h"
#include "DSIConnProperties.h"
#include "DSIDriverProperties.h"
#include "DSIPropertyUtilities.h"
#include "IDriver.h"
#include "DSIStmtProperties.h"
#include "DataProcessing/SqlToCConversion.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "Driver/Driver.h"
#include "Exceptions/NoDataException.h"
#include "Exceptions/ODBCInternalException.h"
#include "IColumn.h"
#include "IConnection.h"
#include "IDataEngine.h"
#include "IResult.h"
#include "IStatement.h"
#include "LogAndTrace.h"
#include "ODBCDiagStates.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "QueryManager/QueryManager.h"
#include "Attributes/AttributeNumber.h"
#include "Statement/CatalogFunctions.h"
#include "Statement/ErrorFunnel.h"
#include "Statement/StatementAttributes.h"
#include "StepUtilities.h"
#include "Task/ODBCTask.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/TypeSupportFactory.h"
#include "Variant.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Namespace and class names passed to every log and trace call below.
constexpr const char* NS = "Corvo::ODBC";
constexpr const char* CLS = "Statement";
// Method names of the entries that report outside the shared frame.
constexpr const char* CANCEL_METHOD = "SQLCancel";
constexpr const char* GET_DATA_METHOD = "SQLGetData";
// A marker the data source did not describe is text of any length, with the decimal digits of the
// finest fraction a value may carry (a timestamp's picoseconds): applications that bind by the
// description cut a value's fraction to them (pyodbc's fast_executemany cuts a datetime, and
// refuses a Decimal with more), and text loses nothing.
constexpr SQLSMALLINT UNDESCRIBED_PARAMETER_DIGITS = 12;

// The function-sequence error that Admit and several entries raise when the state, or the lack of
// a query manager, forbids the call.
[[noreturn]] void ThrowSequenceError()
{
    throw ErrorException(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, u"FuncSeqErr");
}

// HY008, however the layer that threw it spells it.
bool IsCancelError(const ErrorException& in_error)
{
    // A layer may carry its own SQLSTATE text instead of a diag state. Either way only the first
    // five characters are compared.
    const SQLState state = in_error.HasCustomState() ? in_error.GetCustomState() : SQLState(in_error.GetDiagState());
    return 0 == std::strncmp(state.GetChars(), "HY008", 5);
}

[[noreturn]] void ThrowInvalidCursorState()
{
    // Raised both for a cursor that is open where none may be and for one with no current row, as
    // in S5 for SQLGetData.
    throw ErrorException(DIAG_INVALID_CURSOR_STATE, ODBC_ERROR, u"InvalidCursorState");
}

corvo_wstring ReadText(const SQLWCHAR* in_text, SQLINTEGER in_length)
{
    // The platform converter reads in_length characters, or up to the terminator when in_length is
    // SQL_NTS.
    corvo_wstring text;
    Platform::GetPlatform()->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(in_text, in_length, false, text);
    return text;
}

// A DSI driver property read as a number; in_default without a driver or without the property.
uint64_t DriverProperty(int32_t in_key, uint64_t in_default)
{
    if (!Driver::HasInstance())
    {
        return in_default;
    }
    DSI::IDriver* driver = Driver::GetInstanceUnlocked()->GetDSIDriver();
    if (nullptr == driver)
    {
        return in_default;
    }
    try
    {
        // A property the driver lacks comes back null, and a read that throws an ErrorException is
        // caught. Both give in_default; other exceptions pass through to the caller. Example:
        // DSI_DRIVER_GETDATA_ANY_ORDER defaults to 1, which leaves SQLGetData unrestricted when
        // the property is absent.
        const AttributeData* value = driver->GetProperty(in_key);
        return (nullptr != value) ? AttributeNumber(*value) : in_default;
    }
    catch (const ErrorException&)
    {
        return in_default;
    }
}

// Type services of a data-engine connection that offers none: the standard tables.
struct DefaultTypeServices
{
    // m_sqlFactory is built from m_sqlTypes, so m_sqlTypes must stay declared first: members
    // initialize in declaration order.
    SqlDataTypeUtilities m_sqlTypes;
    SqlCTypeMetadataFactory m_cFactory;
    SqlTypeMetadataFactory m_sqlFactory{&m_sqlTypes};

    static DefaultTypeServices& Get()
    {
        // A function-local static, made on first use with thread-safe initialization. It is shared
        // by every statement whose connection offers no type services.
        static DefaultTypeServices s_services;
        return s_services;
    }
};

// The statements with an asynchronous fetch installed, from its start until the application
// collects its result: the process's exit cancels their queries. Never destroyed, like the other
// state the exit hook reads.
struct PendingFetches
{
    std::mutex m_lock;
    std::set<Statement*> m_statements;

    static PendingFetches& Get()
    {
        // Make runs once, on the first Get, so the fork handlers are registered exactly once.
        static PendingFetches* const s_pending = Make();
        return *s_pending;
    }

private:
    static PendingFetches* Make()
    {
        PendingFetches* const pending = new PendingFetches();
        // A child of fork() owns none of these fetches: its exit must not cancel its parent's
        // queries, and the lock is never inherited held by one of the parent's other threads.
        pthread_atfork([] { Get().m_lock.lock(); }, [] { Get().m_lock.unlock(); },
                       [] {
                           // In the child after fork, the prepare handler's lock is held by the
                           // only thread left. Emptying the set before unlocking means the child's
                           // exit cancels nothing of the parent's.
                           PendingFetches& inherited = Get();
                           inherited.m_statements.clear();
                           inherited.m_lock.unlock();
                       });
        return pending;
    }
};

// Only SQLFetch and SQLFetchScroll tasks count. An SQLExtendedFetch task is neither registered for
// the exit cancel nor seen by SQLCancel as a pending fetch.
bool IsFetchTask(const IODBCTask* in_task)
{
    return (nullptr != in_task) &&
           ((SQL_API_SQLFETCH == in_task->GetFunctionID()) || (SQL_API_SQLFETCHSCROLL == in_task->GetFunctionID()));
}
} // namespace

// ---- Cancel sections ----

// A call that may take long: SQLCancel from another thread reaches it.
class CancelableSection
{
public:
    // Depth-counted through EnterCancelable. Nested sections, such as an entry inside an
    // ExecutionScope, keep the statement executing until the outermost one ends.
    explicit CancelableSection(Statement& io_statement) : m_statement(io_statement) { m_statement.EnterCancelable(); }
    ~CancelableSection() { m_statement.LeaveCancelable(); }

private:
    Statement& m_statement;
};

// A short call: SQLCancel waits for it.
class NonCancelableSection
{
public:
    explicit NonCancelableSection(Statement& io_statement) : m_statement(io_statement)
    {
        // The cancel lock stays held for the section's whole life, so SQLCancel, which takes it
        // first, blocks until the short call ends.
        m_statement.m_cancelLock.Enter();
        try
        {
            // A cancel left from an earlier call is dropped so it cannot fail this one. A
            // constructor that throws never runs its destructor, so the lock is released by hand
            // before rethrowing.
            m_statement.ConsumeCancelRequest();
        }
        catch (...)
        {
            CORVO_LOG_CURRENT_EXCEPTION(m_statement.m_log, NS, "NonCancelableSection", "NonCancelableSection");
            m_statement.m_cancelLock.Leave();
            throw;
        }
        // While the short call holds the lock the statement counts as not executing. A cancel that
        // gets the lock afterwards finds no running call to cancel.
        m_statement.m_isExecuting = false;
    }
    ~NonCancelableSection() { m_statement.m_cancelLock.Leave(); }

private:
    Statement& m_statement;
};

// ---- Entries of the statement's lock ----

// A call's entry: it lets a waiting priority entry go first (never on a thread inside an entry of
// the statement already, which holds the lock that the priority entry waits for).
class StatementEntry
{
public:
    explicit StatementEntry(Statement& io_statement) : m_statement(io_statement)
    {
        // m_entryThread marks the thread currently inside an entry. A nested entry on that thread
        // is not outermost: it skips the priority wait and leaves m_entryThread alone when it
        // ends.
        const std::thread::id self = std::this_thread::get_id();
        m_isOutermost = (m_statement.m_entryThread.load() != self);
        // A priority entry is waiting for a lock that some other thread's call holds. A new
        // outermost call parks on m_priorityDone until the count is 0 again, so the priority entry
        // gets the lock next.
        if (m_isOutermost && (0 != m_statement.m_priorityEntries.load()))
        {
            std::unique_lock<std::mutex> lock(m_statement.m_priorityLock);
            m_statement.m_priorityDone.wait(lock, [&] { return 0 == m_statement.m_priorityEntries.load(); });
        }
        // A nested entry enters the statement lock again on the thread that already holds it.
        m_statement.m_statementLock.Enter();
        if (m_isOutermost)
        {
            m_statement.m_entryThread = self;
        }
    }
    ~StatementEntry()
    {
        if (m_isOutermost)
        {
            m_statement.m_entryThread = std::thread::id();
        }
        m_statement.m_statementLock.Leave();
    }
    StatementEntry(const StatementEntry&) = delete;
    StatementEntry& operator=(const StatementEntry&) = delete;

private:
    Statement& m_statement;
    bool m_isOutermost = false;
};

// An entry that the calls beginning meanwhile let in first: it waits only for the call in progress.
class PriorityStatementEntry
{
public:
    // The count rises before the wait, so StatementEntry constructors starting meanwhile hold
    // back. It falls once the lock is held, and notify_all wakes the held-back calls to queue
    // behind this entry.
    explicit PriorityStatementEntry(Statement& io_statement) : m_statement(io_statement)
    {
        {
            std::lock_guard<std::mutex> lock(m_statement.m_priorityLock);
            ++m_statement.m_priorityEntries;
        }
        m_statement.m_statementLock.Enter();
        {
            std::lock_guard<std::mutex> lock(m_statement.m_priorityLock);
            --m_statement.m_priorityEntries;
        }
        m_statement.m_priorityDone.notify_all();
    }
    ~PriorityStatementEntry() { m_statement.m_statementLock.Leave(); }
    PriorityStatementEntry(const PriorityStatementEntry&) = delete;
    PriorityStatementEntry& operator=(const PriorityStatementEntry&) = delete;

private:
    Statement& m_statement;
};

// ---- Construction ----

Statement::Statement(IStatementParent* in_parent)
    : m_parent(in_parent), m_diagManager(in_parent->GetMessageSource()),
      m_log(in_parent->GetDSIConnection()->GetConnectionLog())
{
    // The DSI statement comes from the parent's connection, and the log is the connection's. The
    // other constructor takes a DSI statement made elsewhere and starts with no log.
    m_dsiStatement = m_parent->GetDSIConnection()->CreateStatement();
    Initialize();
}

Statement::Statement(IStatementParent* in_parent, std::unique_ptr<DSI::IStatement> in_dsiStatement)
    : m_parent(in_parent), m_dsiStatement(std::move(in_dsiStatement)), m_diagManager(in_parent->GetMessageSource()),
      m_log(nullptr)
{
    Initialize();
}

void Statement::Initialize()
{
    try
    {
        // A statement log, when the DSI statement has one, replaces the connection's log.
        if (ILogger* log = m_dsiStatement->GetStatementLog())
        {
            m_log = log;
        }
        m_attributes = std::make_unique<StatementAttributes>(this);
        // Warnings the DSI statement raises go straight into this statement's diagnostic records.
        m_dsiStatement->SetWarningListener(&m_diagManager);
        m_diagManager.SetLocale(m_parent->GetLocale());
        m_diagManager.SetODBCVersion(m_parent->GetOdbcVersion());
        InitializeDescriptors();
        // The state is set only after every part is in place.
        m_state = StatementStateId::S1;
    }
    catch (...)
    {
        CORVO_LOG_CURRENT_EXCEPTION(m_log, NS, CLS, "Statement");
        // On failure, the descriptors registered so far are unregistered again: implementation
        // ones with false, application ones with true, matching InitializeDescriptors. A null
        // pointer marks a descriptor not yet made.
        for (Descriptor* descriptor : {static_cast<Descriptor*>(m_ipd.get()), static_cast<Descriptor*>(m_ird.get())})
        {
            if (nullptr != descriptor)
            {
                m_parent->UnregisterDescriptor(descriptor, false);
            }
        }
        for (Descriptor* descriptor :
             {static_cast<Descriptor*>(m_implicitApd.get()), static_cast<Descriptor*>(m_implicitArd.get())})
        {
            if (nullptr != descriptor)
            {
                m_parent->UnregisterDescriptor(descriptor, true);
            }
        }
        // A throwing constructor never runs the destructor, so the unregistering above is the only
        // cleanup of the connection's registrations.
        throw;
    }
}

void Statement::InitializeDescriptors()
{
    SharedPtr<IMessageSource> source = m_parent->GetMessageSource();
    // Each descriptor gets the parent's locale and ODBC version, then is registered with the
    // connection, with application descriptors flagged true.
    auto prepare = [&](Descriptor& io_descriptor, bool in_isApplication) {
        io_descriptor.GetDiagManager().SetLocale(m_parent->GetLocale());
        io_descriptor.GetDiagManager().SetODBCVersion(m_parent->GetOdbcVersion());
        m_parent->RegisterDescriptor(&io_descriptor, in_isApplication);
    };
    // All four descriptors share the statement's lock and know this statement as their context.
    m_ipd = std::make_unique<ImplParamDescriptor>(source, m_log, &m_statementLock, this);
    prepare(*m_ipd, false);
    m_ird = std::make_unique<ImplRowDescriptor>(source, m_log, &m_statementLock, this);
    prepare(*m_ird, false);
    m_implicitApd = std::make_unique<AppDescriptor>(source, m_log, false, &m_statementLock, this);
    prepare(*m_implicitApd, true);
    m_implicitArd = std::make_unique<AppDescriptor>(source, m_log, true, &m_statementLock, this);
    prepare(*m_implicitArd, true);
    // The statement starts on its implicit APD and ARD. SetApd and SetArd swap explicit ones in
    // and out later.
    m_apd = m_implicitApd.get();
    m_ard = m_implicitArd.get();
}

Statement::~Statement()
{
    // Freeing a statement while one of its calls runs synchronously fails this assertion.
    CORVO_ASSERT(!IsOperationExecutingSynchronously());
    if (nullptr != GetTask())
    {
        // An asynchronous call still counted by the connection ends with the statement.
        OnAsyncFinish(GetTask());
        ReleaseTask();
    }
    // The connection's counts of need-data exchanges and open cursors drop with this statement,
    // just as SwapState would drop them on leaving those states.
    if (IsNeedDataState(m_state))
    {
        m_parent->OnExitingNeedData();
    }
    if (IsCursorState(m_state))
    {
        m_parent->OnCursorClosed();
    }
    // Explicit descriptors outlive the statement, so it stops listening to them. A destructor must
    // not throw, so any failure there is swallowed.
    for (AppDescriptor* descriptor : {m_apd, m_ard})
    {
        if ((nullptr != descriptor) && descriptor->IsExplicit())
        {
            try
            {
                descriptor->UnregisterListener(this);
            }
            catch (...)
            {}
        }
    }
    // The cursor and the query manager read the descriptors and the data-engine statement.
    m_queryManager.reset();
    // The data engine goes after the query manager, which was built on it.
    m_dataEngine.reset();
    // The descriptors are unregistered here. The unique_ptr members free them after the destructor
    // body ends.
    m_parent->UnregisterDescriptor(m_ipd.get(), false);
    m_parent->UnregisterDescriptor(m_ird.get(), false);
    m_parent->UnregisterDescriptor(m_implicitApd.get(), true);
    m_parent->UnregisterDescriptor(m_implicitArd.get(), true);
}

void Statement::OnHandleSet(SQLHANDLE in_handle)
{
    // The default name is SQL_CUR followed by the handle's address in decimal; for example, handle
    // 0x10 gives SQL_CUR16. StoreCursorName refuses this prefix, so an application's name can
    // never equal a default one.
    const corvo_wstring name(std::string("SQL_CUR") + std::to_string(reinterpret_cast<uintptr_t>(in_handle)));
    {
        CriticalSectionLock lock(m_cursorNameLock);
        m_cursorName = name;
    }
    // The DSI statement is told outside the name lock.
    m_dsiStatement->OnCursorNameChanged(name);
}

void Statement::OnAsyncStart(IODBCTask* in_task)
{
    PendingFetches& pending = PendingFetches::Get();
    // Registered before the connection is told, so that a failure in OnEnteringAsync can undo the
    // registration below.
    if (IsFetchTask(in_task))
    {
        std::lock_guard<std::mutex> lock(pending.m_lock);
        pending.m_statements.insert(this);
    }
    try
    {
        m_parent->OnEnteringAsync();
    }
    catch (...)
    {
        // The task is not installed: no finish follows.
        std::lock_guard<std::mutex> lock(pending.m_lock);
        pending.m_statements.erase(this);
        throw;
    }
    // The call starts now, on the application's thread and under the container lock (so without
    // the cancel lock, which calls take before the container lock): a cancel recorded from here on
    // is the call's own, an earlier one is dropped when the pool thread reaches the call.
    m_cancelsAtTaskStart = m_cancelRequests.load();
    // Tells the first EnterCancelable on the pool thread that this is the task's start. It then
    // compares m_cancelRequests with the snapshot to keep a cancel that arrived after it.
    m_keepsCancelForTask = true;
}

void Statement::OnAsyncFinish(IODBCTask*)
{
    {
        PendingFetches& pending = PendingFetches::Get();
        std::lock_guard<std::mutex> lock(pending.m_lock);
        // Erasing a statement that is not in the set does nothing, so tasks that are not fetches
        // finish the same way.
        pending.m_statements.erase(this);
    }
    // Cleared here as well, in case no cancelable section consumed the flag.
    m_keepsCancelForTask = false;
    m_parent->OnExitingAsync();
}

void Statement::CancelPendingFetchesForExit() noexcept
{
    // A fetch task that no pool thread took before the exit closed never runs, and nothing else
    // would end the query of its open cursor. While the fetch is installed the statement keeps its
    // query manager (no call but the fetch and SQLCancel gets in, and the registration ends before
    // the statement goes), and the cancel never waits: no lock of the statement is taken, one that
    // an application thread holds at the exit cannot stop it.
    PendingFetches& pending = PendingFetches::Get();
    // The same lock guards OnAsyncStart, OnAsyncFinish and the fork handlers, so the set cannot
    // change during the loop.
    std::lock_guard<std::mutex> lock(pending.m_lock);
    for (Statement* statement : pending.m_statements)
    {
        try
        {
            statement->CancelQuery(true);
        }
        catch (...)
        {
            // One statement's failure is logged and the loop goes on to the rest.
            CORVO_LOG_CURRENT_EXCEPTION(statement->m_log, NS, CLS, "CancelPendingFetchesForExit");
        }
    }
}

// ---- Small services ----

bool Statement::IsCursorAttribute(SQLINTEGER in_attribute)
{
    // The attributes that fix the cursor's kind. SQLSetStmtAttrW and TakeConnectionAttribute
    // refuse or skip them once the statement is prepared, has results or has a cursor.
    switch (in_attribute)
    {
        case SQL_ATTR_CURSOR_SENSITIVITY:
        case SQL_ATTR_CURSOR_SCROLLABLE:
        case SQL_ATTR_CURSOR_TYPE:
        case SQL_ATTR_CONCURRENCY:
        case SQL_ATTR_SIMULATE_CURSOR:
        case SQL_ATTR_USE_BOOKMARKS:
            return true;
        default:
            return false;
    }
}

corvo_wstring Statement::GetCursorName() const
{
    // Read under m_cursorNameLock, because OnHandleSet and StoreCursorName write the name from
    // other calls.
    CriticalSectionLock lock(m_cursorNameLock);
    return m_cursorName;
}

void Statement::StoreCursorName(const corvo_wstring& in_name)
{
    // A null name reads as empty. rfind(prefix, 0) matches only at position 0, so it tests for a
    // leading prefix: "SQL_CURx" and "SQLCURx" are refused, "xSQL_CUR" is not.
    const std::string name = in_name.IsNull() ? std::string() : in_name.GetAsUTF8();
    if ((0 == name.rfind("SQL_CUR", 0)) || (0 == name.rfind("SQLCUR", 0)))
    {
        throw ErrorException(DIAG_INVALID_CURSOR_NAME, ODBC_ERROR, u"CursorNameBeginWithReservedPrefix");
    }
    CriticalSectionLock lock(m_cursorNameLock);
    m_cursorName = in_name;
}

void Statement::SetApd(AppDescriptor* in_descriptor)
{
    // The listener moves from the old descriptor to the new one. Implicit descriptors belong to
    // the statement and get no listener.
    if (m_apd->IsExplicit())
    {
        m_apd->UnregisterListener(this);
    }
    if (in_descriptor->IsExplicit())
    {
        in_descriptor->RegisterListener(this);
    }
    m_apd = in_descriptor;
}

void Statement::SetArd(AppDescriptor* in_descriptor)
{
    if (m_ard->IsExplicit())
    {
        m_ard->UnregisterListener(this);
    }
    if (in_descriptor->IsExplicit())
    {
        in_descriptor->RegisterListener(this);
    }
    m_ard = in_descriptor;
}

void Statement::ReleaseExplicitDescriptor(Descriptor* in_descriptor)
{
    // A priority entry: a descriptor being freed waits only for the statement's current call, not
    // for the calls queued behind it.
    const PriorityStatementEntry entry(*this);
    // A null descriptor releases both; otherwise only the slot that holds it returns to its
    // implicit descriptor.
    if (m_apd->IsExplicit() && ((nullptr == in_descriptor) || (in_descriptor == m_apd)))
    {
        SetApd(m_implicitApd.get());
    }
    if (m_ard->IsExplicit() && ((nullptr == in_descriptor) || (in_descriptor == m_ard)))
    {
        SetArd(m_implicitArd.get());
    }
}

void Statement::DropDescriptor(Descriptor* in_descriptor)
{
    // An explicit descriptor that goes: a fetch or an execution on another thread reads it until
    // its call ends. A statement that went back to its own descriptors meanwhile has nothing to do.
    ReleaseExplicitDescriptor(in_descriptor);
}

bool Statement::IsCursorOpen()
{
    // m_state is written under m_cancelLock in SwapState, so readers on other threads take the
    // same lock.
    CriticalSectionLock lock(m_cancelLock);
    return IsCursorState(m_state);
}

StatementStateId Statement::GetState()
{
    CriticalSectionLock lock(m_cancelLock);
    return m_state;
}

void Statement::SwapState(StatementStateId in_next, int in_needDataSource)
{
    // Comparing the state before and after decides which of the connection's four notifications
    // fire. They are sent after the cancel lock is released, and a move between two cursor states
    // sends none.
    bool cursorBefore = false;
    bool needDataBefore = false;
    {
        CriticalSectionLock lock(m_cancelLock);
        cursorBefore = IsCursorState(m_state);
        needDataBefore = IsNeedDataState(m_state);
        m_state = in_next;
        // A fetch keeps the cursor; a new one (S5) or none has no query that a cancel ended.
        if ((StatementStateId::S6 != in_next) && (StatementStateId::S7 != in_next))
        {
            m_isCursorCanceled = false;
        }
        // A negative value keeps the recorded source. 0 marks SQLExecDirect and 1 marks
        // SQLExecute; SQLCancel, SQLParamData and SQLPutData use it to choose between S1 and the
        // prepared state.
        if (in_needDataSource >= 0)
        {
            m_needDataSource = in_needDataSource;
        }
        if (StatementStateId::S1 == in_next)
        {
            // Back to allocated: no prepared statement, no query manager, nothing for the IRD to
            // describe. (Callers hold the statement's lock, except SQLCancel of a need-data
            // exchange of SQLExecDirect, whose execution left the IRD undescribed already.)
            m_isPrepared = false;
            // The IRD is cleared only while it describes a prepared statement.
            if (m_ird->IsPrepared())
            {
                m_ird->Clear();
            }
            m_queryManager.reset();
            m_dataEngine.reset();
        }
    }
    const bool cursorAfter = IsCursorState(in_next);
    const bool needDataAfter = IsNeedDataState(in_next);
    if (cursorBefore && !cursorAfter)
    {
        m_parent->OnCursorClosed();
    }
    if (!cursorBefore && cursorAfter)
    {
        m_parent->OnCursorOpened();
    }
    if (needDataBefore && !needDataAfter)
    {
        m_parent->OnExitingNeedData();
    }
    if (!needDataBefore && needDataAfter)
    {
        m_parent->OnEnteringNeedData();
    }
}

void Statement::SetQueryManager(std::unique_ptr<QueryManager> in_manager)
{
    CriticalSectionLock lock(m_cancelLock);
    if (in_manager.get() == m_queryManager.get())
    {
        return;
    }
    // The IRD describes nothing of a manager that goes (its prepared statement, its results); the
    // old manager's cursor closes before its result goes.
    m_ird->Clear();
    // The old manager is destroyed by this assignment, under the cancel lock. SQLCancel uses
    // m_queryManager under the same lock, so it never sees a manager that is half gone.
    m_queryManager = std::move(in_manager);
    // Without a manager the data engine goes too. The next GetDataEngine makes a new one.
    if (!m_queryManager)
    {
        m_dataEngine.reset();
    }
}

DSI::IDataEngine* Statement::GetDataEngine()
{
    // Made lazily. It is kept until the manager is dropped or the state returns to S1.
    if (!m_dataEngine)
    {
        m_dataEngine = m_dsiStatement->CreateDataEngine();
    }
    return m_dataEngine.get();
}

void Statement::ConsumeCancelRequest()
{
    // A statement being freed keeps its cancel for every call that still gets in.
    if (m_isCancelRequested && !m_isEnding)
    {
        // The DSI statement's own cancel flag is cleared together with this one, so a stale
        // request cannot fail the next operation.
        m_dsiStatement->ClearCancel();
        m_isCancelRequested = false;
    }
}

void Statement::EnterCancelable()
{
    CriticalSectionLock lock(m_cancelLock);
    // Only the outermost section decides what happens to a pending cancel; nested sections only
    // raise the depth.
    if (0 == m_cancelableDepth)
    {
        // exchange(false) reads and clears the task flag in one step. Only the first section on
        // the task's pool thread treats itself as the task's start.
        const bool taskStarting = m_keepsCancelForTask.exchange(false);
        // While the statement is being freed, every call that gets in starts already cancelled.
        if (m_isEnding)
        {
            m_isCancelRequested = true;
            m_dsiStatement->OnCancelRequested();
        }
        else if (taskStarting && m_isCancelRequested && (m_cancelRequests.load() != m_cancelsAtTaskStart.load()))
        {
            m_dsiStatement->OnCancelRequested();
        }
        else
        {
            ConsumeCancelRequest();
        }
        // m_isExecuting tells SQLCancel to cancel the running query instead of treating the
        // statement as idle.
        m_isExecuting = true;
    }
    ++m_cancelableDepth;
}

void Statement::LeaveCancelable()
{
    CriticalSectionLock lock(m_cancelLock);
    // The depth returns to 0, and the statement stops executing, only when the outermost section
    // ends.
    if (0 == --m_cancelableDepth)
    {
        m_isExecuting = false;
    }
}

// The timeout is SQL_ATTR_QUERY_TIMEOUT in seconds, read once. The deadline is fixed at
// construction on the steady clock, so changes to the wall clock do not move it.
Statement::ExecutionScope::ExecutionScope(Statement& io_statement)
    : m_statement(io_statement), m_timeout(io_statement.m_attributes->GetUnsigned(SQL_ATTR_QUERY_TIMEOUT)),
      m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(m_timeout))
{
    m_statement.EnterCancelable();
    // Records the executing thread so IsExecutingElsewhere can tell it apart from other threads.
    m_statement.m_executionThread = std::this_thread::get_id();
}

Statement::ExecutionScope::~ExecutionScope()
{
    m_statement.m_executionThread = std::thread::id();
    m_statement.LeaveCancelable();
}

void Statement::ExecutionScope::CheckWait()
{
    m_statement.CheckAndThrowCanceledOperation();
    // A timeout of 0 means no deadline. Example: with a timeout of 30, a wait polled 31 seconds
    // after the scope began throws with "30" as the message argument.
    if ((0 != m_timeout) && (std::chrono::steady_clock::now() >= m_deadline))
    {
        throw ErrorException(DIAG_TIMEOUT_EXPIRED, ODBC_ERROR, u"ConnectionWaitTimeout",
                             std::vector<corvo_wstring>{corvo_wstring(std::to_string(m_timeout))});
    }
}

void Statement::ExecutionScope::Fail(const ErrorException& in_error)
{
    // Clears the earlier records so the error is the only one.
    m_statement.m_diagManager.Clear();
    m_statement.m_diagManager.PostError(in_error);
}

bool Statement::IsExecutingElsewhere() const
{
    // True only while some thread has an ExecutionScope open and that thread is not the caller.
    const std::thread::id thread = m_executionThread.load();
    return (std::thread::id() != thread) && (std::this_thread::get_id() != thread);
}

void Statement::CheckAndThrowCanceledOperation()
{
    CriticalSectionLock lock(m_cancelLock);
    // A request counts only while a cancelable section is open. Between calls it waits for
    // ConsumeCancelRequest or for SQLCancel's cursor rules.
    if (m_isExecuting && m_isCancelRequested)
    {
        throw ErrorException(DIAG_OPERATION_CANCELED, ODBC_ERROR, u"OperationCanceled");
    }
}

CursorContext Statement::MakeCursorContext()
{
    CursorContext context;
    context.m_connection = m_parent->GetDSIConnection();
    context.m_diagManager = &m_diagManager;
    context.m_log = m_log;
    context.m_cTypeFactory = GetCTypeMetadataFactory();
    // An attribute value of 0 means no row limit.
    context.m_maxRows = m_attributes->GetUnsigned(SQL_ATTR_MAX_ROWS);
    // GetData is restricted when the connection forbids any order, or when the driver property
    // holds anything but 1. A missing property defaults to 1 and leaves it unrestricted.
    context.m_restrictGetData =
        !m_parent->AllowsGetDataInAnyOrder() || (1 != DriverProperty(DSI::DSI_DRIVER_GETDATA_ANY_ORDER, 1));
    context.m_limits = GetDataLimits();
    return context;
}

void Statement::ReadDataLimits()
{
    // The version is read before the values. A change made between the reads leaves
    // m_limitsVersion older than what was read, never newer.
    const uint64_t version = m_attributes->GetVersion();
    m_limits.m_maxLength = m_attributes->GetUnsigned(SQL_ATTR_MAX_LENGTH);
    // Any value other than SQL_RD_OFF counts as on.
    m_limits.m_retrieveData = (SQL_RD_OFF != m_attributes->GetUnsigned(SQL_ATTR_RETRIEVE_DATA));
    m_limitsVersion = version;
}

// ---- IDescriptorContext ----

const SqlDataTypeUtilities* Statement::GetSqlTypeUtilities()
{
    // Each of the three getters prefers the connection's own service and falls back to the shared
    // standard tables.
    DSI::IConnection* connection = m_parent->GetDSIConnection();
    if ((nullptr != connection) && (nullptr != connection->GetSqlDataTypeUtilities()))
    {
        return connection->GetSqlDataTypeUtilities();
    }
    return &DefaultTypeServices::Get().m_sqlTypes;
}

SqlCTypeMetadataFactory* Statement::GetCTypeMetadataFactory()
{
    DSI::IConnection* connection = m_parent->GetDSIConnection();
    if ((nullptr != connection) && (nullptr != connection->GetSqlCTypeMetadataFactory()))
    {
        return connection->GetSqlCTypeMetadataFactory();
    }
    return &DefaultTypeServices::Get().m_cFactory;
}

SqlTypeMetadataFactory* Statement::GetSqlTypeMetadataFactory()
{
    DSI::IConnection* connection = m_parent->GetDSIConnection();
    if ((nullptr != connection) && (nullptr != connection->GetSqlTypeMetadataFactory()))
    {
        return connection->GetSqlTypeMetadataFactory();
    }
    return &DefaultTypeServices::Get().m_sqlFactory;
}

bool Statement::IsSupportedCType(int16_t in_cType)
{
    return ODBC::IsSupportedCType(m_parent->GetDSIConnection(), in_cType);
}

bool Statement::IsSupportedSqlType(int16_t in_sqlType)
{
    return ODBC::IsSupportedSqlType(m_parent->GetDSIConnection(), in_sqlType);
}

int32_t Statement::GetOdbcVersion()
{
    return m_parent->GetOdbcVersion();
}

uint64_t Statement::GetUseBookmarks()
{
    // Before m_attributes exists, while Initialize runs, bookmarks read as off.
    return m_attributes ? m_attributes->GetUnsigned(SQL_ATTR_USE_BOOKMARKS) : SQL_UB_OFF;
}

// ---- The entry frame ----

std::optional<SQLRETURN> Statement::Admit(StatementFunction in_function)
{
    StateGate gate = GetStateGate(in_function, m_state);
    // The query of a cursor ended by a cancel is closed lazily here, and the gate is asked again
    // in the new state. Example: a call that the open cursor would refuse finds S1 or S3 after the
    // close and is judged afresh.
    if (((StateGate::CURSOR_BUSY == gate) || (StateGate::INVALID_CURSOR_STATE == gate)) && CloseCanceledCursor())
    {
        gate = GetStateGate(in_function, m_state);
    }
    switch (gate)
    {
        // These gates let the body run. The body handles what differs, such as abandoning a cursor
        // or answering only the column count.
        case StateGate::RUN:
        case StateGate::NEED_DATA_CURSOR_ATTR:
        case StateGate::CURSOR_BUSY:
        case StateGate::ONLY_COUNT:
            return std::nullopt;
        case StateGate::FUNC_SEQ_ERR:
            ThrowSequenceError();
        case StateGate::INVALID_CURSOR_STATE:
            ThrowInvalidCursorState();
        case StateGate::NOT_CURSOR_SPEC:
            throw ErrorException(DIAG_PREPD_STMT_NOT_CURSOR_SPEC, ODBC_ERROR, u"PreparedStmtNotCursorSpec");
        // These gates answer without running the body.
        case StateGate::NO_DATA:
            return SQL_NO_DATA;
        case StateGate::SUCCESS:
            return SQL_SUCCESS;
    }
    // Reached only for a gate value outside the listed cases.
    ThrowSequenceError();
}

template <typename Body>
SQLRETURN Statement::RunEntry(StatementFunction in_function, const char* in_method, Section in_section,
                              bool in_connectionLock, Body&& in_body)
{
    // Functions that close, free or prepare what the connection's transaction holds share the
    // connection, so that none runs beside a commit or a disconnect.
    std::optional<SharedConnectionUse> connectionUse;
    if (in_connectionLock && (nullptr != m_parent->GetConnectionGate()))
    {
        connectionUse.emplace(*m_parent->GetConnectionGate());
    }
    // Lock order is connection gate, then statement lock, then the cancel lock inside a section.
    // SQLCancel takes only the cancel lock while it decides, so it never waits on this entry.
    const StatementEntry entry(*this);
    // The sections are built after the entry. Being declared later, they are destroyed before it,
    // which releases the cancel state before the statement lock.
    std::optional<CancelableSection> cancelable;
    std::optional<NonCancelableSection> nonCancelable;
    if (Section::CANCELABLE == in_section)
    {
        cancelable.emplace(*this);
    }
    else if (Section::NON_CANCELABLE == in_section)
    {
        nonCancelable.emplace(*this);
    }
    SQLRETURN rc = SQL_ERROR;
    try
    {
        CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, CLS, in_method);
        // EndTransaction adds to the records already present instead of clearing them.
        if (StatementFunction::EndTransaction != in_function)
        {
            m_diagManager.Clear();
        }
        // Admit either answers with a return code, throws, or lets the body run.
        if (const std::optional<SQLRETURN> refused = Admit(in_function))
        {
            rc = *refused;
        }
        else
        {
            rc = in_body();
        }
        // A body that succeeded while warnings were posted reports SQL_SUCCESS_WITH_INFO.
        if ((SQL_SUCCESS == rc) && m_diagManager.HasWarning())
        {
            rc = SQL_SUCCESS_WITH_INFO;
        }
    }
    catch (...)
    {
        // Every exception, whatever its type, becomes one diagnostic record and SQL_ERROR.
        PostCurrentException(m_diagManager, m_log, CLS, in_method);
        rc = SQL_ERROR;
    }
    return rc;
}

// ---- Workers ----

std::unique_ptr<QueryManager> Statement::InternalPrepare(SQLWCHAR* in_text, SQLINTEGER in_textLength,
                                                         bool in_executeDirect)
{
    corvo_wstring text = ReadText(in_text, in_textLength);
    CORVO_LOG_INFO(m_log, NS, CLS, "InternalPrepare", "Preparing query: %s", text.GetAsUTF8().c_str());
    // The driver rewrites ODBC escapes in its connection's ToNativeSql before anything is prepared,
    // unless the application turned the escape scan off.
    const bool noScan = (SQL_NOSCAN_ON == m_attributes->GetUnsigned(SQL_ATTR_NOSCAN));
    // The native rewrite needs the escape scan on, and either the connection or the driver
    // property asking for it. The property's default is 0, which means off.
    if (!noScan && (m_parent->ConvertsToNativeSql() || (1 == DriverProperty(DSI::DSI_DRIVER_USE_NATIVE_SQL, 0))))
    {
        // Without a parent connection the text stays as the application wrote it.
        if (DSI::IConnection* connection = m_dsiStatement->GetParentConnection())
        {
            corvo_wstring native;
            connection->ToNativeSql(text, native);
            text = native;
        }
    }
    try
    {
        DSI::IDataEngine* engine = GetDataEngine();
        // Execute-direct for SQLExecDirect. Otherwise prepare, with the IPD filled by the data
        // source when SQL_ATTR_ENABLE_AUTO_IPD is SQL_TRUE.
        QueryExecutor::Mode mode = QueryExecutor::MODE_PREPARE;
        if (in_executeDirect)
        {
            mode = QueryExecutor::MODE_EXECUTE_DIRECT;
        }
        else if (SQL_TRUE == m_attributes->GetUnsigned(SQL_ATTR_ENABLE_AUTO_IPD))
        {
            mode = QueryExecutor::MODE_PREPARE_AUTO_IPD;
        }
        return std::make_unique<ExecutorQueryManager>(mode, engine, text, this);
    }
    catch (const std::bad_alloc&)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, u"MemAllocErr");
    }
}

void Statement::CompleteExecution(QueryManager* in_manager, SQLRETURN in_rc)
{
    // Only success, success with info and no data describe a result. Any other code leaves the
    // diagnostics header and the IRD as they are.
    if ((SQL_SUCCESS != in_rc) && (SQL_SUCCESS_WITH_INFO != in_rc) && (SQL_NO_DATA != in_rc))
    {
        return;
    }
    DSI::IResult* result = in_manager->GetCurrentResult();
    if (nullptr == result)
    {
        // No result: the header loses its function and row count, and the IRD describes no
        // columns.
        m_diagManager.ResetHeaderFields();
        m_ird->SetColumns(nullptr);
        return;
    }
    const DSI::DSIDynamicFunction& function = result->GetDynamicFunction();
    uint64_t rows = 0;
    const bool hasRows = result->GetRowCount(rows);
    // The header gets the dynamic function and whether the result is a row count. The count goes
    // in only when the result knows one.
    m_diagManager.SetResultHeader(function.m_code, function.m_text, DSI::ROW_COUNT == result->GetResultType(), hasRows,
                                  rows);
    m_ird->SetColumns(result->GetSelectColumns());
}

void Statement::DescribePreparedStatement()
{
    // A prepared statement keeps describing its prepared columns between results; otherwise the
    // IRD is emptied.
    if (m_isPrepared && (nullptr != m_queryManager))
    {
        m_ird->SetColumns(m_queryManager->GetPrepareMetadata());
    }
    else
    {
        m_ird->Clear();
    }
}

SQLRETURN Statement::InternalExecute(QueryManager* in_manager)
{
    // APD before IPD, the same order SQLBindParameter, SQLParamData and SQLPutData use.
    CriticalSectionLock apdLock(m_apd->GetLock());
    CriticalSectionLock ipdLock(m_ipd->GetLock());
    QueryExecutor* executor = in_manager->GetQueryExecutor();
    CORVO_ASSERT(nullptr != executor);
    m_apd->CaptureBindOffset();
    // A cancel already pending fails the call before anything reaches the data source.
    CheckAndThrowCanceledOperation();
    // The execution lets the previous results go, and may fail: until it succeeds the IRD
    // describes the prepared statement, or nothing.
    DescribePreparedStatement();
    const SQLRETURN rc = executor->Execute();
    // Called for every return code; CompleteExecution itself ignores failures.
    CompleteExecution(in_manager, rc);
    return rc;
}

SQLRETURN Statement::DoExecDirect(SQLWCHAR* in_text, SQLINTEGER in_textLength)
{
    // The old manager, with its cursor and results, goes before the new text is prepared.
    m_isPrepared = false;
    SetQueryManager(nullptr);
    SetQueryManager(InternalPrepare(in_text, in_textLength, true));
    try
    {
        const SQLRETURN rc = InternalExecute(m_queryManager.get());
        // A failed execution keeps no manager, so nothing is left to execute again.
        if (SQL_ERROR == rc)
        {
            SetQueryManager(nullptr);
        }
        return rc;
    }
    catch (...)
    {
        CORVO_LOG_CURRENT_EXCEPTION(m_log, NS, CLS, "DoExecDirect");
        SetQueryManager(nullptr);
        throw;
    }
}

StatementStateId Statement::PreparedState()
{
    // S3 when the prepared statement has column metadata, S2 when it has none.
    return ((nullptr != m_queryManager) && (nullptr != m_queryManager->GetPrepareMetadata())) ? StatementStateId::S3
                                                                                              : StatementStateId::S2;
}

StatementStateId Statement::StateAfterExecution(SQLRETURN in_rc)
{
    // SQL_NEED_DATA leads to S8. A result set, unless the code is SQL_NO_DATA, leads to S5.
    // Anything else leads to S4, including SQL_NO_DATA with a result set present.
    if (SQL_NEED_DATA == in_rc)
    {
        return StatementStateId::S8;
    }
    DSI::IResult* result = (nullptr != m_queryManager) ? m_queryManager->GetCurrentResult() : nullptr;
    if ((SQL_NO_DATA != in_rc) && (nullptr != result) && (DSI::RESULT_SET == result->GetResultType()))
    {
        return StatementStateId::S5;
    }
    return StatementStateId::S4;
}

void Statement::DoCloseCursor()
{
    if (nullptr != m_queryManager)
    {
        m_queryManager->CloseCursor();
    }
    // Saved settings are restored before the state changes.
    m_attributes->RevertToSavedSettings();
    // A prepared statement returns to S3 here, not to PreparedState(). An unprepared one returns
    // to S1, which also drops the manager.
    SwapState(m_isPrepared ? StatementStateId::S3 : StatementStateId::S1);
}

void Statement::CancelQuery(bool in_isExecuting)
{
    // The DSI statement learns of the cancel even when there is no manager to cancel.
    m_dsiStatement->OnCancelRequested();
    if (nullptr != m_queryManager)
    {
        m_queryManager->CancelExecution(in_isExecuting);
    }
}

bool Statement::CloseCanceledCursor()
{
    {
        // Checked under the cancel lock, closed outside it. DoCloseCursor reaches SwapState, which
        // takes the cancel lock itself.
        CriticalSectionLock lock(m_cancelLock);
        if (!m_isCursorCanceled || !IsCursorState(m_state))
        {
            return false;
        }
    }
    CORVO_LOG_INFO(m_log, NS, CLS, "CloseCanceledCursor", "%s", "Closing the cursor whose query was canceled.");
    DoCloseCursor();
    return true;
}

void Statement::AbandonCursorOrThrow()
{
    // A new execution closes an open cursor silently only when the connection allows it. Otherwise
    // the call fails with an invalid cursor state and the cursor stays open.
    if (!m_parent->AllowsCursorAbandonment())
    {
        ThrowInvalidCursorState();
    }
    DoCloseCursor();
}

// ---- Entry points ----

SQLRETURN Statement::SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_textLength)
{
    return RunEntry(StatementFunction::ExecDirect, "SQLExecDirectW", Section::CANCELABLE, false, [&]() -> SQLRETURN {
        StepUtilities::Step("SetCancelable_SQLExecDirect");
        // The length must be positive or SQL_NTS: 0 and -5 fail, SQL_NTS passes. It is checked
        // before the pointer, so a null text of length 0 reports the length error.
        if ((in_textLength <= 0) && (SQL_NTS != in_textLength))
        {
            throw ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen");
        }
        if (nullptr == in_text)
        {
            throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidArgumentValue");
        }
        // The open cursor closes before DoExecDirect replaces the manager.
        if (IsCursorState(m_state))
        {
            AbandonCursorOrThrow();
        }
        SQLRETURN rc = SQL_ERROR;
        try
        {
            rc = DoExecDirect(in_text, in_textLength);
        }
        catch (...)
        {
            // Any failure leaves the statement allocated, with no prepared statement kept.
            SwapState(StatementStateId::S1);
            throw;
        }
        if (SQL_ERROR == rc)
        {
            SwapState(StatementStateId::S1);
            return rc;
        }
        const StatementStateId next = StateAfterExecution(rc);
        if (StatementStateId::S5 == next)
        {
            try
            {
                // The cursor is made before the state reaches S5. If that fails, the statement
                // drops to S1 and the results go with the manager.
                m_queryManager->InitializeCursor();
            }
            catch (...)
            {
                SwapState(StatementStateId::S1);
                throw;
            }
        }
        // 0 records SQLExecDirect as the source of a need-data exchange.
        SwapState(next, 0);
        return rc;
    });
}

SQLRETURN Statement::SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_textLength)
{
    return RunEntry(StatementFunction::Prepare, "SQLPrepareW", Section::CANCELABLE, true, [&]() -> SQLRETURN {
        StepUtilities::Step("GetConnectionLock_SQLPrepare");
        if (nullptr == in_text)
        {
            throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidArgumentValue");
        }
        // Unlike SQLExecDirectW, the pointer is checked before the length here.
        if ((0 == in_textLength) || ((in_textLength < 0) && (SQL_NTS != in_textLength)))
        {
            throw ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen");
        }
        if (IsCursorState(m_state))
        {
            AbandonCursorOrThrow();
        }
        // The old manager goes even if the prepare then fails, and a failed prepare leaves S1.
        SetQueryManager(nullptr);
        try
        {
            SetQueryManager(InternalPrepare(in_text, in_textLength, false));
        }
        catch (...)
        {
            SwapState(StatementStateId::S1);
            throw;
        }
        // The prepared flag is set first, because DescribePreparedStatement describes only a
        // prepared statement.
        m_isPrepared = true;
        DescribePreparedStatement();
        SwapState(PreparedState());
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLExecute()
{
    return RunEntry(StatementFunction::Execute, "SQLExecute", Section::CANCELABLE, false, [&]() -> SQLRETURN {
        StepUtilities::Step("SetCancelable_SQLExecute");
        // Needs a prepared statement with its manager. A failure that dropped the manager refuses
        // SQLExecute even where the state table would pass it.
        if (!m_isPrepared || (nullptr == m_queryManager))
        {
            ThrowSequenceError();
        }
        if (IsCursorState(m_state))
        {
            AbandonCursorOrThrow();
        }
        // The state before the call decides the fallback. From S4 a failure returns to the
        // prepared state; from S2 or S3 the state is left untouched.
        const StatementStateId before = m_state;
        SQLRETURN rc = SQL_ERROR;
        try
        {
            rc = InternalExecute(m_queryManager.get());
        }
        catch (...)
        {
            // A failed execution keeps the prepared statement.
            if (StatementStateId::S4 == before)
            {
                SwapState(PreparedState());
            }
            throw;
        }
        if (SQL_ERROR == rc)
        {
            if (StatementStateId::S4 == before)
            {
                SwapState(PreparedState());
            }
            return rc;
        }
        const StatementStateId next = StateAfterExecution(rc);
        if (StatementStateId::S5 == next)
        {
            m_queryManager->InitializeCursor();
        }
        // 1 records SQLExecute as the need-data source, so a cancelled exchange returns to the
        // prepared state rather than to S1.
        SwapState(next, 1);
        return rc;
    });
}

SQLRETURN Statement::DoFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, std::optional<uint64_t> in_rowsetSize,
                             SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched, StatementStateId in_nextState)
{
    // A fetch without a manager is reported as an internal error, not a sequence error.
    if (nullptr == m_queryManager)
    {
        throw ODBCInternalException(u"NoMoreDataToFetch");
    }
    // A cursor whose query a cancel ended fails every fetch with the cancel error until it is
    // closed.
    ThrowIfCursorCanceled();
    SQLRETURN rc = SQL_ERROR;
    try
    {
        // m_ard is read now. An explicit ARD is locked inside the cursor's fetch for the whole
        // rowset.
        rc = m_queryManager->Fetch(in_orientation, in_offset, in_rowsetSize, m_ard, out_rowStatus, out_rowsFetched);
    }
    catch (const ErrorException& e)
    {
        // Success or failure, the state moves to in_nextState, so the cursor stays open after a
        // failed fetch.
        SwapState(in_nextState);
        if (IsCancelError(e))
        {
            // A cancel ended the query (also one the asynchronous call's task was told of), as
            // after a cancel between calls.
            MarkCursorCanceled();
        }
        throw;
    }
    catch (...)
    {
        SwapState(in_nextState);
        throw;
    }
    SwapState(in_nextState);
    return rc;
}

SQLRETURN Statement::SQLFetch()
{
    // No rowset size is passed, so the ARD's array size applies. Statuses and the fetched count go
    // to the IRD's pointers.
    return RunEntry(StatementFunction::Fetch, "SQLFetch", Section::CANCELABLE, false, [&]() -> SQLRETURN {
        // The IRD's lock is the statement's, held here; the ARD's array size is read under its own.
        return DoFetch(SQL_FETCH_NEXT, 0, std::nullopt, m_ird->GetHeader().m_arrayStatusPtr,
                       m_ird->GetHeader().m_rowsProcessedPtr, StatementStateId::S6);
    });
}

SQLRETURN Statement::SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
{
    return RunEntry(StatementFunction::FetchScroll, "SQLFetchScroll", Section::CANCELABLE, false, [&]() -> SQLRETURN {
        // Forward-only: any orientation other than SQL_FETCH_NEXT is refused.
        if (SQL_FETCH_NEXT != in_orientation)
        {
            throw ErrorException(DIAG_INVALID_FETCH_ORIENTATION, ODBC_ERROR, u"FetchTypeNotSupported");
        }
        return DoFetch(static_cast<SQLUSMALLINT>(in_orientation), in_offset, std::nullopt,
                       m_ird->GetHeader().m_arrayStatusPtr, m_ird->GetHeader().m_rowsProcessedPtr,
                       StatementStateId::S6);
    });
}

SQLRETURN Statement::SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, SQLULEN* out_rowCount,
                                      SQLUSMALLINT* out_rowStatus)
{
    return RunEntry(StatementFunction::ExtendedFetch, "SQLExtendedFetch", Section::CANCELABLE, false,
                    [&]() -> SQLRETURN {
                        if (SQL_FETCH_NEXT != in_orientation)
                        {
                            throw ErrorException(DIAG_INVALID_FETCH_ORIENTATION, ODBC_ERROR, u"FetchTypeNotSupported");
                        }
                        // The rowset size comes from SQL_ROWSET_SIZE rather than the ARD, the
                        // counts go to the caller's own pointers, and the state becomes S7 rather
                        // than S6.
                        return DoFetch(in_orientation, in_offset, m_attributes->GetUnsigned(SQL_ROWSET_SIZE),
                                       out_rowStatus, out_rowCount, StatementStateId::S7);
                    });
}

SQLRETURN Statement::SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_targetType, SQLPOINTER out_target,
                                SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator)
{
    // A cancelable SQLGetData takes the lock always; so does SQL_ARD_TYPE, which reads the ARD, whose
    // functions enter the statement's lock (never entered during a read with the pass).
    const bool withPass = (SQL_ARD_TYPE != in_targetType) && !Driver::IsSqlGetDataCancelableOrAsync();
    if (withPass)
    {
        // The pass path skips StatementEntry and its priority wait. If the read cannot be had, the
        // call falls through to a full entry below.
        if (const BiasedSectionRead read(m_statementLock); read)
        {
            return DoGetData(in_column, in_targetType, out_target, in_bufferLength, out_lengthOrIndicator);
        }
    }
    const StatementEntry entry(*this);
    std::optional<CancelableSection> cancelable;
    // Cancelable only when the driver makes SQLGetData cancelable or asynchronous.
    if (Driver::IsSqlGetDataCancelableOrAsync())
    {
        cancelable.emplace(*this);
    }
    // Without RunEntry, DoGetData clears, catches and reports on its own.
    const SQLRETURN rc = DoGetData(in_column, in_targetType, out_target, in_bufferLength, out_lengthOrIndicator);
    // Calls of a statement in asynchronous mode run on the pool's threads, which would take the pass
    // back at every call.
    if (withPass && !IsAsynchronous())
    {
        m_statementLock.GivePass();
    }
    return rc;
}

SQLRETURN Statement::DoGetData(SQLUSMALLINT in_column, SQLSMALLINT in_targetType, SQLPOINTER out_target,
                               SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator)
{
    // Cleared here because no RunEntry runs for SQLGetData.
    m_diagManager.Clear();
    SQLRETURN rc = SQL_ERROR;
    try
    {
        if (IsCursorState(m_state))
        {
            // S5 means executed but not yet fetched, so there is no current row.
            if (StatementStateId::S5 == m_state)
            {
                ThrowInvalidCursorState();
            }
            ThrowIfCursorCanceled();
            if ((nullptr == m_queryManager) || (nullptr == m_queryManager->GetCursor()))
            {
                ThrowInvalidCursorState();
            }
            m_queryManager->GetCursor()->SetDataLimits(GetDataLimits());
            rc = m_queryManager->GetCursor()->GetData(m_ard, in_column, in_targetType, out_target, in_bufferLength,
                                                      out_lengthOrIndicator);
        }
        else if (const std::optional<SQLRETURN> refused = Admit(StatementFunction::GetData))
        {
            rc = *refused;
        }
        else
        {
            ThrowSequenceError();
        }
        if ((SQL_SUCCESS == rc) && m_diagManager.HasWarning())
        {
            rc = SQL_SUCCESS_WITH_INFO;
        }
    }
    catch (...)
    {
        PostCurrentException(m_diagManager, m_log, CLS, GET_DATA_METHOD);
        rc = SQL_ERROR;
    }
    return rc;
}

SQLRETURN Statement::SQLCloseCursor()
{
    // Non-cancelable: SQLCancel waits for the close instead of cancelling it.
    return RunEntry(StatementFunction::CloseCursor, "SQLCloseCursor", Section::NON_CANCELABLE, true,
                    [&]() -> SQLRETURN {
                        StepUtilities::Step("GetConnectionLock_SQLCloseCursor");
                        DoCloseCursor();
                        return SQL_SUCCESS;
                    });
}

SQLRETURN Statement::SQLFreeStmt(SQLUSMALLINT in_option)
{
    return RunEntry(StatementFunction::FreeStmt, "SQLFreeStmt", Section::NON_CANCELABLE, true, [&]() -> SQLRETURN {
        StepUtilities::Step("GetConnectionLock_SQLFreeStmt");
        switch (in_option)
        {
            case SQL_CLOSE:
                // SQL_CLOSE without a cursor is not an error. From S4 the results are released,
                // and a prepared statement goes back to S2 or S3.
                if (IsCursorState(m_state))
                {
                    DoCloseCursor();
                }
                else if (StatementStateId::S4 == m_state)
                {
                    if (nullptr != m_queryManager)
                    {
                        m_queryManager->CloseCursor();
                    }
                    SwapState(m_isPrepared ? PreparedState() : StatementStateId::S1);
                }
                return SQL_SUCCESS;
            case SQL_UNBIND:
            case SQL_RESET_PARAMS:
            {
                // Unbind and reset both set the descriptor's count to 0, which in ODBC drops every
                // record above it.
                AppDescriptor* descriptor = (SQL_UNBIND == in_option) ? m_ard : m_apd;
                const int16_t zero = 0;
                CriticalSectionLock lock(descriptor->GetLock());
                descriptor->SetField(0, SQL_DESC_COUNT, &zero, SQL_IS_SMALLINT);
                return SQL_SUCCESS;
            }
            default:
                // SQL_DROP reaches the driver as SQLFreeHandle; anything else is no option.
                throw ErrorException(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, u"InvalidFreeStmtOptionIdent");
        }
    });
}

SQLRETURN Statement::SQLMoreResults()
{
    return RunEntry(StatementFunction::MoreResults, "SQLMoreResults", Section::CANCELABLE, true, [&]() -> SQLRETURN {
        StepUtilities::Step("GetConnectionLock_SQLMoreResults");
        // No manager means no more results; the state returns to where a closed statement would
        // be.
        if (nullptr == m_queryManager)
        {
            SwapState(m_isPrepared ? PreparedState() : StatementStateId::S1);
            return SQL_NO_DATA;
        }
        if (IsCursorState(m_state))
        {
            // The open cursor closes before moving on. A row-count result needs no close.
            m_queryManager->CloseCursor();
        }
        // The current result goes.
        DescribePreparedStatement();
        // No next result: SQL_NO_DATA, with the prepared statement kept.
        if (!m_queryManager->MoveToNextResult())
        {
            SwapState(m_isPrepared ? PreparedState() : StatementStateId::S1);
            return SQL_NO_DATA;
        }
        // The new result is described as an execution's result would be, with its header and IRD.
        CompleteExecution(m_queryManager.get(), SQL_SUCCESS);
        const StatementStateId next = StateAfterExecution(SQL_SUCCESS);
        if (StatementStateId::S5 == next)
        {
            m_queryManager->InitializeCursor();
        }
        SwapState(next);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLNumResultCols(SQLSMALLINT* out_count)
{
    return RunEntry(StatementFunction::NumResultCols, "SQLNumResultCols", Section::CANCELABLE, false,
                    [&]() -> SQLRETURN {
                        if (nullptr != out_count)
                        {
                            // The IRD's count, read under its lock. A null out_count is not an
                            // error.
                            CriticalSectionLock lock(m_ird->GetLock());
                            *out_count = static_cast<SQLSMALLINT>(m_ird->GetCount());
                        }
                        return SQL_SUCCESS;
                    });
}

SQLRETURN Statement::SQLNumParams(SQLSMALLINT* out_count)
{
    return RunEntry(StatementFunction::NumParams, "SQLNumParams", Section::CANCELABLE, false, [&]() -> SQLRETURN {
        if (nullptr != out_count)
        {
            *out_count =
                (nullptr != m_queryManager) ? static_cast<SQLSMALLINT>(m_queryManager->GetNumParams()) : SQLSMALLINT{0};
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLRowCount(SQLLEN* out_rowCount)
{
    return RunEntry(StatementFunction::RowCount, "SQLRowCount", Section::NON_CANCELABLE, false, [&]() -> SQLRETURN {
        if (nullptr == out_rowCount)
        {
            return SQL_SUCCESS;
        }
        if (nullptr == m_queryManager)
        {
            throw ODBCInternalException(u"InvalidQueryMgr");
        }
        DSI::IResult* result = m_queryManager->GetCurrentResult();
        if (nullptr == result)
        {
            throw ODBCInternalException(u"InvalidExecResults");
        }
        uint64_t rows = 0;
        // -1 when the result knows no count. A count above SQLLEN's maximum also gives -1, with a
        // warning that carries the real number. Example: with a 32-bit SQLLEN, 3000000000 rows
        // give -1 and a warning.
        if (!result->GetRowCount(rows))
        {
            *out_rowCount = -1;
        }
        else if (rows > static_cast<uint64_t>(std::numeric_limits<SQLLEN>::max()))
        {
            m_diagManager.PostWarning(DIAG_GENERAL_WARNING, ODBC_ERROR, u"SQLRowcountTruncation",
                                      std::vector<corvo_wstring>{corvo_wstring(std::to_string(rows))}, -1, -1);
            *out_rowCount = -1;
        }
        else
        {
            *out_rowCount = static_cast<SQLLEN>(rows);
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLDescribeColW(SQLUSMALLINT in_column, SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                                     SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                                     SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable)
{
    return RunEntry(StatementFunction::DescribeCol, "SQLDescribeColW", Section::CANCELABLE, false, [&]() -> SQLRETURN {
        CriticalSectionLock lock(m_ird->GetLock());
        // Columns run from 1 to the IRD count. Column 0, the bookmark, is refused like any number
        // out of range.
        if ((0 == in_column) || (in_column > m_ird->GetCount()))
        {
            throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
        }
        const int16_t record = static_cast<int16_t>(in_column);
        if ((nullptr != out_name) || (nullptr != out_nameLength))
        {
            int32_t length = 0;
            m_ird->GetField(&m_diagManager, record, SQL_DESC_NAME, out_name, in_bufferLength, &length, true);
            if (nullptr != out_nameLength)
            {
                *out_nameLength = static_cast<SQLSMALLINT>(length);
            }
        }
        int16_t type = 0;
        m_ird->GetField(&m_diagManager, record, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr, false);
        if (nullptr != out_dataType)
        {
            *out_dataType = type;
        }
        // A marker of the same type is described alike (SQLDescribeParam).
        const Support::SqlTypeMetadata& metadata = *m_ird->GetColumn(static_cast<uint16_t>(record))->GetMetadata();
        // A negative described size becomes 0.
        if (nullptr != out_columnSize)
        {
            *out_columnSize = static_cast<SQLULEN>(std::max<int64_t>(metadata.GetDescribedColumnSize(), 0));
        }
        if (nullptr != out_decimalDigits)
        {
            *out_decimalDigits = metadata.GetDecimalDigits();
        }
        if (nullptr != out_nullable)
        {
            m_ird->GetField(&m_diagManager, record, SQL_DESC_NULLABLE, out_nullable, 0, nullptr, false);
        }
        return SQL_SUCCESS;
    });
}

void Statement::DoColAttributeOnlyCount(SQLUSMALLINT in_field, SQLSMALLINT* out_stringLength,
                                        SQLLEN* out_numericAttribute)
{
    // Only the count can be asked here; any other field means the statement is no cursor
    // specification.
    if ((SQL_DESC_COUNT != in_field) && (SQL_COLUMN_COUNT != in_field))
    {
        throw ErrorException(DIAG_PREPD_STMT_NOT_CURSOR_SPEC, ODBC_ERROR, u"PreparedStmtNotCursorSpec");
    }
    if (nullptr != out_stringLength)
    {
        *out_stringLength = 8;
    }
    if (nullptr != out_numericAttribute)
    {
        CriticalSectionLock lock(m_ird->GetLock());
        *out_numericAttribute = m_ird->GetCount();
    }
}

void Statement::DoColAttributeAllFields(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                        SQLPOINTER out_characterAttribute, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttribute)
{
    CriticalSectionLock lock(m_ird->GetLock());
    switch (in_field)
    {
        // Header fields and pointer fields have no per-column value to answer with.
        case SQL_DESC_ARRAY_STATUS_PTR:
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        case SQL_DESC_ROWS_PROCESSED_PTR:
        case SQL_DESC_DATETIME_INTERVAL_CODE:
        case SQL_DESC_ALLOC_TYPE:
            throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidColAttrFieldIdent");
        case SQL_DESC_COUNT:
        case SQL_COLUMN_COUNT:
            // The ODBC 2 count maps to the same answer as SQL_DESC_COUNT.
            DoColAttributeOnlyCount(SQL_DESC_COUNT, out_stringLength, out_numericAttribute);
            return;
        default:
            break;
    }
    try
    {
        const int16_t record = static_cast<int16_t>(in_column);
        int16_t field = static_cast<int16_t>(in_field);
        // The ODBC 2 names of the fields that have ODBC 3 twins.
        if (SQL_COLUMN_NAME == in_field)
        {
            field = SQL_DESC_NAME;
        }
        else if (SQL_COLUMN_NULLABLE == in_field)
        {
            field = SQL_DESC_NULLABLE;
        }
        if (nullptr != out_numericAttribute)
        {
            int16_t type = 0;
            m_ird->GetField(&m_diagManager, record, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr, false);
            // Numeric answers swap two fields by type. Example: SQL_DESC_LENGTH of a SQL_DOUBLE
            // column returns its SQL_DESC_PRECISION, and SQL_DESC_OCTET_LENGTH of a SQL_DECIMAL
            // column returns its display size.
            if ((SQL_DESC_LENGTH == field) && ((SQL_FLOAT == type) || (SQL_REAL == type) || (SQL_DOUBLE == type)))
            {
                field = SQL_DESC_PRECISION;
            }
            else if ((SQL_DESC_OCTET_LENGTH == field) && ((SQL_NUMERIC == type) || (SQL_DECIMAL == type)))
            {
                field = SQL_DESC_DISPLAY_SIZE;
            }
        }
        // Numeric fields never set length, so 8 stands as the reported string length.
        int32_t length = 8;
        // The field's storage type picks the width read, and each narrower value widens into the
        // SQLLEN output.
        switch (DescriptorHelper::MapToDescFieldType(field, GetSqlTypeUtilities()))
        {
            case DESC_FIELD_WSTRING:
                m_ird->GetField(&m_diagManager, record, field, out_characterAttribute, in_bufferLength, &length, false);
                break;
            case DESC_FIELD_INT16:
                if (nullptr != out_numericAttribute)
                {
                    int16_t value = 0;
                    m_ird->GetField(&m_diagManager, record, field, &value, 0, nullptr, false);
                    *out_numericAttribute = value;
                }
                break;
            case DESC_FIELD_UINT16:
                if (nullptr != out_numericAttribute)
                {
                    uint16_t value = 0;
                    m_ird->GetField(&m_diagManager, record, field, &value, 0, nullptr, false);
                    *out_numericAttribute = value;
                }
                break;
            case DESC_FIELD_INT32:
                if (nullptr != out_numericAttribute)
                {
                    int32_t value = 0;
                    m_ird->GetField(&m_diagManager, record, field, &value, 0, nullptr, false);
                    *out_numericAttribute = value;
                }
                break;
            case DESC_FIELD_UINT32:
                if (nullptr != out_numericAttribute)
                {
                    uint32_t value = 0;
                    m_ird->GetField(&m_diagManager, record, field, &value, 0, nullptr, false);
                    *out_numericAttribute = value;
                }
                break;
            case DESC_FIELD_INT_NATIVE:
            case DESC_FIELD_UINT_NATIVE:
                if (nullptr != out_numericAttribute)
                {
                    // Native-width fields are read straight into the caller's SQLLEN.
                    m_ird->GetField(&m_diagManager, record, field, out_numericAttribute, 0, nullptr, false);
                }
                break;
            case DESC_FIELD_POINTER:
                throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent");
        }
        if (nullptr != out_stringLength)
        {
            // The output is a SQLSMALLINT, so longer lengths are clamped to 32767 and logged.
            if (length > 32767)
            {
                CORVO_LOG_WARNING(m_log, NS, CLS, "SQLColAttribute", "Output string length truncated from %d to %d",
                                  static_cast<int>(length), 32767);
                length = 32767;
            }
            *out_stringLength = static_cast<SQLSMALLINT>(length);
        }
    }
    catch (const NoDataException&)
    {
        // A record beyond the count raises NoDataException, which is reported as an invalid column
        // number.
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
    }
}

SQLRETURN Statement::SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field, SQLPOINTER out_characterAttribute,
                                      SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength,
                                      SQLLEN* out_numericAttribute)
{
    return RunEntry(StatementFunction::ColAttribute, "SQLColAttributeW", Section::CANCELABLE, false,
                    [&]() -> SQLRETURN {
                        CORVO_LOG_INFO(m_log, NS, CLS, "SQLColAttributeW", "FieldIdentifier: %s (%u)",
                                       DescriptorHelper::GetFieldIdentifierName(static_cast<int16_t>(in_field)),
                                       static_cast<unsigned>(in_field));
                        // The gate is checked again inside the body, because Admit lets ONLY_COUNT
                        // through and the body must then answer only the count.
                        if (StateGate::ONLY_COUNT == GetStateGate(StatementFunction::ColAttribute, m_state))
                        {
                            DoColAttributeOnlyCount(in_field, out_stringLength, out_numericAttribute);
                            return SQL_SUCCESS;
                        }
                        DoColAttributeAllFields(in_column, in_field, out_characterAttribute, in_bufferLength,
                                                out_stringLength, out_numericAttribute);
                        return SQL_SUCCESS;
                    });
}

SQLRETURN Statement::SQLDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType, SQLULEN* out_parameterSize,
                                      SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable)
{
    return RunEntry(
        StatementFunction::DescribeParam, "SQLDescribeParam", Section::CANCELABLE, false, [&]() -> SQLRETURN {
            CriticalSectionLock lock(m_ipd->GetLock());
            const uint16_t count = (nullptr != m_queryManager) ? m_queryManager->GetNumParams() : 0;
            // The limit is the larger of the statement's marker count and the IPD's record count,
            // so a parameter bound beyond the markers can still be described.
            if ((0 == in_parameter) || (in_parameter > std::max<uint16_t>(count, m_ipd->GetHeader().m_count)))
            {
                throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
            }
            const int16_t record = static_cast<int16_t>(in_parameter);
            // The data source's own description comes first; without one, what the application declared.
            const std::optional<DSI::ParameterDescription> described =
                (nullptr != m_queryManager) && (nullptr != m_queryManager->GetQueryExecutor())
                    ? m_queryManager->GetQueryExecutor()->DescribeParameter(in_parameter)
                    : std::nullopt;
            // The IPD is read only when the data source gave no description.
            const bool hasRecord = !described && m_ipd->HasRecord(record);
            // Undescribed and unbound: SQL_VARCHAR with size 0, the default digits and unknown
            // nullability.
            int16_t type = described ? described->m_sqlType : int16_t{SQL_VARCHAR};
            if (hasRecord)
            {
                m_ipd->GetField(&m_diagManager, record, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr, false);
            }
            if (nullptr != out_dataType)
            {
                *out_dataType = type;
            }
            if (nullptr != out_parameterSize)
            {
                uint64_t length = described ? described->m_length : 0;
                // For decimals the size is the precision, with a negative precision taken as 0.
                if (described && ((SQL_DECIMAL == type) || (SQL_NUMERIC == type)))
                {
                    length = static_cast<uint64_t>(std::max<int16_t>(described->m_precision, 0));
                }
                if (hasRecord)
                {
                    m_ipd->GetField(&m_diagManager, record, SQL_DESC_LENGTH, &length, 0, nullptr, false);
                }
                *out_parameterSize = static_cast<SQLULEN>(length);
            }
            if (nullptr != out_decimalDigits)
            {
                // A time's or timestamp's digits are those of its fraction, its precision.
                const bool isDatetime = (SQL_TYPE_TIME == type) || (SQL_TYPE_TIMESTAMP == type) ||
                                        (SQL_TIME == type) || (SQL_TIMESTAMP == type);
                *out_decimalDigits = described ? (isDatetime ? described->m_precision : described->m_scale)
                                               : UNDESCRIBED_PARAMETER_DIGITS;
                // An IPD record overrides the defaults field by field. A time's digits come from
                // SQL_DESC_PRECISION, all others from SQL_DESC_SCALE.
                if (hasRecord)
                {
                    m_ipd->GetField(&m_diagManager, record, isDatetime ? SQL_DESC_PRECISION : SQL_DESC_SCALE,
                                    out_decimalDigits, 0, nullptr, false);
                }
            }
            if (nullptr != out_nullable)
            {
                *out_nullable = SQL_NULLABLE_UNKNOWN;
                if (hasRecord)
                {
                    m_ipd->GetField(&m_diagManager, record, SQL_DESC_NULLABLE, out_nullable, 0, nullptr, false);
                }
            }
            return SQL_SUCCESS;
        });
}

SQLRETURN Statement::SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_targetType, SQLPOINTER in_targetValue,
                                SQLLEN in_bufferLength, SQLLEN* in_lengthOrIndicator)
{
    return RunEntry(StatementFunction::BindCol, "SQLBindCol", Section::NON_CANCELABLE, false, [&]() -> SQLRETURN {
        // Column 0 is the bookmark, which is not supported.
        if (0 == in_column)
        {
            throw ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, u"BookmarkColumnNotSupported");
        }
        // The C type is checked only when binding. A null buffer unbinds whatever the type says.
        if ((nullptr != in_targetValue) && !IsSupportedCType(in_targetType))
        {
            throw ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, u"SqlCTypeNotSupported");
        }
        if (in_bufferLength < 0)
        {
            throw ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen");
        }
        AppDescriptor* ard = m_ard;
        CORVO_ASSERT(nullptr != ard);
        try
        {
            // A maximum of 0 from the connection means no limit.
            const uint16_t maxColumns = m_parent->GetMaxColumnsInSelect();
            if ((0 != maxColumns) && (in_column > maxColumns))
            {
                throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
            }
            // A null target unbinds by dropping the column's ARD record.
            if (nullptr != in_targetValue)
            {
                // in_lengthOrIndicator serves as both the octet-length pointer and the indicator
                // pointer.
                ard->BindColumn(static_cast<int16_t>(in_column), in_targetType, in_bufferLength, in_targetValue,
                                in_lengthOrIndicator, in_lengthOrIndicator);
            }
            else
            {
                CriticalSectionLock lock(ard->GetLock());
                ard->DropRecord(static_cast<int16_t>(in_column));
            }
        }
        catch (const InvalidCTypeException& e)
        {
            // Any failure drops the record, so a half-set binding never reaches a fetch. An
            // invalid C type is reported as an invalid buffer type.
            CriticalSectionLock lock(ard->GetLock());
            ard->DropRecord(static_cast<int16_t>(in_column));
            throw ErrorException(DIAG_INVALID_APP_BUFFER_TYPE, e.GetComponentId(), e.GetMessageKey());
        }
        catch (...)
        {
            CORVO_LOG_CURRENT_EXCEPTION(m_log, NS, CLS, "SQLBindCol");
            CriticalSectionLock lock(ard->GetLock());
            ard->DropRecord(static_cast<int16_t>(in_column));
            throw;
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType, SQLSMALLINT in_valueType,
                                      SQLSMALLINT in_parameterType, SQLULEN in_columnSize, SQLSMALLINT in_decimalDigits,
                                      SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_lengthOrIndicator)
{
    return RunEntry(
        StatementFunction::BindParameter, "SQLBindParameter", Section::NON_CANCELABLE, false, [&]() -> SQLRETURN {
            if (0 == in_parameter)
            {
                throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
            }
            if (!IsSupportedCType(in_valueType))
            {
                throw ErrorException(DIAG_INVALID_APP_BUFFER_TYPE, ODBC_ERROR, u"SqlCTypeNotSupported");
            }
            if (!IsSupportedSqlType(in_parameterType))
            {
                throw ErrorException(DIAG_INVALID_SQL_DATA_TYPE, ODBC_ERROR, u"SqlTypeNotSupported");
            }
            // Refused here rather than at execution, whatever the value pointer and indicator say:
            // a NULL or data-at-execution value still needs a converter from this C type.
            if (!ODBC::CanConvertCToSql(m_parent->GetDSIConnection(), in_valueType, in_parameterType))
            {
                throw ErrorException(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, ODBC_ERROR, u"DataConvNotSupported");
            }
            // An output character or binary parameter with a positive buffer length needs a
            // buffer.
            if ((SQL_PARAM_OUTPUT == in_ioType) && (nullptr == in_value) &&
                ((SQL_C_CHAR == in_valueType) || (SQL_C_BINARY == in_valueType)) && (in_bufferLength > 0))
            {
                throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidArgumentValue");
            }
            CriticalSectionLock apdLock(m_apd->GetLock());
            CriticalSectionLock ipdLock(m_ipd->GetLock());
            // The counts are taken before the change, so a failure drops only records that this
            // call created.
            const uint16_t apdCount = m_apd->GetHeader().m_count;
            const uint16_t ipdCount = m_ipd->GetHeader().m_count;
            const int16_t record = static_cast<int16_t>(in_parameter);
            try
            {
                AppDescriptorRecord& apd = m_apd->GetOrCreateRecord(record);
                apd.SetField(SQL_DESC_OCTET_LENGTH_PTR, in_lengthOrIndicator);
                apd.SetField(SQL_DESC_INDICATOR_PTR, in_lengthOrIndicator);
                apd.SetField(SQL_DESC_CONCISE_TYPE, &in_valueType);
                const int64_t bufferLength = in_bufferLength;
                apd.SetField(SQL_DESC_OCTET_LENGTH, &bufferLength);
                ImplParamDescriptorRecord& ipd = m_ipd->GetOrCreateRecord(record);
                ipd.SetField(SQL_DESC_CONCISE_TYPE, &in_parameterType, 0);
                ipd.SetField(SQL_DESC_PARAMETER_TYPE, &in_ioType, 0);
                const SqlDataTypeUtilities* types = GetSqlTypeUtilities();
                const int16_t precision = static_cast<int16_t>(in_columnSize & 0xFFFF);
                // Character and binary types keep the whole column size as length. Numeric types
                // take precision and scale, floating types only precision, and time and
                // second-carrying types take in_decimalDigits as precision. Other types set none
                // of these.
                if (types->IsCharacterOrBinaryType(in_parameterType))
                {
                    const uint64_t size = in_columnSize;
                    ipd.SetField(SQL_DESC_LENGTH, &size, 0);
                }
                else if ((SQL_NUMERIC == in_parameterType) || (SQL_DECIMAL == in_parameterType))
                {
                    ipd.SetField(SQL_DESC_PRECISION, &precision, 0);
                    ipd.SetField(SQL_DESC_SCALE, &in_decimalDigits, 0);
                }
                else if ((SQL_FLOAT == in_parameterType) || (SQL_REAL == in_parameterType) ||
                         (SQL_DOUBLE == in_parameterType))
                {
                    ipd.SetField(SQL_DESC_PRECISION, &precision, 0);
                }
                else if ((SQL_TIME == in_parameterType) || (SQL_TIMESTAMP == in_parameterType) ||
                         (SQL_TYPE_TIME == in_parameterType) || (SQL_TYPE_TIMESTAMP == in_parameterType) ||
                         (SQL_INTERVAL_SECOND == in_parameterType) ||
                         (SQL_INTERVAL_DAY_TO_SECOND == in_parameterType) ||
                         (SQL_INTERVAL_HOUR_TO_SECOND == in_parameterType) ||
                         (SQL_INTERVAL_MINUTE_TO_SECOND == in_parameterType))
                {
                    ipd.SetField(SQL_DESC_PRECISION, &in_decimalDigits, 0);
                }
                // In ODBC, setting SQL_DESC_DATA_PTR triggers the record's consistency check, so
                // every other field is set first.
                apd.SetField(SQL_DESC_DATA_PTR, in_value);
            }
            catch (...)
            {
                CORVO_LOG_CURRENT_EXCEPTION(m_log, NS, CLS, "SQLBindParameter");
                // The counts changed, so the failed call created these records; they are dropped
                // again.
                if (m_apd->GetHeader().m_count != apdCount)
                {
                    m_apd->DropRecord(record);
                }
                if (m_ipd->GetHeader().m_count != ipdCount)
                {
                    m_ipd->DropRecord(record);
                }
                throw;
            }
            return SQL_SUCCESS;
        });
}

SQLRETURN Statement::SQLParamData(SQLPOINTER* out_value)
{
    return RunEntry(StatementFunction::ParamData, "SQLParamData", Section::CANCELABLE, true, [&]() -> SQLRETURN {
        // An exchange needs an executor; without one the call is out of sequence.
        QueryExecutor* executor = (nullptr != m_queryManager) ? m_queryManager->GetQueryExecutor() : nullptr;
        if (nullptr == executor)
        {
            ThrowSequenceError();
        }
        bool found = false;
        SQLPOINTER token = nullptr;
        {
            CriticalSectionLock apdLock(m_apd->GetLock());
            CriticalSectionLock ipdLock(m_ipd->GetLock());
            // Yields the token of the next parameter still owed data, under the same APD-then-IPD
            // order as an execution.
            token = executor->GetNextNeedDataPtr(found);
        }
        if (found)
        {
            if (nullptr != out_value)
            {
                *out_value = token;
            }
            // S9: the application owes data for this parameter through SQLPutData.
            SwapState(StatementStateId::S9);
            return SQL_NEED_DATA;
        }
        // Every value is there: the statement runs now.
        const StatementStateId fallback = (0 == m_needDataSource) ? StatementStateId::S1 : PreparedState();
        SQLRETURN rc = SQL_ERROR;
        try
        {
            CriticalSectionLock apdLock(m_apd->GetLock());
            CriticalSectionLock ipdLock(m_ipd->GetLock());
            CheckAndThrowCanceledOperation();
            // Every value has arrived, so the statement runs now.
            rc = executor->CompleteDataAtExec();
            CompleteExecution(m_queryManager.get(), rc);
        }
        catch (...)
        {
            SwapState(fallback);
            throw;
        }
        if (SQL_ERROR == rc)
        {
            SwapState(fallback);
            return rc;
        }
        const StatementStateId next = StateAfterExecution(rc);
        if (StatementStateId::S5 == next)
        {
            m_queryManager->InitializeCursor();
        }
        SwapState(next);
        return rc;
    });
}

SQLRETURN Statement::SQLPutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator)
{
    return RunEntry(StatementFunction::PutData, "SQLPutData", Section::CANCELABLE, true, [&]() -> SQLRETURN {
        QueryExecutor* executor = (nullptr != m_queryManager) ? m_queryManager->GetQueryExecutor() : nullptr;
        if (nullptr == executor)
        {
            ThrowSequenceError();
        }
        try
        {
            CriticalSectionLock apdLock(m_apd->GetLock());
            CriticalSectionLock ipdLock(m_ipd->GetLock());
            executor->PutData(in_data, in_lengthOrIndicator);
        }
        catch (...)
        {
            // A failed piece ends the exchange, as the driver manager's state rules have it.
            SwapState((0 == m_needDataSource) ? StatementStateId::S1 : PreparedState());
            throw;
        }
        // S10: a piece has arrived. More SQLPutData calls, or the next SQLParamData, follow.
        SwapState(StatementStateId::S10);
        return SQL_SUCCESS;
    });
}

SQLRETURN Statement::SQLSetPos(SQLSETPOSIROW in_row, SQLUSMALLINT in_operation, SQLUSMALLINT)
{
    return RunEntry(StatementFunction::SetPos, "SQLSetPos", Section::CANCELABLE, false, [&]() -> SQLRETURN {
        // A read-only forward-only cursor can only stay on its single current row.
        if ((SQL_POSITION == in_operation) && (in_row <= 1))
        {
            return SQL_SUCCESS;
        }
        throw ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, u"OptionalFeatureNotImplemented");
    });
}

SQLRETURN Statement::SQLGetCursorNameW(SQLWCHAR* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength)
{
    return RunEntry(StatementFunction::GetCursorName, "SQLGetCursorNameW", Section::NON_CANCELABLE, false,
                    [&]() -> SQLRETURN {
                        int32_t length = 0;
                        // The name is read under its own lock through GetCursorName, then copied
                        // out with its length.
                        DescriptorHelper::ExtractStringField(&m_diagManager, GetCursorName(), in_bufferLength, out_name,
                                                             &length, true);
                        if (nullptr != out_nameLength)
                        {
                            *out_nameLength = static_cast<SQLSMALLINT>(length);
                        }
                        return SQL_SUCCESS;
                    });
}

SQLRETURN Statement::SQLSetCursorNameW(SQLWCHAR* in_name, SQLSMALLINT in_nameLength)
{
    return RunEntry(StatementFunction::SetCursorName, "SQLSetCursorNameW", Section::NON_CANCELABLE, false,
                    [&]() -> SQLRETURN {
                        if (nullptr == in_name)
                        {
                            throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidArgumentValue");
                        }
                        if ((in_nameLength < 0) && (SQL_NTS != in_nameLength))
                        {
                            throw ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen");
                        }
                        const corvo_wstring name = ReadText(in_name, in_nameLength);
                        // The connection takes the name first, then the DSI statement is told of
                        // the new name.
                        m_parent->ClaimCursorName(name, *this);
                        m_dsiStatement->OnCursorNameChanged(name);
                        return SQL_SUCCESS;
                    });
}

SQLRETURN Statement::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                     SQLINTEGER* out_stringLength)
{
    return RunEntry(StatementFunction::GetStmtAttr, "SQLGetStmtAttrW", Section::NON_CANCELABLE, false,
                    [&]() -> SQLRETURN {
                        CORVO_LOG_INFO(m_log, NS, CLS, "SQLGetStmtAttrW", "Attribute: %s (%d)",
                                       StatementAttributesInfo::GetStatementAttributeName(in_attribute),
                                       static_cast<int>(in_attribute));
                        if (SQL_ATTR_ROW_NUMBER == in_attribute)
                        {
                            // The row number exists only in S6 or S7 with the cursor on a rowset;
                            // anything else is an invalid cursor state.
                            if (!((StatementStateId::S6 == m_state) || (StatementStateId::S7 == m_state)) ||
                                (nullptr == m_queryManager) || !m_queryManager->IsCursorOnRowset())
                            {
                                ThrowInvalidCursorState();
                            }
                            if (nullptr != out_value)
                            {
                                *static_cast<SQLULEN*>(out_value) = m_queryManager->GetCursorRow();
                            }
                            if (nullptr != out_stringLength)
                            {
                                *out_stringLength = sizeof(SQLULEN);
                            }
                            return SQL_SUCCESS;
                        }
                        // Every other attribute is read through the attribute store.
                        m_attributes->GetAttributeValue(in_attribute, out_value, in_bufferLength, out_stringLength);
                        return SQL_SUCCESS;
                    });
}

SQLRETURN Statement::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength)
{
    return RunEntry(StatementFunction::SetStmtAttr, "SQLSetStmtAttrW", Section::NON_CANCELABLE, false,
                    [&]() -> SQLRETURN {
                        CORVO_LOG_INFO(m_log, NS, CLS, "SQLSetStmtAttrW", "Attribute: %s (%d)",
                                       StatementAttributesInfo::GetStatementAttributeName(in_attribute),
                                       static_cast<int>(in_attribute));
                        const bool cursorAttribute = IsCursorAttribute(in_attribute);
                        // During a need-data exchange every attribute is refused. A cursor
                        // attribute of a prepared statement gets AttrCantBeSetNow; everything else
                        // gets a sequence error.
                        if (IsNeedDataState(m_state))
                        {
                            if (cursorAttribute && m_isPrepared)
                            {
                                throw ErrorException(DIAG_ATTR_CANT_BE_SET_NOW, ODBC_ERROR, u"AttrCantBeSetNow");
                            }
                            ThrowSequenceError();
                        }
                        if (cursorAttribute)
                        {
                            // A cancelled cursor closes first, so setting a cursor attribute after
                            // SQLCancel behaves as it would after a close.
                            CloseCanceledCursor();
                            if ((StatementStateId::S2 == m_state) || (StatementStateId::S3 == m_state))
                            {
                                throw ErrorException(DIAG_ATTR_CANT_BE_SET_NOW, ODBC_ERROR, u"AttrCantBeSetNow");
                            }
                            if ((StatementStateId::S4 == m_state) || IsCursorState(m_state))
                            {
                                ThrowInvalidCursorState();
                            }
                        }
                        m_attributes->SetAttribute(in_attribute, in_value, in_stringLength);
                        return SQL_SUCCESS;
                    });
}

void Statement::TakeConnectionAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value)
{
    // A connection attribute passed down to this statement. Cursor attributes are skipped wherever
    // SQLSetStmtAttrW would refuse them, and nothing is reported here.
    const StatementEntry entry(*this);
    try
    {
        const StatementStateId state = GetState();
        if (IsNeedDataState(state) ||
            (IsCursorAttribute(in_attribute) && ((StatementStateId::S2 == state) || (StatementStateId::S3 == state) ||
                                                 (StatementStateId::S4 == state) || IsCursorState(state))))
        {
            return;
        }
        // What the setting would post belongs to the connection's call, which reports on its own.
        DiagManager unreported(m_parent->GetMessageSource());
        m_attributes->SetAttributeReportingTo(unreported, in_attribute, in_value, SQL_IS_UINTEGER);
    }
    catch (...)
    {
        // Failures are only logged, so the connection's call does not fail because of one
        // statement.
        CORVO_LOG_CURRENT_EXCEPTION(m_log, NS, CLS, "TakeConnectionAttribute");
    }
}

SQLRETURN Statement::EndTransaction(SQLSMALLINT in_completionType, bool in_cursorStays)
{
    return RunEntry(
        StatementFunction::EndTransaction, "EndTransaction", Section::NON_CANCELABLE, false, [&]() -> SQLRETURN {
            // The connection's cursor behaviour for commit or rollback decides. Delete drops the
            // results and the prepared statement (S1). Close ends the cursor but keeps the
            // prepared statement.
            const uint16_t behavior = m_parent->GetCursorBehavior(SQL_COMMIT == in_completionType);
            if (SQL_CB_DELETE == behavior)
            {
                if (nullptr != m_queryManager)
                {
                    m_queryManager->CloseCursor();
                }
                SwapState(StatementStateId::S1);
            }
            else if (SQL_CB_CLOSE == behavior)
            {
                if (IsCursorState(m_state))
                {
                    m_queryManager->CloseCursor();
                    // in_cursorStays moves a cursor to S4 rather than to S3 or S1, and leaves an
                    // S4 statement where it is.
                    SwapState(in_cursorStays ? StatementStateId::S4
                                             : (m_isPrepared ? StatementStateId::S3 : StatementStateId::S1));
                }
                else if ((StatementStateId::S4 == m_state) && !in_cursorStays)
                {
                    SwapState(m_isPrepared ? PreparedState() : StatementStateId::S1);
                }
            }
            return SQL_SUCCESS;
        });
}

void Statement::DoExecuteCatalogFunction(int32_t in_functionId, const std::vector<Variant>& in_arguments)
{
    const bool metadataId = (SQL_TRUE == m_attributes->GetUnsigned(SQL_ATTR_METADATA_ID));
    // The function id may change with the arguments and SQL_ATTR_METADATA_ID before any check
    // runs.
    const int32_t functionId =
        CatalogFunctionUtilities::GetEffectiveCatalogFunctionId(in_functionId, in_arguments, metadataId);
    // A parent that is not a Connection supplies no info values, so the defaults below apply.
    Connection* connection = dynamic_cast<Connection*>(m_parent);
    DSI::IConnection* dsiConnection = m_parent->GetDSIConnection();
    // The connection's information values that the checks and the data engine need.
    auto infoText = [&](SQLUSMALLINT in_infoType, const char16_t* in_default) {
        const AttributeData* value = (nullptr != connection) ? connection->GetInfoProperty(in_infoType) : nullptr;
        return ((nullptr != value) && (ATTR_WSTRING == value->GetAttributeType())) ? value->GetWStringValue()
                                                                                   : corvo_wstring(in_default);
    };
    auto infoNumber = [&](SQLUSMALLINT in_infoType) -> uint16_t {
        const AttributeData* value = (nullptr != connection) ? connection->GetInfoProperty(in_infoType) : nullptr;
        return (nullptr != value) ? static_cast<uint16_t>(AttributeNumber(*value)) : 0;
    };
    CatalogCheckContext context;
    // Defaults: backslash as the escape, 0 for every maximum length, and catalog names supported
    // unless SQL_CATALOG_NAME reads "N".
    context.m_escape = infoText(SQL_SEARCH_PATTERN_ESCAPE, u"\\");
    context.m_maxCatalogNameLength = infoNumber(SQL_MAX_CATALOG_NAME_LEN);
    context.m_maxSchemaNameLength = infoNumber(SQL_MAX_SCHEMA_NAME_LEN);
    context.m_maxTableNameLength = infoNumber(SQL_MAX_TABLE_NAME_LEN);
    context.m_maxProcedureNameLength = infoNumber(SQL_MAX_PROCEDURE_NAME_LEN);
    context.m_maxColumnNameLength = infoNumber(SQL_MAX_COLUMN_NAME_LEN);
    context.m_catalogNameSupported = (corvo_wstring(u"N") != infoText(SQL_CATALOG_NAME, u"Y"));
    // Without a DSI connection, both catalog and schema support are assumed.
    context.m_hasCatalogSupport =
        (nullptr == dsiConnection) || DSI::DSIPropertyUtilities::HasCatalogSupport(dsiConnection);
    context.m_hasSchemaSupport =
        (nullptr == dsiConnection) || DSI::DSIPropertyUtilities::HasSchemaSupport(dsiConnection);
    context.m_isOdbc2Application = (SQL_OV_ODBC2 == m_parent->GetOdbcVersion());
    CatalogFunctionUtilities::ValidateParametersForCatalogFunction(functionId, in_arguments, metadataId, context);
    CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(functionId, in_arguments, metadataId,
                                                                               context);
    const int32_t tableId = CatalogFunctionInfo::GetDSIMetadataTableIdForCatalogFunctionId(functionId);
    // The previous manager goes before the engine is asked for a new result.
    SetQueryManager(nullptr);
    DSI::IDataEngine* engine = GetDataEngine();
    const corvo_wstring quote = infoText(SQL_IDENTIFIER_QUOTE_CHAR, u"\"");
    CheckAndThrowCanceledOperation();
    std::vector<Variant> restrictions(in_arguments);
    // Only when the application gave arguments and a DSI connection exists.
    if ((CATALOG_TABLES_SCHEMAS == tableId) && !restrictions.empty() && (nullptr != dsiConnection))
    {
        // The schemas of the current catalog stand for the schemas of a null catalog.
        corvo_wstring current;
        try
        {
            // A copy: another statement's USE may change the catalog meanwhile.
            if (const std::unique_ptr<AttributeData> value =
                    dsiConnection->GetPropertyCopy(DSI::DSI_CONN_CURRENT_CATALOG))
            {
                current = value->GetWStringValue();
            }
        }
        catch (const ErrorException&)
        {}
        // The first restriction becomes a filter built from the current catalog and the escape. If
        // the catalog cannot be read, the filter is built from an empty name.
        restrictions[0] = Variant(CatalogFunctionUtilities::GetFilterForNullCatalog(current, false, context.m_escape));
    }
    std::unique_ptr<DSI::IResult> result =
        engine->MakeNewMetadataResult(tableId, restrictions, context.m_escape, quote, metadataId);
    if (!result)
    {
        throw ODBCInternalException(u"InvalidExecResults");
    }
    DSI::IColumns* columns = result->GetSelectColumns();
    // columns is taken before the move, and the manager then owns the result those columns belong
    // to.
    SetQueryManager(std::make_unique<CatalogQueryManager>(std::move(result), this));
    m_isPrepared = false;
    m_ird->SetColumns(columns);
}

SQLRETURN Statement::ExecuteCatalogFunction(int32_t in_functionId, const std::vector<Variant>& in_arguments)
{
    return RunEntry(StatementFunction::CatalogFunction, "ExecuteCatalogFunction", Section::CANCELABLE, false,
                    [&]() -> SQLRETURN {
                        if (IsCursorState(m_state))
                        {
                            AbandonCursorOrThrow();
                        }
                        try
                        {
                            DoExecuteCatalogFunction(in_functionId, in_arguments);
                            // The cursor is made inside the try, so any failure, including this
                            // one, leaves S1.
                            m_queryManager->InitializeCursor();
                        }
                        catch (...)
                        {
                            SwapState(StatementStateId::S1);
                            throw;
                        }
                        SwapState(StatementStateId::S5);
                        return SQL_SUCCESS;
                    });
}

void Statement::EndCallsForFree(std::vector<WithdrawnHandle>& io_withdrawn)
{
    for (Descriptor* descriptor :
         {static_cast<Descriptor*>(m_ipd.get()), static_cast<Descriptor*>(m_ird.get()),
          static_cast<Descriptor*>(m_implicitApd.get()), static_cast<Descriptor*>(m_implicitArd.get())})
    {
        // Each of the statement's four descriptors is withdrawn into io_withdrawn.
        WithdrawHandle(descriptor, io_withdrawn);
    }
    if (!Driver::IsAsyncExecutionDisabled())
    {
        // A task still waiting for a worker would miss the statement's own cancel.
        CancelPendingTask();
    }
    CriticalSectionLock lock(m_cancelLock);
    // m_isEnding keeps the cancel for every later call (see ConsumeCancelRequest and
    // EnterCancelable). Raising the counter marks the cancel as new for a task that is starting.
    m_isEnding = true;
    m_isCancelRequested = true;
    ++m_cancelRequests;
    // A running call is cancelled now; a call that enters later starts already cancelled.
    if (m_isExecuting)
    {
        try
        {
            CancelQuery(true);
        }
        catch (...)
        {
            CORVO_LOG_CURRENT_EXCEPTION(m_log, NS, CLS, "EndCallsForFree");
        }
    }
}

SQLRETURN Statement::SQLCancel()
{
    SQLRETURN rc = SQL_ERROR;
    bool endsIdleCursor = false;
    {
        CriticalSectionLock lock(m_cancelLock);
        // Sampled once under the cancel lock, which every change to m_isExecuting also takes.
        const bool executing = m_isExecuting;
        try
        {
            // The diagnostics of the statement's own calls stay: a cancel from another thread must
            // not take the records of a call that just failed before its thread reads them.
            m_isCancelRequested = true;
            ++m_cancelRequests;
            CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, CLS, "SQLCancel");
            bool hasTask = false;
            bool hasPendingFetch = false;
            {
                // Calls take the cancel lock before the container lock.
                CriticalSectionLock taskLock(GetTaskLock());
                IODBCTask* task = GetTask();
                hasTask = (nullptr != task);
                // A fetch task that has not finished yet.
                hasPendingFetch = IsFetchTask(task) && !task->IsDone();
            }
            rc = SQL_SUCCESS;
            // A running call: its query is cancelled, and the call fails with the cancel on its
            // own thread.
            if (executing)
            {
                CancelQuery(true);
                // A fetch that the cancel fails leaves the cursor closed for the driver manager, as a
                // cancel between calls does (below).
                if (!hasTask && IsCursorState(m_state))
                {
                    m_isCursorCanceled = true;
                }
            }
            else if (hasTask)
            {
                // The pending asynchronous call ends with HY008 (its task was told). A fetch that
                // has not begun leaves the cursor open on its query, which would run on until a
                // close, or for minutes after the program ended: the query ends now, without
                // waiting, as it does when the running fetch is cancelled.
                if (hasPendingFetch && IsCursorState(m_state))
                {
                    CancelQuery(true);
                }
            }
            else if (IsNeedDataState(m_state))
            {
                // The data-at-execution exchange is abandoned, and its records with it.
                if (!IsAsynchronous())
                {
                    m_diagManager.Clear();
                }
                // The source decides the state: S1 after SQLExecDirect, the prepared state after
                // SQLExecute.
                SwapState((0 == m_needDataSource) ? StatementStateId::S1 : PreparedState());
            }
            else if (IsCursorState(m_state))
            {
                // unixODBC and iODBC take a successful SQLCancel of a statement that runs nothing for
                // a close of its cursor, for ODBC 3 applications too, and answer the next fetch
                // themselves: the query ends now, as a close ends it, and the cursor closes when a
                // function needs it closed (a fetch that still reaches the driver fails with HY008).
                // Nothing runs, so nothing is cancelled: a cancel would abort the transaction.
                m_isCursorCanceled = true;
                endsIdleCursor = true;
                if (SQL_OV_ODBC2 == m_parent->GetOdbcVersion())
                {
                    m_diagManager.OnCancelTreatedAsCloseCursor();
                    rc = SQL_SUCCESS_WITH_INFO;
                }
            }
        }
        catch (...)
        {
            // A failed cancel of a running call posts nothing; the records belong to that call.
            if (!executing)
            {
                PostCurrentException(m_diagManager, m_log, CLS, CANCEL_METHOD);
            }
            rc = SQL_ERROR;
        }
    }
    // Done after the cancel lock is released, because the close takes the connection gate and the
    // statement lock first.
    if (endsIdleCursor)
    {
        EndCanceledCursorQuery();
    }
    return rc;
}

void Statement::EndCanceledCursorQuery()
{
    try
    {
        // The close takes the locks in the driver's order, which the cancel lock does not lead.
        std::optional<SharedConnectionUse> connectionUse;
        if (nullptr != m_parent->GetConnectionGate())
        {
            connectionUse.emplace(*m_parent->GetConnectionGate());
        }
        // A full entry: the close waits for any call that started meanwhile.
        const StatementEntry entry(*this);
        {
            CriticalSectionLock lock(m_cancelLock);
            // A call that began meanwhile saw the cancel, or closed the cursor itself.
            if (!m_isCursorCanceled || m_isExecuting || !IsCursorState(m_state))
            {
                return;
            }
        }
        CORVO_LOG_INFO(m_log, NS, CLS, "SQLCancel", "%s", "Ending the query of the cursor the cancel closes.");
        // The query ends but the state stays a cursor state. The next call that needs the cursor
        // closed closes it through CloseCanceledCursor.
        if (nullptr != m_queryManager)
        {
            m_queryManager->CloseCursor();
        }
    }
    catch (...)
    {
        // Only logged, because SQLCancel has already answered.
        CORVO_LOG_CURRENT_EXCEPTION(m_log, NS, CLS, "EndCanceledCursorQuery");
    }
}

void Statement::MarkCursorCanceled()
{
    CriticalSectionLock lock(m_cancelLock);
    // Only an open cursor can be marked. SwapState clears the mark on every state but S6 and S7.
    if (IsCursorState(m_state))
    {
        m_isCursorCanceled = true;
    }
}

void Statement::ThrowIfCursorCanceled()
{
    // Read without the cancel lock; SQLCancel and MarkCursorCanceled set it under that lock.
    if (m_isCursorCanceled.load(std::memory_order_relaxed))
    {
        throw ErrorException(DIAG_OPERATION_CANCELED, ODBC_ERROR, u"OperationCanceled");
    }
}
} // namespace Corvo::ODBC
