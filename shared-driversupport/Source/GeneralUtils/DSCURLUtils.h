// libcurl's own view of a connection in the connection log: the version report of the linked
// library and the debug callback, which hides secret header values before anything is logged.
#pragma once

#include "Core/DSSSLSettings.h"
#include "ILogger.h"
#include "SecretSettingKey.h"

#include <curl/curl.h>

#include <cstddef>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace Corvo::DriverSupport {
// Message component of the driver-support layer (message file "DSMessages").
inline constexpr std::int32_t DS_ERROR = 110;

// Header names compared without regard to ASCII case.
struct DSHeaderNameLess
{
    bool operator()(const std::string& in_left, const std::string& in_right) const;
};
using DSHeaderNameSet = std::set<std::string, DSHeaderNameLess>;

// The user data of the debug callback.
struct DSCURLDebugData
{
    Corvo::Support::ILogger* m_log = nullptr;
    const DSHeaderNameSet* m_maskedHeaderNames = nullptr;
    // Bodies logged by their size only.
    bool m_hideData = false;
};

class DSCURLUtils
{
public:
    // The header names whose values never reach a log, whatever the caller adds.
    static const DSHeaderNameSet& GetAlwaysMaskedHeaderNames();

    static void LogCURLVersionInfo(Corvo::Support::ILogger* in_log);

    static int DSCURLDebugCallback(CURL* in_handle, curl_infotype in_type, char* in_data, std::size_t in_size,
                                   void* in_debugData);

    // Every line "Name: value" whose name is masked (given or always masked) becomes
    // "Name: **********"; other lines stay. Lines end with a line feed.
    static void MaskSensitiveHeaders(const std::string& in_block, const DSHeaderNameSet* in_names,
                                     std::string& out_text);

    // libcurl's information text names the headers of HTTP/2 and HTTP/3 requests as "[name: value]"
    // (after "h2h3 " or "[HTTP/2] [1] "): the value of each masked name becomes "**********".
    static void MaskSensitiveInfoText(const std::string& in_text, const DSHeaderNameSet* in_names,
                                      std::string& out_text);

    // The masking rule of addresses in text of lines (Corvo::Support::MaskUrlCredentials).
    static std::string MaskUrlCredentials(std::string_view in_text) { return Support::MaskUrlCredentials(in_text); }

    // Parts of a URL as libcurl's URL API reads it with in_flags and gives them with in_getFlags
    // (CURLU_DEFAULT_PORT: the scheme's port when none is written); false when the URL cannot be
    // read or a part is missing.
    static bool GetUrlParts(const std::string& in_url, unsigned int in_flags,
                            std::initializer_list<std::pair<CURLUPart, std::string*>> out_parts,
                            unsigned int in_getFlags = 0);

    // The name of a libcurl information type; "UNKNOWN" past the table.
    static const char* GetInfoTypeName(int in_type);
};

class DSCURLSSLUtils
{
public:
    // Throws the standardised error of a failed transfer when there is one; returns otherwise.
    static void CheckAndThrowStandardizedError(CURLcode in_code, const DSSSLSettings& in_settings,
                                               Corvo::Support::ILogger* in_log, const char* in_text);

    // Throws "DSSslErrorMessage" with the text of the handshake's last verification error;
    // returns when there is none.
    static void GetSslErrorMessage(DSSSLSettings in_settings);

    // Status 0 means nothing was received.
    static void CheckHttpResponseStatus(long in_status);
};
} // namespace Corvo::DriverSupport
