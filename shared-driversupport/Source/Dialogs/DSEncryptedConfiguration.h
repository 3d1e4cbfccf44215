// One secret of a DSN's settings (a password or token): edited in clear under its plain key (PWD),
// stored only in protected form under its encrypted key (EncryptedPWD). Loading decrypts the
// stored form into the plain key; saving encrypts the plain key back, for the current user or for
// all users of the machine, or (with encryption off) stores nothing.
#pragma once

#include "ConfigurationMap.h"
#include "Core/DSConnectionUtils.h"
#include "ILogger.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Corvo::DriverSupport {
// A data source's settings while it is set up: keys compare ignoring case.
using DSDSNSettingsMap = Corvo::Support::CaseInsensitiveMap<Corvo::Support::corvo_wstring>;

enum DSConfigType : std::int32_t
{
    DS_CONFIG_CONNECTION_DIALOG = 0,
    DS_CONFIG_ADD_DSN = 1,
    DS_CONFIG_CONFIGURE_DSN = 2,
    DS_CONFIG_REMOVE_DSN = 3
};

class DSEncryptedConfiguration
{
public:
    // The settings map and the logger are not owned; the keys are copied.
    DSEncryptedConfiguration(DSDSNSettingsMap& io_settings, Corvo::Support::ILogger* in_log, std::int32_t in_configType,
                             const DSEncryptedConfigKeys& in_keys);
    virtual ~DSEncryptedConfiguration();

    // After a DSN is loaded: a stored value alone is decrypted into the plain key (and the
    // all-users choice read from its marker). One that cannot be decrypted stays as it is, with
    // the plain key absent, so that saving keeps it until the user enters the secret again.
    void InitializeAfterLoad();
    // Before a DSN is saved (adding or configuring only): the plain value becomes its stored form.
    void FinalizeBeforeSave();

    // The plain value, or an empty text (not NULL) when absent.
    const Corvo::Support::corvo_wstring& GetConfigVal() const;
    void SetConfigVal(const Corvo::Support::corvo_wstring& in_value);
    // What a dialog's field of the secret holds on OK. A stored value that could not be read is
    // shown as an empty field: left empty, the stored value stays; typed over, it is replaced.
    void SetConfigValFromField(const Corvo::Support::corvo_wstring& in_text);
    bool IsEncryptConfigVal() const { return m_isEncryptConfigVal; }
    void SetEncryptConfigVal(bool in_encrypt) { m_isEncryptConfigVal = in_encrypt; }
    bool IsEncryptForAllUsers() const { return m_isEncryptForAllUsers; }
    void SetEncryptForAllUsers(bool in_forAllUsers) { m_isEncryptForAllUsers = in_forAllUsers; }
    // Whether the last load found a stored value it could not decrypt (and kept it).
    bool IsStoredValueUnreadable() const { return m_isStoredValueUnreadable; }
    void SetConfigOptional() { m_isConfigOptional = true; }
    std::int32_t GetConfigType() const { return m_configType; }
    void SetParentDlgName(const Corvo::Support::corvo_wstring& in_name) { m_parentDlgName = in_name; }
    void SetEncryptionOptionsButtonName(const Corvo::Support::corvo_wstring& in_name)
    {
        m_encryptionOptionsButtonName = in_name;
    }
    void SetEncryptionOptionsDialogTitle(const Corvo::Support::corvo_wstring& in_title)
    {
        m_encryptionOptionsDialogTitle = in_title;
    }
    const Corvo::Support::corvo_wstring& GetEncryptionOptionsDialogTitle() const
    {
        return m_encryptionOptionsDialogTitle;
    }
    // Adds no default: a secret has none.
    void GetDefaultDriverProperties(
        std::vector<std::pair<Corvo::Support::corvo_wstring, Corvo::Support::corvo_wstring>>& io_properties) const;
    Corvo::Support::ILogger* GetLog() const { return m_configLog; }

    // The warning a dialog shows when the value will not be saved (encryption off while adding or
    // configuring a DSN): true with title and text, false when nothing is to be shown.
    virtual bool GetConfigNotSavedInfoMsg(Corvo::Support::corvo_wstring& out_title,
                                          Corvo::Support::corvo_wstring& out_text) const;

protected:
    bool HasPlainKey() const;

    DSDSNSettingsMap& m_configSettings;
    Corvo::Support::ILogger* m_configLog;
    DSEncryptedConfigKeys m_configKeys;
    Corvo::Support::corvo_wstring m_parentDlgName;
    Corvo::Support::corvo_wstring m_encryptionOptionsButtonName;
    Corvo::Support::corvo_wstring m_encryptionOptionsDialogTitle;
    std::int32_t m_configType;
    bool m_isEncryptConfigVal = true;
    bool m_isEncryptForAllUsers = false;
    bool m_isConfigOptional = false;
    bool m_isStoredValueUnreadable = false;
};
} // namespace Corvo::DriverSupport
