// The HTTP client of one PrestoAPI: one libcurl handle, reset and reused for every request so
// that the TCP connection stays open, and a mutex that lets one exchange run at a time. It takes
// its own copy of the connection's transport options (RESTTransportOptions) when it is made.
//
// Every exchange is interruptible: it runs in short steps (RESTTransfer), and between them the
// request's RESTInterrupt (a cancel, a query or login timeout), the connection's time limit for
// one request (SQL_ATTR_CONNECTION_TIMEOUT) and the stall limit (no byte either way for
// "StallTimeout" seconds) end it; an answer larger than "MaxResponseSizeMB" ends it too. A
// submission stopped after it went out is left to the background cleanup (RESTCleanup), which
// cancels the query its answer names.
#pragma once

#include "CriticalSection.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "ILogger.h"
#include "RESTRequest.h"
#include "RESTCleanup.h"
#include "RESTTransfer.h"
#include "RESTAuthState.h"
#include "RESTTransportOptions.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Corvo::Presto {
struct PRConnectionSettings;
struct RESTSignInPoll;

class RESTAction
{
public:
    // The options are the HTTP handle's own from now on; the settings give the server's address and
    // the authentication, which writes what it learns to the connection's authentication state.
    RESTAction(RESTTransportOptions in_transport, const PRConnectionSettings* in_settings, RESTAuthState* in_auth,
               Corvo::Support::ILogger* in_log);
    ~RESTAction();
    RESTAction(const RESTAction&) = delete;
    RESTAction& operator=(const RESTAction&) = delete;

    // How often a waiting exchange checks whether to go on.
    static constexpr std::chrono::milliseconds POLL_INTERVAL{100};

    // Each returns the HTTP status: 2xx and 502 to 504 come back, other statuses throw
    // ("PRHttpErr", "PRAuthError"), a connection that cannot be made throws 08001 ("PRConnectFailed"
    // and its TLS forms), one lost on the way 08S01 ("PRConnectionLost",
    // "PRConnectionLostBeforeAnswer"), other transfer failures "PRAPIErr"; an interrupt throws its
    // error (HY008, HYT00), the connection timeout and the stall limit "PRConnectionTimeout" and
    // "PRTransferStalled" (HYT01), an answer beyond the size bound "PRResponseTooLarge".
    std::uint32_t Get(RESTRequest& io_request);
    std::uint32_t Post(RESTRequest& io_request);
    // The answer body is not captured.
    std::uint32_t Delete(RESTRequest& io_request);

    // The caller holds the mutex.
    std::uint32_t DoAction(RESTMethod in_method, RESTRequest& io_request, bool in_failOn404);

    // Starts the request (a DELETE whose answer nobody needs) on a handle of its own in the
    // background cleanup; in_description names it in the log. Never waits on the network.
    std::shared_ptr<RESTCleanup::Ticket> StartInBackground(RESTMethod in_method, RESTRequest& io_request,
                                                           std::string in_description);

    // Starts the cancel of a query in the background cleanup (RESTCleanup::SubmitCancel): in_delete
    // and in_getState address /v1/query/<id>, in_deleteLink (null: none) the link of the
    // submission's answer. Never waits on the network.
    std::shared_ptr<RESTCleanup::Ticket> StartCancelInBackground(const std::string& in_queryId, RESTRequest& io_delete,
                                                                 RESTRequest& io_getState,
                                                                 RESTRequest* io_deleteLink);

    // The last transfer's content type and local address; empty when libcurl has none.
    std::string GetContentType();
    std::string GetLocalIPAddress();

    // Names of session properties that the last accepted answer cleared.
    std::vector<std::string> GetClearedSessionProperties();

    // The string "nextUri" of a JSON answer; throws "PRJSONParseError" for text that is not JSON.
    static void ExtractNextUri(const std::string& in_json, std::string& out_nextUri);

    // The sign-in page and the token server of the first challenge of WWW-Authenticate values that
    // names both (the parameters x_redirect_server and x_token_server); false when none does.
    static bool ExtractSignInUrls(const std::vector<std::string>& in_values, std::string& out_signInUrl,
                                  std::string& out_tokenServerUrl);

    // Percent-encodes every byte but the unreserved ones.
    static void Encode(const std::string& in_text, std::string& out_text);

    // Initializes libcurl once per process; later calls do nothing.
    static void GlobalInit();

    // The libcurl SSL-version constant of a minimum TLS version (the default for
    // "unrestricted").
    static long GetSslVersion(std::int32_t in_minTls, Corvo::Support::ILogger* in_log);

    // Opens a sign-in page for the user: the process to watch (one that fails ends the sign-in),
    // or -1 when there is none. The default is SpawnBrowser.
    using BrowserLauncher = std::function<pid_t(const std::string& in_url)>;
    void SetBrowserLauncher(BrowserLauncher in_launcher) { m_launchBrowser = std::move(in_launcher); }
    // Starts the program $BROWSER names, else xdg-open, with the page as its one argument: no
    // shell, no descriptor of the application beyond /dev/null as its standard streams.
    static pid_t SpawnBrowser(const std::string& in_url, Corvo::Support::ILogger* in_log);

private:
    // The base options of every request and the request's own; the transfer is then ready to start.
    // out_sentToken (when given): the bearer token the request carries, empty when none.
    void Configure(RESTTransfer& io_transfer, RESTMethod in_method, RESTRequest& io_request,
                   std::string* out_sentToken = nullptr);
    // The connection's TLS options on a handle: versions, the verification hook with the
    // handle's own copy of the settings, trust, client certificate. Nothing when TLS is off.
    void SetTlsOptions(CURL* in_handle, const std::string& in_url, Corvo::DriverSupport::DSSSLSettings& io_tls);
    // The connection's proxy, or explicitly none so that the environment cannot choose one. A
    // refused option leaves the handle half set: the caller fails the request.
    CURLcode SetProxyOptions(CURL* in_handle);
    void SetContentAcceptTypes(const std::string& in_contentType, const std::string& in_acceptType,
                               curl_slist*& io_headers);
    // Runs the main transfer until it ends, or throws why it was stopped.
    void Perform(RESTMethod in_method, RESTRequest& io_request);
    // The error of a transfer that failed without an answer (in_status: the status libcurl saw, 0
    // when none): 08001 when no connection could be made, 08S01 when it broke, else "PRAPIErr".
    [[noreturn]] void ThrowTransferError(RESTMethod in_method, const RESTRequest& in_request, CURLcode in_code,
                                         long in_status);
    // A stopped transfer: a submission that went out is handed to the background cleanup.
    void OnStopped(RESTMethod in_method, RESTRequest& io_request);
    // A handle of its own for the background cleanup, configured for the request; a GET keeps its
    // answer in the handle. The caller holds the mutex.
    std::unique_ptr<RESTTransfer> ConfigureForBackground(RESTMethod in_method, RESTRequest& io_request);
    void ParseClearSessionHeaders(const RESTResponseHeaders& in_headers);
    // A failed option of a handle: the standardised TLS error when it is one, else "PRAPIErr".
    void CheckOption(CURLcode in_code, const Corvo::DriverSupport::DSSSLSettings& in_tls,
                     const std::string& in_url) const;
    // Whether a URL is the server's own origin (scheme, host, port), where credentials may go.
    bool IsServerOrigin(const std::string& in_url) const;

    // Authentication: one switch on the type per concern, each type a function of its own. The
    // credentials are set in RESTAction.cpp, the answers 401 and 403 and the sign-in handled in
    // RESTActionSignIn.cpp.
    // The credentials of a request to the server's own origin: the basic login of LDAP, the
    // bearer line of OIDC and JWT (added to io_headers). out_sentToken: the token sent, if any.
    void SetCredentials(CURL* in_handle, bool in_toServer, curl_slist*& io_headers, std::string* out_sentToken);
    void SetBasicLogin(CURL* in_handle);
    void AddBearerToken(curl_slist*& io_headers, std::string* out_sentToken);
    // An answer 401 or 403: throws, or for OIDC signs in once and runs the request again, the
    // refused answer's body (from in_bodyStart on) dropped first.
    std::uint32_t HandleUnauthorized(RESTMethod in_method, RESTRequest& io_request, bool in_failOn404,
                                     const RESTResponseHeaders& in_headers, long in_status,
                                     const std::string& in_sentToken, std::size_t in_bodyStart);
    std::uint32_t SignInAndRepeat(RESTMethod in_method, RESTRequest& io_request, bool in_failOn404,
                                  const RESTResponseHeaders& in_headers, const std::string& in_sentToken,
                                  std::size_t in_bodyStart);
    // The browser sign-in: the new token goes to the authentication state; throws when none comes.
    void SignIn(const RESTResponseHeaders& in_headers, const RESTRequest& in_request);
    // Sets up the sign-in handle for the token server.
    void InitOauthCurlHandle(RESTTransfer& io_transfer, const std::string& in_url, RESTSignInPoll& io_poll);
    // Polls the token server until it gives a token (out_token), an error or nothing.
    void GetAllAccessToken(RESTTransfer& io_transfer, const std::string& in_url, RESTSignInPoll& io_poll,
                           std::string& out_token);
    // One pass; true when the token server asks to be polled again.
    bool PollTokenServer(RESTTransfer& io_transfer, std::string& io_passUrl, RESTSignInPoll& io_poll,
                         std::string& out_token);
    // Throws when the sign-in must end now: a cancel or timeout of the caller, its own time limit,
    // a browser that failed.
    void CheckSignIn(RESTSignInPoll& io_poll);
    // Collects browsers started by sign-ins that have ended.
    void ReapBrowsers();
    // Writes the client's cookies to the "CookieJar" file, a file of this user alone (see the
    // definition); a jar that cannot be written is logged, never an error of the caller.
    void WriteCookieJar();

    Corvo::Support::CriticalSection m_mutex;
    Corvo::Support::ILogger* m_log;
    const PRConnectionSettings* m_settings;
    const RESTTransportOptions m_transport;
    RESTAuthState* m_auth;
    std::shared_ptr<RESTCookieShare> m_cookies;
    // The handle of the requests; made anew after a stopped submission took the last one along.
    std::unique_ptr<RESTTransfer> m_transfer;
    Corvo::DriverSupport::DSHeaderNameSet m_maskedHeaderNames;
    std::vector<std::string> m_clearedSessionProperties;
    // Redirects followed within the running request.
    int m_redirectDepth = 0;
    // Requests running again after a sign-in: their 401 starts no second one.
    int m_signInDepth = 0;
    // Browsers a sign-in started that have not ended yet.
    std::vector<pid_t> m_browsers;
    BrowserLauncher m_launchBrowser = [this](const std::string& in_url) { return SpawnBrowser(in_url, m_log); };
};
} // namespace Corvo::Presto
