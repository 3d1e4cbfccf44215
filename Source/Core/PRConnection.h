// The Trino driver's DSI connection: reads the keys, probes the server, and keeps the parts that
// every statement of the connection shares: the keys record, the authentication state and the
// session.
#pragma once

#include "Core/DSCommonConnection.h"
#include "Core/DSLogger.h"
#include "ConditionVariable.h"
#include "CriticalSection.h"
#include "PRCacheAccessToken.h"
#include "PRConnectionSettings.h"
#include "PRKerberos.h"
#include "PRSessionState.h"
#include "PRTransactionKeeper.h"
#include "RESTAuthState.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Corvo::Presto {
class PRConnection : public Corvo::DriverSupport::DSCommonConnection, public IPRTransactionKeeper
{
public:
    PRConnection(Corvo::DSI::IEnvironment* in_environment, Corvo::Support::ICredentials* in_credentials);
    ~PRConnection() override;

    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    std::unique_ptr<Corvo::DSI::IStatement> CreateStatement() override;
    void Disconnect() override;
    Corvo::Support::AttributeData* GetCustomProperty(int32_t in_key) override;
    int32_t GetCustomPropertyType(int32_t in_key) override;
    Corvo::Support::ILogger* GetConnectionLog() override;
    bool IsCustomProperty(int32_t in_key) override;
    void SetCustomProperty(int32_t in_key, Corvo::Support::AttributeData* in_value) override;
    Corvo::Support::AttributeData* GetProperty(int32_t in_key) override;
    void SetProperty(int32_t in_key, Corvo::Support::AttributeData* in_value) override;
    // With AutoCommit=1 manual-commit mode is replaced by auto-commit (01S02).
    bool IsValueSupported(int32_t in_key, const Corvo::Support::AttributeData& in_value) override;
    Corvo::Support::AttributeData* GetClosestSupportedValue(int32_t in_key,
                                                            const Corvo::Support::AttributeData& in_value) override;
    void ToNativeSql(const Corvo::Support::corvo_wstring& in_sql,
                     Corvo::Support::corvo_wstring& out_nativeSql) override;
    void SetTransactionStateListener(Corvo::DSI::ITransactionStateListener* in_listener) override;
    // The DSN dialog can be shown: a display, the window library and the thread that may use it.
    bool ShouldPromptDialog(const Corvo::DSI::ConnectionSettingsRequest& in_request) override;
    using Corvo::DriverSupport::DSCommonConnection::PromptDialog;
    // The DSN dialog in connection-dialog mode over the settings; false when the user cancels.
    bool PromptDialog(const Corvo::DSI::DSIConnSettingResponseMap& in_missing,
                      Corvo::DSI::DSIConnSettingRequestMap& io_settings, void* in_parentWindow,
                      int32_t in_promptType) override;

    Corvo::DriverSupport::DSLogger* GetDSLogger() override;
    void HandleConnect(const Corvo::DSI::DSIConnSettingRequestMap& in_settings) override;
    void HandleDoReset() override;
    void HandleUpdateConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                        Corvo::DSI::DSIConnSettingResponseMap& out_response) override;
    void ReadIgnoreTransactions(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                const Corvo::DriverSupport::DSConnectionSettingProperties& in_options) override;
    void VerifyIgnoreTransactions(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                  Corvo::DSI::DSIConnSettingResponseMap& out_response) override;

    // Told by the statements when the server started or ended a transaction.
    void NotifyBeginTransaction();
    void NotifyEndTransaction(bool in_committed);
    // A COMMIT or ROLLBACK failed, the driver's or the application's: the server keeps no
    // transaction after either, so the connection forgets it and tells the ODBC layer it ended.
    void ForgetFailedTransaction() noexcept;

    // Runs one statement to its end for the connection (transactions).
    void ExecuteDirect(const std::string& in_sql);

    // A query of the connection reported this update type: statements that change data mark the
    // open transaction as holding writes.
    void NoteUpdateType(std::string_view in_updateType);

    std::string QueryStarting(const RESTInterrupt& in_interrupt) override;
    void QueryEnded(const std::string& in_transactionId) override;
    PRQueryEnding ChooseEnding(const std::string& in_transactionId) override;
    void RenewTransaction(const std::string& in_transactionId) noexcept override;

    PRConnectionSettings& GetSettings() { return m_settings; }
    PRSessionState& GetSessionState() { return m_session; }
    RESTAuthState& GetAuthState() { return m_auth; }
    std::int64_t GetNextStatementId() { return m_session.GetNextStatementId(); }

    void LogSettings();

private:
    void SetConnectionPropertyValues();
    void SetProductProperties();
    void SetUInt32(int32_t in_key, std::uint32_t in_value);
    // START TRANSACTION with the isolation level and access mode of the connection's properties.
    std::string StartTransactionText();
    // COMMIT or ROLLBACK, after which the transaction is over in any case.
    void EndTransaction(bool in_commit);
    // The application's own transaction is over (transaction lock): SQL_ATTR_AUTOCOMMIT reads the
    // commit mode in force after it.
    void RestoreCommitMode();
    // 0 when the property has no value.
    std::uint32_t GetUInt32Property(int32_t in_key);
    // The token of the cache into the authentication state, under the process-wide lock of cache
    // reads.
    void FetchCachedAccessToken();
    // Stores the connection's token for the server, to expire when it does (a JWT's "exp"), else in
    // ten years.
    void StoreAccessTokenInCache();
    // Removes a cached token that the server refused while connecting.
    void ForgetRefusedCachedToken();

    std::unique_ptr<Corvo::DriverSupport::DSLogger> m_log;
    // The transaction's bookkeeping; queries that start during a renewal wait on it.
    Corvo::Support::ConditionVariable m_transactionLock;
    // The keys and what the connect learned of the server; the authentication state; each as the
    // connect left it, for a reset.
    PRConnectionSettings m_settings;
    PRConnectionSettings m_savedSettings;
    RESTAuthState m_auth;
    RESTAuthState m_savedAuth;
    PRSessionState m_session;
    // Built anew at every connect, whatever the authentication type.
    std::unique_ptr<PRCacheAccessToken> m_tokenCache;
    PRKerberosLogin m_kerberos;
    std::map<int32_t, std::unique_ptr<Corvo::Support::AttributeData>> m_customPropertyValues;
    std::map<int32_t, int32_t> m_customPropertyTypes;
    bool m_inDriverTransaction = false;
    // A transaction the application began with its own START TRANSACTION outside one of the
    // driver's (transaction lock): its end brings back the commit mode below.
    bool m_inApplicationTransaction = false;
    // The SQL_ATTR_AUTOCOMMIT value in force once the application's transaction ends: on, unless
    // the application set it off meanwhile (transaction lock).
    std::uint32_t m_autoCommitAfterApplicationTransaction = 1;
    bool m_endRequested = false;
    // Connected with AutoCommit=1: every statement commits at once whatever SQL_ATTR_AUTOCOMMIT asks.
    std::atomic<bool> m_forcesAutoCommit{false};
    // The queries running in m_trackedTransactionId and whether it holds writes (transaction lock).
    std::string m_trackedTransactionId;
    int m_openQueries = 0;
    bool m_transactionHasWrites = false;
    // Between a CANCEL_AND_RENEW answer and the end of its RenewTransaction (transaction lock).
    bool m_isRenewing = false;
    Corvo::DSI::ITransactionStateListener* m_listener = nullptr;
};
} // namespace Corvo::Presto
