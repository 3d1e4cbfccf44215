/*
 * Implements the object behind an ODBC environment handle as a two-state machine:
 * EnvironmentState1Allocated while no connection is listed, EnvironmentState2Connection once one
 * is. Each public ODBC entry goes through RunEntry, which opens a diagnostic call scope, clears
 * old records, usually takes m_environmentLock, and turns any exception into a posted record and a
 * return code through HandleEntryException. A state's call answers the next state or null, and
 * SwapState installs it. Connections are owned in m_connections; they are listed before their
 * handle is registered, and destroyed before it is unregistered. SQLEndTran runs its state outside
 * the lock, entering each connection's handle slot while ending its transaction.
 */
#include "Environment/Environment.h"

#include "Driver/HandleSlot.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "Connection/Connection.h"
#include "Connection/ConnectionAttributes.h"
#include "Connection/HandleRegistration.h"
#include "Corvo.h"
#include "Environment/EnvironmentAttributes.h"
#include "ErrorException.h"
#include "Exceptions/NoDataException.h"
#include "Exceptions/ODBCInternalException.h"
#include "DSIDriverProperties.h"
#include "ICredentialFactory.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
constexpr const char* NS = "Corvo::ODBC";
// Diagnostic state posted for std::bad_alloc in HandleEntryException.
constexpr DiagState DIAG_MEMORY_ALLOCATION_ERROR = static_cast<DiagState>(64);

struct AttributeName
{
    SQLINTEGER m_attribute;
    const char* m_name;
};

constexpr AttributeName ENVIRONMENT_ATTRIBUTE_NAMES[] = {
    {0, "SQL_MAX_DRIVER_CONNECTIONS"},
    {SQL_ATTR_ODBC_VERSION, "SQL_ATTR_ODBC_VERSION"},
    {SQL_ATTR_CONNECTION_POOLING, "SQL_ATTR_CONNECTION_POOLING"},
    {SQL_ATTR_CP_MATCH, "SQL_ATTR_CP_MATCH"},
    {SQL_ATTR_APPLICATION_KEY, "SQL_ATTR_APPLICATION_KEY"},
    {SQL_ATTR_PRIVATE_DRIVER_LOCATION, "SQL_ATTR_PRIVATE_DRIVER_LOCATION"},
    {SQL_ATTR_OUTPUT_NTS, "SQL_ATTR_OUTPUT_NTS"},
};

// Used only for log text; an attribute missing from the table is logged as Unknown Attribute.
const char* EnvironmentAttributeName(SQLINTEGER in_attribute)
{
    for (const AttributeName& entry : ENVIRONMENT_ATTRIBUTE_NAMES)
        if (entry.m_attribute == in_attribute)
            return entry.m_name;
    return "Unknown Attribute";
}

// An unset property (null) reads as false. A uint32 property is tested through its uint32 value,
// and any other type through its int32 value; nonzero means true.
bool ReadBooleanProperty(const AttributeData* in_value)
{
    if (nullptr == in_value)
        return false;
    return (ATTR_UINT32 == in_value->GetAttributeType()) ? (0 != in_value->GetUInt32Value())
                                                         : (0 != in_value->GetInt32Value());
}

void LogError(ILogger* in_log, const char* in_function, ErrorException& io_error)
{
    // Tracing always runs. Only the logger write is guarded, so a failing logger cannot throw out
    // of an error path.
    Impl::TraceException(in_function, __FILE__, __LINE__, io_error);
    try
    {
        if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_ERROR))
            in_log->LogError(NS, "Environment", in_function, io_error);
    }
    catch (...)
    {
        Impl::SwallowLogFailure(in_log, __FILE__, NS, "Environment", in_function, __LINE__, "ERROR_LOG");
    }
}
} // namespace

// ---- States -------------------------------------------------------------------------------------

void EnvironmentState::SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                     SQLINTEGER* out_stringLength)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_environment.GetLog(), NS, "EnvironmentState", "SQLGetEnvAttr");
    m_environment.GetAttributes()->GetAttributeValue(in_attribute, out_value, in_bufferLength, out_stringLength);
}

std::unique_ptr<Connection> EnvironmentState::CreateConnection()
{
    DSI::IEnvironment* dsiEnvironment = m_environment.GetDSIEnvironment();
    DSI::IDriver* driver = dsiEnvironment->GetParentDriver();
    std::unique_ptr<ICredentials> credentials;
    // Credentials are fetched only when there is a parent driver and its property asks for them;
    // otherwise credentials stays null.
    if ((nullptr != driver) &&
        ReadBooleanProperty(driver->GetProperty(DSI::DSI_DRIVER_CREATE_CONNECTION_WITH_CREDENTIALS)))
    {
        // The factory goes at the end; the credentials live on in the connection.
        std::unique_ptr<ICredentialFactory> factory = driver->CreateCredentialFactory();
        // A driver that gives no factory also leaves credentials null, so the plain
        // CreateConnection overload is used.
        if (factory)
            credentials = factory->GetLocalCredentials();
    }
    std::unique_ptr<DSI::IConnection> dsiConnection =
        credentials ? dsiEnvironment->CreateConnection(credentials.get()) : dsiEnvironment->CreateConnection();
    return std::make_unique<Connection>(m_environment, std::move(dsiConnection), std::move(credentials));
}

std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> EnvironmentState1Allocated::SQLAllocHandle(
    SQLSMALLINT in_handleType, SQLHANDLE, SQLHANDLE* out_outputHandle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_environment.GetLog(), NS, "EnvironmentState1Allocated", "SQLAllocHandle");
    // Only connection handles can be allocated on an environment.
    if (SQL_HANDLE_DBC != in_handleType)
    {
        CORVO_THROW(ODBCInternalException("AllocNonConnInEnv"));
    }
    std::unique_ptr<Connection> connection = CreateConnection();
    // Warnings from the data-engine connection are posted to the connection's own diagnostics, not
    // the environment's.
    connection->GetDSIConnection()->SetWarningListener(&connection->GetDiagManager());
    Connection* added = connection.get();
    // The connection is listed before it has a handle, so a failed registration must take it out
    // again. The unique_ptr that RemoveConnection returns is dropped, which destroys the
    // connection.
    m_environment.AddConnection(std::move(connection));
    try
    {
        *out_outputHandle = RegisterConnectionHandle(added);
    }
    catch (...)
    {
        m_environment.RemoveConnection(added);
        CORVO_RETHROW();
    }
    // The first connection moves the environment into the connected state.
    return {std::make_unique<EnvironmentState2Connection>(m_environment), SQL_SUCCESS};
}

std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> EnvironmentState1Allocated::SQLEndTran(SQLSMALLINT)
{
    // Nothing to end: the driver manager answers this itself, and no record is posted.
    return {nullptr, SQL_ERROR};
}

std::unique_ptr<EnvironmentState> EnvironmentState1Allocated::SQLFreeHandle(SQLSMALLINT, SQLHANDLE)
{
    // No connection is listed in this state, so any free that reaches it is an internal error.
    CORVO_THROW(ODBCInternalException("InvalidFreeHandleOperationInEnvAllocState"));
}

void EnvironmentState1Allocated::SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_environment.GetLog(), NS, "EnvironmentState1Allocated", "SQLSetEnvAttr");
    m_environment.GetAttributes()->SetAttribute(in_attribute, in_value, in_stringLength);
}

std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> EnvironmentState2Connection::SQLAllocHandle(
    SQLSMALLINT in_handleType, SQLHANDLE, SQLHANDLE* out_outputHandle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_environment.GetLog(), NS, "EnvironmentState2Connection", "SQLAllocHandle");
    if (SQL_HANDLE_DBC != in_handleType)
    {
        CORVO_THROW(ODBCInternalException("AllocNonConnInEnv"));
    }
    std::unique_ptr<Connection> connection = CreateConnection();
    Connection* added = connection.get();
    m_environment.AddConnection(std::move(connection));
    try
    {
        // Unlike the first allocation, setting the listener here is inside the try, so a failure
        // there also removes the connection.
        added->GetDSIConnection()->SetWarningListener(&added->GetDiagManager());
        *out_outputHandle = RegisterConnectionHandle(added);
    }
    catch (...)
    {
        m_environment.RemoveConnection(added);
        CORVO_RETHROW();
    }
    // Null: the environment stays in the connected state.
    return {nullptr, SQL_SUCCESS};
}

std::pair<std::unique_ptr<EnvironmentState>, SQLRETURN> EnvironmentState2Connection::SQLEndTran(
    SQLSMALLINT in_completionType)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_environment.GetLog(), NS, "EnvironmentState2Connection", "SQLEndTran");
    // Any completion type other than commit or rollback is refused before any connection is
    // touched.
    if ((SQL_COMMIT != in_completionType) && (SQL_ROLLBACK != in_completionType))
    {
        CORVO_THROW(ErrorException(DIAG_INVALID_TRANSACTION_OPCODE, ODBC_ERROR, "InvalidTransType"));
    }
    SQLRETURN result = SQL_ERROR;
    try
    {
        result = (SQL_COMMIT == in_completionType) ? m_environment.CommitAllConnections()
                                                   : m_environment.RollbackAllConnections();
    }
    catch (...)
    {
        // An exception from the ends is logged and becomes SQL_ERROR rather than propagating; the
        // state never changes here.
        Impl::LogCurrentException(m_environment.GetLog(), __FILE__, NS, "EnvironmentState2Connection", "SQLEndTran",
                                  __LINE__);
        result = SQL_ERROR;
    }
    return {nullptr, result};
}

std::unique_ptr<EnvironmentState> EnvironmentState2Connection::SQLFreeHandle(SQLSMALLINT, SQLHANDLE in_handle)
{
    Connection* connection = m_environment.FindConnectionByHandle(in_handle);
    // An unknown handle and a connection already removed both end in InvalidConn.
    std::unique_ptr<Connection> removed = connection ? m_environment.RemoveConnection(connection) : nullptr;
    if (!removed)
    {
        CORVO_THROW(ODBCInternalException("InvalidConn"));
    }
    // The handle is read first, because removed is destroyed before the handle is unregistered.
    const SQLHANDLE handle = removed->GetHandle();
    removed.reset();
    UnregisterConnectionHandle(handle);
    // The state changes only when the count reaches zero. Freeing one of two connections leaves a
    // count of 1 and keeps the state; freeing the last gives back EnvironmentState1Allocated.
    if (0 != m_environment.GetConnectionCount())
        return nullptr;
    return std::make_unique<EnvironmentState1Allocated>(m_environment);
}

void EnvironmentState2Connection::SQLSetEnvAttr(SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    // Environment attributes cannot change while connections exist.
    CORVO_THROW(ErrorException(DIAG_FUNC_SQNCE_ERR, ODBC_ERROR, "FuncSeqErr"));
}

// ---- The environment ------------------------------------------------------------------------------

Environment::Environment(std::unique_ptr<DSI::IEnvironment> in_environment)
    : m_dsiEnvironment(std::move(in_environment)), m_state(std::make_unique<EnvironmentState1Allocated>(*this)),
      m_log(m_dsiEnvironment->GetEnvironmentLog()), m_diagManager(GetMessageSource())
{
    // Created in the body, after every initializer has run, since the attributes are given the
    // environment itself.
    m_attributes = std::make_unique<EnvironmentAttributes>(*this);
}

Environment::~Environment()
{
    // The driver manager frees connections first; what is left goes with its handle, once the
    // calls inside have left.
    std::vector<WithdrawnHandle> withdrawn;
    // Every handle is withdrawn in one pass and only then waited on, all before any connection is
    // destroyed.
    for (std::unique_ptr<Connection>& connection : m_connections)
        WithdrawHandle(connection.get(), withdrawn);
    for (const WithdrawnHandle& handle : withdrawn)
        handle.WaitForCalls();
    for (std::unique_ptr<Connection>& connection : m_connections)
    {
        const SQLHANDLE handle = connection->GetHandle();
        connection.reset();
        // A connection that never received a handle has nothing to unregister.
        if (INVALID_HANDLE_VALUE != handle)
            UnregisterConnectionHandle(handle);
    }
    m_connections.clear();
    // The data-engine environment goes last, since the connections, the state and the attributes
    // were built on it.
    m_state.reset();
    m_attributes.reset();
    m_dsiEnvironment.reset();
}

SharedPtr<IMessageSource> Environment::GetMessageSource()
{
    // Called from the constructor's initializer for m_diagManager. It relies on m_log and
    // m_dsiEnvironment already being set, which their earlier declaration order ensures.
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, "Environment", "GetMessageSource");
    SharedPtr<IMessageSource> source;
    m_dsiEnvironment->GetMessageSource(source);
    return source;
}

void Environment::SwapState(std::unique_ptr<EnvironmentState> in_next)
{
    // A null state keeps the current one.
    if (in_next && (in_next.get() != m_state.get()))
        m_state = std::move(in_next);
}

SQLRETURN Environment::HandleEntryException(const char* in_function, bool in_isAllocation)
{
    try
    {
        // Rethrows the exception being handled so it can be sorted by type; this works only inside
        // a catch handler, as in RunEntry.
        throw;
    }
    catch (const NoDataException&)
    {
        // For an allocation, a no-data, ErrorException or bad_alloc failure falls through to the
        // general error below. A failed connection allocation therefore always reports
        // DIAG_GENERAL_ERROR.
        if (!in_isAllocation)
            return SQL_NO_DATA;
    }
    catch (ErrorException& e)
    {
        if (!in_isAllocation)
        {
            // The exception's own diagnostic is posted unchanged.
            m_diagManager.PostError(e);
            LogError(m_log, in_function, e);
            return SQL_ERROR;
        }
    }
    catch (const std::bad_alloc&)
    {
        if (!in_isAllocation)
        {
            ErrorException error(DIAG_MEMORY_ALLOCATION_ERROR, ODBC_ERROR, "MemAllocErr");
            m_diagManager.PostError(error);
            LogError(m_log, in_function, error);
            return SQL_ERROR;
        }
    }
    catch (...)
    {}
    // Any other failure, and every failure of an allocation: a general error carrying its text.
    ErrorException error(
        DIAG_GENERAL_ERROR,
        LocalizableDiagnostic(ODBC_ERROR, corvo_wstring("GenErr1"),
                              LocalizableStringVec{ErrorException::GetCurrentExceptionAsLocalizableDiagnostic(0)}));
    // Posted after the catch handlers end, with the current exception's text captured while it was
    // still being handled.
    m_diagManager.PostError(error);
    LogError(m_log, in_function, error);
    return SQL_ERROR;
}

template <typename Body>
SQLRETURN Environment::RunEntry(const char* in_function, bool in_isAllocation, Body&& in_body, bool in_locked)
{
    // The call's own records, apart from another thread's call on the environment.
    DiagManager::CallScope call(m_diagManager);
    try
    {
        CORVO_LOG_FUNCTION_ENTRANCE(m_log, NS, "Environment", in_function);
        // Records from an earlier call are cleared before the body runs.
        m_diagManager.Clear();
        std::optional<CriticalSectionLock> lock;
        // The lock is taken inside the try, so a failure to lock also becomes a return code. It is
        // released before the catch runs, so errors are posted without holding it.
        if (in_locked)
            lock.emplace(m_environmentLock);
        return in_body();
    }
    catch (...)
    {
        try
        {
            return HandleEntryException(in_function, in_isAllocation);
        }
        catch (...)
        {
            // Not even the record could be posted.
            Impl::TraceCurrentException(in_function, __FILE__, __LINE__);
            return SQL_ERROR;
        }
    }
}

SQLRETURN Environment::SQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle)
{
    // true: an allocation's failures are all reported as the general error.
    return RunEntry("SQLAllocHandle", true, [&] {
        if (nullptr == out_outputHandle)
        {
            // A null output pointer fails before the state is asked.
            CORVO_THROW(ErrorException(static_cast<DiagState>(69), ODBC_ERROR, "InvalidNullPtr"));
        }
        auto [next, result] = m_state->SQLAllocHandle(in_handleType, in_inputHandle, out_outputHandle);
        SwapState(std::move(next));
        // A success is upgraded to SQL_SUCCESS_WITH_INFO when warnings were posted on the
        // environment during the call.
        return ((SQL_SUCCESS == result) && m_diagManager.HasWarning()) ? SQL_SUCCESS_WITH_INFO : result;
    });
}

SQLRETURN Environment::SQLEndTran(SQLSMALLINT in_completionType)
{
    // The state runs without the environment's lock (its ends wait for its connections' queries,
    // EndAllConnections); it stays alive for the call even when a free beside it replaces it.
    return RunEntry(
        "SQLEndTran", false,
        [&] {
            std::shared_ptr<EnvironmentState> state;
            {
                CriticalSectionLock lock(m_environmentLock);
                // Copied under the lock, so reading m_state does not race with SwapState in
                // another thread.
                state = m_state;
            }
            auto [next, result] = state->SQLEndTran(in_completionType);
            // A returned state is installed under the lock again; null keeps the current one.
            if (next)
            {
                CriticalSectionLock lock(m_environmentLock);
                SwapState(std::move(next));
            }
            return ((SQL_SUCCESS == result) && m_diagManager.HasWarning()) ? SQL_SUCCESS_WITH_INFO : result;
        },
        false);
}

SQLRETURN Environment::SQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    return RunEntry("SQLFreeHandle", false, [&] {
        // The state's answer decides what follows. Null keeps the state; after the last connection
        // is freed, EnvironmentState1Allocated takes over.
        SwapState(m_state->SQLFreeHandle(in_handleType, in_handle));
        return SQL_SUCCESS;
    });
}

SQLRETURN Environment::SQLGetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                     SQLINTEGER* out_stringLength)
{
    return RunEntry("SQLGetEnvAttr", false, [&] {
        CORVO_LOG_INFO(m_log, NS, "Environment", "SQLGetEnvAttr", "Attribute: %s (%d)",
                       EnvironmentAttributeName(in_attribute), static_cast<int>(in_attribute));
        m_state->SQLGetEnvAttr(in_attribute, out_value, in_bufferLength, out_stringLength);
        // Like every entry, this reports warnings posted on the environment as
        // SQL_SUCCESS_WITH_INFO.
        return m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    });
}

SQLRETURN Environment::SQLSetEnvAttr(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength)
{
    return RunEntry("SQLSetEnvAttr", false, [&] {
        CORVO_LOG_INFO(m_log, NS, "Environment", "SQLSetEnvAttr", "Attribute: %s (%d)",
                       EnvironmentAttributeName(in_attribute), static_cast<int>(in_attribute));
        m_state->SQLSetEnvAttr(in_attribute, in_value, in_stringLength);
        return m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    });
}

void Environment::BeginTransaction(Connection& in_connection)
{
    CriticalSectionLock lock(m_transactionLock);
    // The multiple-transactions check applies only while another transaction is counted; with a
    // count of 0 it is skipped.
    if (m_transactionCount > 0)
    {
        const AttributeData* multiple = in_connection.GetInfoProperty(SQL_MULTIPLE_ACTIVE_TXN);
        // Only a wide-string value exactly equal to Y allows it. A missing property, any other
        // type or any other value refuses.
        if ((nullptr == multiple) || (ATTR_WSTRING != multiple->GetAttributeType()) ||
            (multiple->GetWStringValue() != corvo_wstring(u"Y")))
        {
            CORVO_THROW(ODBCInternalException("MultipleTransNotSupported"));
        }
    }
    // This is checked after the multiple-transactions check. A connection failing both, while
    // another transaction is open, gets the multiple-transactions error.
    if (!in_connection.IsTransactionSupported())
    {
        CORVO_THROW(ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "TransNotSupported"));
    }
    // Counted only once both checks have passed.
    ++m_transactionCount;
}

void Environment::EndTransaction()
{
    CriticalSectionLock lock(m_transactionLock);
    // The count never goes below zero; an end with a count of 0 does nothing.
    if (m_transactionCount > 0)
        --m_transactionCount;
}

corvo_int32 Environment::GetTransactionCount()
{
    CriticalSectionLock lock(m_transactionLock);
    return m_transactionCount;
}

SQLRETURN Environment::EndAllConnections(SQLSMALLINT in_completionType)
{
    // Each listed connection is held as a call on it holds it, counted in on its handle while the
    // lock keeps it listed: its free waits for its end. The ends run with the lock released, since
    // each may wait for a query running on its connection, and the environment's other connections
    // are allocated, connected and freed meanwhile. One being freed already has nothing to end.
    struct Held
    {
        Connection* m_connection;
        HandleSlot* m_slot;
        // Filled in by Enter and handed back to Leave for the same slot.
        uint32_t m_generation;
    };
    struct HeldList
    {
        std::vector<Held> m_held;
        // Leaves any slot still held when an end throws. The loop below nulls each slot it has
        // left, so no slot is left twice.
        ~HeldList()
        {
            for (const Held& held : m_held)
            {
                if (nullptr != held.m_slot)
                    held.m_slot->Leave(held.m_generation);
            }
        }
    } list;
    {
        CriticalSectionLock lock(m_environmentLock);
        list.m_held.reserve(m_connections.size());
        for (const std::unique_ptr<Connection>& connection : m_connections)
        {
            Held held{connection.get(), connection->GetSlot(), 0};
            // A connection without a slot is kept and needs no leave. A null from Enter drops the
            // connection from the list.
            if ((nullptr == held.m_slot) || (nullptr != held.m_slot->Enter(HANDLE_CONNECTION, held.m_generation)))
                list.m_held.push_back(held);
        }
    }
    // As ODBC's environment commit: every connection is tried, and the call succeeds only where
    // each did; the failed connections' records say why.
    SQLRETURN result = SQL_SUCCESS;
    size_t failed = 0;
    for (Held& held : list.m_held)
    {
        // A connection with no open transaction is not ended, but its slot is still left.
        if (held.m_connection->IsInTransaction())
        {
            const SQLRETURN ended = held.m_connection->SQLEndTran(SQL_HANDLE_ENV, in_completionType);
            // For example, three connections answering SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and
            // SQL_ERROR give failed 1, and the call returns SQL_ERROR. Without the error, the call
            // would return SQL_SUCCESS_WITH_INFO.
            if (!SQL_SUCCEEDED(ended))
                ++failed;
            else if (SQL_SUCCESS != ended)
                result = SQL_SUCCESS_WITH_INFO;
        }
        if (nullptr != held.m_slot)
            held.m_slot->Leave(held.m_generation);
        // Nulling the slot keeps HeldList's destructor from leaving it a second time.
        held.m_slot = nullptr;
    }
    if (0 == failed)
        return result;
    // The count of failed connections is the record's only argument, so failed 2 gives the text 2.
    m_diagManager.PostError(ErrorException(static_cast<DiagState>(44) /* 25S01 */, ODBC_ERROR, u"EnvEndTranFailed",
                                           std::vector<corvo_wstring>{corvo_wstring(std::to_string(failed))}));
    return SQL_ERROR;
}

SQLRETURN Environment::CommitAllConnections()
{
    return EndAllConnections(SQL_COMMIT);
}

SQLRETURN Environment::RollbackAllConnections()
{
    return EndAllConnections(SQL_ROLLBACK);
}

void Environment::AddConnection(std::unique_ptr<Connection> in_connection)
{
    CriticalSectionLock lock(m_environmentLock);
    // Appended under the lock, so it cannot race with EndAllConnections building its list or with
    // a lookup.
    m_connections.push_back(std::move(in_connection));
}

std::unique_ptr<Connection> Environment::RemoveConnection(Connection* in_connection)
{
    CriticalSectionLock lock(m_environmentLock);
    auto it =
        std::find_if(m_connections.begin(), m_connections.end(),
                     [&](const std::unique_ptr<Connection>& in_entry) { return in_entry.get() == in_connection; });
    // A pointer that is not listed gives null and leaves the list unchanged.
    if (it == m_connections.end())
        return nullptr;
    std::unique_ptr<Connection> removed = std::move(*it);
    m_connections.erase(it);
    return removed;
}

Connection* Environment::FindConnectionByHandle(SQLHANDLE in_handle)
{
    CriticalSectionLock lock(m_environmentLock);
    for (const std::unique_ptr<Connection>& connection : m_connections)
    {
        // A null handle never matches, whatever handles the connections hold.
        if ((nullptr != in_handle) && (connection->GetHandle() == in_handle))
            return connection.get();
    }
    return nullptr;
}

std::size_t Environment::GetConnectionCount()
{
    CriticalSectionLock lock(m_environmentLock);
    // The size is read under the lock, so a concurrent add or remove cannot tear it; it may be
    // stale once the lock is released.
    return m_connections.size();
}
} // namespace Corvo::ODBC
