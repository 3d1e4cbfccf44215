/*
 * Keeps the TLS keys of a DSN's settings map, reading and writing them under names built from an
 * optional key record: a prefix, two renameable client-key names and an alternate prefix used on
 * read. Load and save hooks fill in the default trusted-certificates file. The save hook either
 * hands the client key's password to its own encrypted configuration or removes that password's
 * keys. The SSL value last chosen by the user is kept apart, so it can be put back after the
 * setting is forced.
 */
#include "Dialogs/DSSSLConfiguration.h"

#include "GeneralUtils/DSSSLUtils.h"
#include "LogAndTrace.h"
#include "Product/DSProductHelper.h"

#include <array>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSSSLConfiguration";

// Expanded from the same list as the Key enum, so each KEY_x indexes its own key text.
constexpr std::array<const char16_t*, DSSSLConfiguration::KEY_COUNT> KEY_NAMES = {
#define CORVO_DS_SSL_NAME(Name, Text) Text,
    CORVO_DS_SSL_KEYS(CORVO_DS_SSL_NAME)
#undef CORVO_DS_SSL_NAME
};

// A client key password can be managed only when two-way SSL is supported and the key file name,
// the password key and the encrypted password key are all given.
bool HasClientKeySet(const DSSSLSettingKeys* in_keys)
{
    return (nullptr != in_keys) && in_keys->m_isTwoWaySSLSupported && !in_keys->m_clientPrivateKeyKey.IsNull() &&
           (in_keys->m_clientPrivateKeyPasswordKey.GetLength() > 0) &&
           (in_keys->m_encryptedClientPrivateKeyPasswordKey.GetLength() > 0);
}

corvo_wstring Flag(bool in_on)
{
    return corvo_wstring(in_on ? u"1" : u"0");
}
} // namespace

// The remembered SSL choice starts as "0" until a load or SetSsl replaces it.
DSSSLConfiguration::DSSSLConfiguration(DSDSNSettingsMap& io_settings, ILogger* in_log, bool in_enableMinTlsDlgElement,
                                       const DSSSLSettingKeys* in_settingKeys, std::int32_t in_configType)
    : m_settings(&io_settings), m_lastUserSelectedSsl(u"0"), m_log(in_log), m_settingKeys(in_settingKeys),
      m_enableMinTlsDlgElement(in_enableMinTlsDlgElement)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DSSSLConfiguration");
    if (HasClientKeySet(in_settingKeys))
    {
        DSEncryptedSettingKeys keys;
        keys.m_userKey = KeyName(KEY_ClientPrivateKeyFile);
        keys.m_secretKey = KeyName(KEY_ClientPrivateKeyPassword);
        // The user and secret keys already carry the prefix through KeyName, and the encrypted key
        // is prefixed here to match. For example, prefix "X_" with "EncPwd" gives "X_EncPwd".
        keys.m_encryptedSecretKey =
            in_settingKeys->m_keyPrefix.IsNull()
                ? in_settingKeys->m_encryptedClientPrivateKeyPasswordKey
                : in_settingKeys->m_keyPrefix + in_settingKeys->m_encryptedClientPrivateKeyPasswordKey;
        m_clientKeyPwdConfig = std::make_unique<DSUidPwdConfiguration>(io_settings, in_log, in_configType, keys);
        // A client key needs no password.
        m_clientKeyPwdConfig->SetPwdOptional();
        m_clientKeyPwdConfig->SetParentDlgName(corvo_wstring(u"SSL Options dialog"));
    }
}

DSSSLConfiguration::~DSSSLConfiguration() = default;

// The two client-key entries may be renamed by the record, and a non-null prefix is then put in
// front of any key. For example, prefix "Proxy" turns KEY_Ssl into "ProxySSL". The alternate
// prefix plays no part here.
corvo_wstring DSSSLConfiguration::KeyName(Key in_key) const
{
    corvo_wstring name(KEY_NAMES[static_cast<std::size_t>(in_key)]);
    if (nullptr != m_settingKeys)
    {
        if ((KEY_ClientPrivateKeyFile == in_key) && (m_settingKeys->m_clientPrivateKeyKey.GetLength() > 0))
        {
            name = m_settingKeys->m_clientPrivateKeyKey;
        }
        else if ((KEY_ClientPrivateKeyPassword == in_key) &&
                 (m_settingKeys->m_clientPrivateKeyPasswordKey.GetLength() > 0))
        {
            name = m_settingKeys->m_clientPrivateKeyPasswordKey;
        }
        if (!m_settingKeys->m_keyPrefix.IsNull())
        {
            return m_settingKeys->m_keyPrefix + name;
        }
    }
    return name;
}

// The fallback uses the alternate prefix with the built-in text, not the record's renamed
// client-key names. The static empty text keeps the returned reference valid when neither key
// exists.
const corvo_wstring& DSSSLConfiguration::Get(Key in_key) const
{
    static const corvo_wstring EMPTY(u"");
    const auto found = m_settings->find(KeyName(in_key));
    if (m_settings->end() != found)
    {
        return found->second;
    }
    if ((nullptr != m_settingKeys) && !m_settingKeys->m_alternatePrefix.IsNull())
    {
        const auto fallback = m_settings->find(m_settingKeys->m_alternatePrefix +
                                               corvo_wstring(KEY_NAMES[static_cast<std::size_t>(in_key)]));
        if (m_settings->end() != fallback)
        {
            return fallback->second;
        }
    }
    return EMPTY;
}

// Inserts the key when absent, otherwise overwrites it.
void DSSSLConfiguration::Set(Key in_key, const corvo_wstring& in_value)
{
    (*m_settings)[KeyName(in_key)] = in_value;
}

void DSSSLConfiguration::SetSsl(const corvo_wstring& in_value, bool in_remember)
{
    Set(KEY_Ssl, in_value);
    if (in_remember)
    {
        m_lastUserSelectedSsl = in_value;
    }
}

void DSSSLConfiguration::LoadLastUserSelectedSslConfig()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "LoadLastUserSelectedSslConfig");
    // Puts back the remembered choice, which is "0" if none was ever made.
    Set(KEY_Ssl, m_lastUserSelectedSsl);
}

corvo_wstring DSSSLConfiguration::DefaultTrustedCerts() const
{
    // The file name is appended directly to the directory text.
    return corvo_wstring::CreateFromUTF8(DSDriverModule::GetDriverDirectory() + "cacerts.pem");
}

void DSSSLConfiguration::InitializeAfterLoad()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "InitializeAfterLoad");
    // An absent or empty trusted-certificates value is replaced by the driver's bundled file.
    if (0 == GetTrustedCerts().GetLength())
    {
        SetTrustedCerts(DefaultTrustedCerts());
    }
    const auto ssl = m_settings->find(KeyName(KEY_Ssl));
    // Only an exact "1" or "0" becomes the remembered choice. Any other value leaves the previous
    // one in place.
    if ((m_settings->end() != ssl) &&
        (ssl->second.IsEqual(corvo_wstring(u"1")) || ssl->second.IsEqual(corvo_wstring(u"0"))))
    {
        m_lastUserSelectedSsl = ssl->second;
    }
    if (m_clientKeyPwdConfig)
    {
        m_clientKeyPwdConfig->InitializeAfterLoad();
    }
}

void DSSSLConfiguration::FinalizeBeforeSave()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "FinalizeBeforeSave");
    if (0 == GetTrustedCerts().GetLength())
    {
        SetTrustedCerts(DefaultTrustedCerts());
    }
    // With two-way SSL, the password is encrypted by its own configuration when one exists.
    // Otherwise both its plain key and its encrypted key are removed, so no client key password is
    // saved.
    if ((nullptr != m_settingKeys) && m_settingKeys->m_isTwoWaySSLSupported)
    {
        if (m_clientKeyPwdConfig)
        {
            m_clientKeyPwdConfig->FinalizeBeforeSave();
        }
        return;
    }
    m_settings->erase(KeyName(KEY_ClientPrivateKeyPassword));
    // When the record gives no encrypted key name, "EncryptedClientPrivateKeyPWD" is used, with
    // the prefix added as KeyName does.
    const corvo_wstring encrypted =
        ((nullptr != m_settingKeys) && (m_settingKeys->m_encryptedClientPrivateKeyPasswordKey.GetLength() > 0))
            ? m_settingKeys->m_encryptedClientPrivateKeyPasswordKey
            : corvo_wstring(u"EncryptedClientPrivateKeyPWD");
    m_settings->erase(((nullptr != m_settingKeys) && !m_settingKeys->m_keyPrefix.IsNull())
                          ? m_settingKeys->m_keyPrefix + encrypted
                          : encrypted);
}

void DSSSLConfiguration::GetDefaultDriverProperties(DSDefaultProperties& io_properties) const
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "GetDefaultDriverProperties");
    io_properties.emplace_back(KeyName(KEY_Ssl), Flag(false));
    io_properties.emplace_back(KeyName(KEY_TrustedCerts), DefaultTrustedCerts());
    io_properties.emplace_back(KeyName(KEY_AllowHostNameCNMismatch), Flag(false));
    io_properties.emplace_back(KeyName(KEY_AllowSelfSignedServerCert), Flag(false));
    io_properties.emplace_back(KeyName(KEY_UseSystemTrustStore),
                               Flag(DSProductHelper::GetUseSystemTrustStoreDefault()));
    io_properties.emplace_back(KeyName(KEY_CheckCertRevocation),
                               Flag(DSProductHelper::GetCheckCertRevocationDefault()));
    // Starts false. The product information may set it under the key's own name.
    bool allowInvalidCaCert = false;
    DSProductHelper::GetBooleanProductInfoValue(KeyName(KEY_AllowInvalidCaCert), allowInvalidCaCert);
    io_properties.emplace_back(KeyName(KEY_AllowInvalidCaCert), Flag(allowInvalidCaCert));
    // TwoWaySSL gets a default only when supported, and Min_TLS only when the dialog element is
    // enabled.
    if ((nullptr != m_settingKeys) && m_settingKeys->m_isTwoWaySSLSupported)
    {
        io_properties.emplace_back(KeyName(KEY_TwoWaySSL), Flag(false));
    }
    if (m_enableMinTlsDlgElement)
    {
        io_properties.emplace_back(KeyName(KEY_MinTlsVer), DSSSLHelperMethods::GetProductMinTlsText());
    }
    if (m_clientKeyPwdConfig)
    {
        m_clientKeyPwdConfig->GetDefaultDriverProperties(io_properties);
    }
}

} // namespace Corvo::DriverSupport
