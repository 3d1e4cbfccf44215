// A connection's TLS options as its keys state them. The handshake that uses them belongs to the
// HTTP client; this record only carries what was read.
#pragma once

#include "ILogger.h"
#include "corvo_wstring.h"

#include <cstdint>
#include <string>

namespace Corvo::DriverSupport {
// Minimum TLS versions, in the order of the "Min_TLS" values.
enum DSMinTlsVersion : std::int32_t
{
    DS_TLS_1_0 = 0,
    DS_TLS_1_1 = 1,
    DS_TLS_1_2 = 2,
    DS_TLS_1_3 = 3,
    DS_TLS_UNRESTRICTED = 4
};

struct DSSSLSettings
{
    std::string m_trustedCerts;
    std::string m_clientCert;
    std::string m_clientPrivateKey;
    std::string m_clientPrivateKeyPassword;
    std::int32_t m_minTls = DS_TLS_1_2;
    Corvo::Support::ILogger* m_log = nullptr;
    bool m_isSSLEnabled = false;
    bool m_isTwoWaySSL = false;
    bool m_allowInvalidCACert = false;
    bool m_allowSelfSignedServerCert = false;
    bool m_isSystemTrustStoreAlwaysAllowSelfSigned = false;
    bool m_allowHostNameCNMismatch = false;
    bool m_useSystemTrustStore = false;
    bool m_useWincrypt = true;
    bool m_checkCertRevocation = false;
    bool m_acceptUndeterminedRevocation = false;
    bool m_allowMissingCRLDistributionPoints = false;
    bool m_enableErrorMessageStandardization = true;
    bool m_allowDetailedSSLErrorMessages = false;
    std::uint32_t m_lastVerificationError = 0;
    bool m_allowSSlNewErrorMessage = false;
};

// The names of a driver's TLS keys and its defaults for two of them, so that one reader serves
// drivers whose keys are named differently.
struct DSSSLSettingKeys
{
    // Client private key file, its password and the stored (encrypted) form of the password;
    // empty names mean the driver has no client key set.
    Corvo::Support::corvo_wstring m_clientPrivateKeyKey;
    Corvo::Support::corvo_wstring m_clientPrivateKeyPasswordKey;
    Corvo::Support::corvo_wstring m_encryptedClientPrivateKeyPasswordKey;
    Corvo::Support::corvo_wstring m_keyPrefix;
    Corvo::Support::corvo_wstring m_alternatePrefix;
    bool m_isTwoWaySSLSupported = false;
    bool m_detailedSSLErrorMessagesDefault = false;
    bool m_useWincryptDefault = true;
};

// "1.0"/"0" .. "1.3"/"3" and "unrestricted"; false (and no change) for any other text.
bool ParseMinTls(const Corvo::Support::corvo_wstring& in_text, std::int32_t& io_value);
} // namespace Corvo::DriverSupport
