// What the kinit command of a Kerberos client does: a ticket-granting ticket for a principal, from
// a keytab or a password, stored into a credentials cache that is initialised for the principal
// (what it held is discarded). Kinits run side by side, each on a krb5 context of its own; only
// those filling the same cache take turns, from its initialisation to the store. The cache is
// touched only once the new ticket has been obtained. The keytab form can take the principal and the
// keytab from the kinit map file, a JSON object of user names to {"principal", "keytab" or
// "keytabfile"}.
#pragma once

#include <krb5/krb5.h>
#include <string>

namespace Corvo::Support {
class ILogger;
}

namespace Corvo::KerberosSupport {
class KSKrb5API;

class KSKinitSupport
{
public:
    static KSKinitSupport& GetInstance(Corvo::Support::ILogger* in_log);

    // in_credentialsCache names the cache to fill ("MEMORY:..."); empty means the library's
    // default cache. A map-file path that is empty reads no file; an empty keytab path means the
    // library's default keytab. Failures throw "KSKrbError" with the library's message.
    void Kinit(const std::string& in_mapFilePath, const std::string& in_userName, const std::string& in_keytabPath,
               Corvo::Support::ILogger* in_log, bool in_forwardable, const std::string& in_credentialsCache);
    // The password goes to the library only: it is never logged or kept.
    void Kinit(const std::string& in_principalName, const char* in_password, Corvo::Support::ILogger* in_log,
               bool in_forwardable, const std::string& in_credentialsCache);

private:
    explicit KSKinitSupport(Corvo::Support::ILogger* in_log);

    KSKrb5API& m_api;
};

// The principal and the keytab the map file gives the user, where it gives a non-empty one; a file
// that is not valid JSON, or lacks the user, changes nothing (an INFO line says why). A file that
// cannot be opened throws the file layer's error.
void LookupKinitInfo(const std::string& in_mapFilePath, const std::string& in_userName, std::string& io_principal,
                     std::string& io_keytab, Corvo::Support::ILogger* in_log);

// The library's default keytab name; throws "KSKrbError" when it has none.
void GetDefaultKeytab(Corvo::Support::ILogger* in_log, KSKrb5API& in_api, krb5_context in_context,
                      std::string& out_keytab);

// When in_code is an error: logs "Error message from Kerberos library: %s" (log and trace) with the
// prefix and the library's message, puts that text into out_text and returns true.
bool CheckAndLogKrbError(Corvo::Support::ILogger* in_log, KSKrb5API& in_api, krb5_error_code in_code,
                         krb5_context in_context, std::string& out_text, const std::string& in_prefix = std::string());
// The same, then throws ErrorException "KSKrbError" (component 300) with the text.
void CheckAndThrowKrbError(Corvo::Support::ILogger* in_log, KSKrb5API& in_api, krb5_error_code in_code,
                           krb5_context in_context, const std::string& in_prefix = std::string());

// A credentials cache of this process alone (type MEMORY, a unique name), created empty and
// destroyed with the object: a connection's kinit goes there, so it never touches the user's own
// cache nor another connection's.
class KSCredentialsCache
{
public:
    explicit KSCredentialsCache(Corvo::Support::ILogger* in_log);
    ~KSCredentialsCache();
    KSCredentialsCache(const KSCredentialsCache&) = delete;
    KSCredentialsCache& operator=(const KSCredentialsCache&) = delete;

    // The full name, "MEMORY:" and the unique part, as the libraries resolve it.
    const std::string& GetName() const { return m_name; }

private:
    Corvo::Support::ILogger* m_log;
    KSKrb5API& m_api;
    krb5_context m_context = nullptr;
    krb5_ccache m_cache = nullptr;
    std::string m_name;
};
} // namespace Corvo::KerberosSupport
