// The base of a driver's connection: the connection properties with their defaults, the
// listeners, the locale, and the per-connection type-support objects. What only a real data
// source can do is pure or refused with "FuncNotSupported".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CriticalSection.h"
#include "DSIConnProperties.h"
#include "IConnection.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

namespace Corvo::DSI {
class DSIConnection : public IConnection
{
public:
    // Without in_setDefaults the connection holds no property until the driver sets them.
    DSIConnection(IEnvironment* in_environment, bool in_setDefaults = true);
    ~DSIConnection() override;

    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
    IDiagnosticSink* GetWarningListener() override { return m_warningListener; }
    void SetWarningListener(IDiagnosticSink* in_listener) override { m_warningListener = in_listener; }

    // The five conversion settings: the connection property equals the uint32 1.
    bool KeepNumStringLeadingZero() const override;
    bool TruncateNumStringZero() const override;
    bool PadLeadingIntervalField() const override;
    bool KeepTimestampStringFractionZero() const override;
    bool KeepTimeStringFractionZero() const override;

    void BeginTransaction() override;
    void CopyProperties(PropertyMap& io_properties) override;
    void Commit() override;
    std::unique_ptr<IStatement> CreateStatement() override = 0;
    void Disconnect() override = 0;
    Support::AttributeData* GetCustomProperty(int32_t in_key) override;
    int32_t GetCustomPropertyType(int32_t in_key) override;
    const Support::corvo_wstring& GetDataSourceName() override;
    const std::string& GetLocale() override;
    Support::ILogger* GetConnectionLog() override;
    DSIMetadataFilterFactory* GetMetadataFilterFactory() override;
    IEnvironment* GetParentEnvironment() override;
    Support::AttributeData* GetProperty(int32_t in_key) override;
    std::unique_ptr<Support::AttributeData> GetPropertyCopy(int32_t in_key) override;
    DSISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() override;
    Support::SqlConverterFactory* GetSqlConverterFactory() override { return m_sqlConverterFactory.get(); }
    Support::SqlDataFactory* GetSqlDataFactory() override { return m_sqlDataFactory.get(); }
    Support::SqlDataTypeUtilities* GetSqlDataTypeUtilities() override { return m_sqlDataTypeUtilities.get(); }
    Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() override { return m_sqlTypeMetadataFactory.get(); }
    Support::SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() override { return m_sqlCDataTypeUtilities.get(); }
    // Applies DSI_CONN_APP_CHAR_ENCODING to the factory the first time after construction or Reset.
    Support::SqlCTypeMetadataFactory* GetSqlCTypeMetadataFactory() override;
    Support::TypeConversionInfo* GetTypeConversionInfo() override { return m_typeConversionInfo.get(); }
    Support::SqlCDataPool* GetSqlCDataPool() override { return m_sqlCDataPool.get(); }
    bool IsCustomProperty(int32_t in_key) override { return false; }
    bool IsSensitiveAttribute(const Support::corvo_wstring& in_key) override;
    void SetTransactionStateListener(ITransactionStateListener* in_listener) override
    {
        m_transactionListener = in_listener;
    }
    void Reset() override;
    void Rollback() override;
    void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) override;
    // DSI_CONN_CURRENT_CATALOG is checked with IsValidCatalog (except while Reset runs); a
    // refused catalog throws InvalidCatalogException "InvalidCurrentCatalog".
    void SetProperty(int32_t in_key, Support::AttributeData* in_value) override;
    void ToNativeSql(const Support::corvo_wstring& in_sql, Support::corvo_wstring& out_nativeSql) override;
    void PrepareOutConnectionSettings(DSIConnSettingRequestMap& io_settings) override {}
    void Cancel() override {}
    void ClearCancel() override {}
    KeyedSettingMap& GetKeyedSettings() override { return m_keyedSettings; }
    void SetPromptContext(bool in_isPromptAllowed, void* in_parentWindow) override;

    // Null: catalog functions fail with "GenErr1" until the metadata layer supplies its factory.
    virtual std::unique_ptr<DSIMetadataFilterFactory> CreateMetadataFilterFactory();
    // The derived connection's part of Reset.
    virtual void DoReset() = 0;
    virtual bool IsValidCatalog(const Support::corvo_wstring& in_catalog) { return true; }
    virtual int32_t IsPromptAllowed() { return m_isPromptAllowed; }
    virtual void* GetParentWindow() { return m_parentWindow; }

    // Looks the key up with the map's own comparator; a miss leaves out_value alone.
    static bool FindSetting(const Support::corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                            const Support::Variant*& out_value);
    // Answers whether the setting is present (and not empty unless in_allowEmpty); otherwise adds
    // an optional (required) setting offering the allowed values ("?" when none are given) to
    // io_missing, unless it holds the key already, and answers false.
    static bool VerifyOptionalSetting(const Support::corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                      DSIConnSettingResponseMap& io_missing, bool in_allowEmpty);
    static bool VerifyOptionalSetting(const Support::corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                      const std::vector<Support::Variant>& in_allowedValues,
                                      DSIConnSettingResponseMap& io_missing, bool in_allowEmpty);
    static bool VerifyRequiredSetting(const Support::corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                      DSIConnSettingResponseMap& io_missing, bool in_allowEmpty);
    static bool VerifyRequiredSetting(const Support::corvo_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                                      const std::vector<Support::Variant>& in_allowedValues,
                                      DSIConnSettingResponseMap& io_missing, bool in_allowEmpty);

protected:
    // The lock of the properties: their map and each value's replacement. A leaf lock, but for
    // GetPropertyCopy, which holds it across the virtual GetProperty.
    Support::CriticalSection& GetPropertyLock() const { return m_propertyLock; }
    // Every default through the virtual SetProperty, so that an override sees them.
    void SetDefaultPropertyValues();
    // Keeps the entries named by GetConnectionSettingKeys, and "DSN".
    void StoreConnectionSettings(const DSIConnSettingRequestMap& in_settings);

private:
    void ReadLocaleSetting();
    bool IsUInt32One(int32_t in_key) const;

    DSIConnSettingRequestMap m_settings;
    mutable Support::CriticalSection m_propertyLock;
    std::map<int32_t, std::unique_ptr<Support::AttributeData>> m_properties;
    IEnvironment* m_environment;
    ITransactionStateListener* m_transactionListener = nullptr;
    std::string m_locale;
    bool m_isLocaleRead = false;
    KeyedSettingMap m_keyedSettings;
    std::unique_ptr<DSISqlToCBulkConverterFactory> m_bulkConverterFactory;
    int32_t m_isPromptAllowed = 0;
    void* m_parentWindow = nullptr;
    IDiagnosticSink* m_warningListener = nullptr;
    Support::CriticalSection m_lock;
    // The type-support objects, destroyed in the reverse order.
    std::unique_ptr<Support::SqlConverterFactory> m_sqlConverterFactory;
    std::unique_ptr<Support::SqlDataFactory> m_sqlDataFactory;
    std::unique_ptr<Support::SqlDataTypeUtilities> m_sqlDataTypeUtilities;
    std::unique_ptr<Support::SqlTypeMetadataFactory> m_sqlTypeMetadataFactory;
    std::unique_ptr<Support::SqlCDataTypeUtilities> m_sqlCDataTypeUtilities;
    std::unique_ptr<Support::SqlCTypeMetadataFactory> m_sqlCTypeMetadataFactory;
    std::unique_ptr<Support::SqlCDataPool> m_sqlCDataPool;
    std::unique_ptr<Support::TypeConversionInfo> m_typeConversionInfo;
    std::unique_ptr<DSIMetadataFilterFactory> m_metadataFilterFactory;
    bool m_isBeingReset = false;
    bool m_isAppCharEncodingApplied = false;
};
} // namespace Corvo::DSI
