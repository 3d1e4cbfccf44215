// The Trino client of one statement (or of one connect probe): submits statements, follows the
// pages of their results, cancels queries and reads the server's version. Every request carries
// the connection's identity and session; every accepted answer's session headers
// (X-Trino-Set-Catalog, -Set-Schema, -Set-Path, -Set-Session, -Clear-Session, -Set-Role,
// -Added-Prepare, -Deallocated-Prepare, -Started-Transaction-Id, -Clear-Transaction-Id) are
// applied to the connection's PRSessionState before the call returns.
//
// Bodies are handed over as the raw bytes of the answer, in a string the caller owns and
// reuses, so that the caller can parse a page in place without copying it.
#pragma once

#include "ErrorException.h"
#include "ILogger.h"
#include "RESTAction.h"
#include "RESTInterrupt.h"
#include "RESTRequest.h"
#include "corvo_wstring.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Corvo::Presto {
struct PRConnectionSettings;
class PRSessionState;
class RESTAuthState;

class PrestoAPI
{
public:
    // Settings, session and authentication state belong to the connection and outlive this
    // object; the logger must be present. The settings are only read.
    PrestoAPI(Corvo::Support::ILogger* in_log, const PRConnectionSettings* in_settings, PRSessionState* in_session,
              RESTAuthState* in_auth);
    ~PrestoAPI();
    PrestoAPI(const PrestoAPI&) = delete;
    PrestoAPI& operator=(const PrestoAPI&) = delete;

    // POSTs the statement (raw UTF-8 SQL text) to /v1/statement; the first answer is left in
    // out_responseBody. A statement that names a prepared statement (EXECUTE, DESCRIBE INPUT,
    // DESCRIBE OUTPUT, DEALLOCATE) carries it in an X-Trino-Prepared-Statement header.
    // The interrupt ends the wait (HY008, HYT00); a query the statement may have started by then
    // is cancelled in the background.
    // Throws "PRHttpErr" (status), "PRAuthError", "PRAuthErrorWithDetail", the transfer errors of
    // RESTAction (08001, 08S01, "PRAPIErr"), "PreparedStatementNotFoundError",
    // "PRInvalidHeaderValue".
    void Execute(const Corvo::Support::corvo_wstring& in_statement, std::string& out_responseBody,
                 const RESTInterrupt* in_interrupt = nullptr);
    void Execute(const std::string& in_statementUtf8, std::string& out_responseBody,
                 const RESTInterrupt* in_interrupt = nullptr);

    // GETs the page at a "nextUri" into out_responseBody (emptied first). An overloaded server
    // (502, 503, 504) and a failed transfer are tried again until the retry deadline, then
    // "PRHttpErr" with the status, or the transfer's error with SQLSTATE 08S01.
    void GetNext(const std::string& in_nextUri, std::string& out_responseBody,
                 const RESTInterrupt* in_interrupt = nullptr);

    // DELETE /v1/query/<id>, and of in_submissionLink (the "nextUri" of the submission's answer)
    // when given, on handles of their own in the background cleanup, which then looks at the query
    // until the server shows it ended (RESTCleanup::SubmitCancel): a DELETE by id that comes while
    // the server is still creating the query changes nothing. Waits for the DELETEs' answer at
    // most in_wait. Never throws.
    void Cancel(const std::string& in_queryId, const std::string& in_submissionLink = std::string(),
                std::chrono::milliseconds in_wait = RESTCleanup::CALLER_WAIT);

    // DELETE on a query's pending "nextUri": its remaining pages are not wanted. As Cancel.
    void ClearPendingQuery(const std::string& in_nextUri);

    // GET /v1/info: the server's version text ("nodeVersion"."version"). False when anything
    // fails, but an interrupt's error (a login timeout) is thrown.
    bool RetrieveServerInfo(std::string& out_version, const RESTInterrupt* in_interrupt = nullptr);

    // Runs the probe statement; false with the server's "name : type : message" in
    // out_errorText when the query failed. Exchange errors are thrown.
    bool ExecuteTestQuery(const Corvo::Support::corvo_wstring& in_statement, std::string& out_errorText,
                          const RESTInterrupt* in_interrupt = nullptr);

    RESTAction& GetRESTAction() { return *m_restAction; }

    // The request of one operation. in_statement is the UTF-8 statement of a submission, or null.
    // A submission carries the session, the credentials and the client's identity; the other
    // requests (pages, cancels, server information) only the user, as Trino's own clients send.
    std::unique_ptr<RESTRequest> BuildRequest(const std::string& in_url, const RESTInterrupt* in_interrupt,
                                              std::string* out_responseBody, const std::string* in_statement);

    // The JSON statement document of a server that reads prepared statements from the body.
    static void BuildRequestBody(const std::string& in_statement, const std::string& in_statementName,
                                 const std::string& in_statementText, std::string& out_body);

    // The prepared statement a statement names (EXECUTE name, DEALLOCATE PREPARE name, DESCRIBE
    // INPUT or OUTPUT name, read past comments as the server reads them), or false.
    static bool FindPreparedStatementName(const std::string& in_statement, std::string& out_name);

    // Percent-encoding of session and credential values, and its inverse ("+" reads as blank).
    static std::string PercentEncode(const std::string& in_text);
    static std::string PercentDecode(const std::string& in_text);

private:
    enum class Retry
    {
        // A POST may have registered a query: only a 503, which Trino answers before it
        // registers anything, is sent again.
        SUBMISSION,
        // GET and DELETE are safe to repeat: 502, 503 and 504.
        IDEMPOTENT
    };
    std::uint32_t RunWithRetry(RESTRequest& io_request, RESTMethod in_method, Retry in_retry);
    // ClearPendingQuery: a DELETE left to the background cleanup. Its HTTP status when it ended
    // within in_wait (0: it failed), else -1.
    long DeleteInBackground(const std::string& in_url, const char* in_method, const std::string& in_what,
                            std::chrono::milliseconds in_wait = RESTCleanup::CALLER_WAIT);
    void ApplySessionHeaders(const RESTResponseHeaders& in_headers);
    [[noreturn]] void LogErrorAndThrow(const Corvo::Support::ErrorException& in_error,
                                       const std::string& in_responseBody, std::uint32_t in_httpStatus);
    void ExtractTestQueryError(const std::string& in_responseBody, std::string& out_errorText);
    std::string MakeUrl(const std::string& in_path) const;

    Corvo::Support::ILogger* m_log;
    const PRConnectionSettings* m_settings;
    PRSessionState* m_session;
    std::unique_ptr<RESTAction> m_restAction;
    bool m_isConnectResultLogged = false;
};
} // namespace Corvo::Presto
