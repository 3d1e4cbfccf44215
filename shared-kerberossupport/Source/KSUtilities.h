// The face the Kerberos support shows the driver: the GSSAPI library's module, the credential
// factory, kinit, and the default cache's principal.
#pragma once

#include "ICredentialFactory.h"

#include <memory>
#include <string>

namespace Corvo::Support {
class ILogger;
}

namespace Corvo::KerberosSupport {
class KSGSSAPIWrapper;
class KSLibrary;

class KSUtilities
{
public:
    KSUtilities() = delete;

    // The process's one attempt to load the GSSAPI library (GSSAPI_LIBRARY_NAME): its handle, or
    // null when it is missing and no throw was asked for; with in_throw a missing library throws
    // GSSAPILoadFailed. A failed attempt is final while the driver stays loaded.
    static void* GetGssapiModuleHandle(bool in_throw);
    // The library object behind GetGssapiModuleHandle.
    static KSLibrary& GetGssapiLibrary();

    // A new factory whose credentials use GSSAPI through the wrapper; the caller owns it.
    static std::unique_ptr<Corvo::Support::ICredentialFactory> CreateCredentialFactory(KSGSSAPIWrapper& in_wrapper,
                                                                                       Corvo::Support::ILogger* in_log);
    // Local credentials that take every handle from the named credentials cache (a connection's own
    // kinit cache), on the process-wide wrapper.
    static std::unique_ptr<Corvo::Support::ICredentials> CreateCacheCredentials(Corvo::Support::ILogger* in_log,
                                                                                const std::string& in_credentialsCache);

    // A kinit from a keytab (the user name, or the principal the map file gives it) or from a
    // password, into the named credentials cache (empty: the library's default cache). On return
    // the cache holds a fresh ticket-granting ticket, forwardable when asked for; a failure throws.
    static void Kinit(Corvo::Support::ILogger* in_log, const std::string& in_mapFilePath,
                      const std::string& in_userName, const std::string& in_keytabPath, bool in_forwardable,
                      const std::string& in_credentialsCache = std::string());
    static void Kinit(Corvo::Support::ILogger* in_log, const std::string& in_principalName, const char* in_password,
                      bool in_forwardable, const std::string& in_credentialsCache = std::string());

    // The default cache's principal as its first component, "@" and its realm; "" when there is
    // none (an INFO line gives the library's reason).
    static std::string GetPrincipalName(Corvo::Support::ILogger* in_log);
};
} // namespace Corvo::KerberosSupport
