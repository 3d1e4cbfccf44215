// What the executor needs to know of a statement before it is sent: whether it returns rows,
// and whether it must run as written (it manages prepared statements itself).
#pragma once

#include <cstdint>
#include <string_view>

#include "PRPage.h"

namespace Corvo::Presto {

struct PRStatementKind
{
    // DDL, DML, session and prepare statements: their answer is at most a row count.
    bool m_isNoResultStatement = false;
    // Sent as written: PREPARE, DEALLOCATE and EXECUTE (never prepared again), transaction control
    // and the statements the server cannot prepare (USE, SET ROLE, SET PATH, GRANT, REVOKE).
    bool m_isDirect = false;
    // COMMIT or ROLLBACK: the server keeps no transaction after one, whether it succeeds or fails.
    bool m_endsTransaction = false;
};

// Classified by the leading keyword (ASCII case ignored, leading blanks and comments skipped as the
// server skips them). A parenthesis first makes a statement one that returns rows. START, COMMIT,
// ROLLBACK and the words of the statements the server cannot prepare count only as whole words.
PRStatementKind ClassifyStatement(std::string_view in_statement);

// The row count in the final answer of a statement without rows: the first cell of the first row
// of "data", read by the type of the first column. A page without "data" leaves io_rowCount as it
// is; a null cell is 0. A page whose count cannot be read (no "columns", no first row or cell, a
// cell of another kind) throws "RowsEffectedParseError".
void ReadUpdateCount(const PRPage& in_page, int64_t& io_rowCount);

} // namespace Corvo::Presto

#include <atomic>
#include <mutex>
#include <string>

#include "PRQueryClient.h"

namespace Corvo::Presto {
class IPRPageHandler;

// Runs a statement without rows: sends it, follows its pages to the last and takes the row count
// from the answers that carry one (-1 when none does). A cancel from another thread, or the query
// timeout, cuts the request in flight; the query is then cancelled on the server (by the client
// itself when the server had not named it yet).
class PRUpdateRunner
{
public:
    PRUpdateRunner(IPRQueryClient* in_client, IPRPageHandler* in_handler, const PRStopControl& in_stop = {})
        : m_client(in_client), m_handler(in_handler),
          m_interrupt(in_stop.m_interrupt ? in_stop.m_interrupt : std::make_shared<RESTInterrupt>()),
          m_queryTimeout(in_stop.m_queryTimeout)
    {}

    int64_t Run(const std::string& in_statement);

    // From any thread; never waits.
    void Cancel() { m_interrupt->Cancel(); }
    void ClearCancel() { m_interrupt->ClearCancel(); }

    std::string GetQueryId() const;

private:
    void Process(int64_t& io_rowCount);
    // Process; a page that cannot be read ends the query on the server before its error goes on.
    void ProcessOrStop(int64_t& io_rowCount);
    // Ends the query on the server, then throws the stop's error; with NONE, inside a handler,
    // rethrows the error being handled.
    [[noreturn]] void Stop(RESTInterrupt::Reason in_reason);

    IPRQueryClient* m_client;
    IPRPageHandler* m_handler;
    PRPage m_page;
    std::string m_nextUri;
    std::shared_ptr<RESTInterrupt> m_interrupt;
    std::function<std::uint64_t()> m_queryTimeout;
    mutable std::mutex m_idLock;
    std::string m_queryId;
    // The last page carried the server's error: the query has ended there.
    bool m_isFailedOnServer = false;
};

} // namespace Corvo::Presto
