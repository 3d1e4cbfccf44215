// One HTTP exchange on a libcurl easy handle that runs in a multi handle of its own, driven in
// short steps by whoever waits for it. Between steps the waiting thread decides whether to go on
// (RESTAction: cancel, deadlines, a stalled server), and a transfer whose answer still matters
// after its caller stopped waiting (a submission that may have started a query) can be handed
// to the background cleanup, which drives it to its end.
//
// Everything libcurl points to while the transfer runs (callback targets, header list, upload
// text, error buffer) lives in this object, so that it can change hands mid-transfer.
#pragma once

#include "Core/DSSSLSettings.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "RESTRequest.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Corvo::Presto {

// The cookies of one client, shared by its transfers (the main one, and those it leaves to the
// background cleanup), so that a cleanup request reaches the same server behind a load balancer.
class RESTCookieShare
{
public:
    RESTCookieShare();
    ~RESTCookieShare();
    RESTCookieShare(const RESTCookieShare&) = delete;
    RESTCookieShare& operator=(const RESTCookieShare&) = delete;

    CURLSH* GetHandle() const { return m_share; }

private:
    static void Lock(CURL* in_handle, curl_lock_data in_data, curl_lock_access in_access, void* in_user);
    static void Unlock(CURL* in_handle, curl_lock_data in_data, void* in_user);

    CURLSH* m_share;
    std::mutex m_lock;
};

class RESTTransfer
{
public:
    using Clock = std::chrono::steady_clock;

    // Throws "PRAPIErr" when libcurl cannot make its handles.
    explicit RESTTransfer(std::shared_ptr<RESTCookieShare> in_cookies);
    ~RESTTransfer();
    RESTTransfer(const RESTTransfer&) = delete;
    RESTTransfer& operator=(const RESTTransfer&) = delete;

    CURL* GetHandle() const { return m_easy; }

    // Puts the handle back to no options at all and forgets the last exchange; the caller then
    // sets the request's options. Answer bytes go to out_body (or are dropped when null), at most
    // in_maxBodyBytes of them (0: no bound).
    void Reset(std::string* out_body, std::uint64_t in_maxBodyBytes);

    // The header list the request sends; owned from here on.
    void SetHeaders(curl_slist* in_headers);
    // The request body, sent through libcurl's read callback; libcurl may rewind it only to send it
    // again after the server answered 401 (an authentication's second step).
    void SetUpload(std::string in_body);
    // Logging of libcurl's own view (trace level only); the names of headers whose values it hides;
    // with in_hideData the bodies are logged by their size only.
    void SetDebug(Corvo::Support::ILogger* in_log, const DriverSupport::DSHeaderNameSet& in_maskedNames,
                  bool in_hideData = false);

    // Starts the exchange (again, for a request made once more). Then Step until it answers true.
    void Start();
    // Lets libcurl work on what is ready and waits at most in_wait for more; true once the
    // exchange has ended (GetResult then tells how).
    bool Step(std::chrono::milliseconds in_wait);
    CURLcode GetResult() const { return m_result; }

    // The answer body goes to this object from now on, the caller's string is no longer touched.
    void KeepBodyHere();
    // The exchange goes on without its caller: nothing of the caller's (log, cancel flag) is used
    // from now on, since the caller's connection may be freed first.
    void ForgetCaller();
    const std::string& GetOwnBody() const { return m_ownBody; }

    // When bytes last moved either way (or the exchange began).
    Clock::time_point GetLastActivity() const { return m_lastActivity; }
    // Request body bytes libcurl has taken to send, rewinds included.
    std::uint64_t GetUploadedBytes() const { return m_uploadedBytes; }
    // The answer outgrew the bound; the exchange then ends with a write error.
    bool IsTooLarge() const { return m_isTooLarge; }

    RESTResponseHeaders& GetCapturedHeaders() { return m_captured; }
    const char* GetErrorText() const { return m_errorBuffer; }

    // The TLS settings of this handle's handshakes, which record their own verification errors.
    DriverSupport::DSSSLSettings& GetTlsSettings() { return m_tls; }

private:
    void Finish();

    static std::size_t HeaderCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_user);
    static std::size_t WriteCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_user);
    static std::size_t ReadCallback(char* out_buffer, std::size_t in_size, std::size_t in_count, void* in_user);
    static int SeekCallback(void* in_user, curl_off_t in_offset, int in_origin);

    // Released after the handles that use it.
    std::shared_ptr<RESTCookieShare> m_cookies;
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    bool m_isAdded = false;
    bool m_isDone = false;
    CURLcode m_result = CURLE_OK;

    curl_slist* m_headers = nullptr;
    std::string m_upload;
    // Where the next read of the body starts, and how much was ever read.
    std::uint64_t m_uploadOffset = 0;
    std::uint64_t m_uploadedBytes = 0;
    // The last answer was a 401: the body may be sent again, with credentials.
    bool m_isAuthenticationAsked = false;
    std::string* m_body = nullptr;
    std::string m_ownBody;
    std::uint64_t m_maxBodyBytes = 0;
    bool m_isTooLarge = false;
    RESTResponseHeaders m_captured;
    Clock::time_point m_lastActivity;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    DriverSupport::DSHeaderNameSet m_maskedNames;
    DriverSupport::DSCURLDebugData m_debug;
    DriverSupport::DSSSLSettings m_tls;
};

} // namespace Corvo::Presto
