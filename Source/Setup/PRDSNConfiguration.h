// The Trino driver's DSN configuration: the driver's keys and their defaults over the set-up's
// store, the four groups of keys edited by their own configurations (TLS, user and password, user
// and access token, proxy), and the rule that no secret reaches a DSN entry in clear.
#pragma once

#include "Dialogs/DSDSNConfiguration.h"
#include "Dialogs/DSSSLConfiguration.h"
#include "Dialogs/DSUidPwdConfiguration.h"
#include "PRProxyConfiguration.h"
#include "PRUidAccessTokenConfiguration.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Corvo::Presto {
// X(accessor name, key): the driver keys with a getter and a setter of their own.
#define CORVO_PR_DSN_KEYS(X)                                                                                           \
    X(AccessToken, u"AccessToken")                                                                                     \
    X(AccessTokenCacheLocation, u"AccessTokenCacheLocation")                                                           \
    X(AllowHTTPRedirect, u"AllowHTTPRedirect")                                                                         \
    X(AllowMetadataFromMultipleCatalogs, u"AllowMetadataFromMultipleCatalogs")                                         \
    X(ApplicationNamePrefix, u"ApplicationNamePrefix")                                                                 \
    X(ApplicationName, u"ApplicationName")                                                                             \
    X(AuthenticationType, u"AuthenticationType")                                                                       \
    X(AutoCommit, u"AutoCommit")                                                                                       \
    X(AutoIPD, u"AutoIPD")                                                                                             \
    X(CacheAccessToken, u"cacheAccessToken")                                                                           \
    X(CallingAppName, u"CallingAppName")                                                                               \
    X(Catalog, u"Catalog")                                                                                             \
    X(ClientTags, u"ClientTags")                                                                                       \
    X(ConnectionTest, u"ConnectionTest")                                                                               \
    X(DelegateKrbCreds, u"DelegateKrbCreds")                                                                           \
    X(Host, u"Host")                                                                                                   \
    X(IgnoreBrokenCatalog, u"IgnoreBrokenCatalog")                                                                     \
    X(KinitType, u"KinitType")                                                                                         \
    X(KerberosKeytab, u"KerberosKeytab")                                                                               \
    X(KerberosPassword, u"KerberosPassword")                                                                           \
    X(KrbServiceName, u"KrbServiceName")                                                                               \
    X(KerberosUsername, u"KerberosUsername")                                                                           \
    X(MaxComplexTypeColumnLength, u"MaxComplexTypeColumnLength")                                                       \
    X(MaxDefaultVarCharLength, u"MaxDefaultVarCharLength")                                                             \
    X(MaxPreparedQuerySize, u"MaxPreparedQuerySize")                                                                   \
    X(MuteServerWarnings, u"MuteServerWarnings")                                                                       \
    X(RemoveTypeNameParameters, u"RemoveTypeNameParameters")                                                           \
    X(Roles, u"Roles")                                                                                                 \
    X(Schema, u"Schema")                                                                                               \
    X(ServerVersion, u"ServerVersion")                                                                                 \
    X(SessionProperties, u"SessionProperties")                                                                         \
    X(TimeZoneID, u"TimeZoneID")                                                                                       \
    X(UseDSNSchemaForMetadata, u"UseDSNSchemaForMetadata")                                                             \
    X(UseEqualInMetadataFilters, u"UseEqualInMetadataFilters")                                                         \
    X(UseExistingKrbCreds, u"UseExistingKrbCreds")                                                                     \
    X(UseSystemCatalogForMetadata, u"UseSystemCatalogForMetadata")                                                     \
    X(UseUnicodeSqlCharacterTypes, u"UseUnicodeSqlCharacterTypes")

// The stored values of AuthenticationType.
inline constexpr const char16_t* PR_AUTH_KERBEROS = u"Kerberos Authentication";
// The AuthenticationType default that GetDefaultDriverProperties writes.
inline constexpr const char16_t* PR_AUTH_NONE = u"No Authentication";
// Like Kerberos, LDAP forces SSL to "1" after a load; before a save, LDAP keeps the
// user-and-password secret.
inline constexpr const char16_t* PR_AUTH_LDAP = u"LDAP Authentication";
// Before a save, OIDC keeps the access-token group's secret instead of the password.
inline constexpr const char16_t* PR_AUTH_OIDC = u"OIDC Authentication";
// OnBeforeSave treats JWT like any type other than LDAP and OIDC: the user-and-password secret key
// is removed.
inline constexpr const char16_t* PR_AUTH_JWT = u"JWT Authentication";

// One DSN's configuration. The load hooks initialize the four sub-configurations and decrypt the
// credentials. OnBeforeSave encrypts them for writing, and RestorePlainCredentials brings the
// plain values back afterward.
class PRDSNConfiguration : public Corvo::DriverSupport::DSDSNConfiguration
{
public:
    // in_mode goes to the base and to all four sub-configurations; in_isPrompt goes only to the
    // base.
    PRDSNConfiguration(const Corvo::Support::corvo_wstring& in_driverName, Corvo::Support::ILogger* in_log,
                       std::int32_t in_mode, bool in_isPrompt);
    ~PRDSNConfiguration() override;

#define CORVO_PR_DSN_ACCESSORS(Name, Key)                                                                              \
    const Corvo::Support::corvo_wstring& Get##Name() const                                                             \
    {                                                                                                                  \
        return GetSetting(Corvo::Support::corvo_wstring(Key));                                                         \
    }
    // Generates one Get<Name> per entry of CORVO_PR_DSN_KEYS. For example, GetCatalog reads
    // "Catalog", while GetCacheAccessToken reads the lower-case key "cacheAccessToken".
    CORVO_PR_DSN_KEYS(CORVO_PR_DSN_ACCESSORS)
#undef CORVO_PR_DSN_ACCESSORS
#define CORVO_PR_DSN_SETTERS(Name, Key)                                                                                \
    void Set##Name(const Corvo::Support::corvo_wstring& in_value)                                                      \
    {                                                                                                                  \
        SetSetting(Corvo::Support::corvo_wstring(Key), in_value);                                                      \
    }
    CORVO_PR_DSN_KEYS(CORVO_PR_DSN_SETTERS)
#undef CORVO_PR_DSN_SETTERS

    const Corvo::Support::corvo_wstring& GetPort() const
    {
        // Port has accessors outside the key list because its setter validates. As a result, it is
        // not among the driver keys that IsWrittenAsItStands accepts.
        return GetSetting(Corvo::Support::corvo_wstring(u"Port"));
    }
    // A decimal number from 0 to 65535 (an optional "+" before it); anything else throws
    // "PRInvalidPort" and keeps the port. A NULL value is stored unchecked.
    void SetPort(const Corvo::Support::corvo_wstring& in_port);
    // Unlike the generated setters, this also replaces the kept plain copy of ExtraCredentials.
    void SetExtraCredentials(const Corvo::Support::corvo_wstring& in_value);

    // The sub-configurations are returned by reference and work on this object's settings, so
    // edits through them change this DSN.
    Corvo::DriverSupport::DSSSLConfiguration& GetSSLConfiguration()
    {
        return m_sslConfiguration;
    }
    Corvo::DriverSupport::DSUidPwdConfiguration& GetUidPwdConfiguration()
    {
        return m_uidPwdConfiguration;
    }
    PRUidAccessTokenConfiguration& GetUidAccessTokenConfiguration()
    {
        return m_uidAccessTokenConfiguration;
    }
    PRProxyConfiguration& GetProxyConfiguration()
    {
        return m_proxyConfiguration;
    }

    // Puts back the plain credentials that a copy into connection settings left in stored form.
    void RestorePlainCredentials();
    // Drops the proxy values taken from the driver-wide settings, so the DSN goes on inheriting them.
    void RemoveInheritedProxySettings();
    // True for the plain key of any of the seven pairs that StoredSecrets lists.
    bool IsStoredOnlyEncrypted(const Corvo::Support::corvo_wstring& in_key) const override;
    // The stored forms of the secrets, and the driver's own keys whose names only look secret
    // (cacheAccessToken, AccessTokenCacheLocation).
    bool IsWrittenAsItStands(const Corvo::Support::corvo_wstring& in_key) const override;

protected:
    // Fixed defaults, product-flag booleans, then those of the TLS, user-and-password and
    // access-token groups.
    Corvo::DriverSupport::DSDefaultProperties GetDefaultDriverProperties() override;
    // Encrypts the credentials and keeps only the active authentication type's secret.
    void OnBeforeSave() override;
    // Both load hooks initialize the groups, force SSL for Kerberos and LDAP, and decrypt the
    // credentials. The attributes path also clears a token cache location that is a temporary
    // folder.
    void OnLoadedFromConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap& in_settings) override;
    void OnLoadedFromAttributes(const Corvo::Support::corvo_wstring& in_attributes) override;

private:
    // A secret the configuration encrypts itself: its plain and stored key texts, a plain copy,
    // and whether the last OnBeforeSave moved it to stored form.
    struct Credential
    {
        const char16_t* m_plainKey;
        const char16_t* m_encryptedKey;
        // Wiped before each replacement and at destruction; it is what RestorePlainCredentials
        // writes back.
        std::string m_plainCopy;
        // Set by OnBeforeSave only after a successful encryption; cleared by
        // RestorePlainCredentials.
        bool m_isCopied = false;
    };

    // Every secret a DSN keeps: its plain key and the key of its stored form.
    std::vector<std::pair<Corvo::Support::corvo_wstring, Corvo::Support::corvo_wstring>> StoredSecrets() const;
    // Sets SSL to "1" for Kerberos and LDAP only.
    void EnforceSslForAuthentication();
    // ExtraCredentials and KerberosPassword from their stored forms.
    void DecryptStoredCredentials();
    bool IsAuthenticationType(const char16_t* in_type) const;

    // Each group is built over the base's m_settings with the same logger and mode.
    Corvo::DriverSupport::DSSSLConfiguration m_sslConfiguration;
    Corvo::DriverSupport::DSUidPwdConfiguration m_uidPwdConfiguration;
    PRUidAccessTokenConfiguration m_uidAccessTokenConfiguration;
    PRProxyConfiguration m_proxyConfiguration;
    // ExtraCredentials, AccessToken, KerberosPassword.
    std::array<Credential, 3> m_credentials;
};
} // namespace Corvo::Presto
