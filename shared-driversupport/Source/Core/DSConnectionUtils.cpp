/*
 * Reads connection settings from up to three sources: the connection string or DSN map,
 * driver-wide configurations, and product info values. Lookups resolve aliases and an optional
 * alternate key, and typed readers for booleans, strings, ports, encrypted secrets, SSL, proxy,
 * user agent and delegation user are built on top. ReadSettingInternal is the core lookup and
 * fixes the order of sources; ReadSetting adds the alternate key, and most readers go through it.
 * The Update and Verify functions mirror the readers, reporting keys as required or optional in a
 * DSI response map. Secrets are masked in logs and error texts, and decrypted or copied buffers
 * are wiped with OPENSSL_cleanse in ReadEncryptedConfigSetting and
 * ReadHttpProxyConnectionSettings.
 */
#include "Core/DSConnectionUtils.h"

#include "DSIConnection.h"
#include "ErrorException.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "GeneralUtils/DSSSLUtils.h"
#include "LogAndTrace.h"
#include "Core/DSProxy.h"
#include "CorvoSettingReader.h"
#include "Platform.h"
#include "Product/DSProductHelper.h"
#include "SecretSettingKey.h"
#include "tools/ascii.h"
#include "tools/strutil.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSConnectionUtils";
// The class text of the lookup lines, as the logs have always shown it.
constexpr const char* LOOKUP_CLASS = "DSConnecionUtils";

// The DSI message component, whose file holds "DSIReqSettingNotFound".
constexpr std::int32_t DSI_COMPONENT = 2;

std::string Utf8(const corvo_wstring& in_text)
{
    return in_text.GetAsUTF8();
}

// A present key whose value is null counts as found with an empty string; out_value is untouched
// when the key is absent, so a value written earlier survives a failed lookup.
bool FindInMap(const corvo_wstring& in_key, const DSConnectionUtils::SettingsMap& in_settings, corvo_wstring& out_value)
{
    const auto found = in_settings.find(in_key);
    if (in_settings.end() == found)
    {
        return false;
    }
    out_value = found->second.GetWStringValue();
    if (out_value.IsNull())
    {
        out_value = corvo_wstring(u"");
    }
    return true;
}

// Turns the Turkic-locale test into the case mode passed to driver-wide lookups and loads.
std::int32_t CaseMode()
{
    return IsTurkicLocale() ? 1 : 0;
}

// The aliases of the key, or null when it has none.
const std::vector<corvo_wstring>* AliasesOf(const corvo_wstring& in_key,
                                            const DSConnectionSettingProperties& in_options)
{
    const auto found = in_options.m_aliases.find(in_key);
    return (in_options.m_aliases.end() == found) ? nullptr : &found->second;
}

// The key, else the first of its aliases, from one source; the log lines name the source.
template <typename Find>
bool ReadKeyOrAlias(const corvo_wstring& in_key, const DSConnectionSettingProperties& in_options, ILogger* in_log,
                    const char* in_source, Find in_find)
{
    // in_find both tests a name and writes the value. The key is tried first, then its aliases in
    // stored order, and the first hit wins. Example: key Host with alias Server and only Server
    // given: the Host attempt fails, Server is read, and the result is true.
    const std::string key = Utf8(in_key);
    if (in_find(in_key))
    {
        CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting", "Successfully read %s from %s.", key.c_str(),
                        in_source);
        return true;
    }
    CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting", "%s not available from %s. Trying the aliases if any.",
                    key.c_str(), in_source);
    const std::vector<corvo_wstring>* aliases = AliasesOf(in_key, in_options);
    if (nullptr == aliases)
    {
        CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting", "No alias available for %s.", key.c_str());
        return false;
    }
    for (const corvo_wstring& alias : *aliases)
    {
        const std::string name = Utf8(alias);
        CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting", "Attempting to read alias %s of %s from %s.",
                        name.c_str(), key.c_str(), in_source);
        if (in_find(alias))
        {
            CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting", "Successfully read alias %s of %s from %s.",
                            name.c_str(), key.c_str(), in_source);
            return true;
        }
    }
    return false;
}
} // namespace

bool DSConnectionUtils::ReadConnectionSetting(const WString& in_key, const SettingsMap& in_settings, WString& out_value,
                                              Logger* in_log)
{
    // This overload ignores aliases and searches only the map.
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadConnectionSetting");
    return FindInMap(in_key, in_settings, out_value);
}

bool DSConnectionUtils::ReadConnectionSetting(const WString& in_key, const SettingsMap& in_settings, WString& out_value,
                                              const Options& in_options, Logger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadConnectionSetting");
    return ReadKeyOrAlias(in_key, in_options, in_log, "connection string/DSN",
                          [&](const corvo_wstring& in_name) { return FindInMap(in_name, in_settings, out_value); });
}

bool DSConnectionUtils::ReadDriverWideSetting(const WString& in_key, WString& out_value, const Options& in_options,
                                              Logger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadDriverWideSetting");
    // The lambda writes out_value only for a non-null driver-wide value, keeping the rule that a
    // miss never overwrites.
    return ReadKeyOrAlias(in_key, in_options, in_log, "driver-wide configurations", [&](const corvo_wstring& in_name) {
        const corvo_wstring value = DSDriverWideSettings::GetValue(in_name, CaseMode());
        if (value.IsNull())
        {
            return false;
        }
        out_value = value;
        return true;
    });
}

bool DSConnectionUtils::IsDriverWideConfigurationEnabled(bool in_force)
{
    // The caller's flag forces driver-wide reads on; otherwise the product info value
    // UseDriverWideConfigurations must be exactly "1".
    return in_force ||
           ("1" == DSProductHelper::GetProductInfoValue(corvo_wstring(u"UseDriverWideConfigurations")).GetAsUTF8());
}

bool DSConnectionUtils::ReadSettingInternal(const WString& in_key, const SettingsMap& in_settings, WString& out_value,
                                            Logger* in_log, bool in_required, const Options& in_options)
{
    const std::string key = Utf8(in_key);
    bool hasDefault = false;
    // The product value is only a default: it is written into out_value first and stays there only
    // if no later source overwrites it, since failed lookups leave out_value alone.
    if (in_options.m_useProductValues)
    {
        const corvo_wstring product = DSProductHelper::GetProductInfoValue(in_key);
        if (!product.IsNull())
        {
            out_value = product;
            hasDefault = true;
        }
    }
    // With driver-wide reads off, the else branch runs whatever m_driverWideFirst says, so only
    // the map is searched. With them on, the order is driver-wide, map, product when
    // m_driverWideFirst is set, else map, driver-wide, product.
    const bool consult = IsDriverWideConfigurationEnabled(in_options.m_useDriverWideConfigurations);
    if (consult && in_options.m_driverWideFirst)
    {
        CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting", "Reading %s from driver-wide configurations.",
                        key.c_str());
        if (ReadDriverWideSetting(in_key, out_value, in_options, in_log))
        {
            return true;
        }
    }
    else
    {
        CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting", "Reading %s from connection string/DSN.",
                        key.c_str());
        if (ReadConnectionSetting(in_key, in_settings, out_value, in_options, in_log))
        {
            return true;
        }
    }
    if (IsDriverWideConfigurationEnabled(in_options.m_useDriverWideConfigurations))
    {
        if (in_options.m_driverWideFirst)
        {
            CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting",
                            "%s not available from driver-wide configurations. Reading it from connection string/DSN.",
                            key.c_str());
            if (ReadConnectionSetting(in_key, in_settings, out_value, in_options, in_log))
            {
                return true;
            }
        }
        else
        {
            CORVO_LOG_DEBUG(in_log, DS_NS, LOOKUP_CLASS, "ReadSetting",
                            "%s not available from connection string/DSN. Reading it from driver wide configurations.",
                            key.c_str());
            if (ReadDriverWideSetting(in_key, out_value, in_options, in_log))
            {
                return true;
            }
        }
    }
    if (hasDefault)
    {
        return true;
    }
    // A required key throws only after every source and the product default missed; otherwise the
    // result is false and out_value keeps what it had.
    if (in_required)
    {
        throw ErrorException(static_cast<DiagState>(47), DSI_COMPONENT, u"DSIReqSettingNotFound", {in_key});
    }
    return false;
}

bool DSConnectionUtils::ReadSetting(const WString& in_key, const SettingsMap& in_settings, WString& out_value,
                                    Logger* in_log, bool in_required, const Options& in_options,
                                    const WString& in_alternateKey)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadSetting");
    const bool hasAlternate = !in_alternateKey.IsNull();
    // With an alternate key, the first pass is not required, so a miss can fall through to the
    // alternate. If both miss and the setting is required, the primary is read again as required
    // so the error names in_key, not the alternate.
    if (ReadSettingInternal(in_key, in_settings, out_value, in_log, in_required && !hasAlternate, in_options))
    {
        return true;
    }
    if (!hasAlternate)
    {
        return false;
    }
    if (ReadSettingInternal(in_alternateKey, in_settings, out_value, in_log, false, in_options))
    {
        return true;
    }
    return in_required ? ReadSettingInternal(in_key, in_settings, out_value, in_log, true, in_options) : false;
}

bool DSConnectionUtils::ReadBooleanSetting(const WString& in_key, const SettingsMap& in_settings, bool& out_value,
                                           bool in_required, Logger* in_log, const Options& in_options,
                                           const WString& in_alternateKey)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadBooleanSetting");
    WString text;
    if (!ReadSetting(in_key, in_settings, text, in_log, in_required, in_options, in_alternateKey))
    {
        return false;
    }
    const std::string value = Utf8(text);
    // Any text other than "1" or a case-insensitive "true" gives false, e.g. "yes" or "0". The
    // return value only says a value was found, and out_value keeps the caller's default when none
    // was.
    out_value = ("1" == value) || Ascii::EqualsIgnoreCase(value, std::string_view("true"));
    return true;
}

bool DSConnectionUtils::ReadUTF8StringSetting(const WString& in_key, const SettingsMap& in_settings,
                                              std::string& out_value, bool in_required, Logger* in_log,
                                              const Options& in_options, const WString& in_alternateKey)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadUTF8StringSetting");
    WString text;
    if (!ReadSetting(in_key, in_settings, text, in_log, in_required, in_options, in_alternateKey))
    {
        return false;
    }
    out_value = Utf8(text);
    return true;
}

bool DSConnectionUtils::ConvertNumber(const WString& in_key, const WString& in_text, Logger* in_log,
                                      const Options& in_options, const std::function<void(const WString&)>& in_convert)
{
    // in_convert does the conversion and any storing. An ErrorException propagates when
    // m_rethrowConversionErrors is set and otherwise becomes a warning and a false result; other
    // exception types pass through.
    try
    {
        in_convert(in_text);
        return true;
    }
    catch (const ErrorException& e)
    {
        if (in_options.m_rethrowConversionErrors)
        {
            throw;
        }
        CORVO_LOG_WARNING(in_log, DS_NS, CLASS_NAME, "ReadSetting",
                          "Error occurred while reading setting %s. Error: %s", Utf8(in_key).c_str(),
                          e.ToUnformattedString().GetAsUTF8().c_str());
        return false;
    }
}

bool DSConnectionUtils::ReadPort(const SettingsMap& in_settings, std::uint16_t& out_port, bool in_required,
                                 Logger* in_log, const Options& in_options, const WString& in_key)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadPort");
    WString text;
    if (!ReadSetting(in_key, in_settings, text, in_log, in_required, in_options))
    {
        return false;
    }
    const std::string key = Utf8(in_key);
    // The value is masked before any log line, so a port key that the shared rule treats as secret
    // is never logged in clear.
    const std::string value = MaskSettingValue(key, Utf8(text));
    CORVO_LOG_DEBUG(in_log, DS_NS, CLASS_NAME, "ReadPort", "Port key name: %s. String value read: %s.", key.c_str(),
                    value.c_str());
    // ThrowIfInvalidPort defaults to true and is read from the same settings; false turns a bad
    // port into a false return with out_port unchanged.
    bool throwIfInvalid = true;
    ReadBooleanSetting(corvo_wstring(u"ThrowIfInvalidPort"), in_settings, throwIfInvalid, false, in_log, in_options);
    CORVO_LOG_DEBUG(in_log, DS_NS, CLASS_NAME, "ReadPort", "ThrowIfInvalidPort: %s", throwIfInvalid ? "true" : "false");
    try
    {
        // Converting to 64 bits lets values such as 70000 or -1 reach the range check instead of
        // wrapping; they and conversion errors fall through to the invalid-port handling.
        const std::int64_t number = ConvertText<std::int64_t>(text);
        if ((number >= 0) && (number <= 65535))
        {
            out_port = static_cast<std::uint16_t>(number);
            return true;
        }
    }
    catch (const ErrorException& e)
    {
        // The error's parameters hold the text unmasked: its key says enough.
        CORVO_LOG_DEBUG(in_log, DS_NS, CLASS_NAME, "ReadPort",
                        "Error occurred while trying to convert %s to int64. Error detail: %s", value.c_str(),
                        e.GetMessageKey().GetAsUTF8().c_str());
    }
    catch (...)
    {
        CORVO_LOG_DEBUG(in_log, DS_NS, CLASS_NAME, "ReadPort",
                        "Unknown error occurred while trying to convert %s to int64.", value.c_str());
    }
    if (throwIfInvalid)
    {
        throw InvalidPortError(in_key, text);
    }
    CORVO_LOG_DEBUG(in_log, DS_NS, CLASS_NAME, "ReadPort",
                    "Invalid value specified for %s. Using default value instead.", key.c_str());
    return false;
}

ErrorException DSConnectionUtils::InvalidPortError(const WString& in_key, const WString& in_text)
{
    return ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSInvalidPortError",
                          {in_key, corvo_wstring::CreateFromUTF8(MaskSettingValue(Utf8(in_key), Utf8(in_text)))});
}

const std::vector<std::string>& DSConnectionUtils::GetDefaultSensitiveKeys()
{
    // A function-local static, built once on first call and shared by IsSensitiveAttribute and
    // LogConnectionSettings.
    static const std::vector<std::string> keys{"PWD", "PASSWORD", "ProxyPWD", "ClientPrivateKeyPWD",
                                               "KerberosPassword"};
    return keys;
}

void DSConnectionUtils::LogCallingApplicationInfo(Logger* in_log)
{
    // Skips building the path text when there is no log or its level is below info.
    if ((nullptr == in_log) || (in_log->GetLogLevel() < LOG_INFO))
    {
        return;
    }
    const std::string line = Platform::GetApplicationPath() + " loaded the 64-bit driver.";
    CORVO_LOG_INFO(in_log, DS_NS, CLASS_NAME, "LogCallingApplicationInfo", "%s", line.c_str());
}

void DSConnectionUtils::LogConnectionSettings(Logger* in_log, const SettingsMap& in_settings,
                                              const std::vector<std::string>* in_extraSensitiveKeys,
                                              std::int32_t in_caseMode, bool in_useDefaultSensitiveKeys)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "LogConnectionSettings");
    // Default and extra keys form one list compared in in_caseMode; a key matching any entry logs
    // the fixed mask whatever its value.
    std::vector<corvo_wstring> sensitive;
    if (in_useDefaultSensitiveKeys)
    {
        for (const std::string& key : GetDefaultSensitiveKeys())
        {
            sensitive.push_back(corvo_wstring::CreateFromUTF8(key));
        }
    }
    if (nullptr != in_extraSensitiveKeys)
    {
        for (const std::string& key : *in_extraSensitiveKeys)
        {
            sensitive.push_back(corvo_wstring::CreateFromUTF8(key));
        }
    }
    const bool debug = Impl::ShouldLog(in_log, LOG_DEBUG);
    for (const auto& [key, value] : in_settings)
    {
        bool isSensitive = false;
        for (const corvo_wstring& name : sensitive)
        {
            isSensitive = isSensitive ||
                          (0 == key.DoCaseInsensitiveCompare(name, static_cast<CaseInsensitiveBehaviour>(in_caseMode)));
        }
        const std::string name = Utf8(key);
        if (debug)
        {
            // Every key the shared rule calls secret is masked too: tokens, encrypted values,
            // extra credentials.
            const std::string shown =
                isSensitive ? std::string(PASSWORD_MASK) : MaskSettingValue(name, Utf8(value.GetWStringValue()));
            CORVO_LOG_DEBUG(in_log, DS_NS, CLASS_NAME, "LogConnectionSettings", "%s: %s", name.c_str(), shown.c_str());
        }
    }
    if (debug)
    {
        CORVO_LOG_DEBUG(in_log, DS_NS, "DSSSLHelperMethods", "LogSslVersion", "OpenSSL Version: %s",
                        OpenSSL_version(OPENSSL_VERSION));
    }
}
} // namespace Corvo::DriverSupport

namespace Corvo::DriverSupport {
void DSConnectionUtils::ReadSslConnectionSettings(const SettingsMap& in_settings, DSSSLSettings& io_ssl, Logger* in_log,
                                                  const DSSSLSettingKeys& in_keys, bool in_sslForced,
                                                  const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadSslConnectionSettings");
    // Each flag is read from prefix plus name, else alternate prefix plus name. A flag that is
    // absent keeps its value in io_ssl, so the fields io_ssl already holds act as defaults.
    const auto key = [&](const char16_t* in_name) {
        return in_keys.m_keyPrefix.IsNull() ? corvo_wstring(in_name) : in_keys.m_keyPrefix + corvo_wstring(in_name);
    };
    const auto alternate = [&](const char16_t* in_name) {
        // A null alternate makes ReadSetting skip the second lookup.
        return in_keys.m_alternatePrefix.IsNull() ? corvo_wstring()
                                                  : in_keys.m_alternatePrefix + corvo_wstring(in_name);
    };
    const auto flag = [&](const char16_t* in_name, bool& io_flag) {
        ReadBooleanSetting(key(in_name), in_settings, io_flag, false, in_log, in_options, alternate(in_name));
    };

    io_ssl.m_log = in_log;
    io_ssl.m_allowDetailedSSLErrorMessages = in_keys.m_detailedSSLErrorMessagesDefault;
    if (in_sslForced)
    {
        io_ssl.m_isSSLEnabled = true;
    }
    else
    {
        flag(u"SSL", io_ssl.m_isSSLEnabled);
    }
    // With SSL not forced and reading false, every later field of io_ssl is left untouched.
    if (!io_ssl.m_isSSLEnabled)
    {
        return;
    }
    flag(u"AllowSelfSignedServerCert", io_ssl.m_allowSelfSignedServerCert);
    flag(u"AllowHostNameCNMismatch", io_ssl.m_allowHostNameCNMismatch);
    flag(u"UseSystemTrustStore", io_ssl.m_useSystemTrustStore);
    flag(u"IsSystemTrustStoreAlwaysAllowSelfSigned", io_ssl.m_isSystemTrustStoreAlwaysAllowSelfSigned);
    flag(u"AllowInvalidCACert", io_ssl.m_allowInvalidCACert);
    flag(u"CheckCertRevocation", io_ssl.m_checkCertRevocation);
    if (io_ssl.m_checkCertRevocation)
    {
        // Read only when revocation checking is on; otherwise the field keeps its value.
        flag(u"AcceptUndeterminedRevocation", io_ssl.m_acceptUndeterminedRevocation);
    }
    flag(u"AllowMissingCRLDistributionPoints", io_ssl.m_allowMissingCRLDistributionPoints);
    flag(u"AllowDetailedSSLErrorMessages", io_ssl.m_allowDetailedSSLErrorMessages);
    flag(u"AllowSSlNewErrorMessage", io_ssl.m_allowSSlNewErrorMessage);
    // With the system trust store, UseWincrypt starts from the key set's default. Otherwise
    // TrustedCerts is read, and an absent or empty value falls back to cacerts.pem in the driver
    // directory.
    if (io_ssl.m_useSystemTrustStore)
    {
        io_ssl.m_useWincrypt = in_keys.m_useWincryptDefault;
        flag(u"UseWincrypt", io_ssl.m_useWincrypt);
    }
    else
    {
        ReadUTF8StringSetting(key(u"TrustedCerts"), in_settings, io_ssl.m_trustedCerts, false, in_log, in_options,
                              alternate(u"TrustedCerts"));
        if (io_ssl.m_trustedCerts.empty())
        {
            io_ssl.m_trustedCerts = DSDriverModule::GetDriverDirectory() + "cacerts.pem";
        }
    }
    // Applied after all flags are read, so it wins over an explicit AllowSelfSignedServerCert that
    // reads false.
    if (io_ssl.m_useSystemTrustStore && io_ssl.m_isSystemTrustStoreAlwaysAllowSelfSigned)
    {
        io_ssl.m_allowSelfSignedServerCert = true;
    }
    flag(u"EnableErrorMessageStandardization", io_ssl.m_enableErrorMessageStandardization);

    // The product's minimum TLS is the default; Min_TLS, when present, is parsed over it.
    DSSSLHelperMethods::ReadProductMinTls(io_ssl.m_minTls);
    corvo_wstring minTls;
    if (ReadSetting(key(u"Min_TLS"), in_settings, minTls, in_log, false, in_options, alternate(u"Min_TLS")))
    {
        DSSSLHelperMethods::ParseMinTls(minTls, io_ssl.m_minTls);
    }

    // Two-way SSL is considered only when the key set supports it; TwoWaySSL then gates the client
    // certificate reads.
    if (!in_keys.m_isTwoWaySSLSupported)
    {
        return;
    }
    flag(u"TwoWaySSL", io_ssl.m_isTwoWaySSL);
    if (!io_ssl.m_isTwoWaySSL)
    {
        return;
    }
    // Without a configured private-key key name the client key cannot be read, so the connect
    // fails.
    if (in_keys.m_clientPrivateKeyKey.IsNull())
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSClientPrivateKeyPropsNeededError");
    }
    // ClientCert and the private key are required, so a missing one throws from ReadSetting.
    ReadUTF8StringSetting(key(u"ClientCert"), in_settings, io_ssl.m_clientCert, true, in_log, in_options,
                          alternate(u"ClientCert"));
    // A null prefix becomes empty so the private-key and password key names can be built; these
    // keys use no alternate prefix.
    const corvo_wstring prefix = in_keys.m_keyPrefix.IsNull() ? corvo_wstring(u"") : in_keys.m_keyPrefix;
    ReadUTF8StringSetting(prefix + in_keys.m_clientPrivateKeyKey, in_settings, io_ssl.m_clientPrivateKey, true, in_log,
                          in_options);
    DSEncryptedConfigKeys password;
    password.m_plainKey = prefix + in_keys.m_clientPrivateKeyPasswordKey;
    if (!in_keys.m_encryptedClientPrivateKeyPasswordKey.IsNull())
    {
        password.m_encryptedKey = prefix + in_keys.m_encryptedClientPrivateKeyPasswordKey;
    }
    // The password comes from the plain key or, if configured, from the decrypted encrypted key;
    // it is stored only when found.
    if (ReadEncryptedConfigSetting(in_settings, password, in_log, in_options))
    {
        io_ssl.m_clientPrivateKeyPassword = password.m_value;
    }
}

void DSConnectionUtils::ReadMinTlsConnectionSettings(const SettingsMap& in_settings, std::int32_t& io_minTls,
                                                     Logger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadMinTlsConnectionSettings");
    DSSSLHelperMethods::ReadProductMinTls(io_minTls);
    const Variant* value = nullptr;
    // Unlike ReadSslConnectionSettings, Min_TLS is looked up directly in the map, without aliases
    // or driver-wide configurations.
    if (Corvo::DSI::DSIConnection::FindSetting(corvo_wstring(u"Min_TLS"), in_settings, value) && (nullptr != value))
    {
        DSSSLHelperMethods::ParseMinTls(value->GetWStringValue(), io_minTls);
    }
}

namespace {
// A token of the product part: no control, non-ASCII or separator character anywhere in it.
void CheckUserAgentToken(const std::string& in_token, bool in_hadSlash, const char16_t* in_emptyKey,
                         const char16_t* in_invalidKey)
{
    // An empty token fails only when a slash was present, so "Name/" fails on the version and
    // "/1.0" on the name, while a bare "Name" passes.
    if (in_token.empty())
    {
        if (in_hadSlash)
        {
            throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, in_emptyKey);
        }
        return;
    }
    for (const char c : in_token)
    {
        const auto byte = static_cast<unsigned char>(c);
        // The control-byte test comes first, so a NUL is caught before strchr, which would match
        // the string's terminator. The offending character goes into the error.
        if ((byte < 0x20) || (byte >= 0x80) || (nullptr != std::strchr("()<>@,;:\\\"/[]?={} \t", c)))
        {
            throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, in_invalidKey,
                                 {corvo_wstring::CreateFromUTF8(std::string(1, c))});
        }
    }
}

std::string TrimUserAgentPart(const std::string& in_text)
{
    static constexpr const char* BLANKS = " \v\n\t\r\f";
    // All-blank text becomes empty; otherwise both ends are trimmed.
    const std::size_t first = in_text.find_first_not_of(BLANKS);
    if (std::string::npos == first)
    {
        return std::string();
    }
    return in_text.substr(first, in_text.find_last_not_of(BLANKS) - first + 1);
}
} // namespace

void DSConnectionUtils::ValidateUserAgent(const std::string& in_userAgent)
{
    // Splits at the first '(' into product and comment, and the product at its first '/' into name
    // and version. Example: "App/1.0 (x; y)" gives name "App", version "1.0" and comment "(x; y)".
    // "App" alone has no slash, so its empty version passes.
    const std::size_t paren = in_userAgent.find('(');
    const std::string product = in_userAgent.substr(0, paren);
    const std::string comment =
        TrimUserAgentPart((std::string::npos == paren) ? std::string() : in_userAgent.substr(paren));
    const std::size_t slash = product.find('/');
    const bool hadSlash = (std::string::npos != slash);
    const std::string name = TrimUserAgentPart(product.substr(0, slash));
    const std::string version = TrimUserAgentPart(hadSlash ? product.substr(slash + 1) : std::string());
    CheckUserAgentToken(name, hadSlash, u"UserAgentEmptyProductName", u"InvalidCharacterInUserAgentProductName");
    CheckUserAgentToken(version, hadSlash, u"UserAgentEmptyProductVer", u"InvalidCharacterInUserAgentProductVer");
    if (comment.empty())
    {
        return;
    }
    // The comment starts with '(' because it is cut at the paren, so only its end is checked; a
    // lone "(" is under two characters.
    if ((comment.size() < 2) || (')' != comment.back()))
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"UserAgentCommentNotEnclosedInParen");
    }
    // Parenthesised groups separated by blanks, without nesting.
    bool inside = true;
    // Scans between the outer parentheses. Inside a group, any byte from 0x20 up except '(' is
    // allowed, and ')' closes the group; between groups only a blank or '(' is. Example "(a) (b)":
    // ')' at 2 closes, the blank passes, '(' at 4 reopens. "((a))" fails at its second '('.
    for (std::size_t i = 1; i + 1 < comment.size(); ++i)
    {
        const char c = comment[i];
        const bool valid =
            inside ? ((static_cast<unsigned char>(c) >= 0x20) && ('(' != c)) : (('(' == c) || (' ' == c));
        if (!valid)
        {
            throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"InvalidCharacterInUserAgentComment",
                                 {corvo_wstring::CreateFromUTF8(std::string(1, c))});
        }
        if (inside && (')' == c))
        {
            inside = false;
        }
        else if (!inside && ('(' == c))
        {
            inside = true;
        }
    }
}

bool DSConnectionUtils::ReadUserAgentSettings(const SettingsMap& in_settings, std::string& out_userAgent,
                                              bool in_required, Logger* in_log, const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadUserAgentSettings");
    corvo_wstring text;
    if (!ReadSetting(corvo_wstring(u"UserAgentEntry"), in_settings, text, in_log, in_required, in_options))
    {
        return false;
    }
    // Trimmed before validation; out_userAgent is set only after ValidateUserAgent passes, so a
    // throw leaves it unchanged.
    text.Trim();
    const std::string entry = text.GetAsUTF8();
    ValidateUserAgent(entry);
    out_userAgent = entry;
    return true;
}

namespace {
corvo_wstring Prefixed(const corvo_wstring& in_prefix, const corvo_wstring& in_key)
{
    // A null prefix means no prefix.
    return in_prefix.IsNull() ? in_key : in_prefix + in_key;
}
} // namespace

corvo_wstring DSEncryptedSettingKeys::GetFallbackUserKey() const
{
    // A null result makes ReadSetting skip the alternate lookup.
    return (nullptr == m_fallback) ? corvo_wstring() : Prefixed(m_fallback->m_keyPrefix, m_fallback->m_userKey);
}

bool DSConnectionUtils::ReadEncryptedConfigSetting(const SettingsMap& in_settings, DSEncryptedConfigKeys& io_keys,
                                                   Logger* in_log, const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadEncryptedConfigSetting");
    std::string stored;
    // When the encrypted key is configured and supplied, a plain value under m_plainKey still
    // takes precedence and nothing is decrypted; only without one is the stored text decrypted
    // into m_value. A decryption failure is logged by key name only and rethrown.
    if (!io_keys.m_encryptedKey.IsNull() &&
        ReadUTF8StringSetting(io_keys.m_encryptedKey, in_settings, stored, false, in_log, in_options))
    {
        if (!ReadUTF8StringSetting(io_keys.m_plainKey, in_settings, io_keys.m_value, false, in_log, in_options))
        {
            try
            {
                DSEncryptionUtils::Decrypt(stored, io_keys.m_value, io_keys.m_cipherSettings);
            }
            catch (const ErrorException&)
            {
                CORVO_LOG_ERROR(in_log, DS_NS, CLASS_NAME, "ReadEncryptedConfigSetting",
                                "The stored value of %s cannot be decrypted.", Utf8(io_keys.m_encryptedKey).c_str());
                throw;
            }
        }
        // The encrypted text is wiped before returning; m_isRequired is not checked on this path
        // since a value was found.
        OPENSSL_cleanse(stored.data(), stored.size());
        return true;
    }
    // Without an encrypted value, the plain key alone decides, honouring m_isRequired.
    return ReadUTF8StringSetting(io_keys.m_plainKey, in_settings, io_keys.m_value, io_keys.m_isRequired, in_log,
                                 in_options);
}

void DSConnectionUtils::ReadUidPwdConnectionSettings(const SettingsMap& in_settings, DSUidPwdSettings& out_settings,
                                                     Logger* in_log, const DSEncryptedSettingKeys& in_keys,
                                                     const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadUidPwdConnectionSettings");
    // The user key falls back to the fallback set's user key through the alternate-key path.
    ReadUTF8StringSetting(Prefixed(in_keys.m_keyPrefix, in_keys.m_userKey), in_settings, out_settings.m_user,
                          in_keys.m_isUserRequired, in_log, in_options, in_keys.GetFallbackUserKey());
    // Builds the plain and encrypted key pair of one key set, with the shared cipher settings and
    // requirement flag.
    const auto read = [&](const DSEncryptedSettingKeys& in_names) {
        DSEncryptedConfigKeys pair;
        pair.m_cipherSettings = in_keys.m_cipherSettings;
        pair.m_plainKey = Prefixed(in_names.m_keyPrefix, in_names.m_secretKey);
        if (!in_names.m_encryptedSecretKey.IsNull())
        {
            pair.m_encryptedKey = Prefixed(in_names.m_keyPrefix, in_names.m_encryptedSecretKey);
        }
        pair.m_isRequired = in_keys.m_isSecretRequired;
        if (ReadEncryptedConfigSetting(in_settings, pair, in_log, in_options))
        {
            // swap moves the secret out without leaving another copy in pair.
            out_settings.m_secret.swap(pair.m_value);
            return true;
        }
        return false;
    };
    // The fallback key set is read only when the primary read returns false.
    if (!read(in_keys) && (nullptr != in_keys.m_fallback))
    {
        read(*in_keys.m_fallback);
    }
}

void DSConnectionUtils::ReadUidPwdConnectionSettings(const SettingsMap& in_settings, const void*,
                                                     DSUidPwdSettings& out_settings, Logger* in_log,
                                                     const DSEncryptedSettingKeys& in_keys, const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadUidPwdConnectionSettings");
    // The connection pointer is ignored; this overload only forwards.
    ReadUidPwdConnectionSettings(in_settings, out_settings, in_log, in_keys, in_options);
}

namespace {
DSEncryptedSettingKeys UidPwdKeys(const DSEncryptionSettings& in_cipherSettings)
{
    DSEncryptedSettingKeys keys;
    keys.m_cipherSettings = in_cipherSettings;
    keys.m_userKey = corvo_wstring(u"UID");
    keys.m_secretKey = corvo_wstring(u"PWD");
    keys.m_encryptedSecretKey = corvo_wstring(u"EncryptedPWD");
    keys.m_isUserRequired = true;
    keys.m_isSecretRequired = true;
    return keys;
}
} // namespace

void DSConnectionUtils::ReadUidPwdConnectionSettings(const SettingsMap& in_settings, const void* in_connection,
                                                     DSUidPwdSettings& out_settings, Logger* in_log,
                                                     const unsigned char* in_passPhrase, const unsigned char* in_salt)
{
    // Builds cipher settings from the pass phrase and salt and reads the standard UID, PWD and
    // EncryptedPWD keys, both user and secret required, with default options.
    const DSEncryptionSettings cipher(in_passPhrase, in_salt, DS_METHOD_PASS_PHRASE, "", "_", false, "_", 32, true);
    ReadUidPwdConnectionSettings(in_settings, in_connection, out_settings, in_log, UidPwdKeys(cipher), Options());
}

void DSConnectionUtils::UpdateUidPwdConnectionSettings(const SettingsMap& in_settings, ResponseMap& io_response,
                                                       Logger* in_log)
{
    // Verification uses only key names, so these cipher settings carry no pass phrase or salt.
    const DSEncryptionSettings cipher(nullptr, nullptr, DS_METHOD_PASS_PHRASE, "", "_", false, "_", 32, true);
    UpdateUidPwdConnectionSettings(in_settings, io_response, UidPwdKeys(cipher), in_log, Options());
}

void DSConnectionUtils::VerifyRequiredSetting(const WString& in_key, const SettingsMap& in_settings,
                                              ResponseMap& io_response, Logger* in_log, const Options& in_options,
                                              const WString& in_alternateKey)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "VerifyRequiredSetting");
    // A required key counts as satisfied when driver-wide configurations hold it, when any alias
    // is in the map or driver-wide, or when the alternate key is readable from any source. It is
    // then reported through VerifyOptionalSetting. Example: Host required, alias Server given:
    // Host is reported optional. The key itself being in the map is left to the base
    // VerifyRequiredSetting.
    const bool driverWide = IsDriverWideConfigurationEnabled(in_options.m_useDriverWideConfigurations);
    const auto inDriverWide = [&](const corvo_wstring& in_name) {
        return driverWide && !DSDriverWideSettings::GetValue(in_name, CaseMode()).IsNull();
    };
    const std::vector<corvo_wstring>* aliases = AliasesOf(in_key, in_options);
    bool satisfied =
        inDriverWide(in_key) ||
        ((nullptr != aliases) && std::any_of(aliases->begin(), aliases->end(), [&](const corvo_wstring& in_alias) {
             return (in_settings.end() != in_settings.find(in_alias)) || inDriverWide(in_alias);
         }));
    if (!satisfied && !in_alternateKey.IsNull())
    {
        corvo_wstring ignored;
        satisfied = ReadSettingInternal(in_alternateKey, in_settings, ignored, in_log, false, in_options);
    }
    if (satisfied)
    {
        Corvo::DSI::DSIConnection::VerifyOptionalSetting(in_key, in_settings, io_response, true);
    }
    else
    {
        Corvo::DSI::DSIConnection::VerifyRequiredSetting(in_key, in_settings, io_response, true);
    }
}

void DSConnectionUtils::UpdateUidPwdConnectionSettings(const SettingsMap& in_settings, ResponseMap& io_response,
                                                       const DSEncryptedSettingKeys& in_keys, Logger* in_log,
                                                       const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "UpdateUidPwdConnectionSettings");
    const DSEncryptedSettingKeys* fallback = in_keys.m_fallback;
    // The pointer to member picks which fallback key to build; no fallback yields a null key,
    // which disables the alternate.
    const auto fallbackKey = [fallback](const corvo_wstring DSEncryptedSettingKeys::*in_member) {
        return (nullptr == fallback) ? corvo_wstring() : Prefixed(fallback->m_keyPrefix, fallback->*in_member);
    };
    const corvo_wstring userKey = Prefixed(in_keys.m_keyPrefix, in_keys.m_userKey);
    if (in_keys.m_isUserRequired)
    {
        VerifyRequiredSetting(userKey, in_settings, io_response, in_log, in_options,
                              fallbackKey(&DSEncryptedSettingKeys::m_userKey));
    }
    else
    {
        Corvo::DSI::DSIConnection::VerifyOptionalSetting(userKey, in_settings, io_response, true);
    }
    const corvo_wstring secretKey = Prefixed(in_keys.m_keyPrefix, in_keys.m_secretKey);
    // A required secret is reported as optional when its encrypted form, or the fallback's, is
    // supplied.
    bool storedFound = false;
    if (in_keys.m_isSecretRequired && !in_keys.m_encryptedSecretKey.IsNull())
    {
        corvo_wstring stored;
        storedFound =
            ReadSetting(Prefixed(in_keys.m_keyPrefix, in_keys.m_encryptedSecretKey), in_settings, stored, in_log, false,
                        in_options, fallbackKey(&DSEncryptedSettingKeys::m_encryptedSecretKey));
    }
    if (!in_keys.m_isSecretRequired || storedFound)
    {
        Corvo::DSI::DSIConnection::VerifyOptionalSetting(secretKey, in_settings, io_response, true);
    }
    else
    {
        VerifyRequiredSetting(secretKey, in_settings, io_response, in_log, in_options,
                              fallbackKey(&DSEncryptedSettingKeys::m_secretKey));
    }
}

std::shared_ptr<Proxy> DSConnectionUtils::ReadHttpProxyConnectionSettings(const SettingsMap& in_settings,
                                                                          Logger* in_log,
                                                                          const DSHttpProxySettingKeys& in_keys,
                                                                          const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "ReadHttpProxyConnectionSettings");
    // m_useProxyDefault applies when the flag is absent; with the proxy off, no other proxy key is
    // read and null is returned.
    bool useProxy = in_keys.m_useProxyDefault;
    ReadBooleanSetting(in_keys.m_useProxyKey, in_settings, useProxy, false, in_log, in_options);
    if (!useProxy)
    {
        return nullptr;
    }
    std::string host;
    // Host is required, so a missing one throws.
    ReadUTF8StringSetting(in_keys.m_hostKey, in_settings, host, true, in_log, in_options);
    std::uint16_t port = 0;
    // ReadPort with a required key throws when the port is missing, and returns false only when
    // ThrowIfInvalidPort is off and the value is invalid.
    if (!ReadPort(in_settings, port, true, in_log, in_options, in_keys.m_portKey))
    {
        // "ThrowIfInvalidPort" off lets a server port fall back to its default; a proxy port has none.
        corvo_wstring text;
        // The raw text is read again only to build the error, which masks it.
        ReadSetting(in_keys.m_portKey, in_settings, text, in_log, true, in_options);
        throw InvalidPortError(in_keys.m_portKey, text);
    }
    DSUidPwdSettings credentials;
    ReadUidPwdConnectionSettings(in_settings, credentials, in_log, in_keys, in_options);
    std::string ignoreList;
    ReadUTF8StringSetting(in_keys.m_ignoreListKey, in_settings, ignoreList, false, in_log, in_options);
    auto proxy = std::make_shared<Proxy>(host, port, credentials.m_user, credentials.m_secret);
    // The secret copy is wiped once the Proxy has been built from it.
    OPENSSL_cleanse(credentials.m_secret.data(), credentials.m_secret.size());
    proxy->SetNonProxyHosts(ignoreList);
    return proxy;
}

void DSConnectionUtils::UpdateHttpProxyConnectionSettings(const SettingsMap& in_settings, ResponseMap& io_response,
                                                          Logger* in_log, const DSHttpProxySettingKeys& in_keys,
                                                          const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "UpdateHttpProxyConnectionSettings");
    Corvo::DSI::DSIConnection::VerifyOptionalSetting(in_keys.m_useProxyKey, in_settings, io_response, true);
    bool useProxy = false;
    ReadBooleanSetting(in_keys.m_useProxyKey, in_settings, useProxy, false, in_log, in_options);
    // Host, port and credentials are verified only when the proxy flag reads true.
    if (!useProxy)
    {
        return;
    }
    VerifyRequiredSetting(in_keys.m_hostKey, in_settings, io_response, in_log, in_options);
    VerifyRequiredSetting(in_keys.m_portKey, in_settings, io_response, in_log, in_options);
    UpdateUidPwdConnectionSettings(in_settings, io_response, in_keys, in_log, Options());
}

corvo_wstring DSConnectionUtils::GetDelegationUID(Logger* in_log, const SettingsMap& in_settings,
                                                  const Options& in_options, std::int32_t)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "GetDelegationUID");
    corvo_wstring user;
    // Returns null when no DelegationUID is supplied; without DelegationUserIDCase the user is
    // returned as given.
    if (!ReadSetting(corvo_wstring(u"DelegationUID"), in_settings, user, in_log, false, in_options))
    {
        return corvo_wstring();
    }
    corvo_wstring caseText;
    if (!ReadSetting(corvo_wstring(u"DelegationUserIDCase"), in_settings, caseText, in_log, false, in_options))
    {
        return user;
    }
    // The locale defaults to "0", which selects US case mapping; any other value selects the
    // default mapping.
    corvo_wstring locale(u"0");
    ReadSetting(corvo_wstring(u"DelegationUserIDLocale"), in_settings, locale, in_log, false, in_options);
    caseText.Trim();
    // "Upper" and "Lower" hold no letter that Turkic folding treats apart, so ASCII rules suffice.
    const std::string mode = Utf8(caseText);
    const CaseMappingLocale mapping = ("0" == Utf8(locale)) ? CASE_LOCALE_US : CASE_LOCALE_DEFAULT;
    // Modes other than Upper or Lower, compared without ASCII case, leave the user unchanged.
    if (Ascii::EqualsIgnoreCase(mode, std::string_view("Upper")))
    {
        user.ToUpper(mapping);
    }
    else if (Ascii::EqualsIgnoreCase(mode, std::string_view("Lower")))
    {
        user.ToLower(mapping);
    }
    return user;
}
} // namespace Corvo::DriverSupport

namespace Corvo::DriverSupport {
using Corvo::DSI::DSIConnection;
using Corvo::DSI::DSIConnSettingResponseMap;

void DSConnectionUtils::UpdateSslConnectionSettings(const SettingsMap& in_settings,
                                                    DSIConnSettingResponseMap& io_response, Logger* in_log,
                                                    const DSSSLSettingKeys& in_keys, const Options& in_options)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "UpdateSslConnectionSettings");
    const auto key = [&](const char16_t* in_name) { return Prefixed(in_keys.m_keyPrefix, WString(in_name)); };
    const auto alternate = [&](const char16_t* in_name) {
        return in_keys.m_alternatePrefix.IsNull() ? WString() : in_keys.m_alternatePrefix + WString(in_name);
    };
    // These SSL keys are reported as optional; two-way keys follow only when supported and
    // TwoWaySSL reads true.
    for (const char16_t* name : {u"SSL", u"AllowSelfSignedServerCert", u"AllowHostNameCNMismatch", u"TrustedCerts",
                                 u"UseSystemTrustStore", u"CheckCertRevocation"})
    {
        DSIConnection::VerifyOptionalSetting(key(name), in_settings, io_response, true);
    }
    if (!in_keys.m_isTwoWaySSLSupported)
    {
        return;
    }
    DSIConnection::VerifyOptionalSetting(key(u"TwoWaySSL"), in_settings, io_response, true);
    bool twoWay = false;
    ReadBooleanSetting(key(u"TwoWaySSL"), in_settings, twoWay, false, in_log, in_options, alternate(u"TwoWaySSL"));
    if (!twoWay)
    {
        return;
    }
    // Client certificate and key become required unless aliases, driver-wide values or the
    // alternate prefix satisfy them.
    VerifyRequiredSetting(key(u"ClientCert"), in_settings, io_response, in_log, in_options, alternate(u"ClientCert"));
    VerifyRequiredSetting(key(u"ClientPrivateKey"), in_settings, io_response, in_log, in_options,
                          alternate(u"ClientPrivateKey"));
    DSIConnection::VerifyOptionalSetting(key(u"ClientPrivateKeyPWD"), in_settings, io_response, true);
}

namespace {
void SetOnlyAlias(std::map<corvo_wstring, std::vector<corvo_wstring>>& io_aliases, const char16_t* in_key,
                  const char16_t* in_alias)
{
    // operator[] creates the entry when missing; clearing first leaves exactly one alias,
    // replacing any set earlier.
    std::vector<corvo_wstring>& aliases = io_aliases[corvo_wstring(in_key)];
    aliases.clear();
    aliases.emplace_back(in_alias);
}
} // namespace

void DSConnectionUtils::AddHostAliases(std::map<WString, std::vector<WString>>& io_aliases)
{
    SetOnlyAlias(io_aliases, u"Host", u"Server");
}

void DSConnectionUtils::AddSchemaAliases(std::map<WString, std::vector<WString>>& io_aliases)
{
    SetOnlyAlias(io_aliases, u"Schema", u"Database");
}

void DSConnectionUtils::AddDelegationUserIdAliases(std::map<WString, std::vector<WString>>& io_aliases)
{
    SetOnlyAlias(io_aliases, u"DelegationUserIDCase", u"DelegationUIDCase");
    SetOnlyAlias(io_aliases, u"DelegationUserIDLocale", u"DelegationUIDLocale");
}

bool DSConnectionUtils::IsDriverConfigTakePrecedence(Logger* in_log, const Options& in_options,
                                                     const SettingsMap* in_settings)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "IsDriverConfigTakePrecedence");
    const WString key(u"DriverConfigTakePrecedence");
    WString value;
    bool found = false;
    // With a map, a local Options built from the caller's aliases drives a full
    // ReadSettingInternal lookup; without one, only driver-wide configurations are read. The value
    // must be exactly "1".
    if (nullptr != in_settings)
    {
        const Options options(true, false, in_options.m_aliases, false, false);
        found = ReadSettingInternal(key, *in_settings, value, in_log, false, options);
    }
    else
    {
        found = ReadDriverWideSetting(key, value, in_options, in_log);
    }
    return found && ("1" == value.GetAsUTF8());
}

void DSConnectionUtils::CollectPrefixedSettings(const SettingsMap& in_settings, const WString& in_prefix,
                                                std::map<std::string, std::string>& out_settings,
                                                bool in_driverWideLast, bool in_lowerCase, bool in_upperCase,
                                                bool in_stripPrefix)
{
    // Copies every setting whose key starts with in_prefix, ignoring ASCII case, into out_settings
    // as UTF-8, from both the map and the driver-wide configurations. A key no longer than the
    // prefix is skipped. Case changes run before the prefix is stripped, upper then lower, so
    // lower wins if both are set. Example: prefix "X_", key "X_Mode", lower and strip: "x_mode",
    // then "mode".
    const std::string prefix = Utf8(in_prefix);
    const auto visit = [&](const auto& in_map) {
        for (const auto& [storedKey, value] : in_map)
        {
            const std::string stored = Utf8(storedKey);
            const std::size_t first = stored.find_first_not_of(" \t");
            std::string key = (std::string::npos == first) ? std::string() : stored.substr(first);
            if ((key.size() <= prefix.size()) ||
                !Ascii::StartsWithIgnoreCase(std::string_view(stored), std::string_view(prefix)))
            {
                continue;
            }
            if (in_upperCase)
            {
                Ascii::MakeUpper(key);
            }
            if (in_lowerCase)
            {
                Ascii::MakeLower(key);
            }
            if (in_stripPrefix)
            {
                key.erase(0, prefix.size());
            }
            // A later visit overwrites an earlier one with the same key.
            out_settings[key] = Utf8(value.GetWStringValue());
        }
    };
    const ConfigurationMap& driverWide = DSDriverWideSettings::Load(CaseMode());
    // in_driverWideLast makes driver-wide values win over the map; otherwise the map wins.
    if (in_driverWideLast)
    {
        visit(in_settings);
        visit(driverWide);
    }
    else
    {
        visit(driverWide);
        visit(in_settings);
    }
}

bool DSConnectionUtils::ApplyLocaleSetting(const SettingsMap& in_settings,
                                           const std::function<void(const std::string&)>* in_optionalSink,
                                           const std::function<void(const std::string&)>& in_sink,
                                           std::string& out_locale)
{
    const Variant* value = nullptr;
    // LOCALE is read directly from the map, without aliases or driver-wide values. When it is
    // absent or null, out_locale is unchanged and the result is false.
    if (!DSIConnection::FindSetting(WString(u"LOCALE"), in_settings, value) || (nullptr == value))
    {
        return false;
    }
    out_locale = Utf8(value->GetWStringValue());
    // The optional sink runs before CorvoSettingReader's DriverLocale is set, and in_sink after;
    // an empty std::function is skipped.
    if ((nullptr != in_optionalSink) && *in_optionalSink)
    {
        (*in_optionalSink)(out_locale);
    }
    CorvoSettingReader::SetSetting("DriverLocale", out_locale);
    if (in_sink)
    {
        in_sink(out_locale);
    }
    return true;
}
} // namespace Corvo::DriverSupport
