// The user name and access token of a DSN that signs in with a token (JWT, OIDC): the token is
// stored only encrypted (EncryptedAccessToken), for the current user or all users of the machine.
// "Access Token Options" is the password options dialog over it.
#pragma once

#include "Dialogs/DSDialogView.h"
#include "Dialogs/DSUidPwdConfiguration.h"

namespace Corvo::Presto {
class PRUidAccessTokenConfiguration : public Corvo::DriverSupport::DSUidPwdConfiguration
{
public:
    PRUidAccessTokenConfiguration(Corvo::DriverSupport::DSDSNSettingsMap& io_settings, Corvo::Support::ILogger* in_log,
                                  std::int32_t in_configType,
                                  const Corvo::DriverSupport::DSEncryptedSettingKeys& in_keys);

    const Corvo::Support::corvo_wstring& GetAccessToken() const { return GetConfigVal(); }
    void SetAccessToken(const Corvo::Support::corvo_wstring& in_token) { SetConfigVal(in_token); }
    bool IsEncryptAccessToken() const { return IsEncryptConfigVal(); }
    void SetEncryptAccessToken(bool in_encrypt) { SetEncryptConfigVal(in_encrypt); }

    bool GetConfigNotSavedInfoMsg(Corvo::Support::corvo_wstring& out_title,
                                  Corvo::Support::corvo_wstring& out_text) const override;
};

class PRAccessTokenOptionsDialog
{
public:
    static bool Show(Corvo::DriverSupport::IDSDialogView& io_parent, PRUidAccessTokenConfiguration& io_configuration);
};
} // namespace Corvo::Presto
