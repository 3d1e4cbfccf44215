#include "RESTTransfer.h"

#include "ErrorException.h"
#include "PRConstants.h"
#include "tools/strutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Corvo::Presto {

namespace {
// The headers of an answer that the client acts on.
bool IsCapturedHeader(std::string_view in_name)
{
    return StartsWithIgnoreCase(in_name, "X-Trino-") || EqualsIgnoreCase(in_name, "WWW-Authenticate");
}

[[noreturn]] void ThrowNoHandle()
{
    throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRAPIErr",
                                  std::vector<Support::corvo_wstring>{Support::corvo_wstring(u"curl_easy_init failed"),
                                                                      Support::corvo_wstring(u"")});
}
} // namespace

RESTCookieShare::RESTCookieShare() : m_share(curl_share_init())
{
    if (nullptr == m_share)
        ThrowNoHandle();
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &RESTCookieShare::Lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &RESTCookieShare::Unlock);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

RESTCookieShare::~RESTCookieShare()
{
    curl_share_cleanup(m_share);
}

void RESTCookieShare::Lock(CURL*, curl_lock_data, curl_lock_access, void* in_user)
{
    static_cast<RESTCookieShare*>(in_user)->m_lock.lock();
}

void RESTCookieShare::Unlock(CURL*, curl_lock_data, void* in_user)
{
    static_cast<RESTCookieShare*>(in_user)->m_lock.unlock();
}

RESTTransfer::RESTTransfer(std::shared_ptr<RESTCookieShare> in_cookies)
    : m_cookies(std::move(in_cookies)), m_multi(curl_multi_init()), m_easy(curl_easy_init())
{
    if ((nullptr == m_multi) || (nullptr == m_easy))
    {
        curl_easy_cleanup(m_easy);
        curl_multi_cleanup(m_multi);
        ThrowNoHandle();
    }
    if (m_cookies)
    {
        // Kept by every reset: the cookie engine of this handle is the share's.
        curl_easy_setopt(m_easy, CURLOPT_SHARE, m_cookies->GetHandle());
    }
    m_lastActivity = Clock::now();
}

RESTTransfer::~RESTTransfer()
{
    Finish();
    // The handle leaves the share before the share may go.
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headers);
}

void RESTTransfer::Reset(std::string* out_body, std::uint64_t in_maxBodyBytes)
{
    Finish();
    if (m_cookies)
    {
        // libcurl 7.88 drops the cookie-file list on a reset without freeing it, a leak on every
        // request: the list is emptied first. That also lets go of the share's cookies, which
        // are taken up again below.
        curl_easy_setopt(m_easy, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
    }
    curl_easy_reset(m_easy);
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
    m_upload.clear();
    m_uploadOffset = 0;
    m_uploadedBytes = 0;
    m_isAuthenticationAsked = false;
    m_body = out_body;
    m_ownBody.clear();
    m_maxBodyBytes = in_maxBodyBytes;
    m_isTooLarge = false;
    m_captured.Clear();
    m_errorBuffer[0] = '\0';
    m_isDone = false;
    m_result = CURLE_OK;
    // Threads of the application must not see libcurl's alarm signals.
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &RESTTransfer::HeaderCallback);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &RESTTransfer::WriteCallback);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    if (m_cookies)
    {
        // The share's cookies again, and the cookie engine on; the cookies stay in the share.
        curl_easy_setopt(m_easy, CURLOPT_SHARE, m_cookies->GetHandle());
        curl_easy_setopt(m_easy, CURLOPT_COOKIEFILE, "");
    }
}

void RESTTransfer::SetHeaders(curl_slist* in_headers)
{
    curl_slist_free_all(m_headers);
    m_headers = in_headers;
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
}

void RESTTransfer::SetUpload(std::string in_body)
{
    m_upload = std::move(in_body);
    m_uploadOffset = 0;
    m_uploadedBytes = 0;
    curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &RESTTransfer::ReadCallback);
    curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_SEEKFUNCTION, &RESTTransfer::SeekCallback);
    curl_easy_setopt(m_easy, CURLOPT_SEEKDATA, this);
}

void RESTTransfer::SetDebug(Support::ILogger* in_log, const DriverSupport::DSHeaderNameSet& in_maskedNames,
                            bool in_hideData)
{
    m_maskedNames = in_maskedNames;
    m_debug.m_log = in_log;
    m_debug.m_maskedHeaderNames = &m_maskedNames;
    m_debug.m_hideData = in_hideData;
    curl_easy_setopt(m_easy, CURLOPT_DEBUGFUNCTION, &DriverSupport::DSCURLUtils::DSCURLDebugCallback);
    curl_easy_setopt(m_easy, CURLOPT_DEBUGDATA, &m_debug);
    curl_easy_setopt(m_easy, CURLOPT_VERBOSE, 1L);
}

void RESTTransfer::Start()
{
    Finish();
    m_isDone = false;
    // Replaced by the result libcurl reports at the end.
    m_result = CURLE_GOT_NOTHING;
    // A body this object keeps is the answer of this exchange alone (a request made again).
    if (&m_ownBody == m_body)
        m_ownBody.clear();
    m_isTooLarge = false;
    m_lastActivity = Clock::now();
    if (CURLM_OK != curl_multi_add_handle(m_multi, m_easy))
    {
        m_result = CURLE_FAILED_INIT;
        m_isDone = true;
        return;
    }
    m_isAdded = true;
}

bool RESTTransfer::Step(std::chrono::milliseconds in_wait)
{
    if (m_isDone)
        return true;
    int running = 0;
    const CURLMcode performed = curl_multi_perform(m_multi, &running);
    if (CURLM_OK != performed)
    {
        m_result = (CURLM_OUT_OF_MEMORY == performed) ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
        Finish();
        return true;
    }
    if (0 == running)
    {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left))
        {
            if (CURLMSG_DONE == message->msg)
                m_result = message->data.result;
        }
        Finish();
        return true;
    }
    curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(in_wait.count()), nullptr);
    return false;
}

void RESTTransfer::Finish()
{
    if (m_isAdded)
    {
        curl_multi_remove_handle(m_multi, m_easy);
        m_isAdded = false;
    }
    m_isDone = true;
    // The text goes into messages and logs: a proxy address libcurl quotes keeps no user info.
    const std::string text = DriverSupport::DSCURLUtils::MaskUrlCredentials(m_errorBuffer);
    std::snprintf(m_errorBuffer, sizeof(m_errorBuffer), "%s", text.c_str());
}

void RESTTransfer::KeepBodyHere()
{
    if ((nullptr != m_body) && (&m_ownBody != m_body))
        m_ownBody = *m_body;
    m_body = &m_ownBody;
    ForgetCaller();
}

void RESTTransfer::ForgetCaller()
{
    // Nobody reads libcurl's view of this exchange any more.
    curl_easy_setopt(m_easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(m_easy, CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(nullptr));
    m_debug.m_log = nullptr;
    // The caller's cancel flag and log may go before this exchange ends.
    m_tls.m_abortFlag = nullptr;
    m_tls.m_log = nullptr;
}

std::size_t RESTTransfer::HeaderCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_user)
{
    auto* transfer = static_cast<RESTTransfer*>(in_user);
    const std::size_t length = in_size * in_count;
    transfer->m_lastActivity = Clock::now();
    std::string_view line(in_data, length);
    // A new status line starts another answer (a redirect, an interim answer): only the
    // headers of the final one count.
    if (StartsWithIgnoreCase(line, "HTTP/"))
    {
        transfer->m_captured.Clear();
        // "HTTP/1.1 401 ..." or "HTTP/2 401": the server asks for credentials.
        const std::size_t blank = line.find(' ');
        transfer->m_isAuthenticationAsked =
            (std::string_view::npos != blank) && (0 == line.substr(blank + 1).rfind("401", 0));
        return length;
    }
    while (!line.empty() && (('\r' == line.back()) || ('\n' == line.back())))
        line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (std::string_view::npos == colon)
        return length;
    const std::string_view name = line.substr(0, colon);
    if (!IsCapturedHeader(name))
        return length;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && ((' ' == value.front()) || ('\t' == value.front())))
        value.remove_prefix(1);
    while (!value.empty() && ((' ' == value.back()) || ('\t' == value.back())))
        value.remove_suffix(1);
    transfer->m_captured.Add(std::string(name), std::string(value));
    return length;
}

std::size_t RESTTransfer::WriteCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_user)
{
    auto* transfer = static_cast<RESTTransfer*>(in_user);
    const std::size_t length = in_size * in_count;
    transfer->m_lastActivity = Clock::now();
    if (nullptr == transfer->m_body)
        return length;
    if ((0 != transfer->m_maxBodyBytes) && (transfer->m_body->size() + length > transfer->m_maxBodyBytes))
    {
        // Refusing the bytes ends the exchange with a write error.
        transfer->m_isTooLarge = true;
        return 0;
    }
    transfer->m_body->append(in_data, length);
    return length;
}

std::size_t RESTTransfer::ReadCallback(char* out_buffer, std::size_t in_size, std::size_t in_count, void* in_user)
{
    auto* transfer = static_cast<RESTTransfer*>(in_user);
    transfer->m_lastActivity = Clock::now();
    const std::size_t left = transfer->m_upload.size() - static_cast<std::size_t>(transfer->m_uploadOffset);
    const std::size_t length = std::min(left, in_size * in_count);
    std::memcpy(out_buffer, transfer->m_upload.data() + transfer->m_uploadOffset, length);
    transfer->m_uploadOffset += length;
    transfer->m_uploadedBytes += length;
    return length;
}

int RESTTransfer::SeekCallback(void* in_user, curl_off_t in_offset, int in_origin)
{
    auto* transfer = static_cast<RESTTransfer*>(in_user);
    // Only for an authentication that the server asked for: libcurl also rewinds to send a request
    // again on a new connection when the old one broke, and a submission that may have reached the
    // server is never sent twice.
    if (!transfer->m_isAuthenticationAsked || (SEEK_SET != in_origin) || (in_offset < 0) ||
        (static_cast<std::uint64_t>(in_offset) > transfer->m_upload.size()))
    {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    transfer->m_uploadOffset = static_cast<std::uint64_t>(in_offset);
    return CURL_SEEKFUNC_OK;
}

} // namespace Corvo::Presto
