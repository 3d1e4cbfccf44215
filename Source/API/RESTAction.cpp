#include "RESTAction.h"

#include "RESTKerberos.h"

#include "BinaryFile.h"
#include "ErrorException.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "GeneralUtils/DSErrorUtils.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "PRJson.h"
#include "RESTInterrupt.h"
#include "tools/ascii.h"
#include "tools/strutil.h"

#include <openssl/crypto.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>

using namespace Corvo::Support;
using Corvo::DriverSupport::DSCURLSSLUtils;
using Corvo::DriverSupport::DSCURLUtils;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "RESTAction";

// A header name is an HTTP token; a value holds no control character, so that no text a user or
// a server gave can end the header and start another one.
bool IsHeaderNameChar(unsigned char in_char)
{
    return (in_char > 0x20) && (in_char < 0x7F) && (nullptr == std::strchr("()<>@,;:\\\"/[]?={}", in_char));
}

bool IsSafeHeaderValue(std::string_view in_value)
{
    for (const unsigned char c : in_value)
    {
        if (((c < 0x20) && ('\t' != c)) || (0x7F == c))
        {
            return false;
        }
    }
    return true;
}

// Headers that carry who the caller is: they go to the server's own origin only.
bool IsCredentialHeader(std::string_view in_name)
{
    return EqualsIgnoreCase(in_name, "Authorization") || EqualsIgnoreCase(in_name, "X-Trino-Extra-Credential");
}

[[noreturn]] void ThrowApiError(CURLcode in_code, const char* in_detail, const std::string& in_url)
{
    const char* text = ((nullptr != in_detail) && ('\0' != in_detail[0])) ? in_detail : curl_easy_strerror(in_code);
    throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRAPIErr",
                         {corvo_wstring::CreateFromUTF8(text), corvo_wstring::CreateFromUTF8(in_url)});
}

std::once_flag g_curlInit;

constexpr int MAX_REDIRECTS = 10;

// Scheme, host and port of a URL; empty when it cannot be parsed.
std::string Origin(const std::string& in_url)
{
    std::string scheme;
    std::string host;
    std::string port;
    const bool found = DriverSupport::DSCURLUtils::GetUrlParts(
        in_url, 0, {{CURLUPART_SCHEME, &scheme}, {CURLUPART_HOST, &host}, {CURLUPART_PORT, &port}}, CURLU_DEFAULT_PORT);
    return found ? scheme + "|" + host + "|" + port + "|" : std::string();
}

bool IsSameOrigin(const std::string& in_left, const std::string& in_right)
{
    const std::string left = Origin(in_left);
    return !left.empty() && Ascii::EqualsIgnoreCase(left, Origin(in_right));
}

bool Contains(std::string_view in_text, std::string_view in_part)
{
    return std::string_view::npos != in_text.find(in_part);
}

// How a transfer that the server did not answer failed.
enum class TransferFailure
{
    // No connection could be made: nothing was resolved, connected, handshaken, or the peer does
    // not speak HTTP (08001).
    CONNECT,
    // The connection broke during the exchange (08S01).
    LOST,
    OTHER
};

TransferFailure ClassifyFailure(CURLcode in_code, std::string_view in_text)
{
    switch (in_code)
    {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        // Only the connect has a time limit of libcurl's.
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return TransferFailure::CONNECT;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // An answer that is no HTTP at all reads as HTTP/0.9, which is refused; otherwise a
            // scheme other than http and https was asked for.
            return Contains(in_text, "HTTP/0.9") ? TransferFailure::CONNECT : TransferFailure::OTHER;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            // Under TLS 1.3 the server's refusal of the handshake (a client certificate it
            // requires) arrives as an alert on the first read.
            return Contains(in_text, " alert ") ? TransferFailure::CONNECT : TransferFailure::LOST;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_SEND_FAIL_REWIND:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return TransferFailure::LOST;
        default:
            return TransferFailure::OTHER;
    }
}

// The text of another component's error, without the "[vendor][component] (code) " that its
// message source puts before it, to go inside a message of this component.
std::string BareMessage(const ErrorException& in_error)
{
    std::string text = DriverSupport::GetErrorMessageEnUs(in_error);
    const std::size_t code = text.find(") ");
    if (!text.empty() && ('[' == text.front()) && (std::string::npos != code))
    {
        text.erase(0, code + 2);
    }
    return text;
}

// The key of a connect failure: one that names the fix when the server speaks TLS and the
// connection does not, or the reverse.
const char16_t* ConnectFailureKey(bool in_usesTls, CURLcode in_code, std::string_view in_text)
{
    if (!in_usesTls && ((CURLE_WEIRD_SERVER_REPLY == in_code) || (CURLE_UNSUPPORTED_PROTOCOL == in_code)))
    {
        return u"PRConnectNeedsTls";
    }
    // OpenSSL's words for a first record that is no TLS (an HTTP answer).
    if (in_usesTls && (CURLE_SSL_CONNECT_ERROR == in_code) &&
        (Contains(in_text, "wrong version number") || Contains(in_text, "packet length too long")))
    {
        return u"PRConnectWithoutTls";
    }
    return u"PRConnectFailed";
}
} // namespace

std::vector<std::string> RESTResponseHeaders::GetAll(std::string_view in_name) const
{
    std::vector<std::string> values;
    for (const auto& [name, value] : m_headers)
    {
        if (EqualsIgnoreCase(name, in_name))
        {
            values.push_back(value);
        }
    }
    return values;
}

void RESTAction::GlobalInit()
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

RESTAction::RESTAction(RESTTransportOptions in_transport, const PRConnectionSettings* in_settings,
                       RESTAuthState* in_auth, ILogger* in_log)
    : m_log(in_log), m_settings(in_settings), m_transport(std::move(in_transport)), m_auth(in_auth)
{
    GlobalInit();
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    if (m_transport.m_enableCookies)
    {
        // The cookies live in a share that every handle of this client uses, the ones left to
        // the background cleanup included.
        m_cookies = std::make_shared<RESTCookieShare>();
    }
    m_transfer = std::make_unique<RESTTransfer>(m_cookies);
    DSCURLUtils::LogCURLVersionInfo(m_log);
}

RESTAction::~RESTAction()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    ReapBrowsers();
    WriteCookieJar();
}

// The jar is written here rather than by libcurl, which would create it readable by all and
// follow a link planted at its name: it replaces the file (never writing through a link or into
// a file of another user, which is refused) with a new one of mode 0600, in the format of
// libcurl's own jars. The cookies are the share's, as every handle of this client left them.
void RESTAction::WriteCookieJar()
{
    if (!m_cookies || m_transport.m_cookieJar.empty())
    {
        return;
    }
    const std::string& path = m_transport.m_cookieJar;
    try
    {
        if (!m_transfer)
        {
            m_transfer = std::make_unique<RESTTransfer>(m_cookies);
        }
        curl_slist* cookies = nullptr;
        curl_easy_getinfo(m_transfer->GetHandle(), CURLINFO_COOKIELIST, &cookies);
        std::string text = "# Netscape HTTP Cookie File\n";
        for (const curl_slist* cookie = cookies; nullptr != cookie; cookie = cookie->next)
        {
            text.append(cookie->data).append("\n");
        }
        curl_slist_free_all(cookies);
        BinaryFile jar(corvo_wstring::CreateFromUTF8(path), OPENMODE_WRITE_NEW, nullptr, false, true);
        if (!jar.IsOpen())
        {
            CORVO_LOG_WARNING(m_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__, "The cookie jar \"%s\" is not written: %s",
                              path.c_str(), jar.GetOpenFailure().c_str());
            return;
        }
        jar.SetErrorMode(ERROR_MODE_THROW);
        jar.Write(text.data(), static_cast<std::int64_t>(text.size()));
        jar.Flush();
    }
    catch (...)
    {
        CORVO_LOG_WARNING(m_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__, "The cookie jar \"%s\" is not written: %s",
                          path.c_str(), GetCurrentExceptionMessage().GetAsUTF8().c_str());
    }
}

std::uint32_t RESTAction::Get(RESTRequest& io_request)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CriticalSectionLock lock(m_mutex);
    return DoAction(REST_GET, io_request, true);
}

std::uint32_t RESTAction::Post(RESTRequest& io_request)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CriticalSectionLock lock(m_mutex);
    return DoAction(REST_POST, io_request, true);
}

std::uint32_t RESTAction::Delete(RESTRequest& io_request)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CriticalSectionLock lock(m_mutex);
    return DoAction(REST_DELETE, io_request, true);
}

std::shared_ptr<RESTCleanup::Ticket> RESTAction::StartInBackground(RESTMethod in_method, RESTRequest& io_request,
                                                                   std::string in_description)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CriticalSectionLock lock(m_mutex);
    return RESTCleanup::Submit(ConfigureForBackground(in_method, io_request), std::move(in_description));
}

std::shared_ptr<RESTCleanup::Ticket> RESTAction::StartCancelInBackground(const std::string& in_queryId,
                                                                         RESTRequest& io_delete,
                                                                         RESTRequest& io_getState,
                                                                         RESTRequest* io_deleteLink)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CriticalSectionLock lock(m_mutex);
    RESTCleanup::QueryEnd end;
    end.m_delete = ConfigureForBackground(REST_DELETE, io_delete);
    end.m_getState = ConfigureForBackground(REST_GET, io_getState);
    if (nullptr != io_deleteLink)
    {
        end.m_deleteLink = ConfigureForBackground(REST_DELETE, *io_deleteLink);
    }
    return RESTCleanup::SubmitCancel(in_queryId, std::move(end));
}

std::unique_ptr<RESTTransfer> RESTAction::ConfigureForBackground(RESTMethod in_method, RESTRequest& io_request)
{
    auto transfer = std::make_unique<RESTTransfer>(m_cookies);
    io_request.m_responseBody = nullptr;
    Configure(*transfer, in_method, io_request);
    if (REST_GET == in_method)
    {
        transfer->KeepBodyHere();
    }
    return transfer;
}

bool RESTAction::IsServerOrigin(const std::string& in_url) const
{
    std::string server = m_settings->m_hostAndPort;
    if (!StartsWithIgnoreCase(server, "http"))
    {
        server = (m_transport.m_sslSettings.m_isSSLEnabled ? "https://" : "http://") + server;
    }
    return IsSameOrigin(in_url, server);
}

void RESTAction::SetContentAcceptTypes(const std::string& in_contentType, const std::string& in_acceptType,
                                       curl_slist*& io_headers)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    io_headers = curl_slist_append(io_headers, ("Content-Type: " + in_contentType).c_str());
    io_headers = curl_slist_append(io_headers, ("Accept: " + in_acceptType).c_str());
}

void RESTAction::Configure(RESTTransfer& io_transfer, RESTMethod in_method, RESTRequest& io_request,
                           std::string* out_sentToken)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CURL* handle = io_transfer.GetHandle();
    // The answer of a DELETE is not wanted.
    io_transfer.Reset((REST_DELETE == in_method) ? nullptr : io_request.m_responseBody, m_transport.m_maxResponseBytes);
    // A fresh copy per request: the verification error of an earlier handshake never explains a
    // later failure. A cancel also ends a revocation-list download inside the handshake.
    DriverSupport::DSSSLSettings& tls = io_transfer.GetTlsSettings();
    tls = m_transport.m_sslSettings;
    tls.m_abortFlag = (nullptr != io_request.m_interrupt) ? io_request.m_interrupt->GetCancelFlag() : nullptr;
    tls.m_lastVerificationError = 0;
    tls.m_lastCrlError.clear();
    const auto check = [&](CURLcode in_code) { CheckOption(in_code, tls, io_request.m_url); };

    std::string url = io_request.m_url;
    if ((REST_GET == in_method) && !io_request.m_body.empty())
    {
        url += "?" + io_request.m_body;
    }
    const bool toServer = IsServerOrigin(url);

    curl_easy_setopt(handle, CURLOPT_USERAGENT, m_transport.m_userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 60L);
    check(SetProxyOptions(handle));
    m_maskedHeaderNames.insert("Authorization");
    // libcurl's view goes to the connection's log, which a handle left to the background
    // cleanup may outlive: only the client's own handle has it.
    if ((nullptr != m_log) && (LOG_TRACE == m_log->GetLogLevel()) && (&io_transfer == m_transfer.get()))
    {
        io_transfer.SetDebug(m_log, m_maskedHeaderNames);
    }

    struct HeaderList
    {
        curl_slist* m_list = nullptr;
        ~HeaderList() { curl_slist_free_all(m_list); }
    } headers;
    SetContentAcceptTypes(io_request.m_contentType, io_request.m_acceptType, headers.m_list);
    // An answer is never awaited before the body goes out.
    headers.m_list = curl_slist_append(headers.m_list, "Expect:");
    for (const std::string& line : io_request.m_headerLines)
    {
        const std::size_t colon = line.find(':');
        const std::string name = line.substr(0, colon);
        bool validName = (std::string::npos != colon) && !name.empty();
        for (const unsigned char c : name)
        {
            validName = validName && IsHeaderNameChar(c);
        }
        std::string_view value =
            (std::string::npos == colon) ? std::string_view() : std::string_view(line).substr(colon + 1);
        while (!value.empty() && (' ' == value.front()))
        {
            value.remove_prefix(1);
        }
        if (!validName || !IsSafeHeaderValue(value))
        {
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRInvalidHeaderValue",
                                 {corvo_wstring::CreateFromUTF8(validName ? name : std::string("?"))});
        }
        if (!toServer && IsCredentialHeader(name))
        {
            continue;
        }
        // "Name:" with nothing after it keeps the header off the wire, as an empty setting means.
        headers.m_list = curl_slist_append(headers.m_list, value.empty() ? (name + ":").c_str() : line.c_str());
    }
    SetCredentials(handle, toServer, headers.m_list, out_sentToken);
    io_transfer.SetHeaders(std::exchange(headers.m_list, nullptr));

    check(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()));
    SetTlsOptions(handle, io_request.m_url, tls);
    // Redirects are followed here, not by libcurl, so that credentials stay with their host.
    check(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
    // Credentials never go along to another host that a redirect names.
    check(curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L));
    if (m_transport.m_allowRedirects)
    {
        // A redirect may not turn into another protocol than the two the driver speaks.
        check(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    }
    check(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));

    switch (in_method)
    {
        case REST_DELETE:
            check(curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE"));
            break;
        case REST_GET:
            check(curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L));
            break;
        case REST_POST:
            // The body is read from the transfer's own copy, so that the transfer can outlive the
            // request, and so that it is known whether any of it went out.
            check(curl_easy_setopt(handle, CURLOPT_POST, 1L));
            io_transfer.SetUpload(io_request.m_body);
            check(curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                   static_cast<curl_off_t>(io_request.m_body.size())));
            break;
        case REST_PUT:
            check(curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L));
            io_transfer.SetUpload(io_request.m_body);
            check(
                curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(io_request.m_body.size())));
            break;
        default:
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRAPIUnknownRequestType",
                                 {corvo_wstring(std::to_string(static_cast<int>(in_method)))});
    }
}

void RESTAction::CheckOption(CURLcode in_code, const DriverSupport::DSSSLSettings& in_tls,
                             const std::string& in_url) const
{
    if (CURLE_OK != in_code)
    {
        DSCURLSSLUtils::CheckAndThrowStandardizedError(in_code, in_tls, m_log, nullptr);
        ThrowApiError(in_code, nullptr, in_url);
    }
}

void RESTAction::SetCredentials(CURL* in_handle, bool in_toServer, curl_slist*& io_headers, std::string* out_sentToken)
{
    if (nullptr != out_sentToken)
    {
        out_sentToken->clear();
    }
    // Credentials go to the server's own origin alone, never to a page of another one it names.
    if (!in_toServer)
    {
        return;
    }
    switch (m_settings->m_authType)
    {
        case AUTH_LDAP:
            SetBasicLogin(in_handle);
            break;
        case AUTH_OIDC:
        case AUTH_JWT:
            AddBearerToken(io_headers, out_sentToken);
            break;
        case AUTH_KERBEROS:
        {
            RESTKerberos::SetNegotiateOptions(in_handle, *m_settings, *m_auth);
            const std::string header = RESTKerberos::OwnTokenHeader(*m_settings, *m_auth, m_log);
            if (!header.empty())
            {
                io_headers = curl_slist_append(io_headers, header.c_str());
            }
            break;
        }
        default:
            break;
    }
}

void RESTAction::SetBasicLogin(CURL* in_handle)
{
    curl_easy_setopt(in_handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(in_handle, CURLOPT_USERNAME, m_settings->m_uid.c_str());
    curl_easy_setopt(in_handle, CURLOPT_PASSWORD, m_settings->m_pwd.c_str());
}

void RESTAction::AddBearerToken(curl_slist*& io_headers, std::string* out_sentToken)
{
    // A sign-in on another statement's request may replace the token meanwhile.
    std::string token = m_auth->GetAccessToken();
    if (token.empty())
    {
        return;
    }
    // A token that would end the header line is never sent.
    if (!IsSafeHeaderValue(token))
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRInvalidHeaderValue", {corvo_wstring(u"Authorization")});
    }
    std::string line = "Authorization: Bearer " + token;
    io_headers = curl_slist_append(io_headers, line.c_str());
    OPENSSL_cleanse(line.data(), line.size());
    if (nullptr != out_sentToken)
    {
        out_sentToken->swap(token);
    }
    OPENSSL_cleanse(token.data(), token.size());
}

void RESTAction::Perform(RESTMethod in_method, RESTRequest& io_request)
{
    RESTTransfer& transfer = *m_transfer;
    const std::uint32_t connectionSeconds = m_transport.m_connectionTimeout.Get();
    const auto stall = std::chrono::seconds(m_transport.m_stallTimeoutSeconds);
    const auto started = RESTTransfer::Clock::now();
    transfer.Start();
    while (!transfer.Step(POLL_INTERVAL))
    {
        const auto now = RESTTransfer::Clock::now();
        const RESTInterrupt::Reason reason =
            (nullptr != io_request.m_interrupt) ? io_request.m_interrupt->Check(now) : RESTInterrupt::NONE;
        if (RESTInterrupt::NONE != reason)
        {
            OnStopped(in_method, io_request);
            io_request.m_interrupt->Throw(reason);
        }
        if ((0 != connectionSeconds) && (now - started >= std::chrono::seconds(connectionSeconds)))
        {
            OnStopped(in_method, io_request);
            throw ErrorException(PR_DIAG_CONNECTION_TIMEOUT, PR_ERROR, u"PRConnectionTimeout",
                                 {corvo_wstring(std::to_string(connectionSeconds))});
        }
        if ((0 != stall.count()) && (now - transfer.GetLastActivity() >= stall))
        {
            OnStopped(in_method, io_request);
            throw ErrorException(
                PR_DIAG_CONNECTION_TIMEOUT, PR_ERROR, u"PRTransferStalled",
                {corvo_wstring(std::to_string(stall.count())), corvo_wstring::CreateFromUTF8(io_request.m_url)});
        }
    }
}

void RESTAction::OnStopped(RESTMethod in_method, RESTRequest& io_request)
{
    // A submission that went out may have started a query: its answer is read in the background
    // and the query it names cancelled. One that did not go out is dropped with its connection.
    if ((REST_POST != in_method) || !io_request.m_makeCancelRequest || (0 == m_transfer->GetUploadedBytes()))
    {
        m_transfer->Reset(nullptr, 0);
        return;
    }
    try
    {
        // The query's URL is completed with its id once the answer names it.
        std::unique_ptr<RESTRequest> cancel = io_request.m_makeCancelRequest();
        RESTCleanup::QueryEnd end;
        end.m_delete = ConfigureForBackground(REST_DELETE, *cancel);
        end.m_getState = ConfigureForBackground(REST_GET, *cancel);
        m_transfer->KeepBodyHere();
        RESTCleanup::SubmitOrphan(std::move(m_transfer), std::move(end), cancel->m_url);
        CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                       "The submission was stopped before the server answered: its answer is awaited in the "
                       "background for up to %ld seconds to cancel the query it names.",
                       static_cast<long>(RESTCleanup::CLEANUP_BUDGET.count()));
    }
    catch (...)
    {
        CORVO_LOG_WARNING(m_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                          "The stopped submission could not be left to the background: %s",
                          GetCurrentExceptionMessage().GetAsUTF8().c_str());
    }
    if (!m_transfer)
    {
        m_transfer = std::make_unique<RESTTransfer>(m_cookies);
    }
    else
    {
        m_transfer->Reset(nullptr, 0);
    }
}

void RESTAction::ThrowTransferError(RESTMethod in_method, const RESTRequest& in_request, CURLcode in_code,
                                    long in_status)
{
    RESTTransfer& transfer = *m_transfer;
    const char* buffer = transfer.GetErrorText();
    const std::string detail = ('\0' != buffer[0]) ? buffer : curl_easy_strerror(in_code);
    // Host and port only: the message never shows a URL, which may carry more than the server's name.
    std::string scheme;
    std::string host;
    std::string port;
    const bool found = DriverSupport::DSCURLUtils::GetUrlParts(
        in_request.m_url, 0, {{CURLUPART_SCHEME, &scheme}, {CURLUPART_HOST, &host}, {CURLUPART_PORT, &port}},
        CURLU_DEFAULT_PORT);
    const corvo_wstring where = corvo_wstring::CreateFromUTF8(found ? host + ":" + port : m_settings->m_hostAndPort);
    // A proxy that refused the tunnel: the server was never reached.
    long tunnelStatus = 0;
    curl_easy_getinfo(transfer.GetHandle(), CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    const TransferFailure failure = (tunnelStatus >= 300) ? TransferFailure::CONNECT : ClassifyFailure(in_code, detail);
    switch (failure)
    {
        case TransferFailure::CONNECT:
        {
            const char16_t* key =
                ConnectFailureKey(Ascii::EqualsIgnoreCase(scheme, std::string_view("https")), in_code, detail);
            std::string text = detail;
            if (std::u16string_view(u"PRConnectFailed") == key)
            {
                // The TLS failures' own texts say what was wrong with the certificates.
                try
                {
                    DSCURLSSLUtils::CheckAndThrowStandardizedError(in_code, transfer.GetTlsSettings(), m_log, buffer);
                }
                catch (const ErrorException& e)
                {
                    text = BareMessage(e);
                }
            }
            throw ErrorException(PR_DIAG_CONNECT_FAILED, PR_ERROR, corvo_wstring(key),
                                 {where, corvo_wstring::CreateFromUTF8(text)});
        }
        case TransferFailure::LOST:
            // A submission whose answer never came may or may not have started its query.
            if ((REST_POST == in_method) && in_request.m_makeCancelRequest && (0 == in_status) &&
                (0 != transfer.GetUploadedBytes()))
            {
                CORVO_LOG_WARNING(m_log, PR_LOG_NAMESPACE, CLASS_NAME, __func__,
                                  "The connection was lost before the submission's answer: %s", detail.c_str());
                throw ErrorException(PR_DIAG_CONNECTION_LOST, PR_ERROR, u"PRConnectionLostBeforeAnswer", {where});
            }
            throw ErrorException(PR_DIAG_CONNECTION_LOST, PR_ERROR, u"PRConnectionLost",
                                 {where, corvo_wstring::CreateFromUTF8(detail)});
        case TransferFailure::OTHER:
            break;
    }
    DSCURLSSLUtils::CheckAndThrowStandardizedError(in_code, transfer.GetTlsSettings(), m_log, buffer);
    ThrowApiError(in_code, buffer, in_request.m_url);
}

std::uint32_t RESTAction::DoAction(RESTMethod in_method, RESTRequest& io_request, bool in_failOn404)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    io_request.m_transportError = 0;
    if (nullptr != io_request.m_interrupt)
    {
        io_request.m_interrupt->ThrowIfStopped();
    }
    if (!m_transfer)
    {
        m_transfer = std::make_unique<RESTTransfer>(m_cookies);
    }
    // The answer of a request refused for its credentials is dropped before it runs again.
    const std::size_t bodyStart = (nullptr == io_request.m_responseBody) ? 0 : io_request.m_responseBody->size();
    std::string sentToken;
    Configure(*m_transfer, in_method, io_request, &sentToken);
    RESTTransfer& transfer = *m_transfer;
    CURL* handle = transfer.GetHandle();
    const auto check = [&](CURLcode in_code) { CheckOption(in_code, transfer.GetTlsSettings(), io_request.m_url); };

    CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoAction", "Send REST request.");
    const auto started = std::chrono::steady_clock::now();
    Perform(in_method, io_request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoAction", "Received REST response in %f seconds.", seconds);
    const CURLcode performed = transfer.GetResult();
    if (transfer.IsTooLarge())
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRResponseTooLarge",
                             {corvo_wstring(std::to_string(m_transport.m_maxResponseBytes >> 20)),
                              corvo_wstring::CreateFromUTF8(io_request.m_url)});
    }
    long status = 200;
    if (CURLE_OK != performed)
    {
        // A peer that refuses a request may close before reading it all (a proxy answering 407
        // to a POST): its status then explains the failure better than the broken transfer.
        status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (((CURLE_RECV_ERROR != performed) && (CURLE_SEND_ERROR != performed)) || (status < 400) ||
            ((status >= 502) && (status <= 504)))
        {
            io_request.m_transportError = static_cast<int>(performed);
            ThrowTransferError(in_method, io_request, performed, status);
        }
    }
    if (REST_PUT == in_method)
    {
        io_request.m_body.clear();
    }

    check(curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status));
    io_request.m_status = static_cast<std::uint32_t>(status);
    const RESTResponseHeaders captured = transfer.GetCapturedHeaders();

    const bool isRedirect = (301 == status) || (302 == status) || (303 == status) || (307 == status) || (308 == status);
    const char* location = nullptr;
    if (isRedirect && m_transport.m_allowRedirects && (m_redirectDepth < MAX_REDIRECTS) &&
        (CURLE_OK == curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location)) && (nullptr != location))
    {
        RESTRequest next = io_request;
        next.m_url = location;
        RESTMethod method = in_method;
        // As browsers do: a 303, and a 301 or 302 answering a POST, continue with a GET.
        if ((303 == status) || ((REST_POST == in_method) && ((301 == status) || (302 == status))))
        {
            method = REST_GET;
            next.m_body.clear();
        }
        if (!IsSameOrigin(io_request.m_url, next.m_url))
        {
            std::erase_if(next.m_headerLines, [](const std::string& in_line) {
                const std::string_view name = std::string_view(in_line).substr(0, in_line.find(':'));
                return IsCredentialHeader(name) || EqualsIgnoreCase(name, "Proxy-Authorization");
            });
        }
        if (nullptr != next.m_responseBody)
        {
            next.m_responseBody->clear();
        }
        ++m_redirectDepth;
        struct DepthGuard
        {
            int& m_depth;
            ~DepthGuard() { --m_depth; }
        } guard{m_redirectDepth};
        const std::uint32_t result = DoAction(method, next, in_failOn404);
        io_request.m_status = next.m_status;
        return result;
    }

    if (((status >= 200) && (status <= 299)) || ((status >= 502) && (status <= 504)) ||
        ((404 == status) && !in_failOn404))
    {
        // accepted
    }
    else if ((401 == status) || (403 == status))
    {
        return HandleUnauthorized(in_method, io_request, in_failOn404, captured, status, sentToken, bodyStart);
    }
    else if (0 == status)
    {
        DSCURLSSLUtils::CheckHttpResponseStatus(status);
    }
    else
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRHttpErr", {corvo_wstring(std::to_string(status))});
    }

    if ((nullptr != io_request.m_responseHeaders) && !captured.IsEmpty())
    {
        *io_request.m_responseHeaders = captured;
    }
    ParseClearSessionHeaders(captured);

    RESTKerberos::CheckOfferedMethods(handle, *m_settings, *m_auth);
    return io_request.m_status;
}

void RESTAction::ParseClearSessionHeaders(const RESTResponseHeaders& in_headers)
{
    m_clearedSessionProperties.clear();
    for (const std::string& value : in_headers.GetAll("X-Trino-Clear-Session"))
    {
        std::vector<std::string> names;
        Tokenize(value, ", ", names);
        m_clearedSessionProperties.insert(m_clearedSessionProperties.end(), names.begin(), names.end());
    }
}

std::string RESTAction::GetContentType()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CriticalSectionLock lock(m_mutex);
    const char* type = nullptr;
    if ((CURLE_OK != curl_easy_getinfo(m_transfer->GetHandle(), CURLINFO_CONTENT_TYPE, &type)) || (nullptr == type))
    {
        return std::string();
    }
    return type;
}

std::string RESTAction::GetLocalIPAddress()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CriticalSectionLock lock(m_mutex);
    const char* address = nullptr;
    if ((CURLE_OK != curl_easy_getinfo(m_transfer->GetHandle(), CURLINFO_LOCAL_IP, &address)) || (nullptr == address))
    {
        return std::string();
    }
    return address;
}

std::vector<std::string> RESTAction::GetClearedSessionProperties()
{
    CriticalSectionLock lock(m_mutex);
    return m_clearedSessionProperties;
}


void RESTAction::ExtractNextUri(const std::string& in_json, std::string& out_nextUri)
{
    rapidjson::Document document;
    if (ParseJson(document, in_json.data(), in_json.size()).IsError())
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError", {corvo_wstring(u"Json parsing error")});
    }
    if (document.IsObject())
    {
        const auto member = document.FindMember("nextUri");
        if ((document.MemberEnd() != member) && member->value.IsString())
        {
            out_nextUri.assign(member->value.GetString(), member->value.GetStringLength());
        }
    }
}

void RESTAction::Encode(const std::string& in_text, std::string& out_text)
{
    char* escaped = curl_easy_escape(nullptr, in_text.data(), static_cast<int>(in_text.size()));
    if (nullptr == escaped)
    {
        throw std::bad_alloc();
    }
    out_text = escaped;
    curl_free(escaped);
}

} // namespace Corvo::Presto
