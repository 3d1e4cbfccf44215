#include "Connection/ConnectionManagers.h"

#include <exception>

#include "Connection/Connection.h"
#include "Connection/ConnectionState.h"
#include "Corvo.h"
#include "Environment/Environment.h"
#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "Statement/Statement.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

// ---- Transaction manager -------------------------------------------------------------------------

bool ConnectionTransactionManager::IsAutoCommit()
{
    CriticalSectionLock lock(m_lock);
    return m_isAutoCommit;
}

void ConnectionTransactionManager::SetAutoCommit(bool in_isAutoCommit)
{
    CriticalSectionLock lock(m_lock);
    m_isAutoCommit = in_isAutoCommit;
}

bool ConnectionTransactionManager::IsInTransaction()
{
    CriticalSectionLock lock(m_lock);
    return m_isInTransaction;
}

void ConnectionTransactionManager::SetInTransaction(bool in_isInTransaction)
{
    CriticalSectionLock lock(m_lock);
    m_isInTransaction = in_isInTransaction;
}

void ConnectionTransactionManager::GetTransactionState(bool& out_isInTransaction, bool& out_isAutoCommit)
{
    CriticalSectionLock lock(m_lock);
    out_isInTransaction = m_isInTransaction;
    out_isAutoCommit = m_isAutoCommit;
}

bool ConnectionTransactionManager::IsSuspended()
{
    CriticalSectionLock lock(m_lock);
    return m_isInTransaction && m_isSuspended;
}

void ConnectionTransactionManager::SetSuspended()
{
    CriticalSectionLock lock(m_lock);
    m_isSuspended = true;
}

void ConnectionTransactionManager::ClearSuspended()
{
    CriticalSectionLock lock(m_lock);
    m_isSuspended = false;
}

bool ConnectionTransactionManager::HasPendingEndNotice()
{
    CriticalSectionLock lock(m_lock);
    return m_hasPendingEndNotice;
}

bool ConnectionTransactionManager::BeginTransaction(Statement* in_statement)
{
    // One begin at a time, across its request to the server; the state's lock is never held
    // across a request, so whatever only reads the state never waits for the server. An execution
    // that comes meanwhile waits here and then finds the transaction begun.
    CriticalSectionLock begin(m_beginLock);
    {
        CriticalSectionLock lock(m_lock);
        if (m_isInTransaction || m_isAutoCommit)
            return true;
        m_isSuspended = false;
    }
    DiagManager& diagnostics = in_statement ? in_statement->GetDiagManager() : m_connection.GetDiagManager();
    if (!m_connection.IsTransactionSupported())
    {
        diagnostics.PostError(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "TransNotSupported", -1, -1);
        return false;
    }
    bool begun = false;
    try
    {
        NotifyBegin();
        begun = true;
        m_connection.GetDSIConnection()->BeginTransaction();
    }
    catch (ErrorException& e)
    {
        if (in_statement)
            diagnostics.Clear();
        diagnostics.PostError(e);
        Impl::TraceException("Corvo::ODBC::ConnectionTransactionManager::BeginTransaction", __FILE__, __LINE__, e);
        ILogger* log = m_connection.GetLog();
        if ((nullptr != log) && (log->GetLogLevel() >= LOG_ERROR))
            log->LogError("Corvo::ODBC", "Connection", "BeginTransaction", e);
        if (begun)
            NotifyRollback(false);
        return false;
    }
    return true;
}

void ConnectionTransactionManager::CommitAllTransactions(bool in_flag)
{
    EndAllTransactions(true, in_flag);
}

void ConnectionTransactionManager::RollbackAllTransactions(bool in_flag)
{
    EndAllTransactions(false, in_flag);
}

void ConnectionTransactionManager::EndAllTransactions(bool in_commit, bool in_flag)
{
    // Only the functions that use the connection alone end its transaction, so nothing begins one
    // meanwhile; the state's lock is left for the request to the server. The statements hear of
    // the end after it: each takes its own lock, which comes before this one.
    if (!IsInTransaction())
        return;
    if (!m_connection.IsTransactionSupported())
    {
        CORVO_THROW(ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "TransNotSupported"));
    }
    std::exception_ptr failure;
    try
    {
        if (in_commit)
            m_connection.GetDSIConnection()->Commit();
        else
            m_connection.GetDSIConnection()->Rollback();
    }
    catch (...)
    {
        // A data source whose failed COMMIT or ROLLBACK ends the transaction has told the
        // listener so; the statements hear of it too.
        failure = std::current_exception();
    }
    if (!failure)
        EndTransaction(in_commit ? SQL_COMMIT : SQL_ROLLBACK, in_flag);
    NotifyStatementsOfTransactionEnd();
    if (failure)
        std::rethrow_exception(failure);
}

void ConnectionTransactionManager::NotifyBegin()
{
    CriticalSectionLock lock(m_lock);
    if (m_isInTransaction || m_hasPendingEndNotice)
    {
        CORVO_THROW(ODBCInternalException("InvalidTransState"));
    }
    m_connection.GetParentEnvironment().BeginTransaction(m_connection);
    m_isInTransaction = true;
}

void ConnectionTransactionManager::EndTransaction(SQLUSMALLINT in_completionType, bool in_flag)
{
    CriticalSectionLock lock(m_lock);
    if (!m_isInTransaction)
    {
        CORVO_THROW(ODBCInternalException("InvalidTransState"));
    }
    m_connection.GetParentEnvironment().EndTransaction();
    m_isInTransaction = false;
    m_hasPendingEndNotice = true;
    m_lastCompletionType = in_completionType;
    m_lastEndFlag = in_flag;
}

void ConnectionTransactionManager::NotifyCommit(bool in_flag)
{
    EndTransaction(SQL_COMMIT, in_flag);
}

void ConnectionTransactionManager::NotifyRollback(bool in_flag)
{
    EndTransaction(SQL_ROLLBACK, in_flag);
}

void ConnectionTransactionManager::NotifyStatementsOfTransactionEnd()
{
    SQLSMALLINT completionType = 0;
    bool endFlag = false;
    {
        CriticalSectionLock lock(m_lock);
        if (!m_hasPendingEndNotice)
            return;
        m_hasPendingEndNotice = false;
        completionType = static_cast<SQLSMALLINT>(m_lastCompletionType);
        endFlag = m_lastEndFlag;
    }
    // Without the lock: a statement holds its own lock while it executes, and an execution may
    // tell this manager that the server began or ended a transaction. A statement that executes
    // on another thread meanwhile has no cursor of the ended transaction: its execution sets its
    // state when it ends. A statement freed meanwhile goes once the walk has passed it.
    m_connection.ForEachStatement([&](Statement& io_statement) {
        if (!io_statement.IsExecutingElsewhere())
            io_statement.EndTransaction(completionType, endFlag);
    });
}

// ---- State manager -------------------------------------------------------------------------------

ConnectionState& ConnectionStateManager::GetCurrentState()
{
    CriticalSectionLock lock(m_lock);
    if (m_isConnected)
    {
        bool inTransaction = false;
        bool autoCommit = true;
        m_transactionManager.GetTransactionState(inTransaction, autoCommit);
        // In auto-commit mode an open cursor counts as a transaction in progress.
        if (inTransaction || (autoCommit && (m_numOpenedCursors > 0)))
            return GetConnectionState6();
        if (0 != m_numChildStatements)
            return GetConnectionState5();
        return GetConnectionState4();
    }
    if (m_isBrowseConnectInProgress)
        return GetConnectionState3();
    return GetConnectionState2();
}

bool ConnectionStateManager::IsConnected()
{
    CriticalSectionLock lock(m_lock);
    return m_isConnected;
}

bool ConnectionStateManager::IsBrowseConnectInProgress()
{
    CriticalSectionLock lock(m_lock);
    return m_isBrowseConnectInProgress;
}

bool ConnectionStateManager::HasOpenCursors()
{
    CriticalSectionLock lock(m_lock);
    return m_numOpenedCursors > 0;
}

std::uint64_t ConnectionStateManager::GetStatementCount()
{
    CriticalSectionLock lock(m_lock);
    return m_numChildStatements;
}

void ConnectionStateManager::NotifyConnected()
{
    CriticalSectionLock lock(m_lock);
    m_isConnected = true;
}

void ConnectionStateManager::NotifyDisconnected()
{
    CriticalSectionLock lock(m_lock);
    m_isConnected = false;
    m_isBrowseConnectInProgress = false;
}

void ConnectionStateManager::NotifyBrowseConnectInProgress()
{
    CriticalSectionLock lock(m_lock);
    m_isBrowseConnectInProgress = true;
}

void ConnectionStateManager::NotifyStatementAllocated()
{
    CriticalSectionLock lock(m_lock);
    ++m_numChildStatements;
}

void ConnectionStateManager::NotifyStatementFreed(std::uint64_t in_count)
{
    CriticalSectionLock lock(m_lock);
    CORVO_ASSERT(m_numChildStatements >= in_count);
    m_numChildStatements -= in_count;
}

void ConnectionStateManager::NotifyCursorOpened()
{
    CriticalSectionLock lock(m_lock);
    CORVO_ASSERT(m_numChildStatements);
    ++m_numOpenedCursors;
}

void ConnectionStateManager::NotifyCursorClosed(std::uint64_t in_count)
{
    CriticalSectionLock lock(m_lock);
    CORVO_ASSERT(m_numChildStatements >= in_count);
    CORVO_ASSERT(m_numOpenedCursors >= in_count);
    m_numOpenedCursors -= in_count;
}
} // namespace Corvo::ODBC
