// The keys record of one connection: what its keys said, with the transport's options as one
// value, and what the connect learned of the server. The connect fills it, and while connected
// only the prepare probe may correct two of the capabilities (under their own lock); the REST
// client and the statements read it through a pointer. What changes while connected lives in the
// authentication state (RESTAuthState) and the session (PRSessionState).
#pragma once

#include "PRConstants.h"
#include "PRServerCapabilities.h"
#include "RESTTransportOptions.h"
#include "corvo_wstring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Corvo::Support {
class ICredentials;
}

namespace Corvo::Presto {
enum AuthType : std::int32_t
{
    AUTH_KERBEROS = 0,
    AUTH_NONE = 1,
    AUTH_LDAP = 2,
    AUTH_OIDC = 3,
    AUTH_JWT = 4
};

// The "AuthenticationType" texts, by AuthType value.
inline constexpr const char* AUTH_TYPE_NAMES[] = {"Kerberos Authentication", "No Authentication", "LDAP Authentication",
                                                  "OIDC Authentication", "JWT Authentication"};
static_assert(std::size(AUTH_TYPE_NAMES) == 5);

enum ServerDistro : std::int32_t
{
    DISTRO_COMMUNITY = 0,
    DISTRO_NIMBUSWAY = 1,
    DISTRO_PARTNER = 2,
    DISTRO_FOUNDATION = 3
};

inline constexpr const char* SERVER_DISTRO_NAMES[] = {"Community", "Nimbusway", "Partner", "Foundation"};
static_assert(std::size(SERVER_DISTRO_NAMES) == 4);

struct PRConnectionSettings
{
    PRServerCapabilities m_capabilities;
    // TLS, proxy, time and size limits of the requests: what the HTTP handle takes.
    RESTTransportOptions m_transport;
    std::string m_uid;
    std::string m_pwd;
    std::string m_tokenUid;
    std::string m_encryptedAccessToken;
    std::string m_xPrestoUser;
    std::string m_host;
    // Host and port as the requests' base, "host:port" (a host may carry its scheme).
    std::string m_hostAndPort;
    std::string m_catalog;
    std::string m_krbServiceName = "HTTP";
    // Catalog to role text, as the "X-Trino-Role" header wants it.
    std::map<std::string, std::string> m_roles;
    std::string m_schema;
    std::string m_timezoneID;
    std::string m_applicationNamePrefix;
    std::string m_applicationName;
    std::string m_clientTags;
    std::map<std::string, std::string> m_extraCredentials;
    std::string m_serverVersion;
    std::string m_sessionUser;
    std::string m_krbUsername;
    std::string m_krbKeytab;
    Corvo::Support::corvo_wstring m_accessTokenCacheLocation;
    std::string m_tokenCacheKey;
    Corvo::Support::corvo_wstring m_serverSPN;
    std::uint32_t m_serverMajorVersion = 0;
    std::uint32_t m_serverMinorVersion = 206;
    std::string m_serverVersionSuffix;
    std::string m_sessionProperties;
    std::int32_t m_authType = AUTH_NONE;
    std::int32_t m_distro = DISTRO_COMMUNITY;
    std::uint16_t m_maxPreparedQuerySize = 7000;
    std::uint32_t m_maxComplexTypeColumnLength = 2048;
    std::uint32_t m_maxDefaultVarCharLength = 2048;
    Corvo::Support::ICredentials* m_credentials = nullptr;
    bool m_autoIPD = true;
    bool m_removeTypeNameParameters = false;
    bool m_useUnicodeSqlCharacterTypes = true;
    bool m_truncateErrorMessage = true;
    bool m_allowMetadataFromMultipleCatalogs = true;
    bool m_isMSQuery = false;
    bool m_partialResultEmulation = false;
    // Rowsets of more than one row convert whole columns at once (0: row by row, a comparison aid).
    bool m_bulkFetch = true;
    bool m_forceNoPrepare = false;
    bool m_enableWarnings = true;
    bool m_useGSSAPI = false;
    bool m_useExistingKrbCreds = false;
    bool m_useDSNSchemaForMetadata = false;
    bool m_useSystemCatalogForMetadata = false;
    bool m_useEqualInFiltersOfMetadata = false;
    std::string m_callingAppName;
    bool m_delegateKrbCreds = false;
    bool m_ignoreBrokenCatalog = false;
    bool m_cacheAccessToken = false;
    bool m_ignoreSQLAttrAutoCommit = false;
};
} // namespace Corvo::Presto
