// Follows the pages of one query: sends the statement, reads pages until one with rows, serves
// the rows one by one, and while they are read fetches the next page on a worker. At most three
// pages are held (the one being read and the worker's two buffers), and their buffers are reused
// for the whole life of the pager, so memory stays flat whatever the result's size. The worker's
// buffers are made when a first page must be fetched: a result whose rows all came with the answer
// to the statement (or that is never read) holds its one page alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/DSFetchThread.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "PRPage.h"
#include "PRQueryClient.h"
#include "PRTransactionKeeper.h"

namespace Corvo::Presto {

// What the owner does with each page the reader takes, on the reader's thread.
class IPRPageHandler
{
public:
    virtual ~IPRPageHandler() = default;
    // The page carries "error": throw the server's error.
    [[noreturn]] virtual void OnServerError(const PRPage& in_page) = 0;
    // Every page read: its columns, update type and warnings.
    virtual void OnPage(const PRPage& in_page) = 0;
};

class PRResultPager
{
public:
    // Client, logger, handler and keeper outlive the pager. With in_partialResultEmulation (a
    // test setting) only the rows of the first and the last page reach the reader. With a keeper,
    // a query of the application's transaction that is left early is ended as the keeper chooses.
    // in_stop: the statement's interrupt and query timeout (an interrupt of its own when it has
    // none).
    PRResultPager(IPRQueryClient* in_client, Support::ILogger* in_log, IPRPageHandler* in_handler,
                  bool in_partialResultEmulation = false, IPRTransactionKeeper* in_transactions = nullptr,
                  const PRStopControl& in_stop = {});
    // Stops the worker and ends a query not read to its end on the server; never throws.
    ~PRResultPager();
    PRResultPager(const PRResultPager&) = delete;
    PRResultPager& operator=(const PRResultPager&) = delete;

    // Sends the statement and reads pages until one has rows or none follows. A query of an
    // earlier execution that was not read to its end is ended on the server first. A page that
    // does not come or does not read cancels the query on the server before its error is thrown.
    void Execute(const std::string& in_statement);

    // The next row; false at the end (and at every call after it). A page with "error" throws
    // the server's error; a failed fetch of the worker (a page that did not come or does not
    // read) cancels the query on the server and throws its error at this and every later call; a
    // cancel throws "OperationCanceledError" and a passed query timeout "PRQueryTimeout", after
    // the query was cancelled on the server. Waiting for the worker's page, the query
    // timeout counts from the moment the wait begins.
    bool MoveToNextRow();

    // Up to in_max rows of the page that holds the next row: their count (0 at the end, as
    // MoveToNextRow), the first one's index in the page in out_first. The last of them is the
    // current row.
    uint64_t MoveToNextRows(uint64_t in_max, uint64_t& out_first);

    // The row MoveToNextRow reached: a JSON array of cells, valid until the next move. Without
    // column specs only.
    const rapidjson::Value& GetCurrentRow() const { return *m_currentRow; }

    // With column specs every page's rows are decoded into typed columns (the worker decodes the
    // pages it fetches), and the rows are read from GetColumns; without, from the page's document.
    // From the reader's thread; a page decoded for other specs is decoded again.
    void SetColumnSpecs(const std::vector<PRColumnSpec>& in_specs);
    // The columns of the page of the current row, and the row's index in them.
    const PRPageColumns& GetColumns() const { return m_page->GetColumns(); }
    uint64_t GetCurrentRowIndex() const { return m_rowIndex - 1; }

    // From any thread, never waiting: cuts requests in flight and every wait at once, and starts
    // the query's cancel on the server when the server has named it (else the thread whose
    // request was cut cancels it once named). Every later read fails with HY008 until the next
    // execution, also when the statement has cleared its flag since.
    void Cancel();
    void ClearCancel();
    bool IsCanceled() const { return m_interrupt->IsCanceled(); }

    // The application closed the cursor: stops the worker, and a query not read to its end is
    // ended on the server.
    void Close();

    std::string GetQueryId() const;
    // Whether the server has further pages of the query.
    bool HasPendingPages() const { return !m_nextUri.empty(); }

private:
    struct FetchBuffer
    {
        PRPage m_page;
    };

    static int FetchDataCallback(DriverSupport::DSFetchThread* in_thread, void* in_context, void* io_page);
    int Fetch(FetchBuffer& io_buffer);
    // The worker's request failed or was cut: its error is stored and the worker ends.
    int GiveUpFetch(const Support::ErrorException& in_error);
    // A cancel came since the execution began (the statement may have cleared its flag since).
    bool IsCancelRequested() const;

    // Parses m_page, which a request on the reader's thread has just filled; false when the
    // page has no rows to read.
    bool ParseDataString();
    void ExecuteAndReadFirstPage(const std::string& in_statement);
    bool ExtractFields(bool in_morePagesFollow);
    void StartPrefetch();
    void StopPrefetch();
    void EndPendingQuery();
    // Follows the pages left without reading their rows; false when a cancel or a failure cut it.
    bool ReadToEnd();
    // The query no longer runs in its transaction (read to its end, failed or ended).
    void LeaveTransaction();
    void StoreFetchError(const Support::ErrorException& in_error);
    bool HasFetchError();
    void ThrowIfFetchError();
    [[noreturn]] void ThrowCanceled() const;
    // The reader was stopped (a cancel, a timeout): the worker stops, the query is cancelled on
    // the server, and this call and every later read fail with the stop's error.
    [[noreturn]] void Stop(RESTInterrupt::Reason in_reason);
    // Cancels the query on the server once, when the server named it; from any thread. Waits
    // for the answer a moment (PrestoAPI::Cancel), or not at all.
    void CancelQueryOnServer(bool in_wait = true);
    std::uint64_t QueryTimeout() const;
    void SetQueryId(std::string_view in_id);

    IPRQueryClient* m_client;
    Support::ILogger* m_log;
    IPRPageHandler* m_handler;
    bool m_partialResultEmulation;
    IPRTransactionKeeper* m_transactions;
    // The transaction the running query belongs to; empty when none.
    std::string m_transactionId;

    std::unique_ptr<PRPage> m_page;
    std::atomic<bool> m_decodesColumns{false};
    std::vector<PRColumnSpec> m_specs;
    // The specs the worker decodes its pages for: a copy under m_specsLock, and the worker's own.
    std::mutex m_specsLock;
    std::vector<PRColumnSpec> m_sharedSpecs;
    std::vector<PRColumnSpec> m_fetchSpecs;
    const rapidjson::Value* m_rows = nullptr;
    const rapidjson::Value* m_currentRow = nullptr;
    uint64_t m_rowIndex = 0;
    uint64_t m_rowCount = 0;
    bool m_isAtEnd = true;

    // The worker's while it runs (under m_pageLock), the reader's otherwise.
    std::string m_nextUri;
    std::mutex m_pageLock;

    mutable std::mutex m_idLock;
    std::string m_queryId;

    // The reader's: the statement's interrupt, shared by its pagers.
    std::shared_ptr<RESTInterrupt> m_interrupt;
    std::function<std::uint64_t()> m_queryTimeout;
    // Cuts the worker's request in flight: set by a cancel and by a stop.
    RESTInterrupt m_fetchInterrupt;
    // The query was cancelled on the server, or failed there (nothing more to end there);
    // changed with m_queryId under m_idLock.
    std::atomic<bool> m_isQueryEnded{false};
    // Cancel was called since the execution began.
    std::atomic<bool> m_isCancelRequested{false};
    // A page of the query named its columns: rows may follow.
    bool m_sawColumns = false;
    std::atomic<bool> m_isFetchFinished{false};

    std::mutex m_errorLock;
    std::unique_ptr<Support::ErrorException> m_fetchError;

    // Made by the first worker (the reader's while no worker runs).
    std::unique_ptr<FetchBuffer> m_buffers[2];
    std::unique_ptr<DriverSupport::DSFetchThread> m_fetchThread;
};

} // namespace Corvo::Presto
