/*
 * Implements the driver's DSN configuration on top of DSDSNConfiguration's setting store. It
 * supplies the driver's default keys. After a load from connection settings or from DSN
 * attributes, it lets the TLS, user-and-password, user-and-access-token and proxy configurations
 * initialize, sets SSL on for Kerberos and LDAP, and turns the stored forms of the credentials
 * back into plain settings. Before a save, OnBeforeSave encrypts each credential, keeps a plain
 * copy that is wiped before it is replaced, and drops the plain key; RestorePlainCredentials later
 * puts those copies back. StoredSecrets feeds the key checks IsStoredOnlyEncrypted and
 * IsWrittenAsItStands.
 */
#include "PRDSNConfiguration.h"

#include "PRSettingKeys.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "PRConstants.h"
#include "PRUtils.h"
#include "Core/DSProxy.h"
#include "GeneralUtils/DSUserFolders.h"
#include "Product/DSProductHelper.h"
#include "Resources/DSInstaller.h"
#include "Security/DSEncryptionUtils.h"
#include "tools/trace.h"

#include <openssl/crypto.h>

using namespace Corvo::DriverSupport;
using namespace Corvo::Support;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRDSNConfiguration";
// Config mode that OnBeforeSave treats as a system DSN; any other mode, or a failed mode query,
// passes false as Encrypt's last argument.
constexpr std::int32_t CONFIG_MODE_SYSTEM_DSN = 2;

// Keys handed to the base class as excluded, here only PWD. The set is a function-local static
// built once on first call, so the pointer the constructor passes stays valid for the whole
// program.
const DSKeySet& ExcludedKeys()
{
    static const DSKeySet keys = [] {
        DSKeySet set;
        set.insert(corvo_wstring(u"PWD"));
        return set;
    }();
    return keys;
}

// Returns 1 only when IsTurkicLocale() holds, else 0; the value becomes the base constructor's
// last argument.
std::int32_t KeyCompareFlag()
{
    return IsTurkicLocale() ? 1 : 0;
}

// Turns a boolean into the "1" or "0" text in which the boolean defaults are stored.
corvo_wstring Flag(bool in_on)
{
    return corvo_wstring(in_on ? u"1" : u"0");
}

// Overwrites the string's bytes in place with OPENSSL_cleanse, which the optimizer may not drop;
// the length is kept, so callers assign a new value or let the string go right after.
void Wipe(std::string& io_text)
{
    OPENSSL_cleanse(io_text.data(), io_text.size());
}
} // namespace

// The sub-configurations all work on the base's m_settings, which the base initializer builds
// first. The credential table's order fixes its indices: 0 ExtraCredentials, 1 AccessToken, 2
// KerberosPassword; SetExtraCredentials relies on index 0.
PRDSNConfiguration::PRDSNConfiguration(const corvo_wstring& in_driverName, ILogger* in_log, std::int32_t in_mode,
                                       bool in_isPrompt)
    : DSDSNConfiguration(in_driverName, in_log, in_mode, in_isPrompt, &ExcludedKeys(),
                         &Proxy::GetCredentialKeyAliases(), KeyCompareFlag()),
      m_sslConfiguration(m_settings, in_log, true, &GetSslSettingKeys(), in_mode),
      m_uidPwdConfiguration(m_settings, in_log, in_mode, GetUidPwdSettingKeys()),
      m_uidAccessTokenConfiguration(m_settings, in_log, in_mode, GetAccessTokenSettingKeys()),
      m_proxyConfiguration(m_settings, in_log, in_mode), m_credentials{
                                                             {{u"ExtraCredentials", u"EncryptedExtraCredentials"},
                                                              {u"AccessToken", u"EncryptedAccessToken"},
                                                              {u"KerberosPassword", u"EncryptedKerberosPassword"}}}
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "PRDSNConfiguration");
}

// Wipes the plain copies left by DecryptStoredCredentials, OnBeforeSave and SetExtraCredentials
// before the strings release their memory.
PRDSNConfiguration::~PRDSNConfiguration()
{
    for (Credential& credential : m_credentials)
    {
        Wipe(credential.m_plainCopy);
    }
}

DSDefaultProperties PRDSNConfiguration::GetDefaultDriverProperties()
{
    CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "GetDefaultDriverProperties", "%s", "+++++ enter +++++");
    // Boolean defaults come from PRUtils::GetProductFlag and are stored through Flag; the numeric
    // ones are fixed texts.
    DSDefaultProperties properties;
    properties.emplace_back(corvo_wstring(u"AuthenticationType"), corvo_wstring(PR_AUTH_NONE));
    properties.emplace_back(corvo_wstring(u"Port"), corvo_wstring(u"8080"));
    properties.emplace_back(corvo_wstring(u"AutoIPD"), Flag(PRUtils::GetProductFlag(u"default-auto-ipd", true)));
    properties.emplace_back(corvo_wstring(u"UseUnicodeSqlCharacterTypes"),
                            Flag(PRUtils::GetProductFlag(u"default-use-unicode-character-types", true)));
    properties.emplace_back(corvo_wstring(u"AllowMetadataFromMultipleCatalogs"),
                            Flag(PRUtils::GetProductFlag(u"default-allow-metadata-from-multiple-catalogs", true)));
    properties.emplace_back(corvo_wstring(u"RemoveTypeNameParameters"),
                            Flag(PRUtils::GetProductFlag(u"remove-type-name-parameters", false)));
    properties.emplace_back(corvo_wstring(u"MuteServerWarnings"),
                            Flag(PRUtils::GetProductFlag(u"mute-server-warnings", false)));
    // The UseProxy default is left out when the vendor name matches the one compared here; no
    // other default depends on the vendor.
    if (!DSProductHelper::GetVendorName().IsEqual(corvo_wstring(u"Nimbusway"), true))
    {
        properties.emplace_back(corvo_wstring(u"UseProxy"), Flag(PRUtils::GetProductFlag(u"default-use-proxy", false)));
    }
    properties.emplace_back(corvo_wstring(u"MaxComplexTypeColumnLength"), corvo_wstring(u"2048"));
    properties.emplace_back(corvo_wstring(u"MaxDefaultVarCharLength"), corvo_wstring(u"2048"));
    properties.emplace_back(corvo_wstring(u"MaxCatalogNameLen"), corvo_wstring(u"0"));
    properties.emplace_back(corvo_wstring(u"MaxSchemaNameLen"), corvo_wstring(u"256"));
    properties.emplace_back(corvo_wstring(u"MaxTableNameLen"), corvo_wstring(u"0"));
    properties.emplace_back(corvo_wstring(u"MaxColumnNameLen"), corvo_wstring(u"0"));
    // No AccessTokenCacheLocation: without one the connection keeps tokens in the user's own
    // private folder, never in a shared one.
    properties.emplace_back(corvo_wstring(u"MaxPreparedQuerySize"), corvo_wstring(u"7000"));
    // The TLS, user-and-password and access-token configurations append their own defaults last;
    // the proxy configuration adds none here.
    m_sslConfiguration.GetDefaultDriverProperties(properties);
    m_uidPwdConfiguration.GetDefaultDriverProperties(properties);
    m_uidAccessTokenConfiguration.GetDefaultDriverProperties(properties);
    return properties;
}

bool PRDSNConfiguration::IsAuthenticationType(const char16_t* in_type) const
{
    return GetAuthenticationType().IsEqual(corvo_wstring(in_type), false);
}

void PRDSNConfiguration::EnforceSslForAuthentication()
{
    // Only for Kerberos and LDAP is SSL set to "1" whatever the DSN held; other authentication
    // types keep their loaded SSL value.
    if (IsAuthenticationType(PR_AUTH_KERBEROS) || IsAuthenticationType(PR_AUTH_LDAP))
    {
        m_sslConfiguration.SetSsl(corvo_wstring(u"1"), true);
    }
}

void PRDSNConfiguration::DecryptStoredCredentials()
{
    for (Credential& credential : m_credentials)
    {
        const corvo_wstring plainKey(credential.m_plainKey);
        const corvo_wstring encryptedKey(credential.m_encryptedKey);
        // The access token is its configuration's.
        if (plainKey.IsEqual(GetAccessTokenSettingKeys().m_secretKey, false))
        {
            continue;
        }
        std::string plain;
        // A plain value already present wins. Only when it is absent is the stored form decrypted
        // with the user-and-password cipher settings and written back under the plain key.
        if (HasSetting(plainKey))
        {
            plain = GetSetting(plainKey).GetAsUTF8();
        }
        else
        {
            DSEncryptionUtils::Decrypt(GetSetting(encryptedKey).GetAsUTF8(), plain,
                                       GetUidPwdSettingKeys().m_cipherSettings);
            SetSetting(plainKey, corvo_wstring::CreateFromUTF8(plain));
        }
        // The previous copy is wiped before it is replaced, and the local is wiped after the copy.
        // The stored form is then dropped, so only the plain key remains while editing.
        Wipe(credential.m_plainCopy);
        credential.m_plainCopy = plain;
        Wipe(plain);
        RemoveSetting(encryptedKey);
    }
}

void PRDSNConfiguration::OnLoadedFromConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap&)
{
    // SSL is enforced only after the TLS configuration has initialized from the loaded values.
    m_sslConfiguration.InitializeAfterLoad();
    m_uidPwdConfiguration.InitializeAfterLoad();
    m_uidAccessTokenConfiguration.InitializeAfterLoad();
    m_proxyConfiguration.InitializeAfterLoad();
    EnforceSslForAuthentication();
    // The connection's stored credentials are read too: the prompt hands its result back to the
    // connection, which would otherwise get them empty.
    DecryptStoredCredentials();
}

void PRDSNConfiguration::OnLoadedFromAttributes(const corvo_wstring&)
{
    m_sslConfiguration.InitializeAfterLoad();
    m_uidPwdConfiguration.InitializeAfterLoad();
    m_uidAccessTokenConfiguration.InitializeAfterLoad();
    // Unlike the connection-settings path, the proxy is initialized as a DSN entry here.
    m_proxyConfiguration.InitializeFromDsnEntry();
    EnforceSslForAuthentication();
    DecryptStoredCredentials();
    // The shared temporary folder that earlier set-ups wrote as the token cache folder: saved empty.
    const corvo_wstring& location = GetAccessTokenCacheLocation();
    // The length test keeps an empty location from being checked; any location that is not a
    // temporary folder is kept.
    if ((location.GetLength() > 0) && DSUserFolders::IsTemporaryFolder(location.GetAsUTF8()))
    {
        SetAccessTokenCacheLocation(corvo_wstring(u""));
    }
}

void PRDSNConfiguration::OnBeforeSave()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "OnBeforeSave");
    // Only the active authentication type's secret survives. LDAP finalizes the user-and-password
    // group and OIDC the access-token group; any other type has the password key removed.
    if (IsAuthenticationType(PR_AUTH_LDAP))
    {
        m_uidPwdConfiguration.FinalizeBeforeSave();
    }
    else if (IsAuthenticationType(PR_AUTH_OIDC))
    {
        m_uidAccessTokenConfiguration.FinalizeBeforeSave();
    }
    else
    {
        RemoveSetting(GetUidPwdSettingKeys().m_secretKey);
    }
    // The TLS and proxy groups finalize whatever the authentication type.
    m_sslConfiguration.FinalizeBeforeSave();
    m_proxyConfiguration.FinalizeBeforeSave();

    // unixODBC writes the entries of its user-and-system mode into the user's odbc.ini: only a
    // system DSN is protected for all users of the machine.
    std::uint16_t configMode = 0;
    // A failed mode query counts as not for all users, as does any mode other than 2.
    const bool forAllUsers = DSInstaller::GetConfigMode(configMode) && (CONFIG_MODE_SYSTEM_DSN == configMode);
    for (Credential& credential : m_credentials)
    {
        const corvo_wstring plainKey(credential.m_plainKey);
        const corvo_wstring encryptedKey(credential.m_encryptedKey);
        // A stored form without its plain value (kept by the access token's own save, or one that
        // could not be read) is kept as it is.
        if (!HasSetting(plainKey) && HasSetting(encryptedKey))
        {
            continue;
        }
        // Each remaining credential is encrypted under its stored key and its plain key is
        // removed. Example: ExtraCredentials "a=b" ends with EncryptedExtraCredentials set,
        // ExtraCredentials gone, and "a=b" held in the copy with m_isCopied true.
        std::string plain = GetSetting(plainKey).GetAsUTF8();
        std::string stored;
        // If encryption throws, the local plain text is wiped and the error goes on. This
        // credential keeps its plain key and its m_isCopied value, while credentials handled
        // before it stay converted.
        try
        {
            DSEncryptionUtils::Encrypt(plain, stored, GetUidPwdSettingKeys().m_cipherSettings, forAllUsers);
        }
        catch (...)
        {
            Wipe(plain);
            throw;
        }
        SetSetting(encryptedKey, corvo_wstring::CreateFromUTF8(stored));
        Wipe(credential.m_plainCopy);
        credential.m_plainCopy = plain;
        credential.m_isCopied = true;
        Wipe(plain);
        RemoveSetting(plainKey);
    }
}

// A credential gets its plain key back, with the stored form removed, only if the last
// OnBeforeSave converted it and the plain key is still absent. m_isCopied is cleared on every
// credential, so a second call does nothing.
void PRDSNConfiguration::RestorePlainCredentials()
{
    for (Credential& credential : m_credentials)
    {
        const corvo_wstring plainKey(credential.m_plainKey);
        if (credential.m_isCopied && !HasSetting(plainKey))
        {
            SetSetting(plainKey, corvo_wstring::CreateFromUTF8(credential.m_plainCopy));
            RemoveSetting(corvo_wstring(credential.m_encryptedKey));
        }
        credential.m_isCopied = false;
    }
}

void PRDSNConfiguration::RemoveInheritedProxySettings()
{
    // The five keys are the use flag, host, port, and the proxy's user and secret keys, removed
    // only when the proxy configuration reports them as inherited.
    if (!m_proxyConfiguration.IsInheritedFromDriver())
    {
        return;
    }
    for (const corvo_wstring& key :
         {PRProxyConfiguration::USE_PROXY, PRProxyConfiguration::PROXY_HOST, PRProxyConfiguration::PROXY_PORT,
          GetProxySettingKeys().m_userKey, GetProxySettingKeys().m_secretKey})
    {
        RemoveSetting(key);
    }
}

// Returns seven pairs in a fixed order: the user-and-password, access-token and proxy secrets, the
// TLS private-key password, then the three credentials. The proxy keys are cast to the shared base
// pointer so the braced list has a single element type.
std::vector<std::pair<corvo_wstring, corvo_wstring>> PRDSNConfiguration::StoredSecrets() const
{
    std::vector<std::pair<corvo_wstring, corvo_wstring>> secrets;
    for (const DSEncryptedSettingKeys* keys :
         {&GetUidPwdSettingKeys(), &GetAccessTokenSettingKeys(),
          static_cast<const DSEncryptedSettingKeys*>(&GetProxySettingKeys())})
    {
        secrets.emplace_back(keys->m_secretKey, keys->m_encryptedSecretKey);
    }
    secrets.emplace_back(GetSslSettingKeys().m_clientPrivateKeyPasswordKey,
                         GetSslSettingKeys().m_encryptedClientPrivateKeyPasswordKey);
    for (const Credential& credential : m_credentials)
    {
        secrets.emplace_back(corvo_wstring(credential.m_plainKey), corvo_wstring(credential.m_encryptedKey));
    }
    return secrets;
}

// True when the key matches any plain key of StoredSecrets; the list is rebuilt on every call.
bool PRDSNConfiguration::IsStoredOnlyEncrypted(const corvo_wstring& in_key) const
{
    for (const auto& [plain, stored] : StoredSecrets())
    {
        if (in_key.IsEqual(plain, false))
        {
            return true;
        }
    }
    return false;
}

// Stored keys match first; after that only CORVO_PR_DSN_KEYS count, minus any that are plain
// secret keys. Example: "EncryptedKerberosPassword" gives true, "KerberosPassword" is a driver key
// but a credential's plain key, so false, and "Port" is not in the list, so false.
bool PRDSNConfiguration::IsWrittenAsItStands(const corvo_wstring& in_key) const
{
    for (const auto& [plain, stored] : StoredSecrets())
    {
        if (in_key.IsEqual(stored, false))
        {
            return true;
        }
    }
// Expands the key list into its key texts alone.
#define CORVO_PR_DSN_KEY_TEXT(Name, Key) Key,
    static constexpr const char16_t* DRIVER_KEYS[] = {CORVO_PR_DSN_KEYS(CORVO_PR_DSN_KEY_TEXT)};
#undef CORVO_PR_DSN_KEY_TEXT
    for (const char16_t* key : DRIVER_KEYS)
    {
        if (in_key.IsEqual(corvo_wstring(key), false))
        {
            return !IsStoredOnlyEncrypted(in_key);
        }
    }
    return false;
}

void PRDSNConfiguration::SetPort(const corvo_wstring& in_port)
{
    // A NULL port skips validation; any non-NULL text, empty included, must pass it.
    if (!in_port.IsNull())
    {
        const std::string text = in_port.GetAsUTF8();
        // Offset of the first digit: 1 after a leading "+". Example: "+8080" gives 1 and checks
        // "8080"; "+" alone fails the length test, and "80a" fails the digit scan.
        const std::size_t digits = (!text.empty() && ('+' == text[0])) ? 1 : 0;
        bool valid = (text.size() > digits) && (std::string::npos == text.find_first_not_of("0123456789", digits));
        if (valid)
        {
            try
            {
                // Used as a range check only: the converted value is discarded, and any exception
                // marks the text invalid.
                NumberConverter::ConvertStringToUInt16(text.substr(digits), true);
            }
            catch (...)
            {
                valid = false;
            }
        }
        if (!valid)
        {
            CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, corvo_wstring(u"PRInvalidPort"),
                                       std::vector<corvo_wstring>{in_port}));
        }
    }
    // The text is stored as given, so "+8080" keeps its sign.
    SetSetting(corvo_wstring(u"Port"), in_port);
}

// Keeps the plain copy at index 0 in step with the setting; a NULL value leaves an empty copy.
void PRDSNConfiguration::SetExtraCredentials(const corvo_wstring& in_value)
{
    SetSetting(corvo_wstring(u"ExtraCredentials"), in_value);
    Wipe(m_credentials[0].m_plainCopy);
    m_credentials[0].m_plainCopy = in_value.IsNull() ? std::string() : in_value.GetAsUTF8();
}
} // namespace Corvo::Presto
