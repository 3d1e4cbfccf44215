// Authentication of the requests: the bearer token of OIDC and JWT connections, the answers 401
// and 403, and the OpenID Connect browser sign-in. For the sign-in the server names a sign-in page
// and a token server in its WWW-Authenticate challenge; the page opens in the user's browser while
// the token server is polled, with a pause between polls and within a time limit, until it hands
// out a token or refuses. The token then replaces the connection's and the request runs once more.
#include "DSIException.h"
#include "ErrorException.h"
#include "GeneralUtils/DSCURLUtils.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "PRJson.h"
#include "RESTAction.h"
#include "RESTInterrupt.h"
#include "tools/ascii.h"
#include "tools/crt.h"
#include "tools/strutil.h"

#include <openssl/crypto.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace Corvo::Support;
using Corvo::DriverSupport::DSCURLSSLUtils;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "RESTAction";
// The pause between two polls of the token server, and the step in which a pause looks at the
// cancel flag and the deadline.
constexpr std::chrono::milliseconds POLL_PAUSE{1000};
constexpr std::chrono::milliseconds PAUSE_STEP{50};
// The largest answer of the token server taken (a token is a few kilobytes).
constexpr std::size_t MAX_TOKEN_ANSWER = std::size_t{1} << 20;
// The program that opens a URL in the user's preferred browser, when $BROWSER names none.
constexpr const char* DEFAULT_OPENER = "xdg-open";

using Clock = std::chrono::steady_clock;

bool IsTokenChar(char in_char)
{
    return Ascii::IsAlnum(in_char) || ((0 != in_char) && (nullptr != std::strchr("!#$%&'*+-.^_`|~", in_char)));
}

void SkipBlanks(std::string_view in_text, std::size_t& io_pos)
{
    while ((io_pos < in_text.size()) && ((' ' == in_text[io_pos]) || ('\t' == in_text[io_pos])))
    {
        ++io_pos;
    }
}

// One challenge of a WWW-Authenticate value: its scheme and its parameters (names in lower case).
struct Challenge
{
    std::string m_scheme;
    std::vector<std::pair<std::string, std::string>> m_parameters;

    const std::string* Find(std::string_view in_name) const
    {
        for (const auto& [name, value] : m_parameters)
        {
            if (name == in_name)
            {
                return &value;
            }
        }
        return nullptr;
    }
};

// Reads the challenges of one value (RFC 9110: challenge = scheme [ 1*SP ( token68 / #auth-param ) ],
// several separated by commas; a parameter value is a token or a quoted string with "\" escapes).
// Reading stops at the first thing that does not fit; what was read before it is kept.
void ParseChallenges(std::string_view in_value, std::vector<Challenge>& io_challenges)
{
    std::size_t pos = 0;
    bool inChallenge = false;
    while (pos < in_value.size())
    {
        SkipBlanks(in_value, pos);
        if ((pos < in_value.size()) && (',' == in_value[pos]))
        {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        while ((pos < in_value.size()) && IsTokenChar(in_value[pos]))
        {
            ++pos;
        }
        if (start == pos)
        {
            return;
        }
        const std::string_view token = in_value.substr(start, pos - start);
        std::size_t afterToken = pos;
        SkipBlanks(in_value, afterToken);
        const bool isParameter = inChallenge && (afterToken < in_value.size()) && ('=' == in_value[afterToken]) &&
                                 ((afterToken + 1 >= in_value.size()) || ('=' != in_value[afterToken + 1]));
        if (!isParameter)
        {
            // A new challenge; a token68 after its scheme is skipped.
            io_challenges.push_back(Challenge{std::string(token), {}});
            inChallenge = true;
            SkipBlanks(in_value, pos);
            std::size_t probe = pos;
            while ((probe < in_value.size()) && IsTokenChar(in_value[probe]))
            {
                ++probe;
            }
            std::size_t afterProbe = probe;
            SkipBlanks(in_value, afterProbe);
            const bool token68 =
                (probe > pos) && ((afterProbe >= in_value.size()) || (',' == in_value[afterProbe]) ||
                                  (('=' == in_value[afterProbe]) && (afterProbe + 1 < in_value.size()) &&
                                   ('=' == in_value[afterProbe + 1])));
            if (token68)
            {
                pos = afterProbe;
                while ((pos < in_value.size()) && ('=' == in_value[pos]))
                {
                    ++pos;
                }
            }
            continue;
        }
        pos = afterToken + 1;
        SkipBlanks(in_value, pos);
        std::string value;
        if ((pos < in_value.size()) && ('"' == in_value[pos]))
        {
            ++pos;
            bool closed = false;
            while (pos < in_value.size())
            {
                const char c = in_value[pos++];
                if ('"' == c)
                {
                    closed = true;
                    break;
                }
                if (('\\' == c) && (pos < in_value.size()))
                {
                    value += in_value[pos++];
                    continue;
                }
                value += c;
            }
            if (!closed)
            {
                return;
            }
        }
        else
        {
            // Unquoted: a token, read leniently up to the next separator.
            while ((pos < in_value.size()) && (',' != in_value[pos]) && (' ' != in_value[pos]) &&
                   ('\t' != in_value[pos]))
            {
                value += in_value[pos++];
            }
        }
        io_challenges.back().m_parameters.emplace_back(Ascii::LowerCopy(token), std::move(value));
    }
}

// Only pages of the web are opened and polled: no file, no other program's scheme.
bool IsWebUrl(const std::string& in_url)
{
    CURLU* url = curl_url();
    bool web = false;
    char* scheme = nullptr;
    if ((nullptr != url) && (CURLUE_OK == curl_url_set(url, CURLUPART_URL, in_url.c_str(), 0)) &&
        (CURLUE_OK == curl_url_get(url, CURLUPART_SCHEME, &scheme, 0)))
    {
        web = Ascii::EqualsIgnoreCase(std::string_view(scheme), std::string_view("http")) ||
              Ascii::EqualsIgnoreCase(std::string_view(scheme), std::string_view("https"));
    }
    curl_free(scheme);
    curl_url_cleanup(url);
    return web;
}

[[noreturn]] void ThrowBrowserError(const std::string& in_program, const std::string& in_reason)
{
    throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRBrowserLaunchError",
                         {corvo_wstring::CreateFromUTF8(in_program), corvo_wstring::CreateFromUTF8(in_reason)});
}

std::string BrowserProgram()
{
    // $BROWSER may list several programs separated by colons; the first is taken.
    const char* named = std::getenv("BROWSER");
    std::string program = (nullptr == named) ? std::string() : std::string(named).substr(0, std::strcspn(named, ":"));
    return program.empty() ? std::string(DEFAULT_OPENER) : program;
}
} // namespace

// What one sign-in's waits share.
struct RESTSignInPoll
{
    std::string m_body;
    // The token server refused the sign-in.
    bool m_isRefused = false;
    Clock::time_point m_start;
    // The sign-in's own time limit ("SignInTimeout"); the caller's cancel and deadlines come
    // through the interrupt.
    Clock::time_point m_deadline;
    const RESTInterrupt* m_interrupt = nullptr;
    pid_t m_browser = -1;
    std::string m_browserProgram;
};

bool RESTAction::ExtractSignInUrls(const std::vector<std::string>& in_values, std::string& out_signInUrl,
                                   std::string& out_tokenServerUrl)
{
    std::vector<Challenge> challenges;
    for (const std::string& value : in_values)
    {
        ParseChallenges(value, challenges);
    }
    for (const Challenge& challenge : challenges)
    {
        const std::string* signIn = challenge.Find("x_redirect_server");
        const std::string* tokenServer = challenge.Find("x_token_server");
        if ((nullptr != signIn) && (nullptr != tokenServer) && !signIn->empty() && !tokenServer->empty())
        {
            out_signInUrl = *signIn;
            out_tokenServerUrl = *tokenServer;
            return true;
        }
    }
    return false;
}

std::uint32_t RESTAction::HandleUnauthorized(RESTMethod in_method, RESTRequest& io_request, bool in_failOn404,
                                             const RESTResponseHeaders& in_headers, long in_status,
                                             const std::string& in_sentToken, std::size_t in_bodyStart)
{
    switch (m_settings->m_authType)
    {
        case AUTH_JWT:
            throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRInvalidAccessToken");
        case AUTH_OIDC:
            return SignInAndRepeat(in_method, io_request, in_failOn404, in_headers, in_sentToken, in_bodyStart);
        default:
            throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRAuthError",
                                 {corvo_wstring(std::to_string(in_status))});
    }
}

std::uint32_t RESTAction::SignInAndRepeat(RESTMethod in_method, RESTRequest& io_request, bool in_failOn404,
                                          const RESTResponseHeaders& in_headers, const std::string& in_sentToken,
                                          std::size_t in_bodyStart)
{
    // A cancel never waits for a user at a browser.
    if ((m_signInDepth > 0) || (REST_DELETE == in_method))
    {
        // Nor does the token a sign-in has just handed out and the server refused too: signing in
        // again would only open page after page.
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRInvalidAccessToken");
    }
    // Another statement of the connection may have signed in while this request was under way.
    const bool signedInMeanwhile = m_auth->NoteRefusedToken(in_sentToken);
    if (!signedInMeanwhile)
    {
        SignIn(in_headers, io_request);
    }
    if (nullptr != io_request.m_responseBody)
    {
        io_request.m_responseBody->resize(std::min(in_bodyStart, io_request.m_responseBody->size()));
    }
    ++m_signInDepth;
    struct DepthGuard
    {
        int& m_depth;
        ~DepthGuard() { --m_depth; }
    } guard{m_signInDepth};
    const std::uint32_t result = DoAction(in_method, io_request, in_failOn404);
    if (!signedInMeanwhile && (200 == io_request.m_status) && m_settings->m_cacheAccessToken)
    {
        m_auth->RequestTokenStore();
    }
    return result;
}

void RESTAction::SignIn(const RESTResponseHeaders& in_headers, const RESTRequest& in_request)
{
    std::string signInUrl;
    std::string tokenServerUrl;
    if (!ExtractSignInUrls(in_headers.GetAll("WWW-Authenticate"), signInUrl, tokenServerUrl))
    {
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRAuthenticationHeaderError");
    }
    if (!IsWebUrl(signInUrl) || !IsWebUrl(tokenServerUrl))
    {
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRSignInUrlNotAllowed");
    }
    RESTSignInPoll poll;
    poll.m_start = Clock::now();
    poll.m_deadline =
        poll.m_start + std::chrono::seconds(std::max<std::uint32_t>(1, m_transport.m_signInTimeoutSeconds));
    poll.m_interrupt = in_request.m_interrupt;
    CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "SignIn",
                   "The server asks for a browser sign-in; waiting for it at most %u seconds.",
                   static_cast<unsigned>(std::max<std::uint32_t>(1, m_transport.m_signInTimeoutSeconds)));

    RESTTransfer transfer(m_cookies);
    InitOauthCurlHandle(transfer, tokenServerUrl, poll);
    poll.m_browserProgram = BrowserProgram();
    poll.m_browser = m_launchBrowser(signInUrl);
    if (poll.m_browser > 0)
    {
        m_browsers.push_back(poll.m_browser);
    }
    struct ReapGuard
    {
        RESTAction* m_action;
        ~ReapGuard() { m_action->ReapBrowsers(); }
    } reap{this};

    std::string token;
    try
    {
        GetAllAccessToken(transfer, tokenServerUrl, poll, token);
    }
    catch (...)
    {
        OPENSSL_cleanse(poll.m_body.data(), poll.m_body.size());
        if (poll.m_isRefused)
        {
            // The refused token is of no further use.
            m_auth->SetAccessToken(std::string());
        }
        throw;
    }
    OPENSSL_cleanse(poll.m_body.data(), poll.m_body.size());
    if (token.empty())
    {
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRSignInNoToken");
    }
    m_auth->SetAccessToken(std::move(token));
    OPENSSL_cleanse(token.data(), token.size());
    CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "SignIn", "The browser sign-in gave an access token.");
}

pid_t RESTAction::SpawnBrowser(const std::string& in_url, ILogger* in_log)
{
    PR_LOG_ENTRANCE(in_log, CLASS_NAME);
    const std::string program = BrowserProgram();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The browser talks to the user, not through the application's standard streams, and starts
    // with the signals as a new program expects them, whatever the application blocked or ignored.
    for (const int fd : {0, 1, 2})
    {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", (0 == fd) ? O_RDONLY : O_WRONLY, 0);
    }
    // Nor does it get the application's files or libcurl's sockets, whether or not they were
    // opened close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The URL is one argument of the program: no shell ever reads it.
    std::string url = in_url;
    char* argv[] = {const_cast<char*>(program.c_str()), url.data(), nullptr};
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (0 != result)
    {
        CORVO_LOG_ERROR(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "SpawnBrowser", "Cannot start %s: %s", program.c_str(),
                        Corvo::corvo_strerror(result).c_str());
        ThrowBrowserError(program, Corvo::corvo_strerror(result));
    }
    CORVO_LOG_TRACE(in_log, PR_LOG_NAMESPACE, CLASS_NAME, "SpawnBrowser", " ----- Exiting ---- ");
    return pid;
}

void RESTAction::InitOauthCurlHandle(RESTTransfer& io_transfer, const std::string& in_url, RESTSignInPoll& io_poll)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    io_transfer.Reset(&io_poll.m_body, MAX_TOKEN_ANSWER);
    CURL* handle = io_transfer.GetHandle();
    DriverSupport::DSSSLSettings& tls = io_transfer.GetTlsSettings();
    tls = m_transport.m_sslSettings;
    tls.m_abortFlag = (nullptr != io_poll.m_interrupt) ? io_poll.m_interrupt->GetCancelFlag() : nullptr;
    const auto check = [&](CURLcode in_code) { CheckOption(in_code, tls, in_url); };
    check(curl_easy_setopt(handle, CURLOPT_URL, in_url.c_str()));
    check(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, m_transport.m_allowRedirects ? 1L : 0L));
    check(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L));
    // The sign-in handle carries no credentials, and none may go along to a host a redirect names.
    check(curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L));
    // The token travels encrypted when the connection is: a redirect never leads it to plain HTTP.
    const char* protocols = tls.m_isSSLEnabled ? "https" : "http,https";
    check(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols));
    check(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols));
    SetTlsOptions(handle, in_url, tls);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, m_transport.m_userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 60L);
    check(SetProxyOptions(handle));
    if ((nullptr != m_log) && (LOG_TRACE == m_log->GetLogLevel()))
    {
        // The token server's answers hold the token: they are logged by their size only.
        io_transfer.SetDebug(m_log, m_maskedHeaderNames, true);
    }
}

void RESTAction::GetAllAccessToken(RESTTransfer& io_transfer, const std::string& in_url, RESTSignInPoll& io_poll,
                                   std::string& out_token)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    out_token.clear();
    std::string passUrl = in_url;
    while (PollTokenServer(io_transfer, passUrl, io_poll, out_token))
    {
        // A pause between polls, in short steps that notice a cancel, a deadline and a browser
        // that could not show the page.
        const Clock::time_point end = Clock::now() + POLL_PAUSE;
        for (Clock::time_point now = Clock::now(); now < end; now = Clock::now())
        {
            CheckSignIn(io_poll);
            std::this_thread::sleep_for(std::min<Clock::duration>(PAUSE_STEP, end - now));
        }
    }
    std::erase(out_token, '\\');
}

bool RESTAction::PollTokenServer(RESTTransfer& io_transfer, std::string& io_passUrl, RESTSignInPoll& io_poll,
                                 std::string& out_token)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    OPENSSL_cleanse(io_poll.m_body.data(), io_poll.m_body.size());
    io_poll.m_body.clear();
    CheckSignIn(io_poll);
    io_transfer.Start();
    while (!io_transfer.Step(RESTAction::POLL_INTERVAL))
    {
        CheckSignIn(io_poll);
    }
    const CURLcode code = io_transfer.GetResult();
    if (CURLE_OK != code)
    {
        const std::string text = io_transfer.IsTooLarge() ? std::string("the answer is larger than 1 MiB")
                                 : ('\0' != io_transfer.GetErrorText()[0]) ? std::string(io_transfer.GetErrorText())
                                                                           : std::string(curl_easy_strerror(code));
        DSCURLSSLUtils::CheckAndThrowStandardizedError(code, io_transfer.GetTlsSettings(), m_log,
                                                       io_transfer.GetErrorText());
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRAPIErr",
                             {corvo_wstring::CreateFromUTF8(text), corvo_wstring::CreateFromUTF8(io_passUrl)});
    }
    if (io_poll.m_body.empty())
    {
        return false;
    }
    // Parsed in place, so that the one copy of the token is the body, cleansed afterwards;
    // without recursion and within the depth bound of every answer.
    io_poll.m_body.push_back('\0');
    rapidjson::Document document;
    if (ParseJsonInsitu(document, io_poll.m_body.data()).IsError() || !document.IsObject())
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError", {corvo_wstring(u"Json parsing error")});
    }
    const auto member = [&](const char* in_name) -> const rapidjson::Value* {
        const auto found = document.FindMember(in_name);
        if (document.MemberEnd() == found)
        {
            return nullptr;
        }
        if (!found->value.IsString())
        {
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError",
                                 {corvo_wstring(u"Json parsing error")});
        }
        return &found->value;
    };
    if (const rapidjson::Value* token = member("token"))
    {
        out_token.assign(token->GetString(), token->GetStringLength());
        return false;
    }
    if (const rapidjson::Value* next = member("nextUri"))
    {
        // The same address is polled again; the one named is kept for an error report.
        io_passUrl.assign(next->GetString(), next->GetStringLength());
        return true;
    }
    if (const rapidjson::Value* error = member("error"))
    {
        out_token.clear();
        io_poll.m_isRefused = true;
        throw ErrorException(
            DIAG_GENERAL_ERROR, PR_ERROR, u"PRAuthErrorWithDetail",
            {corvo_wstring::CreateFromUTF8(std::string(error->GetString(), error->GetStringLength()))});
    }
    return false;
}

void RESTAction::CheckSignIn(RESTSignInPoll& io_poll)
{
    const Clock::time_point now = Clock::now();
    if (nullptr != io_poll.m_interrupt)
    {
        if (const RESTInterrupt::Reason reason = io_poll.m_interrupt->Check(now); RESTInterrupt::NONE != reason)
        {
            io_poll.m_interrupt->Throw(reason);
        }
    }
    if (now >= io_poll.m_deadline)
    {
        throw ErrorException(
            PR_DIAG_TIMEOUT, PR_ERROR, u"PRSignInTimeout",
            {corvo_wstring(std::to_string(std::max<std::uint32_t>(1, m_transport.m_signInTimeoutSeconds)))});
    }
    // An opener that could not show the page says so by its exit status (xdg-open without a
    // desktop): waiting for a sign-in that cannot happen would only waste the time limit.
    int status = 0;
    if ((io_poll.m_browser > 0) && (io_poll.m_browser == waitpid(io_poll.m_browser, &status, WNOHANG)))
    {
        std::erase(m_browsers, io_poll.m_browser);
        io_poll.m_browser = -1;
        if (!WIFEXITED(status) || (0 != WEXITSTATUS(status)))
        {
            const std::string reason = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                         : std::string("ended by a signal");
            ThrowBrowserError(io_poll.m_browserProgram, reason);
        }
    }
}

void RESTAction::ReapBrowsers()
{
    std::erase_if(m_browsers, [](pid_t in_pid) {
        int status = 0;
        const pid_t done = waitpid(in_pid, &status, WNOHANG);
        // Ended and collected, or no longer a child of this process (the application reaped it).
        return (done == in_pid) || ((done < 0) && (ECHILD == errno));
    });
}
} // namespace Corvo::Presto
