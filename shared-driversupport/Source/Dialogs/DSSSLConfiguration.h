// The TLS keys of a DSN's settings while the set-up edits them: their defaults, the client private
// key's password (stored only encrypted), and the SSL choice the user made last, which the main
// dialog restores when the user goes back to no authentication.
#pragma once

#include "Core/DSSSLSettings.h"
#include "Dialogs/DSDSNConfiguration.h"
#include "Dialogs/DSUidPwdConfiguration.h"

#include <memory>

namespace Corvo::DriverSupport {
// X(accessor name, key)
#define CORVO_DS_SSL_KEYS(X)                                                                                           \
    X(Ssl, u"SSL")                                                                                                     \
    X(TrustedCerts, u"TrustedCerts")                                                                                   \
    X(AllowHostNameCNMismatch, u"AllowHostNameCNMismatch")                                                             \
    X(AllowSelfSignedServerCert, u"AllowSelfSignedServerCert")                                                         \
    X(UseSystemTrustStore, u"UseSystemTrustStore")                                                                     \
    X(CheckCertRevocation, u"CheckCertRevocation")                                                                     \
    X(AllowInvalidCaCert, u"AllowInvalidCACert")                                                                       \
    X(AcceptUndeterminedRevocation, u"AcceptUndeterminedRevocation")                                                   \
    X(TwoWaySSL, u"TwoWaySSL")                                                                                         \
    X(ClientCert, u"ClientCert")                                                                                       \
    X(ClientPrivateKeyFile, u"ClientPrivateKey")                                                                       \
    X(ClientPrivateKeyPassword, u"ClientPrivateKeyPWD")                                                                \
    X(MinTlsVer, u"Min_TLS")

class DSSSLConfiguration
{
public:
    // The settings, the logger and the key record are not owned; the record may be null.
    DSSSLConfiguration(DSDSNSettingsMap& io_settings, Corvo::Support::ILogger* in_log, bool in_enableMinTlsDlgElement,
                       const DSSSLSettingKeys* in_settingKeys, std::int32_t in_configType);
    ~DSSSLConfiguration();
    DSSSLConfiguration(const DSSSLConfiguration&) = delete;
    DSSSLConfiguration& operator=(const DSSSLConfiguration&) = delete;

    enum Key : std::int32_t
    {
#define CORVO_DS_SSL_ENUM(Name, Text) KEY_##Name,
        CORVO_DS_SSL_KEYS(CORVO_DS_SSL_ENUM)
#undef CORVO_DS_SSL_ENUM
        KEY_COUNT
    };

    // The stored value, else the fallback key's, else an empty text; reading inserts nothing.
    const Corvo::Support::corvo_wstring& Get(Key in_key) const;
    void Set(Key in_key, const Corvo::Support::corvo_wstring& in_value);
    // The key name with the record's prefix.
    Corvo::Support::corvo_wstring KeyName(Key in_key) const;

#define CORVO_DS_SSL_ACCESSORS(Name, Text)                                                                             \
    const Corvo::Support::corvo_wstring& Get##Name() const                                                             \
    {                                                                                                                  \
        return Get(KEY_##Name);                                                                                        \
    }                                                                                                                  \
    void Set##Name(const Corvo::Support::corvo_wstring& in_value)                                                      \
    {                                                                                                                  \
        Set(KEY_##Name, in_value);                                                                                     \
    }
    CORVO_DS_SSL_KEYS(CORVO_DS_SSL_ACCESSORS)
#undef CORVO_DS_SSL_ACCESSORS

    // Also remembered as the user's own choice when asked.
    void SetSsl(const Corvo::Support::corvo_wstring& in_value, bool in_remember);
    void LoadLastUserSelectedSslConfig();
    void InitializeAfterLoad();
    void FinalizeBeforeSave();
    void GetDefaultDriverProperties(DSDefaultProperties& io_properties) const;
    bool IsForcedSSL() const
    {
        return false;
    }
    bool IsEnableMinTlsDlgElement() const
    {
        return m_enableMinTlsDlgElement;
    }
    Corvo::Support::ILogger* GetLog() const
    {
        return m_log;
    }
    // Null when the driver has no client key set.
    DSUidPwdConfiguration* GetClientPrivateKeyPwdConfiguration() const
    {
        return m_clientKeyPwdConfig.get();
    }

private:
    Corvo::Support::corvo_wstring DefaultTrustedCerts() const;

    std::unique_ptr<DSUidPwdConfiguration> m_clientKeyPwdConfig;
    DSDSNSettingsMap* m_settings;
    Corvo::Support::corvo_wstring m_lastUserSelectedSsl;
    Corvo::Support::ILogger* m_log;
    const DSSSLSettingKeys* m_settingKeys;
    bool m_enableMinTlsDlgElement;
};
} // namespace Corvo::DriverSupport
