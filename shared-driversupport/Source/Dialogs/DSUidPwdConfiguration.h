// A user name (stored in clear) and its password (stored only encrypted) in a DSN's settings, with
// the key names of a key set: UID, PWD and EncryptedPWD for the connection, the proxy's for the
// proxy, the client key's for TLS.
#pragma once

#include "Dialogs/DSEncryptedConfiguration.h"

namespace Corvo::DriverSupport {
class DSUidPwdConfiguration : public DSEncryptedConfiguration
{
public:
    DSUidPwdConfiguration(DSDSNSettingsMap& io_settings, Corvo::Support::ILogger* in_log, std::int32_t in_configType,
                          const DSEncryptedSettingKeys& in_keys);
    ~DSUidPwdConfiguration() override;

    // An empty text (not NULL) when absent.
    const Corvo::Support::corvo_wstring& GetUid() const;
    void SetUid(const Corvo::Support::corvo_wstring& in_uid);
    const Corvo::Support::corvo_wstring& GetPwd() const { return GetConfigVal(); }
    void SetPwd(const Corvo::Support::corvo_wstring& in_pwd) { SetConfigVal(in_pwd); }
    bool IsEncryptPwd() const { return IsEncryptConfigVal(); }
    void SetEncryptPwd(bool in_encrypt) { SetEncryptConfigVal(in_encrypt); }
    void SetPwdOptional() { SetConfigOptional(); }
    void SetPasswordOptionsButtonName(const Corvo::Support::corvo_wstring& in_name)
    {
        SetEncryptionOptionsButtonName(in_name);
    }
    // The not-saved warning of the password (the base's, through its virtual slot).
    virtual bool GetPwdNotSavedInfoMsg(Corvo::Support::corvo_wstring& out_title,
                                       Corvo::Support::corvo_wstring& out_text) const
    {
        return GetConfigNotSavedInfoMsg(out_title, out_text);
    }
    const DSEncryptedSettingKeys& GetKeys() const { return m_uidPwdKeys; }

private:
    static DSEncryptedConfigKeys ConfigKeysOf(const DSEncryptedSettingKeys& in_keys);

    DSEncryptedSettingKeys m_uidPwdKeys;
};
} // namespace Corvo::DriverSupport
