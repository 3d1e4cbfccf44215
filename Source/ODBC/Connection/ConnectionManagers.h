// The bookkeeping of one connection: the state manager counts statements and open cursors and
// knows whether the connection is connected or in a browse connect, and from that and the
// transaction state picks the state object that carries out each call; the transaction manager
// keeps auto-commit, the open transaction and the end notices still owed to the statements.
#pragma once

#include <cstdint>

#include <sql.h>

#include "CriticalSection.h"
#include "IConnection.h"

namespace Corvo::ODBC {
class Connection;
class ConnectionState;
class Statement;

class ConnectionTransactionManager : public DSI::ITransactionStateListener
{
public:
    explicit ConnectionTransactionManager(Connection& in_connection) : m_connection(in_connection) {}

    bool IsAutoCommit();
    void SetAutoCommit(bool in_isAutoCommit);
    bool IsInTransaction();
    void SetInTransaction(bool in_isInTransaction);
    void GetTransactionState(bool& out_isInTransaction, bool& out_isAutoCommit);
    // An open transaction whose last SQLEndTran failed.
    bool IsSuspended();
    void SetSuspended();
    void ClearSuspended();

    // The implicit begin of manual-commit mode. False when refused; the diagnostic is then posted
    // on the statement (or the connection when none is given).
    bool BeginTransaction(Statement* in_statement);
    void CommitAllTransactions(bool in_flag);
    void RollbackAllTransactions(bool in_flag);
    void NotifyStatementsOfTransactionEnd();

    // What the data-engine connection reports, and what the manager records of its own ends.
    void NotifyBegin() override;
    void NotifyCommit(bool in_flag) override;
    void NotifyRollback(bool in_flag) override;

    bool HasPendingEndNotice();

private:
    void EndTransaction(SQLUSMALLINT in_completionType, bool in_flag);
    // COMMIT (in_commit) or ROLLBACK of the open transaction, then the statements told.
    void EndAllTransactions(bool in_commit, bool in_flag);

    // The state below; a leaf lock, never held across a request to the server.
    Support::CriticalSection m_lock;
    // Held by the implicit begin of manual-commit mode across its request.
    Support::CriticalSection m_beginLock;
    Connection& m_connection;
    SQLUSMALLINT m_lastCompletionType = SQL_ROLLBACK;
    bool m_isAutoCommit = true;
    bool m_isInTransaction = false;
    bool m_hasPendingEndNotice = false;
    bool m_lastEndFlag = false;
    bool m_isSuspended = false;
};

class ConnectionStateManager
{
public:
    explicit ConnectionStateManager(ConnectionTransactionManager& in_transactionManager)
        : m_transactionManager(in_transactionManager)
    {}

    ConnectionState& GetCurrentState();
    bool IsConnected();
    bool IsBrowseConnectInProgress();
    bool HasOpenCursors();
    std::uint64_t GetStatementCount();

    void NotifyConnected();
    void NotifyDisconnected();
    void NotifyBrowseConnectInProgress();
    void NotifyStatementAllocated();
    void NotifyStatementFreed(std::uint64_t in_count);
    void NotifyCursorOpened();
    void NotifyCursorClosed(std::uint64_t in_count);

private:
    Support::CriticalSection m_lock;
    ConnectionTransactionManager& m_transactionManager;
    std::uint64_t m_numChildStatements = 0;
    std::uint64_t m_numOpenedCursors = 0;
    bool m_isConnected = false;
    bool m_isBrowseConnectInProgress = false;
};
} // namespace Corvo::ODBC
