// What the data engine takes from its statement: the REST clients, the connection's settings,
// the log and warning listener, and the statement's hooks. Built by the statement (or a test).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <rapidjson/document.h>

#include "PRQueryClient.h"

namespace Corvo::DSI {
class IStatement;
}

namespace Corvo::Presto {
class IPRTransactionKeeper;
class PrestoAPI;
struct PRConnectionSettings;
class PRSessionState;
struct PRStatementOrigin;

struct PRStatementContext
{
    // Log, warning listener and the connection's type factories.
    DSI::IStatement* m_statement = nullptr;
    PrestoAPI* m_api = nullptr;
    // A second client for cancels, so that a cancel need not wait for the request in flight;
    // null: the statement's client. Kept alive by whoever holds a copy of the context.
    PrestoAPI* m_cancelApi = nullptr;
    std::shared_ptr<PrestoAPI> m_cancelApiOwner;
    PRConnectionSettings* m_settings = nullptr;
    // The connection's session (the catalog functions' default catalog and schema).
    PRSessionState* m_session = nullptr;
    // The connection's next statement number (names of server-side prepared statements).
    std::function<int64_t()> m_nextStatementId;
    // Answers that carry "updateType" (transactions, prepared statements in the body).
    std::function<void(const rapidjson::Value&)> m_processUpdateType;
    // The application's COMMIT or ROLLBACK failed, which ends the transaction on the server too.
    std::function<void()> m_transactionEndFailed;
    // The connection, which keeps the application's transaction when a query of it is left early;
    // null: queries left early are cancelled.
    IPRTransactionKeeper* m_transactions = nullptr;
    // The statement's interrupt (SQLCancel) and query timeout, shared by all its requests.
    PRStopControl m_stop;
    // The application's statement, into whose text the server's error positions are mapped; null
    // for statements of the driver's own.
    std::shared_ptr<const PRStatementOrigin> m_origin;
};

} // namespace Corvo::Presto
