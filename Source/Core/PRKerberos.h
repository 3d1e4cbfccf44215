// Kerberos at connect: the keys of a Kerberos connection, the kinit into the connection's own
// credentials cache, the check after the first probe whether the server asks for Kerberos at all,
// and the warning when it does not.
#pragma once

#include "CriticalSection.h"
#include "DSIConnSettings.h"
#include "ILogger.h"
#include "PRConnectionSettings.h"
#include "RESTAuthState.h"

#include <functional>
#include <memory>

namespace Corvo::Support {
class ICredentials;
class IDiagnosticSink;
} // namespace Corvo::Support

namespace Corvo::KerberosSupport {
class KSCredentialsCache;
}

namespace Corvo::Presto {
// What a Kerberos connection owns from its connect to its disconnect. A kinit never touches the
// user's own credentials cache: each connection kinits into a MEMORY cache of its own and takes its
// GSSAPI credentials from that cache, so connections of one process that sign in as different
// principals never act as each other, and the user's tickets survive. UseExistingKrbCreds keeps
// the credentials the environment gave the connection (the default cache).
class PRKerberosLogin
{
public:
    // in_environmentCredentials: the credentials the environment made for the connection (may be
    // null when the platform has none); they are used whenever the connection does not kinit.
    explicit PRKerberosLogin(Corvo::Support::ICredentials* in_environmentCredentials);
    ~PRKerberosLogin();
    PRKerberosLogin(const PRKerberosLogin&) = delete;
    PRKerberosLogin& operator=(const PRKerberosLogin&) = delete;

    // Reads the Kerberos keys of a connection whose authentication type is Kerberos (UseGSSAPI,
    // UseExistingKrbCreds, KerberosUsername, KinitType, KerberosKeytab, KerberosPassword or
    // EncryptedKerberosPassword, DelegateKrbCreds, ServerSPN), loads the GSSAPI library when the
    // driver builds its own tokens and runs the kinit the keys ask for. Afterwards m_credentials
    // names the credentials the requests use, and the authentication state whether they carry the
    // driver's own token. Any other authentication type only resets the Kerberos members. What an
    // earlier connect obtained is released first.
    void SetUp(const Corvo::DSI::DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
               RESTAuthState& io_auth, Corvo::Support::ILogger* in_log);

    // Destroys the kinit's credentials and cache (at disconnect); m_credentials of the records
    // given names the environment's credentials again.
    void Release(PRConnectionSettings& io_settings, PRConnectionSettings* io_savedSettings = nullptr);

    // The first probe of a connection that builds its own tokens runs without a token: when the
    // server answers, it does not ask for Kerberos (SERVER_IGNORES, no token from then on); when
    // it refuses with an authorization error (28000), the probe runs again with the token
    // (SETTLED). Other failures end the connect. Connections without UseGSSAPI just run the probe.
    static void RunFirstProbe(const PRConnectionSettings& in_settings, RESTAuthState& io_auth,
                              Corvo::Support::ILogger* in_log, const std::function<void()>& in_probe);

    // Once the capabilities are settled: a Kerberos connection whose server does not use Kerberos
    // (SERVER_IGNORES) gets the warning "PRKerbAuthWarning" (01000) and a log line; then WARNED.
    static void WarnWhenServerIgnoresKerberos(const PRConnectionSettings& in_settings, RESTAuthState& io_auth,
                                              Corvo::Support::ILogger* in_log,
                                              Corvo::Support::IDiagnosticSink* in_listener);

private:
    Corvo::Support::ICredentials* const m_environmentCredentials;
    // The connection's kinit lock.
    Corvo::Support::CriticalSection m_kinitLock;
    // The kinit's own credentials go before the cache they were acquired from.
    std::unique_ptr<Corvo::KerberosSupport::KSCredentialsCache> m_cache;
    std::unique_ptr<Corvo::Support::ICredentials> m_credentials;
};
} // namespace Corvo::Presto
