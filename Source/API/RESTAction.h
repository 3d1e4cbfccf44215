// The HTTP client of one PrestoAPI: one libcurl handle, reset and reused for every request so
// that the TCP connection stays open, and a mutex that lets one exchange run at a time.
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

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Corvo::Presto {
struct PRConnectionSettings;

class RESTAction
{
public:
    RESTAction(PRConnectionSettings* in_settings, Corvo::Support::ILogger* in_log);
    ~RESTAction();
    RESTAction(const RESTAction&) = delete;
    RESTAction& operator=(const RESTAction&) = delete;

    // How often a waiting exchange checks whether to go on.
    static constexpr std::chrono::milliseconds POLL_INTERVAL{100};

    // Each returns the HTTP status: 2xx and 502 to 504 come back, other statuses throw
    // ("PRHttpErr", "PRAuthError"), transfer failures throw "PRAPIErr", an interrupt throws its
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

    // The last transfer's content type and local address; empty when libcurl has none.
    std::string GetContentType();
    std::string GetLocalIPAddress();

    // Names of session properties that the last accepted answer cleared.
    std::vector<std::string> GetClearedSessionProperties();

    void AddMaskedHeader(const std::string& in_name);

    // The string "nextUri" of a JSON answer; throws "PRJSONParseError" for text that is not JSON.
    static void ExtractNextUri(const std::string& in_json, std::string& out_nextUri);

    // Percent-encodes every byte but the unreserved ones.
    static void Encode(const std::string& in_text, std::string& out_text);

    // Initializes libcurl once per process; later calls do nothing.
    static void GlobalInit();

    // The libcurl SSL-version constant of a minimum TLS version (the default for
    // "unrestricted").
    static long GetSslVersion(std::int32_t in_minTls, Corvo::Support::ILogger* in_log);

private:
    // The base options of every request and the request's own; the transfer is then ready to start.
    void Configure(RESTTransfer& io_transfer, RESTMethod in_method, RESTRequest& io_request);
    // The connection's TLS options on a handle: versions, the verification hook with the
    // handle's own copy of the settings, trust, client certificate. Nothing when TLS is off.
    void SetTlsOptions(CURL* in_handle, const std::string& in_url, Corvo::DriverSupport::DSSSLSettings& io_tls);
    // The connection's proxy, or explicitly none so that the environment cannot choose one.
    void SetProxyOptions(CURL* in_handle);
    void SetContentAcceptTypes(const std::string& in_contentType, const std::string& in_acceptType,
                               curl_slist*& io_headers);
    // Runs the main transfer until it ends, or throws why it was stopped.
    void Perform(RESTMethod in_method, RESTRequest& io_request);
    // A stopped transfer: a submission that went out is handed to the background cleanup.
    void OnStopped(RESTMethod in_method, RESTRequest& io_request);
    void ParseClearSessionHeaders(const RESTResponseHeaders& in_headers);
    // Whether a URL is the server's own origin (scheme, host, port), where credentials may go.
    bool IsServerOrigin(const std::string& in_url) const;

    Corvo::Support::CriticalSection m_mutex;
    Corvo::Support::ILogger* m_log;
    PRConnectionSettings* m_settings;
    std::shared_ptr<RESTCookieShare> m_cookies;
    // The handle of the requests; made anew after a stopped submission took the last one along.
    std::unique_ptr<RESTTransfer> m_transfer;
    Corvo::DriverSupport::DSHeaderNameSet m_maskedHeaderNames;
    std::vector<std::string> m_clearedSessionProperties;
    // Redirects followed within the running request.
    int m_redirectDepth = 0;
};
} // namespace Corvo::Presto
