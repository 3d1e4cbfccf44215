// The base of a driver's DSI connection: the connect sequence every driver built on it shares
// (connection log, file-DSN values, the test configuration, identifier lengths), then the
// driver's own HandleConnect.
#pragma once

#include "Core/DSConnectionUtils.h"
#include "DSIConnection.h"

#include <memory>

namespace Corvo::DriverSupport {
class DSLogger;

class DSCommonConnection : public Corvo::DSI::DSIConnection
{
public:
    explicit DSCommonConnection(Corvo::DSI::IEnvironment* in_environment);
    ~DSCommonConnection() override;

    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    using Corvo::DSI::DSIConnection::Connect;
    void Connect(const Corvo::DSI::DSIConnSettingRequestMap& in_settings) override;
    bool IsSensitiveAttribute(const Corvo::Support::corvo_wstring& in_key) override;
    void DoReset() override;
    using Corvo::DSI::DSIConnection::UpdateConnectionSettings;
    void UpdateConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                  Corvo::DSI::DSIConnSettingResponseMap& out_response) override;

    virtual bool GetIgnoreTransactions() const { return m_ignoreTransactions; }
    virtual DSConnectionSettingProperties MakeSettingProperties() const { return DSConnectionSettingProperties(); }
    virtual DSLogger* GetDSLogger() { return nullptr; }
    virtual void HandleConnect(const Corvo::DSI::DSIConnSettingRequestMap& in_settings) = 0;
    virtual void HandleDoReset() = 0;
    virtual void HandleUpdateConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                                Corvo::DSI::DSIConnSettingResponseMap& out_response) = 0;
    virtual void ReadIgnoreTransactions(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                        const DSConnectionSettingProperties& in_options);
    virtual void VerifyIgnoreTransactions(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                                          Corvo::DSI::DSIConnSettingResponseMap& out_response);

    // Fails the connect on purpose when "ConfigValToTest" names a key: with its value, unless
    // the key holds a secret.
    void TestConfigValue(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                         const DSConnectionSettingProperties& in_options);

protected:
    void SetIdentiferMaxNameLenProperies();

private:
    // The settings to use: in_settings, or a copy with the values the file DSN supplies.
    const Corvo::DSI::DSIConnSettingRequestMap& ReadSettingsValuesFromFileDSN(
        const Corvo::DSI::DSIConnSettingRequestMap& in_settings, const DSConnectionSettingProperties& in_options,
        Corvo::DSI::DSIConnSettingRequestMap& out_merged);
    void ReadMaxNameLen(const Corvo::DSI::DSIConnSettingRequestMap& in_settings,
                        const DSConnectionSettingProperties& in_options, const char16_t* in_key, const char* in_format,
                        Corvo::Support::corvo_wstring& out_value);

    Corvo::Support::corvo_wstring m_maxCatalogNameLen;
    Corvo::Support::corvo_wstring m_maxSchemaNameLen;
    Corvo::Support::corvo_wstring m_maxTableNameLen;
    Corvo::Support::corvo_wstring m_maxColumnNameLen;
    bool m_ignoreTransactions = false;
};
} // namespace Corvo::DriverSupport
