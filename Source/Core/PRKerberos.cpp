/*
 * Carries out the Kerberos part of a connect. SetUp calls Release and resets the Kerberos fields;
 * for a Kerberos connection it reads the keys, runs a kinit into a cache this object owns, and
 * points the settings at credentials from that cache. Release undoes this at disconnect.
 * RunFirstProbe runs the first request with the token switched the other way, to learn whether the
 * server wants Kerberos at all. WarnWhenServerIgnoresKerberos reports that outcome later, through
 * the RESTAuthState the steps share.
 */
#include "PRKerberos.h"

#include "Core/DSConnectionUtils.h"
#include "DSIConnection.h"
#include "ErrorException.h"
#include "ICredentialFactory.h"
#include "IDiagnosticSink.h"
#include "KSKinitSupport.h"
#include "KSUtilities.h"
#include "LogAndTrace.h"
#include "PRConstants.h"
#include "PRSettingKeys.h"
#include "PRUtils.h"
#include "tools/ascii.h"

#include <openssl/crypto.h>

using namespace Corvo::Support;
using Corvo::DriverSupport::DSConnectionSettingProperties;
using Corvo::DriverSupport::DSConnectionUtils;
using Corvo::DSI::DSIConnSettingRequestMap;
using Corvo::KerberosSupport::KSCredentialsCache;
using Corvo::KerberosSupport::KSUtilities;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRConnection";

[[noreturn]] void Fail(const char16_t* in_key, std::vector<corvo_wstring> in_parameters = {})
{
    // Every failure here is a general-error ErrorException of the driver's component: in_key names
    // the message and in_parameters fills it in.
    throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, corvo_wstring(in_key), std::move(in_parameters));
}

// The text of a key that is present, even when empty.
bool Find(const DSIConnSettingRequestMap& in_settings, const char16_t* in_key, std::string& out_value)
{
    const Variant* value = nullptr;
    // A key counts as present only when FindSetting finds it and yields a value, and out_value is
    // left untouched otherwise. A present but empty key, such as "KerberosUsername=", is found and
    // gives an empty string.
    const bool found =
        Corvo::DSI::DSIConnection::FindSetting(corvo_wstring(in_key), in_settings, value) && (nullptr != value);
    if (found)
    {
        out_value = value->GetWStringValue().GetAsUTF8();
    }
    return found;
}

// The driver-support flag rule: "1" or "true" in any case; other present texts are false.
bool ReadFlag(const DSIConnSettingRequestMap& in_settings, const char16_t* in_key, ILogger* in_log)
{
    bool value = false;
    // The false passed in is the value kept when the key is absent.
    DSConnectionUtils::ReadBooleanSetting(corvo_wstring(in_key), in_settings, value, false, in_log,
                                          DSConnectionSettingProperties());
    return value;
}

// The password of "Kinit with Password": "KerberosPassword", else the decrypted
// "EncryptedKerberosPassword".
std::string ReadKerberosPassword(const DSIConnSettingRequestMap& in_settings, ILogger* in_log)
{
    Corvo::DriverSupport::DSEncryptedConfigKeys keys;
    // The cipher settings are those of the UID/PWD set, so EncryptedKerberosPassword is decrypted
    // the same way as EncryptedPWD.
    keys.m_cipherSettings = GetUidPwdSettingKeys().m_cipherSettings;
    keys.m_plainKey = corvo_wstring(u"KerberosPassword");
    keys.m_encryptedKey = corvo_wstring(u"EncryptedKerberosPassword");
    if (!DSConnectionUtils::ReadEncryptedConfigSetting(in_settings, keys, in_log, DSConnectionSettingProperties()))
    {
        Fail(u"PRKrbPasswordNotFoundError");
    }
    return std::move(keys.m_value);
}
} // namespace

PRKerberosLogin::PRKerberosLogin(ICredentials* in_environmentCredentials)
    : m_environmentCredentials(in_environmentCredentials)
{}

PRKerberosLogin::~PRKerberosLogin() = default;

void PRKerberosLogin::Release(PRConnectionSettings& io_settings, PRConnectionSettings* io_savedSettings)
{
    // Both records go back to the environment's credentials before m_credentials is destroyed, so
    // neither is left pointing at freed credentials.
    io_settings.m_credentials = m_environmentCredentials;
    if (nullptr != io_savedSettings)
    {
        io_savedSettings->m_credentials = m_environmentCredentials;
    }
    // Credentials are destroyed before the cache they came from, the same order the member
    // declarations give at destruction.
    m_credentials.reset();
    m_cache.reset();
}

void PRKerberosLogin::SetUp(const DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
                            RESTAuthState& io_auth, ILogger* in_log)
{
    // Whatever an earlier connect of this object obtained is released, and each field below is
    // reset, so a connect with another authentication type carries nothing over.
    Release(io_settings);
    io_settings.m_useGSSAPI = false;
    io_auth.SetSendGSSAPIToken(false);
    io_settings.m_useExistingKrbCreds = false;
    io_settings.m_delegateKrbCreds = false;
    io_auth.SetKerberosCheck(RESTAuthState::KerberosCheck::NOT_KNOWN);
    io_settings.m_krbUsername.clear();
    io_settings.m_krbKeytab.clear();
    io_settings.m_serverSPN = corvo_wstring();
    if (AUTH_KERBEROS != io_settings.m_authType)
    {
        return;
    }

    io_settings.m_useGSSAPI = ReadFlag(in_settings, u"UseGSSAPI", in_log);
    if (io_settings.m_useGSSAPI)
    {
        // The driver makes its own tokens: the library must be there, whatever the factory found.
        KSUtilities::GetGssapiModuleHandle(true);
        io_auth.SetSendGSSAPIToken(true);
        io_settings.m_useExistingKrbCreds = ReadFlag(in_settings, u"UseExistingKrbCreds", in_log);
        // With UseExistingKrbCreds on, no kinit runs, and io_settings keeps the environment's
        // credentials that Release put back.
        if (!io_settings.m_useExistingKrbCreds)
        {
            // The lock is held through reading the keys, the kinit and taking the credentials, so
            // two SetUp calls on one object do not interleave.
            CriticalSectionLock lock(m_kinitLock);
            if (!Find(in_settings, u"KerberosUsername", io_settings.m_krbUsername))
            {
                Fail(u"PRKrbUsernameNotFoundError");
            }
            std::string kinitType;
            if (!Find(in_settings, u"KinitType", kinitType))
            {
                Fail(u"PRKinitTypeNotSpecified");
            }
            io_settings.m_delegateKrbCreds = ReadFlag(in_settings, u"DelegateKrbCreds", in_log);
            // KinitType is compared whole and without regard to case. "kinit with keytab" selects
            // the keytab, while "Keytab" fails with PRInvalidKinitTypeError, which names the text
            // given.
            const bool withKeytab = Ascii::EqualsIgnoreCase(kinitType, std::string_view("Kinit with Keytab"));
            const bool withPassword = Ascii::EqualsIgnoreCase(kinitType, std::string_view("Kinit with Password"));
            if (!withKeytab && !withPassword)
            {
                Fail(u"PRInvalidKinitTypeError", {corvo_wstring::CreateFromUTF8(kinitType)});
            }
            if (withKeytab && !Find(in_settings, u"KerberosKeytab", io_settings.m_krbKeytab))
            {
                Fail(u"PRKeytabNotFoundError");
            }
            if (withKeytab)
            {
                // The Kerberos library reads a file keytab by its path ("FILE:" or none), and would
                // wait for ever on a FIFO there.
                const std::string& keytab = io_settings.m_krbKeytab;
                const bool typed = keytab.starts_with("FILE:");
                // "FILE:/etc/x.keytab" checks /etc/x.keytab, the value after its five-character
                // prefix. "/etc/x.keytab" and "x.keytab" are checked as given. A value with
                // another prefix before a colon, such as "X:y", goes to the kinit unchecked.
                if (typed || keytab.starts_with('/') || (std::string::npos == keytab.find(':')))
                {
                    PRUtils::RequireRegularFile(u"KerberosKeytab", typed ? keytab.substr(5) : keytab);
                }
            }
            std::string password;
            if (withPassword)
            {
                // For a keytab kinit, password stays empty and the cleanse below touches no bytes.
                password = ReadKerberosPassword(in_settings, in_log);
            }
            // A cache of the connection's own, made afresh for every connect, with credentials
            // taken from it alone.
            auto cache = std::make_unique<KSCredentialsCache>(in_log);
            try
            {
                if (withKeytab)
                {
                    KSUtilities::Kinit(in_log, std::string(), io_settings.m_krbUsername, io_settings.m_krbKeytab,
                                       io_settings.m_delegateKrbCreds, cache->GetName());
                }
                else
                {
                    KSUtilities::Kinit(in_log, io_settings.m_krbUsername, password.c_str(),
                                       io_settings.m_delegateKrbCreds, cache->GetName());
                }
            }
            catch (...)
            {
                // This copy of the password is overwritten before rethrowing, and again below on
                // success, so both paths wipe it.
                OPENSSL_cleanse(password.data(), password.size());
                throw;
            }
            OPENSSL_cleanse(password.data(), password.size());
            // If CreateCacheCredentials throws, the local cache is destroyed and nothing is kept.
            // Otherwise io_settings points at credentials this object owns until Release.
            m_credentials = KSUtilities::CreateCacheCredentials(in_log, cache->GetName());
            m_cache = std::move(cache);
            io_settings.m_credentials = m_credentials.get();
        }
    }
    std::string spn;
    if (Find(in_settings, u"ServerSPN", spn))
    {
        io_settings.m_serverSPN = corvo_wstring::CreateFromUTF8(spn);
    }
}

void PRKerberosLogin::RunFirstProbe(const PRConnectionSettings& in_settings, RESTAuthState& io_auth, ILogger* in_log,
                                    const std::function<void()>& in_probe)
{
    // Without UseGSSAPI the probe runs once and the Kerberos check keeps the state SetUp gave it.
    if (!in_settings.m_useGSSAPI)
    {
        in_probe();
        return;
    }
    const bool sendToken = io_auth.IsSendingGSSAPIToken();
    // After SetUp with UseGSSAPI the token is on, so this first probe goes without one; sendToken
    // keeps the state to restore.
    io_auth.SetSendGSSAPIToken(!sendToken);
    try
    {
        in_probe();
    }
    catch (const ErrorException& e)
    {
        io_auth.SetSendGSSAPIToken(sendToken);
        // The token state was restored just above, so the retry carries the token. Only an
        // authorization refusal (28000) leads to the retry, and a failure of the retry itself
        // propagates.
        if (PR_DIAG_AUTHORIZATION != e.GetDiagState())
        {
            throw;
        }
        // The server asks for credentials: the same probe again, with the token.
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                        "The server asks for authentication; probing again with the Kerberos token.");
        io_auth.SetKerberosCheck(RESTAuthState::KerberosCheck::SETTLED);
        in_probe();
        return;
    }
    catch (...)
    {
        io_auth.SetSendGSSAPIToken(sendToken);
        throw;
    }
    // Answered without a token: the server does not use Kerberos.
    io_auth.SetKerberosCheck(RESTAuthState::KerberosCheck::SERVER_IGNORES);
    io_auth.SetSendGSSAPIToken(false);
}

void PRKerberosLogin::WarnWhenServerIgnoresKerberos(const PRConnectionSettings& in_settings, RESTAuthState& io_auth,
                                                    ILogger* in_log, IDiagnosticSink* in_listener)
{
    // After the first warning the state is WARNED, so later calls on the same state do nothing.
    if ((AUTH_KERBEROS != in_settings.m_authType) ||
        (RESTAuthState::KerberosCheck::SERVER_IGNORES != io_auth.GetKerberosCheck()))
    {
        return;
    }
    // Without a listener no diagnostic is posted, but the log line below is still written.
    if (nullptr != in_listener)
    {
        in_listener->PostWarning(PR_DIAG_WARNING, PR_ERROR, corvo_wstring(u"PRKerbAuthWarning"),
                                 std::vector<corvo_wstring>(), -1, -1);
    }
    CORVO_LOG_WARNING(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                      "Warning: Kerberos authentication specified in driver settings, but server not using Kerberos!");
    io_auth.SetKerberosCheck(RESTAuthState::KerberosCheck::WARNED);
}
} // namespace Corvo::Presto
