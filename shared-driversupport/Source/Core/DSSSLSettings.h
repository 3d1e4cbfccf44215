// A connection's TLS options as its keys state them. The handshake that uses them belongs to the
// HTTP client; this record only carries what was read.
#pragma once

#include "ILogger.h"
#include "corvo_wstring.h"

#include <atomic>
#include <cstdint>
#include <memory>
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

class Proxy;

struct DSSSLSettings
{
    // The revocation and trust-store flags start from the product's defaults.
    DSSSLSettings();

    // Empty: the system trust store (OpenSSL's default paths) supplies the trust anchors.
    std::string m_trustedCerts;
    std::string m_clientCert;
    std::string m_clientPrivateKey;
    std::string m_clientPrivateKeyPassword;
    std::int32_t m_minTls = DS_TLS_1_2;
    // The proxy of revocation-list downloads; null: no proxy, whatever the environment says.
    std::shared_ptr<Proxy> m_revocationProxy;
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

    // Bounds of one revocation-list download: the whole transfer and the list's size.
    std::uint32_t m_crlDownloadTimeoutSeconds = 30;
    std::uint64_t m_crlMaxBytes = 32u * 1024u * 1024u;
    // Per HTTP handle, during one request: the request's abort flag, which also ends a
    // revocation-list download, and why the last download failed.
    const std::atomic<bool>* m_abortFlag = nullptr;
    std::string m_lastCrlError;
    // The hosts of the request's handshakes: the server's, and the proxy's when the proxy is
    // reached over TLS (else empty). The exceptions above hold for the server's handshake alone.
    std::string m_serverHost;
    std::string m_tlsProxyHost;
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
} // namespace Corvo::DriverSupport
