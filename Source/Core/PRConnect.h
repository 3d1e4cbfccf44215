// The Trino connection's connect: every connection key read into the keys record, the
// authentication state and the session, then the server probed for its version and capabilities.
// PRConnection::HandleConnect runs these two steps; they need nothing of the DSI connection, so
// they can run on their own.
#pragma once

#include "DSIConnSettings.h"
#include "ILogger.h"
#include "PRConnectionSettings.h"
#include "PRSessionState.h"
#include "RESTAuthState.h"
#include "RESTInterrupt.h"

#include <string>

namespace Corvo::DriverSupport {
class DSLogger;
}

namespace Corvo::Presto {
namespace PRConnect {
// Reads every key of the connection into the keys record (a token of the keys into the
// authentication state) and starts the session from them. Throws for a bad value. Stored
// (encrypted) secrets are decrypted where their key is read; one that does not decrypt ends the
// connect with its error.
void ReadConnectionKeys(const Corvo::DSI::DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
                        PRSessionState& io_session, RESTAuthState& io_auth, Corvo::Support::ILogger* in_log,
                        Corvo::DriverSupport::DSLogger* in_dsLogger);

// The user and secret of the authentication type in m_authType: for LDAP "UID" and "PWD" (or the
// decrypted "EncryptedPWD") into m_uid and m_pwd; for OIDC and JWT "UID" into m_tokenUid; else
// "UID" into m_uid.
void ReadCredentials(const Corvo::DSI::DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
                     Corvo::Support::ILogger* in_log);

// For OIDC and JWT: "AccessToken", else "EncryptedAccessToken" kept in m_encryptedAccessToken and
// decrypted, as the token of the authentication state.
void ReadAccessToken(const Corvo::DSI::DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
                     RESTAuthState& io_auth, Corvo::Support::ILogger* in_log);

// Sends "SELECT version()" (always), learns the version and derives the capabilities; reads the
// server and capability keys. Afterwards m_serverVersion holds the version text. The interrupt
// (the login timeout) bounds every request. Prepared statements go in the statement document
// only when the server itself, or a key, says it is a server that reads them there.
void ProbeServer(const Corvo::DSI::DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
                 PRSessionState& io_session, RESTAuthState& io_auth, Corvo::Support::ILogger* in_log,
                 const RESTInterrupt* in_interrupt = nullptr);

// Runs a statement to its end through the protocol and gives the first cell of its first row as
// text; false when the query yields no row. Query errors throw "PRQueryError".
bool QueryFirstCell(PRConnectionSettings& io_settings, PRSessionState& io_session, RESTAuthState& io_auth,
                    Corvo::Support::ILogger* in_log, const std::string& in_statement, std::string& out_value,
                    const RESTInterrupt* in_interrupt = nullptr);

// The user name requests carry when no session user is set.
inline constexpr const char* DEFAULT_USER = "NimbuswayODBC_Driver";
} // namespace PRConnect
} // namespace Corvo::Presto
