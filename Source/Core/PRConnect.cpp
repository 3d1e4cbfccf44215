/*
 * Turns the connection keys into the settings, session state, authentication state and transport
 * options of a connection, then asks the server what it is. ReadConnectionKeys reads every key,
 * chooses the authentication type and the user of the requests, and fills the TLS, proxy, cookie
 * and size limits of the transport; it throws ErrorException on a key it refuses. ProbeServer runs
 * after it on the same objects: it sends the version probe or the test query, lets the
 * ServerVersion and ServerDistro keys override what was learnt, and sets the server's
 * capabilities, keeping statements as plain SQL text unless the server's kind is known.
 * QueryFirstCell runs one statement to its last page and returns its first cell.
 */
#include "PRConnect.h"

#include "Core/DSConnectionUtils.h"
#include "Core/DSLogger.h"
#include "Core/DSProxy.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "PRCacheAccessToken.h"
#include "PRConstants.h"
#include "PRJson.h"
#include "PRKerberos.h"
#include "PRSettingKeys.h"
#include "PRUtils.h"
#include "PrestoAPI.h"
#include "Product/DSProductHelper.h"
#include "SecretSettingKey.h"
#include "tools/ascii.h"
#include "tools/strutil.h"

#include <openssl/crypto.h>

#include <thread>

#include <unistd.h>

using namespace Corvo::Support;
using Corvo::DriverSupport::DSConnectionSettingProperties;
using Corvo::DriverSupport::DSConnectionUtils;
using Corvo::DriverSupport::DSProductHelper;
using Corvo::DSI::DSIConnSettingRequestMap;

namespace Corvo::Presto::PRConnect {
namespace {
constexpr const char* CLASS_NAME = "PRConnection";
// The one statement of both the test query and the version query; as a version query, its first
// cell is taken as the server's version text.
constexpr const char* PROBE = "SELECT version()";
// The longest browser sign-in that "SignInTimeout" may allow: a day.
constexpr std::uint32_t MAX_SIGN_IN_SECONDS = 86400;

corvo_wstring W(const char16_t* in_text)
{
    return corvo_wstring(in_text);
}

// The text of a key, or false.
bool Find(const DSIConnSettingRequestMap& in_settings, const char16_t* in_key, std::string& out_value)
{
    const auto found = in_settings.find(corvo_wstring(in_key));
    if (in_settings.end() == found)
    {
        return false;
    }
    // out_value is written only on a hit, so a caller's default survives a missing key; a key that
    // is present but empty gives an empty string and true.
    out_value = found->second.GetWStringValue().GetAsUTF8();
    return true;
}

void Trim(std::string& io_text)
{
    // Both ends are trimmed; spaces inside the text stay.
    TrimLeft(io_text);
    TrimRight(io_text);
}

// The driver's own flag rule: "1" sets, "0" clears, anything else keeps the default.
void ReadDriverFlag(const DSIConnSettingRequestMap& in_settings, const char16_t* in_key, bool& io_flag)
{
    std::string value;
    if (Find(in_settings, in_key, value))
    {
        // Matching is exact: "true", "yes" or " 1" leave io_flag as it was, the same as a missing
        // key.
        if ("1" == value)
        {
            io_flag = true;
        }
        else if ("0" == value)
        {
            io_flag = false;
        }
    }
}

// Splits "a<sep1>b<sep2>c<sep1>d" into pairs; a piece that is not exactly two parts is refused.
template <typename Insert>
void ParsePairs(const std::string& in_text, char in_pieceSeparator, char in_pairSeparator, const char16_t* in_errorKey,
                Insert in_insert)
{
    std::vector<std::string> pieces;
    Split(in_text, in_pieceSeparator, pieces);
    for (const std::string& piece : pieces)
    {
        // An empty piece is skipped only when the pieces are separated by ';' (Roles); with any
        // other separator it goes on to the two-part check.
        if ((';' == in_pieceSeparator) && piece.empty())
        {
            // "hive=admin;" ends with a separator, as the server's own answers do.
            continue;
        }
        std::vector<std::string> parts;
        Split(piece, in_pairSeparator, parts);
        // Example: "user:pa:ss" split on ':' gives three parts and is refused, so a value can
        // never itself hold the pair separator.
        if (2 != parts.size())
        {
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, corvo_wstring(in_errorKey));
        }
        // in_insert decides what a repeated name does; ParsePairs hands it every pair in order.
        in_insert(parts[0], parts[1]);
    }
}

// A host is a name or an address, optionally after "http://" or "https://": nothing in it may
// change the path of the requests or smuggle a user into the URL.
void CheckHost(const std::string& in_host)
{
    std::string rest = in_host;
    for (const char* scheme : {"http://", "https://"})
    {
        if (StartsWithIgnoreCase(rest, scheme))
        {
            rest = rest.substr(std::strlen(scheme));
            break;
        }
    }
    // An empty host, or one that is nothing but a scheme, is refused.
    bool valid = !rest.empty();
    for (const char c : rest)
    {
        // Every byte after the scheme must be above space, not DEL and none of / ? # @ \; a colon
        // passes, and so do bytes of 0x80 and above.
        valid = valid && (static_cast<unsigned char>(c) > 0x20) && (0x7F != c) && (nullptr == std::strchr("/?#@\\", c));
    }
    if (!valid)
    {
        // The host refused may be an address with user info: the message shows it as logs do.
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRInvalidHostError",
                             {corvo_wstring::CreateFromUTF8(MaskSettingValue("Host", in_host))});
    }
}

std::uint32_t EditionNumber(const char16_t* in_property, std::uint32_t in_fallback)
{
    // The product's information value read as an unsigned number; a missing, empty or unparsable
    // value gives in_fallback.
    const corvo_wstring value = DSProductHelper::GetProductInfoValue(corvo_wstring(in_property));
    if (value.IsNull() || (0 == value.GetLength()))
    {
        return in_fallback;
    }
    try
    {
        return NumberConverter::ConvertWStringTo<std::uint32_t>(value, true);
    }
    catch (...)
    {
        return in_fallback;
    }
}

// The TLS keys, the connection's presets before them and its adjustments after them.
void ReadTlsKeys(const DSIConnSettingRequestMap& in_settings, RESTTransportOptions& io_transport, ILogger* in_log,
                 bool in_sslForced)
{
    Corvo::DriverSupport::DSSSLSettings& ssl = io_transport.m_sslSettings;
    // m_useWincrypt is cleared before the keys are read; the check below catches a key that turned
    // it on again.
    ssl.m_useWincrypt = false;
    ssl.m_allowSSlNewErrorMessage = true;
    const DSConnectionSettingProperties options;
    // in_sslForced is true whenever an authentication type is chosen, so credentials never go over
    // plain HTTP.
    DSConnectionUtils::ReadSslConnectionSettings(in_settings, ssl, in_log, GetSslSettingKeys(), in_sslForced,
                                                 options);

    std::string text;
    // Under this product flag, CheckCertRevocation=2 turns revocation checking on, and an
    // undetermined revocation status is accepted whatever the key says.
    if (DSProductHelper::IsNonBinarySetCcrAllowUndeterminedRevokeDisabled())
    {
        corvo_wstring raw;
        if (DSConnectionUtils::ReadConnectionSetting(W(u"CheckCertRevocation"), in_settings, raw, in_log) &&
            ("2" == raw.GetAsUTF8()))
        {
            ssl.m_checkCertRevocation = true;
        }
        ssl.m_acceptUndeterminedRevocation = true;
    }
    // With TLS off nothing below runs: no trust store fallback, no file checks, no CRL timeout.
    if (!ssl.m_isSSLEnabled)
    {
        return;
    }
    if (ssl.m_useSystemTrustStore && ssl.m_useWincrypt)
    {
        CORVO_LOG_WARNING(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                          "UseWincrypt is ignored: the Windows certificate chain engine does not exist on this "
                          "platform; OpenSSL verifies against the system trust store.");
        ssl.m_useWincrypt = false;
    }
    if (!ssl.m_useSystemTrustStore)
    {
        const std::string fallback = Corvo::DriverSupport::DSDriverModule::GetDriverDirectory() + "cacerts.pem";
        // Only the default path beside the driver is dropped, and only when it cannot be read; a
        // TrustedCerts the user named that is missing stays and fails in RequireRegularFile below.
        if ((fallback == ssl.m_trustedCerts) && (0 != access(fallback.c_str(), R_OK)))
        {
            // No certificates file beside the driver: the system trust store supplies the anchors.
            CORVO_LOG_INFO(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                           "No TrustedCerts and no %s: using the system trust store.", fallback.c_str());
            ssl.m_trustedCerts.clear();
        }
        bool asked = false;
        // The warning needs the key present and read as true; a missing key or a false one says
        // nothing.
        if (Find(in_settings, u"CheckCertRevocation", text) &&
            DSConnectionUtils::ReadBooleanSetting(W(u"CheckCertRevocation"), in_settings, asked, false, in_log,
                                                  options) &&
            asked)
        {
            CORVO_LOG_WARNING(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                              "CheckCertRevocation has no effect without UseSystemTrustStore=1: the certificates "
                              "of TrustedCerts are not checked for revocation.");
        }
    }
    // OpenSSL reads these by their paths, and would wait for ever on a FIFO at one of them.
    if (!ssl.m_useSystemTrustStore && !ssl.m_trustedCerts.empty())
    {
        PRUtils::RequireRegularFile(u"TrustedCerts", ssl.m_trustedCerts);
    }
    // Both files of the client certificate must be regular files when two-way TLS is on.
    if (ssl.m_isTwoWaySSL)
    {
        PRUtils::RequireRegularFile(u"ClientCert", ssl.m_clientCert);
        PRUtils::RequireRegularFile(u"ClientPrivateKey", ssl.m_clientPrivateKey);
    }
    DSConnectionSettingProperties strict;
    strict.m_rethrowConversionErrors = true;
    std::uint32_t timeout = 0;
    // The strict properties make a non-numeric CRLDownloadTimeout throw instead of being ignored;
    // 0 keeps the current timeout.
    if (DSConnectionUtils::ReadNumberSetting(W(u"CRLDownloadTimeout"), in_settings, timeout, false, in_log, strict) &&
        (0 != timeout))
    {
        ssl.m_crlDownloadTimeoutSeconds = timeout;
    }
}

// "UseProxy" and the proxy it names; a proxy asked for but not named is an error, never a
// silent direct connection.
void ReadProxyKeys(const DSIConnSettingRequestMap& in_settings, RESTTransportOptions& io_transport, ILogger* in_log)
{
    const DSConnectionSettingProperties options;
    bool useProxy = false;
    // UseProxy is false when missing.
    DSConnectionUtils::ReadBooleanSetting(W(u"UseProxy"), in_settings, useProxy, false, in_log, options);
    // Both proxies are cleared first, so options filled by an earlier connect keep no proxy once
    // UseProxy is off.
    io_transport.m_proxySettings.reset();
    io_transport.m_sslSettings.m_revocationProxy.reset();
    if (!useProxy)
    {
        return;
    }
    try
    {
        io_transport.m_proxySettings = Corvo::DriverSupport::Proxy::ReadProxyConnectionSettings(in_settings, in_log);
    }
    catch (const Corvo::DriverSupport::ITranslatableException& e)
    {
        // A translatable error from the proxy reader is raised again in its translated form.
        e.RaiseTranslated();
    }
    // A proxy that takes its address from the environment needs no ProxyHost; any other must name
    // one, or the connect fails naming ProxyHost.
    if (!io_transport.m_proxySettings ||
        (!io_transport.m_proxySettings->UsesEnvironment() && io_transport.m_proxySettings->GetHost().empty()))
    {
        throw ErrorException(static_cast<DiagState>(47), 2, u"DSIReqSettingNotFound", {W(u"ProxyHost")});
    }
    std::string text;
    if (Find(in_settings, u"NonProxyHosts", text))
    {
        // NonProxyHosts is set on the shared object, so the revocation proxy assigned next sees
        // the same list.
        io_transport.m_proxySettings->SetNonProxyHosts(text);
    }
    // Revocation lists travel the same way as the requests.
    io_transport.m_sslSettings.m_revocationProxy = io_transport.m_proxySettings;
}

// The largest answer bound a key may set, in MiB.
constexpr std::uint32_t MAX_RESPONSE_MB_LIMIT = 1U << 20;

// A whole number from in_min to in_max; another value is refused naming the key and the range.
void ReadBoundedNumber(const DSIConnSettingRequestMap& in_settings, const char16_t* in_key, std::uint32_t in_min,
                       std::uint32_t in_max, std::uint32_t& io_value, ILogger* in_log)
{
    std::string text;
    // A missing or empty key keeps io_value as it was.
    if (!Find(in_settings, in_key, text) || text.empty())
    {
        return;
    }
    std::uint64_t value = 0;
    // At most ten digits: the largest, 9999999999, fits a uint64 with no overflow, and the range
    // check below refuses anything above in_max.
    bool valid = (text.size() <= 10);
    for (const char c : text)
    {
        valid = valid && Ascii::IsDigit(c);
        // Once a non-digit is seen, value stops growing and valid stays false, so "12a", "+5" and
        // "-5" are all refused.
        value = valid ? (value * 10 + static_cast<std::uint64_t>(c - '0')) : value;
    }
    // Example: MaxResponseSizeMB=0 is below in_min 1 and refused; StallTimeout=4294967296 has ten
    // digits but exceeds UINT32_MAX and is refused.
    if (!valid || (value < in_min) || (value > in_max))
    {
        throw ErrorException(
            DIAG_INVALID_ATTR_VAL, PR_ERROR, u"PRSettingOutOfRange",
            {corvo_wstring(in_key), corvo_wstring(std::to_string(in_min)), corvo_wstring(std::to_string(in_max))});
    }
    // value is at most in_max here, so it fits 32 bits.
    io_value = static_cast<std::uint32_t>(value);
    CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__, "%s: %u", corvo_wstring(in_key).GetAsUTF8().c_str(),
                    io_value);
}

[[noreturn]] void ThrowProbeFailure(const std::string& in_errorText)
{
    // An empty error text raises PRNonNimbuswayDistroError; any other text becomes the detail of
    // PRConnectionError under the authorization state.
    if (in_errorText.empty())
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRNonNimbuswayDistroError");
    }
    throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRConnectionError",
                         {corvo_wstring::CreateFromUTF8(in_errorText)});
}

void RunTestQuery(PRConnectionSettings& io_settings, PRSessionState& io_session, RESTAuthState& io_auth,
                  ILogger* in_log, const RESTInterrupt* in_interrupt)
{
    // A client made for this one probe on the connection's own settings, session and
    // authentication state.
    PrestoAPI client(in_log, &io_settings, &io_session, &io_auth);
    std::string errorText;
    // ExecuteTestQuery fills errorText when it fails; ThrowProbeFailure never returns.
    if (!client.ExecuteTestQuery(corvo_wstring(PROBE), errorText, in_interrupt))
    {
        ThrowProbeFailure(errorText);
    }
}

// True when the server's own version text was read and parsed.
bool RetrieveServerVersion(PRConnectionSettings& io_settings, PRSessionState& io_session, RESTAuthState& io_auth,
                           ILogger* in_log, const RESTInterrupt* in_interrupt)
{
    std::string version;
    try
    {
        // A query that yields no string cell, or an empty one, counts as no version, not as an
        // error.
        if (!QueryFirstCell(io_settings, io_session, io_auth, in_log, PROBE, version, in_interrupt) || version.empty())
        {
            CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerVersion",
                            "Unable to retrieve server version from server.");
            return false;
        }
    }
    catch (const ErrorException& e)
    {
        // Only PRQueryError means "version unknown"; any other error, such as a refused login, is
        // thrown on and ends the connect.
        if ("PRQueryError" != e.GetMessageKey().GetAsUTF8())
        {
            throw;
        }
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerVersion",
                        "Error occurred while executing version detection query. %s",
                        e.ToUnformattedString().GetAsUTF8().c_str());
        return false;
    }
    // The text is kept before it is parsed, so m_serverVersion holds it even when parsing fails
    // and false is returned.
    io_settings.m_serverVersion = version;
    CORVO_LOG_INFO(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerVersion",
                   "Server version retrieved from server: %s", version.c_str());
    if (!PRUtils::ParseServerVersion(version, io_settings.m_serverMajorVersion, io_settings.m_serverMinorVersion,
                                     io_settings.m_distro, io_settings.m_serverVersionSuffix, in_log))
    {
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerVersion",
                        "Unable to parse the server version string: %s", version.c_str());
        return false;
    }
    return true;
}
// The version text of the server's information; false (the version members untouched) when it
// does not parse.
bool TakeServerInfoVersion(const std::string& in_version, PRConnectionSettings& io_settings, ILogger* in_log)
{
    if (!PRUtils::ParseServerVersion(in_version, io_settings.m_serverMajorVersion, io_settings.m_serverMinorVersion,
                                     io_settings.m_distro, io_settings.m_serverVersionSuffix, in_log))
    {
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__, "Unable to parse server version string %s.",
                        in_version.c_str());
        return false;
    }
    // Stored only after a successful parse, unlike RetrieveServerVersion, which keeps the text
    // either way.
    io_settings.m_serverVersion = in_version;
    return true;
}
} // namespace

bool QueryFirstCell(PRConnectionSettings& io_settings, PRSessionState& io_session, RESTAuthState& io_auth,
                    ILogger* in_log, const std::string& in_statement, std::string& out_value,
                    const RESTInterrupt* in_interrupt)
{
    PrestoAPI client(in_log, &io_settings, &io_session, &io_auth);
    std::string body;
    // Execute sends the statement and fills body with the first page.
    client.Execute(in_statement, body, in_interrupt);
    bool found = false;
    // A query's pages are followed to its end, so that the server is not left holding it.
    for (int page = 0; page < 100000; ++page)
    {
        // At most 100000 pages are read; past that, found is returned without reaching the query's
        // end.
        rapidjson::Document document;
        PRJsonResult parsed;
        // A true answer from ParseServerResponse hands its result to ThrowJsonError, so the loop
        // goes on only with a parsed document.
        if (PRUtils::ParseServerResponse(body, document, nullptr, in_log, nullptr, &parsed))
        {
            ThrowJsonError(parsed);
        }
        // A body that parses to anything but a JSON object, such as an array, is refused as a
        // parse error.
        if (!document.IsObject())
        {
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError",
                                 {corvo_wstring(u"Json parsing error")});
        }
        if (document.HasMember("error"))
        {
            PRUtils::ParseAndThrowError(document, in_log, io_settings.m_truncateErrorMessage);
        }
        const auto data = document.FindMember("data");
        // Only data[0][0] of the first page that has it is taken, and only when it is a string; a
        // numeric cell leaves found false, while later pages are still followed.
        if (!found && (document.MemberEnd() != data) && data->value.IsArray() && !data->value.Empty() &&
            data->value[0].IsArray() && !data->value[0].Empty() && data->value[0][0].IsString())
        {
            out_value.assign(data->value[0][0].GetString(), data->value[0][0].GetStringLength());
            found = true;
        }
        const auto next = document.FindMember("nextUri");
        if ((document.MemberEnd() == next) || !next->value.IsString())
        {
            // No nextUri, or one that is not a string, ends the query; the answer is whether a
            // cell was found.
            return found;
        }
        const std::string nextUri(next->value.GetString(), next->value.GetStringLength());
        // GetNext replaces body with the next page.
        client.GetNext(nextUri, body, in_interrupt);
    }
    return found;
}

void ReadCredentials(const DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings, ILogger* in_log)
{
    std::string text;
    switch (io_settings.m_authType)
    {
        case AUTH_LDAP:
        {
            Corvo::DriverSupport::DSUidPwdSettings pair;
            DSConnectionUtils::ReadUidPwdConnectionSettings(in_settings, pair, in_log, GetUidPwdSettingKeys(),
                                                            DSConnectionSettingProperties());
            io_settings.m_uid = pair.m_user;
            // The password is swapped rather than copied, so pair is left with the former content
            // of m_pwd and not with a second copy of the new password.
            io_settings.m_pwd.swap(pair.m_secret);
            // The colon ends the user name in an HTTP basic login: the server would read another
            // user and password than were given.
            if (std::string::npos != io_settings.m_uid.find(':'))
            {
                throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRIllegalCharacterError");
            }
            break;
        }
        case AUTH_OIDC:
        case AUTH_JWT:
            // Token connections keep UID apart in m_tokenUid and leave m_uid empty, so it only
            // names the request user.
            if (Find(in_settings, u"UID", text))
            {
                io_settings.m_tokenUid = text;
            }
            break;
        default:
            // Every other type, Kerberos included, reads UID with no password.
            if (Find(in_settings, u"UID", text))
            {
                io_settings.m_uid = text;
            }
            break;
    }
}

void ReadAccessToken(const DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
                     RESTAuthState& io_auth, ILogger* in_log)
{
    // Only OIDC and JWT read token keys; for other types cacheAccessToken and SignInTimeout stay
    // as they are.
    if ((AUTH_OIDC != io_settings.m_authType) && (AUTH_JWT != io_settings.m_authType))
    {
        return;
    }
    ReadDriverFlag(in_settings, u"cacheAccessToken", io_settings.m_cacheAccessToken);
    if (AUTH_OIDC == io_settings.m_authType)
    {
        DSConnectionSettingProperties strict;
        strict.m_rethrowConversionErrors = true;
        // Starts from the current value, so a missing key keeps it; a present value must be 1 to
        // 86400, and a non-number throws through the strict properties.
        std::uint32_t seconds = io_settings.m_transport.m_signInTimeoutSeconds;
        if (DSConnectionUtils::ReadNumberSetting(W(u"SignInTimeout"), in_settings, seconds, false, in_log, strict) &&
            ((seconds < 1) || (seconds > MAX_SIGN_IN_SECONDS)))
        {
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRSettingOutOfRange",
                                 {W(u"SignInTimeout"), W(u"1"), corvo_wstring(std::to_string(MAX_SIGN_IN_SECONDS))});
        }
        io_settings.m_transport.m_signInTimeoutSeconds = seconds;
    }
    std::string token;
    // A plain AccessToken wins: EncryptedAccessToken is then not read at all.
    if (Find(in_settings, u"AccessToken", token))
    {
        io_auth.SetAccessToken(std::move(token));
        return;
    }
    // The encrypted text is kept in the settings before decryption and stays there even when
    // decryption fails.
    if (Find(in_settings, u"EncryptedAccessToken", io_settings.m_encryptedAccessToken))
    {
        try
        {
            Corvo::DriverSupport::DSEncryptionUtils::Decrypt(io_settings.m_encryptedAccessToken, token,
                                                             GetAccessTokenSettingKeys().m_cipherSettings);
            io_auth.SetAccessToken(std::move(token));
        }
        catch (const ErrorException&)
        {
            CORVO_LOG_ERROR(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                            "The stored value of EncryptedAccessToken cannot be decrypted.");
            // After the log line the error goes on to the caller and the connect fails.
            throw;
        }
    }
}

void ReadConnectionKeys(const DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
                        PRSessionState& io_session, RESTAuthState& io_auth, ILogger* in_log,
                        Corvo::DriverSupport::DSLogger* in_dsLogger)
{
    PR_LOG_ENTRANCE(in_log, CLASS_NAME);
    DSConnectionUtils::LogCallingApplicationInfo(in_log);
    DSConnectionUtils::LogConnectionSettings(in_log, in_settings, nullptr,
                                             Corvo::DriverSupport::IsTurkicLocale() ? 1 : 0, true);
    const DSConnectionSettingProperties options;
    std::string text;

    // ActivityId is applied only when a DSLogger was passed.
    if (Find(in_settings, u"ActivityId", text) && (nullptr != in_dsLogger))
    {
        in_dsLogger->SetActivityId(corvo_wstring::CreateFromUTF8(text));
    }

    // Authentication: any text that names no type (such as "Kerberos" alone) leaves none, and the
    // "SSL" key decides TLS.
    io_settings.m_authType = AUTH_NONE;
    if (Find(in_settings, u"AuthenticationType", text))
    {
        // Every name is compared, ignoring case, so the last match wins; the index in
        // AUTH_TYPE_NAMES is the type itself, so that table's order must follow the AUTH_
        // constants.
        for (std::int32_t type = 0; type < static_cast<std::int32_t>(std::size(AUTH_TYPE_NAMES)); ++type)
        {
            if (Ascii::EqualsIgnoreCase(text, std::string_view(AUTH_TYPE_NAMES[type])))
            {
                io_settings.m_authType = type;
            }
        }
    }
    // Needs m_authType: which keys are read, and into which member, depends on it.
    ReadCredentials(in_settings, io_settings, in_log);
    // The user of the requests; token and Kerberos connections without UID send none, and the
    // server takes the authenticated user.
    if (!io_settings.m_uid.empty())
    {
        // Example: JWT with UID=analyst takes analyst from m_tokenUid; NONE with no UID takes
        // DEFAULT_USER; Kerberos with no UID leaves the user empty.
        io_settings.m_xPrestoUser = io_settings.m_uid;
    }
    else if (!io_settings.m_tokenUid.empty())
    {
        io_settings.m_xPrestoUser = io_settings.m_tokenUid;
    }
    else if ((AUTH_NONE == io_settings.m_authType) || (AUTH_LDAP == io_settings.m_authType))
    {
        io_settings.m_xPrestoUser = DEFAULT_USER;
    }
    else
    {
        io_settings.m_xPrestoUser.clear();
    }

    // Credentials always travel encrypted: a chosen authentication forces TLS.
    ReadTlsKeys(in_settings, io_settings.m_transport, in_log, AUTH_NONE != io_settings.m_authType);

    // The port is 8080 when no key names one.
    std::uint16_t port = 8080;
    DSConnectionUtils::ReadPort(in_settings, port, false, in_log, options);
    // Host is required; CheckHost then refuses a bad one before it reaches m_hostAndPort or the
    // cache key.
    DSConnectionUtils::ReadUTF8StringSetting(W(u"Host"), in_settings, io_settings.m_host, true, in_log, options);
    CheckHost(io_settings.m_host);
    io_settings.m_hostAndPort = io_settings.m_host + ":" + std::to_string(port);
    io_settings.m_tokenCacheKey = PRCacheAccessToken::MakeServerKey(io_settings.m_host, port);

    // An empty location is not stored, so the default cache folder is used.
    if (Find(in_settings, u"AccessTokenCacheLocation", text) && !text.empty())
    {
        io_settings.m_accessTokenCacheLocation = corvo_wstring::CreateFromUTF8(text);
    }

    if (Find(in_settings, u"Catalog", text))
    {
        io_settings.m_catalog = text;
    }
    // Schema is read only with a catalog; a Schema key alone is ignored.
    if (!io_settings.m_catalog.empty() && Find(in_settings, u"Schema", text))
    {
        io_settings.m_schema = text;
    }
    if (Find(in_settings, u"TimeZoneID", text))
    {
        Trim(text);
        io_settings.m_timezoneID = text;
    }
    // A missing, empty or all-space TimeZoneID falls back to the system time zone.
    if (io_settings.m_timezoneID.empty())
    {
        PRUtils::GetSystemTimeZone(io_settings.m_timezoneID);
        CORVO_LOG_INFO(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__, "Current time zone from system: %s",
                       io_settings.m_timezoneID.c_str());
    }
    // Reset takes the settings as they stand: here before SessionProperties are parsed into the
    // session, and again after Roles are read.
    io_session.Reset(io_settings);
    if (Find(in_settings, u"SessionProperties", text) && !text.empty())
    {
        io_settings.m_sessionProperties = text;
        io_session.ParseSessionProperties(text);
    }
    Find(in_settings, u"ApplicationNamePrefix", io_settings.m_applicationNamePrefix);
    Find(in_settings, u"ApplicationName", io_settings.m_applicationName);
    Find(in_settings, u"ClientTags", io_settings.m_clientTags);
    for (const char16_t* key : {u"sessionUser", u"EffectiveUserName", u"DelegationUID"})
    {
        // The first of the three keys that is present sets m_sessionUser; the later ones are not
        // read.
        if (Find(in_settings, key, io_settings.m_sessionUser))
        {
            break;
        }
    }
    io_settings.m_extraCredentials.clear();
    Corvo::DriverSupport::DSEncryptedConfigKeys extra;
    extra.m_cipherSettings = GetUidPwdSettingKeys().m_cipherSettings;
    extra.m_plainKey = W(u"ExtraCredentials");
    extra.m_encryptedKey = W(u"EncryptedExtraCredentials");
    // ExtraCredentials comes plain or encrypted as "name:value,name:value"; a pair without exactly
    // one ':' throws PRInvalidExtraCredentialError, and after parsing the text is wiped with
    // OPENSSL_cleanse.
    if (DSConnectionUtils::ReadEncryptedConfigSetting(in_settings, extra, in_log, options))
    {
        ParsePairs(extra.m_value, ',', ':', u"PRInvalidExtraCredentialError",
                   [&](const std::string& in_name, const std::string& in_value) {
                       io_settings.m_extraCredentials.emplace(in_name, in_value);
                   });
        OPENSSL_cleanse(extra.m_value.data(), extra.m_value.size());
    }

    ReadDriverFlag(in_settings, u"AutoIPD", io_settings.m_autoIPD);
    ReadDriverFlag(in_settings, u"UseUnicodeSqlCharacterTypes", io_settings.m_useUnicodeSqlCharacterTypes);
    ReadDriverFlag(in_settings, u"AllowMetadataFromMultipleCatalogs", io_settings.m_allowMetadataFromMultipleCatalogs);
    ReadDriverFlag(in_settings, u"UseDSNSchemaForMetadata", io_settings.m_useDSNSchemaForMetadata);
    ReadDriverFlag(in_settings, u"UseSystemCatalogForMetadata", io_settings.m_useSystemCatalogForMetadata);
    ReadDriverFlag(in_settings, u"UseEqualInMetadataFilters", io_settings.m_useEqualInFiltersOfMetadata);
    ReadDriverFlag(in_settings, u"AllowHTTPRedirect", io_settings.m_transport.m_allowRedirects);
    ReadDriverFlag(in_settings, u"IgnoreBrokenCatalog", io_settings.m_ignoreBrokenCatalog);
    // AutoCommit=1 sets m_ignoreSQLAttrAutoCommit, so every request runs on its own outside a
    // transaction, as the log line below says.
    ReadDriverFlag(in_settings, u"AutoCommit", io_settings.m_ignoreSQLAttrAutoCommit);
    ReadAccessToken(in_settings, io_settings, io_auth, in_log);
    if (io_settings.m_ignoreSQLAttrAutoCommit)
    {
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                        "'AutoCommit Always True' configuration set. Hence all request would run individually in "
                        "Non-Transaction mode");
    }

    // MSQRY32.EXE unless MSQueryExecutableName names another, trimmed.
    std::string msQuery = "MSQRY32.EXE";
    if (Find(in_settings, u"MSQueryExecutableName", text))
    {
        Trim(text);
        msQuery = text;
    }
    io_settings.m_callingAppName = PRUtils::GetCallingAppName();
    // A CallingAppName key replaces the detected name; m_isMSQuery then compares it with msQuery
    // ignoring case.
    Find(in_settings, u"CallingAppName", io_settings.m_callingAppName);
    io_settings.m_isMSQuery = Ascii::EqualsIgnoreCase(io_settings.m_callingAppName, msQuery);
    ReadDriverFlag(in_settings, u"RemoveTypeNameParameters", io_settings.m_removeTypeNameParameters);
    if (Find(in_settings, u"KrbServiceName", text))
    {
        Trim(text);
        io_settings.m_krbServiceName = text;
    }
    DSConnectionSettingProperties strict;
    strict.m_rethrowConversionErrors = true;
    // Both lengths keep their defaults when missing; a non-number throws through the strict
    // properties.
    DSConnectionUtils::ReadNumberSetting(W(u"MaxComplexTypeColumnLength"), in_settings,
                                         io_settings.m_maxComplexTypeColumnLength, false, in_log, strict);
    DSConnectionUtils::ReadNumberSetting(W(u"MaxDefaultVarCharLength"), in_settings,
                                         io_settings.m_maxDefaultVarCharLength, false, in_log, strict);
    ReadDriverFlag(in_settings, u"TruncateErrorMessage", io_settings.m_truncateErrorMessage);
    DSConnectionUtils::ReadMinTlsConnectionSettings(in_settings, io_settings.m_transport.m_minTls, in_log);
    // Read after the TLS keys; it writes m_sslSettings.m_revocationProxy into the settings
    // ReadTlsKeys filled.
    ReadProxyKeys(in_settings, io_settings.m_transport, in_log);

    // The first guess of the distribution, from the product's vendor, and the User-Agent.
    io_settings.m_serverMajorVersion = EditionNumber(u"default-server-major-version", 0);
    // Until the probe or the ServerVersion key says otherwise, the version is the product's guess,
    // 0.206 by default.
    io_settings.m_serverMinorVersion = EditionNumber(u"default-server-minor-version", 206);
    const std::string vendor = DSProductHelper::GetVendorName().GetAsUTF8();
    // Either vendor name gives the Nimbusway distribution; any other vendor but the partner's
    // leaves m_distro as it was.
    if (("Nimbusway" == vendor) || ("Corvo" == vendor))
    {
        io_settings.m_distro = DISTRO_NIMBUSWAY;
    }
    else if (SERVER_DISTRO_NAMES[DISTRO_PARTNER] == vendor)
    {
        io_settings.m_distro = DISTRO_PARTNER;
    }
    const std::string driverName = DSProductHelper::GetDriverName().GetAsUTF8();
    const std::string version = DSProductHelper::GetVersionNumber().GetAsUTF8();
    // Example: Nimbusway with version 2.3.1 sends "Nimbusway ODBC (2.3.1;x64)/"; the partner sends
    // the calling application, then the driver name and version; any other sends the driver name
    // alone.
    if (DISTRO_NIMBUSWAY == io_settings.m_distro)
    {
        io_settings.m_transport.m_userAgent = "Nimbusway ODBC (" + version + ";x64)/";
    }
    else if (DISTRO_PARTNER == io_settings.m_distro)
    {
        io_settings.m_transport.m_userAgent = PRUtils::GetCallingAppName() + ", " + driverName + " " + version;
    }
    else
    {
        io_settings.m_transport.m_userAgent = driverName;
    }

    bool muted = PRUtils::GetProductFlag(u"mute-server-warnings", false);
    // The product flag gives the default, the MuteServerWarnings key overrides it.
    ReadDriverFlag(in_settings, u"MuteServerWarnings", muted);
    io_settings.m_enableWarnings = !muted;
    CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__, "Enabled Warnings. %d",
                    io_settings.m_enableWarnings ? 1 : 0);
    DSProductHelper::GetBooleanProductInfoValue(W(u"EnableCookies"), io_settings.m_transport.m_enableCookies);
    // Product information first, then the key; CookieJar is read only while cookies are on, so
    // with EnableCookies=0 no jar is taken.
    DSConnectionUtils::ReadBooleanSetting(W(u"EnableCookies"), in_settings, io_settings.m_transport.m_enableCookies,
                                          false, in_log, options);
    if (io_settings.m_transport.m_enableCookies)
    {
        DSConnectionUtils::ReadUTF8StringSetting(W(u"CookieJar"), in_settings, io_settings.m_transport.m_cookieJar,
                                                 false, in_log, options);
    }
    // Cleared first, so settings filled earlier keep no roles from before.
    io_settings.m_roles.clear();
    if (Find(in_settings, u"Roles", text))
    {
        // Example: "hive=admin;system=all;" gives hive to ROLE%7Badmin%7D and system to ALL; the
        // trailing ';' leaves an empty piece that is skipped.
        ParsePairs(text, ';', '=', u"PRInvalidRolesError",
                   [&](const std::string& in_catalog, const std::string& in_role) {
                       std::string role;
                       if (Ascii::EqualsIgnoreCase(in_role, std::string_view("ALL")))
                       {
                           role = "ALL";
                       }
                       else if (Ascii::EqualsIgnoreCase(in_role, std::string_view("NONE")))
                       {
                           role = "NONE";
                       }
                       else
                       {
                           // The role name is encoded like every value the protocol carries in a header.
                           role = "ROLE%7B" + PrestoAPI::PercentEncode(in_role) + "%7D";
                       }
                       io_settings.m_roles.emplace(in_catalog, role);
                   });
    }
    io_session.Reset(io_settings);

    if (Find(in_settings, u"MaxPreparedQuerySize", text) && !text.empty())
    {
        // Read only when the key holds text; a non-number throws through the strict properties.
        DSConnectionUtils::ReadNumberSetting(W(u"MaxPreparedQuerySize"), in_settings,
                                             io_settings.m_maxPreparedQuerySize, false, in_log, strict);
    }
    // The bounds on what a server may make a request wait for or send.
    ReadBoundedNumber(in_settings, u"StallTimeout", 1, UINT32_MAX, io_settings.m_transport.m_stallTimeoutSeconds,
                      in_log);
    std::uint32_t maxResponseMB = PR_DEFAULT_MAX_RESPONSE_MB;
    ReadBoundedNumber(in_settings, u"MaxResponseSizeMB", 1, MAX_RESPONSE_MB_LIMIT, maxResponseMB, in_log);
    // Example: MaxResponseSizeMB=64 gives 64 << 20 = 67108864 bytes; the limit, 2^20 MiB, gives
    // 2^40 bytes, far inside 64 bits.
    io_settings.m_transport.m_maxResponseBytes = std::uint64_t{maxResponseMB} << 20;
    ReadDriverFlag(in_settings, u"PartialResultEmulation", io_settings.m_partialResultEmulation);
    if (io_settings.m_partialResultEmulation)
    {
        CORVO_LOG_WARNING(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                          "Partial result emulation enabled!!! This should only be enabled for testing.");
    }
    ReadDriverFlag(in_settings, u"ForceNoPrepare", io_settings.m_forceNoPrepare);
    ReadDriverFlag(in_settings, u"BulkFetch", io_settings.m_bulkFetch);
}

void ProbeServer(const DSIConnSettingRequestMap& in_settings, PRConnectionSettings& io_settings,
                 PRSessionState& io_session, RESTAuthState& io_auth, ILogger* in_log, const RESTInterrupt* in_interrupt)
{
    bool connectionTest = true;
    // ConnectionTest=0 skips only the early probe; the test query still runs below, once the
    // capabilities are set.
    ReadDriverFlag(in_settings, u"ConnectionTest", connectionTest);
    bool passed = false;
    // Whether the server's kind comes from the server or from the keys, not from the product's
    // guess: only such a server is sent prepared statements in the statement document.
    bool isDistroKnown = false;
    if (connectionTest)
    {
        // The first request is handed to PRKerberosLogin::RunFirstProbe as a callable; what it
        // sets, passed and isDistroKnown, is read after the call.
        PRKerberosLogin::RunFirstProbe(io_settings, io_auth, in_log, [&] {
            if ((DISTRO_NIMBUSWAY == io_settings.m_distro) || (DISTRO_PARTNER == io_settings.m_distro))
            {
                // For the two distributions the product knows, the test query goes first and the
                // server's information then gives the version; passed marks the test as done.
                RunTestQuery(io_settings, io_session, io_auth, in_log, in_interrupt);
                PrestoAPI client(in_log, &io_settings, &io_session, &io_auth);
                std::string version;
                // When RetrieveServerInfo fails or its text does not parse, isDistroKnown stays
                // false while passed is still true.
                isDistroKnown = client.RetrieveServerInfo(version, in_interrupt) &&
                                TakeServerInfoVersion(version, io_settings, in_log);
                passed = true;
            }
            else
            {
                // Any other distribution gets the version query, which is not the test query:
                // passed stays false, so the test runs below.
                isDistroKnown = RetrieveServerVersion(io_settings, io_session, io_auth, in_log, in_interrupt);
            }
        });
    }

    std::string text;
    bool versionGiven = false;
    if (Find(in_settings, u"ServerVersion", text))
    {
        // A parsed ServerVersion overrides the probe's numbers and distribution; one that does not
        // parse leaves versionGiven false.
        versionGiven =
            PRUtils::ParseServerVersion(text, io_settings.m_serverMajorVersion, io_settings.m_serverMinorVersion,
                                        io_settings.m_distro, io_settings.m_serverVersionSuffix, in_log);
        isDistroKnown = isDistroKnown || versionGiven;
    }
    if (Find(in_settings, u"ServerDistro", text))
    {
        // ServerDistro is matched ignoring case; an unknown name is logged and changes nothing.
        if (Ascii::EqualsIgnoreCase(text, std::string_view("Nimbusway")))
        {
            io_settings.m_distro = DISTRO_NIMBUSWAY;
            isDistroKnown = true;
        }
        else if (Ascii::EqualsIgnoreCase(text, std::string_view("Community")))
        {
            io_settings.m_distro = DISTRO_COMMUNITY;
            isDistroKnown = true;
        }
        else if (Ascii::EqualsIgnoreCase(text, std::string_view("Foundation")))
        {
            io_settings.m_distro = DISTRO_FOUNDATION;
            isDistroKnown = true;
        }
        else
        {
            CORVO_LOG_INFO(in_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__, "Unrecognized Presto distro name: %s",
                           text.c_str());
        }
    }
    // Only now, with the server known: until then the probes go as plain SQL text, which every
    // server reads, and not as the statement document that only some servers read.
    io_settings.m_capabilities.SetPrepareDetectedAndInBody(true);
    // The capabilities follow the final version and distribution, whichever of probe and keys
    // supplied them.
    io_settings.m_capabilities.UpdateForServerVersion(io_settings.m_serverMajorVersion,
                                                      io_settings.m_serverMinorVersion, io_settings.m_distro);
    // A guessed kind of server (the test skipped, or /v1/info not answered) gets plain SQL text,
    // which every server reads; a Trino would take the statement document for SQL.
    const auto keepSqlTextUnlessKnown = [&] {
        if (!isDistroKnown && io_settings.m_capabilities.IsPreparedStatementInBody())
        {
            CORVO_LOG_INFO(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ProbeServer",
                           "The server's distribution is not known: statements are sent as SQL text.");
            io_settings.m_capabilities.SetPreparedStatementInBody(false);
        }
    };
    // First call: UpdateForServerVersion may have put statements in the body for a server whose
    // kind is only guessed.
    keepSqlTextUnlessKnown();
    if (!passed)
    {
        // Runs when the early probe did not run the test: ConnectionTest=0, or a distribution
        // other than the two known.
        RunTestQuery(io_settings, io_session, io_auth, in_log, in_interrupt);
    }
    if (versionGiven)
    {
        // Example: a ServerVersion giving major 0, minor 280 and suffix n5 yields "0.280-n5" on
        // Nimbusway and "0.280" on any other distribution.
        io_settings.m_serverVersion =
            std::to_string(io_settings.m_serverMajorVersion) + "." + std::to_string(io_settings.m_serverMinorVersion);
        if (DISTRO_NIMBUSWAY == io_settings.m_distro)
        {
            io_settings.m_serverVersion += "-" + io_settings.m_serverVersionSuffix;
        }
    }
    // Reached when no text was learnt; major 0 and minor 206 give "0.206".
    if (io_settings.m_serverVersion.empty())
    {
        // The text SQL_DBMS_VER shows: the numbers the probe learnt when no text came with them.
        io_settings.m_serverVersion =
            std::to_string(io_settings.m_serverMajorVersion) + "." + std::to_string(io_settings.m_serverMinorVersion);
    }

    PRServerCapabilities& capabilities = io_settings.m_capabilities;
    // Each flag starts from the capability the version chose, so a missing key, or one other than
    // 0 or 1, keeps it.
    bool flag = capabilities.IsCharSupported();
    ReadDriverFlag(in_settings, u"CharSupported", flag);
    capabilities.SetCharSupported(flag);
    flag = capabilities.IsRealSupported();
    ReadDriverFlag(in_settings, u"RealSupported", flag);
    capabilities.SetRealSupported(flag);
    if (Find(in_settings, u"PrepareSupported", text))
    {
        flag = capabilities.IsPrepareSupported();
        ReadDriverFlag(in_settings, u"PrepareSupported", flag);
        // Applied only when the key is present; a text other than 0 or 1 applies the current value
        // again through SetPrepareDetectedAndInBody.
        capabilities.SetPrepareDetectedAndInBody(flag);
        // Only the Nimbusway distribution reads prepared statements from the body; any other
        // server would take the statement document for SQL and fail every statement.
        if (DISTRO_NIMBUSWAY != io_settings.m_distro)
        {
            capabilities.SetPreparedStatementInBody(false);
        }
    }
    if (Find(in_settings, u"DescribeInputOutSupported", text))
    {
        flag = capabilities.IsDescribeInputOutputSupported();
        ReadDriverFlag(in_settings, u"DescribeInputOutSupported", flag);
        capabilities.SetDescribeInputOutputSupported(flag);
    }
    // Second call: the PrepareSupported key may have put statements back in the body for a server
    // of unknown kind.
    keepSqlTextUnlessKnown();
}
} // namespace Corvo::Presto::PRConnect
