// The settings of one data source while it is added, configured, tested or prompted for: loaded
// from the installer's attribute list and the stored DSN entry, or from a connection's settings;
// completed with defaults and the driver-wide logging settings; written back through the ODBC
// installer; handed to a connection's settings or a connection string. A driver derives its own
// configuration from it, which supplies the defaults and the hooks around loading and saving.
#pragma once

#include "DSIConnSettings.h"
#include "Dialogs/DSEncryptedConfiguration.h"
#include "ILogger.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvo::DriverSupport {
using DSKeySet = std::set<Corvo::Support::corvo_wstring, Corvo::Support::ConfigurationKeyLess>;
// A canonical key and the keys that stand for it, in order of preference.
using DSKeyAliases = std::map<Corvo::Support::corvo_wstring, std::vector<Corvo::Support::corvo_wstring>>;
using DSDefaultProperties = std::vector<std::pair<Corvo::Support::corvo_wstring, Corvo::Support::corvo_wstring>>;

class DSDSNConfiguration
{
public:
    // The excluded keys are never read from nor written to a DSN entry; the key-compare flag
    // chooses Turkic case folding (1). The sets and the logger are not owned.
    DSDSNConfiguration(const Corvo::Support::corvo_wstring& in_driverName, Corvo::Support::ILogger* in_log,
                       std::int32_t in_mode, bool in_isPrompt, const DSKeySet* in_excludedKeys,
                       const DSKeyAliases* in_keyAliases, std::int32_t in_keyCompareFlag);
    virtual ~DSDSNConfiguration();
    DSDSNConfiguration(const DSDSNConfiguration&) = delete;
    DSDSNConfiguration& operator=(const DSDSNConfiguration&) = delete;

    // ConfigDSN's list: "key=value" pieces separated by NUL characters; the stored entry of the
    // named DSN fills in what the list lacks; an alias gives way to the key it stands for. Throws
    // DSSetupException 1 for a name the installer refuses and 7 for a DSN value with a forbidden
    // character.
    void Load(const Corvo::Support::corvo_wstring& in_attributes);
    // A connection's settings (the prompt, an imported file): defaults first, then every setting.
    void Load(const Corvo::DSI::DSIConnSettingRequestMap& in_settings, bool in_isFromConnectionSettings);
    // Writes the DSN entry and, when they changed, the driver-wide logging settings. A refused
    // write throws DSSetupException 4 (6 for the logging settings) and leaves the entry that was
    // there before as it was; a secret in clear (CheckNotInClear) is refused before any write.
    void Save();
    // Every setting but the logging ones into the connection's settings, prepared as for a save;
    // the configuration itself keeps its edited values.
    void FillConnectionSettings(Corvo::DSI::DSIConnSettingRequestMap& io_settings);
    // "Driver={name};key={value}...", without the DSN and the logging level and path.
    Corvo::Support::corvo_wstring GetConnectionString();

    const Corvo::Support::corvo_wstring& GetDSN() const { return GetSetting(DSN_KEY); }
    // Validated by the installer unless loaded from a connection's settings (then ignored).
    virtual void SetDSN(const Corvo::Support::corvo_wstring& in_name);
    const Corvo::Support::corvo_wstring& GetDescription() const { return GetSetting(DESCRIPTION_KEY); }
    void SetDescription(const Corvo::Support::corvo_wstring& in_text) { SetSetting(DESCRIPTION_KEY, in_text); }
    // An empty text (not NULL) for an absent key.
    const Corvo::Support::corvo_wstring& GetSetting(const Corvo::Support::corvo_wstring& in_key) const;
    void SetSetting(const Corvo::Support::corvo_wstring& in_key, const Corvo::Support::corvo_wstring& in_value);
    void RemoveSetting(const Corvo::Support::corvo_wstring& in_key) { m_settings.erase(in_key); }
    bool HasSetting(const Corvo::Support::corvo_wstring& in_key) const
    {
        return m_settings.end() != m_settings.find(in_key);
    }
    void SetBoolSetting(const Corvo::Support::corvo_wstring& in_key, bool in_value);
    // False when absent, empty or starting with 0, F, N, f or n.
    bool GetBoolSetting(const Corvo::Support::corvo_wstring& in_key) const;

    const Corvo::Support::corvo_wstring& GetLogLevel() const { return GetSetting(LOG_LEVEL_KEY); }
    const Corvo::Support::corvo_wstring& GetLogPath() const { return GetSetting(LOG_PATH_KEY); }
    const Corvo::Support::corvo_wstring& GetLogFileCount() const { return GetSetting(LOG_FILE_COUNT_KEY); }
    // In megabytes.
    const Corvo::Support::corvo_wstring& GetLogFileSize() const { return GetSetting(LOG_FILE_SIZE_KEY); }
    void SetLogLevel(const Corvo::Support::corvo_wstring& in_level) { SetSetting(LOG_LEVEL_KEY, in_level); }
    void SetLogPath(const Corvo::Support::corvo_wstring& in_path) { SetSetting(LOG_PATH_KEY, in_path); }
    // Empty, or 0 to 4294967295; else DSSetupException 8.
    void SetLogFileCount(const Corvo::Support::corvo_wstring& in_count);
    // Empty, or 0 to 4096 megabytes; else DSSetupException 9.
    void SetLogFileSize(const Corvo::Support::corvo_wstring& in_megabytes);

    std::int32_t GetMode() const { return m_mode; }
    std::int32_t GetKeyCompareFlag() const { return m_keyCompareFlag; }
    bool IsLoggingEditable() const { return !m_isFromConnectionSettings; }
    const Corvo::Support::corvo_wstring& GetDriverName() const { return m_driverName; }
    // A secret that reaches a DSN entry or an exported file only in its stored (encrypted) form:
    // its plain key is never written.
    virtual bool IsStoredOnlyEncrypted(const Corvo::Support::corvo_wstring& in_key) const { return false; }
    // A key whose name marks a secret (as the logs mask it) that is still written as it stands: a
    // stored (encrypted) form, or a setting whose name only looks secret.
    virtual bool IsWrittenAsItStands(const Corvo::Support::corvo_wstring& in_key) const { return false; }
    // Throws naming the key when its value, not empty, would put a secret in clear into a DSN entry
    // or an exported file (FindSettingSecret): "DSSecretSettingInClear" when its name marks a
    // secret, "DSSecretPairInSettingValue" (with the pair's key) when the value holds a secret
    // key's pair, "DSAddressUserInfoInSettingValue" when it holds an address with user info.
    void CheckNotInClear(const Corvo::Support::corvo_wstring& in_key,
                         const Corvo::Support::corvo_wstring& in_value) const;
    Corvo::Support::ILogger* GetLog() const { return m_log; }
    DSDSNSettingsMap& GetSettings() { return m_settings; }
    const DSDSNSettingsMap& GetSettings() const { return m_settings; }

    static const Corvo::Support::corvo_wstring DSN_KEY;
    static const Corvo::Support::corvo_wstring DESCRIPTION_KEY;
    static const Corvo::Support::corvo_wstring DRIVER_KEY;
    static const Corvo::Support::corvo_wstring LOG_LEVEL_KEY;
    static const Corvo::Support::corvo_wstring LOG_PATH_KEY;
    static const Corvo::Support::corvo_wstring LOG_FILE_COUNT_KEY;
    static const Corvo::Support::corvo_wstring LOG_FILE_SIZE_KEY;

protected:
    virtual DSDefaultProperties GetDefaultDriverProperties() = 0;
    virtual void OnBeforeSave() {}
    virtual void OnLoadedFromConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap&) {}
    virtual void OnLoadedFromAttributes(const Corvo::Support::corvo_wstring&) {}
    virtual void OnConnectionSettingsFilled(Corvo::DSI::DSIConnSettingRequestMap&) {}
    virtual void OnAfterSave() {}

    DSDSNSettingsMap m_settings;
    Corvo::Support::ILogger* m_log;

private:
    void ParseDSNAttribute(const Corvo::Support::corvo_wstring& in_attributes);
    void ApplyKeyAliases();
    void LoadDefaults();
    void LoadConnSettingDefaults();
    void LoadLoggingProperties();
    // The logging settings the user changed, as the lines of the driver's odbcinst.ini section.
    std::vector<std::pair<std::string, std::string>> ChangedLoggingProperties() const;
    void SaveLoggingProperties(const std::string& in_section,
                               const std::vector<std::pair<std::string, std::string>>& in_changed);
    // Throws "DSSettingLineTooLong" for the first line the installer would not read back whole.
    void CheckLineLengths(const std::vector<std::pair<std::string, std::string>>& in_lines, const char* in_file) const;
    bool IsExcluded(const Corvo::Support::corvo_wstring& in_key) const;

    const DSKeySet* m_excludedKeys;
    std::int32_t m_keyCompareFlag;
    const DSKeyAliases* m_keyAliases;
    Corvo::Support::corvo_wstring m_driverName;
    std::int32_t m_mode;
    bool m_isFromConnectionSettings = false;
    bool m_isPrompt;
    // The logging settings as loaded: only those the user changed are written back.
    std::map<std::string, std::string> m_loadedLogging;
};
} // namespace Corvo::DriverSupport
