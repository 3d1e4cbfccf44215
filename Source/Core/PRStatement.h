// The Trino driver's DSI statement: owns the statement's REST client for its whole life and
// applies the session changes its answers announce.
#pragma once

#include "DSIStatement.h"
#include "IDataEngine.h"
#include "PrestoAPI.h"
#include "RESTInterrupt.h"

#include <rapidjson/document.h>

#include <memory>

namespace Corvo::Presto {
class PRConnection;
struct PRConnectionSettings;
class PRStatement;

// The data engine of a statement. The data engine defines it; until it does, a weak default
// refuses with "PRDataEngineUnavailable".
std::unique_ptr<Corvo::DSI::IDataEngine> CreatePRDataEngine(PRStatement* in_statement);

class PRStatement : public Corvo::DSI::DSIStatement
{
public:
    PRStatement(PRConnection* in_connection, PRConnectionSettings* in_settings);
    ~PRStatement() override;

    std::unique_ptr<Corvo::DSI::IDataEngine> CreateDataEngine() override;

    PrestoAPI& GetPrestoAPI() { return *m_client; }
    PRConnection* GetConnection() { return m_connection; }
    PRConnectionSettings* GetSettings() { return m_settings; }

    // Names of server-side prepared statements: "stmt" and this number.
    std::int64_t GetNextStatementId();

    // For every answer with "updateType": the session's headers were applied by the client
    // already; here the connection hears of transactions, and a server that announces prepared
    // statements in the body has them registered.
    void ProcessUpdateType(const rapidjson::Value& in_document);

    // SQLCancel from another thread: every request and wait of the statement ends at once (HY008).
    void OnCancelRequested() override;
    void ClearCancel() override;
    // Shared by everything the statement runs.
    const std::shared_ptr<RESTInterrupt>& GetInterrupt() const { return m_interrupt; }
    // SQL_ATTR_QUERY_TIMEOUT in seconds; 0: none.
    std::uint64_t GetQueryTimeout();

private:
    std::unique_ptr<PrestoAPI> m_client;
    std::shared_ptr<RESTInterrupt> m_interrupt = std::make_shared<RESTInterrupt>();
    PRConnection* m_connection;
    PRConnectionSettings* m_settings;
};
} // namespace Corvo::Presto
