/*
 * Static entry points of the Kerberos support: the GSSAPI library object, factories for
 * credentials, kinit forwarded to the kinit support, and a krb5 lookup of the default cache's
 * principal. GetPrincipalName opens a krb5 context of its own, so it shares no context with other
 * callers.
 */
#include "KSUtilities.h"

#include "ILogger.h"
#include "KSCredentialFactory.h"
#include "KSGSSAPIWrapper.h"
#include "KSKinitSupport.h"
#include "KSKrb5API.h"
#include "KSLibrary.h"
#include "KSLocalCredentials.h"
#include "LogAndTrace.h"

namespace Corvo::KerberosSupport {
using namespace Corvo::Support;

namespace {
constexpr const char* NS = "Corvo::KerberosSupport";
constexpr const char* CLASS_NAME = "KSUtilities";

// Logs the library's text for a krb5 error code, and frees it with the same context. A null
// message logs as empty.
void LogKrbMessage(ILogger* in_log, KSKrb5API& in_api, krb5_context in_context, krb5_error_code in_code)
{
    const char* message = in_api.krb5_get_error_message(in_context, in_code);
    CORVO_LOG_INFO(in_log, NS, CLASS_NAME, "GetDefaultUpnFromCredentialsCache", "%s",
                   (nullptr != message) ? message : "");
    in_api.krb5_free_error_message(in_context, message);
}
} // namespace

KSLibrary& KSUtilities::GetGssapiLibrary()
{
    // Retry is off, so the first load's outcome holds for the whole process.
    static KSLibrary library(GSSAPI_LIBRARY_NAME, false);
    return library;
}

void* KSUtilities::GetGssapiModuleHandle(bool in_throw)
{
    return GetGssapiLibrary().GetHandle(in_throw);
}

std::unique_ptr<ICredentialFactory> KSUtilities::CreateCredentialFactory(KSGSSAPIWrapper& in_wrapper, ILogger* in_log)
{
    return std::make_unique<KSCredentialFactory>(in_log, &in_wrapper);
}

std::unique_ptr<ICredentials> KSUtilities::CreateCacheCredentials(ILogger* in_log,
                                                                  const std::string& in_credentialsCache)
{
    // false makes these outbound credentials that initiate exchanges, reading every handle from
    // the named cache.
    return std::make_unique<KSLocalCredentials>(in_log, &KSGSSAPIWrapper::GetInstance(), false, in_credentialsCache);
}

void KSUtilities::Kinit(ILogger* in_log, const std::string& in_mapFilePath, const std::string& in_userName,
                        const std::string& in_keytabPath, bool in_forwardable, const std::string& in_credentialsCache)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "Kinit");
    // The arguments are passed on unchanged, with the logger given again for the call.
    KSKinitSupport::GetInstance(in_log).Kinit(in_mapFilePath, in_userName, in_keytabPath, in_log, in_forwardable,
                                              in_credentialsCache);
}

void KSUtilities::Kinit(ILogger* in_log, const std::string& in_principalName, const char* in_password,
                        bool in_forwardable, const std::string& in_credentialsCache)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "Kinit");
    KSKinitSupport::GetInstance(in_log).Kinit(in_principalName, in_password, in_log, in_forwardable,
                                              in_credentialsCache);
}

std::string KSUtilities::GetPrincipalName(ILogger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, CLASS_NAME, "GetPrincipalName");
    std::string result;
    KSKrb5API& api = KSKrb5API::GetInstance();
    krb5_context context = nullptr;
    // Without a context there is nothing to free and nothing to log, so the result is empty.
    if (0 != api.krb5_init_context(&context))
    {
        return result;
    }
    krb5_ccache cache = nullptr;
    krb5_principal principal = nullptr;
    krb5_error_code code = api.krb5_cc_default(context, &cache);
    if (0 != code)
    {
        // Reset on failure so the cleanup below skips a cache that was never opened.
        cache = nullptr;
        LogKrbMessage(in_log, api, context, code);
    }
    else if (0 != (code = api.krb5_cc_get_principal(context, cache, &principal)))
    {
        principal = nullptr;
        LogKrbMessage(in_log, api, context, code);
    }
    else if ((0 < principal->length) && (nullptr != principal->data))
    {
        result.assign(principal->data[0].data, principal->data[0].length);
        result += "@" + std::string(principal->realm.data, principal->realm.length);
    }
    if (nullptr != principal)
    {
        api.krb5_free_principal(context, principal);
    }
    if (nullptr != cache)
    {
        api.krb5_cc_close(context, cache);
    }
    // Freed last, since the principal and the cache were made with this context.
    api.krb5_free_context(context);
    return result;
}
} // namespace Corvo::KerberosSupport
