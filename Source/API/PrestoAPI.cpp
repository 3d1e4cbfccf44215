/*
 * Sends statements and their follow-up requests to the server over HTTP and keeps the connection's
 * session in step with the server's answers. BuildRequest turns a statement into a request whose
 * headers come from one snapshot of the shared PRSessionState. RunWithRetry sends it through the
 * RESTAction, repeats it while the server is overloaded or a page's transfer broke, and then
 * writes the answer's session headers back into that same state, so the next BuildRequest sees
 * them. Execute and ExecuteTestQuery submit statements, GetNext reads the following pages, and
 * Cancel and ClearPendingQuery end queries in the background. m_isConnectResultLogged keeps the
 * successful connect line to one per object.
 */
#include "PrestoAPI.h"

#include "GeneralUtils/DSErrorUtils.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "PRSessionState.h"
#include "PRJson.h"
#include "PRSqlLexer.h"
#include "PRUtils.h"
#include "tools/strutil.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace Corvo::Support;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PrestoAPI";
// Sent joined with commas in the X-Trino-Client-Capabilities header; with this single entry the
// header value is just "PARAMETRIC_DATETIME".
constexpr const char* CLIENT_CAPABILITIES[] = {"PARAMETRIC_DATETIME"};
constexpr const char* DEFAULT_SOURCE = "nimbusway-odbc";
// The default content type of a request; BuildRequest replaces it with SQL_CONTENT_TYPE when the
// body is the bare SQL text rather than JSON.
constexpr const char* JSON_CONTENT_TYPE = "*/*";
constexpr const char* SQL_CONTENT_TYPE = "text/plain; charset=utf-8";
constexpr const char* ACCEPT_TYPE = "application/json, text/html";
// The status that Cancel and ClearPendingQuery log as success; any other answered status is logged
// as an error, and -1 means no answer.
constexpr std::uint32_t CANCEL_SUCCESS = 204;
// The fixed pause between answers of an overloaded server, and the first pause after a broken
// transfer.
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(50);
// The cap of the doubling pause after broken transfers: 50, 100, 200, 400, 800, then 1000 ms for
// every further attempt.
constexpr auto MAX_FAILURE_PAUSE = std::chrono::milliseconds(1000);

// Gives the en-US text of an error for log lines; a lookup that throws or finds an empty message
// falls back to the unformatted text, so that logging a failure cannot fail on the message lookup.
std::string ErrorTextEnUs(const ErrorException& in_error)
{
    try
    {
        std::string message = DriverSupport::GetErrorMessageEnUs(in_error);
        if (!message.empty())
        {
            return message;
        }
    }
    catch (...)
    {}
    // No message file: the text that needs none.
    return in_error.ToUnformattedString().GetAsUTF8();
}

// Failures of the transfer itself that another attempt may not meet.
bool IsTransientFailure(int in_code)
{
    // in_code is read as libcurl's CURLcode; any code not listed here, such as a TLS or
    // name-resolution failure, is not retried.
    switch (static_cast<CURLcode>(in_code))
    {
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

// The pause between attempts; a cancel or a passed deadline ends the retries at once. It sleeps
// in slices with a look at the interrupt after each, so a cancel never waits out a long pause.
void PauseBeforeRetry(const RESTRequest& in_request, std::chrono::milliseconds in_pause = RETRY_PAUSE)
{
    // The interrupt is checked before the time, so a stopped request throws even when the pause is
    // zero; a 50 ms pause sleeps 20, 20 and 10 ms and checks the interrupt once more before
    // returning.
    constexpr std::chrono::steady_clock::duration SLICE = std::chrono::milliseconds(20);
    const std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + in_pause;
    for (;;)
    {
        if (nullptr != in_request.m_interrupt)
        {
            in_request.m_interrupt->ThrowIfStopped();
        }
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (now >= until)
        {
            return;
        }
        std::this_thread::sleep_for(std::min(SLICE, until - now));
    }
}

// Whether an answered status is asked again: a submission only on 503, any other request on 502,
// 503 and 504. A submission's 502 or 504 is not repeated and is turned into an error after the
// loop of RunWithRetry.
bool IsRetried(std::uint32_t in_status, bool in_submission)
{
    if (in_submission)
    {
        return 503 == in_status;
    }
    return (502 == in_status) || (503 == in_status) || (504 == in_status);
}

} // namespace

// in_settings is dereferenced here to build the RESTAction, so it must not be null.
PrestoAPI::PrestoAPI(ILogger* in_log, const PRConnectionSettings* in_settings, PRSessionState* in_session,
                     RESTAuthState* in_auth)
    : m_log(in_log), m_settings(in_settings), m_session(in_session),
      m_restAction(std::make_unique<RESTAction>(in_settings->m_transport, in_settings, in_auth, in_log))
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
}

PrestoAPI::~PrestoAPI() = default;

std::string PrestoAPI::PercentEncode(const std::string& in_text)
{
    std::string encoded;
    RESTAction::Encode(in_text, encoded);
    return encoded;
}

// A '+' becomes a space before libcurl decodes each %XX sequence, so "a+b%3D1" gives "a b=1". The
// length from curl is used to build the result, so decoded NUL bytes are kept; a null result is
// treated as a failed allocation.
std::string PrestoAPI::PercentDecode(const std::string& in_text)
{
    std::string plus = in_text;
    ReplaceAll(plus, '+', ' ');
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, plus.data(), static_cast<int>(plus.size()), &length);
    if (nullptr == decoded)
    {
        throw std::bad_alloc();
    }
    std::string result(decoded, static_cast<std::size_t>(length));
    curl_free(decoded);
    return result;
}

std::string PrestoAPI::MakeUrl(const std::string& in_path) const
{
    if (StartsWithIgnoreCase(in_path, "http"))
    {
        return in_path;
    }
    return (m_settings->m_transport.m_sslSettings.m_isSSLEnabled ? "https://" : "http://") + in_path;
}

// Finds the prepared statement a statement refers to. "EXECUTE s1 USING 1" gives "s1" (second
// word), as do "DEALLOCATE PREPARE s1" and "DESCRIBE OUTPUT s1" (third word). "EXECUTE IMMEDIATE
// ...", "SELECT 1" and a lone "EXECUTE" give false.
bool PrestoAPI::FindPreparedStatementName(const std::string& in_statement, std::string& out_name)
{
    // The statement's first three words as the server reads them, past blanks and comments.
    const std::string_view text(in_statement);
    std::string_view words[3];
    size_t count = 0;
    for (size_t pos = 0; count < std::size(words);)
    {
        const SqlToken token = ReadSqlTokenSkipping(text, pos);
        // A token that starts at the end of the text means no words are left; fewer than three
        // words just leave count smaller.
        if (token.m_begin == text.size())
        {
            break;
        }
        words[count++] = token.TextIn(text);
        pos = token.m_end;
    }
    const auto isWord = [&](size_t in_index, std::string_view in_word) {
        return (in_index < count) && EqualsIgnoreCase(words[in_index], in_word);
    };
    // Starting at count makes every statement not matched below fail the check that follows.
    size_t name = count;
    if ((isWord(0, "DEALLOCATE") && isWord(1, "PREPARE")) ||
        (isWord(0, "DESCRIBE") && (isWord(1, "INPUT") || isWord(1, "OUTPUT"))))
    {
        name = 2;
    }
    // EXECUTE IMMEDIATE carries its statement as a literal and names none.
    else if (isWord(0, "EXECUTE") && !isWord(1, "IMMEDIATE"))
    {
        name = 1;
    }
    if (name >= count)
    {
        return false;
    }
    out_name = std::string(words[name]);
    return true;
}

// Writes {"query": statement, "preparedStatements": {name: text}}; an empty name leaves the inner
// object empty. Explicit lengths keep any NUL bytes inside the strings.
void PrestoAPI::BuildRequestBody(const std::string& in_statement, const std::string& in_statementName,
                                 const std::string& in_statementText, std::string& out_body)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("query");
    writer.String(in_statement.data(), static_cast<rapidjson::SizeType>(in_statement.size()));
    writer.Key("preparedStatements");
    writer.StartObject();
    if (!in_statementName.empty())
    {
        writer.Key(in_statementName.data(), static_cast<rapidjson::SizeType>(in_statementName.size()));
        writer.String(in_statementText.data(), static_cast<rapidjson::SizeType>(in_statementText.size()));
    }
    writer.EndObject();
    writer.EndObject();
    out_body.assign(buffer.GetString(), buffer.GetSize());
}

// Without a statement the request carries only the user and the in-body flag, for pages, cancels
// and server information. With one it carries the full session headers, a cancel builder and the
// statement as its body.
std::unique_ptr<RESTRequest> PrestoAPI::BuildRequest(const std::string& in_url, const RESTInterrupt* in_interrupt,
                                                     std::string* out_responseBody, const std::string* in_statement)
{
    auto request = std::make_unique<RESTRequest>();
    request->m_url = MakeUrl(in_url);
    request->m_contentType = JSON_CONTENT_TYPE;
    request->m_acceptType = ACCEPT_TYPE;
    request->m_responseBody = out_responseBody;
    request->m_interrupt = in_interrupt;
    request->m_status = 200;
    std::vector<std::string>& lines = request->m_headerLines;
    const bool inBody = m_settings->m_capabilities.IsPreparedStatementInBody();

    std::string statementName;
    std::string statementText;
    // The stored text goes into the header as the server sent it in X-Trino-Added-Prepare, while
    // the name is percent-encoded here.
    if ((nullptr != in_statement) && FindPreparedStatementName(*in_statement, statementName))
    {
        statementText = m_session->GetPreparedStatement(statementName);
        if (!inBody)
        {
            lines.push_back("X-Trino-Prepared-Statement: " + PercentEncode(statementName) + "=" + statementText);
        }
    }

    // The session user wins over m_xPrestoUser; when both are empty no user header is sent.
    const std::string& user = m_settings->m_sessionUser.empty() ? m_settings->m_xPrestoUser : m_settings->m_sessionUser;
    if (!user.empty())
    {
        lines.push_back("X-Trino-User: " + user);
    }
    if (nullptr == in_statement)
    {
        // A page, a cancel or the server information: the query or the server knows the rest,
        // and the session and the credentials stay with the submission.
        if (inBody)
        {
            lines.push_back("X-Trino-Prepared-Statement-In-Body: true");
        }
        return request;
    }
    // Should the caller stop waiting after the statement went out, the query its answer names
    // is cancelled.
    request->m_makeCancelRequest = [this] {
        return BuildRequest(m_settings->m_hostAndPort + "/v1/query/", nullptr, nullptr, nullptr);
    };
    // The source is the application name, joined to its prefix when one is set: prefix "bi" and
    // name "report" give "bi-report". A prefix without an application name is ignored, and the
    // default source is used.
    std::string source = DEFAULT_SOURCE;
    if (!m_settings->m_applicationName.empty())
    {
        source = m_settings->m_applicationNamePrefix.empty()
                     ? m_settings->m_applicationName
                     : m_settings->m_applicationNamePrefix + "-" + m_settings->m_applicationName;
    }
    lines.push_back("X-Trino-Source: " + source);

    // The server's RESET SESSION answers, applied before the session line is built.
    for (const std::string& name : m_restAction->GetClearedSessionProperties())
    {
        m_session->RemoveSessionProperty(name);
    }
    // Every header below is read from this one copy of the session, taken after the cleared
    // properties were removed, so those properties are not sent again.
    const PRSessionState::Snapshot session = m_session->GetSnapshot();
    // The catalog, schema, time zone and transaction id headers are sent even when their values
    // are empty.
    lines.push_back("X-Trino-Catalog: " + session.m_catalog);
    lines.push_back("X-Trino-Schema: " + session.m_schema);
    if (!session.m_path.empty())
    {
        lines.push_back("X-Trino-Path: " + session.m_path);
    }
    lines.push_back("X-Trino-Time-Zone: " + m_settings->m_timezoneID);
    lines.push_back("X-Trino-Transaction-Id: " + session.m_transactionId);
    if (!m_settings->m_clientTags.empty())
    {
        lines.push_back("X-Trino-Client-Tags: " + m_settings->m_clientTags);
    }
    std::string capabilities;
    for (const char* capability : CLIENT_CAPABILITIES)
    {
        capabilities += (capabilities.empty() ? "" : ",");
        capabilities += capability;
    }
    lines.push_back("X-Trino-Client-Capabilities: " + capabilities);
    for (const auto& [name, value] : m_settings->m_extraCredentials)
    {
        // Only the credential's value is percent-encoded; its name goes out as it is.
        lines.push_back("X-Trino-Extra-Credential: " + name + "=" + PercentEncode(value));
    }
    for (const auto& [catalog, role] : session.m_roles)
    {
        lines.push_back("X-Trino-Role: " + catalog + "=" + role);
    }
    if (inBody)
    {
        lines.push_back("X-Trino-Prepared-Statement-In-Body: true");
    }
    // The properties join into one header, for example "a=1,b=2"; only the values are
    // percent-encoded.
    if (!session.m_sessionProperties.empty())
    {
        std::string list;
        for (const auto& [name, value] : session.m_sessionProperties)
        {
            list += (list.empty() ? "" : ",");
            list += name + "=" + PercentEncode(value);
        }
        lines.push_back("X-Trino-Session: " + list);
    }

    // In the body form the prepared statement travels inside the JSON body rather than in a
    // header.
    if (inBody)
    {
        BuildRequestBody(*in_statement, statementName, statementText, request->m_body);
    }
    else
    {
        // Trino reads the body of /v1/statement as the SQL text itself.
        request->m_body = *in_statement;
        request->m_contentType = SQL_CONTENT_TYPE;
    }
    return request;
}

// Sends a request until the answer is final or the deadline, which is taken once here and so
// bounds both kinds of repetition, has passed. It returns any answered status except 502 to 504,
// after applying that answer's session headers.
std::uint32_t PrestoAPI::RunWithRetry(RESTRequest& io_request, RESTMethod in_method, Retry in_retry)
{
    // Holds the headers of the current attempt only, so session changes come from the last answer
    // alone.
    RESTResponseHeaders captured;
    io_request.m_responseHeaders = &captured;
    io_request.m_status = 503;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(m_settings->m_transport.m_retryDeadlineSeconds);
    // A failed transfer is tried again after longer and longer pauses.
    std::chrono::milliseconds failurePause = RETRY_PAUSE;
    for (;;)
    {
        // Cleared on each attempt so that a partial body from a broken transfer never mixes with
        // the next answer.
        if (nullptr != io_request.m_responseBody)
        {
            io_request.m_responseBody->clear();
        }
        captured.Clear();
        try
        {
            switch (in_method)
            {
                case REST_POST:
                    m_restAction->Post(io_request);
                    break;
                case REST_GET:
                    m_restAction->Get(io_request);
                    break;
                default:
                    m_restAction->Delete(io_request);
                    break;
            }
        }
        catch (const ErrorException& e)
        {
            // A page whose transfer broke is asked for again: a GET of "nextUri" is safe to
            // repeat, and the same deadline bounds it as an overloaded server's answers.
            if ((REST_GET != in_method) || !IsTransientFailure(io_request.m_transportError))
            {
                // A POST, a DELETE, or a non-transient failure of a GET is passed to the caller
                // unchanged.
                throw;
            }
            // The deadline is checked before the pause; a transfer that keeps breaking past it
            // becomes a lost connection instead of the transfer error.
            if (std::chrono::steady_clock::now() > deadline)
            {
                // The server stayed out of reach: the connection is lost for good.
                ErrorException lost(e);
                lost.SetDiagState(PR_DIAG_CONNECTION_LOST);
                throw lost;
            }
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RunWithRetry", "Trying again after: %s",
                            ErrorTextEnUs(e).c_str());
            PauseBeforeRetry(io_request, failurePause);
            failurePause = std::min(failurePause * 2, MAX_FAILURE_PAUSE);
            continue;
        }
        // A final status leaves the loop; an overloaded answer goes on to the pause and the
        // deadline check.
        if (!IsRetried(io_request.m_status, Retry::SUBMISSION == in_retry))
        {
            break;
        }
        // Because the pause comes before the check, the last attempt may start up to one pause
        // after the deadline.
        PauseBeforeRetry(io_request);
        if (std::chrono::steady_clock::now() > deadline)
        {
            // An overloaded answer is no result: the caller must not read its body as one.
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RunWithRetry",
                            "The server still answered %u after %d seconds of retries.",
                            static_cast<unsigned>(io_request.m_status), m_settings->m_transport.m_retryDeadlineSeconds);
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRHttpErr",
                                 {corvo_wstring(std::to_string(io_request.m_status))});
        }
    }
    // Only a submission's 502 or 504 can reach this point, since other requests repeat those
    // statuses until the deadline throws.
    if ((502 <= io_request.m_status) && (io_request.m_status <= 504))
    {
        // A gateway error of a submission that was not repeated is no answer of the server.
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRHttpErr",
                             {corvo_wstring(std::to_string(io_request.m_status))});
    }
    // Headers are applied only here, after the answer was accepted, so an answer that ends in an
    // exception leaves the session unchanged.
    if (!captured.IsEmpty())
    {
        ApplySessionHeaders(captured);
    }
    return io_request.m_status;
}

// Copies the server's session changes into m_session, matching header names without regard to
// case. A value is split at its first '=', and set-session, set-role and added-prepare headers
// without '=' are skipped. For example "X-Trino-Set-Session: max_run=2h" stores max_run with the
// decoded value "2h".
void PrestoAPI::ApplySessionHeaders(const RESTResponseHeaders& in_headers)
{
    // The first role header of this answer clears every stored role, so catalogs it does not name
    // lose theirs; an answer without role headers keeps them all.
    bool rolesCleared = false;
    for (const auto& header : in_headers.GetHeaders())
    {
        const auto& [name, value] = header;
        const auto nameIs = [&header](const char* in_name) { return EqualsIgnoreCase(header.first, in_name); };
        const std::size_t equals = value.find('=');
        if (nameIs("X-Trino-Set-Catalog"))
        {
            m_session->SetCatalog(value);
        }
        else if (nameIs("X-Trino-Set-Schema"))
        {
            m_session->SetSchema(value);
        }
        else if (nameIs("X-Trino-Set-Path"))
        {
            m_session->SetPath(value);
        }
        else if (nameIs("X-Trino-Set-Session") && (std::string::npos != equals))
        {
            // Only the value is percent-decoded; the property name is stored as sent.
            m_session->SetSessionProperty(value.substr(0, equals), PercentDecode(value.substr(equals + 1)));
        }
        else if (nameIs("X-Trino-Clear-Session"))
        {
            m_session->RemoveSessionProperty(value);
        }
        else if (nameIs("X-Trino-Set-Role") && (std::string::npos != equals))
        {
            // The answer names every catalog's role anew.
            if (!rolesCleared)
            {
                m_session->ClearRoles();
                rolesCleared = true;
            }
            m_session->SetRole(value.substr(0, equals), value.substr(equals + 1));
        }
        else if (nameIs("X-Trino-Added-Prepare") && (std::string::npos != equals))
        {
            // The text stays as the server encoded it: it goes back in the same form.
            m_session->PutPreparedStatement(PercentDecode(value.substr(0, equals)), value.substr(equals + 1));
        }
        else if (nameIs("X-Trino-Deallocated-Prepare"))
        {
            // The removed name is percent-decoded, matching the decoded names stored by the
            // added-prepare branch.
            m_session->RemovePreparedStatement(PercentDecode(value));
        }
        else if (nameIs("X-Trino-Started-Transaction-Id"))
        {
            m_session->SetTransactionId(value);
        }
        else if (nameIs("X-Trino-Clear-Transaction-Id"))
        {
            // Ends the transaction in the session; the next request then sends NO_TRANSACTION_ID
            // in its transaction header.
            m_session->SetTransactionId(NO_TRANSACTION_ID);
        }
    }
}

void PrestoAPI::Execute(const corvo_wstring& in_statement, std::string& out_responseBody,
                        const RESTInterrupt* in_interrupt)
{
    Execute(in_statement.GetAsUTF8(), out_responseBody, in_interrupt);
}

// Submits a statement to /v1/statement and leaves the first answer's body in out_responseBody. Any
// status outside 502 to 504 returns normally, so the caller reads the body. A failure goes to
// LogErrorAndThrow with the body and status received so far, unless the caller's interrupt stopped
// it.
void PrestoAPI::Execute(const std::string& in_statementUtf8, std::string& out_responseBody,
                        const RESTInterrupt* in_interrupt)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    out_responseBody.clear();
    std::unique_ptr<RESTRequest> request =
        BuildRequest(m_settings->m_hostAndPort + "/v1/statement", in_interrupt, &out_responseBody, &in_statementUtf8);
    try
    {
        RunWithRetry(*request, REST_POST, Retry::SUBMISSION);
    }
    catch (const ErrorException& e)
    {
        // A cancel or a timeout is the caller's, not the server's.
        if ((nullptr != in_interrupt) && (RESTInterrupt::NONE != in_interrupt->Check()))
        {
            // Rethrown as is, so a cancel or a timeout is not logged as a failed login.
            throw;
        }
        LogErrorAndThrow(e, out_responseBody, request->m_status);
    }
    // The successful connect line is written once per PrestoAPI, by whichever of Execute and
    // ExecuteTestQuery succeeds first.
    if (!m_isConnectResultLogged)
    {
        PRUtils::LogConnectResult(true, m_log, m_settings, m_restAction->GetLocalIPAddress(), std::string());
        m_isConnectResultLogged = true;
    }
}

// Reads the page that in_nextUri names. It sends no session headers, and it is repeated on 502 to
// 504 and on broken transfers until the deadline.
void PrestoAPI::GetNext(const std::string& in_nextUri, std::string& out_responseBody, const RESTInterrupt* in_interrupt)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    out_responseBody.clear();
    std::unique_ptr<RESTRequest> request = BuildRequest(in_nextUri, in_interrupt, &out_responseBody, nullptr);
    RunWithRetry(*request, REST_GET, Retry::IDEMPOTENT);
}

// Starts a DELETE that the RESTAction carries on in the background, and waits up to in_wait for
// it. It returns the answered status, or -1 when there is no answer yet or the start failed;
// failures are logged, never thrown. in_method is only the function name shown in the log.
long PrestoAPI::DeleteInBackground(const std::string& in_url, const char* in_method, const std::string& in_what,
                                   std::chrono::milliseconds in_wait)
{
    try
    {
        std::unique_ptr<RESTRequest> request = BuildRequest(in_url, nullptr, nullptr, nullptr);
        const std::shared_ptr<RESTCleanup::Ticket> ticket =
            m_restAction->StartInBackground(REST_DELETE, *request, in_what);
        long status = 0;
        if (ticket->Wait(in_wait, status))
        {
            return status;
        }
        CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, in_method,
                       "%s: no answer yet; it goes on in the background.", in_what.c_str());
    }
    catch (const ErrorException& e)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, in_method, "%s: failed.\n\tError message: %s",
                        in_what.c_str(), ErrorTextEnUs(e).c_str());
    }
    return -1;
}

// Hands the RESTAction three requests for the query: one to /v1/query/ with the id
// percent-encoded, a copy whose body asks for the query's state, and a request to the submission
// link when one is given. It waits up to in_wait; the cancel goes on in the background when no
// answer comes. Nothing is thrown, and the outcome is only logged.
void PrestoAPI::Cancel(const std::string& in_queryId, const std::string& in_submissionLink,
                       std::chrono::milliseconds in_wait)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Cancel", "Attempting to cancel query %s.", in_queryId.c_str());
    long status = -1;
    try
    {
        const std::string query = m_settings->m_hostAndPort + "/v1/query/" + PercentEncode(in_queryId);
        std::unique_ptr<RESTRequest> cancel = BuildRequest(query, nullptr, nullptr, nullptr);
        std::unique_ptr<RESTRequest> state = BuildRequest(query, nullptr, nullptr, nullptr);
        state->m_body = RESTCleanup::STATE_QUERY;
        std::unique_ptr<RESTRequest> link =
            in_submissionLink.empty() ? nullptr : BuildRequest(in_submissionLink, nullptr, nullptr, nullptr);
        const std::shared_ptr<RESTCleanup::Ticket> ticket =
            m_restAction->StartCancelInBackground(in_queryId, *cancel, *state, link.get());
        // A timed-out wait sets status back to -1, so no answer is logged as success or as an
        // error.
        if (!ticket->Wait(in_wait, status))
        {
            status = -1;
            CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Cancel",
                           "Cancel of query %s: no answer yet; it goes on in the background.", in_queryId.c_str());
        }
    }
    catch (const ErrorException& e)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Cancel",
                        "Cancel of query %s: failed.\n\tError message: %s", in_queryId.c_str(),
                        ErrorTextEnUs(e).c_str());
    }
    if (CANCEL_SUCCESS == status)
    {
        CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Cancel", "Successfully cancelled query %s.",
                       in_queryId.c_str());
    }
    else if (status >= 0)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Cancel",
                        "Error occurred while trying to cancel query %s. HTTP response code: %ld", in_queryId.c_str(),
                        status);
    }
}

// Ends a query through its nextUri with a background DELETE; the outcome is only logged.
void PrestoAPI::ClearPendingQuery(const std::string& in_nextUri)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ClearPendingQuery", "Attempting to Clear pending query");
    const long status = DeleteInBackground(in_nextUri, "ClearPendingQuery", "End of the pending query");
    if (CANCEL_SUCCESS == status)
    {
        CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ClearPendingQuery", "Successfully Cleared Pending query.");
    }
    else if (status >= 0)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ClearPendingQuery",
                        "Error occurred while trying to clear pending query. HTTP response code: %ld", status);
    }
}

// Reads the server's version text from the nodeVersion.version member of /v1/info. For example
// {"nodeVersion":{"version":"0.280"}} gives "0.280". It returns false and logs when the status is
// not 200, the body is no JSON, or a member is missing or not a string. Warnings are not posted,
// because no sink is given.
bool PrestoAPI::RetrieveServerInfo(std::string& out_version, const RESTInterrupt* in_interrupt)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    try
    {
        std::string body;
        std::unique_ptr<RESTRequest> request =
            BuildRequest(m_settings->m_hostAndPort + "/v1/info", in_interrupt, &body, nullptr);
        const std::uint32_t status = RunWithRetry(*request, REST_GET, Retry::IDEMPOTENT);
        if (200 != status)
        {
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerInfo",
                            "Error occurred while getting server info. HTTP response code: %s",
                            std::to_string(status).c_str());
            return false;
        }
        rapidjson::Document document;
        if (PRUtils::ParseServerResponse(body, document, m_settings, m_log, nullptr))
        {
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerInfo",
                            "Error occurred while parsing server info response. Parser error code: %d",
                            static_cast<int>(document.GetParseError()));
            return false;
        }
        const char* missing = nullptr;
        const rapidjson::Value* version = nullptr;
        // missing names the outermost member that is absent: a document with no usable nodeVersion
        // reports "nodeVersion", not "version".
        if (!document.IsObject() || !document.HasMember("nodeVersion") || !document["nodeVersion"].IsObject())
        {
            missing = "nodeVersion";
        }
        else if (!document["nodeVersion"].HasMember("version"))
        {
            missing = "version";
        }
        else
        {
            version = &document["nodeVersion"]["version"];
        }
        if (nullptr != missing)
        {
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerInfo",
                            "Error occurred while parsing server info response. Expected %s document not found.",
                            missing);
            return false;
        }
        if (!version->IsString())
        {
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerInfo",
                            "Error occurred while parsing server info response. Expected %s document does not contain "
                            "a string value.",
                            "version");
            return false;
        }
        out_version.assign(version->GetString(), version->GetStringLength());
        return true;
    }
    catch (const ErrorException& e)
    {
        // The deadline of the whole connect is no failure of this request alone.
        if ((nullptr != in_interrupt) && (RESTInterrupt::NONE != in_interrupt->Check()))
        {
            throw;
        }
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RetrieveServerInfo",
                        "Error occurred while getting server info. Error message: %s", ErrorTextEnUs(e).c_str());
        return false;
    }
}

// Submits a test statement and looks only at its first answer. It returns false with out_errorText
// filled when the query failed or the answer has an error object. On success it logs the connect
// result and ends the query through its nextUri, so that it does not keep running.
bool PrestoAPI::ExecuteTestQuery(const corvo_wstring& in_statement, std::string& out_errorText,
                                 const RESTInterrupt* in_interrupt)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    std::string body;
    const std::string statement = in_statement.GetAsUTF8();
    std::unique_ptr<RESTRequest> request =
        BuildRequest(m_settings->m_hostAndPort + "/v1/statement", in_interrupt, &body, &statement);
    try
    {
        RunWithRetry(*request, REST_POST, Retry::SUBMISSION);
    }
    catch (const ErrorException& e)
    {
        if ((nullptr != in_interrupt) && (RESTInterrupt::NONE != in_interrupt->Check()))
        {
            throw;
        }
        LogErrorAndThrow(e, body, request->m_status);
    }
    rapidjson::Document document;
    const PRJsonResult parsed = ParseJson(document, body.data(), body.size());
    // A document nested too deeply gets its own error from ThrowJsonError; every other parse
    // failure, and any answer that is not an object, gives the general JSON error below.
    if (parsed.m_isTooDeep)
    {
        ThrowJsonError(parsed);
    }
    if (parsed.IsError() || !document.IsObject())
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError", {corvo_wstring(u"Json parsing error")});
    }
    std::string nextUri;
    if (document.HasMember("nextUri") && document["nextUri"].IsString())
    {
        nextUri = document["nextUri"].GetString();
    }
    // The state is read from the document's statistics, never by searching the text: a
    // column or an error message may well contain the word "state".
    std::string state;
    if (document.HasMember("stats") && document["stats"].IsObject() && document["stats"].HasMember("state") &&
        document["stats"]["state"].IsString())
    {
        state = document["stats"]["state"].GetString();
    }
    // A FAILED state or an error object makes the test fail even when the status was a success.
    if (("FAILED" == state) || (document.HasMember("error") && document["error"].IsObject()))
    {
        ExtractTestQueryError(body, out_errorText);
        return false;
    }
    if (!m_isConnectResultLogged)
    {
        PRUtils::LogConnectResult(true, m_log, m_settings, m_restAction->GetLocalIPAddress(), std::string());
        m_isConnectResultLogged = true;
    }
    if (!nextUri.empty())
    {
        ClearPendingQuery(nextUri);
    }
    return true;
}

// Formats the answer's error as "name : type : message", adding the message only when failureInfo
// is present. A syntax error without failureInfo gives "SYNTAX_ERROR : USER_ERROR : ". A body that
// is not a JSON object leaves out_errorText unchanged, and an answer without an error member gives
// " :  : ".
void PrestoAPI::ExtractTestQueryError(const std::string& in_responseBody, std::string& out_errorText)
{
    rapidjson::Document document;
    if (ParseJson(document, in_responseBody.data(), in_responseBody.size()).IsError() || !document.IsObject())
    {
        return;
    }
    const auto member = document.FindMember("error");
    const PRUtils::ServerError error =
        (document.MemberEnd() == member) ? PRUtils::ServerError() : PRUtils::ReadServerError(member->value);
    // The message comes with the failure's details only.
    out_errorText = error.m_name.value_or("") + " : " + error.m_type.value_or("") + " : " +
                    (error.m_hasFailureInfo ? error.m_message.value_or("") : std::string());
}

// Turns a failed submission into the error the caller sees. An HTML answer whose "pre" texts hold
// a reason is logged as a failed connect; with status 400, 401, 403 or 500 it becomes an
// authorization error carrying that reason. Every other case logs the raw body and throws
// in_error.
void PrestoAPI::LogErrorAndThrow(const ErrorException& in_error, const std::string& in_responseBody,
                                 std::uint32_t in_httpStatus)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    std::string message;
    bool logged = false;
    if (StartsWithIgnoreCase(m_restAction->GetContentType(), "text/html"))
    {
        logged =
            PRUtils::LogHTMLErrorResp(in_responseBody, message, m_log, m_settings, m_restAction->GetLocalIPAddress());
    }
    if (!logged)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "LogErrorAndThrow", "Error response: \n%s",
                        in_responseBody.c_str());
    }
    // A reason found in an answered status outside these four still ends in the original error
    // below, and the reason only appears in the log.
    if (logged &&
        ((400 == in_httpStatus) || (401 == in_httpStatus) || (403 == in_httpStatus) || (500 == in_httpStatus)))
    {
        throw ErrorException(PR_DIAG_AUTHORIZATION, PR_ERROR, u"PRAuthErrorWithDetail",
                             {corvo_wstring::CreateFromUTF8(message)});
    }
    throw in_error;
}
} // namespace Corvo::Presto
