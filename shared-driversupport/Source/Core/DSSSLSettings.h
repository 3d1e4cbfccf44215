// A connection's TLS options as its keys state them. The handshake that uses them belongs to the
// HTTP client; this record only carries what was read.
#pragma once

#include "ILogger.h"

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
} // namespace Corvo::DriverSupport
