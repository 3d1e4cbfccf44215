/*
 * Keeps a user name in clear in the DSN settings map and leaves the password to the
 * DSEncryptedConfiguration base. The base receives the password, encrypted-password and
 * required-flag keys translated from the key set. The full key set is kept as well, because the
 * user key is read from it on every GetUid and SetUid.
 */
#include "Dialogs/DSUidPwdConfiguration.h"

#include "LogAndTrace.h"

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSUidPwdConfiguration";
} // namespace

// Static so it can run in the member initializer list before the base exists. The secret keys map
// to the base's plain and encrypted keys; the user key is not passed on and stays only in
// m_uidPwdKeys.
DSEncryptedConfigKeys DSUidPwdConfiguration::ConfigKeysOf(const DSEncryptedSettingKeys& in_keys)
{
    DSEncryptedConfigKeys keys;
    keys.m_cipherSettings = in_keys.m_cipherSettings;
    keys.m_plainKey = in_keys.m_secretKey;
    keys.m_encryptedKey = in_keys.m_encryptedSecretKey;
    keys.m_isRequired = in_keys.m_isSecretRequired;
    return keys;
}

DSUidPwdConfiguration::DSUidPwdConfiguration(DSDSNSettingsMap& io_settings, ILogger* in_log, std::int32_t in_configType,
                                             const DSEncryptedSettingKeys& in_keys)
    : DSEncryptedConfiguration(io_settings, in_log, in_configType, ConfigKeysOf(in_keys)), m_uidPwdKeys(in_keys)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "DSUidPwdConfiguration");
    SetEncryptionOptionsButtonName(corvo_wstring(u"Password Options button"));
    SetEncryptionOptionsDialogTitle(corvo_wstring(u"Password Options"));
}

DSUidPwdConfiguration::~DSUidPwdConfiguration()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "~DSUidPwdConfiguration");
}

const corvo_wstring& DSUidPwdConfiguration::GetUid() const
{
    // A function-level static, so the reference returned for an absent user name stays valid after
    // the call.
    static const corvo_wstring EMPTY(u"");
    const auto found = m_configSettings.find(m_uidPwdKeys.m_userKey);
    return (m_configSettings.end() == found) ? EMPTY : found->second;
}

void DSUidPwdConfiguration::SetUid(const corvo_wstring& in_uid)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "SetUid");
    // operator[] inserts the user key if it is absent and overwrites it otherwise.
    m_configSettings[m_uidPwdKeys.m_userKey] = in_uid;
}
} // namespace Corvo::DriverSupport
