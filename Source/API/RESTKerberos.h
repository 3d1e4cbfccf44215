// The Kerberos branch of a request's authentication: libcurl's Negotiate, or the token the driver
// builds itself through the connection's GSSAPI credentials (UseGSSAPI), and the check whether
// the server offered Kerberos at all.
#pragma once

#include "ILogger.h"

#include <curl/curl.h>

#include <string>

namespace Corvo::Presto {
struct PRConnectionSettings;
class RESTAuthState;

namespace RESTKerberos {
// libcurl's Negotiate (SPNEGO over the default credentials cache) for a Kerberos connection
// without UseGSSAPI, with the service name of "KrbServiceName"; nothing for any other. The token
// goes along at once only when the server is known to use Kerberos (the check is settled).
void SetNegotiateOptions(CURL* in_handle, const PRConnectionSettings& in_settings, const RESTAuthState& in_auth);

// The header line "Authorization: Negotiate <token>" of a connection that sends its own token,
// else "". The token is the first of a fresh exchange with the service principal (ServerSPN, else
// "KrbServiceName/Host"), delegable when "DelegateKrbCreds" asks. Without credentials it throws
// "PRCredentialsNotAvailableError" (28000); failures of the security library pass as they are.
std::string OwnTokenHeader(const PRConnectionSettings& in_settings, RESTAuthState& io_auth,
                           Corvo::Support::ILogger* in_log);

// Once per connection, on its first accepted answer: the check is settled, or the server ignores
// Kerberos when a Kerberos connection through libcurl finds no Negotiate among the authentication
// methods the server offered.
void CheckOfferedMethods(CURL* in_handle, const PRConnectionSettings& in_settings, RESTAuthState& io_auth);
} // namespace RESTKerberos
} // namespace Corvo::Presto
