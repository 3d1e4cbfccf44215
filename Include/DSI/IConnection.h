// The driver-side connection behind an ODBC connection handle: connected by the ODBC layer with
// the merged settings, asked for properties (SQLGetInfo, connection attributes) and for
// statements, and the owner of the type-support objects its statements convert with.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DSIConnSettings.h"
#include "IDiagnosticSink.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "SharedPtr.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::Support {
class SqlConverterFactory;
class SqlDataFactory;
class SqlDataTypeUtilities;
class SqlTypeMetadataFactory;
class SqlCDataTypeUtilities;
class SqlCTypeMetadataFactory;
class TypeConversionInfo;
class SqlCDataPool;
} // namespace Corvo::Support

namespace Corvo::DSI {
class IEnvironment;
class IStatement;
class DSIMetadataFilterFactory;
class DSISqlToCBulkConverterFactory;

// Implemented by the ODBC layer's transaction manager; the driver's connection tells it of
// transactions the data source begins or ends by itself.
class ITransactionStateListener
{
public:
    virtual ~ITransactionStateListener() = default;
    virtual void NotifyBegin() = 0;
    virtual void NotifyCommit(bool in_byApplication) = 0;
    virtual void NotifyRollback(bool in_byApplication) = 0;
};

// The identifiers of GetConnectionSettingKeys.
enum ConnectionSettingKeyId : int32_t
{
    // The setting that holds the connection's locale.
    CONN_SETTING_LOCALE = 0,
    // The setting whose value becomes the query timeout of new statements.
    CONN_SETTING_QUERY_TIMEOUT = 1,
};

// The first base of IConnection: what the connection shares with the other handles' DSI objects.
class IConnectionBase
{
public:
    virtual ~IConnectionBase() = default;
    virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;
    virtual IDiagnosticSink* GetWarningListener() = 0;
    virtual void SetWarningListener(IDiagnosticSink* in_listener) = 0;
};

class IConnection : public IConnectionBase, public Support::IConversionSettings
{
public:
    using SettingKeyMap = std::map<int32_t, Support::corvo_wstring>;
    using PropertyMap = std::map<int32_t, std::unique_ptr<Support::AttributeData>>;

    // One entry of the keyed settings (GetKeyedSettings); who fills it is the driver's choice.
    struct KeyedSetting
    {
        Support::corvo_wstring m_name;
        uint64_t m_field = 0;
        std::vector<Support::Variant> m_values;
    };
    using KeyedSettingMap = std::map<int32_t, KeyedSetting>;

    ~IConnection() override = default;

    // The map from a setting identifier (ConnectionSettingKeyId) to the settings key that
    // carries it; the default holds {0 -> "LOCALE"} and is one process-wide object.
    virtual const SettingKeyMap& GetConnectionSettingKeys();
    virtual void BeginTransaction() = 0;
    // Empties io_properties (deleting its values) and fills it with clones of every property.
    virtual void CopyProperties(PropertyMap& io_properties) = 0;
    virtual void Commit() = 0;
    // Calls the map form with the request's settings; a driver overrides one of the two.
    virtual void Connect(const ConnectionSettingsRequest& in_request);
    // Throws DSIException "Connect(const ConnectionSettingsRequest& in_connSettingsRequest) must be
    // implemented".
    virtual void Connect(const DSIConnSettingRequestMap& in_settings);
    virtual std::unique_ptr<IStatement> CreateStatement() = 0;
    virtual void Disconnect() = 0;
    virtual Support::AttributeData* GetCustomProperty(int32_t in_key) = 0;
    virtual int32_t GetCustomPropertyType(int32_t in_key) = 0;
    // The "DSN" setting, or an empty (not NULL) string.
    virtual const Support::corvo_wstring& GetDataSourceName() = 0;
    // The locale of the connection's diagnostics.
    virtual const std::string& GetLocale() = 0;
    virtual Support::ILogger* GetConnectionLog() = 0;
    // Owned by the connection.
    virtual DSIMetadataFilterFactory* GetMetadataFilterFactory() = 0;
    // A value the connection would accept instead of an unsupported one, owned by the caller;
    // null refuses the value.
    virtual Support::AttributeData* GetClosestSupportedValue(int32_t in_key, const Support::AttributeData& in_value)
    {
        return nullptr;
    }
    virtual IEnvironment* GetParentEnvironment() = 0;
    // The value stays the connection's, valid until the key is set again; a key without a value
    // throws DSIException "DSIConnPropNotFound".
    virtual Support::AttributeData* GetProperty(int32_t in_key) = 0;
    // A copy of the value (null when it is null), taken where a change of the key on another
    // thread cannot reach it: for the functions that read the connection beside its other calls.
    virtual std::unique_ptr<Support::AttributeData> GetPropertyCopy(int32_t in_key);
    // The type-support objects, owned by the connection.
    virtual DSISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() = 0;
    virtual Support::SqlConverterFactory* GetSqlConverterFactory() = 0;
    virtual Support::SqlDataFactory* GetSqlDataFactory() = 0;
    virtual Support::SqlDataTypeUtilities* GetSqlDataTypeUtilities() = 0;
    virtual Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() = 0;
    virtual Support::SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() = 0;
    virtual Support::SqlCTypeMetadataFactory* GetSqlCTypeMetadataFactory() = 0;
    virtual Support::TypeConversionInfo* GetTypeConversionInfo() = 0;
    virtual Support::SqlCDataPool* GetSqlCDataPool() = 0;
    virtual bool IsCustomProperty(int32_t in_key) = 0;
    // Keys whose values never reach a log.
    virtual bool IsSensitiveAttribute(const Support::corvo_wstring& in_key) = 0;
    // Keys listed in the "CredentialMissing" diagnostic: "UID" and "PWD", in any case.
    virtual bool IsCredentialAttribute(const Support::corvo_wstring& in_key);
    // DSI_CONN_ACCESS_MODE and DSI_CONN_AUTOCOMMIT accept only 0 and 1; everything else is accepted.
    virtual bool IsValueSupported(int32_t in_key, const Support::AttributeData& in_value);
    // Whether the connection dialog may be shown before SQLDriverConnect prompts.
    virtual bool ShouldPromptDialog(const ConnectionSettingsRequest& in_request) { return true; }
    // Copies the request's settings, calls the map form on the copy and, when it answers true,
    // writes every entry of the copy back into the request.
    virtual bool PromptDialog(const DSIConnSettingResponseMap& in_missing, ConnectionSettingsRequest& io_request,
                              void* in_parentWindow, int32_t in_promptType);
    // Throws DSIException "Corvo::DSI::IConnection::PromptDialog not implemented".
    virtual bool PromptDialog(const DSIConnSettingResponseMap& in_missing, DSIConnSettingRequestMap& io_settings,
                              void* in_parentWindow, int32_t in_promptType);
    // Not owned.
    virtual void SetTransactionStateListener(ITransactionStateListener* in_listener) = 0;
    // Restores the default properties and resets the driver's state (SQL_ATTR_RESET_CONNECTION).
    virtual void Reset() = 0;
    virtual void Rollback() = 0;
    // Takes ownership of in_value.
    virtual void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) = 0;
    // Takes ownership of in_value.
    virtual void SetProperty(int32_t in_key, Support::AttributeData* in_value) = 0;
    virtual void ToNativeSql(const Support::corvo_wstring& in_sql, Support::corvo_wstring& out_nativeSql) = 0;
    // Calls the map form with the request's settings.
    virtual void UpdateConnectionSettings(const ConnectionSettingsRequest& in_request,
                                          DSIConnSettingResponseMap& out_missing);
    // Fills out_missing with the settings still needed (empty: the connection can be made).
    // Throws DSIException "UpdateConnectionSettings(...) must be implemented" here.
    virtual void UpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                          DSIConnSettingResponseMap& out_missing);
    // Called with the settings before the output connection string is built.
    virtual void PrepareOutConnectionSettings(DSIConnSettingRequestMap& io_settings) {}
    // SQLCancelHandle while a cancellable connection function runs.
    virtual void Cancel() = 0;
    // At the start of the next connection function after a Cancel.
    virtual void ClearCancel() = 0;
    virtual KeyedSettingMap& GetKeyedSettings() = 0;
    virtual void SetPromptContext(bool in_isPromptAllowed, void* in_parentWindow) = 0;
    // Called once by SetDataAccessApiContext.
    virtual void OnSetDataAccessApiContext(void* in_context) {}

    // The ODBC layer's context for this connection; set once (a second set is a fatal assertion).
    void SetDataAccessApiContext(void* in_context);

private:
    void* m_dataAccessApiContext = nullptr;
};
} // namespace Corvo::DSI
