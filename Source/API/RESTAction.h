// The HTTP client of one PrestoAPI: one libcurl easy handle, reset and reused for every request
// so that the TCP connection stays open, and a mutex that lets one exchange run at a time.
#pragma once

#include "CriticalSection.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "ILogger.h"
#include "RESTRequest.h"

#include <curl/curl.h>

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

    // Each returns the HTTP status: 2xx and 502 to 504 come back, other statuses throw
    // ("PRHttpErr", "PRAuthError"), transfer failures throw "PRAPIErr".
    std::uint32_t Get(RESTRequest& io_request);
    std::uint32_t Post(RESTRequest& io_request);
    // The answer body is not captured.
    std::uint32_t Delete(RESTRequest& io_request);

    // The caller holds the mutex and has reset the handle.
    std::uint32_t DoAction(RESTMethod in_method, RESTRequest& io_request, bool in_failOn404);
    // A GET or POST whose answer is written into the request's response body.
    std::uint32_t DoActionIntoBody(RESTMethod in_method, RESTRequest& io_request);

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
    void Reset();
    // The connection's TLS options on a handle: versions, the verification hook with this
    // handle's own copy of the settings, trust, client certificate. Nothing when TLS is off.
    void SetTlsOptions(CURL* in_handle, const std::string& in_url);
    // The connection's proxy, or explicitly none so that the environment cannot choose one.
    void SetProxyOptions(CURL* in_handle);
    void SetContentAcceptTypes(const std::string& in_contentType, const std::string& in_acceptType,
                               curl_slist*& io_headers);
    void ParseClearSessionHeaders(const RESTResponseHeaders& in_headers);

    static std::size_t HeaderCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_userData);
    static std::size_t WriteBodyCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_userData);
    static std::size_t ReadBodyCallback(char* out_buffer, std::size_t in_size, std::size_t in_count, void* in_userData);

    Corvo::Support::CriticalSection m_mutex;
    CURL* m_handle;
    Corvo::Support::ILogger* m_log;
    PRConnectionSettings* m_settings;
    Corvo::DriverSupport::DSCURLDebugData m_debugData;
    // The TLS settings of this handle's handshakes, which record their own verification errors.
    Corvo::DriverSupport::DSSSLSettings m_tlsSettings;
    Corvo::DriverSupport::DSHeaderNameSet m_maskedHeaderNames;
    std::vector<std::string> m_clearedSessionProperties;
    // Redirects followed within the running request.
    int m_redirectDepth = 0;
};
} // namespace Corvo::Presto
