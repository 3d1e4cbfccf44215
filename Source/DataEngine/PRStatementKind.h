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
    // PREPARE, DEALLOCATE and EXECUTE are sent as written, never prepared again.
    bool m_isDirect = false;
};

// Classified by the leading keyword (ASCII case ignored, leading blanks skipped). A comment or a
// parenthesis first makes a statement one that returns rows.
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
// from the answers that carry one (-1 when none does). A cancel from another thread cuts the
// request in flight and deletes the query by its id; before the server named the query there is
// nothing to delete, and that is no failure.
class PRUpdateRunner
{
public:
    PRUpdateRunner(IPRQueryClient* in_client, IPRPageHandler* in_handler) : m_client(in_client), m_handler(in_handler)
    {}

    int64_t Run(const std::string& in_statement);

    void Cancel();
    void ClearCancel() { m_isCanceled = false; }

    std::string GetQueryId() const;

private:
    void Process(int64_t& io_rowCount);

    IPRQueryClient* m_client;
    IPRPageHandler* m_handler;
    PRPage m_page;
    std::string m_nextUri;
    std::atomic<bool> m_isCanceled{false};
    mutable std::mutex m_idLock;
    std::string m_queryId;
};

} // namespace Corvo::Presto
