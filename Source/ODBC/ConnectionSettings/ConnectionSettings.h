// The key/value settings of one connection attempt, carried through SQLConnect, SQLDriverConnect
// and SQLBrowseConnect: built from the arguments or a connection string, completed from the DSN
// entry of odbc.ini, checked with the data-engine connection for what it still requires, and
// written back as the browse request string or the output connection string.
#pragma once

#include <memory>
#include <set>

#include <sql.h>

#include "ConfigurationMap.h"
#include "ConnectionSetting.h"
#include "DSIConnSettings.h"
#include "ILogger.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IConnection;
class ODBCSemantics;
} // namespace Corvo::DSI

namespace Corvo::ODBC {
class DiagManager;
using Corvo::Support::corvo_wstring;
using TextMap = Corvo::Support::CaseInsensitiveMap<Corvo::Support::Variant>;
using SettingMap = Corvo::Support::CaseInsensitiveMap<Corvo::Support::ConnectionSetting>;

// What the settings reach through their connection.
struct ConnectionSettingsContext
{
    DSI::IConnection* m_dsiConnection = nullptr;
    DiagManager* m_diagManager = nullptr;
    Support::ILogger* m_log = nullptr;
    // Null gives the neutral answers of the base semantics.
    DSI::ODBCSemantics* m_semantics = nullptr;
};

// The request through which the data-engine connection reads and edits the settings.
class ODBCConnectionSettingsRequest : public DSI::ConnectionSettingsRequest
{
public:
    ODBCConnectionSettingsRequest(TextMap* io_master, const TextMap* in_odbcSection, const TextMap& in_userInput);
    ODBCConnectionSettingsRequest(ODBCConnectionSettingsRequest&&) = default;
    ~ODBCConnectionSettingsRequest() = default;

    // A changed value counts as the user's.
    void SetSetting(const corvo_wstring& in_key, const Support::Variant& in_value) override;
    const DSI::DSIConnSettingRequestMap& GetConnectionSettings() const override { return *m_master; }
    const DSI::DSIConnSettingRequestMap& GetOdbcSectionSettings() const override { return *m_odbcSection; }
    bool HasOdbcSectionSettings() const override { return true; }
    // Whether the user gave the key.
    bool ContainsSetting(const corvo_wstring& in_key) const override;
    void RemoveSetting(const corvo_wstring& in_key) override;
    bool IsOdbcLayerRequest() const override { return true; }

private:
    TextMap* m_master;
    const TextMap* m_odbcSection;
    std::set<corvo_wstring, Support::ConfigurationKeyLess> m_userKeys;
};

class ConnectionSettings
{
public:
    // Empty and cleared; only for Clone.
    explicit ConnectionSettings(const ConnectionSettingsContext& in_context);
    // SQLConnect: the data source, and the user and password unless they are NULL.
    ConnectionSettings(const ConnectionSettingsContext& in_context, const corvo_wstring& in_dataSource,
                       const corvo_wstring& in_user, const corvo_wstring& in_password);
    // SQLDriverConnect and the first SQLBrowseConnect call.
    ConnectionSettings(const ConnectionSettingsContext& in_context, const corvo_wstring& in_connectionString);
    ~ConnectionSettings();

    void LoadSettings(const corvo_wstring& in_connectionString);
    void InitializeFromDSN(const corvo_wstring& in_dataSource);
    // Drops an empty UID or PWD of the connection string where the ODBC semantics ignore them.
    void OmitEmptyCredentials();
    // True when the section is [ODBC].
    bool LoadFromOdbcIni(const corvo_wstring& in_section, TextMap& io_settings);

    // One exchange with the data-engine connection; 08001 when it asks again for a given setting.
    void UpdateSettings();
    // 0, or 100 when the user cancelled the dialog.
    SQLRETURN UpdateSettingsWithDialog(void* in_windowHandle, SQLUSMALLINT in_driverCompletion);
    // The settings of a further browse call; false (nothing changed) when they do not answer the
    // request.
    bool AddAdditionalSettings(const corvo_wstring& in_connectionString);
    bool CheckRequestCSMap(const TextMap& in_settings);
    void MergeMapContents(DSI::DSIConnSettingResponseMap& io_response);

    void RemoveExceptDSNOrDriver();
    void RemoveCredentials();

    // The output connection string; refused while a required setting is outstanding.
    corvo_wstring GetResultConnectionString();
    // Writes the browse request (false) or the output connection string (true) into the
    // application's buffer, in characters; out_truncated tells whether it was cut.
    bool GetOutConnectionString(SQLWCHAR* out_buffer, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length,
                                bool& out_truncated);
    corvo_wstring GetMissingRequiredSettingsAsString() const;
    corvo_wstring GetMissingRequiredCredentialsAsString() const;

    bool IsRequiredUnknownSettingsEmpty() const { return m_requiredUnknownSettings.empty(); }
    bool IsSettingClear() const { return m_isSettingClear; }
    bool UsesDriverKeyword() const { return m_useDriverKeyword; }

    ODBCConnectionSettingsRequest MakeSettingsRequest();
    std::unique_ptr<ConnectionSettings> Clone() const;
    ConnectionSettings& operator=(const ConnectionSettings& in_other);

    const TextMap& GetMasterSettings() const { return m_masterSettings; }
    const TextMap& GetUserInputSettings() const { return m_userInputSettings; }
    const SettingMap& GetRequiredSettings() const { return m_requiredUnknownSettings; }
    const SettingMap& GetOptionalSettings() const { return m_optionalUnknownSettings; }

private:
    void ClearSettings();
    void ClearOutstandingSettings();
    void AddMissingMasterSettings(const TextMap& in_settings);
    void CopyDialogInputSettings(const ODBCConnectionSettingsRequest& in_request);
    bool CompareRequestResponseMaps(const TextMap& in_request, const DSI::DSIConnSettingResponseMap& in_response,
                                    corvo_wstring& io_keys);
    SQLRETURN UpdateSettingsWithDialogHelper(void* in_windowHandle, bool in_requiredOnly,
                                             ODBCConnectionSettingsRequest& io_request,
                                             DSI::DSIConnSettingResponseMap& io_response);
    corvo_wstring ComposeOutputString();
    int32_t CaseBehaviour() const;
    // The value as a log line may show it.
    std::string ForLog(const corvo_wstring& in_key, const corvo_wstring& in_value, bool in_mayBeSensitive = true) const;
    void Dump(const TextMap& in_settings, const char* in_function, const char* in_label,
              bool in_mayBeSensitive = true) const;

    ConnectionSettingsContext m_context;
    TextMap m_masterSettings;
    SettingMap m_requiredUnknownSettings;
    SettingMap m_optionalUnknownSettings;
    TextMap m_userInputSettings;
    TextMap m_odbcSectionSettings;
    bool m_isSettingClear = true;
    bool m_useDriverKeyword = true;
};
} // namespace Corvo::ODBC
