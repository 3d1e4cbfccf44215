// How a connection reads its keys: from the connection string and DSN, optionally from the
// driver-wide configuration and the product's defaults, converted to the type wanted. Every
// reader writes its out variable only on success, so the caller's initial value is the default.
#pragma once

#include "Core/DSSSLSettings.h"
#include "DSIConnSettings.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "Security/DSEncryptionUtils.h"
#include "corvo_wstring.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Corvo::DriverSupport {
class Proxy;

template <typename Number>
Number ConvertText(const Corvo::Support::corvo_wstring& in_text)
{
    return Corvo::Support::NumberConverter::ConvertWStringTo<Number>(in_text, true);
}

// The options of one read.
struct DSConnectionSettingProperties
{
    DSConnectionSettingProperties() = default;
    DSConnectionSettingProperties(
        bool in_useDriverWideConfigurations, bool in_driverWideFirst,
        const std::map<Corvo::Support::corvo_wstring, std::vector<Corvo::Support::corvo_wstring>>& in_aliases,
        bool in_rethrowConversionErrors, bool in_useProductValues)
        : m_aliases(in_aliases), m_useDriverWideConfigurations(in_useDriverWideConfigurations),
          m_driverWideFirst(in_driverWideFirst), m_rethrowConversionErrors(in_rethrowConversionErrors),
          m_useProductValues(in_useProductValues)
    {}

    std::map<Corvo::Support::corvo_wstring, std::vector<Corvo::Support::corvo_wstring>> m_aliases;
    bool m_useDriverWideConfigurations = false;
    bool m_driverWideFirst = false;
    bool m_rethrowConversionErrors = false;
    bool m_useProductValues = false;
};

// The names of a user and secret pair whose secret may also be stored under a key of its own.
struct DSEncryptedSettingKeys
{
    // How the stored secret is decrypted.
    DSEncryptionSettings m_cipherSettings = DSEncryptionSettings::GetStandardSettings();
    Corvo::Support::corvo_wstring m_userKey;
    Corvo::Support::corvo_wstring m_secretKey;
    Corvo::Support::corvo_wstring m_encryptedSecretKey;
    Corvo::Support::corvo_wstring m_keyPrefix;
    // A second naming of the same pair, tried when the first finds no secret.
    const DSEncryptedSettingKeys* m_fallback = nullptr;
    bool m_isUserRequired = false;
    bool m_isSecretRequired = false;

    Corvo::Support::corvo_wstring GetFallbackUserKey() const;
};

// The proxy credentials as a user and secret pair, with the keys that choose and place the proxy.
struct DSHttpProxySettingKeys : DSEncryptedSettingKeys
{
    Corvo::Support::corvo_wstring m_useProxyKey;
    Corvo::Support::corvo_wstring m_hostKey;
    Corvo::Support::corvo_wstring m_portKey;
    Corvo::Support::corvo_wstring m_ignoreListKey;
    bool m_useProxyDefault = false;
};

// One secret read from its plain or its stored key.
struct DSEncryptedConfigKeys
{
    DSEncryptionSettings m_cipherSettings = DSEncryptionSettings::GetStandardSettings();
    Corvo::Support::corvo_wstring m_plainKey;
    // A second plain key; kept for the DSN set-up's records, not read here.
    Corvo::Support::corvo_wstring m_companionKey;
    Corvo::Support::corvo_wstring m_encryptedKey;
    std::string m_value;
    bool m_isRequired = false;
};

struct DSUidPwdSettings
{
    std::string m_user;
    std::string m_secret;
};

class DSConnectionUtils
{
public:
    using SettingsMap = Corvo::DSI::DSIConnSettingRequestMap;
    using ResponseMap = Corvo::DSI::DSIConnSettingResponseMap;
    using Logger = Corvo::Support::ILogger;
    using WString = Corvo::Support::corvo_wstring;
    using Options = DSConnectionSettingProperties;

    static bool ReadConnectionSetting(const WString& in_key, const SettingsMap& in_settings, WString& out_value,
                                      Logger* in_log);
    static bool ReadConnectionSetting(const WString& in_key, const SettingsMap& in_settings, WString& out_value,
                                      const Options& in_options, Logger* in_log);
    static bool ReadDriverWideSetting(const WString& in_key, WString& out_value, const Options& in_options,
                                      Logger* in_log);
    static bool IsDriverWideConfigurationEnabled(bool in_force);

    // A required key that no source supplies throws "DSIReqSettingNotFound".
    static bool ReadSetting(const WString& in_key, const SettingsMap& in_settings, WString& out_value, Logger* in_log,
                            bool in_required, const Options& in_options, const WString& in_alternateKey = WString());
    // "1" or "true" in any case: true; every other present text: false.
    static bool ReadBooleanSetting(const WString& in_key, const SettingsMap& in_settings, bool& out_value,
                                   bool in_required, Logger* in_log, const Options& in_options,
                                   const WString& in_alternateKey = WString());
    static bool ReadUTF8StringSetting(const WString& in_key, const SettingsMap& in_settings, std::string& out_value,
                                      bool in_required, Logger* in_log, const Options& in_options,
                                      const WString& in_alternateKey = WString());

    // Strict decimal conversions; a failure is thrown or, by the options, logged and not read.
    template <typename Number>
    static bool ReadNumberSetting(const WString& in_key, const SettingsMap& in_settings, Number& out_value,
                                  bool in_required, Logger* in_log, const Options& in_options,
                                  const WString& in_alternateKey = WString());

    // 0 to 65535; another value throws "DSInvalidPortError" naming the key, unless
    // "ThrowIfInvalidPort" reads false.
    static bool ReadPort(const SettingsMap& in_settings, std::uint16_t& out_port, bool in_required, Logger* in_log,
                         const Options& in_options, const WString& in_key = WString(u"Port"));

    // "DSInvalidPortError" naming the key and its text as logs show it: a port key may hold
    // anything, an address with user info too.
    static Support::ErrorException InvalidPortError(const WString& in_key, const WString& in_text);

    // The TLS keys into the record. With SSL off (and not forced) nothing but "SSL" is read; a
    // key with an unexpected text keeps its default, only missing required keys fail.
    static void ReadSslConnectionSettings(const SettingsMap& in_settings, DSSSLSettings& io_ssl, Logger* in_log,
                                          const DSSSLSettingKeys& in_keys, bool in_sslForced,
                                          const Options& in_options);
    // "Min_TLS" of the connection request alone, over the product's "min-tls".
    static void ReadMinTlsConnectionSettings(const SettingsMap& in_settings, std::int32_t& io_minTls, Logger* in_log);

    // The TLS keys of the response: the client certificate keys once "TwoWaySSL" is on.
    static void UpdateSslConnectionSettings(const SettingsMap& in_settings,
                                            Corvo::DSI::DSIConnSettingResponseMap& io_response, Logger* in_log,
                                            const DSSSLSettingKeys& in_keys, const Options& in_options);

    // Alias tables: each leaves the key with exactly the one alias.
    static void AddHostAliases(std::map<WString, std::vector<WString>>& io_aliases);
    static void AddSchemaAliases(std::map<WString, std::vector<WString>>& io_aliases);
    static void AddDelegationUserIdAliases(std::map<WString, std::vector<WString>>& io_aliases);
    // "DriverConfigTakePrecedence" is exactly "1": from the settings, then the driver-wide
    // configuration; without settings from the driver-wide configuration alone.
    static bool IsDriverConfigTakePrecedence(Logger* in_log, const Options& in_options, const SettingsMap* in_settings);
    // Every setting (of the connection and of the driver-wide configuration) whose key starts
    // with the prefix, ignoring case; the map visited second wins.
    static void CollectPrefixedSettings(const SettingsMap& in_settings, const WString& in_prefix,
                                        std::map<std::string, std::string>& out_settings, bool in_driverWideLast,
                                        bool in_lowerCase, bool in_upperCase, bool in_stripPrefix);
    // "LOCALE" of the settings becomes the settings reader's "DriverLocale"; the sinks hear it.
    static bool ApplyLocaleSetting(const SettingsMap& in_settings,
                                   const std::function<void(const std::string&)>* in_optionalSink,
                                   const std::function<void(const std::string&)>& in_sink, std::string& out_locale);

    // "UserAgentEntry", trimmed and checked as "name/version (comment) (comment)": a malformed entry
    // throws, naming the offending character where there is one.
    static bool ReadUserAgentSettings(const SettingsMap& in_settings, std::string& out_userAgent, bool in_required,
                                      Logger* in_log, const Options& in_options);
    static void ValidateUserAgent(const std::string& in_userAgent);

    // The plain key wins over the stored one, which is decrypted with the record's cipher
    // settings; a failure to decrypt ends the read with its error.
    static bool ReadEncryptedConfigSetting(const SettingsMap& in_settings, DSEncryptedConfigKeys& io_keys,
                                           Logger* in_log, const Options& in_options);
    // The user, then the secret from the key set or its fallback; secrets never reach an error text.
    static void ReadUidPwdConnectionSettings(const SettingsMap& in_settings, DSUidPwdSettings& out_settings,
                                             Logger* in_log, const DSEncryptedSettingKeys& in_keys,
                                             const Options& in_options);
    // The same; the connection is not used.
    static void ReadUidPwdConnectionSettings(const SettingsMap& in_settings, const void* in_connection,
                                             DSUidPwdSettings& out_settings, Logger* in_log,
                                             const DSEncryptedSettingKeys& in_keys, const Options& in_options);
    // "UID", "PWD" and "EncryptedPWD", both required, the stored form sealed with the caller's pass
    // phrase (32 bytes) and 8-byte salt.
    static void ReadUidPwdConnectionSettings(const SettingsMap& in_settings, const void* in_connection,
                                             DSUidPwdSettings& out_settings, Logger* in_log,
                                             const unsigned char* in_passPhrase, const unsigned char* in_salt);
    // Declares the pair in a browse-connect or prompt response: the plain secret is optional when
    // its stored form is present.
    static void UpdateUidPwdConnectionSettings(const SettingsMap& in_settings, ResponseMap& io_response,
                                               const DSEncryptedSettingKeys& in_keys, Logger* in_log,
                                               const Options& in_options);
    // The same for "UID", "PWD" and "EncryptedPWD", both required.
    static void UpdateUidPwdConnectionSettings(const SettingsMap& in_settings, ResponseMap& io_response,
                                               Logger* in_log);
    // Declares the key: optional when another source (driver-wide configuration, an alias, the
    // alternate key) supplies it, else required.
    static void VerifyRequiredSetting(const WString& in_key, const SettingsMap& in_settings, ResponseMap& io_response,
                                      Logger* in_log, const Options& in_options,
                                      const WString& in_alternateKey = WString());

    // The proxy the key set's keys describe, its password read from either form; null when the
    // use-proxy key is false.
    static std::shared_ptr<Proxy> ReadHttpProxyConnectionSettings(const SettingsMap& in_settings, Logger* in_log,
                                                                  const DSHttpProxySettingKeys& in_keys,
                                                                  const Options& in_options);
    static void UpdateHttpProxyConnectionSettings(const SettingsMap& in_settings, ResponseMap& io_response,
                                                  Logger* in_log, const DSHttpProxySettingKeys& in_keys,
                                                  const Options& in_options);

    // "DelegationUID" in the case "DelegationUserIDCase" asks for ("Upper" or "Lower"; US English
    // rules unless "DelegationUserIDLocale" is other than "0"); NULL when absent.
    static WString GetDelegationUID(Logger* in_log, const SettingsMap& in_settings, const Options& in_options,
                                    std::int32_t in_caseMode);

    // Settings logs: the path of the program, then every key with secret values masked.
    static void LogCallingApplicationInfo(Logger* in_log);
    static void LogConnectionSettings(Logger* in_log, const SettingsMap& in_settings,
                                      const std::vector<std::string>* in_extraSensitiveKeys, std::int32_t in_caseMode,
                                      bool in_useDefaultSensitiveKeys);
    static const std::vector<std::string>& GetDefaultSensitiveKeys();

private:
    static bool ReadSettingInternal(const WString& in_key, const SettingsMap& in_settings, WString& out_value,
                                    Logger* in_log, bool in_required, const Options& in_options);
    static bool ConvertNumber(const WString& in_key, const WString& in_text, Logger* in_log, const Options& in_options,
                              const std::function<void(const WString&)>& in_convert);
};

template <typename Number>
bool DSConnectionUtils::ReadNumberSetting(const WString& in_key, const SettingsMap& in_settings, Number& out_value,
                                          bool in_required, Logger* in_log, const Options& in_options,
                                          const WString& in_alternateKey)
{
    WString text;
    if (!ReadSetting(in_key, in_settings, text, in_log, in_required, in_options, in_alternateKey))
    {
        return false;
    }
    Number value{};
    if (!ConvertNumber(in_key, text, in_log, in_options,
                       [&value](const WString& in_text) { value = ConvertText<Number>(in_text); }))
    {
        return false;
    }
    out_value = value;
    return true;
}
} // namespace Corvo::DriverSupport
