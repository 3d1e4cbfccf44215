/*
 * Helpers for talking to the server and reporting on it: reading JSON answers with their warnings
 * and errors, mapping error positions back to the application's text, reading the server's version
 * string, formatting and logging connection results, pulling failure reasons out of HTML error
 * pages, and small host and product lookups. Server failures go from ParseServerResponse to
 * ParseAndLogError, which reads the "error" object through GetRequiredJsonMember and
 * ReadServerError and rewrites positions with WithApplicationPosition; ParseAndThrowError and
 * LogFailedAnswer build on it. HTML pages go from LogHTMLErrorResp to LogOneHTMLErrMsg, which runs
 * ExtractErrorReason and then ExtractErrorMoreInfo on the same line and reports through
 * LogConnectResult.
 */
#include "PRUtils.h"

#include "Core/DSConnectionUtils.h"

#include "ErrorException.h"
#include "IDiagnosticSink.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "Product/DSProductHelper.h"
#include "PRJson.h"
#include "tools/strutil.h"
#include "tools/sysutil.h"

#include <expat.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

using namespace Corvo::Support;

namespace Corvo::Presto::PRUtils {
namespace {
constexpr const char* CLASS_NAME = "PRUtils";
constexpr const char* BLANKS = " \v\n\t\r\f";

// Strings come back whole, using the stored length so embedded NUL characters are kept; integers
// become decimal text, tried as signed first; any other type, such as a double, boolean or null,
// yields an empty string.
std::string MemberText(const rapidjson::Value& in_value)
{
    if (in_value.IsString())
    {
        return std::string(in_value.GetString(), in_value.GetStringLength());
    }
    if (in_value.IsInt64())
    {
        return std::to_string(in_value.GetInt64());
    }
    if (in_value.IsUint64())
    {
        return std::to_string(in_value.GetUint64());
    }
    return std::string();
}

// An optional "+" and decimal digits that fit in 32 unsigned bits.
bool ParseUInt32(const std::string& in_text, std::uint32_t& out_value)
{
    // A lone "+" and the empty string are refused. The bound is checked after each digit, so value
    // is at most UINT32_MAX before the next multiply and value * 10 + 9 cannot overflow 64 bits;
    // "4294967296" fails on its last digit.
    std::size_t position = ((!in_text.empty()) && ('+' == in_text[0])) ? 1 : 0;
    if (position >= in_text.size())
    {
        return false;
    }
    std::uint64_t value = 0;
    for (; position < in_text.size(); ++position)
    {
        const char c = in_text[position];
        if ((c < '0') || (c > '9'))
        {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX)
        {
            return false;
        }
    }
    out_value = static_cast<std::uint32_t>(value);
    return true;
}

bool IsAsciiLetter(char in_char)
{
    return ((in_char >= 'a') && (in_char <= 'z')) || ((in_char >= 'A') && (in_char <= 'Z'));
}

bool IsDigit(char in_char)
{
    return (in_char >= '0') && (in_char <= '9');
}

// An all-blank text becomes empty; BLANKS also covers vertical tab and form feed.
void Strip(std::string& io_text)
{
    const std::size_t start = io_text.find_first_not_of(BLANKS);
    if (std::string::npos == start)
    {
        io_text.clear();
        return;
    }
    io_text.erase(0, start);
    io_text.erase(io_text.find_last_not_of(BLANKS) + 1);
}

// Names are padded to five characters and indexed by the level's value; a level outside
// LOG_MIN..LOG_MAX gives null, which FormatConnectResult treats as no level.
const char* LevelName(LogLevel in_level)
{
    static constexpr const char* NAMES[] = {"OFF  ", "FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};
    static_assert(std::size(NAMES) == LOG_MAX + 1);
    return ((in_level >= LOG_MIN) && (in_level <= LOG_MAX)) ? NAMES[in_level] : nullptr;
}

// What the HTML page parser keeps while it runs.
struct PageParser
{
    // Stripped, non-empty texts of finished pre elements, in document order.
    std::vector<std::string> m_texts;
    // Name of the element opened most recently, cleared at every end tag.
    std::string m_element;
    // Text gathered so far for the current pre element.
    std::string m_text;
};

void XMLCALL OnStart(void* in_user, const XML_Char* in_name, const XML_Char**)
{
    // Only the latest start tag is remembered, so text after a child element opened inside a pre
    // is not gathered.
    static_cast<PageParser*>(in_user)->m_element = in_name;
}

void XMLCALL OnText(void* in_user, const XML_Char* in_text, int in_length)
{
    PageParser* parser = static_cast<PageParser*>(in_user);
    // Expat may deliver one element's text in several pieces, so they are appended until OnEnd.
    if ((in_length > 0) && EqualsIgnoreCase(parser->m_element, "pre"))
    {
        parser->m_text.append(in_text, static_cast<std::size_t>(in_length));
    }
}

void XMLCALL OnEnd(void* in_user, const XML_Char*)
{
    PageParser* parser = static_cast<PageParser*>(in_user);
    if (EqualsIgnoreCase(parser->m_element, "pre"))
    {
        // Any end tag clears the gathered text, so a text is kept only when the pre closes while
        // it is still the latest element.
        std::string text = parser->m_text;
        Strip(text);
        if (!text.empty())
        {
            parser->m_texts.push_back(text);
        }
    }
    parser->m_element.clear();
    parser->m_text.clear();
}
} // namespace

const rapidjson::Value& GetRequiredJsonMember(const rapidjson::Value& in_object, const char* in_name)
{
    // A non-object value and a missing member both throw PRJSONParseError naming the member, so
    // the caller can read the returned member without checking for it.
    if (in_object.IsObject())
    {
        const auto found = in_object.FindMember(in_name);
        if (in_object.MemberEnd() != found)
        {
            return found->value;
        }
    }
    throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError",
                         {corvo_wstring::CreateFromUTF8(std::string(in_name) + " member not found.")});
}

bool ParseServerResponse(const std::string& in_responseBody, rapidjson::Document& out_document,
                         const PRConnectionSettings* in_settings, ILogger* in_log,
                         Corvo::Support::IDiagnosticSink* in_warningSink, PRJsonResult* out_result)
{
    // The return value is true only when the body is not valid JSON; the parse result is copied to
    // out_result whether or not parsing failed.
    const PRJsonResult parsed = ParseJson(out_document, in_responseBody.data(), in_responseBody.size());
    if (nullptr != out_result)
    {
        *out_result = parsed;
    }
    if (parsed.IsError())
    {
        return true;
    }
    // Warnings are posted only with settings that enable them, a sink and a JSON object at the
    // top; otherwise a parsed answer returns false without reading warnings.
    if ((nullptr == in_settings) || !in_settings->m_enableWarnings || (nullptr == in_warningSink) ||
        !out_document.IsObject())
    {
        return false;
    }
    const auto warnings = out_document.FindMember("warnings");
    if ((out_document.MemberEnd() == warnings) || !warnings->value.IsArray())
    {
        return false;
    }
    // Each object in "warnings" posts one warning, even when none of its members could be read and
    // the text is empty; entries that are not objects are skipped. A full entry gives "[Warning
    // Code]: 5 [Warning Code Name]: N [Warning Message]: M".
    for (const rapidjson::Value& warning : warnings->value.GetArray())
    {
        std::string text;
        if (!warning.IsObject())
        {
            continue;
        }
        const auto code = warning.FindMember("warningCode");
        if ((warning.MemberEnd() != code) && code->value.IsObject())
        {
            const auto number = code->value.FindMember("code");
            if (code->value.MemberEnd() != number)
            {
                if (number->value.IsInt64())
                {
                    text += "[Warning Code]: " + std::to_string(number->value.GetInt64()) + " ";
                }
                else
                {
                    CORVO_LOG_WARNING(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseServerResponse",
                                      "Unknown error occurred while retrieving warning code.");
                }
            }
            const auto name = code->value.FindMember("name");
            if (code->value.MemberEnd() != name)
            {
                if (name->value.IsString())
                {
                    text += "[Warning Code Name]: " + MemberText(name->value) + " ";
                }
                else
                {
                    CORVO_LOG_WARNING(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseServerResponse",
                                      "Unknown error occurred while retrieving warning code name.");
                }
            }
        }
        const auto message = warning.FindMember("message");
        if (warning.MemberEnd() != message)
        {
            if (message->value.IsString())
            {
                text += "[Warning Message]: " + MemberText(message->value);
            }
            else
            {
                CORVO_LOG_WARNING(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseServerResponse",
                                  "Unknown error occurred while retrieving warning message.");
            }
        }
        in_warningSink->PostWarning(PR_DIAG_WARNING, PR_ERROR, corvo_wstring(u"PRServerResponseWarning"),
                                    {corvo_wstring::CreateFromUTF8(text)}, -1, -1);
    }
    return false;
}

std::string WithApplicationPosition(const std::string& in_message, const PositionMap* in_map)
{
    // The server's form: "line 3:14: Column 'x' cannot be resolved".
    constexpr std::string_view LINE = "line ";
    // A missing or empty map, or a message not starting with "line ", is returned unchanged.
    if ((nullptr == in_map) || !*in_map || (0 != in_message.compare(0, LINE.size(), LINE)))
    {
        return in_message;
    }
    const char* end = in_message.data() + in_message.size();
    TextPosition position;
    // Anything other than digits, ":", digits and ": " in that order leaves the message as it was.
    const auto [colon, lineError] = std::from_chars(in_message.data() + LINE.size(), end, position.m_line);
    if ((std::errc() != lineError) || (colon == end) || (':' != *colon))
    {
        return in_message;
    }
    const auto [next, columnError] = std::from_chars(colon + 1, end, position.m_column);
    if ((std::errc() != columnError) || (end - next < 2) || (':' != next[0]) || (' ' != next[1]))
    {
        return in_message;
    }
    const std::string rest(next + 2, end);
    const std::optional<TextPosition> mapped = (*in_map)(position);
    if (!mapped)
    {
        return rest;
    }
    return std::string(LINE) + std::to_string(mapped->m_line) + ":" + std::to_string(mapped->m_column) + ": " + rest;
}

ServerError ReadServerError(const rapidjson::Value& in_error)
{
    // Each text field is absent when its member is missing, and holds an empty string when the
    // member is present but neither a string nor an integer.
    ServerError error;
    if (!in_error.IsObject())
    {
        return error;
    }
    const auto text = [&in_error](const char* in_name) -> std::optional<std::string> {
        const auto found = in_error.FindMember(in_name);
        return (in_error.MemberEnd() == found) ? std::nullopt : std::optional<std::string>(MemberText(found->value));
    };
    error.m_message = text("message");
    error.m_name = text("errorName");
    error.m_type = text("errorType");
    error.m_code = text("errorCode");
    const auto failureInfo = in_error.FindMember("failureInfo");
    // m_hasFailureInfo records only that the member exists; m_stack is set only when failureInfo
    // is an object holding "stack", each array entry prefixed by a line feed, and a non-array
    // stack gives an empty string.
    error.m_hasFailureInfo = (in_error.MemberEnd() != failureInfo);
    if (error.m_hasFailureInfo && failureInfo->value.IsObject())
    {
        const auto stack = failureInfo->value.FindMember("stack");
        if (failureInfo->value.MemberEnd() != stack)
        {
            std::string lines;
            if (stack->value.IsArray())
            {
                for (const rapidjson::Value& line : stack->value.GetArray())
                {
                    lines += "\n" + MemberText(line);
                }
            }
            error.m_stack = std::move(lines);
        }
    }
    return error;
}

bool ParseAndLogError(const rapidjson::Value& in_document, ILogger* in_log, std::string& out_errorText,
                      std::string& out_errorCode, const PositionMap* in_positions)
{
    const ServerError error = ReadServerError(GetRequiredJsonMember(in_document, "error"));
    // Throws PRJSONParseError for a member the answer lacked; in the branch without failureInfo
    // the error is logged before errorCode is required.
    const auto required = [](const std::optional<std::string>& in_value, const char* in_name) {
        if (!in_value)
        {
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError",
                                 {corvo_wstring::CreateFromUTF8(std::string(in_name) + " member not found.")});
        }
        return *in_value;
    };
    // Without failureInfo, the text joins whichever of message, name and type are present, each
    // with a leading space, as in " Message: m Name: n Type: t", and true is returned.
    if (!error.m_hasFailureInfo)
    {
        std::string text;
        if (error.m_message)
        {
            text += " Message: " + WithApplicationPosition(*error.m_message, in_positions);
        }
        if (error.m_name)
        {
            text += " Name: " + *error.m_name;
        }
        if (error.m_type)
        {
            text += " Type: " + *error.m_type;
        }
        CORVO_LOG_ERROR(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseAndLogError", "%s", text.c_str());
        out_errorCode = required(error.m_code, "errorCode");
        out_errorText = text;
        return true;
    }
    // With failureInfo, stack and message are both required; the stack goes only to the log,
    // out_errorText gets the message alone, and false is returned.
    const std::string stack = required(error.m_stack, "stack");
    const std::string message = WithApplicationPosition(required(error.m_message, "message"), in_positions);
    CORVO_LOG_ERROR(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseAndLogError", "%s : %s", message.c_str(),
                    stack.c_str());
    out_errorCode = required(error.m_code, "errorCode");
    out_errorText = message;
    return false;
}

bool LogFailedAnswer(const std::string& in_body, ILogger* in_log, const char* in_class, const char* in_function,
                     const char* in_what, const char* in_failure)
{
    rapidjson::Document document;
    PRJsonResult parsed;
    // With no settings and no sink, ParseServerResponse only parses and posts nothing.
    if (ParseServerResponse(in_body, document, nullptr, in_log, nullptr, &parsed))
    {
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, in_class, in_function,
                        "Error parsing server response for %s. Error code: %d", in_what, parsed.GetCode());
        // An unreadable body counts as a failed answer.
        return true;
    }
    // Valid JSON without an "error" member is not a failure, and false tells the caller so.
    if (!document.IsObject() || !document.HasMember("error"))
    {
        return false;
    }
    std::string text;
    std::string code;
    // ParseAndLogError can still throw PRJSONParseError when the error object lacks a member it
    // requires.
    ParseAndLogError(document, in_log, text, code);
    CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, in_class, in_function, "%s\n\tError message: %s.\n\tError code: %s",
                    in_failure, text.c_str(), code.c_str());
    return true;
}

// Always throws. An error without failureInfo whose text contains PERMISSION_DENIED, for example
// as its name, becomes an authorization error carrying that text; every other error becomes
// PRQueryError with the text and the error code.
void ParseAndThrowError(const rapidjson::Value& in_document, ILogger* in_log, bool, const PositionMap* in_positions)
{
    std::string text;
    std::string code;
    const bool withoutFailureInfo = ParseAndLogError(in_document, in_log, text, code, in_positions);
    if (withoutFailureInfo && (std::string::npos != text.find("PERMISSION_DENIED")))
    {
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRConnectionError",
                             {corvo_wstring::CreateFromUTF8(text)});
    }
    throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRQueryError",
                         {corvo_wstring::CreateFromUTF8(text), corvo_wstring::CreateFromUTF8(code)});
}

bool ParseServerVersion(const std::string& in_version, std::uint32_t& out_major, std::uint32_t& out_minor,
                        std::int32_t& io_distro, std::string& io_edition, ILogger* in_log)
{
    PR_LOG_ENTRANCE(in_log, CLASS_NAME);
    // Logs the whole version string and reports failure; shared by every malformed case below.
    const auto malformed = [&]() {
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseServerVersion",
                        "Malformed server version string: %s.", in_version.c_str());
        return false;
    };
    if (in_version.empty())
    {
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseServerVersion",
                        "Malformed server version string. Empty string.");
        return false;
    }
    const std::size_t dot = in_version.find('.');
    // A leading dot, as in ".5", or a trailing one, as in "1.", is malformed.
    if ((0 == dot) || ((std::string::npos != dot) && (dot + 1 == in_version.size())))
    {
        return malformed();
    }
    std::uint32_t major = 0;
    // With no dot, substr(0, npos) is the whole string, so "351" gives major 351, and a suffix
    // such as "351-e" fails here since ParseUInt32 takes digits only.
    if (!ParseUInt32(in_version.substr(0, dot), major))
    {
        return malformed();
    }
    // Without a dot, rest is the whole string again and minor stays 0; the digit count then only
    // marks where a suffix would start.
    const std::string rest = (std::string::npos == dot) ? in_version : in_version.substr(dot + 1);
    std::size_t digits = 0;
    while ((digits < rest.size()) && IsDigit(rest[digits]))
    {
        ++digits;
    }
    if (0 == digits)
    {
        return malformed();
    }
    std::uint32_t minor = 0;
    if ((std::string::npos != dot) && !ParseUInt32(rest.substr(0, digits), minor))
    {
        return malformed();
    }
    // A minor below the major, as for "351" (0 below 351) or "10.2", is the foundation form and
    // returns without reading any suffix.
    if (minor < major)
    {
        out_major = major;
        out_minor = minor;
        io_distro = DISTRO_FOUNDATION;
        return true;
    }
    // "0.140" is refused here and "0.141" accepted.
    if ((0 == major) && (minor <= 140))
    {
        CORVO_LOG_DEBUG(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseServerVersion",
                        "Specified server version %s is less than the minimum supported server version 0.141.",
                        in_version.c_str());
        return false;
    }
    out_major = major;
    out_minor = minor;
    // "0.215" has no suffix and is the community form.
    const std::string after = rest.substr(digits);
    if (after.empty())
    {
        io_distro = DISTRO_COMMUNITY;
        return true;
    }
    // The suffix is scanned past digits and dots; "-t" or "-e" not followed by a letter, as in
    // "0.215-e" or "0.215-t1", sets that letter as the edition. Any other character, as in
    // "0.215-SNAPSHOT", or a suffix of only digits and dots, as in "0.215.1", returns true with
    // io_distro and io_edition as the caller passed them.
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        const char c = after[i];
        if (IsDigit(c) || ('.' == c))
        {
            continue;
        }
        if ('-' != c)
        {
            return true;
        }
        if ((i + 1 < after.size()) && (('t' == after[i + 1]) || ('e' == after[i + 1])) &&
            ((i + 2 == after.size()) || !IsAsciiLetter(after[i + 2])))
        {
            io_edition = std::string(1, after[i + 1]);
            io_distro = DISTRO_NIMBUSWAY;
            return true;
        }
    }
    return true;
}

std::string FormatConnectResult(bool in_isSuccess, LogLevel in_level, const PRConnectionSettings* in_settings,
                                const std::string& in_localAddress, const std::string& in_detail,
                                const std::string& in_hostName, const std::string& in_appName)
{
    // The 19 characters of this pattern fit the zeroed 32-byte buffer.
    char timeText[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    std::strftime(timeText, sizeof(timeText), "%Y-%m-%d %H:%M:%S", &local);
    std::string line = timeText;
    if (!in_hostName.empty())
    {
        line += " " + in_hostName;
    }
    // The application name is left out when empty or "Unknown"; the level name is left out when
    // LevelName gives null.
    if (!in_appName.empty() && !EqualsIgnoreCase(in_appName, "Unknown"))
    {
        line += " " + in_appName;
    }
    if (const char* level = LevelName(in_level))
    {
        line += " ";
        line += level;
    }
    // in_settings must not be null. An auth type outside AUTH_TYPE_NAMES leaves an empty field
    // between the two colons. A line looks like "TIME host app INFO :AUTH:
    // user=u|catalog=c|ip_address=Unknown|result=failure|msg=...".
    const std::int32_t auth = in_settings->m_authType;
    line += ":";
    line +=
        ((auth >= 0) && (auth < static_cast<std::int32_t>(std::size(AUTH_TYPE_NAMES)))) ? AUTH_TYPE_NAMES[auth] : "";
    line += ":";
    line += " user=" + in_settings->m_uid;
    line += "|catalog=" + in_settings->m_catalog;
    line += "|ip_address=" + (in_localAddress.empty() ? std::string("Unknown") : in_localAddress);
    line += std::string("|result=") + (in_isSuccess ? "success" : "failure");
    if (!in_detail.empty())
    {
        line += "|" + in_detail;
    }
    return line;
}

void LogConnectResult(bool in_isSuccess, ILogger* in_log, const PRConnectionSettings* in_settings,
                      const std::string& in_localAddress, const std::string& in_detail)
{
    PR_LOG_ENTRANCE(in_log, CLASS_NAME);
    // Returns before the host-name and process lookups when INFO messages would not be logged.
    if (!Impl::ShouldLog(in_log, LOG_INFO))
    {
        return;
    }
    std::string host;
    GetLocalHostName(host, in_log);
    // The level written into the line is the logger's own level, or OFF without a logger, not the
    // INFO level of this message.
    const std::string line = FormatConnectResult(in_isSuccess, (nullptr == in_log) ? LOG_OFF : in_log->GetLogLevel(),
                                                 in_settings, in_localAddress, in_detail, host, GetCallingAppName());
    CORVO_LOG_INFO(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "LogConnectResult", "\n%s", line.c_str());
}

bool LogHTMLErrorResp(const std::string& in_body, std::string& out_message, ILogger* in_log,
                      const PRConnectionSettings* in_settings, const std::string& in_localAddress)
{
    PR_LOG_ENTRANCE(in_log, CLASS_NAME);
    if (in_body.empty())
    {
        return false;
    }
    PageParser page;
    // The unique_ptr frees the parser through XML_ParserFree on every return path.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                         &XML_ParserFree);
    if (!parser)
    {
        return false;
    }
    XML_SetUserData(parser.get(), &page);
    XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser.get(), &OnText);
    // The whole body is parsed in one final call; a body Expat cannot parse as XML yields false
    // and logs nothing.
    if (XML_STATUS_OK != XML_Parse(parser.get(), in_body.data(), static_cast<int>(in_body.size()), 1))
    {
        return false;
    }
    // The first pre text that yields a reason wins; the rest are not examined.
    for (const std::string& text : page.m_texts)
    {
        if (LogOneHTMLErrMsg(text, out_message, in_log, in_settings, in_localAddress))
        {
            return true;
        }
    }
    return false;
}

bool LogOneHTMLErrMsg(const std::string& in_text, std::string& out_message, ILogger* in_log,
                      const PRConnectionSettings* in_settings, const std::string& in_localAddress)
{
    // Only the first line is read; ExtractErrorReason cuts it down to what follows the reason, and
    // ExtractErrorMoreInfo reads that remainder.
    std::string line = in_text.substr(0, in_text.find('\n'));
    std::string reason;
    if (!ExtractErrorReason(line, reason))
    {
        return false;
    }
    std::string info;
    ExtractErrorMoreInfo(line, info);
    // The line "Exception: Invalid credentials; LDAP: error code 7 - Bad password]" gives
    // "msg=Invalid credentials|more_info=Bad password"; an empty reason becomes "Unknown reason".
    out_message = "msg=" + (reason.empty() ? std::string("Unknown reason") : reason);
    if (!info.empty())
    {
        out_message += "|more_info=" + info;
    }
    LogConnectResult(false, in_log, in_settings, in_localAddress, out_message);
    return true;
}

bool ExtractErrorReason(std::string& io_line, std::string& out_reason)
{
    // The phrases are tried in list order, and the first one found sets the position wherever it
    // lies in the line; only when none occurs does the text after the last "Exception:" serve.
    static constexpr const char* PHRASES[] = {"Invalid credentials", "Unauthorized user",
                                              "not a member of the authorized group", "Malformed decoded credentials"};
    std::size_t position = std::string::npos;
    bool notMember = false;
    for (const char* phrase : PHRASES)
    {
        position = io_line.find(phrase);
        if (std::string::npos != position)
        {
            notMember = (0 == std::strcmp(phrase, PHRASES[2]));
            break;
        }
    }
    if (std::string::npos == position)
    {
        const std::size_t exception = io_line.rfind("Exception:");
        if (std::string::npos == exception)
        {
            return false;
        }
        position = exception + std::strlen("Exception:");
    }
    // For the not-a-member phrase the reason is fixed as "Unauthorized user" and the whole line,
    // with leading blanks removed, is kept as the remainder.
    if (notMember)
    {
        const std::size_t start = io_line.find_first_not_of("\t\n\v\f\r ");
        io_line = (std::string::npos == start) ? std::string() : io_line.substr(start);
        out_reason = "Unauthorized user";
        return true;
    }
    while ((position < io_line.size()) && (nullptr != std::strchr("\t\n\v\f\r ", io_line[position])))
    {
        ++position;
    }
    std::size_t end = position;
    // The reason is the run of letters and spaces after the blanks, so it stops at the first digit
    // or punctuation mark; the line becomes everything after that run.
    while ((end < io_line.size()) && (IsAsciiLetter(io_line[end]) || (' ' == io_line[end])))
    {
        ++end;
    }
    out_reason = io_line.substr(position, end - position);
    io_line = io_line.substr(end);
    return true;
}

void ExtractErrorMoreInfo(const std::string& in_text, std::string& out_info)
{
    if (in_text.empty())
    {
        return;
    }
    const auto nextLetter = [&in_text](std::size_t in_from) {
        while ((in_from < in_text.size()) && !IsAsciiLetter(in_text[in_from]))
        {
            ++in_from;
        }
        return in_from;
    };
    // The scan starts at the first letter, so leading punctuation such as "[" or ";" is dropped
    // and a leading "Message:" is stepped over; 8 and 5 are the lengths of "Message:" and "LDAP:".
    std::size_t position = nextLetter(0);
    if (StartsWithIgnoreCase(std::string_view(in_text).substr(position), "Message:"))
    {
        position = nextLetter(position + 8);
    }
    std::size_t start = position;
    if (StartsWithIgnoreCase(std::string_view(in_text).substr(position), "LDAP:"))
    {
        const std::size_t after = nextLetter(position + 5);
        std::string upper = in_text.substr(after);
        StringToLower(upper);
        // The search runs on a lowercased copy starting at after, so code is an offset from after,
        // which the index below adds back.
        const std::size_t code = upper.find("error code");
        if (std::string::npos != code)
        {
            std::size_t p = after + code + std::strlen("error code");
            while ((p < in_text.size()) && ((' ' == in_text[p]) || IsDigit(in_text[p])))
            {
                ++p;
            }
            // The text after the dash and its spaces begins the info; without a dash the info
            // keeps the "LDAP:" prefix and everything after it.
            if ((p < in_text.size()) && ('-' == in_text[p]))
            {
                ++p;
                while ((p < in_text.size()) && (' ' == in_text[p]))
                {
                    ++p;
                }
                start = p;
            }
        }
    }
    std::string info = in_text.substr(std::min(start, in_text.size()));
    const std::size_t last = info.find_last_not_of(BLANKS);
    info.erase((std::string::npos == last) ? 0 : last + 1);
    // One "]" and then one "." are removed from the end, so "Bad password.]" becomes "Bad
    // password".
    RemoveTrailingChar(info, ']');
    RemoveTrailingChar(info, '.');
    out_info = info;
}

void RemoveTrailingChar(std::string& io_text, char in_char)
{
    if (!io_text.empty() && (in_char == io_text.back()))
    {
        io_text.pop_back();
    }
}

bool GetLocalHostName(std::string& out_name, ILogger* in_log)
{
    PR_LOG_ENTRANCE(in_log, CLASS_NAME);
    char buffer[1024] = {};
    // One byte is kept back so the zeroed buffer ends in a NUL even when gethostname truncates
    // without writing one.
    if (0 != gethostname(buffer, sizeof(buffer) - 1))
    {
        CORVO_LOG_INFO(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "GetLocalHostName", "Unable to obtain local host name.");
        return false;
    }
    out_name = buffer;
    CORVO_LOG_INFO(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "GetLocalHostName", "Local host name obtained: %s",
                   out_name.c_str());
    return true;
}

std::string GetCallingAppName()
{
    static std::once_flag once;
    static std::string name;
    // call_once runs the lookup once per process even when threads call concurrently; later calls
    // return the stored name.
    std::call_once(once, [] {
        char path[PATH_MAX + 1] = {};
        // readlink writes no terminating NUL, so its returned length bounds the copy; a failure
        // leaves the name empty.
        const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
        std::string text = (length > 0) ? std::string(path, static_cast<std::size_t>(length)) : std::string();
        if (!text.empty() && !EqualsIgnoreCase(text, "Unknown"))
        {
            // The name is the part after the last "/" or "\"; a path ending in a separator is kept
            // whole.
            const std::size_t slash = text.find_last_of("/\\");
            if ((std::string::npos != slash) && (slash + 1 < text.size()))
            {
                text = text.substr(slash + 1);
            }
        }
        name = text;
    });
    return name;
}

void GetSystemTimeZone(std::string& io_zone)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!zone)
    {
        return;
    }
    icu::UnicodeString id;
    zone->getID(id);
    std::string utf8;
    id.toUTF8String(utf8);
    // Appends to io_zone rather than replacing it; when ICU gives no default zone the string is
    // left unchanged.
    io_zone += utf8;
}

bool GetProductFlag(const char16_t* in_property, bool in_fallback)
{
    const std::string value =
        Corvo::DriverSupport::DSProductHelper::GetProductInfoValue(corvo_wstring(in_property)).GetAsUTF8();
    // Only the exact texts "1" and "0" decide; anything else, an empty value included, gives
    // in_fallback.
    if ("1" == value)
    {
        return true;
    }
    if ("0" == value)
    {
        return false;
    }
    return in_fallback;
}
void RequireRegularFile(const char16_t* in_key, const std::string& in_path)
{
    std::string refusal;
    const int fd = corvo_open_regular(in_path.c_str(), O_RDONLY, 0, CORVO_OPEN_FOLLOW_LINK, &refusal);
    // On success the descriptor is closed at once, since only the check that the file opens is
    // needed.
    if (fd >= 0)
    {
        close(fd);
        return;
    }
    // A failed open throws only when corvo_open_regular filled in a refusal; with an empty refusal
    // the call returns quietly.
    if (!refusal.empty())
    {
        throw ErrorException(
            DIAG_GENERAL_ERROR, PR_ERROR, u"PRFileNotUsable",
            {corvo_wstring(in_key), corvo_wstring::CreateFromUTF8(in_path), corvo_wstring::CreateFromUTF8(refusal)});
    }
}

} // namespace Corvo::Presto::PRUtils
