// A data-engine connection for the ODBC layer's tests: it asks for the settings the test lists,
// keeps properties in a map, and records what the ODBC layer did to it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConnectionSetting.h"
#include "DSIConnSettings.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IStatement.h"
#include "IMessageSource.h"
#include "Support/FakeMessageSource.h"

namespace CorvoTest {
// The connection that tests configure and inspect through its public fields; the m_ counters
// record how many times each matching call arrived.
class FakeDSIConnection : public Corvo::DSI::IConnection
{
public:
    using corvo_wstring = Corvo::Support::corvo_wstring;
    using AttributeData = Corvo::Support::AttributeData;

    // One setting that UpdateConnectionSettings can report as missing. m_required chooses REQUIRED
    // or OPTIONAL, and m_label becomes the setting's label.
    struct Wanted
    {
        std::string m_key;
        std::string m_label;
        std::vector<std::string> m_values; // allowed values; empty means "?"
        bool m_required = true;
    };

    // Each connection has its own FakeMessageSource, which GetMessageSource returns.
    FakeDSIConnection() : m_source(new FakeMessageSource()) {}

    // What UpdateConnectionSettings asks for: each wanted setting the request lacks, and the
    // wanted keys of m_askAgain whether given or not.
    std::vector<Wanted> m_wanted;
    // A key here matters only if it also names an entry in m_wanted.
    std::vector<std::string> m_askAgain;
    // Every call to UpdateConnectionSettings reports each of these keys as PROCESSED, with its
    // value as the only value.
    std::map<std::string, std::string> m_processed;
    // Called by Connect; may throw.
    std::function<void(const Corvo::DSI::ConnectionSettingsRequest&)> m_onConnect;
    // The settings of the last Connect, converted to UTF-8. The map is cleared only after
    // m_onConnect has run, so an attempt that throws leaves the previous contents in place.
    std::map<std::string, std::string> m_connectedWith;
    // Counts every Connect attempt, including attempts that throw from m_onConnect.
    int m_connects = 0;
    int m_disconnects = 0;
    int m_begins = 0;
    int m_commits = 0;
    int m_rollbacks = 0;
    // Returned by ShouldPromptDialog for any request.
    bool m_canPrompt = false;
    corvo_wstring m_dataSourceName = corvo_wstring(u"");
    std::string m_locale;
    // Owns the values passed to SetProperty. GetProperty hands back a raw pointer that stays valid
    // until the same key is set again.
    std::map<int32_t, std::unique_ptr<AttributeData>> m_properties;
    Corvo::DSI::ITransactionStateListener* m_listener = nullptr;
    Corvo::Support::ILogger* m_log = nullptr;

    Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> GetMessageSource() override { return m_source; }
    Corvo::DSI::IDiagnosticSink* GetWarningListener() override { return m_sink; }
    void SetWarningListener(Corvo::DSI::IDiagnosticSink* in_listener) override { m_sink = in_listener; }
    bool KeepNumStringLeadingZero() const override { return false; }
    bool TruncateNumStringZero() const override { return false; }
    bool PadLeadingIntervalField() const override { return false; }
    bool KeepTimestampStringFractionZero() const override { return false; }
    bool KeepTimeStringFractionZero() const override { return false; }

    const SettingKeyMap& GetConnectionSettingKeys() override { return m_settingKeys; }
    void BeginTransaction() override { ++m_begins; }
    void CopyProperties(PropertyMap&) override {}
    void Commit() override { ++m_commits; }
    // The connect count rises before the callback runs, so a failed attempt is still counted. The
    // request's settings are copied only after the callback has returned.
    void Connect(const Corvo::DSI::ConnectionSettingsRequest& in_request) override
    {
        ++m_connects;
        if (m_onConnect)
            m_onConnect(in_request);
        m_connectedWith.clear();
        for (const auto& [key, value] : in_request.GetConnectionSettings())
            m_connectedWith[key.GetAsUTF8()] = value.GetWStringValue().GetAsUTF8();
    }
    // This overload records nothing. Only the ConnectionSettingsRequest overload counts attempts
    // or stores settings.
    void Connect(const Corvo::DSI::DSIConnSettingRequestMap&) override {}
    std::unique_ptr<Corvo::DSI::IStatement> CreateStatement() override { return nullptr; }
    void Disconnect() override { ++m_disconnects; }
    AttributeData* GetCustomProperty(int32_t) override { return nullptr; }
    int32_t GetCustomPropertyType(int32_t) override { return 0; }
    const corvo_wstring& GetDataSourceName() override { return m_dataSourceName; }
    const std::string& GetLocale() override { return m_locale; }
    Corvo::Support::ILogger* GetConnectionLog() override { return m_log; }
    Corvo::DSI::DSIMetadataFilterFactory* GetMetadataFilterFactory() override { return nullptr; }
    Corvo::DSI::IEnvironment* GetParentEnvironment() override { return m_environment; }
    // A key never passed to SetProperty throws an ErrorException with DSIConnPropNotFound instead
    // of returning null.
    AttributeData* GetProperty(int32_t in_key) override
    {
        auto it = m_properties.find(in_key);
        if (it == m_properties.end())
            throw Corvo::Support::ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::DSI_ERROR,
                                                 "DSIConnPropNotFound");
        return it->second.get();
    }
    Corvo::DSI::DSISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() override { return nullptr; }
    Corvo::Support::SqlConverterFactory* GetSqlConverterFactory() override { return nullptr; }
    Corvo::Support::SqlDataFactory* GetSqlDataFactory() override { return nullptr; }
    Corvo::Support::SqlDataTypeUtilities* GetSqlDataTypeUtilities() override { return nullptr; }
    Corvo::Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() override { return nullptr; }
    Corvo::Support::SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() override { return nullptr; }
    Corvo::Support::SqlCTypeMetadataFactory* GetSqlCTypeMetadataFactory() override { return nullptr; }
    Corvo::Support::TypeConversionInfo* GetTypeConversionInfo() override { return nullptr; }
    Corvo::Support::SqlCDataPool* GetSqlCDataPool() override { return nullptr; }
    bool IsCustomProperty(int32_t) override { return false; }
    // PWD counts as both sensitive and a credential, UID only as a credential, and AccessToken
    // only as sensitive.
    bool IsSensitiveAttribute(const corvo_wstring& in_key) override
    {
        return in_key.IsEqual(corvo_wstring(u"PWD"), false) || in_key.IsEqual(corvo_wstring(u"AccessToken"), false);
    }
    bool IsCredentialAttribute(const corvo_wstring& in_key) override
    {
        return in_key.IsEqual(corvo_wstring(u"UID"), false) || in_key.IsEqual(corvo_wstring(u"PWD"), false);
    }
    bool IsValueSupported(int32_t, const AttributeData&) override { return true; }
    bool ShouldPromptDialog(const Corvo::DSI::ConnectionSettingsRequest&) override { return m_canPrompt; }
    // The dialog: fills the given settings into the request, or cancels when there are none.
    std::map<std::string, std::string> m_dialogInput;
    int m_dialogs = 0;
    // Every call is counted, including cancelled ones. An empty m_dialogInput returns false, which
    // means cancel. Otherwise each entry is written into the request, replacing any value the
    // request already had for that key.
    bool PromptDialog(const Corvo::DSI::DSIConnSettingResponseMap&, Corvo::DSI::ConnectionSettingsRequest& io_request,
                      void*, int32_t) override
    {
        ++m_dialogs;
        if (m_dialogInput.empty())
            return false;
        for (const auto& [key, value] : m_dialogInput)
            io_request.SetSetting(corvo_wstring::CreateFromUTF8(key),
                                  Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(value)));
        return true;
    }
    // The map overload always cancels.
    bool PromptDialog(const Corvo::DSI::DSIConnSettingResponseMap&, Corvo::DSI::DSIConnSettingRequestMap&, void*,
                      int32_t) override
    {
        return false;
    }
    void SetTransactionStateListener(Corvo::DSI::ITransactionStateListener* in_listener) override
    {
        m_listener = in_listener;
    }
    void Reset() override {}
    void Rollback() override { ++m_rollbacks; }
    // Takes ownership of the value and deletes it at once, so nothing is kept.
    void SetCustomProperty(int32_t, AttributeData* in_value) override { delete in_value; }
    // reset frees any value stored earlier under the same key.
    void SetProperty(int32_t in_key, AttributeData* in_value) override { m_properties[in_key].reset(in_value); }
    // Gives back the SQL text unchanged.
    void ToNativeSql(const corvo_wstring& in_sql, corvo_wstring& out_nativeSql) override { out_nativeSql = in_sql; }
    // Example: with m_wanted holding UID and PWD and a request that gives only UID, PWD alone is
    // reported. With UID also in m_askAgain, both are reported. A wanted entry with no values
    // offers the single value "?". The m_processed entries are written last, so a key that appears
    // in both lists ends up PROCESSED.
    void UpdateConnectionSettings(const Corvo::DSI::ConnectionSettingsRequest& in_request,
                                  Corvo::DSI::DSIConnSettingResponseMap& out_missing) override
    {
        const auto& given = in_request.GetConnectionSettings();
        for (const Wanted& wanted : m_wanted)
        {
            const corvo_wstring key = corvo_wstring::CreateFromUTF8(wanted.m_key);
            const bool askAgain = std::find(m_askAgain.begin(), m_askAgain.end(), wanted.m_key) != m_askAgain.end();
            if (given.count(key) && !askAgain)
                continue;
            auto setting = std::make_unique<Corvo::Support::ConnectionSetting>(
                wanted.m_required ? Corvo::Support::ConnectionSetting::REQUIRED
                                  : Corvo::Support::ConnectionSetting::OPTIONAL);
            setting->SetLabel(corvo_wstring::CreateFromUTF8(wanted.m_label));
            if (wanted.m_values.empty())
                setting->InsertValue(Corvo::Support::Variant(corvo_wstring(u"?")));
            for (const std::string& value : wanted.m_values)
                setting->InsertValue(Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(value)));
            out_missing[key] = std::move(setting);
        }
        for (const auto& [key, value] : m_processed)
        {
            auto setting =
                std::make_unique<Corvo::Support::ConnectionSetting>(Corvo::Support::ConnectionSetting::PROCESSED);
            setting->InsertValue(Corvo::Support::Variant(corvo_wstring::CreateFromUTF8(value)));
            out_missing[corvo_wstring::CreateFromUTF8(key)] = std::move(setting);
        }
    }
    void UpdateConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap&,
                                  Corvo::DSI::DSIConnSettingResponseMap&) override
    {}
    // Only counted; there is no running operation to stop.
    void Cancel() override { ++m_cancels; }
    void ClearCancel() override { ++m_clearCancels; }
    KeyedSettingMap& GetKeyedSettings() override { return m_keyed; }
    void SetPromptContext(bool, void*) override {}

    int m_cancels = 0;
    int m_clearCancels = 0;
    Corvo::DSI::IEnvironment* m_environment = nullptr;

private:
    Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> m_source;
    Corvo::DSI::IDiagnosticSink* m_sink = nullptr;
    // Holds one key, 0, mapped to LOCALE.
    SettingKeyMap m_settingKeys{{0, corvo_wstring(u"LOCALE")}};
    KeyedSettingMap m_keyed;
};
} // namespace CorvoTest
