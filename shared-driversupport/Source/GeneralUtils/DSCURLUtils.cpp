/*
 * Wraps libcurl for logging and error reporting. One part logs libcurl's version record. Another
 * is a debug callback that logs traffic after masking headers, cookie text, body data and URL user
 * info. Header names to mask come from a fixed set plus an optional caller set, and both are
 * compared case-insensitively. The file also extracts URL parts with the curl URL API and turns
 * curl and OpenSSL failure codes into ErrorExceptions with standard message keys.
 */
#include "GeneralUtils/DSCURLUtils.h"

#include "ErrorException.h"
#include "GeneralUtils/DSSSLUtils.h"
#include "LogAndTrace.h"
#include "SecretSettingKey.h"
#include "tools/ascii.h"
#include "tools/strutil.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include <openssl/x509_vfy.h>
#include <unistd.h>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* CURL_NS = "Corvo::DriverSupport";
constexpr const char* CALLBACK_NS = "Nimbusway";

// The index equals libcurl's curl_infotype value, 0 for CURLINFO_TEXT through 7 for CURLINFO_END,
// so GetInfoTypeName can index the array directly.
constexpr const char* INFO_TYPE_NAMES[] = {"CURLINFO_TEXT",         "CURLINFO_HEADER_IN", "CURLINFO_HEADER_OUT",
                                           "CURLINFO_DATA_IN",      "CURLINFO_DATA_OUT",  "CURLINFO_SSL_DATA_IN",
                                           "CURLINFO_SSL_DATA_OUT", "CURLINFO_END"};
static_assert(std::size(INFO_TYPE_NAMES) == 8);

struct FeatureName
{
    int m_bit;
    const char* m_name;
};
// Each entry pairs a feature bit of curl_version_info_data::features with the name to log for it.
constexpr FeatureName FEATURE_NAMES[] = {{0x1, "CURL_VERSION_IPV6"},
                                         {0x2, "CURL_VERSION_KERBEROS4"},
                                         {0x4, "CURL_VERSION_SSL"},
                                         {0x8, "CURL_VERSION_LIBZ"},
                                         {0x10, "CURL_VERSION_NTLM"},
                                         {0x20, "CURL_VERSION_GSSNEGOTIATE"},
                                         {0x40, "CURL_VERSION_DEBUG"},
                                         {0x80, "CURL_VERSION_ASYNCHDNS"},
                                         {0x100, "CURL_VERSION_SPNEGO"},
                                         {0x200, "CURL_VERSION_LARGEFILE"},
                                         {0x400, "CURL_VERSION_IDN"},
                                         {0x800, "CURL_VERSION_SSPI"},
                                         {0x1000, "CURL_VERSION_CONV"},
                                         {0x2000, "CURL_VERSION_CURLDEBUG"},
                                         {0x4000, "CURL_VERSION_TLSAUTH_SRP"},
                                         {0x8000, "CURL_VERSION_NTLM_WB"},
                                         {0x10000, "CURL_VERSION_HTTP2"},
                                         {0x20000, "CURL_VERSION_GSSAPI"},
                                         {0x40000, "CURL_VERSION_KERBEROS5"},
                                         {0x80000, "CURL_VERSION_UNIX_SOCKETS"},
                                         {0x100000, "CURL_VERSION_PSL"},
                                         {0x200000, "CURL_VERSION_HTTPS_PROXY"}};
static_assert(std::size(FEATURE_NAMES) == 22);

// Only ages 0 to 3 and 12 have names; any other age logs as "UNKNOWN".
const char* AgeName(int in_age)
{
    switch (in_age)
    {
        case 0:
            return "CURLVERSION_FIRST";
        case 1:
            return "CURLVERSION_SECOND";
        case 2:
            return "CURLVERSION_THIRD";
        case 3:
            return "CURLVERSION_FOURTH";
        case 12:
            return "CURLVERSION_LAST";
        default:
            return "UNKNOWN";
    }
}

// Tries every start position where the word still fits. For a 14-character text and the word
// "cookie", those are positions 0 to 8, so "Set-Cookie" also matches.
bool ContainsIgnoreCase(const std::string& in_text, std::string_view in_word)
{
    for (std::size_t i = 0; i + in_word.size() <= in_text.size(); ++i)
    {
        if (StartsWithIgnoreCase(std::string_view(in_text).substr(i), in_word))
        {
            return true;
        }
    }
    return false;
}

// Keeps a null pointer from reaching a %s format, for the version fields libcurl leaves null.
const char* OrEmpty(const char* in_text)
{
    return (nullptr == in_text) ? "" : in_text;
}
} // namespace

// Lowercases ASCII letters only, so "cookie" and "Cookie" are the same key in a DSHeaderNameSet,
// while other bytes compare unchanged.
bool DSHeaderNameLess::operator()(const std::string& in_left, const std::string& in_right) const
{
    return std::lexicographical_compare(
        in_left.begin(), in_left.end(), in_right.begin(), in_right.end(), [](char a, char b) {
            const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
            return lower(a) < lower(b);
        });
}

const DSHeaderNameSet& DSCURLUtils::GetAlwaysMaskedHeaderNames()
{
    static const DSHeaderNameSet names{"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie",
                                       "X-Trino-Extra-Credential"};
    return names;
}

// A negative type, or 8 and above, gives "UNKNOWN" instead of reading past the array.
const char* DSCURLUtils::GetInfoTypeName(int in_type)
{
    if ((in_type < 0) || (in_type >= static_cast<int>(std::size(INFO_TYPE_NAMES))))
    {
        return "UNKNOWN";
    }
    return INFO_TYPE_NAMES[in_type];
}

void DSCURLUtils::LogCURLVersionInfo(ILogger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, CURL_NS, "DSCURLUtils", "LogCURLVersionInfo");
    // Returns before curl_version_info is called when debug logging is off.
    if (!Impl::ShouldLog(in_log, LOG_DEBUG))
    {
        return;
    }
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (nullptr == info)
    {
        CORVO_LOG_DEBUG(in_log, CURL_NS, "DSCURLUtils", "LogCURLVersionInfo", "cURL version info unavailable.");
        return;
    }
#define CORVO_CURL_LINE(...) CORVO_LOG_DEBUG(in_log, CURL_NS, "DSCURLUtils", "LogCURLVersionInfo", __VA_ARGS__)
    CORVO_CURL_LINE("age: %s", AgeName(info->age));
    CORVO_CURL_LINE("version: %s", OrEmpty(info->version));
    CORVO_CURL_LINE("version_num: %s", std::to_string(info->version_num).c_str());
    CORVO_CURL_LINE("host: %s", OrEmpty(info->host));
    for (const FeatureName& feature : FEATURE_NAMES)
    {
        // Each feature gets its own line, ENABLED when its bit is set in info->features.
        CORVO_CURL_LINE("%s: %s", feature.m_name, (0 != (info->features & feature.m_bit)) ? "ENABLED" : "DISABLED");
    }
    CORVO_CURL_LINE("ssl_version: %s", OrEmpty(info->ssl_version));
    CORVO_CURL_LINE("ssl_version_num: %s", std::to_string(info->ssl_version_num).c_str());
    CORVO_CURL_LINE("libz_version: %s", OrEmpty(info->libz_version));
    CORVO_CURL_LINE("ares: %s", OrEmpty(info->ares));
    CORVO_CURL_LINE("ares_num: %s", std::to_string(info->ares_num).c_str());
    CORVO_CURL_LINE("libidn: %s", OrEmpty(info->libidn));
    CORVO_CURL_LINE("iconv_ver_num: %s", std::to_string(info->iconv_ver_num).c_str());
    CORVO_CURL_LINE("libssh_version: %s", OrEmpty(info->libssh_version));
#undef CORVO_CURL_LINE
}

int DSCURLUtils::DSCURLDebugCallback(CURL*, curl_infotype in_type, char* in_data, std::size_t in_size,
                                     void* in_debugData)
{
    const DSCURLDebugData* data = static_cast<const DSCURLDebugData*>(in_debugData);
    // Returning 0 is what libcurl expects from a debug callback, so every path, including this
    // early one, returns 0.
    if ((nullptr == data) || (nullptr == data->m_log) || (data->m_log->GetLogLevel() < LOG_DEBUG))
    {
        return 0;
    }
    CORVO_LOG_DEBUG(data->m_log, CALLBACK_NS, "DSCURLUtils", "DSCURLDebugCallback", "Info type: %s",
                    GetInfoTypeName(static_cast<int>(in_type)));
    if ((nullptr == in_data) || (0 == in_size))
    {
        return 0;
    }
    // With m_hideData set, request and response bodies are logged only by their size.
    if (data->m_hideData && ((CURLINFO_DATA_IN == in_type) || (CURLINFO_DATA_OUT == in_type)))
    {
        CORVO_LOG_DEBUG(data->m_log, CALLBACK_NS, "DSCURLUtils", "DSCURLDebugCallback", "Byte size: \n%d",
                        static_cast<int>(in_size));
        return 0;
    }
    // libcurl's data is not null-terminated, so it is copied with its length.
    std::string text(in_data, in_size);
    // Headers in both directions: an answer can set a cookie as well as a request can carry one.
    if ((CURLINFO_HEADER_OUT == in_type) || (CURLINFO_HEADER_IN == in_type))
    {
        std::string masked;
        // Masked header lines become "Name: **********"; other lines pass through unchanged.
        MaskSensitiveHeaders(text, data->m_maskedHeaderNames, masked);
        text.swap(masked);
    }
    else if ((CURLINFO_TEXT == in_type) && ContainsIgnoreCase(text, "cookie"))
    {
        // libcurl's cookie engine reports every cookie with its value.
        text = "(cookie details hidden)";
    }
    else if (CURLINFO_TEXT == in_type)
    {
        // Text lines outside the cookie case have bracketed "[Name: value]" parts masked when the
        // name is in either set.
        std::string masked;
        MaskSensitiveInfoText(text, data->m_maskedHeaderNames, masked);
        text.swap(masked);
    }
    else if ((CURLINFO_SSL_DATA_IN == in_type) || (CURLINFO_SSL_DATA_OUT == in_type))
    {
        // Encrypted records may carry anything once decrypted elsewhere; their size is enough.
        text = "<" + std::to_string(in_size) + " bytes>";
    }
    // Runs after the masking above, so URL user info is also stripped from header and text lines
    // that were already masked.
    if ((CURLINFO_TEXT == in_type) || (CURLINFO_HEADER_OUT == in_type) || (CURLINFO_HEADER_IN == in_type))
    {
        // libcurl names the proxy address the environment gave it, user info included.
        text = MaskUrlCredentials(text);
    }
    CORVO_LOG_DEBUG(data->m_log, CALLBACK_NS, "DSCURLUtils", "DSCURLDebugCallback", "Info data: \n%s", text.c_str());
    return 0;
}

// Scans for "[Name: value]" segments. For "[Authorization: Bearer x] ok", the text up to and
// including the colon is copied, " **********" is added, and copying resumes at the ']'. The
// result is "[Authorization: **********] ok".
void DSCURLUtils::MaskSensitiveInfoText(const std::string& in_text, const DSHeaderNameSet* in_names,
                                        std::string& out_text)
{
    out_text.clear();
    const DSHeaderNameSet& always = GetAlwaysMaskedHeaderNames();
    std::size_t done = 0;
    for (std::size_t open = in_text.find('['); std::string::npos != open; open = in_text.find('[', open + 1))
    {
        const std::size_t close = in_text.find_first_of("]\n", open + 1);
        const std::size_t colon = in_text.find(':', open + 1);
        // A colon after the closing ']' or newline belongs to other text, so that bracket is not a
        // name-value pair.
        if ((std::string::npos == colon) || ((std::string::npos != close) && (colon > close)))
        {
            continue;
        }
        const std::string name = in_text.substr(open + 1, colon - open - 1);
        if ((0 == always.count(name)) && ((nullptr == in_names) || (0 == in_names->count(name))))
        {
            continue;
        }
        // An unclosed value (a line cut by libcurl) is masked to the end of its line.
        const std::size_t end = (std::string::npos == close) ? in_text.size() : close;
        // Copies everything since the last masked value up to and including this colon.
        out_text.append(in_text, done, colon + 1 - done);
        out_text += " **********";
        done = end;
        // Without a close, open is set to the last index, so the next find starts at the end,
        // returns npos and ends the loop.
        open = (std::string::npos == close) ? in_text.size() - 1 : close;
    }
    // Appends what follows the last masked value, or the whole text when nothing was masked.
    out_text.append(in_text, done, std::string::npos);
}

// The URL is parsed once, then each requested part is read. After the first failure no further
// part is read, but every value is still freed. Parts read before the failure keep what was
// written to them.
bool DSCURLUtils::GetUrlParts(const std::string& in_url, unsigned int in_flags,
                              std::initializer_list<std::pair<CURLUPart, std::string*>> out_parts,
                              unsigned int in_getFlags)
{
    CURLU* url = curl_url();
    bool found = (nullptr != url) && (CURLUE_OK == curl_url_set(url, CURLUPART_URL, in_url.c_str(), in_flags));
    for (const auto& [part, text] : out_parts)
    {
        char* value = nullptr;
        found = found && (CURLUE_OK == curl_url_get(url, part, &value, in_getFlags));
        if (found)
        {
            *text = value;
        }
        curl_free(value);
    }
    curl_url_cleanup(url);
    return found;
}

// Works line by line and treats the text before the first colon as the header name, with no
// trimming. "Host: x\r\nCookie: a=b\r\n" becomes "Host: x\r\nCookie: **********\n": a masked line
// loses its value and its '\r'.
void DSCURLUtils::MaskSensitiveHeaders(const std::string& in_block, const DSHeaderNameSet* in_names,
                                       std::string& out_text)
{
    out_text.clear();
    const DSHeaderNameSet& always = GetAlwaysMaskedHeaderNames();
    std::size_t start = 0;
    // An empty block gives empty output. Every output line ends with '\n', even when the last
    // input line had none.
    while (start < in_block.size())
    {
        std::size_t end = in_block.find('\n', start);
        const bool hasLineFeed = (std::string::npos != end);
        if (!hasLineFeed)
        {
            end = in_block.size();
        }
        const std::string line = in_block.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (std::string::npos != colon)
        {
            const std::string name = line.substr(0, colon);
            if ((0 != always.count(name)) || ((nullptr != in_names) && (0 != in_names->count(name))))
            {
                out_text += name;
                out_text += ": **********\n";
                start = end + 1;
                continue;
            }
        }
        out_text += line;
        out_text += '\n';
        start = end + 1;
    }
}

// Does nothing unless error-message standardization is enabled. Otherwise it maps selected
// CURLcode values to ErrorExceptions with fixed message keys, and returns for any other code.
void DSCURLSSLUtils::CheckAndThrowStandardizedError(CURLcode in_code, const DSSSLSettings& in_settings, ILogger* in_log,
                                                    const char* in_text)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, CURL_NS, "DSCURLSSLUtils", "CheckAndThrowStandardizedError");
    if (!in_settings.m_enableErrorMessageStandardization)
    {
        return;
    }
    switch (in_code)
    {
        case CURLE_SSL_CONNECT_ERROR:
            DSSSLHelperMethods::ThrowSslConnectError(in_settings, in_text);
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
            // A receive failure becomes DSCurlRecvError only when SSL is off; with SSL on it
            // returns without throwing.
            if (!in_settings.m_isSSLEnabled)
            {
                throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSCurlRecvError");
            }
            return;
        case CURLE_SSL_CERTPROBLEM:
            throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSClientCertOrKeyFileLoadError");
        case CURLE_PEER_FAILED_VERIFICATION:
        {
            // A configured CA file that cannot be read, while the system trust store is not in
            // use, is reported as a missing CA instead of a verification failure.
            if (!in_settings.m_useSystemTrustStore && !in_settings.m_trustedCerts.empty() &&
                (0 != access(in_settings.m_trustedCerts.c_str(), R_OK)))
            {
                throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSSslNoCaError");
            }
            // Why a revocation list was missing belongs to the text of that failure.
            const bool crlMissing = (X509_V_ERR_UNABLE_TO_GET_CRL == in_settings.m_lastVerificationError) &&
                                    !in_settings.m_lastCrlError.empty();
            // libcurl's own text is used when allowed and not empty, with the CRL reason in
            // parentheses when a missing revocation list caused the failure.
            if (in_settings.m_allowSSlNewErrorMessage && (nullptr != in_text) && ('\0' != in_text[0]))
            {
                std::string text = in_text;
                if (crlMissing)
                {
                    text += " (" + in_settings.m_lastCrlError + ")";
                }
                throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSSLError", {corvo_wstring::CreateFromUTF8(text)});
            }
            // Throws with OpenSSL's verification text when an error code was recorded; otherwise
            // the generic "undetermined error." below is thrown.
            GetSslErrorMessage(in_settings);
            throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSSLError", {corvo_wstring(u"undetermined error.")});
        }
        case CURLE_SSL_CACERT_BADFILE:
            throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSCaCertsFileLoadError");
        default:
            return;
    }
}

// A recorded verification error of 0 means nothing to report, so the function returns without
// throwing.
void DSCURLSSLUtils::GetSslErrorMessage(DSSSLSettings in_settings)
{
    // The Windows chain engine does not exist here: the status is always OpenSSL's.
    if (0 == in_settings.m_lastVerificationError)
    {
        return;
    }
    // OpenSSL's fixed description of the recorded X509_V_ERR code.
    std::string text = X509_verify_cert_error_string(static_cast<long>(in_settings.m_lastVerificationError));
    if ((X509_V_ERR_UNABLE_TO_GET_CRL == in_settings.m_lastVerificationError) && !in_settings.m_lastCrlError.empty())
    {
        text += " (" + in_settings.m_lastCrlError + ")";
    }
    throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSSslErrorMessage", {corvo_wstring::CreateFromUTF8(text)});
}

// A status of 0 is treated as nothing received; every nonzero status, 4xx and 5xx included,
// returns normally.
void DSCURLSSLUtils::CheckHttpResponseStatus(long in_status)
{
    if (0 == in_status)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSCurlRecvError");
    }
}
} // namespace Corvo::DriverSupport
