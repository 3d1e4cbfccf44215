/*
 * Keeps one secret setting of a DSN's settings map readable while a set-up dialog edits it, and
 * encrypted when it is saved. InitializeAfterLoad decrypts the value under the encrypted key into
 * the plain key. The dialog then reads and writes it through GetConfigVal, SetConfigVal and
 * SetConfigValFromField. When adding or configuring a DSN, FinalizeBeforeSave encrypts it back and
 * removes the plain key. Three flags carry what was learned at load into the save and into the
 * not-saved message.
 */
#include "Dialogs/DSEncryptedConfiguration.h"

#include "ErrorException.h"
#include "GeneralUtils/DSErrorUtils.h"
#include "LogAndTrace.h"
#include "Security/DSEncryptionUtils.h"

#include <openssl/crypto.h>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSEncryptedConfiguration";

// Names the dialog that holds the encryption options for the not-saved message; other
// configuration types get a default-constructed name.
corvo_wstring ParentDialogName(std::int32_t in_configType)
{
    switch (in_configType)
    {
        case DS_CONFIG_CONNECTION_DIALOG:
            return corvo_wstring(u"Connection dialog");
        case DS_CONFIG_ADD_DSN:
        case DS_CONFIG_CONFIGURE_DSN:
            return corvo_wstring(u"DSN Setup dialog");
        default:
            return corvo_wstring();
    }
}

void Wipe(std::string& io_text)
{
    // OPENSSL_cleanse overwrites the bytes in a way the compiler may not optimize away; only
    // size() bytes are cleared, not any spare capacity.
    OPENSSL_cleanse(io_text.data(), io_text.size());
}
} // namespace

DSEncryptedConfiguration::DSEncryptedConfiguration(DSDSNSettingsMap& io_settings, ILogger* in_log,
                                                   std::int32_t in_configType, const DSEncryptedConfigKeys& in_keys)
    : m_configSettings(io_settings), m_configLog(in_log), m_configKeys(in_keys),
      m_parentDlgName(ParentDialogName(in_configType)), m_encryptionOptionsButtonName(u"Encryption Options button"),
      m_encryptionOptionsDialogTitle(u"Encryption Options"), m_configType(in_configType)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "DSEncryptedConfiguration");
}

DSEncryptedConfiguration::~DSEncryptedConfiguration()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "~DSEncryptedConfiguration");
}

bool DSEncryptedConfiguration::HasPlainKey() const
{
    return m_configSettings.end() != m_configSettings.find(m_configKeys.m_plainKey);
}

void DSEncryptedConfiguration::InitializeAfterLoad()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "InitializeAfterLoad");
    const std::string plainKey = m_configKeys.m_plainKey.GetAsUTF8();
    const std::string encryptedKey = m_configKeys.m_encryptedKey.GetAsUTF8();
    // Reset on each load so that a failure from an earlier load does not carry over.
    m_isStoredValueUnreadable = false;
    // A plain value takes precedence: the encrypted one stays in the map untouched, and the
    // encryption flags keep their values.
    if (HasPlainKey())
    {
        CORVO_LOG_DEBUG(m_configLog, DS_NS, CLASS_NAME, "InitializeAfterLoad",
                        "The %s attribute exists. Since %s connection attribute takes precedence over %s the %s "
                        "attribute will not be read.",
                        plainKey.c_str(), plainKey.c_str(), encryptedKey.c_str(), encryptedKey.c_str());
        return;
    }
    const auto stored = m_configSettings.find(m_configKeys.m_encryptedKey);
    if (m_configSettings.end() == stored)
    {
        CORVO_LOG_DEBUG(m_configLog, DS_NS, CLASS_NAME, "InitializeAfterLoad", "The %s attribute does not exist.",
                        encryptedKey.c_str());
        return;
    }
    // Set before decrypting, so even an unreadable value counts as encrypted and
    // FinalizeBeforeSave does not erase it.
    m_isEncryptConfigVal = true;
    try
    {
        std::string value;
        // Decrypt's result says whether the value was encrypted for all users; it is kept so the
        // save encrypts the same way.
        m_isEncryptForAllUsers =
            DSEncryptionUtils::Decrypt(stored->second.GetAsUTF8(), value, m_configKeys.m_cipherSettings);
        m_configSettings[m_configKeys.m_plainKey] = corvo_wstring::CreateFromUTF8(value);
        Wipe(value);
        // After success the map holds only the plain value until FinalizeBeforeSave encrypts it
        // again.
        m_configSettings.erase(m_configKeys.m_encryptedKey);
    }
    catch (const ErrorException& e)
    {
        // The stored value stays: dropping it would lose the secret at the next save, although the
        // cause (an unreadable key file, another user's profile) may well be passing.
        m_isStoredValueUnreadable = true;
        CORVO_LOG_WARNING(m_configLog, DS_NS, CLASS_NAME, "InitializeAfterLoad",
                          "Error occurred while decrypting the config value. Error: %s",
                          GetErrorMessageEnUs(e).c_str());
    }
}

void DSEncryptedConfiguration::FinalizeBeforeSave()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "FinalizeBeforeSave");
    // Only adding or configuring a DSN rewrites the settings; for other types, such as the
    // connection dialog, the map is left as edited.
    if ((DS_CONFIG_ADD_DSN != m_configType) && (DS_CONFIG_CONFIGURE_DSN != m_configType))
    {
        return;
    }
    if (!m_isEncryptConfigVal)
    {
        // Encryption is off, so any stored encrypted value is dropped and the plain value stays in
        // the map.
        m_configSettings.erase(m_configKeys.m_encryptedKey);
        m_isStoredValueUnreadable = false;
        return;
    }
    const auto plain = m_configSettings.find(m_configKeys.m_plainKey);
    // With no plain value, for example an unreadable stored value that was not re-entered, the
    // encrypted key is left as it is.
    if (m_configSettings.end() == plain)
    {
        return;
    }
    std::string value = plain->second.GetAsUTF8();
    std::string stored;
    try
    {
        DSEncryptionUtils::Encrypt(value, stored, m_configKeys.m_cipherSettings, m_isEncryptForAllUsers);
    }
    catch (...)
    {
        // The copy is wiped on both the failing and the succeeding path; on failure the map still
        // holds the plain value.
        Wipe(value);
        throw;
    }
    Wipe(value);
    m_configSettings[m_configKeys.m_encryptedKey] = corvo_wstring::CreateFromUTF8(stored);
    m_configSettings.erase(m_configKeys.m_plainKey);
    m_isStoredValueUnreadable = false;
}

const corvo_wstring& DSEncryptedConfiguration::GetConfigVal() const
{
    // A missing plain key yields this static empty string; otherwise the reference points at the
    // map entry and follows its changes.
    static const corvo_wstring EMPTY(u"");
    const auto found = m_configSettings.find(m_configKeys.m_plainKey);
    return (m_configSettings.end() == found) ? EMPTY : found->second;
}

void DSEncryptedConfiguration::SetConfigVal(const corvo_wstring& in_value)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "SetConfigVal");
    m_configSettings[m_configKeys.m_plainKey] = in_value;
}

void DSEncryptedConfiguration::SetConfigValFromField(const corvo_wstring& in_text)
{
    // Example: decryption failed at load and the field was left empty, so nothing is set and
    // FinalizeBeforeSave keeps the stored value. Any other text, including empty text once a plain
    // value exists, replaces the value.
    if (m_isStoredValueUnreadable && !HasPlainKey() && (0 == in_text.GetLength()))
    {
        CORVO_LOG_DEBUG(m_configLog, DS_NS, CLASS_NAME, "SetConfigValFromField",
                        "The stored %s could not be read and was not entered again: it is kept as it is.",
                        m_configKeys.m_encryptedKey.GetAsUTF8().c_str());
        return;
    }
    SetConfigVal(in_text);
}

// Adds nothing to the list.
void DSEncryptedConfiguration::GetDefaultDriverProperties(std::vector<std::pair<corvo_wstring, corvo_wstring>>&) const
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "GetDefaultDriverProperties");
}

bool DSEncryptedConfiguration::GetConfigNotSavedInfoMsg(corvo_wstring& out_title, corvo_wstring& out_text) const
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_configLog, DS_NS, CLASS_NAME, "ShowConfigNotSavedInfoMsg");
    // A message is needed only when the value would be saved without encryption, which happens
    // only when adding or configuring a DSN.
    if (m_isEncryptConfigVal || ((DS_CONFIG_ADD_DSN != m_configType) && (DS_CONFIG_CONFIGURE_DSN != m_configType)))
    {
        return false;
    }
    // An optional setting that is absent or empty loses nothing, so no message is given.
    if (m_isConfigOptional && (!HasPlainKey() || (0 == GetConfigVal().GetLength())))
    {
        return false;
    }
    const corvo_wstring& key = m_configKeys.m_plainKey;
    out_title = corvo_wstring(u"Configuration Value Not Saved");
    out_text = corvo_wstring(u"The value of the ") + key +
               corvo_wstring(u" configuration is not being saved. To save an encrypted version of the ") + key +
               corvo_wstring(u" configuration value, you must select one of the encryption options.") +
               corvo_wstring(u" You can access the encryption options by going to the ") + m_parentDlgName +
               corvo_wstring(u" dialog and selecting the ") + m_encryptionOptionsButtonName + corvo_wstring(u".");
    return true;
}
} // namespace Corvo::DriverSupport
