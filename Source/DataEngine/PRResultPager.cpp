#include "PRResultPager.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "DSIException.h"
#include "LogAndTrace.h"
#include "PRConstants.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;
using Support::ErrorException;

constexpr const char* CLASS_NAME = "PRResultPager";
DSI::OperationCanceledException CanceledError()
{
    return DSI::OperationCanceledException(PR_ERROR, u"OperationCanceledError");
}

ErrorException FetchError(const std::string& in_detail)
{
    return ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRUnknownFetchError",
                          std::vector<corvo_wstring>{corvo_wstring::CreateFromUTF8(in_detail)});
}

bool HasMember(const PRPage& in_page, std::string_view in_name)
{
    const rapidjson::Value* value = in_page.Find(in_name);
    return (nullptr != value) && !value->IsNull();
}
} // namespace

PRResultPager::PRResultPager(IPRQueryClient* in_client, Support::ILogger* in_log, IPRPageHandler* in_handler,
                             bool in_partialResultEmulation, IPRTransactionKeeper* in_transactions,
                             const PRStopControl& in_stop)
    : m_client(in_client), m_log(in_log), m_handler(in_handler), m_partialResultEmulation(in_partialResultEmulation),
      m_transactions(in_transactions), m_page(std::make_unique<PRPage>()),
      m_interrupt(in_stop.m_interrupt ? in_stop.m_interrupt : std::make_shared<RESTInterrupt>()),
      m_queryTimeout(in_stop.m_queryTimeout)
{}

std::uint64_t PRResultPager::QueryTimeout() const
{
    return m_queryTimeout ? m_queryTimeout() : 0;
}

PRResultPager::~PRResultPager()
{
    try
    {
        StopPrefetch();
    }
    catch (...)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRResultPager",
                        "Error occurred while stopping double buffered fetch. %s",
                        Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
    }
    EndPendingQuery();
}

void PRResultPager::ThrowCanceled() const
{
    throw CanceledError();
}

void PRResultPager::SetQueryId(std::string_view in_id)
{
    std::lock_guard<std::mutex> lock(m_idLock);
    m_queryId.assign(in_id);
}

std::string PRResultPager::GetQueryId() const
{
    std::lock_guard<std::mutex> lock(m_idLock);
    return m_queryId;
}

void PRResultPager::EndPendingQuery()
{
    try
    {
        if (!m_nextUri.empty())
        {
            // A cancel (or a timeout, which cancelled the query and left its transaction already)
            // asked for the end of the query, whatever becomes of its transaction.
            PRQueryEnding ending = PRQueryEnding::CANCEL;
            if (!m_transactionId.empty() && !IsCancelRequested())
            {
                ending = m_transactions->ChooseEnding(m_transactionId);
                // A query the worker ended after a failed page has nothing left to read: the
                // transaction its cancel aborted is begun again only where nothing is lost by it.
                if (m_isQueryEnded && (PRQueryEnding::READ_TO_END == ending))
                    ending = PRQueryEnding::CANCEL;
            }
            if ((PRQueryEnding::READ_TO_END != ending) || !ReadToEnd())
            {
                // The DELETE of the pending link ends the query on the server; the client never
                // throws. The renewal follows whatever becomes of it: the connection holds the
                // transaction's new queries until it ends.
                try
                {
                    if (!m_isQueryEnded)
                        m_client->ClearPendingQuery(m_nextUri);
                }
                catch (...)
                {
                    if (PRQueryEnding::CANCEL_AND_RENEW == ending)
                        m_transactions->RenewTransaction(m_transactionId);
                    throw;
                }
                if (PRQueryEnding::CANCEL_AND_RENEW == ending)
                    m_transactions->RenewTransaction(m_transactionId);
            }
            m_nextUri.clear();
        }
    }
    catch (...)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "EndPendingQuery", "Error while ending the query. %s",
                        Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
        m_nextUri.clear();
    }
    LeaveTransaction();
}

bool PRResultPager::ReadToEnd()
{
    CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ReadToEnd",
                    "Reading the rest of the query so that its transaction stays usable.");
    try
    {
        while (!m_nextUri.empty())
        {
            if (m_interrupt->IsCanceled())
                return false;
            const std::string link = m_nextUri;
            m_client->GetNext(link, m_page->Text(), m_interrupt.get());
            int32_t code = 0;
            if (!m_page->Parse(code))
                return false;
            m_nextUri.assign(m_page->GetString("nextUri"));
            // A failed query has aborted its transaction already.
            if (HasMember(*m_page, "error"))
                return false;
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void PRResultPager::LeaveTransaction()
{
    if (m_transactionId.empty())
        return;
    m_transactions->QueryEnded(m_transactionId);
    m_transactionId.clear();
}

void PRResultPager::CancelQueryOnServer(bool in_wait)
{
    std::string id;
    {
        // Under the lock of the id, so that a cancel from another thread never takes the end of
        // one query for the end of the next.
        std::lock_guard<std::mutex> lock(m_idLock);
        if (m_queryId.empty() || m_isQueryEnded)
            return;
        m_isQueryEnded = true;
        id = m_queryId;
    }
    if (in_wait)
        m_client->Cancel(id);
    else
        m_client->StartCancel(id);
}

void PRResultPager::Stop(RESTInterrupt::Reason in_reason)
{
    // The error goes first, so that the worker's own (a cut request) cannot take its place.
    try
    {
        m_interrupt->Throw(in_reason);
    }
    catch (const ErrorException& e)
    {
        StoreFetchError(e);
    }
    m_fetchInterrupt.Cancel();
    CancelQueryOnServer();
    // A cancelled query's transaction is the server's to abort.
    LeaveTransaction();
    m_rows = nullptr;
    m_currentRow = nullptr;
    m_rowIndex = 0;
    m_rowCount = 0;
    m_interrupt->Throw(in_reason);
}

void PRResultPager::Execute(const std::string& in_statement)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    StopPrefetch();
    EndPendingQuery();
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_fetchError.reset();
    }
    m_isFetchFinished = false;
    m_rows = nullptr;
    m_currentRow = nullptr;
    m_rowIndex = 0;
    m_rowCount = 0;
    m_isAtEnd = true;
    m_isCancelRequested = false;
    m_sawColumns = false;
    {
        std::lock_guard<std::mutex> lock(m_idLock);
        m_queryId.clear();
        m_isQueryEnded = false;
    }

    if (m_interrupt->IsCanceled())
        ThrowCanceled();
    const RESTDeadlineScope deadline(m_interrupt.get(), QueryTimeout(), RESTInterrupt::QUERY_TIMEOUT);
    if (nullptr != m_transactions)
        m_transactionId = m_transactions->QueryStarting(*m_interrupt);
    try
    {
        ExecuteAndReadFirstPage(in_statement);
    }
    catch (...)
    {
        // The query failed or was cancelled: its transaction is the server's to abort.
        LeaveTransaction();
        throw;
    }
    if (m_nextUri.empty())
        LeaveTransaction();
}

void PRResultPager::ExecuteAndReadFirstPage(const std::string& in_statement)
{
    // No lock is held across the request: a cancel cuts it at once instead of waiting out the
    // client's retries. A submission cut after it went out has its query cancelled by the client.
    m_client->Execute(in_statement, m_page->Text(), m_interrupt.get());
    for (;;)
    {
        if (const RESTInterrupt::Reason reason = m_interrupt->Check(); RESTInterrupt::NONE != reason)
        {
            // Stopped right after an answer: the query it named is cancelled.
            int32_t code = 0;
            if ((m_page->IsParsed() || m_page->Parse(code)) && !m_page->GetString("nextUri").empty())
                SetQueryId(m_page->GetString("id"));
            m_nextUri.clear();
            CancelQueryOnServer();
            m_interrupt->Throw(reason);
        }
        bool hasRows = false;
        try
        {
            hasRows = ParseDataString();
        }
        catch (...)
        {
            // A page that does not read (cut, malformed) ends the query it belongs to; a query
            // that failed on the server, or whose last page came, has ended already.
            if (!m_page->IsParsed() || !m_nextUri.empty())
                CancelQueryOnServer();
            throw;
        }
        if (hasRows || m_nextUri.empty())
            return;
        const std::string link = m_nextUri;
        try
        {
            m_client->GetNext(link, m_page->Text(), m_interrupt.get());
        }
        catch (const ErrorException&)
        {
            // The query goes with the stop, or with a page that did not come (a stalled server,
            // a connection timeout): nobody will read it. The link is not read again.
            const RESTInterrupt::Reason reason = m_interrupt->Check();
            m_nextUri.clear();
            CancelQueryOnServer();
            if (RESTInterrupt::NONE != reason)
                m_interrupt->Throw(reason);
            throw;
        }
    }
}

bool PRResultPager::ParseDataString()
{
    // The link stays until the page that replaces it has been read.
    m_page->ParseOrThrow();
    m_nextUri.assign(m_page->GetString("nextUri"));
    if (!m_nextUri.empty())
        CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseDataString", "Next URI: %s", m_nextUri.c_str());
    const bool hasRows = ExtractFields(false);
    m_isAtEnd = !hasRows;
    return hasRows;
}

bool PRResultPager::ExtractFields(bool in_morePagesFollow)
{
    m_rows = nullptr;
    m_rowIndex = 0;
    m_rowCount = 0;
    if (HasMember(*m_page, "error"))
    {
        // The server has ended the query: nothing to cancel.
        m_isQueryEnded = true;
        m_handler->OnServerError(*m_page);
    }
    const std::string_view id = m_page->GetString("id");
    if (!id.empty())
        SetQueryId(id);
    m_handler->OnPage(*m_page);
    m_sawColumns = m_sawColumns || HasMember(*m_page, "columns");

    uint64_t rowCount = 0;
    const rapidjson::Value* data = nullptr;
    if (m_decodesColumns)
    {
        // The handler has just set the specs of a page that named the columns.
        m_page->DecodeColumns(m_specs);
        const PRPageColumns& columns = m_page->GetColumns();
        if (!columns.HasData())
            return false;
        rowCount = columns.GetRowCount();
    }
    else
    {
        data = m_page->Find("data");
        if ((nullptr == data) || !data->IsArray())
            return false;
        rowCount = data->Size();
    }
    // Rows whose columns the server never named cannot be read as anything.
    if ((0 != rowCount) && !m_sawColumns)
        throw ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRDataWithoutColumns");
    if (in_morePagesFollow && m_partialResultEmulation)
        return false;
    m_rows = data;
    m_rowCount = rowCount;
    CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ExtractFieldsFromJsonDoc", "Number of rows fetched: %llu",
                   static_cast<unsigned long long>(m_rowCount));
    return true;
}

void PRResultPager::SetColumnSpecs(const std::vector<PRColumnSpec>& in_specs)
{
    m_decodesColumns = true;
    if (m_specs == in_specs)
        return;
    m_specs = in_specs;
    std::lock_guard<std::mutex> lock(m_specsLock);
    m_sharedSpecs = in_specs;
}

bool PRResultPager::MoveToNextRow()
{
    uint64_t first = 0;
    return 0 != MoveToNextRows(1, first);
}

uint64_t PRResultPager::MoveToNextRows(uint64_t in_max, uint64_t& out_first)
{
    // Also when the statement has cleared its flag since: a cancel during an earlier fetch that
    // did not wait has ended the query all the same.
    if (IsCancelRequested())
        Stop(RESTInterrupt::CANCELED);
    if (m_isAtEnd)
    {
        LeaveTransaction();
        // A failed fetch ends the result with its error, at every call until the next execution.
        ThrowIfFetchError();
        return 0;
    }

    // The query timeout bounds the whole call: pages without rows (a query still producing its
    // first rows sends them) do not start it afresh.
    std::optional<RESTDeadlineScope> deadline;
    while (m_rowIndex >= m_rowCount)
    {
        // The page is used up; nothing may point into it once it goes back to the worker.
        m_rows = nullptr;
        m_currentRow = nullptr;
        m_rowIndex = 0;
        m_rowCount = 0;
        if (!m_fetchThread)
        {
            // No page follows: the result ends here, without a worker.
            if (m_nextUri.empty())
            {
                m_isAtEnd = true;
                LeaveTransaction();
                return 0;
            }
            StartPrefetch();
        }
        // Pages the worker fetched before a failure are whole: they are read before its error.
        // The wait looks at the reader's interrupt between short waits.
        DriverSupport::DSFetchThread::Page taken = nullptr;
        if (!deadline)
            deadline.emplace(m_interrupt.get(), QueryTimeout(), RESTInterrupt::QUERY_TIMEOUT);
        while (!m_fetchThread->TryTakePage(taken, DriverSupport::DSFetchThread::POLL_MILLISECONDS))
        {
            if (const RESTInterrupt::Reason reason = m_interrupt->Check(); RESTInterrupt::NONE != reason)
                Stop(reason);
        }
        auto* buffer = static_cast<FetchBuffer*>(taken);
        // A worker cut by the cancel ends with its end mark: the query still goes with the cancel.
        if (nullptr == buffer)
        {
            if (const RESTInterrupt::Reason reason = m_interrupt->Check(); RESTInterrupt::NONE != reason)
                Stop(reason);
            m_isAtEnd = true;
            LeaveTransaction();
            if (HasFetchError())
            {
                // Nobody reads the rest of a query whose page failed.
                CancelQueryOnServer();
                ThrowIfFetchError();
            }
            return 0;
        }
        m_page->Swap(buffer->m_page);
        m_fetchThread->ReturnPage(buffer);
        if (m_page->GetText().empty())
            continue;
        const bool morePagesFollow = !m_page->GetString("nextUri").empty();
        const bool hasRows = ExtractFields(morePagesFollow);
        if (hasRows && (m_rowCount > 0))
            break;
        if (!morePagesFollow)
        {
            m_isAtEnd = true;
            LeaveTransaction();
            return 0;
        }
    }
    const uint64_t count = std::min(std::max<uint64_t>(in_max, 1), m_rowCount - m_rowIndex);
    out_first = m_rowIndex;
    m_rowIndex += count;
    if (nullptr != m_rows)
        m_currentRow = &(*m_rows)[static_cast<rapidjson::SizeType>(m_rowIndex - 1)];
    return count;
}

void PRResultPager::StartPrefetch()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    if (IsCancelRequested())
        m_fetchInterrupt.Cancel();
    else
        m_fetchInterrupt.ClearCancel();
    auto thread = DriverSupport::DSFetchThread::Create();
    // The same two buffers serve every worker of this pager.
    for (std::unique_ptr<FetchBuffer>& buffer : m_buffers)
    {
        if (buffer)
            buffer->m_page.Clear();
        else
            buffer = std::make_unique<FetchBuffer>();
        thread->ReturnPage(buffer.get());
    }
    thread->SetFetchCallback(&PRResultPager::FetchDataCallback);
    thread->SetFetchContext(this);
    m_fetchThread = std::move(thread);
    m_fetchThread->InitializeQueue();
}

void PRResultPager::StopPrefetch()
{
    if (!m_fetchThread)
        return;
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    m_fetchInterrupt.Cancel();
    if (m_fetchThread->IsRunning())
    {
        m_isFetchFinished = true;
        m_fetchThread->DrainQueue();
    }
    m_fetchThread->Join();
    DriverSupport::DSFetchThread::StopAndDelete(m_fetchThread);
}

void PRResultPager::Close()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    StopPrefetch();
    EndPendingQuery();
    {
        // A request the stop cut short failed; nobody reads past the close.
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_fetchError.reset();
    }
    m_rows = nullptr;
    m_currentRow = nullptr;
    m_rowIndex = 0;
    m_rowCount = 0;
    m_isAtEnd = true;
}

void PRResultPager::Cancel()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    // Never waits: the thread that runs the statement sees the flags within a moment.
    m_isCancelRequested = true;
    m_interrupt->Cancel();
    m_fetchInterrupt.Cancel();
    // The query ends now, also when the call under way completes before it sees the cancel (a
    // fetch that returns rows at hand): a driver manager may then close its cursor without the
    // driver's knowing, and nothing would read the rest.
    CancelQueryOnServer(false);
}

void PRResultPager::ClearCancel()
{
    m_interrupt->ClearCancel();
    if (!m_fetchThread)
        m_fetchInterrupt.ClearCancel();
}

void PRResultPager::StoreFetchError(const ErrorException& in_error)
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    if (!m_fetchError)
        m_fetchError = std::make_unique<ErrorException>(in_error);
}

bool PRResultPager::HasFetchError()
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return nullptr != m_fetchError;
}

void PRResultPager::ThrowIfFetchError()
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    if (m_fetchError)
        throw ErrorException(*m_fetchError);
}

int PRResultPager::FetchDataCallback(DriverSupport::DSFetchThread*, void* in_context, void* io_page)
{
    return static_cast<PRResultPager*>(in_context)->Fetch(*static_cast<FetchBuffer*>(io_page));
}

int PRResultPager::Fetch(FetchBuffer& io_buffer)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    std::string& text = io_buffer.m_page.Text();
    std::lock_guard<std::mutex> lock(m_pageLock);
    if (m_isFetchFinished || m_nextUri.empty())
        return 0;
    try
    {
        if (IsCancelRequested())
            ThrowCanceled();
        m_client->GetNext(m_nextUri, text, &m_fetchInterrupt);
        if (IsCancelRequested())
            ThrowCanceled();
        // A page nested too deeply fails here, on the worker, and reaches the reader as its error.
        if (m_decodesColumns)
        {
            {
                std::lock_guard<std::mutex> specsLock(m_specsLock);
                m_fetchSpecs = m_sharedSpecs;
            }
            io_buffer.m_page.ParseColumnsOrThrow(m_fetchSpecs);
        }
        else
            io_buffer.m_page.ParseOrThrow();
        // The link stays until its page has been read, so that a failed page still names the query.
        m_nextUri.assign(io_buffer.m_page.GetString("nextUri"));
        if (!m_nextUri.empty())
        {
            CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, "PRResultSet", "FetchDataCallback", "Next URI: %s",
                           m_nextUri.c_str());
        }
    }
    catch (const ErrorException& e)
    {
        return GiveUpFetch(e);
    }
    catch (const std::exception& e)
    {
        return GiveUpFetch(FetchError(e.what()));
    }
    if (m_nextUri.empty())
        m_isFetchFinished = true;
    return 1;
}

bool PRResultPager::IsCancelRequested() const
{
    // The statement clears its flag when its next call begins; the pager remembers the cancel.
    return m_interrupt->IsCanceled() || m_isCancelRequested;
}

int PRResultPager::GiveUpFetch(const ErrorException& in_error)
{
    m_isFetchFinished = true;
    const bool canceled = IsCancelRequested();
    StoreFetchError(canceled ? CanceledError() : in_error);
    // A cancel or a failure ends the query now, whenever the reader comes to the error. A worker
    // stopped by a close or a new execution leaves the query's end to them.
    // In the background: the worker holds the page lock, and nobody reads the DELETE's answer.
    if (canceled || !m_fetchInterrupt.IsCanceled())
        CancelQueryOnServer(false);
    return 0;
}

} // namespace Corvo::Presto
