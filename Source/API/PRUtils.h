// The driver's free-standing helpers: reading server answers (errors, warnings, the version),
// the connect-result log line and the reasons of refused logins, and facts about the process.
#pragma once

#include "ILogger.h"
#include "corvo_wstring.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Corvo::Support {
class IDiagnosticSink;
}

namespace Corvo::DriverSupport {
struct DSSSLSettingKeys;
struct DSHttpProxySettingKeys;
} // namespace Corvo::DriverSupport

namespace Corvo::Presto {
struct PRConnectionSettings;
struct PRJsonResult;

namespace PRUtils {
// A file that a connection key names and that a library opens by its path (the TLS files for
// OpenSSL, the keytab for Kerberos): a FIFO, socket or device there would hold the connect inside
// that library's open, past every time limit. Such a file is refused ("PRFileNotUsable", HY000,
// naming the key, the file and why), without waiting; a missing or unreadable file is left to the
// library's own error. A link is followed, as the library follows it.
void RequireRegularFile(const char16_t* in_key, const std::string& in_path);

// A product property that is exactly "1" (true) or "0" (false); anything else, absence included,
// gives the fallback.
bool GetProductFlag(const char16_t* in_property, bool in_fallback);

// Parses the whole text as one JSON value (depth-limited, PRJson.h); true when it is NOT a JSON
// document (out_result, when given, then tells why). Posts the server's warnings to the sink
// unless muted.
bool ParseServerResponse(const std::string& in_responseBody, rapidjson::Document& out_document,
                         const PRConnectionSettings* in_settings, Corvo::Support::ILogger* in_log,
                         Corvo::Support::IDiagnosticSink* in_warningSink, PRJsonResult* out_result = nullptr);

// A place in a statement's text as the server counts it: lines from 1 end at each LF, columns
// from 1 count characters (code points).
struct TextPosition
{
    std::uint64_t m_line = 0;
    std::uint64_t m_column = 0;
};
// Where a place in the text the server parsed lies in the application's text; none when it lies
// in words of the driver's own.
using PositionMap = std::function<std::optional<TextPosition>(const TextPosition&)>;

// The server's message with its leading "line L:C: " moved into the application's text by
// in_map, or left out when the place has no counterpart there; unchanged without a map.
std::string WithApplicationPosition(const std::string& in_message, const PositionMap* in_map);

// The members of an answer's "error" object that the driver reports, as text; a member the
// object lacks is absent.
struct ServerError
{
    std::optional<std::string> m_message;
    std::optional<std::string> m_name;
    std::optional<std::string> m_type;
    std::optional<std::string> m_code;
    bool m_hasFailureInfo = false;
    // The lines of "failureInfo"."stack", each after a line break.
    std::optional<std::string> m_stack;
};
// in_error is the "error" member; anything but an object has none of them.
ServerError ReadServerError(const rapidjson::Value& in_error);

// Logs the document's "error" and gives its text and code; true when it has no "failureInfo".
// in_positions: how the text the server parsed maps into the application's (see above).
bool ParseAndLogError(const rapidjson::Value& in_document, Corvo::Support::ILogger* in_log, std::string& out_errorText,
                      std::string& out_errorCode, const PositionMap* in_positions = nullptr);

// The answer to a statement the driver ran for itself (in_what names it), when it is no JSON or
// the server's error: logged (the error by ParseAndLogError, then in_failure with its text and
// code) under the caller's class and function; true in both cases.
bool LogFailedAnswer(const std::string& in_body, Corvo::Support::ILogger* in_log, const char* in_class,
                     const char* in_function, const char* in_what, const char* in_failure);

// "PRConnectionError" (28000) for a permission failure, else "PRQueryError".
[[noreturn]] void ParseAndThrowError(const rapidjson::Value& in_document, Corvo::Support::ILogger* in_log,
                                     bool in_truncate, const PositionMap* in_positions = nullptr);

// Throws "PRJSONParseError" naming the member when the object lacks it.
const rapidjson::Value& GetRequiredJsonMember(const rapidjson::Value& in_object, const char* in_name);

// The version text of the server: major, minor, distribution code and edition letter; false
// (outputs untouched) for a malformed text or a server older than 0.141.
bool ParseServerVersion(const std::string& in_version, std::uint32_t& out_major, std::uint32_t& out_minor,
                        std::int32_t& io_distro, std::string& io_edition, Corvo::Support::ILogger* in_log);

// The one line that tells who connected from where with what result.
void LogConnectResult(bool in_isSuccess, Corvo::Support::ILogger* in_log, const PRConnectionSettings* in_settings,
                      const std::string& in_localAddress, const std::string& in_detail);
std::string FormatConnectResult(bool in_isSuccess, Corvo::Support::LogLevel in_level,
                                const PRConnectionSettings* in_settings, const std::string& in_localAddress,
                                const std::string& in_detail, const std::string& in_hostName,
                                const std::string& in_appName);

// The reason of a refused login from the "pre" texts of an HTML error page; true when one was
// found and logged as a failed connect result.
bool LogHTMLErrorResp(const std::string& in_body, std::string& out_message, Corvo::Support::ILogger* in_log,
                      const PRConnectionSettings* in_settings, const std::string& in_localAddress);
bool LogOneHTMLErrMsg(const std::string& in_text, std::string& out_message, Corvo::Support::ILogger* in_log,
                      const PRConnectionSettings* in_settings, const std::string& in_localAddress);

bool ExtractErrorReason(std::string& io_line, std::string& out_reason);
void ExtractErrorMoreInfo(const std::string& in_text, std::string& out_info);
void RemoveTrailingChar(std::string& io_text, char in_char);

bool GetLocalHostName(std::string& out_name, Corvo::Support::ILogger* in_log);
// The file name of the running program, computed once per process.
std::string GetCallingAppName();
// Appends the identifier of the system's default time zone.
void GetSystemTimeZone(std::string& io_zone);

} // namespace PRUtils
} // namespace Corvo::Presto
