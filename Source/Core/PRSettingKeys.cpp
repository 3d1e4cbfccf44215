/*
 * Builds the sets of key names that the shared setting readers use for the user and password, the
 * access token, the HTTP proxy and SSL. Each getter builds its set once, on its first call, in a
 * function-local static whose initialisation the language makes thread-safe. It returns a
 * reference that stays valid for the rest of the program.
 */
#include "PRSettingKeys.h"

using Corvo::DriverSupport::DSEncryptedSettingKeys;
using Corvo::DriverSupport::DSHttpProxySettingKeys;
using Corvo::DriverSupport::DSSSLSettingKeys;
using Corvo::Support::corvo_wstring;

namespace Corvo::Presto {
namespace {
// One flag marks both the user key and the secret key, so a pair is either wholly required or
// wholly optional.
template <typename Keys>
Keys MakePair(const char16_t* in_user, const char16_t* in_secret, const char16_t* in_encrypted, bool in_required)
{
    Keys keys;
    keys.m_userKey = corvo_wstring(in_user);
    keys.m_secretKey = corvo_wstring(in_secret);
    keys.m_encryptedSecretKey = corvo_wstring(in_encrypted);
    keys.m_isUserRequired = in_required;
    keys.m_isSecretRequired = in_required;
    return keys;
}
} // namespace

const DSEncryptedSettingKeys& GetUidPwdSettingKeys()
{
    // The cipher settings of this set, left at their default here, are also used to decrypt the
    // Kerberos password.
    static const DSEncryptedSettingKeys keys = MakePair<DSEncryptedSettingKeys>(u"UID", u"PWD", u"EncryptedPWD", true);
    return keys;
}

const DSEncryptedSettingKeys& GetAccessTokenSettingKeys()
{
    // Shares the UID key with the password set; the access token takes the secret's place.
    static const DSEncryptedSettingKeys keys =
        MakePair<DSEncryptedSettingKeys>(u"UID", u"AccessToken", u"EncryptedAccessToken", true);
    return keys;
}

const DSHttpProxySettingKeys& GetProxySettingKeys()
{
    static const DSHttpProxySettingKeys keys = [] {
        // The proxy user and password are optional, and proxy use is off when UseProxy is absent.
        auto result = MakePair<DSHttpProxySettingKeys>(u"ProxyUID", u"ProxyPWD", u"ProxyEncryptedPWD", false);
        result.m_useProxyKey = corvo_wstring(u"UseProxy");
        result.m_hostKey = corvo_wstring(u"ProxyHost");
        result.m_portKey = corvo_wstring(u"ProxyPort");
        result.m_ignoreListKey = corvo_wstring(u"ProxyIgnoreList");
        result.m_useProxyDefault = false;
        return result;
    }();
    return keys;
}

const DSSSLSettingKeys& GetSslSettingKeys()
{
    static const DSSSLSettingKeys keys = [] {
        // Only the client private key names and three defaults are set here; every other member
        // keeps the default of DSSSLSettingKeys.
        DSSSLSettingKeys result;
        result.m_clientPrivateKeyKey = corvo_wstring(u"ClientPrivateKey");
        result.m_clientPrivateKeyPasswordKey = corvo_wstring(u"ClientPrivateKeyPWD");
        result.m_encryptedClientPrivateKeyPasswordKey = corvo_wstring(u"EncryptedClientPrivateKeyPWD");
        result.m_isTwoWaySSLSupported = true;
        result.m_detailedSSLErrorMessagesDefault = false;
        result.m_useWincryptDefault = true;
        return result;
    }();
    return keys;
}
} // namespace Corvo::Presto
