#include "RESTAction.h"

#include "ErrorException.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "tools/ascii.h"
#include "tools/strutil.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cstring>
#include <mutex>

using namespace Corvo::Support;
using Corvo::DriverSupport::DSCURLSSLUtils;
using Corvo::DriverSupport::DSCURLUtils;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "RESTAction";

// The headers of an answer that the client acts on.
bool IsCapturedHeader(std::string_view in_name)
{
    return StartsWithIgnoreCase(in_name, "X-Trino-") || EqualsIgnoreCase(in_name, "WWW-Authenticate");
}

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

struct BodyTarget
{
    std::string* m_body;
    const std::atomic<bool>* m_abortFlag;
};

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
    CURLU* url = curl_url();
    std::string origin;
    if ((nullptr != url) && (CURLUE_OK == curl_url_set(url, CURLUPART_URL, in_url.c_str(), 0)))
    {
        for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
        {
            char* text = nullptr;
            if (CURLUE_OK == curl_url_get(url, part, &text, CURLU_DEFAULT_PORT))
            {
                origin += std::string(text) + "|";
                curl_free(text);
            }
        }
    }
    curl_url_cleanup(url);
    return origin;
}

bool IsSameOrigin(const std::string& in_left, const std::string& in_right)
{
    const std::string left = Origin(in_left);
    return !left.empty() && Ascii::EqualsIgnoreCase(left, Origin(in_right));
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

bool RESTResponseHeaders::GetLast(std::string_view in_name, std::string& out_value) const
{
    for (auto it = m_headers.rbegin(); it != m_headers.rend(); ++it)
    {
        if (EqualsIgnoreCase(it->first, in_name))
        {
            out_value = it->second;
            return true;
        }
    }
    return false;
}

void RESTAction::GlobalInit()
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

RESTAction::RESTAction(PRConnectionSettings* in_settings, ILogger* in_log)
    : m_handle(nullptr), m_log(in_log), m_settings(in_settings)
{
    GlobalInit();
    m_handle = curl_easy_init();
    if (nullptr == m_handle)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRAPIErr",
                             {corvo_wstring(u"curl_easy_init failed"), corvo_wstring(u"")});
    }
    m_debugData.m_log = in_log;
    m_debugData.m_maskedHeaderNames = &m_maskedHeaderNames;
    m_debugData.m_hideData = false;
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RESTAction");
    DSCURLUtils::LogCURLVersionInfo(m_log);
    if (m_settings->m_enableCookies)
    {
        // The cookie engine, once on, outlives every reset of the handle. A cookie file name
        // would turn it on too, but libcurl would lose the name's memory at every reset; a
        // cookie for a domain that never answers turns it on without that.
        curl_easy_setopt(m_handle, CURLOPT_COOKIELIST, "Set-Cookie: nimbusway=1; domain=cookie-engine.invalid; path=/");
    }
    Reset();
}

RESTAction::~RESTAction()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~RESTAction");
    curl_easy_cleanup(m_handle);
}

void RESTAction::Reset()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Reset");
    curl_easy_reset(m_handle);
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, m_settings->m_userAgent.c_str());
    curl_easy_setopt(m_handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(m_handle, CURLOPT_HTTPGET, 1L);
    // Threads of the application must not see libcurl's alarm signals.
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, 60L);
    SetProxyOptions(m_handle);
    // A fresh copy per request: the verification error of an earlier handshake never explains a
    // later failure.
    m_tlsSettings = m_settings->m_sslSettings;
    if (AUTH_LDAP == m_settings->m_authType)
    {
        curl_easy_setopt(m_handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(m_handle, CURLOPT_USERNAME, m_settings->m_uid.c_str());
        curl_easy_setopt(m_handle, CURLOPT_PASSWORD, m_settings->m_pwd.c_str());
    }
    if (m_settings->m_enableCookies)
    {
        if (!m_settings->m_cookieJar.empty())
        {
            curl_easy_setopt(m_handle, CURLOPT_COOKIEJAR, m_settings->m_cookieJar.c_str());
        }
    }
    if ((nullptr != m_log) && (LOG_TRACE == m_log->GetLogLevel()))
    {
        curl_easy_setopt(m_handle, CURLOPT_DEBUGFUNCTION, &DSCURLUtils::DSCURLDebugCallback);
        curl_easy_setopt(m_handle, CURLOPT_DEBUGDATA, &m_debugData);
        curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 1L);
    }
}

std::uint32_t RESTAction::Get(RESTRequest& io_request)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Get");
    return DoActionIntoBody(REST_GET, io_request);
}

std::uint32_t RESTAction::Post(RESTRequest& io_request)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Post");
    return DoActionIntoBody(REST_POST, io_request);
}

std::uint32_t RESTAction::DoActionIntoBody(RESTMethod in_method, RESTRequest& io_request)
{
    CriticalSectionLock lock(m_mutex);
    Reset();
    BodyTarget target{io_request.m_responseBody, io_request.m_abortFlag};
    CURLcode code = curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &RESTAction::WriteBodyCallback);
    if (CURLE_OK == code)
    {
        code = curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &target);
    }
    if (CURLE_OK != code)
    {
        DSCURLSSLUtils::CheckAndThrowStandardizedError(code, m_tlsSettings, m_log, nullptr);
        ThrowApiError(code, nullptr, io_request.m_url);
    }
    return DoAction(in_method, io_request, true);
}

std::uint32_t RESTAction::Delete(RESTRequest& io_request)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Delete");
    CriticalSectionLock lock(m_mutex);
    Reset();
    // The answer of a DELETE is not wanted; libcurl would otherwise write it to stdout.
    BodyTarget target{nullptr, nullptr};
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &RESTAction::WriteBodyCallback);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &target);
    return DoAction(REST_DELETE, io_request, true);
}

void RESTAction::SetContentAcceptTypes(const std::string& in_contentType, const std::string& in_acceptType,
                                       curl_slist*& io_headers)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "SetContentAcceptTypes");
    io_headers = curl_slist_append(io_headers, ("Content-Type: " + in_contentType).c_str());
    io_headers = curl_slist_append(io_headers, ("Accept: " + in_acceptType).c_str());
}

std::uint32_t RESTAction::DoAction(RESTMethod in_method, RESTRequest& io_request, bool in_failOn404)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoAction");
    struct HeaderList
    {
        curl_slist* m_list = nullptr;
        ~HeaderList() { curl_slist_free_all(m_list); }
    } headers;

    const auto check = [&](CURLcode in_code) {
        if (CURLE_OK != in_code)
        {
            DSCURLSSLUtils::CheckAndThrowStandardizedError(in_code, m_tlsSettings, m_log, nullptr);
            ThrowApiError(in_code, nullptr, io_request.m_url);
        }
    };

    SetContentAcceptTypes(io_request.m_contentType, io_request.m_acceptType, headers.m_list);
    m_maskedHeaderNames.insert("Authorization");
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
        // "Name:" with nothing after it keeps the header off the wire, as an empty setting means.
        headers.m_list = curl_slist_append(headers.m_list, value.empty() ? (name + ":").c_str() : line.c_str());
    }

    RESTResponseHeaders captured;
    check(curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &RESTAction::HeaderCallback));
    check(curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, &captured));

    std::string url = io_request.m_url;
    if ((REST_GET == in_method) && !io_request.m_body.empty())
    {
        url += "?" + io_request.m_body;
    }
    check(curl_easy_setopt(m_handle, CURLOPT_URL, url.c_str()));
    SetTlsOptions(m_handle, io_request.m_url);
    m_tlsSettings.m_abortFlag = io_request.m_abortFlag;
    m_tlsSettings.m_lastVerificationError = 0;
    m_tlsSettings.m_lastCrlError.clear();
    // Redirects are followed here, not by libcurl, so that credentials stay with their host.
    check(curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 0L));
    // Credentials never go along to another host that a redirect names.
    check(curl_easy_setopt(m_handle, CURLOPT_UNRESTRICTED_AUTH, 0L));
    if (m_settings->m_allowRedirects)
    {
        // A redirect may not turn into another protocol than the two the driver speaks.
        check(curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    }
    check(curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https"));

    switch (in_method)
    {
        case REST_DELETE:
            check(curl_easy_setopt(m_handle, CURLOPT_CUSTOMREQUEST, "DELETE"));
            break;
        case REST_GET:
            check(curl_easy_setopt(m_handle, CURLOPT_HTTPGET, 1L));
            break;
        case REST_POST:
            check(curl_easy_setopt(m_handle, CURLOPT_POST, 1L));
            check(curl_easy_setopt(m_handle, CURLOPT_POSTFIELDS, io_request.m_body.data()));
            check(curl_easy_setopt(m_handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                   static_cast<curl_off_t>(io_request.m_body.size())));
            break;
        case REST_PUT:
            check(curl_easy_setopt(m_handle, CURLOPT_UPLOAD, 1L));
            check(curl_easy_setopt(m_handle, CURLOPT_READFUNCTION, &RESTAction::ReadBodyCallback));
            check(curl_easy_setopt(m_handle, CURLOPT_READDATA, &io_request.m_body));
            check(curl_easy_setopt(m_handle, CURLOPT_INFILESIZE_LARGE,
                                   static_cast<curl_off_t>(io_request.m_body.size())));
            break;
        default:
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRAPIUnknownRequestType",
                                 {corvo_wstring(std::to_string(static_cast<int>(in_method)))});
    }
    check(curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers.m_list));

    CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoAction", "Send REST request.");
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, errorBuffer);
    const auto started = std::chrono::steady_clock::now();
    const CURLcode performed = curl_easy_perform(m_handle);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoAction", "Received REST response in %f seconds.", seconds);
    // The buffer lives on this frame only.
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    long status = 200;
    if (CURLE_OK != performed)
    {
        // A peer that refuses a request may close before reading it all (a proxy answering 407
        // to a POST): its status then explains the failure better than the broken transfer.
        status = 0;
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
        if (((CURLE_RECV_ERROR != performed) && (CURLE_SEND_ERROR != performed)) || (status < 400) ||
            ((status >= 502) && (status <= 504)))
        {
            DSCURLSSLUtils::CheckAndThrowStandardizedError(performed, m_tlsSettings, m_log, errorBuffer);
            ThrowApiError(performed, errorBuffer, io_request.m_url);
        }
    }
    check(curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status));
    io_request.m_status = static_cast<std::uint32_t>(status);

    const bool isRedirect = (301 == status) || (302 == status) || (303 == status) || (307 == status) || (308 == status);
    const char* location = nullptr;
    if (isRedirect && m_settings->m_allowRedirects && (m_redirectDepth < MAX_REDIRECTS) &&
        (CURLE_OK == curl_easy_getinfo(m_handle, CURLINFO_REDIRECT_URL, &location)) && (nullptr != location))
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
                return EqualsIgnoreCase(name, "Authorization") || EqualsIgnoreCase(name, "Proxy-Authorization") ||
                       EqualsIgnoreCase(name, "X-Trino-Extra-Credential");
            });
            curl_easy_setopt(m_handle, CURLOPT_USERNAME, static_cast<char*>(nullptr));
            curl_easy_setopt(m_handle, CURLOPT_PASSWORD, static_cast<char*>(nullptr));
            curl_easy_setopt(m_handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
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
        if (AUTH_JWT == m_settings->m_authType)
        {
            throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRInvalidAccessToken");
        }
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRAuthError", {corvo_wstring(std::to_string(status))});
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

    if (0 == m_settings->m_kerberosCheckState)
    {
        m_settings->m_kerberosCheckState = 3;
        if ((AUTH_KERBEROS == m_settings->m_authType) && !m_settings->m_useGSSAPI)
        {
            long offered = 0;
            curl_easy_getinfo(m_handle, CURLINFO_HTTPAUTH_AVAIL, &offered);
            if (CURLAUTH_NEGOTIATE != offered)
            {
                m_settings->m_kerberosCheckState = 1;
            }
        }
    }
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
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "GetContentType");
    CriticalSectionLock lock(m_mutex);
    const char* type = nullptr;
    if ((CURLE_OK != curl_easy_getinfo(m_handle, CURLINFO_CONTENT_TYPE, &type)) || (nullptr == type))
    {
        return std::string();
    }
    return type;
}

std::string RESTAction::GetLocalIPAddress()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "GetLocalIPAddress");
    CriticalSectionLock lock(m_mutex);
    const char* address = nullptr;
    if ((CURLE_OK != curl_easy_getinfo(m_handle, CURLINFO_LOCAL_IP, &address)) || (nullptr == address))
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

void RESTAction::AddMaskedHeader(const std::string& in_name)
{
    CriticalSectionLock lock(m_mutex);
    m_maskedHeaderNames.insert(in_name);
}

void RESTAction::ExtractNextUri(const std::string& in_json, std::string& out_nextUri)
{
    rapidjson::Document document;
    document.Parse(in_json.data(), in_json.size());
    if (document.HasParseError())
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

std::size_t RESTAction::HeaderCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_userData)
{
    const std::size_t length = in_size * in_count;
    RESTResponseHeaders* captured = static_cast<RESTResponseHeaders*>(in_userData);
    std::string_view line(in_data, length);
    // A new status line starts another answer (a redirect, an interim answer): only the
    // headers of the final one count.
    if (StartsWithIgnoreCase(line, "HTTP/"))
    {
        captured->Clear();
        return length;
    }
    while (!line.empty() && (('\r' == line.back()) || ('\n' == line.back())))
    {
        line.remove_suffix(1);
    }
    const std::size_t colon = line.find(':');
    if (std::string_view::npos == colon)
    {
        return length;
    }
    const std::string_view name = line.substr(0, colon);
    if (!IsCapturedHeader(name))
    {
        return length;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && ((' ' == value.front()) || ('\t' == value.front())))
    {
        value.remove_prefix(1);
    }
    while (!value.empty() && ((' ' == value.back()) || ('\t' == value.back())))
    {
        value.remove_suffix(1);
    }
    captured->Add(std::string(name), std::string(value));
    return length;
}

std::size_t RESTAction::WriteBodyCallback(char* in_data, std::size_t in_size, std::size_t in_count, void* in_userData)
{
    const BodyTarget* target = static_cast<const BodyTarget*>(in_userData);
    const std::size_t length = in_size * in_count;
    if ((nullptr != target->m_abortFlag) && target->m_abortFlag->load())
    {
        return 0;
    }
    if (nullptr != target->m_body)
    {
        target->m_body->append(in_data, length);
    }
    return length;
}

std::size_t RESTAction::ReadBodyCallback(char* out_buffer, std::size_t in_size, std::size_t in_count, void* in_userData)
{
    std::string* body = static_cast<std::string*>(in_userData);
    const std::size_t length = std::min(body->size(), in_size * in_count);
    std::memcpy(out_buffer, body->data(), length);
    body->erase(0, length);
    return length;
}
} // namespace Corvo::Presto
