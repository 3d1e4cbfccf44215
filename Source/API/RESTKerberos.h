// The Kerberos branch of a request's authentication: libcurl's Negotiate, or the token the driver
// builds itself through the connection's GSSAPI credentials (UseGSSAPI), and the check whether
// the server offered Kerberos at all.
#pragma once

#include "ILogger.h"

#include <curl/curl.h>

#include <string>

namespace Corvo::Presto {
struct PRConnectionSettings;

namespace RESTKerberos {
// libcurl's Negotiate (SPNEGO over the default credentials cache) for a Kerberos connection
// without UseGSSAPI, with the service name of "KrbServiceName"; nothing for any other. The token
// goes along at once only when the server is known to use Kerberos (check state 3).
void SetNegotiateOptions(CURL* in_handle, const PRConnectionSettings& in_settings);

// The header line "Authorization: Negotiate <token>" of a connection that sends its own token,
// else "". The token is the first of a fresh exchange with the service principal (ServerSPN, or
// "KrbServiceName/Host" kept in ServerSPN once made), delegable when "DelegateKrbCreds" asks.
// Without credentials it throws "PRCredentialsNotAvailableError" (28000); failures of the
// security library pass as they are.
std::string OwnTokenHeader(PRConnectionSettings& io_settings, Corvo::Support::ILogger* in_log);

// Once per connection, on its first accepted answer: the check state becomes 3, or 1 when a
// Kerberos connection through libcurl finds that the server offered no Negotiate among its
// authentication methods (it does not use Kerberos).
void CheckOfferedMethods(CURL* in_handle, PRConnectionSettings& io_settings);
} // namespace RESTKerberos
} // namespace Corvo::Presto
