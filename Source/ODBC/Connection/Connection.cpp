/*
 * Wraps one data-engine connection and owns its statements, explicit application descriptors,
 * attributes and locally held info values. Most of its ODBC functions run through RunEntry, which
 * chooses the records a call posts to and takes the connection gate in the mode its EntryOptions
 * name, or a reading scope that waits out a disconnect. RunEntry also counts cancelable sections,
 * turns exceptions into posted errors and SQL_ERROR, and hands the work to m_stateManager's
 * current state. The statement list is guarded by m_statementsLock; ForEachStatement walks a
 * counted snapshot, and removals wait for walks in progress.
 */
#include "Connection/Connection.h"

#include <optional>

#include "Attributes/AttributeNumber.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "Attributes/StringExtract.h"
#include "Connection/ConnectionAttributes.h"
#include "Connection/ConnectionState.h"
#include "Connection/ExplicitAppDescriptor.h"
#include "Connection/HandleRegistration.h"
#include "Connection/ODBCNames.h"
#include "ConnectionSettings/ConnectionSettings.h"
#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "DSIConnProperties.h"
#include "Driver/Driver.h"
#include "Driver/HandleSlot.h"
#include "Driver/PropertyKeys.h"
#include "Environment/Environment.h"
#include "Environment/EnvironmentAttributes.h"
#include "ErrorException.h"
#include "Exceptions/NoDataException.h"
#include "Exceptions/ODBCInternalException.h"
#include "DSIDriverProperties.h"
#include "IConnection.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "StepUtilities.h"
#include "Statement/Statement.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
constexpr const char* NS = "Corvo::ODBC";
constexpr const char* CLS = "Connection";
constexpr DiagState DIAG_MEMORY_ALLOCATION_ERROR = static_cast<DiagState>(64);
constexpr DiagState DIAG_INVALID_TRANSACTION_STATE = static_cast<DiagState>(43); // 25000
constexpr DiagState DIAG_CONNECTION_NOT_OPEN = static_cast<DiagState>(23);       // 08003

// A missing value reads as 0, so a property that is not held counts as zero or unsupported.
std::uint64_t NumberOf(const AttributeData* in_value)
{
    return (nullptr == in_value) ? 0 : AttributeNumber(*in_value);
}

// Reads an engine property as a 16-bit number. An absent property, or one the engine refuses with
// ErrorException, gives in_default; a larger number keeps only its low 16 bits.
int16_t EngineInt16(DSI::IConnection* in_engine, int32_t in_key, int16_t in_default)
{
    try
    {
        const AttributeData* value = in_engine->GetProperty(in_key);
        return value ? static_cast<int16_t>(NumberOf(value)) : in_default;
    }
    catch (const ErrorException&)
    {
        return in_default;
    }
}

// Asserts that the engine is present before the constructor's initialisers use it, since
// m_diagManager and m_log are built from calls on it.
std::unique_ptr<DSI::IConnection> CheckedEngine(std::unique_ptr<DSI::IConnection> in_connection)
{
    CORVO_ASSERT(in_connection);
    return in_connection;
}

// Traces every error, and logs it only when a logger is present at error level or finer. A failure
// inside the logging is swallowed and recorded as a log failure, so reporting never throws out of
// a catch block.
void LogErrorException(ILogger* in_log, const char* in_function, ErrorException& io_error)
{
    Impl::TraceException(in_function, __FILE__, __LINE__, io_error);
    try
    {
        if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_ERROR))
            in_log->LogError(NS, CLS, in_function, io_error);
    }
    catch (...)
    {
        Impl::SwallowLogFailure(in_log, __FILE__, NS, CLS, in_function, __LINE__, "ERROR_LOG");
    }
}

} // namespace

// The cancel section an entry method holds: a cancelable one counts itself among the cancelable
// calls while it runs (statements execute side by side); the others take no part in a cancel of the
// connection.
class CancelSection
{
public:
    // NONE does nothing. CANCELABLE_CLEARING first consumes a pending cancel request by clearing
    // the engine's cancel and the flag; CANCELABLE_KEEPING leaves the request in place. Both
    // cancelable kinds count themselves in m_cancelableSections under the cancel lock, which
    // IsExecutingCancelable reads.
    CancelSection(Connection& io_connection, Connection::CancelKind in_kind)
        : m_connection(io_connection), m_kind(in_kind)
    {
        if (Connection::CancelKind::NONE == m_kind)
            return;
        CriticalSectionLock lock(m_connection.m_cancelLock);
        if ((Connection::CancelKind::CANCELABLE_CLEARING == m_kind) && m_connection.m_isCancelRequested)
        {
            m_connection.m_dsiConnection->ClearCancel();
            m_connection.m_isCancelRequested = false;
        }
        ++m_connection.m_cancelableSections;
    }

    // Undoes the constructor's count; NONE never counted, so it skips the lock.
    ~CancelSection()
    {
        if (Connection::CancelKind::NONE == m_kind)
            return;
        CriticalSectionLock lock(m_connection.m_cancelLock);
        --m_connection.m_cancelableSections;
    }

    // Not copyable: a copy would decrement the count a second time.
    CancelSection(const CancelSection&) = delete;
    CancelSection& operator=(const CancelSection&) = delete;

private:
    Connection& m_connection;
    Connection::CancelKind m_kind;
};

// Held by calls that take no gate. It waits while a disconnect is under way and counts the call in
// m_readers, so that DisconnectingScope can wait for it to leave.
class Connection::ReadingScope
{
public:
    explicit ReadingScope(Connection& io_connection) : m_connection(io_connection)
    {
        std::unique_lock<std::mutex> lock(m_connection.m_readersLock);
        m_connection.m_readersChanged.wait(lock, [this] { return !m_connection.m_disconnecting; });
        ++m_connection.m_readers;
    }
    // The last reader to leave during a disconnect wakes the disconnecting thread.
    ~ReadingScope()
    {
        std::lock_guard<std::mutex> lock(m_connection.m_readersLock);
        if ((0 == --m_connection.m_readers) && m_connection.m_disconnecting)
            m_connection.m_readersChanged.notify_all();
    }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    Connection& m_connection;
};

// Raises m_disconnecting first, so that new readers block, then waits until every counted reader
// has left.
class Connection::DisconnectingScope
{
public:
    explicit DisconnectingScope(Connection& io_connection) : m_connection(io_connection)
    {
        std::unique_lock<std::mutex> lock(m_connection.m_readersLock);
        m_connection.m_disconnecting = true;
        m_connection.m_readersChanged.wait(lock, [this] { return 0 == m_connection.m_readers; });
    }
    // Lowers the flag and wakes the readers blocked in ReadingScope's constructor.
    ~DisconnectingScope()
    {
        std::lock_guard<std::mutex> lock(m_connection.m_readersLock);
        m_connection.m_disconnecting = false;
        m_connection.m_readersChanged.notify_all();
    }
    DisconnectingScope(const DisconnectingScope&) = delete;
    DisconnectingScope& operator=(const DisconnectingScope&) = delete;

private:
    Connection& m_connection;
};

// ---- Construction and destruction -----------------------------------------------------------------

Connection::Connection(Environment& in_environment, std::unique_ptr<DSI::IConnection> in_dsiConnection,
                       std::unique_ptr<ICredentials> in_credentials)
    : m_transactionManager(*this), m_stateManager(m_transactionManager),
      m_dsiConnection(CheckedEngine(std::move(in_dsiConnection))), m_diagManager(m_dsiConnection->GetMessageSource()),
      m_environment(in_environment), m_log(m_dsiConnection->GetConnectionLog()),
      m_credentials(std::move(in_credentials))
{
    // Points the engine at this connection's data-access context before any call uses it.
    m_dsiConnection->SetDataAccessApiContext(&m_dataAccessApiContext);
    // Read once here from the engine; AfterConnect reads it again after each connect function.
    ReadAppCharEncoding();
    m_attributes = std::make_unique<ConnectionAttributes>(*this, m_environment.GetAttributes());
    // The records follow the environment's ODBC version, copied once here.
    m_diagManager.SetODBCVersion(m_environment.GetDiagManager().GetODBCVersion());

    DSI::IDriver* driver = m_environment.GetDSIEnvironment()->GetParentDriver();
    // Stays 0 when there is no driver or when reading the property fails, which leaves
    // SQL_GETDATA_EXTENSIONS at 0.
    std::uint64_t anyOrder = 0;
    if (nullptr != driver)
    {
        try
        {
            anyOrder = NumberOf(driver->GetProperty(DSI::DSI_DRIVER_GETDATA_ANY_ORDER));
        }
        catch (const ErrorException&)
        {}
    }
    // Fallback values for info types. LookUpInfoProperty consults this table last, after the
    // driver, the environment and the engine.
    SetInfoValue(SQL_NEED_LONG_DATA_LEN, std::make_unique<AttributeData>(corvo_wstring(u"N")));
    SetInfoValue(SQL_SCROLL_OPTIONS, std::make_unique<AttributeData>(uint32_t{SQL_SO_FORWARD_ONLY}));
    SetInfoValue(SQL_FETCH_DIRECTION, std::make_unique<AttributeData>(int32_t{SQL_FD_FETCH_NEXT}));
    SetInfoValue(SQL_LOCK_TYPES, std::make_unique<AttributeData>(int32_t{2}));
    SetInfoValue(SQL_ODBC_API_CONFORMANCE, std::make_unique<AttributeData>(int16_t{2}));
    SetInfoValue(SQL_POS_OPERATIONS, std::make_unique<AttributeData>(int32_t{0}));
    SetInfoValue(SQL_POSITIONED_STATEMENTS, std::make_unique<AttributeData>(int32_t{0}));
    SetInfoValue(SQL_SCROLL_CONCURRENCY, std::make_unique<AttributeData>(int32_t{SQL_SCCO_READ_ONLY}));
    SetInfoValue(SQL_STATIC_SENSITIVITY, std::make_unique<AttributeData>(int32_t{3}));
    SetInfoValue(SQL_ODBC_SAG_CLI_CONFORMANCE, std::make_unique<AttributeData>(int16_t{0}));
    // SQL_GD_BLOCK would need SQLSetPos to position in a block, which the driver does not offer.
    const uint32_t getDataExtensions =
        (1 == anyOrder) ? uint32_t{SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND} : uint32_t{0};
    // Only an any-order value of exactly 1 turns on the three bits; 0, 2 or any other value gives
    // 0.
    SetInfoValue(SQL_GETDATA_EXTENSIONS, std::make_unique<AttributeData>(getDataExtensions));

    // The transaction manager hears of the transaction changes the engine reports.
    m_dsiConnection->SetTransactionStateListener(&m_transactionManager);
    if (SqlTypeMetadataFactory* factory = m_dsiConnection->GetSqlTypeMetadataFactory())
    {
        // Each encoding is overridden by the engine's property when it has one; otherwise the
        // factory keeps its current encoding, which is passed as the default.
        factory->SetCharEncoding(EngineInt16(m_dsiConnection.get(), DSI::DSI_CONN_STRING_DATA_ENCODING,
                                             static_cast<int16_t>(factory->GetCharEncoding())));
        factory->SetWCharEncoding(EngineInt16(m_dsiConnection.get(), DSI::DSI_CONN_WIDE_STRING_DATA_ENCODING,
                                              static_cast<int16_t>(factory->GetWCharEncoding())));
    }
}

Connection::~Connection()
{
    // Its free closed its handle to calls and waited for those inside, and for those inside its
    // explicit descriptors (EndDescriptorCalls, again here for a connection its environment's end
    // takes). A worker may still run a connection function: it finishes before anything it uses
    // goes.
    EndDescriptorCalls();
    // Called before the statements go and again at the end, after the engine is released.
    ReleaseTask();
    try
    {
        // Statements go before the engine disconnects, and the disconnect is made only when
        // connected or mid-browse. A failure in either is logged and swallowed, so the destructor
        // does not throw.
        DeleteAllStatements();
        if (m_stateManager.IsConnected() || m_stateManager.IsBrowseConnectInProgress())
            m_dsiConnection->Disconnect();
    }
    catch (...)
    {
        Impl::LogCurrentException(m_log, __FILE__, NS, CLS, "~Connection", __LINE__);
    }
    // Attributes are dropped before the explicit descriptors and the engine.
    m_attributes.reset();
    for (std::unique_ptr<ExplicitAppDescriptor>& descriptor : m_explicitAppDescriptors)
    {
        CORVO_ASSERT(descriptor);
        // The handle is read before the descriptor is destroyed and unregistered after it, and
        // only when the handle is valid.
        const SQLHANDLE handle = descriptor->GetHandle();
        descriptor.reset();
        if (INVALID_HANDLE_VALUE != handle)
            UnregisterAppDescriptorHandle(handle);
    }
    m_explicitAppDescriptors.clear();
    // The engine goes last, after every statement and descriptor that reads from it.
    m_dsiConnection.reset();
    ReleaseTask();
}

void Connection::SetInfoValue(SQLUSMALLINT in_infoType, std::unique_ptr<AttributeData> in_value)
{
    CriticalSectionLock lock(m_infoLock);
    // Replaces any earlier value for the type; the old one is destroyed under m_infoLock.
    m_infoValues[in_infoType] = std::move(in_value);
}

void Connection::ReadAppCharEncoding()
{
    // Defaults to the process-wide application encoding when the engine holds no value or refuses
    // the read.
    m_appCharEncoding = EngineInt16(m_dsiConnection.get(), DSI::DSI_CONN_APP_CHAR_ENCODING,
                                    static_cast<int16_t>(corvo_wstring::GetAppCharEncoding()));
}

// ---- The entry frame ------------------------------------------------------------------------------

SQLRETURN Connection::FormResult(SQLRETURN in_stateResult)
{
    // Inside the entry's call: a warning of this call, not of another thread's call on the handle.
    return ((SQL_SUCCESS == in_stateResult) && m_diagManager.HasWarning()) ? SQL_SUCCESS_WITH_INFO : in_stateResult;
}

bool Connection::IsConnectionCall(const EntryOptions& in_options)
{
    // The call is neither an execution on a statement nor a free of a child handle, so its records
    // are the connection's own.
    return (nullptr == in_options.m_executing) && (0 == in_options.m_freedType);
}

// Chooses where a failed call posts: the executing statement, the statement or descriptor being
// freed, or else the connection. Null is returned when the freed handle is already gone, and the
// error is then only logged.
DiagManager* Connection::DiagnosticsOfCall(const EntryOptions& in_options)
{
    if (nullptr != in_options.m_executing)
        return &in_options.m_executing->GetDiagManager();
    if (SQL_HANDLE_STMT == in_options.m_freedType)
    {
        Statement* statement = FindStatementByHandle(in_options.m_freed);
        return statement ? &statement->GetDiagManager() : nullptr;
    }
    if (SQL_HANDLE_DESC == in_options.m_freedType)
    {
        // A statement's own descriptor, which cannot be freed, is found through the Driver.
        Descriptor* descriptor = FindExplicitAppDescriptor(in_options.m_freed);
        if (nullptr == descriptor)
            descriptor = FindAppDescriptor(in_options.m_freed);
        return descriptor ? &descriptor->GetDiagManager() : nullptr;
    }
    return &m_diagManager;
}

template <typename Body>
SQLRETURN Connection::RunEntry(const EntryOptions& in_options, Body&& in_body)
{
    // A call with the connection's handle collects its own records, which become the connection's
    // when it returns; a call with a statement's handle leaves the connection's records alone. The
    // scope's end writes the connection's records: it ends while the call still keeps the
    // connection alive.
    const bool connectionCall = IsConnectionCall(in_options);
    std::optional<DiagManager::CallScope> call;
    if (connectionCall)
        call.emplace(m_diagManager);
    // An execution marks its statement as executing before it waits for the connection, so that
    // the statement's cancel and query timeout end that wait too. It leaves the statement before it
    // leaves the connection (the scopes end in the reverse order of their declaration): a
    // disconnect that gets in then frees the statement.
    struct Flag
    {
        explicit Flag(std::atomic<bool>& io_flag) : m_flag(io_flag) { m_flag.store(true); }
        ~Flag() { m_flag.store(false); }
        std::atomic<bool>& m_flag;
    };
    std::optional<Flag> endingStatements;
    std::optional<SharedConnectionUse> shared;
    std::optional<ExclusiveConnectionUse> exclusive;
    std::optional<Statement::ExecutionScope> execution;
    std::optional<ReadingScope> reading;
    // GateUse::NONE takes no gate: the call only waits out a disconnect and counts as a reader.
    if (GateUse::NONE == in_options.m_gateUse)
    {
        reading.emplace(*this);
    }
    else if (GateUse::SHARED_PROMPTLY == in_options.m_gateUse)
    {
        // Shared use of the gate, with no statement to wait on.
        shared.emplace(m_connectionGate);
    }
    else if (GateUse::EXCLUSIVE_ENDING_STATEMENTS == in_options.m_gateUse)
    {
        // The statements go: their handles close to calls, what runs in them is cancelled, and the
        // calls inside leave before the gate is taken (a call may wait at the gate). A statement
        // that came meanwhile, or another thread's free still under way, is seen under the gate:
        // then again without it, so nothing is freed under a call.
        endingStatements.emplace(m_endingStatements);
        // Each round releases the gate before ending calls again, so a call waiting at the gate
        // can finish and leave before the statements are checked once more.
        for (;;)
        {
            EndStatementCalls();
            exclusive.emplace(m_connectionGate);
            if (!HasStatementCalls())
                break;
            exclusive.reset();
        }
    }
    else if (nullptr != in_options.m_executing)
    {
        execution.emplace(*in_options.m_executing);
        try
        {
            shared.emplace(m_connectionGate, [&] { execution->CheckWait(); });
        }
        catch (ErrorException& e)
        {
            // The statement's own call ended: the error is the statement's.
            LogErrorException(m_log, in_options.m_function, e);
            // Neither the body nor the cancel section runs. The failure is recorded on the
            // statement through Fail, and the step marks are skipped.
            execution->Fail(e);
            return SQL_ERROR;
        }
    }
    else if (GateUse::EXCLUSIVE == in_options.m_gateUse)
    {
        // Exclusive use without ending the statements first.
        exclusive.emplace(m_connectionGate);
    }
    SQLRETURN result = SQL_ERROR;
    try
    {
        if (nullptr != in_options.m_stepName)
            StepUtilities::Step((std::string("GetConnectionLock_") + in_options.m_stepName).c_str());
        // Entered after the gate is held and left before the gate is released, since the scopes
        // declared above outlive this block.
        CancelSection section(*this, in_options.m_cancelKind);
        try
        {
            CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, CLS, in_options.m_function);
            // Only a connection call clears records, so a statement's call never wipes the
            // connection's.
            if (connectionCall)
                m_diagManager.Clear();
            result = in_body();
        }
        catch (const NoDataException&)
        {
            // A NoDataException becomes SQL_NO_DATA only for calls that allow it,
            // SQLGetConnectAttr here; otherwise it is rethrown to the handlers below.
            if (!in_options.m_noDataAllowed)
                throw;
            result = SQL_NO_DATA;
        }
    }
    catch (ErrorException& e)
    {
        // Posted to the records DiagnosticsOfCall picks; with no such records the error is only
        // logged.
        if (DiagManager* diagnostics = DiagnosticsOfCall(in_options))
            diagnostics->PostError(e);
        LogErrorException(m_log, in_options.m_function, e);
        result = SQL_ERROR;
    }
    catch (const std::bad_alloc&)
    {
        // An allocation failure gets the memory-allocation state instead of a general error.
        ErrorException error(DIAG_MEMORY_ALLOCATION_ERROR, ODBC_ERROR, "MemAllocErr");
        if (DiagManager* diagnostics = DiagnosticsOfCall(in_options))
            diagnostics->PostError(error);
        LogErrorException(m_log, in_options.m_function, error);
        result = SQL_ERROR;
    }
    catch (...)
    {
        try
        {
            // Any other exception becomes a general error whose message wraps the current
            // exception's own diagnostic. If building or posting that fails too, the exception is
            // only traced.
            ErrorException error(
                DIAG_GENERAL_ERROR,
                LocalizableDiagnostic(
                    ODBC_ERROR, corvo_wstring("GenErr1"),
                    LocalizableStringVec{ErrorException::GetCurrentExceptionAsLocalizableDiagnostic(0)}));
            if (DiagManager* diagnostics = DiagnosticsOfCall(in_options))
                diagnostics->PostError(error);
            LogErrorException(m_log, in_options.m_function, error);
        }
        catch (...)
        {
            Impl::TraceCurrentException(in_options.m_function, __FILE__, __LINE__);
        }
        result = SQL_ERROR;
    }
    // The release step mark runs on every path through the body, but not on the early return after
    // a failed wait.
    if (nullptr != in_options.m_stepName)
        StepUtilities::Step((std::string("FreeConnectionLock_") + in_options.m_stepName).c_str());
    return result;
}

// Runs after each connect function with its result. SQL_NEED_DATA from a browse marks a browse in
// progress; a success applies the delayed autocommit setting and marks the connection connected.
// The autocommit state, data source name and application encoding are refreshed on every result,
// failures included. The locale is reset only when asked: the engine's, else the driver setting,
// else en-US.
void Connection::AfterConnect(SQLRETURN in_result, bool in_isBrowse, bool in_setLocale)
{
    if (in_isBrowse && (SQL_NEED_DATA == in_result))
        m_stateManager.NotifyBrowseConnectInProgress();
    if (SQL_SUCCEEDED(in_result))
    {
        ApplyDelayedAutocommitSetting();
        m_stateManager.NotifyConnected();
    }
    UpdateAutoCommitState();
    SetInfoValue(SQL_DATA_SOURCE_NAME,
                 std::make_unique<AttributeData>(corvo_wstring(m_dsiConnection->GetDataSourceName())));
    if (in_setLocale)
    {
        std::string locale = m_dsiConnection->GetLocale();
        if (locale.empty())
            locale = CorvoSettingReader::GetDriverLocale();
        m_diagManager.SetLocale(locale.empty() ? std::string("en-US") : locale);
    }
    ReadAppCharEncoding();
}

SQLRETURN Connection::SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle)
{
    // Shares the gate promptly. The call is refused with 08003 while a disconnect ends the
    // statements, so no statement is born under it.
    return RunEntry({"SQLAllocHandle", CancelKind::NONE, GateUse::SHARED_PROMPTLY, nullptr, "SQLAllocHandle"}, [&] {
        // A disconnect is ending the connection's statements: nothing new starts on it.
        if (m_endingStatements.load())
            CORVO_THROW(ErrorException(DIAG_CONNECTION_NOT_OPEN, ODBC_ERROR, "NoEstConn"));
        return FormResult(
            m_stateManager.GetCurrentState().SQLAllocHandle(*this, in_handleType, in_inputHandle, out_outputHandle));
    });
}

SQLRETURN Connection::SQLBrowseConnectW(SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                        SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length)
{
    // Passes the browse flag, so SQL_NEED_DATA keeps the connection mid-browse.
    return RunEntry({"SQLBrowseConnectW", CancelKind::CANCELABLE_CLEARING}, [&] {
        const SQLRETURN result = m_stateManager.GetCurrentState().SQLBrowseConnectW(
            *this, in_connectionString, in_length, out_connectionString, in_bufferLength, out_length);
        AfterConnect(result, true, false);
        return FormResult(result);
    });
}

SQLRETURN Connection::SQLCancelHandle()
{
    // Only the cancel lock: the function to cancel may be running on another thread. Its
    // executing-cancelable mark is read as it stands (clearing it first would mean a cancel never
    // reaches the data-engine connection), and the request stays for the next function to consume.
    SQLRETURN result = SQL_ERROR;
    try
    {
        // A failure to take the lock, or an error thrown by the state, ends in SQL_ERROR that is
        // only logged; nothing is posted to the records.
        CriticalSectionLock lock(m_cancelLock);
        try
        {
            CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, CLS, "SQLCancelHandle");
            // Set before the state's cancel is asked, so the request stands even when the state
            // throws.
            m_isCancelRequested = true;
            result = FormResult(m_stateManager.GetCurrentState().SQLCancelHandle(*this));
        }
        catch (ErrorException& e)
        {
            LogErrorException(m_log, "SQLCancelHandle", e);
            result = SQL_ERROR;
        }
        catch (const std::bad_alloc&)
        {
            ErrorException error(DIAG_MEMORY_ALLOCATION_ERROR, ODBC_ERROR, "MemAllocErr");
            LogErrorException(m_log, "SQLCancelHandle", error);
            result = SQL_ERROR;
        }
        catch (...)
        {
            Impl::LogCurrentException(m_log, __FILE__, NS, CLS, "SQLCancelHandle", __LINE__);
            ErrorException error(DIAG_GENERAL_ERROR, ODBC_ERROR, "GenErr");
            LogErrorException(m_log, "SQLCancelHandle", error);
            result = SQL_ERROR;
        }
    }
    catch (...)
    {
        Impl::LogCurrentException(m_log, __FILE__, NS, CLS, "SQLCancelHandle", __LINE__);
        result = SQL_ERROR;
    }
    return result;
}

SQLRETURN Connection::SQLConnectW(SQLWCHAR* in_serverName, SQLSMALLINT in_nameLength1, SQLWCHAR* in_userName,
                                  SQLSMALLINT in_nameLength2, SQLWCHAR* in_authentication, SQLSMALLINT in_nameLength3)
{
    return RunEntry({"SQLConnectW", CancelKind::CANCELABLE_CLEARING}, [&] {
        const SQLRETURN result = m_stateManager.GetCurrentState().SQLConnectW(
            *this, in_serverName, in_nameLength1, in_userName, in_nameLength2, in_authentication, in_nameLength3);
        AfterConnect(result, false, true);
        return FormResult(result);
    });
}

SQLRETURN Connection::SQLDisconnect()
{
    // Refused before any gate is taken, with the sequence error in the connection's own records.
    if (RefuseWhileStatementsRunAsync("SQLDisconnect"))
        return SQL_ERROR;
    // ODBC's answer to an open transaction comes before anything ends: the statements stay.
    if (m_transactionManager.IsInTransaction() && !m_transactionManager.IsSuspended())
    {
        // The 25000 error leaves the statements, the transaction and the gate untouched. Only a
        // suspended transaction, left by a failed SQLEndTran, goes on to the rollback below.
        CORVO_LOG_ERROR(m_log, NS, CLS, "SQLDisconnect", "%s", "A transaction is open.");
        DiagManager::CallScope call(m_diagManager);
        m_diagManager.Clear();
        m_diagManager.PostError(DIAG_INVALID_TRANSACTION_STATE, ODBC_ERROR, "OutstandingTransDuringDisconn", -1, -1);
        return SQL_ERROR;
    }
    const EntryOptions options{"SQLDisconnect", CancelKind::CANCELABLE_CLEARING, GateUse::EXCLUSIVE_ENDING_STATEMENTS};
    return RunEntry(options, [&]() -> SQLRETURN {
        // Taken inside the exclusive gate, after the statements' calls have ended. It waits for
        // gate-free readers such as SQLGetInfoW to leave, and keeps new ones out until the
        // disconnect returns.
        DisconnectingScope readersHeldOff(*this);
        if (m_transactionManager.IsInTransaction())
        {
            // Suspended, or begun by an execution that the disconnect has just cancelled: rolled
            // back, never committed.
            CORVO_LOG_WARNING(m_log, NS, CLS, "SQLDisconnect", "%s",
                              "Rolling back the connection's transaction before the disconnect.");
            // Roll back what the data source may still hold before the transaction is forgotten,
            // so that the environment's count of open transactions comes down with it.
            try
            {
                m_dsiConnection->Rollback();
            }
            catch (...)
            {
                Impl::LogCurrentException(m_log, __FILE__, NS, CLS, "SQLDisconnect", __LINE__);
            }
            // A data source may have ended the transaction itself when the rollback failed.
            if (m_transactionManager.IsInTransaction())
            {
                // Only if the engine did not end the transaction itself, so the environment's
                // count drops once.
                m_transactionManager.SetInTransaction(false);
                m_environment.EndTransaction();
            }
            m_transactionManager.NotifyStatementsOfTransactionEnd();
            // Autocommit is back on, so the cursor closing below always runs after a rollback.
            m_transactionManager.SetAutoCommit(true);
        }
        if (m_transactionManager.IsAutoCommit())
        {
            ForEachStatement([](Statement& io_statement) {
                if (io_statement.IsCursorOpen())
                    io_statement.SQLCloseCursor();
            });
        }
        // NotifyDisconnected follows the state's disconnect whatever it returns; a throw skips it
        // and leaves the state unchanged.
        const SQLRETURN result = m_stateManager.GetCurrentState().SQLDisconnect(*this);
        m_stateManager.NotifyDisconnected();
        return FormResult(result);
    });
}

SQLRETURN Connection::SQLDriverConnectW(SQLHWND in_windowHandle, SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                        SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion)
{
    // Like SQLConnectW, but the locale is not reset afterwards.
    return RunEntry({"SQLDriverConnectW", CancelKind::CANCELABLE_CLEARING}, [&] {
        const SQLRETURN result = m_stateManager.GetCurrentState().SQLDriverConnectW(
            *this, in_windowHandle, in_connectionString, in_length, out_connectionString, in_bufferLength, out_length,
            in_driverCompletion);
        AfterConnect(result, false, false);
        return FormResult(result);
    });
}

SQLRETURN Connection::SQLEndTran(SQLSMALLINT in_handleType, SQLSMALLINT in_completionType)
{
    if (RefuseWhileStatementsRunAsync("SQLEndTran"))
        return SQL_ERROR;
    return RunEntry({"SQLEndTran", CancelKind::CANCELABLE_CLEARING}, [&]() -> SQLRETURN {
        // With no transaction open, SQLEndTran succeeds without touching the engine, as long as
        // the completion type is commit or rollback.
        if (!m_transactionManager.IsInTransaction())
        {
            // Refused as inside a transaction (where the state's end refuses it), though nothing
            // would end here.
            if ((SQL_COMMIT != in_completionType) && (SQL_ROLLBACK != in_completionType))
                CORVO_THROW(ErrorException(DIAG_INVALID_TRANSACTION_OPCODE, ODBC_ERROR, "InvalidTransType"));
            // An end the statements have not heard of yet is told now.
            m_transactionManager.NotifyStatementsOfTransactionEnd();
            return SQL_SUCCESS;
        }
        SQLRETURN result = SQL_ERROR;
        // A failed end marks the transaction suspended, which lets a later SQLDisconnect roll it
        // back instead of refusing with 25000. A successful end clears the mark.
        try
        {
            result = m_stateManager.GetCurrentState().SQLEndTran(*this, in_handleType, in_completionType);
        }
        catch (...)
        {
            m_transactionManager.SetSuspended();
            throw;
        }
        m_transactionManager.ClearSuspended();
        return FormResult(result);
    });
}

SQLRETURN Connection::SQLExecDirectW(Statement* in_statement, SQLWCHAR* in_text, SQLINTEGER in_textLength)
{
    // CANCELABLE_KEEPING does not clear a pending cancel request on entry, and the statement
    // pointer selects RunEntry's execution branch.
    return RunEntry(
        {"SQLExecDirectW", CancelKind::CANCELABLE_KEEPING, GateUse::SHARED, in_statement, "SQLExecDirect"},
        [&] { return m_stateManager.GetCurrentState().SQLExecDirectW(*this, in_statement, in_text, in_textLength); });
}

SQLRETURN Connection::SQLExecute(Statement* in_statement)
{
    return RunEntry({"SQLExecute", CancelKind::CANCELABLE_KEEPING, GateUse::SHARED, in_statement, "SQLExecute"},
                    [&] { return m_stateManager.GetCurrentState().SQLExecute(*this, in_statement); });
}

SQLRETURN Connection::SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    // Called with the statement's or the descriptor's handle, whose records get its errors.
    return RunEntry({"SQLFreeHandle", CancelKind::NONE, GateUse::SHARED_PROMPTLY, nullptr, "SQLFreeHandle", false,
                     in_handleType, in_handle},
                    [&]() -> SQLRETURN {
                        // The state's result is not used: a free that does not throw reports
                        // SQL_SUCCESS.
                        m_stateManager.GetCurrentState().SQLFreeHandle(*this, in_handleType, in_handle);
                        return SQL_SUCCESS;
                    });
}

SQLRETURN Connection::SQLGetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                        SQLINTEGER* out_length)
{
    // Takes no gate, and is the one call here that lets a NoDataException become SQL_NO_DATA.
    return RunEntry({"SQLGetConnectAttr", CancelKind::NONE, GateUse::NONE, nullptr, nullptr, true}, [&] {
        CORVO_LOG_INFO(m_log, NS, CLS, "SQLGetConnectAttr", "Attribute: %s (%d)", GetAttributeName(in_attribute),
                       static_cast<int>(in_attribute));
        m_stateManager.GetCurrentState().SQLGetConnectAttr(*this, in_attribute, out_value, in_bufferLength, out_length);
        return FormResult(SQL_SUCCESS);
    });
}

SQLRETURN Connection::SQLGetFunctions(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported)
{
    // A read-only call takes no gate, but it still waits out a disconnect through ReadingScope.
    return RunEntry({"SQLGetFunctions", CancelKind::NONE, GateUse::NONE}, [&] {
        return FormResult(m_stateManager.GetCurrentState().SQLGetFunctions(*this, in_functionId, out_supported));
    });
}

SQLRETURN Connection::SQLGetInfoW(SQLUSMALLINT in_infoType, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                  SQLSMALLINT* out_length)
{
    return RunEntry({"SQLGetInfoW", CancelKind::NONE, GateUse::NONE}, [&] {
        CORVO_LOG_INFO(m_log, NS, CLS, "SQLGetInfoW", "InfoType: %s (%u)", GetInfoTypeName(in_infoType),
                       static_cast<unsigned>(in_infoType));
        return FormResult(
            m_stateManager.GetCurrentState().SQLGetInfoW(*this, in_infoType, out_value, in_bufferLength, out_length));
    });
}

SQLRETURN Connection::SQLNativeSqlW(SQLWCHAR* in_text, SQLINTEGER in_textLength, SQLWCHAR* out_text,
                                    SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength)
{
    return RunEntry({"SQLNativeSqlW", CancelKind::NONE, GateUse::NONE}, [&] {
        m_stateManager.GetCurrentState().SQLNativeSqlW(*this, in_text, in_textLength, out_text, in_bufferLength,
                                                       out_textLength);
        return FormResult(SQL_SUCCESS);
    });
}

SQLRETURN Connection::SQLSetConnectAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
{
    if (RefuseWhileStatementsRunAsync("SQLSetConnectAttr"))
        return SQL_ERROR;
    return RunEntry({"SQLSetConnectAttr", CancelKind::CANCELABLE_CLEARING}, [&] {
        CORVO_LOG_INFO(m_log, NS, CLS, "SQLSetConnectAttr", "Attribute: %s (%d)", GetAttributeName(in_attribute),
                       static_cast<int>(in_attribute));
        // Both counts are read together under the child-statement lock. Any statement running
        // asynchronously or waiting for data makes the set fail with a sequence error.
        std::uint32_t inAsync = 0;
        std::uint32_t inNeedData = 0;
        {
            CriticalSectionLock lock(m_childStatementLock);
            inAsync = m_numChildStatementsInAsync;
            inNeedData = m_numChildStatementsInNeedData;
        }
        if ((0 != inAsync) || (0 != inNeedData))
        {
            CORVO_LOG_ERROR(m_log, NS, CLS, "SQLSetConnectAttr",
                            "Cannot set an attribute, since %u child statements are running asynchronously, and %u "
                            "child statements are in a NEED DATA state.",
                            inAsync, inNeedData);
            CORVO_THROW(ErrorException(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr"));
        }
        m_stateManager.GetCurrentState().SQLSetConnectAttr(*this, in_attribute, in_value, in_length);
        return FormResult(SQL_SUCCESS);
    });
}

SQLRETURN Connection::ExecuteCatalogFunction(Statement* in_statement, corvo_int32 in_functionId,
                                             const std::vector<Variant>& in_arguments)
{
    // Unlike SQLExecute, a catalog function clears a pending cancel request on entry.
    return RunEntry({"ExecuteCatalogFunction", CancelKind::CANCELABLE_CLEARING, GateUse::SHARED, in_statement,
                     "ExecuteCatalogFunction"},
                    [&] {
                        LogCatalogFunction(in_functionId, in_arguments);
                        return m_stateManager.GetCurrentState().ExecuteCatalogFunction(*this, in_statement,
                                                                                       in_functionId, in_arguments);
                    });
}

void Connection::LogCatalogFunction(corvo_int32 in_functionId, const std::vector<Variant>& in_arguments)
{
    // Builds nothing unless info-level logging is on.
    if (!Impl::ShouldLog(m_log, LOG_INFO))
        return;
    static const char* const NAMES[] = {
        "SQLTables",     "SQLTables (catalogs)", "SQLTables (schemas)", "SQLTables (table types)", "SQLTablePrivileges",
        "SQLColumns",    "SQLColumnPrivileges",  "SQLForeignKeys",      "SQLPrimaryKeys",          "SQLSpecialColumns",
        "SQLStatistics", "SQLProcedures",        "SQLProcedureColumns", "SQLGetTypeInfo"};
    // The function id indexes the table; a negative or too-large id logs as an unknown catalog
    // function.
    const char* name = ((in_functionId >= 0) && (in_functionId < static_cast<corvo_int32>(std::size(NAMES))))
                           ? NAMES[in_functionId]
                           : "Unknown catalog function";
    std::string arguments;
    for (std::size_t i = 0; i < in_arguments.size(); ++i)
    {
        if (0 != i)
            arguments += ", ";
        const Variant& argument = in_arguments[i];
        // A null argument logs as NULL, text arguments are quoted, and an embedded NUL shows as
        // \0. For example, a null catalog, schema dbo and table T log as NULL, "dbo", "T".
        if (argument.GetWStringValue().IsNull())
        {
            arguments += "NULL";
            continue;
        }
        std::string text;
        for (char c : argument.GetWStringValue().GetAsAnsiString(ENC_UTF8))
            text += ('\0' == c) ? std::string("\\0") : std::string(1, c);
        const bool quoted =
            (Variant::TYPE_WSTRING == argument.GetValueType()) || (Variant::TYPE_STRING == argument.GetValueType());
        arguments += quoted ? ("\"" + text + "\"") : text;
    }
    CORVO_LOG_INFO(m_log, NS, CLS, "ExecuteCatalogFunction", "%s(%s)", name, arguments.c_str());
}

// ---- Connecting ----------------------------------------------------------------------------------

ConnectionSettingsContext Connection::GetSettingsContext()
{
    // Gives the connection-settings code the engine, the connection's records, its log and its
    // semantics; the pointers stay owned by the connection.
    ConnectionSettingsContext context;
    context.m_dsiConnection = m_dsiConnection.get();
    context.m_diagManager = &m_diagManager;
    context.m_log = m_log;
    context.m_semantics = GetSemantics();
    return context;
}

void Connection::CompleteConnection(ConnectionSettings& io_settings)
{
    // The result string is set on the engine before it connects and cleared again if the connect
    // throws, so a failed connect leaves no string behind.
    m_dsiConnection->SetProperty(DSI::DSI_CONN_CONNECTION_STRING,
                                 AttributeData::MakeNewWStringAttributeData(io_settings.GetResultConnectionString()));
    try
    {
        ODBCConnectionSettingsRequest request = io_settings.MakeSettingsRequest();
        m_dsiConnection->Connect(request);
    }
    catch (...)
    {
        m_dsiConnection->SetProperty(DSI::DSI_CONN_CONNECTION_STRING,
                                     AttributeData::MakeNewWStringAttributeData(corvo_wstring()));
        CORVO_RETHROW();
    }
    // The records take the engine's locale after a successful connect.
    m_diagManager.SetLocale(m_dsiConnection->GetLocale());
    const DSI::IConnection::SettingKeyMap& keys = m_dsiConnection->GetConnectionSettingKeys();
    // The default query timeout is taken from the master settings only when the engine maps a key
    // for it and the settings hold a value; otherwise it stays as it was.
    auto timeoutKey = keys.find(DSI::CONN_SETTING_QUERY_TIMEOUT);
    if (timeoutKey != keys.end())
    {
        const TextMap& settings = io_settings.GetMasterSettings();
        auto value = settings.find(timeoutKey->second);
        if (value != settings.end())
            m_defaultQueryTimeout = value->second.GetUIntNativeValue();
    }
}

// Passing the pointer the connection already owns releases the argument, so the one object is not
// owned twice or deleted when in_settings goes.
void Connection::SetConnectionSettings(std::unique_ptr<ConnectionSettings> in_settings)
{
    if (in_settings.get() != m_connectionSettings.get())
        m_connectionSettings = std::move(in_settings);
    else
        (void)in_settings.release();
}

// ---- Statements and descriptors ------------------------------------------------------------------

void Connection::AddStatement(std::unique_ptr<Statement> in_statement)
{
    {
        CriticalSectionLock lock(m_statementsLock);
        // Adding a statement already in the list is asserted against.
        CORVO_ASSERT(
            std::none_of(m_statements.begin(), m_statements.end(), [&](const std::unique_ptr<Statement>& in_entry) {
                return in_entry.get() == in_statement.get();
            }));
        m_statements.push_back(std::move(in_statement));
    }
    // The state manager is told after the list lock is released.
    m_stateManager.NotifyStatementAllocated();
}

void Connection::DeleteStatement(Statement* in_statement)
{
    std::unique_ptr<Statement> removed;
    {
        CriticalSectionLock lock(m_statementsLock);
        auto it =
            std::find_if(m_statements.begin(), m_statements.end(),
                         [&](const std::unique_ptr<Statement>& in_entry) { return in_entry.get() == in_statement; });
        if (it == m_statements.end())
        {
            // A statement not in the list is an internal error, thrown before anything is removed.
            CORVO_THROW(ODBCInternalException("InvalidStmt"));
        }
        CORVO_ASSERT(
            std::count_if(m_statements.begin(), m_statements.end(), [&](const std::unique_ptr<Statement>& in_entry) {
                return in_entry.get() == in_statement;
            }) == 1);
        // Removal swaps the entry to the back and pops it, which changes the order of the
        // remaining statements.
        std::swap(*it, m_statements.back());
        removed = std::move(m_statements.back());
        m_statements.pop_back();
        // Waits on the list's lock until no ForEachStatement walk is running, since a walk's
        // snapshot may still point at the removed statement.
        WaitForStatementWalks();
    }
    {
        // Off the explicit descriptors it uses before it goes, so that a descriptor freed meanwhile
        // never reaches it.
        CriticalSectionLock uses(m_descriptorUseLock);
        removed->ReleaseExplicitDescriptor(nullptr);
    }
    // Outside the list's lock: a statement with an open cursor ends its query and reports the
    // cursor closed as it goes.
    removed.reset();
    m_stateManager.NotifyStatementFreed(1);
}

void Connection::DeleteAllStatements()
{
    // A disconnect closed them to calls before it took the gate; the connection's own destruction
    // does it here (no gate is held then, so the calls inside can leave).
    EndStatementCalls();
    std::vector<std::unique_ptr<Statement>> removed;
    {
        CriticalSectionLock lock(m_statementsLock);
        removed.swap(m_statements);
        // The same wait for walks as DeleteStatement, with every statement leaving the list at
        // once.
        WaitForStatementWalks();
    }
    for (std::unique_ptr<Statement>& statement : removed)
    {
        const SQLHANDLE handle = statement->GetHandle();
        statement.reset();
        // The handle, read before the statement is destroyed, is unregistered only when a Driver
        // exists and the handle is valid.
        if (Driver::HasInstance() && (INVALID_HANDLE_VALUE != handle))
            Driver::GetInstanceUnlocked()->UnregisterStatement(handle);
    }
    // The state hears the whole count at once, and nothing when there were no statements.
    if (!removed.empty())
        m_stateManager.NotifyStatementFreed(removed.size());
}

void Connection::WaitForStatementWalks()
{
    // The caller must hold m_statementsLock, on which both this wait and ForEachStatement's notify
    // take place.
    while (0 != m_statementWalks)
        m_statementsLock.Wait();
}

void Connection::ForEachStatement(const std::function<void(Statement&)>& in_visit)
{
    // The visitor runs over a snapshot taken under the lock and is called without it, so it may
    // take other locks or call into statements. m_statementWalks keeps removals waiting until the
    // walk ends.
    std::vector<Statement*> snapshot;
    {
        CriticalSectionLock lock(m_statementsLock);
        snapshot.reserve(m_statements.size());
        for (const std::unique_ptr<Statement>& statement : m_statements)
            snapshot.push_back(statement.get());
        ++m_statementWalks;
    }
    struct WalkEnd
    {
        Connection& m_connection;
        // Runs even when the visitor throws, and wakes waiting removals when the last walk ends.
        ~WalkEnd()
        {
            CriticalSectionLock lock(m_connection.m_statementsLock);
            if (0 == --m_connection.m_statementWalks)
                m_connection.m_statementsLock.NotifyAll();
        }
    } end{*this};
    for (Statement* statement : snapshot)
        in_visit(*statement);
}

Statement* Connection::FindStatementByHandle(SQLHANDLE in_handle)
{
    CriticalSectionLock lock(m_statementsLock);
    for (const std::unique_ptr<Statement>& statement : m_statements)
    {
        // A null handle never matches.
        if ((nullptr != in_handle) && (statement->GetHandle() == in_handle))
            return statement.get();
    }
    return nullptr;
}

bool Connection::HasStatements()
{
    CriticalSectionLock lock(m_statementsLock);
    return !m_statements.empty();
}

void Connection::SetAsyncEnableOnStatements(std::uint64_t in_mode)
{
    ForEachStatement([&](Statement& io_statement) {
        // The mode travels as the pointer value, as SQLSetStmtAttr takes integer attributes.
        io_statement.TakeConnectionAttribute(SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(in_mode));
    });
}

void Connection::SetStatementAttributeOnStatements(SQLINTEGER in_attribute, SQLPOINTER in_value)
{
    ForEachStatement([&](Statement& io_statement) { io_statement.TakeConnectionAttribute(in_attribute, in_value); });
}

void Connection::InheritStatementAttributes(Statement& io_statement)
{
    bool timeoutInherited = false;
    // Each inherited attribute that the connection holds a value for is set on the new statement
    // as an unsigned integer.
    for (SQLINTEGER attribute : StatementAttributeRules::InheritedAttributes())
    {
        const AttributeData* value = m_attributes->GetODBCAttribute(attribute);
        if (nullptr == value)
            continue;
        io_statement.SQLSetStmtAttrW(attribute, reinterpret_cast<SQLPOINTER>(NumberOf(value)), SQL_IS_UINTEGER);
        timeoutInherited = timeoutInherited || (SQL_ATTR_QUERY_TIMEOUT == attribute);
    }
    // The settings' default timeout applies only when the connection set none. For example, a
    // default of 30 with no connection timeout gives the statement 30, while a connection timeout
    // of 10 gives 10.
    if (!timeoutInherited && (0 != m_defaultQueryTimeout))
        io_statement.SQLSetStmtAttrW(SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(m_defaultQueryTimeout),
                                     SQL_IS_UINTEGER);
}

void Connection::EndDescriptorCalls()
{
    // Handles are withdrawn under the list lock and waited for after it, so a descriptor call that
    // needs the lock can still finish.
    std::vector<WithdrawnHandle> withdrawn;
    {
        CriticalSectionLock lock(m_explicitDescriptorLock);
        for (std::unique_ptr<ExplicitAppDescriptor>& descriptor : m_explicitAppDescriptors)
            WithdrawHandle(descriptor.get(), withdrawn);
    }
    for (const WithdrawnHandle& handle : withdrawn)
        handle.WaitForCalls();
}

void Connection::AddExplicitAppDescriptor(std::unique_ptr<ExplicitAppDescriptor> in_descriptor)
{
    CriticalSectionLock lock(m_explicitDescriptorLock);
    CORVO_ASSERT(std::none_of(
        m_explicitAppDescriptors.begin(), m_explicitAppDescriptors.end(),
        [&](const std::unique_ptr<ExplicitAppDescriptor>& in_entry) { return in_entry.get() == in_descriptor.get(); }));
    m_explicitAppDescriptors.push_back(std::move(in_descriptor));
}

void Connection::DeleteExplicitAppDescriptor(ExplicitAppDescriptor* in_descriptor)
{
    // m_descriptorUseLock is taken before the list lock and held until the descriptor is
    // destroyed. DeleteStatement takes it too before a statement drops its descriptors.
    CriticalSectionLock uses(m_descriptorUseLock);
    std::unique_ptr<ExplicitAppDescriptor> removed;
    {
        CriticalSectionLock lock(m_explicitDescriptorLock);
        auto it = std::find_if(
            m_explicitAppDescriptors.begin(), m_explicitAppDescriptors.end(),
            [&](const std::unique_ptr<ExplicitAppDescriptor>& in_entry) { return in_entry.get() == in_descriptor; });
        if (it == m_explicitAppDescriptors.end())
        {
            // An unknown descriptor is an internal error, thrown before anything is removed.
            CORVO_THROW(ODBCInternalException("InvalidExplAppDesc"));
        }
        std::swap(*it, m_explicitAppDescriptors.back());
        removed = std::move(m_explicitAppDescriptors.back());
        m_explicitAppDescriptors.pop_back();
    }
    // The statements that use it (its listeners, alive while this lock is held: a statement that
    // goes leaves its explicit descriptors under it) go back to their own descriptors, each under
    // its lock, so that a fetch or an execution that reads it ends first; the calls that begin
    // meanwhile let the free in first, so it never waits for a thread's whole loop of fetches.
    // The others, which may be running long queries, are not waited for.
    removed.reset();
}

ExplicitAppDescriptor* Connection::FindExplicitAppDescriptor(SQLHANDLE in_handle)
{
    CriticalSectionLock lock(m_explicitDescriptorLock);
    for (const std::unique_ptr<ExplicitAppDescriptor>& descriptor : m_explicitAppDescriptors)
    {
        if ((nullptr != in_handle) && (descriptor->GetHandle() == in_handle))
            return descriptor.get();
    }
    return nullptr;
}

void Connection::OnChildStatementStartAsync()
{
    CriticalSectionLock lock(m_childStatementLock);
    // The counter never wraps: at UINT32_MAX a further start throws overflow_error.
    if (UINT32_MAX == m_numChildStatementsInAsync)
        throw std::overflow_error("Too many async statements.");
    ++m_numChildStatementsInAsync;
}

bool Connection::HasChildStatementsInAsync()
{
    CriticalSectionLock lock(m_childStatementLock);
    return 0 != m_numChildStatementsInAsync;
}

bool Connection::RefuseWhileStatementsRunAsync(const char* in_function)
{
    if (!HasChildStatementsInAsync())
        return false;
    // Posts the sequence error itself, so the caller only has to return SQL_ERROR.
    RefuseWithSequenceError(in_function, "A statement of the connection runs asynchronously.");
    return true;
}

void Connection::EndStatementCalls()
{
    std::vector<WithdrawnHandle> withdrawn;
    // Each statement's handle is withdrawn and its calls are asked to end during the walk; the
    // waiting happens after the walk, outside the list lock.
    ForEachStatement([&](Statement& io_statement) {
        WithdrawHandle(&io_statement, withdrawn);
        io_statement.EndCallsForFree(withdrawn);
    });
    for (const WithdrawnHandle& handle : withdrawn)
        handle.WaitForCalls();
}

bool Connection::HasStatementCalls()
{
    bool calls = false;
    ForEachStatement([&](Statement& in_statement) {
        const HandleSlot* slot = in_statement.GetSlot();
        // A statement with no slot counts as having no calls; any open slot or counted call makes
        // the result true.
        calls = calls || ((nullptr != slot) && (slot->IsOpen() || (0 != slot->GetCallCount())));
    });
    return calls;
}

void Connection::RefuseWithSequenceError(const char* in_function, const char* in_reason)
{
    CORVO_LOG_ERROR(m_log, NS, CLS, in_function, "%s", in_reason);
    // Its own call's records when it refuses before the entry frame (which opens the scope itself).
    DiagManager::CallScope call(m_diagManager);
    m_diagManager.Clear();
    m_diagManager.PostError(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr", -1, -1);
}

void Connection::OnChildStatementFinishAsync()
{
    CriticalSectionLock lock(m_childStatementLock);
    // Ending more asynchronous calls than were started aborts the process, as does the need-data
    // pair below.
    if (0 == m_numChildStatementsInAsync)
        CORVO_ABORT("%s", "Should not be called when no m_numChildStatementsInAsync is 0.");
    --m_numChildStatementsInAsync;
}

void Connection::OnChildStatementEnteringNeedData()
{
    CriticalSectionLock lock(m_childStatementLock);
    if (UINT32_MAX == m_numChildStatementsInNeedData)
        throw std::overflow_error("Too many NEED DATA statements.");
    ++m_numChildStatementsInNeedData;
}

void Connection::OnChildStatementExitingNeedData()
{
    CriticalSectionLock lock(m_childStatementLock);
    if (0 == m_numChildStatementsInNeedData)
        CORVO_ABORT("%s", "Should not be called when no m_numChildStatementsInNeedData is 0.");
    --m_numChildStatementsInNeedData;
}

void Connection::ClaimCursorName(const corvo_wstring& in_name, Statement& io_statement)
{
    // The limit is the low 16 bits of the info value, and 0 means no limit. With a limit of 18, a
    // 20-character name fails with the invalid-cursor-name error before the list is searched; a
    // null name has length 0.
    const std::uint64_t maximum = NumberOf(GetInfoProperty(SQL_MAX_CURSOR_NAME_LEN)) & 0xFFFF;
    if ((0 != maximum) && (maximum < static_cast<std::uint64_t>(in_name.IsNull() ? 0 : in_name.GetLength())))
    {
        CORVO_THROW(ErrorException(DIAG_INVALID_CURSOR_NAME, ODBC_ERROR, "CursorNameTooLong"));
    }
    // Checked and taken under the list's lock, so that two statements never take one name. The
    // names are read under their own leaf locks, never under a statement's lock.
    CriticalSectionLock lock(m_statementsLock);
    for (const std::unique_ptr<Statement>& statement : m_statements)
    {
        // A name held by any other statement is refused as a duplicate; a statement may take its
        // own name again.
        if ((statement.get() != &io_statement) && (statement->GetCursorName() == in_name))
        {
            CORVO_THROW(ErrorException(DIAG_DUPLICATE_CURSOR_NAME, ODBC_ERROR, "DuplicateCursorName"));
        }
    }
    io_statement.StoreCursorName(in_name);
}

SharedPtr<IMessageSource> Connection::GetMessageSource()
{
    return m_dsiConnection->GetMessageSource();
}

uint16_t Connection::GetCursorBehavior(bool in_isCommit)
{
    const AttributeData* value =
        GetInfoProperty(in_isCommit ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR);
    // With no value for the behavior, cursors are treated as preserved.
    return (nullptr == value) ? static_cast<uint16_t>(SQL_CB_PRESERVE) : static_cast<uint16_t>(NumberOf(value));
}

AppDescriptor* Connection::GetExplicitAppDescriptor(SQLHANDLE in_handle)
{
    // A handle given as a value: the call holds it as its own handles, found and counted in under
    // the list's lock, so a free of it on another thread waits for the call (and then gives the
    // statement its own descriptor back); one already withdrawn is being freed and names none.
    CriticalSectionLock lock(m_explicitDescriptorLock);
    ExplicitAppDescriptor* descriptor = FindExplicitAppDescriptor(in_handle);
    HeldHandles* call = HeldHandles::OfThisCall();
    // With no descriptor, no call context or no slot, the lookup result is returned as it is and
    // nothing is held.
    if ((nullptr == descriptor) || (nullptr == call) || (nullptr == descriptor->GetSlot()))
        return descriptor;
    return call->HoldValue(descriptor->GetSlot(), HANDLE_APP_DESCRIPTOR) ? descriptor : nullptr;
}

void Connection::RegisterDescriptor(Descriptor* in_descriptor, bool in_isApplication)
{
    // Without a Driver instance, the descriptor's own address becomes its handle.
    if (!Driver::HasInstance())
    {
        in_descriptor->SetHandle(static_cast<ObjectWithHandle*>(in_descriptor));
        return;
    }
    if (in_isApplication)
        Driver::GetInstanceUnlocked()->RegisterAppDescriptor(static_cast<AppDescriptor*>(in_descriptor));
    else
        Driver::GetInstanceUnlocked()->RegisterImplDescriptor(in_descriptor);
}

void Connection::UnregisterDescriptor(Descriptor* in_descriptor, bool in_isApplication)
{
    // There is nothing to undo without a Driver, or for a descriptor that never got a valid
    // handle.
    if (!Driver::HasInstance() || (INVALID_HANDLE_VALUE == in_descriptor->GetHandle()))
        return;
    if (in_isApplication)
        Driver::GetInstanceUnlocked()->UnregisterAppDescriptor(in_descriptor->GetHandle());
    else
        Driver::GetInstanceUnlocked()->UnregisterImplDescriptor(in_descriptor->GetHandle());
}

bool Connection::IsAsynchronous()
{
    CriticalSectionLock lock(GetTaskLock());
    return ODBCTaskContainer::IsAsynchronous();
}

// ---- Transactions and information ---------------------------------------------------------------

void Connection::SetDelayedAutocommitOff(bool in_isOff)
{
    CORVO_LOG_DEBUG(m_log, NS, CLS, "SetDelayedAutocommitOff", "in_autocommitSetting=%s", in_isOff ? "True" : "False");
    m_delayedAutocommitOff = in_isOff;
}

void Connection::ApplyDelayedAutocommitSetting()
{
    // Applies only when autocommit-off was requested and the data source supports transactions.
    // The value is read back after the set, so the transaction manager follows what the attribute
    // actually holds.
    if (!m_delayedAutocommitOff || !IsTransactionSupported())
        return;
    m_attributes->SetAttribute(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_INTEGER);
    const AttributeData* value = m_attributes->GetAttribute(SQL_ATTR_AUTOCOMMIT);
    CORVO_ASSERT(value);
    m_transactionManager.SetAutoCommit(SQL_AUTOCOMMIT_ON == NumberOf(value));
}

bool Connection::IsTransactionSupported()
{
    // SQL_TXN_CAPABLE of 0 in its low 16 bits means no transactions; any other value means
    // transactions are supported.
    return 0 != (NumberOf(GetInfoProperty(SQL_TXN_CAPABLE)) & 0xFFFF);
}

void Connection::UpdateAutoCommitState()
{
    bool autoCommit = true;
    try
    {
        const AttributeData* value = m_attributes->GetAttribute(SQL_ATTR_AUTOCOMMIT);
        // A missing value, or a read that fails, counts as autocommit on.
        autoCommit = (nullptr == value) || (SQL_AUTOCOMMIT_ON == NumberOf(value));
    }
    catch (const ErrorException&)
    {
        autoCommit = true;
    }
    m_transactionManager.SetAutoCommit(autoCommit);
}

template <typename Value, typename FromEngine, typename Take>
Value Connection::LookUpInfoProperty(SQLUSMALLINT in_infoType, FromEngine&& in_fromEngine, Take&& in_take)
{
    // Lookup order: a driver key goes to the driver, and its answer is final even when null; then
    // an environment key; then an engine key, where an ErrorException falls through; last the
    // connection's own table under m_infoLock. A driver key with no driver falls on to the
    // environment.
    int32_t key = 0;
    DSI::IEnvironment* environment = m_dsiConnection->GetParentEnvironment();
    if (DriverPropertyKeys::GetInstance().GetInfoKey(in_infoType, key))
    {
        DSI::IDriver* driver = environment ? environment->GetParentDriver() : nullptr;
        if (nullptr != driver)
            return in_take(driver->GetProperty(key));
    }
    if (EnvironmentPropertyKeys::GetInstance().GetInfoKey(in_infoType, key) && (nullptr != environment))
        return in_take(environment->GetProperty(key));
    if (DSI::DSIConnProperties::LookupInfoTypeKey(in_infoType, key))
    {
        try
        {
            return in_fromEngine(key);
        }
        catch (const ErrorException&)
        {
            // A key the engine holds no value for falls through to the connection's own values.
        }
    }
    CriticalSectionLock lock(m_infoLock);
    auto it = m_infoValues.find(in_infoType);
    return in_take((it == m_infoValues.end()) ? nullptr : it->second.get());
}

AttributeData* Connection::GetInfoProperty(SQLUSMALLINT in_infoType)
{
    // Returns the stored pointer without copying; CopyInfoProperty is the copying variant.
    return LookUpInfoProperty<AttributeData*>(
        in_infoType, [this](int32_t in_key) { return m_dsiConnection->GetProperty(in_key); },
        [](AttributeData* in_value) { return in_value; });
}

std::unique_ptr<AttributeData> Connection::CopyInfoProperty(SQLUSMALLINT in_infoType)
{
    // The driver's and the environment's values do not change while the connection lives; the
    // engine's and the connection's own are copied under their locks.
    return LookUpInfoProperty<std::unique_ptr<AttributeData>>(
        in_infoType, [this](int32_t in_key) { return m_dsiConnection->GetPropertyCopy(in_key); },
        [](const AttributeData* in_value) {
            // A null value stays null; any other value is cloned.
            return std::unique_ptr<AttributeData>((nullptr == in_value) ? nullptr : in_value->Clone());
        });
}

SQLINTEGER Connection::GetEnvironmentODBCVersion()
{
    return m_environment.GetAttributes()->GetODBCVersion();
}

DSI::ODBCSemantics* Connection::GetSemantics()
{
    return Driver::HasInstance() ? Driver::GetInstanceUnlocked()->GetSemantics() : nullptr;
}

bool Connection::IsExecutingCancelable()
{
    CriticalSectionLock lock(m_cancelLock);
    // True while any cancelable entry section is running, read under the cancel lock.
    return 0 != m_cancelableSections;
}

// ---- IDescriptorContext ----------------------------------------------------------------------------

const SqlDataTypeUtilities* Connection::GetSqlTypeUtilities()
{
    return m_dsiConnection->GetSqlDataTypeUtilities();
}

SqlCTypeMetadataFactory* Connection::GetCTypeMetadataFactory()
{
    return m_dsiConnection->GetSqlCTypeMetadataFactory();
}

SqlTypeMetadataFactory* Connection::GetSqlTypeMetadataFactory()
{
    return m_dsiConnection->GetSqlTypeMetadataFactory();
}

bool Connection::IsSupportedCType(int16_t in_cType)
{
    // Accepts exactly the standard C types.
    return DescriptorHelper::IsStandardCType(in_cType);
}

bool Connection::IsSupportedSqlType(int16_t in_sqlType)
{
    const SqlDataTypeUtilities* types = GetSqlTypeUtilities();
    // With no type utilities from the engine, no SQL type is supported.
    return (nullptr != types) && types->IsSupportedType(in_sqlType);
}
} // namespace Corvo::ODBC
